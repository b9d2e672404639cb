// Two-dimensional symbols whose modules are 3 pixels: a label's 10 mil
// modules at 300 dpi, and at 600 dpi once the page is brought down to 300
// dpi. A single light module between dark ones is a speck of a few pixels.
#include <gtest/gtest.h>
#include <zint.h>

#include <string>
#include <vector>

#include "HanXinFixtures.h"
#include "MatrixFixtures.h"
#include "PageReading.h"
#include "QrFixtures.h"
#include "reader/BarcodeReader.h"

namespace {

using fixtures::MatrixSymbol;
using fixtures::Page;

// Every symbology the engine reads, as the reading program enables them.
struct AllReader : fixtures::PageReader {
    AllReader()
        : fixtures::PageReader({0, 1, 2, 3, 4, 5, 6, 7, 8, 13, SYMBOLOGY_QR, SYMBOLOGY_DATAMATRIX, SYMBOLOGY_HANXIN,
                                SYMBOLOGY_PDF417, SYMBOLOGY_PDF417_ALT, SYMBOLOGY_MAXICODE})
    {
    }
};

MatrixSymbol DataMatrix(const std::string& data, int size)
{
    MatrixSymbol s;
    s.zintSymbology = BARCODE_DATAMATRIX;
    s.data = data;
    s.option2 = size;   // zint's size: 1 is 10 x 10, 25 to 30 the rectangles from 8 x 18 up
    return s;
}

struct Case {
    const char* what;
    MatrixSymbol symbol;
    const char* name;   // symbology name reported
    double moduleSize;
};

std::vector<Case> Cases()
{
    return {
        {"QR version 2", fixtures::QrSymbol("LOT 42-A/7 $9.50", 2), "QR_CODE", 3},
        {"QR version 5", fixtures::QrSymbol("https://example.com/p/4711?batch=2024-117", 5), "QR_CODE", 3},
        {"Data Matrix 10 x 10", DataMatrix("12345", 1), "DATAMATRIX", 3},
        {"Data Matrix 16 x 16", DataMatrix("SN:AB12-CD34", 4), "DATAMATRIX", 3},
        {"Data Matrix 20 x 20", DataMatrix("Ship to: Hall 3, Dock B", 6), "DATAMATRIX", 3},
        {"Data Matrix 12 x 26", DataMatrix("LOT 4711", 27), "DATAMATRIX", 3},
        {"Data Matrix 16 x 48", DataMatrix("Qty 500 pcs, batch 2024-117", 30), "DATAMATRIX", 3},
        {"Han Xin version 3", fixtures::HanXinSymbol("LOT 42-A/7 $9.50", 3), "HXCode", 3},
    };
}

const std::vector<double> kQuarterTurns = {0.0, 90.0, 180.0, 270.0};

// The case's symbol alone on a page at each angle, read exactly once.
void ExpectReadAlone(AllReader& r, const Case& c, const std::vector<double>& angles)
{
    const fixtures::ModuleMatrix m = fixtures::EncodeMatrix(c.symbol);
    ASSERT_FALSE(m.Empty()) << c.what;
    for (double angle : angles) {
        const Page page = fixtures::PageWithMatrix(m, c.moduleSize, angle);
        ASSERT_EQ(r.Read(page), 0);
        const std::string what = std::string(c.what) + " of " + std::to_string(static_cast<int>(c.moduleSize)) +
                                 " px at " + std::to_string(static_cast<int>(angle));
        fixtures::ExpectExactly(r, {{{}, c.name, c.symbol.data, page.width / 2.0, page.height / 2.0}}, what);
    }
}

TEST(SmallModules, SymbolsAloneInEveryQuarterTurn)
{
    AllReader r;
    for (const Case& c : Cases())
        ExpectReadAlone(r, c, kQuarterTurns);
}

// The symbols of the table on one A4 page at 300 dpi, and as large on paper
// on a page at 600 dpi, which the reader brings down to 300 dpi.
TEST(SmallModules, A4PagesAt300And600Dpi)
{
    AllReader r;
    for (int dpi : {300, 600}) {
        Page page = fixtures::A4Page(dpi);
        std::vector<fixtures::PlacedSymbol> placed;
        std::vector<Case> cases = Cases();
        // QR Codes of 2-pixel modules drawn at the page's own 300 dpi.
        if (dpi == 300) {
            cases.push_back({"QR version 2", fixtures::QrSymbol("LOT 42-A/7 $9.50", 2), "QR_CODE", 2});
            cases.push_back({"QR version 5", fixtures::QrSymbol("https://example.com/p/4711?batch=2024-117", 5), "QR_CODE", 2});
        }
        int cell = 0;
        for (const Case& c : cases) {
            double cx, cy, cellW, cellH;
            fixtures::MixedPageCell(cell, &cx, &cy, &cellW, &cellH);
            fixtures::MatrixPlacement place;
            place.cx = cx * dpi / 300;
            place.cy = cy * dpi / 300;
            place.moduleSize = c.moduleSize * dpi / 300;
            place.angle = 90.0 * (cell % 4);
            fixtures::DrawMatrix(page, fixtures::EncodeMatrix(c.symbol), place);
            placed.push_back({{}, c.name, c.symbol.data, place.cx, place.cy});
            ++cell;
        }
        ASSERT_EQ(r.Read(page, static_cast<uint32_t>(dpi)), 0);
        fixtures::ExpectExactly(r, placed, std::to_string(dpi) + " dpi");
    }
}

// Symbols of 2-pixel modules, upright and turned: a Data Matrix module grid
// drifting by a fraction of a pixel per module misses them, a QR finder's
// middle bar is only 6 rows high, two scanned rows, and a Han Xin finder's
// size, measured to a pixel, is a third of a module off.
TEST(SmallModules, SymbolsOfTwoPixelModules)
{
    AllReader r;
    const Case cases[] = {
        {"Data Matrix 16 x 16", DataMatrix("SN:AB12-CD34", 4), "DATAMATRIX", 2},
        {"Data Matrix 24 x 24", DataMatrix("Ship to: Hall 3, Dock B, Gate 7", 8), "DATAMATRIX", 2},
        {"Data Matrix 12 x 36", DataMatrix("LOT 4711-B", 28), "DATAMATRIX", 2},
        {"QR version 2", fixtures::QrSymbol("LOT 42-A/7 $9.50", 2), "QR_CODE", 2},
        {"QR version 5", fixtures::QrSymbol("https://example.com/p/4711?batch=2024-117", 5), "QR_CODE", 2},
        {"Han Xin version 1", fixtures::HanXinSymbol("Qty 500 pcs", 1), "HXCode", 2},
        {"Han Xin version 3", fixtures::HanXinSymbol("LOT 42-A/7 $9.50", 3), "HXCode", 2},
    };
    for (const Case& c : cases) {
        // Han Xin is located on the upright image only: every quarter turn
        // is a case of its own.
        ExpectReadAlone(r, c, std::string(c.name) == "HXCode" ? kQuarterTurns : std::vector<double>{0.0, 270.0});
    }
}

}  // namespace
