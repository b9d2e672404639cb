// The page image: the 1-bit label image of a page or a crop label made from
// its 8-bit pixels (brightness and contrast, halftoning and rotation, label
// size, scaling, placement, offsets, margins, trimming and inversion), and
// the size checks of a label against its model.
#pragma once

#include <windows.h>
#include <printoem.h>

#include "OemDev.h"

// A 1-bit image: rows padded to 4 bytes, most significant bit leftmost, bit 1
// = black until the final inversion.  Owns its bits.
struct MonoBitmap {
    LONG lWidth = 0;
    LONG lHeight = 0;
    LONG lStride = 0;
    BYTE* pBits = nullptr;

    MonoBitmap() = default;
    ~MonoBitmap() { Free(); }
    MonoBitmap(const MonoBitmap&) = delete;
    MonoBitmap& operator=(const MonoBitmap&) = delete;
    MonoBitmap(MonoBitmap&& other) noexcept { Swap(other); }

    // A new all-white (0) image, or one whose bits are left as allocated when
    // bClear is false (for a caller that writes every byte).  FALSE on a
    // negative or overflowing size or when the bits cannot be allocated; the
    // image is then empty.
    bool Create(LONG lW, LONG lH, bool bClear = true);
    void Free();
    void Swap(MonoBitmap& other);
    size_t Bytes() const { return static_cast<size_t>(lStride) * static_cast<size_t>(lHeight); }
    bool GetPixel(LONG x, LONG y) const
    {
        return (pBits[static_cast<size_t>(y) * lStride + (x >> 3)] >> (7 - (x & 7))) & 1;
    }
    void SetPixel(LONG x, LONG y)
    {
        pBits[static_cast<size_t>(y) * lStride + (x >> 3)] |= static_cast<BYTE>(0x80 >> (x & 7));
    }
};

// Dots as a LONG: a count that is no number gives 0, one beyond 2^30 - 1
// (either sign) stops there, so that the sum of two such counts cannot
// overflow.
LONG DotsInRange(double dots);

// Millimetres to dots, rounded half up: the product in single precision, the
// division in double precision, then + 0.5 and truncated.
LONG DotsHalfUp(DWORD dwDpi, float fMillimetres);

// Millimetres to dots, truncated: mm / 25.4 * dpi in double precision.
LONG DotsTruncated(DWORD dwDpi, float fMillimetres);

// TRUE when the medium is too wide for the model (more than 0.1 mm over
// fMaxWidth).
BOOL MediaTooWide(float fMediaWidth, float fMaxWidth);

// TRUE when the medium is too long for the model: more than 0.1 mm over the
// longest medium of its model table row (of the settings' copy of the
// limits when the driver name has no row).
BOOL MediaTooLong(const OEMDEV* pSettings, float fMediaLength);

// TRUE when the settings' scale factors would make an image of lWidth x
// lHeight dots (label width by label length) larger than the model's widest
// and longest label at the largest scale the settings offer.
BOOL ScaledImageTooLarge(const OEMDEV* pSettings, LONG lWidth, LONG lHeight);

// Brightness and contrast of an 8-bit grey page, in place.  Black (0) and
// white (255) pixels are never changed.
void AdjustBrightnessContrast(BYTE* pPixels, LONG lRows, LONG lWidth, LONG lStride, INT nBrightness, INT nContrast);

// The 256-entry contrast table behind AdjustBrightnessContrast.
void BuildContrastTable(INT nContrast, BYTE abyTable[256]);

// Quarter turns of an 8-bit image (rows of lStride bytes) into a new buffer
// with rows padded to 4 bytes; *plOutStride receives its stride.  The output
// is lHeight wide and lWidth high.  nullptr when it cannot be allocated.
BYTE* Rotate8Clockwise90(const BYTE* pSrc, LONG lWidth, LONG lHeight, LONG lStride, LONG* plOutStride);
BYTE* Rotate8Clockwise270(const BYTE* pSrc, LONG lWidth, LONG lHeight, LONG lStride, LONG* plOutStride);
void FreeRotated8(BYTE* p);

// The image operations below replace *pImage by a new image (the old one is
// released) and return false, leaving *pImage as it was, when the new image
// cannot be made.

// Turns a 1-bit image clockwise by 270 degrees (a quarter turn to the left).
bool RotateMonoClockwise270(MonoBitmap* pImage);

// Label width and length in dots and, for a medium wider than the print
// head, the side margins moved under the head (written back to the record).
// Sizes that are no number, negative or beyond any label give 0 x 0.
void ComputeLabelSize(LabelMediaRecord* pMedia, DWORD dwDpi, float fPrintWidth, LONG* plWidth, LONG* plLength);

// Stretches the image to (width * scaleX) / 1000 by (height * scaleY) / 1000
// (nearest neighbour).  Both 1000: the image is kept.
bool ScaleLabelImage(MonoBitmap* pImage, DWORD dwScaleX, DWORD dwScaleY);

// Places the image in a new lW x lH image: a positive dx (dy) cuts that many
// columns (rows) from the start of the source, a value <= 0 moves the source
// that far into the new image.  Both values are taken as signed 16-bit.
// false when dpi, lW or lH is 0 (nothing done) or the image cannot be made.
bool ShiftLabelImage(MonoBitmap* pImage, DWORD dwDpi, LONG lW, LONG lH, LONG dx, LONG dy);

// Position adjustment: the offsets (tenths of a millimetre, scaled by the
// per-mille scales) become dots and the image is cut or moved as by
// ShiftLabelImage.
bool OffsetLabelImage(MonoBitmap* pImage, DWORD dwDpi, LONG lW, LONG lH, DWORD dwScaleX, DWORD dwScaleY,
                      INT nOffsetH, INT nOffsetV);
// The dot offset of one axis.
LONG AdjustmentOffsetDots(DWORD dwScale, INT nOffsetTenths, DWORD dwDpi);

// Clears the medium's margins: only the inner rectangle is kept (the image is
// kept as it is when there are no margins).  The rectangle is clipped to the
// image, so a negative margin clears nothing on its side.
bool ClearLabelMargins(MonoBitmap* pImage, const LabelMediaRecord* pMedia, DWORD dwDpi);

// Consecutive all-zero rows from the first row down (from the last row up
// when bFromBottom), over at most lRows rows.
LONG CountBlankRows(const BYTE* pBits, LONG lStride, LONG lRows, BOOL bFromBottom);

// Cuts lCut rows: those at the start (bFromBottom clear) or at the end (set).
// lCut 0 keeps the image.
bool TrimLabelRows(MonoBitmap* pImage, BOOL bFromBottom, LONG lCut);

// Everything the image half of the page-out needs besides the settings.
struct PageImageInput {
    const BITMAPINFOHEADER* pHeader;  // 8 bits per pixel, biSizeImage bytes of bits
    const BYTE* pBits;
    BOOL bLandscape;                  // the job's dmOrientation is 2
};

// Result codes of the image half.
enum PageImageResult {
    PAGE_IMAGE_OK = 0,
    PAGE_IMAGE_NOT_8BIT,        // not printed, no message
    PAGE_IMAGE_BAD_PAGE,        // page data shorter than its header says
    PAGE_IMAGE_NO_MEMORY,       // not printed, no message
    PAGE_IMAGE_NO_LABEL,        // dpi or label size 0
};

// Steps from brightness and contrast to the final inversion, on a page whose
// medium is already in pPage->Media (which the side-margin rule may change).
// *pOut receives the inverted label image.
PageImageResult PreparePageImage(const PageImageInput* pIn, OEMDEV* pPage, MonoBitmap* pOut);

// The steps after halftoning, shared by a page and a crop label: scale,
// place the lW x lH dot label at the medium's left (and, for a variable
// continuous medium, top) margin, position adjustment, margins cleared, the
// tape after the data trimmed and the bits inverted.  pSettings gives the
// scales, offsets, rotation and trim settings; pMedia the margins.  On
// PAGE_IMAGE_OK the image moves into *pOut.
PageImageResult FinishLabelImage(MonoBitmap* pImage, const OEMDEV* pSettings, const LabelMediaRecord* pMedia,
                                 DWORD dwDpi, LONG lW, LONG lH, bool bLandscape, bool bBlank, MonoBitmap* pOut);
