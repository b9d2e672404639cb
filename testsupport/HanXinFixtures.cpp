/*
 * Builds Han Xin fixtures on the shared matrix helpers. HanXinSymbol hands zint's Han Xin
 * symbology to VersionedSymbol, and HanXinFinderPositions maps finder centres through a placement.
 * MakeMixedHanXinPage fills a shuffled grid on an A4 page with Han Xin symbols first, then QR,
 * then linear ones, all driven by one seeded generator state.
 */
#include "HanXinFixtures.h"

#include <zint.h>

#include <algorithm>
#include <cmath>

#include "QrFixtures.h"

namespace fixtures {

MatrixSymbol HanXinSymbol(const std::string& data, int version, int level, int mask, int inputMode)
{
    return VersionedSymbol(BARCODE_HANXIN, data, version, level, mask, inputMode);
}

HanXinFinderCentres HanXinFinderPositions(const MatrixPlacement& place, int32_t n)
{
    HanXinFinderCentres c;
    // Module coordinates: three centres sit 5.5 modules in from their corners, the bottom-left one
    // 1.5 modules in from its corner.
    c.p[0] = MapModulePoint(place, n, n, 5.5, 5.5);
    c.p[1] = MapModulePoint(place, n, n, n - 5.5, 5.5);
    c.p[2] = MapModulePoint(place, n, n, 1.5, n - 1.5);
    c.p[3] = MapModulePoint(place, n, n, n - 5.5, n - 5.5);
    return c;
}

const std::vector<HanXinCatalogueEntry>& HanXinCatalogue()
{
    // Texts come back in the reader's ANSI code page (1252 here), Latin
    // letters and signs as their byte; a text with Chinese characters, which
    // that code page lacks, comes whole in UTF-8.
    static const std::vector<HanXinCatalogueEntry> kEntries = {
        {"HX-4711 Lot 2024/17", DATA_MODE, "HX-4711 Lot 2024/17"},
        {"0123456789012345678901", DATA_MODE, "0123456789012345678901"},
        {"\xE5\x93\x81\xE5\x90\x8D\xE8\x8C\xB6\xE5\x8F\xB6\xE5\x93\x81\xE5\x90\x8D\xE8\x8C\xB6\xE5\x8F\xB6: 500g",
         UNICODE_MODE, "\xE5\x93\x81\xE5\x90\x8D\xE8\x8C\xB6\xE5\x8F\xB6\xE5\x93\x81\xE5\x90\x8D\xE8\x8C\xB6\xE5\x8F\xB6: 500g"},
        {"Temp \xC2\xB1" "2\xC2\xB0" "C \xC3\x97 3", UNICODE_MODE, "Temp \xB1" "2\xB0" "C \xD7 3"},
        {"Gr\xC3\xB6\xC3\x9F" "e \xC3\x84 40", UNICODE_MODE, "Gr\xF6\xDF" "e \xC4 40"},
        {"https://example.com/hx?id=0042", DATA_MODE, "https://example.com/hx?id=0042"},
    };
    return kEntries;
}

Page MakeMixedHanXinPage(uint32_t seed, int dpi, int hanXinCount, int qrCount, int linearCount,
                         std::vector<PlacedSymbol>* placed, int minModule)
{
    Page page = A4Page(dpi);
    const int cols = 3, rows = 6;
    const double cellW = static_cast<double>(page.width) / cols, cellH = static_cast<double>(page.height) / rows;
    // Turns the 300 dpi module widths of linear symbols into pixels at this resolution.
    const double scale = dpi / 300.0;
    placed->clear();
    // A starting state other than MakeMixedPage's for the same seed.
    uint32_t state = seed * 2654435761u + 2246822519u;
    auto next = [&]() { return NextRandom(state); };
    const std::vector<int> cells = ShuffledCells(cols * rows, state);
    // Clamped in order, so Han Xin takes cells first, then QR, then linear: 10, 10, 10 becomes 10,
    // 8, 0.
    hanXinCount = std::clamp(hanXinCount, 0, cols * rows);
    qrCount = std::clamp(qrCount, 0, cols * rows - hanXinCount);
    linearCount = std::clamp(linearCount, 0, cols * rows - hanXinCount - qrCount);
    for (int i = 0; i < hanXinCount + qrCount + linearCount; ++i) {
        const int cell = cells[static_cast<size_t>(i)];
        const double cx = (cell % cols + 0.5) * cellW, cy = (cell / cols + 0.5) * cellH;
        // Every symbol draws its turn first, then the draws of its own kind.
        const double angle = 90.0 * (next() % 4);
        if (i >= hanXinCount + qrCount) {
            const CatalogueEntry& e = Catalogue()[next() % Catalogue().size()];
            // 2, 2.5 or 3 pixels at 300 dpi, scaled and rounded to half pixels, at least 2: at 203
            // dpi 3.0 gives 2.03, rounded to 2.0; at 600 dpi 2.5 gives 5.0.
            const double moduleWidth = std::max(2.0, std::round((2.0 + 0.5 * (next() % 3)) * scale * 2) / 2);
            placed->push_back(PlaceLinearSymbol(page, e, angle, moduleWidth, cx, cy, cellW, cellH));
            continue;
        }
        // Level 1 to 4; version 0 and mask -1 leave size and mask to zint.
        const int level = 1 + static_cast<int>(next() % 4);
        PlacedSymbol p;
        MatrixSymbol symbol;
        if (i < hanXinCount) {
            const HanXinCatalogueEntry& e = HanXinCatalogue()[next() % HanXinCatalogue().size()];
            symbol = HanXinSymbol(e.data, 0, level, -1, e.inputMode);
            p.name = "HXCode";
            p.text = e.text;
        } else {
            const QrCatalogueEntry& e = QrCatalogue()[next() % QrCatalogue().size()];
            symbol = QrSymbol(e.data, 0, level, -1, e.inputMode);
            p.name = "QR_CODE";
            p.text = e.text;
        }
        // The generator state goes along, so the matrix placement is seeded as well.
        PlaceMatrixSymbol(page, symbol, cx, cy, angle, dpi, minModule, state);
        p.cx = cx;
        p.cy = cy;
        // For matrix symbols p.symbol keeps its defaults; only name, text and centre are set.
        placed->push_back(p);
    }
    return page;
}

}  // namespace fixtures
