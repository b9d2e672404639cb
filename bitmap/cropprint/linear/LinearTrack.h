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

// SCAN_OK, SCAN_FAILED when a track's scan line or strip cannot be made,
// or DecodeLinear's failure.
ScanStep DecodeLinearTracks(ScanContext* pContext, BarTrackList* pTracks, BarcodeResultList* pResults);

// SCAN_OK with the bar length and reading angle; SCAN_FAILED when the bar
// cannot be measured. Moves the track's firstY/centreX to the bar's top end.
ScanStep MeasureBar(BarTrack* pTrack, const ScanContext* pContext, int32_t* pnLength, double* pdAngle);

// SCAN_OK with the trimmed line and its cover; SCAN_FAILED when no line can
// be laid, SCAN_NO_MEMORY (the outputs are then empty).
ScanStep SampleScanLine(const ImageBuffer* pImage, double dAngle, TracePoint point, ScanLine* pLine,
                        SymbolCover* pCover);
void FreeScanLine(ScanLine* pLine);

// SCAN_OK with a strip of one byte per pixel (0 dark, 255 light) as wide as
// the cover and nLength rows, of which only the rows DecodeLinearSymbol
// reads (LinearStripRows) are drawn; SCAN_FAILED for an empty strip,
// SCAN_NO_MEMORY.
ScanStep BuildScanStrip(const ImageBuffer* pImage, const SymbolCover* pCover, double dAngle,
                        int32_t nLength, DecoderImage* pStrip);

// Rotated box {centre x, centre y, width, height} of a decoded symbol.
BarLocation LinearSymbolBox(const SymbolCover* pCover, int32_t nLength, int32_t nTrackRows,
                            double dAngle);

// Decodes a straightened strip with the linear decoders and appends what it
// read to the list (the caller checks room and fills the box).
// abEnable: flags of codes 0 to 8 and 13 in code order (10 bytes).
// SCAN_OK (*pbDecoded 1 when a record was appended), SCAN_FAILED the decoder
// failed, SCAN_NO_MEMORY no DecoderResult could be allocated. pPlace, when
// given, gets where in the strip the symbol was read.
struct LinearReadPlace {
    int32_t first, end;   // the columns the symbol spans, [first, end); both 0 when not known
    int32_t row;          // the strip row read
};
ScanStep DecodeLinear(const DecoderImage* pStrip, BarcodeResultList* pResults, int* pbDecoded,
                      const uint8_t* abEnable, LinearReadPlace* pPlace = nullptr);
