// What the row scan shares with the locators that plug into it: the scan's
// configuration and state, the bar tracks followed from row to row, the
// covers of found symbols, runs and their patterns, and symbol erasure.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/DecoderContract.h"
#include "engine/BinaryImage.h"
#include "engine/CropTypes.h"

// Scan configuration: six switches, then the enable flag bytes by code.
struct ScanConfig {
    uint8_t linear;
    uint8_t qr;
    uint8_t dataMatrix;
    uint8_t hanXin;
    uint8_t pdf417;
    uint8_t maxiCode;
    uint8_t flags[100];
};
static_assert(sizeof(ScanConfig) == 106);

// Bits of BarTrack::flags.
enum : uint8_t {
    TRACK_FLAG_DONE = 1,        // linear decoding tried, or inside a found symbol's cover
    TRACK_FLAG_QR_TESTED = 2,
};
enum : int32_t { TRACK_TAG_BAR = 8 };

// One tracked vertical stack of runs.
struct BarTrack {
    int32_t centreX;
    int32_t firstY;
    int32_t x;
    int32_t width;
    int32_t rows;
    uint8_t matched;
    uint8_t flags;
    int32_t finderHits;
    uint8_t missed;
    double slope;
    int32_t tag;
    int32_t finderRows;   // rows from the first joined row that passed the QR finder test; 0 before it
};

// Where a track's run starts once moved back by its slope over one row
// step, and the track's index: MergeBarCandidates sorts these to look up
// the tracks a candidate may join.
struct BarTrackStart {
    int64_t start;
    int32_t index;
};

struct BarTrackList {
    int32_t count;
    int32_t capacity;
    BarTrack* items;
    BarTrackStart* starts;   // room for capacity entries (AllocTracks); null: tracks are tried one by one
};

// The line across a found (or attempted) linear symbol.
struct SymbolCover {
    int32_t* y;           // one y per column
    int32_t bottom;       // larger y of the two ends
    int32_t columnCount;
    int32_t firstColumn;
};

enum : int32_t {
    SCAN_FINDER_CAPACITY = 1000,   // finder and candidate lists of the 2D locators
    SCAN_COVER_CAPACITY = 100,
};

// Locators that plug into the row scan, in the order their steps run.
enum : int {
    SCAN_LOCATOR_QR = 0,
    SCAN_LOCATOR_DATAMATRIX = 1,
    SCAN_LOCATOR_HANXIN = 2,
    SCAN_LOCATOR_PDF417 = 3,
    SCAN_LOCATOR_MAXICODE = 4,
    SCAN_LOCATOR_COUNT = 5,
};

struct ScanContext;

// One locator's steps and the failure points the scan records when a step
// fails. A null step is skipped. Each step returns 0 or a failure code.
struct ScanLocator {
    // The scan-configuration switch that turns the locator on.
    uint8_t ScanConfig::*pSwitch;
    // Makes the locator's state (its own lists) in
    // pContext->locatorState[locator]; records its own failure point.
    int (*pfnInit)(ScanContext* pContext);
    // Frees that state; called for every locator whose state is set.
    void (*pfnFree)(ScanContext* pContext);
    // Per scanned row, after the linear and QR candidates: the row's runs.
    int (*pfnRow)(ScanContext* pContext, const int32_t* pRuns, int32_t nRuns, int32_t y,
                  BarcodeResultList* pResults);
    uint32_t nRowPoint;
    // Per scanned row, on the shared bar tracks once they are merged (QR).
    int (*pfnBarTracks)(ScanContext* pContext, BarTrackList* pTracks);
    uint32_t nBarTracksPoint;
    // Once after the last row.
    int (*pfnAfter)(ScanContext* pContext, BarcodeResultList* pResults);
    uint32_t nAfterPoint;
};

// What the locators keep for a whole read, through all its passes and
// turns: one entry per locator (SCAN_LOCATOR_*), null where a locator keeps
// nothing. The reader makes and frees it.
struct ScanReadState {
    void* locator[SCAN_LOCATOR_COUNT];
    // Beside it, what a locator remembers of candidates that did not read.
    void* failures[SCAN_LOCATOR_COUNT];
    // 1 while the read's last pass runs: what a locator would keep for
    // later passes is of no use there.
    uint8_t lastPass;
};

// State of one row scan.
struct ScanContext {
    ImageBuffer* image;          // binary image, one byte per pixel, stride = width
    // The same image before its light specks were filled: the 2D decoders
    // sample their modules here (through SampledImage), since the filling,
    // meant for bars, closes a single light module between dark ones.
    // `image` itself when the pass made no such copy. Locating uses `image`.
    ImageBuffer* matrixImage;
    // In a turned scan, the upright image matrixImage is turned from, by
    // matrixTurn degrees, when a decoder first needs it; null once turned.
    const ImageBuffer* matrixSource;
    int32_t matrixTurn;
    // The grey page `image` was binarised from (one byte per pixel, 0
    // black), upright, and the quarter turn of `image` against it, so that
    // a decoder can sample grey values with a threshold of its own; null
    // when the pass reads a 1-bit or colour page.
    const ImageBuffer* greyImage;
    int32_t greyTurn;
    // The read this scan is part of; null when the scan stands alone.
    ScanReadState* readState;
    ScanConfig config;
    int32_t rowStep;
    BarcodeResultList* results;

    // Linear and QR candidates share these.
    BarTrackList barTracks;
    BarTrackList newBars;
    // Each locator's own state, made by its pfnInit.
    void* locatorState[SCAN_LOCATOR_COUNT];

    int32_t coverCount;
    SymbolCover covers[SCAN_COVER_CAPACITY];
};

// An empty track list with room for nCapacity records and, with bStarts,
// their starts (a list that a merge joins candidates to looks its tracks up
// by them; a list of candidates needs none); false when out of memory.
// Records are written as they are added, so the room is not cleared.
// FreeTracks releases it and empties the record.
bool AllocTracks(BarTrackList* pList, int32_t nCapacity, bool bStarts);
void FreeTracks(BarTrackList* pList);
// A locator's tracks and new candidates, room for as many records as the
// image is wide; false (both freed) when out of memory.
bool AllocTrackPair(BarTrackList* pTracks, BarTrackList* pCandidates, const ImageBuffer* pImage);
void FreeTrackPair(BarTrackList* pTracks, BarTrackList* pCandidates);

// The image the 2D decoders sample (ScanContext::matrixImage), turned first
// if it is still pending; null when turning it fails.
ImageBuffer* SampledImage(ScanContext* pContext);

// Whitens the rotated box of a symbol: centre, extent along and across the
// reading direction. SCAN_OK.
ScanStep EraseSymbol(ImageBuffer* pImage, const BarLocation* pBox, double dAngle);
// EraseSymbol on the scan's binary image and on the image the 2D decoders
// sample (when that is another), so that neither shows the symbol again.
ScanStep EraseScannedSymbol(ScanContext* pContext, const BarLocation* pBox, double dAngle);
// Whether (x, y) lies inside the rotated box of a found symbol (its centre,
// extent along and across its reading direction), widened by dMargin pixels
// on every side.
bool InsideResultBox(const BarcodeResult& sym, double x, double y, double dMargin);
// Erases the symbols of the list from index nFirst on.
ScanStep EraseFoundSymbols(ImageBuffer* pImage, const BarcodeResultList* pResults, int32_t nFirst = 0);

// First index from x on (below n) whose pixel is not of the run's colour
// (dark: non-zero); n when the run reaches the row's end. Long runs are
// passed over 16 pixels at a time.
inline int32_t RunEnd(const uint8_t* pRow, int32_t x, int32_t n, bool bDark)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; x + 16 <= n; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pRow + x));
        uint32_t zeros = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
        const uint32_t ends = bDark ? zeros : (~zeros & 0xFFFFu);
        if (ends != 0)
            return x + __builtin_ctz(ends);
    }
#endif
    while (x < n && (pRow[x] != 0) == bDark)
        ++x;
    return x;
}

// Runs of one row: first run dark (0 when the row begins light); room for
// width + 1 entries.
void RowRuns(const uint8_t* pRow, int32_t nWidth, int32_t* pnCount, int32_t* pRuns);

// Summed deviation of the runs from the pattern stretched to their width (in
// 1/256 units) and that width; false when the runs are narrower than the
// pattern's total or one run is off by more than nMaxSingle/256 of a module.
// Inline: the locators test every window of runs of a row against their
// patterns, and with the pattern known at the call the divisions become
// multiplications.
inline bool PatternDeviation(const int32_t* pRuns, int n, const int32_t* pPattern, int nPatternTotal,
                             int nMaxSingle, int64_t* pnDeviation, int64_t* pnWidth)
{
    int64_t s = 0;
    for (int i = 0; i < n; ++i)
        s += pRuns[i];
    if (s < nPatternTotal || s <= 0)
        return false;
    const int64_t u = s * 256 / nPatternTotal;
    const int64_t limit = u * nMaxSingle / 256;
    int64_t total = 0;
    for (int i = 0; i < n; ++i) {
        int64_t e = static_cast<int64_t>(pRuns[i]) * 256 - pPattern[i] * u;
        if (e < 0) e = -e;
        if (e > limit)
            return false;
        total += e;
    }
    *pnDeviation = total;
    *pnWidth = s;
    return true;
}


// 65536 for no match, else the scaled variance.
inline int PatternVariance(const int32_t* pRuns, int n, const int32_t* pPattern, int nPatternTotal,
                           int nMaxSingle)
{
    int64_t total, s;
    if (!PatternDeviation(pRuns, n, pPattern, nPatternTotal, nMaxSingle, &total, &s))
        return 65536;
    return static_cast<int>(total * nPatternTotal / s);
}

// n runs along column x around (x, y): counter n/2 holds the run through the
// point, the later counters the runs below it, the earlier ones those above;
// counters beyond the image edge stay 0. With nEqualLimit above 0 the walk
// may stop early, returning false with the counters unfinished, once one run
// is so long that PatternVariance against n equal runs (largest single
// deviation 512) cannot come out below nEqualLimit; true when it finished.
bool VerticalRunPattern(const ImageBuffer* pImage, int32_t* pCounters, int32_t x, int32_t y,
                        int n, int nEqualLimit = 0);

// Joins each new candidate, in order, to the first track of the list
// (before the merge) not yet matched whose run, moved by its slope over
// nRowStep rows, overlaps the candidate's and whose width differs from it by
// less than nTolerance; a candidate that joins none is added as a track.
void MergeBarCandidates(BarTrackList* pTracks, BarTrackList* pNew, int32_t nTolerance,
                        int32_t nRowStep);
void AgeBarTracks(BarTrackList* pTracks, int32_t nLimit);
void MarkTracksUnderSymbols(BarTrackList* pTracks, const ScanContext* pContext, int32_t nMargin);

// Sets nFlag on every track (any record with x, width, firstY, rows and
// flags) whose centre column lies inside a cover and that reaches down to
// within nMargin rows of the cover's line.
template <class Track>
void MarkUnderCovers(Track* pItems, int32_t nCount, const ScanContext* pContext, int32_t nMargin, uint8_t nFlag)
{
    for (int32_t k = 0; k < pContext->coverCount; ++k) {
        const SymbolCover& cv = pContext->covers[k];
        if (!cv.y)
            continue;
        for (int32_t i = 0; i < nCount; ++i) {
            Track& tr = pItems[i];
            if (tr.flags & nFlag)
                continue;
            const int32_t c = tr.x + tr.width / 2;
            if (!(cv.firstColumn < c && c < cv.firstColumn + cv.columnCount - 1))
                continue;
            if (cv.y[c - cv.firstColumn] - nMargin < tr.firstY + tr.rows)
                tr.flags |= nFlag;
        }
    }
}

// Appends a cover; a full list drops the newcomer (its y array is freed).
void AddCover(ScanContext* pContext, SymbolCover* pCover);
void FreeCover(SymbolCover* pCover);

// One end of a traced bar.
struct TracePoint {
    int32_t x;
    int32_t y;
};

// SCAN_OK with the bar's top end A and bottom end B; SCAN_FAILED when no
// slope can be fitted.
ScanStep TraceBar(const BarTrack* pTrack, const ImageBuffer* pImage, double dTolerance, int32_t nGapLimit,
                  TracePoint* pA, TracePoint* pB);
