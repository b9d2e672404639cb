/*
 * Draws test label artwork straight onto a grey Page. It has a 5 x 7 bitmap font looked up per
 * character, rectangle fills clipped to the page, frames made of four fills, and two label
 * layouts. DrawShippingLabel lays out fixed bands at offsets from the label's top. It draws the
 * two-dimensional symbol through the matrix helpers and the Code 128 through DrawSymbol, then
 * returns a DrawnLabel holding what those barcodes carry. MakeShippingPage places sample labels
 * side by side, and DrawProductLabel sizes its text from its height. Every draw writes pixels
 * directly, so later draws cover earlier ones.
 */
#include "LabelArt.h"

#include <zint.h>

#include <algorithm>
#include <cctype>

#include "MatrixFixtures.h"

namespace fixtures {

namespace {

// 5 x 7 glyphs, one string of 7 rows of 5 cells each ('#' dark).
struct Glyph {
    // Key matched against the upper-cased input character, so only upper-case letters need
    // entries.
    char c;
    // 35 cells, row-major: cell (gx, gy) is at index gy * 5 + gx.
    const char* rows;
};

// Characters missing from this table, the space among them, get no glyph and are left blank by
// DrawText while still taking their advance.
constexpr Glyph kGlyphs[] = {
    {'A', ".###.#...##...#######...##...##...#"}, {'B', "####.#...##...#####.#...##...#####."},
    {'C', ".###.#...##....#....#....#...#.###."}, {'D', "####.#...##...##...##...##...#####."},
    {'E', "######....#....####.#....#....#####"}, {'F', "######....#....####.#....#....#...."},
    {'G', ".###.#...##....#.####...##...#.####"}, {'H', "#...##...##...#######...##...##...#"},
    {'I', ".###...#....#....#....#....#...###."}, {'J', "..###...#....#....#....#.#..#..##.."},
    {'K', "#...##..#.#.#..##...#.#..#..#.#...#"}, {'L', "#....#....#....#....#....#....#####"},
    {'M', "#...###.###.#.##...##...##...##...#"}, {'N', "#...###..##.#.##..###...##...##...#"},
    {'O', ".###.#...##...##...##...##...#.###."}, {'P', "####.#...##...#####.#....#....#...."},
    {'Q', ".###.#...##...##...##.#.##..#..##.#"}, {'R', "####.#...##...#####.#.#..#..#.#...#"},
    {'S', ".#####....#.....###.....#....#####."}, {'T', "#####..#....#....#....#....#....#.."},
    {'U', "#...##...##...##...##...##...#.###."}, {'V', "#...##...##...##...##...#.#.#...#.."},
    {'W', "#...##...##...##.#.##.#.##.#.#.#.#."}, {'X', "#...##...#.#.#...#...#.#.#...##...#"},
    {'Y', "#...##...#.#.#...#....#....#....#.."}, {'Z', "#####....#...#...#...#...#....#####"},
    {'0', ".###.#...##..###.#.###..##...#.###."}, {'1', "..#...##....#....#....#....#...###."},
    {'2', ".###.#...#....#...#...#...#...#####"}, {'3', "#####...#...#.....#.....##...#.###."},
    {'4', "...#...##..#.#.#..#.#####...#....#."}, {'5', "######....####.....#....##...#.###."},
    {'6', "..##..#...#....####.#...##...#.###."}, {'7', "#####....#...#...#...#....#....#..."},
    {'8', ".###.#...##...#.###.#...##...#.###."}, {'9', ".###.#...##...#.####....#...#..##.."},
    {'-', "................###................"},  {'.', "..........................##...##.."},
    {',', ".....................##...##...#..."}, {':', "......##...##........##...##......."},
    {'/', "....#...#....#...#...#....#...#...."}, {'#', ".#.#..#.#.#####.#.#.#####.#.#..#.#."},
    {'(', "...#...#...#....#....#.....#.....#."}, {')', ".#.....#.....#....#....#...#...#..."},
    {'&', ".##..#..#.#.#...#...#.#.##..#..##.#"}, {'\'', "..#....#...#......................."},
};

// Linear search of kGlyphs after upper-casing; returns nullptr for any character not in the table.
const char* GlyphRows(char c)
{
    // The cast to unsigned char keeps std::toupper defined for bytes above 127, which are negative
    // as plain char.
    const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const Glyph& g : kGlyphs)
        if (g.c == u)
            return g.rows;
    return nullptr;
}

// The advance is the 5-pixel glyph plus one blank column, scaled; TextWidth removes the final
// blank column.
constexpr int32_t kGlyphWidth = 5, kGlyphHeight = 7, kGlyphAdvance = 6;

// Draws the symbol's modules centred at (cx, cy).
void DrawTwoDimensional(Page& page, LabelSymbol kind, const std::string& data, int32_t cx, int32_t cy)
{
    // Only data, the centre and the per-case module size and options are set here; the other
    // MatrixSymbol and MatrixPlacement fields keep their defaults.
    MatrixSymbol symbol;
    symbol.data = data;
    MatrixPlacement place;
    place.cx = cx;
    place.cy = cy;
    ModuleMatrix m;
    switch (kind) {
    case LabelSymbol::MaxiCode:
        // option1 4 goes to zint's option_1, which for MaxiCode selects the mode.
        symbol.zintSymbology = BARCODE_MAXICODE;
        symbol.option1 = 4;
        // MaxiCode is read from zint's rendered bitmap at scale 1.0 (two halves), so m counts
        // bitmap pixels, not modules.
        m = EncodeRaster(symbol, 2);
        // Stretches the bitmap to 300 page pixels wide; std::max keeps the divisor at least 1 when
        // encoding failed and m is empty.
        place.moduleSize = 300.0 / std::max(m.width, 1);  // about one inch across
        place.quietZone = 0;
        break;
    case LabelSymbol::QrCode:
        symbol.zintSymbology = BARCODE_QRCODE;
        m = EncodeMatrix(symbol);
        // Module sizes in this switch are page pixels per module: 8 for QR and Data Matrix, 3 for
        // PDF417.
        place.moduleSize = 8;
        break;
    case LabelSymbol::Pdf417:
        symbol.zintSymbology = BARCODE_PDF417;
        m = EncodeMatrix(symbol);
        place.moduleSize = 3;
        break;
    case LabelSymbol::DataMatrix:
        symbol.zintSymbology = BARCODE_DATAMATRIX;
        m = EncodeMatrix(symbol);
        place.moduleSize = 8;
        break;
    case LabelSymbol::None:
        // Returns before DrawMatrix, so nothing is drawn for None.
        return;
    }
    DrawMatrix(page, m, place);
}

}  // namespace

// Worked example: "AB" at scale 4 is 2 * 6 * 4 - 4 = 44, two 20-pixel glyphs and one 4-pixel gap.
// An empty string gives 0 rather than -scale.
int32_t TextWidth(const std::string& text, int32_t scale)
{
    return text.empty() ? 0 : static_cast<int32_t>(text.size()) * kGlyphAdvance * scale - scale;
}

// Clips to the page. A zero or negative width or height leaves x1 <= x0 or y1 <= y0, so nothing is
// written.
void FillRect(Page& page, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t grey)
{
    const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int32_t x1 = std::min(x + w, page.width), y1 = std::min(y + h, page.height);
    for (int32_t j = y0; j < y1; ++j)
        for (int32_t i = x0; i < x1; ++i)
            page.at(i, j) = grey;
}

// The four strips lie inside the rectangle and overlap at the corners, so the outer size stays w x
// h.
void DrawFrame(Page& page, int32_t x, int32_t y, int32_t w, int32_t h, int32_t thickness)
{
    FillRect(page, x, y, w, thickness);
    FillRect(page, x, y + h - thickness, w, thickness);
    FillRect(page, x, y, thickness, h);
    FillRect(page, x + w - thickness, y, thickness, h);
}

// Each set font cell becomes a scale x scale square at the pen position. The return value comes
// from the character count via TextWidth, not from the pixels drawn.
int32_t DrawText(Page& page, const std::string& text, int32_t x, int32_t y, int32_t scale, uint8_t grey)
{
    int32_t pen = x;
    for (char c : text) {
        if (const char* rows = GlyphRows(c)) {
            for (int32_t gy = 0; gy < kGlyphHeight; ++gy)
                for (int32_t gx = 0; gx < kGlyphWidth; ++gx)
                    if (rows[gy * kGlyphWidth + gx] == '#')
                        FillRect(page, pen + gx * scale, y + gy * scale, scale, scale, grey);
        }
        // The pen advances for every character, drawn or not, so unknown characters keep the
        // spacing of the line.
        pen += kGlyphAdvance * scale;
    }
    return TextWidth(text, scale);
}

DrawnLabel DrawShippingLabel(Page& page, const ShippingLabel& label, int32_t x, int32_t y, int32_t width,
                             int32_t height)
{
    // The barcode texts start empty; symbolText stays empty when the label has no two-dimensional
    // symbol.
    DrawnLabel out{x, y, width, height, {}, {}};
    const int32_t border = 6, pad = 40;
    DrawFrame(page, x, y, width, height, border);
    const int32_t inner = x + pad;
    // Sender, small, at the top left; the service mark at the top right.
    int32_t pen = y + pad;
    DrawText(page, "FROM:", inner, pen, 4);
    for (const std::string& line : label.sender) {
        // At scale 4 a line is 28 pixels high, so a 40-pixel step leaves a 12-pixel gap between
        // sender lines.
        pen += 40;
        DrawText(page, line, inner, pen, 4);
    }
    // A dark 190 x 150 block in the top-right corner, with the "P" below drawn on it in white
    // (grey 255) at scale 16, which makes the glyph 80 x 112.
    FillRect(page, x + width - pad - 190, y + pad, 190, 150);
    DrawText(page, "P", x + width - pad - 130, y + pad + 20, 16, 255);
    const int32_t rule1 = y + 260;
    FillRect(page, x, rule1, width, border);

    // Recipient, large.
    pen = rule1 + pad;
    DrawText(page, "SHIP TO:", inner, pen, 4);
    // Recipient lines at scale 7 are 49 pixels high and are spaced 70 apart.
    pen += 50;
    for (const std::string& line : label.recipient) {
        DrawText(page, line, inner + 40, pen, 7);
        pen += 70;
    }
    const int32_t rule2 = y + 680;
    FillRect(page, x, rule2, width, border);

    // The two-dimensional symbol with the routing code beside it.
    if (label.symbol != LabelSymbol::None) {
        // The symbol's centre is fixed relative to the second rule, whatever its size.
        DrawTwoDimensional(page, label.symbol, label.symbolData, inner + 180, rule2 + 230);
        out.symbolText = label.symbolData;
    }
    DrawText(page, "ROUTE", inner + 440, rule2 + 110, 6);
    // Routing text is the first two groups of three tracking characters; "QW4F82A60312574910"
    // prints as "QW4 F82".
    DrawText(page, label.tracking.substr(0, 3) + " " + label.tracking.substr(3, 3), inner + 440, rule2 + 180, 12);
    DrawText(page, "ZONE 4", inner + 440, rule2 + 300, 6);
    const int32_t rule3 = y + 1160;
    FillRect(page, x, rule3, width, border);

    // The tracking barcode, centred, and its tracking line.
    DrawText(page, "TRACKING #:", inner, rule3 + 30, 4);
    SymbolDrawing code128;
    code128.zintSymbology = BARCODE_CODE128;
    code128.data = label.tracking;
    code128.moduleWidth = label.module;
    code128.antiAliased = label.antiAliased;
    code128.height = 240;
    // The Code 128's text is the only entry added to linearTexts.
    DrawSymbol(page, code128, x + width / 2.0, rule3 + 230);
    out.linearTexts.push_back(label.tracking);
    std::string spaced;
    // A space goes before indices 2, 5, 8, 10 and 14. "QW4F82A60312574910" becomes "QW 4F8 2A6 03
    // 1257 4910".
    for (size_t i = 0; i < label.tracking.size(); ++i) {
        if (i == 2 || i == 5 || i == 8 || i == 10 || i == 14)
            spaced += ' ';
        spaced += label.tracking[i];
    }
    const std::string line = "TRACKING #: " + spaced;
    // Centred by its computed width. That 35-character line at scale 5 is 35 * 30 - 5 = 1045
    // pixels wide, so on a 1150-wide label it starts at x + 52.
    DrawText(page, line, x + (width - TextWidth(line, 5)) / 2, rule3 + 390, 5);
    // This is the only band placed from the label's height; the earlier rules sit at fixed offsets
    // from y.
    const int32_t rule4 = y + height - 110;
    FillRect(page, x, rule4, width, border);
    DrawText(page, "BILLING: P/P   REF: ORDER 4471", inner, rule4 + 40, 4);
    return out;
}

// n == 0 selects the first sample and any other n the second. module and antiAliased keep the
// ShippingLabel defaults.
ShippingLabel SampleShippingLabel(int n, LabelSymbol symbol)
{
    ShippingLabel label;
    label.symbol = symbol;
    if (n == 0) {
        label.sender[0] = "NORTHWIND PARTS CO.";
        label.sender[1] = "1200 HARBOR WAY";
        label.sender[2] = "OAKPORT, CA 94607";
        label.recipient[0] = "DANA WHITFIELD";
        label.recipient[1] = "ACME HARDWARE";
        label.recipient[2] = "48 MILL STREET";
        label.recipient[3] = "SPRINGDALE, AR 72764";
        label.tracking = "QW4F82A60312574910";
        label.symbolData = "727640840SPRINGDALE QW4F82A60312574910";
    } else {
        label.sender[0] = "BLUE HERON BOOKS";
        label.sender[1] = "77 CANAL ROAD";
        label.sender[2] = "LOWELL, MA 01852";
        label.recipient[0] = "M. OKAFOR";
        label.recipient[1] = "APT 5B";
        label.recipient[2] = "310 W 84TH ST";
        label.recipient[3] = "NEW YORK, NY 10024";
        label.tracking = "QW9A07E20398812263";
        label.symbolData = "100240840NEW YORK QW9A07E20398812263";
    }
    return label;
}

Page MakeShippingPage(int count, std::vector<DrawnLabel>* labels, LabelSymbol symbol, int32_t rows,
                      const ShippingLabel* style)
{
    // The page is 2480 pixels wide and rows high.
    Page page(2480, rows);
    const int32_t width = 1150, height = 1700;
    for (int i = 0; i < count; ++i) {
        ShippingLabel label = SampleShippingLabel(i, symbol);
        // Only the Code 128 drawing style is copied from style; texts and symbol still come from
        // the sample.
        if (style) {
            label.module = style->module;
            label.antiAliased = style->antiAliased;
        }
        // Label i starts at x = 40 + 1250 * i, so two labels span 40 to 2440. Any further label
        // falls past the page edge, where FillRect drops its pixels.
        const DrawnLabel drawn = DrawShippingLabel(page, label, 40 + i * (width + 100), 60, width, height);
        // labels may be null when the caller needs only the page.
        if (labels)
            labels->push_back(drawn);
    }
    return page;
}

DrawnLabel DrawProductLabel(Page& page, const std::string& title, const std::string& data, int32_t x, int32_t y,
                            int32_t width, int32_t height, int32_t module)
{
    // The barcode's data is recorded before drawing; there is no two-dimensional symbol, so
    // symbolText stays empty.
    DrawnLabel out{x, y, width, height, {data}, {}};
    const int32_t border = std::max(2, module);
    // The text scale follows the height, at least 2. Height 300 gives scale 5, which puts the
    // title at y + 20 and the LOT line at y + 70: seven glyph rows plus a three-row gap.
    const int32_t scale = std::max(2, height / 60);
    DrawFrame(page, x, y, width, height, border);
    DrawText(page, title, x + 6 * scale, y + 4 * scale, scale);
    DrawText(page, "LOT " + data, x + 6 * scale, y + 14 * scale, scale);
    SymbolDrawing code128;
    code128.zintSymbology = BARCODE_CODE128;
    code128.data = data;
    code128.moduleWidth = module;
    // The bars are 35% of the label's height, placed at 68% of the way down the label.
    code128.height = height * 0.35;
    DrawSymbol(page, code128, x + width / 2.0, y + height * 0.68);
    return out;
}

}  // namespace fixtures
