// Han Xin Code symbols for tests and benchmarks: symbols encoded by libzint
// at a chosen version, level and mask, where their finder patterns land on
// the page, and A4 pages that mix Han Xin symbols with QR and linear ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "BarcodeFixtures.h"
#include "MatrixFixtures.h"

namespace fixtures {

// A Han Xin symbol of the data. version 0 lets zint choose the smallest;
// level 1 to 4 is L1 to L4; mask -1 lets zint choose, else 0 to 3;
// inputMode is zint's (-1 its default).
MatrixSymbol HanXinSymbol(const std::string& data, int version = 0, int level = 1, int mask = -1,
                          int inputMode = -1);

// Page positions of the centres of the dark 3 x 3 blocks of the four finder
// patterns of an n x n matrix drawn with the placement, in the order the
// locator hands them to the decoder for an upright symbol: top-left,
// top-right, bottom-left (the pattern whose arms face into the symbol),
// bottom-right.
struct HanXinFinderCentres {
    PagePoint p[4];
};
HanXinFinderCentres HanXinFinderPositions(const MatrixPlacement& place, int32_t n);

// What the Han Xin symbols of the mixed pages hold: the data and zint input
// mode, and the text the reader must return.
struct HanXinCatalogueEntry {
    const char* data;
    int inputMode;
    const char* text;
};
const std::vector<HanXinCatalogueEntry>& HanXinCatalogue();

// An A4 page at dpi (203, 300 or 600) with hanXinCount Han Xin symbols,
// qrCount QR symbols and linearCount linear symbols (at most 18 in all) in a
// 3 x 6 grid of cells in a random order, each in a random quarter turn.
// Matrix modules are minModule to 6 pixels at 300 dpi and as large on paper
// at the other resolutions (never below minModule pixels). The same seed
// gives the same page.
Page MakeMixedHanXinPage(uint32_t seed, int dpi, int hanXinCount, int qrCount, int linearCount,
                         std::vector<PlacedSymbol>* placed, int minModule = 4);

}  // namespace fixtures
