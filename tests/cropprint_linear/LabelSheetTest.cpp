// Whole labels laid close together on a sheet: each symbol is reported
// once, with a box that covers it and stays off its neighbours.
#include <gtest/gtest.h>
#include <zint.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "BarcodeFixtures.h"
#include "LabelArt.h"
#include "PageReader.h"

namespace {

using fixtures::Page;
using fixtures::SymbolDrawing;

struct SheetReader : fixtures::PageReader {
    SheetReader() : PageReader({0, 1, 2, 3, 4, 5, 6, 7, 8, 13}) {}
};

// Where a symbol was drawn: its bars span [left, right) x [top, bottom).
struct DrawnBars {
    std::string text;
    double left, top, right, bottom;
};

DrawnBars DrawBars(Page& page, int zintSymbology, const std::string& data, const std::string& text, double module,
                   double height, double left, double top, bool mirrored = false)
{
    SymbolDrawing s;
    s.zintSymbology = zintSymbology;
    s.data = data;
    s.moduleWidth = module;
    s.height = height;
    s.mirrored = mirrored;
    const double w = fixtures::SymbolModules(s) * module;
    EXPECT_TRUE(fixtures::DrawSymbol(page, s, left + w / 2, top + height / 2));
    return {text, left, top, left + w, top + height};
}

// Each drawn symbol is reported exactly once, and its upright box covers its
// bars (all but the last few rows of the longer guard bars) and reaches no
// more than `slack` pixels beyond them along the rows.
void ExpectEachOnceAndCovered(const SheetReader& r, const std::vector<DrawnBars>& drawn, double slack)
{
    for (const DrawnBars& d : drawn) {
        SCOPED_TRACE(d.text);
        int n = 0;
        for (int i = 0; i < r.list.count; ++i) {
            if (d.text != r[i].text)
                continue;
            ++n;
            const auto& b = r[i].box;
            EXPECT_LE(b.x, d.left + 2);
            EXPECT_GE(b.x + b.width, d.right - 2);
            EXPECT_LE(b.y, d.top + 5);
            EXPECT_GE(b.y + b.height, d.bottom - 5);
            EXPECT_GE(b.x, d.left - slack) << b.x << " " << b.width;
            EXPECT_LE(b.x + b.width, d.right + slack) << b.x << " " << b.width;
        }
        EXPECT_EQ(n, 1) << r.list.count << " results";
    }
}

// Two product labels side by side, each Code 128 six modules from its
// label's frame: the frames stand in both quiet zones, so the scan line
// across one symbol runs on over the other. Each symbol is still read, once,
// with a box that ends at its own label, whichever of the two is found
// first (level, or the right one higher) and whichever way each reads.
TEST(LabelSheet, NeighboursWithoutAQuietZoneBetweenThemAreReadApart)
{
    for (int module = 2; module <= 4; ++module)
        for (int lift : {0, 40})
            for (int mirrored = 0; mirrored < 4; ++mirrored) {
                SCOPED_TRACE("module " + std::to_string(module) + " lift " + std::to_string(lift) + " mirrored " +
                             std::to_string(mirrored));
                Page page(2480, 800);
                const std::string data[2] = {"SHIP4711AB", "ORDER0815XY"};
                std::vector<DrawnBars> drawn;
                double x = 200;
                for (int k = 0; k < 2; ++k) {
                    drawn.push_back(DrawBars(page, BARCODE_CODE128, data[k], data[k], module, 200, x,
                                             300 - (k == 1 ? lift : 0), ((mirrored >> k) & 1) != 0));
                    // The frames of the two labels between the symbols.
                    const int32_t frame = static_cast<int32_t>(drawn.back().right) + 6 * module;
                    fixtures::FillRect(page, frame, 100, module, 600);
                    fixtures::FillRect(page, frame + 7 * module, 100, module, 600);
                    x = frame + 14 * module;
                }
                SheetReader r;
                ASSERT_EQ(r.Read(page), 0);
                ExpectEachOnceAndCovered(r, drawn, 14.0 * module);
            }
}

// The page as a label rescanned at a lower resolution and laid back at
// 300 dpi: sampled down by `scale` with a turn of `degrees`, blurred,
// greyed and sprinkled with noise, then sampled up again.
Page Rescan(const Page& src, double scale, double degrees, double blur, uint32_t seed)
{
    auto warp = [](const Page& from, double f, double deg, int32_t W, int32_t H) {
        Page out(W, H);
        const double c = std::cos(deg * 0.017453292519943295), s = std::sin(deg * 0.017453292519943295);
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                const double X = (x + 0.5 - W / 2.0) / f, Y = (y + 0.5 - H / 2.0) / f;
                const double sx = c * X + s * Y + from.width / 2.0 - 0.5, sy = -s * X + c * Y + from.height / 2.0 - 0.5;
                const int32_t ix = static_cast<int32_t>(std::floor(sx)), iy = static_cast<int32_t>(std::floor(sy));
                const double fx = sx - ix, fy = sy - iy;
                auto at = [&](int32_t px, int32_t py) -> double {
                    return px < 0 || py < 0 || px >= from.width || py >= from.height
                               ? 255.0 : from.pixels[static_cast<size_t>(py) * from.width + px];
                };
                out.at(x, y) = static_cast<uint8_t>(std::lround(
                    (1 - fy) * ((1 - fx) * at(ix, iy) + fx * at(ix + 1, iy)) + fy * ((1 - fx) * at(ix, iy + 1) + fx * at(ix + 1, iy + 1))));
            }
        return out;
    };
    Page low = warp(src, scale, degrees, static_cast<int32_t>(src.width * scale), static_cast<int32_t>(src.height * scale));
    Page blurred = low;
    const int r = static_cast<int>(std::ceil(3 * blur));
    for (int32_t y = 0; y < low.height; ++y)
        for (int32_t x = 0; x < low.width; ++x) {
            double sum = 0, weight = 0;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    const double w = std::exp(-(dx * dx + dy * dy) / (2 * blur * blur));
                    sum += w * low.at(std::clamp(x + dx, 0, low.width - 1), std::clamp(y + dy, 0, low.height - 1));
                    weight += w;
                }
            const double noise = static_cast<double>(fixtures::NextRandom(seed) % 13) - 6.0;
            blurred.at(x, y) = static_cast<uint8_t>(std::clamp(std::lround(30 + 0.85 * sum / weight + noise), 0L, 255L));
        }
    return warp(blurred, 1.0 / scale, 0.0, src.width, src.height);
}

// A product label rescanned: a Code 128 standing too close to the label's
// frame to be read, and an EAN-13 a little below it. The strip laid along a
// bar of the Code 128 reaches past its foot into the EAN-13; the EAN-13 is
// read from its own bars, once, with a box on it, not on the Code 128.
TEST(LabelSheet, ASymbolBelowAnotherIsNotReadFromItsBars)
{
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Page label(800, 500);
        fixtures::DrawFrame(label, 60, 40, 740, 460, 3);
        fixtures::DrawText(label, "PART 14284", 85, 55, 3);
        DrawBars(label, BARCODE_CODE128, "SN04262713", "SN04262713", 4, 130, 73, 150);
        std::vector<DrawnBars> drawn;
        drawn.push_back(DrawBars(label, BARCODE_EANX, "163392056842", "1633920568429", 3, 100, 150, 305));
        const Page page = Rescan(label, 0.57, 1.4, 0.7, seed);
        SheetReader r;
        ASSERT_EQ(r.Read(page), 0);
        // The turn moves the bars a few pixels; the box must still hold them.
        for (DrawnBars& d : drawn)
            d.top += 8, d.bottom -= 8;
        ExpectEachOnceAndCovered(r, drawn, 40.0);
    }
}

// Two reads of one symbol whose measured directions differ by more than the
// joining of pieces allows: the pieces lie on one another (or touch), so
// they are one symbol, reported once with a box over both. Reads of one
// text on two labels apart stay two.
TEST(LabelSheet, OverlappingReadsOfOneSymbolFoldIntoOne)
{
    std::vector<BarcodeResult> items(BARCODE_RESULT_CAPACITY);
    auto add = [&](int i, const char* text, int32_t x, int32_t y, int32_t w, int32_t h, double angle) {
        BarcodeResult& r = items[static_cast<size_t>(i)];
        std::memset(&r, 0, sizeof(r));
        r.symbology = SYMBOLOGY_EAN13;
        std::strcpy(r.text, text);
        r.box = {x, y, w, h};
        r.angle = angle;
    };
    // Pieces as a rescanned label gave them: stacked, 3.6 degrees apart.
    add(0, "2508317292425", 1419, 290, 326, 58, 0.0);
    add(1, "2508317292425", 1418, 339, 324, 37, 3.58);
    // The same text on the next label down, and a piece read at 12.5 degrees
    // across the first piece.
    add(2, "2508317292425", 1419, 890, 326, 58, 0.0);
    add(3, "2508317292425", 1420, 300, 300, 40, 12.5);
    BarcodeResultList list{4, items.data()};
    FoldOverlappingLinearReads(&list);
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.items[1].box.y, 890);
    const BarcodeResult& one = list.items[0];
    // The folded box holds the centres and the far ends of both pieces.
    EXPECT_TRUE(InsideResultBox(one, 1419, 290 - 29, 1.0));
    EXPECT_TRUE(InsideResultBox(one, 1418, 339 + 18, 1.0));
    EXPECT_TRUE(InsideResultBox(one, 1419 - 163, 290, 1.0));
    EXPECT_TRUE(InsideResultBox(one, 1420 + 146, 300 + 32, 1.0));
    EXPECT_LT(one.box.width, 360);
}

}  // namespace
