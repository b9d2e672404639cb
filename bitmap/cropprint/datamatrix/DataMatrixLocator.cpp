#include "datamatrix/DataMatrixLocator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "common2d/GreyBox.h"
#include "datamatrix/DataMatrixDecoder.h"
#include "engine/EngineAlloc.h"

namespace {

constexpr double kPi = 3.1415926535897;
constexpr double kQuarterTurn = 1.57079632679485;

constexpr int32_t kMinShortSide = 12;     // pixels; the short solid side of a rectangle is no shorter
constexpr int32_t kSolidArmLimit = 100;    // below it both arms may be solid
constexpr int32_t kProbeReach = 5;         // pixels looked at across an edge
constexpr int32_t kOffsetJump = 3;         // largest change of the edge offset between steps
constexpr int32_t kMaxResults = 100;
constexpr int32_t kRaggedGaps = 2;        // dents an arm of ragged ink is followed over
constexpr int32_t kBumpRows = 4;          // rows a bump of spread ink reaches below an arm
constexpr double kLiftedMinArm = 36.0;     // pixels; both arms of an L found above such a bump are as long
constexpr double kSolidMargin = 0.15;      // how much darker the solid arm's edge is than a timing edge

// Failure points of the locator (reader module).
enum : uint32_t {
    kPointInitNoMemory = 91,
    kPointDecoderFailed = 171,
    kPointEraseFailed = 173,
    kPointLocateFailed = 179,
};

void RecordReader(uint32_t category, uint32_t point)
{
    PushErrorHistory(category, ERRMOD_READER, point);
}

DataMatrixLocatorState* StateOf(ScanContext* pContext)
{
    return static_cast<DataMatrixLocatorState*>(pContext->locatorState[SCAN_LOCATOR_DATAMATRIX]);
}

bool AllocStripes(DataMatrixStripeList* pList, int32_t nCapacity)
{
    pList->count = 0;
    pList->capacity = nCapacity;
    // Stripes are written as they are added; the room is not cleared.
    pList->items = static_cast<DataMatrixStripe*>(
        EngineAlloc(sizeof(DataMatrixStripe) * static_cast<size_t>(nCapacity)));
    return pList->items != nullptr;
}

inline bool IsDark(const ImageBuffer* pImage, int32_t x, int32_t y)
{
    return pImage->pixels[static_cast<size_t>(y) * pImage->stride + x] != 0;
}

inline bool IsInside(const ImageBuffer* pImage, StripePoint p)
{
    return p.x >= 0 && p.y >= 0 && p.x < pImage->width && p.y < pImage->height;
}

double Length(StripePoint a, StripePoint b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

// i * d / n (n > 0) to the nearest whole number, halves away from zero, in
// integers: a quotient that is not a half lies at least 1 / 2n from one, so
// this is what rounding the quotient worked out in doubles gives.
inline int32_t RoundedStep(int32_t i, int32_t d, int32_t n)
{
    const int64_t num = 2 * static_cast<int64_t>(i) * d, den = 2 * static_cast<int64_t>(n);
    return static_cast<int32_t>(num >= 0 ? (num + n) / den : -((n - num) / den));
}

// The share of dark pixels on the line from P to Q, ends included.
double DarkShare(const ImageBuffer* pImage, StripePoint P, StripePoint Q)
{
    const int32_t n = std::max(std::abs(Q.x - P.x), std::abs(Q.y - P.y));
    if (n == 0)
        return IsInside(pImage, P) && IsDark(pImage, P.x, P.y) ? 1.0 : 0.0;
    int32_t dark = 0;
    for (int32_t i = 0; i <= n; ++i) {
        const StripePoint p{P.x + RoundedStep(i, Q.x - P.x, n), P.y + RoundedStep(i, Q.y - P.y, n)};
        if (IsInside(pImage, p) && IsDark(pImage, p.x, p.y))
            ++dark;
    }
    return static_cast<double>(dark) / (n + 1);
}

DataMatrixStripe NewStripe(int32_t x, int32_t width, int32_t y)
{
    // Every field set once: a stripe is made for each dark run of a row.
    DataMatrixStripe s;
    s.firstX = s.x = s.leftX = x;
    s.firstY = s.leftYFirst = s.leftYLast = y;
    s.width = width;
    s.rows = 1;
    s.matched = 1;
    s.flags = 0;
    s.missed = 0;
    s.slope = 0.0;
    s.ended = 0;
    s.noFinderX = 0;
    s.noFinderResults = 0;
    return s;
}

// Whether a merge of nRuns runs into nStripes stripes, none of them
// matched, looks the stripes up by x: the index has room, and there are
// enough stripes and runs to pay.
bool MergeCanUseIndex(int32_t nStripes, int32_t nRuns, const DataMatrixMergeIndex* pIndex)
{
    return pIndex && nStripes <= pIndex->capacity && nStripes >= 32 && nRuns >= 8;
}

// A stripe's key in the merge index: its x, then its place in the list.
inline int64_t StripeKey(int32_t x, int32_t index)
{
    return static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(x)) << 32) | static_cast<uint32_t>(index);
}

// Joins the runs to the stripes, none of them matched, looking the stripes
// up by x; byX holds the key of every stripe, in any order.
void MergeRunsByX(DataMatrixStripeList* pStripes, const DataMatrixStripeList* pNew, int32_t nRowStep, int64_t* byX);

// A point of the scanned image on the upright grey page it was turned from
// (RotateImagePacked's turns: 270 clockwise, 90 anticlockwise).
GridPoint OnGreyPage(const ScanContext* pContext, const GridPoint& p)
{
    const double W = pContext->greyImage->width, H = pContext->greyImage->height;
    switch (pContext->greyTurn) {
    case 270: return GridPoint{p.y, H - 1 - p.x};
    case 90: return GridPoint{W - 1 - p.y, p.x};
    case 180: return GridPoint{W - 1 - p.x, H - 1 - p.y};
    default: return p;
    }
}

// The inverse of OnGreyPage: a point of the upright grey page on the
// scanned image, to the nearest pixel and inside it.
StripePoint OnScannedImage(const ScanContext* pContext, const GridPoint& p)
{
    const double W = pContext->greyImage->width, H = pContext->greyImage->height;
    GridPoint q = p;
    switch (pContext->greyTurn) {
    case 270: q = GridPoint{H - 1 - p.y, p.x}; break;
    case 90: q = GridPoint{p.y, W - 1 - p.x}; break;
    case 180: q = GridPoint{W - 1 - p.x, H - 1 - p.y}; break;
    default: break;
    }
    const ImageBuffer* pImage = pContext->image;
    return StripePoint{std::clamp(static_cast<int32_t>(std::lround(q.x)), 0, pImage->width - 1),
                       std::clamp(static_cast<int32_t>(std::lround(q.y)), 0, pImage->height - 1)};
}

bool SamePoint(StripePoint p, StripePoint q)
{
    return p.x == q.x && p.y == q.y;
}

// Whether the L a, b, c was read without result since the last symbol was
// found; the entries of an earlier result count are dropped first.
bool FailedBefore(DataMatrixFailedCandidates* pFailed, int32_t nResults, StripePoint a, StripePoint b,
                  StripePoint c)
{
    if (pFailed->results != nResults) {
        pFailed->count = 0;
        pFailed->next = 0;
        pFailed->results = nResults;
    }
    for (int32_t i = 0; i < pFailed->count; ++i) {
        const StripePoint* q = pFailed->corners[i];
        if (SamePoint(q[0], a) && SamePoint(q[1], b) && SamePoint(q[2], c))
            return true;
    }
    return false;
}

void RememberFailed(DataMatrixFailedCandidates* pFailed, StripePoint a, StripePoint b, StripePoint c)
{
    StripePoint* q = pFailed->corners[pFailed->next];
    q[0] = a;
    q[1] = b;
    q[2] = c;
    pFailed->next = (pFailed->next + 1) % DM_FAILED_CANDIDATES;
    if (pFailed->count < DM_FAILED_CANDIDATES)
        ++pFailed->count;
}

// The scanned image pImage as it lies on the upright grey page: false when
// its size is not the grey page's turned.
bool ScannedOnGreyPage(const ScanContext* pContext, const ImageBuffer* pImage, BinaryOnGrey* pOut)
{
    const ImageBuffer* pGrey = pContext->greyImage;
    const ptrdiff_t W = pGrey->width, H = pGrey->height, S = pImage->stride;
    const bool bAcross = pContext->greyTurn == 90 || pContext->greyTurn == 270;
    if (pImage->bytesPerPixel != 1 || pImage->width != (bAcross ? H : W) || pImage->height != (bAcross ? W : H))
        return false;
    switch (pContext->greyTurn) {
    case 270: *pOut = BinaryOnGrey{pImage->pixels + (H - 1), S, -1}; break;
    case 90: *pOut = BinaryOnGrey{pImage->pixels + (W - 1) * S, -S, 1}; break;
    case 180: *pOut = BinaryOnGrey{pImage->pixels + (H - 1) * S + (W - 1), -1, -S}; break;
    default: *pOut = BinaryOnGrey{pImage->pixels, 1, S}; break;
    }
    return true;
}

// A candidate that shows a symbol's solid L but does not read on the pass's
// binary image is read once more from the grey page, at thresholds of its
// own: on grey paper, or with ink spread, the page-wide threshold closes or
// opens its modules. DM_NOT_DECODABLE when the pass has no grey page, or
// when the read's memory holds the corners as failed there before. On
// success the corners a, b, c and d become those of the grid that read,
// which the grey reading may have measured elsewhere than the candidate's
// (the symbol is reported and erased there). pFailed is the scanned image
// the candidate did not read on.
int DecodeOnGreyPage(const ScanContext* pContext, const ImageBuffer* pFailed, const CornerQuad* pCorners,
                     DecoderResult* pDecoded, uint8_t* pbDecoded, StripePoint* pA, StripePoint* pB, StripePoint* pC,
                     StripePoint* pD)
{
    const ImageBuffer* pGrey = pContext->greyImage;
    if (!pGrey || pGrey->bytesPerPixel != 1 || pGrey->stride != pGrey->width)
        return DM_NOT_DECODABLE;
    CornerQuad corners;
    for (int i = 0; i < 4; ++i)
        corners.p[i] = OnGreyPage(pContext, pCorners->p[i]);
    // The read's memory, made at its first failure; none for a scan that
    // is not part of a read.
    void** ppMemory = pContext->readState ? &pContext->readState->locator[SCAN_LOCATOR_DATAMATRIX] : nullptr;
    if (ppMemory && GreyReadingFailed(static_cast<const DataMatrixGreyMemory*>(*ppMemory), pGrey->pixels, corners))
        return DM_NOT_DECODABLE;
    const DecoderImage grey{pGrey->pixels, pGrey->width, pGrey->height, 1, 0};
    CornerQuad read;
    BinaryOnGrey failed;
    const bool bFailed = ScannedOnGreyPage(pContext, pFailed, &failed);
    const int rc = DecodeDataMatrixGrey(&grey, &corners, pDecoded, pbDecoded, &read, bFailed ? &failed : nullptr);
    if (rc == DM_OK) {
        *pB = OnScannedImage(pContext, read.p[0]);
        *pD = OnScannedImage(pContext, read.p[1]);
        *pA = OnScannedImage(pContext, read.p[2]);
        *pC = OnScannedImage(pContext, read.p[3]);
    }
    // What the symbol itself gives (no symbol, only pad codewords) comes
    // again; running out of memory need not, and ends the read anyway.
    if (ppMemory && (rc == DM_NOT_DECODABLE || rc == DM_LINE_OUTSIDE || (rc == DM_OK && pDecoded->text[0] == '\0'))) {
        DataMatrixGreyMemory* pMemory = static_cast<DataMatrixGreyMemory*>(*ppMemory);
        const bool bKept = RememberGreyFailure(&pMemory, pGrey->pixels, corners);
        *ppMemory = pMemory;
        if (!bKept)
            return DM_NO_MEMORY;
    }
    return rc == DM_LINE_OUTSIDE ? DM_NOT_DECODABLE : rc;
}

// The grey memory's hash table: the corners as 16-bit pixel coordinates
// (plus one, so that an empty slot is zero), made at the read's first
// failure. A page of clean text repeats a few hundred L's; one of scanned
// text fails thousands but repeats almost none, so a small table serves
// both, and it adds nothing to a page read's peak memory worth naming.
constexpr int32_t kGreyMemorySlots = DM_GREY_MEMORY_SLOTS;
constexpr uint16_t kEmptySlot = 0;

// The corners as whole pixels plus one, or false when one is not a whole
// pixel from 0 to 65534.
bool QuadKey(const CornerQuad& corners, uint16_t* pKey)
{
    for (int i = 0; i < 4; ++i) {
        const double v[2] = {corners.p[i].x, corners.p[i].y};
        for (int k = 0; k < 2; ++k) {
            if (!(v[k] >= 0.0 && v[k] < 65535.0) || v[k] != std::floor(v[k]))
                return false;
            pKey[2 * i + k] = static_cast<uint16_t>(v[k] + 1.0);
        }
    }
    return true;
}

uint32_t QuadHash(const uint16_t* pKey)
{
    uint32_t h = 2166136261u;
    for (int i = 0; i < 8; ++i)
        h = (h ^ pKey[i]) * 16777619u;
    return h ^ (h >> 15);
}

// The slot that holds the key, or the empty slot where it would go.
uint16_t* FindSlot(uint16_t* pSlots, int32_t nCapacity, const uint16_t* pKey)
{
    for (uint32_t i = QuadHash(pKey);; ++i) {
        uint16_t* slot = pSlots + 8 * static_cast<size_t>(i & static_cast<uint32_t>(nCapacity - 1));
        if (slot[0] == kEmptySlot || std::memcmp(slot, pKey, 8 * sizeof(uint16_t)) == 0)
            return slot;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// The grey memory of a read

void FreeDataMatrixGreyMemory(DataMatrixGreyMemory* pMemory)
{
    EngineFree(pMemory);
}

bool GreyReadingFailed(const DataMatrixGreyMemory* pMemory, const uint8_t* pPage, const CornerQuad& corners)
{
    uint16_t key[8];
    if (!pMemory || pMemory->page != pPage || pMemory->count == 0 || !QuadKey(corners, key))
        return false;
    return FindSlot(const_cast<uint16_t*>(pMemory->slots), kGreyMemorySlots, key)[0] != kEmptySlot;
}

bool RememberGreyFailure(DataMatrixGreyMemory** ppMemory, const uint8_t* pPage, const CornerQuad& corners)
{
    uint16_t key[8];
    if (!QuadKey(corners, key))
        return true;
    DataMatrixGreyMemory* pMemory = *ppMemory;
    if (!pMemory) {
        pMemory = static_cast<DataMatrixGreyMemory*>(EngineAlloc(sizeof(DataMatrixGreyMemory)));
        if (!pMemory)
            return false;
        pMemory->page = nullptr;
        *ppMemory = pMemory;
    }
    if (pMemory->page != pPage) {
        // Only a slot's first coordinate tells whether it is empty.
        for (int32_t i = 0; i < kGreyMemorySlots; ++i)
            pMemory->slots[8 * static_cast<size_t>(i)] = kEmptySlot;
        pMemory->count = 0;
        pMemory->page = pPage;
    }
    // At most three quarters of the slots are used, so that a look-up
    // ends soon.
    if (4 * (pMemory->count + 1) > 3 * kGreyMemorySlots)
        return true;
    uint16_t* slot = FindSlot(pMemory->slots, kGreyMemorySlots, key);
    if (slot[0] == kEmptySlot) {
        std::memcpy(slot, key, sizeof(key));
        ++pMemory->count;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The box memory of a read

namespace {

constexpr int32_t kBoxMemorySlots = DM_BOX_MEMORY_SLOTS;

// The two halves of the 128-bit product folded into one word: the mixing
// step of a well-tried fast 64-bit hash, sixteen bytes at a time.
inline uint64_t Mix(uint64_t a, uint64_t b)
{
    const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(r) ^ static_cast<uint64_t>(r >> 64);
}

constexpr uint64_t kMixA = 0xa0761d6478bd642full, kMixB = 0xe7037ed1a0b428dbull, kMixC = 0x8ebc6af09c88c6e3ull;

inline uint64_t PointWord(StripePoint p)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(p.x)) << 32) | static_cast<uint32_t>(p.y);
}

}  // namespace

uint64_t DataMatrixBoxKey(const ImageBuffer* pImage, StripePoint a, StripePoint b, StripePoint c, StripePoint d)
{
    // The box the decoder enlarges: whole pixels from the least to the
    // greatest corner coordinates. Its size follows from the corners, so
    // the rows need no marks between them, and a row's last bytes are
    // taken with zeros after them.
    const int32_t x0 = std::min({a.x, b.x, c.x, d.x}), x1 = std::max({a.x, b.x, c.x, d.x});
    const int32_t y0 = std::min({a.y, b.y, c.y, d.y}), y1 = std::max({a.y, b.y, c.y, d.y});
    // The running value enters both factors, so that no pixels can make
    // a factor zero and lose what came before, but by chance.
    uint64_t h = Mix(PointWord(a) ^ kMixA, PointWord(b) ^ kMixB);
    h = Mix(PointWord(c) ^ h ^ kMixA, h ^ kMixC);
    const size_t n = static_cast<size_t>(x1 - x0 + 1);
    // A row's last bytes, fewer than sixteen, are read as sixteen where the
    // image goes on that far, the bytes beyond the row masked off.
    const size_t tail = n % 16;
    const uint64_t mask0 = tail >= 8 ? ~0ull : (1ull << (8 * tail)) - 1;
    const uint64_t mask1 = tail > 8 ? (1ull << (8 * (tail - 8))) - 1 : 0;
    const uint8_t* end = pImage->pixels + static_cast<size_t>(pImage->height) * pImage->stride;
    for (int32_t y = y0; y <= y1; ++y) {
        const uint8_t* row = pImage->pixels + static_cast<size_t>(y) * pImage->stride + x0;
        const uint8_t* last = row + (n - tail);
        uint64_t w[2];
        for (; row < last; row += 16) {
            std::memcpy(w, row, 16);
            h = Mix(w[0] ^ h ^ kMixA, w[1] ^ h ^ kMixB);
        }
        if (tail == 0)
            continue;
        if (end - row >= 16) {
            std::memcpy(w, row, 16);
        } else {
            w[0] = w[1] = 0;
            std::memcpy(w, row, tail);
        }
        h = Mix((w[0] & mask0) ^ h ^ kMixA, (w[1] & mask1) ^ h ^ kMixB);
    }
    h = Mix(h ^ kMixC, h ^ kMixA);
    return h != 0 ? h : 1;
}

uint32_t DataMatrixCornerTag(StripePoint a, StripePoint b, StripePoint c)
{
    return static_cast<uint32_t>(Mix(PointWord(a) ^ kMixA, PointWord(b) ^ Mix(PointWord(c) ^ kMixC, kMixB)));
}

namespace {

// The slot that holds the key, or the empty slot where it would go: the
// failures of one tag lie in the run of used slots from the tag's slot on.
DataMatrixBoxFailure* FindBoxSlot(DataMatrixBoxFailure* pSlots, uint32_t nCorners, uint64_t nKey)
{
    for (uint32_t i = nCorners;; ++i) {
        DataMatrixBoxFailure* slot = pSlots + (i & static_cast<uint32_t>(kBoxMemorySlots - 1));
        if (slot->key == 0 || slot->key == nKey)
            return slot;
    }
}

}  // namespace

bool HasBoxFailureAt(const DataMatrixBoxMemory* pMemory, uint32_t nCorners)
{
    if (!pMemory)
        return false;
    for (uint32_t i = nCorners;; ++i) {
        const DataMatrixBoxFailure& slot = pMemory->slots[i & static_cast<uint32_t>(kBoxMemorySlots - 1)];
        if (slot.key == 0)
            return false;
        if (slot.corners == nCorners)
            return true;
    }
}

const DataMatrixBoxFailure* FindBoxFailure(const DataMatrixBoxMemory* pMemory, uint32_t nCorners, uint64_t nKey)
{
    if (!pMemory)
        return nullptr;
    const DataMatrixBoxFailure* slot =
        FindBoxSlot(const_cast<DataMatrixBoxFailure*>(pMemory->slots), nCorners, nKey);
    return slot->key != 0 ? slot : nullptr;
}

void RememberBoxFailure(DataMatrixBoxMemory** ppMemory, uint32_t nCorners, uint64_t nKey, int32_t nError)
{
    DataMatrixBoxMemory* pMemory = *ppMemory;
    if (!pMemory) {
        pMemory = static_cast<DataMatrixBoxMemory*>(EngineCalloc(1, sizeof(DataMatrixBoxMemory)));
        if (!pMemory)
            return;
        *ppMemory = pMemory;
    }
    // At most three quarters of the slots are used, so that a look-up
    // ends soon.
    if (4 * (pMemory->count + 1) > 3 * kBoxMemorySlots)
        return;
    DataMatrixBoxFailure* slot = FindBoxSlot(pMemory->slots, nCorners, nKey);
    if (slot->key == 0) {
        *slot = DataMatrixBoxFailure{nKey, nCorners, nError};
        ++pMemory->count;
    }
}

void FreeDataMatrixBoxMemory(DataMatrixBoxMemory* pMemory)
{
    EngineFree(pMemory);
}

// ---------------------------------------------------------------------------
// Row-scan hooks

int InitDataMatrixLocator(ScanContext* pContext)
{
    const int32_t W = pContext->image->width > 0 ? pContext->image->width : 1;
    DataMatrixLocatorState* pState =
        static_cast<DataMatrixLocatorState*>(EngineCalloc(1, sizeof(DataMatrixLocatorState)));
    if (pState) {
        pContext->locatorState[SCAN_LOCATOR_DATAMATRIX] = pState;
        DataMatrixMergeIndex& index = pState->index;
        index.capacity = W;
        index.byX = static_cast<int64_t*>(EngineAlloc(sizeof(int64_t) * static_cast<size_t>(W)));
        if (AllocStripes(&pState->tracked, W) && AllocStripes(&pState->fresh, W) && index.byX)
            return 0;
    }
    RecordReader(ERRCAT_NO_MEMORY, kPointInitNoMemory);
    FreeDataMatrixLocator(pContext);
    return 1;
}

void FreeDataMatrixLocator(ScanContext* pContext)
{
    DataMatrixLocatorState* pState = StateOf(pContext);
    if (pState) {
        EngineFree(pState->tracked.items);
        EngineFree(pState->fresh.items);
        EngineFree(pState->index.byX);
        EngineFree(pState);
    }
    pContext->locatorState[SCAN_LOCATOR_DATAMATRIX] = nullptr;
}

int TrackDataMatrixRow(ScanContext* pContext, const int32_t* pRuns, int32_t nRuns, int32_t y,
                       BarcodeResultList* pResults)
{
    DataMatrixLocatorState* pState = StateOf(pContext);
    DataMatrixStripeList* pTracked = &pState->tracked;
    DataMatrixStripeList* pFresh = &pState->fresh;
    // Every dark run but the one at the row's start, as its x, width and
    // row: all the merge reads of a run, and all a new stripe is made from.
    pFresh->count = 0;
    int32_t x = nRuns > 0 ? pRuns[0] : 0;
    for (int32_t i = 1; i < nRuns; ++i) {
        if ((i & 1) == 0 && pFresh->count < pFresh->capacity) {
            DataMatrixStripe& run = pFresh->items[pFresh->count++];
            run.x = x;
            run.width = pRuns[i];
            run.firstY = y;
        }
        x += pRuns[i];
    }
    // No stripe is matched once they are reset, so a busy row merges by x
    // as MergeDataMatrixRuns would, and the stripes' keys are taken in the
    // same pass as the reset.
    const bool bByX = MergeCanUseIndex(pTracked->count, pFresh->count, &pState->index);
    int64_t* byX = pState->index.byX;
    for (int32_t i = 0; i < pTracked->count; ++i) {
        DataMatrixStripe& s = pTracked->items[i];
        s.matched = 0;
        if (s.missed == 0)
            s.ended = 1;
        if (bByX)
            byX[i] = StripeKey(s.x, i);
    }
    const int32_t nBefore = pTracked->count;
    if (bByX)
        MergeRunsByX(pTracked, pFresh, pContext->rowStep, byX);
    else
        MergeDataMatrixRuns(pTracked, pFresh, pContext->rowStep);
    // Stripes made from the row's runs are added at the end and stay there:
    // pruning keeps them (they are matched) and the others keep their order.
    const int32_t nNew = pTracked->count - nBefore;
    const int rc = LocateDataMatrix(pContext, pTracked, pResults);
    if (rc != 0) {
        RecordReader(ERRCAT_PASSED_UP, kPointLocateFailed);
        return rc;
    }
    PruneDataMatrixStripes(pTracked, 2);
    MarkUnderCovers(pTracked->items, pTracked->count, pContext, 60, STRIPE_FLAG_COVERED);
    // The row's runs are no longer needed: their room serves the sort.
    SortStripesByLeftEdge(pTracked, nNew, pFresh->items);
    return 0;
}

// ---------------------------------------------------------------------------
// Tracking

namespace {

// Whether the run lies near the stripe: it overlaps the stripe's latest
// run and starts less than three row steps from it.
inline bool RunIsNear(const DataMatrixStripe& s, const DataMatrixStripe& run, int32_t nRowStep)
{
    return s.x + s.width - 1 >= run.x && run.x + run.width - 1 >= s.x && std::abs(s.x - run.x) < 3 * nRowStep;
}

// A run near the stripe: the stripe has not ended, and the first unmatched
// stripe near a run that has joined none takes it. *pbJoined tells whether
// the run has joined a stripe.
void OfferRun(DataMatrixStripe& s, const DataMatrixStripe& run, int32_t nRowStep, bool* pbJoined)
{
    s.ended = 0;
    if (*pbJoined || s.matched)
        return;
    const int32_t oldX = s.x;
    s.rows += (s.missed + 1) * nRowStep;
    s.missed = 0;
    s.x = run.x;
    s.width = run.width;
    s.matched = 1;
    s.flags &= static_cast<uint8_t>(~STRIPE_FLAG_NO_FINDER);
    s.slope = static_cast<double>(run.x - oldX) / nRowStep;
    if (run.x < s.leftX) {
        s.leftX = run.x;
        s.leftYFirst = s.leftYLast = run.firstY;
    } else if (run.x == s.leftX) {
        s.leftYLast = run.firstY;
    }
    *pbJoined = true;
}

// Whether a merge may look the stripes up by x: the index has room, no
// stripe is matched yet (so the stripes that move are those a run joins),
// and there are enough stripes and runs to pay.
bool CanMergeByX(const DataMatrixStripeList* pStripes, const DataMatrixStripeList* pNew,
                 const DataMatrixMergeIndex* pIndex)
{
    const int32_t nOld = pStripes->count;
    if (!MergeCanUseIndex(nOld, pNew->count, pIndex))
        return false;
    for (int32_t t = 0; t < nOld; ++t)
        if (pStripes->items[t].matched)
            return false;
    return true;
}

// Sorts distinct keys. The stripes lie in the order of their left edges,
// which their latest runs mostly keep: an insertion sort is nearly linear,
// and hands over to std::sort when the keys are far from order.
void SortKeys(int64_t* keys, int32_t n)
{
    int64_t moves = 0;
    const int64_t budget = 4 * static_cast<int64_t>(n) + 64;
    for (int32_t i = 1; i < n; ++i) {
        const int64_t key = keys[i];
        int32_t j = i;
        while (j > 0 && keys[j - 1] > key) {
            keys[j] = keys[j - 1];
            --j;
        }
        keys[j] = key;
        moves += i - j;
        if (moves > budget) {
            std::sort(keys, keys + n);
            return;
        }
    }
}

}  // namespace

void MergeDataMatrixRuns(DataMatrixStripeList* pStripes, const DataMatrixStripeList* pNew, int32_t nRowStep,
                         DataMatrixMergeIndex* pIndex)
{
    const int32_t nOld = pStripes->count;
    if (!CanMergeByX(pStripes, pNew, pIndex)) {
        for (int32_t r = 0; r < pNew->count; ++r) {
            const DataMatrixStripe& run = pNew->items[r];
            bool bJoined = false;
            for (int32_t t = 0; t < nOld; ++t)
                if (RunIsNear(pStripes->items[t], run, nRowStep))
                    OfferRun(pStripes->items[t], run, nRowStep, &bJoined);
            if (!bJoined && pStripes->count < pStripes->capacity)
                pStripes->items[pStripes->count++] = NewStripe(run.x, run.width, run.firstY);
        }
        return;
    }
    int64_t* byX = pIndex->byX;
    for (int32_t t = 0; t < nOld; ++t)
        byX[t] = StripeKey(pStripes->items[t].x, t);
    MergeRunsByX(pStripes, pNew, nRowStep, byX);
}

namespace {

void MergeRunsByX(DataMatrixStripeList* pStripes, const DataMatrixStripeList* pNew, int32_t nRowStep, int64_t* byX)
{
    const int32_t nOld = pStripes->count;
    // Only the stripes whose x lies less than `reach` from a run's can take
    // it or be near it. A stripe keeps its x until a run joins it; once
    // joined it has not ended and is matched, so no later run changes it.
    const int32_t reach = 3 * nRowStep;
    SortKeys(byX, nOld);
    // The runs come left to right: the first stripe near a run is looked
    // for from the previous run's.
    const int64_t* k0 = byX;
    int64_t lastFrom = INT64_MIN;
    for (int32_t r = 0; r < pNew->count; ++r) {
        const DataMatrixStripe& run = pNew->items[r];
        const int64_t from =
            static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(run.x) - reach + 1) << 32);
        if (from < lastFrom)
            k0 = std::lower_bound(byX, byX + nOld, from);
        else
            while (k0 != byX + nOld && *k0 < from)
                ++k0;
        lastFrom = from;
        // Offered in list order, every unmatched stripe near the run is no
        // longer ended and the first of them takes it: the one of least index.
        int32_t first = nOld;
        for (const int64_t* k = k0; k != byX + nOld; ++k) {
            if ((*k >> 32) >= static_cast<int64_t>(run.x) + reach)
                break;
            const int32_t t = static_cast<int32_t>(*k & 0xffffffff);
            DataMatrixStripe& s = pStripes->items[t];
            if (!s.matched && RunIsNear(s, run, nRowStep)) {
                s.ended = 0;
                first = std::min(first, t);
            }
        }
        bool bJoined = false;
        if (first < nOld)
            OfferRun(pStripes->items[first], run, nRowStep, &bJoined);
        else if (pStripes->count < pStripes->capacity)
            pStripes->items[pStripes->count++] = NewStripe(run.x, run.width, run.firstY);
    }
}

}  // namespace

void PruneDataMatrixStripes(DataMatrixStripeList* pStripes, int32_t nLimit)
{
    DataMatrixStripe* items = pStripes->items;
    int32_t out = 0;
    for (int32_t i = 0; i < pStripes->count; ++i) {
        // Changed in place: a stripe dropped after a change is not kept.
        DataMatrixStripe& s = items[i];
        if (!s.matched) {
            if (s.rows < 6)
                continue;
            if (s.missed == 0)
                s.slope = static_cast<double>((s.x - s.firstX) / s.rows);
            if (s.missed >= nLimit)
                continue;
            s.x += static_cast<int32_t>(s.slope);
            s.missed = static_cast<uint8_t>(s.missed + 1);
        }
        if (out != i)
            items[out] = s;
        ++out;
    }
    pStripes->count = out;
}

void SortStripesByLeftEdge(DataMatrixStripeList* pStripes, int32_t nNew, DataMatrixStripe* pScratch)
{
    DataMatrixStripe* items = pStripes->items;
    const int32_t n = pStripes->count;
    // The last nNew stripes, made from this row's runs, lie in the order of
    // their runs, leftX ascending: they are merged in as one sorted run
    // instead of each being shifted past every stripe right of it.
    int32_t head = n;
    if (pScratch && nNew > 0 && nNew <= n) {
        head = n - nNew;
        for (int32_t i = head + 1; i < n && head < n; ++i)
            if (items[i - 1].leftX > items[i].leftX)
                head = n;
    }
    // Insertion sort: stable, and nearly linear on a list sorted one row ago.
    for (int32_t i = 1; i < head; ++i) {
        if (items[i - 1].leftX <= items[i].leftX)
            continue;
        const DataMatrixStripe s = items[i];
        int32_t j = i;
        while (j > 0 && items[j - 1].leftX > s.leftX) {
            items[j] = items[j - 1];
            --j;
        }
        items[j] = s;
    }
    if (head == n)
        return;
    // Merged from the back; on equal leftX the new stripe stays behind, as
    // the insertion sort would keep it.
    std::memcpy(pScratch, items + head, sizeof(DataMatrixStripe) * static_cast<size_t>(nNew));
    int32_t i = head - 1, j = nNew - 1, out = n - 1;
    while (j >= 0 && i >= 0) {
        if (items[i].leftX > pScratch[j].leftX)
            items[out--] = items[i--];
        else
            items[out--] = pScratch[j--];
    }
    while (j >= 0)
        items[out--] = pScratch[j--];
}

// ---------------------------------------------------------------------------
// Refusing L's that cannot be symbols

namespace {

// A timing edge of N modules (8 at least, the short side of the smallest
// rectangle) shows N / 2 dark runs on a line inside its row; one run fewer
// than the fewest leaves room for a light module closed by ink or a run
// cut off at the end of the line.
constexpr int32_t kTimingRuns = 3;
// The strip along an open side whose light modules ink spread has closed:
// a timing edge is half dark before any spread, and so are the data rows
// the strip reaches; the limit lies well below half, so that a symbol
// whose strip is thinned by wear still passes.
constexpr int32_t kDarkStripPercent = 30;
// Lines are looked at from the open side inward over a quarter of the arm
// across it, at most this many pixels: the timing row is an eighth of that
// arm at most, and the arm's walk may end a little short of or beyond it.
constexpr int32_t kStripReach = 30;
// An arm shorter than this may be a symbol's arm only partly found (on
// ragged or spread ink, which the grey page reads again); such an L passes
// when its inside is as dark as a symbol's.
constexpr double kShortArm = 16.0;
constexpr double kSymbolInterior = 0.3;

// Dark runs and dark pixels on the line from (px, py) to (qx, qy), ends
// included, each point taken at its nearest pixel, and the number of
// pixels looked at; the count stops early once nStopRuns runs are seen.
// The line is stepped in fixed point (16 fraction bits): every L of a text
// page is looked at, many of them over dozens of lines.
void CountLineRuns(const ImageBuffer* pImage, double px, double py, double qx, double qy, int32_t nStopRuns,
                   int32_t* pnRuns, int32_t* pnDark, int32_t* pnPixels)
{
    constexpr double kOne = 65536.0;
    // The nearest fixed-point value, without a library call.
    const auto fixed = [](double v) {
        const double t = v * kOne + 0.5;
        const int64_t i = static_cast<int64_t>(t);
        return static_cast<double>(i) > t ? i - 1 : i;
    };
    const int32_t n = static_cast<int32_t>(std::max(std::fabs(qx - px), std::fabs(qy - py)));
    const int64_t stepX = n ? fixed((qx - px) / n) : 0;
    const int64_t stepY = n ? fixed((qy - py) / n) : 0;
    int64_t fx = fixed(px) + 32768, fy = fixed(py) + 32768;
    const auto inside = [pImage](int64_t x, int64_t y) {
        return x >= 0 && y >= 0 && (x >> 16) < pImage->width && (y >> 16) < pImage->height;
    };
    // Both ends inside keep every point between them inside.
    const bool bInside = inside(fx, fy) && inside(fx + n * stepX, fy + n * stepY);
    const uint8_t* pixels = pImage->pixels;
    const size_t stride = static_cast<size_t>(pImage->stride);
    int32_t runs = 0, dark = 0;
    uint32_t previous = 0;
    // The same steps twice: a line with both ends inside (nearly every one)
    // looks at its pixels without testing each point.
    if (bInside) {
        for (int32_t i = 0; i <= n; ++i, fx += stepX, fy += stepY) {
            const uint32_t d = pixels[static_cast<size_t>(fy >> 16) * stride + static_cast<size_t>(fx >> 16)] != 0;
            dark += static_cast<int32_t>(d);
            runs += static_cast<int32_t>(d & ~previous);
            previous = d;
            if (runs >= nStopRuns)
                break;
        }
    } else {
        for (int32_t i = 0; i <= n; ++i, fx += stepX, fy += stepY) {
            const uint32_t d = inside(fx, fy) &&
                               pixels[static_cast<size_t>(fy >> 16) * stride + static_cast<size_t>(fx >> 16)] != 0;
            dark += static_cast<int32_t>(d);
            runs += static_cast<int32_t>(d & ~previous);
            previous = d;
            if (runs >= nStopRuns)
                break;
        }
    }
    *pnRuns = runs;
    *pnDark = dark;
    *pnPixels = n + 1;
}

// Whether the open side P -> Q (P the end of an arm, Q the fourth corner)
// shows a timing edge or a dark strip, looking inward towards the L's
// corner A.
bool ShowsTimingSide(const ImageBuffer* pImage, StripePoint P, StripePoint Q, StripePoint A)
{
    const double across = Length(P, A);
    if (across <= 0.0)
        return true;
    const double ux = (A.x - P.x) / across, uy = (A.y - P.y) / across;
    const int32_t reach = std::min(static_cast<int32_t>(across / 4), kStripReach);
    int32_t dark = 0, pixels = 0;
    for (int32_t k = 0; k <= reach; ++k) {
        int32_t runs = 0, lineDark = 0, linePixels = 0;
        CountLineRuns(pImage, P.x + k * ux, P.y + k * uy, Q.x + k * ux, Q.y + k * uy, kTimingRuns, &runs,
                      &lineDark, &linePixels);
        if (runs >= kTimingRuns)
            return true;
        dark += 100 * lineDark / linePixels;
        pixels += 100;
        // The dark share only grows: once it reaches the strip's limit over
        // every line, the side passes whatever the other lines show.
        if (dark >= kDarkStripPercent * (reach + 1))
            return true;
    }
    return dark >= kDarkStripPercent * (pixels / 100);
}

// The dark share of the L's inside, away from its arms and open sides: a
// grid of 16 x 16 points over the middle three quarters.
double InteriorDarkShare(const ImageBuffer* pImage, StripePoint a, StripePoint b, StripePoint c)
{
    constexpr int kCells = 20, kFrom = 2, kTo = 18;
    int32_t dark = 0, count = 0;
    for (int i = kFrom; i < kTo; ++i)
        for (int j = kFrom; j < kTo; ++j, ++count) {
            const double s = (i + 0.5) / kCells, t = (j + 0.5) / kCells;
            // Inside the L's parallelogram, whose corners lie on the image:
            // no coordinate is negative, and adding a half rounds it.
            const int32_t x = static_cast<int32_t>(a.x + s * (b.x - a.x) + t * (c.x - a.x) + 0.5);
            const int32_t y = static_cast<int32_t>(a.y + s * (b.y - a.y) + t * (c.y - a.y) + 0.5);
            dark += IsInside(pImage, StripePoint{x, y}) && IsDark(pImage, x, y);
        }
    return static_cast<double>(dark) / count;
}

}  // namespace

bool CouldBeDataMatrix(const ImageBuffer* pImage, StripePoint a, StripePoint b, StripePoint c, StripePoint d)
{
    if (ShowsTimingSide(pImage, b, d, a) && ShowsTimingSide(pImage, c, d, a))
        return true;
    return std::min(Length(a, b), Length(a, c)) < kShortArm && InteriorDarkShare(pImage, a, b, c) >= kSymbolInterior;
}

// ---------------------------------------------------------------------------
// Locating

int LocateDataMatrix(ScanContext* pContext, DataMatrixStripeList* pStripes, BarcodeResultList* pResults)
{
    ImageBuffer* pImage = pContext->image;
    // Made for the first stripe that reaches the decoder, and reused.
    // Made for the first candidate that is decoded, then reused.
    EngineBuffer<DecoderResult> decoded;
    DecoderResult* pDecoded = nullptr;
    for (int32_t i = 0; i < pStripes->count; ++i) {
        if (pResults->count >= kMaxResults)
            break;
        DataMatrixStripe& s = pStripes->items[i];
        if (s.ended != 1 || s.matched != 0 || s.rows < 3 || (s.flags & STRIPE_FLAG_TRIED))
            continue;
        if ((s.flags & STRIPE_FLAG_NO_FINDER) && s.noFinderX == s.x && s.noFinderResults == pResults->count)
            continue;
        StripePoint a, b, c;
        if (!FindDataMatrixFinder(&s, pImage, &a, &b, &c)) {
            s.flags |= STRIPE_FLAG_NO_FINDER;
            s.noFinderX = s.x;
            s.noFinderResults = pResults->count;
            continue;
        }
        StripePoint d{b.x + c.x - a.x, b.y + c.y - a.y};
        if (!IsInside(pImage, a) || !IsInside(pImage, b) || !IsInside(pImage, c) || !IsInside(pImage, d))
            continue;
        DataMatrixFailedCandidates* pFailed = &StateOf(pContext)->failed;
        if (FailedBefore(pFailed, pResults->count, a, b, c)) {
            s.flags |= STRIPE_FLAG_TRIED;
            continue;
        }
        // An L that shows nothing of a symbol is tried no further, as a
        // candidate that does not read.
        if (!CouldBeDataMatrix(pImage, a, b, c, d)) {
            RememberFailed(pFailed, a, b, c);
            s.flags |= STRIPE_FLAG_TRIED;
            continue;
        }
        const StripePoint triedA = a, triedB = b, triedC = c;
        if (!pDecoded) {
            decoded = AllocEngineBuffer<DecoderResult>(1);
            pDecoded = decoded.get();
            if (!pDecoded)
                return 2;
            // The fields a Data Matrix reading may leave unwritten get the
            // values InitDecoderResult gives them, not what the allocation
            // held; the texts are emptied for each candidate below. (The
            // whole record is not cleared: it is made for every row that
            // has a candidate.)
            pDecoded->orientation = 2;
            pDecoded->codabarStart = pDecoded->codabarStop = 0;
            pDecoded->fnc1Position = 0;
            pDecoded->textCharset = 0;
            pDecoded->moduleWidth = 0.0;
            pDecoded->endOvershoot = 0;
            pDecoded->symbolFirst = pDecoded->symbolEnd = pDecoded->symbolRow = 0;
        }
        pDecoded->formatName[0] = '\0';
        pDecoded->text[0] = '\0';
        pDecoded->secondText[0] = '\0';
        const CornerQuad corners{{{static_cast<double>(b.x), static_cast<double>(b.y)},
                                  {static_cast<double>(d.x), static_cast<double>(d.y)},
                                  {static_cast<double>(a.x), static_cast<double>(a.y)},
                                  {static_cast<double>(c.x), static_cast<double>(c.y)}}};
        const ImageBuffer* pSample = SampledImage(pContext);
        if (!pSample) {
            RecordReader(ERRCAT_PASSED_UP, kPointDecoderFailed);
            return 1;
        }
        // An L that failed before on the same pixels fails again alike: it
        // is passed over as that failure, leaving its error value.
        void** ppBoxMemory = pContext->readState ? &pContext->readState->failures[SCAN_LOCATOR_DATAMATRIX] : nullptr;
        const uint32_t cornerTag = DataMatrixCornerTag(a, b, c);
        uint64_t boxKey = 0;
        const auto* pKept = ppBoxMemory ? static_cast<const DataMatrixBoxMemory*>(*ppBoxMemory) : nullptr;
        if (HasBoxFailureAt(pKept, cornerTag)) {
            boxKey = DataMatrixBoxKey(pSample, a, b, c, d);
            if (const DataMatrixBoxFailure* pFailure = FindBoxFailure(pKept, cornerTag, boxKey)) {
                g_nDecoderError = pFailure->error;
                RememberFailed(pFailed, a, b, c);
                s.flags |= STRIPE_FLAG_TRIED;
                continue;
            }
        }
        const DecoderImage image{pSample->pixels, pSample->width, pSample->height, 1, DECODER_FORMAT_BINARY};
        uint8_t bDecoded = 0;
        bool bSolidL = false, bBoxOnly = false;
        int rc = DecodeDataMatrix(&image, &corners, pDecoded, &bDecoded, &bSolidL, &bBoxOnly);
        if (rc == DM_NOT_DECODABLE && bSolidL)
            rc = DecodeOnGreyPage(pContext, pSample, &corners, pDecoded, &bDecoded, &a, &b, &c, &d);
        // A symbol that cannot be read, or whose sampling leaves the image,
        // is passed over; only a failure of the decoder itself ends the scan.
        if (rc != DM_OK && rc != DM_NOT_DECODABLE && rc != DM_LINE_OUTSIDE) {
            RecordReader(ERRCAT_PASSED_UP, kPointDecoderFailed);
            return 1;
        }
        if (rc == DM_OK && pDecoded->text[0] != '\0') {
            BarcodeResult* r = &pResults->items[pResults->count];
            std::memset(r, 0, sizeof(*r));
            r->box.x = (c.x + b.x) / 2;
            r->box.y = (c.y + b.y) / 2;
            r->box.width = static_cast<int32_t>(Length(b, d));
            r->box.height = static_cast<int32_t>(Length(b, a));
            r->angle = std::atan2(static_cast<double>(c.y - a.y), static_cast<double>(c.x - a.x)) * 180.0 / kPi;
            r->symbology = SymbologyFromName(pDecoded->formatName);
            std::memcpy(r->text, pDecoded->text, strnlen(pDecoded->text, sizeof(pDecoded->text) - 1));
            std::memcpy(r->secondText, pDecoded->secondText,
                        strnlen(pDecoded->secondText, sizeof(pDecoded->secondText) - 1));
            r->moduleWidth = pDecoded->moduleWidth;
            CopyTextForm(r, pDecoded);
            ++pResults->count;
            const int erc = EraseScannedSymbol(pContext, &r->box, r->angle);
            if (erc != 0) {
                    RecordReader(ERRCAT_STEP_FAILED, kPointEraseFailed);
                return erc;
            }
        } else {
            RememberFailed(pFailed, triedA, triedB, triedC);
            // Only a failure of the binary reading alone (no grey reading
            // followed: that reads the grey page) that looked at nothing
            // but the box is kept, for the passes still to come.
            if (ppBoxMemory && !pContext->readState->lastPass && rc != DM_OK && bBoxOnly && !bSolidL) {
                if (boxKey == 0)
                    boxKey = DataMatrixBoxKey(pSample, triedA, triedB, triedC, d);
                auto* pMemory = static_cast<DataMatrixBoxMemory*>(*ppBoxMemory);
                RememberBoxFailure(&pMemory, cornerTag, boxKey, g_nDecoderError);
                *ppBoxMemory = pMemory;
            }
        }
        s.flags |= STRIPE_FLAG_TRIED;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The finder

namespace {

// What a walk along the line S -> Q works out from the line alone, made once
// and shared by every walk along the same line (the two side arms of one
// candidate run parallel) and by every probe of a walk.
//
// The two probe directions square to the line are each scaled so that a
// step moves one pixel along its main axis (a probe near a diagonal then
// meets a new pixel at every step, and its offsets count pixels as they do
// on an upright edge); a probe's points are kept as whole-pixel offsets.
struct EdgeLine {
    int32_t dx = 0, dy = 0;
    double len = 0.0;
    double phi = 0.0;
    int32_t m = 0;   // steps of about five pixels
    // Offsets of the probe points d = 0 .. kProbeReach, towards phi minus
    // ([0]) and plus ([1]) a quarter turn.
    int32_t probeX[2][kProbeReach + 1] = {};
    int32_t probeY[2][kProbeReach + 1] = {};
    // The unit step back along the line, worked out when a walk first
    // steps back.
    bool bBack = false;
    double cb = 0.0, sb = 0.0;
    // The reach of an arm's side walks along this line: a quarter turn
    // clockwise and 4.5 times the line's length, worked out when a side
    // walk first needs it.
    bool bSide = false;
    int32_t sideX = 0, sideY = 0;

    EdgeLine() = default;
    EdgeLine(int32_t nDx, int32_t nDy) : dx(nDx), dy(nDy)
    {
        len = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
        phi = std::atan2(static_cast<double>(dy), static_cast<double>(dx));
        m = static_cast<int32_t>(len / 5.0);
        if (m > 0)
            SetProbes(phi);
    }

    explicit EdgeLine(double dAngle) { SetProbes(dAngle); }

    void SetProbes(double dAngle)
    {
        SetProbe(dAngle - kQuarterTurn, probeX[0], probeY[0]);
        SetProbe(dAngle + kQuarterTurn, probeX[1], probeY[1]);
    }

    static void SetProbe(double a, int32_t* pX, int32_t* pY)
    {
        const double axis = std::max(std::abs(std::cos(a)), std::abs(std::sin(a)));
        const double ca = std::cos(a) / axis, sa = std::sin(a) / axis;
        for (int32_t d = 0; d <= kProbeReach; ++d) {
            pX[d] = static_cast<int32_t>(d * ca + 0.5);
            pY[d] = static_cast<int32_t>(d * sa + 0.5);
        }
    }

    void SetSide()
    {
        if (bSide)
            return;
        const double theta = phi + kQuarterTurn;
        sideX = static_cast<int32_t>(std::cos(theta) * 4.5 * len);
        sideY = static_cast<int32_t>(std::sin(theta) * 4.5 * len);
        bSide = true;
    }

    void SetBack()
    {
        if (bBack)
            return;
        const double back = phi + kPi;
        cb = std::cos(back);
        sb = std::sin(back);
        bBack = true;
    }
};

// Looks across the line from P for the first pixel of the other colour
// within kProbeReach pixels: towards the dark side from a light point, away
// from it from a dark one. Its offset is signed towards the dark side;
// *pInside gets the edge's last pixel on the dark side. Made inside every
// step of a walk: the walks of a text page probe a few million times.
[[gnu::always_inline]] inline bool ProbeAcross(const ImageBuffer* pImage, StripePoint P, const EdgeLine& line,
                                               int nSense, StripePoint* pFound, int32_t* pnOffset,
                                               StripePoint* pInside)
{
    const int32_t W = pImage->width, H = pImage->height;
    if (P.x < 0 || P.x >= W || P.y < 0 || P.y >= H)
        return false;
    const bool bDarkStart = IsDark(pImage, P.x, P.y);
    const int side = (nSense == 0) != bDarkStart ? 1 : 0;
    const int32_t* ox = line.probeX[side];
    const int32_t* oy = line.probeY[side];
    // A probe point lies at most d pixels from P on either axis, so from a
    // point that far inside the image no probe point leaves it.
    int32_t d = 1;
    if (P.x >= kProbeReach && P.x < W - kProbeReach && P.y >= kProbeReach && P.y < H - kProbeReach) {
        const uint8_t* center = pImage->pixels + static_cast<size_t>(P.y) * pImage->stride + P.x;
        const ptrdiff_t stride = static_cast<ptrdiff_t>(pImage->stride);
        while (d <= kProbeReach && (center[oy[d] * stride + ox[d]] != 0) == bDarkStart)
            ++d;
        if (d > kProbeReach)
            return false;
    }
    for (; d <= kProbeReach; ++d) {
        const StripePoint q{P.x + ox[d], P.y + oy[d]};
        if (q.x < 0 || q.x >= W || q.y < 0 || q.y >= H)
            return false;
        if (IsDark(pImage, q.x, q.y) != bDarkStart) {
            *pFound = q;
            *pInside = bDarkStart ? StripePoint{P.x + ox[d - 1], P.y + oy[d - 1]} : q;
            *pnOffset = bDarkStart ? 1 - d : d - 1;
            return true;
        }
    }
    return false;
}

// The line S -> Q for a walk. Lines recur from stripe to stripe (strokes of
// text are a few dozen pixels high and nearly upright, and the side lines of
// an arm follow from the arm), so the latest ones are kept by their dx and
// dy and not worked out again. A page's text makes a few hundred of them.
EdgeLine& LineFor(int32_t dx, int32_t dy)
{
    enum { kLineBits = 10, kLines = 1 << kLineBits };
    struct Kept {
        bool bSet = false;
        EdgeLine line;
    };
    thread_local Kept kept[kLines];
    const uint32_t hash = static_cast<uint32_t>(dx) * 0x9E3779B1u ^ static_cast<uint32_t>(dy) * 0x85EBCA77u;
    Kept& k = kept[(hash ^ (hash >> 15)) >> (32 - kLineBits)];
    if (!k.bSet || k.line.dx != dx || k.line.dy != dy) {
        k.line = EdgeLine(dx, dy);
        k.bSet = true;
    }
    return k.line;
}

// FollowEdge along a line worked out before. With bWhole the caller asks
// only whether every step counts: the walk ends at the first step that
// cannot, returning 0 without looking for the edge's end.
int WalkEdge(const ImageBuffer* pImage, StripePoint S, EdgeLine& line, StripePoint* pEnd, int nSense,
             int32_t nGaps, bool bWhole)
{
    const int32_t dx = line.dx, dy = line.dy, m = line.m;
    *pEnd = S;
    if (m <= 0)
        return 0;
    // The latest edge found, as the pixel of the other colour that a probe
    // met (it steers the walk) and as the edge's pixel on the dark side.
    StripePoint found = S, inside = S;
    int32_t correction = 0, previous = 0, counted = 0;
    StripePoint failed{0, 0};
    bool bFailed = false;
    int32_t bridging = 0;   // failed steps passed over since the last found one
    // The walk is steered across its main direction: in x along a line that
    // runs more down than across, in y along one that runs more across, so
    // that it stays on an edge a few degrees off the line it was aimed at.
    const bool bAcross = std::abs(dx) > std::abs(dy);
    for (int32_t i = 1; i <= m; ++i) {
        const StripePoint nominal{S.x + (i * dx) / m + (bAcross ? 0 : correction),
                                  S.y + (i * dy) / m + (bAcross ? correction : 0)};
        bool bOk = false;
        const StripePoint foundBefore = found, insideBefore = inside;
        const int32_t correctionBefore = correction, previousBefore = previous;
        if (nominal.x >= 0) {
            StripePoint f, e;
            int32_t offset = 0;
            if (ProbeAcross(pImage, nominal, line, nSense, &f, &offset, &e)) {
                found = f;
                inside = e;
                bOk = i == 1 || std::abs(offset - previous) <= kOffsetJump;
                previous = offset;
            }
            correction += bAcross ? found.y - nominal.y : found.x - nominal.x;
        }
        if (!bOk && nGaps > 0 && i < m) {
            // A dent of the edge is passed over as if the step had not
            // been made; it counts once a later step finds the edge again.
            --nGaps;
            ++bridging;
            found = foundBefore;
            inside = insideBefore;
            correction = correctionBefore;
            previous = previousBefore;
            continue;
        }
        if (!bOk) {
            if (bWhole)
                return 0;
            failed = nominal;
            bFailed = true;
            break;
        }
        counted += 1 + bridging;
        bridging = 0;
        *pEnd = inside;
    }
    // Where the walk failed, step back towards the start for the edge's end.
    const double bound = (line.len / m) * 1.2;
    if (bFailed && bound > 1.0) {
        line.SetBack();
        for (int32_t k = 1;; ++k) {
            const StripePoint p{failed.x + static_cast<int32_t>(k * line.cb + 0.5),
                                failed.y + static_cast<int32_t>(k * line.sb + 0.5)};
            bool bCounts = false;
            StripePoint f, e;
            int32_t offset = 0;
            if (p.x >= 0 && ProbeAcross(pImage, p, line, nSense, &f, &offset, &e)) {
                inside = e;
                bCounts = std::abs(offset - previous) <= kOffsetJump;
                previous = offset;
            }
            *pEnd = inside;
            if (bCounts || !(k + 1 < bound))
                break;
        }
    }
    return (counted * 100) / m;
}

// The walks of one arm A -> B of a candidate L, each made when a test first
// needs it and then shared by every test of the same arm (the finder tries
// an arm again with shorter minimum lengths and as a rectangle's short side).
struct ArmWalks {
    StripePoint A, B;
    int32_t nGaps;
    double len;
    int8_t along;    // -1 not walked; 1 the edge A -> B was followed all the way, else 0
    bool bSides;     // e1 and e2 walked
    bool bShares;    // the dark shares of both side edges worked out
    StripePoint e0, e1, e2;
    double share1, share2;

    // Left unset until an arm is put in (a search keeps room for several).
    ArmWalks() = default;
    ArmWalks(StripePoint a, StripePoint b, int32_t gaps, double dLen)
        : A(a), B(b), nGaps(gaps), len(dLen), along(-1), bSides(false), bShares(false), e0(a), e1(a),
          e2(b), share1(0.0), share2(0.0)
    {
    }

    bool Along(const ImageBuffer* pImage)
    {
        if (along < 0) {
            along = WalkEdge(pImage, A, LineFor(B.x - A.x, B.y - A.y), &e0, 0, nGaps, true) == 100 ? 1 : 0;
        }
        return along == 1;
    }

    // The edges square to the arm from both ends, a quarter turn clockwise
    // and as far as 4.5 times the arm.
    void Sides(const ImageBuffer* pImage)
    {
        if (bSides)
            return;
        EdgeLine& arm = LineFor(B.x - A.x, B.y - A.y);
        arm.SetSide();
        EdgeLine& line = LineFor(arm.sideX, arm.sideY);
        WalkEdge(pImage, A, line, &e1, 1, nGaps, false);
        WalkEdge(pImage, B, line, &e2, 0, nGaps, false);
        bSides = true;
    }

    void Shares(const ImageBuffer* pImage)
    {
        if (bShares)
            return;
        share2 = DarkShare(pImage, B, e2);
        share1 = DarkShare(pImage, A, e1);
        bShares = true;
    }
};

bool TestArm(ArmWalks& w, const ImageBuffer* pImage, StripePoint* pA, StripePoint* pB, StripePoint* pC,
             int32_t nMinArm, bool bShortSide)
{
    // With bShortSide the arm along the stripe is the short solid side of a
    // rectangular symbol, accepted only when the solid arm found beside it
    // is long enough.
    const double len = w.len;
    const bool bShort = bShortSide && static_cast<int32_t>(len) < nMinArm;
    if (static_cast<int32_t>(len) < (bShort ? kMinShortSide : nMinArm))
        return false;
    if (!w.Along(pImage))
        return false;
    w.Sides(pImage);
    const StripePoint A = w.A, B = w.B, e0 = w.e0, e1 = w.e1, e2 = w.e2;
    const double len2 = Length(A, e1), len3 = Length(B, e2);
    // The arms' ratio compares their spans in pixels, end pixel included, so
    // that the 4 : 1 arms of an 8 x 32 symbol pass whichever arm runs along
    // the stripe.
    const double span = len + 1.0, span2 = len2 + 1.0, span3 = len3 + 1.0;
    // The arm at A runs on solid, the one at B along the timing pattern (or
    // the other way round); both solid only in a symbol too small to tell.
    const bool bFirst = span / span2 > 0.2 && span / span2 < 4.05 && (len3 < 0.25 * len2 || len2 < kSolidArmLimit) &&
                        !(bShort && static_cast<int32_t>(len2) < nMinArm);
    const bool bSecond = span / span3 > 0.2 && span / span3 < 4.05 &&
                         (len2 < 0.25 * len3 || len3 < kSolidArmLimit) && !(bShort && static_cast<int32_t>(len3) < nMinArm);
    // Where both fit (arms too short to tell by length), the edge of the
    // timing pattern can be followed as far as the solid one: the solid arm
    // is the one dark along its whole edge.
    if (bFirst && bSecond) {
        w.Shares(pImage);
        if (w.share2 > w.share1 + kSolidMargin) {
            *pA = e0;
            *pB = e2;
            *pC = A;
            return true;
        }
    }
    if (bFirst) {
        *pA = A;
        *pB = e0;
        *pC = e1;
        return true;
    }
    if (bSecond) {
        *pA = e0;
        *pB = e2;
        *pC = A;
        return true;
    }
    return false;
}

}  // namespace

bool ProbeEdge(const ImageBuffer* pImage, StripePoint P, double dAngle, StripePoint* pFound,
               int32_t* pnOffset, int nSense, StripePoint* pInside)
{
    StripePoint inside;
    const bool bFound = ProbeAcross(pImage, P, EdgeLine(dAngle), nSense, pFound, pnOffset, &inside);
    if (bFound && pInside)
        *pInside = inside;
    return bFound;
}

int FollowEdge(const ImageBuffer* pImage, StripePoint S, StripePoint Q, StripePoint* pEnd, int nSense,
               int32_t nGaps)
{
    return WalkEdge(pImage, S, LineFor(Q.x - S.x, Q.y - S.y), pEnd, nSense, nGaps, false);
}

bool TestFinderArms(StripePoint A, StripePoint B, const ImageBuffer* pImage, StripePoint* pA,
                    StripePoint* pB, StripePoint* pC, int32_t nMinArm, bool bShortSide, int32_t nGaps)
{
    ArmWalks w(A, B, nGaps, Length(A, B));
    return TestArm(w, pImage, pA, pB, pC, nMinArm, bShortSide);
}

namespace {

// One walk along a stripe's edge and what each mode takes from it: the
// last pixel found, and the leftmost with the topmost or the lowest of equal
// x preferred. The modes differ only in what they keep, so one walk serves
// them all.
struct StripeWalk {
    StripePoint last, topmost, lowest;
};

// The first dark pixel of row[lo .. hi] (at most five pixels), or a value
// above hi. Where eight bytes from lo lie inside the row, they are read as
// one word and the five from lo looked at: a dark pixel found beyond hi
// counts as none.
inline int32_t FirstDarkIn(const uint8_t* row, int32_t lo, int32_t hi, int32_t nStride)
{
    if (lo + 8 <= nStride) {
        const uint64_t window = LoadPixelWord(row + lo) & 0xFFFFFFFFFFull;
        return window ? lo + (std::countr_zero(window) >> 3) : hi + 1;
    }
    int32_t x = lo;
    while (x <= hi && row[x] == 0)
        ++x;
    return x;
}

// The rows are visited in the walk's direction, so a pixel found at the x
// kept so far lies above it going up and below it going down: on equal x
// the leftmost-topmost point moves to it only going up, the leftmost-lowest
// only going down. (On the start row itself the point found at the kept x
// is the start point.)
template <int nDirection>
StripeWalk WalkStripeTowards(StripePoint point, const ImageBuffer* pImage)
{
    const int32_t W = pImage->width, H = pImage->height, stride = pImage->stride;
    int32_t tx = point.x;
    StripeWalk walk{point, point, point};
    for (int32_t k = 0; k < 3; ++k) {
        const int32_t y = point.y + nDirection * k;
        if (y < 0 || y >= H)
            continue;
        const uint8_t* row = pImage->pixels + static_cast<size_t>(y) * stride;
        const int32_t lo = tx - 2 > 0 ? tx - 2 : 0, hi = tx + 2 < W - 1 ? tx + 2 : W - 1;
        const int32_t x = FirstDarkIn(row, lo, hi, stride);
        if (x > hi)
            continue;
        tx = x;
        walk.last = StripePoint{x, y};
        if (nDirection == WALK_UP ? x <= walk.topmost.x : x < walk.topmost.x)
            walk.topmost = walk.last;
        if (nDirection == WALK_UP ? x < walk.lowest.x : x <= walk.lowest.x)
            walk.lowest = walk.last;
    }
    return walk;
}

StripeWalk WalkStripe(StripePoint point, const ImageBuffer* pImage, int nDirection)
{
    return nDirection == WALK_UP ? WalkStripeTowards<WALK_UP>(point, pImage)
                                 : WalkStripeTowards<WALK_DOWN>(point, pImage);
}

// The walks of one measurement: the points it starts from often coincide
// (on a straight stroke the top run is the leftmost one), so each walk is
// made once.
struct StripeWalks {
    enum { kRoom = 6 };
    const ImageBuffer* pImage;
    int32_t count = 0;
    StripePoint from[kRoom];
    int direction[kRoom];
    StripeWalk walks[kRoom];

    explicit StripeWalks(const ImageBuffer* pImg) : pImage(pImg) {}

    const StripeWalk& Get(StripePoint point, int nDirection)
    {
        for (int32_t i = 0; i < count; ++i)
            if (direction[i] == nDirection && SamePoint(from[i], point))
                return walks[i];
        from[count] = point;
        direction[count] = nDirection;
        walks[count] = WalkStripe(point, pImage, nDirection);
        return walks[count++];
    }
};

}  // namespace

StripePoint WalkStripeEdge(StripePoint point, const ImageBuffer* pImage, int nDirection, int nMode)
{
    const StripeWalk walk = WalkStripe(point, pImage, nDirection);
    return nMode == WALK_LAST_FOUND ? walk.last : nMode == WALK_LEFTMOST_TOPMOST ? walk.topmost : walk.lowest;
}

namespace {

// The stripe's top and bottom, measured into m: firstX, firstY, x, rows and
// the bottom run's width.
void MeasureStripeEnds(const DataMatrixStripe* pStripe, StripeWalks& walks, DataMatrixStripe* m)
{
    const ImageBuffer* pImage = walks.pImage;
    const StripePoint T = walks.Get({pStripe->firstX, pStripe->firstY}, WALK_UP).last;
    const StripePoint Bt = walks.Get({pStripe->x, pStripe->firstY + pStripe->rows - 1}, WALK_DOWN).last;
    m->firstX = T.x;
    m->firstY = T.y;
    m->x = Bt.x;
    m->rows = Bt.y - T.y + 1;
    int32_t w = 0;
    if (Bt.y >= 0 && Bt.y < pImage->height && Bt.x >= 0) {
        const uint8_t* row = pImage->pixels + static_cast<size_t>(Bt.y) * pImage->stride;
        while (Bt.x + w < pImage->width && row[Bt.x + w] != 0)
            ++w;
    }
    m->width = w;
}

// The stripe's left edge, measured into m: leftX, leftYFirst, leftYLast.
void MeasureStripeLeft(const DataMatrixStripe* pStripe, StripeWalks& walks, DataMatrixStripe* m)
{
    const StripePoint first{pStripe->leftX, pStripe->leftYFirst}, last{pStripe->leftX, pStripe->leftYLast};
    const StripePoint U2 = walks.Get(last, WALK_UP).lowest;
    const StripePoint D2 = walks.Get(last, WALK_DOWN).lowest;
    StripePoint left;
    if (D2.x > U2.x) {
        left = U2;
    } else {
        // The leftmost point near the first row of the leftmost run, by
        // the walks up and down from it.
        const StripePoint U1 = walks.Get(first, WALK_UP).topmost;
        const StripePoint D1 = walks.Get(first, WALK_DOWN).topmost;
        left = U1.x <= D1.x ? U1 : D1;
        m->leftYLast = D2.y;
    }
    m->leftX = left.x;
    m->leftYFirst = left.y;
}

// The largest squared distance from p to a point of the box.
int64_t FarthestInBox2(StripePoint p, int32_t x0, int32_t x1, int32_t y0, int32_t y1)
{
    const int64_t dx = std::max(std::abs(static_cast<int64_t>(p.x) - x0), std::abs(static_cast<int64_t>(p.x) - x1));
    const int64_t dy = std::max(std::abs(static_cast<int64_t>(p.y) - y0), std::abs(static_cast<int64_t>(p.y) - y1));
    return dx * dx + dy * dy;
}

// Whether an arm to or from the stripe's measured left point can be
// nMinArm pixels long, seen from the measured top T, bottom Bt and bottom
// run width alone. A walk along the stripe's edge ends at most two rows
// from where it starts and, moving at most two pixels a row, at most six
// pixels left of it; the leftmost point the measurement takes lies no
// further right than the stripe's leftX. So every left point (and the
// measured leftYLast) lies in the box of x leftX - 6 .. leftX and y two
// rows beyond the rows leftX was seen at, and an arm is no longer than its
// other end's farthest distance from that box.
bool LeftArmsMayReach(const DataMatrixStripe* pStripe, const DataMatrixStripe& m, int32_t nMinArm)
{
    const int32_t x0 = pStripe->leftX - 6, x1 = pStripe->leftX;
    const int32_t y0 = std::min(pStripe->leftYFirst, pStripe->leftYLast) - 2;
    const int32_t y1 = std::max(pStripe->leftYFirst, pStripe->leftYLast) + 2;
    const StripePoint T{m.firstX, m.firstY};
    const StripePoint Bt{m.x, m.firstY + m.rows - 1};
    const StripePoint BtRight{Bt.x + m.width - 1, Bt.y};
    // (int)|arm| < nMinArm exactly when |arm|^2 < nMinArm^2 (whole points).
    const int64_t limit = static_cast<int64_t>(nMinArm) * nMinArm;
    return FarthestInBox2(T, x0, x1, y0, y1) >= limit || FarthestInBox2(Bt, x0, x1, y0, y1) >= limit ||
           FarthestInBox2(BtRight, x0, x1, y0, y1) >= limit;
}

}  // namespace

DataMatrixStripe MeasureStripe(const DataMatrixStripe* pStripe, const ImageBuffer* pImage)
{
    DataMatrixStripe m = *pStripe;
    StripeWalks walks(pImage);
    MeasureStripeEnds(pStripe, walks, &m);
    MeasureStripeLeft(pStripe, walks, &m);
    return m;
}

namespace {

// The first pixel of the wide dark run (a solid arm, at least a quarter of
// the stripe's height and a short side long) up to kBumpRows rows above the
// stripe's measured bottom, when the bottom run itself is narrower; the
// bottom point when there is none.
StripePoint CornerAboveBump(const DataMatrixStripe& m, const ImageBuffer* pImage)
{
    const StripePoint Bt{m.x, m.firstY + m.rows - 1};
    const int32_t wide = std::max(kMinShortSide, m.rows / 4);
    if (m.width >= wide)
        return Bt;
    const int32_t W = pImage->width;
    for (int32_t y = Bt.y - 1; y >= Bt.y - kBumpRows && y > m.firstY; --y) {
        const uint8_t* row = pImage->pixels + static_cast<size_t>(y) * pImage->stride;
        int32_t x = -1;
        for (int32_t dx = 0; dx <= kOffsetJump && x < 0; ++dx) {
            if (Bt.x - dx >= 0 && row[Bt.x - dx] != 0)
                x = Bt.x - dx;
            else if (Bt.x + dx < W && row[Bt.x + dx] != 0)
                x = Bt.x + dx;
        }
        if (x < 0)
            continue;
        while (x > 0 && row[x - 1] != 0)
            --x;
        // Only whether the run is wide enough matters, not its length.
        int32_t w = 0;
        while (w < wide && x + w < W && row[x + w] != 0)
            ++w;
        if (w >= wide)
            return StripePoint{x, y};
    }
    return Bt;
}

// The arms one finder search has walked, each shared by all its tests.
struct FinderArms {
    enum { kRoom = 6 };
    int32_t count = 0;
    ArmWalks items[kRoom];

    ArmWalks& For(StripePoint A, StripePoint B, int32_t nGaps, double dLen = -1.0)
    {
        for (int32_t i = 0; i < count; ++i) {
            ArmWalks& w = items[i];
            if (SamePoint(w.A, A) && SamePoint(w.B, B) && w.nGaps == nGaps)
                return w;
        }
        ArmWalks& w = items[count < kRoom ? count++ : kRoom - 1];
        w = ArmWalks(A, B, nGaps, dLen < 0.0 ? Length(A, B) : dLen);
        return w;
    }
};

}  // namespace

bool FindDataMatrixFinder(const DataMatrixStripe* pStripe, const ImageBuffer* pImage, StripePoint* pA,
                          StripePoint* pB, StripePoint* pC)
{
    // The stripe measured as MeasureStripe does; its left edge only where an
    // arm to it can reach the shortest length tried: a shorter arm is tried
    // by no test below.
    DataMatrixStripe m = *pStripe;
    StripeWalks stripeWalks(pImage);
    MeasureStripeEnds(pStripe, stripeWalks, &m);
    const bool bLeftArms = LeftArmsMayReach(pStripe, m, DM_MIN_SHORT_ARM);
    if (bLeftArms)
        MeasureStripeLeft(pStripe, stripeWalks, &m);
    const StripePoint T{m.firstX, m.firstY};
    const StripePoint Bt{m.x, m.firstY + m.rows - 1};
    // The three arms tried: along the stripe from its bottom to its top; from
    // the bottom to the leftmost point, or, when that points left more than
    // up (down and to the left at less than 45 degrees from the row, the
    // diagonal included), from the bottom run's right end to the leftmost
    // point's last row; from the leftmost point up to the top, or from the
    // leftmost point's last row when the top lies above the first.
    StripePoint arms[3][2] = {{Bt, T}, {Bt, {m.leftX, m.leftYFirst}}, {{m.leftX, m.leftYFirst}, T}};
    const int32_t leftDx = m.leftX - Bt.x, leftDy = m.leftYFirst - Bt.y;
    if (leftDx < 0 && leftDy < 0 && -leftDy <= -leftDx) {
        arms[1][0] = StripePoint{Bt.x + m.width - 1, Bt.y};
        arms[1][1] = StripePoint{m.leftX, m.leftYLast};
    }
    if (T.y < m.leftYFirst)
        arms[2][0] = StripePoint{m.leftX, m.leftYLast};
    // The arms' lengths, worked out once: an arm shorter than the test's
    // minimum fails it before any walk. The arms to a left edge left
    // unmeasured count as none long: no test tries them.
    double armLen[3] = {Length(arms[0][0], arms[0][1]), 0.0, 0.0};
    if (bLeftArms)
        for (int32_t i = 1; i < 3; ++i)
            armLen[i] = Length(arms[i][0], arms[i][1]);
    FinderArms walks;
    for (int32_t i = 0; i < 3; ++i)
        if (static_cast<int32_t>(armLen[i]) >= DM_MIN_ARM &&
            TestArm(walks.For(arms[i][0], arms[i][1], 0, armLen[i]), pImage, pA, pB, pC, DM_MIN_ARM, false))
            return true;
    // A small symbol's arms are shorter: looked for only on a stripe lower
    // than a full-length arm (not on the bars of linear symbols) and when no
    // full-length arm was found, so that a piece of a larger finder never
    // wins over it. The arm along the stripe is a pixel shorter than the
    // stripe's rows: a stripe of 50 rows holds an arm of 49 pixels.
    if (m.rows <= DM_MIN_ARM)
        for (int32_t i = 0; i < 3; ++i)
            if (static_cast<int32_t>(armLen[i]) < DM_MIN_ARM && static_cast<int32_t>(armLen[i]) >= DM_MIN_SHORT_ARM &&
                TestArm(walks.For(arms[i][0], arms[i][1], 0, armLen[i]), pImage, pA, pB, pC, DM_MIN_SHORT_ARM,
                        false))
                return true;
    // Then the stripe as the short side of a rectangular symbol turned by
    // half a turn, whose only upright L has its short arm along the stripe.
    ArmWalks& along = walks.For(Bt, T, 0);
    if (TestArm(along, pImage, pA, pB, pC, DM_MIN_ARM, true))
        return true;
    // The same for the smallest rectangles (8 x 18 of 2-pixel modules),
    // whose long solid side is shorter than a full-length arm too.
    if (m.rows <= DM_MIN_ARM && TestArm(along, pImage, pA, pB, pC, DM_MIN_SHORT_ARM, true))
        return true;
    // Then a stripe of a full arm's height with ragged edges (ink spread,
    // blur and a threshold near the paper's grey): the arms are followed
    // over a dent or two.
    if (m.rows >= DM_MIN_ARM &&
        TestArm(walks.For(Bt, T, kRaggedGaps), pImage, pA, pB, pC, DM_MIN_ARM, false))
        return true;
    // Last, the stripe's bottom run may be a bump of spread ink below the
    // bottom arm, off the L's corner: the arms are tried from the wide run
    // of the arm just above it. Only an L with both arms long is taken so:
    // among the modules of a smaller symbol a wide run above a narrow one
    // is common, and an L found there would come before the symbol's own.
    const StripePoint corner = CornerAboveBump(m, pImage);
    if (corner.x == Bt.x && corner.y == Bt.y)
        return false;
    StripePoint a, b, c;
    if (!TestArm(walks.For(corner, T, kRaggedGaps), pImage, &a, &b, &c,
                 m.rows <= DM_MIN_ARM ? DM_MIN_SHORT_ARM : DM_MIN_ARM, false) ||
        Length(a, b) < kLiftedMinArm || Length(a, c) < kLiftedMinArm)
        return false;
    *pA = a;
    *pB = b;
    *pC = c;
    return true;
}
