// MaxiCode symbols (zint's hexagons and bull's-eye) located on drawn
// shipping labels.
#include <gtest/gtest.h>
#include <zint.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/EngineAlloc.h"
#include "PageReader.h"
#include "maxicode/MaxiCodeLocator.h"
#include "reader/BarcodeReader.h"
#include "reader/RowScan.h"
#include "SetImages.h"
#include "StackedFixtures.h"

namespace {

using fixtures::Page;
using fixtures::SymbolCorners;

const char kShipment[] = "[)>\x1e" "01\x1d" "961Q00004951\x1dQWKS\x1d" "06X610\x1d" "159\x1d" "1234567\x1d"
                         "1/1\x1d\x1dY\x1d" "12 HARBOUR RD\x1dNORTHVALE\x1dNV\x1e\x04";

struct Reader : fixtures::PageReader {
    Reader() : PageReader({0, 1, 2, 3, 4, 5, 6, 7, 8, 13, 15}) {}
    const BarcodeResult* First(int32_t code) const
    {
        for (int i = 0; i < list.count; ++i)
            if (list.items[i].symbology == code)
                return &list.items[i];
        return nullptr;
    }
};

struct Label {
    Page page;
    SymbolCorners maxi;
};

// A 4 x 6 inch shipping label: a tracking Code 128 above, the MaxiCode in
// the middle left, a postal code beside it and a GS1-128 below.
Label ShippingLabel(uint32_t dpi, bool bAntiAliased)
{
    Label l;
    l.page = Page(static_cast<int32_t>(4 * dpi), static_cast<int32_t>(6 * dpi));
    const double mw = dpi >= 300 ? 3.0 : 2.0;
    fixtures::SymbolDrawing track;
    track.zintSymbology = BARCODE_CODE128;
    track.data = "TRK0001234567890";
    track.moduleWidth = mw;
    track.height = 0.8 * dpi;
    fixtures::DrawSymbol(l.page, track, 2.0 * dpi, 1.0 * dpi);
    l.maxi = fixtures::DrawMaxiCode(l.page, kShipment, 1.0 * dpi, 3.0 * dpi, dpi, bAntiAliased);
    fixtures::SymbolDrawing postal;
    postal.zintSymbology = BARCODE_CODE128;
    postal.data = "420152069999";
    postal.moduleWidth = mw;
    postal.height = 0.6 * dpi;
    postal.angle = 90;
    fixtures::DrawSymbol(l.page, postal, 3.0 * dpi, 3.0 * dpi);
    fixtures::SymbolDrawing lot;
    lot.zintSymbology = BARCODE_GS1_128;
    lot.data = "[00]123456789012345675";
    lot.gs1 = true;
    lot.moduleWidth = mw;
    lot.height = 0.6 * dpi;
    fixtures::DrawSymbol(l.page, lot, 2.0 * dpi, 5.0 * dpi);
    return l;
}

// Found once, with the fixed text, angle 0 and a box that holds the symbol
// with a few pixels to spare; the label's linear symbols are read beside it.
TEST(MaxiCodeLocator, FoundOnceWithItsBoxOnShippingLabels)
{
    for (uint32_t dpi : {203u, 300u}) {
        for (bool aa : {false, true}) {
            const Label l = ShippingLabel(dpi, aa);
            Reader r;
            ASSERT_EQ(r.Read(l.page, dpi), 0);
            ASSERT_EQ(r.Count(SYMBOLOGY_MAXICODE), 1) << dpi << " dpi, aa " << aa;
            EXPECT_EQ(r.list.count, 4) << dpi << " dpi, aa " << aa;
            const BarcodeResult& m = *r.First(SYMBOLOGY_MAXICODE);
            EXPECT_STREQ(m.text, "1234567890");
            EXPECT_STREQ(m.secondText, "1234567890");
            EXPECT_EQ(m.angle, 0.0);
            const double x0 = l.maxi.p[0].x, y0 = l.maxi.p[0].y, x1 = l.maxi.p[2].x, y1 = l.maxi.p[2].y;
            EXPECT_NEAR(m.box.x, x0, 8) << dpi;
            EXPECT_NEAR(m.box.y, y0, 8) << dpi;
            EXPECT_NEAR(m.box.x + m.box.width, x1, 8) << dpi;
            EXPECT_NEAR(m.box.y + m.box.height, y1, 8) << dpi;
            EXPECT_LE(m.box.x, x0);
            EXPECT_GE(m.box.x + m.box.width, x1);
            // The light centre of the bull's-eye is about 0.035 inch across.
            EXPECT_NEAR(m.moduleWidth, 0.05 * dpi, 0.03 * dpi);
        }
    }
}

TEST(MaxiCodeLocator, FoundInEveryQuarterTurnOfThePage)
{
    const Label l = ShippingLabel(300, false);
    for (int turn = 1; turn < 4; ++turn) {
        Reader r;
        ASSERT_EQ(r.Read(fixtures::TurnPage(l.page, turn), 300), 0);
        EXPECT_EQ(r.Count(SYMBOLOGY_MAXICODE), 1) << turn;
        EXPECT_EQ(r.list.count, 4) << turn;
    }
}

// One MaxiCode of zint's drawing at a scale (hexagons of about ten times the
// scale in pixels), under the conditions printed and scanned labels put it in.
enum class Print { Upright, Turned180, Blurred, Noisy, Spread, Eroded, SpreadPixel, ErodedPixel };

struct DrawnMaxiCode {
    Page page;
    SymbolCorners corners;
};

DrawnMaxiCode DrawPrinted(const std::string& data, float scale, Print print, double spread = 0.2)
{
    const fixtures::ModuleMatrix raster = fixtures::EncodeRasterAtScale({BARCODE_MAXICODE, data, 4}, scale);
    DrawnMaxiCode d;
    if (raster.Empty())
        return d;
    const int32_t margin = 40;
    d.page = Page(raster.width + 2 * margin, raster.height + 2 * margin);
    fixtures::MatrixPlacement place;
    place.cx = d.page.width / 2.0;
    place.cy = d.page.height / 2.0;
    place.moduleSize = 1.0;
    place.quietZone = margin;
    place.angle = print == Print::Turned180 ? 180.0 : 0.0;
    d.corners = fixtures::DrawMatrix(d.page, raster, place);
    const double hexagon = 9.8 * scale;
    uint32_t state = 7;
    switch (print) {
    case Print::Blurred: readerset::Blur(d.page, 1.0); break;
    case Print::Noisy: readerset::AddNoise(d.page, 20.0, state); break;
    // `spread` of a hexagon at every edge.
    case Print::Spread:
    case Print::Eroded:
        readerset::SpreadInk(d.page, (print == Print::Spread ? spread : -spread) * hexagon);
        readerset::Blur(d.page, 0.5);
        break;
    // A pixel at every edge, whatever the hexagon.
    case Print::SpreadPixel:
    case Print::ErodedPixel:
        readerset::SpreadInk(d.page, print == Print::SpreadPixel ? 1.0 : -1.0);
        readerset::Blur(d.page, 0.5);
        break;
    default: break;
    }
    return d;
}

// The box covers the symbol (crop print cuts by it) and reaches at most two
// hexagons and a few pixels beyond it, and on a drawing out of square as far
// again as its sides differ (the box is widened to make it square).
void ExpectBoxAroundSymbol(const BarcodeResult& m, const DrawnMaxiCode& d, float scale, const std::string& what)
{
    const double x0 = std::min(d.corners.p[0].x, d.corners.p[2].x);
    const double x1 = std::max(d.corners.p[0].x, d.corners.p[2].x);
    const double y0 = std::min(d.corners.p[0].y, d.corners.p[2].y);
    const double y1 = std::max(d.corners.p[0].y, d.corners.p[2].y);
    const double over = 4 + 2 * 9.8 * scale + std::fabs((x1 - x0) - (y1 - y0));
    EXPECT_LE(m.box.x, x0 + 2) << what;
    EXPECT_LE(m.box.y, y0 + 2) << what;
    EXPECT_GE(m.box.x + m.box.width, x1 - 2) << what;
    EXPECT_GE(m.box.y + m.box.height, y1 - 2) << what;
    EXPECT_GE(m.box.x, x0 - over) << what;
    EXPECT_GE(m.box.y, y0 - over) << what;
    EXPECT_LE(m.box.x + m.box.width, x1 + over) << what;
    EXPECT_LE(m.box.y + m.box.height, y1 + over) << what;
}

// Found once, with a box around the symbol, at hexagons of 5 to 9 pixels and
// a large symbol whose outer ring the data hexagons touch, upright and turned,
// blurred, noisy, and with the ink spread or eroded by a fifth of a hexagon
// (which makes the dark rings about twice as wide as the light gaps between
// them, or half as wide).
TEST(MaxiCodeLocator, FoundAtEveryHexagonSizeAsLabelsArePrinted)
{
    const char* const kTexts[] = {"HELLO WORLD 12345", "Shipment 0042 to NORTHVALE",
                                  "abcdefghijklmnopqrstuvwxyz0123456789"};
    const struct {
        Print print;
        const char* name;
    } kPrints[] = {{Print::Upright, "upright"}, {Print::Turned180, "turned"}, {Print::Blurred, "blurred"},
                   {Print::Noisy, "noisy"},     {Print::Spread, "spread"},   {Print::Eroded, "eroded"}};
    for (float scale : {0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.5f}) {
        for (const auto& p : kPrints) {
            for (const char* text : kTexts) {
                const DrawnMaxiCode d = DrawPrinted(text, scale, p.print);
                ASSERT_FALSE(d.page.pixels.empty());
                fixtures::PageReader r({15});
                ASSERT_EQ(r.Read(d.page, 300), 0);
                const std::string what = std::to_string(scale) + " " + p.name + " \"" + text + "\"";
                EXPECT_EQ(r.list.count, 1) << what;
                if (r.list.count != 1)
                    continue;
                const BarcodeResult& m = r[0];
                EXPECT_EQ(m.symbology, SYMBOLOGY_MAXICODE) << what;
                ExpectBoxAroundSymbol(m, d, scale, what);
            }
        }
    }
}

// Hexagons of 3 and 4 pixels (zint draws both 4-pixel scales, with rings of
// 3 pixels and of 2 to 3): rings a pixel or two thick are ragged once
// binarised, so their roundness is judged on the grey page. Read on 203 and
// 300 dpi pages, upright and turned, blurred, noisy, and at 4 pixels with a
// pixel of ink spread or erosion at every edge.
TEST(MaxiCodeLocator, FoundWithHexagonsOfThreeAndFourPixels)
{
    const char* const kTexts[] = {"HELLO WORLD 12345", "Shipment 0042 to NORTHVALE",
                                  "abcdefghijklmnopqrstuvwxyz0123456789"};
    const struct {
        float scale;
        std::vector<Print> prints;
    } kCases[] = {
        {0.3f, {Print::Upright, Print::Turned180, Print::Blurred, Print::Noisy}},
        {0.35f, {Print::Upright, Print::Turned180, Print::Noisy}},
        {0.4f,
         {Print::Upright, Print::Turned180, Print::Blurred, Print::Noisy, Print::SpreadPixel, Print::ErodedPixel}},
    };
    for (const auto& c : kCases)
        for (Print p : c.prints)
            for (const char* text : kTexts) {
                const DrawnMaxiCode d = DrawPrinted(text, c.scale, p);
                ASSERT_FALSE(d.page.pixels.empty());
                for (uint32_t dpi : {203u, 300u}) {
                    fixtures::PageReader r({15});
                    ASSERT_EQ(r.Read(d.page, dpi), 0);
                    const std::string what = std::to_string(c.scale) + " print " + std::to_string(static_cast<int>(p)) +
                                             " " + std::to_string(dpi) + " dpi \"" + text + "\"";
                    ASSERT_EQ(r.list.count, 1) << what;
                    EXPECT_EQ(r[0].symbology, SYMBOLOGY_MAXICODE) << what;
                    ExpectBoxAroundSymbol(r[0], d, c.scale, what);
                }
            }
}

// zint draws its smallest hexagons out of proportion (rows three pixels
// apart under hexagons of three and of four pixels): the same sizes drawn to
// scale from its large drawing, smoothed or not, as a label scanned at 80 to
// 110 dpi shows them; and hexagons of 4.5 and 5 pixels with a pixel of ink
// spread at every edge, which leaves gaps of a pixel or two between rings.
TEST(MaxiCodeLocator, FoundWithHexagonsOfThreeToFourPixelsDrawnToScale)
{
    enum Condition { Plain, Blurred, Noisy, Eroded, Spread };
    const struct {
        uint32_t dpi;   // hexagons of about 1.11 inch / 29.5 at this resolution
        std::vector<Condition> conditions;
    } kCases[] = {
        {80, {Plain, Noisy}},
        {90, {Plain, Blurred, Noisy}},
        {100, {Plain, Blurred, Noisy, Eroded}},
        {110, {Plain, Blurred, Noisy, Eroded}},
        {120, {Spread}},
        {135, {Spread}},
    };
    for (const auto& c : kCases)
        for (Condition cond : c.conditions)
            for (bool aa : {false, true}) {
                Page page(300, 300);
                const SymbolCorners corners = fixtures::DrawMaxiCode(page, kShipment, 150, 150, c.dpi, aa);
                uint32_t state = 7;
                switch (cond) {
                case Blurred: readerset::Blur(page, 1.0); break;
                case Noisy: readerset::AddNoise(page, 20.0, state); break;
                case Eroded:
                case Spread:
                    readerset::SpreadInk(page, cond == Spread ? 1.0 : -1.0);
                    readerset::Blur(page, 0.5);
                    break;
                default: break;
                }
                fixtures::PageReader r({15});
                ASSERT_EQ(r.Read(page, 300), 0);
                const std::string what = std::to_string(c.dpi) + " condition " + std::to_string(cond) + " aa " +
                                         std::to_string(aa);
                ASSERT_EQ(r.list.count, 1) << what;
                const double hexagon = 1.11 * c.dpi / 29.5;
                const BarcodeResult& m = r[0];
                EXPECT_LE(m.box.x, corners.p[0].x) << what;
                EXPECT_LE(m.box.y, corners.p[0].y) << what;
                EXPECT_GE(m.box.x + m.box.width, corners.p[2].x) << what;
                EXPECT_GE(m.box.y + m.box.height, corners.p[2].y) << what;
                EXPECT_GE(m.box.x, corners.p[0].x - 4 - 2 * hexagon) << what;
                EXPECT_LE(m.box.y + m.box.height, corners.p[2].y + 4 + 2 * hexagon) << what;
            }
}

// Without a grey page (a page of one bit per pixel) the rings' roundness is
// judged on the binary image itself.
TEST(MaxiCodeLocator, SmallHexagonsFoundOnOneBitPages)
{
    for (float scale : {0.3f, 0.4f}) {
        const DrawnMaxiCode d = DrawPrinted("HELLO WORLD 12345", scale, Print::Upright);
        const uint32_t stride = (static_cast<uint32_t>(d.page.width) + 7) / 8;
        std::vector<uint8_t> bits(static_cast<size_t>(stride) * d.page.height, 0);
        for (int32_t y = 0; y < d.page.height; ++y)
            for (int32_t x = 0; x < d.page.width; ++x)
                if (d.page.pixels[static_cast<size_t>(y) * d.page.width + x] >= 128)
                    bits[static_cast<size_t>(y) * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        fixtures::PageReader r({15});
        r.options.roi = {0, 0, d.page.width, d.page.height};
        ImageInfo image{bits.data(), static_cast<uint32_t>(d.page.width), stride,
                        static_cast<uint32_t>(d.page.height), IMAGE_FORMAT_PACKED1, 1};
        ASSERT_EQ(ReadBarcodes(&image, &r.options, &r.list), 0);
        ASSERT_EQ(r.list.count, 1) << scale;
        ExpectBoxAroundSymbol(r[0], d, scale, std::to_string(scale));
    }
}

// Rings that are not round are no bull's-eye however thin: concentric
// squares two pixels apart, whose runs along the rows and columns match the
// rings' and whose corners the binary tests cannot tell from ragged rings,
// are refused by the grey along the rays.
TEST(MaxiCodeLocator, ThinSquareRingsAreNoBullseye)
{
    Page squares(200, 200);
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 200; ++x) {
            const int32_t r = std::max(std::abs(x - 100), std::abs(y - 100));
            // A light centre five pixels across, then ring, gap, ring, gap, ring.
            const int32_t band = (r - 3) / 2;
            if (r >= 3 && band < 5 && band % 2 == 0)
                squares.at(x, y) = 0;
        }
    fixtures::PageReader r({15});
    ASSERT_EQ(r.Read(squares, 300), 0);
    EXPECT_EQ(r.list.count, 0);
}

// Spread narrows the bull's-eye's light centre, by which the search for the
// symbol's extent is sized: under a quarter of a hexagon of spread the box
// still covers the whole symbol.
TEST(MaxiCodeLocator, BoxCoversTheSymbolUnderHeavyInkSpread)
{
    for (float scale : {0.7f, 0.9f, 1.5f}) {
        const DrawnMaxiCode d = DrawPrinted("HELLO WORLD 12345", scale, Print::Spread, 0.25);
        fixtures::PageReader r({15});
        ASSERT_EQ(r.Read(d.page, 300), 0);
        ASSERT_EQ(r.list.count, 1) << scale;
        ExpectBoxAroundSymbol(r[0], d, scale, std::to_string(scale));
    }
}

// The outer ring must lie inside the window: a window smaller than the
// bull's-eye is refused, one around it with room to spare finds it.
TEST(MaxiCodeLocator, RingsTouchingTheWindowEdgeAreRefused)
{
    Page page(500, 500);
    fixtures::DrawMaxiCode(page, kShipment, 250, 250, 300);
    std::vector<uint8_t> bin(page.pixels.size());
    for (size_t i = 0; i < bin.size(); ++i)
        bin[i] = page.pixels[i] < 128 ? 1 : 0;
    const ImageBuffer image{500, 500, 500, 1, 8, bin.data()};
    // The bull's-eye's light centre: near the symbol's middle, the light
    // point whose column and row runs are both longest.
    auto dark = [&](int32_t x, int32_t y) { return bin[static_cast<size_t>(y) * 500 + static_cast<size_t>(x)] != 0; };
    int32_t top = 0, bottom = -1, left = 0, right = -1, best = -1;
    for (int32_t x = 220; x <= 280; ++x)
        for (int32_t y = 220; y <= 280; ++y) {
            if (dark(x, y))
                continue;
            int32_t t = y, b = y, l = x, r = x;
            while (!dark(x, t - 1)) --t;
            while (!dark(x, b + 1)) ++b;
            while (!dark(l - 1, y)) --l;
            while (!dark(r + 1, y)) ++r;
            if (std::min(b - t, r - l) > best) {
                best = std::min(b - t, r - l);
                top = t, bottom = b, left = l, right = r;
            }
        }
    ASSERT_GT(bottom - top, 8);
    const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
    // The locator's window: the bull's-eye's height and 40 pixels.
    int32_t runs[11];
    VerticalRunPattern(&image, runs, static_cast<int32_t>(cx), static_cast<int32_t>(cy), 11);
    int32_t size = 0;
    for (int32_t v : runs)
        size += v;
    // Around the centre (the row scan's estimate may be a pixel or two off),
    // a window smaller than the rings never finds them; the locator's does.
    int foundSmall = 0, foundLarge = 0;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            bool found = true;
            EXPECT_EQ(IsMaxiCodeBullseye(&image, cx + dx, cy + dy, 60, &found), 1);
            foundSmall += found;
            if (IsMaxiCodeBullseye(&image, cx + dx, cy + dy, size + 40, &found) == 0)
                foundLarge += found;
        }
    EXPECT_EQ(foundSmall, 0);
    EXPECT_GT(foundLarge, 0);
    bool found = true;
    EXPECT_EQ(IsMaxiCodeBullseye(&image, cx, cy, 600, &found), 1);   // larger than the image
    EXPECT_FALSE(found);
}

// A bull's-eye in a field far out of square is not reported.
TEST(MaxiCodeLocator, SymbolOutOfSquareIsDropped)
{
    const fixtures::ModuleMatrix raster = fixtures::EncodeRaster({BARCODE_MAXICODE, kShipment, 4}, 2);
    ASSERT_FALSE(raster.Empty());
    // Stretch the symbol to 1.4 times its width.
    fixtures::ModuleMatrix wide(raster.width * 7 / 5, raster.height);
    for (int32_t y = 0; y < wide.height; ++y)
        for (int32_t x = 0; x < wide.width; ++x)
            wide.Set(x, y, raster.At(x * 5 / 7, y));
    Page page(900, 600);
    fixtures::MatrixPlacement place;
    place.cx = 450, place.cy = 300, place.moduleSize = 1.1;
    fixtures::DrawMatrix(page, wide, place);
    Reader r;
    ASSERT_EQ(r.Read(page, 300), 0);
    EXPECT_EQ(r.Count(SYMBOLOGY_MAXICODE), 0);
}

// The MaxiCode part of one row scan over a page with one symbol, its finder
// list starting with nEarlier copies of a far-away finder.
struct MaxiCodeScan {
    std::vector<uint8_t> pixels;
    ImageBuffer image{};
    ScanContext ctx{};
    BarcodeResultList results{0, nullptr};
    int rc = 0;

    MaxiCodeScan(const Page& page, int32_t nEarlier)
    {
        pixels.resize(page.pixels.size());
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = page.pixels[i] < 128 ? 1 : 0;
        image = ImageBuffer{page.width, page.width, page.height, 1, 8, pixels.data()};
        results.items = static_cast<BarcodeResult*>(EngineAlloc(sizeof(BarcodeResult) * BARCODE_RESULT_CAPACITY));
        ScanConfig cfg{};
        cfg.maxiCode = 1;
        if (InitScanContext(&ctx, &image, &cfg, 3, &results) != 0) {
            rc = -1;
            return;
        }
        State()->finderCount = nEarlier;
        for (int32_t i = 0; i < nEarlier; ++i)
            State()->finders[i] = {-100.0, -100.0, 30.0};
        std::vector<int32_t> runs(static_cast<size_t>(page.width) + 1);
        for (int32_t y = 0; y < page.height && rc == 0; y += 3) {
            int32_t n = 0;
            RowRuns(&pixels[static_cast<size_t>(y) * page.width], page.width, &n, runs.data());
            rc = FindMaxiCodeCandidates(&ctx, runs.data(), n, y, &results);
        }
    }
    ~MaxiCodeScan()
    {
        FreeScanContext(&ctx);
        EngineFree(results.items);
    }
    MaxiCodeLocatorState* State() { return static_cast<MaxiCodeLocatorState*>(ctx.locatorState[SCAN_LOCATOR_MAXICODE]); }
};

// The finder list fails the scan when it reaches its 1000 records, not one
// later.
TEST(MaxiCodeLocator, ScanFailsWhenTheFinderListReachesItsSize)
{
    Page page(500, 500);
    fixtures::DrawMaxiCode(page, kShipment, 250, 250, 300);
    {
        MaxiCodeScan scan(page, 0);
        EXPECT_EQ(scan.rc, 0);
        EXPECT_GE(scan.State()->finderCount, 1);
    }
    {
        MaxiCodeScan scan(page, SCAN_FINDER_CAPACITY - 2);
        EXPECT_EQ(scan.rc, 0);
    }
    MaxiCodeScan scan(page, SCAN_FINDER_CAPACITY - 1);
    EXPECT_EQ(scan.rc, 1);
    EXPECT_EQ(scan.State()->finderCount, SCAN_FINDER_CAPACITY);
}

// Finders that fall on one bull's-eye make one result.
TEST(MaxiCodeLocator, OneBullseyeConfirmedTwiceIsReportedOnce)
{
    Page page(500, 500);
    fixtures::DrawMaxiCode(page, kShipment, 250, 250, 300);
    MaxiCodeScan scan(page, 0);
    ASSERT_EQ(scan.rc, 0);
    MaxiCodeLocatorState* st = scan.State();
    ASSERT_EQ(st->finderCount, 1);
    st->finders[1] = st->finders[0];
    st->finders[1].x += 2;
    st->finders[2] = st->finders[0];
    st->finderCount = 3;
    ASSERT_EQ(ReportMaxiCodes(&scan.ctx, &scan.results), 0);
    EXPECT_EQ(scan.results.count, 1);
}

TEST(MaxiCodeLocator, EveryAllocationFailureIsHandled)
{
    Page page(500, 500);
    fixtures::DrawMaxiCode(page, kShipment, 250, 250, 300);
    Reader r;
    r.options.symbologies[0] = 0;
    for (int n = 1; n <= 80; ++n) {
        EngineAlloc_FailAfter(n);
        const int rc = r.Read(page, 300);
        EngineAlloc_FailAfter(0);
        EXPECT_TRUE(rc == 0 || rc == DETECT_NO_MEMORY || rc == DETECT_STEP_FAILED) << n << ": " << rc;
        EXPECT_LE(r.list.count, 1);
    }
}

}  // namespace
