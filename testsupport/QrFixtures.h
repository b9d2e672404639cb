// QR Code symbols for tests and benchmarks: symbols encoded by libzint at a
// chosen version, level and mask, where their finder patterns land on the
// page, and A4 pages that mix QR symbols with linear ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "BarcodeFixtures.h"
#include "MatrixFixtures.h"

namespace fixtures {

// A QR symbol of the data. version 0 lets zint choose the smallest; level 1
// to 4 is L, M, Q, H; mask -1 lets zint choose, else 0 to 7; inputMode is
// zint's (-1 its default).
MatrixSymbol QrSymbol(const std::string& data, int version = 0, int level = 1, int mask = -1, int inputMode = -1);

// Page positions of the centres of the three finder patterns of an n x n
// matrix drawn with the placement: top-left, top-right, bottom-left.
struct QrFinderCentres {
    PagePoint p[3];
};
QrFinderCentres QrFinderPositions(const MatrixPlacement& place, int32_t n);

// What the QR symbols of the mixed pages hold: the data and zint input mode,
// and the text the reader must return.
struct QrCatalogueEntry {
    const char* data;
    int inputMode;
    const char* text;
};
const std::vector<QrCatalogueEntry>& QrCatalogue();

// An A4 page at dpi (203, 300 or 600) with qrCount QR symbols and
// linearCount linear symbols of the catalogue (at most 18 in all) in a 3 x 6
// grid of cells in a random order, each symbol in a random quarter turn. QR
// modules are minModule to 6 pixels at 300 dpi and as large on paper at the
// other resolutions (never below minModule pixels); linear modules are 2 to
// 3 pixels at 300 dpi, scaled the same way. The same seed gives the same page.
Page MakeMixedQrPage(uint32_t seed, int dpi, int qrCount, int linearCount, std::vector<PlacedSymbol>* placed,
                     int minModule = 4);

}  // namespace fixtures
