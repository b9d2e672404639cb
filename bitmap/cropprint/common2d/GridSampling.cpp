/*
 * Lays module grids through a symbol's corners, affinely or in perspective, samples a binary image
 * at their points, and makes the rescaled crops decoders read. CropAndScaleImage builds a whole
 * crop at once; ScaledBinaryCrop builds the same enlarged binary crop window by window once Begin
 * succeeds. Both size the crop with ScaledCropSize and pick the direct binary enlargement with
 * ScalesBinaryPixels, so Begin accepts only crops CropAndScaleImage would enlarge that way.
 */
#include "common2d/GridSampling.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/BinaryImage.h"
#include "engine/EngineAlloc.h"

namespace {

enum : int32_t {
    kCropCopyNoMemory = 1001,
    kCropResultNoMemory = 1003,
};

int32_t RoundHalfUp(double v)
{
    return static_cast<int32_t>(v + 0.5);
}

}  // namespace

GridPoint ModuleCentre(const CornerQuad* pCorners, uint32_t nColumns, uint32_t nRows, uint32_t nColumn,
                       uint32_t nRow)
{
    // Builds the steps on every call with the arithmetic BuildModuleGrid uses, so both give the
    // same point.
    return AffineGrid(pCorners, nColumns, nRows).At(nColumn, nRow);
}

int BuildModuleGrid(const CornerQuad* pCorners, uint32_t nColumns, uint32_t nRows, ModuleGrid* pGrid,
                    uint32_t nCount)
{
    // The caller keeps nCount within the points it owns; only the row count is checked against the
    // grid.
    if (!pCorners || !pGrid || pGrid->rows != nRows || nColumns == 0 || nRows == 0)
        return -1;
    // The steps are the same for every module: worked out once, not per point.
    const AffineGrid g(pCorners, nColumns, nRows);
    for (uint32_t i = 0, c = 0, r = 0; i < nCount; ++i) {
        pGrid->points[i] = g.At(c, r);
        // Row-major walk: with 3 columns, point 4 is column 1 of row 1.
        if (++c == nColumns) {
            c = 0;
            ++r;
        }
    }
    return 0;
}

bool PerspectiveOfCorners(const CornerQuad* pCorners, PerspectiveMap* pMap)
{
    const GridPoint& p0 = pCorners->p[0];
    const GridPoint& p1 = pCorners->p[1];
    // p2 and p3 name the corners the square's (1, 1) and (0, 1) go to, quad corners 3 and 2, so
    // the formulas read in square order.
    const GridPoint& p2 = pCorners->p[3];   // (1, 1)
    const GridPoint& p3 = pCorners->p[2];   // (0, 1)
    // dx3 and dy3 vanish on a parallelogram (P0 + P3 = P1 + P2), making g and h 0 and the map
    // affine.
    const double dx1 = p1.x - p2.x, dx2 = p3.x - p2.x, dx3 = p0.x - p1.x + p2.x - p3.x;
    const double dy1 = p1.y - p2.y, dy2 = p3.y - p2.y, dy3 = p0.y - p1.y + p2.y - p3.y;
    const double den = dx1 * dy2 - dx2 * dy1;
    // A near-zero determinant means three corners on a line; a NaN fails here too.
    if (!(std::fabs(den) > 1e-9))
        return false;
    PerspectiveMap& m = *pMap;
    m.g = (dx3 * dy2 - dx2 * dy3) / den;
    m.h = (dx1 * dy3 - dx3 * dy1) / den;
    m.a = p1.x - p0.x + m.g * p1.x;
    m.b = p3.x - p0.x + m.h * p3.x;
    m.c = p0.x;
    m.d = p1.y - p0.y + m.g * p1.y;
    m.e = p3.y - p0.y + m.h * p3.y;
    m.f = p0.y;
    // Inside the square the map must not pass through infinity: the
    // quadrilateral is convex.
    for (const double w : {1.0, 1.0 + m.g, 1.0 + m.h, 1.0 + m.g + m.h})
        if (!(w > 0))
            return false;
    // The four w tested are its values at the square's corners; w is linear in u and v, so
    // positive there keeps it positive inside.
    return true;
}

int BuildPerspectiveModuleGrid(const CornerQuad* pCorners, uint32_t nColumns, uint32_t nRows, ModuleGrid* pGrid)
{
    PerspectiveMap m;
    if (!pCorners || !pGrid || pGrid->rows != nRows || nColumns == 0 || nRows == 0 ||
        !PerspectiveOfCorners(pCorners, &m))
        return -1;
    // Rows outer, so i is r * nColumns + c.
    for (uint32_t r = 0, i = 0; r < nRows; ++r)
        for (uint32_t c = 0; c < nColumns; ++c, ++i)
            pGrid->points[i] = PerspectiveModuleCentre(m, nColumns, nRows, c, r);
    return 0;
}

int SampleModuleGrid(const DecoderImage* pImage, const ModuleGrid* pGrid, ModuleMatrix* pMatrix)
{
    // An unpadded image's rows lie width bytes apart; a null image is refused inside.
    return SampleModuleGridPitched(pImage, pImage ? static_cast<size_t>(pImage->width) : 0, pGrid, pMatrix);
}

int SampleModuleGridPitched(const DecoderImage* pImage, size_t nPitch, const ModuleGrid* pGrid,
                            ModuleMatrix* pMatrix)
{
    // Only row counts are compared: points are read at r * matrix width + c, so the matrix width
    // is taken as the grid's column count.
    if (!pImage || !pGrid || !pMatrix || pMatrix->height < 0 ||
        static_cast<uint32_t>(pMatrix->height) != pGrid->rows)
        return -1;
    for (int32_t r = 0; r < pMatrix->height; ++r) {
        for (int32_t c = 0; c < pMatrix->width; ++c) {
            const GridPoint& p = pGrid->points[static_cast<size_t>(r) * pMatrix->width + c];
            pMatrix->pixels[static_cast<size_t>(r) * pMatrix->stride + c] = SampleModulePoint(pImage, nPitch, p);
        }
    }
    return 0;
}

namespace {

// The size of the copy CropAndScaleImage makes; false when it makes none.
bool ScaledCropSize(const DecoderImage* pSource, const CropRectD* pRect, double dScaleX, double dScaleY,
                    int32_t* pnWidth, int32_t* pnHeight)
{
    if (!pSource || !pRect || !pSource->pixels)
        return false;
    const CropRectD& r = *pRect;
    if (r.x < 0 || r.y < 0 || r.width <= 0 || r.height <= 0 || r.x + r.width > pSource->width ||
        r.y + r.height > pSource->height || !(dScaleX > 0) || !(dScaleY > 0))
        return false;
    *pnWidth = RoundHalfUp(r.width * dScaleX);
    *pnHeight = RoundHalfUp(r.height * dScaleY);
    // E.g. 40 x 30 at scale 2.5 gives 100 x 75; a width of 1 at 0.3 rounds to 0 and is refused.
    return *pnWidth > 0 && *pnHeight > 0;
}

// Whether CropAndScaleImage enlarges the crop straight from its binary
// pixels (ResampleBinaryBilinear) into a copy of that size.
bool ScalesBinaryPixels(const DecoderImage* pSource, const CropRectD& r, int32_t outW, int32_t outH)
{
    // Needs one byte per pixel and more than one pixel each way, both in the crop and in the copy.
    return pSource->format == static_cast<int32_t>(DECODER_FORMAT_BINARY) && pSource->bytesPerPixel == 1 &&
           r.width > 1 && r.height > 1 && outW > 1 && outH > 1;
}

}  // namespace

DecoderImage* CropAndScaleImage(DecoderImage* pOut, const DecoderImage* pSource, const CropRectD* pRect,
                                double dScaleX, double dScaleY)
{
    int32_t outW = 0, outH = 0;
    if (!pOut || !ScaledCropSize(pSource, pRect, dScaleX, dScaleY, &outW, &outH))
        return pOut;
    const CropRectD& r = *pRect;
    const int32_t bpp = pSource->bytesPerPixel;
    const size_t rowBytes = static_cast<size_t>(r.width) * bpp;
    const uint8_t* corner = pSource->pixels + (static_cast<size_t>(r.y) * pSource->width + r.x) * bpp;
    // The rectangle's rows, copied out of the source.
    const auto copyRect = [&]() {
        EngineBuffer<uint8_t> copy = AllocEngineBuffer<uint8_t>(rowBytes * r.height);
        if (!copy) {
            SetDecoderError(DECERR_NO_MEMORY, DECMOD_COMMON, kCropCopyNoMemory);
            return copy;
        }
        for (int32_t y = 0; y < r.height; ++y)
            std::memcpy(copy.get() + y * rowBytes, corner + static_cast<size_t>(y) * pSource->width * bpp, rowBytes);
        return copy;
    };
    if (dScaleX == 1.0 && dScaleY == 1.0) {
        EngineBuffer<uint8_t> copyBuffer = copyRect();
        if (copyBuffer)
            *pOut = DecoderImage{copyBuffer.release(), r.width, r.height, bpp, pSource->format};
        return pOut;
    }
    const size_t outBytes = static_cast<size_t>(outW) * outH * bpp;
    EngineBuffer<uint8_t> resultBuffer = AllocEngineBuffer<uint8_t>(outBytes);
    uint8_t* result = resultBuffer.get();
    if (!result) {
        SetDecoderError(DECERR_NO_MEMORY, DECMOD_COMMON, kCropResultNoMemory);
        return pOut;
    }
    const bool binary = pSource->format == static_cast<int32_t>(DECODER_FORMAT_BINARY);
    if (ScalesBinaryPixels(pSource, r, outW, outH)) {
        // Dark and light pixels are enlarged straight into dark and light,
        // read where they lie; every enlarged pixel is written.
        ImageBuffer src{r.width, pSource->width, r.height, 1, 8, const_cast<uint8_t*>(corner)};
        ImageBuffer dst{outW, outW, outH, 1, 8, result};
        // When this fails, the general path below runs with the same output buffer.
        if (ResampleBinaryBilinear(&src, &dst) == BI_OK) {
            *pOut = DecoderImage{resultBuffer.release(), outW, outH, bpp, pSource->format};
            return pOut;
        }
    }
    // Zeroed first: a crop one pixel wide or high skips resampling and comes out all 0.
    std::memset(result, 0, outBytes);
    const EngineBuffer<uint8_t> copyBuffer = copyRect();
    uint8_t* copy = copyBuffer.get();
    if (!copy)
        return pOut;
    // Binary 1 is stretched to 255 so that bilinear blending gives greys between dark and light.
    if (binary)
        for (size_t i = 0; i < rowBytes * r.height; ++i)
            if (copy[i] == 1) copy[i] = 255;
    if (r.width > 1 && r.height > 1) {
        ImageBuffer src{r.width, static_cast<int32_t>(rowBytes), r.height, bpp, 8, copy};
        ImageBuffer dst{outW, outW * bpp, outH, bpp, 8, result};
        ResampleBilinear(&src, &dst);
    }
    // Back to binary: a blend must exceed 128, just over half of 255, to read dark; only the first
    // byte of each pixel is set.
    if (binary)
        for (size_t i = 0; i < static_cast<size_t>(outW) * outH; ++i)
            result[i * bpp] = result[i * bpp] > 128 ? 1 : 0;
    *pOut = DecoderImage{resultBuffer.release(), outW, outH, bpp, pSource->format};
    return pOut;
}

ScaledBinaryCrop::~ScaledBinaryCrop()
{
    EndBinaryResampling(&m_resampling);
    EngineFree(m_image.pixels);
}

bool ScaledBinaryCrop::Begin(const DecoderImage* pSource, const CropRectD* pRect, double dScaleX, double dScaleY)
{
    int32_t outW = 0, outH = 0;
    // Refused when already begun, at scale 1 (where CropAndScaleImage only copies) or when the
    // crop fails the direct binary tests CropAndScaleImage makes.
    if (m_image.pixels || (dScaleX == 1.0 && dScaleY == 1.0) ||
        !ScaledCropSize(pSource, pRect, dScaleX, dScaleY, &outW, &outH) ||
        !ScalesBinaryPixels(pSource, *pRect, outW, outH))
        return false;
    const CropRectD& r = *pRect;
    EngineBuffer<uint8_t> pixels = AllocEngineBuffer<uint8_t>(static_cast<size_t>(outW) * outH);
    if (!pixels)
        return false;
    uint8_t* corner = const_cast<uint8_t*>(pSource->pixels) + static_cast<size_t>(r.y) * pSource->width + r.x;
    // Source and destination are members because the resampling is begun with their addresses.
    m_source = ImageBuffer{r.width, pSource->width, r.height, 1, 8, corner};
    m_destination = ImageBuffer{outW, outW, outH, 1, 8, pixels.get()};
    if (BeginBinaryResampling(&m_source, &m_destination, &m_resampling) != BI_OK)
        return false;
    // From here m_image holds the pixels, which the destructor frees.
    m_image = DecoderImage{pixels.release(), outW, outH, 1, pSource->format};
    return true;
}

void ScaledBinaryCrop::Fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    if (!m_image.pixels || m_bFilledAll)
        return;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, m_image.width);
    y1 = std::min(y1, m_image.height);
    // A window empty after clamping makes nothing and adds nothing to the area.
    if (x0 >= x1 || y0 >= y1)
        return;
    // Windows may overlap and are made again where they do: once they add
    // up to the copy's area, the whole copy costs no more.
    const int64_t area = static_cast<int64_t>(m_image.width) * m_image.height;
    // E.g. a 100 x 50 copy (5000): two 100 x 30 windows add to 6000, so the second makes the whole
    // copy and later calls return at once.
    m_filledArea += static_cast<int64_t>(x1 - x0) * (y1 - y0);
    if (m_filledArea >= area) {
        m_bFilledAll = true;
        x0 = y0 = 0;
        x1 = m_image.width;
        y1 = m_image.height;
    }
    FillBinaryResampling(&m_resampling, x0, y0, x1, y1);
}

void ScaledBinaryCrop::FillRows(int32_t y0, int32_t y1, const int32_t* pFrom, const int32_t* pTo)
{
    if (!m_image.pixels || m_bFilledAll)
        return;
    int64_t spans = 0;
    // Sums each row's clamped span; pFrom and pTo are indexed from y0, so they hold y1 - y0
    // entries even where y0 is negative.
    for (int32_t y = std::max(y0, 0); y < std::min(y1, m_image.height); ++y)
        spans += std::max(std::min(pTo[y - y0], m_image.width) - std::max(pFrom[y - y0], 0), 0);
    if (spans == 0)
        return;
    m_filledArea += spans;
    if (m_filledArea >= static_cast<int64_t>(m_image.width) * m_image.height) {
        m_bFilledAll = true;
        FillBinaryResampling(&m_resampling, 0, 0, m_image.width, m_image.height);
        return;
    }
    FillBinaryResamplingRows(&m_resampling, y0, y1, pFrom, pTo);
}

bool IsPointOutsideImage(const DecoderImage* pImage, double x, double y)
{
    // Pixel centres lie at whole coordinates: on a 100-wide image, x = 99.2 or -0.1 is outside.
    return x < 0 || x > pImage->width - 1 || y < 0 || y > pImage->height - 1;
}
