// QR Code decoder: turns one symbol (versions 1 to 40) into text from an
// image of its region and its three finder-pattern centres. The version comes
// from the finder geometry; the modules are read on an affine grid, and
// when that does not decode, once more on the grid moved onto the finder and
// alignment patterns found near their expected places.
#pragma once

#include <cstdint>

#include "common2d/GridSampling.h"
#include "engine/DecoderContract.h"

// The three finder centres (any order) in pixels of the decoder's image, and
// the outer width of a finder pattern (seven modules).
struct QrFinderSet {
    GridPoint centres[3];
    double width;
};

// Decodes the symbol. 0: decoded (format name "QR_CODE", text and second text
// hold the text, module width the distance between module centres), or no
// symbol of a usable version (nothing written); 1: an allocation failed;
// -1, -3, -4, -5, -6: the symbol cannot be decoded, and nothing is left in
// the result's texts. A one-byte binary image may be a region of a larger
// image read in place, its rows nPitch bytes apart (0: the image's width).
int DecodeQrSymbol(const DecoderImage* pImage, const QrFinderSet* pFinders, DecoderResult* pResult,
                   size_t nPitch = 0);

// True when the finders lie so far apart for their width that no refinement
// of them can give a version estimate DecodeQrSymbol tries (below 43, which
// takes in a version 40 whose finder width was measured short): it would
// then return 0 without a symbol, and a caller may skip the symbol's region.
bool QrFindersBeyondLastVersion(const QrFinderSet* pFinders);

// Outer corners of a symbol from three finder centres in any order and the
// finder width: p[0] top-left, p[1] top-right, p[2] bottom-left, p[3]
// bottom-right (the order BuildModuleGrid takes).
void ComputeQrCorners(const GridPoint centres[3], double dFinderWidth, CornerQuad* pCorners);

// Decodes a sampled symbol: the nSize x nSize modules (row after row, 1
// dark) the sampler reads, which this call unmasks and marks in place. 0 with
// the text in the result's text (nothing else of the result is set); 1 when
// an allocation failed; -6 for a size of no version or format information
// that does not read, and the failures of the stages below, which leave
// nothing in the result's texts.
int DecodeQrModules(uint8_t* pModules, int32_t nSize, DecoderResult* pResult);

// ---------------------------------------------------------------------------
// The stages below are the decoder's own; they are declared for the tests.

// Error-correction levels by their format indicator.
enum : uint8_t {
    QR_LEVEL_M = 0,
    QR_LEVEL_L = 1,
    QR_LEVEL_H = 2,
    QR_LEVEL_Q = 3,
};

struct QrBlockGroup {
    int32_t ecPerBlock;
    int32_t blocks;
    int32_t dataPerBlock;
};

struct QrBlockLayout {
    int32_t maxData;     // largest data count of a block
    int32_t maxEc;       // largest EC count of a block
    QrBlockGroup group[2];
};

// Block layout of a version (1 to 40) and a level indicator (0 to 3).
// 0, or -6 for another indicator.
int SetQrBlockLayout(int nVersion, int nLevelIndicator, QrBlockLayout* pLayout);

// The 15-bit format codeword of a 5-bit value, before masking.
uint16_t QrFormatCodeword(int nValue);

// Decodes the corrected data codewords of a version-nVersion symbol into the
// result's text (at most DECODER_TEXT_SIZE - 1 bytes and a closing zero).
// 0, -3 (a mode the decoder does not read, or a segment running past the data
// or the text) or -4 (a kanji segment could not be converted).
int ParseQrBitStream(const uint8_t* pData, int32_t nBits, int nVersion, DecoderResult* pResult);
