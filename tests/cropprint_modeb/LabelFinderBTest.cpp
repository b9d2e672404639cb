// The label finder of mode B: orientation by the barcodes, blank-space
// splitting, barcodes assigned to regions, and whole drawn pages through the
// detector.

#include <gtest/gtest.h>

#include <algorithm>

#include "LabelArt.h"
#include "ModeBFixture.h"
#include "finder/LabelFinderB.h"

namespace {

using modeb::Barcodes;
using modeb::Grey;
using modeb::OwnedImage;

// Angles within 5 degrees of 0, 90, 180 or -90, bounds included, give quadrants 0 to 3, and
// anything else gives 4. Angles past a half turn are folded first, so -270 counts as 90 and 270 as
// -90.
TEST(OrientToBarcodes, QuadrantsIncludeTheirBounds)
{
    const struct {
        double angle;
        int quadrant;
    } cases[] = {{0, 0},    {5, 0},     {-5, 0},   {5.1, 4},   {85, 1},  {95, 1},    {95.1, 4},
                 {175, 2},  {180, 2},   {-175, 2}, {-180, 2},  {-85, 3}, {-95, 3},   {-84.9, 4},
                 {45, 4},   {-270, 1},  {270, 3}};
    for (const auto& c : cases) EXPECT_EQ(BarcodeQuadrant(c.angle), c.quadrant) << c.angle;
}

// One code at 0 and one at 90 is a tie, which UNDECIDED_TURN_PAGE settles by the page's shape. A
// portrait page is turned clockwise and every angle grows by 90, while a landscape page keeps its
// pixels and angles.
TEST(OrientToBarcodes, TieTurnsAPortraitPageClockwiseAndLeavesALandscapeOne)
{
    for (bool portrait : {true, false}) {
        SCOPED_TRACE(portrait ? "portrait" : "landscape");
        Grey page(portrait ? 20 : 30, portrait ? 30 : 20);
        // The one dark corner pixel shows where the turn moved the corner.
        page.At(0, 0) = 0;  // top-left corner marked
        ImageInfo info = page.Info();
        Barcodes codes(2);
        codes.Add(SYMBOLOGY_CODE128, {1, 1, 4, 2}, 0.0);
        codes.Add(SYMBOLOGY_CODE128, {5, 5, 2, 4}, 90.0);
        OwnedImage turned;
        ASSERT_EQ(OrientToBarcodes(&info, &turned.image, &codes.list, UNDECIDED_TURN_PAGE), DETECT_OK);
        if (portrait) {
            // A clockwise quarter turn: the top-left corner goes to the top right.
            EXPECT_EQ(turned.image.width, 30u);
            EXPECT_EQ(turned.image.height, 20u);
            // After the clockwise turn, 30 wide by 20 high, x 29 is the last column of the top
            // row.
            EXPECT_EQ(turned.At(29, 0), 0);
            EXPECT_DOUBLE_EQ(codes[0].angle, 90.0);
            EXPECT_DOUBLE_EQ(codes[1].angle, 180.0);
        } else {
            EXPECT_EQ(turned.image.width, 30u);
            EXPECT_EQ(turned.At(0, 0), 0);
            EXPECT_DOUBLE_EQ(codes[0].angle, 0.0);
        }
    }
}

// A single Code 128 at 90 degrees decides the turn against three QR symbols at 0. The page goes
// from 40x30 to 30x40 and every angle drops by 90, so the QR codes end at -90.
TEST(OrientToBarcodes, Code128OutvotesTwoDimensionalSymbols)
{
    Grey page(40, 30);
    ImageInfo info = page.Info();
    Barcodes codes(4);
    codes.Add(SYMBOLOGY_CODE128, {10, 2, 6, 20}, 90.0);
    for (int i = 0; i < 3; ++i) codes.Add(SYMBOLOGY_QR, {20 + 5 * i, 5, 4, 4}, 0.0);
    OwnedImage turned;
    ASSERT_EQ(OrientToBarcodes(&info, &turned.image, &codes.list, UNDECIDED_TURN_PAGE), DETECT_OK);
    EXPECT_EQ(turned.image.width, 30u);
    EXPECT_EQ(turned.image.height, 40u);
    EXPECT_DOUBLE_EQ(codes[0].angle, 0.0);
    EXPECT_DOUBLE_EQ(codes[1].angle, -90.0);
}

// Each reported box overshoots its 40 dark pixels by 3 in its reading direction. At 0 it runs 3
// past the right edge (width 11), at 180 it starts 3 to the left (x 1), at 90 it runs 3 past the
// bottom, and at -90 it starts 3 higher (y 3).
TEST(OrientToBarcodes, BoxesFollowEveryTurnAndLoseTheirOvershoot)
{
    // A box of dark pixels read in each quadrant; after the turn the box
    // must still cover exactly the dark pixels, less the trailing overshoot.
    const struct {
        double angle;
        BarLocation drawn;    // the symbol's pixels
        BarLocation reported; // the reader's box, running on past the end by 3
    } cases[] = {
        {0.0, {4, 6, 8, 5}, {4, 6, 11, 5}},
        {90.0, {4, 6, 5, 8}, {4, 6, 5, 11}},
        {180.0, {4, 6, 8, 5}, {1, 6, 11, 5}},
        {-90.0, {4, 6, 5, 8}, {4, 3, 5, 11}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        Grey page(25, 19);
        page.Fill(c.drawn.x, c.drawn.y, c.drawn.width, c.drawn.height);
        ImageInfo info = page.Info();
        Barcodes codes(1);
        // Add returns the stored result, so the overshoot is set on the list entry itself.
        codes.Add(SYMBOLOGY_CODE128, c.reported, c.angle).endOvershoot = 3;
        OwnedImage turned;
        ASSERT_EQ(OrientToBarcodes(&info, &turned.image, &codes.list, UNDECIDED_TURN_PAGE), DETECT_OK);
        // The turn must both trim the overshoot from the box and clear the field.
        EXPECT_EQ(codes[0].endOvershoot, 0);
        EXPECT_NEAR(codes[0].angle, 0.0, 1e-9);
        const BarLocation b = codes[0].box;
        uint32_t darkInside = 0, darkTotal = 0;
        for (uint32_t y = 0; y < turned.image.height; ++y)
            for (uint32_t x = 0; x < turned.image.width; ++x) {
                if (turned.At(x, y) != 0) continue;
                ++darkTotal;
                if (static_cast<int32_t>(x) >= b.x && static_cast<int32_t>(x) < b.x + b.width &&
                    static_cast<int32_t>(y) >= b.y && static_cast<int32_t>(y) < b.y + b.height)
                    ++darkInside;
            }
        // 8 by 5 is 40 dark pixels, so the turn neither lost nor added any, and the box holds them
        // all with no spare area.
        EXPECT_EQ(darkTotal, 40u);
        EXPECT_EQ(darkInside, 40u);
        EXPECT_EQ(b.width * b.height, 40) << "the box is exactly the symbol";
    }
}

// A list of zero codes is refused, and so is a list of ten even though its buffer holds ten.
// Neither refusal hands back an image.
TEST(OrientToBarcodes, RefusesEmptyAndOverfullLists)
{
    Grey page(20, 20);
    ImageInfo info = page.Info();
    Barcodes codes(10);
    OwnedImage turned;
    EXPECT_EQ(OrientToBarcodes(&info, &turned.image, &codes.list, UNDECIDED_TURN_PAGE), DETECT_INVALID_ARGUMENT);
    for (int i = 0; i < 10; ++i) codes.Add(SYMBOLOGY_CODE39, {0, 0, 2, 2}, 0.0);
    EXPECT_EQ(OrientToBarcodes(&info, &turned.image, &codes.list, UNDECIDED_TURN_PAGE), DETECT_INVALID_ARGUMENT);
    EXPECT_EQ(turned.image.pixels, nullptr);
}

// Gaps are runs of zero in the projection. An inner run shorter than least is dropped, and a run
// touching either end is kept at any length. With least 3 the two-zero run at 2..3 goes, and with
// least 2 it comes back as {2, 4}.
TEST(FindBlankGaps, InnerRunsNeedTheLeastLengthEdgeRunsDoNot)
{
    auto gapsOf = [](const std::vector<uint32_t>& projection, int32_t least) {
        BlankGap* gaps = nullptr;
        int32_t n = 0;
        EXPECT_EQ(FindBlankGaps(projection.data(), static_cast<int32_t>(projection.size()), least, &gaps, &n),
                  DETECT_OK);
        std::vector<std::pair<int32_t, int32_t>> out;
        for (int32_t i = 0; i < n; ++i) out.emplace_back(gaps[i].start, gaps[i].end);
        // The gap array is the engine's and must go back through EngineFree.
        EngineFree(gaps);
        return out;
    };
    using G = std::vector<std::pair<int32_t, int32_t>>;
    EXPECT_EQ(gapsOf({0, 1, 0, 0, 1, 0, 0, 0, 1, 0}, 3), (G{{0, 1}, {5, 8}, {9, 9}}));
    EXPECT_EQ(gapsOf({0, 1, 0, 0, 1, 0, 0, 0, 1, 0}, 2), (G{{0, 1}, {2, 4}, {5, 8}, {9, 9}}));
    EXPECT_EQ(gapsOf({1, 1, 1}, 1), G{});
    EXPECT_EQ(gapsOf({0, 0, 0}, 3), (G{{0, 2}}));

    // A one-entry projection is refused when least exceeds its length or is zero, and a null
    // projection is refused too.
    const uint32_t one = 0;
    BlankGap* gaps = nullptr;
    int32_t n = 0;
    EXPECT_EQ(FindBlankGaps(&one, 1, 2, &gaps, &n), DETECT_INVALID_ARGUMENT);
    EXPECT_EQ(FindBlankGaps(&one, 1, 0, &gaps, &n), DETECT_INVALID_ARGUMENT);
    EXPECT_EQ(FindBlankGaps(nullptr, 1, 1, &gaps, &n), DETECT_INVALID_ARGUMENT);
}

// Columns of a page with dark blocks of the given widths separated by blank strips.
std::vector<ImageRect> ColumnsOf(const std::vector<std::pair<uint32_t, uint32_t>>& blocks, uint32_t width,
                                 int* rc = nullptr)
{
    // Each block is a half-open column range [first, second), dark from row 10 to row 109 of a
    // 120-row white page.
    Grey page(width, 120);
    for (const auto& b : blocks) page.Fill(b.first, 10, b.second - b.first, 100);
    ImageInfo info = page.Info();
    // The caller gives room for LABEL_IMAGE_CAPACITY regions, and count says how many were filled.
    ImageRect regions[LABEL_IMAGE_CAPACITY] = {};
    uint32_t count = 0;
    const int result = SplitColumns(&info, regions, &count, COLUMN_GAP_300DPI);
    // rc is optional, so tests that only look at the columns pass nothing.
    if (rc) *rc = result;
    return std::vector<ImageRect>(regions, regions + count);
}

TEST(SplitColumns, A49PixelStripJoinsTwoLabelsA50PixelStripSeparatesThem)
{
    // Columns start at the first dark column after a strip and end where
    // the next strip starts.
    const std::vector<ImageRect> joined = ColumnsOf({{100, 300}, {349, 500}}, 700);
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0].x, 100);
    EXPECT_EQ(joined[0].width, 400);

    const std::vector<ImageRect> split = ColumnsOf({{100, 300}, {350, 500}}, 700);
    ASSERT_EQ(split.size(), 2u);
    EXPECT_EQ(split[0].x, 100);
    EXPECT_EQ(split[0].width, 200);
    EXPECT_EQ(split[1].x, 350);
    EXPECT_EQ(split[1].width, 150);
    // A column always covers the full page height, not just its dark rows.
    EXPECT_EQ(split[1].y, 0);
    EXPECT_EQ(split[1].height, 120);
}

TEST(SplitColumns, BlankStripsAtThePageEdgesNeverMakeAnEmptyColumn)
{
    // Blank strips of 10 and of 200 pixels at either edge, and one at the
    // left edge only.
    for (uint32_t edge : {10u, 200u}) {
        SCOPED_TRACE(edge);
        const uint32_t width = 2 * edge + 400;
        const std::vector<ImageRect> one = ColumnsOf({{edge, edge + 400}}, width);
        ASSERT_EQ(one.size(), 1u);
        EXPECT_EQ(one[0].x, static_cast<int32_t>(edge));
        EXPECT_EQ(one[0].width, 400);
        const std::vector<ImageRect> two = ColumnsOf({{edge, edge + 150}, {edge + 250, edge + 400}}, width);
        ASSERT_EQ(two.size(), 2u);
        EXPECT_EQ(two[0].x, static_cast<int32_t>(edge));
        EXPECT_EQ(two[0].width, 150);
        EXPECT_EQ(two[1].x, static_cast<int32_t>(edge + 250));
        EXPECT_EQ(two[1].width, 150);
        const std::vector<ImageRect> flush = ColumnsOf({{edge, width}}, width);
        ASSERT_EQ(flush.size(), 1u);
        EXPECT_EQ(flush[0].x, static_cast<int32_t>(edge));
        EXPECT_EQ(flush[0].width, static_cast<int32_t>(width - edge));
    }
}

TEST(SplitColumns, SixColumnsAreRefusedAndABlankPageHasNone)
{
    std::vector<std::pair<uint32_t, uint32_t>> blocks;
    // Six blocks 40 wide with 60-column strips: five columns are accepted, and a sixth makes the
    // split fail with no columns.
    for (uint32_t i = 0; i < 6; ++i) blocks.emplace_back(10 + i * 100, 50 + i * 100);
    int rc = 0;
    EXPECT_TRUE(ColumnsOf(blocks, 620, &rc).empty());
    EXPECT_EQ(rc, DETECT_NOT_FOUND);
    blocks.pop_back();
    EXPECT_EQ(ColumnsOf(blocks, 620, &rc).size(), 5u);
    // A blank page is no error: it gives zero columns and DETECT_OK.
    EXPECT_TRUE(ColumnsOf({}, 620, &rc).empty());
    EXPECT_EQ(rc, DETECT_OK);
}

TEST(SplitRows, ColumnsSplitTopToBottomUpToFiveRegions)
{
    // Two columns; the left one holds three labels 290 rows apart, the
    // right one two labels 289 rows apart (one region). Regions are as
    // wide as their column and end where the next blank strip starts.
    Grey page(400, 1400);
    // The left labels are 290 rows apart: 100..390 and 490..780.
    page.Fill(10, 0, 100, 100);
    page.Fill(10, 390, 100, 100);
    page.Fill(10, 780, 100, 100);
    // On the right, rows 200 to 488 are blank, 289 rows, so the two labels stay one region from
    // 100 to 589, height 489.
    page.Fill(250, 100, 100, 100);
    page.Fill(250, 489, 100, 100);
    ImageInfo info = page.Info();
    ImageRect columns[LABEL_IMAGE_CAPACITY] = {};
    uint32_t count = 0;
    ASSERT_EQ(SplitColumns(&info, columns, &count, COLUMN_GAP_300DPI), DETECT_OK);
    ASSERT_EQ(count, 2u);
    ImageRect regions[LABEL_IMAGE_CAPACITY] = {};
    // count goes in as the number of columns and comes back as the number of regions.
    ASSERT_EQ(SplitRows(&info, columns, regions, &count, ROW_GAP_300DPI), DETECT_OK);
    ASSERT_EQ(count, 4u);
    const int32_t expected[4][4] = {
        {10, 0, 100, 100}, {10, 390, 100, 100}, {10, 780, 100, 100}, {250, 100, 100, 489}};
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(regions[i].x, expected[i][0]) << i;
        EXPECT_EQ(regions[i].y, expected[i][1]) << i;
        EXPECT_EQ(regions[i].width, expected[i][2]) << i;
        EXPECT_EQ(regions[i].height, expected[i][3]) << i;
    }

    // A fourth label on the left and a second one on the right make six regions.
    page.Fill(10, 1170, 100, 100);
    page.Fill(250, 1000, 100, 100);
    // The last call overwrote count with 4, so it is set back to the two columns.
    count = 2;
    EXPECT_EQ(SplitRows(&info, columns, regions, &count, ROW_GAP_300DPI), DETECT_NOT_FOUND);

    // A blank column cannot be split.
    const ImageRect blank[1] = {{150, 0, 50, 1400}};
    count = 1;
    EXPECT_EQ(SplitRows(&info, blank, regions, &count, ROW_GAP_300DPI), DETECT_INVALID_ARGUMENT);
    count = 0;
    EXPECT_EQ(SplitRows(&info, blank, regions, &count, ROW_GAP_300DPI), DETECT_INVALID_ARGUMENT);
}

TEST(AssignBarcodesToRegions, CentresStrictlyInsideAreClippedToTheRegion)
{
    const ImageRect regions[2] = {{0, 0, 100, 200}, {100, 0, 100, 200}};
    Barcodes page(4);
    // A barcode moves to the region holding its box's centre. The overshoot travels with it
    // unchanged.
    page.Add(SYMBOLOGY_CODE128, {20, 30, 40, 10}, 0.0).endOvershoot = 7;  // inside the first
    // The QR spans x 80 to 140, centre 110, so it goes to the second region. Clipped to start at x
    // 100 and measured from that region's left edge, it comes out at x 0 with width 40.
    page.Add(SYMBOLOGY_QR, {80, 50, 60, 20}, 0.0);                        // centre x 110: second, clipped left
    // These two barcodes reach neither list.
    page.Add(SYMBOLOGY_CODE39, {79, 90, 40, 10}, 0.0);                    // centre x 99: the first's edge
    page.Add(SYMBOLOGY_CODE39, {80, 195, 40, 10}, 0.0);                   // centre y 200: below both
    BarcodeResultList lists[2] = {};
    ASSERT_EQ(AssignBarcodesToRegions(&page.list, regions, lists, 2), DETECT_OK);
    ASSERT_EQ(lists[0].count, 1);
    EXPECT_EQ(lists[0].items[0].box.x, 20);
    EXPECT_EQ(lists[0].items[0].endOvershoot, 7);
    ASSERT_EQ(lists[1].count, 1);
    const BarLocation b = lists[1].items[0].box;
    EXPECT_EQ(b.x, 0);
    EXPECT_EQ(b.width, 40);
    EXPECT_EQ(b.y, 50);
    EXPECT_EQ(lists[1].items[0].symbology, SYMBOLOGY_QR);
    // Each region's list is allocated by the engine and released here.
    for (BarcodeResultList& l : lists) EngineFree(l.items);
}

// ---------------------------------------------------------------------------
// Whole pages through the detector.

TEST(DetectLabelImages, ShippingLabelsComeOutAtTheLabelWidthAndReadAsOnThePage)
{
    // The same two-label page is tried upright and turned a quarter, and both must give labels
    // reading as on the upright page.
    for (int quarterTurns : {0, 1}) {
        SCOPED_TRACE(quarterTurns);
        std::vector<fixtures::DrawnLabel> drawn;
        const fixtures::Page upright = fixtures::MakeShippingPage(2, &drawn, fixtures::LabelSymbol::MaxiCode);
        const std::vector<std::string> expected[2] = {modeb::LabelTexts(upright, drawn[0]),
                                                      modeb::LabelTexts(upright, drawn[1])};
        Grey page(fixtures::TurnPage(upright, quarterTurns));
        ImageInfo info = page.Info();
        CropDetector detector;
        std::vector<LabelImage> labels;
        // 1200 is the width asked of every label image. Each comes back at exactly that width,
        // with stride 1200 and rescaled 0.
        ASSERT_EQ(detector.DetectLabelImages(&info, 1200, &labels, 0), DETECT_OK);
        ASSERT_EQ(labels.size(), 2u);
        for (size_t i = 0; i < labels.size(); ++i) {
            const LabelImage& l = labels[i];
            EXPECT_EQ(l.width, 1200u);
            EXPECT_EQ(l.stride, 1200u);
            EXPECT_EQ(l.rescaled, 0u);
            EXPECT_FALSE(l.vstBarLocationList.empty());
            EXPECT_EQ(modeb::Sorted(modeb::ReadTexts(l.pixels, l.width, l.height, l.stride)), expected[i])
                << "label " << i;
        }
    }
}

TEST(DetectLabelImages, PagesThatCannotBeSplitAreRefused)
{
    // Ten barcodes are too many; six labels make six regions.
    struct Case {
        const char* name;
        int columns, rows;
        int expected;
    } cases[] = {{"ten barcodes", 2, 5, DETECT_INVALID_ARGUMENT}, {"six regions", 2, 3, DETECT_NOT_FOUND}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::Page drawn(2480, 3300);
        // Labels sit 1200 columns and 640 rows apart.
        for (int col = 0; col < c.columns; ++col)
            for (int row = 0; row < c.rows; ++row)
                fixtures::DrawProductLabel(drawn, "PART", "P" + std::to_string(col * 10 + row), 100 + col * 1200,
                                           100 + row * 640, 1000, 300, 4);
        Grey page(drawn);
        ImageInfo info = page.Info();
        CropDetector detector;
        std::vector<LabelImage> labels;
        EXPECT_EQ(detector.DetectLabelImages(&info, 800, &labels, 0), c.expected);
        // A refused page must also leave the output vector empty.
        EXPECT_TRUE(labels.empty());
    }
}

}  // namespace

namespace {

TEST(DetectLabelImages, AFailedAllocationLeavesNoLabelAndNoBuffer)
{
    // A small page of one product label fitted to a narrower label; the Nth
    // allocation fails for each N until the page gets through (buffers are
    // checked by the sanitizer).
    fixtures::Page drawn(700, 400);
    // The 660-wide label is asked for at 300, so the page is also fitted to the narrower width.
    fixtures::DrawProductLabel(drawn, "PART", "P1", 20, 20, 660, 300, 3);
    Grey page(drawn);
    int failures = 0;
    for (int n = 1; n < 400; ++n) {
        ImageInfo info = page.Info();
        CropDetector detector;
        std::vector<LabelImage> labels;
        // The nth engine allocation fails. Setting 0 right after the call stops the failures, so
        // the test's own checks are not hit.
        EngineAlloc_FailAfter(n);
        const int rc = detector.DetectLabelImages(&info, 300, &labels, 0);
        EngineAlloc_FailAfter(0);
        // The first n at which the page gets through ends the loop. Every smaller n must give an
        // error and no labels.
        if (rc == DETECT_OK && labels.size() == 1) break;
        ++failures;
        EXPECT_NE(rc, DETECT_OK) << "allocation " << n << " failed unnoticed";
        EXPECT_TRUE(labels.empty());
    }
    // More than 10 failing runs shows the call makes that many checked allocations. Fewer than 399
    // shows it got through within the loop.
    EXPECT_GT(failures, 10);
    EXPECT_LT(failures, 399);
}

}  // namespace
