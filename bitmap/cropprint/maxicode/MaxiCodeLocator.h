// MaxiCode locator: the bull's-eye (three dark rings around a light centre)
// is found on the scan rows, followed as a track, confirmed vertically,
// diagonally and by the roundness of its outer ring, and after the last row
// every confirmed finder is reported with the symbol's extent and a fixed
// text, so that the label finders can treat it like any other barcode.
#pragma once

#include <cstdint>

#include "engine/BinaryImage.h"
#include "engine/ScanTracks.h"

// Flags value of a track whose finder has been confirmed.
enum : uint8_t { TRACK_FLAGS_MAXICODE_CONFIRMED = 18 };

// The text reported for every located symbol.
#define MAXICODE_FIXED_TEXT "1234567890"

struct MaxiCodeFinder {
    double x;
    double y;
    double size;   // height of the bull's-eye in pixels
};

struct MaxiCodeLocatorState {
    BarTrackList tracks;
    BarTrackList candidates;
    int32_t finderCount;
    MaxiCodeFinder finders[SCAN_FINDER_CAPACITY];
};

int InitMaxiCodeLocator(ScanContext* pContext);
void FreeMaxiCodeLocator(ScanContext* pContext);

// Row hook: 0, or 1 when the finder list is full.
int FindMaxiCodeCandidates(ScanContext* pContext, const int32_t* pRuns, int32_t nRuns, int32_t y,
                           BarcodeResultList* pResults);
// After the last row: one result per confirmed finder. Always 0.
int ReportMaxiCodes(ScanContext* pContext, BarcodeResultList* pResults);

// Runs along the diagonal through (x, y) going right and down (nDirection +1)
// or right and up (-1): counter n/2 holds the run through the point, the
// later counters the runs after it, the earlier ones those before it.
void DiagonalRunPattern(const ImageBuffer* pImage, int32_t* pCounters, int32_t x, int32_t y, int n,
                        int nDirection);

// Whether a k x k window around the centre holds a round bull's-eye. 0 with
// *pbFound set, or 1 when the window cannot be examined.
int IsMaxiCodeBullseye(const ImageBuffer* pImage, double cx, double cy, int32_t k, bool* pbFound);

// Extent of the symbol around a bull's-eye whose light centre is d pixels
// across: {left, top, width, height}, widened by 3 pixels and cut at the
// image. 0, or non-zero when the extent cannot be found.
int MaxiCodeBox(const ImageBuffer* pImage, double cx, double cy, double d, ImageRect* pBox);

// The locator's row of the table.
inline constexpr ScanLocator kMaxiCodeScanLocator = {
    &ScanConfig::maxiCode, InitMaxiCodeLocator, FreeMaxiCodeLocator, FindMaxiCodeCandidates, 85, nullptr, 0,
    ReportMaxiCodes, 119,
};
