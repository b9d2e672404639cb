#include "hanxin/HanXinLocator.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/EngineAlloc.h"
#include "hanxin/HanXinDecoder.h"
#include "common2d/FinderGeometry.h"

namespace {

// Failure points of the locator.
enum : uint32_t {
    kStateNoMemory = 93,
    kListFull = 195,
    kListFullStop = 197,
    kUsedNoMemory = 199,
    kTripleDecodeFailed = 201,
    kTripleEraseFailed = 203,
    kPairDecodeFailed = 205,
    kPairEraseFailed = 207,
    kPairSecondDecodeFailed = 209,
    kPairSecondEraseFailed = 211,
};

// Track flag of this row only: an examined track that missed rows.
constexpr uint8_t kTrackCoasting = 16;

// Marks of the used flags: a finder tried in a pair, a finder of a symbol
// read (nonzero both, as a used finder is any mark).
constexpr uint8_t kUsedTried = 1;
constexpr uint8_t kUsedRead = 3;

constexpr double kPi = 3.1415926535897;
constexpr double kTwoPi = 6.2831853071794;
constexpr double kHalfPi = 1.57079632679485;
constexpr double kQuarterPi = 0.785398163397425;
constexpr double kThreeQuarterPi = 2.3561944901922747;
constexpr double kNear135 = 2.3561944901922747;
constexpr double kNear315 = 5.4977871437819745;

// Finder blocks shorter than this (modules under about 7 pixels) are the
// ones whose traced centre may lie a good part of a module off the block's
// middle; only they are checked and tried again from the middle.
constexpr double kSmallBlock = 20.0;

void RecordLocator(uint32_t category, uint32_t point)
{
    PushErrorHistory(category, ERRMOD_READER, point);
}

HanXinLocatorState* StateOf(const ScanContext* pContext)
{
    return static_cast<HanXinLocatorState*>(pContext->locatorState[SCAN_LOCATOR_HANXIN]);
}

double Distance(const GridPoint& a, const GridPoint& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

GridPoint CentreOf(const HanXinFinder& f)
{
    return GridPoint{f.x, f.y};
}

// How far two angles lie apart, whole turns taken out (0 to pi). Finder
// angles are quarter turns plus a fold of the symbol's turn, so two finders
// of one symbol can differ by a whole turn; their difference is what counts.
double AngleGap(double a, double b)
{
    return std::fabs(std::remainder(a - b, kTwoPi));
}

// Dark pixel at the point rounded half up; -1 outside the image. The finder
// walks call it for every step, so it is always inlined.
[[gnu::always_inline]] inline int DarkAt(const ImageBuffer* pImage, double x, double y)
{
    const int32_t ix = static_cast<int32_t>(x + 0.5), iy = static_cast<int32_t>(y + 0.5);
    if (x + 0.5 < 0.0 || y + 0.5 < 0.0 || ix >= pImage->width || iy >= pImage->height)
        return -1;
    return pImage->pixels[static_cast<size_t>(iy) * pImage->stride + ix] ? 1 : 0;
}

// Dark pixels from the point along the direction, from t = tStart while t is
// below the limit, up to the first light pixel or the image edge.
int32_t DarkRun(const ImageBuffer* pImage, double x, double y, double dx, double dy, int32_t tStart, double dLimit)
{
    int32_t n = 0;
    for (int32_t t = tStart; t < dLimit; ++t) {
        if (DarkAt(pImage, x + t * dx, y + t * dy) != 1)
            break;
        ++n;
    }
    return n;
}

// A new candidate from one run of the row (the wide run of the window).
void AddCandidate(BarTrackList* pList, int32_t x, int32_t width, int32_t y, int32_t tag)
{
    if (pList->count >= pList->capacity)
        return;
    BarTrack& c = pList->items[pList->count++];
    std::memset(&c, 0, sizeof(c));
    c.centreX = x + width / 2;
    c.firstY = y;
    c.x = x;
    c.width = width;
    c.rows = 1;
    c.matched = 1;
    c.tag = tag;
}

// Fills the first free result with a symbol read from the attempt's points
// and erases it from the binary image and from the image it was sampled on.
int ReportSymbol(const GridPoint points[4], double dSize, const DecoderResult& dec, ImageBuffer* pImage,
                 ImageBuffer* pSampleImage, BarcodeResultList* pResults)
{
    if (pResults->count >= static_cast<int32_t>(BARCODE_RESULT_CAPACITY))
        return 0;
    const GridPoint centres[3] = {points[0], points[1], points[3]};
    const QrFrame frame = ComputeQrFrame(centres, 1, Distance(points[0], points[1]), 11.0 / 7.0 * dSize);
    BarcodeResult& r = pResults->items[pResults->count];
    std::memset(&r, 0, sizeof(r));
    r.box = BarLocation{frame.centreX, frame.centreY, frame.side + 10, frame.side + 10};
    r.angle = frame.angle - 90.0;
    r.symbology = SYMBOLOGY_HANXIN;
    std::strncpy(r.text, dec.text, sizeof(r.text) - 1);
    std::strncpy(r.secondText, dec.secondText, sizeof(r.secondText) - 1);
    CopyTextForm(&r, &dec);
    ++pResults->count;
    const int rc = EraseSymbol(pImage, &r.box, r.angle);
    return rc != 0 || pSampleImage == pImage ? rc : EraseSymbol(pSampleImage, &r.box, r.angle);
}

// One decode of four points: the decoder gets the finder width of
// dFinderSize, the reported frame is sized from dFrameSize; pGrey (when
// given) is the grey page for a symbol the binary image does not read. 0 with *pbRead set when a symbol was reported;
// 1 when the decoder failed fatally (nFailPoint recorded); the erase result
// (nErasePoint recorded) when the erase failed.
int TryPoints(const GridPoint points[4], double dFinderSize, double dFrameSize, ImageBuffer* pImage,
              ImageBuffer* pSampleImage, const DecoderImage* pGrey, DecoderResult* pDec, BarcodeResultList* pResults,
              uint32_t nFailPoint, uint32_t nErasePoint, bool* pbRead)
{
    *pbRead = false;
    HanXinRequest req;
    req.image = DecoderImage{pSampleImage->pixels, pSampleImage->width, pSampleImage->height, 1, DECODER_FORMAT_BINARY};
    req.grey = pGrey;
    for (int k = 0; k < 4; ++k)
        req.points[k] = points[k];
    req.finderWidth = 7.0 / 3.0 * dFinderSize;
    InitDecoderResult(pDec);
    const int rc = DecodeHanXinSymbol(&req, pDec);
    if (rc == 1 || rc == -1) {
        PushErrorHistory(static_cast<uint32_t>(-static_cast<int64_t>(g_nDecoderError)), 0, 0);
        RecordLocator(ERRCAT_PASSED_UP, nFailPoint);
        return 1;
    }
    if (rc != 0 || pDec->text[0] == '\0')
        return 0;
    const int erc = ReportSymbol(points, dFrameSize, *pDec, pImage, pSampleImage, pResults);
    if (erc != 0) {
        RecordLocator(ERRCAT_STEP_FAILED, nErasePoint);
        return erc;
    }
    *pbRead = true;
    return 0;
}

// Angle in 0 to 2 pi.
double FullTurn(double a)
{
    return a < 0.0 ? a + kTwoPi : a;
}

// The directions FindFinderOrientation tries, forwards and backwards, for
// angles a = 0.02 k below a quarter turn: worked out once, not for every
// finder.
struct OrientationDirections {
    struct Pair {
        double dx, dy, bx, by;
    };
    static constexpr int kCapacity = 80;
    Pair pairs[kCapacity];
    int count = 0;
};

const OrientationDirections& Directions()
{
    static const OrientationDirections table = [] {
        OrientationDirections t;
        for (int k = 0; k * 0.02 < kHalfPi && k < OrientationDirections::kCapacity; ++k) {
            const double a = k * 0.02;
            t.pairs[k] = {std::cos(a), std::sin(a), std::cos(a + kPi), std::sin(a + kPi)};
            t.count = k + 1;
        }
        return t;
    }();
    return table;
}

}  // namespace

// ---------------------------------------------------------------------------

double FindFinderOrientation(const ImageBuffer* pImage, double x, double y, double dSize)
{
    // The longest dark line through the block is its diagonal. On a small
    // block many directions round the diagonal reach the same count, as the
    // walks end at the block's size; the middle of the widest run of such
    // directions is the diagonal, where the first of them would lie up to a
    // tenth of a turn off it. Directions a quarter turn apart are one
    // orientation, so a run may go on past the last direction at the first.
    const OrientationDirections& dirs = Directions();
    int32_t counts[OrientationDirections::kCapacity];
    int32_t best = -1;
    for (int k = 0; k < dirs.count; ++k) {
        const OrientationDirections::Pair& d = dirs.pairs[k];
        counts[k] = DarkRun(pImage, x, y, d.dx, d.dy, 0, dSize) + DarkRun(pImage, x, y, d.bx, d.by, 1, dSize);
        if (counts[k] > best)
            best = counts[k];
    }
    const int n = dirs.count;
    int start = 0;
    while (start < n && counts[start] == best && counts[(start + n - 1) % n] == best)
        if (++start == n)
            return -kQuarterPi;   // every direction alike: the first
    int bestStart = 0, bestLength = 0;
    for (int k = start; k < start + n;) {
        if (counts[k % n] != best) {
            ++k;
            continue;
        }
        int length = 0;
        while (length < n && counts[(k + length) % n] == best)
            ++length;
        if (length > bestLength) {
            bestLength = length;
            bestStart = k % n;
        }
        k += length;
    }
    double a = (bestStart + (bestLength - 1) * 0.5) * 0.02;
    if (a >= n * 0.02)
        a -= n * 0.02;
    return a - kQuarterPi;
}

namespace {

// The runs CountFinderRuns counts. With bStopOnMismatch, the walk ends as
// soon as the runs so far show that the finished runs cannot match the
// finder pattern {3, 1, 1, 1, 1} (PatternVariance would refuse them), and
// false is returned with the counters unfinished: a walk across an empty
// stretch of the page need not go on to the page edge.
bool WalkFinderRuns(const ImageBuffer* pImage, double x, double y, double dAngle, int32_t counters[5],
                    bool bStopOnMismatch)
{
    for (int i = 0; i < 5; ++i)
        counters[i] = 0;
    const int centre = DarkAt(pImage, x, y);
    if (centre < 0)
        return true;
    const double dx = std::cos(dAngle), dy = std::sin(dAngle);
    // The centre's run backwards.
    int32_t back = 0;
    for (int32_t t = 1;; ++t) {
        if (DarkAt(pImage, x - t * dx, y - t * dy) != centre)
            break;
        ++back;
    }
    // Every forward step before the walk ends adds one pixel to the runs,
    // so the runs add up to at most the steps taken before the walk leaves
    // the image, plus the backward run. A run of more than 3/7 of that total
    // (5/7 for the wide first run) is more than the deviation the pattern
    // allows. Runs only grow, except that a run of one pixel may go back
    // into the run before it, so only runs of two or more are judged.
    int64_t maxTotal = pImage->width;
    if (bStopOnMismatch) {
        const double kTiny = 1e-9;
        double tOut = static_cast<double>(pImage->width);
        if (dx > kTiny) tOut = std::min(tOut, (pImage->width + 1.0 - x) / dx);
        if (dx < -kTiny) tOut = std::min(tOut, (x + 1.0) / -dx);
        if (dy > kTiny) tOut = std::min(tOut, (pImage->height + 1.0 - y) / dy);
        if (dy < -kTiny) tOut = std::min(tOut, (y + 1.0) / -dy);
        maxTotal = static_cast<int64_t>(tOut) + 2 + back;
    }
    // Once the second run has two pixels, nothing can go back into the first
    // run, so it is final. The pattern's first run is 3/7 of the whole, and
    // the deviation allowed on it is 2/7, so it cannot be shorter than a
    // seventh: runs adding up to more than seven times the first run fail
    // whatever follows, and the sum only grows. Likewise a later run (1/7,
    // allowed up to 3/7) longer than three times the first run fails.
    int64_t sum = back;
    auto firstRunTooShort = [&](int k) {
        if (!(k >= 2 || (k == 1 && counters[1] >= 2)))
            return false;
        const int64_t first = static_cast<int64_t>(counters[0]) + back;
        return sum > 7 * first || counters[k] > 3 * first;
    };
    int colour = centre, k = 0;
    for (int32_t t = 0; t < pImage->width; ++t) {
        const int v = DarkAt(pImage, x + t * dx, y + t * dy);
        if (v < 0)
            break;
        if (v == colour) {
            ++counters[k];
            ++sum;
            if (bStopOnMismatch && ((k == 0 ? 7 * (static_cast<int64_t>(counters[0]) + back) > 5 * maxTotal
                                            : counters[k] >= 2 && 7 * static_cast<int64_t>(counters[k]) > 3 * maxTotal) ||
                                    firstRunTooShort(k)))
                return false;
            continue;
        }
        colour = v;
        if (counters[k] <= 1 && k >= 1) {
            // A one-pixel run is noise: it goes back to the run before it.
            counters[k - 1] += counters[k];
            counters[k] = 0;
            --k;
            continue;
        }
        if (++k == 5)
            break;
        counters[k] = 1;
        ++sum;
        if (bStopOnMismatch && firstRunTooShort(k))
            return false;
    }
    counters[0] += back;
    return true;
}

// Moves a confirmed finder's centre to the middle of its dark block along
// both axes of the pattern. The row scan's trace of the block finds its
// centre to about a pixel, which is a third of a module on small modules
// and enough to cost a turned symbol its decode; the dark run through the
// block ends at light on both sides along either axis (the pattern's first
// light run on the one side, the separator on the other), so the middle of
// the run, walked in quarter pixels, is the block's middle. A run much
// shorter or longer than the block leaves the centre as it was.
bool CentreFinderBlock(const ImageBuffer* pImage, HanXinFinder* pFinder)
{
    constexpr double kStep = 0.25;
    const double limit = 1.5 * pFinder->size;
    double x = pFinder->x, y = pFinder->y;
    for (int pass = 0; pass < 2; ++pass) {
        for (int axis = 0; axis < 2; ++axis) {
            const double a = pFinder->angle + axis * kHalfPi;
            const double dx = std::cos(a), dy = std::sin(a);
            if (DarkAt(pImage, x, y) != 1)
                return false;
            double forward = 0.0, backward = 0.0;
            while (forward < limit && DarkAt(pImage, x + (forward + kStep) * dx, y + (forward + kStep) * dy) == 1)
                forward += kStep;
            while (backward < limit && DarkAt(pImage, x - (backward + kStep) * dx, y - (backward + kStep) * dy) == 1)
                backward += kStep;
            const double run = forward + backward;
            if (forward >= limit || backward >= limit || run < 0.5 * pFinder->size || run > 1.5 * pFinder->size)
                return false;
            const double shift = (forward - backward) / 2.0;
            x += shift * dx;
            y += shift * dy;
        }
    }
    if (std::fabs(x - pFinder->x) > 0.5 * pFinder->size || std::fabs(y - pFinder->y) > 0.5 * pFinder->size)
        return false;
    const bool bMoved = x != pFinder->x || y != pFinder->y;
    pFinder->x = x;
    pFinder->y = y;
    return bMoved;
}

}  // namespace

void CountFinderRuns(const ImageBuffer* pImage, double x, double y, double dAngle, int32_t counters[5])
{
    WalkFinderRuns(pImage, x, y, dAngle, counters, false);
}

bool VerifyHanXinFinder(const ImageBuffer* pImage, HanXinFinder* pFinder, double dPhi)
{
    static const int32_t kWideFirst[5] = {3, 1, 1, 1, 1};
    int v[8];
    int32_t centralRun[8];
    const auto walk = [&](int d) {
        int32_t counters[5];
        const bool bFinished = WalkFinderRuns(pImage, pFinder->x, pFinder->y, dPhi + d * kPi * 0.25, counters, true);
        v[d] = bFinished ? PatternVariance(counters, 5, kWideFirst, 7, 512) : 65536;
        centralRun[d] = counters[0];
    };
    // The arms of the pattern lie where three neighbouring directions match.
    static const int kTriples[4][3] = {{4, 5, 6}, {6, 7, 0}, {0, 1, 2}, {2, 3, 4}};
    // Each triple holds two of the even directions: these are walked first,
    // and the odd direction between two only when both of them match. On
    // most candidates on text no two neighbouring even directions match and
    // the odd ones are never walked.
    for (int d = 0; d < 8; d += 2)
        walk(d);
    bool bAnyPair = false;
    for (int t = 0; t < 4; ++t) {
        const int* d = kTriples[t];
        v[d[1]] = 65536;
        if (v[d[0]] < 500 && v[d[2]] < 500) {
            walk(d[1]);
            bAnyPair = true;
        }
    }
    if (!bAnyPair)
        return false;
    int best = -1, bestSum = 1500;
    for (int t = 0; t < 4; ++t) {
        const int* d = kTriples[t];
        if (v[d[0]] >= 500 || v[d[1]] >= 500 || v[d[2]] >= 500)
            continue;
        const int sum = v[d[0]] + v[d[1]] + v[d[2]];
        if (sum < bestSum) {
            bestSum = sum;
            best = t;
        }
    }
    if (best < 0)
        return false;
    pFinder->angle = dPhi + best * kHalfPi;
    pFinder->size = centralRun[kTriples[best][0]];
    return true;
}

namespace {

// Which of the patterns 1:1:1:1:3 (0) and 3:1:1:1:1 (1) the five runs match
// (PatternVariance below 500, single limit 512, the first tested first), or
// -1. The two share the window's width, the module and the three middle
// runs' deviations, which are worked out once; a middle run off by more
// than the single limit refuses both at once.
int WideEndSide(const int32_t* r)
{
    const int64_t S = static_cast<int64_t>(r[0]) + r[1] + r[2] + r[3] + r[4];
    if (S < 7)
        return -1;
    const int64_t u = S * 256 / 7, limit = u * 512 / 256;
    int64_t middle = 0;
    for (int i = 1; i <= 3; ++i) {
        const int64_t e = std::abs(static_cast<int64_t>(r[i]) * 256 - u);
        if (e > limit)
            return -1;
        middle += e;
    }
    const auto matches = [&](int64_t eFirst, int64_t eLast) {
        return eFirst <= limit && eLast <= limit && (middle + eFirst + eLast) * 7 / S < 500;
    };
    const int64_t first = static_cast<int64_t>(r[0]) * 256, last = static_cast<int64_t>(r[4]) * 256;
    if (matches(std::abs(first - u), std::abs(last - 3 * u)))
        return 0;
    if (matches(std::abs(first - 3 * u), std::abs(last - u)))
        return 1;
    return -1;
}

}  // namespace

int TrackHanXinRow(ScanContext* pContext, const int32_t* pRuns, int32_t nRuns, int32_t y, BarcodeResultList*)
{
    HanXinLocatorState* s = StateOf(pContext);
    const int32_t step = pContext->rowStep > 0 ? pContext->rowStep : 1;
    for (int32_t i = 0; i < s->tracks.count; ++i)
        s->tracks.items[i].matched = 0;
    s->candidates.count = 0;

    int32_t start = 0;
    for (int32_t w = 0; w < nRuns - 5; ++w) {
        if ((w & 1) == 0) {
            const int32_t* r = pRuns + w;
            const int side = WideEndSide(r);
            if (side == 0)
                AddCandidate(&s->candidates, start + r[0] + r[1] + r[2] + r[3], r[4], y, 0);
            else if (side == 1)
                AddCandidate(&s->candidates, start, r[0], y, 1);
        }
        start += pRuns[w];
    }
    // An examined track coasting over missed rows can pick the pattern up
    // again further down, in the next finder of the same column (a symbol's
    // finders lie one above the other): such a track starts afresh so that
    // the new finder is examined too.
    for (int32_t i = 0; i < s->tracks.count; ++i) {
        BarTrack& t = s->tracks.items[i];
        if (t.missed > 0 && (t.flags & TRACK_FLAG_HANXIN_EXAMINED))
            t.flags |= kTrackCoasting;
    }
    MergeBarCandidates(&s->tracks, &s->candidates, 8, step);
    for (int32_t i = 0; i < s->tracks.count; ++i) {
        BarTrack& t = s->tracks.items[i];
        if (t.matched && (t.flags & kTrackCoasting)) {
            t.centreX = t.x + t.width / 2;
            t.firstY = y;
            t.rows = 1;
            t.slope = 0.0;
            t.flags = 0;
        }
        t.flags &= static_cast<uint8_t>(~kTrackCoasting);
    }

    for (int32_t i = 0; i < s->tracks.count; ++i) {
        BarTrack& t = s->tracks.items[i];
        if (t.rows <= 3 || (t.flags & TRACK_FLAG_HANXIN_EXAMINED))
            continue;
        t.flags |= TRACK_FLAG_HANXIN_EXAMINED;
        QrFinder measured;
        if (MeasureQrFinder(pContext, &t, &measured) != 0)
            continue;
        HanXinFinder f{measured.x, measured.y, measured.size, 0.0};
        const double phi = FindFinderOrientation(pContext->image, f.x, f.y, f.size);
        if (!VerifyHanXinFinder(pContext->image, &f, phi)) {
            // On small modules the trace's centre may lie off the block's
            // middle by a third of a module, enough to spoil the runs of
            // the diagonal directions: the pattern is checked once more from
            // the block's middle.
            HanXinFinder g{f.x, f.y, f.size, phi};
            if (!(f.size < kSmallBlock) || !CentreFinderBlock(pContext->image, &g) ||
                !VerifyHanXinFinder(pContext->image, &g, phi))
                continue;
            f = g;
        }
        HanXinFinder centred = f;
        if (f.size < kSmallBlock)
            CentreFinderBlock(pContext->image, &centred);
        s->centred[s->count] = centred;
        s->finders[s->count++] = f;
        if (s->count >= SCAN_FINDER_CAPACITY) {
            RecordLocator(ERRCAT_PASSED_UP, kListFull);
            RecordLocator(ERRCAT_PASSED_UP, kListFullStop);
            return 1;
        }
    }
    AgeBarTracks(&s->tracks, 15 / step);
    MarkTracksUnderSymbols(&s->tracks, pContext, 60);
    return 0;
}

bool FitHanXinTriple(const HanXinFinder* const triple[3], GridPoint* pPredicted, double* pdCornerAngle,
                     GridPoint points[3], GridPoint* pPredictedByMean)
{
    const GridPoint c1 = CentreOf(*triple[0]), c2 = CentreOf(*triple[1]), c3 = CentreOf(*triple[2]);
    const double d12 = Distance(c1, c2), d23 = Distance(c2, c3), d13 = Distance(c1, c3);
    const double e2 = std::fabs(d12 - d23), e1 = std::fabs(d12 - d13), e3 = std::fabs(d23 - d13);
    int corner;
    if (e2 <= e1 && e2 <= e3)
        corner = 1;
    else if (e1 <= e3)
        corner = 0;
    else
        corner = 2;
    const HanXinFinder& C = *triple[corner];
    const HanXinFinder& o1 = *triple[corner == 0 ? 1 : 0];
    const HanXinFinder& o2 = *triple[corner == 2 ? 1 : 2];
    const GridPoint c = CentreOf(C), g1 = CentreOf(o1), g2 = CentreOf(o2);
    GridPoint A, B;
    OrderQrFinders(&g1, &g2, &c, &A, &B);
    const HanXinFinder& fa = (A.x == g1.x && A.y == g1.y) ? o1 : o2;
    const HanXinFinder& fb = (&fa == &o1) ? o2 : o1;
    // Going round the symbol, the arms turn a quarter turn from finder to finder.
    const double s = triple[0]->size;
    const double tol = s >= 20.0 ? 0.174 : 0.348;
    if (AngleGap(kHalfPi, C.angle - fa.angle) > tol || AngleGap(kHalfPi, fb.angle - C.angle) > tol)
        return false;
    // The fourth finder's block lies four modules (4/3 of a size) further
    // out along the diagonal.
    const double a = Distance(c, A), b = Distance(c, B);
    const double theta = std::atan2(B.y - c.y, B.x - c.x) + std::atan2(a, b);
    const auto along = [&](double dSize) {
        const double D = std::sqrt(a * a + b * b) + std::sqrt(2.0) * 4.0 / 3.0 * dSize;
        return GridPoint{c.x + D * std::cos(theta), c.y + D * std::sin(theta)};
    };
    *pPredicted = along(s);
    if (pPredictedByMean)
        *pPredictedByMean = along((triple[0]->size + triple[1]->size + triple[2]->size) / 3.0);
    *pdCornerAngle = C.angle;
    points[0] = A;
    points[1] = c;
    points[2] = B;
    return true;
}

bool FindNearestHanXinFinder(const GridPoint& point, double dAngle, const HanXinFinder* pFinders, int32_t nCount,
                             int32_t* pnIndex)
{
    double best = 100.0;
    int32_t found = -1;
    for (int32_t i = 0; i < nCount; ++i) {
        const HanXinFinder& f = pFinders[i];
        const double tol = f.size < 20.0 ? 0.348 : 0.174;
        if (AngleGap(f.angle, dAngle) > tol)
            continue;
        const double d = Distance(point, CentreOf(f));
        if (d > 0.25 * f.size || !(d < best))
            continue;
        best = d;
        found = i;
    }
    if (found < 0)
        return false;
    *pnIndex = found;
    return true;
}

void SquareCornersFromDiagonal(const GridPoint& p, const GridPoint& q, GridPoint* pFirst, GridPoint* pSecond)
{
    const GridPoint m{(p.x + q.x) / 2.0, (p.y + q.y) / 2.0};
    const double r = Distance(p, m);
    const double theta = std::atan2(p.y - q.y, p.x - q.x);
    *pFirst = GridPoint{m.x + r * std::cos(theta - kHalfPi), m.y + r * std::sin(theta - kHalfPi)};
    *pSecond = GridPoint{m.x + r * std::cos(theta + kHalfPi), m.y + r * std::sin(theta + kHalfPi)};
}

GridPoint OffsetFromFinder(double x, double y, double dAngle, double dSize)
{
    const double r = std::sqrt(2.0) * 4.0 * dSize / 3.0;
    return GridPoint{x + r * std::cos(dAngle - kThreeQuarterPi), y + r * std::sin(dAngle - kThreeQuarterPi)};
}

namespace {

// The point four modules (4/3 of a finder size) from p along the line
// towards q; with a negative size, away from q. The fourth finder's block
// lies that far out along the symbol's diagonal: taken from two finder
// centres, the diagonal's direction is far truer than a finder's own angle,
// which on small modules may be a tenth of a radian off.
GridPoint AlongDiagonal(const GridPoint& p, const GridPoint& q, double dSize)
{
    const double d = Distance(p, q);
    const double r = std::sqrt(2.0) * 4.0 * dSize / 3.0;
    return GridPoint{p.x + r * (q.x - p.x) / d, p.y + r * (q.y - p.y) / d};
}

// Whether a finder the row scan did not confirm lies at the point: its
// pattern checked along the directions of a finder of the same symbol.
bool FinderAt(const ImageBuffer* pImage, const GridPoint& p, const HanXinFinder& sameSymbol)
{
    HanXinFinder f{p.x, p.y, sameSymbol.size, 0.0};
    return VerifyHanXinFinder(pImage, &f, sameSymbol.angle);
}

// The most decode attempts one pair of finders gives.
constexpr int kMaxPairAttempts = 4;

// The point p turned a quarter turn about the origin, one way (side > 0) or
// the other.
GridPoint QuarterTurn(const GridPoint& origin, const GridPoint& p, int side)
{
    const double dx = p.x - origin.x, dy = p.y - origin.y;
    return side > 0 ? GridPoint{origin.x - dy, origin.y + dx} : GridPoint{origin.x + dy, origin.y - dx};
}

// Whether the direction from one point to another lies within tol of the
// angle.
bool Towards(const GridPoint& from, const GridPoint& to, double dAngle, double tol)
{
    return AngleGap(std::atan2(to.y - from.y, to.x - from.x), dAngle) <= tol;
}

// The decode attempts from two finders at adjacent corners of a symbol (their
// angles a quarter turn apart), in the decoder's order: the pair is the
// opposite finder and a neighbour, or the corner finder and a neighbour, and
// the rest of the square lies on either side of it. Where ink spread merges
// a finder's arms with the modules beside it, the row scan confirms only
// such a pair. A square is kept only where each finder of the pair faces
// its diagonal as its angle says (the opposite finder's angle faces away
// from the symbol), and where a finder the pair does not include is found
// where the square puts it.
int AdjacentPairAttempts(const ImageBuffer* pImage, const HanXinFinder& a, const HanXinFinder& b, double tol,
                         GridPoint attempts[kMaxPairAttempts][4])
{
    int n = 0;
    for (int role = 0; role < 4 && n < kMaxPairAttempts; ++role) {
        const HanXinFinder& p = role % 2 == 0 ? a : b;
        const HanXinFinder& q = role % 2 == 0 ? b : a;
        // The first two roles take p as the opposite finder, the last two as
        // the corner; q is a neighbour in each.
        const bool bOpposite = role < 2;
        for (int side = -1; side <= 1 && n < kMaxPairAttempts; side += 2) {
            GridPoint C, X, other;
            if (bOpposite) {
                // Moved four modules in, the opposite finder's block is
                // where a corner's would be: the square's far corner.
                X = OffsetFromFinder(p.x, p.y, p.angle, p.size);
                C = QuarterTurn(CentreOf(q), X, side);
                other = GridPoint{X.x + C.x - q.x, X.y + C.y - q.y};
                if (!Towards(X, C, p.angle + kPi + kQuarterPi, tol))
                    continue;
            } else {
                C = CentreOf(p);
                other = QuarterTurn(C, CentreOf(q), side);
                X = GridPoint{q.x + other.x - C.x, q.y + other.y - C.y};
                if (!Towards(C, X, p.angle + kQuarterPi, tol))
                    continue;
            }
            if (!Towards(CentreOf(q), other, q.angle + kQuarterPi, tol))
                continue;
            if (!FinderAt(pImage, other, q) && !(bOpposite && FinderAt(pImage, C, q)))
                continue;
            const GridPoint O = bOpposite ? CentreOf(p) : AlongDiagonal(X, C, -p.size);
            GridPoint U1, U2;
            SquareCornersFromDiagonal(C, X, &U1, &U2);
            const GridPoint points[4] = {U2, C, O, U1};
            std::memcpy(attempts[n++], points, sizeof(points));
        }
    }
    return n;
}

// The decode attempts from two finders of a symbol turned by any angle, in
// the decoder's order, each only where the finders built lie on the image:
// one when they are the corner finder and the one opposite it (their angles
// alike), up to two when they are the corner's two neighbours (their angles
// half a turn apart; the corner may lie on either side of them), up to four
// when they lie at adjacent corners. 0 when they are none of these.
int TurnedPairAttempts(const ImageBuffer* pImage, const HanXinFinder& a, const HanXinFinder& b, bool bCentred,
                       GridPoint attempts[kMaxPairAttempts][4])
{
    const double d = Distance(CentreOf(a), CentreOf(b));
    // The smallest symbol's neighbours lie more than five sizes apart, the
    // largest one's less than ninety.
    if (static_cast<int32_t>(std::fabs(a.size - b.size)) >= 6 || d < 4.0 * a.size || d > 90.0 * a.size)
        return 0;
    const double tol = a.size < 20.0 ? 0.348 : 0.174;
    // Seen from either finder, the other lies an eighth of a turn past its
    // angle: from the corner finder the opposite one, from a neighbour the
    // other neighbour.
    const double towardB = std::atan2(b.y - a.y, b.x - a.x);
    const bool bAFacesB = AngleGap(towardB, a.angle + kQuarterPi) <= tol;
    const bool bBFacesA = AngleGap(towardB + kPi, b.angle + kQuarterPi) <= tol;
    const double gap = AngleGap(a.angle, b.angle);
    GridPoint U1, U2;
    if (gap <= tol) {
        if (bAFacesB == bBFacesA)
            return 0;
        // The opposite finder's block lies four modules further out along
        // the diagonal than a corner's would: moved by them, it is where
        // the square of the three others closes.
        const HanXinFinder& corner = bAFacesB ? a : b;
        const HanXinFinder& opposite = bAFacesB ? b : a;
        const GridPoint X = bCentred ? AlongDiagonal(CentreOf(opposite), CentreOf(corner), opposite.size)
                                     : OffsetFromFinder(opposite.x, opposite.y, opposite.angle, opposite.size);
        SquareCornersFromDiagonal(CentreOf(corner), X, &U1, &U2);
        if (!FinderAt(pImage, U1, corner) && !FinderAt(pImage, U2, corner))
            return 0;
        const GridPoint p[4] = {U2, CentreOf(corner), CentreOf(opposite), U1};
        std::memcpy(attempts[0], p, sizeof(p));
        return 1;
    }
    if (std::fabs(gap - kHalfPi) <= tol)
        return AdjacentPairAttempts(pImage, a, b, tol, attempts);
    if (std::fabs(gap - kPi) > tol || !bAFacesB || !bBFacesA)
        return 0;
    SquareCornersFromDiagonal(CentreOf(a), CentreOf(b), &U1, &U2);
    const GridPoint Y1 = bCentred ? AlongDiagonal(U1, U2, -b.size) : OffsetFromFinder(U1.x, U1.y, b.angle + kHalfPi, b.size);
    const GridPoint Y2 = bCentred ? AlongDiagonal(U2, U1, -b.size) : OffsetFromFinder(U2.x, U2.y, b.angle - kHalfPi, b.size);
    const GridPoint p1[4] = {CentreOf(a), U2, Y1, CentreOf(b)};
    const GridPoint p2[4] = {CentreOf(b), U1, Y2, CentreOf(a)};
    int n = 0;
    if (FinderAt(pImage, U2, a))
        std::memcpy(attempts[n++], p1, sizeof(p1));
    if (FinderAt(pImage, U1, a))
        std::memcpy(attempts[n++], p2, sizeof(p2));
    return n;
}

}  // namespace

int LocateHanXin(const HanXinLocatorState* pState, ImageBuffer* pImage, BarcodeResultList* pResults,
                 ImageBuffer* pSampleImage, const ImageBuffer* pGreyPage)
{
    const int32_t n = pState->count;
    if (n < 1)
        return 0;
    ImageBuffer* pSample = pSampleImage ? pSampleImage : pImage;
    // The grey page, when it lies under the binary image pixel for pixel.
    const bool bGrey = pGreyPage && pGreyPage->bytesPerPixel == 1 && pGreyPage->stride == pGreyPage->width &&
                       pGreyPage->width == pImage->width && pGreyPage->height == pImage->height;
    const DecoderImage greyPage{bGrey ? pGreyPage->pixels : nullptr, pImage->width, pImage->height, 1, 0};
    const DecoderImage* grey = bGrey ? &greyPage : nullptr;
    const EngineBuffer<DecoderResult> decoded = AllocEngineBuffer<DecoderResult>(1);
    DecoderResult* dec = decoded.get();
    if (!dec)
        return 2;
    const EngineBuffer<uint8_t> used = CallocEngineBuffer<uint8_t>(static_cast<size_t>(n));
    if (!used) {
        RecordLocator(ERRCAT_NO_MEMORY, kUsedNoMemory);
        return 2;
    }
    const HanXinFinder* f = pState->finders;
    // The finders with their centres moved to their blocks' middles: a
    // symbol whose decode fails from the traced centres is tried once more
    // from these. A list the row scan did not fill has none.
    const HanXinFinder* centred = pState->centred[0].size > 0.0 ? pState->centred : nullptr;
    const auto full = [&]() { return pResults->count >= static_cast<int32_t>(BARCODE_RESULT_CAPACITY); };
    int rc = 0;
    bool bRead = false;
    // With a full result list no further symbol is tried.
    bool bStop = false;

    // Three finders at the corners of a right angle, and the fourth.
    for (int32_t i = 0; i + 2 < n && rc == 0 && !bStop; ++i) {
        for (int32_t j = i + 1; j + 1 < n && rc == 0 && !bStop && !used[i]; ++j) {
            if (used[j])
                continue;
            for (int32_t k = j + 1; k < n && rc == 0 && !used[i] && !used[j]; ++k) {
                if ((bStop = full()))
                    break;
                if (used[k])
                    continue;
                if (static_cast<int32_t>(std::fabs(f[i].size - f[j].size)) >= 6 ||
                    static_cast<int32_t>(std::fabs(f[i].size - f[k].size)) >= 6)
                    continue;
                const GridPoint centres[3] = {CentreOf(f[i]), CentreOf(f[j]), CentreOf(f[k])};
                if (!IsQrFinderTriple(centres, nullptr, nullptr))
                    continue;
                bRead = false;
                int32_t m = -1;
                GridPoint first[4];
                for (int t = 0; t < 2 && rc == 0 && !bRead; ++t) {
                    const HanXinFinder* list = t == 0 ? f : centred;
                    if (!list || (t == 1 && !(f[i].size < kSmallBlock)))
                        break;
                    const HanXinFinder* triple[3] = {&list[i], &list[j], &list[k]};
                    GridPoint predicted, byMean, fitted[3];
                    double cornerAngle = 0.0;
                    if (!FitHanXinTriple(triple, &predicted, &cornerAngle, fitted, &byMean) ||
                        (!FindNearestHanXinFinder(predicted, cornerAngle, list, n, &m) &&
                         !FindNearestHanXinFinder(byMean, cornerAngle, list, n, &m)))
                        break;
                    const GridPoint points[4] = {fitted[0], fitted[1], CentreOf(list[m]), fitted[2]};
                    if (t == 1 && std::memcmp(points, first, sizeof(points)) == 0)
                        break;
                    std::memcpy(first, points, sizeof(points));
                    rc = TryPoints(points, list[m].size, list[i].size, pImage, pSample, grey, dec, pResults, kTripleDecodeFailed,
                                   kTripleEraseFailed, &bRead);
                }
                if (rc == 0 && bRead)
                    used[i] = used[j] = used[k] = used[m] = kUsedRead;
            }
        }
    }

    // Two finders side by side on a row, the rest of the symbol built from them.
    for (int32_t i = 0; i + 1 < n && rc == 0 && !bStop; ++i) {
        if (used[i])
            continue;
        for (int32_t k = i + 1; k < n && rc == 0; ++k) {
            if ((bStop = full()))
                break;
            if (used[k])
                continue;
            const HanXinFinder& a = f[i];
            const HanXinFinder& b = f[k];
            if (static_cast<int32_t>(std::fabs(a.size - b.size)) >= 6 || static_cast<int32_t>(std::fabs(a.y - b.y)) >= 21)
                continue;
            const double ai = FullTurn(a.angle), ak = FullTurn(b.angle);
            const bool i315 = std::fabs(ai - kNear315) < 0.174, i135 = std::fabs(ai - kNear135) < 0.174;
            const bool k315 = std::fabs(ak - kNear315) < 0.174, k135 = std::fabs(ak - kNear135) < 0.174;
            GridPoint attempts[2][4];
            int nAttempts = 0;
            if (i315 && k315) {
                const HanXinFinder& R = a.x >= b.x ? a : b;
                const HanXinFinder& L = a.x >= b.x ? b : a;
                const GridPoint X = OffsetFromFinder(R.x, R.y, b.angle, b.size);
                GridPoint U1, U2;
                SquareCornersFromDiagonal(CentreOf(L), X, &U1, &U2);
                const GridPoint p[4] = {U2, CentreOf(L), CentreOf(R), U1};
                std::memcpy(attempts[nAttempts++], p, sizeof(p));
            } else if ((i315 && k135 && a.x <= b.x) || (i135 && k315 && a.x >= b.x)) {
                GridPoint U1, U2;
                SquareCornersFromDiagonal(CentreOf(a), CentreOf(b), &U1, &U2);
                const GridPoint Y1 = OffsetFromFinder(U1.x, U1.y, b.angle + kHalfPi, b.size);
                const GridPoint Y2 = OffsetFromFinder(U2.x, U2.y, b.angle - kHalfPi, b.size);
                const GridPoint p1[4] = {CentreOf(a), U2, Y1, CentreOf(b)};
                const GridPoint p2[4] = {CentreOf(b), U1, Y2, CentreOf(a)};
                std::memcpy(attempts[nAttempts++], p1, sizeof(p1));
                std::memcpy(attempts[nAttempts++], p2, sizeof(p2));
            } else if (i135 && k135) {
                const HanXinFinder& Rt = a.x >= b.x ? a : b;
                const HanXinFinder& Lt = a.x >= b.x ? b : a;
                const GridPoint X = OffsetFromFinder(Lt.x, Lt.y, a.angle, a.size);
                GridPoint U1, U2;
                SquareCornersFromDiagonal(X, CentreOf(Rt), &U1, &U2);
                const GridPoint p[4] = {U2, CentreOf(Rt), CentreOf(Lt), U1};
                std::memcpy(attempts[nAttempts++], p, sizeof(p));
            } else {
                continue;
            }
            used[i] = used[k] = kUsedTried;
            for (int t = 0; t < nAttempts && rc == 0; ++t) {
                rc = TryPoints(attempts[t], a.size, a.size, pImage, pSample, grey, dec, pResults, t == 0 ? kPairDecodeFailed : kPairSecondDecodeFailed,
                               t == 0 ? kPairEraseFailed : kPairSecondEraseFailed, &bRead);
                if (bRead)
                    used[i] = used[k] = kUsedRead;
            }
        }
    }

    // Two finders of a symbol turned by any angle, of those no symbol was
    // read from (a pair tried above may have been two sightings of one
    // finder): a symbol turned away from a diagonal shows the pattern to the
    // row scan in only two or three of its finders, seldom side by side on a
    // row.
    for (int32_t i = 0; i + 1 < n && rc == 0 && !bStop; ++i) {
        for (int32_t k = i + 1; k < n && rc == 0 && used[i] != kUsedRead; ++k) {
            if ((bStop = full()))
                break;
            if (used[k] == kUsedRead)
                continue;
            bool bPairRead = false;
            for (int c = 0; c < 2 && rc == 0 && !bPairRead; ++c) {
                const HanXinFinder* list = c == 0 ? f : centred;
                if (!list || (c == 1 && !(f[i].size < kSmallBlock)))
                    break;
                GridPoint attempts[kMaxPairAttempts][4];
                const int nAttempts = TurnedPairAttempts(pImage, list[i], list[k], c == 1, attempts);
                for (int t = 0; t < nAttempts && rc == 0 && !bPairRead; ++t)
                    rc = TryPoints(attempts[t], list[i].size, list[i].size, pImage, pSample, grey, dec, pResults,
                                   t == 0 ? kPairDecodeFailed : kPairSecondDecodeFailed,
                                   t == 0 ? kPairEraseFailed : kPairSecondEraseFailed, &bPairRead);
            }
            if (bPairRead)
                used[i] = used[k] = kUsedRead;
        }
    }
    return rc;
}

int InitHanXinLocator(ScanContext* pContext)
{
    EngineBuffer<HanXinLocatorState> s = CallocEngineBuffer<HanXinLocatorState>(1);
    if (!s || !AllocTrackPair(&s[0].tracks, &s[0].candidates, pContext->image)) {
        RecordLocator(ERRCAT_NO_MEMORY, kStateNoMemory);
        return 1;
    }
    pContext->locatorState[SCAN_LOCATOR_HANXIN] = s.release();
    return 0;
}

void FreeHanXinLocator(ScanContext* pContext)
{
    HanXinLocatorState* s = StateOf(pContext);
    if (s)
        FreeTrackPair(&s->tracks, &s->candidates);
    EngineFree(s);
    pContext->locatorState[SCAN_LOCATOR_HANXIN] = nullptr;
}

int LocateHanXinAfterRows(ScanContext* pContext, BarcodeResultList* pResults)
{
    const HanXinLocatorState* s = StateOf(pContext);
    if (!s)
        return 0;
    // Han Xin is read on the upright page only, where the grey page lies
    // under the binary image as it is.
    return LocateHanXin(s, pContext->image, pResults, pContext->matrixImage,
                        pContext->greyTurn == 0 ? pContext->greyImage : nullptr);
}
