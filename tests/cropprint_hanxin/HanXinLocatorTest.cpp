// Han Xin finder tests and grouping, and whole pages read by ReadBarcodes.
#include <gtest/gtest.h>
#include <zint.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "HanXinFixtures.h"
#include "PageReading.h"
#include "QrFixtures.h"
#include "SetImages.h"
#include "StackedFixtures.h"
#include "engine/EngineAlloc.h"
#include "hanxin/HanXinLocator.h"
#include "reader/BarcodeReader.h"

namespace {

using fixtures::MatrixPlacement;
using fixtures::BoxHolds;
using fixtures::ExpectExactly;
using fixtures::Page;

// Reads Han Xin Code unless other codes are given.
struct PageReader : fixtures::PageReader {
    PageReader() : fixtures::PageReader({SYMBOLOGY_HANXIN}) {}
    explicit PageReader(std::initializer_list<int> codes) : fixtures::PageReader(codes) {}
};

TEST(HanXinPage, ReadsASymbolInEveryTurn)
{
    const std::string text = "HX-4711 Lot 2024/17";
    const fixtures::ModuleMatrix m = fixtures::EncodeMatrix(fixtures::HanXinSymbol(text, 0, 2, -1, DATA_MODE));
    ASSERT_FALSE(m.Empty());
    // Turned away from a diagonal, a symbol shows the pattern to the row
    // scan in only two or three of its finders, seldom side by side on a row.
    for (double angle : {0.0, 90.0, 180.0, 270.0, 3.0, 93.0, 184.0, 357.0, 45.0, 135.0, 225.0, 315.0, 15.0, 28.0, 30.0,
                         37.5, 60.0, 121.0, 212.5, 302.0, 334.5}) {
        Page page(1000, 900);
        MatrixPlacement place;
        place.cx = 500;
        place.cy = 430;
        place.moduleSize = 5;
        place.angle = angle;
        fixtures::DrawMatrix(page, m, place);
        PageReader r;
        ASSERT_EQ(r.Read(page, 300), 0);
        EXPECT_EQ(r.list.count, 1) << angle << " degrees";
        if (r.list.count != 1)
            continue;
        const BarcodeResult& res = r.list.items[0];
        EXPECT_EQ(res.symbology, SYMBOLOGY_HANXIN);
        EXPECT_STREQ(res.text, text.c_str());
        EXPECT_STREQ(res.secondText, text.c_str());
        EXPECT_TRUE(BoxHolds(res, 500, 430)) << angle;
    }
}

namespace {

// Each image reads as its one symbol, once, with its text.
void ExpectEachReadOnce(const std::vector<fixtures::SetImageCase>& cases,
                        const std::vector<readerset::Content>& contents)
{
    fixtures::ExpectEachSetImageReadOnce(readerset::Symbology::HanXin, {SYMBOLOGY_HANXIN}, cases, contents,
                                         fixtures::OnWrongCount::GoOn);
}

// Every kind of content the generated set draws.
std::vector<readerset::Content> AllContents()
{
    std::vector<readerset::Content> contents;
    for (int i = 0; i < static_cast<int>(readerset::Content::Count); ++i)
        contents.push_back(static_cast<readerset::Content>(i));
    return contents;
}

}  // namespace

TEST(HanXinPage, TurnedSymbolsOfThreePixelModules)
{
    // Modules of about 3 pixels, turned or tilted off the axes: the row
    // scan's trace of a finder block lies up to a third of a module off
    // its middle, which spoils the pattern check of a finder or the decode.
    // The last case reads from the traced centres and must go on reading.
    using readerset::Family;
    const std::vector<fixtures::SetImageCase> cases = {
        {Family::Tilt, 7, 36, "module 3.52 angle 156.5"},  // decoded from the blocks' middles
        {Family::Turn, 2, 4, "module 3.00 angle 229.6"},   // the same
        {Family::Tilt, 2, 66, "module 3.01 angle 234.9"},  // two finders confirmed only from their middles
        {Family::Perspective, 2, 86, "module 3.23 angle 270.0 perspective 0.018 towards 40"},
    };
    const std::vector<readerset::Content> contents = {readerset::Content::Digits, readerset::Content::Text,
                                                      readerset::Content::Binary, readerset::Content::Latin1,
                                                      readerset::Content::Kanji,  readerset::Content::Chinese};
    ExpectEachReadOnce(cases, contents);
}

TEST(HanXinPage, SymbolsThePageThresholdSpoilsReadFromTheGreyPage)
{
    // Printed and scanned, ink spread fills the light modules under the
    // page-wide threshold (Reed-Solomon fails); the symbol reads at a
    // threshold between its own ink and paper, and once only.
    using readerset::Family;
    const std::vector<fixtures::SetImageCase> cases = {
        {Family::PrintScan, 42, 37, "module 4.00 angle 180.9"},  // digits
        {Family::PrintScan, 123, 7, "module 4.00 angle 269.0"},  // text
        {Family::Turn, 123, 25, "module 3.28 angle 325.4"},      // UTF-8
        // Read from the binary image and erased there, not from the grey
        // page: its finders' other groupings, which fail on the erased
        // binary image, must not read it again from the grey page.
        {Family::Tilt, 11, 20, "module 7.36 angle 222.2"},
    };
    ExpectEachReadOnce(cases, AllContents());
}

TEST(HanXinPage, TwoFindersAtAdjacentCorners)
{
    // Printed and scanned, ink spread merges two finders' arms with the
    // modules beside them: the row scan confirms only the opposite finder
    // and a neighbour, and the square is built from that one side.
    using readerset::Family;
    const std::vector<fixtures::SetImageCase> cases = {
        {Family::PrintScan, 123, 1, "module 4.00 angle 181.1"},  // text
    };
    ExpectEachReadOnce(cases, AllContents());
}

TEST(HanXinPage, MixedPagesAtEveryResolution)
{
    struct Case {
        int dpi;
        uint32_t seed;
    };
    for (const Case& c : {Case{203, 2}, Case{300, 1}, Case{300, 2}, Case{600, 1}}) {
        std::vector<fixtures::PlacedSymbol> placed;
        const Page page = fixtures::MakeMixedHanXinPage(c.seed, c.dpi, 6, 4, 6, &placed);
        PageReader r({0, 1, 2, 3, 4, 5, 6, 7, 8, 13, SYMBOLOGY_QR, SYMBOLOGY_HANXIN});
        ASSERT_EQ(r.Read(page, static_cast<uint32_t>(c.dpi)), 0);
        ExpectExactly(r, placed, std::to_string(c.dpi) + " dpi, seed " + std::to_string(c.seed));
    }
}

TEST(HanXinPage, MixedWithEverySymbology)
{
    // Han Xin, QR and linear symbols, then a PDF417 and a MaxiCode in the
    // two cells left, every symbology enabled.
    for (uint32_t seed : {1u, 2u}) {
        std::vector<fixtures::PlacedSymbol> placed;
        Page page = fixtures::MakeMixedHanXinPage(seed, 300, 6, 4, 6, &placed);
        fixtures::AddStackedSymbols(page, seed, fixtures::FreeCells(page, placed), 1, true, &placed);
        ASSERT_EQ(placed.size(), 18u);
        PageReader r({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15});
        ASSERT_EQ(r.Read(page, 300), 0);
        ExpectExactly(r, placed, "seed " + std::to_string(seed));
    }
}

TEST(HanXinPage, ReadOnlyWhenEnabled)
{
    std::vector<fixtures::PlacedSymbol> placed;
    const Page page = fixtures::MakeMixedHanXinPage(3, 300, 4, 0, 4, &placed);
    PageReader r({0, 1, 2, 3, 4, 5, 6, 7, 8, 13});
    ASSERT_EQ(r.Read(page, 300), 0);
    for (int32_t i = 0; i < r.list.count; ++i)
        EXPECT_NE(r.list.items[i].symbology, SYMBOLOGY_HANXIN);
}

// ---------------------------------------------------------------------------
// Finders and grouping on a binary image

struct BinaryPage {
    std::vector<uint8_t> pixels;
    ImageBuffer image{};

    explicit BinaryPage(const Page& page)
    {
        pixels.resize(page.pixels.size());
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = page.pixels[i] < 128 ? 1 : 0;
        image = ImageBuffer{page.width, page.width, page.height, 1, 8, pixels.data()};
    }
};

// A finder as the row scan confirms it, from the page position of its block
// centre (pixel-index coordinates) and the module size.
bool ConfirmFinder(const ImageBuffer& image, const fixtures::PagePoint& centre, double moduleSize, HanXinFinder* pFinder)
{
    *pFinder = HanXinFinder{centre.x - 0.5, centre.y - 0.5, 3 * moduleSize, 0.0};
    const double phi = FindFinderOrientation(&image, pFinder->x, pFinder->y, pFinder->size);
    return VerifyHanXinFinder(&image, pFinder, phi);
}

// The finder pattern whose arms lie to the left of and above its block.
fixtures::ModuleMatrix FinderPattern()
{
    fixtures::ModuleMatrix f(7, 7);
    fixtures::FillModules(f, 0, 0, 7, 1, true);
    fixtures::FillModules(f, 0, 0, 1, 7, true);
    fixtures::FillModules(f, 2, 2, 5, 1, true);
    fixtures::FillModules(f, 2, 2, 1, 5, true);
    fixtures::FillModules(f, 4, 4, 3, 3, true);
    return f;
}

TEST(HanXinLocator, FinderAngleFollowsItsArms)
{
    // Small blocks too: there many directions round the block's diagonal
    // are as long as it, and the angle is the middle of them.
    const struct {
        double moduleSize, tilt;
    } kLooks[] = {{5, 0}, {5, 25}, {3, 0}, {3, 25}, {2, 0}};
    for (const auto& look : kLooks) {
        for (int turn = 0; turn < 4; ++turn) {
            for (bool bDamaged : {false, true}) {
                fixtures::ModuleMatrix f = FinderPattern();
                // Without its outer top arm the pattern matches only to the
                // left and up-left, two neighbouring directions of three.
                if (bDamaged)
                    fixtures::FillModules(f, 1, 0, 6, 1, false);
                Page page(200, 200);
                MatrixPlacement place;
                place.cx = 100;
                place.cy = 100;
                place.moduleSize = look.moduleSize;
                place.angle = 90.0 * turn + look.tilt;
                fixtures::DrawMatrix(page, f, place);
                const BinaryPage bin(page);
                HanXinFinder found;
                const bool bFound =
                    ConfirmFinder(bin.image, fixtures::MapModulePoint(place, 7, 7, 5.5, 5.5), look.moduleSize, &found);
                const std::string what = std::to_string(look.moduleSize) + " px at " + std::to_string(place.angle);
                ASSERT_EQ(bFound, !bDamaged) << what;
                if (bFound) {
                    const double off = std::remainder(found.angle - place.angle * 3.14159265358979 / 180.0, 6.28318530717959);
                    EXPECT_NEAR(off, 0.0, 0.1) << what;
                    EXPECT_NEAR(found.size, 3 * look.moduleSize, 2) << what;
                }
            }
        }
    }
}

TEST(HanXinLocator, Geometry)
{
    GridPoint a, b;
    SquareCornersFromDiagonal(GridPoint{0, 0}, GridPoint{10, 0}, &a, &b);
    EXPECT_NEAR(a.x, 5, 1e-9);
    EXPECT_NEAR(a.y, 5, 1e-9);
    EXPECT_NEAR(b.x, 5, 1e-9);
    EXPECT_NEAR(b.y, -5, 1e-9);
    // Four modules out along both axes, towards the arms.
    const GridPoint p = OffsetFromFinder(100, 100, 0.0, 15);
    EXPECT_NEAR(p.x, 80, 1e-9);
    EXPECT_NEAR(p.y, 80, 1e-9);

    const HanXinFinder list[3] = {{100, 100, 15, 0.0}, {108, 100, 15, 3.14}, {104, 103, 30, 0.0}};
    int32_t index = -1;
    // The second is nearest but its angle differs; the third lies within a
    // quarter of its size.
    ASSERT_TRUE(FindNearestHanXinFinder(GridPoint{106, 100}, 0.1, list, 3, &index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(FindNearestHanXinFinder(GridPoint{120, 100}, 0.1, list, 3, &index));
}

// An upright symbol of version 3 with modules of 5 pixels, and its finders
// as the row scan lists them (top to bottom): top-left, top-right,
// bottom-right, then the bottom-left one whose arms face into the symbol.
struct GroupingPage {
    Page page{300, 300};
    MatrixPlacement place;
    int32_t n = 0;
    HanXinLocatorState* state = static_cast<HanXinLocatorState*>(std::calloc(1, sizeof(HanXinLocatorState)));

    explicit GroupingPage(double angle = 0.0)
    {
        const fixtures::ModuleMatrix m = fixtures::EncodeMatrix(fixtures::HanXinSymbol("grouped", 3, 2, 1, DATA_MODE));
        n = m.width;
        place.cx = 150;
        place.cy = 150;
        place.moduleSize = 5;
        place.angle = angle;
        fixtures::DrawMatrix(page, m, place);
    }
    ~GroupingPage() { std::free(state); }
    GroupingPage(const GroupingPage&) = delete;
    GroupingPage& operator=(const GroupingPage&) = delete;

    // All four finders, in the row scan's order.
    void AddAll(const ImageBuffer& image)
    {
        const double N = n;
        for (const auto& p : {GridPoint{5.5, 5.5}, GridPoint{N - 5.5, 5.5}, GridPoint{N - 5.5, N - 5.5}, GridPoint{1.5, N - 1.5}})
            ASSERT_TRUE(Add(image, p.x, p.y));
    }

    bool Add(const ImageBuffer& image, double mx, double my)
    {
        HanXinFinder f;
        if (!ConfirmFinder(image, fixtures::MapModulePoint(place, n, n, mx, my), 5, &f))
            return false;
        state->finders[state->count++] = f;
        return true;
    }
};

TEST(HanXinLocator, ThreeFindersAndAFourthMakeASymbol)
{
    for (bool bFourth : {true, false}) {
        GroupingPage g;
        BinaryPage bin(g.page);
        const double N = g.n;
        ASSERT_TRUE(g.Add(bin.image, 5.5, 5.5));
        ASSERT_TRUE(g.Add(bin.image, N - 5.5, 5.5));
        ASSERT_TRUE(g.Add(bin.image, N - 5.5, N - 5.5));
        if (bFourth) {
            ASSERT_TRUE(g.Add(bin.image, 1.5, N - 1.5));
        }
        PageReader r;
        ASSERT_EQ(LocateHanXin(g.state, &bin.image, &r.list), 0);
        // Without the fourth the symbol is built from the corner finder's
        // two neighbours, whatever its turn.
        ASSERT_EQ(r.list.count, 1) << bFourth;
        const BarcodeResult& res = r.list.items[0];
        EXPECT_EQ(res.symbology, SYMBOLOGY_HANXIN);
        EXPECT_STREQ(res.text, "grouped");
        EXPECT_STREQ(res.secondText, "grouped");
        EXPECT_NEAR(res.box.x, 150, 3);
        EXPECT_NEAR(res.box.y, 150, 3);
        EXPECT_NEAR(res.box.width, 27 * 5 + 10, 3);
        EXPECT_NEAR(res.angle, 0.0, 1.0);
        // The symbol is painted out of the binary image.
        for (int32_t y = 100; y < 200; ++y)
            for (int32_t x = 100; x < 200; ++x)
                ASSERT_EQ(bin.pixels[static_cast<size_t>(y) * 300 + x], 0) << x << "," << y;
    }
}

TEST(HanXinLocator, NoSymbolIsTriedWithAFullList)
{
    // The locator's own two buffers may be allocated; a symbol tried
    // allocates a third in its decoder, which fails the call. With room in
    // the list the page's symbol is tried, so the call fails; with a full
    // list it is not, so the call succeeds and the list stays as it was.
    for (const bool bFull : {false, true}) {
        SCOPED_TRACE(bFull ? "full list" : "room in the list");
        GroupingPage g;
        BinaryPage bin(g.page);
        g.AddAll(bin.image);
        PageReader r;
        const int32_t nBefore = bFull ? static_cast<int32_t>(BARCODE_RESULT_CAPACITY) : 0;
        r.list.count = nBefore;
        EngineAlloc_FailAfter(3);
        const int32_t nStatus = LocateHanXin(g.state, &bin.image, &r.list);
        EngineAlloc_FailAfter(0);
        if (bFull) {
            EXPECT_EQ(nStatus, 0);
        } else {
            EXPECT_NE(nStatus, 0) << "the symbol is not tried with room in the list";
        }
        EXPECT_EQ(r.list.count, nBefore);
    }
}

TEST(HanXinLocator, TwoFindersOnARowMakeASymbol)
{
    // Turned by 45 degrees the other way, the top-left and bottom-right
    // finders lie side by side; the row scan sees only those two.
    for (double dy : {0.0, 25.0}) {
        GroupingPage g(315.0);
        BinaryPage bin(g.page);
        const double N = g.n;
        ASSERT_TRUE(g.Add(bin.image, 5.5, 5.5));
        ASSERT_TRUE(g.Add(bin.image, N - 5.5, N - 5.5));
        // Two finders more than 20 pixels apart vertically never pair.
        g.state->finders[1].y += dy;
        PageReader r;
        ASSERT_EQ(LocateHanXin(g.state, &bin.image, &r.list), 0);
        if (dy > 20.0) {
            EXPECT_EQ(r.list.count, 0);
            continue;
        }
        ASSERT_EQ(r.list.count, 1);
        EXPECT_STREQ(r.list.items[0].text, "grouped");
        EXPECT_TRUE(BoxHolds(r.list.items[0], 150, 150));
    }
}

TEST(HanXinLocator, AllocationFailures)
{
    GroupingPage g;
    BinaryPage bin(g.page);
    g.AddAll(bin.image);
    PageReader r;
    // The decoder result, the used flags, then the decoder's own buffers.
    for (int k = 1; k <= 3; ++k) {
        ClearErrorHistory();
        EngineAlloc_FailAfter(k);
        const int rc = LocateHanXin(g.state, &bin.image, &r.list);
        EngineAlloc_FailAfter(0);
        EXPECT_EQ(rc, k <= 2 ? 2 : 1) << k;
        EXPECT_EQ(r.list.count, 0) << k;
    }
    EXPECT_EQ(g_ErrorHistory.codes[g_ErrorHistory.count - 1], -61902201);
}

}  // namespace
