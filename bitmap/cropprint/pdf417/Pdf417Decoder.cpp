#include "pdf417/Pdf417Decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/EngineAlloc.h"
#include "pdf417/Pdf417Tables.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

enum : int32_t {
    kPtNoModuleWidth = 303,
    kPtLargerThanImage = 305,
    kPtMatrix = 307,
    kPtCornerOutside = 309,
    kPtNoMatchingTriple = 311,
    kPtNoColumns = 313,
    kPtImpossibleSize = 315,
    kPtRowBuffers = 101,
    kPtRowsBeforeLine = 105,
    kPtRowsAtEnd = 107,
    kPtTooManyRows = 111,
    kPtTooFewRows = 113,
    kPtNoData = 115,
    kPtNoTriple = 117,
    kPtBalanceAbove = 119,
    kPtBalanceBelow = 121,
    kPtCodewordCount = 123,
    kPtTooManyData = 125,
    kPtShortRow = 127,
    kPtUnknownPattern = 129,
    kPtUnknownPatternValue = 131,
    kPtCountArray = 203,
};

enum : int32_t {
    kMaxRows = 90,
    kMaxDataCodewords = 960,
    kMaxCodewords = PDF417_MAX_CODEWORDS,
};

struct Vec {
    double x, y;
};

Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(double s, Vec a) { return {s * a.x, s * a.y}; }
double Length(Vec a) { return std::sqrt(a.x * a.x + a.y * a.y); }

int Fail(int32_t category, int32_t point, int result)
{
    SetDecoderError(category, DECMOD_PDF417, point);
    return result;
}

// Pixel of the working image at a point (nearest pixel centre).
int At(const Pdf417WorkImage* w, Vec p)
{
    const double fx = p.x + 0.5, fy = p.y + 0.5;
    if (!(fx >= 0) || !(fy >= 0) || fx >= w->width || fy >= w->height)
        return -1;
    return Pdf417WorkPixel(w, static_cast<int32_t>(fx), static_cast<int32_t>(fy));
}

// Walks from p along dir in half-pixel steps while the pixel has colour
// `while`; returns the last point of that colour (p itself when p has
// another colour). *pLeft is set when the walk reached the image edge.
Vec WalkWhile(const Pdf417WorkImage* w, Vec p, Vec dir, int nWhile, bool* pLeft = nullptr)
{
    Vec last = p;
    for (int k = 1;; ++k) {
        const Vec q = p + (0.5 * k) * dir;
        const int v = At(w, q);
        if (v < 0) {
            if (pLeft) *pLeft = true;
            return last;
        }
        if (v != nWhile)
            return last;
        last = q;
    }
}

// Walks from p along dir in half-pixel steps until a pixel of colour
// `until`; false when the walk leaves the image first.
bool WalkUntil(const Pdf417WorkImage* w, Vec p, Vec dir, int nUntil, Vec* pOut, double* pDistance = nullptr)
{
    for (int k = 0;; ++k) {
        const Vec q = p + (0.5 * k) * dir;
        const int v = At(w, q);
        if (v < 0)
            return false;
        if (v == nUntil) {
            *pOut = q;
            if (pDistance) *pDistance = 0.5 * k;
            return true;
        }
    }
}

// Counts colour changes from p (dark) along dir until the nth; run lengths in
// pixels go to pRuns (n entries). false when the image ends first.
bool CountChanges(const Pdf417WorkImage* w, Vec p, Vec dir, int n, double* pRuns, Vec* pAt)
{
    int cur = 1, changes = 0;
    double len = 0;
    for (int k = 0;; ++k) {
        const Vec q = p + (0.5 * k) * dir;
        const int v = At(w, q);
        if (v < 0)
            return false;
        if (v != cur) {
            if (pRuns) pRuns[changes] = len;
            ++changes;
            cur = v;
            len = 0;
            if (changes == n) {
                if (pAt) *pAt = q;
                return true;
            }
        }
        len += 0.5;
    }
}

struct Geometry {
    Vec c[4];       // top left, bottom left, top right, bottom right
    double module;
    Vec leftAxis;   // unit direction of the traced start line, top to bottom
};

// Settles one corner estimate against the image.
Vec SettleCorner(const Pdf417WorkImage* w, Vec est, Vec n, Vec d, bool bTop, bool bLeft, double lineLength,
                 double m)
{
    if (At(w, est) < 0)
        return est;
    const Vec out = bTop ? -1.0 * n : n;   // away from the symbol
    const Vec in = bTop ? n : -1.0 * n;
    if (!bLeft && At(w, est) == 0) {
        // The stop side's estimate lies on its bar, a truncated symbol's
        // bar only one module wide: a point that misses it (the bar printed
        // thin) is moved back onto it across the row, as otherwise the walk
        // along the edge runs down past the corner.
        Vec bar;
        double distance;
        if (WalkUntil(w, est, -1.0 * d, 1, &bar, &distance) && distance <= m)
            est = bar;
    }
    Vec p = est;
    double r;
    if (At(w, est) == 1) {
        p = WalkWhile(w, est, out, 1);
        r = Length(p - est);
    } else {
        Vec q;
        if (!WalkUntil(w, est, in, 1, &q))
            return est;
        p = q;
        r = lineLength;
    }
    if (m > 1.0) {
        p = p + (0.5 * m) * in;
        if (At(w, p) == 1)
            p = WalkWhile(w, p, -1.0 * d, 1);
    }
    if (bLeft) {
        // The corner lies where one codeword's eight elements follow along the row.
        double step = 0;
        Vec q = p;
        for (;;) {
            q = q + step * in;
            if (CountChanges(w, q, d, 8, nullptr, nullptr))
                return q;
            step += 0.5;
            if (step >= r)
                break;
        }
    }
    return p;
}

int LocatePdf417Corners(const Pdf417WorkImage* w, const Pdf417Corners* pc, Geometry* g)
{
    const Vec s0{pc->startTop.x, pc->startTop.y}, s1{pc->startBottom.x, pc->startBottom.y};
    const Vec t0{pc->stopTop.x, pc->stopTop.y}, t1{pc->stopBottom.x, pc->stopBottom.y};
    const Vec sc = 0.5 * (s0 + s1), tc = 0.5 * (t0 + t1);
    // The working image is stretched to twice its height, so the rows do not
    // run square to the start line there: the row direction is the square of
    // the start line on the page, taken back into the working image.
    const Vec along = s1 - s0;
    const double ln = Length(along);
    if (!(ln > 0))
        return Fail(DECERR_NOT_DECODABLE, kPtNoModuleWidth, PDF417_GEOMETRY);
    const Vec n = (1.0 / ln) * along;
    const Vec stopAlong = t1 - t0;
    const Vec nt = Length(stopAlong) > 0 ? (1.0 / Length(stopAlong)) * stopAlong : n;
    // A symbol seen in keystone has start and stop lines that lean towards
    // each other; its rows run square to their mean direction, and its
    // corners are not square.
    const auto pageAngle = [](Vec v) { return std::atan2(v.x, 0.5 * v.y); };
    const double lean = std::fabs(pageAngle(n) - pageAngle(nt));
    const bool bKeystone = lean > 0.1 && lean < kPi / 2;
    const Vec axis = bKeystone ? n + nt : along;
    const Vec rowDir{axis.y, -4.0 * axis.x};
    const Vec d = (1.0 / Length(rowDir)) * rowDir;
    const Vec back = -1.0 * d;

    // Start pattern: its outer edge, then the module width from its one-module
    // elements and the 17 modules up to the row indicator.
    double m = 0;
    Vec startRef = sc;
    do {
        Vec edge = sc;
        if (At(w, sc) == 0) {
            if (!WalkUntil(w, sc, d, 1, &edge))
                break;
        } else if (At(w, sc) == 1) {
            edge = WalkWhile(w, sc, back, 1);
        } else {
            break;
        }
        double runs[8];
        if (!CountChanges(w, edge, d, 8, runs, nullptr))
            break;
        double mn = w->width, mx = 0;
        for (int i = 0; i <= 6; ++i) {
            if (runs[i] < mn)
                mn = runs[i];
            else if (runs[i] > mx)
                mx = runs[i];
        }
        double sum = 0;
        for (int i = 0; i < 8; ++i)
            sum += runs[i];
        m = (sum - runs[0] - runs[7] - mn - mx) / 4;
        const Vec jump = edge + (17 * m) * d;
        const int v = At(w, jump);
        if (v < 0)
            break;
        Vec bar = jump;
        if (v == 1) {
            bar = WalkWhile(w, jump, back, 1);
        } else if (!WalkUntil(w, jump, d, 1, &bar)) {
            break;
        }
        m = Length(bar - edge) / 17;
        startRef = bar + (0.5 * m) * d;
    } while (false);

    // Stop side: the outer edge, then back over the stop pattern (or the one
    // bar of a truncated symbol).
    Vec stopRef = tc;
    do {
        Vec edge = tc;
        if (At(w, tc) == 0) {
            if (!WalkUntil(w, tc, back, 1, &edge))
                break;
        } else if (At(w, tc) == 1) {
            edge = WalkWhile(w, tc, d, 1);
        } else {
            break;
        }
        Vec at;
        if (!CountChanges(w, edge, back, pc->truncated ? 1 : 9, nullptr, &at))
            break;
        stopRef = at + m * d;
    } while (false);

    if (!(m > 0))
        return Fail(DECERR_NOT_DECODABLE, kPtNoModuleWidth, PDF417_GEOMETRY);

    const double ls = Length(s1 - s0), lt = Length(t1 - t0);
    Vec c[4] = {startRef - (ls / 2) * n, startRef + (ls / 2) * n, stopRef - (lt / 2) * nt, stopRef + (lt / 2) * nt};
    // A keystoned symbol's left corners are taken as estimated along the
    // traced start line: settling them walks along rows that lean against
    // the start line and can stop a row inside the symbol.
    if (!bKeystone) {
        c[0] = SettleCorner(w, c[0], n, d, true, true, ls, m);
        c[1] = SettleCorner(w, c[1], n, d, false, true, ls, m);
    }
    c[2] = SettleCorner(w, c[2], bKeystone ? nt : n, d, true, false, lt, m);
    c[3] = SettleCorner(w, c[3], bKeystone ? nt : n, d, false, false, lt, m);

    // The right corners are put square to the left edge when the settled
    // corners are far from a right angle. Angles are measured on the page,
    // with the rows at their own height.
    const auto onPage = [](Vec p) { return Vec{p.x, 0.5 * p.y}; };
    const Vec e1 = onPage(c[1] - c[0]), e2 = onPage(c[2] - c[0]);
    const double l1 = Length(e1), l2 = Length(e2);
    if (l1 > 0 && l2 > 0 && !bKeystone) {
        const double cosine = (e1.x * e2.x + e1.y * e2.y) / (l1 * l2);
        const double angle = std::acos(cosine < -1 ? -1 : cosine > 1 ? 1 : cosine) * 180.0 / kPi;
        if (angle < 85.0 || angle > 95.0) {
            const double alpha = std::atan2(-e1.x, e1.y);
            const double beta = std::atan2(e2.y, e2.x);
            const double L = l2 * std::cos(alpha - beta);
            const Vec square{L * std::cos(alpha), 2.0 * L * std::sin(alpha)};
            c[2] = c[0] + square;
            c[3] = c[1] + square;
        }
    }
    for (const Vec& p : c)
        if (!(p.x >= 0 && p.x < w->width && p.y >= 0 && p.y < w->height))
            return Fail(DECERR_NOT_DECODABLE, kPtCornerOutside, PDF417_UNCORRECTABLE);
    for (int i = 0; i < 4; ++i)
        g->c[i] = c[i];
    g->module = m;
    g->leftAxis = n;
    return 0;
}

// One detected symbol row.
struct DetectedRow {
    int32_t lines;
    int32_t left;    // left row indicator, -1 unreadable
    int32_t right;   // right row indicator, -1 unreadable
    int32_t first;   // index of its first data codeword
};

struct RowSet {
    DetectedRow rows[kMaxRows + 1];
    int32_t count;
    int32_t data[kMaxDataCodewords];
    int32_t dataCount;
};

int32_t CodewordAt(const uint8_t* line, int32_t start)
{
    uint32_t v = 0;
    for (int32_t k = 0; k < 17; ++k)
        v = (v << 1) | (line[start + k] ? 1u : 0u);
    const int32_t cw = Pdf417CodewordOfPattern(v);
    if (cw < 0) {
        SetDecoderError(DECERR_NOT_DECODABLE, DECMOD_PDF417, kPtUnknownPatternValue);
        SetDecoderError(DECERR_NOT_DECODABLE, DECMOD_PDF417, kPtUnknownPattern);
    }
    return cw;
}

// Reads one row's modules into its indicators and data codewords.
int ReadRow(const uint8_t* modules, int32_t W, int32_t lines, RowSet* rs)
{
    const int32_t groups = W / 17;
    if (groups < 2)
        return Fail(DECERR_NOT_DECODABLE, kPtShortRow, PDF417_STRUCTURE);
    DetectedRow& row = rs->rows[rs->count];
    row.lines = lines;
    row.left = CodewordAt(modules, 0);
    row.first = rs->dataCount;
    for (int32_t g = 1; g < groups; ++g) {
        if (rs->dataCount >= kMaxDataCodewords - 1)
            return Fail(DECERR_NOT_DECODABLE, kPtTooManyData, PDF417_STRUCTURE);
        rs->data[rs->dataCount++] = CodewordAt(modules, 17 * g);
    }
    // The row's last group is its right row indicator.
    row.right = rs->data[--rs->dataCount];
    ++rs->count;
    return 0;
}

// Groups the sampled lines into rows and reads their codewords.
int ReadPdf417Codewords(const uint8_t* matrix, int32_t W, int32_t H, RowSet* rs)
{
    rs->count = 0;
    rs->dataCount = 0;
    const EngineBuffer<int32_t> countBuffer = CallocEngineBuffer<int32_t>(static_cast<size_t>(W));
    int32_t* counts = countBuffer.get();
    const EngineBuffer<uint8_t> moduleBuffer = counts ? AllocEngineBuffer<uint8_t>(static_cast<size_t>(W)) : nullptr;
    uint8_t* modules = moduleBuffer.get();
    if (!modules)
        return Fail(DECERR_NO_MEMORY, kPtCountArray, 1);
    int rc = 0;
    int32_t groupLines = 1;
    auto finishGroup = [&]() -> int {
        if (groupLines >= 3) {
            const int32_t need = groupLines / 2;
            for (int32_t c = 0; c < W; ++c)
                modules[c] = counts[c] >= need ? 1 : 0;
            return ReadRow(modules, W, groupLines, rs);
        }
        return 0;
    };
    for (int32_t r = 1; r < H && rc == 0; ++r) {
        if (rs->count >= kMaxRows) {
            rc = Fail(DECERR_NOT_DECODABLE, kPtRowsBeforeLine, PDF417_STRUCTURE);
            break;
        }
        const uint8_t* line = matrix + static_cast<size_t>(r) * W;
        const uint8_t* prev = line - W;
        int32_t diff = 0;
        for (int32_t c = 0; c < W && diff <= 6; ++c)
            diff += line[c] != prev[c];
        if (diff <= 6) {
            ++groupLines;
            for (int32_t c = 0; c < W; ++c)
                counts[c] += line[c];
        } else {
            rc = finishGroup();
            groupLines = 1;
            std::memset(counts, 0, sizeof(int32_t) * static_cast<size_t>(W));
        }
    }
    if (rc == 0) {
        if (groupLines >= 3 && rs->count >= kMaxRows)
            rc = Fail(DECERR_NOT_DECODABLE, kPtRowsAtEnd, PDF417_STRUCTURE);
        else
            rc = finishGroup();
    }
    if (rc == 0 && rs->count < 3)
        rc = Fail(DECERR_NOT_DECODABLE, kPtTooFewRows, PDF417_STRUCTURE);
    if (rc == 0 && rs->count > kMaxRows)
        rc = Fail(DECERR_NOT_DECODABLE, kPtTooManyRows, PDF417_STRUCTURE);
    if (rc == 0 && rs->dataCount == 0)
        rc = Fail(DECERR_NOT_DECODABLE, kPtNoData, PDF417_STRUCTURE);
    return rc;
}

struct Triple {
    int32_t a, b, c, last;
};

struct Params {
    int32_t rows, columns, level;
    int32_t refMiddle;      // detected index of the reference's middle row
    int32_t refSymbolRow;   // its symbol row
    int32_t sampledColumns; // codewords sampled per row between the row indicators
};

int32_t Quot(int32_t v) { return v < 0 ? -1 : v / 30; }

int FindPdf417Parameters(const RowSet* rs, int32_t cpr, Params* p)
{
    Triple t[60];
    int32_t nt = 0;
    for (int side = 0; side < 2; ++side) {
        int32_t found = 0;
        for (int32_t i = 2; i < rs->count && found < 30; ++i) {
            auto ind = [&](int32_t k) { return side == 0 ? rs->rows[k].left : rs->rows[k].right; };
            const int32_t v0 = ind(i - 2), v1 = ind(i - 1), v2 = ind(i);
            if (v0 < 0 || v1 < 0 || v2 < 0 || Quot(v0) != Quot(v1) || Quot(v1) != Quot(v2))
                continue;
            const int32_t q = Quot(v2);
            const int32_t x0 = v0 % 30, x1 = v1 % 30, x2 = v2 % 30;
            bool ok;
            Triple e;
            if (side == 0) {
                ok = cpr - 1 <= x2 + 1 && q <= x0;
                e = {x0, x1, x2, i};
            } else {
                ok = cpr - 1 <= x0 + 1 && q <= x1;
                e = {x1, x2, x0, i};
            }
            if (ok) {
                t[nt++] = e;
                ++found;
                i += 2;   // the search restarts after the triple
            }
        }
    }
    if (nt == 0)
        return Fail(DECERR_NOT_DECODABLE, kPtNoTriple, PDF417_STRUCTURE);
    auto mostFrequent = [&](int part) {
        int32_t hist[30] = {};
        for (int32_t k = 0; k < nt; ++k) {
            const int32_t v = part == 0 ? t[k].a : part == 1 ? t[k].b : t[k].c;
            ++hist[v];
        }
        int32_t best = 0;
        for (int32_t v = 1; v < 30; ++v)
            if (hist[v] > hist[best])
                best = v;
        return best;
    };
    const int32_t A = mostFrequent(0), B = mostFrequent(1), C = mostFrequent(2);
    p->rows = 3 * A + B % 3 + 1;
    p->columns = C + 1;
    p->level = B / 3;
    int32_t ref = -1;
    for (int32_t k = 0; k < nt; ++k)
        if (t[k].a == A && t[k].b == B && t[k].c == C && t[k].last >= 1) {
            ref = k;
            break;
        }
    if (ref < 0)
        return Fail(DECERR_NOT_DECODABLE, kPtNoMatchingTriple, PDF417_STRUCTURE);
    p->refMiddle = t[ref].last - 1;
    p->refSymbolRow = 3 * Quot(rs->rows[t[ref].last].left) + 1;
    // Sizes the symbology cannot have are refused: at least three rows, at
    // most 928 codewords, a level of 0 to 8 and room for data beside the
    // correction codewords; and a symbol wider than the codewords sampled in
    // each row (the right row indicator or, truncated, the last data codeword
    // stands in for one missing column), whose rows would be padded with
    // codewords that were never read.
    const int32_t total = p->rows * p->columns;
    if (p->rows < 3 || p->level > 8 || total > kMaxCodewords || (2 << p->level) >= total || p->columns > cpr + 1)
        return Fail(DECERR_NOT_DECODABLE, kPtImpossibleSize, PDF417_STRUCTURE);
    return 0;
}

// Codewords emitted for the symbol in row order, each flagged in `erased`
// when it could not be read (it goes out as 0).
struct Emitter {
    int32_t* out;
    uint8_t* erased;
    int32_t count;
    int32_t capacity;
    int32_t columns;
    int32_t cpr;

    void Row(const RowSet* rs, int32_t r, const int32_t* pData)
    {
        const DetectedRow& row = rs->rows[r];
        for (int32_t c = 0; c < columns; ++c) {
            int32_t v;
            if (c < cpr)
                v = pData ? pData[c] : rs->data[row.first + c];
            else
                v = row.right;
            if (count < capacity) {
                out[count] = v < 0 ? 0 : v;
                erased[count] = v < 0 ? 1 : 0;
            }
            ++count;
        }
    }
};

// Maps detected rows [from, to] onto symbol rows with the reference height
// h, adjusting *pBalance (symbol rows not yet accounted for). Fragments of
// one symbol row are merged: each codeword is taken from the first fragment
// that read it.
void MapRange(const RowSet* rs, int32_t from, int32_t to, int32_t h, int32_t* pBalance, Emitter* em)
{
    int32_t merged[kMaxDataCodewords];
    for (int32_t r = from; r <= to; ++r) {
        const int32_t lines = rs->rows[r].lines;
        if (*pBalance != 0 && lines * 100 > 100 * (h + 1)) {
            // Several symbol rows read as one.
            int32_t k = lines / h;
            const bool bNextShort = r + 1 <= to && rs->rows[r + 1].lines * 100 < 100 * (h - 1) - 200;
            if (lines % h < h / 2 + 1 || bNextShort)
                --k;
            for (int32_t i = 0; i <= k; ++i)
                em->Row(rs, r, nullptr);
            *pBalance -= k;
        } else if (*pBalance == 0 || lines * 100 >= 100 * (h - 1)) {
            em->Row(rs, r, nullptr);
        } else {
            // A fragment of a row: add the previous row's remainder, then
            // merge the following rows while the total stays within one row.
            int32_t total = lines;
            if (r > from) {
                const int32_t prev = rs->rows[r - 1].lines;
                if (prev >= h && prev % h >= h / 2 + 1)
                    total += prev % h;
            }
            const DetectedRow& row = rs->rows[r];
            for (int32_t c = 0; c < em->cpr; ++c)
                merged[c] = rs->data[row.first + c];
            int32_t last = r;
            bool bPastEnd = false;
            for (;;) {
                if (last + 1 > to) {
                    bPastEnd = true;
                    break;
                }
                if ((total + rs->rows[last + 1].lines) * 100 > 100 * (h + 1) + 200)
                    break;
                ++last;
                total += rs->rows[last].lines;
                for (int32_t c = 0; c < em->cpr; ++c)
                    if (merged[c] < 0)
                        merged[c] = rs->data[rs->rows[last].first + c];
            }
            if (!bPastEnd)
                em->Row(rs, r, merged);
            *pBalance += last - r;
            r = last;
        }
    }
}

int MapPdf417Rows(const RowSet* rs, const Params* p, int32_t cpr, int32_t* pOut, uint8_t* pErased, int32_t* pCount)
{
    Emitter em{pOut, pErased, 0, kMaxCodewords, p->columns, cpr};
    const int32_t D = rs->count;
    const int32_t m = p->refMiddle;
    const int32_t h = rs->rows[m].lines > 0 ? rs->rows[m].lines : 1;
    int32_t above = p->refSymbolRow - m;
    int32_t below = m - p->refSymbolRow + (p->rows - D);

    // Rows above the reference go out after the first row's copies, so they
    // are mapped into a scratch emitter first.
    int32_t scratch[kMaxCodewords];
    uint8_t scratchErased[kMaxCodewords];
    Emitter upper{scratch, scratchErased, 0, kMaxCodewords, p->columns, cpr};
    MapRange(rs, 1, m, h, &above, &upper);
    if (above < -1)
        return Fail(DECERR_NOT_DECODABLE, kPtBalanceAbove, PDF417_STRUCTURE);
    for (int32_t i = 0; i <= above; ++i)
        em.Row(rs, 0, nullptr);
    for (int32_t i = 0; i < upper.count; ++i) {
        if (em.count < em.capacity) {
            pOut[em.count] = i < upper.capacity ? scratch[i] : 0;
            pErased[em.count] = i < upper.capacity ? scratchErased[i] : 1;
        }
        ++em.count;
    }
    MapRange(rs, m + 1, D - 2, h, &below, &em);
    if (below < -1)
        return Fail(DECERR_NOT_DECODABLE, kPtBalanceBelow, PDF417_STRUCTURE);
    if (D - 1 > m)
        for (int32_t i = 0; i <= below; ++i)
            em.Row(rs, D - 1, nullptr);
    if (em.count != p->rows * p->columns)
        return Fail(DECERR_NOT_DECODABLE, kPtCodewordCount, PDF417_STRUCTURE);
    *pCount = em.count;
    return 0;
}

// Samples the line of one codeword at a quarter module and reads it by its
// elements: the codeword's first bar is looked for within a module and a
// half of where the geometry puts it, its eight elements are measured up to
// the next bar, and their widths are scaled to the codeword's 17 modules.
// Modules drawn wider or narrower than nominal (blur, ink spread) and a
// geometry a little off along the row then still give the codeword's
// pattern. false when no such codeword is seen there.
bool ReadCodewordElements(const Pdf417WorkImage* work, Vec edge, Vec u, uint8_t* modules)
{
    constexpr int kSub = 4, kBefore = 2 * kSub, kCount = 22 * kSub, kSearch = 6;
    int8_t px[kCount];
    const Vec base = edge - 2.0 * u;
    for (int i = 0; i < kCount; ++i) {
        const int v = At(work, base + ((i + 0.5) / kSub) * u);
        if (v < 0)
            return false;
        px[i] = static_cast<int8_t>(v);
    }
    int start = -1;
    for (int d = 0; d <= kSearch && start < 0; ++d)
        for (const int i : {kBefore - d, kBefore + d})
            if (start < 0 && i >= 1 && px[i - 1] == 0 && px[i] == 1)
                start = i;
    if (start < 0)
        return false;
    int runs[8];
    int total = 0;
    for (int e = 0, i = start; e < 8; ++e) {
        const int8_t colour = e % 2 == 0 ? 1 : 0;
        int len = 0;
        while (i < kCount && px[i] == colour) {
            ++len;
            ++i;
        }
        if (len == 0 || i >= kCount)
            return false;
        runs[e] = len;
        total += len;
    }
    if (4 * total < 3 * 17 * kSub || 4 * total > 5 * 17 * kSub)
        return false;
    int widths[8];
    double rest[8];
    int sum = 0;
    for (int e = 0; e < 8; ++e) {
        const double x = runs[e] * 17.0 / total;
        int k = static_cast<int>(x + 0.5);
        k = k < 1 ? 1 : k > 6 ? 6 : k;
        widths[e] = k;
        rest[e] = x - k;
        sum += k;
    }
    // The rounded widths are brought to 17 modules by the elements whose
    // rounding moved them furthest.
    while (sum != 17) {
        int best = -1;
        for (int e = 0; e < 8; ++e) {
            if (sum < 17 ? widths[e] >= 6 : widths[e] <= 1)
                continue;
            if (best < 0 || (sum < 17 ? rest[e] > rest[best] : rest[e] < rest[best]))
                best = e;
        }
        if (best < 0)
            return false;
        const int step = sum < 17 ? 1 : -1;
        widths[best] += step;
        rest[best] -= step;
        sum += step;
    }
    int c = 0;
    for (int e = 0; e < 8; ++e)
        for (int k = 0; k < widths[e]; ++k)
            modules[c++] = e % 2 == 0 ? 1 : 0;
    return true;
}

// Drops detected rows of less than a quarter of the median row's lines: the
// few lines where sampling crosses from one symbol row into the next, read
// as a row of their own, would break the row indicators' sequence.
void DropSlivers(RowSet* rs)
{
    int32_t sorted[kMaxRows + 1];
    for (int32_t r = 0; r < rs->count; ++r)
        sorted[r] = rs->rows[r].lines;
    std::sort(sorted, sorted + rs->count);
    const int32_t median = sorted[rs->count / 2];
    int32_t out = 0, data = 0;
    for (int32_t r = 0; r < rs->count; ++r) {
        const DetectedRow row = rs->rows[r];
        const int32_t end = r + 1 < rs->count ? rs->rows[r + 1].first : rs->dataCount;
        if (4 * row.lines < median)
            continue;
        std::memmove(rs->data + data, rs->data + row.first, sizeof(int32_t) * static_cast<size_t>(end - row.first));
        rs->rows[out] = row;
        rs->rows[out].first = data;
        data += end - row.first;
        ++out;
    }
    rs->count = out;
    rs->dataCount = data;
}

// Reads the codewords of a sampled module matrix in symbol order; with
// bDropSlivers, lines that crossed from one row into the next are left out.
int CodewordsOfModules(const uint8_t* matrix, int32_t W, int32_t H, bool bDropSlivers, int32_t* codewords,
                       uint8_t* erased, int32_t* pCount, Params* p)
{
    const EngineBuffer<RowSet> rowSet = AllocEngineBuffer<RowSet>(1);
    RowSet* rs = rowSet.get();
    if (!rs)
        return Fail(DECERR_NO_MEMORY, kPtRowBuffers, 1);
    int rc = ReadPdf417Codewords(matrix, W, H, rs);
    if (rc == 0 && bDropSlivers)
        DropSlivers(rs);
    const int32_t cpr = rc == 0 ? rs->dataCount / rs->count : 0;
    if (rc == 0)
        rc = FindPdf417Parameters(rs, cpr, p);
    p->sampledColumns = cpr;
    if (rc == 0)
        rc = MapPdf417Rows(rs, p, cpr, codewords, erased, pCount);
    return rc;
}

// Samples the symbol into a module matrix (each line from the left edge to
// the right edge when bFollowRight, else parallel to the top edge) and reads
// its codewords in symbol order. 0, 1 (no memory) or a failure result.
int SamplePdf417Codewords(const Pdf417WorkImage* work, const Geometry& g, int32_t W, int32_t H, bool bFollowRight,
                          bool bResync, int32_t* codewords, uint8_t* erased, int32_t* pCount, Params* p,
                          const PerspectiveMap* pPerspective = nullptr)
{
    const EngineBuffer<uint8_t> buffer = AllocEngineBuffer<uint8_t>(static_cast<size_t>(W) * H);
    uint8_t* matrix = buffer.get();
    if (!matrix)
        return Fail(DECERR_NO_MEMORY, kPtMatrix, 1);
    const Vec vl = (1.0 / H) * (g.c[1] - g.c[0]);
    const Vec vr = bFollowRight ? (1.0 / H) * (g.c[3] - g.c[2]) : vl;
    for (int32_t r = 0; r < H; ++r) {
        const Vec from = g.c[0] + (r + 0.5) * vl, to = g.c[2] + (r + 0.5) * vr;
        const Vec u = (1.0 / W) * (to - from);
        const Vec rowStart = from + 0.5 * u;
        // Seen in perspective, each line and each module on it lie where
        // the projective map of the four corners puts them: the rows and
        // the modules along them are foreshortened towards the shorter edge.
        const double v = (r + 0.5) / H;
        const auto onLine = [&](double x) {
            const GridPoint q = MapPerspective(*pPerspective, x / W, v);
            return Vec{q.x, q.y};
        };
        uint8_t* line = matrix + static_cast<size_t>(r) * W;
        for (int32_t c = 0; c < W; ++c) {
            if (bResync && c % 17 == 0 && c + 17 <= W) {
                const Vec start = pPerspective ? onLine(c) : from + static_cast<double>(c) * u;
                const Vec step = pPerspective ? (1.0 / 17) * (onLine(c + 17) - start) : u;
                if (ReadCodewordElements(work, start, step, line + c)) {
                    c += 16;
                    continue;
                }
            }
            const int px = At(work, pPerspective ? onLine(c + 0.5) : rowStart + static_cast<double>(c) * u);
            line[c] = px == 1 ? 1 : 0;
        }
    }
    return CodewordsOfModules(matrix, W, H, bResync, codewords, erased, pCount, p);
}

}  // namespace

// ---------------------------------------------------------------------------

void InitPdf417WorkImage(Pdf417WorkImage* pWork, const DecoderImage* pSource)
{
    pWork->source = pSource;
    pWork->width = pSource->width;
    pWork->height = 2 * pSource->height;
}

int Pdf417WorkPixel(const Pdf417WorkImage* pWork, int32_t x, int32_t y)
{
    const DecoderImage* s = pWork->source;
    const int32_t W = s->width, H = s->height, Hd = pWork->height;
    if (x < 0 || y < 0 || x >= W || y >= Hd)
        return -1;
    const bool bBinary = s->format == static_cast<int32_t>(DECODER_FORMAT_BINARY);
    const int32_t bpp = s->bytesPerPixel;
    auto src = [&](int32_t row) -> double {
        const uint8_t v = s->pixels[(static_cast<size_t>(row) * W + x) * bpp];
        return bBinary ? (v == 1 ? 255.0 : static_cast<double>(v)) : static_cast<double>(v);
    };
    uint8_t v;
    if (W < 2 || H < 2) {
        v = 0;   // a source this small is not resampled
    } else if (y == Hd - 1) {
        v = static_cast<uint8_t>(src(H - 1));
    } else {
        // The same weights as the bilinear resampling; x maps onto itself.
        const double sy = static_cast<double>(y) * (H - 1) / (Hd - 1);
        int32_t lo = static_cast<int32_t>(sy);
        if (lo > H - 1)
            lo = H - 1;
        const int32_t hi = lo + 1 < H ? lo + 1 : H - 1;
        const double f = sy - lo, g = (lo + 1) - sy;
        if (bBinary) {
            // Two equal dark or light neighbours mix to their own level (the
            // weights are not negative), which stays on its side of 128.
            const uint8_t a = s->pixels[(static_cast<size_t>(lo) * W + x) * bpp];
            if (a <= 1 && s->pixels[(static_cast<size_t>(hi) * W + x) * bpp] == a)
                return a;
        }
        double value, sum;
        if (x == W - 1) {
            value = src(hi) * f + src(lo) * g;
            sum = f + g;
        } else {
            value = src(hi) * f + src(lo) * g + 0.0 + 0.0;
            sum = f + g + 0.0 + 0.0;
        }
        v = static_cast<uint8_t>(value / sum);
    }
    return bBinary ? (v > 128 ? 1 : 0) : (v < 129 ? 1 : 0);
}

int ReadPdf417Modules(const uint8_t* pMatrix, int32_t nWidth, int32_t nLines, int32_t* pCodewords,
                      int32_t* pnCount, int32_t* pnLevel, uint8_t* pErased)
{
    uint8_t erasedHere[kMaxCodewords];
    *pnCount = 0;
    *pnLevel = 0;
    if (!pMatrix || nWidth < 1 || nLines < 1)
        return Fail(DECERR_NOT_DECODABLE, kPtShortRow, PDF417_STRUCTURE);
    Params p{};
    const int rc = CodewordsOfModules(pMatrix, nWidth, nLines, false, pCodewords, pErased ? pErased : erasedHere,
                                      pnCount, &p);
    *pnLevel = p.level;
    return rc;
}

int DecodePdf417Symbol(const DecoderImage* pImage, DecoderResult* pResult, const Pdf417Corners* pCorners,
                       Pdf417Corners* pSettled)
{
    pResult->formatName[0] = '\0';
    pResult->text[0] = '\0';
    pResult->secondText[0] = '\0';
    if (!pImage || !pImage->pixels || !pCorners || pImage->width <= 0 || pImage->height <= 0)
        return Fail(DECERR_NOT_DECODABLE, kPtNoModuleWidth, PDF417_GEOMETRY);

    // Work on the image stretched to twice its height: each symbol row then
    // spans enough sampled lines to be told from its neighbours.
    Pdf417WorkImage work;
    InitPdf417WorkImage(&work, pImage);
    Pdf417Corners corners = *pCorners;
    for (GridPoint* p : {&corners.startTop, &corners.startBottom, &corners.stopTop, &corners.stopBottom})
        p->y = 2 * p->y + 1;

    Geometry g;
    int rc = LocatePdf417Corners(&work, &corners, &g);
    if (rc != 0)
        return rc;
    if (pSettled) {
        // Back from the working image's stretched rows to the image's.
        GridPoint* out[4] = {&pSettled->startTop, &pSettled->startBottom, &pSettled->stopTop, &pSettled->stopBottom};
        for (int i = 0; i < 4; ++i)
            *out[i] = {g.c[i].x, (g.c[i].y - 1) / 2};
        pSettled->truncated = corners.truncated;
    }
    const double m = g.module;

    // Size in modules and sampled lines.
    const int32_t top = static_cast<int32_t>(Length(g.c[0] - g.c[2]) / m + 0.5);
    const int32_t bottom = static_cast<int32_t>(Length(g.c[1] - g.c[3]) / m + 0.5);
    int32_t W;
    if (!corners.truncated) {
        W = ((top + bottom) / 2 + 8) / 17 * 17;
    } else {
        const int32_t w = static_cast<int32_t>((top + bottom) * 0.5 + 0.5);
        const int32_t r = w % 17;
        W = r < 3 ? w - r : r > 14 ? w - r + 17 : w;
    }
    if (W < 1)
        return Fail(DECERR_NOT_DECODABLE, kPtNoColumns, PDF417_UNCORRECTABLE);
    const int32_t left = static_cast<int32_t>(Length(g.c[1] - g.c[0]) / m + 0.5);
    const int32_t right = static_cast<int32_t>(Length(g.c[3] - g.c[2]) / m + 0.5);
    int32_t H = (left + right) / 2;
    if (H < W)
        H = W;
    if (H > work.height || W > work.width)
        return Fail(DECERR_NOT_DECODABLE, kPtLargerThanImage, PDF417_GEOMETRY);

    // The symbol is sampled on the parallelogram of the left edge and the
    // top edge; when that does not give correctable codewords and the right
    // edge is not parallel to the left one (a symbol seen in perspective), it
    // is sampled again with each line running between the matching points of
    // the left and the right edge, so that rows are followed along their own
    // slope.
    // Last, the left edge is laid along the traced start line, which runs
    // the symbol's whole height: each settled corner may be a pixel off, and
    // modules narrower than two pixels are then sampled a module apart at
    // the top and the bottom.
    const Vec skew = g.c[3] - (g.c[1] + (g.c[2] - g.c[0]));
    Geometry along = g;
    along.c[1] = g.c[0] + ((g.c[1] - g.c[0]).x * g.leftAxis.x + (g.c[1] - g.c[0]).y * g.leftAxis.y) * g.leftAxis;
    // When none of these gives correctable codewords, the first two are
    // read again codeword by codeword from the elements' widths.
    // Last, a symbol whose edges are not parallel (seen in keystone) is read
    // on the projective grid of its four corners, module by module and
    // codeword by codeword.
    PerspectiveMap perspective;
    const CornerQuad quad{{{g.c[0].x, g.c[0].y}, {g.c[2].x, g.c[2].y}, {g.c[1].x, g.c[1].y}, {g.c[3].x, g.c[3].y}}};
    const bool bPerspective = Length(skew) >= 0.5 && PerspectiveOfCorners(&quad, &perspective);
    const bool bPass[7] = {true, Length(skew) >= 0.5, Length(along.c[1] - g.c[1]) >= 0.5, true, Length(skew) >= 0.5,
                           bPerspective, bPerspective};
    int32_t codewords[kMaxCodewords];
    uint8_t erased[kMaxCodewords];
    int32_t n = 0;
    Params p{};
    for (int pass = 0; pass < 7; ++pass) {
        if (!bPass[pass])
            continue;
        const bool bResync = pass == 3 || pass == 4 || pass == 6;
        rc = SamplePdf417Codewords(&work, pass == 2 ? along : g, W, H, pass == 1 || pass == 4, bResync, codewords,
                                   erased, &n, &p, pass >= 5 ? &perspective : nullptr);
        if (rc == 1)
            return rc;
        if (rc == 0 && CorrectPdf417Codewords(codewords, n - (2 << p.level), 2 << p.level, erased) != 0)
            rc = PDF417_UNCORRECTABLE;
        if (rc == 0)
            break;
    }
    if (rc != 0)
        return rc;

    const int32_t k = n - (2 << p.level);
    DecodedTextForm form;
    rc = DecodePdf417Stream(codewords, k, pResult->text, sizeof(pResult->text), &form);
    if (rc != 0)
        return rc;
    pResult->fnc1Position = form.fnc1Position;
    pResult->textCharset = form.textCharset;
    pResult->moduleWidth = m;
    // Read as truncated, a full symbol's right row indicator stands as one
    // more column than the row indicators count, its stop pattern as the
    // last: what was read is a full symbol.
    if (pSettled && corners.truncated && p.sampledColumns == p.columns + 1)
        pSettled->truncated = 0;
    return 0;
}
