// The barcode reader: finds and reads every barcode of one page image, and
// the records that every symbol decoder shares.
#pragma once

#include <cstdint>

#include "engine/CropTypes.h"

// ---------------------------------------------------------------------------
// Symbology codes.
enum : int32_t {
    SYMBOLOGY_CODE39 = 0,
    SYMBOLOGY_ITF = 1,
    SYMBOLOGY_CODE128 = 2,
    SYMBOLOGY_GS1_128 = 3,
    SYMBOLOGY_CODABAR = 4,
    SYMBOLOGY_UPC_A = 5,
    SYMBOLOGY_UPC_E = 6,
    SYMBOLOGY_EAN8 = 7,
    SYMBOLOGY_EAN13 = 8,
    SYMBOLOGY_QR = 9,
    SYMBOLOGY_DATAMATRIX = 10,
    SYMBOLOGY_PDF417 = 11,
    SYMBOLOGY_PDF417_ALT = 12,
    SYMBOLOGY_CODE93 = 13,
    SYMBOLOGY_HANXIN = 14,
    SYMBOLOGY_MAXICODE = 15,
    SYMBOLOGY_NOT_READ = 16,   // a recognised name of a symbology that is not read
    SYMBOLOGY_UNKNOWN = 17,
};

// Code of a decoder's format name (exact, case-sensitive); 17 for any other.
int32_t SymbologyFromName(const char* pszName);
// Format name of codes 0 to 10, 13 and 14 (Han Xin: "HXCode"), display names
// of codes 11, 12 and 15 (which locators set); "" for the others.
const char* SymbologyName(int32_t nCode);

// ---------------------------------------------------------------------------
enum : uint32_t {
    DECODER_FORMAT_SIZE = 1024,
    DECODER_TEXT_SIZE = 8000,
};

// One symbol returned by a decoder. The caller owns it.
struct DecoderResult {
    char formatName[DECODER_FORMAT_SIZE];  // symbology name, NUL-terminated
    char text[DECODER_TEXT_SIZE];          // decoded data; empty = nothing decoded
    char secondText[DECODER_TEXT_SIZE];    // second form of the data
    int32_t orientation;                   // 2 on entry; 0 read as is, 1 read reversed
    char codabarStart;
    char codabarStop;
    double moduleWidth;                    // narrow module width, pixels
    int32_t endOvershoot;                  // Code 128 and Code 93: pixels past the quiet zone
};

// Prepares a result for a decoder: zero bytes, empty texts, orientation 2.
void InitDecoderResult(DecoderResult* pResult);

// Image handed to a symbol decoder.
enum : uint32_t { DECODER_FORMAT_BINARY = 3 };  // one byte per pixel, 1 dark, 0 light

struct DecoderImage {
    uint8_t* pixels;
    int32_t width;           // also the row pitch
    int32_t height;
    int32_t bytesPerPixel;   // 1 or 3
    int32_t format;
};

// ---------------------------------------------------------------------------
// Process-wide failure value of the symbol decoders:
// -(category + 100000 + module * 1000 + point).
enum : int32_t {
    DECERR_NO_MEMORY = 10000000,
    DECERR_NOT_DECODABLE = 40000000,
    DECERR_CODE_PAGE = 99000000,
};
enum : int32_t {
    DECMOD_COMMON = 1,
    DECMOD_LINEAR = 2,
    DECMOD_DATAMATRIX = 3,
    DECMOD_HANXIN = 4,
    DECMOD_QR = 5,
    DECMOD_PDF417 = 6,
};

extern int32_t g_nDecoderError;

// Sets g_nDecoderError for one failure site.
void SetDecoderError(int32_t nCategory, int32_t nModule, int32_t nPoint);

// ---------------------------------------------------------------------------
// Reads every barcode of the image into results (room for 100 items).
// 0 the passes ran (also when nothing was found); 3 out of memory; 4 a
// missing argument or an image the reader cannot take; 5 a bad region, no
// symbology enabled or an image the binarisation cannot take; 7 a step of a
// pass failed. On any non-zero result results->count is 0.
int ReadBarcodes(const ImageInfo* image, const DetectOptions* options,
                 BarcodeResultList* results);

// Drops every linear result whose centre lies inside the box of a
// two-dimensional result of the list (boxes as the passes leave them:
// centre, extent along and across the angle): bars read out of a symbol's
// modules are no symbol. The order of the others is kept.
void DropLinearInsideMatrixSymbols(BarcodeResultList* pList);

// Decodes a straightened strip with the linear decoders and appends what it
// read to the list (the caller checks room and fills the box).
// abEnable: flags of codes 0 to 8 and 13 in code order (10 bytes).
// 0 (*pbDecoded 1 when a record was appended), 1 the decoder failed,
// 2 no DecoderResult could be allocated.
int DecodeLinear(const DecoderImage* pStrip, BarcodeResultList* pResults, int* pbDecoded,
                 const uint8_t* abEnable);

struct QrFinderSet;

// Decodes the QR symbol of a crop around three finders (centres in the
// crop's coordinates) and appends what it read to the list (the caller checks
// room and fills the box and angle). The same three results as DecodeLinear;
// a symbol that cannot be decoded is a completed attempt that appends nothing.
// A one-byte binary crop may be a region of a larger image read in place, its
// rows nPitch bytes apart (0: the crop's width).
int DecodeQr(const DecoderImage* pCrop, BarcodeResultList* pResults, int* pbDecoded,
             const QrFinderSet* pFinders, size_t nPitch = 0);
