/*
 * Turns zint encodings into ModuleMatrix grids and paints them onto grey Pages at any position,
 * module size, angle and mirroring. Encode sets up a zint_symbol from a MatrixSymbol, leaving an
 * option at zint's default when it is -1. EncodeMatrix copies the encoded module rows, expanding
 * stacked PDF417 rows to their module height, while EncodeRasterAtScale copies zint's rendered
 * bitmap instead. MapModulePoint maps module coordinates to page coordinates, and DrawMatrix
 * inverts that same transform to sample each page pixel. The page builders draw their angles and
 * module sizes from a NextRandom state, so one seed always gives the same page.
 */
#include "MatrixFixtures.h"

#include <zint.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace fixtures {

namespace {

bool ModuleIsSet(const zint_symbol* s, int y, int x)
{
    // encoded_data packs modules least-significant bit first: module 10 is bit 2 of byte 1.
    return ((s->encoded_data[y][x >> 3] >> (x & 7)) & 1) != 0;
}

// Rows of a stacked symbol (PDF417) are several modules high; matrix symbols
// have rows of one module.
int RowModules(const zint_symbol* s, int row)
{
    switch (s->symbology) {
    case BARCODE_PDF417:
    case BARCODE_PDF417COMP:
    case BARCODE_MICROPDF417: {
        // zint leaves row heights at 0 when the rows share the symbol's height.
        const float h = s->row_height[row] > 0 ? s->row_height[row] : s->height / static_cast<float>(s->rows);
        // Rounded to whole modules, at least 1: a height of 2.6 gives 3 and 0.4 gives 1.
        return h >= 1.0f ? static_cast<int>(std::lround(h)) : 1;
    }
    default:
        return 1;
    }
}

// Returns a zint_symbol the caller must free with ZBarcode_Delete. On failure it returns nullptr
// and, when pError is given, stores the reason there.
zint_symbol* Encode(const MatrixSymbol& symbol, std::string* pError)
{
    zint_symbol* s = ZBarcode_Create();
    if (!s) {
        if (pError) *pError = "zint: out of memory";
        return nullptr;
    }
    s->symbology = symbol.zintSymbology;
    // -1 in any of these fields leaves zint's own default in place.
    if (symbol.option1 != -1) s->option_1 = symbol.option1;
    if (symbol.option2 != -1) s->option_2 = symbol.option2;
    if (symbol.option3 != -1) s->option_3 = symbol.option3;
    if (symbol.inputMode != -1) s->input_mode = symbol.inputMode;
    s->eci = symbol.eci;
    // Structured append is set only when a count is given; eci is always copied.
    if (symbol.structAppCount > 0) {
        s->structapp.index = symbol.structAppIndex;
        s->structapp.count = symbol.structAppCount;
    }
    // No whitespace, border or human-readable text, so the encoded rows and the bitmap hold only
    // the symbol.
    s->whitespace_width = 0;
    s->whitespace_height = 0;
    s->border_width = 0;
    s->show_hrt = 0;
    const int rc = ZBarcode_Encode(s, reinterpret_cast<const unsigned char*>(symbol.data.data()),
                                   static_cast<int>(symbol.data.size()));
    // Return codes below ZINT_ERROR are warnings, and the symbol is still used.
    if (rc >= ZINT_ERROR) {
        if (pError) *pError = s->errtxt;
        ZBarcode_Delete(s);
        return nullptr;
    }
    return s;
}

struct Turn {
    double c, s;
};

// Returns the cosine and sine used by MapModulePoint and DrawMatrix.
Turn TurnOf(double angle)
{
    // Quarter turns exactly, so whole-pixel modules stay whole.
    const double q = angle / 90.0;
    // Multiples of 90 get exact 0 and ±1 instead of values like cos(90°) ≈ 6e-17, which could move
    // a sample across a pixel edge. The double modulo maps negative turns too: -90 gives q = -1,
    // index 3, the same as 270.
    if (q == std::floor(q)) {
        switch (((static_cast<long>(q) % 4) + 4) % 4) {
        case 0: return {1, 0};
        case 1: return {0, 1};
        case 2: return {-1, 0};
        default: return {0, -1};
        }
    }
    const double r = angle * M_PI / 180.0;
    return {std::cos(r), std::sin(r)};
}

}  // namespace

MatrixSymbol VersionedSymbol(int zintSymbology, const std::string& data, int version, int level, int mask,
                             int inputMode)
{
    MatrixSymbol s;
    s.zintSymbology = zintSymbology;
    s.data = data;
    s.option1 = level;
    // The level always goes to option1. The version is set only when positive, and the mask only
    // when non-negative, as (mask + 1) << 8: mask 0 gives 0x100 and mask 3 gives 0x400.
    if (version > 0)
        s.option2 = version;
    if (mask >= 0)
        s.option3 = (mask + 1) << 8;
    s.inputMode = inputMode;
    return s;
}

ModuleMatrix EncodeMatrix(const MatrixSymbol& symbol, std::string* pError)
{
    zint_symbol* s = Encode(symbol, pError);
    if (!s) return {};
    // The first pass sums the row heights to size the matrix; the second copies each encoded row
    // that many times.
    int total = 0;
    for (int r = 0; r < s->rows; ++r) total += RowModules(s, r);
    ModuleMatrix m(s->width, total);
    int y = 0;
    for (int r = 0; r < s->rows; ++r) {
        const int n = RowModules(s, r);
        for (int k = 0; k < n; ++k, ++y)
            for (int x = 0; x < s->width; ++x) m.Set(x, y, ModuleIsSet(s, r, x));
    }
    ZBarcode_Delete(s);
    return m;
}

// Scale is in halves: 2 gives 1.0 and 3 gives 1.5.
ModuleMatrix EncodeRaster(const MatrixSymbol& symbol, int nScaleHalves, std::string* pError)
{
    return EncodeRasterAtScale(symbol, static_cast<float>(nScaleHalves) / 2.0f, pError);
}

ModuleMatrix EncodeRasterAtScale(const MatrixSymbol& symbol, float scale, std::string* pError)
{
    zint_symbol* s = Encode(symbol, pError);
    if (!s) return {};
    s->scale = scale;
    // The bitmap is RGB, three bytes per pixel; below, a first-channel value under 128 counts as
    // dark.
    if (ZBarcode_Buffer(s, 0) >= ZINT_ERROR || !s->bitmap) {
        if (pError) *pError = s->errtxt;
        ZBarcode_Delete(s);
        return {};
    }
    ModuleMatrix m(s->bitmap_width, s->bitmap_height);
    for (int y = 0; y < s->bitmap_height; ++y)
        for (int x = 0; x < s->bitmap_width; ++x)
            m.Set(x, y, s->bitmap[3 * (static_cast<size_t>(y) * s->bitmap_width + x)] < 128);
    ZBarcode_Delete(s);
    return m;
}

// Centres the module point on the symbol, scales it by moduleSize, mirrors x, then rotates with y
// pointing down. With w = h = 10 and moduleSize 4, module (0, 0) maps to (cx - 20, cy - 20) at 0°
// and to (cx + 20, cy - 20) at 90°.
PagePoint MapModulePoint(const MatrixPlacement& place, int32_t w, int32_t h, double mx, double my)
{
    const Turn t = TurnOf(place.angle);
    double lx = (mx - w / 2.0) * place.moduleSize;
    const double ly = (my - h / 2.0) * place.moduleSize;
    if (place.mirrored) lx = -lx;
    return {place.cx + lx * t.c - ly * t.s, place.cy + lx * t.s + ly * t.c};
}

SymbolCorners DrawMatrix(Page& page, const ModuleMatrix& matrix, const MatrixPlacement& place)
{
    const int32_t w = matrix.width, h = matrix.height;
    SymbolCorners corners;
    // The corners of the symbol without its quiet zone, in module order (0,0), (w,0), (w,h),
    // (0,h). They are returned even when nothing is drawn.
    corners.p[0] = MapModulePoint(place, w, h, 0, 0);
    corners.p[1] = MapModulePoint(place, w, h, w, 0);
    corners.p[2] = MapModulePoint(place, w, h, w, h);
    corners.p[3] = MapModulePoint(place, w, h, 0, h);
    // Stops before sample, which divides by moduleSize.
    if (matrix.Empty() || place.moduleSize <= 0) return corners;

    const double q = place.quietZone;
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    // The page box covers the symbol plus q modules of quiet zone on every side, whatever the
    // rotation, clamped to the page below.
    const double ext[4][2] = {{-q, -q}, {w + q, -q}, {w + q, h + q}, {-q, h + q}};
    for (const auto& e : ext) {
        const PagePoint p = MapModulePoint(place, w, h, e[0], e[1]);
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    const int32_t px0 = std::max<int32_t>(0, static_cast<int32_t>(std::floor(x0)));
    const int32_t py0 = std::max<int32_t>(0, static_cast<int32_t>(std::floor(y0)));
    const int32_t px1 = std::min<int32_t>(page.width - 1, static_cast<int32_t>(std::ceil(x1)));
    const int32_t py1 = std::min<int32_t>(page.height - 1, static_cast<int32_t>(std::ceil(y1)));

    const Turn t = TurnOf(place.angle);
    // -1 outside the quiet zone, 0 light, 1 dark.
    auto sample = [&](double px, double py) -> int {
        const double dx = px - place.cx, dy = py - place.cy;
        double lx = dx * t.c + dy * t.s;
        const double ly = -dx * t.s + dy * t.c;
        if (place.mirrored) lx = -lx;
        const double mx = lx / place.moduleSize + w / 2.0;
        const double my = ly / place.moduleSize + h / 2.0;
        // Points beyond the quiet zone return -1, which leaves the page's existing pixel in place.
        if (mx < -q || my < -q || mx >= w + q || my >= h + q) return -1;
        if (mx < 0 || my < 0 || mx >= w || my >= h) return 0;
        // Truncation picks the module that contains the point.
        return matrix.At(static_cast<int32_t>(mx), static_cast<int32_t>(my)) ? 1 : 0;
    };
    // Anti-aliasing takes a 4 x 4 grid of samples per pixel at (i + 0.5) / 4 offsets; otherwise
    // one sample at the pixel centre.
    const int n = place.antiAliased ? 4 : 1;
    for (int32_t py = py0; py <= py1; ++py) {
        for (int32_t px = px0; px <= px1; ++px) {
            uint8_t& out = page.at(px, py);
            int sum = 0, inside = 0;
            for (int j = 0; j < n; ++j) {
                for (int i = 0; i < n; ++i) {
                    const int v = sample(px + (i + 0.5) / n, py + (j + 0.5) / n);
                    if (v < 0) {
                        // Samples outside the quiet zone add the current pixel value, so edge
                        // pixels blend with the background.
                        sum += out;
                        continue;
                    }
                    ++inside;
                    sum += v ? place.darkGrey : place.lightGrey;
                }
            }
            // A rounded mean, written only when at least one sample fell inside. With darkGrey 0
            // and lightGrey 255, 8 dark of 16 gives (2040 + 8) / 16 = 128.
            if (inside) out = static_cast<uint8_t>((sum + n * n / 2) / (n * n));
        }
    }
    return corners;
}

Page PageWithMatrix(const ModuleMatrix& matrix, double moduleSize, double angle, SymbolCorners* pCorners)
{
    // Twelve modules of margin plus a factor of 1.5, which exceeds the 1.414 diagonal growth of
    // any rotation. A 21 x 21 matrix at 4 pixels gives a 198-pixel square.
    const int32_t side = static_cast<int32_t>((std::max(matrix.width, matrix.height) + 12) * moduleSize * 1.5);
    Page page(side, side);
    MatrixPlacement place;
    place.cx = side / 2.0;
    place.cy = side / 2.0;
    place.moduleSize = moduleSize;
    place.angle = angle;
    const SymbolCorners corners = DrawMatrix(page, matrix, place);
    if (pCorners)
        *pCorners = corners;
    return page;
}

const std::vector<MatrixCatalogueEntry>& DataMatrixCatalogue()
{
    // Built once. Each entry holds the symbol, its name, the text a reader should return and a
    // module size; the GS1 entry's text is its element strings joined without brackets.
    static const std::vector<MatrixCatalogueEntry> kEntries = {
        {{BARCODE_DATAMATRIX, "DM-4711", -1, -1, DM_SQUARE}, "DATAMATRIX", "DM-4711", 6.0},
        {{BARCODE_DATAMATRIX, "CROP PRINT LABEL 0123456789", -1, -1, DM_SQUARE}, "DATAMATRIX",
         "CROP PRINT LABEL 0123456789", 4.0},
        {{BARCODE_DATAMATRIX, "thermal labels, read on the page", -1, -1, DM_SQUARE}, "DATAMATRIX",
         "thermal labels, read on the page", 4.0},
        {{BARCODE_DATAMATRIX, "[01]09501101530003[17]250101[10]AB12", -1, -1, DM_SQUARE, GS1_MODE}, "DATAMATRIX",
         "01095011015300031725010110AB12", 4.0},
        {{BARCODE_DATAMATRIX, "\xe9t\xe9 \xa7 \xb5m \xb0" "C \xd7\xf7", -1, -1, DM_SQUARE, DATA_MODE}, "DATAMATRIX",
         "\xe9t\xe9 \xa7 \xb5m \xb0" "C \xd7\xf7", 5.0},
        {{BARCODE_DATAMATRIX, "RECT 16X48 SHIPPING", -1, 30}, "DATAMATRIX", "RECT 16X48 SHIPPING", 4.0},
        {{BARCODE_DATAMATRIX, "Size 64x64: large symbol with four by four data regions", -1, 16}, "DATAMATRIX",
         "Size 64x64: large symbol with four by four data regions", 5.0},
    };
    return kEntries;
}

void AddMatrixSymbols(Page& page, uint32_t seed, const std::vector<int>& cells,
                      const std::vector<MatrixCatalogueEntry>& matrices, std::vector<PlacedSymbol>* placed)
{
    // Derives this loop's random state from the seed, so each seed gives the same quarter-turn
    // angles.
    uint32_t state = seed * 7919u + 17u;
    // Pairs matrices with cells by index and stops at the shorter list; placed must not be null.
    for (size_t k = 0; k < matrices.size() && k < cells.size(); ++k) {
        const MatrixCatalogueEntry& e = matrices[k];
        PlacedSymbol p;
        p.name = e.name;
        p.text = e.text;
        double cellW, cellH;
        // The recorded position is the cell's centre, not the symbol's corners.
        MixedPageCell(cells[k], &p.cx, &p.cy, &cellW, &cellH);
        MatrixPlacement place;
        place.cx = p.cx;
        place.cy = p.cy;
        place.moduleSize = e.moduleSize;
        place.angle = 90.0 * static_cast<double>(NextRandom(state) % 4);
        DrawMatrix(page, EncodeMatrix(e.symbol), place);
        placed->push_back(p);
    }
}

Page MakeMixedMatrixPage(uint32_t seed, int nLinear, const std::vector<MatrixCatalogueEntry>& matrices,
                         std::vector<PlacedSymbol>* placed)
{
    // MakeMixedPage appends to placed first; only cells from placed's size up to MIXED_PAGE_CELLS
    // are then offered to the matrix symbols.
    Page page = MakeMixedPage(seed, nLinear, placed);
    std::vector<int> cells;
    for (int c = static_cast<int>(placed->size()); c < MIXED_PAGE_CELLS; ++c)
        cells.push_back(c);
    AddMatrixSymbols(page, seed, cells, matrices, placed);
    return page;
}

void FlipRandomModules(ModuleMatrix& matrix, int nCount, uint32_t seed,
                       bool (*keep)(int32_t x, int32_t y, const ModuleMatrix& m))
{
    std::mt19937 rng(seed);
    // Marks modules already flipped, so each flip hits a different module.
    std::vector<uint8_t> used(matrix.dark.size(), 0);
    size_t candidates = 0;
    for (int32_t y = 0; y < matrix.height; ++y)
        for (int32_t x = 0; x < matrix.width; ++x)
            if (!keep || !keep(x, y, matrix)) ++candidates;
    // Caps the count at the modules keep does not protect, and a negative count at 0, so the retry
    // loop below can finish.
    nCount = static_cast<int>(std::min<size_t>(static_cast<size_t>(std::max(nCount, 0)), candidates));
    for (int k = 0; k < nCount;) {
        const int32_t x = static_cast<int32_t>(rng() % static_cast<uint32_t>(matrix.width));
        const int32_t y = static_cast<int32_t>(rng() % static_cast<uint32_t>(matrix.height));
        const size_t i = static_cast<size_t>(y) * matrix.width + x;
        // Redraws on a repeat or a protected module. keep sees the matrix with the earlier flips
        // already applied.
        if (used[i] || (keep && keep(x, y, matrix))) continue;
        used[i] = 1;
        matrix.Flip(x, y);
        ++k;
    }
}

void FillModules(ModuleMatrix& matrix, int32_t x, int32_t y, int32_t w, int32_t h, bool dark)
{
    // Clipped to the matrix; rectangles partly outside are trimmed.
    for (int32_t j = std::max(0, y); j < std::min(matrix.height, y + h); ++j)
        for (int32_t i = std::max(0, x); i < std::min(matrix.width, x + w); ++i) matrix.Set(i, j, dark);
}

Page A4Page(int dpi)
{
    // A4 is 210 x 297 mm: 2480 x 3508 at 300 dpi and 1678 x 2374 at 203 dpi after rounding.
    return Page(static_cast<int32_t>(std::lround(210.0 / 25.4 * dpi)), static_cast<int32_t>(std::lround(297.0 / 25.4 * dpi)));
}

std::vector<int> ShuffledCells(int count, uint32_t& state)
{
    std::vector<int> cells(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        cells[static_cast<size_t>(i)] = i;
    // Fisher-Yates shuffle. state is advanced by reference, so consecutive calls continue one
    // sequence; a count of 0 or 1 returns the cells in order.
    for (int i = count - 1; i > 0; --i)
        std::swap(cells[static_cast<size_t>(i)], cells[NextRandom(state) % static_cast<uint32_t>(i + 1)]);
    return cells;
}

void PlaceMatrixSymbol(Page& page, const MatrixSymbol& symbol, double cx, double cy, double angle, int dpi,
                       int minModule, uint32_t& state)
{
    MatrixPlacement place;
    place.cx = cx;
    place.cy = cy;
    place.angle = angle;
    // The module size at 300 dpi ranges from minModule to 6: minModule 3 gives 3 to 6, and 6 or
    // more leaves a modulus of 1, which gives exactly minModule.
    const int module300 = minModule + static_cast<int>(NextRandom(state) % static_cast<uint32_t>(7 - std::min(minModule, 6)));
    // Scaled to the dpi and rounded, never below minModule: 6 at 203 dpi gives round(4.06) = 4.
    place.moduleSize = std::max(static_cast<double>(minModule), std::round(module300 * (dpi / 300.0)));
    DrawMatrix(page, EncodeMatrix(symbol), place);
}

}  // namespace fixtures
