#include "engine/ScanTracks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/EngineAlloc.h"

bool AllocTracks(BarTrackList* pList, int32_t nCapacity, bool bStarts)
{
    pList->count = 0;
    pList->capacity = nCapacity;
    pList->items = static_cast<BarTrack*>(EngineAlloc(sizeof(BarTrack) * static_cast<size_t>(nCapacity)));
    pList->starts = pList->items && bStarts
                        ? static_cast<BarTrackStart*>(EngineAlloc(sizeof(BarTrackStart) * static_cast<size_t>(nCapacity)))
                        : nullptr;
    return pList->items != nullptr && (!bStarts || pList->starts != nullptr);
}

void FreeTracks(BarTrackList* pList)
{
    EngineFree(pList->items);
    EngineFree(pList->starts);
    pList->items = nullptr;
    pList->starts = nullptr;
    pList->count = 0;
    pList->capacity = 0;
}

bool AllocTrackPair(BarTrackList* pTracks, BarTrackList* pCandidates, const ImageBuffer* pImage)
{
    const int32_t W = pImage->width > 0 ? pImage->width : 1;
    if (AllocTracks(pTracks, W, true) && AllocTracks(pCandidates, W, false))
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

// A run ends wherever a pixel's colour differs from the one before it. The
// changes of 64 (then 16) pixels at a time are found as one bit mask (the light
// pixels' mask against itself moved by one pixel), and each set bit ends a
// run: rows of text change colour every few pixels, where walking pixel by
// pixel to each run's end costs a step per pixel.
void RowRuns(const uint8_t* pRow, int32_t nWidth, int32_t* pnCount, int32_t* pRuns)
{
    if (nWidth <= 0) {
        *pnCount = 0;
        return;
    }
    int32_t n = 0;
    if (pRow[0] == 0)
        pRuns[n++] = 0;   // the first run counts as dark
    int32_t runStart = 0;
    uint32_t lightBefore = pRow[0] == 0 ? 1u : 0u;   // whether pixel x - 1 is light
    int32_t x = 1;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const auto lightMask = [&](int32_t at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pRow + at));
        return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))));
    };
    // 64 pixels at a time, so that long runs of one colour cost little.
    for (; x + 64 <= nWidth; x += 64) {
        const uint64_t light = lightMask(x) | lightMask(x + 16) << 16 | lightMask(x + 32) << 32 | lightMask(x + 48) << 48;
        uint64_t changes = light ^ ((light << 1) | lightBefore);
        lightBefore = static_cast<uint32_t>(light >> 63);
        while (changes != 0) {
            const int32_t end = x + __builtin_ctzll(changes);
            pRuns[n++] = end - runStart;
            runStart = end;
            changes &= changes - 1;
        }
    }
    for (; x + 16 <= nWidth; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pRow + x));
        const uint32_t light = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
        uint32_t changes = light ^ (((light << 1) | lightBefore) & 0xFFFFu);
        lightBefore = light >> 15;
        while (changes != 0) {
            const int32_t end = x + __builtin_ctz(changes);
            pRuns[n++] = end - runStart;
            runStart = end;
            changes &= changes - 1;
        }
    }
#endif
    for (; x < nWidth; ++x) {
        const uint32_t light = pRow[x] == 0 ? 1u : 0u;
        if (light != lightBefore) {
            pRuns[n++] = x - runStart;
            runStart = x;
        }
        lightBefore = light;
    }
    pRuns[n++] = nWidth - runStart;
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

bool InsideResultBox(const BarcodeResult& sym, double x, double y, double dMargin)
{
    const double th = sym.angle * 3.1415926535897 / 180.0;
    const double dx = x - sym.box.x, dy = y - sym.box.y;
    const double along = dx * std::cos(th) + dy * std::sin(th);
    const double across = -dx * std::sin(th) + dy * std::cos(th);
    return std::fabs(along) * 2 <= sym.box.width + 2 * dMargin && std::fabs(across) * 2 <= sym.box.height + 2 * dMargin;
}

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
        // A symbol only located, not read (empty text), stays for the next
        // pass to read.
        if (r.text[0] == '\0')
            continue;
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

namespace {

// How far a track's run is expected to move over one row step.
int32_t TrackShift(const BarTrack& tr, int32_t nRowStep)
{
    return -static_cast<int32_t>(nRowStep * tr.slope);
}

// Whether the candidate may join the track.
bool CandidateJoins(const BarTrack& tr, const BarTrack& cand, int32_t nTolerance, int32_t nRowStep)
{
    if (tr.matched)
        return false;
    const int32_t shift = TrackShift(tr, nRowStep);
    const int32_t c0 = cand.x + shift, c1 = cand.x + cand.width - 1 + shift;
    const int32_t t0 = tr.x, t1 = tr.x + tr.width - 1;
    if (t1 < c0 || c1 < t0)
        return false;
    return std::abs(tr.width - cand.width) < nTolerance;
}

}  // namespace

void MergeBarCandidates(BarTrackList* pTracks, BarTrackList* pNew, int32_t nTolerance,
                        int32_t nRowStep)
{
    const int32_t nOld = pTracks->count;
    // A row of scanned text gives a hundred candidates and as many tracks,
    // and trying every pair cost more than finding them. The unmatched
    // tracks are sorted by where their runs start, moved back by their
    // slope, so that a candidate tries only those that can reach it: a track
    // of width w starting there overlaps the candidate [x, x + cw) only when
    // its start lies in [x - w + 1, x + cw - 1], and may join it only when w
    // is below cw + nTolerance. A track's slope changes only when it is
    // matched, after which no candidate joins it, so the order holds for the
    // whole merge. Among the tracks found the first in the list is taken,
    // as the plain walk through the list would take it.
    BarTrackStart* starts = pTracks->starts;
    int32_t nStarts = 0;
    int64_t widest = 0;
    if (starts && pNew->count > 0) {
        for (int32_t t = 0; t < nOld; ++t) {
            const BarTrack& tr = pTracks->items[t];
            if (tr.matched)
                continue;
            starts[nStarts++] = BarTrackStart{static_cast<int64_t>(tr.x) - TrackShift(tr, nRowStep), t};
            if (tr.width > widest)
                widest = tr.width;
        }
        std::sort(starts, starts + nStarts, [](const BarTrackStart& a, const BarTrackStart& b) {
            return a.start < b.start || (a.start == b.start && a.index < b.index);
        });
    }
    for (int32_t c = 0; c < pNew->count; ++c) {
        const BarTrack& cand = pNew->items[c];
        int32_t found = -1;
        if (starts) {
            const int64_t reach = std::min<int64_t>(widest, static_cast<int64_t>(cand.width) + nTolerance - 1);
            const int64_t lo = static_cast<int64_t>(cand.x) + 1 - reach;
            const int64_t hi = static_cast<int64_t>(cand.x) + cand.width - 1;
            const BarTrackStart* it = std::lower_bound(
                starts, starts + nStarts, lo, [](const BarTrackStart& a, int64_t v) { return a.start < v; });
            for (; it < starts + nStarts && it->start <= hi; ++it)
                if ((found < 0 || it->index < found) &&
                    CandidateJoins(pTracks->items[it->index], cand, nTolerance, nRowStep))
                    found = it->index;
        } else {
            for (int32_t t = 0; t < nOld && found < 0; ++t)
                if (CandidateJoins(pTracks->items[t], cand, nTolerance, nRowStep))
                    found = t;
        }
        if (found >= 0) {
            BarTrack& tr = pTracks->items[found];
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
        } else if (pTracks->count < pTracks->capacity) {
            pTracks->items[pTracks->count++] = cand;
        }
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

// A bar being traced: the track it starts from, the extent of its run on the
// row last traced, the gap it is bridging and the centres sampled so far.
struct BarTrace {
    const BarTrack* track;
    const ImageBuffer* image;
    int32_t r0;          // the track's last row, where both traces start
    int32_t w0;          // the track's run width
    int32_t tol;         // how far a run's width may differ from w0
    int32_t gapLimit;
    int32_t ex0, ex1;
    int32_t gaps;
    double drift;        // centre movement per row while bridging a gap
    int32_t sk[kMaxTraceSamples], sx[kMaxTraceSamples];   // row offset and centre of each sample
    int ns;
};

// Follows the bar from r0 in one direction; returns the row at which the
// trace ended.
int32_t FollowBar(BarTrace& t, int dir)
{
    const ImageBuffer* pImage = t.image;
    const int32_t W = pImage->width, H = pImage->height;
    int32_t k = 0;
    for (int32_t r = t.r0;; r += dir, k += dir) {
        if (r < 0 || r >= H)
            return r - dir;
        const int32_t a0 = t.ex0 < 0 ? 0 : t.ex0, a1 = t.ex1 > W ? W : t.ex1;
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
            if (std::abs(len - t.w0) > t.tol)
                return r - dir;
            t.ex0 = rs;
            t.ex1 = re;
            t.gaps = 0;
            if (t.ns < kMaxTraceSamples) {
                t.sk[t.ns] = k;
                t.sx[t.ns] = rs + len / 2 - t.track->x;
                ++t.ns;
            }
        } else {
            if (t.gaps == 0) {
                const int32_t traced = dir < 0 ? t.track->firstY - r : r - t.track->firstY;
                const double centre = (t.ex0 + t.ex1) / 2.0;
                t.drift = traced ? (centre - t.track->centreX) / traced : 0.0;
            }
            ++t.gaps;
            if (t.gaps > t.gapLimit)
                return r;
            const int32_t move = static_cast<int32_t>(std::lround(t.drift));
            t.ex0 += move;
            t.ex1 += move;
        }
        if (dir < 0 && r == 0)
            return r;
    }
}

// Least-squares slope of the bar centre over the row offset; false when the
// samples fit no slope.
bool FitCentreSlope(const BarTrace& t, double* pdSlope)
{
    int32_t n = t.ns, sumK = 0, sumX = 0, sumKX = 0, sumKK = 0;
    for (int i = 0; i < t.ns; ++i) {
        sumK += t.sk[i];
        sumX += t.sx[i];
        sumKX += t.sk[i] * t.sx[i];
        sumKK += t.sk[i] * t.sk[i];
    }
    const double denom = static_cast<double>(n) * sumKK - static_cast<double>(sumK) * sumK;
    if (std::fabs(denom) < 1e-10)
        return false;
    *pdSlope = (static_cast<double>(n) * sumKX - static_cast<double>(sumK) * sumX) / denom;
    return true;
}

// The fitted centre line: its column at a row offset from r0.
struct CentreLine {
    double slope;
    int32_t cx;
    int32_t At(int32_t k) const { return static_cast<int32_t>(k * slope) + cx; }
};

// Walks the centre line from r0 one way (dir -1 up, +1 down) while it stays
// on the image: the last dark pixel met is the end; more than nGapLimit light
// pixels in a row end the walk nGapLimit + 1 rows back. *pnLight counts the
// light pixels and carries over from one walk to the next.
TracePoint WalkCentreLine(const ImageBuffer* pImage, const CentreLine& line, int32_t r0, int dir, int32_t nGapLimit,
                          TracePoint end, int32_t* pnLight)
{
    const int32_t W = pImage->width, H = pImage->height;
    for (int32_t k = 0;; k += dir) {
        const int32_t row = r0 + k, x = line.At(k);
        if (row < 0 || row >= H || x < 0 || x >= W)
            break;
        if (IsDark(pImage, x, row)) {
            end = {x, row};
            *pnLight = 0;
        } else if (++*pnLight > nGapLimit) {
            end = {line.At(k - dir * (nGapLimit + 1)), row - dir * (nGapLimit + 1)};
            break;
        }
    }
    return end;
}

}  // namespace

ScanStep TraceBar(const BarTrack* pTrack, const ImageBuffer* pImage, double dTolerance, int32_t nGapLimit,
                  TracePoint* pA, TracePoint* pB)
{
    const int32_t W = pImage->width, H = pImage->height;
    const int32_t r0 = pTrack->firstY + pTrack->rows - 1;
    if (r0 < 0 || r0 >= H || W <= 0)
        return SCAN_FAILED;
    BarTrace t;
    t.track = pTrack;
    t.image = pImage;
    t.r0 = r0;
    t.w0 = pTrack->width;
    // A bar narrower than four pixels still allows one pixel of edge noise
    // (tilted and anti-aliased edges step by a pixel from row to row).
    t.tol = static_cast<int32_t>(t.w0 * dTolerance);
    if (t.tol < 1)
        t.tol = 1;
    t.gapLimit = nGapLimit;
    t.ex0 = pTrack->x;
    t.ex1 = pTrack->x + t.w0;
    t.gaps = 0;
    t.drift = 0.0;
    t.ns = 0;
    FollowBar(t, -1);
    // The downward trace starts again from the track's own run at r0: the
    // extent where the upward trace ended may have drifted onto a
    // neighbouring bar while it bridged the gap above the symbol.
    t.ex0 = pTrack->x;
    t.ex1 = pTrack->x + t.w0;
    t.gaps = 0;
    const int32_t downEnd = FollowBar(t, +1);

    double slope = 0.0;
    if (!FitCentreSlope(t, &slope))
        return SCAN_FAILED;
    const CentreLine line{slope, pTrack->x + pTrack->width / 2};
    int32_t light = 0;
    *pA = WalkCentreLine(pImage, line, r0, -1, nGapLimit, TracePoint{line.At(0), r0}, &light);
    int32_t by = downEnd - (nGapLimit + 1);
    if (by < r0)
        by = r0;
    *pB = WalkCentreLine(pImage, line, r0, +1, nGapLimit, TracePoint{(t.ex0 + t.ex1) / 2, by}, &light);
    return SCAN_OK;
}
