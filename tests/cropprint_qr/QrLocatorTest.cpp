// QR finder grouping and framing, and whole pages read by ReadBarcodes.
#include <gtest/gtest.h>
#include <zint.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "PageReading.h"
#include "QrFixtures.h"
#include "SetImages.h"
#include "engine/EngineAlloc.h"
#include "qr/QrLocator.h"
#include "reader/BarcodeReader.h"

namespace {

using fixtures::MatrixPlacement;
using fixtures::BoxHolds;
using fixtures::ExpectExactly;
using fixtures::Page;

// Reads QR Code, and the linear symbologies with bLinear.
struct PageReader : fixtures::PageReader {
    explicit PageReader(bool bLinear) : fixtures::PageReader({SYMBOLOGY_QR})
    {
        if (bLinear)
            for (int c : fixtures::kLinearCodes)
                options.symbologies[c] = 1;
    }
};

TEST(QrLocator, FinderTriples)
{
    struct Case {
        GridPoint c[3];
        int triple;
        int corner;
        double leg;
    };
    const Case cases[] = {
        {{{0, 0}, {100, 0}, {0, 100}}, 1, 0, 100},
        {{{100, 0}, {0, 0}, {0, 100}}, 1, 1, 100},
        {{{100, 0}, {0, 100}, {0, 0}}, 1, 2, 100},
        // Turned by 30 degrees, legs of 150 pixels, a little off.
        {{{200, 200}, {329.9, 275}, {125, 329.9}}, 1, 0, 150},
        {{{0, 0}, {100, 0}, {200, 0}}, 0, 0, 0},      // in a line
        {{{0, 0}, {100, 0}, {0, 130}}, 0, 0, 0},      // legs too unequal
        {{{0, 0}, {100, 0}, {50, 86.6}}, 0, 0, 0},    // equilateral
    };
    for (const Case& c : cases) {
        int corner = -1;
        double leg = 0.0;
        ASSERT_EQ(IsQrFinderTriple(c.c, &corner, &leg), c.triple) << c.c[1].x << "," << c.c[1].y;
        if (c.triple) {
            EXPECT_EQ(corner, c.corner);
            EXPECT_NEAR(leg, c.leg, 0.5);
        }
    }
}

TEST(QrLocator, FrameOfATriple)
{
    // Finders of a 25-module symbol, 4 px per module (middle bar 12 px), in
    // each quarter turn about the page point (500, 500).
    for (int turn = 0; turn < 4; ++turn) {
        MatrixPlacement place;
        place.cx = 500;
        place.cy = 500;
        place.moduleSize = 4;
        place.angle = 90.0 * turn;
        const fixtures::QrFinderCentres f = fixtures::QrFinderPositions(place, 25);
        const GridPoint c[3] = {{f.p[1].x, f.p[1].y}, {f.p[0].x, f.p[0].y}, {f.p[2].x, f.p[2].y}};
        int corner = -1;
        double leg = 0.0;
        ASSERT_TRUE(IsQrFinderTriple(c, &corner, &leg));
        EXPECT_EQ(corner, 1);
        const QrFrame frame = ComputeQrFrame(c, corner, leg, 12.0);
        EXPECT_NEAR(frame.centreX, 500, 1);
        EXPECT_NEAR(frame.centreY, 500, 1);
        EXPECT_EQ(frame.side, 100);   // 7 modules of finder plus the 18-module leg
        EXPECT_DOUBLE_EQ(frame.angle, 90.0 * turn);
    }
}

TEST(QrLocator, CropIsCutAtTheImage)
{
    ImageBuffer image{1000, 1000, 800, 1, 8, nullptr};
    struct Case {
        int32_t cx, cy, side;
        CropRectD rect;
    };
    const Case cases[] = {
        {500, 400, 100, {430, 330, 141, 141}},
        {50, 30, 100, {0, 0, 121, 101}},           // left and top overflow shorten it
        {950, 760, 100, {880, 690, 119, 109}},     // right and bottom end one pixel inside
    };
    for (const Case& c : cases) {
        const QrFrame frame{c.cx, c.cy, c.side, 0.0};
        const CropRectD r = QrCropRect(&image, &frame);
        EXPECT_EQ(r.x, c.rect.x);
        EXPECT_EQ(r.y, c.rect.y);
        EXPECT_EQ(r.width, c.rect.width);
        EXPECT_EQ(r.height, c.rect.height);
    }
}

// ---------------------------------------------------------------------------
// Whole pages

TEST(QrPage, ReadsASymbolInEveryTurn)
{
    const std::string text = "https://example.com/label/00017";
    const fixtures::ModuleMatrix m = fixtures::EncodeMatrix(fixtures::QrSymbol(text, 0, 2, -1, DATA_MODE));
    ASSERT_FALSE(m.Empty());
    for (double angle : {0.0, 90.0, 180.0, 270.0, 30.0, 45.0}) {
        Page page(1200, 1000);
        MatrixPlacement place;
        place.cx = 600;
        place.cy = 480;
        place.moduleSize = 5;
        place.angle = angle;
        fixtures::DrawMatrix(page, m, place);
        PageReader r(false);
        ASSERT_EQ(r.Read(page, 300), 0);
        ASSERT_EQ(r.list.count, 1) << angle << " degrees";
        const BarcodeResult& res = r.list.items[0];
        EXPECT_EQ(res.symbology, SYMBOLOGY_QR);
        EXPECT_STREQ(res.text, text.c_str());
        EXPECT_STREQ(res.secondText, text.c_str());
        EXPECT_TRUE(BoxHolds(res, 600, 480));
        EXPECT_NEAR(res.moduleWidth, 5.0, 0.3);
        // The box's angle is the symbol's, between -180 and 180.
        const double expected = angle > 180.0 ? angle - 360.0 : angle;
        EXPECT_NEAR(res.angle, expected, 4.0) << angle << " degrees";
    }
}

TEST(QrPage, LargeVersionsTiltedAreRead)
{
    // Tilted, a finder's width is measured a pixel short or long, enough to
    // move the version estimate of a large symbol by one, and that of a
    // version 40 by two and beyond 40; a grid laid out with that width also
    // misses the far modules of symbols of 3-pixel modules.
    struct Case {
        int version;
        double moduleSize;
        std::vector<double> angles;
    };
    const Case cases[] = {
        {12, 4, {15, 30, 45, 210}},
        {15, 4, {15, 30, 45, 210}},
        {25, 4, {15, 30, 45, 210}},
        {40, 4, {15, 30, 45, 210}},
        {20, 3, {30, 40}},
        {30, 3, {30}},
        {15, 3, {20}},
    };
    for (const Case& c : cases) {
        const std::string text = "QR TILT V" + std::to_string(c.version);
        const fixtures::ModuleMatrix m = fixtures::EncodeMatrix(fixtures::QrSymbol(text, c.version));
        ASSERT_EQ(m.width, 4 * c.version + 17);
        for (double angle : c.angles) {
            const Page page = fixtures::PageWithMatrix(m, c.moduleSize, angle);
            PageReader r(false);
            ASSERT_EQ(r.Read(page, 300), 0);
            ASSERT_EQ(r.list.count, 1) << "version " << c.version << ", module " << c.moduleSize << " at " << angle
                                       << " degrees";
            EXPECT_STREQ(r.list.items[0].text, text.c_str());
            EXPECT_TRUE(BoxHolds(r.list.items[0], page.width / 2.0, page.height / 2.0));
        }
    }
}

TEST(QrPage, AFourthFinderStaysUnused)
{
    // One symbol, a lone finder pattern beside it, and a second symbol with the same text.
    const fixtures::ModuleMatrix m = fixtures::EncodeMatrix(fixtures::QrSymbol("twice", 0, 1, -1, DATA_MODE));
    fixtures::ModuleMatrix finder(7, 7);
    fixtures::FillModules(finder, 0, 0, 7, 7, true);
    fixtures::FillModules(finder, 1, 1, 5, 5, false);
    fixtures::FillModules(finder, 2, 2, 3, 3, true);
    Page page(1200, 900);
    MatrixPlacement place;
    place.moduleSize = 4;
    place.cx = 250;
    place.cy = 250;
    fixtures::DrawMatrix(page, m, place);
    place.cx = 500;
    fixtures::DrawMatrix(page, finder, place);
    place.cx = 900;
    place.cy = 600;
    place.angle = 90;
    fixtures::DrawMatrix(page, m, place);
    PageReader r(true);
    ASSERT_EQ(r.Read(page, 300), 0);
    ExpectExactly(r, {{{}, "QR_CODE", "twice", 250, 250}, {{}, "QR_CODE", "twice", 900, 600}}, "two symbols");
}

TEST(QrPage, MixedPagesAtEveryResolution)
{
    struct Case {
        int dpi;
        uint32_t seed;
    };
    for (const Case& c : {Case{203, 2}, Case{203, 5}, Case{300, 1}, Case{300, 6}, Case{600, 1}, Case{600, 2}}) {
        {
            const int dpi = c.dpi;
            const uint32_t seed = c.seed;
            std::vector<fixtures::PlacedSymbol> placed;
            const Page page = fixtures::MakeMixedQrPage(seed, dpi, 6, 8, &placed);
            PageReader r(true);
            ASSERT_EQ(r.Read(page, static_cast<uint32_t>(dpi)), 0);
            ExpectExactly(r, placed, std::to_string(dpi) + " dpi, seed " + std::to_string(seed));
        }
    }
}

// Pages where data modules once read as a two-digit Interleaved 2 of 5
// symbol, whose erasure destroyed the QR symbol (seeds 12, 25), and where a
// finder's track came down through the data modules above it (seed 28).
TEST(QrPage, NoShortItfInDataModulesAndFindersUnderData)
{
    for (uint32_t seed : {12u, 25u, 28u}) {
        std::vector<fixtures::PlacedSymbol> placed;
        const Page page = fixtures::MakeMixedQrPage(seed, 300, 4, 9, &placed);
        PageReader r(true);
        ASSERT_EQ(r.Read(page, 300), 0);
        ExpectExactly(r, placed, "seed " + std::to_string(seed));
    }
}

// Finder patterns whose middle bar falls to two bar tracks, or whose track
// runs on from one finder into the next: version-1 symbols of 2 and 3-pixel
// modules (a track running down the symbol's edge from the top-left finder
// into the bottom-left one, or skipping rows on its way there; a track
// jumping sideways onto a bar only three scanned rows high), and turned
// symbols whose finder bar changes its width from row to row. Each is
// reported once.
TEST(QrPage, FindersOnSharedAndSplitTracks)
{
    struct Case {
        const char* text;
        double moduleSize;
        double angle;
        uint32_t dpi;
        int version;   // 0: the smallest that holds the text
        int level = 1;
    };
    const Case cases[] = {
        {"LOT 4711", 3, 90, 300, 1},
        {"ABC-123", 3, 180, 300, 1},
        {"Dock B", 3, 90, 300, 1},
        {"Gate 7", 2, 180, 300, 1},
        {"Gate 7", 3, 270, 300, 1},
        {"X", 3, 90, 300, 1},
        {"Batch 9", 3, 90, 300, 1},
        {"0000", 3, 90, 300, 1},
        {"ABC-123", 2, 0, 203, 3},
        {"P/N 88-1", 2, 270, 203, 2},
        {"Ship to: Hall 3, Dock B", 2, 180, 300, 0, 2},
        {"Ship to: Hall 3, Dock B", 5.74, 314.8, 300, 0},
        {"\xe8\xb4\xa7\xe7\x89\xa9\xe7\xbc\x96\xe5\x8f\xb7 42", 7.43, 42.0, 300, 0},
    };
    for (const Case& c : cases) {
        const fixtures::ModuleMatrix m = fixtures::EncodeMatrix(fixtures::QrSymbol(c.text, c.version, c.level));
        ASSERT_FALSE(m.Empty()) << c.text;
        const Page page = fixtures::PageWithMatrix(m, c.moduleSize, c.angle);
        PageReader r(false);
        ASSERT_EQ(r.Read(page, c.dpi), 0);
        const std::string what = std::string(c.text) + ", module " + std::to_string(c.moduleSize) + " at " +
                                 std::to_string(c.angle) + " degrees, " + std::to_string(c.dpi) + " dpi";
        ExpectExactly(r, {{{}, "QR_CODE", c.text, page.width / 2.0, page.height / 2.0}}, what);
    }
}

TEST(QrPage, TellingImagesOfTheGeneratedSet)
{
    // Images of the generated reader set (family, seed, index) that were not
    // read: tilted symbols of 3-pixel modules and a printed-and-scanned one,
    // whose finder centres come out half a pixel off, enough for a grid laid
    // from them alone to sample beside the modules; and a tilted one whose
    // bottom-left finder is reached by a track coming down through the data
    // onto its outer ring.
    using readerset::Family;
    const std::vector<fixtures::SetImageCase> cases = {
        {Family::Tilt, 23, 19, "module 3.01 angle 28.0"},
        {Family::Tilt, 1, 102, "module 3.01 angle 56.7"},
        {Family::PrintScan, 23, 19, "module 4.00 angle 179.6"},
        {Family::Tilt, 1, 122, "module 3.14 angle 285.6"},
    };
    std::vector<readerset::Content> contents;
    for (int i = 0; i < static_cast<int>(readerset::Content::Count); ++i)
        contents.push_back(static_cast<readerset::Content>(i));
    fixtures::ExpectEachSetImageReadOnce(readerset::Symbology::Qr, {SYMBOLOGY_QR}, cases, contents,
                                         fixtures::OnWrongCount::Stop);
}

}  // namespace
