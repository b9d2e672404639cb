// PDF417 and MaxiCode symbols for tests and benchmarks, drawn from libzint's
// module matrices and rasters by our own code, and A4 pages that mix them
// with linear symbols.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "BarcodeFixtures.h"
#include "MatrixFixtures.h"

namespace fixtures {

struct Pdf417Drawing {
    std::string data;
    int columns = -1;          // data columns 1..30 (-1: zint's choice)
    int level = -1;            // error-correction level 0..8 (-1: zint's choice)
    int rows = -1;             // rows 3..90 (-1: as the data needs)
    bool truncated = false;
    bool binary = false;       // data handed over as bytes
    int eci = 0;               // ECI designator zint writes first (0: none)
    double moduleSize = 2.0;   // pixels per module; rows are three modules high
    double angle = 0.0;
};

// The symbol's module matrix, or an empty matrix when zint refuses it.
ModuleMatrix EncodePdf417(const Pdf417Drawing& symbol, std::string* pError = nullptr);
SymbolCorners DrawPdf417(Page& page, const ModuleMatrix& matrix, const Pdf417Drawing& symbol, double cx,
                         double cy);

// A MaxiCode symbol about 1.1 inch wide at the page's resolution, centred
// at (cx, cy); returns its corners (empty matrix when zint refuses).
SymbolCorners DrawMaxiCode(Page& page, const std::string& data, double cx, double cy, uint32_t dpi,
                           bool bAntiAliased = false);

// An A4 page at 300 dpi in the 3 x 6 grid of MakeMixedPage: `linear`
// catalogue symbols first, then `pdf417` PDF417 symbols in turning quarter
// turns, then a MaxiCode when asked. `placed` names them as the reader
// reports them ("PDF417", "MAXICODE" with its fixed text).
Page MakeStackedMixedPage(uint32_t seed, int linear, int pdf417, bool bMaxiCode, std::vector<PlacedSymbol>* placed);

// The cells of the 3 x 6 grid of an A4 page that no placed symbol occupies.
std::vector<int> FreeCells(const Page& page, const std::vector<PlacedSymbol>& placed);
// Draws pdf417 PDF417 symbols and, when asked, a MaxiCode into the given
// cells of an A4 page at 300 dpi, and names them as the reader reports them.
void AddStackedSymbols(Page& page, uint32_t seed, const std::vector<int>& cells, int pdf417, bool bMaxiCode,
                       std::vector<PlacedSymbol>* placed);

// An A4 page at 300 dpi with a symbol of every symbology the engine reads:
// five linear symbols, four QR symbols and two Han Xin symbols in random
// cells of the grid, then three PDF417 symbols, a MaxiCode and three Data
// Matrix symbols in the cells left.
Page MakeEverySymbologyPage(uint32_t seed, std::vector<PlacedSymbol>* placed);

}  // namespace fixtures
