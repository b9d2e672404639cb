// Image operations of the page-out: everything between the saved 8-bit page
// and the inverted 1-bit label image the command stream sends.

// Standard headers first: the platform's wide-string routines must not be
// seen before <string> is.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "PageImage.h"

#include "ByteWords.h"
#include "Halftone.h"

// ---------------------------------------------------------------------------
// MonoBitmap

bool MonoBitmap::Create(LONG lW, LONG lH, bool bClear)
{
    Free();
    if (lW < 0 || lH < 0) return false;
    const long long stride = ((static_cast<long long>(lW) + 31) / 32) * 4;
    const long long bytes = stride * lH;
    // Images stay well inside 32-bit sizes (the command stream sends 16-bit
    // row counts and 32-bit byte counts).
    if (stride > INT_MAX || bytes > INT_MAX) return false;
    if (bytes > 0) {
        pBits = bClear ? new (std::nothrow) BYTE[static_cast<size_t>(bytes)]()
                       : new (std::nothrow) BYTE[static_cast<size_t>(bytes)];
        if (pBits == nullptr) return false;
    }
    lWidth = lW;
    lHeight = lH;
    lStride = static_cast<LONG>(stride);
    return true;
}

void MonoBitmap::Free()
{
    delete[] pBits;
    pBits = nullptr;
    lWidth = lHeight = lStride = 0;
}

void MonoBitmap::Swap(MonoBitmap& other)
{
    std::swap(lWidth, other.lWidth);
    std::swap(lHeight, other.lHeight);
    std::swap(lStride, other.lStride);
    std::swap(pBits, other.pBits);
}

// ---------------------------------------------------------------------------
// Number rules

LONG DotsInRange(double dots)
{
    const double kMaxDots = 0x3FFFFFFF;
    if (!(dots == dots)) return 0;
    if (dots > kMaxDots) return static_cast<LONG>(kMaxDots);
    if (dots < -kMaxDots) return static_cast<LONG>(-kMaxDots);
    return static_cast<LONG>(dots);
}

LONG DotsHalfUp(DWORD dwDpi, float fMillimetres)
{
    const float product = static_cast<float>(dwDpi) * fMillimetres;
    return DotsInRange(static_cast<double>(product) / 25.4 + 0.5);
}

LONG DotsTruncated(DWORD dwDpi, float fMillimetres)
{
    return DotsInRange(static_cast<double>(fMillimetres) / 25.4 * dwDpi);
}

BOOL MediaTooWide(float fMediaWidth, float fMaxWidth)
{
    return (static_cast<double>(fMediaWidth) - 0.1 - static_cast<double>(fMaxWidth)) >= 0.000001;
}

// ---------------------------------------------------------------------------
// Brightness and contrast

void BuildContrastTable(INT nContrast, BYTE abyTable[256])
{
    const long long a = nContrast < 0 ? -static_cast<long long>(nContrast) : nContrast;
    const long long k = (a * 1000000) / 128;
    for (int i = 0; i < 256; ++i) {
        const long long dist = i < 128 ? 128 - i : i - 128;
        const long long m = dist * k;
        long long q = m / 100000;
        if (m % 100000 > 49999) ++q;
        long long delta = q / 10;
        if (q % 10 > 4) ++delta;
        long long v;
        if ((i < 128 && nContrast >= 0) || (i >= 128 && nContrast < 0)) {
            v = i < delta ? 0 : i - delta;
        } else {
            v = i + delta;
            if (v > 255) v = 255;
        }
        abyTable[i] = static_cast<BYTE>(v);
    }
}

void AdjustBrightnessContrast(BYTE* pPixels, LONG lRows, LONG lWidth, LONG lStride, INT nBrightness, INT nContrast)
{
    if (pPixels == nullptr || lRows <= 0 || lWidth <= 0) return;
    if (nBrightness == 0 && nContrast == 0) return;
    // Any brightness beyond a whole level range gives the same map.
    if (nBrightness > 255) nBrightness = 255;
    if (nBrightness < -255) nBrightness = -255;
    BYTE table[256];
    BuildContrastTable(nContrast, table);
    // Fold the brightness into the table: levels 0 and 255 stay as they are.
    BYTE map[256];
    for (int i = 0; i < 256; ++i) {
        int v = table[i] + nBrightness;
        if (v < 0) v = 0;
        if (v > 255) v = 255;
        map[i] = static_cast<BYTE>(v);
    }
    map[0] = 0;
    map[255] = 255;
    for (LONG y = 0; y < lRows; ++y) {
        BYTE* row = pPixels + static_cast<size_t>(y) * lStride;
        for (LONG x = 0; x < lWidth; ++x) row[x] = map[row[x]];
    }
}

// ---------------------------------------------------------------------------
// Quarter turns

static BYTE* Rotate8(const BYTE* pSrc, LONG lWidth, LONG lHeight, LONG lStride, bool bClockwise90, LONG* plOutStride)
{
    if (pSrc == nullptr || lWidth <= 0 || lHeight <= 0) return nullptr;
    const long long outStride = ((static_cast<long long>(lHeight) + 3) / 4) * 4;
    const long long bytes = outStride * lWidth;
    if (bytes > INT_MAX) return nullptr;
    BYTE* pOut = new (std::nothrow) BYTE[static_cast<size_t>(bytes)]();
    if (pOut == nullptr) return nullptr;
    // Output is lHeight wide and lWidth high.
    for (LONG y = 0; y < lHeight; ++y) {
        const BYTE* row = pSrc + static_cast<size_t>(y) * lStride;
        // Clockwise 90: source (x, y) goes to (H-1-y, x).
        // Clockwise 270: source (x, y) goes to (y, W-1-x).
        if (bClockwise90) {
            const LONG ox = lHeight - 1 - y;
            for (LONG x = 0; x < lWidth; ++x) pOut[static_cast<size_t>(x) * outStride + ox] = row[x];
        } else {
            for (LONG x = 0; x < lWidth; ++x)
                pOut[static_cast<size_t>(lWidth - 1 - x) * outStride + y] = row[x];
        }
    }
    *plOutStride = static_cast<LONG>(outStride);
    return pOut;
}

BYTE* Rotate8Clockwise90(const BYTE* pSrc, LONG lWidth, LONG lHeight, LONG lStride, LONG* plOutStride)
{
    return Rotate8(pSrc, lWidth, lHeight, lStride, true, plOutStride);
}

BYTE* Rotate8Clockwise270(const BYTE* pSrc, LONG lWidth, LONG lHeight, LONG lStride, LONG* plOutStride)
{
    return Rotate8(pSrc, lWidth, lHeight, lStride, false, plOutStride);
}

void FreeRotated8(BYTE* p) { delete[] p; }

bool RotateMonoClockwise270(MonoBitmap* pImage)
{
    // Source (x, y) goes to (y, W-1-x); the new image is H wide and W high.
    const MonoBitmap& src = *pImage;
    MonoBitmap out;
    MonoBitmap* pOut = &out;
    if (!pOut->Create(src.lHeight, src.lWidth)) return false;
    const LONG W = src.lWidth;
    for (LONG y = 0; y < src.lHeight; ++y) {
        const BYTE* row = src.pBits + static_cast<size_t>(y) * src.lStride;
        const LONG nBytes = (W + 7) / 8;
        BYTE* col = pOut->pBits + (y >> 3);
        const BYTE bit = static_cast<BYTE>(0x80 >> (y & 7));
        for (LONG bx = 0; bx < nBytes; ++bx) {
            BYTE b = row[bx];
            if (b == 0) continue;
            for (int k = 0; k < 8; ++k) {
                if (!(b & (0x80 >> k))) continue;
                const LONG x = bx * 8 + k;
                if (x >= W) break;
                col[static_cast<size_t>(W - 1 - x) * pOut->lStride] |= bit;
            }
        }
    }
    pImage->Swap(out);
    return true;
}

// ---------------------------------------------------------------------------
// Label size

void ComputeLabelSize(LabelMediaRecord* pMedia, DWORD dwDpi, float fPrintWidth, LONG* plWidth, LONG* plLength)
{
    // Sizes no printer has (no number, negative, or beyond a kilometre of
    // label) leave no label rather than a size that overflows.
    const float kMaxMillimetres = 1.0e6f;
    const auto inRange = [&](float f) { return f >= 0.0f && f <= kMaxMillimetres; };
    if (!inRange(fPrintWidth) || !inRange(pMedia->fMediaWidth) || !inRange(pMedia->fMediaLength)) {
        *plWidth = 0;
        *plLength = 0;
        return;
    }
    if (pMedia->fMediaWidth > fPrintWidth) {
        // The medium is wider than the print head: print a head's width plus
        // 1.3 mm and move the side margins under the head.
        *plWidth = DotsHalfUp(dwDpi, fPrintWidth + 1.3f);
        *plLength = DotsHalfUp(dwDpi, pMedia->fMediaLength);
        const float half = (pMedia->fMediaWidth - fPrintWidth) * 0.5f;
        pMedia->fMarginLeft = pMedia->fMarginLeft - half + 1.3f;
        pMedia->fMarginRight = pMedia->fMarginRight - half;
    } else {
        *plWidth = DotsHalfUp(dwDpi, pMedia->fMediaWidth);
        *plLength = DotsHalfUp(dwDpi, pMedia->fMediaLength);
    }
}

// ---------------------------------------------------------------------------
// Bit-rectangle copy into a fresh (all 0) image.

// Eight bits of a row starting at bit position `bit` (may lie before the
// row or run past its end; such bits read as 0).
static inline unsigned Read8(const BYTE* row, LONG nBytes, LONG bit)
{
    const LONG i = bit >> 3;  // arithmetic shift: floor division
    const int sh = bit & 7;
    const unsigned b0 = (i >= 0 && i < nBytes) ? row[i] : 0u;
    const unsigned b1 = (i + 1 >= 0 && i + 1 < nBytes) ? row[i + 1] : 0u;
    return (((b0 << 8) | b1) << sh) >> 8 & 0xFF;
}

static void CopyRect(const MonoBitmap& src, LONG sx, LONG sy, MonoBitmap* pDst, LONG dx, LONG dy, LONG w, LONG h)
{
    const LONG srcBytes = (src.lWidth + 7) / 8;
    const LONG j0 = dx >> 3;
    const LONG j1 = (dx + w - 1) >> 3;
    // Destination byte j takes source bits from sx + 8 * j - dx on: source
    // bytes j + k and j + k + 1, shifted left by sh.
    const LONG k = (sx - dx) >> 3;  // arithmetic shift: floor division
    const int sh = (sx - dx) & 7;
    // Bytes strictly between the first and the last whose two source bytes
    // both lie in the row take all eight bits without checks.
    const LONG jFast0 = std::max(j0 + 1, -k);
    const LONG jFast1 = std::min(j1 - 1, srcBytes - 2 - k);
    auto edge = [&](const BYTE* s, BYTE* d, LONG j) {
        const LONG lo = (j * 8 < dx) ? dx - j * 8 : 0;
        const LONG hi = (j * 8 + 8 > dx + w) ? dx + w - j * 8 : 8;
        const unsigned mask = (0xFFu >> lo) & (0xFFu << (8 - hi)) & 0xFF;
        const unsigned v = Read8(s, srcBytes, sx + (j * 8 - dx));
        d[j] |= static_cast<BYTE>(v & mask);
    };
    for (LONG r = 0; r < h; ++r) {
        const BYTE* s = src.pBits + static_cast<size_t>(sy + r) * src.lStride;
        BYTE* d = pDst->pBits + static_cast<size_t>(dy + r) * pDst->lStride;
        if (jFast0 > jFast1) {
            for (LONG j = j0; j <= j1; ++j) edge(s, d, j);
            continue;
        }
        for (LONG j = j0; j < jFast0; ++j) edge(s, d, j);
        const BYTE* sk = s + k;
        LONG j = jFast0;
        // Eight bytes at a time: the bits are in reading order when the
        // bytes are read as one big-endian word.
        for (; j + 7 <= jFast1; j += 8) {
            const uint64_t v = (Load64Big(sk + j) << sh) | (static_cast<uint64_t>(sk[j + 8]) >> (8 - sh));
            Store64Big(d + j, Load64Big(d + j) | v);
        }
        for (; j <= jFast1; ++j)
            d[j] |= static_cast<BYTE>(((static_cast<unsigned>(sk[j]) << 8 | sk[j + 1]) << sh) >> 8);
        for (LONG jTail = jFast1 + 1; jTail <= j1; ++jTail) edge(s, d, jTail);
    }
}

// ---------------------------------------------------------------------------
// Scaling, shifting, offsets, margins, trimming

bool ScaleLabelImage(MonoBitmap* pImage, DWORD dwScaleX, DWORD dwScaleY)
{
    if (dwScaleX == 1000 && dwScaleY == 1000) return true;
    const MonoBitmap& src = *pImage;
    const long long nw = (static_cast<long long>(src.lWidth) * dwScaleX) / 1000;
    const long long nh = (static_cast<long long>(src.lHeight) * dwScaleY) / 1000;
    if (nw > INT_MAX || nh > INT_MAX) return false;
    MonoBitmap out;
    if (!out.Create(static_cast<LONG>(nw), static_cast<LONG>(nh))) return false;
    if (nw > 0 && nh > 0 && src.lWidth > 0 && src.lHeight > 0) {
        // Nearest neighbour: the source column of each output column is fixed.
        const std::unique_ptr<LONG[]> columns(new (std::nothrow) LONG[static_cast<size_t>(nw)]);
        LONG* srcX = columns.get();
        if (srcX == nullptr) return false;
        for (long long x = 0; x < nw; ++x) srcX[x] = static_cast<LONG>(x * src.lWidth / nw);
        for (long long y = 0; y < nh; ++y) {
            const LONG sy = static_cast<LONG>(y * src.lHeight / nh);
            const BYTE* s = src.pBits + static_cast<size_t>(sy) * src.lStride;
            BYTE* d = out.pBits + static_cast<size_t>(y) * out.lStride;
            for (long long x = 0; x < nw; ++x) {
                const LONG sx = srcX[x];
                if ((s[sx >> 3] >> (7 - (sx & 7))) & 1) d[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
            }
        }
    }
    pImage->Swap(out);
    return true;
}

// One axis of the cut-or-move placement.  Returns false when nothing of the
// source lands in the destination.
static bool PlaceAxis(LONG v, LONG srcSize, LONG dstSize, LONG* pSrcStart, LONG* pDstStart, LONG* pSize)
{
    LONG srcStart = 0;
    LONG dstStart = 0;
    if (v >= 1) {
        srcStart = v;
    } else {
        dstStart = -v;
    }
    long long size = static_cast<long long>(srcSize) - srcStart;
    if (dstStart >= dstSize) return false;
    if (size > dstSize - dstStart) size = dstSize - dstStart;
    if (size < 1) return false;
    *pSrcStart = srcStart;
    *pDstStart = dstStart;
    *pSize = static_cast<LONG>(size);
    return true;
}

// Keeps the first lW bits of every row and clears the rest of the row.
static void KeepRowBits(MonoBitmap* pImage, LONG lW)
{
    const LONG full = lW / 8;
    const int rest = static_cast<int>(lW % 8);
    for (LONG y = 0; y < pImage->lHeight; ++y) {
        BYTE* row = pImage->pBits + static_cast<size_t>(y) * pImage->lStride;
        LONG j = full;
        if (rest != 0) row[j++] &= static_cast<BYTE>(0xFF00u >> rest);
        if (j < pImage->lStride) memset(row + j, 0, static_cast<size_t>(pImage->lStride - j));
    }
}

static bool PlaceImage(MonoBitmap* pImage, LONG lW, LONG lH, LONG dx, LONG dy)
{
    // Placed where it stands on a canvas of its own size, the image keeps
    // its bits and loses only what lies beyond its width in each row: done
    // in place.
    if (static_cast<SHORT>(dx) == 0 && static_cast<SHORT>(dy) == 0 && lW == pImage->lWidth &&
        lH == pImage->lHeight && lW > 0 && lH > 0 && pImage->pBits != nullptr) {
        KeepRowBits(pImage, lW);
        return true;
    }
    MonoBitmap out;
    if (!out.Create(lW, lH)) return false;
    const LONG vx = static_cast<SHORT>(dx);
    const LONG vy = static_cast<SHORT>(dy);
    LONG sx, tx, w, sy, ty, h;
    if (PlaceAxis(vx, pImage->lWidth, lW, &sx, &tx, &w) && PlaceAxis(vy, pImage->lHeight, lH, &sy, &ty, &h))
        CopyRect(*pImage, sx, sy, &out, tx, ty, w, h);
    pImage->Swap(out);
    return true;
}

bool ShiftLabelImage(MonoBitmap* pImage, DWORD dwDpi, LONG lW, LONG lH, LONG dx, LONG dy)
{
    if (dwDpi == 0 || lW <= 0 || lH <= 0) return false;
    return PlaceImage(pImage, lW, lH, dx, dy);
}

LONG AdjustmentOffsetDots(DWORD dwScale, INT nOffsetTenths, DWORD dwDpi)
{
    const double v = static_cast<double>(dwScale) / 1000.0 * nOffsetTenths / 10.0 / 25.4 * dwDpi + 0.5;
    return static_cast<SHORT>(static_cast<int>(v));
}

bool OffsetLabelImage(MonoBitmap* pImage, DWORD dwDpi, LONG lW, LONG lH, DWORD dwScaleX, DWORD dwScaleY,
                      INT nOffsetH, INT nOffsetV)
{
    if (dwDpi == 0 || lW <= 0 || lH <= 0) return false;
    const LONG ox = AdjustmentOffsetDots(dwScaleX, nOffsetH, dwDpi);
    const LONG oy = AdjustmentOffsetDots(dwScaleY, nOffsetV, dwDpi);
    return PlaceImage(pImage, lW, lH, ox, oy);
}

bool ClearLabelMargins(MonoBitmap* pImage, const LabelMediaRecord* pMedia, DWORD dwDpi)
{
    const bool bType3 = pMedia->byMediaType == LABEL_MEDIA_TYPE_CONTINUOUS_VARIABLE;
    const bool bNoSides = pMedia->fMarginLeft == 0 && pMedia->fMarginRight == 0;
    if (bNoSides && (!bType3 || (pMedia->fMarginTop == 0 && pMedia->fMarginBottom == 0))) return true;

    const MonoBitmap& src = *pImage;
    MonoBitmap out;
    if (!out.Create(src.lWidth, src.lHeight)) return false;
    // The kept rectangle, clipped to the image: a negative margin clears
    // nothing on its side.
    long long x0 = DotsTruncated(dwDpi, pMedia->fMarginRight);
    long long x1 = static_cast<long long>(src.lWidth) - DotsTruncated(dwDpi, pMedia->fMarginLeft);
    long long y0 = 0;
    long long y1 = src.lHeight;
    if (bType3) {
        y0 = DotsTruncated(dwDpi, pMedia->fMarginBottom);
        y1 = static_cast<long long>(src.lHeight) - DotsTruncated(dwDpi, pMedia->fMarginTop);
    }
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 > src.lWidth) x1 = src.lWidth;
    if (y1 > src.lHeight) y1 = src.lHeight;
    if (x1 - x0 >= 1 && y1 - y0 >= 1)
        CopyRect(src, static_cast<LONG>(x0), static_cast<LONG>(y0), &out, static_cast<LONG>(x0),
                 static_cast<LONG>(y0), static_cast<LONG>(x1 - x0), static_cast<LONG>(y1 - y0));
    pImage->Swap(out);
    return true;
}

static bool RowBlank(const BYTE* row, LONG lStride)
{
    for (LONG i = 0; i < lStride; ++i)
        if (row[i] != 0) return false;
    return true;
}

LONG CountBlankRows(const BYTE* pBits, LONG lStride, LONG lRows, BOOL bFromBottom)
{
    if (pBits == nullptr || lRows <= 0) return 0;
    LONG n = 0;
    for (LONG i = 0; i < lRows; ++i) {
        const LONG y = bFromBottom ? lRows - 1 - i : i;
        if (!RowBlank(pBits + static_cast<size_t>(y) * lStride, lStride)) break;
        ++n;
    }
    return n;
}

bool TrimLabelRows(MonoBitmap* pImage, BOOL bFromBottom, LONG lCut)
{
    if (lCut <= 0) return true;
    const MonoBitmap& src = *pImage;
    if (lCut > src.lHeight) lCut = src.lHeight;
    const LONG h = src.lHeight - lCut;
    MonoBitmap out;
    if (!out.Create(src.lWidth, h)) return false;
    const LONG first = bFromBottom ? 0 : lCut;
    if (out.Bytes() > 0) memcpy(out.pBits, src.pBits + static_cast<size_t>(first) * src.lStride, out.Bytes());
    pImage->Swap(out);
    return true;
}

// ---------------------------------------------------------------------------
// The image half of the page-out.

PageImageResult PreparePageImage(const PageImageInput* pIn, OEMDEV* pPage, MonoBitmap* pOut)
{
    pOut->Free();
    const BITMAPINFOHEADER* bih = pIn->pHeader;
    const DWORD d = pPage->dwDpi;

    // Blank test over the page's bytes.
    const DWORD cbImage = bih->biSizeImage;
    BYTE* pPixels = const_cast<BYTE*>(pIn->pBits);
    bool bBlank = true;
    DWORD i = 0;
    // Eight bytes at a time through the white top of a label.
    for (; i + 8 <= cbImage; i += 8) {
        uint64_t v;
        memcpy(&v, pPixels + i, sizeof v);
        if (v != ~uint64_t{0}) break;
    }
    for (; i < cbImage; ++i) {
        if (pPixels[i] != 0xFF) {
            bBlank = false;
            break;
        }
    }

    if (bih->biBitCount != 8) return PAGE_IMAGE_NOT_8BIT;
    if (bih->biHeight == INT_MIN) return PAGE_IMAGE_BAD_PAGE;
    const LONG lHeight = bih->biHeight < 0 ? -bih->biHeight : bih->biHeight;
    const LONG lWidth = bih->biWidth;
    if (lWidth <= 0 || lHeight <= 0 || lWidth > 0xFFFF || lHeight > 0xFFFF) return PAGE_IMAGE_BAD_PAGE;
    const LONG lStride = static_cast<LONG>(((static_cast<long long>(lWidth) * 8 + 31) / 32) * 4);
    // Never read past the page's bytes.
    if (static_cast<long long>(lStride) * lHeight > cbImage || pPixels == nullptr) return PAGE_IMAGE_BAD_PAGE;

    AdjustBrightnessContrast(pPixels, lHeight, lWidth, lStride, pPage->nBrightness, pPage->nContrast);

    // Rotation and halftoning.
    const bool bLandscape = pIn->bLandscape != FALSE;
    const bool bTurn = pPage->by180Rotation == 0;
    const LONG lLonger = lWidth > lHeight ? lWidth : lHeight;
    const bool bRotateFirst = pPage->byAlgorizationMode == 2 && bLandscape && lLonger > 4912;

    // Each halftone clears the whole image before it draws.
    const BYTE byHalftone = static_cast<BYTE>(pPage->byAlgorizationMode + 1);
    const bool bHalftoneClears = byHalftone >= HALFTONE_THRESHOLD && byHalftone <= HALFTONE_ERROR_DIFFUSION;
    MonoBitmap image;
    if (bRotateFirst) {
        LONG lRotStride = 0;
        BYTE* pRot = bTurn ? Rotate8Clockwise90(pPixels, lWidth, lHeight, lStride, &lRotStride)
                           : Rotate8Clockwise270(pPixels, lWidth, lHeight, lStride, &lRotStride);
        if (pRot == nullptr) return PAGE_IMAGE_NO_MEMORY;
        if (!image.Create(lHeight, lWidth, !bHalftoneClears)) {
            FreeRotated8(pRot);
            return PAGE_IMAGE_NO_MEMORY;
        }
        HalftoneSource hs{pRot, static_cast<WORD>(lHeight), static_cast<WORD>(lWidth),
                          static_cast<DWORD>(lRotStride), byHalftone};
        int r = HalftonePage(&hs, image.pBits);
        FreeRotated8(pRot);
        if (r == HALFTONE_NO_MEMORY) return PAGE_IMAGE_NO_MEMORY;
    } else {
        if (!image.Create(lWidth, lHeight, !bHalftoneClears)) return PAGE_IMAGE_NO_MEMORY;
        HalftoneSource hs{pPixels, static_cast<WORD>(lWidth), static_cast<WORD>(lHeight), static_cast<DWORD>(lStride),
                          byHalftone};
        int r = HalftonePage(&hs, image.pBits);
        if (r == HALFTONE_NO_MEMORY) return PAGE_IMAGE_NO_MEMORY;
        if (bTurn) {
            const int s = 8 - static_cast<int>(image.lWidth % 8);
            if (!RotateImage180(image.pBits, static_cast<DWORD>(image.lWidth), static_cast<DWORD>(image.lStride),
                                static_cast<DWORD>(image.lHeight), GetShiftTable(s), GetBitReverseTable()))
                return PAGE_IMAGE_NO_MEMORY;
        }
        if (bLandscape && !RotateMonoClockwise270(&image)) return PAGE_IMAGE_NO_MEMORY;
    }

    // Label size in dots (may move the side margins of a wide medium).
    LONG Wl = 0, Ll = 0;
    ComputeLabelSize(&pPage->Media, d, pPage->fPrintWidth, &Wl, &Ll);
    return FinishLabelImage(&image, pPage, &pPage->Media, d, Wl, Ll, bLandscape, bBlank, pOut);
}

PageImageResult FinishLabelImage(MonoBitmap* pImage, const OEMDEV* pSettings, const LabelMediaRecord* pMedia,
                                 DWORD dwDpi, LONG lW, LONG lH, bool bLandscape, bool bBlank, MonoBitmap* pOut)
{
    MonoBitmap& image = *pImage;
    const DWORD d = dwDpi;
    const LONG Ml = DotsHalfUp(d, pMedia->fMarginLeft);
    const LONG Mt = pMedia->byMediaType == LABEL_MEDIA_TYPE_CONTINUOUS_VARIABLE ? DotsHalfUp(d, pMedia->fMarginTop) : 0;

    if (!ScaleLabelImage(&image, pSettings->dwScaleX, pSettings->dwScaleY)) return PAGE_IMAGE_NO_MEMORY;

    if (d == 0 || lW <= 0 || lH <= 0) return PAGE_IMAGE_NO_LABEL;
    if (!ShiftLabelImage(&image, d, lW, lH, image.lWidth - lW + Ml, image.lHeight - lH + Mt))
        return PAGE_IMAGE_NO_MEMORY;
    if (!OffsetLabelImage(&image, d, lW, lH, pSettings->dwScaleX, pSettings->dwScaleY,
                          pSettings->nPositionAdjustmentOffsetH, pSettings->nPositionAdjustmentOffsetV))
        return PAGE_IMAGE_NO_MEMORY;
    if (!ClearLabelMargins(&image, pMedia, d)) return PAGE_IMAGE_NO_MEMORY;

    if (pSettings->byTrimTapeAfterData == 1) {
        const BOOL bFromBottom = bLandscape != (pSettings->by180Rotation == 1);
        LONG lCut = 0;
        if (bBlank) {
            lCut = image.lHeight - DotsTruncated(d, pSettings->fMinLength);
            if (lCut < 0) lCut = 0;
        } else {
            lCut = CountBlankRows(image.pBits, image.lStride, image.lHeight, bFromBottom);
        }
        if (!TrimLabelRows(&image, bFromBottom, lCut)) return PAGE_IMAGE_NO_MEMORY;
    }

    // A 0 bit is a printed dot in the printer's graphic.
    const size_t n = image.Bytes();
    BYTE* const pBits = image.pBits;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t v;
        memcpy(&v, pBits + i, sizeof v);
        v = ~v;
        memcpy(pBits + i, &v, sizeof v);
    }
    for (; i < n; ++i) pBits[i] = static_cast<BYTE>(~pBits[i]);
    pOut->Swap(image);
    return PAGE_IMAGE_OK;
}
