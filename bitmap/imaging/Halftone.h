// Halftoning of 8-bit grey pages into 1-bit label images, and the in-place
// 180-degree turn of a 1-bit image.
//
// 8-bit input: one grey level per byte, 0 black .. 255 white.
// 1-bit output: rows of HalftoneOutputStride(width) bytes, most significant
// bit leftmost, bit 1 = black (printed).
#pragma once

#include <windef.h>

#include <memory>

// Row stride of the 1-bit output: (width + 31) / 8 rounded down to a
// multiple of 4.
inline DWORD HalftoneOutputStride(DWORD dwWidth) { return ((dwWidth + 31) / 32) * 4; }

// Halftoning methods, the user's byAlgorizationMode + 1.
enum : BYTE {
    HALFTONE_THRESHOLD = 1,
    HALFTONE_ORDERED_DITHER = 2,
    HALFTONE_ERROR_DIFFUSION = 3,
};

// Results of the halftoners.
enum : int {
    HALFTONE_OK = 0,
    HALFTONE_NO_BUFFER = 2,     // output (or input) buffer missing
    HALFTONE_NO_MEMORY = 3,     // error-diffusion row buffers could not be made
};

// The 8-bit page handed to HalftonePage.
struct HalftoneSource {
    const BYTE* pPixels;        // grey levels, rows dwStride bytes apart
    WORD wWidth;
    WORD wHeight;
    DWORD dwStride;
    BYTE byMode;                // HALFTONE_THRESHOLD .. HALFTONE_ERROR_DIFFUSION
};

// Error-diffusion state of one page: the row counter and three row buffers
// of signed 16-bit errors (entry i + 3 belongs to column i). The buffers are
// made on first use, sized from the image width, and start at 0.
struct ErrorDiffusionState {
    WORD wRow = 0;
    DWORD cEntries = 0;                 // entries in each of the three buffers
    std::unique_ptr<SHORT[]> pBuffers;  // 3 * cEntries entries
};

// Zeroes pOutput (HalftoneOutputStride(wWidth) * wHeight bytes) and halftones
// the page by pSource->byMode. Any other mode leaves the output as the caller
// made it; nothing is done when the input pixels are missing. Returns the
// method's result (HALFTONE_OK when nothing was to be done).
int HalftonePage(const HalftoneSource* pSource, BYTE* pOutput);

// Black when level < byThreshold.
int ThresholdHalftone(const BYTE* pPixels, BYTE* pOutput, WORD wWidth, DWORD dwStride, WORD wHeight,
                      BYTE byThreshold);

// Black when level < matrix[(row + nRowPhase) mod 8][column mod 8].
int OrderedDither(const BYTE* pPixels, BYTE* pOutput, WORD wWidth, DWORD dwStride, WORD wHeight,
                  DWORD nRowPhase);

// Error diffusion with the 2-2 / 1-2-1 / 1-1 weights, the 32 x 32 threshold
// matrix and the noise table; pState carries the errors and the row counter
// from call to call (a fresh state for each page).
int ErrorDiffusion(const BYTE* pPixels, BYTE* pOutput, WORD wWidth, DWORD dwStride, WORD wHeight,
                   ErrorDiffusionState* pState);

// Turns a 1-bit image by 180 degrees in place: pixel (x, y) becomes source
// pixel (width - 1 - x, height - 1 - y). pShiftTable is GetShiftTable(8 -
// width mod 8) (unused when the width is a multiple of 8), pBitReverse is
// GetBitReverseTable(). Bytes of a row beyond its last pixel byte keep their
// values; padding bits of the last pixel byte come out 0. Returns FALSE,
// doing nothing, when a buffer or a needed table is missing or the row copy
// cannot be allocated.
BOOL RotateImage180(BYTE* pPixels, DWORD dwWidth, DWORD dwStride, DWORD dwHeight, const BYTE* pShiftTable,
                    const BYTE* pBitReverse);

// Shift table s (1 to 7), 65536 entries: entry f + 256 * g holds
// bitreverse(((f * 256 + g) >> s) mod 256). nullptr for any other s.
const BYTE* GetShiftTable(int s);

// 256 entries: entry b is b with its eight bits in reverse order.
const BYTE* GetBitReverseTable();

// The constant tables, for callers that check or reproduce the arithmetic.
const BYTE (*GetDitherMatrix())[8];
const signed char (*GetErrorThresholdMatrix())[32];
const signed char* GetErrorNoiseTable();   // 1024 entries
