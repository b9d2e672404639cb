// Linear track decoding: a tall enough bar track is measured, a scan line is
// laid across the symbol, a straightened strip is built along the bars and
// handed to the linear decoders; a decoded symbol is erased at once.
#pragma once

#include <cstdint>

#include "engine/DecoderContract.h"
#include "engine/BinaryImage.h"
#include "engine/ScanTracks.h"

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

// Decodes a straightened strip with the linear decoders and appends what it
// read to the list (the caller checks room and fills the box).
// abEnable: flags of codes 0 to 8 and 13 in code order (10 bytes).
// 0 (*pbDecoded 1 when a record was appended), 1 the decoder failed,
// 2 no DecoderResult could be allocated.
int DecodeLinear(const DecoderImage* pStrip, BarcodeResultList* pResults, int* pbDecoded,
                 const uint8_t* abEnable);
