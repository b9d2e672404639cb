/*
 * Encodes PDF417 symbols through zint and draws them with the shared matrix drawer, draws MaxiCode
 * from zint's raster scaled to about 1.11 inch, and fills cells of a 3 x 6 grid on an A4 page with
 * them. AddStackedSymbols takes cells in the order given: the PDF417 symbols first, then one
 * MaxiCode if a cell is left. It records each symbol's centre and expected text in `placed`.
 * FreeCells maps those recorded centres back to grid cells, so pages built in several passes can
 * find room for more symbols.
 */
#include "StackedFixtures.h"

#include "HanXinFixtures.h"
#include "QrFixtures.h"

#include <zint.h>

#include <algorithm>
#include <cmath>

namespace fixtures {

ModuleMatrix EncodePdf417(const Pdf417Drawing& symbol, std::string* pError)
{
    MatrixSymbol s;
    // A truncated drawing selects zint's compact PDF417. A -1 in level, columns or rows is handed
    // on unchanged as zint's own choice.
    s.zintSymbology = symbol.truncated ? BARCODE_PDF417COMP : BARCODE_PDF417;
    s.data = symbol.data;
    s.option1 = symbol.level;
    s.option2 = symbol.columns;
    s.option3 = symbol.rows;
    if (symbol.binary)
        s.inputMode = DATA_MODE;
    s.eci = symbol.eci;
    return EncodeMatrix(s, pError);
}

SymbolCorners DrawPdf417(Page& page, const ModuleMatrix& matrix, const Pdf417Drawing& symbol, double cx, double cy)
{
    MatrixPlacement place;
    place.cx = cx;
    place.cy = cy;
    place.moduleSize = symbol.moduleSize;
    place.angle = symbol.angle;
    // The quiet zone is fixed here, so the caller's module size and angle are the only sizing
    // inputs.
    place.quietZone = 2;
    return DrawMatrix(page, matrix, place);
}

SymbolCorners DrawMaxiCode(Page& page, const std::string& data, double cx, double cy, uint32_t dpi,
                           bool bAntiAliased)
{
    // zint's raster at scale 1 is about 300 pixels across for a symbol of
    // 1.11 inch.
    const ModuleMatrix raster = EncodeRaster({BARCODE_MAXICODE, data, 4}, 2);
    MatrixPlacement place;
    place.cx = cx;
    place.cy = cy;
    place.quietZone = 10;
    place.antiAliased = bAntiAliased;
    // The raster is scaled so its width spans 1.11 inch: at 300 dpi a 300-pixel raster gets 1.11
    // pixels per raster pixel, about 333 pixels across. An empty raster gets 1.0, which avoids
    // dividing by a zero width.
    place.moduleSize = raster.Empty() ? 1.0 : 1.11 * dpi / raster.width;
    return DrawMatrix(page, raster, place);
}

namespace {

const int kCols = 3, kRows = 6;

}  // namespace

void AddStackedSymbols(Page& page, uint32_t seed, const std::vector<int>& cells, int pdf417, bool bMaxiCode,
                       std::vector<PlacedSymbol>* placed)
{
    // The cell size is a fraction of the page size, so the grid follows whatever page size the
    // caller built.
    const double cellW = static_cast<double>(page.width) / kCols, cellH = static_cast<double>(page.height) / kRows;
    static const char* const kTexts[] = {"LOT 4711 BIN 23", "SHIP TO: 12 HARBOUR ROAD", "0123456789012345678901",
                                         "Parcel 7 of 12; weight 3.5 kg"};
    size_t next = 0;
    // The loop stops early when the cells run out, so fewer PDF417 symbols than asked may be
    // drawn.
    for (int i = 0; i < pdf417 && next < cells.size(); ++i) {
        const int cell = cells[next++];
        Pdf417Drawing d;
        // seed + i picks the text, 2 to 4 columns and a quarter turn. For seed 5 and i 0: text 1,
        // 2 + 5 % 3 = 4 columns, 90 * (5 % 4) = 90 degrees.
        d.data = kTexts[(seed + static_cast<uint32_t>(i)) % 4];
        d.columns = 2 + static_cast<int>((seed + static_cast<uint32_t>(i)) % 3);
        d.level = 2;
        d.angle = 90.0 * ((seed + static_cast<uint32_t>(i)) % 4);
        d.moduleSize = 2.0;
        PlacedSymbol p;
        p.name = "PDF417";
        p.text = d.data;
        // Centre of the cell: cell 7 is column 1, row 2, so cx = 1.5 * cellW and cy = 2.5 * cellH.
        p.cx = (cell % kCols + 0.5) * cellW;
        p.cy = (cell / kCols + 0.5) * cellH;
        DrawPdf417(page, EncodePdf417(d), d, p.cx, p.cy);
        placed->push_back(p);
    }
    if (bMaxiCode && next < cells.size()) {
        const int cell = cells[next];
        PlacedSymbol p;
        p.name = "MAXICODE";
        p.text = "1234567890";
        p.cx = (cell % kCols + 0.5) * cellW;
        p.cy = (cell / kCols + 0.5) * cellH;
        // The resolution is fixed at 300 here, matching the 300 dpi pages these cells belong to.
        DrawMaxiCode(page, "[)>\x1e" "01\x1d" "961Q00004951\x1dQWKS\x1d" "06X610\x1d" "159\x1d" "1234567\x1d" "1/1\x1d\x1dY\x1d"
                     "12 HARBOUR RD\x1dNORTHVALE\x1dNV\x1e\x04", p.cx, p.cy, 300);
        placed->push_back(p);
    }
}

std::vector<int> FreeCells(const Page& page, const std::vector<PlacedSymbol>& placed)
{
    const double cellW = static_cast<double>(page.width) / kCols, cellH = static_cast<double>(page.height) / kRows;
    std::vector<bool> used(kCols * kRows, false);
    for (const auto& p : placed)
        used[static_cast<size_t>(static_cast<int>(p.cy / cellH) * kCols + static_cast<int>(p.cx / cellW))] = true;
    std::vector<int> cells;
    for (int c = 0; c < kCols * kRows; ++c)
        if (!used[static_cast<size_t>(c)])
            cells.push_back(c);
    return cells;
}

Page MakeStackedMixedPage(uint32_t seed, int linear, int pdf417, bool bMaxiCode, std::vector<PlacedSymbol>* placed)
{
    Page page = MakeMixedPage(seed, linear, placed);
    std::vector<int> cells;
    // Cells from index `linear` upward are handed on in order, so the stacked symbols follow the
    // first `linear` cells of the grid.
    for (int c = linear; c < kCols * kRows; ++c)
        cells.push_back(c);
    AddStackedSymbols(page, seed, cells, pdf417, bMaxiCode, placed);
    return page;
}

Page MakeEverySymbologyPage(uint32_t seed, std::vector<PlacedSymbol>* placed)
{
    Page page = MakeMixedHanXinPage(seed, 300, 2, 4, 5, placed);
    // Three PDF417 symbols and the MaxiCode, then Data Matrix symbols of three
    // sizes and encodations, in the cells the others left free.
    const std::vector<int> cells = FreeCells(page, *placed);
    // The four stacked symbols (three PDF417 and the MaxiCode) take the first free cells, and Data
    // Matrix gets the rest. With 7 free cells that is 4 and 3; with fewer than 4 free, Data Matrix
    // gets none.
    const size_t nStacked = std::min<size_t>(4, cells.size());
    AddStackedSymbols(page, seed, std::vector<int>(cells.begin(), cells.begin() + nStacked), 3, true, placed);
    const auto& dm = DataMatrixCatalogue();
    AddMatrixSymbols(page, seed, std::vector<int>(cells.begin() + nStacked, cells.end()), {dm[0], dm[3], dm[5]},
                     placed);
    return page;
}

}  // namespace fixtures
