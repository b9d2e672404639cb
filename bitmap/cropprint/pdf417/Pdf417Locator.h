// Locator of stacked (PDF417) symbols in the row scan: start and stop
// pattern candidates followed from row to row, pattern lines walked along
// their outer edges, and after the last row the pairing of start and stop
// lines (or a start line and the right edge of a truncated symbol) handed to
// the decoder.
#pragma once

#include <cstdint>

#include "engine/BinaryImage.h"
#include "pdf417/Pdf417Decoder.h"
#include "engine/ScanTracks.h"

// Kinds of pattern candidates and lines.
enum : uint32_t {
    PDF417_KIND_START = 2,           // start pattern read left to right
    PDF417_KIND_START_REVERSED = 3,  // start pattern read right to left: symbol upside down
    PDF417_KIND_STOP = 4,
    PDF417_KIND_STOP_REVERSED = 5,
    PDF417_KIND_RIGHT_EDGE = 6,      // right edge of a truncated symbol
};

// Track flag of a candidate already turned into a pattern line.
enum : uint8_t { TRACK_FLAG_PDF417_LINE = 16 };

// The outer edge of a start or stop pattern: the first end is the symbol's
// top; angle (radians) = -atan2(dx, dy) from the first end to the second.
struct PatternLine {
    int32_t x0;
    int32_t y0;
    int32_t x1;
    int32_t y1;
    double angle;
    uint32_t kind;   // PDF417_KIND_START, _STOP or _RIGHT_EDGE
};
static_assert(sizeof(PatternLine) == 32);

// Track flag of a candidate followed over two scan rows or more, whose
// place is kept in Pdf417LocatorState::seen.
enum : uint8_t { TRACK_FLAG_PDF417_SEEN = 32 };

enum : int32_t { PDF417_SEEN_CAPACITY = 256 };

// The locator's state in the scan context.
struct Pdf417LocatorState {
    BarTrackList tracks;
    BarTrackList candidates;
    int32_t lineCount;
    PatternLine lines[SCAN_FINDER_CAPACITY];
    // Where start or stop patterns were followed over two rows or more: a
    // symbol tilted near 45 degrees shows its patterns there over too few
    // rows to be traced, and is looked for along the diagonals when no
    // symbol read covers such a place.
    int32_t seenCount;
    int32_t seenX[PDF417_SEEN_CAPACITY];
    int32_t seenY[PDF417_SEEN_CAPACITY];
    // The track each place was seen on (its centreX and firstY, which stay
    // while it is followed), and 1 where that track was then traced as a
    // pattern line square to the rows: its symbol stands near upright, and
    // the diagonal scan is not for it.
    int32_t seenTrackX[PDF417_SEEN_CAPACITY];
    int32_t seenTrackY[PDF417_SEEN_CAPACITY];
    uint8_t seenUpright[PDF417_SEEN_CAPACITY];
};

int InitPdf417Locator(ScanContext* pContext);
void FreePdf417Locator(ScanContext* pContext);

// Row hook: 0, 1 when the scan step is 0, or the failure of the tracing
// (1 when the pattern-line list is full).
int ScanPdf417Row(ScanContext* pContext, const int32_t* pRuns, int32_t nRuns, int32_t y,
                  BarcodeResultList* pResults);

// Appends the row's start and stop pattern candidates.
void FindPdf417Patterns(const int32_t* pRuns, int32_t nRuns, BarTrackList* pCandidates, int32_t y);

// After the last row: drops repeated pattern lines, then pairs and decodes;
// then, where patterns were seen that no symbol read covers, scans the
// region again along both diagonals (ScanPdf417Diagonals), and once more
// over a wider region when lines were traced there but nothing was read.
// 0, 1 when a decoder allocation failed, 2 when a working buffer cannot be
// allocated.
int LocatePdf417Symbols(ScanContext* pContext, BarcodeResultList* pResults);
int PairPdf417Patterns(const PatternLine* pLines, int32_t nLines, ImageBuffer* pImage,
                       BarcodeResultList* pResults);

// Scans the region of the image around the places in pPoints (nPoints of
// them), reaching nReach pixels past them, again on copies turned by 45
// degrees each way, with the PDF417 locator alone, and appends the symbols
// read there, mapped back, to pResults; each is erased from the image.
// *pnLines, when given, gets the number of pattern lines traced on the
// copies. 0, 1 or 2 as the pairing.
int ScanPdf417Diagonals(ImageBuffer* pImage, int32_t nRowStep, const int32_t* pPointsX, const int32_t* pPointsY,
                        int32_t nPoints, BarcodeResultList* pResults, int32_t nReach = 200,
                        int32_t* pnLines = nullptr);

// The right edge of a truncated symbol whose start line is given; 0 found, 1 not.
// It is taken parallel to the start line, or with bFollowEdge followed along
// the symbol's rightmost bar where it leans against the start line (a
// symbol seen in keystone).
int FindTruncatedRightEdge(const ImageBuffer* pImage, const PatternLine* pStart, PatternLine* pEdge,
                           bool bFollowEdge = false);

// Decodes the pair and appends and erases the symbol when text comes back.
// 0 (also when nothing was read), 1 an allocation failed in the decoder.
int DecodePdf417Candidate(ImageBuffer* pImage, const PatternLine* pStart, const PatternLine* pStop,
                          uint8_t bTruncated, DecoderResult* pDecoded, BarcodeResultList* pResults);

// The locator's row of the table.
inline constexpr ScanLocator kPdf417ScanLocator = {
    &ScanConfig::pdf417, InitPdf417Locator, FreePdf417Locator, ScanPdf417Row, 83, nullptr, 0, LocatePdf417Symbols, 117,
};
