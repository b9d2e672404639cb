#include "qr/QrDecoder.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>
#include <cstdio>
#include <cstring>

#include "common2d/BitReader.h"
#include "common2d/TextCharsets.h"
#include "common2d/FinderGeometry.h"
#include "common2d/ReedSolomon.h"
#include "engine/EngineAlloc.h"

namespace {

// Failure points of the decoder.
enum : int32_t {
    kGridNoMemory = 101,
    kLevelIndicator = 103,
    kBinaryNoMemory = 301,
    kMatrixNoMemory = 303,
    kCodewordsNoMemory = 305,
    kFinderWidths = 307,
    kModeFailed = 501,
    kSegmentOverrun = 503,
    kModeUnknown = 505,
    kSjisToWide = 507,
    kWideToUtf8 = 509,
    kAlphanumericValue = 511,
};

enum : uint8_t { kFunction = 3 };   // module value of a function module

enum : size_t {
    kDataArea = 7090,
    kCodewordBuffer = 14192,   // data area, then the EC area
};

constexpr double kPi = 3.14159265358979323846;

// Error-correction block table, per version the levels L, M, Q, H: EC
// codewords per block, then blocks and data codewords of the two groups.
struct EcRow {
    uint8_t ec, blocks1, data1, blocks2, data2;
};

const EcRow kEcTable[40][4] = {
    {{7, 1, 19, 0, 0}, {10, 1, 16, 0, 0}, {13, 1, 13, 0, 0}, {17, 1, 9, 0, 0}},
    {{10, 1, 34, 0, 0}, {16, 1, 28, 0, 0}, {22, 1, 22, 0, 0}, {28, 1, 16, 0, 0}},
    {{15, 1, 55, 0, 0}, {26, 1, 44, 0, 0}, {18, 2, 17, 0, 0}, {22, 2, 13, 0, 0}},
    {{20, 1, 80, 0, 0}, {18, 2, 32, 0, 0}, {26, 2, 24, 0, 0}, {16, 4, 9, 0, 0}},
    {{26, 1, 108, 0, 0}, {24, 2, 43, 0, 0}, {18, 2, 15, 2, 16}, {22, 2, 11, 2, 12}},
    {{18, 2, 68, 0, 0}, {16, 4, 27, 0, 0}, {24, 4, 19, 0, 0}, {28, 4, 15, 0, 0}},
    {{20, 2, 78, 0, 0}, {18, 4, 31, 0, 0}, {18, 2, 14, 4, 15}, {26, 4, 13, 1, 14}},
    {{24, 2, 97, 0, 0}, {22, 2, 38, 2, 39}, {22, 4, 18, 2, 19}, {26, 4, 14, 2, 15}},
    {{30, 2, 116, 0, 0}, {22, 3, 36, 2, 37}, {20, 4, 16, 4, 17}, {24, 4, 12, 4, 13}},
    {{18, 2, 68, 2, 69}, {26, 4, 43, 1, 44}, {24, 6, 19, 2, 20}, {28, 6, 15, 2, 16}},
    {{20, 4, 81, 0, 0}, {30, 1, 50, 4, 51}, {28, 4, 22, 4, 23}, {24, 3, 12, 8, 13}},
    {{24, 2, 92, 2, 93}, {22, 6, 36, 2, 37}, {26, 4, 20, 6, 21}, {28, 7, 14, 4, 15}},
    {{26, 4, 107, 0, 0}, {22, 8, 37, 1, 38}, {24, 8, 20, 4, 21}, {22, 12, 11, 4, 12}},
    {{30, 3, 115, 1, 116}, {24, 4, 40, 5, 41}, {20, 11, 16, 5, 17}, {24, 11, 12, 5, 13}},
    {{22, 5, 87, 1, 88}, {24, 5, 41, 5, 42}, {30, 5, 24, 7, 25}, {24, 11, 12, 7, 13}},
    {{24, 5, 98, 1, 99}, {28, 7, 45, 3, 46}, {24, 15, 19, 2, 20}, {30, 3, 15, 13, 16}},
    {{28, 1, 107, 5, 108}, {28, 10, 46, 1, 47}, {28, 1, 22, 15, 23}, {28, 2, 14, 17, 15}},
    {{30, 5, 120, 1, 121}, {26, 9, 43, 4, 44}, {28, 17, 22, 1, 23}, {28, 2, 14, 19, 15}},
    {{28, 3, 113, 4, 114}, {26, 3, 44, 11, 45}, {26, 17, 21, 4, 22}, {26, 9, 13, 16, 14}},
    {{28, 3, 107, 5, 108}, {26, 3, 41, 13, 42}, {30, 15, 24, 5, 25}, {28, 15, 15, 10, 16}},
    {{28, 4, 116, 4, 117}, {26, 17, 42, 0, 0}, {28, 17, 22, 6, 23}, {30, 19, 16, 6, 17}},
    {{28, 2, 111, 7, 112}, {28, 17, 46, 0, 0}, {30, 7, 24, 16, 25}, {24, 34, 13, 0, 0}},
    {{30, 4, 121, 5, 122}, {28, 4, 47, 14, 48}, {30, 11, 24, 14, 25}, {30, 16, 15, 14, 16}},
    {{30, 6, 117, 4, 118}, {28, 6, 45, 14, 46}, {30, 11, 24, 16, 25}, {30, 30, 16, 2, 17}},
    {{26, 8, 106, 4, 107}, {28, 8, 47, 13, 48}, {30, 7, 24, 22, 25}, {30, 22, 15, 13, 16}},
    {{28, 10, 114, 2, 115}, {28, 19, 46, 4, 47}, {28, 28, 22, 6, 23}, {30, 33, 16, 4, 17}},
    {{30, 8, 122, 4, 123}, {28, 22, 45, 3, 46}, {30, 8, 23, 26, 24}, {30, 12, 15, 28, 16}},
    {{30, 3, 117, 10, 118}, {28, 3, 45, 23, 46}, {30, 4, 24, 31, 25}, {30, 11, 15, 31, 16}},
    {{30, 7, 116, 7, 117}, {28, 21, 45, 7, 46}, {30, 1, 23, 37, 24}, {30, 19, 15, 26, 16}},
    {{30, 5, 115, 10, 116}, {28, 19, 47, 10, 48}, {30, 15, 24, 25, 25}, {30, 23, 15, 25, 16}},
    {{30, 13, 115, 3, 116}, {28, 2, 46, 29, 47}, {30, 42, 24, 1, 25}, {30, 23, 15, 28, 16}},
    {{30, 17, 115, 0, 0}, {28, 10, 46, 23, 47}, {30, 10, 24, 35, 25}, {30, 19, 15, 35, 16}},
    {{30, 17, 115, 1, 116}, {28, 14, 46, 21, 47}, {30, 29, 24, 19, 25}, {30, 11, 15, 46, 16}},
    {{30, 13, 115, 6, 116}, {28, 14, 46, 23, 47}, {30, 44, 24, 7, 25}, {30, 59, 16, 1, 17}},
    {{30, 12, 121, 7, 122}, {28, 12, 47, 26, 48}, {30, 39, 24, 14, 25}, {30, 22, 15, 41, 16}},
    {{30, 6, 121, 14, 122}, {28, 6, 47, 34, 48}, {30, 46, 24, 10, 25}, {30, 2, 15, 64, 16}},
    {{30, 17, 122, 4, 123}, {28, 29, 46, 14, 47}, {30, 49, 24, 10, 25}, {30, 24, 15, 46, 16}},
    {{30, 4, 122, 18, 123}, {28, 13, 46, 32, 47}, {30, 48, 24, 14, 25}, {30, 42, 15, 32, 16}},
    {{30, 20, 117, 4, 118}, {28, 40, 47, 7, 48}, {30, 43, 24, 22, 25}, {30, 10, 15, 67, 16}},
    {{30, 19, 118, 6, 119}, {28, 18, 47, 31, 48}, {30, 34, 24, 34, 25}, {30, 20, 15, 61, 16}},
};

// Alignment-pattern centre coordinates per version (0 ends a list).
const uint8_t kAlignment[40][7] = {
    {0},
    {6, 18},
    {6, 22},
    {6, 26},
    {6, 30},
    {6, 34},
    {6, 22, 38},
    {6, 24, 42},
    {6, 26, 46},
    {6, 28, 50},
    {6, 30, 54},
    {6, 32, 58},
    {6, 34, 62},
    {6, 26, 46, 66},
    {6, 26, 48, 70},
    {6, 26, 50, 74},
    {6, 30, 54, 78},
    {6, 30, 56, 82},
    {6, 30, 58, 86},
    {6, 34, 62, 90},
    {6, 28, 50, 72, 94},
    {6, 26, 50, 74, 98},
    {6, 30, 54, 78, 102},
    {6, 28, 54, 80, 106},
    {6, 32, 58, 84, 110},
    {6, 30, 58, 86, 114},
    {6, 34, 62, 90, 118},
    {6, 26, 50, 74, 98, 122},
    {6, 30, 54, 78, 102, 126},
    {6, 26, 52, 78, 104, 130},
    {6, 30, 56, 82, 108, 134},
    {6, 34, 60, 86, 112, 138},
    {6, 30, 58, 86, 114, 142},
    {6, 34, 62, 90, 118, 146},
    {6, 30, 54, 78, 102, 126, 150},
    {6, 24, 50, 76, 102, 128, 154},
    {6, 28, 54, 80, 106, 132, 158},
    {6, 32, 58, 84, 110, 136, 162},
    {6, 26, 54, 82, 110, 138, 166},
    {6, 30, 58, 86, 114, 142, 170},
};

const char kAlphanumeric[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";

void QrError(int32_t nCategory, int32_t nPoint)
{
    SetDecoderError(nCategory, DECMOD_QR, nPoint);
}

double Distance(const GridPoint& a, const GridPoint& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

// ---------------------------------------------------------------------------
// Finder refinement on the binary copy (one byte per pixel, 1 dark).

struct BinaryView {
    const uint8_t* pixels;
    int32_t width;
    int32_t height;
    size_t pitch;   // bytes from one row to the next
};

// The pixel at the truncated position: 1 dark, 0 light, -1 outside.
int PixelAt(const BinaryView& b, double x, double y)
{
    if (!(x > -1.0 && x < b.width && y > -1.0 && y < b.height))
        return -1;
    const int32_t ix = static_cast<int32_t>(x), iy = static_cast<int32_t>(y);
    if (ix < 0 || iy < 0)
        return -1;
    return b.pixels[static_cast<size_t>(iy) * b.pitch + static_cast<size_t>(ix)] ? 1 : 0;
}

// Walks from c along (dx, dy) in half-pixel steps while the pixels are dark
// and the distance is below the limit; *pEnd is the last dark position
// (truncated). false when the walk leaves the image.
bool WalkDark(const BinaryView& b, const GridPoint& c, double dx, double dy, double dLimit, GridPoint* pEnd)
{
    pEnd->x = std::trunc(c.x);
    pEnd->y = std::trunc(c.y);
    for (double d = 0.0; d < dLimit; d += 0.5) {
        const double x = c.x + d * dx, y = c.y + d * dy;
        const int v = PixelAt(b, x, y);
        if (v < 0)
            return false;
        if (v == 0)
            break;
        pEnd->x = std::trunc(x);
        pEnd->y = std::trunc(y);
    }
    return true;
}

// Walks from c along (dx, dy) in half-pixel steps, counting changes of colour
// from dark, until the third change or the limit; *pDistance is how far it
// went. false when the walk leaves the image.
bool WalkChanges(const BinaryView& b, const GridPoint& c, double dx, double dy, double dLimit, double* pDistance)
{
    int colour = 1, changes = 0;
    double d = 0.0;
    for (; d < dLimit; d += 0.5) {
        const int v = PixelAt(b, c.x + d * dx, c.y + d * dy);
        if (v < 0)
            return false;
        if (v != colour) {
            colour = v;
            if (++changes == 3)
                break;
        }
    }
    *pDistance = d;
    return true;
}

// Centres one finder on its dark middle square and measures its outer width
// along the symbol's axes (the smaller of the two). A walk that leaves the
// image keeps what was measured until then.
void RefineFinderCentre(const BinaryView& b, GridPoint* pCentre, double dAngle, double dLimit, double* pdWidth)
{
    const double ax = std::cos(dAngle), ay = std::sin(dAngle);   // along
    const double cx = -ay, cy = ax;                                // across
    const GridPoint c = *pCentre;
    GridPoint f, r, u, d;
    if (!WalkDark(b, c, ax, ay, dLimit, &f) || !WalkDark(b, c, -ax, -ay, dLimit, &r) ||
        !WalkDark(b, c, cx, cy, dLimit, &u) || !WalkDark(b, c, -cx, -cy, dLimit, &d))
        return;
    pCentre->x = (f.x + r.x) / 2.0 + ((u.x + d.x) / 2.0 - c.x);
    pCentre->y = (f.y + r.y) / 2.0 + ((u.y + d.y) / 2.0 - c.y);

    double d1, d2;
    if (!WalkChanges(b, *pCentre, ax, ay, dLimit, &d1) || !WalkChanges(b, *pCentre, -ax, -ay, dLimit, &d2))
        return;
    const double along = d1 + d2 - 0.5;
    *pdWidth = along;
    if (!WalkChanges(b, *pCentre, cx, cy, along, &d1) || !WalkChanges(b, *pCentre, -cx, -cy, along, &d2))
        return;
    const double across = d1 + d2 - 0.5;
    if (across < along)
        *pdWidth = across;
}

// The corner finder and the other two, in the order the ordering takes them.
void SplitCorner(const GridPoint centres[3], GridPoint* pA, GridPoint* pB, GridPoint* pC)
{
    auto rounded = [](double v) { return static_cast<double>(static_cast<int64_t>(v + 0.5)); };
    const double d01 = rounded(Distance(centres[0], centres[1]));
    const double d12 = rounded(Distance(centres[1], centres[2]));
    const double d02 = rounded(Distance(centres[0], centres[2]));
    const double e1 = std::fabs(d01 - d12), e0 = std::fabs(d01 - d02), e2 = std::fabs(d12 - d02);
    if (e1 <= e0 && e1 <= e2) {
        *pC = centres[1], *pA = centres[0], *pB = centres[2];
    } else if (e0 <= e2) {
        *pC = centres[0], *pA = centres[1], *pB = centres[2];
    } else {
        *pC = centres[2], *pA = centres[0], *pB = centres[1];
    }
}

// ---------------------------------------------------------------------------
// Module matrix

struct QrMatrix {
    uint8_t* m;
    int32_t n;
    uint8_t& At(int32_t row, int32_t col) { return m[static_cast<size_t>(row) * n + col]; }
};

// Distance of the read word to the nearest format codeword, and its value.
int MatchFormat(uint16_t word, int* pnValue)
{
    int best = 16;
    for (int v = 0; v < 32; ++v) {
        const int dist = __builtin_popcount(static_cast<unsigned>(word ^ QrFormatCodeword(v)));
        if (dist < best) {
            best = dist;
            *pnValue = v;
        }
    }
    return best;
}

// The 5-bit format value from either copy of a symbol of N modules a side,
// whose module (row, col) reads dark where bit(row, col) is 1; -1 when
// neither copy matches.
template <typename Bit>
int ReadQrFormatWith(int32_t N, Bit bit)
{
    uint32_t w1 = 0;
    for (int i = 0; i <= 5; ++i)
        w1 |= bit(i, 8) << i;
    w1 |= bit(7, 8) << 6;
    w1 |= bit(8, 8) << 7;
    w1 |= bit(8, 7) << 8;
    for (int i = 9; i <= 14; ++i)
        w1 |= bit(8, 14 - i) << i;
    int value = 0;
    if (MatchFormat(static_cast<uint16_t>(w1 ^ 0x5412), &value) <= 3)
        return value;
    uint32_t w2 = 0;
    for (int i = 0; i <= 7; ++i)
        w2 |= bit(8, N - 1 - i) << i;
    for (int i = 8; i <= 14; ++i)
        w2 |= bit(N - 15 + i, 8) << i;
    if (MatchFormat(static_cast<uint16_t>(w2 ^ 0x5412), &value) <= 3)
        return value;
    return -1;
}

int ReadQrFormatInfo(QrMatrix& q)
{
    return ReadQrFormatWith(q.n, [&q](int32_t row, int32_t col) { return q.At(row, col) == 1 ? 1u : 0u; });
}

bool MaskHolds(int mask, int32_t i, int32_t j)
{
    switch (mask) {
    case 0: return (i + j) % 2 == 0;
    case 1: return i % 2 == 0;
    case 2: return j % 3 == 0;
    case 3: return (i + j) % 3 == 0;
    case 4: return (i / 2 + j / 3) % 2 == 0;
    case 5: return (i * j) % 2 + (i * j) % 3 == 0;
    case 6: return ((i * j) % 2 + (i * j) % 3) % 2 == 0;
    default: return ((i + j) % 2 + (i * j) % 3) % 2 == 0;
    }
}

// One mask's pass with the mask fixed at compile time, so that its test is
// not chosen again for every module.
template <int kMask>
void UnmaskQrModulesWith(QrMatrix& q)
{
    for (int32_t i = 0; i < q.n; ++i)
        for (int32_t j = 0; j < q.n; ++j)
            if (MaskHolds(kMask, i, j))
                q.At(i, j) = static_cast<uint8_t>(1 - q.At(i, j));
}

void UnmaskQrModules(QrMatrix& q, int mask)
{
    switch (mask) {
    case 0: UnmaskQrModulesWith<0>(q); break;
    case 1: UnmaskQrModulesWith<1>(q); break;
    case 2: UnmaskQrModulesWith<2>(q); break;
    case 3: UnmaskQrModulesWith<3>(q); break;
    case 4: UnmaskQrModulesWith<4>(q); break;
    case 5: UnmaskQrModulesWith<5>(q); break;
    case 6: UnmaskQrModulesWith<6>(q); break;
    default: UnmaskQrModulesWith<7>(q); break;
    }
}

void MarkRect(QrMatrix& q, int32_t col, int32_t row, int32_t w, int32_t h)
{
    for (int32_t r = row; r < row + h; ++r)
        for (int32_t c = col; c < col + w; ++c)
            if (r >= 0 && c >= 0 && r < q.n && c < q.n)
                q.At(r, c) = kFunction;
}

// Calls fn(column, row) for the centre of every alignment pattern of a
// version: every pair of its centre coordinates except the three that fall
// on the finder patterns.
template <class Fn>
void ForEachQrAlignmentCentre(int nVersion, Fn fn)
{
    const int32_t N = 4 * nVersion + 17;
    const uint8_t* a = kAlignment[nVersion - 1];
    auto nearFinder = [](int32_t v) { return v >= 2 && v <= 9; };
    for (int i = 0; i < 7 && a[i]; ++i) {
        for (int j = 0; j < 7 && a[j]; ++j) {
            const int32_t cx = a[i], cy = a[j];
            if ((nearFinder(cx) && nearFinder(cy)) || (cx >= N - 9 && nearFinder(cy)) ||
                (cy >= N - 9 && nearFinder(cx)))
                continue;
            fn(cx, cy);
        }
    }
}

void MarkQrFunctionModules(QrMatrix& q, int nVersion)
{
    const int32_t N = q.n;
    MarkRect(q, 0, 0, 9, 9);
    MarkRect(q, N - 8, 0, 8, 9);
    MarkRect(q, 0, N - 8, 9, 8);
    if (nVersion >= 7) {
        MarkRect(q, N - 11, 0, 3, 6);
        MarkRect(q, 0, N - 11, 6, 3);
    }
    MarkRect(q, 0, 6, N, 1);
    MarkRect(q, 6, 0, 1, N);
    ForEachQrAlignmentCentre(nVersion, [&](int32_t cx, int32_t cy) { MarkRect(q, cx - 2, cy - 2, 5, 5); });
}

// Walks the codeword placement: two-module columns from the bottom right,
// up and down in turn, skipping the vertical timing column and function
// modules.
struct PlacementWalk {
    QrMatrix* q;
    int32_t right;   // right column of the current pair
    int32_t k;       // rows walked in the pair
    int32_t side;    // 0 right, 1 left
    bool up;
    bool done;
};

// Index (row * n + column) of the next module the walk reads, or -1 when
// the walk has ended.
int32_t NextModule(PlacementWalk* w)
{
    const int32_t N = w->q->n;
    while (!w->done) {
        if (w->right < 1) {
            w->done = true;
            break;
        }
        const int32_t row = w->up ? N - 1 - w->k : w->k;
        const int32_t col = w->right - w->side;
        if (++w->side == 2) {
            w->side = 0;
            if (++w->k == N) {
                w->k = 0;
                w->up = !w->up;
                w->right -= 2;
                if (w->right == 6)
                    w->right = 5;
            }
        }
        if (w->q->At(row, col) == kFunction) {
            if (row > N - 8 && col <= 1)
                w->done = true;
            continue;
        }
        return row * N + col;
    }
    return -1;
}

// Next bit of the walk, or -1 when the walk has ended.
int NextBit(PlacementWalk* w)
{
    const int32_t at = NextModule(w);
    if (at < 0)
        return -1;
    return w->q->m[at] == 1 ? 1 : 0;
}

// The modules the walk reads, in its order, for one version: the walk only
// asks whether a module is a function module, so on a matrix whose function
// modules are marked and whose others hold 0 or 1 it reads these modules,
// and no others, whatever their values. Each version's order is built on
// its first use: the large versions' walks cost far more than a read of a
// small symbol, and most jobs never meet them.
const std::vector<uint16_t>& QrPlacementOrder(int nVersion)
{
    static std::array<std::vector<uint16_t>, 40> orders;
    static std::array<std::once_flag, 40> built;
    std::call_once(built[nVersion - 1], [nVersion] {
        const int32_t N = 4 * nVersion + 17;
        std::vector<uint8_t> blank(static_cast<size_t>(N) * N, 0);
        QrMatrix q{blank.data(), N};
        MarkQrFunctionModules(q, nVersion);
        PlacementWalk w{&q, N - 1, 0, 0, true, false};
        for (int32_t at = NextModule(&w); at >= 0; at = NextModule(&w))
            orders[nVersion - 1].push_back(static_cast<uint16_t>(at));
    });
    return orders[nVersion - 1];
}

// The placement walk read from a version's table; past its end every bit is
// 0, as NextCodeword takes the ended walk's bits.
struct TableWalk {
    const uint8_t* m;
    const uint16_t* at;
    size_t n;
    size_t next;
};

int NextBit(TableWalk* w)
{
    if (w->next >= w->n)
        return -1;
    return w->m[w->at[w->next++]] == 1 ? 1 : 0;
}

template <class Walk>
uint8_t NextCodeword(Walk* w)
{
    uint32_t v = 0;
    for (int i = 0; i < 8; ++i) {
        const int b = NextBit(w);
        v = (v << 1) | (b > 0 ? 1u : 0u);
    }
    return static_cast<uint8_t>(v);
}

int32_t BlockCount(const QrBlockLayout& l)
{
    return l.group[0].blocks + l.group[1].blocks;
}

const QrBlockGroup& GroupOf(const QrBlockLayout& l, int32_t block)
{
    return block < l.group[0].blocks ? l.group[0] : l.group[1];
}

// The order in which the walk's codewords are dealt out to the blocks, round
// by round, each block taking one a round until it holds its count (the data
// count, or with bEc the EC count): fn(block, place) for each codeword in the
// walk's order, place being where it goes in the blocks laid one after
// another.
template <class Fn>
void ForEachDealtCodeword(const QrBlockLayout& l, bool bEc, Fn fn)
{
    const int32_t rounds = bEc ? l.maxEc : l.maxData;
    for (int32_t round = 0; round < rounds; ++round) {
        int32_t offset = 0;
        for (int32_t b = 0; b < BlockCount(l); ++b) {
            const int32_t n = bEc ? GroupOf(l, b).ecPerBlock : GroupOf(l, b).dataPerBlock;
            if (round < n)
                fn(b, offset + round);
            offset += n;
        }
    }
}

// Deals the next codewords of the walk out to the blocks, into pDest block
// after block.
template <class Walk>
void DealCodewords(Walk* w, const QrBlockLayout& l, bool bEc, uint8_t* pDest)
{
    ForEachDealtCodeword(l, bEc, [&](int32_t, int32_t place) { pDest[place] = NextCodeword(w); });
}

// Data codewords of every block, block after block, into the data area and
// their EC codewords into the EC area. -1 for a layout without blocks.
// bPlain: the matrix's modules other than the marked function modules hold
// 0 or 1, so the version's placement table reads the same bits as the walk.
int ReadQrCodewords(QrMatrix& q, const QrBlockLayout& l, bool bPlain, uint8_t* pData, uint8_t* pEc)
{
    if (BlockCount(l) <= 0)
        return -1;
    const int32_t V = (q.n - 17) / 4;
    if (bPlain) {
        const std::vector<uint16_t>& order = QrPlacementOrder(V);
        TableWalk w{q.m, order.data(), order.size(), 0};
        DealCodewords(&w, l, false, pData);
        DealCodewords(&w, l, true, pEc);
        return 0;
    }
    PlacementWalk w{&q, q.n - 1, 0, 0, true, false};
    DealCodewords(&w, l, false, pData);
    DealCodewords(&w, l, true, pEc);
    return 0;
}

// Corrects every block; the corrected data codewords stay in the data area,
// block after block. 0, or -5 from the first block that cannot be corrected.
int CorrectQrBlocks(const QrBlockLayout& l, uint8_t* pData, const uint8_t* pEc, int32_t* pnDataCodewords)
{
    int32_t dataOffset = 0, ecOffset = 0;
    for (int32_t b = 0; b < BlockCount(l); ++b) {
        const QrBlockGroup& g = GroupOf(l, b);
        const int rc = RsDecodeSplit(pData + dataOffset, pEc + ecOffset, g.dataPerBlock, g.ecPerBlock, 0, RS_POLY_QR);
        if (rc != 0)
            return rc;
        dataOffset += g.dataPerBlock;
        ecOffset += g.ecPerBlock;
    }
    *pnDataCodewords = dataOffset;
    return 0;
}

// ---------------------------------------------------------------------------
// Bit stream

// Length of the character count by mode and version band; 0 for a mode the
// decoder does not read.
int CountBits(uint32_t mode, int nVersion)
{
    const int band = nVersion <= 9 ? 0 : (nVersion <= 26 ? 1 : 2);
    static const int kNumeric[3] = {10, 12, 14}, kAlpha[3] = {9, 11, 13}, kByte[3] = {8, 16, 16},
                     kKanji[3] = {8, 10, 12};
    switch (mode) {
    case 1: return kNumeric[band];
    case 2: return kAlpha[band];
    case 4: return kByte[band];
    case 8: return kKanji[band];
    default: return 0;
    }
}

constexpr uint32_t kModeEci = 7;
constexpr uint32_t kModeFnc1First = 5;
constexpr uint32_t kModeFnc1Second = 9;

// In the alphanumeric text of a symbol with FNC1, "%" stands for the FNC1
// that separates fields (the byte 0x1D) and "%%" for the sign itself. The
// segment's text from `start` is rewritten in place; its new end returned.
int32_t SeparateFnc1Fields(char* text, int32_t start, int32_t end)
{
    int32_t out = start;
    for (int32_t i = start; i < end; ++i) {
        if (text[i] != '%') {
            text[out++] = text[i];
        } else if (i + 1 < end && text[i + 1] == '%') {
            text[out++] = '%';
            ++i;
        } else {
            text[out++] = '\x1D';
        }
    }
    return out;
}

// Bits a segment of count characters takes.
int64_t SegmentBits(uint32_t mode, int64_t count)
{
    static const int kNumericRest[3] = {0, 4, 7};
    switch (mode) {
    case 1: return (count / 3) * 10 + kNumericRest[count % 3];
    case 2: return (count / 2) * 11 + (count % 2) * 6;
    case 4: return count * 8;
    default: return count * 13;
    }
}

// A kanji segment: Shift-JIS codes of the 13-bit values, converted to UTF-8
// at pOut. The number of UTF-8 bytes written, or -4.
int32_t DecodeKanji(BitReader& r, int32_t count, char* pOut, int32_t cchRoom)
{
    if (count == 0)
        return 0;
    // The Shift-JIS bytes are laid down where the text goes; its UTF-8 form
    // is never shorter, so a segment whose codes do not fit cannot fit as text.
    if (2 * count > cchRoom) {
        QrError(DECERR_NOT_DECODABLE, kSegmentOverrun);
        return -3;
    }
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t v = r.Read(13);
        uint32_t c = 256 * (v / 192) + (v % 192) + 0x8140;
        if (c >= 0x9FFD && c <= 0xE03F)
            c += 0x4000;
        pOut[2 * i] = static_cast<char>(c >> 8);
        pOut[2 * i + 1] = static_cast<char>(c & 0xFF);
    }
    WCHAR wide[4096];
    const int nWide = MultiByteToWideChar(932, 0, pOut, 2 * count, wide, 4096);
    if (nWide <= 0) {
        QrError(DECERR_CODE_PAGE, kSjisToWide);
        return -4;
    }
    const int nUtf8 = WideCharToMultiByte(CP_UTF8, 0, wide, nWide, pOut, cchRoom, nullptr, nullptr);
    if (nUtf8 <= 0) {
        QrError(DECERR_CODE_PAGE, kWideToUtf8);
        return -4;
    }
    return nUtf8;
}

}  // namespace

// ---------------------------------------------------------------------------

uint16_t QrFormatCodeword(int nValue)
{
    // BCH(15,5) with generator x^10 + x^8 + x^5 + x^4 + x^2 + x + 1.
    uint32_t v = static_cast<uint32_t>(nValue & 0x1F) << 10;
    uint32_t rem = v;
    for (int bit = 14; bit >= 10; --bit)
        if (rem & (1u << bit))
            rem ^= 0x537u << (bit - 10);
    return static_cast<uint16_t>(v | rem);
}

int SetQrBlockLayout(int nVersion, int nLevelIndicator, QrBlockLayout* pLayout)
{
    static const int kColumn[4] = {1, 0, 3, 2};   // indicator -> L, M, Q, H column
    if (nLevelIndicator < 0 || nLevelIndicator > 3) {
        std::printf("QR Encode Error Level Error.\n");
        QrError(DECERR_NOT_DECODABLE, kLevelIndicator);
        return -6;
    }
    const EcRow& e = kEcTable[nVersion - 1][kColumn[nLevelIndicator]];
    pLayout->group[0] = {e.ec, e.blocks1, e.data1};
    pLayout->group[1] = {e.blocks2 ? e.ec : 0, e.blocks2, e.data2};
    pLayout->maxEc = e.ec;
    pLayout->maxData = e.blocks2 && e.data2 > e.data1 ? e.data2 : e.data1;
    return 0;
}

int ParseQrBitStream(const uint8_t* pData, int32_t nBits, int nVersion, DecoderResult* pResult)
{
    char* text = pResult->text;
    const int32_t cap = DECODER_TEXT_SIZE - 1;
    int32_t out = 0;
    text[0] = '\0';
    pResult->fnc1Position = FNC1_NONE;
    pResult->textCharset = TEXT_CHARSET_BYTES;
    // Bytes of byte mode are ISO/IEC 8859-1 until an ECI designator names
    // their set.
    uint8_t byteCharset = TEXT_CHARSET_LATIN1;
    BitReader r{pData, nBits, 0};
    if (nBits == 4)
        return 0;
    while (r.pos < nBits - 4) {
        const uint32_t mode = r.Read(4);
        if (mode == 0)
            break;
        if (mode == kModeEci) {
            // An ECI designator names how the bytes that follow are to be
            // read: it costs neither the symbol nor text.
            const int32_t eci = ReadEciDesignator(r);
            if (eci < 0) {
                QrError(DECERR_NOT_DECODABLE, kSegmentOverrun);
                text[out] = '\0';
                return -3;
            }
            byteCharset = EciTextCharset(eci);
            continue;
        }
        if (mode == kModeFnc1First) {
            // GS1 element strings follow; the indicator gives no text.
            pResult->fnc1Position = FNC1_FIRST;
            continue;
        }
        if (mode == kModeFnc1Second) {
            // An application indicator follows: a two-digit number as its
            // value, a letter as its ASCII code plus 100. It leads the text.
            if (r.Remaining() < 8) {
                QrError(DECERR_NOT_DECODABLE, kSegmentOverrun);
                text[out] = '\0';
                return -3;
            }
            const uint32_t indicator = r.Read(8);
            if (out + 2 > cap) {
                QrError(DECERR_NOT_DECODABLE, kSegmentOverrun);
                text[out] = '\0';
                return -3;
            }
            if (indicator < 100) {
                text[out++] = static_cast<char>('0' + indicator / 10);
                text[out++] = static_cast<char>('0' + indicator % 10);
            } else {
                text[out++] = static_cast<char>(indicator - 100);
            }
            pResult->fnc1Position = FNC1_SECOND;
            continue;
        }
        const int nCountBits = CountBits(mode, nVersion);
        if (nCountBits == 0) {
            std::printf("QR Encode Error Get String Type Error.\n");
            QrError(DECERR_NOT_DECODABLE, kModeUnknown);
            QrError(DECERR_NOT_DECODABLE, kModeFailed);
            text[out] = '\0';
            return -3;
        }
        if (r.Remaining() < nCountBits) {
            QrError(DECERR_NOT_DECODABLE, kSegmentOverrun);
            return -3;
        }
        const int32_t count = static_cast<int32_t>(r.Read(nCountBits));
        const int64_t segBits = SegmentBits(mode, count);
        // Kanji characters take two or three bytes as text; DecodeKanji checks them.
        if (segBits > r.Remaining() || (mode != 8 && count > cap - out)) {
            QrError(DECERR_NOT_DECODABLE, kSegmentOverrun);
            text[out] = '\0';
            return -3;
        }
        const int32_t end = r.pos + static_cast<int32_t>(segBits);
        const int32_t segStart = out;
        switch (mode) {
        case 1:
            while (r.pos < end) {
                const int32_t left = end - r.pos;
                if (left > 9) {
                    const uint32_t v = r.Read(10);
                    text[out++] = static_cast<char>('0' + (v / 100) % 10);
                    text[out++] = static_cast<char>('0' + (v / 10) % 10);
                    text[out++] = static_cast<char>('0' + v % 10);
                } else if (left > 6) {
                    const uint32_t v = r.Read(7);
                    text[out++] = static_cast<char>('0' + (v / 10) % 10);
                    text[out++] = static_cast<char>('0' + v % 10);
                } else {
                    text[out++] = static_cast<char>('0' + r.Read(4) % 10);
                }
            }
            break;
        case 2:
            while (r.pos < end) {
                uint32_t idx[2];
                int n = 0;
                if (end - r.pos > 6) {
                    const uint32_t v = r.Read(11);
                    idx[n++] = v / 45;
                    idx[n++] = v % 45;
                } else {
                    idx[n++] = r.Read(6);
                }
                for (int i = 0; i < n; ++i) {
                    if (idx[i] >= 45) {
                        QrError(DECERR_NOT_DECODABLE, kAlphanumericValue);
                        text[out] = '\0';
                        return -3;
                    }
                    text[out++] = kAlphanumeric[idx[i]];
                }
            }
            if (pResult->fnc1Position != FNC1_NONE)
                out = SeparateFnc1Fields(text, segStart, out);
            break;
        case 4:
            for (int32_t i = 0; i < count; ++i)
                text[out++] = static_cast<char>(r.Read(8));
            AddSegmentCharset(&pResult->textCharset, byteCharset, text + segStart, out - segStart);
            break;
        default: {
            const int32_t n = DecodeKanji(r, count, text + out, cap - out);
            if (n < 0) {
                text[0] = '\0';
                return n;
            }
            out += n;
            AddSegmentCharset(&pResult->textCharset, TEXT_CHARSET_UTF8, text + segStart, n);
            break;
        }
        }
    }
    text[out] = '\0';
    return 0;
}

bool QrFindersBeyondLastVersion(const QrFinderSet* pFinders)
{
    // Refinement walks at most the given width L from a centre, so each
    // centre moves by less than 2L + 3 pixels and the measured width stays
    // below 2L + 1; the version estimate falls as the width grows and rises
    // with the distance between the finders.
    const double L = pFinders->width;
    if (!(L > 0.0))
        return false;
    const GridPoint* c = pFinders->centres;
    const double dMin = std::fmin(Distance(c[0], c[1]), Distance(c[1], c[2])) - 2.0 * (2.0 * L + 3.0);
    const double wMax = 2.0 * L + 1.0;
    return ((7.0 * dMin / wMax + 7.0 - 21.0) * 0.25 + 1.5) >= 43.0;
}

void ComputeQrCorners(const GridPoint centres[3], double dFinderWidth, CornerQuad* pCorners)
{
    GridPoint A, B, C, bl, tr;
    SplitCorner(centres, &A, &B, &C);
    OrderQrFinders(&A, &B, &C, &bl, &tr);
    const double theta = std::atan2(C.x - bl.x, bl.y - C.y);
    const double r = std::sqrt(2.0 * dFinderWidth * dFinderWidth) / 2.0;
    auto off = [&](const GridPoint& p, double a) {
        return GridPoint{p.x + r * std::cos(a), p.y + r * std::sin(a)};
    };
    const GridPoint TL = off(C, theta - 3.0 * kPi / 4.0);
    const GridPoint TR = off(tr, theta - kPi / 4.0);
    const GridPoint BL = off(bl, theta + 3.0 * kPi / 4.0);
    pCorners->p[0] = TL;
    pCorners->p[1] = TR;
    pCorners->p[2] = BL;
    pCorners->p[3] = GridPoint{TR.x - TL.x + BL.x, TR.y - TL.y + BL.y};
}

int DecodeQrModules(uint8_t* pModules, int32_t nSize, DecoderResult* pResult)
{
    if (!pModules || nSize < 21 || nSize > 177 || (nSize - 17) % 4 != 0)
        return -6;
    const int V = (nSize - 17) / 4;
    QrMatrix q{pModules, nSize};
    const int format = ReadQrFormatInfo(q);
    if (format < 0)
        return -6;
    // Sampled modules hold 0 or 1, which unmasking keeps 0 or 1.
    bool bPlain = true;
    for (size_t i = 0, n = static_cast<size_t>(nSize) * nSize; i < n; ++i)
        bPlain &= pModules[i] <= 1;
    UnmaskQrModules(q, format & 7);
    MarkQrFunctionModules(q, V);

    const EngineBuffer<uint8_t> codewords = AllocEngineBuffer<uint8_t>(kCodewordBuffer);
    if (!codewords) {
        QrError(DECERR_NO_MEMORY, kCodewordsNoMemory);
        return 1;
    }
    uint8_t* data = codewords.get();
    uint8_t* ec = data + kDataArea;
    QrBlockLayout layout;
    int rc = SetQrBlockLayout(V, format >> 3, &layout);
    if (rc == 0)
        rc = ReadQrCodewords(q, layout, bPlain, data, ec);
    int32_t nData = 0;
    if (rc == 0)
        rc = CorrectQrBlocks(layout, data, ec, &nData);
    if (rc == 0)
        rc = ParseQrBitStream(data, 8 * nData, V, pResult);
    if (rc != 0) {
        // A symbol that fails leaves nothing behind.
        std::memset(pResult->text, 0, sizeof(pResult->text));
        std::memset(pResult->secondText, 0, sizeof(pResult->secondText));
    }
    return rc;
}

namespace {

// Where the modules lie in the image: the first module's centre and the
// steps from one module to the next along a row (u) and down a column (v),
// in pixels, as BuildModuleGrid lays them from the corners.
struct QrGridBasis {
    GridPoint origin;
    GridPoint u;
    GridPoint v;
};

QrGridBasis BasisOfCorners(const CornerQuad& k, int32_t N)
{
    const GridPoint u{(k.p[1].x - k.p[0].x) / N, (k.p[1].y - k.p[0].y) / N};
    const GridPoint v{(k.p[3].x - k.p[1].x) / N, (k.p[3].y - k.p[1].y) / N};
    return QrGridBasis{GridPoint{k.p[0].x + 0.5 * (u.x + v.x), k.p[0].y + 0.5 * (u.y + v.y)}, u, v};
}

// The image position of module (c, r), fractions allowed.
GridPoint ModuleCentre(const QrGridBasis& b, double c, double r)
{
    return GridPoint{b.origin.x + c * b.u.x + r * b.v.x, b.origin.y + c * b.u.y + r * b.v.y};
}

// Whether the module centred at p is dark, sampled as SampleModuleGridPitched
// samples it (the nearest pixel).
bool DarkAt(const BinaryView& view, const GridPoint& p)
{
    return PixelAt(view, p.x + 0.5, p.y + 0.5) == 1;
}

// A finder (radius 3) or alignment pattern (radius 2): dark on its outer
// ring and its middle, light between.
bool PatternDark(int32_t i, int32_t j, int32_t nRadius)
{
    const int32_t m = std::max(std::abs(i), std::abs(j));
    return m == nRadius || m <= nRadius - 2;
}

// Quarter modules searched each way around a pattern's expected place.
constexpr int32_t kPatternReach = 6;

// Searches the offsets around module (c, r), in quarter modules, for where
// the pattern of the radius matches the image best; the mean of the best
// offsets (in modules) goes to pOffset. False when even the best offset
// misreads more than an eighth of the pattern's modules.
//
// The module (c + i + dc / 4, r + j + dr / 4) of one offset is the module
// (c + i' + dc' / 4, ...) of another wherever 4i + dc = 4i' + dc': both sums
// are exact in double, so ModuleCentre gives the same point. Each such point
// is sampled once, the first time an offset needs it.
bool FindQrPattern(const BinaryView& view, const QrGridBasis& b, int32_t c, int32_t r, int32_t nRadius,
                   GridPoint* pOffset)
{
    constexpr int32_t kMaxRadius = 3;
    constexpr int32_t kMaxReach = 4 * kMaxRadius + kPatternReach;
    constexpr int32_t kMaxSpan = 2 * kMaxReach + 1;
    if (nRadius < 0 || nRadius > kMaxRadius)
        return false;
    const int32_t side = 2 * nRadius + 1, count = side * side;
    const int32_t least = count - count / 8;
    const int32_t reach = 4 * nRadius + kPatternReach, span = 2 * reach + 1;
    // The pattern's modules, its light ring first: on a candidate that is
    // no pattern the misses that end an offset's scoring come soonest there.
    // Each with its place in the table of points below (at offset 0) and
    // whether the pattern is dark there.
    struct PatternModule {
        int32_t i, j, at;
        bool bDark;
    };
    PatternModule order[(2 * kMaxRadius + 1) * (2 * kMaxRadius + 1)];
    int32_t n = 0;
    for (int32_t pass = 0; pass < 2; ++pass)
        for (int32_t j = -nRadius; j <= nRadius; ++j)
            for (int32_t i = -nRadius; i <= nRadius; ++i)
                if ((std::max(std::abs(i), std::abs(j)) == nRadius - 1) == (pass == 0))
                    order[n++] = PatternModule{i, j, (4 * j + reach) * span + (4 * i + reach),
                                               PatternDark(i, j, nRadius)};
    // Per quarter-module point: 0 light, 1 dark, 2 not sampled yet.
    uint8_t dark[kMaxSpan * kMaxSpan];
    std::memset(dark, 2, sizeof dark);
    int32_t best = -1, nBest = 0;
    double sumC = 0.0, sumR = 0.0;
    for (int32_t dr = -kPatternReach; dr <= kPatternReach; ++dr) {
        for (int32_t dc = -kPatternReach; dc <= kPatternReach; ++dc) {
            // Only offsets that score at least `least` and at least the best
            // so far can count in the answer: one that scores less is either
            // beaten by the best or leaves every offset below `least`, when
            // the search fails whatever the scores. Its scoring stops as soon
            // as its misses rule that out, which leaves the answer as it is
            // and spares most of the offsets away from the pattern.
            const int32_t allowed = count - std::max(least, best);
            const int32_t shift = dr * span + dc;
            int32_t score = 0, misses = 0;
            for (int32_t k = 0; k < count && misses <= allowed; ++k) {
                const PatternModule& m = order[k];
                uint8_t& d = dark[m.at + shift];
                if (d == 2) {
                    const GridPoint p = ModuleCentre(b, c + m.i + dc / 4.0, r + m.j + dr / 4.0);
                    d = DarkAt(view, p) ? 1 : 0;
                }
                if ((d == 1) == m.bDark)
                    ++score;
                else
                    ++misses;
            }
            if (misses > allowed)
                continue;
            if (score > best) {
                best = score;
                nBest = 0;
                sumC = sumR = 0.0;
            }
            if (score == best) {
                ++nBest;
                sumC += dc / 4.0;
                sumR += dr / 4.0;
            }
        }
    }
    if (best < least)
        return false;
    *pOffset = GridPoint{sumC / nBest, sumR / nBest};
    return true;
}

// How far the modules lie from where the grid puts them, in modules, as a
// smooth field over the symbol: k[0] + k[1] c + k[2] r + k[3] c r for each
// axis (c and r in symbol widths).
struct QrOffsetField {
    double kc[4];
    double kr[4];
};

// Least squares of the field's first nTerms terms through the measured
// offsets; false when the points do not fix them.
bool FitQrOffsetField(const GridPoint* pAt, const GridPoint* pOffset, int32_t n, int32_t nTerms,
                      QrOffsetField* pField)
{
    double a[4][4] = {}, bc[4] = {}, br[4] = {};
    for (int32_t k = 0; k < n; ++k) {
        const double t[4] = {1.0, pAt[k].x, pAt[k].y, pAt[k].x * pAt[k].y};
        for (int32_t i = 0; i < nTerms; ++i) {
            for (int32_t j = 0; j < nTerms; ++j)
                a[i][j] += t[i] * t[j];
            bc[i] += t[i] * pOffset[k].x;
            br[i] += t[i] * pOffset[k].y;
        }
    }
    // Gaussian elimination with partial pivoting, both axes at once.
    for (int32_t col = 0; col < nTerms; ++col) {
        int32_t pivot = col;
        for (int32_t i = col + 1; i < nTerms; ++i)
            if (std::fabs(a[i][col]) > std::fabs(a[pivot][col]))
                pivot = i;
        if (std::fabs(a[pivot][col]) < 1e-9)
            return false;
        std::swap(a[col], a[pivot]);
        std::swap(bc[col], bc[pivot]);
        std::swap(br[col], br[pivot]);
        for (int32_t i = col + 1; i < nTerms; ++i) {
            const double f = a[i][col] / a[col][col];
            for (int32_t j = col; j < nTerms; ++j)
                a[i][j] -= f * a[col][j];
            bc[i] -= f * bc[col];
            br[i] -= f * br[col];
        }
    }
    *pField = QrOffsetField{};
    for (int32_t i = nTerms - 1; i >= 0; --i) {
        double c = bc[i], r = br[i];
        for (int32_t j = i + 1; j < nTerms; ++j) {
            c -= a[i][j] * pField->kc[j];
            r -= a[i][j] * pField->kr[j];
        }
        pField->kc[i] = c / a[i][i];
        pField->kr[i] = r / a[i][i];
    }
    return true;
}

// Finds the three finder patterns and every alignment pattern near where the
// grid expects them and fits the offset field through the ones found: the
// finder centres the grid was laid from may be half a pixel off, and on a
// large symbol a small error of angle or pitch moves the far modules by a
// module or more. False when too few patterns were found to fit a field.
bool MeasureQrOffsetField(const BinaryView& view, const QrGridBasis& b, int V, QrOffsetField* pField)
{
    const int32_t N = 4 * V + 17;
    GridPoint at[3 + 49], offsets[3 + 49];
    int32_t n = 0;
    auto measure = [&](int32_t c, int32_t r, int32_t nRadius) {
        if (FindQrPattern(view, b, c, r, nRadius, &offsets[n]))
            at[n++] = GridPoint{static_cast<double>(c) / N, static_cast<double>(r) / N};
    };
    measure(3, 3, 3);
    measure(N - 4, 3, 3);
    measure(3, N - 4, 3);
    // The finders were found where the grid was laid from: where not one of
    // them shows near its place, the grid is no symbol's (three chance
    // finders in the rows of another symbol), and its alignment patterns,
    // up to 46 searches, are not looked for.
    if (n == 0)
        return false;
    ForEachQrAlignmentCentre(V, [&](int32_t cx, int32_t cy) { measure(cx, cy, 2); });
    for (int32_t nTerms : {4, 3, 1}) {
        if (n >= nTerms && FitQrOffsetField(at, offsets, n, nTerms, pField))
            return true;
    }
    return false;
}

// The centre of module (c, r) moved by the offset field.
GridPoint LaidModuleCentre(const QrGridBasis& b, const QrOffsetField& f, int32_t N, int32_t c, int32_t r)
{
    const double x = static_cast<double>(c) / N, y = static_cast<double>(r) / N;
    const double dc = f.kc[0] + f.kc[1] * x + f.kc[2] * y + f.kc[3] * x * y;
    const double dr = f.kr[0] + f.kr[1] * x + f.kr[2] * y + f.kr[3] * x * y;
    return ModuleCentre(b, c + dc, r + dr);
}

// Lays the grid's module centres moved by the offset field.
void LayQrGrid(const QrGridBasis& b, const QrOffsetField& f, int32_t N, GridPoint* pPoints)
{
    for (int32_t r = 0; r < N; ++r)
        for (int32_t c = 0; c < N; ++c)
            pPoints[static_cast<size_t>(r) * N + c] = LaidModuleCentre(b, f, N, c, r);
}

// The format value read on the grid whose module (c, r) lies at
// centreOf(c, r), -1 when it does not read: the first step of
// DecodeQrModules, which returns -6 without touching anything else when it
// fails. Sampling the grid's thirty format modules first spares a false
// finder triple (or a version tried in vain) the laying and sampling of the
// whole grid, with the same outcome.
template <typename CentreOf>
int ReadQrFormatOnGrid(const DecoderImage* pImage, size_t pitch, int32_t N, CentreOf centreOf)
{
    return ReadQrFormatWith(N, [&](int32_t row, int32_t col) {
        return SampleModulePoint(pImage, pitch, centreOf(col, row)) == 1 ? 1u : 0u;
    });
}

// What correcting the first block gives on the grid whose module (c, r)
// lies at centreOf(c, r), with the format value read there: 0 when it
// corrects (or the layout is none), else the correction's failure. The
// decoder corrects the blocks in order and stops at the first that fails,
// with that failure and before anything else is written; so when the first
// block fails here, DecodeQrModules on the whole grid returns the same
// failure, and a false finder triple or a wrong version is refused after
// reading one block's modules instead of every module. The modules are read
// as the whole grid's pass reads them: sampled, unmasked, in the version's
// placement order (which holds on a zero-one image; the caller checks that).
template <typename CentreOf>
int CorrectFirstQrBlockOnGrid(const DecoderImage* pImage, size_t pitch, int32_t N, int V, int format,
                              CentreOf centreOf)
{
    QrBlockLayout l;
    if (SetQrBlockLayout(V, format >> 3, &l) != 0 || BlockCount(l) <= 0)
        return 0;
    const std::vector<uint16_t>& order = QrPlacementOrder(V);
    const int mask = format & 7;
    auto codewordAt = [&](int32_t index) {
        uint32_t v = 0;
        for (size_t t = static_cast<size_t>(index) * 8, end = t + 8; t < end; ++t) {
            uint32_t bit = 0;   // past the walk's end every bit is 0
            if (t < order.size()) {
                const int32_t row = order[t] / N, col = order[t] % N;
                uint8_t m = SampleModulePoint(pImage, pitch, centreOf(col, row));
                if (MaskHolds(mask, row, col))
                    m = static_cast<uint8_t>(1 - m);
                bit = m == 1 ? 1u : 0u;
            }
            v = (v << 1) | bit;
        }
        return static_cast<uint8_t>(v);
    };
    uint8_t data[255], ec[255];
    int32_t index = 0;
    for (bool bEc : {false, true}) {
        ForEachDealtCodeword(l, bEc, [&](int32_t block, int32_t place) {
            if (block == 0)
                (bEc ? ec : data)[place] = codewordAt(index);
            ++index;
        });
    }
    const QrBlockGroup& g = GroupOf(l, 0);
    return RsDecodeSplit(data, ec, g.dataPerBlock, g.ecPerBlock, 0, RS_POLY_QR);
}

// The cheap part of decoding a grid: the format information, then the
// first block. 0 when both read (the whole grid is worth decoding), else
// what DecodeQrModules would return on the whole grid. Without bZeroOne
// (an image that may hold other values than 0 and 1) only the format.
template <typename CentreOf>
int PrecheckQrGrid(const DecoderImage* pImage, size_t pitch, int32_t N, int V, bool bZeroOne, CentreOf centreOf)
{
    const int format = ReadQrFormatOnGrid(pImage, pitch, N, centreOf);
    if (format < 0)
        return -6;
    return bZeroOne ? CorrectFirstQrBlockOnGrid(pImage, pitch, N, V, format, centreOf) : 0;
}

// Mean distance between neighbouring module centres along the top row.
double TopRowPitch(const ModuleGrid& grid, int32_t N)
{
    double rowLength = 0.0;
    for (int32_t c = 1; c < N; ++c)
        rowLength += Distance(grid.points[c - 1], grid.points[c]);
    return rowLength / (N - 1);
}

// Samples and decodes the symbol as version V from its refined finder centres
// and finder width w; DecodeQrSymbol's results. With bPitchFromCentres the
// grid's module pitch is taken from the distance between the finder centres,
// (N - 7) modules, instead of from the measured finder width: a width
// measured a pixel off moves the far modules of a large symbol by half a
// module or more. bZeroOne: the pixels hold only 0 and 1, which lets a grid
// be refused on its first block alone.
int DecodeQrAtVersion(uint8_t* pixels, size_t pitch, int32_t W, int32_t H, const GridPoint centres[3], double w,
                      int V, DecoderResult* pResult, bool bZeroOne, bool bPitchFromCentres = false)
{
    CornerQuad corners;
    const int32_t N = 4 * V + 17;
    if (bPitchFromCentres) {
        GridPoint a, b, c;
        SplitCorner(centres, &a, &b, &c);
        w = 7.0 * (Distance(c, a) + Distance(c, b)) / 2.0 / (N - 7);
    }

    const EngineBuffer<uint8_t> modules = AllocEngineBuffer<uint8_t>(static_cast<size_t>(N) * N);
    if (!modules) {
        QrError(DECERR_NO_MEMORY, kMatrixNoMemory);
        return 1;
    }
    ComputeQrCorners(centres, w, &corners);
    for (const GridPoint& p : corners.p) {
        if (!(p.x >= 0.0 && p.x < W && p.y >= 0.0 && p.y < H))
            return -6;
    }
    EngineBuffer<GridPoint> points = AllocEngineBuffer<GridPoint>(static_cast<size_t>(N) * N);
    ModuleGrid grid{static_cast<uint32_t>(N), static_cast<uint32_t>(N), points.get()};
    if (!grid.points) {
        QrError(DECERR_NO_MEMORY, kGridNoMemory);
        return 1;
    }
    const DecoderImage binImage{pixels, W, H, 1, DECODER_FORMAT_BINARY};
    ModuleMatrix matrix{modules.get(), N, N, N};
    const auto cornerCentre = [&corners, N](int32_t c, int32_t r) {
        return ModuleCentre(&corners, static_cast<uint32_t>(N), static_cast<uint32_t>(N), static_cast<uint32_t>(c),
                            static_cast<uint32_t>(r));
    };
    double moduleWidth = 0.0;   // read only when a grid decodes
    int rc = PrecheckQrGrid(&binImage, pitch, N, V, bZeroOne, cornerCentre);
    if (rc == 0) {
        BuildModuleGrid(&corners, static_cast<uint32_t>(N), static_cast<uint32_t>(N), &grid,
                        static_cast<uint32_t>(N * N));
        SampleModuleGridPitched(&binImage, pitch, &grid, &matrix);
        moduleWidth = TopRowPitch(grid, N);
        rc = DecodeQrModules(modules.get(), N, pResult);
    }
    if (rc < 0) {
        // The grid spaced from the finders alone did not read: lay it again
        // through the function patterns found near their expected places.
        const BinaryView view{pixels, W, H, pitch};
        const QrGridBasis basis = BasisOfCorners(corners, N);
        QrOffsetField field;
        const auto laidCentre = [&basis, &field, N](int32_t c, int32_t r) {
            return LaidModuleCentre(basis, field, N, c, r);
        };
        if (MeasureQrOffsetField(view, basis, V, &field) &&
            PrecheckQrGrid(&binImage, pitch, N, V, bZeroOne, laidCentre) == 0) {
            LayQrGrid(basis, field, N, grid.points);
            SampleModuleGridPitched(&binImage, pitch, &grid, &matrix);
            const int again = DecodeQrModules(modules.get(), N, pResult);
            if (again == 0)
                moduleWidth = TopRowPitch(grid, N);
            if (again >= 0)
                rc = again;   // read, or an allocation failed
        }
    }
    points.reset();
    if (rc != 0)
        return rc;
    std::strcpy(pResult->formatName, "QR_CODE");
    std::memcpy(pResult->secondText, pResult->text, sizeof(pResult->text));
    pResult->moduleWidth = moduleWidth;
    return 0;
}

// The decoder's binary pixels: a binary crop (the reader's) is read as it
// is; any other image gets a binary copy in pCopy, dark below 129. 0, or 1
// when the copy cannot be allocated.
int MakeQrBinaryView(const DecoderImage* pImage, size_t nPitch, EngineBuffer<uint8_t>* pCopy, uint8_t** ppPixels,
                     BinaryView* pView)
{
    const int32_t W = pImage->width, H = pImage->height;
    const int32_t bpp = pImage->bytesPerPixel > 0 ? pImage->bytesPerPixel : 1;
    uint8_t* pixels = pImage->pixels;
    if (pImage->format != static_cast<int32_t>(DECODER_FORMAT_BINARY) || bpp != 1) {
        *pCopy = AllocEngineBuffer<uint8_t>(static_cast<size_t>(W > 0 ? W : 1) * (H > 0 ? H : 1));
        if (!*pCopy) {
            QrError(DECERR_NO_MEMORY, kBinaryNoMemory);
            return 1;
        }
        uint8_t* bin = pCopy->get();
        for (size_t i = 0, n = static_cast<size_t>(W) * H; i < n; ++i)
            bin[i] = pImage->pixels[i * bpp] < 129 ? 1 : 0;
        pixels = bin;
    }
    const size_t pitch = *pCopy != nullptr || nPitch == 0 ? static_cast<size_t>(W) : nPitch;
    *ppPixels = pixels;
    *pView = BinaryView{pixels, W, H, pitch};
    return 0;
}

// Whether every pixel of the view is 0 or 1, as a binary copy's are (the
// reader's binary images hold only these as well).
bool HoldsOnlyZeroAndOne(const BinaryView& view)
{
    uint8_t any = 0;
    for (int32_t y = 0; y < view.height; ++y) {
        const uint8_t* row = view.pixels + static_cast<size_t>(y) * view.pitch;
        for (int32_t x = 0; x < view.width; ++x)
            any |= row[x];
    }
    return (any & 0xFE) == 0;
}

// Axis angle from the given finders, then each finder centred on its middle
// square and measured. 0, or -6 when the three widths differ by more than
// five pixels.
int RefineQrFinders(const BinaryView& view, const QrFinderSet* pFinders, GridPoint centres[3], double widths[3])
{
    for (int i = 0; i < 3; ++i)
        centres[i] = pFinders->centres[i];
    CornerQuad corners;
    ComputeQrCorners(centres, pFinders->width, &corners);
    const double theta = std::atan2(corners.p[0].x - corners.p[2].x, corners.p[2].y - corners.p[0].y);
    for (int i = 0; i < 3; ++i) {
        widths[i] = pFinders->width;
        RefineFinderCentre(view, &centres[i], theta, pFinders->width, &widths[i]);
    }
    if (std::fabs(widths[0] - widths[1]) > 5.0 || std::fabs(widths[1] - widths[2]) > 5.0 ||
        std::fabs(widths[0] - widths[2]) > 5.0) {
        QrError(DECERR_NOT_DECODABLE, kFinderWidths);
        return -6;
    }
    return 0;
}

// Version estimate from the distance between the finders and the finder
// width w, kept as a wide number so that an estimate far off cannot wrap
// into range; 0 when the module size is 0. pdMinDistance receives the
// shorter of the two finder distances.
double EstimateQrVersion(const GridPoint centres[3], double w, double* pdMinDistance)
{
    const double module = w / 7.0;
    *pdMinDistance = 0.0;
    if (!(module > 0.0))
        return 0.0;
    const double d01 = Distance(centres[0], centres[1]);
    const double d12 = Distance(centres[1], centres[2]);
    *pdMinDistance = std::fmin(d01, d12);
    const double span = (d01 < d12 ? d01 : d12) + w;
    return ((span / module) - 21.0) * 0.25 + 1.0 + 0.5;
}

// Decodes at the estimated version V and, when that fails, at the versions
// around it: a tilted finder's width may come out a pixel short or long,
// which moves the version estimate of a large symbol by one. Then the
// versions nearest to the estimate from the unrounded width are tried on a
// grid whose pitch comes from the finder centres: the truncated width of a
// finder of 3 or 4-pixel modules is off by up to a seventh of a module, two
// versions or more at the top of the range.
int DecodeQrNearVersions(uint8_t* pixels, const BinaryView& view, const GridPoint centres[3], double w,
                         double dFirstWidth, double dMinDistance, int V, DecoderResult* pResult, bool bZeroOne)
{
    const size_t pitch = view.pitch;
    const int32_t W = view.width, H = view.height;
    int rc = V <= 40 ? DecodeQrAtVersion(pixels, pitch, W, H, centres, w, V, pResult, bZeroOne) : -6;
    for (int other : {V - 1, V + 1}) {
        if (rc >= 0 || V < 7)
            break;
        if (other <= 40)
            rc = DecodeQrAtVersion(pixels, pitch, W, H, centres, w, other, pResult, bZeroOne);
    }
    if (V >= 7 && rc < 0) {
        const double span = dMinDistance + dFirstWidth;
        const double fine = ((span / (dFirstWidth / 7.0)) - 21.0) * 0.25 + 1.0;
        const int V0 = static_cast<int>(std::lround(fine));
        for (int other : {V0, V0 - 1, V0 + 1, V0 - 2, V0 + 2}) {
            if (other < 1 || other > 40)
                continue;
            rc = DecodeQrAtVersion(pixels, pitch, W, H, centres, w, other, pResult, bZeroOne, true);
            if (rc >= 0)
                break;
        }
    }
    return rc;
}

}  // namespace

int DecodeQrSymbol(const DecoderImage* pImage, const QrFinderSet* pFinders, DecoderResult* pResult,
                   size_t nPitch)
{
    EngineBuffer<uint8_t> copy;   // what this call owns: a binary copy, if one was made
    uint8_t* pixels = nullptr;
    BinaryView view{};
    if (MakeQrBinaryView(pImage, nPitch, &copy, &pixels, &view) != 0)
        return 1;
    GridPoint centres[3];
    double widths[3];
    const int refined = RefineQrFinders(view, pFinders, centres, widths);
    if (refined != 0)
        return refined;
    const double w = std::trunc(widths[0]);
    double dMinDistance = 0.0;
    const double version = EstimateQrVersion(centres, w, &dMinDistance);
    // A large symbol's estimate may also come out beyond 40 when its width
    // is measured short.
    if (!(version >= 1.0 && version < 43.0))
        return 0;
    const int V = static_cast<int>(version);
    int rc = DecodeQrNearVersions(pixels, view, centres, w, widths[0], dMinDistance, V, pResult,
                                  HoldsOnlyZeroAndOne(view));
    // An estimate beyond 40 that reads as no version holds no symbol.
    if (V > 40 && rc < 0)
        rc = 0;
    return rc;
}
