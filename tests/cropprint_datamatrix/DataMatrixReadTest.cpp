// Data Matrix symbols found and read on whole pages: every size in every
// quarter turn, tilted symbols, the finder's limits, pages mixed with linear
// symbols, allocation failures and kw-readbarcodes.
#include <gtest/gtest.h>
#include <zint.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "BarcodeFixtures.h"
#include "MatrixFixtures.h"
#include "PageReader.h"
#include "PageRowScan.h"
#include "PageReading.h"
#include "SetImages.h"
#include "ResultText.h"
#include "datamatrix/DataMatrixDecoder.h"
#include "datamatrix/DataMatrixLocator.h"
#include "engine/EngineAlloc.h"
#include "reader/BarcodeReader.h"
#include "ScratchFolder.h"

namespace {

using fixtures::Page;

using fixtures::AngleDiff;
using fixtures::BoxHolds;

// Data Matrix only, or with every linear symbology too.
struct Reader : fixtures::PageReader {
    explicit Reader(bool bLinear = false) : fixtures::PageReader({SYMBOLOGY_DATAMATRIX})
    {
        if (bLinear)
            for (int c : fixtures::kLinearCodes)
                options.symbologies[c] = 1;
    }
};

fixtures::MatrixSymbol DataMatrix(const std::string& data, int nSize = -1)
{
    fixtures::MatrixSymbol s;
    s.zintSymbology = BARCODE_DATAMATRIX;
    s.data = data;
    s.option2 = nSize;
    return s;
}

// The smallest whole module size from 5 pixels up that gives arms of 56 pixels.
double ModuleSizeFor(const fixtures::ModuleMatrix& m)
{
    double ms = 5.0;
    while (std::min(m.width, m.height) * ms < 56)
        ms += 1.0;
    return ms;
}

// The symbol alone on a page in each quarter turn, read exactly once with
// its text; `more` adds a case's own checks of each read.
void ExpectReadInEveryQuarterTurn(const fixtures::ModuleMatrix& m, double ms, const std::string& data,
                                  const std::function<void(const Page&, const BarcodeResult&, int)>& more = {})
{
    for (int turn = 0; turn < 4; ++turn) {
        const Page page = fixtures::PageWithMatrix(m, ms, 90.0 * turn);
        Reader r;
        ASSERT_EQ(r.Read(page), 0);
        ASSERT_EQ(r.list.count, 1) << m.height << "x" << m.width << " " << data << " at " << ms << " px, turn "
                                   << turn;
        EXPECT_STREQ(r[0].text, data.c_str());
        if (more) more(page, r[0], turn);
    }
}

// ---------------------------------------------------------------------------

class EverySize : public ::testing::TestWithParam<int> {};

TEST_P(EverySize, ReadsInEveryQuarterTurnOnce)
{
    const int n = GetParam();
    const std::string data = "Q" + std::to_string(10 + n);
    const fixtures::ModuleMatrix m = fixtures::EncodeMatrix(DataMatrix(data, n));
    ASSERT_FALSE(m.Empty());
    const double ms = ModuleSizeFor(m);
    ExpectReadInEveryQuarterTurn(m, ms, data, [&](const Page& page, const BarcodeResult& read, int turn) {
        EXPECT_EQ(read.symbology, SYMBOLOGY_DATAMATRIX);
        EXPECT_STREQ(read.secondText, data.c_str());
        // The angle runs along the bottom solid arm of the symbol seen upright.
        EXPECT_LT(AngleDiff(read.angle, 90.0 * turn), 2.0) << read.angle;
        EXPECT_TRUE(BoxHolds(read, page.width / 2.0, page.height / 2.0));
        const double side = (turn % 2 ? m.height : m.width) * ms;
        EXPECT_NEAR(read.box.width, side, 0.1 * side + 4);
        EXPECT_NEAR(read.moduleWidth, ms, 0.1 * ms);
    });
}

INSTANTIATE_TEST_SUITE_P(DataMatrix, EverySize, ::testing::Range(1, DM_SYMBOL_SIZE_COUNT + 1));

TEST(DataMatrixRead, NoSymbolIsTriedWithAFullList)
{
    fixtures::ModuleMatrix m = fixtures::EncodeMatrix(DataMatrix("NOT TRIED WHEN FULL", 8));   // 24 x 24
    auto keepBorder = [](int32_t x, int32_t y, const fixtures::ModuleMatrix& mm) {
        return x == 0 || y == 0 || x == mm.width - 1 || y == mm.height - 1;
    };
    fixtures::FlipRandomModules(m, 150, 8, keepBorder);
    ScanConfig config{};
    config.dataMatrix = 1;
    fixtures::ExpectNoSymbolTriedWithAFullList(fixtures::PageWithMatrix(m, 5, 0), config);
}

TEST(DataMatrixRead, TiltedByTwentyDegreesEitherWay)
{
    struct Case {
        int size;
        double moduleSize;
    } cases[] = {{3, 6}, {5, 6}, {8, 6}, {12, 6}, {18, 6}, {25, 7}, {27, 7}, {30, 7}};
    for (const Case& c : cases) {
        for (double angle : {20.0, -20.0, 200.0}) {
            const std::string data = "T" + std::to_string(10 + c.size);
            const Page page = fixtures::PageWithMatrix(fixtures::EncodeMatrix(DataMatrix(data, c.size)), c.moduleSize, angle);
            Reader r;
            ASSERT_EQ(r.Read(page), 0);
            ASSERT_EQ(r.list.count, 1) << "size " << c.size << " at " << angle;
            EXPECT_STREQ(r[0].text, data.c_str());
            EXPECT_LT(AngleDiff(r[0].angle, angle), 3.0) << r[0].angle;
            EXPECT_TRUE(BoxHolds(r[0], page.width / 2.0, page.height / 2.0));
        }
    }
}

TEST(DataMatrixRead, PagesAt203And600Dpi)
{
    const fixtures::ModuleMatrix m = fixtures::EncodeMatrix(DataMatrix("RESOLUTION", 5));   // 18 x 18
    for (const auto& [dpi, ms] : {std::pair<uint32_t, double>{203, 4.0}, {600, 10.0}}) {
        const Page page = fixtures::PageWithMatrix(m, ms, 90);
        Reader r;
        ASSERT_EQ(r.Read(page, dpi), 0);
        ASSERT_EQ(r.list.count, 1) << dpi;
        EXPECT_STREQ(r[0].text, "RESOLUTION");
        // Boxes come back in the page's own pixels.
        EXPECT_NEAR(r[0].box.width, 18 * ms, 0.1 * 18 * ms + 4) << dpi;
        EXPECT_TRUE(BoxHolds(r[0], page.width / 2.0, page.height / 2.0));
    }
}

TEST(DataMatrixRead, ArmsShorterThanEighteenPixelsAreRefused)
{
    // The smallest symbols, 10 x 10 and 12 x 12 modules: modules of 2
    // pixels give arms of 20 and 24 pixels, which read in every quarter
    // turn; modules of 1 pixel give arms of 10 and 12, which are refused.
    for (int nSize : {1, 2}) {
        const fixtures::ModuleMatrix m = fixtures::EncodeMatrix(DataMatrix("ARM", nSize));
        ASSERT_EQ(m.width, 8 + 2 * nSize);
        Reader r;
        ASSERT_EQ(r.Read(fixtures::PageWithMatrix(m, 1, 0)), 0);
        EXPECT_EQ(r.list.count, 0) << m.width;
        for (double moduleSize : {2.0, 3.0, 4.0, 5.0})
            for (double angle : {0.0, 90.0, 180.0, 270.0}) {
                ASSERT_EQ(r.Read(fixtures::PageWithMatrix(m, moduleSize, angle)), 0);
                ASSERT_EQ(r.list.count, 1) << m.width << " modules of " << moduleSize << " at " << angle;
                EXPECT_STREQ(r[0].text, "ARM");
            }
    }
}

TEST(DataMatrixRead, RectanglesWithAShortSideUnderFiftyPixelsReadInEveryQuarterTurn)
{
    // Turned by half a turn, the only stripe that starts an upright L is the
    // short solid side; the long solid side beside it makes the finder. An
    // 8 x 18 of 2-pixel modules has a long side of 36 pixels as well.
    struct Case {
        int size;   // zint's size: 25 8 x 18, 26 8 x 32, 27 12 x 26, 28 12 x 36
        double moduleSize;
    } cases[] = {{25, 2}, {25, 4}, {25, 6}, {26, 4}, {27, 4}, {28, 4}};
    for (const Case& c : cases) {
        const std::string data = "R" + std::to_string(c.size);
        const fixtures::ModuleMatrix m = fixtures::EncodeMatrix(DataMatrix(data, c.size));
        ASSERT_LT(m.height * c.moduleSize, 50);
        ExpectReadInEveryQuarterTurn(m, c.moduleSize, data, [](const Page&, const BarcodeResult& read, int turn) {
            EXPECT_LT(AngleDiff(read.angle, 90.0 * turn), 2.0) << read.angle;
        });
    }
}

// A binary image with one dark rectangle.
struct BinaryPage {
    std::vector<uint8_t> pixels;
    ImageBuffer image{};

    BinaryPage(int32_t w, int32_t h) : pixels(static_cast<size_t>(w) * h, 0)
    {
        image = ImageBuffer{w, w, h, 1, 8, pixels.data()};
    }
    void Fill(int32_t x0, int32_t y0, int32_t w, int32_t h)
    {
        for (int32_t y = y0; y < y0 + h; ++y)
            for (int32_t x = x0; x < x0 + w; ++x)
                pixels[static_cast<size_t>(y) * image.width + x] = 1;
    }
};

TEST(DataMatrixRead, RectanglesReadWhateverTheDataBesideTheRightTimingEdge)
{
    // The right edge's profile reaches a tenth of the width into the symbol:
    // on 8-row rectangles the data columns beside the timing edge can count
    // fewer rows than it does ("ABCDEFGHIJ" in 8 x 32 counts 6).
    struct Case {
        int size;   // zint's size: 25 8 x 18, 26 8 x 32, 27 12 x 26, 28 12 x 36, 29 16 x 36, 30 16 x 48
        const char* data;
    } cases[] = {{25, "1234"},       {25, "2700258"},    {25, "alwamz"},     {26, "Hello"},
                 {26, "ABCDEFGHIJ"}, {26, "abcdefghij"}, {26, "89523"},      {27, "ABCDEFGHIJ"},
                 {28, "ABCDEFGHIJ"}, {29, "ABCDEFGHIJ"}, {30, "ABCDEFGHIJ"}};
    for (const Case& c : cases) {
        const fixtures::ModuleMatrix m = fixtures::EncodeMatrix(DataMatrix(c.data, c.size));
        ASSERT_GT(m.height, 0) << c.size;
        ExpectReadInEveryQuarterTurn(m, 4.0, c.data);
    }
}

TEST(DataMatrixFinder, SolidSquaresPassOnlyWhileSmall)
{
    // Both arms of a solid square run on solid: no L, unless the arms are
    // too short (under 100 pixels) to tell.
    for (const auto& [side, expected] : {std::pair{150, false}, {80, true}, {45, false}}) {
        BinaryPage page(400, 400);
        page.Fill(100, 100, side, side);
        StripePoint a, b, c;
        const bool found = TestFinderArms({100, 100 + side - 1}, {100, 100}, &page.image, &a, &b, &c);
        EXPECT_EQ(found, expected) << side;
        if (found) {
            // Corner at the bottom of the arm, the other arm along the bottom edge.
            EXPECT_EQ(a.x, 100);
            EXPECT_EQ(a.y, 100 + side - 1);
            EXPECT_NEAR(c.x, 100 + side - 1, 1);
            EXPECT_NEAR(b.y, 100, 1);
        }
    }
}

TEST(DataMatrixFinder, EdgeIsFollowedToItsEndOnItsDarkSide)
{
    // A bar 5 pixels high from x = 50 to 169: walking right along its bottom
    // edge ends on the bar's last pixel, and the walk's score tells how much
    // of the way the edge went.
    BinaryPage page(300, 100);
    page.Fill(50, 40, 120, 5);
    StripePoint end;
    EXPECT_EQ(FollowEdge(&page.image, {50, 44}, {169, 44}, &end, 1), 100);
    EXPECT_EQ(end.x, 169);
    EXPECT_EQ(end.y, 44);
    const int score = FollowEdge(&page.image, {50, 44}, {289, 44}, &end, 1);
    EXPECT_EQ(score, 23 * 100 / 47);   // 23 of 47 steps of about five pixels
    EXPECT_EQ(end.x, 169);
    EXPECT_EQ(end.y, 44);
    // The top edge has the dark side below: sense 0.
    EXPECT_EQ(FollowEdge(&page.image, {50, 40}, {169, 40}, &end, 0), 100);
    EXPECT_EQ(end.y, 40);
}

TEST(DataMatrixFinder, DentsOfAnEdgeArePassedOverOnlyWhenAsked)
{
    // A bar 10 pixels high from x = 50 to 249 whose bottom edge has a notch
    // 8 pixels deep at x = 100..104, deeper than a probe reaches.
    BinaryPage page(300, 100);
    page.Fill(50, 40, 200, 10);
    for (int32_t y = 42; y < 50; ++y)
        for (int32_t x = 100; x <= 104; ++x)
            page.pixels[static_cast<size_t>(y) * 300 + x] = 0;
    StripePoint end;
    EXPECT_LT(FollowEdge(&page.image, {50, 49}, {249, 49}, &end, 1), 100);
    EXPECT_LT(end.x, 105);
    EXPECT_EQ(FollowEdge(&page.image, {50, 49}, {249, 49}, &end, 1, 2), 100);
    EXPECT_EQ(end.x, 249);
    // Gaps past the edge's end are not counted: the walk still ends there.
    EXPECT_LT(FollowEdge(&page.image, {50, 49}, {289, 49}, &end, 1, 2), 100);
    EXPECT_NEAR(end.x, 249, 1);
}

TEST(DataMatrixFinder, TiltedHorizontalEdgeIsFollowedAcross)
{
    // A bar 6 pixels high whose bottom edge rises 6 pixels over 120: a walk
    // aimed straight right from its start stays on the edge to its end.
    BinaryPage page(300, 100);
    for (int32_t x = 50; x < 170; ++x) {
        const int32_t bottom = 50 - (x - 50) / 20;
        for (int32_t y = bottom - 5; y <= bottom; ++y)
            page.pixels[static_cast<size_t>(y) * page.image.width + x] = 1;
    }
    StripePoint end;
    EXPECT_EQ(FollowEdge(&page.image, {50, 50}, {169, 50}, &end, 1), 100);
    EXPECT_EQ(end.x, 169);
    EXPECT_EQ(end.y, 45);
}

TEST(DataMatrixFinder, SolidArmOfASmallLIsToldFromTheTimingEdge)
{
    // A 60-pixel symbol of 3-pixel modules, solid on the left and at the
    // top, alternating at the bottom, dark inside: from the bottom of the
    // left stripe the bottom edge can be followed as far as the top one, and
    // only its darkness tells the timing pattern from the solid arm.
    BinaryPage page(200, 200);
    page.Fill(60, 60, 60, 57);
    for (int32_t x = 60; x < 120; x += 6)
        page.Fill(x, 117, 3, 3);
    StripePoint a, b, c;
    ASSERT_TRUE(TestFinderArms({60, 119}, {60, 60}, &page.image, &a, &b, &c, DM_MIN_SHORT_ARM));
    // The L's corner at the top left, its arms down the stripe and along the top.
    EXPECT_EQ(a.x, 60);
    EXPECT_EQ(a.y, 60);
    EXPECT_NEAR(b.x, 119, 1);
    EXPECT_NEAR(b.y, 60, 1);
    EXPECT_EQ(c.x, 60);
    EXPECT_EQ(c.y, 119);
}

// A module matrix drawn on a binary page: upright at `origin`, turned
// clockwise by `angle` degrees, its top row narrower than its bottom one by
// the share `keystone`, with ink grown (spread > 0) or shrunk (< 0) by
// |spread| pixels. The candidate L is the one the finder gives: a at the
// bottom-left corner of the solid edges, b at their top, c at their right.
struct DrawnL {
    StripePoint a, b, c, d;
};

DrawnL DrawSymbolL(BinaryPage& page, const fixtures::ModuleMatrix& m, double ms, double angle, double keystone,
                   double spread)
{
    const double x0 = page.image.width / 2.0, y0 = page.image.height / 2.0;
    const double th = angle * 3.14159265358979 / 180.0, co = std::cos(th), si = std::sin(th);
    const double W = m.width, H = m.height;
    const auto narrowing = [&](double v) { return 1.0 - keystone * (1.0 - v / H); };
    const auto darkAt = [&](double px, double py) {
        const double lx = co * (px - x0) + si * (py - y0), ly = -si * (px - x0) + co * (py - y0);
        const double v = ly / ms, u = lx / (ms * narrowing(v));
        return u >= 0 && v >= 0 && u < W && v < H && m.At(static_cast<int32_t>(u), static_cast<int32_t>(v));
    };
    const double e = std::fabs(spread);
    for (int32_t y = 0; y < page.image.height; ++y)
        for (int32_t x = 0; x < page.image.width; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            const bool around[4] = {darkAt(px - e, py), darkAt(px + e, py), darkAt(px, py - e), darkAt(px, py + e)};
            bool dark = darkAt(px, py);
            for (bool b : around)
                dark = spread > 0 ? dark || b : dark && b;
            page.pixels[static_cast<size_t>(y) * page.image.width + x] = dark;
        }
    const auto at = [&](double u, double v) {
        const double lx = ms * u * narrowing(v), ly = ms * v;
        return StripePoint{static_cast<int32_t>(std::floor(x0 + co * lx - si * ly)),
                           static_cast<int32_t>(std::floor(y0 + si * lx + co * ly))};
    };
    const double in = 0.5 / ms;   // half a pixel inside the corner
    DrawnL l;
    l.a = at(in, H - in);
    l.b = at(in, in);
    l.c = at(W - in, H - in);
    l.d = StripePoint{l.b.x + l.c.x - l.a.x, l.b.y + l.c.y - l.a.y};
    return l;
}

TEST(DataMatrixFinder, OnlyLsThatShowASymbolAreDecoded)
{
    // A symbol's L passes under every condition that leaves it readable:
    // modules of 1.5 and 2 pixels, 8-row rectangles, ink spread that narrows
    // or closes the light modules, erosion, turns, tilt and keystone.
    struct Symbol {
        const char* what;
        int size;   // zint's: 1 10 x 10, 3 14 x 14, 5 18 x 18, 6 20 x 20, 10 32 x 32, 25 8 x 18, 26 8 x 32
        double ms, angle, keystone, spread;
    } symbols[] = {
        {"smallest square, 2 px", 1, 2.0, 0, 0, 0},
        {"1.5 px modules", 3, 1.5, 0, 0, 0},
        {"8 x 18", 25, 3.0, 0, 0, 0},
        {"8 x 32 turned a quarter", 26, 2.0, 90, 0, 0},
        {"8 x 18 turned half", 25, 4.0, 180, 0, 0},
        {"spread narrowing light modules", 5, 3.0, 0, 0, 1.0},
        {"spread closing light modules", 5, 2.0, 270, 0, 1.0},
        {"spread closing light runs of two modules", 1, 2.0, 0, 0, 1.5},
        {"erosion", 5, 4.0, 0, 0, -1.0},
        {"tilted", 6, 3.0, 20, 0, 0},
        {"keystone", 6, 3.0, 0, 0.1, 0},
        {"keystone turned, spread", 6, 3.0, 90, 0.1, 0.5},
        {"large symbol of small modules", 10, 2.0, 0, 0, 0},
    };
    for (const Symbol& s : symbols) {
        const fixtures::ModuleMatrix m = fixtures::EncodeMatrix(DataMatrix("L4", s.size));
        ASSERT_GT(m.height, 0) << s.what;
        BinaryPage page(240, 240);
        const DrawnL l = DrawSymbolL(page, m, s.ms, s.angle, s.keystone, s.spread);
        EXPECT_TRUE(CouldBeDataMatrix(&page.image, l.a, l.b, l.c, l.d)) << s.what;
    }

    // L's of text and of tables: strokes 4 pixels wide, light beside them
    // or crossed by a line of text away from the open sides.
    BinaryPage page(400, 300);
    page.Fill(20, 20, 4, 40);   // a letter L, 40 x 28
    page.Fill(20, 56, 28, 4);
    page.Fill(70, 20, 4, 40);   // a narrow one, 40 x 14
    page.Fill(70, 56, 14, 4);
    page.Fill(120, 100, 3, 150);   // a table cell's left, top and bottom borders
    page.Fill(120, 100, 250, 3);
    page.Fill(120, 247, 250, 3);
    for (int32_t x = 135; x < 360; x += 9)   // a line of text inside the cell
        page.Fill(x, 165, 4, 24);
    struct Shape {
        const char* what;
        StripePoint a, b, c;
    } shapes[] = {
        {"letter L", {20, 59}, {20, 20}, {47, 59}},
        {"narrow letter L", {70, 59}, {70, 20}, {83, 59}},
        {"table corner", {120, 249}, {120, 100}, {369, 249}},
    };
    for (const Shape& s : shapes) {
        const StripePoint d{s.b.x + s.c.x - s.a.x, s.b.y + s.c.y - s.a.y};
        EXPECT_FALSE(CouldBeDataMatrix(&page.image, s.a, s.b, s.c, d)) << s.what;
    }
}

// An image of the generated reader set (symbology, family, seed, index) and
// the description the generator gives it.
struct SetCase {
    readerset::Symbology symbology;
    readerset::Family family;
    uint32_t seed;
    int index;
    const char* description;
};

// Each image is read as exactly its one symbol, with its text.
void ExpectSetImagesRead(const std::vector<SetCase>& cases)
{
    std::vector<readerset::Content> contents;
    for (int i = 0; i < static_cast<int>(readerset::Content::Count); ++i)
        contents.push_back(static_cast<readerset::Content>(i));
    for (const SetCase& c : cases) {
        const readerset::SetImage img = readerset::MakeSetImage(c.symbology, c.family, c.seed, c.index, contents, {300});
        ASSERT_EQ(img.symbols.size(), 1u);
        const std::string what = std::string(readerset::SymbologyKey(c.symbology)) + " " +
                                 readerset::FamilyKey(c.family) + " seed " + std::to_string(c.seed) + " #" +
                                 std::to_string(c.index) + ": " + img.description;
        KW_ASSERT_SET_IMAGE(img, c.description, what);
        Reader r;
        ASSERT_EQ(r.Read(img.page), 0);
        EXPECT_EQ(r.list.count, 1) << what;
        if (r.list.count != 1)
            continue;
        const std::string& bytes = img.symbols[0].bytes;
        EXPECT_TRUE(r[0].text == bytes || r[0].text == readerset::Latin1Of(bytes)) << what;
    }
}

TEST(DataMatrixRead, TellingImagesOfTheGeneratedSet)
{
    // Images of the generated reader set (symbology, family, seed, index)
    // that were not read: modules of 2 or 3 pixels turned by a quarter (a
    // 12 x 12 symbol of 2-pixel modules has arms of 24 pixels), a
    // tilt, low contrast, perspective, blurred and printed-and-scanned
    // symbols whose ragged arms turn the grid off the modules or whose
    // timing edges count short, and printed-and-scanned symbols on grey
    // paper.
    using readerset::Family;
    using readerset::Symbology;
    const std::vector<SetCase> cases = {
        {Symbology::DataMatrix, Family::Small, 7, 13, "module 2.00 angle 90.0"},
        {Symbology::DataMatrixRect, Family::Small, 7, 0, "module 2.00 angle 90.0"},
        {Symbology::DataMatrix, Family::Grey, 7, 7, "module 4.99 angle 90.0 grey 85/165"},
        {Symbology::DataMatrix, Family::Tilt, 7, 20, "module 3.59 angle 66.9"},
        {Symbology::DataMatrixRect, Family::PrintScan, 7, 33, "module 4.00 angle 178.0"},
        {Symbology::DataMatrixRect, Family::PrintScan, 23, 11, "module 4.00 angle 179.6"},
        {Symbology::DataMatrixRect, Family::PrintScan, 7, 35, "module 4.00 angle 178.4"},
        {Symbology::DataMatrix, Family::PrintScan, 11, 7, "module 4.00 angle 271.0"},
        {Symbology::DataMatrix, Family::PrintScan, 23, 1, "module 4.00 angle 88.6"},
        {Symbology::DataMatrix, Family::Grey, 23, 9, "module 4.53 angle 90.0 grey 67/165"},
        {Symbology::DataMatrixRect, Family::Tilt, 11, 21, "module 5.25 angle 35.9"},
        {Symbology::DataMatrix, Family::Small, 23, 10, "module 2.00 angle 0.0"},
        {Symbology::DataMatrix, Family::Blur, 1, 19, "module 3.58 angle 90.0 blur 0.97"},
        {Symbology::DataMatrixRect, Family::Blur, 11, 33, "module 3.10 angle 180.0 blur 1.15"},
        {Symbology::DataMatrix, Family::Perspective, 7, 17, "module 5.00 angle 90.0 perspective 0.016 towards 205"},
        // Printed and scanned on grey paper, in each quarter turn: the
        // page-wide thresholds close their light modules or break up their
        // dark ones; a threshold from the symbol's own grey reads them.
        {Symbology::DataMatrix, Family::PrintScan, 7, 18, "module 4.00 angle 178.8"},
        {Symbology::DataMatrix, Family::PrintScan, 7, 31, "module 4.00 angle 270.9"},
        {Symbology::DataMatrix, Family::PrintScan, 11, 1, "module 4.00 angle 90.6"},
        {Symbology::DataMatrix, Family::PrintScan, 42, 6, "module 4.00 angle -0.7"},
        {Symbology::DataMatrixRect, Family::PrintScan, 7, 15, "module 4.00 angle 181.2"},
        {Symbology::DataMatrixRect, Family::PrintScan, 11, 14, "module 4.00 angle 268.8"},
        {Symbology::DataMatrixRect, Family::PrintScan, 42, 37, "module 4.00 angle 268.2"},
        // Printed and scanned with arms found short or a pixel off their
        // edge, so that the grid runs off the far end (a long rectangle's
        // second data region): read with the corners measured again.
        {Symbology::DataMatrix, Family::PrintScan, 7, 24, "module 4.00 angle 90.2"},
        {Symbology::DataMatrixRect, Family::PrintScan, 7, 39, "module 4.00 angle 268.9"},
        {Symbology::DataMatrixRect, Family::PrintScan, 11, 17, "module 4.00 angle 180.9"},
        {Symbology::DataMatrixRect, Family::PrintScan, 42, 8, "module 4.00 angle 181.7"},
        // Printed and scanned with dents in the solid arms' edges, which
        // end the arms' walk: found with the arms followed over a dent.
        {Symbology::DataMatrix, Family::PrintScan, 7, 23, "module 4.00 angle 269.1"},
        {Symbology::DataMatrixRect, Family::PrintScan, 13, 21, "module 4.00 angle 91.0"},
        // Tilted near 45 degrees: the solid arms' edges run on a diagonal.
        {Symbology::DataMatrix, Family::Tilt, 5, 17, "module 5.66 angle 46.3"},
        {Symbology::DataMatrix, Family::Turn, 11, 10, "module 7.95 angle 137.8"},
        {Symbology::DataMatrix, Family::Tilt, 23, 0, "module 4.60 angle 137.0"},
        // Blurred or printed and scanned so that no threshold keeps the
        // modules apart: read from the grey of the module centres, through
        // the solid L measured on the grey (a timing edge merged into a
        // false arm, an arm found far short of its end).
        {Symbology::DataMatrix, Family::Blur, 11, 11, "module 3.23 angle 180.0 blur 1.18"},
        {Symbology::DataMatrix, Family::PrintScan, 7, 39, "module 4.00 angle 89.0"},
        {Symbology::DataMatrix, Family::PrintScan, 11, 19, "module 4.00 angle 178.8"},
        {Symbology::DataMatrix, Family::PrintScan, 11, 26, "module 4.00 angle 88.9"},
        {Symbology::DataMatrixRect, Family::PrintScan, 11, 36, "module 4.00 angle 89.2"},
        // Printed and scanned with bumps of spread ink below the bottom arm,
        // where the stripe along the solid side ends off the L's corner.
        {Symbology::DataMatrixRect, Family::PrintScan, 7, 10, "module 4.00 angle 268.1"},
    };
    ExpectSetImagesRead(cases);
}

TEST(DataMatrixRead, KeystonedSymbolsReadThroughTheirFourCorners)
{
    // Symbols seen in keystone (one edge 5 to 10 % shorter than the one
    // opposite), modules of 3 to 4 pixels: a grid through the L's three
    // corners drifts off the modules towards the corner opposite the L, and
    // the timing edges, which do not run parallel to the arms, count wrong.
    // With the left edge shorter, the grid counted wrong misses the L too.
    using readerset::Family;
    using readerset::Symbology;
    ExpectSetImagesRead({
        {Symbology::DataMatrix, Family::Keystone, 1, 3, "module 3.46 angle 0.0 keystone 0.089 bottom shorter"},
        {Symbology::DataMatrix, Family::Keystone, 2, 5, "module 3.70 angle 0.0 keystone 0.093 bottom shorter"},
        {Symbology::DataMatrix, Family::Keystone, 3, 0, "module 3.40 angle 0.0 keystone 0.071 left shorter"},
        {Symbology::DataMatrix, Family::Keystone, 4, 2, "module 3.09 angle 0.0 keystone 0.099 left shorter"},
        {Symbology::DataMatrixRect, Family::Keystone, 1, 3, "module 3.67 angle 0.0 keystone 0.057 top shorter"},
        {Symbology::DataMatrixRect, Family::Keystone, 2, 5, "module 3.38 angle 0.0 keystone 0.097 bottom shorter"},
        {Symbology::DataMatrixRect, Family::Keystone, 3, 5, "module 3.23 angle 0.0 keystone 0.098 left shorter"},
        {Symbology::DataMatrixRect, Family::Keystone, 4, 5, "module 3.78 angle 0.0 keystone 0.073 right shorter"},
    });
}

TEST(DataMatrixRead, FourthCornerOutsideThePageIsSkippedNotFatal)
{
    // Symbol 1, tilted by -20 degrees, has its fourth corner (the one
    // opposite the solid L, its topmost point) above the page while its
    // three other corners are on it; symbol 2 stands upright with its
    // bottom on the same row as symbol 1's lowest corner.
    const fixtures::ModuleMatrix m1 = fixtures::EncodeMatrix(DataMatrix("CUT", 6));   // 20 x 20
    const fixtures::ModuleMatrix m2 = fixtures::EncodeMatrix(DataMatrix("WHOLE", 6));
    Page page(700, 260);
    fixtures::MatrixPlacement p1;
    p1.moduleSize = 5;
    p1.angle = -20;
    p1.cx = 150;
    p1.cy = 0;
    const fixtures::PagePoint top = fixtures::MapModulePoint(p1, 20, 20, 20, 0);
    const fixtures::PagePoint left = fixtures::MapModulePoint(p1, 20, 20, 0, 0);
    p1.cy = -4 - top.y;   // fourth corner 4 pixels above the page
    ASSERT_GT(left.y + p1.cy, 10);
    const fixtures::SymbolCorners c1 = fixtures::DrawMatrix(page, m1, p1);
    fixtures::MatrixPlacement p2;
    p2.moduleSize = 5;
    p2.cx = 500;
    p2.cy = c1.p[3].y - 50;   // bottom edge level with symbol 1's corner
    fixtures::DrawMatrix(page, m2, p2);
    Reader r;
    ASSERT_EQ(r.Read(page), 0);
    ASSERT_EQ(r.list.count, 1);
    EXPECT_STREQ(r[0].text, "WHOLE");
    EXPECT_TRUE(BoxHolds(r[0], 500, p2.cy));
}

// ---------------------------------------------------------------------------

TEST(DataMatrixRead, A4PagesMixedWithLinearSymbolsAreReadCompletely)
{
    for (uint32_t seed : {1u, 2u, 3u}) {
        std::vector<fixtures::PlacedSymbol> placed;
        const Page page = fixtures::MakeMixedMatrixPage(seed, 11, fixtures::DataMatrixCatalogue(), &placed);
        ASSERT_EQ(placed.size(), 18u);
        Reader r(true);
        ASSERT_EQ(r.Read(page), 0);
        fixtures::ExpectExactly(r, placed, "seed " + std::to_string(seed));
    }
}

TEST(DataMatrixRead, RowOfModulesIsNotReadAsALinearSymbol)
{
    // A 12 x 36 symbol of 9-pixel modules turned by half a turn at 600 dpi,
    // with its quiet zone, as a page of the generated reader set carries
    // it: one row of its modules, a module and a half tall once the page is
    // brought down to 300 dpi, decodes as a two-digit Interleaved 2 of 5.
    // Taken as a symbol and erased, it cut the Data Matrix in two before the
    // half-turn scan could find it.
    const fixtures::ModuleMatrix m = fixtures::EncodeMatrix(DataMatrix("Ship to: Hall 3, Dock B", 28));
    ASSERT_EQ(m.width, 36);
    ASSERT_EQ(m.height, 12);
    Page page(600, 260);
    fixtures::MatrixPlacement place;
    place.cx = 980.0 / 3;
    place.cy = 394.0 / 3;
    place.moduleSize = 9;
    place.angle = 180;
    fixtures::DrawMatrix(page, m, place);
    Reader r(true);
    ASSERT_EQ(r.Read(page, 600), 0);
    ASSERT_EQ(r.list.count, 1);
    EXPECT_EQ(r[0].symbology, SYMBOLOGY_DATAMATRIX);
    EXPECT_STREQ(r[0].text, "Ship to: Hall 3, Dock B");
}

TEST(DataMatrixRead, MixedPageInEveryQuarterTurn)
{
    std::vector<fixtures::PlacedSymbol> placed;
    const Page page = fixtures::MakeMixedMatrixPage(4, 9, fixtures::DataMatrixCatalogue(), &placed);
    for (int turn = 1; turn < 4; ++turn) {
        const Page turned = fixtures::TurnPage(page, turn);
        // Where each symbol's centre went.
        std::vector<fixtures::PlacedSymbol> moved = placed;
        for (auto& p : moved) {
            const double x = p.cx, y = p.cy;
            switch (turn) {
            case 1: p.cx = page.height - 1 - y; p.cy = x; break;
            case 2: p.cx = page.width - 1 - x; p.cy = page.height - 1 - y; break;
            default: p.cx = y; p.cy = page.width - 1 - x; break;
            }
        }
        Reader r(true);
        ASSERT_EQ(r.Read(turned), 0);
        fixtures::ExpectExactly(r, moved, "turn " + std::to_string(turn));
    }
}

TEST(DataMatrixRead, DataMatrixSwitchedOffFindsNone)
{
    std::vector<fixtures::PlacedSymbol> placed;
    const Page page = fixtures::MakeMixedMatrixPage(5, 4, fixtures::DataMatrixCatalogue(), &placed);
    Reader r(true);
    r.options.symbologies[SYMBOLOGY_DATAMATRIX] = 0;
    ASSERT_EQ(r.Read(page), 0);
    EXPECT_EQ(r.list.count, 4);
    for (int i = 0; i < r.list.count; ++i)
        EXPECT_NE(r[i].symbology, SYMBOLOGY_DATAMATRIX);
}

TEST(DataMatrixRead, FailureInAnyAllocationGivesAFailureAndAnEmptyList)
{
    // One symbol found upright, one in a turned scan, one linear symbol:
    // whichever allocation fails, the read either succeeds or fails with an
    // empty list, and frees what it held (checked under the sanitizers).
    Page page(900, 500);
    fixtures::MatrixPlacement place;
    place.moduleSize = 5;
    place.cx = 150;
    place.cy = 150;
    fixtures::DrawMatrix(page, fixtures::EncodeMatrix(DataMatrix("UPRIGHT", 6)), place);
    place.cx = 450;
    place.angle = 180;
    fixtures::DrawMatrix(page, fixtures::EncodeMatrix(DataMatrix("TURNED", 6)), place);
    fixtures::SymbolDrawing s;
    s.zintSymbology = BARCODE_CODE128;
    s.data = "LINEAR";
    s.height = 60;
    fixtures::DrawSymbol(page, s, 450, 400);
    Reader r(true);
    ASSERT_EQ(r.Read(page), 0);
    ASSERT_EQ(r.list.count, 3);
    int failures = 0;
    for (int n = 1; n <= 150; ++n) {
        EngineAlloc_FailAfter(n);
        const int rc = r.Read(page);
        EngineAlloc_FailAfter(0);
        if (rc != 0) {
            ++failures;
            EXPECT_TRUE(rc == 3 || rc == 7) << "allocation " << n << " gave " << rc;
            EXPECT_EQ(r.list.count, 0) << "allocation " << n;
        } else {
            EXPECT_EQ(r.list.count, 3) << "allocation " << n;
        }
    }
    EXPECT_GT(failures, 20);
}

// ---------------------------------------------------------------------------

TEST(ReadBarcodesProgram, ReadsDataMatrixAndLinearSymbolsOfAPage)
{
    std::vector<fixtures::PlacedSymbol> placed;
    const Page page = fixtures::MakeMixedMatrixPage(6, 3, fixtures::DataMatrixCatalogue(), &placed);
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.MakeUnique("kw_readbarcodes_"));
    const std::string path = scratch.Path() + "/page.pgm";
    ASSERT_TRUE(fixtures::WritePgm(page, path));
    const std::string command = std::string(KW_READBARCODES) + " " + path + " 2>&1";
    FILE* f = popen(command.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string output;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0)
        output.append(buf.data(), n);
    const int status = pclose(f);
    EXPECT_EQ(status, 0) << output;
    // Data Matrix data without an ECI designator is ISO/IEC 8859-1, printed in UTF-8.
    for (const auto& p : placed)
        EXPECT_NE(output.find(p.name + "\t" + BytesAsUtf8(p.text.c_str(), false) + "\t"), std::string::npos) << p.name << " " << p.text;
    EXPECT_NE(output.find(std::to_string(placed.size()) + " symbols in "), std::string::npos) << output;

    // Its usage says what it reads.
    f = popen((std::string(KW_READBARCODES) + " 2>&1").c_str(), "r");
    ASSERT_NE(f, nullptr);
    output.clear();
    while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0)
        output.append(buf.data(), n);
    EXPECT_NE(pclose(f), 0);
    EXPECT_NE(output.find("Data Matrix"), std::string::npos) << output;
}

}  // namespace

namespace {

// A stripe as a row's run makes it, moved by a random drift.
DataMatrixStripe RandomStripe(uint32_t* pSeed, int32_t x, int32_t width, int32_t y)
{
    auto next = [pSeed]() {
        *pSeed = *pSeed * 1103515245u + 12345u;
        return (*pSeed >> 8) & 0xffff;
    };
    DataMatrixStripe s{};
    s.firstX = s.x = s.leftX = x;
    s.firstY = s.leftYFirst = s.leftYLast = y;
    s.width = width;
    s.rows = 1 + static_cast<int32_t>(next() % 40);
    s.missed = static_cast<uint8_t>(next() % 2);
    s.ended = 1;
    return s;
}

}  // namespace

// Joining the runs of busy rows (text: many short runs close together) to
// the tracked stripes (and of made-up rows whose runs overlap) by looking the stripes up by x gives the stripes the
// walk over all of them gives, field by field, the new stripes included.
TEST(DataMatrixStripes, MergeByXMatchesTheWalkOverAllStripes)
{
    uint32_t seed = 7;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int32_t>((seed >> 8) & 0xffff);
    };
    constexpr int32_t kWidth = 600;
    for (int round = 0; round < 60; ++round) {
        const int32_t step = 1 + round % 3;
        std::vector<DataMatrixStripe> stripes, runs;
        for (int32_t x = next() % 4; x < kWidth - 8; x += 1 + next() % 6) {
            stripes.push_back(RandomStripe(&seed, x, 1 + next() % 7, 10));
            if (next() % 3 == 0)   // stripes that start together
                stripes.push_back(RandomStripe(&seed, x, 1 + next() % 7, 10));
        }
        for (int32_t x = next() % 5; x < kWidth - 8;) {
            const int32_t w = 1 + next() % 6;
            runs.push_back(RandomStripe(&seed, x, w, 13));
            x += round % 2 ? w + 1 + next() % 5 : 1 + next() % (w + 5);   // even rounds: runs that overlap
        }
        const int32_t capacity = kWidth;
        std::vector<DataMatrixStripe> walked(capacity), indexed(capacity);
        std::copy(stripes.begin(), stripes.end(), walked.begin());
        std::copy(stripes.begin(), stripes.end(), indexed.begin());
        DataMatrixStripeList walkedList{static_cast<int32_t>(stripes.size()), capacity, walked.data()};
        DataMatrixStripeList indexedList{static_cast<int32_t>(stripes.size()), capacity, indexed.data()};
        const DataMatrixStripeList runList{static_cast<int32_t>(runs.size()), capacity, runs.data()};
        std::vector<int64_t> byX(capacity);
        DataMatrixMergeIndex index{capacity, byX.data()};
        MergeDataMatrixRuns(&walkedList, &runList, step);
        MergeDataMatrixRuns(&indexedList, &runList, step, &index);
        ASSERT_EQ(walkedList.count, indexedList.count) << "round " << round;
        for (int32_t i = 0; i < walkedList.count; ++i) {
            const DataMatrixStripe& a = walked[i];
            const DataMatrixStripe& b = indexed[i];
            ASSERT_TRUE(a.x == b.x && a.width == b.width && a.rows == b.rows && a.matched == b.matched &&
                        a.missed == b.missed && a.slope == b.slope && a.ended == b.ended && a.leftX == b.leftX &&
                        a.leftYFirst == b.leftYFirst && a.leftYLast == b.leftYLast && a.flags == b.flags)
                << "round " << round << ", stripe " << i;
        }
    }
}

// The stripes of a row's runs are added at the end of the list in the order
// of their runs; sorting merges them in as one run. The outcome is the
// stable insertion sort's: on equal leftX the older stripe stays in front,
// and a tail that is not in order among itself is sorted the long way.
TEST(DataMatrixStripes, SortingMergesTheNewStripesInAsTheInsertionSortWould)
{
    uint32_t seed = 11;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int32_t>((seed >> 8) & 0xffff);
    };
    for (int round = 0; round < 40; ++round) {
        const int32_t nOld = next() % 30, nNew = 1 + next() % 12;
        std::vector<DataMatrixStripe> items;
        // Old stripes mostly in order, a few moved left by a run; new ones
        // ascending, on values the old ones share.
        for (int32_t i = 0; i < nOld; ++i) {
            DataMatrixStripe s{};
            s.leftX = 2 * i - (next() % 4 == 0 ? next() % 12 : 0);
            items.push_back(s);
        }
        int32_t x = next() % 6;
        for (int32_t i = 0; i < nNew; ++i) {
            DataMatrixStripe s{};
            s.leftX = x;
            s.matched = 1;
            items.push_back(s);
            x += round % 5 == 4 && i == nNew / 2 ? -3 : next() % 4;   // some tails out of order
        }
        for (size_t i = 0; i < items.size(); ++i)
            items[i].firstY = static_cast<int32_t>(i);   // who is who
        std::vector<DataMatrixStripe> merged = items, inserted = items, scratch(items.size());
        DataMatrixStripeList mergedList{static_cast<int32_t>(items.size()), static_cast<int32_t>(items.size()),
                                        merged.data()};
        DataMatrixStripeList insertedList{static_cast<int32_t>(items.size()), static_cast<int32_t>(items.size()),
                                          inserted.data()};
        SortStripesByLeftEdge(&mergedList, nNew, scratch.data());
        SortStripesByLeftEdge(&insertedList);
        for (size_t i = 0; i < items.size(); ++i)
            ASSERT_EQ(merged[i].firstY, inserted[i].firstY) << "round " << round << ", place " << i;
        for (size_t i = 1; i < items.size(); ++i)
            ASSERT_LE(inserted[i - 1].leftX, inserted[i].leftX);
    }
}


namespace {

int32_t NextRandom(uint32_t* pSeed)
{
    *pSeed = *pSeed * 1103515245u + 12345u;
    return static_cast<int32_t>((*pSeed >> 8) & 0xffff);
}

// A noisy binary image whose rows are padded with dark bytes past its width.
struct NoisyPage {
    std::vector<uint8_t> pixels;
    ImageBuffer image{};

    NoisyPage(int32_t w, int32_t stride, int32_t h, uint32_t* pSeed, int32_t nDarkPercent)
        : pixels(static_cast<size_t>(stride) * h, 1)
    {
        image = ImageBuffer{w, stride, h, 1, 8, pixels.data()};
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                pixels[static_cast<size_t>(y) * stride + x] = NextRandom(pSeed) % 100 < nDarkPercent ? 1 : 0;
    }
};

// The walk along a stripe's edge done pixel by pixel: up to three rows from
// the point's own, in each the first dark pixel within two of the tracking
// x; the last found, or the leftmost with the topmost or lowest of equal x.
StripePoint ReferenceStripeWalk(const ImageBuffer& image, StripePoint p, int nDirection, int nMode)
{
    StripePoint last = p, best = p;
    int32_t tx = p.x;
    for (int32_t k = 0; k < 3; ++k) {
        const int32_t y = p.y + nDirection * k;
        if (y < 0 || y >= image.height)
            continue;
        for (int32_t x = std::max(tx - 2, 0); x <= std::min(tx + 2, image.width - 1); ++x) {
            if (image.pixels[static_cast<size_t>(y) * image.stride + x] == 0)
                continue;
            tx = x;
            last = StripePoint{x, y};
            const bool bHigher = nMode == WALK_LEFTMOST_TOPMOST ? y < best.y : y > best.y;
            if (x < best.x || (x == best.x && bHigher))
                best = last;
            break;
        }
    }
    return nMode == WALK_LAST_FOUND ? last : best;
}

}  // namespace

// Every start point of small noisy images, the borders included (where the
// search window is cut short and where a row ends right after it, its
// padding dark), walks as the pixel-by-pixel search does.
TEST(DataMatrixStripes, EdgeWalksMatchThePixelByPixelSearch)
{
    uint32_t seed = 5;
    for (const int32_t stride : {13, 24}) {
        for (const int32_t share : {10, 30, 60}) {
            NoisyPage page(13, stride, 9, &seed, share);
            for (int32_t y = -1; y <= page.image.height; ++y)
                for (int32_t x = 0; x < page.image.width + 3; ++x)
                    for (const int direction : {WALK_UP, WALK_DOWN})
                        for (const int mode : {WALK_LAST_FOUND, WALK_LEFTMOST_TOPMOST, WALK_LEFTMOST_LOWEST}) {
                            const StripePoint got = WalkStripeEdge({x, y}, &page.image, direction, mode);
                            const StripePoint want = ReferenceStripeWalk(page.image, {x, y}, direction, mode);
                            ASSERT_TRUE(got.x == want.x && got.y == want.y)
                                << "stride " << stride << ", share " << share << ", from " << x << "," << y
                                << ", direction " << direction << ", mode " << mode;
                        }
        }
    }
}

// The finder measures a stripe's left edge only where an arm to it could be
// long enough to try, bounding the measured left point by a box around the
// stripe's leftmost run: at most six pixels left of leftX and two rows
// beyond the rows it was seen at. On noise, where the walks move the most,
// the measured point stays inside that box.
TEST(DataMatrixStripes, MeasuredLeftEdgeStaysNearTheLeftmostRun)
{
    uint32_t seed = 9;
    const auto next = [&seed]() { return NextRandom(&seed); };
    for (int round = 0; round < 400; ++round) {
        NoisyPage page(40, 40, 40, &seed, 20 + (round % 5) * 15);
        DataMatrixStripe s{};
        s.leftX = next() % 40;
        s.leftYFirst = next() % 40;
        s.leftYLast = std::min(39, s.leftYFirst + next() % 8);
        s.firstX = next() % 40;
        s.firstY = next() % 40;
        s.x = next() % 40;
        s.rows = 1 + next() % (40 - s.firstY);
        const DataMatrixStripe m = MeasureStripe(&s, &page.image);
        ASSERT_TRUE(m.leftX >= s.leftX - 6 && m.leftX <= s.leftX) << "round " << round;
        ASSERT_TRUE(m.leftYFirst >= s.leftYFirst - 2 && m.leftYFirst <= s.leftYLast + 2) << "round " << round;
        ASSERT_TRUE(m.leftYLast >= s.leftYLast && m.leftYLast <= s.leftYLast + 2) << "round " << round;
    }
}
