#include "qr/QrLocator.h"

#include <cmath>

#include "engine/EngineAlloc.h"
#include "qr/QrDecoder.h"

namespace {

// Failure points of the locator.
enum : uint32_t {
    kStateNoMemory = 89,
    kUsedNoMemory = 123,
    kDecoderFailed = 127,
};

void RecordLocator(uint32_t category, uint32_t point)
{
    PushErrorHistory(category, ERRMOD_READER, point);
}

// The crop as a binary image of the decoder (one byte per pixel, 1 dark),
// read in place: the binary image holds only 0 and 1, and its rows lie
// pImage->stride bytes apart. The decoder reads it as it would read its own
// binary copy of a three-channel crop (black where dark, white where light),
// without making one.
DecoderImage CropView(const ImageBuffer* pImage, const CropRectD& r)
{
    return DecoderImage{pImage->pixels + static_cast<size_t>(r.y) * pImage->stride + r.x, r.width, r.height, 1,
                        DECODER_FORMAT_BINARY};
}

// Whether the list holds the finder already: two tracks over one middle bar
// measure it alike, and a second copy would only add triples that fail.
bool HoldsQrFinder(const QrLocatorState* s, const QrFinder& f)
{
    for (int32_t i = 0; i < s->count; ++i) {
        const QrFinder& o = s->finders[i];
        if (std::fabs(o.x - f.x) <= 2.0 && std::fabs(o.y - f.y) <= 2.0 && std::fabs(o.size - f.size) <= 2.0)
            return true;
    }
    return false;
}

// After a symbol decoded from finders i, j and k: every other finder
// measured on one of its three finder patterns (another track over the same
// bar measures it a pixel or two apart) is used too, so that the symbol is
// not decoded and reported a second time.
void MarkFindersOfSymbol(const QrFinder* f, int32_t n, int32_t i, int32_t j, int32_t k, uint8_t* used)
{
    for (int32_t m = 0; m < n; ++m) {
        for (int32_t o : {i, j, k}) {
            const double dx = f[m].x - f[o].x, dy = f[m].y - f[o].y, r = f[o].size / 2.0;
            if (dx * dx + dy * dy <= r * r)
                used[m] = 1;
        }
    }
}

// Whether the column cx shows the 1:1:3:1:1 finder pattern around the row
// below a track; runs receives the runs last measured.
bool ShowsQrFinderBelow(const ImageBuffer* im, int32_t cx, int32_t below, int32_t runs[5])
{
    static const int32_t kFinder[5] = {1, 1, 3, 1, 1};
    VerticalRunPattern(im, runs, cx, below, 5);
    if (PatternVariance(runs, 5, kFinder, 7, 204) < 500)
        return true;
    // The row below the track can fall past a short middle bar (a finder of
    // 2-pixel modules has a bar 6 rows high, scanned every third row) into
    // the light ring around it; the runs then centre on that ring and never
    // fit. Look again from the track's last row, which lies on its dark bar.
    if (below >= im->height || im->pixels[static_cast<size_t>(below) * im->stride + cx] != 0)
        return false;
    VerticalRunPattern(im, runs, cx, below - 1, 5);
    return PatternVariance(runs, 5, kFinder, 7, 204) < 500;
}

}  // namespace

CropRectD QrCropRect(const ImageBuffer* pImage, const QrFrame* pFrame)
{
    const int32_t side = static_cast<int32_t>(std::sqrt(2.0) * pFrame->side);
    CropRectD r{pFrame->centreX - side / 2, pFrame->centreY - side / 2, side, side};
    if (r.x < 0) {
        r.width += r.x;
        r.x = 0;
    }
    if (r.y < 0) {
        r.height += r.y;
        r.y = 0;
    }
    if (r.x + r.width > pImage->width)
        r.width = pImage->width - 1 - r.x;
    if (r.y + r.height > pImage->height)
        r.height = pImage->height - 1 - r.y;
    return r;
}

int TestQrFinderTracks(ScanContext* pContext, BarTrackList* pTracks)
{
    QrLocatorState* s = static_cast<QrLocatorState*>(pContext->locatorState[SCAN_LOCATOR_QR]);
    const int32_t step = pContext->rowStep;
    for (int32_t i = 0; i < pTracks->count; ++i) {
        BarTrack& t = pTracks->items[i];
        // The share of finder rows is taken from the track's first finder
        // row on: a track that came down through the data modules above a
        // finder would otherwise never reach it.
        // A short middle bar (a finder of 2 or 3-pixel modules) is only
        // two or three scanned rows high, and a track that jumped onto it
        // sideways from the data above, or whose width changes from row to
        // row on a turned finder, loses a row: the bar's rows then fall to
        // two tracks, each with too few rows for the test. A track that ends
        // on finder rows is tested as it ends.
        const bool bEnding = !t.matched && t.missed == 0 && t.finderRows > 0;
        if (t.finderRows <= 3 && !bEnding)
            continue;
        // A tested track that skips a row has left its finder's bar as well:
        // the rows it skips count only when it is seen again.
        const bool bTestedEnding = bEnding && (t.flags & TRACK_FLAG_QR_TESTED);
        if (bTestedEnding || static_cast<double>(step) * t.finderHits < 0.7 * t.finderRows) {
            // The finder rows have ended (or were a chance match in the
            // data). A track often runs on down a symbol's edge into the
            // next finder below it, the bottom-left one under the top-left:
            // that finder is counted and tested afresh.
            t.finderRows = 0;
            t.finderHits = 0;
            t.flags = static_cast<uint8_t>(t.flags & ~TRACK_FLAG_QR_TESTED);
            continue;
        }
        if (t.flags & TRACK_FLAG_QR_TESTED)
            continue;
        t.flags |= TRACK_FLAG_QR_TESTED;
        int32_t runs[5];
        const int32_t cx = t.x + t.width / 2, below = t.firstY + t.rows;
        if (!ShowsQrFinderBelow(pContext->image, cx, below, runs)) {
            // A track that came down through the data onto a finder's outer
            // ring meets the ring's run of one module below it, not the
            // middle bar of three: it is tried again on its next rows. A
            // longer middle run (a bar of a linear symbol) is not.
            if (2 * runs[2] <= t.width)
                t.flags = static_cast<uint8_t>(t.flags & ~TRACK_FLAG_QR_TESTED);
            continue;
        }
        QrFinder f;
        if (MeasureQrFinder(pContext, &t, &f) != 0)
            continue;
        if (HoldsQrFinder(s, f))
            continue;
        s->finders[s->count++] = f;
        if (s->count >= SCAN_FINDER_CAPACITY)
            return 1;
    }
    return 0;
}

int LocateQrSymbols(QrLocatorState* pState, const ImageBuffer* pImage, BarcodeResultList* pResults)
{
    const int32_t n = pState->count;
    const EngineBuffer<uint8_t> usedBuffer = CallocEngineBuffer<uint8_t>(static_cast<size_t>(n > 0 ? n : 1));
    if (!usedBuffer) {
        RecordLocator(ERRCAT_NO_MEMORY, kUsedNoMemory);
        return 1;
    }
    uint8_t* used = usedBuffer.get();
    const QrFinder* f = pState->finders;
    int rc = 0;
    for (int32_t i = 0; i < n && rc == 0; ++i) {
        for (int32_t j = i + 1; j < n && rc == 0 && !used[i]; ++j) {
            for (int32_t k = j + 1; k < n && rc == 0 && !used[i] && !used[j]; ++k) {
                if (used[k])
                    continue;
                if (pResults->count >= static_cast<int32_t>(BARCODE_RESULT_CAPACITY))
                    break;
                const GridPoint centres[3] = {{f[i].x, f[i].y}, {f[j].x, f[j].y}, {f[k].x, f[k].y}};
                int corner = 0;
                double leg = 0.0;
                if (!IsQrFinderTriple(centres, &corner, &leg))
                    continue;
                const QrFrame frame = ComputeQrFrame(centres, corner, leg, f[i].size);
                const CropRectD r = QrCropRect(pImage, &frame);
                // A group whose square misses the image holds no symbol to read.
                if (r.width <= 0 || r.height <= 0 || r.x >= pImage->width || r.y >= pImage->height)
                    continue;
                QrFinderSet set;
                for (int m = 0; m < 3; ++m)
                    set.centres[m] = GridPoint{centres[m].x - r.x, centres[m].y - r.y};
                set.width = 7.0 / 3.0 * f[i].size;
                // Finders of different symbols far apart (symbols in a grid
                // often line up so) would make a large crop for nothing.
                if (QrFindersBeyondLastVersion(&set))
                    continue;
                const DecoderImage crop = CropView(pImage, r);
                int decoded = 0;
                if (DecodeQr(&crop, pResults, &decoded, &set, static_cast<size_t>(pImage->stride)) != 0) {
                    RecordLocator(ERRCAT_PASSED_UP, kDecoderFailed);
                    rc = 1;
                } else if (decoded) {
                    used[i] = used[j] = used[k] = 1;
                    MarkFindersOfSymbol(f, n, i, j, k, used);
                    BarcodeResult& res = pResults->items[pResults->count - 1];
                    res.box = BarLocation{frame.centreX, frame.centreY, frame.side, frame.side};
                    res.angle = frame.angle;
                }
            }
        }
    }
    return rc;
}

int InitQrLocator(ScanContext* pContext)
{
    EngineBuffer<QrLocatorState> s = CallocEngineBuffer<QrLocatorState>(1);
    if (!s) {
        RecordLocator(ERRCAT_NO_MEMORY, kStateNoMemory);
        return 1;
    }
    pContext->locatorState[SCAN_LOCATOR_QR] = s.release();
    return 0;
}

void FreeQrLocator(ScanContext* pContext)
{
    EngineFree(pContext->locatorState[SCAN_LOCATOR_QR]);
    pContext->locatorState[SCAN_LOCATOR_QR] = nullptr;
}

int LocateQrAfterRows(ScanContext* pContext, BarcodeResultList* pResults)
{
    QrLocatorState* s = static_cast<QrLocatorState*>(pContext->locatorState[SCAN_LOCATOR_QR]);
    if (!s || s->count == 0)
        return 0;
    return LocateQrSymbols(s, pContext->matrixImage, pResults);
}

int DecodeQr(const DecoderImage* pCrop, BarcodeResultList* pResults, int* pbDecoded,
             const QrFinderSet* pFinders, size_t nPitch)
{
    *pbDecoded = 0;
    const EngineBuffer<DecoderResult> dec = NewDecoderResult(161);
    DecoderResult* pDec = dec.get();
    if (!pDec)
        return 2;
    const int rc = DecodeQrSymbol(pCrop, pFinders, pDec, nPitch);
    if (rc == 1 || rc == -1)
        return DecoderFailed(163);
    if (rc != 0)
        pDec->text[0] = '\0';   // a symbol that failed is never reported
    pDec->endOvershoot = 0;
    AppendDecoded(pDec, pResults, 0.0, pbDecoded);
    return 0;
}
