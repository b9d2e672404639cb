#include "datamatrix/DataMatrixDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

#include "common2d/GreyBox.h"
#include "engine/BinaryImage.h"
#include "engine/EngineAlloc.h"

// Rows, columns; region rows, columns, count; mapping rows, columns; data
// and error correction codewords; per block data, error correction and block
// count; numeric, alphanumeric and byte capacity; error correction overhead
// in per cent; correctable errors and erasures.
const DataMatrixSymbolAttributes g_DataMatrixSymbolTable[DM_SYMBOL_SIZE_COUNT] = {
    {10, 10, 8, 8, 1, 8, 8, 3, 5, 3, 5, 1, 6, 3, 1, 62.5, 2, 0},
    {12, 12, 10, 10, 1, 10, 10, 5, 7, 5, 7, 1, 10, 6, 3, 58.3, 3, 0},
    {14, 14, 12, 12, 1, 12, 12, 8, 10, 8, 10, 1, 16, 10, 6, 55.6, 5, 7},
    {16, 16, 14, 14, 1, 14, 14, 12, 12, 12, 12, 1, 24, 16, 10, 50.0, 6, 9},
    {18, 18, 16, 16, 1, 16, 16, 18, 14, 18, 14, 1, 36, 25, 16, 43.8, 7, 11},
    {20, 20, 18, 18, 1, 18, 18, 22, 18, 22, 18, 1, 44, 31, 20, 45.0, 9, 15},
    {22, 22, 20, 20, 1, 20, 20, 30, 20, 30, 20, 1, 60, 43, 28, 40.0, 10, 17},
    {24, 24, 22, 22, 1, 22, 22, 36, 24, 36, 24, 1, 72, 52, 34, 40.0, 12, 21},
    {26, 26, 24, 24, 1, 24, 24, 44, 28, 44, 28, 1, 88, 64, 42, 38.9, 14, 25},
    {32, 32, 14, 14, 4, 28, 28, 62, 36, 62, 36, 1, 124, 91, 60, 36.7, 18, 33},
    {36, 36, 16, 16, 4, 32, 32, 86, 42, 86, 42, 1, 172, 127, 84, 32.8, 21, 39},
    {40, 40, 18, 18, 4, 36, 36, 114, 48, 114, 48, 1, 228, 169, 112, 29.6, 24, 45},
    {44, 44, 20, 20, 4, 40, 40, 144, 56, 144, 56, 1, 288, 214, 142, 28.0, 28, 53},
    {48, 48, 22, 22, 4, 44, 44, 174, 68, 174, 68, 1, 348, 259, 172, 28.1, 34, 65},
    {52, 52, 24, 24, 4, 48, 48, 204, 84, 102, 42, 2, 408, 304, 202, 29.2, 42, 78},
    {64, 64, 14, 14, 16, 56, 56, 280, 112, 140, 56, 2, 560, 418, 278, 28.6, 56, 106},
    {72, 72, 16, 16, 16, 64, 64, 368, 144, 92, 36, 4, 736, 550, 366, 28.1, 72, 132},
    {80, 80, 18, 18, 16, 72, 72, 456, 192, 114, 48, 4, 912, 682, 454, 29.6, 96, 180},
    {88, 88, 20, 20, 16, 80, 80, 576, 224, 144, 56, 4, 1152, 862, 574, 28.0, 112, 212},
    {96, 96, 22, 22, 16, 88, 88, 696, 272, 174, 68, 4, 1392, 1042, 694, 28.1, 136, 260},
    {104, 104, 24, 24, 16, 96, 96, 816, 336, 136, 56, 6, 1632, 1222, 814, 29.2, 168, 318},
    {120, 120, 18, 18, 36, 108, 108, 1050, 408, 175, 68, 6, 2100, 1573, 1048, 28.0, 204, 390},
    {132, 132, 20, 20, 36, 120, 120, 1304, 496, 163, 62, 8, 2608, 1954, 1302, 27.6, 248, 472},
    {144, 144, 22, 22, 36, 132, 132, 1558, 620, 156, 62, 10, 3116, 2335, 1556, 28.5, 310, 590},
    {8, 18, 6, 16, 1, 6, 16, 5, 7, 5, 7, 1, 10, 6, 3, 58.3, 3, 0},
    {8, 32, 6, 14, 2, 6, 28, 10, 11, 10, 11, 1, 20, 13, 8, 52.4, 5, 0},
    {12, 26, 10, 24, 1, 10, 24, 16, 14, 16, 14, 1, 32, 22, 14, 46.7, 7, 11},
    {12, 36, 10, 16, 2, 10, 32, 22, 18, 22, 18, 1, 44, 31, 20, 45.0, 9, 15},
    {16, 36, 14, 16, 2, 14, 32, 32, 24, 32, 24, 1, 64, 46, 30, 42.9, 12, 21},
    {16, 48, 14, 22, 2, 14, 44, 49, 28, 49, 28, 1, 98, 72, 47, 36.4, 14, 25},
};

namespace {

// Enlargement of small symbols: factor, and the bottom arm below which it applies.
constexpr double kEnlargeFactor = 3.0;
constexpr int32_t kEnlargeBelow = 300;
constexpr int32_t kLargestSide = 144;   // modules

int Fail(int32_t nCategory, int32_t nPoint, int nResult)
{
    SetDecoderError(nCategory, DECMOD_DATAMATRIX, nPoint);
    return nResult;
}

double Distance(const GridPoint& a, const GridPoint& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

int32_t RoundHalfUp(double v)
{
    return static_cast<int32_t>(v + 0.5);
}

// The line that moves across a timing edge: it runs from *pFrom to *pTo and
// moves by whole pixels along the unit vector (ux, uy), over nLength pixels.
struct TimingGeometry {
    GridPoint from;
    GridPoint to;
    double ux;
    double uy;
    double length;
};

TimingGeometry TimingLine(const CornerQuad* pCorners, int nSide)
{
    const GridPoint& p0 = pCorners->p[0];
    const GridPoint& p1 = pCorners->p[1];
    const GridPoint& p3 = pCorners->p[3];
    TimingGeometry g;
    if (nSide == 0) {
        // Along the top edge, moving down towards the bottom edge.
        g.from = p0;
        g.to = p1;
        g.length = Distance(p1, p3);
        g.ux = g.length > 0 ? (p3.x - p1.x) / g.length : 0.0;
        g.uy = g.length > 0 ? (p3.y - p1.y) / g.length : 0.0;
    } else {
        // Along the right edge, moving left towards the solid edge.
        g.from = p1;
        g.to = p3;
        g.length = Distance(p1, p0);
        g.ux = g.length > 0 ? (p0.x - p1.x) / g.length : 0.0;
        g.uy = g.length > 0 ? (p0.y - p1.y) / g.length : 0.0;
    }
    return g;
}

// The pixels of a binary image, read where they lie.
struct ImagePixels {
    const DecoderImage* pImage;
    uint8_t At(int32_t x, int32_t y) const
    {
        return pImage->pixels[static_cast<size_t>(y) * static_cast<size_t>(pImage->width) + x];
    }
};

// The pixels of the enlarged copy, each worked out where it is read.
struct CropPixels {
    ScaledBinaryCrop* pCrop;
    uint8_t At(int32_t x, int32_t y) const { return pCrop->At(x, y); }
};

// The pixel of the image (pImage gives its size, pixels its values) that
// SampleModulePoint reads for the grid point p.
template <class Pixels>
uint8_t SamplePoint(const DecoderImage* pImage, const Pixels& pixels, const GridPoint& p)
{
    const double fx = p.x + 0.5, fy = p.y + 0.5;
    if (!(fx >= 0 && fy >= 0 && fx < pImage->width && fy < pImage->height))
        return 0;
    return pixels.At(static_cast<int32_t>(fx), static_cast<int32_t>(fy));
}

// The transition value of a line of t runs (an empty first dark run not
// counted): t - 1 for even t, t - 2 for odd t.
int32_t RunsTransitionValue(int32_t runs)
{
    const int32_t value = (runs % 2 == 0) ? runs - 1 : runs - 2;
    return value > 0 ? value : 0;
}

// The high bit of each byte of v set where that byte is not zero.
uint64_t NonZeroBytes(uint64_t v)
{
    constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL, kHigh = 0x8080808080808080ULL;
    return (((v & kLow7) + kLow7) | v) & kHigh;
}

// Changes between dark (not zero) and light (zero) over p[0 .. n], step
// apart: 1 + that count is the number of runs, whichever end a walk starts
// from.
int32_t CountPixelChanges(const uint8_t* p, int32_t n, ptrdiff_t step)
{
    int32_t changes = 0;
    int32_t i = 0;
    if (step == 1) {
        for (; i + 8 <= n; i += 8)
            changes += CountOneBytes((NonZeroBytes(LoadPixelWord(p + i)) ^ NonZeroBytes(LoadPixelWord(p + i + 1))) >> 7);
    }
    for (; i < n; ++i)
        changes += (p[i * step] != 0) != (p[(i + 1) * step] != 0);
    return changes;
}

// The points a walk along a tilted line visits, relative to its first
// point, for the lines of one step between their rounded ends: the lines
// of a timing edge move by whole pixels and most of them share a step, so
// each step's points are worked out once and the other lines only read
// pixels. A point the walk rounds from x0 + j sx (x0 a whole pixel) lies
// at x0 + floor(j sx + 1/2) when j sx + 1/2 is not within kTieMargin of a
// whole number: the walk's two roundings, on values below 2^21, move it by
// less than 1e-9. A step with a point that close is not kept, and its
// lines are walked point by point.
class LineSteps {
public:
    // The transition value of the line between the ends, as the walk
    // point by point gives it.
    int32_t Transitions(const DecoderImage* pImage, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

private:
    static constexpr int32_t kMaxPoints = 1024;
    static constexpr int32_t kSteps = 4;
    static constexpr int32_t kMaxExtent = 1 << 20;
    static constexpr double kTieMargin = 1e-6;
    struct Step {
        int32_t dx = 0, dy = 0;
        int32_t nPoints = 0;          // 0: none kept
        int32_t minX = 0, minY = 0;   // the least offsets, not positive
    };
    const Step* Find(int32_t dx, int32_t dy) const;
    // Works out and keeps the points of the step (dx, dy) (not both 0), or
    // null when a point lies too close to a tie or the line is too long.
    const Step* Make(int32_t dx, int32_t dy);

    Step m_steps[kSteps];
    int32_t m_nextSlot = 0;
    int32_t m_width = -1;              // the image the offsets index
    ptrdiff_t m_offsets[kSteps][kMaxPoints];
};

// The walk point by point: runs along the sampled line, as the line's
// transition value.
int32_t WalkLineTransitions(const DecoderImage* pImage, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    const ImagePixels pixels{pImage};
    const double dx = x1 - x0, dy = y1 - y0;
    const double d = std::sqrt(dx * dx + dy * dy);
    if (static_cast<int32_t>(d) == 0)
        return 0;
    const int32_t nPoints = static_cast<int32_t>(d + 1.0);
    const double sx = dx / d, sy = dy / d;
    // The first point is the line's start itself; an empty dark run before
    // a light start is not counted.
    uint8_t cur = pixels.At(x0, y0) ? 1 : 0;
    int32_t runs = 1;
    // j counted as a double: x0 + j * sx as the integer j would give it.
    double fj = 1.0;
    for (int32_t j = 1; j < nPoints; ++j, fj += 1.0) {
        const int32_t x = RoundHalfUp(x0 + fj * sx), y = RoundHalfUp(y0 + fj * sy);
        const uint8_t v = pixels.At(x, y) ? 1 : 0;
        runs += v != cur;
        cur = v;
    }
    return RunsTransitionValue(runs);
}

const LineSteps::Step* LineSteps::Find(int32_t dx, int32_t dy) const
{
    for (const Step& s : m_steps)
        if (s.nPoints > 0 && s.dx == dx && s.dy == dy)
            return &s;
    return nullptr;
}

const LineSteps::Step* LineSteps::Make(int32_t dx, int32_t dy)
{
    // The same arithmetic as the walk point by point.
    const double fdx = dx, fdy = dy;
    const double d = std::sqrt(fdx * fdx + fdy * fdy);
    const int32_t nPoints = static_cast<int32_t>(d + 1.0);
    if (nPoints > kMaxPoints)
        return nullptr;
    const double sx = fdx / d, sy = fdy / d;
    const int32_t slot = m_nextSlot;
    Step& s = m_steps[slot];
    s.nPoints = 0;
    ptrdiff_t* offsets = m_offsets[slot];
    offsets[0] = 0;
    int32_t minX = 0, minY = 0;
    // The nearest whole number to v + 1/2 below it, or false when v + 1/2
    // lies within the margin of a whole number.
    const auto settle = [](double v, int32_t* pOut) {
        // |v| is below the line's length, so t truncates to an int32_t.
        const double t = v + 0.5;
        const int32_t i = static_cast<int32_t>(t);
        const int32_t f = i - (t < i);
        if (t - f < kTieMargin || f + 1.0 - t < kTieMargin)
            return false;
        *pOut = f;
        return true;
    };
    double fj = 1.0;
    for (int32_t j = 1; j < nPoints; ++j, fj += 1.0) {
        int32_t x = 0, y = 0;
        if (!settle(fj * sx, &x) || !settle(fj * sy, &y))
            return nullptr;
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        offsets[j] = static_cast<ptrdiff_t>(y) * m_width + x;
    }
    s.dx = dx;
    s.dy = dy;
    s.minX = minX;
    s.minY = minY;
    s.nPoints = nPoints;
    m_nextSlot = (slot + 1) % kSteps;
    return &s;
}

int32_t LineSteps::Transitions(const DecoderImage* pImage, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    if (pImage->width > kMaxExtent || pImage->height > kMaxExtent)
        return WalkLineTransitions(pImage, x0, y0, x1, y1);
    if (m_width != pImage->width) {
        for (Step& s : m_steps)
            s.nPoints = 0;
        m_width = pImage->width;
    }
    const int32_t dx = x1 - x0, dy = y1 - y0;
    const Step* s = Find(dx, dy);
    if (!s)
        s = Make(dx, dy);
    // Every point the walk reads lies inside the image, so its roundings
    // truncate values that are not negative, as floor does; the check
    // keeps that so for any line.
    if (!s || x0 + s->minX < 0 || y0 + s->minY < 0)
        return WalkLineTransitions(pImage, x0, y0, x1, y1);
    const ptrdiff_t* offsets = m_offsets[s - m_steps];
    const uint8_t* first = pImage->pixels + static_cast<ptrdiff_t>(y0) * pImage->width + x0;
    int32_t changes = 0;
    uint32_t cur = first[0] != 0;
    for (int32_t j = 1; j < s->nPoints; ++j) {
        const uint32_t v = first[offsets[j]] != 0;
        changes += static_cast<int32_t>(v ^ cur);
        cur = v;
    }
    return RunsTransitionValue(1 + changes);
}

// Runs along the sampled line, as the line's transition value: with t runs
// (an empty first dark run not counted), t - 1 for even t, t - 2 for odd t.
// A tilted line is walked through *pSteps.
int32_t LineTransitions(const DecoderImage* pImage, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                        LineSteps* pSteps)
{
    if (x0 == x1 || y0 == y1) {
        // Along a row or a column the unit step is exactly (+-1, 0) or
        // (0, +-1) and the length is exact, so the general walk below
        // reads every pixel from one end to the other, each once: the ends
        // lie inside the image, so every point is at least 0 and rounds
        // half up to itself.
        const int32_t n = std::abs(x1 - x0) + std::abs(y1 - y0);
        if (n == 0)
            return 0;
        const ptrdiff_t width = pImage->width;
        const uint8_t* first = pImage->pixels + static_cast<ptrdiff_t>(std::min(y0, y1)) * width + std::min(x0, x1);
        return RunsTransitionValue(1 + CountPixelChanges(first, n, y0 == y1 ? 1 : width));
    }
    return pSteps->Transitions(pImage, x0, y0, x1, y1);
}

}  // namespace

// ---------------------------------------------------------------------------

int32_t TimingLineCount(const CornerQuad* pCorners, int nSide)
{
    const TimingGeometry g = TimingLine(pCorners, nSide);
    return nSide == 0 ? static_cast<int32_t>(g.length * 0.125) : static_cast<int32_t>(g.length / 10.0);
}

int CountTimingTransitions(const DecoderImage* pImage, const CornerQuad* pCorners, int nSide,
                           int32_t* pProfile, int32_t* pnCount)
{
    *pnCount = 0;
    const TimingGeometry g = TimingLine(pCorners, nSide);
    if (!(g.length > 0))
        return Fail(DECERR_NOT_DECODABLE, DMERR_TIMING_ZERO_LENGTH, DM_NOT_DECODABLE);
    const int32_t n = TimingLineCount(pCorners, nSide);
    LineSteps steps;
    for (int32_t k = 0; k <= n; ++k) {
        const int32_t x0 = RoundHalfUp(g.from.x + k * g.ux), y0 = RoundHalfUp(g.from.y + k * g.uy);
        const int32_t x1 = RoundHalfUp(g.to.x + k * g.ux), y1 = RoundHalfUp(g.to.y + k * g.uy);
        if (IsPointOutsideImage(pImage, x0, y0) || IsPointOutsideImage(pImage, x1, y1))
            return Fail(DECERR_NOT_DECODABLE, DMERR_TIMING_OUTSIDE, DM_LINE_OUTSIDE);
        // Line n must lie inside the image, but the estimates use lines
        // 0 .. n - 1 alone: it is not walked.
        if (k < n)
            pProfile[k] = LineTransitions(pImage, x0, y0, x1, y1, &steps);
    }
    *pnCount = n;
    return DM_OK;
}

void FindHistogramPeak(const int32_t* pValues, int32_t nFirst, int32_t nLast, int32_t* pnIndex,
                       int32_t* pnValue)
{
    *pnIndex = 0;
    *pnValue = 0;
    if (nFirst > nLast)
        return;
    int32_t best = nFirst;
    for (int32_t i = nFirst + 1; i <= nLast; ++i)
        if (pValues[i] >= pValues[best])
            best = i;
    *pnIndex = best;
    *pnValue = pValues[best];
}

int EstimateModuleCount(const int32_t* pProfile, int32_t nCount, int32_t nOutliers, int32_t* pnModules)
{
    int32_t peakIndex = 0, peak = 0;
    FindHistogramPeak(pProfile, 0, nCount - 1, &peakIndex, &peak);
    const EngineBuffer<int32_t> hist = CallocEngineBuffer<int32_t>(static_cast<size_t>(peak) + 1);
    if (!hist)
        return Fail(DECERR_NO_MEMORY, DMERR_HISTOGRAM_NO_MEMORY, DM_NO_MEMORY);
    for (int32_t i = 0; i < nCount; ++i)
        ++hist[pProfile[i]];
    // The value at which the largest values first outnumber the outliers
    // bounds the search from above.
    int32_t bound = 0, remainder = nOutliers;
    for (int32_t v = peak; v >= 0; --v) {
        remainder -= hist[v];
        if (remainder < 0) {
            bound = v;
            break;
        }
    }
    int32_t index = 0, count = 0;
    FindHistogramPeak(hist.get(), static_cast<int32_t>(bound * 0.85), bound, &index, &count);
    *pnModules = 1 + index;
    return DM_OK;
}

namespace {

// Counts the modules along one timing edge: a first estimate over all lines,
// then, for large symbols, one over the lines within a module and a half of
// the edge.
int CountEdgeModules(const DecoderImage* pImage, const CornerQuad* pCorners, int nSide, int32_t* pProfile,
                     int32_t* pnModules)
{
    int32_t n = 0;
    int rc = CountTimingTransitions(pImage, pCorners, nSide, pProfile, &n);
    if (rc != DM_OK)
        return rc;
    rc = EstimateModuleCount(pProfile, n, static_cast<int32_t>(n * 0.1), pnModules);
    if (rc != DM_OK)
        return rc;
    const int32_t nRefineFrom = nSide == 0 ? 16 : 20;
    if (*pnModules < nRefineFrom)
        return DM_OK;
    const double length = TimingLine(pCorners, nSide).length;
    const int32_t m = static_cast<int32_t>(1.5 * length / *pnModules);
    if (m > n - 1)
        return DM_OK;
    return EstimateModuleCount(pProfile, m, static_cast<int32_t>(m * 0.3), pnModules);
}

// The first table row of that size, or null.
const DataMatrixSymbolAttributes* FindTableRow(int32_t nRows, int32_t nColumns)
{
    for (const DataMatrixSymbolAttributes& a : g_DataMatrixSymbolTable)
        if (a.symbolRows == nRows && a.symbolColumns == nColumns)
            return &a;
    return nullptr;
}

// The right edge's lines move inwards over a tenth of the symbol's width:
// on a long rectangle that is several module columns, and the data columns
// beside the timing edge can outnumber it in the profile. When the counts
// match no size, the rows are counted again from the lines within a module
// and a half of the edge, the module width taken from the column count.
// pProfile still holds the right edge's profile.
int RecountRowsNearEdge(const CornerQuad* pCorners, int32_t nColumns, const int32_t* pProfile, int32_t* pnRows)
{
    const int32_t n = TimingLineCount(pCorners, 1);
    if (nColumns <= 0)
        return DM_OK;
    const int32_t m = static_cast<int32_t>(1.5 * TimingLine(pCorners, 1).length / nColumns);
    if (m < 1 || m > n - 1)
        return DM_OK;
    int32_t rows = 0;
    const int rc = EstimateModuleCount(pProfile, m, static_cast<int32_t>(m * 0.3), &rows);
    if (rc == DM_OK)
        *pnRows = rows;
    return rc;
}

}  // namespace

namespace {

// Samples the grid of the given size through the corners.
template <class Pixels>
int SampleDataMatrixGrid(const DecoderImage* pImage, const Pixels& pixels, const CornerQuad* pCorners,
                         int32_t columns, int32_t rows, ModuleMatrix* pMatrix, double* pdModuleSize)
{
    const size_t nModules = static_cast<size_t>(columns) * static_cast<size_t>(rows);
    const EngineBuffer<GridPoint> points = AllocEngineBuffer<GridPoint>(nModules);
    if (!points)
        return Fail(DECERR_NO_MEMORY, DMERR_GRID_NO_MEMORY, DM_NO_MEMORY);
    EngineBuffer<uint8_t> modules = AllocEngineBuffer<uint8_t>(nModules);
    if (!modules)
        return Fail(DECERR_NO_MEMORY, DMERR_MATRIX_NO_MEMORY, DM_NO_MEMORY);
    ModuleGrid grid{static_cast<uint32_t>(columns), static_cast<uint32_t>(rows), points.get()};
    ModuleMatrix matrix{modules.get(), columns, rows, columns};
    BuildModuleGrid(pCorners, grid.columns, grid.rows, &grid, static_cast<uint32_t>(nModules));
    for (size_t i = 0; i < nModules; ++i)
        modules[i] = SamplePoint(pImage, pixels, points[i]);
    double sum = 0.0;
    for (int32_t i = 1; i < columns; ++i)
        sum += Distance(points[i - 1], points[i]);
    *pdModuleSize = columns > 1 ? sum / (columns - 1) : 0.0;
    *pMatrix = matrix;
    modules.release();
    return DM_OK;
}

}  // namespace

namespace {

// One side of the band a side's timing lines sweep, as x along y from its
// lower end to its upper one.
struct BandEdge {
    double y0, y1;   // y0 <= y1
    double x0, x1;   // x at y0 and at y1
    double slope;    // dx / dy; unused when y0 == y1
};

// Floor and ceiling of a pixel coordinate, without a library call.
int32_t FloorToInt(double v)
{
    const int32_t i = static_cast<int32_t>(v);
    return i - (v < i);
}

int32_t CeilToInt(double v)
{
    const int32_t i = static_cast<int32_t>(v);
    return i + (v > i);
}

BandEdge MakeBandEdge(const GridPoint& p, const GridPoint& q)
{
    const GridPoint& lo = p.y <= q.y ? p : q;
    const GridPoint& hi = p.y <= q.y ? q : p;
    return BandEdge{lo.y, hi.y, lo.x, hi.x, hi.y > lo.y ? (hi.x - lo.x) / (hi.y - lo.y) : 0.0};
}

}  // namespace

// Makes the pixels of the enlarged copy that the timing lines of one side
// read. Every line runs between its rounded ends, and the lines move
// evenly, so the first and last lines' ends bound them all. On a tilted
// side most of that box lies outside the band, and only the band's span in
// each row is made: line k runs between the rounded points k pixels along
// the band from its first line's ends and reads at each step the pixel
// nearest to it, so every pixel read lies within a pixel, in x and in y,
// of the parallelogram the unrounded lines sweep.
void FillTimingBand(ScaledBinaryCrop* pCrop, const CornerQuad* pCorners, int nSide, CropRectD* pMade)
{
    const CropRectD made = *pMade;
    *pMade = CropRectD{0, 0, 0, 0};
    const TimingGeometry g = TimingLine(pCorners, nSide);
    // The lines walked: 0 .. n - 1.
    const int32_t n = TimingLineCount(pCorners, nSide) - 1;
    if (n < 0)
        return;
    int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    for (const int32_t k : {0, n}) {
        for (const GridPoint& end : {g.from, g.to}) {
            const int32_t x = RoundHalfUp(end.x + k * g.ux), y = RoundHalfUp(end.y + k * g.uy);
            const bool bFirst = x1 < x0;
            x0 = bFirst ? x : std::min(x0, x);
            y0 = bFirst ? y : std::min(y0, y);
            x1 = bFirst ? x : std::max(x1, x);
            y1 = bFirst ? y : std::max(y1, y);
        }
    }
    const double ax = n * g.ux, ay = n * g.uy;
    const double ex = g.to.x - g.from.x, ey = g.to.y - g.from.y;
    // A margin over the rounding of the points' arithmetic.
    constexpr double kReach = 1.0 + 1e-6;
    constexpr double kBoxOverBand = 2.0;
    // The band widened by the reach, against its box: a side whose box is
    // not much larger than its band is made as one box, which costs less
    // per row.
    const double band = std::fabs(ex * ay - ey * ax) +
                        2 * kReach * (std::fabs(ex) + std::fabs(ax) + std::fabs(ey) + std::fabs(ay)) +
                        4 * kReach * kReach;
    const double box = (x1 - x0 + 1.0) * (y1 - y0 + 1.0);
    if (box <= kBoxOverBand * band) {
        // The right edge's box below the top edge's, already made, is made
        // from where that box ends.
        int32_t top = y0;
        if (made.width > 0 && x0 >= made.x && x1 < made.x + made.width && y0 >= made.y && y0 < made.y + made.height)
            top = made.y + made.height;
        pCrop->Fill(x0, top, x1 + 1, y1 + 1);
        *pMade = CropRectD{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
        return;
    }
    const GridPoint v[4] = {g.from, g.to, {g.to.x + ax, g.to.y + ay}, {g.from.x + ax, g.from.y + ay}};
    const BandEdge edges[4] = {MakeBandEdge(v[0], v[1]), MakeBandEdge(v[1], v[2]), MakeBandEdge(v[2], v[3]),
                               MakeBandEdge(v[3], v[0])};
    constexpr int32_t kChunk = 64;
    int32_t from[kChunk], to[kChunk];
    for (int32_t first = std::max(y0, 0); first <= y1; first += kChunk) {
        const int32_t rows = std::min(kChunk, y1 - first + 1);
        for (int32_t i = 0; i < rows; ++i) {
            // The band's x between the heights y - reach and y + reach.
            const double lowY = first + i - kReach, highY = first + i + kReach;
            double lo = 0.0, hi = -1.0;
            bool bAny = false;
            for (const BandEdge& e : edges) {
                const double ya = std::max(e.y0, lowY), yb = std::min(e.y1, highY);
                if (ya > yb)
                    continue;
                const bool bFlat = !(e.y1 > e.y0);
                const double xa = bFlat ? e.x0 : e.x0 + (ya - e.y0) * e.slope;
                const double xb = bFlat ? e.x1 : e.x0 + (yb - e.y0) * e.slope;
                lo = bAny ? std::min({lo, xa, xb}) : std::min(xa, xb);
                hi = bAny ? std::max({hi, xa, xb}) : std::max(xa, xb);
                bAny = true;
            }
            from[i] = bAny ? std::max(CeilToInt(lo - kReach), x0) : 0;
            to[i] = bAny ? std::min(FloorToInt(hi + kReach), x1) + 1 : 0;
        }
        pCrop->FillRows(first, first + rows, from, to);
    }
}

namespace {

// The symbol's size as its two timing edges count it (columns along the
// top edge, rows along the right one). With pCrop, pImage is its copy and
// only the pixels the counting reads are made.
int CountDataMatrixSize(const DecoderImage* pImage, const CornerQuad* pCorners, ScaledBinaryCrop* pCrop,
                        int32_t* pnColumns, int32_t* pnRows)
{
    const int32_t nLines = std::max(TimingLineCount(pCorners, 0), TimingLineCount(pCorners, 1)) + 1;
    EngineBuffer<int32_t> buffer = AllocEngineBuffer<int32_t>(static_cast<size_t>(nLines));
    int32_t* profile = buffer.get();
    if (!profile)
        return Fail(DECERR_NO_MEMORY, DMERR_PROFILE_NO_MEMORY, DM_NO_MEMORY);
    int32_t& columns = *pnColumns;
    int32_t& rows = *pnRows;
    columns = rows = 0;
    CropRectD made{0, 0, 0, 0};
    if (pCrop)
        FillTimingBand(pCrop, pCorners, 0, &made);
    int rc = CountEdgeModules(pImage, pCorners, 0, profile, &columns);
    if (rc == DM_OK && pCrop)
        FillTimingBand(pCrop, pCorners, 1, &made);
    if (rc == DM_OK)
        rc = CountEdgeModules(pImage, pCorners, 1, profile, &rows);
    if (rc == DM_OK && !FindTableRow(rows, columns))
        rc = RecountRowsNearEdge(pCorners, columns, profile, &rows);
    buffer.reset();
    if (rc != DM_OK)
        return rc;
    // Counts beyond the largest symbol (noise on a big dark area) match no
    // size; they are refused before a grid that large is made.
    if (columns > kLargestSide || rows > kLargestSide)
        return Fail(DECERR_NOT_DECODABLE, DMERR_SIZE_NOT_IN_TABLE, DM_NOT_DECODABLE);
    return DM_OK;
}

}  // namespace

int SampleDataMatrix(const DecoderImage* pImage, ModuleMatrix* pMatrix, const CornerQuad* pCorners,
                     double* pdModuleSize)
{
    pMatrix->pixels = nullptr;
    int32_t columns = 0, rows = 0;
    const int rc = CountDataMatrixSize(pImage, pCorners, nullptr, &columns, &rows);
    if (rc != DM_OK)
        return rc;
    return SampleDataMatrixGrid(pImage, ImagePixels{pImage}, pCorners, columns, rows, pMatrix, pdModuleSize);
}

int LookUpDataMatrixSize(int32_t nRows, int32_t nColumns, DataMatrixSize* pSize)
{
    const DataMatrixSymbolAttributes* row = FindTableRow(nRows, nColumns);
    if (!row)
        return Fail(DECERR_NOT_DECODABLE, DMERR_SIZE_NOT_IN_TABLE, DM_NOT_DECODABLE);
    const DataMatrixSymbolAttributes& a = *row;
    pSize->attributes = &a;
    pSize->rectangular = a.symbolRows != a.symbolColumns;
    if (pSize->rectangular) {
        pSize->regionsAcross = a.regionCount == 2 ? 2 : 1;
        pSize->regionsDown = 1;
    } else {
        const uint8_t side = static_cast<uint8_t>(std::lround(std::sqrt(static_cast<double>(a.regionCount))));
        pSize->regionsAcross = side;
        pSize->regionsDown = side;
    }
    return DM_OK;
}

int DecodeDataMatrixModules(const ModuleMatrix* pMatrix, char* pszText, int32_t cchText, int32_t* pnLength,
                            DecodedTextForm* pForm)
{
    DataMatrixSize size;
    int rc = LookUpDataMatrixSize(pMatrix->height, pMatrix->width, &size);
    if (rc != DM_OK)
        return rc;
    const EngineBuffer<DataMatrixCodewords> buffer = AllocEngineBuffer<DataMatrixCodewords>(1);
    DataMatrixCodewords* codewords = buffer.get();
    rc = codewords ? ExtractDataMatrixCodewords(pMatrix, &size, codewords)
                   : Fail(DECERR_NO_MEMORY, DMERR_CODEWORDS_NO_MEMORY, DM_NO_MEMORY);
    if (rc == DM_OK) {
        rc = CorrectDataMatrixBlocks(codewords, &size);
        if (rc < 0)
            rc = DM_NOT_DECODABLE;
    }
    if (rc == DM_OK)
        rc = DecodeDataMatrixData(codewords->data, static_cast<int32_t>(size.attributes->dataCodewords), pszText,
                                  cchText, pnLength, pForm);
    return rc;
}

// ---------------------------------------------------------------------------

namespace {

// The corners' bounding box, in unrounded pixels.
void CornerBounds(const CornerQuad* pCorners, double* pMinX, double* pMaxX, double* pMinY, double* pMaxY)
{
    *pMinX = *pMaxX = pCorners->p[0].x;
    *pMinY = *pMaxY = pCorners->p[0].y;
    for (const GridPoint& p : pCorners->p) {
        *pMinX = std::min(*pMinX, p.x);
        *pMaxX = std::max(*pMaxX, p.x);
        *pMinY = std::min(*pMinY, p.y);
        *pMaxY = std::max(*pMaxY, p.y);
    }
}

// Cuts the corners' bounding box out of the image and enlarges it; the
// corners move into the enlarged copy. The resampling maps the copy's first
// and last pixels onto the box's, so a copy 3w pixels wide for a box of w
// is a little more than three times the box the corners are scaled by; with
// bExact the copy is made 3w - 2 pixels wide, exactly three times the box,
// which keeps the module grid on modules of 2 or 3 pixels across the symbol.
// The copy is *pCrop's, its pixels made where they are needed, when it can
// be, else a whole copy that *pOut owns.
int EnlargeSymbol(const DecoderImage* pImage, CornerQuad* pCorners, bool bExact, DecoderImage* pOut,
                  ScaledBinaryCrop* pCrop)
{
    double minX, maxX, minY, maxY;
    CornerBounds(pCorners, &minX, &maxX, &minY, &maxY);
    const int32_t x0 = static_cast<int32_t>(minX), y0 = static_cast<int32_t>(minY);
    const CropRectD box{x0, y0, static_cast<int32_t>(maxX) - x0 + 1, static_cast<int32_t>(maxY) - y0 + 1};
    // A box that leaves the image is a symbol the sampling lines would leave.
    if (minX < 0 || minY < 0 || box.x + box.width > pImage->width || box.y + box.height > pImage->height)
        return Fail(DECERR_NOT_DECODABLE, DMERR_ENLARGE_OUTSIDE, DM_LINE_OUTSIDE);
    auto factor = [bExact](int32_t n) {
        return bExact && n > 1 ? (kEnlargeFactor * n - 2.0) / n : kEnlargeFactor;
    };
    pOut->pixels = nullptr;
    if (pCrop->Begin(pImage, &box, factor(box.width), factor(box.height)))
        *pOut = pCrop->Image();
    else
        CropAndScaleImage(pOut, pImage, &box, factor(box.width), factor(box.height));
    if (!pOut->pixels)
        return DM_NO_MEMORY;
    for (GridPoint& p : pCorners->p) {
        p.x = (p.x - x0) * kEnlargeFactor;
        p.y = (p.y - y0) * kEnlargeFactor;
    }
    return DM_OK;
}

// The corners with the shorter arm of the L turned square to the longer one
// about the L's corner, its length kept. Rough edges move an arm's far end
// by a pixel or two; on the shorter arm that turns the grid off the
// symbol's by a fraction of a module at its end, which the longer arm,
// measured over more of the edge, does not.
CornerQuad SquaredCorners(const CornerQuad* pCorners)
{
    const GridPoint a = pCorners->p[2];
    GridPoint b = pCorners->p[0], c = pCorners->p[3];
    const double lenB = Distance(a, b), lenC = Distance(a, c);
    if (!(lenB > 0) || !(lenC > 0))
        return *pCorners;
    const bool bLongC = lenC >= lenB;
    const GridPoint& longEnd = bLongC ? c : b;
    GridPoint& shortEnd = bLongC ? b : c;
    const double longLen = bLongC ? lenC : lenB, shortLen = bLongC ? lenB : lenC;
    const double ux = (longEnd.x - a.x) / longLen, uy = (longEnd.y - a.y) / longLen;
    // Of the two directions square to the long arm, the one on the short
    // arm's side.
    double vx = -uy, vy = ux;
    if (vx * (shortEnd.x - a.x) + vy * (shortEnd.y - a.y) < 0) {
        vx = -vx;
        vy = -vy;
    }
    // Whole pixels, as the locator's corners are: the enlarged box is cut
    // from whole pixels and must hold every corner.
    shortEnd = GridPoint{std::round(a.x + vx * shortLen), std::round(a.y + vy * shortLen)};
    return CornerQuad{{b, GridPoint{b.x + c.x - a.x, b.y + c.y - a.y}, a, c}};
}

// Whether the image is dark at the point (nearest pixel); outside is light.
bool IsDarkAt(const DecoderImage* pImage, double x, double y)
{
    // The nearest pixel: inside the image x + 0.5 is not negative, so
    // truncating it rounds as floor does.
    const double fx = x + 0.5, fy = y + 0.5;
    if (!(fx >= 0 && fy >= 0 && fx < pImage->width && fy < pImage->height))
        return false;
    return pImage->pixels[static_cast<size_t>(static_cast<int32_t>(fy)) * static_cast<size_t>(pImage->width) +
                          static_cast<size_t>(static_cast<int32_t>(fx))] != 0;
}

// Fits the offsets e at positions t by a straight line e = *pdAlpha +
// *pdBeta t over the points that lie no more than dBelow under and dAbove
// over the line the two hold when called; *pdUsed gets how many. False when
// fewer than nMinPoints are left.
bool FitLineNear(const std::vector<std::pair<double, double>>& points, int32_t nMinPoints, double dBelow,
                 double dAbove, double* pdAlpha, double* pdBeta, double* pdUsed = nullptr)
{
    double n = 0, st = 0, se = 0, stt = 0, ste = 0;
    for (const auto& [t, e] : points) {
        const double r = e - (*pdAlpha + *pdBeta * t);
        if (r < -dBelow || r > dAbove)
            continue;
        n += 1;
        st += t;
        se += e;
        stt += t * t;
        ste += t * e;
    }
    if (pdUsed)
        *pdUsed = n;
    const double det = n * stt - st * st;
    if (n < nMinPoints || !(std::fabs(det) > 0))
        return false;
    *pdBeta = (n * ste - st * se) / det;
    *pdAlpha = (se - *pdBeta * st) / n;
    return true;
}

// Any offset at all, for a first fit over every point.
constexpr double kAnyOffset = 1e300;

// Fits the edge offsets e at positions t along an arm by a straight line e =
// *pdAlpha + *pdBeta t, once more without the points more than a pixel and
// a half off the first fit (specks and dents of ink). False when fewer than
// nMinPoints remain.
bool FitEdgeLine(const std::vector<std::pair<double, double>>& points, int32_t nMinPoints, double* pdAlpha,
                 double* pdBeta)
{
    constexpr double kOutlier = 1.5;
    double alpha = 0.0, beta = 0.0;
    if (!FitLineNear(points, nMinPoints, kAnyOffset, kAnyOffset, &alpha, &beta) ||
        !FitLineNear(points, nMinPoints, kOutlier, kOutlier, &alpha, &beta))
        return false;
    *pdAlpha = alpha;
    *pdBeta = beta;
    return true;
}

// The offsets of an arm's outer edge at every pixel along (ux, uy) from 5 %
// to 95 % of dLength, as edgeAt finds them at each point (false where it
// finds none), fitted by a straight line; false when too few were found.
template <class EdgeAt>
bool FitEdgeAlongArm(const GridPoint& from, double ux, double uy, double dLength, double* pdAlpha, double* pdBeta,
                     EdgeAt edgeAt)
{
    constexpr int32_t kMinPoints = 8;
    const int32_t first = static_cast<int32_t>(dLength * 0.05), last = static_cast<int32_t>(dLength * 0.95);
    if (last - first < kMinPoints)
        return false;
    std::vector<std::pair<double, double>> points;
    points.reserve(static_cast<size_t>(last - first + 1));
    for (int32_t t = first; t <= last; ++t) {
        double edge = 0.0;
        if (edgeAt(from.x + t * ux, from.y + t * uy, &edge))
            points.emplace_back(static_cast<double>(t), edge);
    }
    return FitEdgeLine(points, kMinPoints, pdAlpha, pdBeta);
}

// The outer edge of one solid arm, as a line: the arm runs from `from`
// along (ux, uy) over dLength pixels, its outside lies along (-nx, -ny).
// At every pixel of the arm the edge is found across it, near the line
// the locator gave; the offsets are fitted by a straight line, once more
// without the points more than a pixel and a half off the first fit (specks
// and dents of ink). The edge is the line from + t u - (*pdAlpha +
// *pdBeta t) n; false when too few points were found.
bool FitArmEdge(const DecoderImage* pImage, const GridPoint& from, double ux, double uy, double nx, double ny,
                double dLength, double* pdAlpha, double* pdBeta)
{
    constexpr int32_t kReachOut = 5, kReachIn = 3;
    return FitEdgeAlongArm(from, ux, uy, dLength, pdAlpha, pdBeta, [&](double bx, double by, double* pdEdge) {
        auto dark = [&](int32_t s) { return IsDarkAt(pImage, bx - s * nx, by - s * ny); };
        if (dark(0)) {
            for (int32_t s = 1; s <= kReachOut; ++s)
                if (!dark(s)) {
                    *pdEdge = s - 0.5;
                    return true;
                }
        } else {
            for (int32_t s = -1; s >= -kReachIn; --s)
                if (dark(s)) {
                    *pdEdge = s + 0.5;
                    return true;
                }
        }
        return false;
    });
}

// How far the symbol reaches from the corner a along (ux, uy): the lines
// across it, (vx, vy) over dAcross pixels, are followed outwards from 60 %
// of dLength; the symbol ends after the last line that is a quarter dark
// (its timing edge is half dark) once three lines in a row are lighter
// (the quiet zone). Returns the distance of the symbol's outer edge.
double MeasureReach(const DecoderImage* pImage, const GridPoint& a, double ux, double uy, double vx, double vy,
                    double dLength, double dAcross)
{
    constexpr double kDarkShare = 0.25;
    constexpr int32_t kQuietLines = 3;
    const int32_t n = static_cast<int32_t>(dAcross);
    int32_t lastDark = static_cast<int32_t>(dLength * 0.6);
    // A line is counted only until its share is reached or out of reach.
    const double need = kDarkShare * (n + 1);
    for (int32_t t = lastDark; t <= static_cast<int32_t>(dLength * 1.6) && t - lastDark <= kQuietLines; ++t) {
        int32_t dark = 0;
        for (int32_t s = 0; s <= n && dark < need && dark + (n + 1 - s) >= need; ++s)
            dark += IsDarkAt(pImage, a.x + t * ux + s * vx, a.y + t * uy + s * vy);
        if (dark >= need)
            lastDark = t;
    }
    return lastDark + 0.5;
}

// The outer edges of the two solid arms: where they meet, and the unit
// vectors along them (towards the ends c and b).
struct ArmEdges {
    GridPoint corner;
    double cx, cy;
    double bx, by;
};

// The arms run from a along (ux, uy) to c and along (vx, vy) to b; their
// outer edges, as FitArmEdge gives them, are fitted by alpha + beta t.
// False when the edges are too far from square to meet reliably.
bool MeetArmEdges(const GridPoint& a, double ux, double uy, double vx, double vy, double alphaC, double betaC,
                  double alphaB, double betaB, ArmEdges* pOut)
{
    // In the (u, v) frame the edges are v = -(alphaC + betaC t) and
    // u = -(alphaB + betaB r); they meet at (t, r).
    const double den = 1.0 - betaC * betaB;
    if (!(std::fabs(den) > 0.5))
        return false;
    const double t = (betaB * alphaC - alphaB) / den;
    const double r = -(alphaC + betaC * t);
    pOut->corner = GridPoint{a.x + t * ux + r * vx, a.y + t * uy + r * vy};
    double cx = ux - betaC * vx, cy = uy - betaC * vy;
    double bx = vx - betaB * ux, by = vy - betaB * uy;
    const double nc = std::sqrt(cx * cx + cy * cy), nb = std::sqrt(bx * bx + by * by);
    pOut->cx = cx / nc;
    pOut->cy = cy / nc;
    pOut->bx = bx / nb;
    pOut->by = by / nb;
    return true;
}

// The corners measured again on the image: each solid arm's outer edge
// fitted along its whole length, the L's corner where the two edges meet,
// and the symbol's reach along each edge up to the quiet zone. A rough arm
// end the locator stopped at, a module or more short of the symbol's end,
// or a point a pixel or two off the edge turns the grid off the modules at
// the far end, where a long rectangle's second data region lies. False when
// an edge cannot be fitted.
bool RefinedCorners(const DecoderImage* pImage, const CornerQuad* pCorners, CornerQuad* pOut)
{
    const GridPoint a = pCorners->p[2], b = pCorners->p[0], c = pCorners->p[3];
    const double lenB = Distance(a, b), lenC = Distance(a, c);
    constexpr double kMinArm = 8.0;
    if (lenB < kMinArm || lenC < kMinArm)
        return false;
    const double ux = (c.x - a.x) / lenC, uy = (c.y - a.y) / lenC;
    const double vx = (b.x - a.x) / lenB, vy = (b.y - a.y) / lenB;
    double alphaC = 0, betaC = 0, alphaB = 0, betaB = 0;
    if (!FitArmEdge(pImage, a, ux, uy, vx, vy, lenC, &alphaC, &betaC) ||
        !FitArmEdge(pImage, a, vx, vy, ux, uy, lenB, &alphaB, &betaB))
        return false;
    ArmEdges e;
    if (!MeetArmEdges(a, ux, uy, vx, vy, alphaC, betaC, alphaB, betaB, &e))
        return false;
    const GridPoint corner = e.corner;
    const double cx = e.cx, cy = e.cy, bx = e.bx, by = e.by;
    double reachC = MeasureReach(pImage, corner, cx, cy, bx, by, lenC, lenB);
    const double reachB = MeasureReach(pImage, corner, bx, by, cx, cy, lenB, reachC);
    reachC = MeasureReach(pImage, corner, cx, cy, bx, by, lenC, reachB);
    const GridPoint newB{corner.x + reachB * bx, corner.y + reachB * by};
    const GridPoint newC{corner.x + reachC * cx, corner.y + reachC * cy};
    *pOut = CornerQuad{{newB, GridPoint{newB.x + newC.x - corner.x, newB.y + newC.y - corner.y}, corner, newC}};
    return true;
}

// Reads the codewords of a sampled matrix, corrects them and decodes the
// text into the result.
int DecodeMatrix(const ModuleMatrix* pMatrix, DecoderResult* pResult, int32_t* pnLength)
{
    DecodedTextForm form;
    const int rc =
        DecodeDataMatrixModules(pMatrix, pResult->text, static_cast<int32_t>(sizeof(pResult->text)), pnLength, &form);
    pResult->fnc1Position = form.fnc1Position;
    pResult->textCharset = form.textCharset;
    return rc;
}

// How many border modules of a grid differ from a symbol's border: the
// solid L dark, the two timing edges alternating from the dark corners.
// at(x, y) gives module (x, y), 1 dark; the count stops once it reaches
// nStop (a count that reaches it comes back as nStop).
template <class ModuleAt>
int32_t CountBorderMisses(int32_t C, int32_t R, int32_t nStop, ModuleAt at)
{
    int32_t wrong = 0;
    for (int32_t x = 0; x < C && wrong < nStop; ++x)
        wrong += (at(x, R - 1) == 0) + (at(x, 0) != ((x & 1) == 0 ? 1 : 0));
    for (int32_t y = 0; y < R && wrong < nStop; ++y)
        wrong += (at(0, y) == 0) + (at(C - 1, y) != (((R - 1 - y) & 1) == 0 ? 1 : 0));
    return std::min(wrong, nStop);
}

int32_t BorderMisses(const ModuleMatrix* pMatrix)
{
    return CountBorderMisses(pMatrix->width, pMatrix->height, INT32_MAX, [pMatrix](int32_t x, int32_t y) {
        return pMatrix->pixels[static_cast<size_t>(y) * pMatrix->stride + x];
    });
}

// The most border modules a symbol's border may have wrong: one in ten.
int32_t MostBorderMisses(int32_t C, int32_t R)
{
    return 2 * (C + R) / 10;
}

// Whether the sampled border is that of a symbol.
bool HasDataMatrixBorder(const ModuleMatrix* pMatrix)
{
    return BorderMisses(pMatrix) <= MostBorderMisses(pMatrix->width, pMatrix->height);
}

// The corners with the ends of the two arms moved square to their arms, by
// nAcrossB steps at the end b and nAcrossC steps at the end c, the fourth
// corner following.
CornerQuad ShiftedArmEnds(const CornerQuad* pCorners, int nAcrossB, int nAcrossC, double dStep)
{
    CornerQuad q = *pCorners;
    const GridPoint a = q.p[2];
    auto shift = [&a, dStep](GridPoint& end, int n) {
        const double len = Distance(a, end);
        if (n == 0 || !(len > 0))
            return;
        const double ux = (end.x - a.x) / len, uy = (end.y - a.y) / len;
        end.x -= n * dStep * uy;
        end.y += n * dStep * ux;
    };
    shift(q.p[0], nAcrossB);
    shift(q.p[3], nAcrossC);
    q.p[1] = GridPoint{q.p[0].x + q.p[3].x - a.x, q.p[0].y + q.p[3].y - a.y};
    return q;
}

// The shifts of the arms' far ends SampleBestBorderGrid tries, (0, 0) first.
constexpr int kArmEndShifts = 9;

// The corners at shift k of the arms' ends, 0 <= k < kArmEndShifts.
CornerQuad ArmEndShift(const CornerQuad* pCorners, int k, double dStep)
{
    return ShiftedArmEnds(pCorners, (k / 3 + 1) % 3 - 1, (k % 3 + 1) % 3 - 1, dStep);
}

// BorderMisses of the grid through the corners as SampleDataMatrixGrid
// would sample it, read at the border modules alone and counted only until
// nStop.
template <class Pixels>
int32_t GridBorderMisses(const DecoderImage* pImage, const Pixels& pixels, const CornerQuad& q, int32_t C,
                         int32_t R, int32_t nStop)
{
    const AffineGrid g(&q, static_cast<uint32_t>(C), static_cast<uint32_t>(R));
    return CountBorderMisses(C, R, nStop, [&](int32_t x, int32_t y) {
        return SamplePoint(pImage, pixels, g.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y)));
    });
}

// Samples the grid of the given size with the arms' far ends where the
// border reads best: the ends as located and moved a step either way square
// to their arms. Blur or ink spread thins the timing edges' modules to a
// pixel or two, so an arm end a pixel off turns the far modules of the grid
// off them; the border, known in every symbol, tells the best fit. The
// located corners win ties. Each shift's border is read alone and only
// until it can no longer win; when none shows a symbol's border (as
// HasDataMatrixBorder tells) *pbBorder is false and nothing is sampled.
template <class Pixels>
int SampleBestBorderGrid(const DecoderImage* pImage, const Pixels& pixels, const CornerQuad* pCorners,
                         int32_t columns, int32_t rows, double dStep, ModuleMatrix* pMatrix, double* pdModuleSize,
                         bool* pbBorder)
{
    *pbBorder = false;
    int32_t best = MostBorderMisses(columns, rows) + 1;
    int bestK = -1;
    for (int k = 0; k < kArmEndShifts; ++k) {
        const int32_t misses =
            GridBorderMisses(pImage, pixels, ArmEndShift(pCorners, k, dStep), columns, rows, best);
        if (misses < best) {
            best = misses;
            bestK = k;
        }
    }
    if (bestK < 0)
        return DM_OK;
    *pbBorder = true;
    const CornerQuad q = ArmEndShift(pCorners, bestK, dStep);
    return SampleDataMatrixGrid(pImage, pixels, &q, columns, rows, pMatrix, pdModuleSize);
}

// Whether the sampled matrix's left column and bottom row, the solid L of a
// symbol, are dark but for one module in four.
template <class ModuleAt>
bool ShowsSolidL(int32_t C, int32_t R, ModuleAt at)
{
    if (C < 2 || R < 2)
        return false;
    int32_t light = 0;
    for (int32_t x = 0; x < C; ++x)
        light += at(x, R - 1) == 0;
    for (int32_t y = 0; y < R - 1; ++y)
        light += at(0, y) == 0;
    return light * 4 <= R + C - 1;
}

bool HasSolidL(const ModuleMatrix* pMatrix)
{
    return ShowsSolidL(pMatrix->width, pMatrix->height, [pMatrix](int32_t x, int32_t y) {
        return pMatrix->pixels[static_cast<size_t>(y) * pMatrix->stride + x];
    });
}

// What the grid of a size the table does not hold tells, without sampling
// it whole: the module size SampleDataMatrixGrid measures along its first
// row, and whether its solid L's modules are dark as HasSolidL reads them.
// The grid is not read: DM_NOT_DECODABLE, as the size lookup fails.
template <class Pixels>
int ProbeUnlistedGrid(const DecoderImage* pImage, const Pixels& pixels, const CornerQuad* pCorners,
                      int32_t columns, int32_t rows, double* pdModuleSize, bool* pbSolidL)
{
    const uint32_t C = static_cast<uint32_t>(columns), R = static_cast<uint32_t>(rows);
    double sum = 0.0;
    for (uint32_t i = 1; i < C; ++i)
        sum += Distance(ModuleCentre(pCorners, C, R, i - 1, 0), ModuleCentre(pCorners, C, R, i, 0));
    *pdModuleSize = columns > 1 ? sum / (columns - 1) : 0.0;
    *pbSolidL = ShowsSolidL(columns, rows, [&](int32_t x, int32_t y) {
        return SamplePoint(pImage, pixels,
                           ModuleCentre(pCorners, C, R, static_cast<uint32_t>(x), static_cast<uint32_t>(y)));
    });
    return Fail(DECERR_NOT_DECODABLE, DMERR_SIZE_NOT_IN_TABLE, DM_NOT_DECODABLE);
}

// The table sizes that fit the L's arms: modules about as tall as wide, and
// no smaller than a pixel and a half.
bool FitsArms(const DataMatrixSymbolAttributes& a, double dColumnsArm, double dRowsArm)
{
    const double across = dColumnsArm / a.symbolColumns, down = dRowsArm / a.symbolRows;
    constexpr double kMinModule = 1.5, kMaxSkew = 0.2;
    return across >= kMinModule && down >= kMinModule && std::fabs(across / down - 1.0) < kMaxSkew;
}

// Whether a symbol that does not read at the corners is read once more on
// the exactly enlarged copy: an enlarged symbol of modules up to 4 pixels
// (dModule, as the first reading sampled it), which such modules need.
bool WantsExactRetry(const CornerQuad* pCorners, double dModule)
{
    constexpr double kRetryModule = 4.5;
    const bool bSmall = static_cast<int32_t>(Distance(pCorners->p[2], pCorners->p[3])) < kEnlargeBelow;
    return bSmall && dModule > 0.0 && dModule < kRetryModule;
}

// When DecodeOnce goes on to the table sizes that fit the arms: never,
// always, or when the counted grid shows the solid L and no reading on the
// exactly enlarged copy follows this one (the last reading at corners that
// are square already, which DecodeBinary would read again with the sizes).
enum class TrySizes { kNever, kAlways, kLastWithSolidL };

// The sampling, counting and reading of one reading of the symbol on an
// image of pWork's size whose pixels are read from pixels (scale: the
// image's pixels per pixel of the page); as DecodeOnce.
template <class Pixels>
int DecodeOn(const DecoderImage* pWork, const Pixels& pixels, double scale, const CornerQuad& corners,
             const CornerQuad* pCorners, bool bExact, TrySizes trySizes, DecoderResult* pResult, int32_t* pnLength,
             double* pdModule, bool* pbSolidL)
{
    // On the enlarged copy made where it is read, the timing bands are made
    // for the counting, which reads every pixel of them, and the modules
    // sampled afterwards are worked out alone. Most candidates (text, the
    // bars of other symbols) count a size the table does not hold: their
    // grid is not sampled whole.
    constexpr bool bProbe = std::is_same_v<Pixels, CropPixels>;
    ScaledBinaryCrop* pCrop = nullptr;
    if constexpr (bProbe)
        pCrop = pixels.pCrop;
    ModuleMatrix matrix{nullptr, 0, 0, 0};
    double moduleSize = 0.0;
    int32_t columns = 0, rows = 0;
    int rc = CountDataMatrixSize(pWork, &corners, pCrop, &columns, &rows);
    if (rc == DM_OK && bProbe && !FindTableRow(rows, columns)) {
        bool bSolidL = false;
        rc = ProbeUnlistedGrid(pWork, pixels, &corners, columns, rows, &moduleSize, &bSolidL);
        *pdModule = moduleSize / scale;
        *pbSolidL = bSolidL;
        // As DecodeMatrix leaves a grid whose size is not found.
        const DecodedTextForm form;
        pResult->fnc1Position = form.fnc1Position;
        pResult->textCharset = form.textCharset;
        // The counted size, which the sizes tried below pass over.
        matrix.width = columns;
        matrix.height = rows;
    } else if (rc == DM_OK) {
        rc = SampleDataMatrixGrid(pWork, pixels, &corners, columns, rows, &matrix, &moduleSize);
    }
    EngineBuffer<uint8_t> matrixPixels(matrix.pixels);
    if (rc == DM_OK) {
        *pdModule = moduleSize / scale;
        *pbSolidL = HasSolidL(&matrix);
        rc = DecodeMatrix(&matrix, pResult, pnLength);
    }
    const bool bTrySizes =
        trySizes == TrySizes::kAlways ||
        (trySizes == TrySizes::kLastWithSolidL && *pbSolidL && (bExact || !WantsExactRetry(pCorners, *pdModule)));
    if (rc == DM_NOT_DECODABLE && bTrySizes) {
        const int32_t counted[2] = {matrix.width, matrix.height};
        const double columnsArm = Distance(pCorners->p[2], pCorners->p[3]);
        const double rowsArm = Distance(pCorners->p[2], pCorners->p[0]);
        for (const DataMatrixSymbolAttributes& a : g_DataMatrixSymbolTable) {
            if ((a.symbolColumns == counted[0] && a.symbolRows == counted[1]) || !FitsArms(a, columnsArm, rowsArm))
                continue;
            // Arms that fit no size (most false candidates) sample nothing,
            // and a size whose border fails is not sampled whole.
            matrixPixels.reset();
            matrix.pixels = nullptr;
            bool bBorder = false;
            const int src = SampleBestBorderGrid(pWork, pixels, &corners, a.symbolColumns, a.symbolRows, scale,
                                                 &matrix, &moduleSize, &bBorder);
            matrixPixels.reset(matrix.pixels);
            if (src != DM_OK) {
                rc = src;
                break;
            }
            if (!bBorder)
                continue;
            rc = DecodeMatrix(&matrix, pResult, pnLength);
            if (rc != DM_NOT_DECODABLE)
                break;
        }
    }
    if (rc == DM_OK)
        pResult->moduleWidth = moduleSize / scale;
    return rc;
}

// One reading of the symbol; bExact as for EnlargeSymbol. *pdModule gets
// the sampled module size in the image's pixels (0 when no grid was sampled),
// *pbSolidL whether the counted grid shows a symbol's solid L.
// With trySizes, a grid whose counted size does not read is followed by
// every table size that fits the arms and shows a symbol's border: ink
// spread or blur can close the light modules of a timing edge so that its
// count comes out short, and the codewords' correction tells the right size.
int DecodeOnce(const DecoderImage* pImage, const CornerQuad* pCorners, bool bExact, TrySizes trySizes,
               DecoderResult* pResult, int32_t* pnLength, double* pdModule, bool* pbSolidL)
{
    *pbSolidL = false;
    *pdModule = 0.0;
    CornerQuad corners = *pCorners;
    if (static_cast<int32_t>(Distance(corners.p[2], corners.p[3])) >= kEnlargeBelow)
        return DecodeOn(pImage, ImagePixels{pImage}, 1.0, corners, pCorners, bExact, trySizes, pResult, pnLength,
                        pdModule, pbSolidL);
    ScaledBinaryCrop crop;
    DecoderImage enlarged{nullptr, 0, 0, 0, 0};
    const int rc = EnlargeSymbol(pImage, &corners, bExact, &enlarged, &crop);
    if (rc != DM_OK)
        return rc;
    if (enlarged.pixels == crop.Image().pixels)
        return DecodeOn(&enlarged, CropPixels{&crop}, kEnlargeFactor, corners, pCorners, bExact, trySizes, pResult,
                        pnLength, pdModule, pbSolidL);
    const EngineBuffer<uint8_t> enlargedPixels(enlarged.pixels);
    return DecodeOn(&enlarged, ImagePixels{&enlarged}, kEnlargeFactor, corners, pCorners, bExact, trySizes, pResult,
                    pnLength, pdModule, pbSolidL);
}

}  // namespace

namespace {

// A straight line of the image: the points at + t dir.
struct ImageLine {
    GridPoint at;
    double dx, dy;
};

// Keystone moves the corners of symbols with shorter arms (in pixels) by a
// pixel or less, which the affine grid absorbs.
constexpr double kMinKeystoneArm = 16.0;

// How far the open sides of a symbol seen in keystone may lie from where
// the L's parallelogram puts them: one edge up to a tenth shorter than the
// one opposite moves the far corner by up to about a tenth of a side.
double KeystoneReach(const CornerQuad* pCorners)
{
    constexpr double kLean = 0.12, kSlack = 3.0;
    const GridPoint a = pCorners->p[2];
    return kLean * std::max(Distance(a, pCorners->p[0]), Distance(a, pCorners->p[3])) + kSlack;
}

// Where two lines meet; false when they run (nearly) parallel.
bool MeetLines(const ImageLine& l, const ImageLine& m, GridPoint* pOut)
{
    const double den = l.dx * m.dy - l.dy * m.dx;
    if (!(std::fabs(den) > 1e-6))
        return false;
    const double t = ((m.at.x - l.at.x) * m.dy - (m.at.y - l.at.y) * m.dx) / den;
    *pOut = GridPoint{l.at.x + t * l.dx, l.at.y + t * l.dy};
    return true;
}

// The outer edge of one open side of the symbol (a timing edge), as a line.
// The side runs from `from` along (ux, uy) over dLength pixels, its outside
// lies along (nx, ny). At every pixel along it the first dark pixel is
// looked for from dReach pixels outside inwards: the side's dark modules
// give points on its outer edge, its light ones points a module or more
// inside. The line is fitted to the outermost points: fitted, then fitted
// again without the points more than a pixel inside it until it settles,
// and last without the points more than a pixel off it either way. A side
// seen in perspective does not run parallel to the solid arm opposite it,
// so its line is measured rather than taken from the arm. False unless
// between a quarter and four fifths of the points lie on the line, as on
// a timing edge, half of whose modules are dark (a solid side, or one of
// no straight edge, is not a symbol's).
bool FitOpenSide(const DecoderImage* pImage, const GridPoint& from, double ux, double uy, double nx, double ny,
                 double dLength, double dReach, ImageLine* pOut)
{
    constexpr int32_t kMinPoints = 8, kRounds = 6;
    constexpr double kInside = 1.0, kLeast = 0.25, kMost = 0.8, kEveryPixelBelow = 40.0;
    std::vector<std::pair<double, double>> points;
    const int32_t first = 2, last = static_cast<int32_t>(dLength * 0.85);
    if (last - first < kMinPoints)
        return false;
    points.reserve(static_cast<size_t>(last - first + 1));
    const int32_t reach = static_cast<int32_t>(dReach);
    // Every other pixel along a long side: a module of two pixels or more
    // still gives a point.
    const int32_t step = dLength < kEveryPixelBelow ? 1 : 2;
    int32_t nLooked = 0;
    for (int32_t t = first; t <= last; t += step, ++nLooked) {
        const double bx = from.x + t * ux, by = from.y + t * uy;
        for (int32_t s = reach; s >= -reach; --s)
            if (IsDarkAt(pImage, bx + s * nx, by + s * ny)) {
                points.emplace_back(static_cast<double>(t), s + 0.5);
                break;
            }
    }
    double alpha = 0.0, beta = 0.0, n = 0.0;
    if (!FitLineNear(points, kMinPoints, kAnyOffset, kAnyOffset, &alpha, &beta))
        return false;
    for (int round = 0; round < kRounds; ++round)
        if (!FitLineNear(points, kMinPoints, kInside, kAnyOffset, &alpha, &beta))
            return false;
    if (!FitLineNear(points, kMinPoints, kInside, kInside, &alpha, &beta, &n))
        return false;
    const double share = n / nLooked;
    if (share < kLeast || share > kMost)
        return false;
    pOut->at = GridPoint{from.x + alpha * nx, from.y + alpha * ny};
    pOut->dx = ux + beta * nx;
    pOut->dy = uy + beta * ny;
    return true;
}

// The four corners of a symbol seen in keystone: the outer edges of the two
// open sides (the timing edges) measured from the ends of the L, the outer
// edges of the solid arms fitted along their length; the corners are where
// these four lines meet. False when an edge cannot be fitted.
bool KeystoneCorners(const DecoderImage* pImage, const CornerQuad* pCorners, CornerQuad* pOut)
{
    const GridPoint a = pCorners->p[2], b = pCorners->p[0], c = pCorners->p[3];
    const double lenB = Distance(a, b), lenC = Distance(a, c);
    if (lenB < kMinKeystoneArm || lenC < kMinKeystoneArm)
        return false;
    const double ux = (c.x - a.x) / lenC, uy = (c.y - a.y) / lenC;
    const double vx = (b.x - a.x) / lenB, vy = (b.y - a.y) / lenB;
    const double reach = KeystoneReach(pCorners);
    ImageLine top, right;
    if (!FitOpenSide(pImage, b, ux, uy, vx, vy, lenC, reach, &top) ||
        !FitOpenSide(pImage, c, vx, vy, ux, uy, lenB, reach, &right))
        return false;
    double alphaC = 0, betaC = 0, alphaB = 0, betaB = 0;
    ArmEdges e;
    if (!FitArmEdge(pImage, a, ux, uy, vx, vy, lenC, &alphaC, &betaC) ||
        !FitArmEdge(pImage, a, vx, vy, ux, uy, lenB, &alphaB, &betaB) ||
        !MeetArmEdges(a, ux, uy, vx, vy, alphaC, betaC, alphaB, betaB, &e))
        return false;
    const ImageLine left{e.corner, e.bx, e.by}, bottom{e.corner, e.cx, e.cy};
    CornerQuad q;
    q.p[2] = e.corner;
    if (!MeetLines(top, right, &q.p[1]) || !MeetLines(top, left, &q.p[0]) || !MeetLines(right, bottom, &q.p[3]))
        return false;
    // The far corner lies within the reach of where a parallelogram puts it.
    if (Distance(q.p[1], GridPoint{b.x + c.x - a.x, b.y + c.y - a.y}) > 2.0 * reach)
        return false;
    *pOut = q;
    return true;
}

// Whether both arms of the L the corners give are dark along their whole
// length just inside their outer edges, as a symbol's solid L is, whatever
// its module size: a grid counted wrong (a timing edge seen in perspective
// crosses the lines that count it) can miss the L that is there.
bool HasDarkArms(const DecoderImage* pImage, const CornerQuad* pCorners)
{
    const GridPoint a = pCorners->p[2], b = pCorners->p[0], c = pCorners->p[3];
    const double lenB = Distance(a, b), lenC = Distance(a, c);
    constexpr double kInset = 1.0, kLongest = 4.5;   // the longest rectangle is 4 to 1
    constexpr int32_t kLightShare = 10;   // at most one point in ten light
    if (lenB < kMinKeystoneArm || lenC < kMinKeystoneArm || std::max(lenB, lenC) > kLongest * std::min(lenB, lenC))
        return false;
    const double ux = (c.x - a.x) / lenC, uy = (c.y - a.y) / lenC;
    const double vx = (b.x - a.x) / lenB, vy = (b.y - a.y) / lenB;
    const auto light = [&](double dx, double dy, double nx, double ny, double len) {
        int32_t n = 0, count = 0;
        for (int32_t t = 1; t < static_cast<int32_t>(len); ++t, ++count)
            n += !IsDarkAt(pImage, a.x + t * dx + kInset * nx, a.y + t * dy + kInset * ny);
        return n * kLightShare > count;
    };
    return !light(ux, uy, vx, vy, lenC) && !light(vx, vy, ux, uy, lenB);
}

// Samples the grid of the given size laid through the corners in
// perspective; the matrix is the caller's (columns x rows).
void SamplePerspectiveGrid(const DecoderImage* pImage, const PerspectiveMap& map, ModuleMatrix* pMatrix)
{
    const uint32_t C = static_cast<uint32_t>(pMatrix->width), R = static_cast<uint32_t>(pMatrix->height);
    for (uint32_t r = 0; r < R; ++r)
        for (uint32_t c = 0; c < C; ++c)
            pMatrix->pixels[static_cast<size_t>(r) * pMatrix->stride + c] = SampleModulePoint(
                pImage, static_cast<size_t>(pImage->width), PerspectiveModuleCentre(map, C, R, c, r));
}

// Reads a symbol seen in keystone (one edge shorter than the one opposite):
// its four corners measured as KeystoneCorners does, the module grid laid
// through them in perspective, for every table size that fits the arms, the
// sizes whose border shows a symbol best first. An affine grid through three
// corners drifts off such a symbol's modules towards the corner opposite
// the L by up to a tenth of the side.
int DecodeKeystone(const DecoderImage* pImage, const CornerQuad* pCorners, DecoderResult* pResult,
                   int32_t* pnLength)
{
    CornerQuad q;
    PerspectiveMap map;
    if (!KeystoneCorners(pImage, pCorners, &q) || !PerspectiveOfCorners(&q, &map))
        return DM_NOT_DECODABLE;
    for (const GridPoint& p : q.p)
        if (IsPointOutsideImage(pImage, p.x, p.y))
            return DM_NOT_DECODABLE;
    const double columnsArm = Distance(q.p[2], q.p[3]), rowsArm = Distance(q.p[2], q.p[0]);
    struct Sized {
        const DataMatrixSymbolAttributes* attributes;
        int32_t misses;
    };
    Sized sized[DM_SYMBOL_SIZE_COUNT];
    int32_t nSized = 0;
    const EngineBuffer<uint8_t> modules = AllocEngineBuffer<uint8_t>(static_cast<size_t>(kLargestSide) * kLargestSide);
    if (!modules)
        return Fail(DECERR_NO_MEMORY, DMERR_MATRIX_NO_MEMORY, DM_NO_MEMORY);
    for (const DataMatrixSymbolAttributes& a : g_DataMatrixSymbolTable) {
        if (!FitsArms(a, columnsArm, rowsArm))
            continue;
        ModuleMatrix matrix{modules.get(), a.symbolColumns, a.symbolRows, a.symbolColumns};
        SamplePerspectiveGrid(pImage, map, &matrix);
        if (HasDataMatrixBorder(&matrix))
            sized[nSized++] = Sized{&a, BorderMisses(&matrix)};
    }
    std::stable_sort(sized, sized + nSized, [](const Sized& x, const Sized& y) { return x.misses < y.misses; });
    int rc = DM_NOT_DECODABLE;
    for (int32_t i = 0; i < nSized; ++i) {
        const int32_t C = sized[i].attributes->symbolColumns, R = sized[i].attributes->symbolRows;
        ModuleMatrix matrix{modules.get(), C, R, C};
        SamplePerspectiveGrid(pImage, map, &matrix);
        rc = DecodeMatrix(&matrix, pResult, pnLength);
        if (rc == DM_OK) {
            pResult->moduleWidth = columnsArm / C;
            return rc;
        }
        if (rc != DM_NOT_DECODABLE)
            return rc;
    }
    return rc;
}

}  // namespace

namespace {

// Every reading of the symbol on a binary image: the corners as given, the
// exactly enlarged copy for small modules, square corners and the sizes
// that fit the arms. *pbSolidL tells whether the first grid showed a
// symbol's solid L.
int DecodeBinary(const DecoderImage* pImage, const CornerQuad* pCorners, DecoderResult* pResult, int32_t* pnLength,
                 bool* pbSolidL, bool* pbBoxOnly = nullptr)
{
    // An enlarged symbol is read from the copy of its corners' box alone;
    // the retries at other corners read beyond it.
    bool bBoxOnly = static_cast<int32_t>(Distance(pCorners->p[2], pCorners->p[3])) < kEnlargeBelow;
    int32_t& length = *pnLength;
    double module = 0.0;
    bool bSolidL = false;
    // A grid that shows the solid L but does not read is read once more with
    // square corners and at the sizes that fit its arms; other candidates
    // (the bars of linear symbols, text) are not worth the time. Corners
    // square already (upright candidates mostly) would be read again just
    // as before the sizes: their last reading goes on to the sizes itself.
    const CornerQuad squared = SquaredCorners(pCorners);
    const bool bSquare = std::memcmp(&squared, pCorners, sizeof squared) == 0;
    const TrySizes sizesHere = bSquare ? TrySizes::kLastWithSolidL : TrySizes::kNever;
    int rc = DecodeOnce(pImage, pCorners, false, sizesHere, pResult, &length, &module, &bSolidL);
    *pbSolidL = bSolidL;
    const bool bExactRetry = WantsExactRetry(pCorners, module);
    if (rc == DM_NOT_DECODABLE && bExactRetry)
        rc = DecodeOnce(pImage, pCorners, true, sizesHere, pResult, &length, &module, &bSolidL);
    // A retry at other corners keeps the first answer when its grid runs
    // off the image.
    const auto retryAt = [&](const CornerQuad& corners) {
        bBoxOnly = false;
        double retryModule = 0.0;
        bool bRetryL = false;
        const int src = DecodeOnce(pImage, &corners, bExactRetry, TrySizes::kAlways, pResult, &length, &retryModule,
                                   &bRetryL);
        if (src != DM_LINE_OUTSIDE)
            rc = src;
    };
    if (rc == DM_NOT_DECODABLE && bSolidL && !bSquare)
        retryAt(squared);
    // Last, the corners measured again along the whole arms.
    CornerQuad refined;
    if (rc == DM_NOT_DECODABLE && bSolidL) {
        bBoxOnly = false;   // the arms are measured up to the quiet zone
        if (RefinedCorners(pImage, pCorners, &refined))
            retryAt(refined);
    }
    if (pbBoxOnly)
        *pbBoxOnly = bBoxOnly;
    return rc;
}

int FinishDecoded(DecoderResult* pResult, int32_t nLength, uint8_t* pbDecoded)
{
    std::strcpy(pResult->formatName, "DATAMATRIX");
    std::memcpy(pResult->secondText, pResult->text, static_cast<size_t>(nLength) + 1);
    *pbDecoded = 1;
    return DM_OK;
}

// How far the grey copy reaches beyond the corners' box, in pixels: the
// corners lie on the binary image's edges, which ink spread or a threshold
// near the paper's grey moves outwards or inwards by a pixel or two.
constexpr int32_t kGreyMargin = 3;

// A grey image read in place (the page, or a box of it).
struct GreyView {
    GreyView(const uint8_t* pFirst, size_t nPitch, int32_t nWidth, int32_t nHeight)
        : pixels(pFirst), pitch(nPitch), width(nWidth), height(nHeight), xLast(nWidth - 1), yLast(nHeight - 1)
    {
    }

    const uint8_t* pixels;   // the first pixel
    size_t pitch;
    int32_t width;
    int32_t height;
    double xLast, yLast;   // the last pixel centre on each axis
};

// GreyAt for a point on or beyond the last pixel centre of either axis.
[[gnu::noinline]] double GreyAtEdge(const GreyView& box, double x, double y);

// The grey at a point of the box, interpolated between its four nearest
// pixels (pixel centres at whole coordinates); beyond the image, its edge.
inline double GreyAt(const GreyView& box, double x, double y)
{
    // A point before the last pixel centre on both axes (most are) has its
    // four neighbours inside: nothing to clamp.
    if (x >= 0 && y >= 0 && x < box.xLast && y < box.yLast) {
        const int32_t ix = static_cast<int32_t>(x), iy = static_cast<int32_t>(y);
        const double fx = x - ix, fy = y - iy;
        const uint8_t* p = box.pixels + static_cast<size_t>(iy) * box.pitch + static_cast<size_t>(ix);
        const uint8_t* q = p + box.pitch;
        const double top = p[0] + fx * (p[1] - p[0]);
        const double bottom = q[0] + fx * (q[1] - q[0]);
        return top + fy * (bottom - top);
    }
    return GreyAtEdge(box, x, y);
}

double GreyAtEdge(const GreyView& box, double x, double y)
{
    x = std::clamp(x, 0.0, static_cast<double>(box.width - 1));
    y = std::clamp(y, 0.0, static_cast<double>(box.height - 1));
    const int32_t ix = std::min(static_cast<int32_t>(x), std::max(0, box.width - 2));
    const int32_t iy = std::min(static_cast<int32_t>(y), std::max(0, box.height - 2));
    const double fx = x - ix, fy = y - iy;
    const int32_t dx = box.width > 1 ? 1 : 0;
    const size_t dy = box.height > 1 ? box.pitch : 0;
    const uint8_t* p = box.pixels + static_cast<size_t>(iy) * box.pitch + static_cast<size_t>(ix);
    const double top = p[0] + fx * (p[dx] - p[0]);
    const double bottom = p[dy] + fx * (p[dy + dx] - p[dy]);
    return top + fy * (bottom - top);
}

// The grey at the centre of module (c, r); inline, as the grid fits read
// it at every border module of every grid they try.
[[gnu::always_inline]] inline double ModuleGrey(const GreyView& box, const AffineGrid& g, int32_t c, int32_t r)
{
    const GridPoint p = g.At(static_cast<uint32_t>(c), static_cast<uint32_t>(r));
    return GreyAt(box, p.x, p.y);
}

// How well the grid's border shows a symbol's: the solid L dark and the
// timing edges alternating from the dark corners, as in BorderMisses. Each
// border module's grey counts by how far it lies from dMiddle on the side
// its colour should be.
double GreyBorderFit(const GreyView& box, const CornerQuad& q, int32_t C, int32_t R, double dMiddle)
{
    const AffineGrid grid(&q, static_cast<uint32_t>(C), static_cast<uint32_t>(R));
    auto fit = [&](int32_t c, int32_t r, bool bDark) {
        const double g = ModuleGrey(box, grid, c, r);
        return bDark ? dMiddle - g : g - dMiddle;
    };
    double sum = 0.0;
    for (int32_t x = 0; x < C; ++x)
        sum += fit(x, R - 1, true) + fit(x, 0, (x & 1) == 0);
    for (int32_t y = 0; y < R; ++y)
        sum += fit(0, y, true) + fit(C - 1, y, ((R - 1 - y) & 1) == 0);
    return sum;
}

// Moves the three corners that lay the grid (P0, P1, P3) where the border
// fits the grey best, a pixel, then a half and a quarter at a time, each no
// further than dReach from where it started. The locator's corners lie on
// the binary image's edges, which blur and a page-wide threshold move by a
// pixel or two; on modules of 3 pixels that turns the far modules of the
// grid off them.
CornerQuad FitGreyGrid(const GreyView& box, const CornerQuad& start, int32_t C, int32_t R, double dMiddle,
                       double dReach, double* pdFit)
{
    CornerQuad q = start;
    double best = GreyBorderFit(box, q, C, R, dMiddle);
    constexpr int kCorners[] = {0, 1, 3};
    constexpr int kMaxRounds = 8;
    for (const double step : {1.0, 0.5, 0.25}) {
        // The fit is a function of the grid alone, so a move already tried
        // and refused from the grid as it stands is refused again, and the
        // move that undoes an accepted one leads back to the worse grid it
        // left: neither is measured again. refused[k][move] holds the number of
        // accepted moves when that move was last refused (-1: not yet).
        int32_t refused[4][4];
        for (auto& r : refused)
            std::fill(std::begin(r), std::end(r), -1);
        int32_t accepted = 0;
        bool bMoved = true;
        for (int round = 0; round < kMaxRounds && bMoved; ++round) {
            bMoved = false;
            for (const int k : kCorners) {
                for (int move = 0; move < 4; ++move) {
                    if (refused[k][move] == accepted)
                        continue;
                    CornerQuad t = q;
                    GridPoint& p = t.p[k];
                    (move < 2 ? p.x : p.y) += (move & 1) ? step : -step;
                    if (std::fabs(p.x - start.p[k].x) > dReach || std::fabs(p.y - start.p[k].y) > dReach)
                        continue;
                    const double f = GreyBorderFit(box, t, C, R, dMiddle);
                    if (f > best) {
                        // The way back is skipped only when it lands on the
                        // very grid left, to the last bit.
                        GridPoint back = p;
                        (move < 2 ? back.x : back.y) += (move & 1) ? -step : step;
                        const bool bBackExact = back.x == q.p[k].x && back.y == q.p[k].y;
                        best = f;
                        q = t;
                        bMoved = true;
                        ++accepted;
                        if (bBackExact)
                            refused[k][move ^ 1] = accepted;
                    } else {
                        refused[k][move] = accepted;
                    }
                }
            }
        }
    }
    q.p[2] = GridPoint{q.p[0].x + q.p[3].x - q.p[1].x, q.p[0].y + q.p[3].y - q.p[1].y};
    *pdFit = best;
    return q;
}

// The modules of the grid, each dark when its grey at the centre lies below
// dMiddle.
void ThresholdGreyModules(const GreyView& box, const CornerQuad& q, double dMiddle, ModuleMatrix* pMatrix)
{
    const AffineGrid grid(&q, static_cast<uint32_t>(pMatrix->width), static_cast<uint32_t>(pMatrix->height));
    for (int32_t r = 0; r < pMatrix->height; ++r)
        for (int32_t c = 0; c < pMatrix->width; ++c)
            pMatrix->pixels[static_cast<size_t>(r) * pMatrix->stride + c] =
                ModuleGrey(box, grid, c, r) < dMiddle ? 1 : 0;
}

// Reads the symbol from the grey of its module centres through the corners:
// for every table size that fits the arms, the grid is fitted to the grey
// border, and the sizes whose sampled border shows a symbol are read, the
// best fit first. On success *pRead (when given) gets the fitted corners.
int DecodeGreyGrid(const GreyView& box, const CornerQuad* pCorners, double dMiddle, DecoderResult* pResult,
                   int32_t* pnLength, CornerQuad* pRead)
{
    const double columnsArm = Distance(pCorners->p[2], pCorners->p[3]);
    const double rowsArm = Distance(pCorners->p[2], pCorners->p[0]);
    struct Fitted {
        const DataMatrixSymbolAttributes* attributes;
        CornerQuad corners;
        double fit;
    };
    std::vector<Fitted> fitted;
    for (const DataMatrixSymbolAttributes& a : g_DataMatrixSymbolTable) {
        if (!FitsArms(a, columnsArm, rowsArm))
            continue;
        const double module = columnsArm / a.symbolColumns;
        double fit = 0.0;
        const CornerQuad q =
            FitGreyGrid(box, *pCorners, a.symbolColumns, a.symbolRows, dMiddle, 0.5 * module, &fit);
        fitted.push_back(Fitted{&a, q, fit / (2.0 * (a.symbolColumns + a.symbolRows))});
    }
    std::stable_sort(fitted.begin(), fitted.end(), [](const Fitted& x, const Fitted& y) { return x.fit > y.fit; });
    int rc = DM_NOT_DECODABLE;
    for (const Fitted& f : fitted) {
        const int32_t C = f.attributes->symbolColumns, R = f.attributes->symbolRows;
        // The border is read first, alone: most fitted grids fail it.
        const AffineGrid grid(&f.corners, static_cast<uint32_t>(C), static_cast<uint32_t>(R));
        const int32_t misses = CountBorderMisses(C, R, MostBorderMisses(C, R) + 1, [&](int32_t c, int32_t r) {
            return ModuleGrey(box, grid, c, r) < dMiddle ? 1 : 0;
        });
        if (misses > MostBorderMisses(C, R))
            continue;
        const EngineBuffer<uint8_t> modules = AllocEngineBuffer<uint8_t>(static_cast<size_t>(C) * R);
        if (!modules)
            return Fail(DECERR_NO_MEMORY, DMERR_GREY_NO_MEMORY, DM_NO_MEMORY);
        ModuleMatrix matrix{modules.get(), C, R, C};
        ThresholdGreyModules(box, f.corners, dMiddle, &matrix);
        rc = DecodeMatrix(&matrix, pResult, pnLength);
        if (rc == DM_OK) {
            pResult->moduleWidth = Distance(f.corners.p[0], f.corners.p[1]) / C;
            if (pRead)
                *pRead = f.corners;
            return rc;
        }
        if (rc != DM_NOT_DECODABLE)
            return rc;
    }
    return rc;
}

// How far a solid arm reaches from the L's corner a along (ux, uy), up to
// dLimit: at each step the darkest grey a half to two pixels inside the
// arm's outer edge ((nx, ny) points inwards) is taken, and the arm ends
// where that grey rises above dMiddle for good (two pixels of paper).
double GreyArmReach(const GreyView& box, const GridPoint& a, double ux, double uy, double nx, double ny,
                    double dLimit, double dMiddle)
{
    constexpr double kStep = 0.25, kQuiet = 2.0;
    double lastDark = 0.0;
    for (double t = 0.0; t <= dLimit && t - lastDark <= kQuiet; t += kStep) {
        // The arm is dark at t when any of the greys across it is.
        for (double d = 0.5; d <= 2.0; d += 0.5)
            if (GreyAt(box, a.x + t * ux + d * nx, a.y + t * uy + d * ny) < dMiddle) {
                lastDark = t;
                break;
            }
    }
    return lastDark + 0.5 * kStep;
}

// The outer edge of an arm on the grey, as FitArmEdge fits it on a binary
// image: at every pixel along (ux, uy) over dLength, where the grey crosses
// dMiddle on the way in from outside ((nx, ny) points inwards).
bool FitGreyArmEdge(const GreyView& box, const GridPoint& from, double ux, double uy, double nx, double ny,
                    double dLength, double dMiddle, double* pdAlpha, double* pdBeta)
{
    constexpr double kReach = 3.0, kStep = 0.25;
    return FitEdgeAlongArm(from, ux, uy, dLength, pdAlpha, pdBeta, [&](double bx, double by, double* pdEdge) {
        double previous = GreyAt(box, bx - kReach * nx, by - kReach * ny);
        if (previous < dMiddle)
            return false;
        for (double d = -kReach + kStep; d <= kReach; d += kStep) {
            const double g = GreyAt(box, bx + d * nx, by + d * ny);
            if (g < dMiddle) {
                // Offsets count outwards, as FitArmEdge's do.
                *pdEdge = -(d - kStep * (dMiddle - g) / (previous - g));
                return true;
            }
            previous = g;
        }
        return false;
    });
}

// The corners of an L whose corner is a and whose arms run along (vx, vy)
// to P0 and along (ux, uy) to P3, the second a quarter turn clockwise from
// the first, measured on the grey: each arm as far as the grey shows it
// (up to dLimit), then the arms' outer edges fitted and the arms measured
// again along them.
CornerQuad GreyL(const GreyView& box, const GridPoint& a, double vx, double vy, double ux, double uy, double dLimit,
                 double dMiddle)
{
    double reachC = GreyArmReach(box, a, ux, uy, vx, vy, dLimit, dMiddle);
    double reachB = GreyArmReach(box, a, vx, vy, ux, uy, dLimit, dMiddle);
    GridPoint corner = a;
    double alphaC = 0, betaC = 0, alphaB = 0, betaB = 0;
    ArmEdges e;
    if (FitGreyArmEdge(box, a, ux, uy, vx, vy, reachC, dMiddle, &alphaC, &betaC) &&
        FitGreyArmEdge(box, a, vx, vy, ux, uy, reachB, dMiddle, &alphaB, &betaB) &&
        MeetArmEdges(a, ux, uy, vx, vy, alphaC, betaC, alphaB, betaB, &e)) {
        corner = e.corner;
        ux = e.cx;
        uy = e.cy;
        vx = e.bx;
        vy = e.by;
        reachC = GreyArmReach(box, corner, ux, uy, vx, vy, dLimit, dMiddle);
        reachB = GreyArmReach(box, corner, vx, vy, ux, uy, dLimit, dMiddle);
    }
    const GridPoint b{corner.x + reachB * vx, corner.y + reachB * vy};
    const GridPoint c{corner.x + reachC * ux, corner.y + reachC * uy};
    return CornerQuad{{b, GridPoint{b.x + c.x - corner.x, b.y + c.y - corner.y}, corner, c}};
}

// Whether two corner sets lay about the same grid.
bool SameCorners(const CornerQuad& x, const CornerQuad& y)
{
    constexpr double kSameEnd = 1.5;
    for (int k = 0; k < 4; ++k)
        if (Distance(x.p[k], y.p[k]) >= kSameEnd)
            return false;
    return true;
}

// Reads the symbol from the grey of its module centres. Heavy blur merges
// a symbol's binarised modules, so no threshold of the whole box keeps them
// apart, while each module's centre still lies on its own side of the
// middle grey. The grids tried: through the corners as located; through
// both arms measured again on the grey, square to the longer one (blur
// merges a solid arm with the dark modules beside it, and the locator's
// walk along its binarised edge can stop well short of the arm's end); and
// through the Ls at either far end of those arms, turned back along them:
// the merged modules of a timing edge can pass for a solid arm, and then
// the symbol's own L has its corner at the far end of the true solid arm.
int DecodeGreyModules(const GreyView& box, const CornerQuad* pCorners, int32_t nInk, int32_t nPaper,
                      DecoderResult* pResult, int32_t* pnLength, CornerQuad* pRead)
{
    const double middle = 0.5 * (nInk + nPaper);
    CornerQuad tried[4];
    int32_t nTried = 0;
    const auto tryGrid = [&](const CornerQuad& q) -> int {
        for (int32_t i = 0; i < nTried; ++i)
            if (SameCorners(tried[i], q))
                return DM_NOT_DECODABLE;
        tried[nTried++] = q;
        // As on the binary image, a grid that leaves the page is not read.
        for (const GridPoint& p : q.p)
            if (p.x < 0 || p.y < 0 || p.x > box.width - 1 || p.y > box.height - 1)
                return DM_NOT_DECODABLE;
        return DecodeGreyGrid(box, &q, middle, pResult, pnLength, pRead);
    };
    int rc = tryGrid(*pCorners);
    if (rc != DM_NOT_DECODABLE)
        return rc;
    const CornerQuad squared = SquaredCorners(pCorners);
    const GridPoint a = squared.p[2], b = squared.p[0], c = squared.p[3];
    const double lenB = Distance(a, b), lenC = Distance(a, c);
    if (!(lenB > 0) || !(lenC > 0))
        return rc;
    const double ux = (c.x - a.x) / lenC, uy = (c.y - a.y) / lenC;
    const double vx = (b.x - a.x) / lenB, vy = (b.y - a.y) / lenB;
    // A symbol's sides differ at most by the longest rectangle's 3 to 1.
    const double limit = 3.0 * std::max(lenB, lenC) + 2.0;
    const CornerQuad arms = GreyL(box, a, vx, vy, ux, uy, limit, middle);
    rc = tryGrid(arms);
    if (rc == DM_NOT_DECODABLE)
        rc = tryGrid(GreyL(box, arms.p[0], ux, uy, -vx, -vy, limit, middle));
    if (rc == DM_NOT_DECODABLE)
        rc = tryGrid(GreyL(box, arms.p[3], -ux, -uy, vx, vy, limit, middle));
    return rc;
}

// Reads a symbol seen in keystone from the grey page, binarised at the
// threshold over the corners' box widened by as far as keystone moves the
// corner opposite the L.
int DecodeKeystoneOnGrey(const DecoderImage* pGrey, const CornerQuad* pCorners, int32_t nThreshold,
                         DecoderResult* pResult, int32_t* pnLength)
{
    double minX, maxX, minY, maxY;
    CornerBounds(pCorners, &minX, &maxX, &minY, &maxY);
    const int32_t margin = static_cast<int32_t>(KeystoneReach(pCorners)) + kGreyMargin;
    const int32_t x0 = std::max(0, static_cast<int32_t>(minX) - margin);
    const int32_t y0 = std::max(0, static_cast<int32_t>(minY) - margin);
    const int32_t x1 = std::min(pGrey->width - 1, static_cast<int32_t>(maxX) + margin);
    const int32_t y1 = std::min(pGrey->height - 1, static_cast<int32_t>(maxY) + margin);
    const int32_t W = x1 - x0 + 1, H = y1 - y0 + 1;
    const EngineBuffer<uint8_t> binary = AllocEngineBuffer<uint8_t>(static_cast<size_t>(W) * static_cast<size_t>(H));
    if (!binary)
        return Fail(DECERR_NO_MEMORY, DMERR_GREY_NO_MEMORY, DM_NO_MEMORY);
    BinariseGreyBox(pGrey, GreyBox{x0, y0, x1, y1}, nThreshold, binary.get());
    CornerQuad corners = *pCorners;
    for (GridPoint& p : corners.p) {
        p.x -= x0;
        p.y -= y0;
    }
    const DecoderImage image{binary.get(), W, H, 1, DECODER_FORMAT_BINARY};
    return DecodeKeystone(&image, &corners, pResult, pnLength);
}

}  // namespace

int DecodeDataMatrix(const DecoderImage* pImage, const CornerQuad* pCorners, DecoderResult* pResult,
                     uint8_t* pbDecoded, bool* pbSolidL, bool* pbBoxOnly)
{
    *pbDecoded = 0;
    int32_t length = 0;
    bool bSolidL = false, bBoxOnly = false;
    int rc = DecodeBinary(pImage, pCorners, pResult, &length, &bSolidL, &bBoxOnly);
    if (pbSolidL)
        *pbSolidL = bSolidL;
    // A grid counted wrong can miss the solid L of a symbol seen in keystone
    // (a timing edge in perspective crosses the lines that count it); such
    // a candidate whose arms are dark is read through its four measured
    // corners. One that showed the L is read so by DecodeDataMatrixGrey,
    // last, where the caller has a grey page.
    if (rc == DM_NOT_DECODABLE && !bSolidL && HasDarkArms(pImage, pCorners)) {
        bBoxOnly = false;   // the open sides are looked for outside the box
        rc = DecodeKeystone(pImage, pCorners, pResult, &length);
    }
    if (pbBoxOnly)
        *pbBoxOnly = bBoxOnly;
    if (rc != DM_OK)
        return rc;
    return FinishDecoded(pResult, length, pbDecoded);
}

int DecodeDataMatrixGrey(const DecoderImage* pGrey, const CornerQuad* pCorners, DecoderResult* pResult,
                         uint8_t* pbDecoded, CornerQuad* pRead, const BinaryOnGrey* pFailed)
{
    // The failure the reading on pFailed left, for a threshold that
    // binarises the box as that image shows it.
    const int32_t failedError = g_nDecoderError;
    if (pRead)
        *pRead = *pCorners;
    *pbDecoded = 0;
    double minX, maxX, minY, maxY;
    CornerBounds(pCorners, &minX, &maxX, &minY, &maxY);
    if (minX < 0 || minY < 0 || maxX > pGrey->width - 1 || maxY > pGrey->height - 1)
        return Fail(DECERR_NOT_DECODABLE, DMERR_ENLARGE_OUTSIDE, DM_LINE_OUTSIDE);
    const int32_t x0 = std::max(0, static_cast<int32_t>(minX) - kGreyMargin);
    const int32_t y0 = std::max(0, static_cast<int32_t>(minY) - kGreyMargin);
    const int32_t x1 = std::min(pGrey->width - 1, static_cast<int32_t>(maxX) + kGreyMargin);
    const int32_t y1 = std::min(pGrey->height - 1, static_cast<int32_t>(maxY) + kGreyMargin);
    const int32_t W = x1 - x0 + 1, H = y1 - y0 + 1;
    const size_t size = static_cast<size_t>(W) * static_cast<size_t>(H);
    const EngineBuffer<uint8_t> binary = AllocEngineBuffer<uint8_t>(size);
    if (!binary)
        return Fail(DECERR_NO_MEMORY, DMERR_GREY_NO_MEMORY, DM_NO_MEMORY);

    // The symbol's own ink and paper, from the histogram of its box.
    const GreyBox box{x0, y0, x1, y1};
    int32_t ink = 0, paper = 0;
    int32_t histogram[256];
    if (!GreyInkAndPaper(pGrey, box, kGreyInkShare, kGreyPaperShare, &ink, &paper, histogram))
        return Fail(DECERR_NOT_DECODABLE, DMERR_GREY_FLAT, DM_NOT_DECODABLE);

    CornerQuad corners = *pCorners;
    for (GridPoint& p : corners.p) {
        p.x -= x0;
        p.y -= y0;
    }
    const DecoderImage image{binary.get(), W, H, 1, DECODER_FORMAT_BINARY};
    int rc = DM_NOT_DECODABLE;
    int32_t thresholds[kGreyThresholdCount];
    const int count = GreyThresholds(ink, paper, thresholds);
    // A crisp box often binarises the same at every threshold: an image
    // equal to the first, the middle threshold's, reads as it did, to the
    // same failure, and is not read again. Two thresholds binarise the box
    // alike when none of its pixels has a grey from the lower up to below
    // the higher one.
    const auto alikeAtFirst = [&](int32_t nThreshold) {
        const int32_t lo = std::clamp(std::min(thresholds[0], nThreshold), 0, 256);
        const int32_t hi = std::clamp(std::max(thresholds[0], nThreshold), 0, 256);
        return std::all_of(histogram + lo, histogram + hi, [](int32_t n) { return n == 0; });
    };
    // The same for the binary image the candidate failed on: its pixels at
    // the same corners read as they did there.
    int32_t failedFrom = 0, failedTo = 0;
    if (pFailed)
        ThresholdsMatchingBinary(pGrey, box, *pFailed, *std::min_element(thresholds, thresholds + count),
                                 *std::max_element(thresholds, thresholds + count), &failedFrom, &failedTo);
    int32_t firstError = 0;
    for (int i = 0; i < count; ++i) {
        if (i > 0 && alikeAtFirst(thresholds[i])) {
            g_nDecoderError = firstError;
            continue;
        }
        if (thresholds[i] > failedFrom && thresholds[i] <= failedTo) {
            g_nDecoderError = failedError;
            if (i == 0)
                firstError = failedError;
            continue;
        }
        BinariseGreyBox(pGrey, box, thresholds[i], binary.get());
        int32_t length = 0;
        bool bSolidL = false;
        rc = DecodeBinary(&image, &corners, pResult, &length, &bSolidL);
        if (rc == DM_OK)
            return FinishDecoded(pResult, length, pbDecoded);
        if (rc == DM_NO_MEMORY)
            return rc;
        if (i == 0)
            firstError = g_nDecoderError;
    }
    // Last, the grey of each module's centre, read on the whole page, where
    // the arms may reach beyond the box.
    const GreyView page{pGrey->pixels, static_cast<size_t>(pGrey->width), pGrey->width, pGrey->height};
    int32_t length = 0;
    rc = DecodeGreyModules(page, pCorners, ink, paper, pResult, &length, pRead);
    if (rc == DM_NOT_DECODABLE)
        rc = DecodeKeystoneOnGrey(pGrey, pCorners, thresholds[0], pResult, &length);
    if (rc == DM_OK)
        return FinishDecoded(pResult, length, pbDecoded);
    return rc;
}
