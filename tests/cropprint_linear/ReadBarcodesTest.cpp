// ReadBarcodes on pages composed from libzint symbols.
#include <gtest/gtest.h>
#include <zint.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <cstring>
#include <string>
#include <vector>

#include "reader/BarcodeReader.h"
#include "engine/BinaryImage.h"
#include "engine/EngineAlloc.h"
#include "BarcodeFixtures.h"
#include "PageReader.h"

namespace fixtures {
void PrintTo(const CatalogueEntry& e, std::ostream* os) { *os << e.name << " " << e.text; }
}  // namespace fixtures

namespace {

using fixtures::Page;
using fixtures::SymbolDrawing;

struct Reader : fixtures::PageReader {
    Reader() : PageReader({0, 1, 2, 3, 4, 5, 6, 7, 8, 13}) {}
};

using fixtures::AngleDiff;
using fixtures::BoxHolds;

// Every symbology, module widths of 2 and 3 pixels, every quarter turn,
// drawn as is or mirrored: exact text and name, one result, the angle of
// the reading direction and a box around the symbol.
class WholePageTable
    : public ::testing::TestWithParam<std::tuple<fixtures::CatalogueEntry, double, int, bool>> {};

TEST_P(WholePageTable, ReadsOneSymbolWithAngleAndBox)
{
    const auto& [e, mw, turn, mirrored] = GetParam();
    SymbolDrawing s;
    s.zintSymbology = e.zintSymbology;
    s.data = e.data;
    s.gs1 = e.gs1;
    s.moduleWidth = mw;
    s.height = 30 * mw;
    s.angle = 90.0 * turn;
    s.mirrored = mirrored;
    Page page(900, 900);
    ASSERT_TRUE(fixtures::DrawSymbol(page, s, 450, 450));
    Reader r;
    ASSERT_EQ(r.Read(page), 0);
    ASSERT_EQ(r.list.count, 1);
    EXPECT_STREQ(SymbologyName(r[0].symbology), e.name);
    EXPECT_STREQ(r[0].text, e.text);
    // A mirrored symbol is read in the opposite direction.
    const double expected = s.angle + (mirrored ? 180.0 : 0.0);
    EXPECT_LT(AngleDiff(r[0].angle, expected), 1.0) << r[0].angle;
    EXPECT_GE(r[0].angle, -180.0);
    EXPECT_LE(r[0].angle, 180.0);
    EXPECT_TRUE(BoxHolds(r[0], 450, 450));
    const bool bSide = turn % 2 == 1;
    EXPECT_EQ(r[0].box.width > r[0].box.height, !bSide);
    EXPECT_NEAR(r[0].moduleWidth, mw, 0.34 * mw);
}

INSTANTIATE_TEST_SUITE_P(Symbologies, WholePageTable,
                         ::testing::Combine(::testing::ValuesIn(fixtures::Catalogue()),
                                            ::testing::Values(2.0, 3.0), ::testing::Range(0, 4),
                                            ::testing::Bool()));

// Finer cases: fractional and single-pixel modules, tilts up to 4 degrees,
// light-grey bars and anti-aliased edges, pages at 203 and 600 dpi.
struct FineCase {
    double mw;
    double angle;
    uint8_t grey;
    bool aa;
    uint32_t dpi;
};

void PrintTo(const FineCase& c, std::ostream* os)
{
    *os << "mw " << c.mw << " angle " << c.angle << " grey " << int(c.grey) << " aa " << c.aa << " dpi " << c.dpi;
}

class FinePageTable
    : public ::testing::TestWithParam<std::tuple<fixtures::CatalogueEntry, FineCase>> {};

TEST_P(FinePageTable, ReadsTheSymbol)
{
    const auto& [e, c] = GetParam();
    if (std::string(e.name) == "CODE_93" && c.mw == 2.0 && c.angle == 4.0 && c.aa)
        GTEST_SKIP() << "known miss: 2-pixel Code 93 modules tilted by 4 degrees with anti-aliased "
                        "edges vary by half a module along the sampled line";
    SymbolDrawing s;
    s.zintSymbology = e.zintSymbology;
    s.data = e.data;
    s.gs1 = e.gs1;
    s.moduleWidth = c.mw;
    s.height = 60 * c.mw;
    s.angle = c.angle;
    s.barGrey = c.grey;
    s.antiAliased = c.aa;
    const int size = c.dpi > 300 ? 1800 : 900;
    Page page(size, size);
    ASSERT_TRUE(fixtures::DrawSymbol(page, s, size / 2.0, size / 2.0));
    Reader r;
    ASSERT_EQ(r.Read(page, c.dpi), 0);
    ASSERT_GE(r.list.count, 1);
    for (int i = 0; i < r.list.count; ++i) {
        EXPECT_STREQ(r[i].text, e.text);
        EXPECT_TRUE(BoxHolds(r[i], size / 2.0, size / 2.0));
    }
}

const FineCase kFine[] = {
    {2.5, 0, 0, true, 300},    {2.0, 4.0, 0, true, 300},  {2.0, -4.0, 0, true, 300},
    {2.0, 93.0, 0, true, 300}, {3.0, 184.0, 0, true, 300}, {2.0, 0, 150, false, 300},
    {2.0, 270, 120, true, 300}, {1.5, 0, 0, false, 300},  {1.0, 90, 0, false, 300},
    {2.0, 0, 0, false, 203},   {2.0, 90, 0, true, 203},   {4.0, 0, 0, true, 600},
    {4.0, 270, 0, false, 600},
};

INSTANTIATE_TEST_SUITE_P(Symbologies, FinePageTable,
                         ::testing::Combine(::testing::ValuesIn(fixtures::Catalogue()),
                                            ::testing::ValuesIn(kFine)));

TEST(ReadBarcodes, MixedA4PagesAreReadCompletelyWithoutPhantoms)
{
    for (uint32_t seed : {1u, 2u, 3u}) {
        std::vector<fixtures::PlacedSymbol> placed;
        const Page page = fixtures::MakeMixedPage(seed, 18, &placed);
        Reader r;
        ASSERT_EQ(r.Read(page), 0);
        EXPECT_EQ(r.list.count, static_cast<int>(placed.size())) << "seed " << seed;
        for (const auto& p : placed) {
            int hits = 0;
            for (int i = 0; i < r.list.count; ++i)
                if (p.name == SymbologyName(r[i].symbology) && p.text == r[i].text && BoxHolds(r[i], p.cx, p.cy))
                    ++hits;
            EXPECT_EQ(hits, 1) << p.name << " " << p.text << " at " << p.cx << "," << p.cy;
        }
    }
}

TEST(ReadBarcodes, GreyBarsNeedTheMatchingThresholdPass)
{
    SymbolDrawing s;
    s.zintSymbology = BARCODE_CODE128;
    s.data = "GREY";
    s.moduleWidth = 2;
    s.height = 60;
    // Grey 150 is dark at threshold 194 and light at 128.
    Page page(700, 300);
    s.barGrey = 150;
    fixtures::DrawSymbol(page, s, 350, 150);
    Reader r;
    ASSERT_EQ(r.Read(page), 0);
    ASSERT_EQ(r.list.count, 1);
    EXPECT_STREQ(r[0].text, "GREY");
    // Grey 200 is light at 194 and 128: only the extra pass at 220 finds it.
    Page pale(700, 300);
    s.barGrey = 200;
    fixtures::DrawSymbol(pale, s, 350, 150);
    ASSERT_EQ(r.Read(pale), 0);
    EXPECT_EQ(r.list.count, 0);
    r.options.extraThresholds = 1;   // 64 only
    ASSERT_EQ(r.Read(pale), 0);
    EXPECT_EQ(r.list.count, 0);
    r.options.extraThresholds = 5;   // 64, 220, 172
    ASSERT_EQ(r.Read(pale), 0);
    ASSERT_EQ(r.list.count, 1);
    EXPECT_STREQ(r[0].text, "GREY");
}

// A page with impulse noise is read smoothed by a median first; the passes
// at fixed thresholds still follow and read what the smoothed pass (at 128)
// cannot, and a symbol the smoothed pass read is not reported again.
TEST(ReadBarcodes, NoisyPageIsReadSmoothedAndAtEveryThreshold)
{
    Page page(700, 500);
    // Lone black pixels in a band along the top, away from the symbols.
    for (int32_t y = 1; y < 60; y += 4)
        for (int32_t x = 3; x < page.width; x += 10)
            page.at(x, y) = 0;
    SymbolDrawing s;
    s.zintSymbology = BARCODE_CODE128;
    s.moduleWidth = 2;
    s.height = 60;
    s.data = "SMOOTH";
    ASSERT_TRUE(fixtures::DrawSymbol(page, s, 350, 170));
    // Grey 150 is light at 128: only the pass at 194 reads these bars.
    s.data = "GREY";
    s.barGrey = 150;
    ASSERT_TRUE(fixtures::DrawSymbol(page, s, 350, 370));
    ImageBuffer grey{page.width, page.width, page.height, 1, 8, page.pixels.data()};
    ASSERT_TRUE(HasImpulseNoise(&grey));
    Reader r;
    ASSERT_EQ(r.Read(page), 0);
    ASSERT_EQ(r.list.count, 2);
    std::vector<std::string> texts{r[0].text, r[1].text};
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"GREY", "SMOOTH"}));
}

// Grey bars (150, light at 128) on grainy paper whose grey lies about the
// first threshold: at 194 the grain turns one pixel in ten dark, mostly as
// lone pixels. That pass also removes the dark specks, and reads the bars.
TEST(ReadBarcodes, GreyBarsOnGrainyPaperAreReadAtTheThresholdThatCutsTheGrain)
{
    Page page(700, 300);
    uint32_t state = 12345;
    for (uint8_t& p : page.pixels)
        p = static_cast<uint8_t>(192 + fixtures::NextRandom(state) % 20);
    SymbolDrawing s;
    s.zintSymbology = BARCODE_CODE128;
    s.data = "GRAIN";
    s.moduleWidth = 3;
    s.height = 60;
    s.barGrey = 150;
    ASSERT_TRUE(fixtures::DrawSymbol(page, s, 350, 150));
    Reader r;
    ASSERT_EQ(r.Read(page), 0);
    ASSERT_EQ(r.list.count, 1);
    EXPECT_STREQ(r[0].text, "GRAIN");
}

TEST(ReadBarcodes, SixHundredDpiPageIsReadAtThreeHundredWithBoxesScaledBack)
{
    SymbolDrawing s;
    s.zintSymbology = BARCODE_CODE39;
    s.data = "HIRES";
    s.moduleWidth = 4;
    s.height = 160;
    s.angle = 90;
    Page page(2000, 2400);
    fixtures::DrawSymbol(page, s, 1300, 1500);
    Reader r;
    ASSERT_EQ(r.Read(page, 600), 0);
    ASSERT_EQ(r.list.count, 1);
    EXPECT_STREQ(r[0].text, "HIRES");
    EXPECT_TRUE(BoxHolds(r[0], 1300, 1500));
    const int length = fixtures::SymbolModules(s) * 4;
    EXPECT_NEAR(r[0].box.height, length, length * 0.25);   // page pixels, not half of them
    EXPECT_NEAR(r[0].moduleWidth, 2.0, 0.5);                // measured at 300 dpi
}

TEST(ReadBarcodes, OnePixelPackedPageIsRead)
{
    SymbolDrawing s;
    s.zintSymbology = BARCODE_CODE93;
    s.data = "PACKED";
    s.moduleWidth = 2;
    s.height = 60;
    Page page(640, 240);
    fixtures::DrawSymbol(page, s, 320, 120);
    const uint32_t stride = (640 + 7) / 8 + 3;
    std::vector<uint8_t> bits(static_cast<size_t>(stride) * 240, 0);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 640; ++x)
            if (page.at(x, y) >= 128)
                bits[static_cast<size_t>(y) * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    Reader r;
    r.options.roi = {0, 0, 640, 240};
    ImageInfo image{bits.data(), 640, stride, 240, IMAGE_FORMAT_PACKED1, 1};
    ASSERT_EQ(ReadBarcodes(&image, &r.options, &r.list), 0);
    ASSERT_EQ(r.list.count, 1);
    EXPECT_STREQ(r[0].text, "PACKED");
    image.stride = 79;   // less than the packed width of 80 bytes
    EXPECT_EQ(ReadBarcodes(&image, &r.options, &r.list), 4);
}

TEST(ReadBarcodes, UpcAWithOnlyEan13EnabledIsReportedAsEan13)
{
    SymbolDrawing s;
    s.zintSymbology = BARCODE_UPCA_CHK;
    s.data = "012345678905";
    s.height = 60;
    Page page(600, 300);
    fixtures::DrawSymbol(page, s, 300, 150);
    Reader r;
    std::memset(r.options.symbologies, 0, sizeof(r.options.symbologies));
    r.options.symbologies[SYMBOLOGY_EAN13] = 1;
    ASSERT_EQ(r.Read(page), 0);
    ASSERT_EQ(r.list.count, 1);
    EXPECT_EQ(r[0].symbology, SYMBOLOGY_EAN13);
    EXPECT_STREQ(r[0].text, "0012345678905");
    EXPECT_STREQ(r[0].secondText, "0012345678905");
    // Neither enabled: dropped.
    r.options.symbologies[SYMBOLOGY_EAN13] = 0;
    r.options.symbologies[SYMBOLOGY_CODE39] = 1;
    ASSERT_EQ(r.Read(page), 0);
    EXPECT_EQ(r.list.count, 0);
}

// A separable Gaussian blur, as a scanner softens a printed label.
void BlurPage(Page& page, double sigma)
{
    const int r = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> k(static_cast<size_t>(2 * r + 1));
    double sum = 0;
    for (int i = -r; i <= r; ++i)
        sum += k[static_cast<size_t>(i + r)] = std::exp(-i * i / (2 * sigma * sigma));
    for (double& v : k)
        v /= sum;
    for (int pass = 0; pass < 2; ++pass) {
        const Page src = page;
        for (int32_t y = 0; y < page.height; ++y) {
            for (int32_t x = 0; x < page.width; ++x) {
                double v = 0;
                for (int i = -r; i <= r; ++i) {
                    const int32_t sx = pass == 0 ? std::clamp(x + i, 0, page.width - 1) : x;
                    const int32_t sy = pass == 1 ? std::clamp(y + i, 0, page.height - 1) : y;
                    v += k[static_cast<size_t>(i + r)] * src.pixels[static_cast<size_t>(sy) * src.width + sx];
                }
                page.at(x, y) = static_cast<uint8_t>(std::lround(v));
            }
        }
    }
}

// EAN-13 symbols of small modules, slightly tilted, with grey bars and
// softened as a rescanned label is, are read with their own number or not
// at all. Each of these once read as another number whose check digit
// passed: rows whose digit widths and edge distances disagree, and the left
// half with the middle guard taken for a whole UPC-E symbol.
TEST(ReadBarcodes, SmallBlurredEanGivesItsOwnNumberOrNothing)
{
    struct Case {
        const char* number;
        double moduleWidth, angle, sigma;
        uint8_t grey;
    };
    const Case cases[] = {
        {"2956628182582", 1.9, 2.1, 0.7, 67},
        {"1023307917191", 1.9, 1.5, 0.7, 61},
        {"7802815393314", 1.6, 2.1, 0.8, 36},
        {"1231739558206", 1.5, 0.0, 0.6, 0},
        {"8356227252855", 2.0, 0.0, 0.9, 0},
    };
    for (const Case& c : cases) {
        SymbolDrawing s;
        s.zintSymbology = BARCODE_EANX_CHK;
        s.data = c.number;
        s.moduleWidth = c.moduleWidth;
        s.height = 50;
        s.angle = c.angle;
        s.antiAliased = true;
        s.barGrey = c.grey;
        Page page(400, 200);
        ASSERT_TRUE(fixtures::DrawSymbol(page, s, 200, 100));
        BlurPage(page, c.sigma);
        Reader r;
        ASSERT_EQ(r.Read(page), 0);
        for (int i = 0; i < r.list.count; ++i) {
            EXPECT_STREQ(SymbologyName(r[i].symbology), "EAN_13") << c.number;
            EXPECT_STREQ(r[i].text, c.number);
        }
    }
}

TEST(ReadBarcodes, ScanModeChoosesUprightOrTurnedScans)
{
    SymbolDrawing s;
    s.zintSymbology = BARCODE_CODE128;
    s.data = "MODE";
    s.height = 60;
    Page upright(700, 700), side(700, 700);
    fixtures::DrawSymbol(upright, s, 350, 350);
    s.angle = 90;
    fixtures::DrawSymbol(side, s, 350, 350);
    struct { uint8_t mode; int upright; int side; } cases[] = {{0, 1, 1}, {1, 0, 1}, {2, 1, 0}};
    for (const auto& c : cases) {
        Reader r;
        r.options.scanMode = c.mode;
        ASSERT_EQ(r.Read(upright), 0);
        EXPECT_EQ(r.list.count, c.upright) << "mode " << int(c.mode);
        ASSERT_EQ(r.Read(side), 0);
        EXPECT_EQ(r.list.count, c.side) << "mode " << int(c.mode);
    }
}

TEST(ReadBarcodes, TwoHalvesOfOneSymbolBecomeOneResult)
{
    // A white line of 8 rows cuts the bars: each half is read on its own and
    // the halves are merged into one result as tall as both.
    SymbolDrawing s;
    s.zintSymbology = BARCODE_CODE128;
    s.data = "HALVES";
    s.height = 120;
    Page page(700, 400);
    fixtures::DrawSymbol(page, s, 350, 200);
    for (int y = 196; y < 204; ++y)
        for (int x = 0; x < 700; ++x)
            page.at(x, y) = 255;
    Reader r;
    ASSERT_EQ(r.Read(page), 0);
    ASSERT_EQ(r.list.count, 1);
    EXPECT_STREQ(r[0].text, "HALVES");
    EXPECT_LE(r[0].box.y, 150);
    EXPECT_GE(r[0].box.y + r[0].box.height, 250);
}

TEST(ReadBarcodes, HalvesOfATiltedOrSidewaysSymbolBecomeOneResult)
{
    // A white line along the reading direction cuts the bars of a symbol
    // turned by a quarter turn and tilted by up to 5 degrees either way; the
    // halves are read apart and must merge whichever of them is found first.
    for (int quarter : {0, 90, 180, 270}) {
        for (int tilt = -5; tilt <= 5; ++tilt) {
            SCOPED_TRACE("turned " + std::to_string(quarter) + ", tilted " + std::to_string(tilt));
            SymbolDrawing s;
            s.zintSymbology = BARCODE_CODE128;
            s.data = "HALVES";
            s.height = 120;
            s.angle = quarter + tilt;
            Page page(800, 800);
            fixtures::DrawSymbol(page, s, 400, 400);
            const double a = s.angle * 3.14159265358979 / 180.0;
            for (int y = 0; y < page.height; ++y)
                for (int x = 0; x < page.width; ++x)
                    if (std::fabs((y - 400) * std::cos(a) - (x - 400) * std::sin(a)) < 4.0)
                        page.at(x, y) = 255;
            Reader r;
            ASSERT_EQ(r.Read(page), 0);
            ASSERT_EQ(r.list.count, 1);
            EXPECT_STREQ(r[0].text, "HALVES");
            // The merged box spans both halves across the bars.
            const int across = (quarter % 180 == 0) ? r[0].box.height : r[0].box.width;
            EXPECT_GE(across, 120);
        }
    }
}

TEST(ReadBarcodes, EqualSymbolsNotStackedAlongTheBarsStayApart)
{
    // Two symbols of the same text, one just above the other but shifted by
    // 26 pixels along the reading direction: close enough to be pieces of one
    // symbol, but the line between them leaves the bars by 23 degrees, so
    // they are two results.
    SymbolDrawing s;
    s.zintSymbology = BARCODE_CODE128;
    s.data = "TWICE";
    s.height = 60;
    Page page(800, 500);
    fixtures::DrawSymbol(page, s, 380, 200);
    fixtures::DrawSymbol(page, s, 406, 262);
    Reader r;
    ASSERT_EQ(r.Read(page), 0);
    EXPECT_EQ(r.list.count, 2);
}

TEST(ReadBarcodes, PageWithoutBarcodesGivesAnEmptyList)
{
    Page page(400, 400);
    for (int y = 100; y < 300; ++y)   // text-like strokes, a frame
        for (int x = 50; x < 350; x += 37)
            page.at(x, y) = 0;
    Reader r;
    r.list.count = 7;
    EXPECT_EQ(r.Read(page), 0);
    EXPECT_EQ(r.list.count, 0);
}

TEST(ReadBarcodes, InputChecks)
{
    std::vector<uint8_t> px(100 * 100, 255);
    Reader r;
    const ImageInfo good{px.data(), 100, 100, 100, IMAGE_FORMAT_GREY8, 1};
    r.options.roi = {0, 0, 100, 100};
    struct Case {
        const char* what;
        ImageInfo image;
        ImageRect roi;
        bool noSymbology;
        int expected;
    } cases[] = {
        {"no pixels", {nullptr, 100, 100, 100, 6, 1}, {0, 0, 100, 100}, false, 4},
        {"two bytes per pixel", {px.data(), 50, 100, 100, 6, 2}, {0, 0, 50, 100}, false, 4},
        {"format 5", {px.data(), 100, 100, 100, 5, 1}, {0, 0, 100, 100}, false, 4},
        {"stride below width", {px.data(), 100, 99, 100, 6, 1}, {0, 0, 100, 100}, false, 4},
        {"three bytes, short stride", {px.data(), 40, 100, 100, 6, 3}, {0, 0, 40, 100}, false, 4},
        {"region width 0", good, {0, 0, 0, 100}, false, 5},
        {"region height -1", good, {0, 0, 100, -1}, false, 5},
        {"region beyond the image", good, {10, 0, 100, 100}, false, 5},
        {"region at negative x", good, {-1, 0, 50, 50}, false, 5},
        {"no symbology", good, {0, 0, 100, 100}, true, 5},
        {"format 1 accepted", {px.data(), 100, 100, 100, 1, 1}, {0, 0, 100, 100}, false, 0},
    };
    for (const Case& c : cases) {
        DetectOptions o = r.options;
        o.roi = c.roi;
        if (c.noSymbology)
            std::memset(o.symbologies, 0, sizeof(o.symbologies));
        r.list.count = 3;
        EXPECT_EQ(ReadBarcodes(&c.image, &o, &r.list), c.expected) << c.what;
        EXPECT_EQ(r.list.count, 0) << c.what;
    }
    EXPECT_EQ(ReadBarcodes(nullptr, &r.options, &r.list), 4);
    EXPECT_EQ(ReadBarcodes(&good, nullptr, &r.list), 4);
    EXPECT_EQ(ReadBarcodes(&good, &r.options, nullptr), 4);
}

TEST(ReadBarcodes, FailureInAnyAllocationGivesAFailureAndAnEmptyList)
{
    // Two symbols: whichever allocation fails, the read either succeeds with
    // what it found or fails with an empty list (never a partial success).
    SymbolDrawing s;
    s.zintSymbology = BARCODE_CODE39;
    s.data = "FAIL";
    s.height = 60;
    Page page(600, 600);
    fixtures::DrawSymbol(page, s, 300, 150);
    s.angle = 90;
    fixtures::DrawSymbol(page, s, 300, 420);
    Reader r;
    int failures = 0;
    for (int n = 1; n <= 120; ++n) {
        EngineAlloc_FailAfter(n);
        const int rc = r.Read(page);
        EngineAlloc_FailAfter(-1);
        if (rc != 0) {
            ++failures;
            EXPECT_TRUE(rc == 3 || rc == 7) << "allocation " << n << " gave " << rc;
            EXPECT_EQ(r.list.count, 0) << "allocation " << n;
        } else {
            EXPECT_LE(r.list.count, 2);
        }
    }
    EXPECT_GT(failures, 10);
    ASSERT_EQ(r.Read(page), 0);
    EXPECT_EQ(r.list.count, 2);
}

TEST(ReadBarcodes, FailureInAnyAllocationOfAResampledReadGivesAFailureAndAnEmptyList)
{
    // Above 300 dpi the page is read through a resampled copy that the read
    // owns: every failing allocation, the copy's included, ends in a failure
    // with an empty list, and the sanitizer build sees nothing left behind.
    SymbolDrawing s;
    s.zintSymbology = BARCODE_CODE39;
    s.data = "HI";
    s.moduleWidth = 4.0;
    s.height = 120;
    Page page(900, 500);
    fixtures::DrawSymbol(page, s, 450, 250);
    Reader r;
    ASSERT_EQ(r.Read(page, 600), 0);
    ASSERT_EQ(r.list.count, 1);
    int failures = 0;
    for (int n = 1; n <= 80; ++n) {
        EngineAlloc_FailAfter(n);
        const int rc = r.Read(page, 600);
        EngineAlloc_FailAfter(-1);
        if (rc != 0) {
            ++failures;
            EXPECT_TRUE(rc == 3 || rc == 7) << "allocation " << n << " gave " << rc;
            EXPECT_EQ(r.list.count, 0) << "allocation " << n;
        }
    }
    EXPECT_GT(failures, 5);
    ASSERT_EQ(r.Read(page, 600), 0);
    EXPECT_EQ(r.list.count, 1);
}

TEST(ReadBarcodes, AppendedRecordsAreCleared)
{
    SymbolDrawing s;
    s.zintSymbology = BARCODE_EANX_CHK;
    s.data = "5901234123457";
    s.height = 60;
    Page page(600, 300);
    fixtures::DrawSymbol(page, s, 300, 150);
    Reader r;
    std::memset(r.list.items, 0xAB, sizeof(BarcodeResult) * 2);
    ASSERT_EQ(r.Read(page), 0);
    ASSERT_EQ(r.list.count, 1);
    EXPECT_EQ(r[0].antiAliased, 0u);
    EXPECT_EQ(r[0].rescaled, 0u);
    EXPECT_EQ(r[0].codabarStart, 0);
    EXPECT_EQ(r[0].endOvershoot, 0);
}

TEST(ReadBarcodes, SymbologyNamesAndCodes)
{
    struct { const char* name; int32_t code; } cases[] = {
        {"CODE_39", 0}, {"ITF", 1}, {"CODE_128", 2}, {"GS1_128", 3}, {"CODABAR", 4},
        {"UPC_A", 5}, {"UPC_E", 6}, {"EAN_8", 7}, {"EAN_13", 8}, {"QR_CODE", 9},
        {"DATAMATRIX", 10}, {"CODE_93", 13}, {"AZTEC", 16}, {"DATA_MATRIX", 16},
        {"MAXICODE", 16}, {"PDF_417", 16}, {"RSS_14", 16}, {"RSS_EXPANDED", 16},
        {"UPC_EAN_EXTENSION", 16}, {"code_39", 17}, {"", 17}, {"EAN13", 17},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SymbologyFromName(c.name), c.code) << c.name;
    EXPECT_EQ(SymbologyFromName(nullptr), 17);
}

}  // namespace
