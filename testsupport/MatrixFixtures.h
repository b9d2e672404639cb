// Two-dimensional symbols for tests and benchmarks: libzint encodes a symbol
// and hands over its module matrix; our own code draws the matrix onto a grey
// page at any module size, quiet zone, turn, grey level and damage, and says
// exactly where every module landed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "BarcodeFixtures.h"

namespace fixtures {

// A grid of modules, row 0 at the top, true dark.
struct ModuleMatrix {
    int32_t width = 0;    // modules per row
    int32_t height = 0;   // rows
    std::vector<uint8_t> dark;

    ModuleMatrix() = default;
    ModuleMatrix(int32_t w, int32_t h) : width(w), height(h), dark(static_cast<size_t>(w) * h, 0) {}
    bool At(int32_t x, int32_t y) const { return dark[static_cast<size_t>(y) * width + x] != 0; }
    void Set(int32_t x, int32_t y, bool v) { dark[static_cast<size_t>(y) * width + x] = v ? 1 : 0; }
    void Flip(int32_t x, int32_t y) { Set(x, y, !At(x, y)); }
    bool Empty() const { return width == 0 || height == 0; }
};

// What to encode. The options are zint's own (option_1: error-correction
// level, option_2: version or size, option_3: symbology-specific); -1 leaves
// zint's default.
struct MatrixSymbol {
    int zintSymbology = 0;    // BARCODE_QRCODE, BARCODE_DATAMATRIX, ...
    std::string data;         // bytes handed to zint
    int option1 = -1;
    int option2 = -1;
    int option3 = -1;
    int inputMode = -1;       // DATA_MODE, UNICODE_MODE, GS1_MODE, ... (-1: zint's default)
    int eci = 0;
    int structAppIndex = 0;   // structured append: position (1-based) and count;
    int structAppCount = 0;   // 0 for a symbol that stands alone
};

// A symbol of a zint symbology that takes a version (option 2), a level
// (option 1, 1-based) and a mask (option 3 as (mask + 1) << 8): version 0
// and mask -1 leave them to zint; inputMode -1 is zint's default.
MatrixSymbol VersionedSymbol(int zintSymbology, const std::string& data, int version, int level, int mask,
                             int inputMode);

// The module matrix of the symbol (without quiet zone), or an empty matrix
// when zint refuses the data; the reason then goes to *pError. Not for
// MaxiCode, whose modules are hexagons: see EncodeRaster.
ModuleMatrix EncodeMatrix(const MatrixSymbol& symbol, std::string* pError = nullptr);

// The symbol as zint draws it (MaxiCode's hexagons and bull's-eye), one cell
// per raster pixel at zint's scale; nScaleHalves is zint's scale times 2.
// Empty when zint refuses the data.
ModuleMatrix EncodeRaster(const MatrixSymbol& symbol, int nScaleHalves, std::string* pError = nullptr);
// The same at any scale of zint's: MaxiCode's hexagons are about ten times
// the scale in pixels.
ModuleMatrix EncodeRasterAtScale(const MatrixSymbol& symbol, float scale, std::string* pError = nullptr);

// Where and how a matrix is drawn.
struct MatrixPlacement {
    double cx = 0, cy = 0;       // page position of the symbol's centre
    double moduleSize = 4.0;     // pixels per module (fractions allowed)
    double angle = 0.0;          // degrees, clockwise on the page; 90, 180, 270 are quarter turns
    bool mirrored = false;       // drawn left-right reversed before turning
    int quietZone = 4;           // modules of light drawn around the symbol
    uint8_t darkGrey = 0;
    uint8_t lightGrey = 255;
    bool antiAliased = false;    // pixels mixed by their area coverage (4 x 4 samples)
};

// The page position of module coordinates (mx, my) of a w x h matrix drawn
// with the placement; (0, 0) is the top-left corner of the symbol (not of the
// quiet zone), (w, h) its bottom-right corner, (x + 0.5, y + 0.5) the centre
// of module (x, y).
struct PagePoint {
    double x = 0, y = 0;
};
PagePoint MapModulePoint(const MatrixPlacement& place, int32_t w, int32_t h, double mx, double my);

// The four corners of the symbol on the page: top-left, top-right,
// bottom-right, bottom-left of the matrix as encoded.
struct SymbolCorners {
    PagePoint p[4];
};

// Draws the matrix (quiet zone included) onto the page and returns its
// corners. Pixels outside the page are dropped.
SymbolCorners DrawMatrix(Page& page, const ModuleMatrix& matrix, const MatrixPlacement& place);

// A page just big enough for the matrix drawn at its centre with the
// module size and angle and six modules of light around it at any angle;
// *pCorners (optional) gets the symbol's corners.
Page PageWithMatrix(const ModuleMatrix& matrix, double moduleSize, double angle,
                    SymbolCorners* pCorners = nullptr);

// One matrix symbol of a page catalogue, with what the reader reports for it.
struct MatrixCatalogueEntry {
    MatrixSymbol symbol;
    std::string name;          // symbology name the reader reports
    std::string text;          // text the reader reports
    double moduleSize = 4.0;   // pixels per module on a 300 dpi page
};

// Data Matrix symbols of several sizes, square and rectangular, in each
// encodation mode and with GS1 data.
const std::vector<MatrixCatalogueEntry>& DataMatrixCatalogue();

// Draws the matrix symbols, in order, into the given cells of the grid of
// MakeMixedPage (as many as there are cells), each in a random quarter turn
// drawn from the seed.
void AddMatrixSymbols(Page& page, uint32_t seed, const std::vector<int>& cells,
                      const std::vector<MatrixCatalogueEntry>& matrices, std::vector<PlacedSymbol>* placed);

// MakeMixedPage with nLinear linear symbols, then the matrix symbols in the
// cells after them; at most MIXED_PAGE_CELLS symbols in all. The same seed
// gives the same page.
Page MakeMixedMatrixPage(uint32_t seed, int nLinear, const std::vector<MatrixCatalogueEntry>& matrices,
                         std::vector<PlacedSymbol>* placed);

// Damage: nCount distinct modules flipped at random (same seed, same
// modules); modules for which keep(x, y) is true are left alone.
void FlipRandomModules(ModuleMatrix& matrix, int nCount, uint32_t seed,
                       bool (*keep)(int32_t x, int32_t y, const ModuleMatrix& m) = nullptr);
// Every module of the rectangle set to the given value.
void FillModules(ModuleMatrix& matrix, int32_t x, int32_t y, int32_t w, int32_t h, bool dark);

// Pieces of the A4 test pages: the page at dpi (white), the count cells of a
// grid in a random order, and a matrix symbol drawn centred in a cell,
// turned by angle, with modules of minModule to 6 pixels at 300 dpi and as
// large on paper at other resolutions (never below minModule pixels). The
// random values come from state (NextRandom).
Page A4Page(int dpi);
std::vector<int> ShuffledCells(int count, uint32_t& state);
void PlaceMatrixSymbol(Page& page, const MatrixSymbol& symbol, double cx, double cy, double angle, int dpi,
                       int minModule, uint32_t& state);

}  // namespace fixtures
