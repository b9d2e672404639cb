#include "reader/RowScan.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/EngineAlloc.h"
#include "linear/LinearTrack.h"

namespace {

// Failure points of the row scan (module 902000); each locator's own
// points stand in its row of the locator table.
enum : uint32_t {
    kPointSpeckRowNoMemory = 73,
    kPointSpeckRunsNoMemory = 75,
    kPointBarCandidates = 77,
    kPointTracksNoMemory = 87,
    kPointContext = 105,
    kPointScanNoMemory = 107,
    kPointRows = 109,
    kPointLinearTracks = 175,
};

void RecordReader(uint32_t category, uint32_t point)
{
    PushErrorHistory(category, ERRMOD_READER, point);
}

// A locator's step answers in its own codes (0 when done); the scan passes
// a failing code up as it is.
ScanStep LocatorStep(int code) { return static_cast<ScanStep>(code); }

}  // namespace

// ---------------------------------------------------------------------------
// Speck removal

namespace {

// The cells of a 3 x 3 window as bits: column i of row j is bit 3 j + i.
constexpr uint32_t kWindowCells = 0x1FF;
constexpr uint32_t kWindowColumn0 = 0x49;   // bits 0, 3, 6
constexpr uint32_t kWindowColumn2 = 0x124;  // bits 2, 5, 8

constexpr uint32_t WindowCell(int i, int j) { return 1u << (3 * j + i); }

// The cells of `mask` that steps to the four neighbours within `mask` reach
// from the cells of `seed`.
constexpr uint32_t FloodWindow(uint32_t mask, uint32_t seed)
{
    uint32_t reached = seed & mask;
    for (;;) {
        const uint32_t next = (reached | ((reached << 1) & ~kWindowColumn0) | ((reached >> 1) & ~kWindowColumn2) |
                               (reached << 3) | (reached >> 3)) &
                              mask & kWindowCells;
        if (next == reached)
            return reached;
        reached = next;
    }
}

// FloodWindow for every window content and every seed in the top row: the
// speck test asks it for each short run of a noisy page, where walking the
// window cell by cell cost more than the rest of the speck removal.
struct WindowFloodTable {
    uint16_t reached[512][8];
    constexpr WindowFloodTable() : reached()
    {
        for (uint32_t mask = 0; mask < 512; ++mask)
            for (uint32_t seed = 0; seed < 8; ++seed)
                reached[mask][seed] = static_cast<uint16_t>(FloodWindow(mask, seed));
    }
};
constexpr WindowFloodTable kWindowFlood;

// Whether the 3 x 3 window at (wx, wy) encloses the run [x, x + len) of row
// wy: the pixels of colour c reached from the run (a lone pixel at a side
// column also seeds the opposite one) touch no pixel of colour c just
// outside the window's left, bottom and right sides.
bool WindowEncloses(const ImageBuffer* pImage, int32_t wx, int32_t wy, int32_t x, int32_t len,
                    uint8_t c)
{
    const size_t W = static_cast<size_t>(pImage->stride);
    const uint8_t* p = pImage->pixels + static_cast<size_t>(wy) * W + wx;
    uint32_t mask = 0;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            mask |= (p[j * W + i] == c ? 1u : 0u) << (3 * j + i);
    uint32_t seed = 0;
    for (int32_t k = 0; k < len; ++k) {
        const int32_t col = x + k - wx;
        if (col >= 0 && col <= 2)
            seed |= 1u << col;
    }
    if (len == 1) {
        const int32_t col = x - wx;
        if (col == 0)
            seed |= 4u;
        else if (col == 2)
            seed |= 1u;
    }
    uint32_t leak = 0;
    for (int j = 1; j <= 2; ++j) {
        leak |= p[j * W - 1] == c ? WindowCell(0, j) : 0u;
        leak |= p[j * W + 3] == c ? WindowCell(2, j) : 0u;
    }
    for (int i = 0; i < 3; ++i)
        leak |= p[3 * W + i] == c ? WindowCell(i, 2) : 0u;
    return (kWindowFlood.reached[mask][seed] & leak) == 0;
}

}  // namespace

// The label of a pixel of colour c in the row above follows from that row
// once it is done: a kept run still has colour c, a speck run was inverted,
// and pixels of the other colour have no label. So only the specks of the
// row above are marked (speckAbove), and a row's runs are walked without
// being stored.
ScanStep RemoveSpecks(ImageBuffer* pImage, int nPolarity)
{
    const int32_t W = pImage->width, H = pImage->height;
    if (W <= 0 || H <= 0)
        return SCAN_OK;
    const bool bDarkSpecks = nPolarity != 0;
    const uint8_t c = bDarkSpecks ? 1 : 0;
    EngineBuffer<uint8_t> speckAbove = CallocEngineBuffer<uint8_t>(static_cast<size_t>(W));
    if (!speckAbove) {
        RecordReader(ERRCAT_NO_MEMORY, kPointSpeckRowNoMemory);
        return SCAN_NO_MEMORY;
    }
    // Speck runs {x, length} of the row above and of the current row, and
    // the runs of the current row.
    EngineBuffer<int32_t> specks = AllocEngineBuffer<int32_t>(3 * (static_cast<size_t>(W) + 1));
    if (!specks) {
        RecordReader(ERRCAT_NO_MEMORY, kPointSpeckRunsNoMemory);
        return SCAN_NO_MEMORY;
    }
    int32_t* above = specks.get();
    int32_t* current = specks.get() + W + 1;
    int32_t* runs = specks.get() + 2 * (static_cast<size_t>(W) + 1);
    int32_t nAbove = 0;
    const uint8_t* rowAbove = nullptr;
    for (int32_t y = 0; y < H; ++y) {
        uint8_t* row = pImage->pixels + static_cast<size_t>(y) * pImage->stride;
        int32_t nCurrent = 0;
        // The runs are cut before any speck of the row is inverted: a speck
        // changes only pixels before the end of its own run, so every later
        // run ends where it did.
        int32_t nRuns = 0;
        RowRuns(row, W, &nRuns, runs);
        // Only the runs of the speck colour are looked at: the dark runs
        // stand at even indexes.
        const int32_t first = bDarkSpecks ? 0 : 1;
        int32_t x = first == 1 && nRuns > 0 ? runs[0] : 0;
        for (int32_t i = first; i < nRuns; x += i + 1 < nRuns ? runs[i + 1] : 0, i += 2) {
            const int32_t L = runs[i];
            const int32_t end = x + L;
            if (L >= 4 || L == 0) {
                x = end;
                continue;
            }
            bool bKeepAbove = false, bSpeckAbove = false;
            if (rowAbove) {
                for (int32_t k = 0; k < L; ++k) {
                    bKeepAbove |= (rowAbove[x + k] != 0) == bDarkSpecks;
                    bSpeckAbove |= speckAbove[x + k] != 0;
                }
            }
            bool bSpeck = false;
            if (!bKeepAbove) {
                if (bSpeckAbove) {
                    bSpeck = true;
                } else {
                    for (int32_t d = L - 3; d <= 0; ++d) {
                        const int32_t wx = x + d;
                        if (wx < 1 || y < 1 || wx + 3 > W - 1 || y + 3 > H - 1)
                            continue;
                        if (WindowEncloses(pImage, wx, y, x, L, c)) {
                            bSpeck = true;
                            break;
                        }
                    }
                }
            }
            if (bSpeck) {
                for (int32_t k = 0; k < L; ++k)
                    row[x + k] = static_cast<uint8_t>(1 - row[x + k]);
                current[nCurrent++] = x;
                current[nCurrent++] = L;
            }
            x = end;
        }
        for (int32_t i = 0; i < nAbove; i += 2)
            std::memset(speckAbove.get() + above[i], 0, static_cast<size_t>(above[i + 1]));
        for (int32_t i = 0; i < nCurrent; i += 2)
            std::memset(speckAbove.get() + current[i], 1, static_cast<size_t>(current[i + 1]));
        int32_t* t = above;
        above = current;
        current = t;
        nAbove = nCurrent;
        rowAbove = row;
    }
    return SCAN_OK;
}

// ---------------------------------------------------------------------------
// Context

ScanStep InitScanContext(ScanContext* pContext, ImageBuffer* pImage, const ScanConfig* pConfig,
                         int32_t nRowStep, BarcodeResultList* pResults)
{
    std::memset(pContext, 0, sizeof(*pContext));
    pContext->image = pImage;
    pContext->matrixImage = pImage;
    pContext->config = *pConfig;
    pContext->rowStep = nRowStep;
    pContext->results = pResults;
    const int32_t W = pImage->width > 0 ? pImage->width : 1;
    const ScanConfig& c = pContext->config;
    if (c.linear || c.qr) {
        if (!AllocTracks(&pContext->barTracks, W, true) || !AllocTracks(&pContext->newBars, W, false)) {
            RecordReader(ERRCAT_NO_MEMORY, kPointTracksNoMemory);
            FreeScanContext(pContext);
            return SCAN_NO_MEMORY;
        }
    }
    for (int i = 0; i < SCAN_LOCATOR_COUNT; ++i) {
        const ScanLocator& loc = g_ScanLocators[i];
        if (!(c.*loc.pSwitch) || !loc.pfnInit)
            continue;
        const ScanStep rc = LocatorStep(loc.pfnInit(pContext));
        if (rc != SCAN_OK) {
            FreeScanContext(pContext);
            return rc;
        }
    }
    return SCAN_OK;
}

void FreeScanContext(ScanContext* pContext)
{
    for (int i = 0; i < SCAN_LOCATOR_COUNT; ++i) {
        if (pContext->locatorState[i] && g_ScanLocators[i].pfnFree)
            g_ScanLocators[i].pfnFree(pContext);
        pContext->locatorState[i] = nullptr;
    }
    FreeTracks(&pContext->barTracks);
    FreeTracks(&pContext->newBars);
    for (int32_t i = 0; i < pContext->coverCount; ++i)
        FreeCover(&pContext->covers[i]);
    pContext->coverCount = 0;
}

// ---------------------------------------------------------------------------
// Tracking

ScanStep FindBarCandidates(ScanContext* pContext, const int32_t* pRuns, int32_t nRuns, int32_t y)
{
    BarTrackList* pTracks = &pContext->barTracks;
    BarTrackList* pNew = &pContext->newBars;
    const int32_t step = pContext->rowStep > 0 ? pContext->rowStep : 1;
    const int32_t limit = 15 / step;
    for (int32_t i = 0; i < pTracks->count; ++i)
        pTracks->items[i].matched = 0;
    pNew->count = 0;

    static const int32_t kFinder[5] = {1, 1, 3, 1, 1};
    int32_t x = 0;
    for (int32_t i = 0; i < nRuns; ++i) {
        if ((i & 1) == 0 && i < nRuns - 5) {
            const int32_t* r = pRuns + i;
            int32_t m = r[0], mx = r[0];
            for (int k = 1; k < 5; ++k) {
                if (r[k] < m) m = r[k];
                if (r[k] > mx) mx = r[k];
            }
            const bool bBar = m > 0 && m != r[2] && mx <= 4 * m && r[2] >= 2 * m;
            const bool bFinder = pContext->config.qr && PatternVariance(r, 5, kFinder, 7, 512) < 500;
            if ((bBar || bFinder) && pNew->count < pNew->capacity) {
                BarTrack& c = pNew->items[pNew->count++];
                std::memset(&c, 0, sizeof(c));
                c.x = x + r[0] + r[1];
                c.width = r[2];
                c.centreX = c.x + r[2] / 2;
                c.firstY = y;
                c.rows = 1;
                c.matched = 1;
                c.finderHits = bFinder ? 1 : 0;
                c.finderRows = bFinder ? 1 : 0;
                c.tag = TRACK_TAG_BAR;
            }
        }
        x += pRuns[i];
    }
    MergeBarCandidates(pTracks, pNew, 5, step);
    if (pContext->config.linear) {
        const ScanStep rc = DecodeLinearTracks(pContext, pTracks, pContext->results);
        if (rc != SCAN_OK) {
            RecordReader(ERRCAT_PASSED_UP, kPointLinearTracks);
            return rc;
        }
    }
    for (const ScanLocator& loc : g_ScanLocators) {
        if (!(pContext->config.*loc.pSwitch) || !loc.pfnBarTracks)
            continue;
        const ScanStep rc = LocatorStep(loc.pfnBarTracks(pContext, pTracks));
        if (rc != SCAN_OK) {
            RecordReader(ERRCAT_PASSED_UP, loc.nBarTracksPoint);
            return rc;
        }
    }
    AgeBarTracks(pTracks, limit);
    MarkTracksUnderSymbols(pTracks, pContext, 60);
    return SCAN_OK;
}

// ---------------------------------------------------------------------------

namespace {

// Frees a scan's state and the record that holds it. InitScanContext clears
// the record first and leaves it freeable when it fails.
struct ScanContextDeleter {
    void operator()(ScanContext* pContext) const
    {
        FreeScanContext(pContext);
        EngineFree(pContext);
    }
};

}  // namespace

ScanStep ScanRows(ImageBuffer* pImage, int32_t nRowStep, BarcodeResultList* pResults,
                  const ScanConfig* pConfig, ImageBuffer* pMatrixImage, const ImageBuffer* pTurnFrom,
                  int32_t nTurn, const ImageBuffer* pGrey, ScanReadState* pReadState)
{
    std::unique_ptr<ScanContext, ScanContextDeleter> context(
        static_cast<ScanContext*>(EngineAlloc(sizeof(ScanContext))));
    ScanContext* pContext = context.get();
    if (!pContext) {
        RecordReader(ERRCAT_NO_MEMORY, kPointScanNoMemory);
        return SCAN_NO_MEMORY;
    }
    if (nRowStep <= 0)
        nRowStep = 1;
    ScanStep rc = InitScanContext(pContext, pImage, pConfig, nRowStep, pResults);
    if (rc != SCAN_OK) {
        RecordReader(ERRCAT_PASSED_UP, kPointContext);
        return rc;
    }
    if (pMatrixImage) {
        pContext->matrixImage = pMatrixImage;
        pContext->matrixSource = pTurnFrom;
        pContext->matrixTurn = nTurn;
    }
    pContext->greyImage = pGrey;
    pContext->greyTurn = nTurn;
    pContext->readState = pReadState;
    EngineBuffer<int32_t> buffer = AllocEngineBuffer<int32_t>(static_cast<size_t>(pImage->width + 1));
    int32_t* runs = buffer.get();
    if (!runs) {
        RecordReader(ERRCAT_NO_MEMORY, kPointScanNoMemory);
        return SCAN_NO_MEMORY;
    }
    const ScanConfig& c = pContext->config;
    for (int32_t y = 0; y < pImage->height && rc == SCAN_OK; y += nRowStep) {
        int32_t n = 0;
        RowRuns(pImage->pixels + static_cast<size_t>(y) * pImage->stride, pImage->width, &n, runs);
        if (c.linear || c.qr) {
            rc = FindBarCandidates(pContext, runs, n, y);
            if (rc != SCAN_OK) {
                RecordReader(ERRCAT_PASSED_UP, kPointBarCandidates);
                break;
            }
        }
        for (const ScanLocator& loc : g_ScanLocators) {
            if (!(c.*loc.pSwitch) || !loc.pfnRow)
                continue;
            rc = LocatorStep(loc.pfnRow(pContext, runs, n, y, pResults));
            if (rc != SCAN_OK) {
                RecordReader(ERRCAT_PASSED_UP, loc.nRowPoint);
                break;
            }
        }
        if (rc != SCAN_OK)
            break;
        // Covers the scan has passed retire.
        int32_t out = 0;
        for (int32_t k = 0; k < pContext->coverCount; ++k) {
            if (pContext->covers[k].bottom <= y)
                FreeCover(&pContext->covers[k]);
            else
                pContext->covers[out++] = pContext->covers[k];
        }
        pContext->coverCount = out;
    }
    if (rc != SCAN_OK) {
        RecordReader(ERRCAT_PASSED_UP, kPointRows);
    } else {
        for (const ScanLocator& loc : g_ScanLocators) {
            if (!(c.*loc.pSwitch) || !loc.pfnAfter)
                continue;
            rc = LocatorStep(loc.pfnAfter(pContext, pResults));
            if (rc != SCAN_OK) {
                RecordReader(ERRCAT_PASSED_UP, loc.nAfterPoint);
                break;
            }
        }
    }
    return rc;
}
