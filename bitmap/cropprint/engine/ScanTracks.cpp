#include "engine/ScanTracks.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/EngineAlloc.h"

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
// Runs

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
// Erasing symbols

ScanStep EraseSymbol(ImageBuffer* pImage, const BarLocation* pBox, double dAngle)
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
    return SCAN_OK;
}

ScanStep EraseScannedSymbol(ScanContext* pContext, const BarLocation* pBox, double dAngle)
{
    const ScanStep rc = EraseSymbol(pContext->image, pBox, dAngle);
    if (rc != SCAN_OK || pContext->matrixImage == pContext->image || pContext->matrixSource)
        return rc;
    return EraseSymbol(pContext->matrixImage, pBox, dAngle);
}

ScanStep EraseFoundSymbols(ImageBuffer* pImage, const BarcodeResultList* pResults, int32_t nFirst)
{
    for (int32_t i = nFirst > 0 ? nFirst : 0; i < pResults->count; ++i) {
        const BarcodeResult& r = pResults->items[i];
        const ScanStep rc = EraseSymbol(pImage, &r.box, r.angle);
        if (rc != SCAN_OK)
            return rc;
    }
    return SCAN_OK;
}

// ---------------------------------------------------------------------------
// Covers and tracking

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

ImageBuffer* SampledImage(ScanContext* pContext)
{
    if (pContext->matrixSource) {
        if (RotateImagePacked(pContext->matrixSource, pContext->matrixImage, pContext->matrixTurn) != 0)
            return nullptr;
        pContext->matrixSource = nullptr;
    }
    return pContext->matrixImage;
}

// ---------------------------------------------------------------------------
// Tracing a bar

namespace {

constexpr int kMaxTraceSamples = 100;

inline bool IsDark(const ImageBuffer* pImage, int32_t x, int32_t y)
{
    return pImage->pixels[static_cast<size_t>(y) * pImage->stride + x] != 0;
}

}  // namespace

ScanStep TraceBar(const BarTrack* pTrack, const ImageBuffer* pImage, double dTolerance, int32_t nGapLimit,
                  TracePoint* pA, TracePoint* pB)
{
    const int32_t W = pImage->width, H = pImage->height;
    const int32_t r0 = pTrack->firstY + pTrack->rows - 1;
    if (r0 < 0 || r0 >= H || W <= 0)
        return SCAN_FAILED;
    const int32_t w0 = pTrack->width;
    // A bar narrower than four pixels still allows one pixel of edge noise
    // (tilted and anti-aliased edges step by a pixel from row to row).
    int32_t tol = static_cast<int32_t>(w0 * dTolerance);
    if (tol < 1)
        tol = 1;
    int32_t ex0 = pTrack->x, ex1 = pTrack->x + w0;
    int32_t gaps = 0;
    double drift = 0.0;
    int32_t sk[kMaxTraceSamples], sx[kMaxTraceSamples];
    int ns = 0;

    // Follows the bar from r0 in one direction; returns the row at which the
    // trace ended.
    auto trace = [&](int dir) -> int32_t {
        int32_t k = 0;
        for (int32_t r = r0;; r += dir, k += dir) {
            if (r < 0 || r >= H)
                return r - dir;
            const int32_t a0 = ex0 < 0 ? 0 : ex0, a1 = ex1 > W ? W : ex1;
            int32_t px = -1;
            for (int32_t x = a0; x < a1; ++x)
                if (IsDark(pImage, x, r)) {
                    px = x;
                    break;
                }
            if (px >= 0) {
                int32_t rs = px, re = px + 1;
                while (rs > 0 && IsDark(pImage, rs - 1, r))
                    --rs;
                while (re < W && IsDark(pImage, re, r))
                    ++re;
                const int32_t len = re - rs;
                if (std::abs(len - w0) > tol)
                    return r - dir;
                ex0 = rs;
                ex1 = re;
                gaps = 0;
                if (ns < kMaxTraceSamples) {
                    sk[ns] = k;
                    sx[ns] = rs + len / 2 - pTrack->x;
                    ++ns;
                }
            } else {
                if (gaps == 0) {
                    const int32_t traced = dir < 0 ? pTrack->firstY - r : r - pTrack->firstY;
                    const double centre = (ex0 + ex1) / 2.0;
                    drift = traced ? (centre - pTrack->centreX) / traced : 0.0;
                }
                ++gaps;
                if (gaps > nGapLimit)
                    return r;
                const int32_t move = static_cast<int32_t>(std::lround(drift));
                ex0 += move;
                ex1 += move;
            }
            if (dir < 0 && r == 0)
                return r;
        }
    };
    trace(-1);
    // The downward trace starts again from the track's own run at r0: the
    // extent where the upward trace ended may have drifted onto a
    // neighbouring bar while it bridged the gap above the symbol.
    ex0 = pTrack->x;
    ex1 = pTrack->x + w0;
    gaps = 0;
    const int32_t downEnd = trace(+1);

    // Least-squares slope of the bar centre over the row offset.
    int32_t n = ns, sumK = 0, sumX = 0, sumKX = 0, sumKK = 0;
    for (int i = 0; i < ns; ++i) {
        sumK += sk[i];
        sumX += sx[i];
        sumKX += sk[i] * sx[i];
        sumKK += sk[i] * sk[i];
    }
    const double denom = static_cast<double>(n) * sumKK - static_cast<double>(sumK) * sumK;
    if (std::fabs(denom) < 1e-10)
        return SCAN_FAILED;
    const double slope = (static_cast<double>(n) * sumKX - static_cast<double>(sumK) * sumX) / denom;
    const int32_t cx = pTrack->x + pTrack->width / 2;
    auto lineX = [&](int32_t k) { return static_cast<int32_t>(k * slope) + cx; };

    int32_t light = 0;
    TracePoint a{lineX(0), r0};
    for (int32_t k = 0;; --k) {
        const int32_t row = r0 + k, x = lineX(k);
        if (row < 0 || x < 0 || x >= W)
            break;
        if (IsDark(pImage, x, row)) {
            a = {x, row};
            light = 0;
        } else if (++light > nGapLimit) {
            a = {lineX(k + nGapLimit + 1), row + nGapLimit + 1};
            break;
        }
    }
    int32_t by = downEnd - (nGapLimit + 1);
    if (by < r0)
        by = r0;
    TracePoint b{(ex0 + ex1) / 2, by};
    for (int32_t k = 0;; ++k) {
        const int32_t row = r0 + k, x = lineX(k);
        if (row >= H || x < 0 || x >= W)
            break;
        if (IsDark(pImage, x, row)) {
            b = {x, row};
            light = 0;
        } else if (++light > nGapLimit) {
            b = {lineX(k - nGapLimit - 1), row - nGapLimit - 1};
            break;
        }
    }
    *pA = a;
    *pB = b;
    return SCAN_OK;
}
