// Han Xin Code decoder: reads one symbol (versions 1 to 84) whose four finder
// patterns the locator found. The finders are refined on the binary image,
// the version comes from their distance and is confirmed by the function
// information, the modules are sampled once on an affine grid, and the text
// ends up in the thread's ANSI code page, or in UTF-8 when that code page
// cannot hold it.
#pragma once

#include <cstdint>

#include "common2d/GridSampling.h"
#include "engine/DecoderContract.h"

// What the locator hands over: the binary image (format 3, one byte per
// pixel, 1 dark), the four finder centres in the locator's order (a
// neighbour of the corner finder, the corner finder, the finder opposite it,
// the other neighbour) and the outer width of a finder pattern (about seven
// modules). grey, when given, is the grey page (one byte per pixel, row
// pitch the width, 0 black) the binary image was made from, in the same
// coordinates: a symbol the binary image does not read is read from it once
// more.
struct HanXinRequest {
    DecoderImage image;
    GridPoint points[4];
    double finderWidth;
    const DecoderImage* grey = nullptr;
};

// Decodes the symbol. 0 when the decoder ran to the end: the format name is
// then "HXCode" when the text is not empty (an empty text means no symbol);
// 1 when an allocation failed; negative for a symbol that cannot be decoded
// (-6 geometry or function information, -8 version, -5 an uncorrectable
// block, -3 a mode the decoder does not read or a segment running past the
// data or the text, -4 a failed code-page conversion). Only a result of 0
// leaves a text behind. The text is in the thread's ANSI code page and the
// second text repeats it; a text with a character that code page lacks is
// never given with substitutes but in UTF-8, and the second text then stays
// empty, which tells that form.
int DecodeHanXinSymbol(const HanXinRequest* pRequest, DecoderResult* pResult);

// Decodes a sampled symbol: the N x N modules (1 dark, N = 2V + 21 for
// version V) the sampler reads, unmasked and marked here in place. 0 with
// the text in the result's text (nothing else of the result is set); the
// failures of DecodeHanXinSymbol otherwise (-8 for a size of no version or
// function information that tells another).
int DecodeHanXinModules(ModuleMatrix* pMatrix, DecoderResult* pResult);

// ---------------------------------------------------------------------------
// The stages below are the decoder's own; they are declared for the tests.

enum : int {
    HANXIN_MIN_VERSION = 1,
    HANXIN_MAX_VERSION = 84,
};

// Symbol side in modules.
inline int32_t HanXinSize(int nVersion)
{
    return 2 * nVersion + 21;
}

enum : uint8_t { HANXIN_FUNCTION = 3 };   // module value of a function module

// Moves each finder centre onto the middle of its dark block and measures
// the finder's width along the symbol's axes; *pdWidth (in: the locator's
// width) becomes the mean of the four widths, truncated. 0, or -6 when two
// widths differ by more than 5 pixels.
int RefineHanXinFinders(const DecoderImage* pImage, GridPoint points[4], double* pdWidth);

// Version from the distances of the finder centres and the finder width;
// 0 when the width gives no module size. The result is not clamped.
int EstimateHanXinVersion(const GridPoint points[4], double dWidth);

// Outer corners of the symbol from the four finder centres and the finder
// width, in the order BuildModuleGrid takes them.
void HanXinCorners(const GridPoint points[4], double dWidth, CornerQuad* pCorners);

// What the function information tells.
struct HanXinFunctionInfo {
    int version;   // 1 to 84 when read
    int level;     // 0 to 3 for L1 to L4
    int mask;      // 0 to 3
};

// Reads and corrects the function information of a sampled (unmasked,
// unmarked) N x N matrix: 0 when it tells the version the matrix was sampled
// for; -8 when it tells another version (pInfo->version then holds it, 1 to
// 84) or one outside 1 to 84 (pInfo->version then 0); -6 when neither copy
// can be corrected.
int ReadHanXinFunctionInfo(const ModuleMatrix* pMatrix, HanXinFunctionInfo* pInfo);

// Inverts the modules the data mask covers (rows and columns counted from 1).
void UnmaskHanXin(ModuleMatrix* pMatrix, int nMask);

// One row of the alignment structure: symbol side N, first interval r,
// interval m and number of intervals n (N = r + n * m).
struct HanXinAlignment {
    int32_t size;
    int32_t first;
    int32_t interval;
    int32_t count;
};

// The alignment row of a version; null for versions 1 to 3, which have none.
const HanXinAlignment* HanXinAlignmentRow(int nVersion);

// Marks the corner blocks and, from version 4 on, the alignment patterns with
// HANXIN_FUNCTION.
void MarkHanXinFunctionModules(ModuleMatrix* pMatrix, int nVersion);
// Marks the alignment patterns and assistant blocks of one alignment row;
// marks falling outside the matrix are clipped.
void MarkHanXinAlignment(ModuleMatrix* pMatrix, const HanXinAlignment& row);

// Error-correction blocks of a version and level.
struct HanXinBlockGroup {
    int32_t ecPerBlock;
    int32_t blocks;
    int32_t dataPerBlock;
};
struct HanXinBlocks {
    HanXinBlockGroup group[3];   // unused groups have no blocks
    int32_t maxData;             // largest data count of a block
    int32_t maxEc;               // largest EC count of a block
    int32_t total;               // codewords of the symbol
};

// The blocks of a version (1 to 84) and level (0 to 3); false outside them.
bool LookUpHanXinBlocks(int nVersion, int nLevel, HanXinBlocks* pBlocks);

// Undoes the 13-column interleaving of the data bit sequence (one byte per
// bit, 0 or 1; at least 8 x total bits) and splits the blocks into their data
// codewords (pData, block after block) and EC codewords (pEc).
void DeinterleaveHanXinCodewords(const uint8_t* pBits, const HanXinBlocks& blocks, uint8_t* pData, uint8_t* pEc);

// Corrects every block over GF(256); pData then holds the corrected data
// codewords. 0, or the Reed-Solomon failure of the first block that cannot be
// corrected.
int CorrectHanXinBlocks(const HanXinBlocks& blocks, uint8_t* pData, const uint8_t* pEc);

// Decodes the data codewords (nBits bits) into the result's text, at most
// DECODER_TEXT_SIZE - 1 bytes and a closing zero, and the second text, in
// the forms DecodeHanXinSymbol tells.
// 0, -3, -4, or 1 when no memory is left for a segment's conversion.
int DecodeHanXinData(const uint8_t* pData, int32_t nBits, DecoderResult* pResult);

// GB 2312 code (high byte, low byte) of a 12-bit value of region mode;
// bRegion2 selects region 2.
uint16_t HanXinRegionCode(uint32_t nValue, bool bRegion2);
