#include "linear/LinearTrack.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/EngineAlloc.h"
#include "linear/LinearDecoders.h"

namespace {

constexpr double kPi = 3.1415926535897;
// The shortest bars a read is taken on, in narrow elements.
constexpr double kMinBarModules = 3.0;

// Failure points of linear track decoding (module 902000).
enum : uint32_t {
    kPointScanLine = 99,
    kPointStrip = 101,
    kPointDecoder = 103,
    kPointStripNoMemory = 131,
    kPointLineRefused = 133,       // not one byte per pixel, or under two samples
    kPointLineTrim = 135,
    kPointCoverNoWidth = 139,
    kPointCoverNoMemory = 141,
    kPointSamplesNoMemory = 145,
    kPointRunsNoMemory = 147,
    kPointTrimmedNoMemory = 149,
    kPointMeasureBar = 151,
    kPointResultNoMemory = 157,
    kPointLinearDecoder = 159,
};

int32_t RoundHalfUp(double v)
{
    return static_cast<int32_t>(v + 0.5);
}

void RecordReader(uint32_t category, uint32_t point)
{
    PushErrorHistory(category, ERRMOD_READER, point);
}

inline bool IsDark(const ImageBuffer* pImage, int32_t x, int32_t y)
{
    return pImage->pixels[static_cast<size_t>(y) * pImage->stride + x] != 0;
}

}  // namespace

// ---------------------------------------------------------------------------

ScanStep MeasureBar(BarTrack* pTrack, const ScanContext* pContext, int32_t* pnLength, double* pdAngle)
{
    TracePoint a, b;
    if (TraceBar(pTrack, pContext->image, 0.25, 5, &a, &b) != SCAN_OK)
        return SCAN_FAILED;
    int32_t dx = a.x - b.x, dy = a.y - b.y;
    // A bar whose top end is not above its bottom end has no direction.
    if (dy >= 0)
        return SCAN_FAILED;
    dx += dx > 0 ? 1 : (dx < 0 ? -1 : 0);
    dy -= 1;
    *pnLength = static_cast<int32_t>(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy) + 0.5);
    *pdAngle = std::atan2(static_cast<double>(dy), static_cast<double>(dx)) * 180.0 / kPi + 90.0;
    pTrack->rows += pTrack->firstY - a.y;
    pTrack->firstY = a.y;
    pTrack->centreX = a.x;
    return SCAN_OK;
}

// ---------------------------------------------------------------------------

void FreeScanLine(ScanLine* pLine)
{
    EngineFree(pLine->samples);
    std::memset(pLine, 0, sizeof(*pLine));
}

namespace {

// The full scan line through a point: n samples one pixel apart from
// (lx, ly) along (ux, uy), across the whole image.
struct FullLine {
    double lx, ly;
    double ux, uy;
    int32_t n;
    int32_t pointDistance;   // samples from the start to the point
};

// Lays the line through the point at the angle, its ends clamped to the
// image; false when it is shorter than two samples.
bool LayFullLine(const ImageBuffer* pImage, double dAngle, TracePoint point, FullLine* pLine)
{
    const int32_t W = pImage->width, H = pImage->height;
    const double a = dAngle * kPi / 180.0;
    const double t = std::tan(a);
    const double px = point.x, py = point.y;
    auto clampEnd = [&](double& ex, double& ey) {
        if (ey < 0) {
            ey = 0;
            ex = px - RoundHalfUp((py - 0) / t);
        } else if (ey > H - 1) {
            ey = H - 1;
            ex = px - RoundHalfUp((py - (H - 1)) / t);
        }
        if (ex < 0) ex = 0;
        if (ex > W - 1) ex = W - 1;
    };
    double lx = 0, ly = py - RoundHalfUp(px * t);
    double rx = W - 1, ry = py - RoundHalfUp((px - (W - 1)) * t);
    clampEnd(lx, ly);
    clampEnd(rx, ry);
    const double dist = std::hypot(rx - lx, ry - ly);
    const int32_t n = RoundHalfUp(dist);
    if (n < 2)
        return false;
    pLine->lx = lx;
    pLine->ly = ly;
    pLine->ux = (rx - lx) / dist;
    pLine->uy = (ry - ly) / dist;
    pLine->n = n;
    // Run holding the point.
    int32_t pd = RoundHalfUp(std::hypot(px - lx, py - ly));
    if (pd > n - 1) pd = n - 1;
    pLine->pointDistance = pd;
    return true;
}

// The part of the line kept: from 10 narrow runs before the end of the quiet
// zone ahead of the point to 10 after the start of the one behind it.
struct LineTrim {
    int32_t start;
    int32_t end;
    int32_t runCount;   // runs between the two quiet zones
};

// Finds the quiet zones around the run at sample pd: the nearest runs on
// either side longer than 8 times the narrowest run near the point.
LineTrim FindQuietZones(const int32_t* runs, int32_t count, int32_t n, int32_t pd)
{
    int32_t k = 0, acc = 0;
    for (k = 0; k < count; ++k) {
        if (pd < acc + runs[k])
            break;
        acc += runs[k];
    }
    if (k >= count)
        k = count - 1;
    int32_t m = 0x7fffffff;
    for (int32_t j = k - 2; j <= k + 2; ++j)
        if (j >= 0 && j < count && runs[j] < m)
            m = runs[j];
    if (m < 2)
        m = 2;
    int32_t leftQ = 0;
    for (int32_t j = k - 1; j >= 1; --j)
        if (runs[j] > 8 * m) {
            leftQ = j;
            break;
        }
    int32_t rightQ = count;
    for (int32_t j = k + 1; j < count; ++j)
        if (runs[j] > 8 * m) {
            rightQ = j;
            break;
        }
    auto startOf = [&](int32_t j) {
        int32_t s = 0;
        for (int32_t i = 0; i < j; ++i)
            s += runs[i];
        return s;
    };
    LineTrim trim;
    trim.start = startOf(leftQ) + runs[leftQ] - 10 * m;
    if (trim.start < 0) trim.start = 0;
    trim.end = n - 1;
    if (rightQ < count) {
        trim.end = startOf(rightQ) + 10 * m;
        if (trim.end > n - 1) trim.end = n - 1;
    }
    trim.runCount = rightQ - (leftQ + 1);
    return trim;
}

// The cover: the straight segment between the trimmed ends, one y per column.
ScanStep LayCover(const FullLine& full, const LineTrim& trim, SymbolCover* pCover)
{
    const double lx = full.lx, ly = full.ly, ux = full.ux, uy = full.uy;
    const int32_t x1 = static_cast<int32_t>(lx) + RoundHalfUp(trim.start * ux);
    const int32_t y1 = static_cast<int32_t>(ly) + RoundHalfUp(trim.start * uy);
    const int32_t x2 = static_cast<int32_t>(lx) + RoundHalfUp(trim.end * ux);
    const int32_t y2 = static_cast<int32_t>(ly) + RoundHalfUp(trim.end * uy);
    const int32_t dx = x2 - x1, dy = y2 - y1;
    if (dx + 1 <= 0) {
        RecordReader(ERRCAT_NOT_FOUND, kPointCoverNoWidth);
        return SCAN_FAILED;
    }
    EngineBuffer<int32_t> ys = AllocEngineBuffer<int32_t>(static_cast<size_t>(dx + 1));
    if (!ys) {
        RecordReader(ERRCAT_NO_MEMORY, kPointCoverNoMemory);
        return SCAN_NO_MEMORY;
    }
    for (int32_t i = 0; i <= dx; ++i)
        ys[i] = RoundHalfUp(static_cast<double>(i) * (dy + 1) / (dx + 1)) + y1;
    pCover->y = ys.release();
    pCover->columnCount = dx + 1;
    pCover->firstColumn = x1;
    pCover->bottom = y1 > y2 ? y1 : y2;
    return SCAN_OK;
}

}  // namespace

ScanStep SampleScanLine(const ImageBuffer* pImage, double dAngle, TracePoint point, ScanLine* pLine,
                        SymbolCover* pCover)
{
    std::memset(pLine, 0, sizeof(*pLine));
    std::memset(pCover, 0, sizeof(*pCover));
    FullLine full;
    if (pImage->bytesPerPixel != 1 || !LayFullLine(pImage, dAngle, point, &full)) {
        RecordReader(ERRCAT_STEP_FAILED, kPointLineRefused);
        return SCAN_FAILED;
    }
    const int32_t W = pImage->width, H = pImage->height, n = full.n;
    EngineBuffer<uint8_t> samples = AllocEngineBuffer<uint8_t>(static_cast<size_t>(n));
    if (!samples) {
        RecordReader(ERRCAT_NO_MEMORY, kPointSamplesNoMemory);
        return SCAN_NO_MEMORY;
    }
    for (int32_t i = 0; i < n; ++i) {
        const int32_t sx = RoundHalfUp(full.lx + i * full.ux), sy = RoundHalfUp(full.ly + i * full.uy);
        samples[i] = (sx >= 0 && sx < W && sy >= 0 && sy < H) ? (IsDark(pImage, sx, sy) ? 1 : 0) : 0;
    }
    LineTrim trim;
    {
        EngineBuffer<int32_t> runs = AllocEngineBuffer<int32_t>(static_cast<size_t>(n + 1));
        if (!runs) {
            RecordReader(ERRCAT_NO_MEMORY, kPointRunsNoMemory);
            return SCAN_NO_MEMORY;
        }
        int32_t count = 0;
        RowRuns(samples.get(), n, &count, runs.get());
        trim = FindQuietZones(runs.get(), count, n, full.pointDistance);
    }
    if (trim.end < trim.start) {
        RecordReader(ERRCAT_STEP_FAILED, kPointLineTrim);
        return SCAN_FAILED;
    }
    const int32_t len = trim.end - trim.start + 1;
    EngineBuffer<uint8_t> trimmed = AllocEngineBuffer<uint8_t>(static_cast<size_t>(len));
    if (!trimmed) {
        RecordReader(ERRCAT_NO_MEMORY, kPointTrimmedNoMemory);
        return SCAN_NO_MEMORY;
    }
    std::memcpy(trimmed.get(), samples.get() + trim.start, static_cast<size_t>(len));
    samples.reset();
    const ScanStep rc = LayCover(full, trim, pCover);
    if (rc != SCAN_OK)
        return rc;
    pLine->samples = trimmed.release();
    pLine->length = len;
    pLine->startDistance = trim.start;
    pLine->endDistance = trim.end;
    pLine->runCount = trim.runCount;
    return SCAN_OK;
}

// ---------------------------------------------------------------------------

namespace {

// How many rows the first strip row lies below the scan line (negative:
// above it), for a reading direction of dAngle degrees.
int32_t StripFirstOffset(double dAngle)
{
    const double ca = std::cos(dAngle * kPi / 180.0);
    return ca == 0.0 ? 0 : -static_cast<int32_t>(std::fabs(20.0 / ca));
}

}  // namespace

ScanStep BuildScanStrip(const ImageBuffer* pImage, const SymbolCover* pCover, double dAngle,
                        int32_t nLength, DecoderImage* pStrip)
{
    std::memset(pStrip, 0, sizeof(*pStrip));
    const int32_t w = pCover->columnCount, h = nLength;
    if (w <= 0 || h <= 0) {
        RecordReader(ERRCAT_STEP_FAILED, kPointStrip);
        return SCAN_FAILED;
    }
    EngineBuffer<uint8_t> pixels = CallocEngineBuffer<uint8_t>(static_cast<size_t>(w) * static_cast<size_t>(h));
    uint8_t* pix = pixels.get();
    if (!pix) {
        RecordReader(ERRCAT_NO_MEMORY, kPointStripNoMemory);
        return SCAN_NO_MEMORY;
    }
    const int32_t W = pImage->width, H = pImage->height;
    const double a = dAngle * kPi / 180.0;
    const double t = std::tan(a);
    const int32_t o0 = StripFirstOffset(dAngle);
    // The decoders read a handful of rows of the strip, so only those are
    // drawn; the others stay dark and unread. A strip is as long as the bar
    // and as wide as the page can be, and drawing all of it cost more than
    // decoding it.
    int32_t rows[LINEAR_STRIP_ROW_COUNT];
    LinearStripRows(h, rows);
    for (const int32_t r : rows) {
        if (r < 0 || r >= h)
            continue;
        const int32_t o = r + o0;
        const int32_t shift = RoundHalfUp(o * t);
        uint8_t* row = pix + static_cast<size_t>(r) * w;
        for (int32_t j = 0; j < w; ++j) {
            const int32_t sx = pCover->firstColumn - shift + j;
            if (sx >= W)
                break;
            const int32_t sy = pCover->y[j] + o;
            if (sx < 0 || sy < 0 || sy >= H)
                continue;
            if (!IsDark(pImage, sx, sy))
                row[j] = 255;
        }
    }
    pStrip->pixels = pixels.release();
    pStrip->width = w;
    pStrip->height = h;
    pStrip->bytesPerPixel = 1;
    pStrip->format = 1;
    return SCAN_OK;
}

BarLocation LinearSymbolBox(const SymbolCover* pCover, int32_t nLength, int32_t nTrackRows,
                            double dAngle)
{
    const double a = dAngle * kPi / 180.0;
    const double ca = std::cos(a), sa = std::sin(a);
    const int32_t h = static_cast<int32_t>(ca * nTrackRows);
    const int32_t v = nLength / 2 - h;
    BarLocation box;
    box.width = std::abs(static_cast<int32_t>(pCover->columnCount / ca));
    box.height = nLength + 5;
    box.x = static_cast<int32_t>(pCover->firstColumn + pCover->columnCount / 2 - sa * v);
    box.y = static_cast<int32_t>((pCover->y[0] + pCover->y[pCover->columnCount - 1]) / 2.0 + ca * v);
    return box;
}

namespace {

// How far, in rows, a read may lie beyond the traced ends of the bar.
constexpr int32_t kBarEndSlack = 6;

// How far, in strip columns, the scan line of a symbol runs on beyond its
// first and last bar when its quiet zones part it from its neighbours: ten
// narrow runs past the start of each quiet zone, with room to spare.
int32_t SymbolMargin(double dModuleWidth)
{
    return static_cast<int32_t>(12.0 * (dModuleWidth > 2.0 ? dModuleWidth : 2.0)) + 2;
}

// Cuts the cover down to the symbol read, spanning strip columns
// [place.first, place.end), with the margin a lone symbol's line has. A scan
// line runs from quiet zone to quiet zone; where a neighbouring label's
// frame, text or symbol stands closer than a quiet zone, it runs on across
// them, and a box or cover laid along all of it would reach into that label
// and erase or retire what stands there. A cover within the margin stays as
// it is.
void CutCoverToSymbol(SymbolCover* pCover, const LinearReadPlace& place, double dModuleWidth)
{
    if (place.end <= place.first)
        return;
    const int32_t margin = SymbolMargin(dModuleWidth);
    int32_t first = place.first - margin, end = place.end + margin;
    if (first < 0) first = 0;
    if (end > pCover->columnCount) end = pCover->columnCount;
    if (first >= end || (first == 0 && end == pCover->columnCount))
        return;
    std::memmove(pCover->y, pCover->y + first, static_cast<size_t>(end - first) * sizeof(int32_t));
    pCover->firstColumn += first;
    pCover->columnCount = end - first;
    const int32_t yFirst = pCover->y[0], yLast = pCover->y[pCover->columnCount - 1];
    pCover->bottom = yFirst > yLast ? yFirst : yLast;
}

// Whitens the strip columns [nFirst, nEnd) of the rows [nTop, nBottom):
// the symbol read there is not the one the track follows, and the next read
// of the strip must pass it over.
void WhitenStrip(DecoderImage* pStrip, int32_t nFirst, int32_t nEnd, int32_t nTop, int32_t nBottom)
{
    nFirst = nFirst < 0 ? 0 : nFirst;
    nEnd = nEnd > pStrip->width ? pStrip->width : nEnd;
    nTop = nTop < 0 ? 0 : nTop;
    nBottom = nBottom > pStrip->height ? pStrip->height : nBottom;
    for (int32_t r = nTop; r < nBottom && nFirst < nEnd; ++r)
        std::memset(pStrip->pixels + (static_cast<size_t>(r) * pStrip->width + nFirst) * pStrip->bytesPerPixel, 255,
                    static_cast<size_t>(nEnd - nFirst) * pStrip->bytesPerPixel);
}

}  // namespace

// Whether a read's bars, nLength pixels long, are too short for a printed
// linear symbol: every linear symbology's bars are at least several times
// as tall as its narrow element, while a row of a 2D symbol's modules can
// hold runs that decode as a short symbol on bars one or two modules tall.
namespace {
bool IsBarTooShort(int32_t nLength, double dModuleWidth)
{
    return nLength < kMinBarModules * dModuleWidth;
}
}  // namespace

// ---------------------------------------------------------------------------

ScanStep DecodeLinearTracks(ScanContext* pContext, BarTrackList* pTracks, BarcodeResultList* pResults)
{
    uint8_t abEnable[10];
    for (int c = 0; c <= 8; ++c)
        abEnable[c] = pContext->config.flags[c];
    abEnable[9] = pContext->config.flags[SYMBOLOGY_CODE93];

    for (int32_t i = 0; i < pTracks->count; ++i) {
        if (pResults->count >= static_cast<int32_t>(BARCODE_RESULT_CAPACITY))
            break;
        BarTrack* tr = &pTracks->items[i];
        if (tr->rows <= 20 || (tr->flags & TRACK_FLAG_DONE))
            continue;
        int32_t L = 0;
        double a = 0.0;
        if (MeasureBar(tr, pContext, &L, &a) != SCAN_OK) {
            RecordReader(ERRCAT_STEP_FAILED, kPointMeasureBar);
            continue;
        }
        // SampleScanLine clears both records first and leaves them freeable
        // when it fails; AddCover takes the cover's buffer.
        ScanLine line{};
        SymbolCover cover{};
        const EngineRecordGuard<ScanLine, FreeScanLine> lineGuard(&line);
        const EngineRecordGuard<SymbolCover, FreeCover> coverGuard(&cover);
        TracePoint p{tr->x + tr->width / 2, tr->firstY + tr->rows - 1};
        if (SampleScanLine(pContext->image, a, p, &line, &cover) != SCAN_OK) {
            RecordReader(ERRCAT_STEP_FAILED, kPointScanLine);
            return SCAN_FAILED;
        }
        if (line.runCount > 10) {
            DecoderImage strip;
            const ScanStep built = BuildScanStrip(pContext->image, &cover, a, L, &strip);
            const EngineBuffer<uint8_t> stripPixels(strip.pixels);
            if (built != SCAN_OK) {
                RecordReader(ERRCAT_STEP_FAILED, kPointStrip);
                return SCAN_FAILED;
            }
            // A strip that runs on beyond the tracked bar, sideways into a
            // neighbour where no quiet zone parts them or down past the
            // bar's end, may read another symbol first. The read must hold
            // the track's own bar, in its column and within its length;
            // else the strip is read again with what was read whitened out.
            const int32_t trackColumn = p.x - cover.firstColumn;
            const int32_t barTop = 1 - tr->rows - StripFirstOffset(a) - kBarEndSlack;
            const int32_t barBottom =
                barTop + static_cast<int32_t>(L * std::fabs(std::cos(a * kPi / 180.0))) + 2 * kBarEndSlack;
            int bDecoded = 0;
            LinearReadPlace place{0, 0, 0};
            for (int attempt = 0;; ++attempt) {
                bDecoded = 0;
                const ScanStep rc = DecodeLinear(&strip, pResults, &bDecoded, abEnable, &place);
                if (rc != SCAN_OK) {
                    RecordReader(ERRCAT_PASSED_UP, kPointDecoder);
                    return rc;
                }
                if (!bDecoded)
                    break;
                const int32_t margin = SymbolMargin(pResults->items[pResults->count - 1].moduleWidth);
                const bool bKnown = place.end > place.first;
                const bool bBefore = bKnown && trackColumn < place.first - margin;
                const bool bAfter = bKnown && trackColumn >= place.end + margin;
                const bool bOffBar = place.row < barTop || place.row > barBottom;
                if (!bBefore && !bAfter && !bOffBar)
                    break;
                --pResults->count;
                bDecoded = 0;
                if (attempt == 2)
                    break;
                if (bOffBar) {
                    WhitenStrip(&strip, 0, strip.width, 0, barTop);
                    WhitenStrip(&strip, 0, strip.width, barBottom + 1, strip.height);
                } else if (bAfter) {
                    WhitenStrip(&strip, 0, place.end, 0, strip.height);
                } else {
                    WhitenStrip(&strip, place.first, strip.width, 0, strip.height);
                }
            }
            if (bDecoded && IsBarTooShort(L, pResults->items[pResults->count - 1].moduleWidth)) {
                --pResults->count;
                bDecoded = 0;
            }
            if (bDecoded && std::fabs(std::cos(a * kPi / 180.0)) >= 1e-10) {
                BarcodeResult& res = pResults->items[pResults->count - 1];
                CutCoverToSymbol(&cover, place, res.moduleWidth);
                res.box = LinearSymbolBox(&cover, L, tr->rows, a);
                res.angle += a;
                EraseSymbol(pContext->image, &res.box, a);
            }
            AddCover(pContext, &cover);
            MarkTracksUnderSymbols(pTracks, pContext, 60);
        }
        tr->flags |= TRACK_FLAG_DONE;
    }
    return SCAN_OK;
}

ScanStep DecodeLinear(const DecoderImage* pStrip, BarcodeResultList* pResults, int* pbDecoded,
                      const uint8_t* abEnable, LinearReadPlace* pPlace)
{
    *pbDecoded = 0;
    const EngineBuffer<DecoderResult> dec = NewDecoderResult(kPointResultNoMemory);
    DecoderResult* pDec = dec.get();
    if (!pDec)
        return SCAN_NO_MEMORY;
    LinearOptions opt;
    opt.dwLimitToEnabled = 1;
    std::memcpy(opt.abEnable, abEnable, LINEAR_ENABLE_COUNT);
    if (DecodeLinearSymbol(pStrip, pDec, &opt) != 0)
        return DecoderFailed(kPointLinearDecoder);
    AppendDecoded(pDec, pResults, pDec->orientation != 0 ? 180.0 : 0.0, pbDecoded);
    if (pPlace)
        *pPlace = LinearReadPlace{pDec->symbolFirst, pDec->symbolEnd, pDec->symbolRow};
    return SCAN_OK;
}
