// Sampling of symbols on module grids, and the crop-and-scale step that
// enlarges a decoder's input.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/BinaryImage.h"
#include "engine/DecoderContract.h"

struct GridPoint {
    double x;
    double y;
};

// Four corners of a symbol in image pixels: P0 -> P1 runs along the first
// module row, P1 -> P3 along the last module column; P2 is carried, not used.
struct CornerQuad {
    GridPoint p[4];
};

// Module centres, row by row; the caller owns the points (rows x columns).
struct ModuleGrid {
    uint32_t columns;
    uint32_t rows;
    GridPoint* points;
};
static_assert(sizeof(GridPoint) == 16);

// One byte per module, 1 dark, 0 light.
struct ModuleMatrix {
    uint8_t* pixels;
    int32_t width;
    int32_t height;
    int32_t stride;
};

struct CropRectD {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// The affine grid through the corners: the first module's centre and the
// steps along a row and down a column. Worked out once per grid; a module's
// centre is then origin + column u + row v, in that order, so that every
// caller gets the same point bit for bit.
struct AffineGrid {
    double ux, uy, vx, vy, ox, oy;

    AffineGrid(const CornerQuad* pCorners, uint32_t nColumns, uint32_t nRows)
    {
        const GridPoint& p0 = pCorners->p[0];
        const GridPoint& p1 = pCorners->p[1];
        const GridPoint& p3 = pCorners->p[3];
        ux = (p1.x - p0.x) / nColumns;
        uy = (p1.y - p0.y) / nColumns;
        vx = (p3.x - p1.x) / nRows;
        vy = (p3.y - p1.y) / nRows;
        ox = p0.x + 0.5 * ux + 0.5 * vx;
        oy = p0.y + 0.5 * uy + 0.5 * vy;
    }

    GridPoint At(uint32_t nColumn, uint32_t nRow) const
    {
        return GridPoint{ox + nColumn * ux + nRow * vx, oy + nColumn * uy + nRow * vy};
    }
};

// Fills the first nCount points of the grid with the module centres of an
// affine grid through the corners. -1 when pGrid->rows differs from nRows.
int BuildModuleGrid(const CornerQuad* pCorners, uint32_t nColumns, uint32_t nRows, ModuleGrid* pGrid,
                    uint32_t nCount);

// The centre of module (nColumn, nRow) of the grid BuildModuleGrid lays
// through the corners (the same point, bit for bit, as AffineGrid's).
GridPoint ModuleCentre(const CornerQuad* pCorners, uint32_t nColumns, uint32_t nRows, uint32_t nColumn,
                       uint32_t nRow);

// The projective map that takes the unit square onto a quadrilateral seen in
// perspective: (0, 0) to P0, (1, 0) to P1, (1, 1) to P3, (0, 1) to P2. On a
// parallelogram it is the affine map of the three corners.
struct PerspectiveMap {
    double a, b, c, d, e, f, g, h;
};

// False when three of the corners lie on one line (no such map).
bool PerspectiveOfCorners(const CornerQuad* pCorners, PerspectiveMap* pMap);

// The point (u, v) of the unit square, mapped.
inline GridPoint MapPerspective(const PerspectiveMap& m, double u, double v)
{
    const double w = m.g * u + m.h * v + 1.0;
    return GridPoint{(m.a * u + m.b * v + m.c) / w, (m.d * u + m.e * v + m.f) / w};
}

// The centre of module (nColumn, nRow) of a grid of nColumns x nRows
// modules laid through the map's quadrilateral.
inline GridPoint PerspectiveModuleCentre(const PerspectiveMap& m, uint32_t nColumns, uint32_t nRows,
                                         uint32_t nColumn, uint32_t nRow)
{
    return MapPerspective(m, (nColumn + 0.5) / nColumns, (nRow + 0.5) / nRows);
}

// Fills the grid with the module centres of a grid laid through the four
// corners in perspective, rows first. -1 when pGrid->rows differs from
// nRows or the corners make no quadrilateral.
int BuildPerspectiveModuleGrid(const CornerQuad* pCorners, uint32_t nColumns, uint32_t nRows, ModuleGrid* pGrid);

// Reads one pixel of the binary image per grid point into the matrix (a
// point outside the image reads light). -1 when the matrix height differs
// from the grid's row count.
int SampleModuleGrid(const DecoderImage* pImage, const ModuleGrid* pGrid, ModuleMatrix* pMatrix);

// The same on a one-byte image whose rows lie nPitch bytes apart (a region of
// a larger image read in place).
int SampleModuleGridPitched(const DecoderImage* pImage, size_t nPitch, const ModuleGrid* pGrid,
                            ModuleMatrix* pMatrix);

// The pixel SampleModuleGridPitched reads for the grid point p (0 outside
// the image), for a caller that needs a few modules before the whole grid.
inline uint8_t SampleModulePoint(const DecoderImage* pImage, size_t nPitch, const GridPoint& p)
{
    const double fx = p.x + 0.5, fy = p.y + 0.5;
    if (!(fx >= 0 && fy >= 0 && fx < pImage->width && fy < pImage->height))
        return 0;
    return pImage->pixels[static_cast<size_t>(static_cast<int32_t>(fy)) * nPitch +
                          static_cast<size_t>(static_cast<int32_t>(fx))];
}

// Copies the rectangle out of the source and rescales it by the factors. On
// success pOut holds a new EngineAlloc'd buffer the caller frees; otherwise
// pOut is left as the caller set it (callers null its pixels first).
// Rectangles that do not lie inside the source, or are empty, are refused.
DecoderImage* CropAndScaleImage(DecoderImage* pOut, const DecoderImage* pSource, const CropRectD* pRect,
                                double dScaleX, double dScaleY);

// The enlarged copy CropAndScaleImage makes of a binary image (one byte a
// pixel), its pixels made a window at a time: a reader that looks at a few
// lines of it before it knows whether it needs the rest makes only those,
// or reads single pixels worked out where they are read. The pixels outside
// every window made are undefined.
class ScaledBinaryCrop {
public:
    ScaledBinaryCrop() = default;
    ScaledBinaryCrop(const ScaledBinaryCrop&) = delete;
    ScaledBinaryCrop& operator=(const ScaledBinaryCrop&) = delete;
    ~ScaledBinaryCrop();

    // Allocates the copy, its pixels not yet made. False (nothing kept)
    // when CropAndScaleImage would not enlarge this crop straight from the
    // binary pixels, or memory is short: the caller then uses
    // CropAndScaleImage.
    bool Begin(const DecoderImage* pSource, const CropRectD* pRect, double dScaleX, double dScaleY);
    // Makes the copy's pixels in [x0, x1) x [y0, y1), clamped to the copy;
    // the whole copy once the windows asked for would cover its area.
    void Fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    void FillAll() { Fill(0, 0, m_image.width, m_image.height); }
    // Makes rows y0 .. y1 - 1, row y in [pFrom[y - y0], pTo[y - y0]) (clamped).
    void FillRows(int32_t y0, int32_t y1, const int32_t* pFrom, const int32_t* pTo);
    // The copy's pixel (x, y), inside the copy, as Fill makes it, worked out
    // alone where it is read: whether or not it was made.
    uint8_t At(int32_t x, int32_t y) const { return ResampledBinaryPixel(&m_resampling, x, y); }
    const DecoderImage& Image() const { return m_image; }

private:
    DecoderImage m_image{nullptr, 0, 0, 0, 0};
    ImageBuffer m_source{};
    ImageBuffer m_destination{};
    BinaryResampling m_resampling{nullptr, nullptr, nullptr, nullptr};
    int64_t m_filledArea = 0;
    bool m_bFilledAll = false;
};

// True when the point lies outside the image's pixel centres.
bool IsPointOutsideImage(const DecoderImage* pImage, double x, double y);
