/*
 * Turns symbols encoded by zint into grey pages. Encode sets up one zint symbol for both the
 * module reader and the raster copier. DrawSymbol copies zint's own raster for plain quarter-turn
 * symbols and otherwise samples the module row along rotated axes. PlaceLinearSymbol shrinks a
 * catalogue entry to fit its cell and draws it, and MakeMixedPage fills the MixedPageCell grid in
 * an order seeded through NextRandom. WritePgm and TurnPage save and rotate finished pages.
 */
#include "BarcodeFixtures.h"

#include <zint.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace fixtures {

namespace {

// Owns one zint symbol for a scope, so ZBarcode_Delete runs on every return path of the callers.
struct ZintSymbol {
    zint_symbol* p;
    ZintSymbol() : p(ZBarcode_Create()) {}
    ~ZintSymbol() { ZBarcode_Delete(p); }
};

// Encodes the data; false when zint refuses it.
bool Encode(ZintSymbol& s, const SymbolDrawing& symbol, std::string* pError)
{
    s.p->symbology = symbol.zintSymbology;
    // No text under the bars and no extra white space or border, so the raster holds only the
    // symbol.
    s.p->show_hrt = 0;
    s.p->whitespace_width = 0;
    s.p->border_width = 0;
    if (symbol.gs1)
        s.p->input_mode = GS1_MODE;
    const int rc = ZBarcode_Encode(s.p, reinterpret_cast<const unsigned char*>(symbol.data.data()),
                                   static_cast<int>(symbol.data.size()));
    // zint return codes below ZINT_ERROR are warnings, so those still count as encoded.
    if (rc >= ZINT_ERROR) {
        if (pError)
            *pError = s.p->errtxt;
        return false;
    }
    return true;
}

}  // namespace

std::vector<bool> EncodeModules(const SymbolDrawing& symbol, std::string* pError)
{
    ZintSymbol s;
    if (!Encode(s, symbol, pError))
        return {};
    // One pixel per module: read the first raster row.
    s.p->scale = 0.5f;
    // A few rows are enough, since only the first row is sampled.
    s.p->height = 10.0f;
    if (ZBarcode_Buffer(s.p, 0) >= ZINT_ERROR || !s.p->bitmap)
        return {};
    // From the first dark module to the last: zint leaves room for text
    // beside some symbols.
    int first = -1, last = -1;
    for (int x = 0; x < s.p->bitmap_width; ++x) {
        // The bitmap is RGB, three bytes per pixel, so the first byte of pixel x decides whether
        // it is dark (below 128).
        if (s.p->bitmap[3 * x] < 128) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    std::vector<bool> modules;
    // With no dark pixel first stays -1, the loop never runs and the result is empty.
    for (int x = first; first >= 0 && x <= last; ++x)
        modules.push_back(s.p->bitmap[3 * x] < 128);
    return modules;
}

int SymbolModules(const SymbolDrawing& symbol)
{
    return static_cast<int>(EncodeModules(symbol).size());
}

namespace {

// True only for whole multiples of 90 degrees; *pTurns gets the count reduced to 0..3, e.g. -90
// gives r = -1 and ((-1 % 4) + 4) % 4 = 3.
bool IsQuarterTurn(double angle, int* pTurns)
{
    const double q = angle / 90.0;
    const double r = std::round(q);
    if (std::fabs(q - r) > 1e-9)
        return false;
    *pTurns = ((static_cast<int>(r) % 4) + 4) % 4;
    return true;
}

// Copies zint's own raster, turned by quarter turns, centred at (cx, cy).
bool DrawRaster(Page& page, const SymbolDrawing& symbol, double cx, double cy, int turns)
{
    ZintSymbol s;
    if (!Encode(s, symbol, nullptr))
        return false;
    // zint's scale is half the pixels per module (0.5 gives one pixel), so a 3-pixel module takes
    // scale 1.5; height is in modules, so 80 pixels at 2 per module gives 40.
    s.p->scale = static_cast<float>(symbol.moduleWidth / 2.0);
    s.p->height = static_cast<float>(symbol.height / symbol.moduleWidth);
    if (ZBarcode_Buffer(s.p, 0) >= ZINT_ERROR || !s.p->bitmap)
        return false;
    const int bw = s.p->bitmap_width, bh = s.p->bitmap_height;
    const bool bSide = turns % 2 == 1;
    // Odd turns swap width and height; x0 and y0 put the centre of the turned box at (cx, cy).
    const int ow = bSide ? bh : bw, oh = bSide ? bw : bh;
    const int x0 = static_cast<int>(cx - ow / 2.0), y0 = static_cast<int>(cy - oh / 2.0);
    for (int y = 0; y < bh; ++y) {
        for (int x = 0; x < bw; ++x) {
            // Only dark pixels are written, so white parts of the raster leave the page as it was.
            if (s.p->bitmap[3 * (static_cast<size_t>(y) * bw + x)] >= 128)
                continue;
            int tx = x, ty = y;   // clockwise quarter turns
            switch (turns) {
            // Turn 1 sends (x, y) to (bh-1-y, x): the raster's top-left pixel lands at the
            // top-right of the turned box.
            case 1: tx = bh - 1 - y; ty = x; break;
            case 2: tx = bw - 1 - x; ty = bh - 1 - y; break;
            case 3: tx = y; ty = bw - 1 - x; break;
            default: break;
            }
            const int px = x0 + tx, py = y0 + ty;
            // Pixels off the page are dropped, so a symbol near an edge is clipped.
            if (px >= 0 && py >= 0 && px < page.width && py < page.height)
                page.at(px, py) = 0;
        }
    }
    return true;
}

}  // namespace

bool DrawSymbol(Page& page, const SymbolDrawing& symbol, double cx, double cy)
{
    int turns = 0;
    // Fractional module widths, other angles, mirroring, grey bars or anti-aliasing all take the
    // sampling path below.
    const bool bWholeModules = std::fabs(symbol.moduleWidth - std::round(symbol.moduleWidth)) < 1e-9;
    if (bWholeModules && IsQuarterTurn(symbol.angle, &turns) && !symbol.mirrored && symbol.barGrey == 0 &&
        !symbol.antiAliased)
        return DrawRaster(page, symbol, cx, cy, turns);

    const std::vector<bool> modules = EncodeModules(symbol);
    if (modules.empty())
        return false;
    const int n = static_cast<int>(modules.size());
    const double mw = symbol.moduleWidth, len = n * mw, h = symbol.height;
    const double a = symbol.angle * M_PI / 180.0, ca = std::cos(a), sa = std::sin(a);
    // Half extents of the upright box around the rotated symbol, plus 2 pixels of margin.
    const double rx = std::fabs(len / 2 * ca) + std::fabs(h / 2 * sa) + 2;
    const double ry = std::fabs(len / 2 * sa) + std::fabs(h / 2 * ca) + 2;
    // Anti-aliasing takes 4 x 4 samples per pixel; otherwise one sample at the pixel centre.
    const int ss = symbol.antiAliased ? 4 : 1;
    for (int py = static_cast<int>(cy - ry); py <= static_cast<int>(cy + ry); ++py) {
        if (py < 0 || py >= page.height)
            continue;
        for (int px = static_cast<int>(cx - rx); px <= static_cast<int>(cx + rx); ++px) {
            if (px < 0 || px >= page.width)
                continue;
            int dark = 0;
            for (int sy = 0; sy < ss; ++sy) {
                for (int sx = 0; sx < ss; ++sx) {
                    const double dx = px + (sx + 0.5) / ss - cx, dy = py + (sy + 0.5) / ss - cy;
                    // The sample turned back by the angle into the symbol's frame: u along the
                    // module row from its start, v across the bars from their top edge.
                    const double u = dx * ca + dy * sa + len / 2, v = -dx * sa + dy * ca + h / 2;
                    if (u < 0 || u >= len || v < 0 || v >= h)
                        continue;
                    int m = static_cast<int>(u / mw);
                    // Keeps a u just under len from rounding into a module past the last.
                    if (m >= n)
                        m = n - 1;
                    if (symbol.mirrored)
                        m = n - 1 - m;
                    if (modules[static_cast<size_t>(m)])
                        ++dark;
                }
            }
            if (dark == 0)
                continue;
            // Coverage blends white toward barGrey: 8 of 16 dark samples with barGrey 0 gives 255
            // - 0.5 * 255 = 127.5, rounded to 128.
            const double cov = static_cast<double>(dark) / (ss * ss);
            const double v = 255.0 - cov * (255.0 - symbol.barGrey);
            uint8_t& p = page.at(px, py);
            const uint8_t nv = static_cast<uint8_t>(std::lround(v));
            // Keeping the darker value means overlapping drawing can only darken the page.
            if (nv < p)
                p = nv;
        }
    }
    return true;
}

const std::vector<CatalogueEntry>& Catalogue()
{
    // Fields: zint symbology, input, GS1 mode, expected name and text; the GS1 text drops the
    // brackets of its input and the CODABAR text drops the first and last letters.
    static const std::vector<CatalogueEntry> kEntries = {
        {BARCODE_CODE39, "ABC-1234", false, "CODE_39", "ABC-1234"},
        {BARCODE_C25INTER, "12345678", false, "ITF", "12345678"},
        {BARCODE_CODE128, "Ab12-xy", false, "CODE_128", "Ab12-xy"},
        {BARCODE_GS1_128, "[01]09501101530003", true, "GS1_128", "0109501101530003"},
        {BARCODE_EANX_CHK, "5901234123457", false, "EAN_13", "5901234123457"},
        {BARCODE_EANX_CHK, "96385074", false, "EAN_8", "96385074"},
        {BARCODE_UPCA_CHK, "012345678905", false, "UPC_A", "012345678905"},
        {BARCODE_UPCE_CHK, "01234565", false, "UPC_E", "01234565"},
        {BARCODE_CODABAR, "A40156B", false, "CODABAR", "40156"},
        {BARCODE_CODE93, "CODE-93 x", false, "CODE_93", "CODE-93 x"},
    };
    return kEntries;
}

namespace {
const int kMixedPageWidth = 2480, kMixedPageHeight = 3508, kMixedPageColumns = 3, kMixedPageRows = 6;
}  // namespace

void MixedPageCell(int i, double* pcx, double* pcy, double* pcellW, double* pcellH)
{
    // Cells are about 826.7 by 584.7 pixels; cell 4 is column 1, row 1, centred at (1240, 877).
    const double cellW = static_cast<double>(kMixedPageWidth) / kMixedPageColumns;
    const double cellH = static_cast<double>(kMixedPageHeight) / kMixedPageRows;
    *pcx = (i % kMixedPageColumns + 0.5) * cellW;
    *pcy = (i / kMixedPageColumns + 0.5) * cellH;
    *pcellW = cellW;
    *pcellH = cellH;
}

uint32_t NextRandom(uint32_t& state)
{
    // A zero state stays zero, since each step only XORs in shifts of itself.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

PlacedSymbol PlaceLinearSymbol(Page& page, const CatalogueEntry& e, double angle, double moduleWidth, double cx,
                               double cy, double cellW, double cellH)
{
    PlacedSymbol p;
    p.symbol.zintSymbology = e.zintSymbology;
    p.symbol.data = e.data;
    p.symbol.gs1 = e.gs1;
    p.symbol.angle = angle;
    p.symbol.moduleWidth = moduleWidth;
    p.name = e.name;
    p.text = e.text;
    // Any angle whose truncation is not a multiple of 180 counts as upright, so its length must
    // fit the cell height.
    const bool bSide = static_cast<int>(p.symbol.angle) % 180 != 0;
    const double room = (bSide ? cellH : cellW) - 60;
    const int modules = SymbolModules(p.symbol);
    // E.g. 300 modules in 766.7 pixels of room: 3.0 gives 900, 2.5 gives 750 and fits; a symbol
    // still too long at 2.0 stays at 2.0.
    while (p.symbol.moduleWidth > 2.0 && modules * p.symbol.moduleWidth > room)
        p.symbol.moduleWidth -= 0.5;
    // Bars are always 40 modules tall.
    p.symbol.height = 40.0 * p.symbol.moduleWidth;
    p.cx = cx;
    p.cy = cy;
    DrawSymbol(page, p.symbol, p.cx, p.cy);
    return p;
}

Page MakeMixedPage(uint32_t seed, int count, std::vector<PlacedSymbol>* placed)
{
    const int W = kMixedPageWidth, H = kMixedPageHeight, cols = kMixedPageColumns, rows = kMixedPageRows;
    Page page(W, H);
    placed->clear();
    // The seed is mixed into the starting state, so each seed gives one fixed sequence of draws.
    uint32_t state = seed * 2654435761u + 12345u;
    auto next = [&]() { return NextRandom(state); };
    const auto& cat = Catalogue();
    // Counts above the grid's 18 cells are cut to 18.
    if (count > cols * rows)
        count = cols * rows;
    for (int i = 0; i < count; ++i) {
        // Three draws per symbol in a fixed order (entry, turn, width); changing that order
        // changes every page of a seed.
        const CatalogueEntry& e = cat[next() % cat.size()];
        const double angle = 90.0 * (next() % 4);
        // 2.0, 2.5 or 3.0 pixels before PlaceLinearSymbol fits it to the cell.
        const double moduleWidth = 2.0 + 0.5 * (next() % 3);
        double cx, cy, cellW, cellH;
        MixedPageCell(i, &cx, &cy, &cellW, &cellH);
        placed->push_back(PlaceLinearSymbol(page, e, angle, moduleWidth, cx, cy, cellW, cellH));
    }
    return page;
}

bool WritePgm(const Page& page, const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // P5 header: binary grey, width and height, maximum 255, then the packed rows as stored.
    std::fprintf(f, "P5\n%d %d\n255\n", page.width, page.height);
    const bool ok = std::fwrite(page.pixels.data(), 1, page.pixels.size(), f) == page.pixels.size();
    // fclose runs even after a short write; the result needs both to succeed.
    return std::fclose(f) == 0 && ok;
}

Page TurnPage(const Page& page, int quarterTurns)
{
    // Reduces any count to 0..3, so -1 is handled as 3 clockwise turns.
    const int t = ((quarterTurns % 4) + 4) % 4;
    if (t == 0)
        return page;
    const int W = page.width, H = page.height;
    // Odd turns swap the page's width and height.
    Page out = (t % 2) ? Page(H, W) : Page(W, H);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            int tx = x, ty = y;
            switch (t) {
            case 1: tx = H - 1 - y; ty = x; break;
            case 2: tx = W - 1 - x; ty = H - 1 - y; break;
            // The same mapping as DrawRaster; the default case is 3 turns, (x, y) to (y, W-1-x).
            default: tx = y; ty = W - 1 - x; break;
            }
            out.at(tx, ty) = page.pixels[static_cast<size_t>(y) * W + x];
        }
    }
    return out;
}

}  // namespace fixtures
