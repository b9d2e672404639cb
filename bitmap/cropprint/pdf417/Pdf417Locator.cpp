#include "pdf417/Pdf417Locator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/EngineAlloc.h"

namespace {

constexpr double kPi = 3.1415926535897;
// How far (radians) a traced pattern line may turn from the direction its
// track took over the scan rows before it is walked again.
constexpr double kTrackAgreement = 0.6;
// A pattern line within this angle (radians, about 11.5 degrees) of square
// to the scan rows belongs to a symbol that the scan itself sees near
// upright; on the copies turned by 45 degrees that symbol would stand
// more than 33 degrees off their rows.
constexpr double kUprightLine = 0.2;

enum : uint32_t {
    kPtInit = 95,
    kPtTrace = 181,
    kPtDecoder = 183,
    kPtErase = 185,
    kPtUsedFlags = 187,
    kPtDecoderResult = 189,
    kPtPairDecode = 191,
    kPtTruncatedDecode = 193,
    kPtDiagonal = 195,
};

const int32_t kStart[8] = {8, 1, 1, 1, 1, 1, 1, 3};
const int32_t kStartReversed[8] = {3, 1, 1, 1, 1, 1, 1, 8};
const int32_t kStop[9] = {7, 1, 1, 3, 1, 1, 1, 2, 1};
const int32_t kStopReversed[9] = {1, 2, 1, 1, 1, 3, 1, 1, 7};

Pdf417LocatorState* StateOf(ScanContext* pContext)
{
    return static_cast<Pdf417LocatorState*>(pContext->locatorState[SCAN_LOCATOR_PDF417]);
}

// std::lround for a value that fits an int32 (a pixel coordinate, or one
// just outside the image), without the library call: the fraction left by
// truncation is exact, and halves round away from zero.
inline int32_t RoundHalfAway(double v)
{
    if (!(std::fabs(v) < 1e9))
        return static_cast<int32_t>(std::lround(v));
    const int32_t t = static_cast<int32_t>(v);
    const double f = v - t;
    return f >= 0.5 ? t + 1 : (f <= -0.5 ? t - 1 : t);
}

inline bool IsDark(const ImageBuffer* pImage, int32_t x, int32_t y)
{
    return pImage->pixels[static_cast<size_t>(y) * pImage->stride + x] != 0;
}

double LineAngle(double x0, double y0, double x1, double y1)
{
    return -std::atan2(x1 - x0, y1 - y0);
}

// Difference of two line directions, modulo pi, folded into 0..pi/2.
double AxisDifference(double a, double b)
{
    double d = std::fmod(std::fabs(a - b), kPi);
    return d > kPi / 2 ? kPi - d : d;
}

// Whether start line S and stop line T run parallel, as the two sides of a
// symbol seen square on, with T's top across the rows from S's top.
bool ParallelSides(const PatternLine& S, const PatternLine& T)
{
    if (AxisDifference(S.angle, T.angle) > 0.1)
        return false;
    const double across = std::atan2(static_cast<double>(S.y0 - T.y0), static_cast<double>(S.x0 - T.x0));
    return AxisDifference(across, S.angle) <= 0.1;
}

// Whether S and T are the sides of a symbol seen in keystone (one long edge
// shorter than the other): the two lean towards each other, together by up
// to 0.7 rad, while the top and the bottom edge run square to their mean
// direction. The lean grows with the symbol's width over its height: a
// symbol seven times as wide as high whose one long edge is 10 % shorter
// leans each side by about a third of a radian.
bool KeystoneSides(const PatternLine& S, const PatternLine& T)
{
    const double lean = AxisDifference(S.angle, T.angle);
    if (lean <= 0.1 || lean > 0.7)
        return false;
    // The mean of the two axes, taken on the side of the start line.
    double toT = std::fmod(T.angle - S.angle, kPi);
    if (toT > kPi / 2)
        toT -= kPi;
    else if (toT < -kPi / 2)
        toT += kPi;
    const double mean = S.angle + toT / 2;
    const double top = std::atan2(static_cast<double>(S.y0 - T.y0), static_cast<double>(S.x0 - T.x0));
    const double bottom = std::atan2(static_cast<double>(S.y1 - T.y1), static_cast<double>(S.x1 - T.x1));
    return AxisDifference(top, mean) <= 0.1 && AxisDifference(bottom, mean) <= 0.1;
}

struct EdgePoint {
    int32_t x;
    int32_t y;
};

// Follows a pattern's outer edge row by row from `start` (up: nDir -1, down:
// +1) with the predicted slope of angle a; bRight when the edge is on the
// pattern's right. Returns the last good edge point.
EdgePoint WalkPatternEdge(const ImageBuffer* pImage, EdgePoint start, double a, int nDir, bool bRight,
                          bool bStraight = false)
{
    const int32_t W = pImage->width, H = pImage->height;
    const double t = std::tan(a);
    EdgePoint last = start, leftmost = start, rightmost = start;
    int32_t prevOffset = 0, misses = 0, goods = 0;
    // For a straight walk: the first good row and the number of good rows.
    struct {
        int32_t k, offset;
    } firstGood{0, 0};
    int32_t prevK = 0, nGood = 0;
    for (int32_t k = 1;; ++k) {
        const int32_t y = start.y + nDir * k;
        if (y < 0 || y >= H)
            break;
        const int32_t pred = static_cast<int32_t>(std::lround(start.x - nDir * k * t));
        // An 11-pixel window from 5 pixels outside the edge, searched towards
        // the pattern. A lone dark pixel off the edge followed so far is a
        // speck of noise, not taken for the edge: the line's end would then
        // lie off the edge and the walk back along it be blocked.
        int32_t found = -1;
        bool bBlocked = false;
        const auto dark = [&](int32_t i) {
            const int32_t x = bRight ? pred + 5 - i : pred - 5 + i;
            return x >= 0 && x < W && IsDark(pImage, x, y);
        };
        for (int32_t i = 0; i < 11; ++i) {
            if (!dark(i))
                continue;
            const int32_t x = bRight ? pred + 5 - i : pred - 5 + i;
            if (i == 0)
                bBlocked = true;
            else if (i + 1 < 11 && !dark(i + 1) && std::abs(x - pred - prevOffset) >= 2)
                continue;
            found = x;
            break;
        }
        if (bBlocked)
            break;
        const int32_t offset = found - pred;
        bool bGood = found >= 0 && std::abs(offset - prevOffset) <= 3;
        if (bGood && bStraight && nGood >= 3) {
            // A straight edge drifts from the prediction at a steady rate: a
            // point far off that line has turned the pattern's corner onto
            // the end of its bar.
            const double drift = static_cast<double>(prevOffset - firstGood.offset) / (prevK - firstGood.k);
            bGood = std::fabs(offset - (prevOffset + drift * (k - prevK))) <= 1.5;
        }
        if (bGood) {
            if (nGood++ == 0)
                firstGood = {k, offset};
            prevK = k;
            prevOffset = offset;
            last = {found, y};
            if (found < leftmost.x) leftmost = last;
            if (found > rightmost.x) rightmost = last;
            if (++goods > 3)
                misses = 0;
        } else {
            goods = 0;
            if (++misses > 5)
                break;
        }
    }
    if (std::fabs(a) > 0.174) {
        // On a steep edge the last good row may lie short of the corner.
        const EdgePoint extreme = -nDir * t < 0 ? leftmost : rightmost;
        if (std::abs(extreme.y - last.y) <= 5)
            last = extreme;
    }
    return last;
}

// Walks both ends of a line along the edge: twice down, twice up, once more
// down, the angle taken afresh from the ends after every walk.
void SettlePatternLine(const ImageBuffer* pImage, EdgePoint* pTop, EdgePoint* pBottom, bool bRight,
                       bool bStraight = false)
{
    static const int kWalks[5] = {+1, +1, -1, -1, +1};
    for (int dir : kWalks) {
        const double a = LineAngle(pTop->x, pTop->y, pBottom->x, pBottom->y);
        if (dir > 0)
            *pBottom = WalkPatternEdge(pImage, *pTop, a, +1, bRight, bStraight);
        else
            *pTop = WalkPatternEdge(pImage, *pBottom, a, -1, bRight, bStraight);
    }
}

// Settles a line whose outer edge lies on the pattern's left.
void RefinePatternLine(const ImageBuffer* pImage, EdgePoint* pTop, EdgePoint* pBottom)
{
    SettlePatternLine(pImage, pTop, pBottom, false);
}

// The outer edge of the pattern in the middle row between the track's first
// and last points: from the point between them outwards over dark pixels, or
// inwards to the first dark one.
EdgePoint OuterEdgeInMiddle(const ImageBuffer* pImage, EdgePoint first, EdgePoint last, bool bRight)
{
    EdgePoint p{(first.x + last.x) / 2, (first.y + last.y) / 2};
    const int32_t out = bRight ? 1 : -1;
    const auto dark = [&](int32_t x) { return x >= 0 && x < pImage->width && IsDark(pImage, x, p.y); };
    for (int32_t n = 0; n < 12 && !dark(p.x); ++n)
        p.x -= out;
    for (int32_t n = 0; n < 24 && dark(p.x + out); ++n)
        p.x += out;
    return p;
}

PatternLine MakeLine(EdgePoint first, EdgePoint second, uint32_t kind)
{
    PatternLine l;
    l.x0 = first.x;
    l.y0 = first.y;
    l.x1 = second.x;
    l.y1 = second.y;
    l.angle = LineAngle(first.x, first.y, second.x, second.y);
    l.kind = kind;
    return l;
}

// Turns every pattern candidate followed long enough into a pattern line.
int TracePdf417Patterns(ScanContext* pContext)
{
    Pdf417LocatorState* st = StateOf(pContext);
    const ImageBuffer* pImage = pContext->image;
    for (int32_t i = 0; i < st->tracks.count; ++i) {
        BarTrack& tr = st->tracks.items[i];
        if (tr.rows < 21 || (tr.flags & TRACK_FLAG_PDF417_LINE))
            continue;
        const int32_t x = tr.centreX - 5;
        if (x < 0 || x >= pImage->width)
            continue;
        EdgePoint top{x, tr.firstY};
        EdgePoint bottom{x, tr.firstY + tr.rows - 1 < pImage->height ? tr.firstY + tr.rows - 1 : pImage->height - 1};
        const uint32_t kind = static_cast<uint32_t>(tr.tag);
        const bool bRight = !(kind == PDF417_KIND_START || kind == PDF417_KIND_STOP_REVERSED);
        const EdgePoint firstTop = top, firstBottom = bottom;
        SettlePatternLine(pImage, &top, &bottom, bRight);
        if (bottom.y - top.y < tr.rows / 2) {
            // The pattern was first seen where a tilted symbol's top edge
            // cuts it, away from its outer edge: the walk starts again from
            // the outer edge in the track's middle row.
            top = OuterEdgeInMiddle(pImage, firstTop, {tr.x, firstBottom.y}, bRight);
            bottom = top;
            bottom.y += 1;
            bottom.x += static_cast<int32_t>(std::lround(static_cast<double>(tr.x - firstTop.x) / tr.rows));
            SettlePatternLine(pImage, &top, &bottom, bRight);
        }
        // On a symbol tilted by a fair angle the first rows of a pattern's
        // track can cross the end of its wide bar rather than its outer
        // edge, and the walk from the upright provisional line then runs
        // along that end, across the rows. A line far off the track's
        // direction is walked again, from the outer edge in the track's
        // middle row along the track's direction, by walks that keep to a
        // straight edge; the new line, when long enough and another, is kept
        // beside the first: pairing tells which one meets a stop line.
        const EdgePoint trackEnd{tr.x, firstBottom.y};
        const double trackAngle = LineAngle(firstTop.x, firstTop.y, trackEnd.x, trackEnd.y);
        const double firstAngle = LineAngle(top.x, top.y, bottom.x, bottom.y);
        EdgePoint top2{}, bottom2{};
        bool bSecond = false;
        if (AxisDifference(firstAngle, trackAngle) > kTrackAgreement) {
            top2 = OuterEdgeInMiddle(pImage, firstTop, trackEnd, bRight);
            bottom2 = {top2.x + trackEnd.x - firstTop.x, top2.y + trackEnd.y - firstTop.y};
            SettlePatternLine(pImage, &top2, &bottom2, bRight, true);
            const double dx = bottom2.x - top2.x, dy = bottom2.y - top2.y;
            bSecond = AxisDifference(LineAngle(top2.x, top2.y, bottom2.x, bottom2.y), firstAngle) > 0.1 &&
                      dx * dx + dy * dy >= static_cast<double>(tr.rows) * tr.rows;
        }
        // Reversed patterns belong to an upside-down symbol, whose top is
        // at the bottom of the image.
        const bool bReversed = kind == PDF417_KIND_START_REVERSED || kind == PDF417_KIND_STOP_REVERSED;
        const uint32_t lineKind =
            kind == PDF417_KIND_START || kind == PDF417_KIND_START_REVERSED ? PDF417_KIND_START : PDF417_KIND_STOP;
        bool bUpright = AxisDifference(trackAngle, 0.0) <= kUprightLine;
        for (int n = 0; n < (bSecond ? 2 : 1); ++n) {
            if (st->lineCount >= SCAN_FINDER_CAPACITY)
                return 1;
            const EdgePoint a = n == 0 ? top : top2, b = n == 0 ? bottom : bottom2;
            st->lines[st->lineCount++] = bReversed ? MakeLine(b, a, lineKind) : MakeLine(a, b, lineKind);
            bUpright = bUpright && AxisDifference(st->lines[st->lineCount - 1].angle, 0.0) <= kUprightLine;
        }
        if (bUpright)
            for (int32_t k = 0; k < st->seenCount; ++k)
                if (st->seenTrackX[k] == tr.centreX && st->seenTrackY[k] == tr.firstY)
                    st->seenUpright[k] = 1;
        tr.flags |= TRACK_FLAG_PDF417_LINE;
        if (st->lineCount >= SCAN_FINDER_CAPACITY)
            return 1;
    }
    return 0;
}

// Fewer than 3 % of the pixels sampled at unit steps along the segment are
// dark (a segment outside the image or of length 0 counts as empty).
bool IsLineNearlyEmpty(const ImageBuffer* pImage, double x0, double y0, double x1, double y1)
{
    const double len = std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0));
    const int32_t n = static_cast<int32_t>(len);
    if (n <= 0)
        return true;
    // A line is known not to be empty as soon as its dark pixels reach the
    // share: the edge searches cross a symbol's dark rows on most of their
    // lines, and stop sampling each of those after a few pixels.
    const int32_t enough = (3 * (n + 1) + 99) / 100;
    int32_t dark = 0;
    for (int32_t k = 0; k <= n; ++k) {
        const int32_t x = RoundHalfAway(x0 + (x1 - x0) * k / len);
        const int32_t y = RoundHalfAway(y0 + (y1 - y0) * k / len);
        if (x < 0 || y < 0 || x >= pImage->width || y >= pImage->height)
            continue;
        if (IsDark(pImage, x, y) && ++dark >= enough)
            return false;
    }
    return true;
}

// A start line traced over part of its pattern (its walk stopped at a speck
// of noise) gives the box only part of the symbol's height, while the decoder
// read the whole symbol from the corners it settled: the symbol's part left
// outside the box would be read again once its own piece of the start line is
// paired, or by the next pass, which erases the symbols found by their boxes.
// The box is stretched over the settled left edge (from the row indicator's
// top to its bottom) when that reaches more than a few pixels past the start
// line's ends; lengths are taken along the settled edge, which runs parallel
// to the start line a few modules away.
void CoverSettledCorners(BarcodeResult* r, const PatternLine& S, const Pdf417Corners& settled)
{
    constexpr double kSlack = 3.0;
    const GridPoint c0 = settled.startTop, c1 = settled.startBottom;
    const double ex = c1.x - c0.x, ey = c1.y - c0.y;
    const double hl = std::sqrt(ex * ex + ey * ey);
    if (!(hl > 0))
        return;
    const double nx = ex / hl, ny = ey / hl;
    const auto along = [&](double x, double y) { return (x - c0.x) * nx + (y - c0.y) * ny; };
    const double a = along(S.x0, S.y0), b = along(S.x1, S.y1);
    if (a <= kSlack && b >= hl - kSlack)
        return;
    const double top = std::min(0.0, a), bottom = std::max(hl, b);
    const double shift = (top + bottom) / 2 - along(r->box.x, r->box.y);
    r->box.x += static_cast<int32_t>(std::lround(shift * nx));
    r->box.y += static_cast<int32_t>(std::lround(shift * ny));
    r->box.height = static_cast<int32_t>(bottom - top) + 1;
}

}  // namespace

// ---------------------------------------------------------------------------

int InitPdf417Locator(ScanContext* pContext)
{
    EngineBuffer<Pdf417LocatorState> st = CallocEngineBuffer<Pdf417LocatorState>(1);
    if (!st || !AllocTrackPair(&st[0].tracks, &st[0].candidates, pContext->image)) {
        PushErrorHistory(ERRCAT_NO_MEMORY, ERRMOD_READER, kPtInit);
        return 1;
    }
    pContext->locatorState[SCAN_LOCATOR_PDF417] = st.release();
    return 0;
}

void FreePdf417Locator(ScanContext* pContext)
{
    Pdf417LocatorState* st = StateOf(pContext);
    if (!st)
        return;
    FreeTrackPair(&st->tracks, &st->candidates);
    EngineFree(st);
    pContext->locatorState[SCAN_LOCATOR_PDF417] = nullptr;
}

void FindPdf417Patterns(const int32_t* pRuns, int32_t nRuns, BarTrackList* pCandidates, int32_t y)
{
    auto add = [&](int32_t edge, uint32_t kind) {
        if (pCandidates->count >= pCandidates->capacity)
            return;
        BarTrack& c = pCandidates->items[pCandidates->count++];
        std::memset(&c, 0, sizeof(c));
        c.centreX = edge + 5;
        c.firstY = y;
        c.x = edge;
        c.width = 10;
        c.rows = 1;
        c.matched = 1;
        c.tag = static_cast<int32_t>(kind);
    };
    // A window matches a pattern only when every run lies within two of the
    // pattern's modules of its share (PatternVariance's single limit of 512).
    // So the wide run at a pattern's end is at least six modules (start, 8)
    // or five (stop, 7) and its neighbour at most three: the start patterns
    // need wide >= 2 x neighbour, the stop patterns 3 x wide >= 5 x
    // neighbour. Most windows of text fail that at once, before any sum.
    int32_t x = 0;
    for (int32_t i = 0; i <= nRuns - 9; ++i) {
        const int32_t* r = pRuns + i;
        if ((i & 1) == 0) {
            if (r[0] >= 2 * r[1] && PatternVariance(r, 8, kStart, 17, 512) < 800)
                add(x, PDF417_KIND_START);
        } else if (r[7] >= 2 * r[6] && PatternVariance(r, 8, kStartReversed, 17, 512) < 800) {
            int32_t span8 = 0;
            for (int k = 0; k < 8; ++k)
                span8 += r[k];
            add(x + span8 - 1, PDF417_KIND_START_REVERSED);
        }
        if ((i & 1) == 0 && i <= nRuns - 10) {
            if (3 * r[0] >= 5 * r[1] && PatternVariance(r, 9, kStop, 18, 512) < 800) {
                int32_t span9 = 0;
                for (int k = 0; k < 9; ++k)
                    span9 += r[k];
                add(x + span9 - 1, PDF417_KIND_STOP);
            } else if (3 * r[8] >= 5 * r[7] && PatternVariance(r, 9, kStopReversed, 18, 512) < 800) {
                add(x, PDF417_KIND_STOP_REVERSED);
            }
        }
        x += pRuns[i];
    }
}

int ScanPdf417Row(ScanContext* pContext, const int32_t* pRuns, int32_t nRuns, int32_t y,
                  BarcodeResultList* /*pResults*/)
{
    const int32_t step = pContext->rowStep;
    if (step == 0)
        return 1;
    Pdf417LocatorState* st = StateOf(pContext);
    for (int32_t i = 0; i < st->tracks.count; ++i)
        st->tracks.items[i].matched = 0;
    st->candidates.count = 0;
    FindPdf417Patterns(pRuns, nRuns, &st->candidates, y);
    MergeBarCandidates(&st->tracks, &st->candidates, 5, step);
    for (int32_t i = 0; i < st->tracks.count; ++i) {
        BarTrack& tr = st->tracks.items[i];
        if (!tr.matched || tr.rows <= step || (tr.flags & TRACK_FLAG_PDF417_SEEN))
            continue;
        tr.flags |= TRACK_FLAG_PDF417_SEEN;
        if (st->seenCount < PDF417_SEEN_CAPACITY) {
            st->seenX[st->seenCount] = tr.x;
            st->seenY[st->seenCount] = y;
            st->seenTrackX[st->seenCount] = tr.centreX;
            st->seenTrackY[st->seenCount] = tr.firstY;
            st->seenUpright[st->seenCount++] = 0;
        }
    }
    const int rc = TracePdf417Patterns(pContext);
    if (rc != 0) {
        PushErrorHistory(ERRCAT_PASSED_UP, ERRMOD_READER, kPtTrace);
        return rc;
    }
    AgeBarTracks(&st->tracks, 15 / step);
    MarkTracksUnderSymbols(&st->tracks, pContext, 60);
    return 0;
}

// The right edge of a symbol whose sides are not parallel (seen in
// keystone): the segment (sx, sy) - (ex, ey) runs parallel to the start line
// through the symbol's rightmost dark pixel, so it touches the edge at one
// end only. From each of its points the edge is met walking back along
// (bx, by), up to dLimit pixels; *pTop and *pBottom get the points at one
// and three quarters of the edge's straight line through them. False when
// too few points meet it.
bool FollowRightEdge(const ImageBuffer* pImage, double sx, double sy, double ex, double ey, double bx, double by,
                     double dLimit, EdgePoint* pTop, EdgePoint* pBottom)
{
    const int32_t n = static_cast<int32_t>(std::sqrt((ex - sx) * (ex - sx) + (ey - sy) * (ey - sy)));
    constexpr int32_t kMinPoints = 8;
    if (n < kMinPoints)
        return false;
    // The distance walked back at each point along the segment, fitted by a
    // straight line d = alpha + beta k.
    double cnt = 0, sk = 0, sd = 0, skk = 0, skd = 0;
    for (int32_t k = n / 10; k <= n - n / 10; ++k) {
        const double x0 = sx + (ex - sx) * k / n, y0 = sy + (ey - sy) * k / n;
        for (int32_t d = 0; d <= static_cast<int32_t>(dLimit); ++d) {
            const int32_t x = RoundHalfAway(x0 + d * bx);
            const int32_t y = RoundHalfAway(y0 + d * by);
            if (x < 0 || y < 0 || x >= pImage->width || y >= pImage->height)
                break;
            if (IsDark(pImage, x, y)) {
                cnt += 1;
                sk += k;
                sd += d;
                skk += static_cast<double>(k) * k;
                skd += static_cast<double>(k) * d;
                break;
            }
        }
    }
    const double det = cnt * skk - sk * sk;
    if (cnt < kMinPoints || !(std::fabs(det) > 0))
        return false;
    const double beta = (cnt * skd - sk * sd) / det, alpha = (sd - beta * sk) / cnt;
    const auto at = [&](double share) {
        const double k = share * n, d = alpha + beta * k;
        return EdgePoint{static_cast<int32_t>(std::lround(sx + (ex - sx) * share + d * bx)),
                         static_cast<int32_t>(std::lround(sy + (ey - sy) * share + d * by))};
    };
    *pTop = at(0.25);
    *pBottom = at(0.75);
    return true;
}

int FindTruncatedRightEdge(const ImageBuffer* pImage, const PatternLine* pStart, PatternLine* pEdge, bool bFollowEdge)
{
    const double a = pStart->angle;
    double dx = std::cos(a), dy = std::sin(a);
    if (bFollowEdge) {
        // A keystoned symbol stands about upright on the image, its rows
        // along the image axis nearest the start line's square, which
        // leans with the start line: the lines move along that axis.
        const bool bAcross = std::fabs(dx) >= std::fabs(dy);
        dx = bAcross ? (dx > 0 ? 1.0 : -1.0) : 0.0;
        dy = bAcross ? 0.0 : (dy > 0 ? 1.0 : -1.0);
    }
    const double px = pStart->x0, py = pStart->y0, qx = pStart->x1, qy = pStart->y1;
    auto empty = [&](int32_t w) {
        return IsLineNearlyEmpty(pImage, px + w * dx, py + w * dy, qx + w * dx, qy + w * dy);
    };
    int32_t w = 2;
    while (w < pImage->width && !empty(w))
        ++w;
    if (w >= pImage->width)
        return 1;
    int32_t lastMarked = -1, count = 0;
    for (int32_t s = w; s < pImage->width; ++s) {
        if (empty(s)) {
            if (++count > w / 2 && lastMarked >= 0)
                break;
        } else {
            count = 0;
            lastMarked = s;
        }
    }
    if (lastMarked < 0 || count <= w / 2)
        return 1;
    // A line through the points at one and three quarters of the segment.
    const double sx = px + lastMarked * dx, sy = py + lastMarked * dy;
    const double ex = qx + lastMarked * dx, ey = qy + lastMarked * dy;
    EdgePoint top{static_cast<int32_t>(std::lround(sx + (ex - sx) * 0.25)),
                  static_cast<int32_t>(std::lround(sy + (ey - sy) * 0.25))};
    EdgePoint bottom{static_cast<int32_t>(std::lround(sx + (ex - sx) * 0.75)),
                     static_cast<int32_t>(std::lround(sy + (ey - sy) * 0.75))};
    if (bFollowEdge && !FollowRightEdge(pImage, sx, sy, ex, ey, -dx, -dy, lastMarked, &top, &bottom))
        return 1;
    const double lineAngle = LineAngle(top.x, top.y, bottom.x, bottom.y);
    if (std::fabs(lineAngle) >= kPi / 2) {
        // Upside down: the edge lies on the left of the page, the symbol's
        // top at the bottom.
        EdgePoint upper = bottom, lower = top;
        RefinePatternLine(pImage, &upper, &lower);
        *pEdge = MakeLine(lower, upper, PDF417_KIND_RIGHT_EDGE);
        return 0;
    }
    const auto inside = [&](EdgePoint p) { return p.x >= 0 && p.y >= 0 && p.x < pImage->width && p.y < pImage->height; };
    if (inside(top) && inside(bottom))
        SettlePatternLine(pImage, &top, &bottom, true);
    *pEdge = MakeLine(top, bottom, PDF417_KIND_RIGHT_EDGE);
    return 0;
}

int DecodePdf417Candidate(ImageBuffer* pImage, const PatternLine* pStart, const PatternLine* pStop,
                          uint8_t bTruncated, DecoderResult* pDecoded, BarcodeResultList* pResults)
{
    DecoderImage image{pImage->pixels, pImage->width, pImage->height, 1,
                       static_cast<int32_t>(DECODER_FORMAT_BINARY)};
    Pdf417Corners corners;
    corners.startTop = {static_cast<double>(pStart->x0), static_cast<double>(pStart->y0)};
    corners.startBottom = {static_cast<double>(pStart->x1), static_cast<double>(pStart->y1)};
    corners.stopTop = {static_cast<double>(pStop->x0), static_cast<double>(pStop->y0)};
    corners.stopBottom = {static_cast<double>(pStop->x1), static_cast<double>(pStop->y1)};
    corners.truncated = bTruncated;
    InitDecoderResult(pDecoded);
    Pdf417Corners settled{};
    const int rc = DecodePdf417Symbol(&image, pDecoded, &corners, &settled);
    if (rc == 1) {
        PushErrorHistory(ERRCAT_PASSED_UP, ERRMOD_READER, kPtDecoder);
        return 1;
    }
    // A symbol that cannot be decoded is only skipped; one between a start
    // and a stop pattern whose rows were sampled (its structure or its
    // codewords failed) is kept as located, with an empty text, while the
    // list has room, so that no linear symbol is read from inside it.
    const bool bLocated = rc != 0 && !bTruncated && (rc == PDF417_STRUCTURE || rc == PDF417_UNCORRECTABLE) &&
                          pResults->count < static_cast<int32_t>(BARCODE_RESULT_CAPACITY) / 2;
    if ((rc != 0 && !bLocated) || (rc == 0 && pDecoded->text[0] == '\0') ||
        pResults->count >= static_cast<int32_t>(BARCODE_RESULT_CAPACITY))
        return 0;
    BarcodeResult* r = &pResults->items[pResults->count];
    std::memset(r, 0, sizeof(*r));
    r->box.x = (pStart->x0 + pStop->x1) / 2;
    r->box.y = (pStart->y0 + pStop->y1) / 2;
    const double hx = pStart->x1 - pStart->x0, hy = pStart->y1 - pStart->y0;
    const double wx = pStop->x0 - pStart->x0, wy = pStop->y0 - pStart->y0;
    r->box.height = static_cast<int32_t>(std::sqrt(hx * hx + hy * hy)) + 1;
    r->box.width = static_cast<int32_t>(std::sqrt(wx * wx + wy * wy)) + 1;
    std::memcpy(r->text, pDecoded->text, strnlen(pDecoded->text, sizeof(pDecoded->text) - 1));
    std::memcpy(r->secondText, pDecoded->secondText, strnlen(pDecoded->secondText, sizeof(pDecoded->secondText) - 1));
    r->moduleWidth = pDecoded->moduleWidth;
    CopyTextForm(r, pDecoded);
    r->symbology = (rc == 0 ? settled.truncated : bTruncated) ? SYMBOLOGY_PDF417_ALT : SYMBOLOGY_PDF417;
    r->angle = -std::atan2(hx, hy) * 180.0 / kPi;
    ++pResults->count;
    if (bLocated)
        return 0;
    CoverSettledCorners(r, *pStart, settled);
    if (EraseSymbol(pImage, &r->box, r->angle) != 0) {
        PushErrorHistory(ERRCAT_STEP_FAILED, ERRMOD_READER, kPtErase);
        return 1;
    }
    return 0;
}

int PairPdf417Patterns(const PatternLine* pLines, int32_t nLines, ImageBuffer* pImage,
                       BarcodeResultList* pResults)
{
    if (nLines <= 0)
        return 0;
    const EngineBuffer<uint8_t> used = CallocEngineBuffer<uint8_t>(static_cast<size_t>(nLines));
    if (!used) {
        PushErrorHistory(ERRCAT_NO_MEMORY, ERRMOD_READER, kPtUsedFlags);
        return 2;
    }
    const EngineBuffer<DecoderResult> decoded = AllocEngineBuffer<DecoderResult>(1);
    DecoderResult* dec = decoded.get();
    if (!dec) {
        PushErrorHistory(ERRCAT_NO_MEMORY, ERRMOD_READER, kPtDecoderResult);
        return 2;
    }
    const auto full = [&]() { return pResults->count >= static_cast<int32_t>(BARCODE_RESULT_CAPACITY); };
    int rc = 0;
    // A round pairs the start and stop lines left over that `fits` takes for
    // the two sides of one symbol.
    const auto pairRound = [&](bool (*fits)(const PatternLine&, const PatternLine&)) {
        for (int32_t i = 0; i < nLines && rc == 0 && !full(); ++i) {
            for (int32_t j = i + 1; j < nLines && !used[i] && rc == 0 && !full(); ++j) {
                if (used[j] || pLines[i].kind == pLines[j].kind)
                    continue;
                const PatternLine& S = pLines[i].kind == PDF417_KIND_START ? pLines[i] : pLines[j];
                const PatternLine& T = pLines[i].kind == PDF417_KIND_START ? pLines[j] : pLines[i];
                if (!fits(S, T))
                    continue;
                if (std::fabs(S.angle) < kPi / 2 ? T.x0 < S.x0 : S.x0 < T.x0)
                    continue;
                const int32_t before = pResults->count;
                rc = DecodePdf417Candidate(pImage, &S, &T, 0, dec, pResults);
                if (rc != 0) {
                    PushErrorHistory(ERRCAT_PASSED_UP, ERRMOD_READER, kPtPairDecode);
                } else if (pResults->count > before && pResults->items[pResults->count - 1].text[0] != '\0') {
                    used[i] = used[j] = 1;
                }
            }
        }
    };
    pairRound(ParallelSides);
    // The pairs left over may be symbols seen in keystone.
    pairRound(KeystoneSides);
    // Start lines left over may belong to truncated symbols.
    for (int32_t i = 0; i < nLines && rc == 0 && !full(); ++i) {
        if (used[i] || pLines[i].kind != PDF417_KIND_START)
            continue;
        // The edge parallel to the start line first; then, for a symbol seen
        // in keystone, the edge followed where it leans towards the start
        // line.
        for (const bool bFollow : {false, true}) {
            PatternLine edge;
            if (used[i] || rc != 0 || full() || FindTruncatedRightEdge(pImage, &pLines[i], &edge, bFollow) != 0)
                continue;
            const bool bKeystone = KeystoneSides(pLines[i], edge);
            if ((bFollow && !bKeystone) || (AxisDifference(edge.angle, pLines[i].angle) > 0.1 && !bKeystone))
                continue;
            const int32_t before = pResults->count;
            rc = DecodePdf417Candidate(pImage, &pLines[i], &edge, 1, dec, pResults);
            if (rc != 0)
                PushErrorHistory(ERRCAT_PASSED_UP, ERRMOD_READER, kPtTruncatedDecode);
            else if (pResults->count > before)
                used[i] = 1;
        }
    }
    return rc;
}

namespace {

// Drops repeated pattern lines, then pairs and decodes.
int PairTracedLines(Pdf417LocatorState* st, ImageBuffer* pImage, BarcodeResultList* pResults)
{
    // Pattern lines with the same two ends were traced twice; the first stays.
    int32_t out = 0;
    for (int32_t i = 0; i < st->lineCount; ++i) {
        const PatternLine& l = st->lines[i];
        bool bRepeat = false;
        for (int32_t k = 0; k < out && !bRepeat; ++k) {
            const PatternLine& o = st->lines[k];
            bRepeat = o.x0 == l.x0 && o.y0 == l.y0 && o.x1 == l.x1 && o.y1 == l.y1;
        }
        if (!bRepeat)
            st->lines[out++] = l;
    }
    st->lineCount = out;
    if (out == 0)
        return 0;
    return PairPdf417Patterns(st->lines, st->lineCount, pImage, pResults);
}

// Whether (x, y) lies in the box of a symbol read, or within a few pixels of
// it (a pattern's outer edge is the symbol's own edge).
bool InsideReadSymbol(const BarcodeResultList* pResults, int32_t x, int32_t y)
{
    for (int32_t i = 0; i < pResults->count; ++i)
        if (pResults->items[i].text[0] != '\0' && InsideResultBox(pResults->items[i], x, y, 16))
            return true;
    return false;
}

// Fills the S x S copy *pTurned (S its width) with the region [x0, x1] x
// [y0, y1] of the image turned about (cx, cy): copy pixel (u, v) takes the
// image pixel nearest to (cx + dx c - dy s, cy + dx s + dy c), dx and dy its
// offsets from the copy's centre; pixels outside the region are light.
// pColumnX and pColumnY (S entries) hold the parts of those sums that depend
// on u alone, added in the same order as the whole sums, so every pixel
// comes out as if it were worked out on its own. Along a row both image
// coordinates move one way only (c > 0), so the pixels inside the region form
// one stretch of the row, found by halving and copied without bound checks.
void TurnRegionNearest(const ImageBuffer* pImage, int32_t x0, int32_t y0, int32_t x1, int32_t y1, double cx,
                       double cy, double c, double s, ImageBuffer* pTurned, double* pColumnX, double* pColumnY)
{
    const int32_t S = pTurned->width;
    const double half = S / 2.0;
    for (int32_t u = 0; u < S; ++u) {
        const double dx = u + 0.5 - half;
        pColumnX[u] = cx + 0.5 + dx * c;
        pColumnY[u] = cy + 0.5 + dx * s;
    }
    // First u in [lo, hi) where the monotone pred turns from false to true
    // (rising) or, falling, the first where it is false; hi when none.
    const auto firstChange = [](int32_t lo, int32_t hi, bool bFrom, const auto& pred) {
        while (lo < hi) {
            const int32_t mid = lo + (hi - lo) / 2;
            if (pred(mid) == bFrom)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    for (int32_t v = 0; v < S; ++v) {
        uint8_t* row = pTurned->pixels + static_cast<size_t>(v) * S;
        const double dy = v + 0.5 - half;
        const double ys = dy * s, yc = dy * c;
        const auto X = [&](int32_t u) { return static_cast<int32_t>(std::floor(pColumnX[u] - ys)); };
        const auto Y = [&](int32_t u) { return static_cast<int32_t>(std::floor(pColumnY[u] + yc)); };
        // X rises with u; Y rises when s > 0 and falls when s < 0.
        int32_t lo = firstChange(0, S, false, [&](int32_t u) { return X(u) >= x0; });
        int32_t hi = firstChange(lo, S, true, [&](int32_t u) { return X(u) <= x1; });
        if (s >= 0) {
            lo = firstChange(lo, hi, false, [&](int32_t u) { return Y(u) >= y0; });
            hi = firstChange(lo, hi, true, [&](int32_t u) { return Y(u) <= y1; });
        } else {
            lo = firstChange(lo, hi, false, [&](int32_t u) { return Y(u) <= y1; });
            hi = firstChange(lo, hi, true, [&](int32_t u) { return Y(u) >= y0; });
        }
        std::memset(row, 0, static_cast<size_t>(lo));
        // Inside the region both sums are at least 0 (x0, y0 >= 0), where
        // rounding toward zero is rounding down.
        const uint8_t* pixels = pImage->pixels;
        const size_t stride = static_cast<size_t>(pImage->stride);
        for (int32_t u = lo; u < hi; ++u) {
            const int32_t x = static_cast<int32_t>(pColumnX[u] - ys), y = static_cast<int32_t>(pColumnY[u] + yc);
            row[u] = pixels[static_cast<size_t>(y) * stride + static_cast<size_t>(x)] != 0 ? 1 : 0;
        }
        std::memset(row + hi, 0, static_cast<size_t>(S - hi));
    }
}

// The region of the image that the diagonal scan turns: the box round the
// places seen, widened on every side and cut to the image.
struct DiagonalRegion {
    int32_t x0, y0, x1, y1;
    bool operator==(const DiagonalRegion&) const = default;
};

DiagonalRegion DiagonalRegionOf(const ImageBuffer* pImage, const int32_t* pPointsX, const int32_t* pPointsY,
                                int32_t nPoints, int32_t nReach)
{
    int32_t x0 = pPointsX[0], x1 = x0, y0 = pPointsY[0], y1 = y0;
    for (int32_t i = 1; i < nPoints; ++i) {
        x0 = std::min(x0, pPointsX[i]);
        x1 = std::max(x1, pPointsX[i]);
        y0 = std::min(y0, pPointsY[i]);
        y1 = std::max(y1, pPointsY[i]);
    }
    // The patterns seen lie at the symbol's two ends, or at one of them; the
    // region reaches as far again round them, and a symbol's length besides.
    const int32_t margin = std::max(x1 - x0, y1 - y0) / 2 + nReach;
    return DiagonalRegion{std::max(0, x0 - margin), std::max(0, y0 - margin), std::min(pImage->width - 1, x1 + margin),
                          std::min(pImage->height - 1, y1 + margin)};
}

}  // namespace

int ScanPdf417Diagonals(ImageBuffer* pImage, int32_t nRowStep, const int32_t* pPointsX, const int32_t* pPointsY,
                        int32_t nPoints, BarcodeResultList* pResults, int32_t nReach, int32_t* pnLines)
{
    if (pnLines)
        *pnLines = 0;
    if (nPoints <= 0 || nRowStep <= 0)
        return 0;
    const DiagonalRegion region = DiagonalRegionOf(pImage, pPointsX, pPointsY, nPoints, nReach);
    const int32_t x0 = region.x0, y0 = region.y0, x1 = region.x1, y1 = region.y1;
    if (x1 < x0 || y1 < y0)
        return 0;
    const double cx = (x0 + x1) / 2.0, cy = (y0 + y1) / 2.0;
    const int32_t S = static_cast<int32_t>((x1 - x0 + 1 + y1 - y0 + 1) * 0.7071067811865476) + 2;
    const EngineBuffer<uint8_t> pixels = AllocEngineBuffer<uint8_t>(static_cast<size_t>(S) * S);
    const EngineBuffer<int32_t> runs = AllocEngineBuffer<int32_t>(static_cast<size_t>(S) + 1);
    const EngineBuffer<double> columnX = AllocEngineBuffer<double>(static_cast<size_t>(S));
    const EngineBuffer<double> columnY = AllocEngineBuffer<double>(static_cast<size_t>(S));
    if (!pixels || !runs || !columnX || !columnY) {
        PushErrorHistory(ERRCAT_NO_MEMORY, ERRMOD_READER, kPtDiagonal);
        return 2;
    }
    ImageBuffer turned{S, S, S, 1, 8, pixels.get()};
    const double half = S / 2.0;
    int rc = 0;
    for (const double degrees : {45.0, -45.0}) {
        // Each pixel of the turned copy takes the nearest pixel of the
        // region: the copy's axes are the image's turned by `degrees`.
        const double c = std::cos(degrees * kPi / 180.0), s = std::sin(degrees * kPi / 180.0);
        TurnRegionNearest(pImage, x0, y0, x1, y1, cx, cy, c, s, &turned, columnX.get(), columnY.get());
        ScanContext local;
        std::memset(&local, 0, sizeof(local));
        local.image = &turned;
        local.matrixImage = &turned;
        local.rowStep = nRowStep;
        local.config.pdf417 = 1;
        if (InitPdf417Locator(&local) != 0)
            return 2;
        int scan = 0;
        for (int32_t y = 0; y < S && scan == 0; y += nRowStep) {
            int32_t n = 0;
            RowRuns(turned.pixels + static_cast<size_t>(y) * S, S, &n, runs.get());
            scan = ScanPdf417Row(&local, runs.get(), n, y, pResults);
        }
        const int32_t before = pResults->count;
        if (scan == 0) {
            rc = PairTracedLines(StateOf(&local), &turned, pResults);
            if (pnLines)
                *pnLines += StateOf(&local)->lineCount;
        }
        FreePdf417Locator(&local);
        // Back into the image: the centre turned back, the angle by `degrees`.
        for (int32_t i = before; i < pResults->count; ++i) {
            BarcodeResult& r = pResults->items[i];
            const double dx = r.box.x - half, dy = r.box.y - half;
            r.box.x = static_cast<int32_t>(std::lround(cx + dx * c - dy * s));
            r.box.y = static_cast<int32_t>(std::lround(cy + dx * s + dy * c));
            r.angle += degrees;
            if (r.text[0] != '\0' && EraseSymbol(pImage, &r.box, r.angle) != 0) {
                PushErrorHistory(ERRCAT_STEP_FAILED, ERRMOD_READER, kPtErase);
                return 1;
            }
        }
        if (rc != 0)
            return rc;
    }
    return 0;
}

namespace {

// Whether (x, y) lies on one of the pattern lines traced near upright, to
// within a few pixels: a piece of that pattern followed apart from it, where
// specks broke its track.
bool OnUprightLine(const Pdf417LocatorState* st, int32_t x, int32_t y)
{
    constexpr int32_t kAlong = 6, kAcross = 6;
    for (int32_t i = 0; i < st->lineCount; ++i) {
        const PatternLine& l = st->lines[i];
        if (l.y0 == l.y1 || AxisDifference(l.angle, 0.0) > kUprightLine)
            continue;
        if (y < std::min(l.y0, l.y1) - kAlong || y > std::max(l.y0, l.y1) + kAlong)
            continue;
        const double lx = l.x0 + static_cast<double>(l.x1 - l.x0) * (y - l.y0) / (l.y1 - l.y0);
        if (std::fabs(x - lx) <= kAcross)
            return true;
    }
    return false;
}

}  // namespace

int LocatePdf417Symbols(ScanContext* pContext, BarcodeResultList* pResults)
{
    constexpr int32_t kNearReach = 200, kFarReach = 900;
    Pdf417LocatorState* st = StateOf(pContext);
    const int rc = PairTracedLines(st, pContext->image, pResults);
    if (rc != 0)
        return rc;
    // Places where patterns were followed that no symbol read covers, other
    // than those of patterns traced near upright: a symbol that stands
    // within about 11 degrees of upright and was not read here (its other
    // pattern dark or lost) is no nearer to being read on a copy that turns
    // it by 45 degrees, over the same binary pixels.
    int32_t n = 0;
    for (int32_t i = 0; i < st->seenCount; ++i)
        if (!st->seenUpright[i] && !OnUprightLine(st, st->seenX[i], st->seenY[i]) &&
            !InsideReadSymbol(pResults, st->seenX[i], st->seenY[i])) {
            st->seenX[n] = st->seenX[i];
            st->seenY[n++] = st->seenY[i];
        }
    const int32_t before = pResults->count;
    int32_t lines = 0;
    const int rcNear =
        ScanPdf417Diagonals(pContext->image, pContext->rowStep, st->seenX, st->seenY, n, pResults, kNearReach, &lines);
    if (rcNear != 0 || lines == 0)
        return rcNear;
    for (int32_t i = before; i < pResults->count; ++i)
        if (pResults->items[i].text[0] != '\0')
            return 0;
    // A pattern line was traced there but no symbol read: of a long, low
    // symbol near 45 degrees only one end's pattern may have been followed,
    // and its other end lies beyond the region. The region is scanned again
    // reaching 900 pixels (three inches at the reader's 300 dpi) round the
    // places seen; on an image that the first region already covered to its
    // edges the wider one is the same region, whose scan finds nothing new.
    if (DiagonalRegionOf(pContext->image, st->seenX, st->seenY, n, kFarReach) ==
        DiagonalRegionOf(pContext->image, st->seenX, st->seenY, n, kNearReach))
        return 0;
    return ScanPdf417Diagonals(pContext->image, pContext->rowStep, st->seenX, st->seenY, n, pResults, kFarReach);
}
