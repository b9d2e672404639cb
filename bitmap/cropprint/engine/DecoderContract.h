// The contract every symbol decoder shares: symbology codes, the result a
// decoder fills, the image it is handed and the process-wide failure value.
// It lies at the engine's ground so that the decoders, the locators and the
// reader above them all build on it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/CropTypes.h"
#include "engine/EngineAlloc.h"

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

// True for the two-dimensional symbologies (QR, Data Matrix, PDF417, Han Xin, MaxiCode).
bool IsMatrixSymbology(int32_t symbology);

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
    uint8_t fnc1Position;                  // FNC1_... of the data
    uint8_t textCharset;                   // TEXT_CHARSET_... of the text's bytes from 0x80
    double moduleWidth;                    // narrow module width, pixels
    int32_t endOvershoot;                  // Code 128 and Code 93: pixels past the quiet zone
    // Linear decoders: the columns of the read row that the symbol spans,
    // from its first bar to the end of its last, [symbolFirst, symbolEnd)
    // (both 0 when not known), and that row.
    int32_t symbolFirst;
    int32_t symbolEnd;
    int32_t symbolRow;                     // linear decoders: the strip row read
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
// Handing a decoder's result on to a result list.

// Copies at most cchDest - 1 characters of a text held in cchSrc bytes.
void CopyBounded(char* pszDest, size_t cchDest, const char* pszSrc, size_t cchSrc);

// A DecoderResult prepared for a decoder; empty (point recorded) when out of memory.
EngineBuffer<DecoderResult> NewDecoderResult(uint32_t nPoint);

// Records the decoder's failure value and the wrapper's point after a failed
// decode. SCAN_FAILED.
ScanStep DecoderFailed(uint32_t nPoint);

// Carries how the decoder's text is to be read (FNC1 position, character
// set) into a result record.
void CopyTextForm(BarcodeResult* pDest, const DecoderResult* pDec);

// Appends a decoded symbol with a non-empty text at the end of the list.
// *pbDecoded tells whether a record was appended.
void AppendDecoded(const DecoderResult* pDec, BarcodeResultList* pResults, double dAngle, int* pbDecoded);
