#include "maxicode/MaxiCodeLocator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/EngineAlloc.h"

namespace {

enum : uint32_t {
    kPtInit = 97,
    kPtConfirm = 213,
    kPtFinderListFull = 215,
    kPtReportOutside = 219,
    kPtBox = 221,
    kPtAngle = 223,
    kPtProfiles = 225,
    kPtColumnsEmpty = 227,
    kPtRowsEmpty = 229,
    kPtColumnsRetry = 231,
    kPtRowsRetry = 233,
    kPtColumnProfile = 235,
    kPtRowProfile = 237,
    kPtCentreOutside = 239,
    kPtCentreOutsideWindow = 241,
    kPtWindowTooSmall = 243,
    kPtWindowCopy = 245,
    kPtContourSet = 247,
    kPtContourMap = 249,
    kPtPadded = 251,
    kPtPadFailed = 253,
    kPtNoFifthChange = 255,
    kPtTraceFailed = 257,
    kPtFillFailed = 259,
};

const int32_t kEqual11[11] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
constexpr double kSin60 = 0.8660254037844386;

// Eight times the ink spread (negative: erosion) that 11 runs across a
// bull's-eye show: each inner dark run exceeds its light neighbour by twice
// the spread, over four pairs.
int32_t RingSpreadTimes8(const int32_t* pRuns)
{
    return (pRuns[2] + pRuns[4] + pRuns[6] + pRuns[8]) - (pRuns[1] + pRuns[3] + pRuns[7] + pRuns[9]);
}

// PatternVariance of 11 runs against eleven equal widths (largest single
// deviation 512), given the runs' sum: the row scan slides its window of 11
// runs two at a time and keeps that sum as it goes.
int EqualVariance11(const int32_t* pRuns, int64_t s)
{
    if (s < 11)
        return 65536;
    const int64_t u = s * 256 / 11;
    const int64_t limit = 2 * u;
#if defined(__SSE2__)
    // Four runs at a time in 32 bits: with the runs' sum below 2^20 every
    // deviation stays below 2^28 and their total below 2^30, so the sums
    // are the same as in 64 bits.
    if (s < (int64_t(1) << 20)) {
        const __m128i U = _mm_set1_epi32(static_cast<int32_t>(u));
        const __m128i L = _mm_set1_epi32(static_cast<int32_t>(limit));
        const auto deviation = [&](__m128i r) {
            const __m128i x = _mm_sub_epi32(_mm_slli_epi32(r, 8), U);
            const __m128i sign = _mm_srai_epi32(x, 31);
            return _mm_sub_epi32(_mm_xor_si128(x, sign), sign);
        };
        const __m128i a = deviation(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pRuns)));
        const __m128i b = deviation(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pRuns + 4)));
        // The fourth lane of the last group holds no run.
        const __m128i c = _mm_and_si128(deviation(_mm_setr_epi32(pRuns[8], pRuns[9], pRuns[10], 0)),
                                        _mm_setr_epi32(-1, -1, -1, 0));
        const __m128i over =
            _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi32(a, L), _mm_cmpgt_epi32(b, L)), _mm_cmpgt_epi32(c, L));
        if (_mm_movemask_epi8(over) != 0)
            return 65536;
        __m128i t = _mm_add_epi32(_mm_add_epi32(a, b), c);
        t = _mm_add_epi32(t, _mm_shuffle_epi32(t, _MM_SHUFFLE(1, 0, 3, 2)));
        t = _mm_add_epi32(t, _mm_shuffle_epi32(t, _MM_SHUFFLE(2, 3, 0, 1)));
        const int64_t total = _mm_cvtsi128_si32(t);
        return static_cast<int>(total * 11 / s);
    }
#endif
    int64_t total = 0;
    for (int i = 0; i < 11; ++i) {
        int64_t e = static_cast<int64_t>(pRuns[i]) * 256 - u;
        if (e < 0) e = -e;
        if (e > limit)
            return 65536;
        total += e;
    }
    return static_cast<int>(total * 11 / s);
}

int64_t Sum11(const int32_t* pRuns)
{
    int64_t s = 0;
    for (int i = 0; i < 11; ++i)
        s += pRuns[i];
    return s;
}

// Whether 11 runs across a bull's-eye (dark outer ring first, the light
// centre in the middle) come out below nLimit against equal widths. Runs that
// fail as they are are tested again with two distortions of real prints taken
// back:
// - data hexagons that touch the outer ring lengthen its runs: each is cut to
//   the widest inner dark run;
// - ink spread widens every dark run and narrows every light one by one
//   amount, erosion does the reverse (a quarter of a hexagon of either is
//   enough for the equal-width test to refuse the rings): the amount,
//   measured on the two inner rings and the gaps beside them, is taken back
//   from every run.
bool BullseyeRunsMatch(const int32_t* pRuns, int64_t nSum, int nLimit)
{
    if (EqualVariance11(pRuns, nSum) < nLimit)
        return true;
    // Each inner ring and the gap beside it keep their sum under spread: four
    // such pitches of which the longest is half as long again as the shortest
    // are no bull's-eye. This cheap test turns away almost every window of a
    // page before the full one.
    const int32_t p1 = pRuns[1] + pRuns[2], p2 = pRuns[3] + pRuns[4], p3 = pRuns[6] + pRuns[7],
                  p4 = pRuns[8] + pRuns[9];
    if (3 * std::min({p1, p2, p3, p4}) <= 2 * std::max({p1, p2, p3, p4}))
        return false;
    for (int i = 0; i < 11; ++i)
        if (pRuns[i] <= 0)
            return false;
    const int32_t widest = std::max({pRuns[2], pRuns[4], pRuns[6], pRuns[8]});
    // Runs are taken eight times over so that the correction stays whole.
    const int32_t t = RingSpreadTimes8(pRuns);
    int32_t corrected[11];
    for (int i = 0; i < 11; ++i) {
        const int32_t run = i == 0 || i == 10 ? std::min(pRuns[i], widest) : pRuns[i];
        corrected[i] = 8 * run + ((i & 1) == 0 ? -t : t);
        if (corrected[i] <= 0)
            return false;
    }
    return PatternVariance(corrected, 11, kEqual11, 11, 512) < nLimit;
}

bool BullseyeRunsMatch(const int32_t* pRuns, int nLimit)
{
    return BullseyeRunsMatch(pRuns, Sum11(pRuns), nLimit);
}

void Record(uint32_t category, uint32_t point)
{
    PushErrorHistory(category, ERRMOD_READER, point);
}

MaxiCodeLocatorState* StateOf(ScanContext* pContext)
{
    return static_cast<MaxiCodeLocatorState*>(pContext->locatorState[SCAN_LOCATOR_MAXICODE]);
}

inline bool IsDark(const ImageBuffer* pImage, int32_t x, int32_t y)
{
    return pImage->pixels[static_cast<size_t>(y) * pImage->stride + x] != 0;
}

int32_t RoundHalfUp(double v)
{
    return static_cast<int32_t>(v + 0.5);
}

// Finder record of a track: the middle of the light centre in the track's
// column and the bull's-eye's height.
MaxiCodeFinder MaxiCodeCentre(const ImageBuffer* pImage, const BarTrack& tr, const int32_t* pVertical)
{
    const int32_t x = tr.x;
    const int32_t last = std::min(tr.firstY + tr.rows - 1, pImage->height - 1);
    int32_t top = 0, bottom = 0;
    for (int32_t y = last; y >= 0; --y)
        if (IsDark(pImage, x, y)) {
            top = y;
            break;
        }
    for (int32_t y = last; y < pImage->height; ++y)
        if (IsDark(pImage, x, y)) {
            bottom = y;
            break;
        }
    double size = 0;
    for (int i = 0; i < 11; ++i)
        size += pVertical[i];
    return {static_cast<double>(x), static_cast<double>((top + bottom) / 2), size};
}

// Where the light centre's edge and the four ring edges after it lie along
// the row (bVertical false) or column through (x, y): the first five colour
// changes on either side, as pixel-edge coordinates (pixel i spans i to
// i + 1). false when the image ends first.
bool RingEdges(const ImageBuffer* pImage, int32_t x, int32_t y, bool bVertical, double* pBefore, double* pAfter)
{
    const int32_t n = bVertical ? pImage->height : pImage->width;
    const int32_t at = bVertical ? y : x;
    auto dark = [&](int32_t i) { return bVertical ? IsDark(pImage, x, i) : IsDark(pImage, i, y); };
    const bool centre = dark(at);
    bool v = centre;
    int found = 0;
    for (int32_t i = at + 1; found < 5; ++i) {
        if (i >= n)
            return false;
        if (dark(i) != v) {
            v = !v;
            pAfter[found++] = i;
        }
    }
    v = centre;
    found = 0;
    for (int32_t i = at - 1; found < 5; --i) {
        if (i < 0)
            return false;
        if (dark(i) != v) {
            v = !v;
            pBefore[found++] = i + 1;
        }
    }
    return true;
}

// A bull's-eye measured from its ring edges: the centre in pixel-edge
// coordinates and the mean radius of each of the five edges.
struct BullseyeRings {
    double cx;
    double cy;
    double radius[5];
};

// The centre is the mean of the midpoints of the ring edges across the row
// and down the column (ink spread moves each pair of edges alike, so their
// midpoints stay put); the radii are the mean half chords. The row and the
// column are taken again through the centre found, so that a track a pixel
// off the middle still measures the full diameters.
bool MeasureBullseyeRings(const ImageBuffer* pImage, int32_t x, int32_t y, BullseyeRings* pRings)
{
    for (int pass = 0; pass < 2; ++pass) {
        double l[5], r[5], t[5], b[5];
        if (!RingEdges(pImage, x, y, false, l, r) || !RingEdges(pImage, x, y, true, t, b))
            return false;
        double sx = 0, sy = 0;
        for (int k = 0; k < 5; ++k) {
            sx += l[k] + r[k];
            sy += t[k] + b[k];
            pRings->radius[k] = (r[k] - l[k] + b[k] - t[k]) / 4.0;
        }
        pRings->cx = sx / 10.0;
        pRings->cy = sy / 10.0;
        const int32_t nx = static_cast<int32_t>(std::floor(pRings->cx)), ny = static_cast<int32_t>(std::floor(pRings->cy));
        if (nx == x && ny == y)
            break;
        x = nx;
        y = ny;
        if (x < 0 || y < 0 || x >= pImage->width || y >= pImage->height || IsDark(pImage, x, y))
            return false;
    }
    return true;
}

// Grey at a point in pixel-edge coordinates, interpolated between the four
// nearest pixels of the grey page (0 black), or 0 and 255 from the binary
// image when the pass has no grey page.
double SampleGrey(const ImageBuffer* pGrey, const ImageBuffer* pBinary, double x, double y)
{
    const ImageBuffer* img = pGrey ? pGrey : pBinary;
    const double fx = std::clamp(x - 0.5, 0.0, img->width - 1.0), fy = std::clamp(y - 0.5, 0.0, img->height - 1.0);
    const int32_t x0 = std::min(static_cast<int32_t>(fx), std::max(img->width - 2, 0));
    const int32_t y0 = std::min(static_cast<int32_t>(fy), std::max(img->height - 2, 0));
    const int32_t x1 = std::min(x0 + 1, img->width - 1), y1 = std::min(y0 + 1, img->height - 1);
    const double ax = fx - x0, ay = fy - y0;
    auto at = [&](int32_t px, int32_t py) -> double {
        const uint8_t v = img->pixels[static_cast<size_t>(py) * img->stride + px];
        return pGrey ? v : (v != 0 ? 0.0 : 255.0);
    };
    return (at(x0, y0) * (1 - ax) + at(x1, y0) * ax) * (1 - ay) + (at(x0, y1) * (1 - ax) + at(x1, y1) * ax) * ay;
}

constexpr int kRingRays = 16;

// Whether the rings are round where the binary image is too coarse to show
// it (rings one or two pixels thick come out ragged, so the diagonal runs
// and the traced outline of the outer ring no longer match): along rays in
// every direction from the measured centre, the grey at the middle of the
// light centre, each ring and each gap must alternate light and dark, the
// rings darker than the gaps beside them by a clear margin, in nearly every
// direction.
bool RingsRoundInGrey(const ImageBuffer* pGrey, const ImageBuffer* pBinary, const BullseyeRings& rings)
{
    const double* R = rings.radius;
    for (int k = 1; k < 5; ++k)
        if (R[k] <= R[k - 1])
            return false;
    // Middles of the light centre, ring, gap, ring, gap and outer ring; the
    // outer ring, whose outer edge data hexagons blur, is as thick as the
    // inner two.
    const double ring = (R[1] - R[0] + R[3] - R[2]) / 2.0;
    const double mid[6] = {R[0] / 2.0, (R[0] + R[1]) / 2.0, (R[1] + R[2]) / 2.0, (R[2] + R[3]) / 2.0,
                           (R[3] + R[4]) / 2.0, R[4] + ring / 2.0};
    double grey[kRingRays][6];
    double light = 0, dark = 0;
    for (int a = 0; a < kRingRays; ++a) {
        const double angle = 2 * 3.14159265358979323846 * (a + 0.5) / kRingRays;
        const double c = std::cos(angle), s = std::sin(angle);
        for (int k = 0; k < 6; ++k) {
            grey[a][k] = SampleGrey(pGrey, pBinary, rings.cx + c * mid[k], rings.cy + s * mid[k]);
            ((k & 1) == 0 ? light : dark) += grey[a][k];
        }
    }
    light /= 3 * kRingRays;
    dark /= 3 * kRingRays;
    const double contrast = light - dark;
    if (contrast < 32)
        return false;
    const double margin = 0.25 * contrast;
    int round = 0;
    for (int a = 0; a < kRingRays; ++a) {
        bool ok = true;
        for (int k = 1; k < 6 && ok; k += 2) {
            ok = grey[a][k] + margin < grey[a][k - 1];
            if (k + 1 < 6)
                ok = ok && grey[a][k] + margin < grey[a][k + 1];
        }
        round += ok;
    }
    return round >= kRingRays - 2;
}

// Whether the binary image shows the rings round: the diagonal runs through
// the centre match the bull's-eye and the outer ring's outline is round.
bool RingsRoundInBinary(const ImageBuffer* pImage, const MaxiCodeFinder& f)
{
    const int32_t cx = RoundHalfUp(f.x), cy = RoundHalfUp(f.y);
    int32_t diagonal[11];
    DiagonalRunPattern(pImage, diagonal, cx, cy, 11, +1);
    if (!BullseyeRunsMatch(diagonal, 800))
        return false;
    DiagonalRunPattern(pImage, diagonal, cx, cy, 11, -1);
    if (!BullseyeRunsMatch(diagonal, 800))
        return false;
    bool bFound = false;
    return IsMaxiCodeBullseye(pImage, f.x, f.y, static_cast<int32_t>(f.size + 0.5) + 40, &bFound) == 0 && bFound;
}

// Rings and gaps below this many pixels in all (a pitch of 9) are too thin
// for the binary tests of roundness.
constexpr int32_t kSmallRingsAndGaps = 36;

int ConfirmMaxiCodeTracks(ScanContext* pContext)
{
    MaxiCodeLocatorState* st = StateOf(pContext);
    const ImageBuffer* pImage = pContext->image;
    // The grey page under the binary image, when the pass has one.
    const ImageBuffer* grey = pContext->greyTurn == 0 && pContext->greyImage &&
                                      pContext->greyImage->width == pImage->width &&
                                      pContext->greyImage->height == pImage->height &&
                                      pContext->greyImage->bytesPerPixel == 1
                                  ? pContext->greyImage
                                  : nullptr;
    for (int32_t i = 0; i < st->tracks.count; ++i) {
        BarTrack& tr = st->tracks.items[i];
        if (tr.rows <= 0 || tr.flags == TRACK_FLAGS_MAXICODE_CONFIRMED)
            continue;
        if (tr.x < 0 || tr.x >= pImage->width)
            continue;
        int32_t vertical[11];
        if (!VerticalRunPattern(pImage, vertical, tr.x, tr.firstY + tr.rows, 11, 700) ||
            !BullseyeRunsMatch(vertical, 700))
            continue;
        MaxiCodeFinder f = MaxiCodeCentre(pImage, tr, vertical);
        if (!RingsRoundInBinary(pImage, f)) {
            // Rings of a pixel or two: their roundness is judged on the
            // grey page around a centre measured to a fraction of a pixel.
            const int32_t ringsAndGaps = vertical[1] + vertical[2] + vertical[3] + vertical[4] + vertical[6] +
                                         vertical[7] + vertical[8] + vertical[9];
            BullseyeRings rings;
            if (ringsAndGaps >= kSmallRingsAndGaps ||
                !MeasureBullseyeRings(pImage, tr.x, RoundHalfUp(f.y), &rings) || !RingsRoundInGrey(grey, pImage, rings))
                continue;
            f.x = rings.cx - 0.5;
            f.y = rings.cy - 0.5;
        }
        st->finders[st->finderCount++] = f;
        tr.flags = TRACK_FLAGS_MAXICODE_CONFIRMED;
        if (st->finderCount >= SCAN_FINDER_CAPACITY) {
            Record(ERRCAT_PASSED_UP, kPtFinderListFull);
            return 1;
        }
    }
    return 0;
}

// Dark counts per column (axis 0) or row of the rectangle, scaled to 0..255
// by the other extent; the rectangle is cut at the image.
int MaxiCodeProfile(const ImageBuffer* pImage, ImageRect* pRect, int axis, Projection* pOut)
{
    if (ProjectRectAxis(pImage, pRect, pOut, axis) != BI_OK)
        return 1;
    const int32_t across = axis == 0 ? pRect->height : pRect->width;
    for (int32_t i = 0; i < pOut->length; ++i)
        pOut->counts[i] = across > 0 ? pOut->counts[i] * 255u / static_cast<uint32_t>(across) : 0;
    return 0;
}

// Edges of the symbol in a profile: from the middle outwards (starting
// nOffset away from it) the first nRun consecutive entries below 10 end the
// symbol, its edge being the entry next to them on the middle's side.
int FindBlankRun(const Projection* pProfile, int32_t nRun, int32_t nOffset, int32_t* pLow, int32_t* pHigh)
{
    const int32_t n = pProfile->length;
    if (n <= 0)
        return 1;
    const int32_t mid = n / 2;
    *pLow = 0;
    *pHigh = n - 1;
    int32_t blank = 0;
    for (int32_t i = std::min(mid - nOffset, n - 1); i >= 0; --i) {
        blank = pProfile->counts[i] < 10 ? blank + 1 : 0;
        if (blank >= nRun) {
            *pLow = std::min(i + nRun, n - 1);
            break;
        }
    }
    blank = 0;
    for (int32_t i = std::max(mid + nOffset, 0); i < n; ++i) {
        blank = pProfile->counts[i] < 10 ? blank + 1 : 0;
        if (blank >= nRun) {
            *pHigh = std::max(i - nRun, 0);
            break;
        }
    }
    return 0;
}

int MaxiCodeExtent(const ImageBuffer* pImage, double cx, double cy, double dAngle, double dSearchWidth,
                   double dSearchHeight, double d, ImageRect* pBox)
{
    if (pImage->bytesPerPixel != 1)
        return 1;
    if (dAngle != 0.0) {
        Record(ERRCAT_PASSED_UP, kPtAngle);
        return 1;
    }
    const double e = kSin60 * d;
    ImageRect colRect;
    colRect.width = static_cast<int32_t>(dSearchWidth);
    colRect.height = static_cast<int32_t>(kSin60 * e * 32);
    colRect.x = static_cast<int32_t>(cx - colRect.width / 2.0);
    colRect.y = static_cast<int32_t>(cy - colRect.height / 2.0);
    ImageRect rowRect;
    rowRect.width = static_cast<int32_t>(29 * e);
    rowRect.height = static_cast<int32_t>(dSearchHeight);
    rowRect.x = static_cast<int32_t>(cx - rowRect.width / 2.0);
    rowRect.y = static_cast<int32_t>(cy - rowRect.height / 2.0);
    Projection cols{nullptr, 0}, rows{nullptr, 0};
    if (MaxiCodeProfile(pImage, &colRect, 0, &cols) != 0) {
        Record(ERRCAT_BAD_ARGUMENT, kPtColumnProfile);
        Record(ERRCAT_STEP_FAILED, kPtProfiles);
        return 1;
    }
    if (MaxiCodeProfile(pImage, &rowRect, 1, &rows) != 0) {
        FreeProjection(&cols);
        Record(ERRCAT_BAD_ARGUMENT, kPtRowProfile);
        Record(ERRCAT_STEP_FAILED, kPtProfiles);
        return 1;
    }
    const int32_t m = RoundHalfUp(kSin60 * e);
    int rc = 0;
    int32_t left = 0, right = 0, top = 0, bottom = 0;
    if (FindBlankRun(&cols, m, 0, &left, &right) != 0) {
        Record(ERRCAT_BAD_ARGUMENT, kPtColumnsEmpty);
        rc = 1;
    } else if (FindBlankRun(&rows, m, 0, &top, &bottom) != 0) {
        Record(ERRCAT_BAD_ARGUMENT, kPtRowsEmpty);
        rc = 1;
    }
    // A symbol is about as wide as it is high: the smaller side is searched
    // again further out, at most three times.
    for (int retry = 0; rc == 0; ++retry) {
        const int32_t w = right - left + 1, h = bottom - top + 1;
        const double lo = std::min(w, h), hi = std::max(w, h);
        if (hi <= 0 || (1.0 - lo / hi) * 100.0 < 8.0)
            break;
        if (retry == 3) {
            rc = 1;
            break;
        }
        if (w < h) {
            if (FindBlankRun(&cols, m, w / 2 + m, &left, &right) != 0) {
                Record(ERRCAT_BAD_ARGUMENT, kPtColumnsRetry);
                rc = 1;
            }
        } else if (FindBlankRun(&rows, m, h / 2 + m, &top, &bottom) != 0) {
            Record(ERRCAT_BAD_ARGUMENT, kPtRowsRetry);
            rc = 1;
        }
    }
    if (rc == 0) {
        pBox->x = colRect.x + left;
        pBox->width = right - left + 1;
        pBox->y = rowRect.y + top;
        pBox->height = bottom - top + 1;
    }
    FreeProjection(&cols);
    FreeProjection(&rows);
    return rc;
}

}  // namespace

// ---------------------------------------------------------------------------

int InitMaxiCodeLocator(ScanContext* pContext)
{
    EngineBuffer<MaxiCodeLocatorState> st = CallocEngineBuffer<MaxiCodeLocatorState>(1);
    if (!st || !AllocTrackPair(&st[0].tracks, &st[0].candidates, pContext->image)) {
        Record(ERRCAT_NO_MEMORY, kPtInit);
        return 1;
    }
    pContext->locatorState[SCAN_LOCATOR_MAXICODE] = st.release();
    return 0;
}

void FreeMaxiCodeLocator(ScanContext* pContext)
{
    MaxiCodeLocatorState* st = StateOf(pContext);
    if (!st)
        return;
    FreeTrackPair(&st->tracks, &st->candidates);
    EngineFree(st);
    pContext->locatorState[SCAN_LOCATOR_MAXICODE] = nullptr;
}

void DiagonalRunPattern(const ImageBuffer* pImage, int32_t* pCounters, int32_t x, int32_t y, int n,
                        int nDirection)
{
    for (int i = 0; i < n; ++i)
        pCounters[i] = 0;
    const int32_t W = pImage->width, H = pImage->height;
    if (x < 0 || y < 0 || x >= W || y >= H || n <= 0)
        return;
    const int mid = n / 2;
    // Forward from the point: its run, then the runs after it.
    int c = mid;
    bool v = IsDark(pImage, x, y);
    for (int32_t k = 0;; ++k) {
        const int32_t px = x + k, py = y + nDirection * k;
        if (px >= W || py < 0 || py >= H)
            break;
        const bool p = IsDark(pImage, px, py);
        if (p != v) {
            v = p;
            if (++c >= n)
                break;
        }
        ++pCounters[c];
    }
    // Backward from the pixel before it.
    c = mid;
    v = IsDark(pImage, x, y);
    for (int32_t k = 1;; ++k) {
        const int32_t px = x - k, py = y - nDirection * k;
        if (px < 0 || py < 0 || py >= H)
            break;
        const bool p = IsDark(pImage, px, py);
        if (p != v) {
            v = p;
            if (--c < 0)
                break;
        }
        ++pCounters[c];
    }
}

int FindMaxiCodeCandidates(ScanContext* pContext, const int32_t* pRuns, int32_t nRuns, int32_t y,
                           BarcodeResultList* /*pResults*/)
{
    MaxiCodeLocatorState* st = StateOf(pContext);
    const int32_t step = pContext->rowStep > 0 ? pContext->rowStep : 1;
    for (int32_t i = 0; i < st->tracks.count; ++i)
        st->tracks.items[i].matched = 0;
    st->candidates.count = 0;
    int32_t x = 0;
    // The sum of the 11 runs from an even index i on, moved along as i
    // steps by two.
    int64_t sum = nRuns > 11 ? Sum11(pRuns) : 0;
    for (int32_t i = 0; i < nRuns - 11; ++i) {
        if ((i & 1) == 0 && i > 0)
            sum += pRuns[i + 9] + pRuns[i + 10] - pRuns[i - 2] - pRuns[i - 1];
        if ((i & 1) == 0 && BullseyeRunsMatch(pRuns + i, sum, 700) &&
            st->candidates.count < st->candidates.capacity) {
            int32_t centreStart = x;
            for (int k = 0; k < 5; ++k)
                centreStart += pRuns[i + k];
            const int32_t r5 = pRuns[i + 5];
            BarTrack& c = st->candidates.items[st->candidates.count++];
            std::memset(&c, 0, sizeof(c));
            c.x = centreStart + r5 / 2;
            c.width = r5;
            c.centreX = c.x + r5 / 2;
            c.firstY = y;
            c.rows = 1;
            c.matched = 1;
        }
        x += pRuns[i];
    }
    const ImageBuffer* pImage = pContext->image;
    MergeBarCandidates(&st->tracks, &st->candidates, std::max(pImage->width, pImage->height), step);
    const int rc = ConfirmMaxiCodeTracks(pContext);
    if (rc != 0) {
        Record(ERRCAT_PASSED_UP, kPtConfirm);
        return rc;
    }
    AgeBarTracks(&st->tracks, 15 / step);
    MarkTracksUnderSymbols(&st->tracks, pContext, 60);
    return 0;
}

int IsMaxiCodeBullseye(const ImageBuffer* pImage, double cx, double cy, int32_t k, bool* pbFound)
{
    *pbFound = false;
    const int32_t W = pImage->width, H = pImage->height;
    if (k > W || k > H)
        return 1;
    const int32_t x = RoundHalfUp(cx), y = RoundHalfUp(cy);
    if (x < 0 || y < 0 || x >= W || y >= H) {
        Record(ERRCAT_BAD_ARGUMENT, kPtCentreOutside);
        return 1;
    }
    // The window, cut at the image (one pixel inside on the right and bottom).
    const int32_t x0 = std::max(x - k / 2, 0), y0 = std::max(y - k / 2, 0);
    const int32_t x1 = std::min(x - k / 2 + k, W - 1), y1 = std::min(y - k / 2 + k, H - 1);
    const int32_t ww = x1 - x0, wh = y1 - y0;
    if (x < x0 || x >= x1 || y < y0 || y >= y1) {
        Record(ERRCAT_BAD_ARGUMENT, kPtCentreOutsideWindow);
        return 1;
    }
    if (ww * wh < 4) {
        Record(ERRCAT_BAD_ARGUMENT, kPtWindowTooSmall);
        return 1;
    }
    const EngineBuffer<uint8_t> buffer = AllocEngineBuffer<uint8_t>(static_cast<size_t>(ww) * wh);
    uint8_t* copy = buffer.get();
    if (!copy) {
        Record(ERRCAT_NO_MEMORY, kPtWindowCopy);
        return 1;
    }
    for (int32_t r = 0; r < wh; ++r)
        std::memcpy(copy + static_cast<size_t>(r) * ww, pImage->pixels + static_cast<size_t>(y0 + r) * pImage->stride + x0,
                    static_cast<size_t>(ww));
    // From the centre to the right: light centre, ring, gap, ring, gap and
    // the outer ring begins at the fifth colour change.
    const int32_t wy = y - y0;
    int32_t sx = x - x0, changes = 0;
    uint8_t cur = copy[static_cast<size_t>(wy) * ww + sx];
    while (changes < 5) {
        if (++sx >= ww) {
            Record(ERRCAT_NOT_FOUND, kPtNoFifthChange);
            return 1;
        }
        const uint8_t v = copy[static_cast<size_t>(wy) * ww + sx];
        if (v != cur) {
            cur = v;
            ++changes;
        }
    }

    ImageBuffer window{ww, ww, wh, 1, 8, copy};
    ImageBuffer padded{0, 0, 0, 1, 8, nullptr};
    ContourSet set;
    std::memset(&set, 0, sizeof(set));
    const EngineRecordGuard<ContourSet, FreeContourSet> setGuard(&set);
    LabelMap map{static_cast<uint32_t>(ww), static_cast<uint32_t>(wh), 1, 32, nullptr};
    EngineBuffer<uint32_t> labels;
    EngineBuffer<uint8_t> exitMask;
    int rc = 0;
    const uint32_t capacity = std::max<uint32_t>(1, static_cast<uint32_t>(ww) * wh / 4);
    if (AllocContourSet(&set, capacity) != BI_OK) {
        Record(ERRCAT_NO_MEMORY, kPtContourSet);
        rc = 1;
    } else if (!(labels = CallocEngineBuffer<uint32_t>(static_cast<size_t>(ww) * wh)) ||
               !(exitMask = CallocEngineBuffer<uint8_t>(static_cast<size_t>(ww) * wh))) {
        Record(ERRCAT_NO_MEMORY, kPtContourMap);
        rc = 1;
    } else {
        map.labels = labels.get();
        const int pad = PadImage(&window, &padded, 1);
        const EngineBuffer<uint8_t> paddedPixels(padded.pixels);
        if (pad == BI_NO_MEMORY) {
            Record(ERRCAT_NO_MEMORY, kPtPadded);
            rc = 1;
        } else if (pad != BI_OK) {
            Record(ERRCAT_STEP_FAILED, kPtPadFailed);
            rc = 1;
        } else if (TraceContour(&padded, &map, &set, exitMask.get(), sx + 1, wy + 1, 1, DIR_UP_LEFT) != BI_OK) {
            Record(ERRCAT_NOT_FOUND, kPtTraceFailed);
            rc = 1;
        } else {
            set.innerFlag[set.count - 1] = 1;
            if (FillContour(&map, exitMask.get(), &set, set.count, CONTOUR_FILL_VALUE) != BI_OK) {
                Record(ERRCAT_STEP_FAILED, kPtFillFailed);
                rc = 1;
            }
        }
    }
    if (rc == 0) {
        uint32_t area = 0;
        for (size_t i = 0; i < static_cast<size_t>(ww) * wh; ++i)
            area += map.labels[i] != 0 ? 1u : 0u;
        const double A = area, P = set.perimeter[0];
        const double windowArea = static_cast<double>(ww) * wh;
        *pbFound = A > 25 && A > 0.15 * windowArea && P > 0 &&
                   std::fabs(1.0 - 4 * 3.1415926535 * A / (P * P)) < 0.35;
    }
    return rc;
}

int MaxiCodeBox(const ImageBuffer* pImage, double cx, double cy, double d, ImageRect* pBox)
{
    const double e = kSin60 * d;
    ImageRect box;
    const int rc = MaxiCodeExtent(pImage, cx, cy, 0.0, 32 * e + 9 * d, 0.8660254037844387 * 34 * e + 10 * d, d, &box);
    if (rc != 0) {
        Record(ERRCAT_PASSED_UP, kPtBox);
        return rc;
    }
    box.x -= 3;
    box.y -= 3;
    box.width += 6;
    box.height += 6;
    if (box.x < 0) {
        box.width += box.x;
        box.x = 0;
    }
    if (box.y < 0) {
        box.height += box.y;
        box.y = 0;
    }
    if (box.x + box.width > pImage->width)
        box.width = pImage->width - box.x;
    if (box.y + box.height > pImage->height)
        box.height = pImage->height - box.y;
    *pBox = box;
    return 0;
}

namespace {

// Whether the finder's centre lies in the box of a MaxiCode result of the
// list (boxes are still centre, width and height here).
bool InsideReportedMaxiCode(const BarcodeResultList* pResults, const MaxiCodeFinder& f)
{
    for (int32_t k = 0; k < pResults->count; ++k) {
        const BarcodeResult& r = pResults->items[k];
        if (r.symbology == SYMBOLOGY_MAXICODE && std::fabs(f.x - r.box.x) * 2 <= r.box.width &&
            std::fabs(f.y - r.box.y) * 2 <= r.box.height)
            return true;
    }
    return false;
}

}  // namespace

int ReportMaxiCodes(ScanContext* pContext, BarcodeResultList* pResults)
{
    MaxiCodeLocatorState* st = StateOf(pContext);
    const ImageBuffer* pImage = pContext->image;
    for (int32_t i = 0; i < st->finderCount; ++i) {
        if (pResults->count >= static_cast<int32_t>(BARCODE_RESULT_CAPACITY))
            break;
        const MaxiCodeFinder& f = st->finders[i];
        const int32_t x = RoundHalfUp(f.x), y = RoundHalfUp(f.y);
        if (x < 0 || y < 0 || x >= pImage->width || y >= pImage->height) {
            Record(ERRCAT_PASSED_UP, kPtReportOutside);
            continue;
        }
        // Tracks in neighbouring columns can each confirm the same
        // bull's-eye: a finder inside a symbol already reported is that
        // symbol again.
        if (InsideReportedMaxiCode(pResults, f))
            continue;
        int32_t top = 0, bottom = pImage->height;
        for (int32_t r = y; r >= 0; --r)
            if (IsDark(pImage, x, r)) {
                top = r;
                break;
            }
        for (int32_t r = y; r < pImage->height; ++r)
            if (IsDark(pImage, x, r)) {
                bottom = r;
                break;
            }
        int32_t d = std::max(bottom - top - 1, 0);
        // Ink spread narrows the light centre as much as every gap between
        // the rings, and the extent search scales with the centre: a symbol
        // whose rings match only with the spread taken back gets it back on
        // its centre too, or its box would cut into the symbol.
        int32_t vertical[11];
        VerticalRunPattern(pImage, vertical, x, y, 11);
        if (PatternVariance(vertical, 11, kEqual11, 11, 512) >= 700 && BullseyeRunsMatch(vertical, 700)) {
            const int32_t t = RingSpreadTimes8(vertical);
            if (t > 0)
                d += (t + 2) / 4;
        }
        ImageRect box;
        if (MaxiCodeBox(pImage, f.x, f.y, d, &box) != 0)
            continue;
        BarcodeResult* r = &pResults->items[pResults->count];
        std::memset(r, 0, sizeof(*r));
        r->box = {box.x + box.width / 2, box.y + box.height / 2, box.width, box.height};
        r->angle = 0.0;
        r->symbology = SYMBOLOGY_MAXICODE;
        std::strcpy(r->text, MAXICODE_FIXED_TEXT);
        std::strcpy(r->secondText, MAXICODE_FIXED_TEXT);
        r->moduleWidth = d;
        ++pResults->count;
    }
    return 0;
}
