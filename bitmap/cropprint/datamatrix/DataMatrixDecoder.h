// ECC200 Data Matrix decoder: turns one located symbol (four corners on the
// binary page image) into text. Small symbols are enlarged threefold, the
// modules are counted along the two timing edges, the grid is sampled, the
// codewords are read in the standard placement, every interleaved block is
// corrected and the encodation modes are decoded into an 8-bit text.
#pragma once

#include <cstdint>

#include "common2d/GridSampling.h"
#include "common2d/TextCharsets.h"
#include "engine/DecoderContract.h"

struct BinaryOnGrey;

// Results of the decoder and its steps.
enum : int {
    DM_OK = 0,
    DM_NO_MEMORY = 1,
    DM_LINE_OUTSIDE = -1,    // a sampling line leaves the image
    DM_NOT_DECODABLE = -6,
};

// Failure points of the Data Matrix module (decoder error value).
enum : int32_t {
    DMERR_ENLARGE_OUTSIDE = 1,       // the symbol's box does not lie in the image
    DMERR_TIMING_ZERO_LENGTH = 11,
    DMERR_TIMING_OUTSIDE = 13,
    DMERR_PROFILE_NO_MEMORY = 15,
    DMERR_HISTOGRAM_NO_MEMORY = 17,
    DMERR_GRID_NO_MEMORY = 19,
    DMERR_MATRIX_NO_MEMORY = 21,
    DMERR_SIZE_NOT_IN_TABLE = 31,
    DMERR_MAPPING_NO_MEMORY = 41,
    DMERR_CODEWORDS_NO_MEMORY = 43,
    DMERR_ASCII_INVALID = 61,
    DMERR_C40_TEXT_INVALID = 63,
    DMERR_X12_INVALID = 65,
    DMERR_BASE256_SHORT = 67,
    DMERR_TEXT_TOO_LONG = 69,
    DMERR_GREY_NO_MEMORY = 71,
    DMERR_GREY_FLAT = 73,         // the symbol's box holds a single grey
};

// One row of the ECC200 symbol attribute table.
struct DataMatrixSymbolAttributes {
    uint8_t symbolRows;
    uint8_t symbolColumns;
    uint8_t regionRows;
    uint8_t regionColumns;
    uint8_t regionCount;
    uint32_t mappingRows;
    uint32_t mappingColumns;
    uint32_t dataCodewords;
    uint32_t errorCodewords;
    uint8_t dataPerBlock;
    uint8_t errorPerBlock;
    uint8_t blockCount;
    // Reference columns, not used when decoding.
    uint32_t numericCapacity;
    uint32_t alphanumericCapacity;
    uint32_t byteCapacity;
    double errorOverheadPercent;
    uint32_t maxCorrectableErrors;
    uint32_t maxCorrectableErasures;
};

enum : int32_t {
    DM_SYMBOL_SIZE_COUNT = 30,
    DM_MAX_DATA_CODEWORDS = 1558,
    DM_MAX_ERROR_CODEWORDS = 620,
};

// The 24 square sizes 10 x 10 to 144 x 144, then the 6 rectangular ones.
extern const DataMatrixSymbolAttributes g_DataMatrixSymbolTable[DM_SYMBOL_SIZE_COUNT];

// The table row of a symbol and the layout of its data regions.
struct DataMatrixSize {
    const DataMatrixSymbolAttributes* attributes;
    uint8_t rectangular;
    uint8_t regionsAcross;
    uint8_t regionsDown;
};

struct DataMatrixCodewords {
    uint8_t data[DM_MAX_DATA_CODEWORDS];
    uint8_t error[DM_MAX_ERROR_CODEWORDS];
};

// Decodes the symbol whose corners are given, for the symbol seen upright
// (solid edges on the left and at the bottom), as: P0 the top-left corner,
// P1 the top-right corner, P2 the corner of the solid L (bottom-left), P3
// the bottom-right corner. P0 -> P1 is the top timing edge, P1 -> P3 the
// right one. The image is binary (format 3). On success writes the format
// name "DATAMATRIX", the text and its copy in secondText and the module
// width, sets *pbDecoded and returns DM_OK; the text may be empty (only pad
// codewords). Otherwise DM_NOT_DECODABLE, DM_LINE_OUTSIDE or DM_NO_MEMORY,
// with the format name untouched and the text not a valid result.
// *pbSolidL (when given) tells whether the first sampled grid showed the
// solid L of a symbol: a candidate worth reading again.
// *pbBoxOnly (when given) tells whether the reading looked at no pixel
// outside the corners' bounding box (whole pixels from the truncated least
// to the truncated greatest coordinates); for corners inside the image its
// outcome then depends on the corners and the pixels of that box alone, and
// comes again wherever the same box holds the same pixels.
int DecodeDataMatrix(const DecoderImage* pImage, const CornerQuad* pCorners, DecoderResult* pResult,
                     uint8_t* pbDecoded, bool* pbSolidL = nullptr, bool* pbBoxOnly = nullptr);

// Reads the symbol whose corners are given (as for DecodeDataMatrix) from a
// grey image (one byte per pixel, row pitch the width, 0 black): the
// corners' box is binarised at thresholds taken from the symbol's own ink
// and paper, the middle one first, and read as DecodeDataMatrix reads it.
// For symbols on grey paper or with ink spread, which a page-wide threshold
// darkens or lightens too far. When no threshold reads it, the grey of each
// module's centre is read, through the corners and through the solid L
// measured again on the grey. Same results as DecodeDataMatrix; on success
// *pRead (when given) gets the corners of the grid that read. pFailed, when
// given, is the binary image that DecodeDataMatrix did not read the symbol
// on at these corners: a threshold that binarises the box just as that
// image shows it is not read again.
int DecodeDataMatrixGrey(const DecoderImage* pGrey, const CornerQuad* pCorners, DecoderResult* pResult,
                         uint8_t* pbDecoded, CornerQuad* pRead = nullptr, const BinaryOnGrey* pFailed = nullptr);

// Decodes a sampled symbol (the matrix SampleDataMatrix makes: every module,
// finder and timing edges included, 1 dark, its first row the top one) into
// pszText (room for cchText bytes including the terminator). DM_OK,
// DM_NOT_DECODABLE (a size of no symbol, codewords that cannot be corrected
// or decoded) or DM_NO_MEMORY.
int DecodeDataMatrixModules(const ModuleMatrix* pMatrix, char* pszText, int32_t cchText, int32_t* pnLength,
                            DecodedTextForm* pForm = nullptr);

// Counts the modules along both timing edges and samples the grid. On
// DM_OK, *pMatrix holds an EngineAlloc'd matrix (columns x rows) that the
// caller frees, and *pdModuleSize the distance between neighbouring module
// centres.
int SampleDataMatrix(const DecoderImage* pImage, ModuleMatrix* pMatrix, const CornerQuad* pCorners,
                     double* pdModuleSize);

// The transition profile of one timing edge (side 0: top, side 1: right):
// one value per line, lines 0 .. n - 1, which the estimates use; line n is
// only checked to lie inside the image. *pnCount is n. pProfile has room
// for TimingLineCount(...) + 1 values.
int32_t TimingLineCount(const CornerQuad* pCorners, int nSide);
int CountTimingTransitions(const DecoderImage* pImage, const CornerQuad* pCorners, int nSide,
                           int32_t* pProfile, int32_t* pnCount);
// Makes the pixels of the enlarged copy that CountTimingTransitions reads
// on one side of the corners (given in the copy's pixels). *pMade is a box
// of the copy already made (empty: width 0), and gets the box this side
// made as one (empty when it made row spans).
void FillTimingBand(ScaledBinaryCrop* pCrop, const CornerQuad* pCorners, int nSide, CropRectD* pMade);
// The module count the first nCount profile values point to: v is the value
// at which the largest values first number more than nOutliers, and
// *pnModules is 1 + the most frequent value from 85 % of v to v (the larger
// on a tie). 0 or DM_NO_MEMORY.
int EstimateModuleCount(const int32_t* pProfile, int32_t nCount, int32_t nOutliers, int32_t* pnModules);

// Index and value of the largest entry in [nFirst, nLast]; the later index
// wins ties; both 0 when nFirst > nLast.
void FindHistogramPeak(const int32_t* pValues, int32_t nFirst, int32_t nLast, int32_t* pnIndex,
                       int32_t* pnValue);

// The first table row of that size; DM_NOT_DECODABLE when there is none.
int LookUpDataMatrixSize(int32_t nRows, int32_t nColumns, DataMatrixSize* pSize);

// Reads the data and error correction codewords of a sampled symbol.
// 0, or DM_NO_MEMORY.
int ExtractDataMatrixCodewords(const ModuleMatrix* pMatrix, const DataMatrixSize* pSize,
                               DataMatrixCodewords* pCodewords);

// Corrects each interleaved block in place: block i holds the codewords at
// positions i, i + B, i + 2B, ... of the stream of data then error
// correction codewords. The corrected data codewords go back to their
// positions. 0, or the correction's failure code.
int CorrectDataMatrixBlocks(DataMatrixCodewords* pCodewords, const DataMatrixSize* pSize);

// Decodes the data codewords into pszText (room for cchText bytes including
// the terminator). 0, or DM_NOT_DECODABLE for an invalid codeword or a text
// that does not fit.
// *pForm (when given) gets where an FNC1 marked the data and the character
// set of its bytes from 0x80.
int DecodeDataMatrixData(const uint8_t* pCodewords, int32_t nCount, char* pszText, int32_t cchText,
                         int32_t* pnLength, DecodedTextForm* pForm = nullptr);

// The value of a Base 256 codeword at position nPosition (its index among
// the data codewords + 1).
uint8_t Unrandomize255(uint8_t nValue, int32_t nPosition);
