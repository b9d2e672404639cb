// Decoder of stacked (PDF417) symbols, full and truncated: geometry from the
// start pattern and the stop side, an oversampled module matrix, rows and
// codewords, row indicators, correction over GF(929) and the text, byte and
// numeric compaction modes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common2d/GridSampling.h"
#include "common2d/TextCharsets.h"
#include "engine/DecoderContract.h"

// The two pattern lines the locator paired, in image pixels; the first end of
// each line is the symbol's top. For a truncated symbol the stop line is the
// found right edge.
struct Pdf417Corners {
    GridPoint startTop;
    GridPoint startBottom;
    GridPoint stopTop;
    GridPoint stopBottom;
    uint8_t truncated;
};

// Results of the decoder besides 0 and 1 (allocation failure).
enum : int {
    PDF417_STREAM_INDEX = -1,     // a stream index outside the data
    PDF417_TEXT_BUFFERS = -4,     // text compaction buffers could not be allocated
    PDF417_UNCORRECTABLE = -5,    // corners outside the image, no columns, codewords not correctable
    PDF417_STRUCTURE = -6,        // rows, indicators or codeword counts do not fit together
    PDF417_GEOMETRY = -7,         // no module width, or a symbol larger than the image
};

// Decodes one symbol into pResult->text and moduleWidth. 0 when it ran to the
// end (the text may be empty), 1 when an allocation failed, a negative value
// when the symbol cannot be decoded. pSettled, when given, gets the symbol's
// corners as settled against the image (image pixels; top left, bottom left,
// top right, bottom right in the four points) once they were found: a pattern
// line traced over part of its pattern only gives a part of the symbol's
// height, the settled corners the whole of it. Its truncated flag tells
// what was read: a full symbol tried as truncated is read as full.
int DecodePdf417Symbol(const DecoderImage* pImage, DecoderResult* pResult, const Pdf417Corners* pCorners,
                       Pdf417Corners* pSettled = nullptr);

// The codewords of a sampled symbol, in symbol order: nLines lines of
// nWidth modules (1 dark) from the left row indicator to the right one, each
// symbol row sampled on three lines or more. pCodewords has room for
// PDF417_MAX_CODEWORDS; *pnLevel gets the error-correction level the row
// indicators tell; pErased (room for PDF417_MAX_CODEWORDS), when given, flags
// the codewords that could not be read. 0, 1 when an allocation failed, or
// PDF417_STRUCTURE.
enum : int32_t { PDF417_MAX_CODEWORDS = 928 };
int ReadPdf417Modules(const uint8_t* pMatrix, int32_t nWidth, int32_t nLines, int32_t* pCodewords,
                      int32_t* pnCount, int32_t* pnLevel, uint8_t* pErased = nullptr);

// The decoder's working image: the source stretched to twice its height, as
// CropAndScaleImage with factors 1.0 and 2.0 would make it, and thresholded;
// pixels are worked out when read, so no page-sized copy is made.
struct Pdf417WorkImage {
    const DecoderImage* source;
    int32_t width;
    int32_t height;   // twice the source height
};
void InitPdf417WorkImage(Pdf417WorkImage* pWork, const DecoderImage* pSource);
// 1 dark, 0 light, -1 outside the image.
int Pdf417WorkPixel(const Pdf417WorkImage* pWork, int32_t x, int32_t y);

// Corrects n = k + e codewords in place over GF(929) (first codeword the
// coefficient of the highest power). pErased, when given, flags the n
// codewords that could not be read: each costs one correction codeword where
// an error costs two. Two correction codewords stay for detection: a block
// is corrected when 2 errors + erasures <= e - 2. 0 when clean or corrected
// and the length descriptor (the first codeword) equals k;
// PDF417_UNCORRECTABLE otherwise (the codewords are then left as they came).
int CorrectPdf417Codewords(int32_t* pCodewords, int32_t k, int32_t e, const uint8_t* pErased = nullptr);

// Decodes the data codewords (the first is the length descriptor, checked by
// the caller to lie in 1..nDataCount) into a NUL-terminated text of at most
// cchText - 1 bytes. 0, PDF417_STREAM_INDEX, PDF417_TEXT_BUFFERS.
// *pForm (when given) gets the character set of the text's bytes from 0x80.
int DecodePdf417Stream(const int32_t* pCodewords, int32_t nDataCount, char* pszText, size_t cchText,
                       DecodedTextForm* pForm = nullptr);
