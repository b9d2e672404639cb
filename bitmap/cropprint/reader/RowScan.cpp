#include "reader/RowScan.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/EngineAlloc.h"
#include "linear/LinearDecoders.h"
#include "linear/LinearTrack.h"

namespace {

void RecordReader(uint32_t category, uint32_t point)
{
    PushErrorHistory(category, ERRMOD_READER, point);
}

}  // namespace

bool AllocTracks(BarTrackList* pList, int32_t nCapacity)
{
    pList->count = 0;
    pList->capacity = nCapacity;
    pList->items = static_cast<BarTrack*>(EngineAlloc(sizeof(BarTrack) * static_cast<size_t>(nCapacity)));
    return pList->items != nullptr;
}

void FreeTracks(BarTrackList* pList)
{
    EngineFree(pList->items);
    pList->items = nullptr;
    pList->count = 0;
    pList->capacity = 0;
}

bool AllocTrackPair(BarTrackList* pTracks, BarTrackList* pCandidates, const ImageBuffer* pImage)
{
    const int32_t W = pImage->width > 0 ? pImage->width : 1;
    if (AllocTracks(pTracks, W) && AllocTracks(pCandidates, W))
        return true;
    FreeTrackPair(pTracks, pCandidates);
    return false;
}

void FreeTrackPair(BarTrackList* pTracks, BarTrackList* pCandidates)
{
    FreeTracks(pTracks);
    FreeTracks(pCandidates);
}

// ---------------------------------------------------------------------------

namespace {

// First index from x on (below n) whose pixel is not of the run's colour
// (dark: non-zero); n when the run reaches the row's end. Long runs are
// passed over 16 pixels at a time.
inline int32_t RunEnd(const uint8_t* pRow, int32_t x, int32_t n, bool bDark)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; x + 16 <= n; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pRow + x));
        uint32_t zeros = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
        const uint32_t ends = bDark ? zeros : (~zeros & 0xFFFFu);
        if (ends != 0)
            return x + __builtin_ctz(ends);
    }
#endif
    while (x < n && (pRow[x] != 0) == bDark)
        ++x;
    return x;
}

}  // namespace

void RowRuns(const uint8_t* pRow, int32_t nWidth, int32_t* pnCount, int32_t* pRuns)
{
    if (nWidth <= 0) {
        *pnCount = 0;
        return;
    }
    int32_t n = 0;
    bool bDark = true;   // the first run counts as dark
    if (pRow[0] == 0) {
        pRuns[n++] = 0;
        bDark = false;
    }
    for (int32_t x = 0; x < nWidth; bDark = !bDark) {
        const int32_t end = RunEnd(pRow, x, nWidth, bDark);
        pRuns[n++] = end - x;
        x = end;
    }
    *pnCount = n;
}

bool VerticalRunPattern(const ImageBuffer* pImage, int32_t* pCounters, int32_t x, int32_t y, int n,
                        int nEqualLimit)
{
    for (int i = 0; i < n; ++i)
        pCounters[i] = 0;
    if (!pImage || x < 0 || x >= pImage->width || y < 0 || y >= pImage->height || n <= 0)
        return true;
    const int32_t W = pImage->stride, H = pImage->height;
    // A run of R pixels among runs adding up to s deviates from a share of
    // u = 256 s / n (rounded down) by at least 256 R - u, and the other runs
    // together by at least (n - 1) u - 256 (s - R), so the deviation is at
    // least 512 R - 512 s / n - (n - 2). The walks count at most H pixels, so
    // with 512 n R >= (512 + limit) H + n (n - 2) the variance (deviation *
    // n / s) reaches the limit whatever the other runs are.
    int64_t longest = INT64_MAX;
    if (nEqualLimit > 0) {
        const int64_t bound = (512 + static_cast<int64_t>(nEqualLimit)) * H + static_cast<int64_t>(n) * (n - 2);
        longest = (bound + 512 * n - 1) / (512 * n);
    }
    auto px = [&](int32_t row) { return pImage->pixels[static_cast<size_t>(row) * W + x] ? 1 : 0; };
    const int mid = n / 2;
    // Downward from the point: the point's run, then the runs below.
    int c = mid;
    int v = px(y);
    for (int32_t row = y; row < H && c < n; ++row) {
        int p = px(row);
        if (p != v) {
            ++c;
            v = p;
            if (c >= n)
                break;
        }
        if (++pCounters[c] >= longest)
            return false;
    }
    // Upward: the rest of the point's run, then the runs above.
    c = mid;
    v = px(y);
    for (int32_t row = y - 1; row >= 0 && c >= 0; --row) {
        int p = px(row);
        if (p != v) {
            --c;
            v = p;
            if (c < 0)
                break;
        }
        if (++pCounters[c] >= longest)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Speck removal

namespace {

// Whether the 3 x 3 window at (wx, wy) encloses the run [x, x + len) of row wy.
bool WindowEncloses(const ImageBuffer* pImage, int32_t wx, int32_t wy, int32_t x, int32_t len,
                    uint8_t c)
{
    const int32_t W = pImage->stride;
    const uint8_t* p = pImage->pixels;
    auto at = [&](int32_t px, int32_t py) { return p[static_cast<size_t>(py) * W + px]; };
    bool reached[3][3] = {};
    int stackX[9], stackY[9], sp = 0;
    auto push = [&](int i, int j) {
        if (i < 0 || i > 2 || j < 0 || j > 2 || reached[j][i])
            return;
        if (at(wx + i, wy + j) != c)
            return;
        reached[j][i] = true;
        stackX[sp] = i;
        stackY[sp] = j;
        ++sp;
    };
    for (int32_t k = 0; k < len; ++k)
        push(x + k - wx, 0);
    if (len == 1) {
        const int col = x - wx;
        if (col == 0)
            push(2, 0);
        else if (col == 2)
            push(0, 0);
    }
    while (sp > 0) {
        --sp;
        const int i = stackX[sp], j = stackY[sp];
        push(i - 1, j);
        push(i + 1, j);
        push(i, j - 1);
        push(i, j + 1);
    }
    // Reached pixels on the left, bottom and right sides must not touch
    // pixels of the same colour just outside the window.
    for (int j = 1; j <= 2; ++j) {
        if (reached[j][0] && at(wx - 1, wy + j) == c)
            return false;
        if (reached[j][2] && at(wx + 3, wy + j) == c)
            return false;
    }
    for (int i = 0; i <= 2; ++i)
        if (reached[2][i] && at(wx + i, wy + 3) == c)
            return false;
    return true;
}

}  // namespace

// The label of a pixel of colour c in the row above follows from that row
// once it is done: a kept run still has colour c, a speck run was inverted,
// and pixels of the other colour have no label. So only the specks of the
// row above are marked (speckAbove), and a row's runs are walked without
// being stored.
int RemoveSpecks(ImageBuffer* pImage, int nPolarity)
{
    const int32_t W = pImage->width, H = pImage->height;
    if (W <= 0 || H <= 0)
        return 0;
    const bool bDarkSpecks = nPolarity != 0;
    const uint8_t c = bDarkSpecks ? 1 : 0;
    uint8_t* speckAbove = static_cast<uint8_t*>(EngineCalloc(static_cast<size_t>(W), 1));
    if (!speckAbove) {
        RecordReader(ERRCAT_NO_MEMORY, 73);
        return 1;
    }
    // Speck runs {x, length} of the row above and of the current row.
    int32_t* specks = static_cast<int32_t*>(EngineAlloc(sizeof(int32_t) * 2 * (static_cast<size_t>(W) + 1)));
    if (!specks) {
        EngineFree(speckAbove);
        RecordReader(ERRCAT_NO_MEMORY, 75);
        return 1;
    }
    int32_t* above = specks;
    int32_t* current = specks + W + 1;
    int32_t nAbove = 0;
    const uint8_t* rowAbove = nullptr;
    for (int32_t y = 0; y < H; ++y) {
        uint8_t* row = pImage->pixels + static_cast<size_t>(y) * pImage->stride;
        int32_t nCurrent = 0;
        bool bDark = row[0] != 0;
        for (int32_t x = 0; x < W; bDark = !bDark) {
            const int32_t end = RunEnd(row, x, W, bDark);
            const int32_t L = end - x;
            if (bDark != bDarkSpecks || L >= 4) {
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
            std::memset(speckAbove + above[i], 0, static_cast<size_t>(above[i + 1]));
        for (int32_t i = 0; i < nCurrent; i += 2)
            std::memset(speckAbove + current[i], 1, static_cast<size_t>(current[i + 1]));
        int32_t* t = above;
        above = current;
        current = t;
        nAbove = nCurrent;
        rowAbove = row;
    }
    EngineFree(speckAbove);
    EngineFree(specks);
    return 0;
}

// ---------------------------------------------------------------------------
// Erasing symbols

int EraseSymbol(ImageBuffer* pImage, const BarLocation* pBox, double dAngle)
{
    const int32_t W = pImage->width, H = pImage->height;
    const double a = dAngle * 3.1415926535897 / 180.0;
    const double ca = std::cos(a), sa = std::sin(a);
    const int32_t w = pBox->width, h = pBox->height;
    const int32_t bx = pBox->x, by = pBox->y;
    uint8_t* p = pImage->pixels;
    const size_t stride = static_cast<size_t>(pImage->stride);
    // Point (u, v) of the box, u in steps of 2, clears two rows of three and
    // two pixels at (bx + (int)(u ca - v sa), by + (int)(v ca + u sa)).
    const int32_t u0 = -(w / 2), u1 = w - w / 2, v0 = -(h / 2), v1 = h - h / 2;
    auto clear = [&](double dx, double dy) {
        const int32_t px = bx + static_cast<int32_t>(dx);
        const int32_t py = by + static_cast<int32_t>(dy);
        if (px < 0 || py < 0 || px >= W - 2 || py > H - 2)
            return;
        uint8_t* q = p + static_cast<size_t>(py) * stride + px;
        q[0] = q[1] = q[2] = 0;
        q[stride] = q[stride + 1] = 0;
    };
    // Every point only clears pixels, so the order of the points does not
    // matter: the inner loop runs along the direction nearer to the rows,
    // which keeps its writes within a few rows of the image, over a block of
    // inner positions at a time whose products are worked out once.
    constexpr int32_t kBlock = 256;
    double first[kBlock], second[kBlock];
    if (std::fabs(ca) >= std::fabs(sa)) {
        for (int32_t ub = u0; ub <= u1; ub += 2 * kBlock) {
            int32_t n = 0;
            for (int32_t u = ub; u <= u1 && n < kBlock; u += 2, ++n) {
                first[n] = u * ca;
                second[n] = u * sa;
            }
            for (int32_t v = v0; v <= v1; ++v) {
                const double vs = v * sa, vc = v * ca;
                for (int32_t i = 0; i < n; ++i)
                    clear(first[i] - vs, vc + second[i]);
            }
        }
    } else {
        for (int32_t vb = v0; vb <= v1; vb += kBlock) {
            int32_t n = 0;
            for (int32_t v = vb; v <= v1 && n < kBlock; ++v, ++n) {
                first[n] = v * sa;
                second[n] = v * ca;
            }
            for (int32_t u = u0; u <= u1; u += 2) {
                const double uc = u * ca, us = u * sa;
                for (int32_t i = 0; i < n; ++i)
                    clear(uc - first[i], second[i] + us);
            }
        }
    }
    return 0;
}

int EraseScannedSymbol(ScanContext* pContext, const BarLocation* pBox, double dAngle)
{
    const int rc = EraseSymbol(pContext->image, pBox, dAngle);
    if (rc != 0 || pContext->matrixImage == pContext->image || pContext->matrixSource)
        return rc;
    return EraseSymbol(pContext->matrixImage, pBox, dAngle);
}

int EraseFoundSymbols(ImageBuffer* pImage, const BarcodeResultList* pResults, int32_t nFirst)
{
    for (int32_t i = nFirst > 0 ? nFirst : 0; i < pResults->count; ++i) {
        const BarcodeResult& r = pResults->items[i];
        // A symbol only located, not read (empty text), stays for the next
        // pass to read.
        if (r.text[0] == '\0')
            continue;
        int rc = EraseSymbol(pImage, &r.box, r.angle);
        if (rc != 0)
            return rc;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Context

int InitScanContext(ScanContext* pContext, ImageBuffer* pImage, const ScanConfig* pConfig,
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
        if (!AllocTracks(&pContext->barTracks, W) || !AllocTracks(&pContext->newBars, W)) {
            RecordReader(ERRCAT_NO_MEMORY, 87);
            FreeScanContext(pContext);
            return 1;
        }
    }
    for (int i = 0; i < SCAN_LOCATOR_COUNT; ++i) {
        const ScanLocator& loc = g_ScanLocators[i];
        if (!(c.*loc.pSwitch) || !loc.pfnInit)
            continue;
        int rc = loc.pfnInit(pContext);
        if (rc != 0) {
            FreeScanContext(pContext);
            return rc;
        }
    }
    return 0;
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

void FreeCover(SymbolCover* pCover)
{
    EngineFree(pCover->y);
    pCover->y = nullptr;
    pCover->columnCount = 0;
}

void AddCover(ScanContext* pContext, SymbolCover* pCover)
{
    if (pContext->coverCount >= SCAN_COVER_CAPACITY) {
        FreeCover(pCover);
        return;
    }
    pContext->covers[pContext->coverCount++] = *pCover;
    pCover->y = nullptr;
}

// ---------------------------------------------------------------------------
// Tracking

void MergeBarCandidates(BarTrackList* pTracks, BarTrackList* pNew, int32_t nTolerance,
                        int32_t nRowStep)
{
    const int32_t nOld = pTracks->count;
    for (int32_t c = 0; c < pNew->count; ++c) {
        const BarTrack& cand = pNew->items[c];
        bool bTaken = false;
        for (int32_t t = 0; t < nOld; ++t) {
            BarTrack& tr = pTracks->items[t];
            if (tr.matched)
                continue;
            const int32_t shift = -static_cast<int32_t>(nRowStep * tr.slope);
            const int32_t c0 = cand.x + shift, c1 = cand.x + cand.width - 1 + shift;
            const int32_t t0 = tr.x, t1 = tr.x + tr.width - 1;
            if (t1 < c0 || c1 < t0)
                continue;
            if (std::abs(tr.width - cand.width) >= nTolerance)
                continue;
            const int32_t oldX = tr.x;
            tr.x = cand.x;
            tr.width = cand.width;
            tr.matched = 1;
            tr.rows += (tr.missed + 1) * nRowStep;
            if (tr.finderRows > 0)
                tr.finderRows += (tr.missed + 1) * nRowStep;
            else if (cand.finderHits > 0)
                tr.finderRows = 1;
            tr.missed = 0;
            tr.slope = nRowStep ? static_cast<double>(cand.x - oldX) / nRowStep : 0.0;
            tr.finderHits += cand.finderHits;
            tr.tag = cand.tag;
            bTaken = true;
            break;
        }
        if (!bTaken && pTracks->count < pTracks->capacity)
            pTracks->items[pTracks->count++] = cand;
    }
}

void AgeBarTracks(BarTrackList* pTracks, int32_t nLimit)
{
    int32_t out = 0;
    for (int32_t i = 0; i < pTracks->count; ++i) {
        BarTrack tr = pTracks->items[i];
        if (!tr.matched) {
            if (tr.rows < 6)
                continue;
            if (tr.missed == 0)
                tr.slope = static_cast<double>((tr.x + tr.width / 2 - tr.centreX) / tr.rows);
            if (tr.missed >= nLimit)
                continue;
            tr.x += static_cast<int32_t>(tr.slope);
            tr.missed = static_cast<uint8_t>(tr.missed + 1);
        }
        pTracks->items[out++] = tr;
    }
    pTracks->count = out;
}

void MarkTracksUnderSymbols(BarTrackList* pTracks, const ScanContext* pContext, int32_t nMargin)
{
    MarkUnderCovers(pTracks->items, pTracks->count, pContext, nMargin, TRACK_FLAG_DONE);
}

int FindBarCandidates(ScanContext* pContext, const int32_t* pRuns, int32_t nRuns, int32_t y)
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
        int rc = DecodeLinearTracks(pContext, pTracks, pContext->results);
        if (rc != 0) {
            RecordReader(ERRCAT_PASSED_UP, 175);
            return rc;
        }
    }
    for (const ScanLocator& loc : g_ScanLocators) {
        if (!(pContext->config.*loc.pSwitch) || !loc.pfnBarTracks)
            continue;
        int rc = loc.pfnBarTracks(pContext, pTracks);
        if (rc != 0) {
            RecordReader(ERRCAT_PASSED_UP, loc.nBarTracksPoint);
            return rc;
        }
    }
    AgeBarTracks(pTracks, limit);
    MarkTracksUnderSymbols(pTracks, pContext, 60);
    return 0;
}

// ---------------------------------------------------------------------------

ImageBuffer* SampledImage(ScanContext* pContext)
{
    if (pContext->matrixSource) {
        if (RotateImagePacked(pContext->matrixSource, pContext->matrixImage, pContext->matrixTurn) != 0)
            return nullptr;
        pContext->matrixSource = nullptr;
    }
    return pContext->matrixImage;
}

int ScanRows(ImageBuffer* pImage, int32_t nRowStep, BarcodeResultList* pResults,
             const ScanConfig* pConfig, ImageBuffer* pMatrixImage, const ImageBuffer* pTurnFrom, int32_t nTurn)
{
    ScanContext* pContext = static_cast<ScanContext*>(EngineAlloc(sizeof(ScanContext)));
    if (!pContext) {
        RecordReader(ERRCAT_NO_MEMORY, 107);
        return 1;
    }
    if (nRowStep <= 0)
        nRowStep = 1;
    int rc = InitScanContext(pContext, pImage, pConfig, nRowStep, pResults);
    if (rc != 0) {
        RecordReader(ERRCAT_PASSED_UP, 105);
        EngineFree(pContext);
        return rc;
    }
    if (pMatrixImage) {
        pContext->matrixImage = pMatrixImage;
        pContext->matrixSource = pTurnFrom;
        pContext->matrixTurn = nTurn;
    }
    int32_t* runs = static_cast<int32_t*>(EngineAlloc(sizeof(int32_t) * static_cast<size_t>(pImage->width + 1)));
    if (!runs) {
        RecordReader(ERRCAT_NO_MEMORY, 107);
        FreeScanContext(pContext);
        EngineFree(pContext);
        return 1;
    }
    const ScanConfig& c = pContext->config;
    for (int32_t y = 0; y < pImage->height && rc == 0; y += nRowStep) {
        int32_t n = 0;
        RowRuns(pImage->pixels + static_cast<size_t>(y) * pImage->stride, pImage->width, &n, runs);
        if (c.linear || c.qr) {
            rc = FindBarCandidates(pContext, runs, n, y);
            if (rc != 0) {
                RecordReader(ERRCAT_PASSED_UP, 77);
                break;
            }
        }
        for (const ScanLocator& loc : g_ScanLocators) {
            if (!(c.*loc.pSwitch) || !loc.pfnRow)
                continue;
            rc = loc.pfnRow(pContext, runs, n, y, pResults);
            if (rc != 0) {
                RecordReader(ERRCAT_PASSED_UP, loc.nRowPoint);
                break;
            }
        }
        if (rc != 0)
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
    if (rc != 0) {
        RecordReader(ERRCAT_PASSED_UP, 109);
    } else {
        for (const ScanLocator& loc : g_ScanLocators) {
            if (!(c.*loc.pSwitch) || !loc.pfnAfter)
                continue;
            rc = loc.pfnAfter(pContext, pResults);
            if (rc != 0) {
                RecordReader(ERRCAT_PASSED_UP, loc.nAfterPoint);
                break;
            }
        }
    }
    EngineFree(runs);
    FreeScanContext(pContext);
    EngineFree(pContext);
    return rc;
}
