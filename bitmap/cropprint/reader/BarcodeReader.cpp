#include "reader/BarcodeReader.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/BinaryImage.h"
#include "engine/EngineAlloc.h"
#include "reader/RowScan.h"

namespace {

// Failure points of the reader (module 902000).
enum : uint32_t {
    kPointMissingArgument = 1,
    kPointNoPixels = 3,
    kPointBadPixelSize = 5,
    kPointBadFormat = 7,
    kPointBadGeometry = 9,
    kPointEmptyRegion = 11,
    kPointRegionOutside = 17,
    kPointResampleNoMemory = 19,
    kPointPassFailed = 23,
    kPointPackedPass = 25,        // the one pass of a 1-bit page
    kPointFirstPass = 27,         // the first pass of an 8-bit page
    kPointSecondPass = 29,
    kPointExtraPass = 31,
    kPointPackedNotOneByte = 33,  // recorded after kPointPackedBadPixelSize
    kPointPackedBadPixelSize = 35,
    kPointMergeNoMemory = 37,
    kPointFilterNoMemory = 39,    // + 2 per text buffer
    kPointNoSymbology = 45,
    kPointPassNoMemory = 47,
    kPointThreshold = 49,
    kPointEraseEarlier = 51,
    kPointScanRows = 53,
    kPointQuarterTurnScan = 55,   // the points of ScanTurned from here
    kPointHalfTurnScan = 65,
};

// ScanTurned's points, after the first point given to it.
enum : uint32_t {
    kTurnNoMemory = 0,
    kTurnRotate = 2,
    kTurnListNoMemory = 4,
    kTurnScan = 6,
    kTurnErase = 8,
};

void RecordReader(uint32_t category, uint32_t point)
{
    PushErrorHistory(category, ERRMOD_READER, point);
}

bool IsLinearCode(int32_t code)
{
    return (code >= 0 && code <= 8) || code == SYMBOLOGY_CODE93;
}

// Copies the fields a result carries from pass to pass into a cleared record.
void CopyResult(BarcodeResult* pDest, const BarcodeResult* pSrc)
{
    if (pDest == pSrc)
        return;
    BarcodeResult tmp;
    std::memset(&tmp, 0, sizeof(tmp));
    tmp.box = pSrc->box;
    tmp.angle = pSrc->angle;
    tmp.symbology = pSrc->symbology;
    CopyBounded(tmp.text, sizeof(tmp.text), pSrc->text, sizeof(pSrc->text));
    CopyBounded(tmp.secondText, sizeof(tmp.secondText), pSrc->secondText, sizeof(pSrc->secondText));
    tmp.codabarStart = pSrc->codabarStart;
    tmp.codabarStop = pSrc->codabarStop;
    tmp.fnc1Position = pSrc->fnc1Position;
    tmp.textCharset = pSrc->textCharset;
    tmp.moduleWidth = pSrc->moduleWidth;
    tmp.endOvershoot = pSrc->endOvershoot;
    std::memcpy(pDest, &tmp, sizeof(tmp));
}

// A list with room for 100 results.
BarcodeResultList* NewResultList()
{
    EngineBuffer<BarcodeResultList> list = AllocEngineBuffer<BarcodeResultList>(1);
    if (!list)
        return nullptr;
    EngineBuffer<BarcodeResult> items = AllocEngineBuffer<BarcodeResult>(BARCODE_RESULT_CAPACITY);
    if (!items)
        return nullptr;
    list[0].count = 0;
    list[0].items = items.release();
    return list.release();
}

void FreeResultList(BarcodeResultList* p)
{
    if (p) {
        EngineFree(p->items);
        EngineFree(p);
    }
}

// ---------------------------------------------------------------------------
// Resampling to 300 dpi (corners map to corners, bilinear weights).

// Source position of destination column j (or row): the two source
// columns mixed and their weights.
struct ResampleTap {
    int32_t x0, x1;
    double f, g;   // weight of x1 and of x0
};

ResampleTap TapOf(int32_t j, int32_t W, int32_t W2)
{
    const double sx = W2 > 1 ? static_cast<double>(j) * (W - 1) / (W2 - 1) : 0.0;
    int32_t x0 = static_cast<int32_t>(sx);
    if (x0 > W - 1) x0 = W - 1;
    const int32_t x1 = x0 + 1 < W ? x0 + 1 : W - 1;
    return ResampleTap{x0, x1, sx - x0, (x0 + 1) - sx};
}

// S(x, y, c) gives channel c of source pixel (x, y) as a double. The taps of
// the columns are worked out once, not on every row.
template <typename Sampler>
void ResampleTo(const Sampler& S, int32_t W, int32_t H, int32_t bpp, uint8_t* dst, int32_t W2, int32_t H2)
{
    const int32_t dstStride = W2 * bpp;
    const EngineBuffer<ResampleTap> columns = AllocEngineBuffer<ResampleTap>(static_cast<size_t>(W2));
    if (columns)
        for (int32_t j = 0; j < W2; ++j)
            columns[j] = TapOf(j, W, W2);
    for (int32_t i = 0; i < H2; ++i) {
        const ResampleTap row = TapOf(i, H, H2);
        const int32_t y0 = row.x0, y1 = row.x1;
        const double fy = row.f, gy = row.g;
        for (int32_t j = 0; j < W2; ++j) {
            const ResampleTap col = columns ? columns[j] : TapOf(j, W, W2);
            const int32_t x0 = col.x0, x1 = col.x1;
            const double fx = col.f, gx = col.g;
            const bool bLastCol = j == W2 - 1, bLastRow = i == H2 - 1;
            for (int32_t c = 0; c < bpp; ++c) {
                double v;
                if (bLastCol && bLastRow) {
                    v = S(W - 1, H - 1, c);
                } else if (bLastCol) {
                    v = (S(W - 1, y1, c) * fy + S(W - 1, y0, c) * gy) / (fy + gy);
                } else if (bLastRow) {
                    v = (S(x0, H - 1, c) * gx + S(x1, H - 1, c) * fx) / (fx + gx);
                } else {
                    const double w00 = gx * gy, w10 = fx * gy, w01 = gx * fy, w11 = fx * fy;
                    v = (S(x0, y0, c) * w00 + S(x1, y0, c) * w10 + S(x0, y1, c) * w01 +
                         S(x1, y1, c) * w11) / (w00 + w10 + w01 + w11);
                }
                dst[static_cast<size_t>(i) * dstStride + static_cast<size_t>(j) * bpp + c] =
                    static_cast<uint8_t>(v);
            }
        }
    }
}

// ---------------------------------------------------------------------------

// A region of a 1-bit page: bit 7 of a byte is its first pixel, set bits
// are white.
struct PackedView {
    const uint8_t* bits;    // null when the page is not 1-bit
    uint32_t stride;
    int32_t x0, y0;         // the region's first pixel
    bool White(int32_t x, int32_t y) const
    {
        const uint32_t px = static_cast<uint32_t>(x0 + x);
        return (bits[static_cast<size_t>(y0 + y) * stride + (px >> 3)] & (0x80u >> (px & 7))) != 0;
    }
};

// Binary image of a 1-bit region: a white pixel (255) is light and a black
// one (0) dark at every threshold from 1 to 255.
void BinaryFromBits(const PackedView& v, ImageBuffer* pBin)
{
    for (int32_t y = 0; y < pBin->height; ++y) {
        uint8_t* out = pBin->pixels + static_cast<size_t>(y) * pBin->stride;
        for (int32_t x = 0; x < pBin->width; ++x)
            out[x] = v.White(x, y) ? 0 : 1;
    }
}

struct PassInput {
    ImageBuffer image;      // working image (grey or colour); no pixels for a 1-bit region read as it is
    PackedView packed;      // the 1-bit region when the passes read its bits
    uint32_t dpi;
    uint8_t scanMode;
    bool bFromPacked;       // the page came in one bit per pixel
    const uint8_t* flags;   // 100 enable bytes
    const LightMap* light;   // the light on the working image, for the pass against it
    ScanReadState* readState;   // what the locators keep through the read's passes, or null
};

// Whether a binary image (1 dark) is speckled: one pixel in twenty or more,
// over every fourth row, is a lone dark pixel whose four neighbours are all
// light. Ink makes no lone pixels (a module or bar of two pixels has a dark
// neighbour), and pepper noise or a worn print make a few in a hundred; so
// many are the grain of the paper itself, cut by a threshold that lies
// within the paper's grey (a scan of grey paper at 194).
// It is asked on every pass of every page, so eight pixels are tested at a
// time, as the bytes of one word, and summed into its top byte by one
// multiplication.
bool IsSpeckled(const ImageBuffer& bin)
{
    const int32_t W = bin.width, H = bin.height;
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    const auto load = LoadPixelWord;
    int64_t lone = 0, seen = 0;
    for (int32_t y = 1; y + 1 < H; y += 4) {
        const uint8_t* row = bin.pixels + static_cast<size_t>(y) * bin.stride;
        const uint8_t* up = row - bin.stride;
        const uint8_t* down = row + bin.stride;
        int32_t x = 1;
        for (; x + 9 <= W; x += 8) {
            const uint64_t m =
                load(row + x) & ~(load(row + x - 1) | load(row + x + 1) | load(up + x) | load(down + x)) & kOnes;
            lone += CountOneBytes(m);
        }
        for (; x + 1 < W; ++x)
            lone += row[x] & ~(row[x - 1] | row[x + 1] | up[x] | down[x]) & 1;
        seen += W - 2;
    }
    return seen > 0 && lone * 20 >= seen;
}

// The threshold code of the pass that binarises against the light measured
// on the image, not at one level.
constexpr int kLightPass = -1;
// A pixel is dark in that pass below this share (%) of the white around it.
constexpr int kLightPercent = 55;
// The threshold code of the pass over the image smoothed by a median (read
// at 128).
constexpr int kMedianPass = -2;

// Page-sized buffers shared by the passes of a read: each is allocated by the
// first pass that needs it, so later passes do not fault in fresh pages
// again. Every pass writes all pixels it uses.
struct PassBuffers {
    EngineBuffer<uint8_t> bin;
    EngineBuffer<uint8_t> turned;
    EngineBuffer<uint8_t> matrix;         // the binary image before speck filling
    EngineBuffer<uint8_t> matrixTurned;
    size_t binSize = 0;      // bytes each buffer holds
    size_t turnedSize = 0;
    size_t matrixSize = 0;
    size_t matrixTurnedSize = 0;
};

// A buffer of at least `size` bytes in *pBuffer (holding *pSize), or null.
uint8_t* PassBuffer(EngineBuffer<uint8_t>* pBuffer, size_t* pSize, size_t size)
{
    if (*pBuffer && *pSize < size) {
        pBuffer->reset();
        *pSize = 0;
    }
    if (!*pBuffer) {
        *pBuffer = AllocEngineBuffer<uint8_t>(size);
        *pSize = *pBuffer ? size : 0;
    }
    return pBuffer->get();
}

// The buffers are also kept from one read to the next. Writing a freshly
// allocated page-sized buffer faults in every one of its memory pages, which
// costs more than reading the page; reading page after page in one process
// (a job of many pages, the benchmark) reuses them instead. One set is kept
// for the process and taken by one read at a time; a read that finds it
// taken makes its own. Buffers above the limit (larger than an A3 page at
// 300 dpi) are not kept.
constexpr size_t kKeptBufferLimit = size_t(18) << 20;

struct KeptBuffers {
    std::atomic_flag busy = ATOMIC_FLAG_INIT;
    PassBuffers buffers;
};
KeptBuffers g_KeptBuffers;

PassBuffers TakeKeptBuffers()
{
    PassBuffers b;
    if (!g_KeptBuffers.busy.test_and_set(std::memory_order_acquire)) {
        b = std::move(g_KeptBuffers.buffers);
        g_KeptBuffers.buffers = PassBuffers{};
        g_KeptBuffers.busy.clear(std::memory_order_release);
    }
    return b;
}

// Keeps the read's buffers for the next read (or frees them); *pBuffers is
// empty afterwards.
void KeepBuffers(PassBuffers* pBuffers)
{
    if (pBuffers->binSize > kKeptBufferLimit || pBuffers->turnedSize > kKeptBufferLimit ||
        pBuffers->matrixSize > kKeptBufferLimit || pBuffers->matrixTurnedSize > kKeptBufferLimit ||
        g_KeptBuffers.busy.test_and_set(std::memory_order_acquire)) {
        *pBuffers = PassBuffers{};
        return;
    }
    PassBuffers old = std::move(g_KeptBuffers.buffers);
    g_KeptBuffers.buffers = std::move(*pBuffers);
    g_KeptBuffers.busy.clear(std::memory_order_release);
    old = PassBuffers{};   // frees the set kept before, outside the lock
    *pBuffers = PassBuffers{};
}

// Appends the results of a turned scan, mapped back into the upright image.
void AppendTurned(BarcodeResultList* pList, const BarcodeResultList* pTurned, double dAngleShift,
                  bool bHalfTurn, int32_t W, int32_t H)
{
    for (int32_t i = 0; i < pTurned->count; ++i) {
        if (pList->count >= static_cast<int32_t>(BARCODE_RESULT_CAPACITY))
            break;
        const BarcodeResult& r = pTurned->items[i];
        BarcodeResult* d = &pList->items[pList->count];
        CopyResult(d, &r);
        d->angle = r.angle + dAngleShift;
        if (bHalfTurn) {
            if ((r.symbology == SYMBOLOGY_QR || r.symbology == SYMBOLOGY_DATAMATRIX) && d->angle < -360.0)
                d->angle += 360.0;
            d->box.x = W - r.box.x;
            d->box.y = H - r.box.y;
        } else {
            d->box.x = r.box.y;
            d->box.y = H - r.box.x;
        }
        ++pList->count;
    }
}

// Scans a copy of the binary image turned by nDegrees with *pConfig and
// appends what it finds, mapped back, to pList; pMatrix, when given, is the
// image before speck filling, turned alike once a 2D decoder needs it
// (ScanContext::matrixImage). With pEraseFrom, then erases
// the symbols of the list from index nEraseFirst on from it. Failures go to the error history at
// nPoint (no memory for the copy), nPoint + 2 (turning), nPoint + 4 (no
// memory for the list), nPoint + 6 (scanning) and nPoint + 8 (erasing).
int ScanTurned(ImageBuffer* pBin, ImageBuffer* pMatrix, int nDegrees, int32_t step, ScanConfig* pConfig,
               BarcodeResultList* pList, ImageBuffer* pEraseFrom, int32_t nEraseFirst, uint32_t nPoint,
               PassBuffers* pBuffers, const ImageBuffer* pGrey, ScanReadState* pReadState)
{
    const int32_t W = pBin->width, H = pBin->height;
    const size_t size = static_cast<size_t>(W) * static_cast<size_t>(H);
    int rc = DETECT_OK;
    ImageBuffer turned, matrixTurned;
    std::memset(&turned, 0, sizeof(turned));
    std::memset(&matrixTurned, 0, sizeof(matrixTurned));
    turned.pixels = PassBuffer(&pBuffers->turned, &pBuffers->turnedSize, size);
    if (pMatrix)
        matrixTurned.pixels = PassBuffer(&pBuffers->matrixTurned, &pBuffers->matrixTurnedSize, size);
    BarcodeResultList* pTurned = nullptr;
    if (!turned.pixels || (pMatrix && !matrixTurned.pixels)) {
        RecordReader(ERRCAT_NO_MEMORY, nPoint + kTurnNoMemory);
        rc = DETECT_NO_MEMORY;
    } else if (RotateImagePacked(pBin, &turned, nDegrees) != 0) {
        RecordReader(ERRCAT_STEP_FAILED, nPoint + kTurnRotate);
        rc = DETECT_STEP_FAILED;
    } else if (!(pTurned = NewResultList())) {
        RecordReader(ERRCAT_NO_MEMORY, nPoint + kTurnListNoMemory);
        rc = DETECT_NO_MEMORY;
    } else if (ScanRows(&turned, step, pTurned, pConfig, pMatrix ? &matrixTurned : nullptr, pMatrix, nDegrees,
                        pGrey, pReadState) != SCAN_OK) {
        RecordReader(ERRCAT_STEP_FAILED, nPoint + kTurnScan);
        rc = DETECT_STEP_FAILED;
    } else {
        const bool bHalfTurn = nDegrees == 180;
        AppendTurned(pList, pTurned, bHalfTurn ? -180.0 : -90.0, bHalfTurn, W, H);
        if (pEraseFrom && (EraseFoundSymbols(pEraseFrom, pList, nEraseFirst) != 0 ||
                           (pMatrix && EraseFoundSymbols(pMatrix, pList, nEraseFirst) != 0))) {
            RecordReader(ERRCAT_STEP_FAILED, nPoint + kTurnErase);
            rc = DETECT_STEP_FAILED;
        }
    }
    FreeResultList(pTurned);
    return rc;
}

// Erases the QR symbols read from index nFirst on (their box is the
// symbol's own square, from finder edge to finder edge).
int EraseReadQrSymbols(ImageBuffer* pImage, const BarcodeResultList* pList, int32_t nFirst)
{
    for (int32_t i = nFirst; i < pList->count; ++i) {
        const BarcodeResult& r = pList->items[i];
        if (r.symbology == SYMBOLOGY_QR && r.text[0] != '\0' && EraseSymbol(pImage, &r.box, r.angle) != SCAN_OK)
            return 1;
    }
    return 0;
}

int ReadingPass(const PassInput* pIn, int nThreshold, BarcodeResultList* pList, PassBuffers* pBuffers)
{
    const uint32_t dpi = pIn->dpi;
    int32_t step;
    if (dpi <= 300) {
        step = static_cast<int32_t>(dpi / 100);
        if (step == 0)
            step = 1;
    } else {
        step = 3;
    }
    const uint8_t* f = pIn->flags;
    ScanConfig cfg;
    std::memset(&cfg, 0, sizeof(cfg));
    for (int c = 0; c <= 8; ++c)
        if (f[c] == 1)
            cfg.linear = 1;
    if (f[SYMBOLOGY_CODE93] == 1)
        cfg.linear = 1;
    cfg.qr = f[SYMBOLOGY_QR] == 1;
    cfg.dataMatrix = f[SYMBOLOGY_DATAMATRIX] == 1;
    cfg.pdf417 = f[SYMBOLOGY_PDF417] == 1 || f[SYMBOLOGY_PDF417_ALT] != 0;
    cfg.hanXin = f[SYMBOLOGY_HANXIN] == 1;
    cfg.maxiCode = f[SYMBOLOGY_MAXICODE] == 1;
    std::memcpy(cfg.flags, f, sizeof(cfg.flags));
    if (!cfg.linear && !cfg.qr && !cfg.dataMatrix && !cfg.pdf417 && !cfg.hanXin && !cfg.maxiCode) {
        RecordReader(ERRCAT_BAD_ARGUMENT, kPointNoSymbology);
        return DETECT_INVALID_ARGUMENT;
    }

    const int32_t W = pIn->image.width, H = pIn->image.height;
    ImageBuffer bin;
    bin.width = W;
    bin.stride = W;
    bin.height = H;
    bin.bytesPerPixel = 1;
    bin.bitsPerSample = 8;
    bin.pixels = PassBuffer(&pBuffers->bin, &pBuffers->binSize, static_cast<size_t>(W) * static_cast<size_t>(H));
    if (!bin.pixels) {
        RecordReader(ERRCAT_NO_MEMORY, kPointPassNoMemory);
        return DETECT_NO_MEMORY;
    }
    if (pIn->packed.bits) {
        BinaryFromBits(pIn->packed, &bin);
    } else if (nThreshold == kLightPass ? ThresholdImageByLight(&pIn->image, pIn->light, &bin, kLightPercent) != 0
                                        : ThresholdImage(&pIn->image, &bin, nThreshold) != 0) {
        RecordReader(ERRCAT_BAD_ARGUMENT, kPointThreshold);
        return DETECT_INVALID_ARGUMENT;
    }
    // The 2D symbols are sampled on the image as binarised: filling light
    // specks, which mends bars, would close their single light modules.
    const bool bMatrix = cfg.qr || cfg.dataMatrix || cfg.hanXin;
    ImageBuffer matrix = bin;
    if (bMatrix) {
        matrix.pixels = PassBuffer(&pBuffers->matrix, &pBuffers->matrixSize, static_cast<size_t>(W) * static_cast<size_t>(H));
        if (!matrix.pixels) {
            RecordReader(ERRCAT_NO_MEMORY, kPointPassNoMemory);
            return DETECT_NO_MEMORY;
        }
        std::memcpy(matrix.pixels, bin.pixels, static_cast<size_t>(W) * static_cast<size_t>(H));
    }
    // A speckled image also loses its dark specks, as a 1-bit page does:
    // the locators would otherwise take the grain for thousands of
    // candidates (Data Matrix L's, QR finders) that cannot read. What a
    // locator looks for (finder bars and rings, the solid L, bars and
    // pattern rows) runs on beyond a 3 x 3 window and stays; the 2D decoders
    // sample the copy above, as binarised.
    const bool bDarkSpecks = pIn->bFromPacked || IsSpeckled(bin);
    if (RemoveSpecks(&bin, 0) != 0 || (bDarkSpecks && RemoveSpecks(&bin, 1) != 0)) {
        return DETECT_NO_MEMORY;
    }
    // The symbols of earlier passes are erased here, once: after this only
    // erasing writes to the binary image, so they need no second erase at
    // the end of the pass.
    const int32_t nEarlier = pList->count;
    if (EraseFoundSymbols(&bin, pList) != 0 || (bMatrix && EraseFoundSymbols(&matrix, pList) != 0)) {
        RecordReader(ERRCAT_STEP_FAILED, kPointEraseEarlier);
        return DETECT_STEP_FAILED;
    }
    const uint8_t mode = pIn->scanMode;
    // The grey page, for the decoders that sample grey values themselves.
    const ImageBuffer* pGrey = !pIn->packed.bits && pIn->image.bytesPerPixel == 1 ? &pIn->image : nullptr;
    if (mode == 0 || mode == 2) {
        if (ScanRows(&bin, step, pList, &cfg, bMatrix ? &matrix : nullptr, nullptr, 0, pGrey, pIn->readState) !=
            SCAN_OK) {
            RecordReader(ERRCAT_STEP_FAILED, kPointScanRows);
            return DETECT_STEP_FAILED;
        }
    }
    int rc = DETECT_OK;
    if (cfg.dataMatrix || ((cfg.linear || cfg.pdf417) && (mode == 0 || mode == 1))) {
        // The other locators whiten a symbol as soon as they read it; QR
        // symbols are read only after the scan's last row, so they are still
        // on the image. The quarter-turned scan does not look for QR, and
        // would take their finder rings and modules for Data Matrix
        // candidates that cannot read: they are whitened before turning, as
        // they are before the half-turned scan.
        if (EraseReadQrSymbols(&bin, pList, nEarlier) != 0 ||
            (bMatrix && EraseReadQrSymbols(&matrix, pList, nEarlier) != 0)) {
            RecordReader(ERRCAT_STEP_FAILED, static_cast<uint32_t>(kPointQuarterTurnScan) + kTurnErase);
            return DETECT_STEP_FAILED;
        }
        ScanConfig tc = cfg;
        tc.qr = 0;
        tc.hanXin = 0;
        tc.maxiCode = 0;
        if (mode == 2) {
            tc.linear = 0;
            tc.pdf417 = 0;
        }
        rc = ScanTurned(&bin, tc.dataMatrix ? &matrix : nullptr, 270, step, &tc, pList, &bin, nEarlier, kPointQuarterTurnScan, pBuffers,
                        pGrey, pIn->readState);
    }
    if (rc == DETECT_OK && cfg.dataMatrix) {
        ScanConfig tc;
        std::memset(&tc, 0, sizeof(tc));
        tc.dataMatrix = 1;
        std::memcpy(tc.flags, cfg.flags, sizeof(tc.flags));
        rc = ScanTurned(&bin, &matrix, 180, step, &tc, pList, nullptr, 0, kPointHalfTurnScan, pBuffers, pGrey,
                        pIn->readState);
    }
    return rc;
}

// How far apart two directions are, in degrees round the circle (0 to 180):
// 179 and -179 are 2 degrees apart.
double DirectionDistance(double a, double b)
{
    return std::fabs(std::remainder(a - b, 360.0));
}

// How far apart two axes (lines without a sense) are, in degrees (0 to 90):
// 89 and -89 are 2 degrees apart, as are 2 and 178.
double AxisDistance(double a, double b)
{
    return std::fabs(std::remainder(a - b, 180.0));
}

template <typename DropCheck>
void DropResults(BarcodeResultList* pList, DropCheck drop);

// One round of merging pieces of one linear symbol.
void MergeRound(BarcodeResultList* pList)
{
    const int32_t n = pList->count;
    if (n <= 1)
        return;
    EngineBuffer<uint8_t> buffer = AllocEngineBuffer<uint8_t>(static_cast<size_t>(n));
    uint8_t* kept = buffer.get();
    if (!kept) {
        RecordReader(ERRCAT_NO_MEMORY, kPointMergeNoMemory);
        return;
    }
    std::memset(kept, 1, static_cast<size_t>(n));
    BarcodeResult* it = pList->items;
    for (int32_t i = 0; i < n; ++i) {
        if (!kept[i] || !IsLinearCode(it[i].symbology))
            continue;
        for (int32_t j = i + 1; j < n; ++j) {
            if (!kept[j])
                continue;
            BarcodeResult& a = it[i];
            const BarcodeResult& b = it[j];
            if (a.symbology != b.symbology || std::strcmp(a.text, b.text) != 0)
                continue;
            const double ddx = static_cast<double>(a.box.x) - b.box.x;
            const double ddy = static_cast<double>(a.box.y) - b.box.y;
            const int32_t d = static_cast<int32_t>(std::sqrt(ddx * ddx + ddy * ddy));
            if (d > a.box.height / 2 + b.box.height / 2 + 5)
                continue;
            if (DirectionDistance(a.angle, b.angle) > 3.0)
                continue;
            // The line between the centres must run along the bars. Its
            // direction phi is measured from the downward axis towards the
            // right, where the bars of a symbol read at angle a (clockwise
            // from the right) lie at -a; either piece may come first, so the
            // two are compared as axes, modulo 180 degrees. Sideways pieces
            // (a near 90 or -90) are covered by the same comparison: their
            // axes meet across the fold at 90 degrees.
            const double phi = std::atan2(ddx, ddy) * 180.0 / 3.1415926535897;
            if (AxisDistance(phi, -a.angle) > 3.0)
                continue;
            kept[j] = 0;
            if (d > 0) {
                const int32_t ax = a.box.x, ay = a.box.y;
                a.box.y += static_cast<int32_t>(static_cast<int64_t>(b.box.y - ay) * b.box.height / (2 * d));
                a.box.x += static_cast<int32_t>(static_cast<int64_t>(b.box.x - ax) * b.box.height / (2 * d));
                a.box.height += b.box.height;
                // The mean of the two directions, also across 180 degrees.
                double mean = (a.angle + b.angle) / 2.0;
                if (std::fabs(a.angle - b.angle) > 180.0)
                    mean += 180.0;
                a.angle = mean;
            }
        }
    }
    DropResults(pList, [kept](const BarcodeResultList&, int32_t i) { return kept[i] == 0; });
}

// Whether the centre of r lies inside the rotated box of sym.
bool CentreInside(const BarcodeResult& r, const BarcodeResult& sym)
{
    return InsideResultBox(sym, r.box.x, r.box.y, 0);
}

bool IsStackedCode(int32_t code) { return code == SYMBOLOGY_PDF417 || code == SYMBOLOGY_PDF417_ALT; }

// Keeps the results for which drop(list, i) is false, in their order. Every
// decision is made on the list as it came, before any result moves, so that
// a check comparing a result with the others never sees a half-compacted
// list.
template <typename DropCheck>
void DropResults(BarcodeResultList* pList, DropCheck drop)
{
    const int32_t n = pList->count;
    if (n <= 0)
        return;
    std::vector<uint8_t> dropped(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        dropped[static_cast<size_t>(i)] = drop(*pList, i) ? 1 : 0;
    BarcodeResult* it = pList->items;
    int32_t out = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (dropped[static_cast<size_t>(i)])
            continue;
        if (out != i)
            std::memcpy(&it[out], &it[i], sizeof(BarcodeResult));
        ++out;
    }
    pList->count = out;
}

// Symbols only located (a PDF417 found between its start and stop patterns
// but not read) have served to drop linear reads inside them; they are no
// results.
void DropLocatedOnly(BarcodeResultList* pList)
{
    DropResults(pList, [](const BarcodeResultList& list, int32_t i) { return list.items[i].text[0] == '\0'; });
}

}  // namespace

void DropRepeatedStackedSymbols(BarcodeResultList* pList)
{
    const auto area = [](const BarcodeResult& r) { return static_cast<int64_t>(r.box.width) * r.box.height; };
    DropResults(pList, [&](const BarcodeResultList& list, int32_t i) {
        const BarcodeResult* it = list.items;
        if (!IsStackedCode(it[i].symbology))
            return false;
        for (int32_t k = 0; k < list.count; ++k) {
            if (k == i || !IsStackedCode(it[k].symbology) || std::strcmp(it[i].text, it[k].text) != 0 ||
                !(CentreInside(it[i], it[k]) || CentreInside(it[k], it[i])))
                continue;
            if (area(it[i]) < area(it[k]) || (area(it[i]) == area(it[k]) && k < i))
                return true;
        }
        return false;
    });
}

void DropLinearInsideMatrixSymbols(BarcodeResultList* pList)
{
    DropResults(pList, [](const BarcodeResultList& list, int32_t i) {
        const BarcodeResult* it = list.items;
        if (!IsLinearCode(it[i].symbology))
            return false;
        for (int32_t k = 0; k < list.count; ++k)
            if (!IsLinearCode(it[k].symbology) && CentreInside(it[i], it[k]))
                return true;
        return false;
    });
}

namespace {

// The corners of a result's rotated box.
void BoxCorners(const BarcodeResult& r, double* px, double* py)
{
    const double th = r.angle * 3.1415926535897 / 180.0;
    const double c = std::cos(th), s = std::sin(th);
    const double hw = r.box.width / 2.0, hh = r.box.height / 2.0;
    int k = 0;
    for (double u : {-hw, hw})
        for (double v : {-hh, hh}) {
            px[k] = r.box.x + u * c - v * s;
            py[k] = r.box.y + u * s + v * c;
            ++k;
        }
}

// The box of *pInto grows, along and across its own direction, to cover
// the box of other.
void CoverBoth(BarcodeResult* pInto, const BarcodeResult& other)
{
    double xs[8], ys[8];
    BoxCorners(*pInto, xs, ys);
    BoxCorners(other, xs + 4, ys + 4);
    const double th = pInto->angle * 3.1415926535897 / 180.0;
    const double c = std::cos(th), s = std::sin(th);
    const double ox = pInto->box.x, oy = pInto->box.y;
    double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
    for (int k = 0; k < 8; ++k) {
        const double u = (xs[k] - ox) * c + (ys[k] - oy) * s, v = -(xs[k] - ox) * s + (ys[k] - oy) * c;
        u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, v), v1 = std::max(v1, v);
    }
    const double um = (u0 + u1) / 2, vm = (v0 + v1) / 2;
    pInto->box.x = static_cast<int32_t>(std::lround(ox + um * c - vm * s));
    pInto->box.y = static_cast<int32_t>(std::lround(oy + um * s + vm * c));
    pInto->box.width = static_cast<int32_t>(std::ceil(u1 - u0));
    pInto->box.height = static_cast<int32_t>(std::ceil(v1 - v0));
}

// Whether two rotated boxes are pieces of one symbol: their directions lie
// within 20 degrees as axes; their centres lie closer along the first one's
// direction than half their extents together, and across it no farther
// apart than the joining of pieces allows (5 pixels beyond the halves); and,
// unless the centres nearly meet, the line between them runs along the bars
// of either piece (within 5 degrees), as it does between pieces of one
// symbol and not between two symbols printed one above the other.
bool PiecesOfOneSymbol(const BarcodeResult& a, const BarcodeResult& b)
{
    if (AxisDistance(a.angle, b.angle) > 20.0)
        return false;
    const double th = a.angle * 3.1415926535897 / 180.0;
    const double dx = static_cast<double>(a.box.x) - b.box.x, dy = static_cast<double>(a.box.y) - b.box.y;
    const double along = std::fabs(dx * std::cos(th) + dy * std::sin(th));
    const double across = std::fabs(-dx * std::sin(th) + dy * std::cos(th));
    if (2 * along >= a.box.width + b.box.width || 2 * across > a.box.height + b.box.height + 10)
        return false;
    if (std::hypot(dx, dy) <= 8.0)
        return true;
    // phi as the joining of pieces measures it (MergeRound).
    const double phi = std::atan2(dx, dy) * 180.0 / 3.1415926535897;
    return AxisDistance(phi, -a.angle) <= 5.0 || AxisDistance(phi, -b.angle) <= 5.0;
}

}  // namespace

void FoldOverlappingLinearReads(BarcodeResultList* pList)
{
    const int32_t n = pList->count;
    std::vector<uint8_t> folded(static_cast<size_t>(n > 0 ? n : 0));
    BarcodeResult* it = pList->items;
    for (int32_t i = 0; i < n; ++i) {
        if (folded[static_cast<size_t>(i)] || !IsLinearCode(it[i].symbology))
            continue;
        for (int32_t j = i + 1; j < n; ++j)
            if (!folded[static_cast<size_t>(j)] && it[j].symbology == it[i].symbology &&
                std::strcmp(it[i].text, it[j].text) == 0 && PiecesOfOneSymbol(it[i], it[j])) {
                CoverBoth(&it[i], it[j]);
                folded[static_cast<size_t>(j)] = 1;
            }
    }
    DropResults(pList, [&folded](const BarcodeResultList&, int32_t i) { return folded[static_cast<size_t>(i)] != 0; });
}

namespace {

void FilterBySymbology(BarcodeResultList* pList, const uint8_t* flags)
{
    EngineBuffer<char> buffers[3];
    char* bufs[3];
    for (int k = 0; k < 3; ++k) {
        buffers[k] = AllocEngineBuffer<char>(BARCODE_TEXT_SIZE);
        bufs[k] = buffers[k].get();
        if (!bufs[k]) {
            RecordReader(ERRCAT_NO_MEMORY, kPointFilterNoMemory + 2 * k);
            return;
        }
    }
    int32_t out = 0;
    for (int32_t i = 0; i < pList->count; ++i) {
        BarcodeResult r;
        CopyResult(&r, &pList->items[i]);
        int32_t code = r.symbology;
        if (code == SYMBOLOGY_UPC_A && flags[SYMBOLOGY_UPC_A] == 0 && flags[SYMBOLOGY_EAN13] == 1) {
            bufs[0][0] = '0';
            CopyBounded(bufs[0] + 1, BARCODE_TEXT_SIZE - 1, r.text, sizeof(r.text));
            bufs[1][0] = '0';
            CopyBounded(bufs[1] + 1, BARCODE_TEXT_SIZE - 1, r.secondText, sizeof(r.secondText));
            CopyBounded(r.text, sizeof(r.text), bufs[0], BARCODE_TEXT_SIZE);
            CopyBounded(r.secondText, sizeof(r.secondText), bufs[1], BARCODE_TEXT_SIZE);
            r.symbology = code = SYMBOLOGY_EAN13;
        }
        if (code < 0 || code >= 100 || flags[code] != 1)
            continue;
        std::memcpy(&pList->items[out++], &r, sizeof(r));
    }
    pList->count = out;
}

void UprightBox(BarcodeResult* r, double scale, int32_t W, int32_t H)
{
    const double th = r->angle * 3.1415926535897 / 180.0;
    const int32_t hw = r->box.width / 2, hh = r->box.height / 2;
    const double c = std::cos(th), s = std::sin(th);
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool bFirst = true;
    for (int32_t dx : {-hw, hw}) {
        for (int32_t dy : {-hh, hh}) {
            const double px = r->box.x + static_cast<int32_t>(dx * c - dy * s);
            const double py = r->box.y + static_cast<int32_t>(dx * s + dy * c);
            if (bFirst || px < minX) minX = px;
            if (bFirst || py < minY) minY = py;
            if (bFirst || px > maxX) maxX = px;
            if (bFirst || py > maxY) maxY = py;
            bFirst = false;
        }
    }
    int32_t left = static_cast<int32_t>(minX * scale);
    int32_t top = static_cast<int32_t>(minY * scale);
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    int32_t right = static_cast<int32_t>(maxX * scale);
    int32_t bottom = static_cast<int32_t>(maxY * scale);
    if (right > W - 1) right = W - 1;
    if (bottom > H - 1) bottom = H - 1;
    r->box.x = left;
    r->box.y = top;
    r->box.width = right - left + 1;
    r->box.height = bottom - top + 1;
    if (r->angle > 180.0)
        r->angle -= 360.0;
    else if (r->angle < -180.0)
        r->angle += 360.0;
}

}  // namespace

// ---------------------------------------------------------------------------

namespace {

// Checks the arguments, the image and the region a read is asked for:
// DETECT_OK, or the status ReadBarcodes returns (the point recorded).
int CheckReadRequest(const ImageInfo* image, const DetectOptions* options)
{
    if (!image->pixels) {
        RecordReader(ERRCAT_BAD_ARGUMENT, kPointNoPixels);
        return DETECT_NOT_FOUND;
    }
    if (image->bytesPerPixel != 1 && image->bytesPerPixel != 3) {
        RecordReader(ERRCAT_NOT_FOUND, kPointBadPixelSize);
        return DETECT_NOT_FOUND;
    }
    const uint32_t fmt = image->format;
    if (fmt != IMAGE_FORMAT_GREY8 && fmt != IMAGE_FORMAT_GREY8_ALT && fmt != IMAGE_FORMAT_PACKED1) {
        RecordReader(ERRCAT_NOT_FOUND, kPointBadFormat);
        return DETECT_NOT_FOUND;
    }
    const uint64_t W = image->width, H = image->height;
    if (fmt != IMAGE_FORMAT_PACKED1 && W * image->bytesPerPixel > image->stride) {
        RecordReader(ERRCAT_NOT_FOUND, kPointBadGeometry);
        return DETECT_NOT_FOUND;
    }
    if (fmt == IMAGE_FORMAT_PACKED1 && (W + 7) / 8 > image->stride) {
        RecordReader(ERRCAT_NOT_FOUND, kPointBadGeometry);
        return DETECT_NOT_FOUND;
    }
    if (W == 0 || H == 0 || W > 0x7fffffffu || H > 0x7fffffffu) {
        RecordReader(ERRCAT_NOT_FOUND, kPointBadGeometry);
        return DETECT_NOT_FOUND;
    }
    const ImageRect& roi = options->roi;
    if (roi.width <= 0 || roi.height <= 0) {
        RecordReader(ERRCAT_BAD_ARGUMENT, kPointEmptyRegion);
        return DETECT_INVALID_ARGUMENT;
    }

    // 1-bit pages are read from their bits (set bits white), without an
    // 8-bit copy of the page.
    const bool bPacked = fmt == IMAGE_FORMAT_PACKED1;
    if (bPacked && image->bytesPerPixel != 1) {
        RecordReader(ERRCAT_NOT_FOUND, kPointPackedBadPixelSize);
        RecordReader(ERRCAT_NOT_FOUND, kPointPackedNotOneByte);
        return DETECT_NOT_FOUND;
    }
    if (roi.x < 0 || roi.y < 0 || static_cast<int64_t>(roi.x) + roi.width > static_cast<int64_t>(W) ||
        static_cast<int64_t>(roi.y) + roi.height > static_cast<int64_t>(H)) {
        RecordReader(ERRCAT_BAD_ARGUMENT, kPointRegionOutside);
        return DETECT_INVALID_ARGUMENT;
    }
    return DETECT_OK;
}

// What the passes read: the region of the page, as bits or as bytes.
PassInput MakePassInput(const ImageInfo* image, const DetectOptions* options)
{
    const ImageRect& roi = options->roi;
    const bool bPacked = image->format == IMAGE_FORMAT_PACKED1;
    const uint32_t bpp = image->bytesPerPixel;
    PassInput in;
    std::memset(&in, 0, sizeof(in));
    if (bPacked)
        in.packed = PackedView{image->pixels, image->stride, roi.x, roi.y};
    else
        in.image.pixels = image->pixels + static_cast<size_t>(roi.y) * image->stride + static_cast<size_t>(roi.x) * bpp;
    in.image.width = roi.width;
    in.image.height = roi.height;
    in.image.stride = static_cast<int32_t>(image->stride);
    in.image.bytesPerPixel = static_cast<int32_t>(bpp);
    in.image.bitsPerSample = 8;
    in.dpi = options->dpi;
    in.scanMode = options->scanMode;
    in.bFromPacked = bPacked;
    in.flags = options->symbologies;
    return in;
}

// Above 300 dpi the passes read the region resampled to 300 dpi: *pResampled
// gets the new pixels (they free themselves with it), the input points
// at them and *pdScale is the factor back to the page. DETECT_OK, or
// DETECT_NO_MEMORY (the point recorded).
int ResampleTo300Dpi(PassInput* pIn, uint32_t nDpi, EngineBuffer<uint8_t>* pResampled, double* pdScale)
{
    PassInput& in = *pIn;
    const uint32_t bpp = static_cast<uint32_t>(in.image.bytesPerPixel);
    uint32_t w2 = static_cast<uint32_t>(static_cast<uint64_t>(in.image.width) * 300 / nDpi);
    uint32_t h2 = static_cast<uint32_t>(static_cast<uint64_t>(in.image.height) * 300 / nDpi);
    if (w2 == 0) w2 = 1;
    if (h2 == 0) h2 = 1;
    EngineBuffer<uint8_t> buffer = AllocEngineBuffer<uint8_t>(static_cast<size_t>(w2) * h2 * bpp);
    uint8_t* resampled = buffer.get();
    if (!resampled) {
        RecordReader(ERRCAT_NO_MEMORY, kPointResampleNoMemory);
        return DETECT_NO_MEMORY;
    }
    if (in.bFromPacked) {
        const PackedView v = in.packed;
        ResampleTo([&v](int32_t x, int32_t y, int32_t) { return v.White(x, y) ? 255.0 : 0.0; }, in.image.width,
                   in.image.height, 1, resampled, static_cast<int32_t>(w2), static_cast<int32_t>(h2));
    } else {
        const uint8_t* src = in.image.pixels;
        const size_t stride = static_cast<size_t>(in.image.stride);
        ResampleTo(
            [src, stride, bpp](int32_t x, int32_t y, int32_t c) {
                return static_cast<double>(src[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * bpp + c]);
            },
            in.image.width, in.image.height, static_cast<int32_t>(bpp), resampled, static_cast<int32_t>(w2),
            static_cast<int32_t>(h2));
    }
    in.packed.bits = nullptr;   // the passes read the resampled image
    in.image.pixels = resampled;
    in.image.width = static_cast<int32_t>(w2);
    in.image.height = static_cast<int32_t>(h2);
    in.image.stride = static_cast<int32_t>(w2 * bpp);
    *pResampled = std::move(buffer);
    *pdScale = nDpi / 300.0;
    return DETECT_OK;
}

// Runs the reading passes, one per threshold: a 1-bit page one pass, an
// 8-bit page two and up to three extra ones, then the pass against the
// measured light where the light is uneven; an image with impulse noise is
// read first smoothed by a median. DETECT_OK, or the failing pass's status
// with results->count 0.
int RunReadingPasses(const PassInput& in, int32_t nExtraThresholds, BarcodeResultList* results)
{
    int thresholds[7];
    uint32_t points[7];
    int nPasses = 0;
    thresholds[nPasses] = 194;
    points[nPasses++] = in.bFromPacked ? kPointPackedPass : kPointFirstPass;
    if (!in.bFromPacked) {
        thresholds[nPasses] = 128;
        points[nPasses++] = kPointSecondPass;
        static const int kExtra[3] = {64, 220, 172};
        const int nExtra = nExtraThresholds < 3 ? nExtraThresholds : 3;
        for (int k = 0; k < nExtra; ++k) {
            thresholds[nPasses] = kExtra[k];
            points[nPasses++] = kPointExtraPass;
        }
    }
    // Under uneven light (a label lit from one side, a shadow across it) no
    // one threshold parts ink from paper everywhere: a last pass binarises
    // against the light measured on the image. Evenly lit images skip it.
    LightMap light;
    const EngineRecordGuard<LightMap, FreeLightMap> heldLight(&light);
    PassInput lit = in;
    // What a locator learns in one pass or turn that holds for the others.
    ScanReadState readState;
    std::memset(&readState, 0, sizeof(readState));
    const EngineRecordGuard<ScanReadState, ReleaseScanReadState> heldReadState(&readState);
    lit.readState = &readState;
    if (!in.bFromPacked && in.image.bytesPerPixel == 1) {
        bool bUneven = false;
        const int rc = MeasureLight(&in.image, &light, &bUneven);
        if (rc == BI_NO_MEMORY) {
            results->count = 0;
            RecordReader(ERRCAT_NO_MEMORY, kPointPassNoMemory);
            return DETECT_NO_MEMORY;
        }
        if (rc == BI_OK && bUneven) {
            lit.light = &light;
            thresholds[nPasses] = kLightPass;
            points[nPasses++] = kPointExtraPass;
        }
    }
    // An image sprinkled with salt and pepper (a dusty scan, a worn print)
    // is read once more with the lone pixels smoothed away by a median, and
    // that pass comes first: the passes at fixed thresholds see every lone
    // pixel of the symbol as a module gone wrong and spend their time on
    // candidates that do not read, while the smoothed pass mostly reads it.
    // What it reads is erased before the other passes, which still run and
    // find whatever it missed.
    PassInput smoothed = lit;
    EngineBuffer<uint8_t> median;
    if (!in.bFromPacked && in.image.bytesPerPixel == 1 && HasImpulseNoise(&in.image)) {
        median = AllocEngineBuffer<uint8_t>(static_cast<size_t>(in.image.width) * in.image.height);
        if (!median) {
            results->count = 0;
            RecordReader(ERRCAT_NO_MEMORY, kPointPassNoMemory);
            return DETECT_NO_MEMORY;
        }
        smoothed.image.pixels = median.get();
        smoothed.image.stride = in.image.width;
        if (MedianFilter3(&in.image, &smoothed.image) == BI_OK) {
            std::move_backward(thresholds, thresholds + nPasses, thresholds + nPasses + 1);
            std::move_backward(points, points + nPasses, points + nPasses + 1);
            thresholds[0] = kMedianPass;
            points[0] = kPointExtraPass;
            ++nPasses;
        }
    }
    PassBuffers buffers = TakeKeptBuffers();
    for (int p = 0; p < nPasses; ++p) {
        readState.lastPass = p == nPasses - 1;
        const int rc = thresholds[p] == kMedianPass ? ReadingPass(&smoothed, 128, results, &buffers)
                                                    : ReadingPass(&lit, thresholds[p], results, &buffers);
        if (rc != 0) {
            KeepBuffers(&buffers);
            results->count = 0;
            RecordReader(ERRCAT_PASSED_UP, points[p]);
            RecordReader(ERRCAT_PASSED_UP, kPointPassFailed);
            return rc;
        }
    }
    KeepBuffers(&buffers);
    return DETECT_OK;
}

// Joins the pieces of linear symbols, drops what the caller did not ask
// for, keeps at most maxResults and gives each box in page pixels (scale:
// from the passes' image to the page), widened by a pixel each side where
// the page allows it.
void FinishResults(BarcodeResultList* results, const DetectOptions* options, double scale, int32_t W, int32_t H)
{
    for (;;) {
        const int32_t before = results->count;
        MergeRound(results);
        if (results->count == before)
            break;
    }
    FoldOverlappingLinearReads(results);
    DropRepeatedStackedSymbols(results);
    DropLinearInsideMatrixSymbols(results);
    DropLocatedOnly(results);
    FilterBySymbology(results, options->symbologies);
    if (results->count > options->maxResults)
        results->count = options->maxResults;
    for (int32_t i = 0; i < results->count; ++i)
        UprightBox(&results->items[i], scale, W, H);
    for (int32_t i = 0; i < results->count; ++i) {
        BarcodeResult& r = results->items[i];
        if (r.symbology == SYMBOLOGY_MAXICODE)
            continue;
        if (r.box.x > 1) r.box.x -= 1;
        if (r.box.y > 1) r.box.y -= 1;
        if (r.box.x + r.box.width + 2 < W) r.box.width += 2;
        if (r.box.y + r.box.height + 2 < H) r.box.height += 2;
    }
}

}  // namespace

int ReadBarcodes(const ImageInfo* image, const DetectOptions* options, BarcodeResultList* results)
{
    if (!image || !options || !results || !results->items) {
        RecordReader(ERRCAT_BAD_ARGUMENT, kPointMissingArgument);
        if (results)
            results->count = 0;
        return DETECT_NOT_FOUND;
    }
    results->count = 0;
    int rc = CheckReadRequest(image, options);
    if (rc != DETECT_OK)
        return rc;
    PassInput in = MakePassInput(image, options);
    EngineBuffer<uint8_t> resampled;
    double scale = 1.0;
    if (options->dpi > 300) {
        rc = ResampleTo300Dpi(&in, options->dpi, &resampled, &scale);
        if (rc != DETECT_OK)
            return rc;
    }
    rc = RunReadingPasses(in, options->extraThresholds, results);
    resampled.reset();
    if (rc != DETECT_OK)
        return rc;
    FinishResults(results, options, scale, static_cast<int32_t>(image->width), static_cast<int32_t>(image->height));
    return DETECT_OK;
}
