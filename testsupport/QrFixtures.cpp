/*
 * Builds QR fixtures on the shared matrix helpers. QrSymbol fixes the zint symbology to QR and
 * passes the rest to VersionedSymbol. QrFinderPositions maps the three finder-pattern centres from
 * module to page coordinates. MakeMixedQrPage scatters QR and linear symbols over a shuffled 3 x 6
 * grid of A4 cells and fills `placed` with each symbol's name, expected text and centre. It draws
 * every random choice from one seeded state, so the same seed repeats the same page.
 */
#include "QrFixtures.h"

#include <zint.h>

#include <algorithm>
#include <cmath>

namespace fixtures {

MatrixSymbol QrSymbol(const std::string& data, int version, int level, int mask, int inputMode)
{
    return VersionedSymbol(BARCODE_QRCODE, data, version, level, mask, inputMode);
}

QrFinderCentres QrFinderPositions(const MatrixPlacement& place, int32_t n)
{
    QrFinderCentres c;
    // A finder pattern is 7 modules wide, so its centre lies 3.5 modules in from both outer edges;
    // for n = 21 the top-right centre is at module (17.5, 3.5).
    c.p[0] = MapModulePoint(place, n, n, 3.5, 3.5);
    c.p[1] = MapModulePoint(place, n, n, n - 3.5, 3.5);
    c.p[2] = MapModulePoint(place, n, n, 3.5, n - 3.5);
    return c;
}

const std::vector<QrCatalogueEntry>& QrCatalogue()
{
    static const std::vector<QrCatalogueEntry> kEntries = {
        {"https://example.com/p/4711", DATA_MODE, "https://example.com/p/4711"},
        {"01234567890123456789", DATA_MODE, "01234567890123456789"},
        {"LOT 42-A/7 $9.50", DATA_MODE, "LOT 42-A/7 $9.50"},
        {"Ship to: Hall 3, Dock B", DATA_MODE, "Ship to: Hall 3, Dock B"},
        {"\xE5\x93\x81\xE7\x95\xAA\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\x91\xEF\xBC\x92", UNICODE_MODE,
         "\xE5\x93\x81\xE7\x95\xAA\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\x91\xEF\xBC\x92"},
        {"Qty 500 pcs, batch 2024-117", DATA_MODE, "Qty 500 pcs, batch 2024-117"},
    };
    return kEntries;
}

Page MakeMixedQrPage(uint32_t seed, int dpi, int qrCount, int linearCount, std::vector<PlacedSymbol>* placed,
                     int minModule)
{
    Page page = A4Page(dpi);
    const int cols = 3, rows = 6;
    const double cellW = static_cast<double>(page.width) / cols, cellH = static_cast<double>(page.height) / rows;
    const double scale = dpi / 300.0;
    placed->clear();
    // One state advances through ShuffledCells, the picks below and PlaceMatrixSymbol, so
    // reordering these calls changes every page for a given seed.
    uint32_t state = seed * 2246822519u + 374761393u;
    auto next = [&]() { return NextRandom(state); };
    const std::vector<int> cells = ShuffledCells(cols * rows, state);
    qrCount = std::clamp(qrCount, 0, cols * rows);
    // The counts are clamped so together they never exceed the 18 cells: qrCount 20 with
    // linearCount 5 becomes 18 and 0.
    linearCount = std::clamp(linearCount, 0, cols * rows - qrCount);
    const auto& qrs = QrCatalogue();
    const auto& linear = Catalogue();
    for (int i = 0; i < qrCount + linearCount; ++i) {
        const int cell = cells[static_cast<size_t>(i)];
        const double cx = (cell % cols + 0.5) * cellW, cy = (cell / cols + 0.5) * cellH;
        const double angle = 90.0 * (next() % 4);
        if (i < qrCount) {
            const QrCatalogueEntry& e = qrs[next() % qrs.size()];
            const int level = 1 + static_cast<int>(next() % 4);
            PlaceMatrixSymbol(page, QrSymbol(e.data, 0, level, -1, e.inputMode), cx, cy, angle, dpi, minModule, state);
            PlacedSymbol p;
            p.name = "QR_CODE";
            p.text = e.text;
            p.cx = cx;
            p.cy = cy;
            placed->push_back(p);
        } else {
            const CatalogueEntry& e = linear[next() % linear.size()];
            // Rounds to half a pixel, with a floor of 2: a pick of 1 gives 2.5 at 300 dpi; at 600
            // dpi 2.5 * 2 * 2 = 10 rounds to 10, giving 5; at 203 dpi it gives 1.5, raised to 2.
            const double moduleWidth = std::max(2.0, std::round((2.0 + 0.5 * (next() % 3)) * scale * 2) / 2);
            placed->push_back(PlaceLinearSymbol(page, e, angle, moduleWidth, cx, cy, cellW, cellH));
        }
    }
    return page;
}

}  // namespace fixtures
