// Linear barcode decoders: read one symbol from a straightened strip whose
// rows are scan lines across the bars.
#pragma once

#include <cstdint>

#include "engine/DecoderContract.h"
#include "engine/ScanTracks.h"

// Enable bytes of the linear decoders, in this order.
enum : int {
    LINEAR_ENABLE_CODE39 = 0,
    LINEAR_ENABLE_ITF = 1,
    LINEAR_ENABLE_CODE128 = 2,
    LINEAR_ENABLE_GS1_128 = 3,
    LINEAR_ENABLE_CODABAR = 4,
    LINEAR_ENABLE_UPC_A = 5,
    LINEAR_ENABLE_UPC_E = 6,
    LINEAR_ENABLE_EAN8 = 7,
    LINEAR_ENABLE_EAN13 = 8,
    LINEAR_ENABLE_CODE93 = 9,
    LINEAR_ENABLE_COUNT = 10,
};

struct LinearOptions {
    uint32_t dwLimitToEnabled;              // 0: every symbology is tried
    uint8_t abEnable[LINEAR_ENABLE_COUNT];  // 1 = enabled
};

// Runs of one row: alternating dark and light lengths, index 0 dark (possibly
// empty), even indexes dark.
struct LinearRuns {
    int32_t* pRuns;
    int32_t nCount;
    int32_t nCapacity;
};

// The strip rows DecodeLinearSymbol reads, in the order it tries them: the
// middle row, then rows a fifth and two fifths of the height below and above
// it. Only these rows of a strip are ever read.
enum : int { LINEAR_STRIP_ROW_COUNT = 5 };
void LinearStripRows(int32_t nHeight, int32_t aRows[LINEAR_STRIP_ROW_COUNT]);

// 0 (pResult->text empty when nothing was read); 1 no memory (decoder error
// value set).
int DecodeLinearSymbol(const DecoderImage* pStrip, DecoderResult* pResult,
                       const LinearOptions* pOptions);

// One decoder per family: 0 and *pbFound 0/1; a decoder that finds nothing
// clears formatName, text and secondText.
int DecodeCode39(const LinearRuns* pRuns, DecoderResult* pResult, int* pbFound);
int DecodeItf(const LinearRuns* pRuns, DecoderResult* pResult, int* pbFound);
int DecodeCode128(const LinearRuns* pRuns, DecoderResult* pResult, int* pbFound);
int DecodeEanUpc(const LinearRuns* pRuns, DecoderResult* pResult, int* pbFound);
int DecodeCodabar(const LinearRuns* pRuns, DecoderResult* pResult, int* pbFound);
int DecodeCode93(const LinearRuns* pRuns, DecoderResult* pResult, int* pbFound);

// Helpers.
int RunPatternVariance(const int32_t* pRuns, int n, const int32_t* pPattern, int nPatternTotal,
                       int nMaxSingle);
// First window of n runs from nFirst in steps of 2 with variance (limit 180)
// below 256: 1 and *pnAfter = index after the window; else 0.
int FindGuard(const LinearRuns* pRuns, const int32_t* pPattern, int n, int nFirst, int* pnAfter);
// Index of the best pattern below the threshold, or -1.
int BestPatternMatch(const int32_t* pRuns, const int32_t* pTable, int nPatterns, int n,
                     int nTotal, int nMaxSingle, int nThreshold);
// Reverses the list keeping the first run dark (capacity must allow one more).
void ReverseRuns(LinearRuns* pRuns);
// Cuts one row of pixels into runs (dark: value, or weighted luminance, <= 128).
void LinearRowRuns(const uint8_t* pRow, int32_t nWidth, int32_t nBytesPerPixel,
                   LinearRuns* pRuns);

// Code 93 full-ASCII conversion of one text; false for a malformed sequence.
bool Code93FullAscii(const char* pszIn, char* pszOut, uint32_t cchOut);
