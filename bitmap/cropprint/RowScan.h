// Row scan of one reading pass: speck removal, runs, candidate tests and
// tracking of candidates from row to row, symbol erasure.
#pragma once

#include <cstdint>

#include "BarcodeReader.h"
#include "BinaryImage.h"
#include "CropTypes.h"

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
};

struct BarTrackList {
    int32_t count;
    int32_t capacity;
    BarTrack* items;
};

// The line across a found (or attempted) linear symbol.
struct SymbolCover {
    int32_t* y;           // one y per column
    int32_t bottom;       // larger y of the two ends
    int32_t columnCount;
    int32_t firstColumn;
};

enum : int32_t {
    SCAN_FINDER_CAPACITY = 1000,
    SCAN_COVER_CAPACITY = 100,
};

struct QrFinder {
    double x;
    double y;
    double size;
};

// Locators that plug into the row scan; each has one entry in the hook table.
enum : int {
    SCAN_LOCATOR_QR = 0,
    SCAN_LOCATOR_DATAMATRIX = 1,
    SCAN_LOCATOR_HANXIN = 2,
    SCAN_LOCATOR_PDF417 = 3,
    SCAN_LOCATOR_MAXICODE = 4,
    SCAN_LOCATOR_COUNT = 5,
};

struct ScanContext;

// A locator's steps. Every pointer may be null: the row scan calls only what
// is there. Each returns 0 or a failure code.
struct ScanLocatorHooks {
    // Makes the locator's own state in the context (its lists); freed by pfnFree.
    int (*pfnInit)(ScanContext* pContext);
    void (*pfnFree)(ScanContext* pContext);
    // Per scanned row, with the row's runs.
    int (*pfnRow)(ScanContext* pContext, const int32_t* pRuns, int32_t nRuns, int32_t y,
                  BarcodeResultList* pResults);
    // Once after the last row.
    int (*pfnAfter)(ScanContext* pContext, BarcodeResultList* pResults);
};

// Filled in by the issue that adds each locator; null entries are skipped.
extern ScanLocatorHooks g_ScanLocatorHooks[SCAN_LOCATOR_COUNT];

// State of one row scan.
struct ScanContext {
    ImageBuffer* image;          // binary image, one byte per pixel, stride = width
    ScanConfig config;
    int32_t rowStep;
    BarcodeResultList* results;

    // linear or QR
    BarTrackList barTracks;
    BarTrackList newBars;
    // QR
    int32_t qrFinderCount;
    QrFinder* qrFinders;         // SCAN_FINDER_CAPACITY records
    // Han Xin, PDF417 and MaxiCode tracks
    BarTrackList hanXinTracks, hanXinNew;
    BarTrackList pdf417Tracks, pdf417New;
    BarTrackList maxiTracks, maxiNew;
    // State owned by each locator's hooks.
    void* locatorState[SCAN_LOCATOR_COUNT];

    int32_t coverCount;
    SymbolCover covers[SCAN_COVER_CAPACITY];
};

// 0, or 1 when out of memory.
int InitScanContext(ScanContext* pContext, ImageBuffer* pImage, const ScanConfig* pConfig,
                    int32_t nRowStep, BarcodeResultList* pResults);
void FreeScanContext(ScanContext* pContext);

// Scans the binary image every nRowStep rows and appends what it reads.
// 0, or the code of the first failing step (1 out of memory).
int ScanRows(ImageBuffer* pImage, int32_t nRowStep, BarcodeResultList* pResults,
             const ScanConfig* pConfig);

// Polarity 0 fills light specks, 1 removes dark specks. 0, or 1 out of memory.
int RemoveSpecks(ImageBuffer* pImage, int nPolarity);

// Rotated box of a symbol: centre, extent along and across the reading direction.
int EraseSymbol(ImageBuffer* pImage, const BarLocation* pBox, double dAngle);
int EraseFoundSymbols(ImageBuffer* pImage, const BarcodeResultList* pResults);

// Runs of one row: first run dark (0 when the row begins light); room for
// width + 1 entries.
void RowRuns(const uint8_t* pRow, int32_t nWidth, int32_t* pnCount, int32_t* pRuns);

// 65536 for no match, else the scaled variance.
int PatternVariance(const int32_t* pRuns, int n, const int32_t* pPattern, int nPatternTotal,
                    int nMaxSingle);

// n runs along column x around (x, y): counter n/2 holds the run through the
// point, the later counters the runs below it, the earlier ones those above;
// counters beyond the image edge stay 0.
void VerticalRunPattern(const ImageBuffer* pImage, int32_t* pCounters, int32_t x, int32_t y,
                        int n);

void MergeBarCandidates(BarTrackList* pTracks, BarTrackList* pNew, int32_t nTolerance,
                        int32_t nRowStep);
void AgeBarTracks(BarTrackList* pTracks, int32_t nLimit);
void MarkTracksUnderSymbols(BarTrackList* pTracks, const ScanContext* pContext, int32_t nMargin);

// Appends a cover; a full list drops the newcomer (its y array is freed).
void AddCover(ScanContext* pContext, SymbolCover* pCover);
void FreeCover(SymbolCover* pCover);

// Step of one row for linear and QR candidates.
int FindBarCandidates(ScanContext* pContext, const int32_t* pRuns, int32_t nRuns, int32_t y);
