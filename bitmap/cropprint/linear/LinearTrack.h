// Linear track decoding: a tall enough bar track is measured, a scan line is
// laid across the symbol, a straightened strip is built along the bars and
// handed to the linear decoders; a decoded symbol is erased at once.
#pragma once

#include <cstdint>

#include "reader/BarcodeReader.h"
#include "engine/BinaryImage.h"
#include "reader/RowScan.h"

struct TracePoint {
    int32_t x;
    int32_t y;
};

// A scan line across a symbol, trimmed to it and its quiet zones.
struct ScanLine {
    uint8_t* samples;     // one byte per sample, 1 dark, 0 light
    int32_t length;       // sample count
    int32_t startDistance;
    int32_t endDistance;  // along the full line
    int32_t runCount;     // runs between the two quiet zones
};

// 0, or the code of the failing step.
int DecodeLinearTracks(ScanContext* pContext, BarTrackList* pTracks, BarcodeResultList* pResults);

// 0 with the bar length and reading angle; non-zero when the bar cannot be
// measured. Moves the track's firstY/centreX to the bar's top end.
int MeasureBar(BarTrack* pTrack, const ScanContext* pContext, int32_t* pnLength, double* pdAngle);

// 0 with the bar's top end A and bottom end B; 1 when no slope can be fitted.
int TraceBar(const BarTrack* pTrack, const ImageBuffer* pImage, double dTolerance, int32_t nGapLimit,
             TracePoint* pA, TracePoint* pB);

// 0 with the trimmed line and its cover; 1 on failure (the outputs are empty).
int SampleScanLine(const ImageBuffer* pImage, double dAngle, TracePoint point, ScanLine* pLine,
                   SymbolCover* pCover);
void FreeScanLine(ScanLine* pLine);

// 0 with a three-channel strip as wide as the cover and nLength rows; 1 no memory.
int BuildScanStrip(const ImageBuffer* pImage, const SymbolCover* pCover, double dAngle,
                   int32_t nLength, DecoderImage* pStrip);

// Rotated box {centre x, centre y, width, height} of a decoded symbol.
BarLocation LinearSymbolBox(const SymbolCover* pCover, int32_t nLength, int32_t nTrackRows,
                            double dAngle);
