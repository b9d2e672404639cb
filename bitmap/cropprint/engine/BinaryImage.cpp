#include "engine/BinaryImage.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define KW_WIDE_REGISTERS 1
#endif

#include "engine/EngineAlloc.h"

namespace {

// Failure points of this library that are not fixed elsewhere.
constexpr uint32_t kProjRectOutside = 4;       // ProjectImageRect: rectangle leaves the image
constexpr uint32_t kCopyDestinationSmall = 3;  // CopyImageRect: rectangle exceeds destination
constexpr uint32_t kResampleBadSize = 13;      // ResampleBilinear: empty image or pixel sizes differ
constexpr uint32_t kThresholdBadSize = 5;      // ThresholdImage: destination exceeds source
constexpr uint32_t kFillNoMemory = 37;         // FillContour: run buffer
constexpr uint32_t kTraceBadStart = 39;        // TraceContour: start or capacity unusable

// Projections (ERRMOD_PROJECTION).
constexpr uint32_t kProjBadArgument = 0;       // ProjectImage, ProjectImageRect: no image or projection
constexpr uint32_t kProjColumnsNoMemory = 1;   // ProjectImage: column counts
constexpr uint32_t kProjRowsNoMemory = 3;      // ProjectImage: row counts
constexpr uint32_t kProjRectColumnsNoMemory = 5;  // ProjectImageRect: column counts
constexpr uint32_t kProjRectRowsNoMemory = 7;  // ProjectImageRect: row counts
constexpr uint32_t kProjAxisBadArgument = 9;   // ProjectRectAxis: no image, rectangle or projection
constexpr uint32_t kProjAxisNoMemory = 11;     // ProjectRectAxis: counts

// Geometry (ERRMOD_GEOMETRY).
constexpr uint32_t kCopyBadArgument = 1;       // CopyImageRect: no image, or rectangle leaves the source
constexpr uint32_t kScaleBadImage = 17;        // ScaleDownNearest: source or destination unusable
constexpr uint32_t kScaleFormatsDiffer = 19;   // ScaleDownNearest: pixel sizes differ
constexpr uint32_t kScaleNotShorter = 21;      // ScaleDownNearest: destination not shorter
constexpr uint32_t kScaleNotNarrower = 23;     // ScaleDownNearest: destination not narrower
constexpr uint32_t kScaleColumnsNoMemory = 25;  // ScaleDownNearest: column offsets
constexpr uint32_t kScaleRowsNoMemory = 27;    // ScaleDownNearest: source rows
constexpr uint32_t kScaleBadPixelSize = 29;    // ScaleDownNearest: neither 1 nor 3 bytes a pixel
constexpr uint32_t kRotatePackedBadImage = 31;  // RotateImagePacked: image unusable or not 8-bit
constexpr uint32_t kRotatePackedBadAngle = 33;  // RotateImagePacked: not a quarter turn
constexpr uint32_t kRotateBadImage = 35;       // RotateImage: image unusable or not 8-bit
constexpr uint32_t kRotateNoMemory = 37;       // RotateImage: turned pixels
constexpr uint32_t kRotateBadAngle = 39;       // RotateImage: not a quarter turn

// Threshold and components (ERRMOD_COMPONENTS).
constexpr uint32_t kThresholdBadPixelSize = 1;  // ThresholdImage: neither 1 nor 3 bytes a pixel
constexpr uint32_t kLabelNoMemory = 3;         // LabelConnectedComponents: label parents, or growing them
constexpr uint32_t kLabelBadArgument = 7;      // LabelConnectedComponents: no image, map or count

// Contours (ERRMOD_CONTOUR).
constexpr uint32_t kContourPixelCountNoMemory = 15;  // AllocContourSet: pixel counts
constexpr uint32_t kContourPerimeterNoMemory = 17;  // AllocContourSet: perimeters
constexpr uint32_t kContourInnerNoMemory = 19;  // AllocContourSet: inner flags
constexpr uint32_t kContourStartNoMemory = 21;  // AllocContourSet: start points
constexpr uint32_t kContourEndNoMemory = 23;   // AllocContourSet: end points
constexpr uint32_t kContourTopLeftNoMemory = 25;  // AllocContourSet: top-left corners
constexpr uint32_t kContourTopRightNoMemory = 27;  // AllocContourSet: top-right corners
constexpr uint32_t kContourBottomLeftNoMemory = 29;  // AllocContourSet: bottom-left corners
constexpr uint32_t kContourBottomRightNoMemory = 31;  // AllocContourSet: bottom-right corners
constexpr uint32_t kPadBadArgument = 31;       // PadImage: no image or negative border
constexpr uint32_t kPadBadPixelSize = 33;      // PadImage: not one byte a pixel
constexpr uint32_t kPadNoMemory = 35;          // PadImage: padded pixels

inline uint8_t* PixelAt(const ImageBuffer* image, int64_t x, int64_t y)
{
    return image->pixels + y * image->stride + x * image->bytesPerPixel;
}

// Zeroed counts for a projection of `length` entries; on failure the record
// is left empty. The counts are handed to the record only when the caller's
// other allocations have succeeded too.
EngineBuffer<uint32_t> AllocCounts(Projection* projection, int32_t length)
{
    EngineBuffer<uint32_t> counts = CallocEngineBuffer<uint32_t>(static_cast<size_t>(length < 0 ? 0 : length));
    if (!counts)
        *projection = Projection{nullptr, 0};
    return counts;
}

int AllocProjection(Projection* projection, int32_t length)
{
    EngineBuffer<uint32_t> counts = AllocCounts(projection, length);
    if (!counts)
        return BI_NO_MEMORY;
    *projection = Projection{counts.release(), length < 0 ? 0 : length};
    return BI_OK;
}

bool IsValidImage(const ImageBuffer* image)
{
    return image && image->pixels && image->width > 0 && image->height > 0 &&
           image->bytesPerPixel > 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Projections

int ProjectImage(const ImageBuffer* image, Projection* columns, Projection* rows)
{
    if (!IsValidImage(image) || !columns || !rows) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_PROJECTION, kProjBadArgument);
        return BI_FAILED;
    }
    const int32_t w = image->width;
    const int32_t h = image->height;
    EngineBuffer<uint32_t> columnCounts = AllocCounts(columns, w);
    if (!columnCounts) {
        PushErrorHistory(ERRCAT_NO_MEMORY, ERRMOD_PROJECTION, kProjColumnsNoMemory);
        return BI_FAILED;
    }
    EngineBuffer<uint32_t> rowCounts = AllocCounts(rows, h);
    if (!rowCounts) {
        *columns = Projection{nullptr, 0};
        PushErrorHistory(ERRCAT_NO_MEMORY, ERRMOD_PROJECTION, kProjRowsNoMemory);
        return BI_FAILED;
    }
    const int64_t bpp = image->bytesPerPixel;
    const uint8_t* p = image->pixels;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x, p += bpp) {
            if (*p == 1) {
                ++columnCounts[x];
                ++rowCounts[y];
            }
        }
    }
    *columns = Projection{columnCounts.release(), w};
    *rows = Projection{rowCounts.release(), h};
    return BI_OK;
}

int ProjectImageRect(const ImageBuffer* image, const ImageRect* rect, Projection* columns,
                     Projection* rows)
{
    if (!IsValidImage(image) || !rect || !columns || !rows) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_PROJECTION, kProjBadArgument);
        return BI_FAILED;
    }
    if (rect->x < 0 || rect->y < 0 || rect->width < 0 || rect->height < 0 ||
        static_cast<int64_t>(rect->x) + rect->width > image->width ||
        static_cast<int64_t>(rect->y) + rect->height > image->height) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_PROJECTION, kProjRectOutside);
        return BI_FAILED;
    }
    EngineBuffer<uint32_t> columnCounts = AllocCounts(columns, rect->width);
    if (!columnCounts) {
        PushErrorHistory(ERRCAT_NO_MEMORY, ERRMOD_PROJECTION, kProjRectColumnsNoMemory);
        return BI_FAILED;
    }
    EngineBuffer<uint32_t> rowCounts = AllocCounts(rows, rect->height);
    if (!rowCounts) {
        *columns = Projection{nullptr, 0};
        PushErrorHistory(ERRCAT_NO_MEMORY, ERRMOD_PROJECTION, kProjRectRowsNoMemory);
        return BI_FAILED;
    }
    const int64_t bpp = image->bytesPerPixel;
    const int64_t rowBytes = static_cast<int64_t>(image->width) * bpp;
    const uint8_t* first = image->pixels + (static_cast<int64_t>(rect->y) * image->width + rect->x) * bpp;
    for (int32_t r = 0; r < rect->height; ++r) {
        const uint8_t* p = first + r * rowBytes;
        for (int32_t c = 0; c < rect->width; ++c, p += bpp) {
            if (*p == 1) {
                ++columnCounts[c];
                ++rowCounts[r];
            }
        }
    }
    *columns = Projection{columnCounts.release(), rect->width};
    *rows = Projection{rowCounts.release(), rect->height};
    return BI_OK;
}

int ProjectRectAxis(const ImageBuffer* image, ImageRect* rect, Projection* projection, int axis)
{
    if (!image || !image->pixels || !rect || !projection) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_PROJECTION, kProjAxisBadArgument);
        return BI_FAILED;
    }
    if (rect->x < 0)
        rect->x = 0;
    if (rect->y < 0)
        rect->y = 0;
    if (static_cast<int64_t>(rect->x) + rect->width > image->width)
        rect->width = image->width - rect->x;
    if (static_cast<int64_t>(rect->y) + rect->height > image->height)
        rect->height = image->height - rect->y;
    if (rect->width < 0)
        rect->width = 0;
    if (rect->height < 0)
        rect->height = 0;

    const bool byColumn = axis == 0;
    if (AllocProjection(projection, byColumn ? rect->width : rect->height) != BI_OK) {
        PushErrorHistory(ERRCAT_NO_MEMORY, ERRMOD_PROJECTION, kProjAxisNoMemory);
        return BI_NO_MEMORY;
    }
    uint32_t* counts = projection->counts;
    const int32_t width = rect->width;
    for (int32_t r = 0; r < rect->height; ++r) {
        const uint8_t* p = image->pixels + static_cast<int64_t>(rect->y + r) * image->width + rect->x;
        int32_t c = 0;
#if defined(__SSE2__)
        // Sixteen pixels at a time: each pixel of value 1 gives a byte of 1.
        const __m128i one = _mm_set1_epi8(1), zero = _mm_setzero_si128();
        if (byColumn) {
            for (; c + 16 <= width; c += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + c));
                const __m128i hit = _mm_and_si128(_mm_cmpeq_epi8(v, one), one);
                const __m128i lo = _mm_unpacklo_epi8(hit, zero), hi = _mm_unpackhi_epi8(hit, zero);
                __m128i* out = reinterpret_cast<__m128i*>(counts + c);
                _mm_storeu_si128(out, _mm_add_epi32(_mm_loadu_si128(out), _mm_unpacklo_epi16(lo, zero)));
                _mm_storeu_si128(out + 1, _mm_add_epi32(_mm_loadu_si128(out + 1), _mm_unpackhi_epi16(lo, zero)));
                _mm_storeu_si128(out + 2, _mm_add_epi32(_mm_loadu_si128(out + 2), _mm_unpacklo_epi16(hi, zero)));
                _mm_storeu_si128(out + 3, _mm_add_epi32(_mm_loadu_si128(out + 3), _mm_unpackhi_epi16(hi, zero)));
            }
        } else {
            __m128i sum = zero;
            for (; c + 16 <= width; c += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + c));
                sum = _mm_add_epi64(sum, _mm_sad_epu8(_mm_and_si128(_mm_cmpeq_epi8(v, one), one), zero));
            }
            counts[r] += static_cast<uint32_t>(_mm_cvtsi128_si32(sum) + _mm_cvtsi128_si32(_mm_srli_si128(sum, 8)));
        }
#endif
        for (; c < width; ++c) {
            if (p[c] == 1)
                ++counts[byColumn ? c : r];
        }
    }
    return BI_OK;
}

void FreeProjection(Projection* projection)
{
    if (!projection)
        return;
    EngineFree(projection->counts);
    projection->counts = nullptr;
    projection->length = 0;
}

// ---------------------------------------------------------------------------
// Geometry

int CopyImageRect(const ImageBuffer* source, ImageBuffer* destination, const ImageRect* rect)
{
    if (!IsValidImage(source) || !destination || !destination->pixels || !rect ||
        rect->x < 0 || rect->y < 0 || rect->width < 1 || rect->height < 1 ||
        static_cast<int64_t>(rect->x) + rect->width > source->width ||
        static_cast<int64_t>(rect->y) + rect->height > source->height) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_GEOMETRY, kCopyBadArgument);
        return BI_FAILED;
    }
    const int64_t rowBytes = static_cast<int64_t>(rect->width) * source->bytesPerPixel;
    if (rect->width > destination->width || rect->height > destination->height ||
        destination->bytesPerPixel != source->bytesPerPixel || destination->stride < rowBytes) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_GEOMETRY, kCopyDestinationSmall);
        return BI_FAILED;
    }
    for (int32_t r = 0; r < rect->height; ++r) {
        std::memcpy(destination->pixels + static_cast<int64_t>(r) * destination->stride,
                    PixelAt(source, rect->x, static_cast<int64_t>(rect->y) + r),
                    static_cast<size_t>(rowBytes));
    }
    return BI_OK;
}

namespace {

// Source sample position of destination index i for ResampleBilinear; the
// neighbour index is kept inside the image (a one-row or one-column source
// has weight 0 on it anyway).
void position(int32_t i, int32_t srcExtent, int32_t dstExtent, int32_t* i0, int32_t* i1, double* f, double* g)
{
    const double s = static_cast<double>(i) * (srcExtent - 1) / (dstExtent - 1);
    int32_t lo = static_cast<int32_t>(s);
    if (lo > srcExtent - 1)
        lo = srcExtent - 1;
    *i0 = lo;
    *i1 = lo + 1 < srcExtent ? lo + 1 : srcExtent - 1;
    *f = s - lo;
    *g = (lo + 1) - s;
}

constexpr double kMargin = 1e-6;

// A resampled binary pixel is dark where its grey level, 255 times the
// share of its weight on dark neighbours, comes to 129 or more; a share
// this close to that threshold is left to the grey arithmetic.
constexpr double kDarkShare = 129.0 / 255.0;
constexpr double kShareMargin = kMargin / 255.0;

// What a resampled binary pixel comes to when its dark neighbours carry
// the weight w of the total w + o, along one axis alone (a dark column
// beside a light one, or a dark row above a light one: the other axis'
// weights cancel), in *pDark, and when they carry o in *pLight. The grey
// arithmetic rounds to within about 1e-13 of 255 w / (w + o); away from
// the threshold by more than a margin that rounding cannot tip the
// result: 1 dark, 0 light, -1 too close to tell without the pixel's own
// arithmetic.
void SettleLevels(double w, double o, int8_t* pDark, int8_t* pLight)
{
    const double v = 255.0 * w / (w + o), u = 255.0 - v;
    *pDark = v >= 129.0 + kMargin ? 1 : v <= 129.0 - kMargin ? 0 : -1;
    *pLight = u >= 129.0 + kMargin ? 1 : u <= 129.0 - kMargin ? 0 : -1;
}

struct BilinearTap {
    int32_t i0, i1;
    double f, g;
    int8_t leftDark;    // SettleLevels of a dark left column beside a light right one
    int8_t rightDark;   // and of the reverse
};

}  // namespace

int ResampleBilinear(const ImageBuffer* source, ImageBuffer* destination)
{
    if (!IsValidImage(source) || !IsValidImage(destination) ||
        source->bytesPerPixel != destination->bytesPerPixel) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_GEOMETRY, kResampleBadSize);
        return BI_FAILED;
    }
    const int32_t W = source->width, H = source->height;
    const int32_t Wd = destination->width, Hd = destination->height;
    const int32_t bpp = source->bytesPerPixel;
    std::memset(destination->pixels, 0,
                static_cast<size_t>(destination->stride) * static_cast<size_t>(Hd));

    for (int32_t yd = 0; yd + 1 < Hd; ++yd) {
        int32_t y0, y1;
        double fy, gy;
        position(yd, H, Hd, &y0, &y1, &fy, &gy);
        uint8_t* out = destination->pixels + static_cast<int64_t>(yd) * destination->stride;
        for (int32_t xd = 0; xd + 1 < Wd; ++xd) {
            int32_t x0, x1;
            double fx, gx;
            position(xd, W, Wd, &x0, &x1, &fx, &gx);
            const double w00 = gx * gy, w10 = fx * gy, w01 = gx * fy, w11 = fx * fy;
            const double sum = w01 + w00 + w10 + w11;
            for (int32_t k = 0; k < bpp; ++k) {
                const double v = PixelAt(source, x0, y1)[k] * w01 + PixelAt(source, x0, y0)[k] * w00 +
                                 PixelAt(source, x1, y0)[k] * w10 + PixelAt(source, x1, y1)[k] * w11;
                out[static_cast<int64_t>(xd) * bpp + k] = static_cast<uint8_t>(v / sum);
            }
        }
        // Last column: along y in the last source column.
        for (int32_t k = 0; k < bpp; ++k) {
            const double v = PixelAt(source, W - 1, y1)[k] * fy + PixelAt(source, W - 1, y0)[k] * gy;
            out[static_cast<int64_t>(Wd - 1) * bpp + k] = static_cast<uint8_t>(v / (fy + gy));
        }
    }
    // Last row: along x in the last source row.
    uint8_t* last = destination->pixels + static_cast<int64_t>(Hd - 1) * destination->stride;
    for (int32_t xd = 0; xd + 1 < Wd; ++xd) {
        int32_t x0, x1;
        double fx, gx;
        position(xd, W, Wd, &x0, &x1, &fx, &gx);
        for (int32_t k = 0; k < bpp; ++k) {
            const double v = PixelAt(source, x0, H - 1)[k] * gx + PixelAt(source, x1, H - 1)[k] * fx;
            last[static_cast<int64_t>(xd) * bpp + k] = static_cast<uint8_t>(v / (fx + gx));
        }
    }
    std::memcpy(last + static_cast<int64_t>(Wd - 1) * bpp, PixelAt(source, W - 1, H - 1),
                static_cast<size_t>(bpp));
    return BI_OK;
}

int BeginBinaryResampling(const ImageBuffer* source, ImageBuffer* destination, BinaryResampling* pOut)
{
    pOut->source = source;
    pOut->destination = destination;
    pOut->columns = nullptr;
    pOut->reaching = nullptr;
    if (!IsValidImage(source) || !IsValidImage(destination) || source->bytesPerPixel != 1 ||
        destination->bytesPerPixel != 1 || destination->width < 2 || destination->height < 2) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_GEOMETRY, kResampleBadSize);
        return BI_FAILED;
    }
    const int32_t W = source->width;
    const int32_t Wd = destination->width;
    EngineBuffer<BilinearTap> columnBuffer = AllocEngineBuffer<BilinearTap>(static_cast<size_t>(Wd));
    // reaching[e]: the first destination column whose right neighbour lies
    // at source column e or beyond (Wd - 1 when none does before the last).
    EngineBuffer<int32_t> reachingBuffer = AllocEngineBuffer<int32_t>(static_cast<size_t>(W) + 1);
    BilinearTap* columns = columnBuffer.get();
    int32_t* reaching = reachingBuffer.get();
    if (!columns || !reaching)
        return BI_NO_MEMORY;
    for (int32_t xd = 0; xd < Wd; ++xd) {
        BilinearTap& c = columns[xd];
        position(xd, W, Wd, &c.i0, &c.i1, &c.f, &c.g);
        SettleLevels(c.g, c.f, &c.leftDark, &c.rightDark);
    }
    for (int32_t e = 0, xd = 0; e <= W; ++e) {
        while (xd < Wd - 1 && columns[xd].i1 < e)
            ++xd;
        reaching[e] = xd;
    }
    pOut->columns = columnBuffer.release();
    pOut->reaching = reachingBuffer.release();
    return BI_OK;
}

namespace {

// The last row FillResampledRows worked out pixel by pixel. Rows of an
// enlargement that lie between the same two source rows differ only where
// the row weights decide: a row whose weights settle a dark row above or
// below a light one alike, and whose every pixel the settled levels gave,
// is the same as that row over the columns it made.
struct ResampledRow {
    int32_t sy0 = -1, sy1 = -1;
    int8_t topDark = -1, bottomDark = -1;
    int32_t x0 = 0, x1 = 0;   // the columns made, before the last one
    const uint8_t* pixels = nullptr;
    bool bSettled = false;    // every pixel from a settled level
};

// Makes the destination rows y0 .. y1 - 1 (clamped to the destination),
// row yd over the columns [x0, x1) that span(yd, &x0, &x1) gives (clamped;
// an empty span makes nothing).
template <class Span>
void FillResampledRows(const BinaryResampling* pResampling, int32_t y0, int32_t y1, Span span)
{
    const ImageBuffer* source = pResampling->source;
    ImageBuffer* destination = pResampling->destination;
    const BilinearTap* columns = static_cast<const BilinearTap*>(pResampling->columns);
    const int32_t* reaching = pResampling->reaching;
    const int32_t W = source->width, H = source->height;
    const int32_t Wd = destination->width, Hd = destination->height;
    // A source pixel as the grey level it stands for: dark (1) is 255.
    auto level = [](uint8_t v) -> int32_t { return v == 1 ? 255 : v; };
    auto grey = [source, &level](int32_t x, int32_t y) -> int32_t {
        return level(source->pixels[static_cast<int64_t>(y) * source->stride + x]);
    };
    auto dark = [](double v) -> uint8_t { return static_cast<uint8_t>(v) > 128 ? 1 : 0; };
    ResampledRow made;
    const int32_t yEnd = std::min(y1, Hd);
    for (int32_t yd = std::max(y0, 0); yd < yEnd; ++yd) {
        int32_t x0 = 0, x1 = 0;
        span(yd, &x0, &x1);
        x0 = std::max(x0, 0);
        x1 = std::min(x1, Wd);
        if (x0 >= x1)
            continue;
        // The columns before the last one, which is resampled along y alone.
        const int32_t inner = std::min(x1, Wd - 1);
        if (yd + 1 == Hd) {
            // The last row: along x in the last source row.
            uint8_t* last = destination->pixels + static_cast<int64_t>(Hd - 1) * destination->stride;
            for (int32_t xd = x0; xd < inner; ++xd) {
                const BilinearTap& c = columns[xd];
                const double v = grey(c.i0, H - 1) * c.g + grey(c.i1, H - 1) * c.f;
                last[xd] = dark(v / (c.f + c.g));
            }
            if (x1 == Wd)
                last[Wd - 1] = grey(W - 1, H - 1) > 128 ? 1 : 0;
            continue;
        }
        int32_t sy0, sy1;
        double fy, gy;
        position(yd, H, Hd, &sy0, &sy1, &fy, &gy);
        const uint8_t* r0 = source->pixels + static_cast<int64_t>(sy0) * source->stride;
        const uint8_t* r1 = source->pixels + static_cast<int64_t>(sy1) * source->stride;
        uint8_t* out = destination->pixels + static_cast<int64_t>(yd) * destination->stride;
        int8_t topDark, bottomDark;
        SettleLevels(gy, fy, &topDark, &bottomDark);
        // The weight of a column's dark pixels along y, by which of its two
        // pixels are dark (bit 0 the upper, bit 1 the lower).
        const double columnDark[4] = {0.0, gy, fy, gy + fy};
        if (made.bSettled && made.sy0 == sy0 && made.sy1 == sy1 && made.topDark == topDark &&
            made.bottomDark == bottomDark && made.x0 <= x0 && inner <= made.x1) {
            if (x0 < inner)
                std::memcpy(out + x0, made.pixels + x0, static_cast<size_t>(inner - x0));
        } else {
            made = ResampledRow{sy0, sy1, topDark, bottomDark, x0, inner, out, true};
            for (int32_t xd = x0; xd < inner; ++xd) {
                const BilinearTap& c = columns[xd];
                const uint8_t a = r0[c.i0], b = r1[c.i0], p = r0[c.i1], q = r1[c.i1];
                if ((a | b | p | q) <= 1) {
                    if (a == p && b == q) {
                        // Each row of neighbours one level: four equal
                        // neighbours give their own level (the weights are
                        // not negative and sum to 1 within rounding, so 255
                        // stays above 128 and 0 stays 0), a dark row above
                        // or below a light one what the row weights settle.
                        // Both rows keep their levels up to the end of their
                        // common run, and so do the following destination
                        // pixels whose neighbours all lie before it (the
                        // taps only move right).
                        const int8_t settled = a == b ? static_cast<int8_t>(a) : a ? topDark : bottomDark;
                        if (settled >= 0) {
                            int32_t end = c.i1 + 1;
                            while (end < W && r0[end] == a && r1[end] == b)
                                ++end;
                            const int32_t stop = std::min(reaching[end], inner);
                            std::memset(out + xd, settled, static_cast<size_t>(stop - xd));
                            xd = stop - 1;
                            continue;
                        }
                    } else if (a == b && p == q) {
                        // A dark column beside a light one: the column
                        // weights settle it.
                        const int8_t settled = a ? c.leftDark : c.rightDark;
                        if (settled >= 0) {
                            out[xd] = static_cast<uint8_t>(settled);
                            continue;
                        }
                    }
                }
                made.bSettled = false;
                if ((a | b | p | q) <= 1) {
                    // The share of the weight on dark pixels, which the grey
                    // arithmetic below rounds to within about 1e-13: away
                    // from the threshold by more than that, it settles the
                    // pixel without the division.
                    const double share = columnDark[a | b << 1] * c.g + columnDark[p | q << 1] * c.f;
                    if (share >= kDarkShare + kShareMargin || share <= kDarkShare - kShareMargin) {
                        out[xd] = share > kDarkShare ? 1 : 0;
                        continue;
                    }
                }
                const double fx = c.f, gx = c.g;
                const double w00 = gx * gy, w10 = fx * gy, w01 = gx * fy, w11 = fx * fy;
                const double sum = w01 + w00 + w10 + w11;
                const double v = level(r1[c.i0]) * w01 + level(a) * w00 + level(r0[c.i1]) * w10 +
                                 level(r1[c.i1]) * w11;
                out[xd] = dark(v / sum);
            }
        }
        if (x1 == Wd) {
            const double v = grey(W - 1, sy1) * fy + grey(W - 1, sy0) * gy;
            out[Wd - 1] = dark(v / (fy + gy));
        }
    }
}

}  // namespace

void FillBinaryResampling(const BinaryResampling* pResampling, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    FillResampledRows(pResampling, y0, y1, [x0, x1](int32_t, int32_t* pX0, int32_t* pX1) {
        *pX0 = x0;
        *pX1 = x1;
    });
}

void FillBinaryResamplingRows(const BinaryResampling* pResampling, int32_t y0, int32_t y1, const int32_t* pFrom,
                              const int32_t* pTo)
{
    FillResampledRows(pResampling, y0, y1, [y0, pFrom, pTo](int32_t yd, int32_t* pX0, int32_t* pX1) {
        *pX0 = pFrom[yd - y0];
        *pX1 = pTo[yd - y0];
    });
}

uint8_t ResampledBinaryPixel(const BinaryResampling* pResampling, int32_t xd, int32_t yd)
{
    // The steps FillResampledRows takes for one pixel, in its order, with
    // the same taps: the same pixel, bit for bit.
    const ImageBuffer* source = pResampling->source;
    const BilinearTap* columns = static_cast<const BilinearTap*>(pResampling->columns);
    const int32_t W = source->width, H = source->height;
    const int32_t Wd = pResampling->destination->width, Hd = pResampling->destination->height;
    auto level = [](uint8_t v) -> int32_t { return v == 1 ? 255 : v; };
    auto grey = [source, &level](int32_t x, int32_t y) -> int32_t {
        return level(source->pixels[static_cast<int64_t>(y) * source->stride + x]);
    };
    auto dark = [](double v) -> uint8_t { return static_cast<uint8_t>(v) > 128 ? 1 : 0; };
    if (yd + 1 == Hd) {
        if (xd + 1 == Wd)
            return grey(W - 1, H - 1) > 128 ? 1 : 0;
        const BilinearTap& c = columns[xd];
        const double v = grey(c.i0, H - 1) * c.g + grey(c.i1, H - 1) * c.f;
        return dark(v / (c.f + c.g));
    }
    int32_t sy0, sy1;
    double fy, gy;
    position(yd, H, Hd, &sy0, &sy1, &fy, &gy);
    if (xd + 1 == Wd) {
        const double v = grey(W - 1, sy1) * fy + grey(W - 1, sy0) * gy;
        return dark(v / (fy + gy));
    }
    const uint8_t* r0 = source->pixels + static_cast<int64_t>(sy0) * source->stride;
    const uint8_t* r1 = source->pixels + static_cast<int64_t>(sy1) * source->stride;
    const BilinearTap& c = columns[xd];
    const uint8_t a = r0[c.i0], b = r1[c.i0], p = r0[c.i1], q = r1[c.i1];
    if ((a | b | p | q) <= 1) {
        if (a == p && b == q) {
            if (a == b)
                return a;
            // The row's levels, which only a dark row above or below a
            // light one needs.
            int8_t topDark, bottomDark;
            SettleLevels(gy, fy, &topDark, &bottomDark);
            const int8_t settled = a ? topDark : bottomDark;
            if (settled >= 0)
                return static_cast<uint8_t>(settled);
        } else if (a == b && p == q) {
            const int8_t settled = a ? c.leftDark : c.rightDark;
            if (settled >= 0)
                return static_cast<uint8_t>(settled);
        }
        const double columnDark[4] = {0.0, gy, fy, gy + fy};
        const double share = columnDark[a | b << 1] * c.g + columnDark[p | q << 1] * c.f;
        if (share >= kDarkShare + kShareMargin || share <= kDarkShare - kShareMargin)
            return share > kDarkShare ? 1 : 0;
    }
    const double fx = c.f, gx = c.g;
    const double w00 = gx * gy, w10 = fx * gy, w01 = gx * fy, w11 = fx * fy;
    const double sum = w01 + w00 + w10 + w11;
    const double v = level(b) * w01 + level(a) * w00 + level(p) * w10 + level(q) * w11;
    return dark(v / sum);
}

void EndBinaryResampling(BinaryResampling* pResampling)
{
    EngineFree(pResampling->columns);
    EngineFree(pResampling->reaching);
    pResampling->columns = nullptr;
    pResampling->reaching = nullptr;
}

int ResampleBinaryBilinear(const ImageBuffer* source, ImageBuffer* destination)
{
    BinaryResampling resampling;
    const int rc = BeginBinaryResampling(source, destination, &resampling);
    if (rc != BI_OK)
        return rc;
    FillBinaryResampling(&resampling, 0, 0, destination->width, destination->height);
    EndBinaryResampling(&resampling);
    return BI_OK;
}

int ScaleDownNearest(const ImageBuffer* source, ImageBuffer* destination)
{
    if (!IsValidImage(source) || !IsValidImage(destination)) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_GEOMETRY, kScaleBadImage);
        return BI_FAILED;
    }
    if (source->bytesPerPixel != destination->bytesPerPixel ||
        source->bitsPerSample != destination->bitsPerSample) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_GEOMETRY, kScaleFormatsDiffer);
        return BI_FAILED;
    }
    if (destination->height >= source->height) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_GEOMETRY, kScaleNotShorter);
        return BI_FAILED;
    }
    if (destination->width >= source->width) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_GEOMETRY, kScaleNotNarrower);
        return BI_FAILED;
    }
    const int32_t bpp = source->bytesPerPixel;
    if (bpp != 1 && bpp != 3) {
        PushErrorHistory(ERRCAT_NOT_FOUND, ERRMOD_GEOMETRY, kScaleBadPixelSize);
        return BI_FAILED;
    }
    const int32_t W = source->width, H = source->height;
    const int32_t Wd = destination->width, Hd = destination->height;

    // Byte offset of each destination column's source pixel, and the source
    // row of each destination row.
    const EngineBuffer<int64_t> columnOffset = AllocEngineBuffer<int64_t>(static_cast<size_t>(Wd));
    if (!columnOffset) {
        PushErrorHistory(ERRCAT_NO_MEMORY, ERRMOD_GEOMETRY, kScaleColumnsNoMemory);
        return BI_NO_MEMORY;
    }
    const EngineBuffer<int32_t> sourceRow = AllocEngineBuffer<int32_t>(static_cast<size_t>(Hd));
    if (!sourceRow) {
        PushErrorHistory(ERRCAT_NO_MEMORY, ERRMOD_GEOMETRY, kScaleRowsNoMemory);
        return BI_NO_MEMORY;
    }
    for (int32_t xd = 0; xd < Wd; ++xd) {
        const int32_t sx = Wd > 1 ? static_cast<int32_t>(static_cast<double>(xd) * (W - 1) / (Wd - 1)) : 0;
        columnOffset[xd] = static_cast<int64_t>(sx) * bpp;
    }
    for (int32_t yd = 0; yd < Hd; ++yd)
        sourceRow[yd] = Hd > 1 ? static_cast<int32_t>(static_cast<double>(yd) * (H - 1) / (Hd - 1)) : 0;

    std::memset(destination->pixels, 0,
                static_cast<size_t>(destination->stride) * static_cast<size_t>(Hd));
    for (int32_t yd = 0; yd < Hd; ++yd) {
        const uint8_t* in = source->pixels + static_cast<int64_t>(sourceRow[yd]) * source->stride;
        uint8_t* out = destination->pixels + static_cast<int64_t>(yd) * destination->stride;
        if (bpp == 1) {
            for (int32_t xd = 0; xd < Wd; ++xd)
                out[xd] = in[columnOffset[xd]];
        } else {
            for (int32_t xd = 0; xd < Wd; ++xd) {
                const uint8_t* s = in + columnOffset[xd];
                out[3 * xd] = s[0];
                out[3 * xd + 1] = s[1];
                out[3 * xd + 2] = s[2];
            }
        }
    }
    return BI_OK;
}

namespace {

// Side of the square tiles a quarter turn is done in: a tile of source rows
// and the matching tile of destination rows stay in the first-level cache
// while it is moved, so neither side is walked down whole columns.
constexpr int32_t kRotateTile = 64;

// Copies one pixel of `bpp` bytes; the fixed sizes compile to plain moves.
template <int32_t kBpp>
inline void CopyPixel(uint8_t* out, const uint8_t* in, int32_t bpp)
{
    if constexpr (kBpp == 1) {
        (void)bpp;
        *out = *in;
    } else if constexpr (kBpp > 0) {
        (void)bpp;
        std::memcpy(out, in, kBpp);
    } else {
        std::memcpy(out, in, static_cast<size_t>(bpp));
    }
}

// Destination pixel (dx, dy) of a quarter turn is source pixel
// (sx0 + dy * sxStep, sy0 + dx * syStep): 90 takes source column W-1-dy from
// the top down, 270 takes source column dy from the bottom up. The
// destination is filled in tiles, each tile row by row.
template <int32_t kBpp>
void RotateQuarterTiled(const uint8_t* src, int64_t sourceStride, int32_t W, int32_t H,
                        int32_t bpp, uint8_t* out, int64_t outStride, bool counterClockwise)
{
    // Destination is H wide and W high.
    const int32_t outW = H, outH = W;
    const int64_t pixelStep = kBpp > 0 ? kBpp : bpp;
    for (int32_t ty = 0; ty < outH; ty += kRotateTile) {
        const int32_t tyEnd = ty + kRotateTile < outH ? ty + kRotateTile : outH;
        for (int32_t tx = 0; tx < outW; tx += kRotateTile) {
            const int32_t txEnd = tx + kRotateTile < outW ? tx + kRotateTile : outW;
            for (int32_t dy = ty; dy < tyEnd; ++dy) {
                uint8_t* o = out + dy * outStride + tx * pixelStep;
                if (counterClockwise) {
                    // (dx, dy) <- (W-1-dy, dx)
                    const uint8_t* in = src + static_cast<int64_t>(tx) * sourceStride +
                                        static_cast<int64_t>(W - 1 - dy) * pixelStep;
                    for (int32_t dx = tx; dx < txEnd; ++dx, o += pixelStep, in += sourceStride)
                        CopyPixel<kBpp>(o, in, bpp);
                } else {
                    // (dx, dy) <- (dy, H-1-dx)
                    const uint8_t* in = src + static_cast<int64_t>(H - 1 - tx) * sourceStride +
                                        static_cast<int64_t>(dy) * pixelStep;
                    for (int32_t dx = tx; dx < txEnd; ++dx, o += pixelStep, in -= sourceStride)
                        CopyPixel<kBpp>(o, in, bpp);
                }
            }
        }
    }
}

#if defined(__SSE2__)
// Transposes a 16 x 16 block of bytes held in r[0..15] (row k in r[k]):
// afterwards r[j] holds column j.
inline void Transpose16(__m128i r[16])
{
    __m128i a[16], b[16];
    for (int k = 0; k < 16; k += 2) {
        a[k] = _mm_unpacklo_epi8(r[k], r[k + 1]);
        a[k + 1] = _mm_unpackhi_epi8(r[k], r[k + 1]);
    }
    for (int k = 0; k < 16; k += 4) {
        b[k] = _mm_unpacklo_epi16(a[k], a[k + 2]);
        b[k + 1] = _mm_unpackhi_epi16(a[k], a[k + 2]);
        b[k + 2] = _mm_unpacklo_epi16(a[k + 1], a[k + 3]);
        b[k + 3] = _mm_unpackhi_epi16(a[k + 1], a[k + 3]);
    }
    for (int k = 0; k < 16; k += 8) {
        for (int m = 0; m < 4; ++m) {
            a[k + 2 * m] = _mm_unpacklo_epi32(b[k + m], b[k + m + 4]);
            a[k + 2 * m + 1] = _mm_unpackhi_epi32(b[k + m], b[k + m + 4]);
        }
    }
    for (int m = 0; m < 8; ++m) {
        r[2 * m] = _mm_unpacklo_epi64(a[m], a[m + 8]);
        r[2 * m + 1] = _mm_unpackhi_epi64(a[m], a[m + 8]);
    }
}

#if defined(KW_WIDE_REGISTERS)
// Whether the processor works on 32 bytes at a time; asked once.
bool HasWideRegisters()
{
    static const bool bWide = __builtin_cpu_supports("avx2") != 0;
    return bWide;
}

// Transposes, in each 16-byte half of r[0..15] apart, a 16 x 16 block of
// bytes: the same steps as Transpose16 on both halves at once.
__attribute__((target("avx2"))) inline void Transpose16Pairs(__m256i r[16])
{
    __m256i a[16], b[16];
    for (int k = 0; k < 16; k += 2) {
        a[k] = _mm256_unpacklo_epi8(r[k], r[k + 1]);
        a[k + 1] = _mm256_unpackhi_epi8(r[k], r[k + 1]);
    }
    for (int k = 0; k < 16; k += 4) {
        b[k] = _mm256_unpacklo_epi16(a[k], a[k + 2]);
        b[k + 1] = _mm256_unpackhi_epi16(a[k], a[k + 2]);
        b[k + 2] = _mm256_unpacklo_epi16(a[k + 1], a[k + 3]);
        b[k + 3] = _mm256_unpackhi_epi16(a[k + 1], a[k + 3]);
    }
    for (int k = 0; k < 16; k += 8) {
        for (int m = 0; m < 4; ++m) {
            a[k + 2 * m] = _mm256_unpacklo_epi32(b[k + m], b[k + m + 4]);
            a[k + 2 * m + 1] = _mm256_unpackhi_epi32(b[k + m], b[k + m + 4]);
        }
    }
    for (int m = 0; m < 8; ++m) {
        r[2 * m] = _mm256_unpacklo_epi64(a[m], a[m + 8]);
        r[2 * m + 1] = _mm256_unpackhi_epi64(a[m], a[m + 8]);
    }
}

// The clockwise turn of the destination rows below outH32 and columns below
// outW32 (both multiples of 32) in blocks of 32 x 32: the two 16-row halves
// of a block are turned in the halves of the registers and their rows then
// joined into 32-byte destination rows.
__attribute__((target("avx2"))) void RotateClockwiseBlocks32(const uint8_t* src, int64_t sourceStride, int32_t H,
                                                            uint8_t* out, int64_t outStride, int32_t outW32,
                                                            int32_t outH32)
{
    __m256i lo[16], hi[16];
    for (int32_t ty = 0; ty < outH32; ty += 32) {
        for (int32_t tx = 0; tx < outW32; tx += 32) {
            // Destination column tx + k comes from source row H-1-(tx+k).
            for (int k = 0; k < 16; ++k) {
                lo[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(
                    src + static_cast<int64_t>(H - 1 - tx - k) * sourceStride + ty));
                hi[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(
                    src + static_cast<int64_t>(H - 1 - tx - 16 - k) * sourceStride + ty));
            }
            Transpose16Pairs(lo);
            Transpose16Pairs(hi);
            // lo[j] holds destination rows ty + j (low half) and ty + 16 + j
            // (high half) at columns tx..tx+15; hi[j] the same at tx+16..tx+31.
            for (int j = 0; j < 16; ++j) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + (ty + j) * outStride + tx),
                                    _mm256_permute2x128_si256(lo[j], hi[j], 0x20));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + (ty + 16 + j) * outStride + tx),
                                    _mm256_permute2x128_si256(lo[j], hi[j], 0x31));
            }
        }
    }
}

// Half turn of the first W32 (a multiple of 32) bytes of every destination
// row: each comes from the end of its source row, 32 bytes reversed at a time.
__attribute__((target("avx2"))) void RotateHalfBytes32(const uint8_t* src, int64_t sourceStride, int32_t W,
                                                      int32_t H, uint8_t* out, int64_t outStride, int32_t W32)
{
    const __m256i reverse = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13,
                                             12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    for (int32_t dy = 0; dy < H; ++dy) {
        const uint8_t* row = src + static_cast<int64_t>(H - 1 - dy) * sourceStride;
        uint8_t* o = out + dy * outStride;
        for (int32_t dx = 0; dx < W32; dx += 32) {
            __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + W - 32 - dx));
            v = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, reverse), _MM_SHUFFLE(1, 0, 3, 2));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + dx), v);
        }
    }
}
#endif

// Clockwise turn of one byte per pixel in 16 x 16 blocks turned in
// registers, over destination rows [ty0, ty1) and columns [tx0, tx1), all
// multiples of 16.
void RotateClockwiseBlocks16(const uint8_t* src, int64_t sourceStride, int32_t H, uint8_t* out,
                             int64_t outStride, int32_t ty0, int32_t ty1, int32_t tx0, int32_t tx1)
{
    __m128i r[16];
    for (int32_t ty = ty0; ty < ty1; ty += 16) {
        for (int32_t tx = tx0; tx < tx1; tx += 16) {
            // Destination column tx + k comes from source row H-1-(tx+k).
            for (int k = 0; k < 16; ++k)
                r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                    src + static_cast<int64_t>(H - 1 - tx - k) * sourceStride + ty));
            Transpose16(r);
            for (int j = 0; j < 16; ++j)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (ty + j) * outStride + tx), r[j]);
        }
    }
}

// Clockwise quarter turn of one byte per pixel: destination row dy is
// source column dy from the bottom up. Blocks of 32 x 32 where the
// processor has the wide registers, then blocks of 16 x 16, are turned in
// registers; the part of the destination beyond whole blocks pixel by pixel.
void RotateClockwiseBytes(const uint8_t* src, int64_t sourceStride, int32_t W, int32_t H, uint8_t* out,
                          int64_t outStride)
{
    const int32_t outW = H, outH = W;
    const int32_t fullW = outW & ~15, fullH = outH & ~15;
    int32_t wideW = 0, wideH = 0;
#if defined(KW_WIDE_REGISTERS)
    if (HasWideRegisters()) {
        wideW = outW & ~31;
        wideH = outH & ~31;
        RotateClockwiseBlocks32(src, sourceStride, H, out, outStride, wideW, wideH);
    }
#endif
    // Beside the wide blocks, then below them.
    RotateClockwiseBlocks16(src, sourceStride, H, out, outStride, 0, wideH, wideW, fullW);
    RotateClockwiseBlocks16(src, sourceStride, H, out, outStride, wideH, fullH, 0, fullW);
    for (int32_t dy = 0; dy < outH; ++dy) {
        const int32_t dxFrom = dy < fullH ? fullW : 0;
        uint8_t* o = out + dy * outStride;
        for (int32_t dx = dxFrom; dx < outW; ++dx)
            o[dx] = src[static_cast<int64_t>(H - 1 - dx) * sourceStride + dy];
    }
}
#endif

// Half turn: destination row dy is source row H-1-dy read backwards; rows
// of one byte per pixel are reversed 32 bytes at a time where the processor
// has the wide registers, and 16 at a time after that.
template <int32_t kBpp>
void RotateHalf(const uint8_t* src, int64_t sourceStride, int32_t W, int32_t H, int32_t bpp,
                uint8_t* out, int64_t outStride)
{
    const int64_t pixelStep = kBpp > 0 ? kBpp : bpp;
    // Bytes at the start of every destination row already turned 32 at a
    // time.
    int32_t nWide = 0;
#if defined(KW_WIDE_REGISTERS)
    if constexpr (kBpp == 1) {
        if (HasWideRegisters()) {
            nWide = W & ~31;
            RotateHalfBytes32(src, sourceStride, W, H, out, outStride, nWide);
        }
    }
#endif
    (void)nWide;
    for (int32_t dy = 0; dy < H; ++dy) {
        const uint8_t* row = src + static_cast<int64_t>(H - 1 - dy) * sourceStride;
        uint8_t* o = out + dy * outStride;
        int32_t dx = 0;
#if defined(__SSE2__)
        if constexpr (kBpp == 1) {
            dx = nWide;
            for (; dx + 16 <= W; dx += 16) {
                __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + W - 16 - dx));
                v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
                v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
                v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
                v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + dx), v);
            }
        }
#endif
        const uint8_t* in = row + static_cast<int64_t>(W - 1 - dx) * pixelStep;
        for (o += dx * pixelStep; dx < W; ++dx, o += pixelStep, in -= pixelStep)
            CopyPixel<kBpp>(o, in, bpp);
    }
}

template <int32_t kBpp>
void RotateWith(const uint8_t* src, int64_t sourceStride, int32_t W, int32_t H, int32_t bpp,
                uint8_t* out, int64_t outStride, int angle)
{
    switch (angle) {
    case 90:
        RotateQuarterTiled<kBpp>(src, sourceStride, W, H, bpp, out, outStride, true);
        break;
    case 270:
#if defined(__SSE2__)
        if constexpr (kBpp == 1) {
            RotateClockwiseBytes(src, sourceStride, W, H, out, outStride);
            break;
        }
#endif
        RotateQuarterTiled<kBpp>(src, sourceStride, W, H, bpp, out, outStride, false);
        break;
    case 180:
        RotateHalf<kBpp>(src, sourceStride, W, H, bpp, out, outStride);
        break;
    default:
        for (int32_t y = 0; y < H; ++y)
            std::memcpy(out + y * outStride, src + y * sourceStride,
                        static_cast<size_t>(W) * static_cast<size_t>(bpp));
        break;
    }
}

// Moves every pixel of `source` (rows `sourceStride` apart) into `out`
// (rows `outStride` apart) turned by `angle`: 90 counter-clockwise, 270
// clockwise, 180, anything else copies. Bytes of `out` beyond each row's
// pixels are left as they are.
void RotatePixels(const ImageBuffer* source, int64_t sourceStride, uint8_t* out, int64_t outStride,
                  int angle)
{
    const int32_t W = source->width, H = source->height, bpp = source->bytesPerPixel;
    const uint8_t* src = source->pixels;
    switch (bpp) {
    case 1: RotateWith<1>(src, sourceStride, W, H, bpp, out, outStride, angle); break;
    case 3: RotateWith<3>(src, sourceStride, W, H, bpp, out, outStride, angle); break;
    case 4: RotateWith<4>(src, sourceStride, W, H, bpp, out, outStride, angle); break;
    default: RotateWith<0>(src, sourceStride, W, H, bpp, out, outStride, angle); break;
    }
}

bool IsQuarterTurn(int angle)
{
    return angle == 0 || angle == 90 || angle == 180 || angle == 270;
}

}  // namespace

int RotateImagePacked(const ImageBuffer* source, ImageBuffer* destination, int angle)
{
    if (!IsValidImage(source) || !destination || !destination->pixels || source->bitsPerSample != 8) {
        PushErrorHistory(ERRCAT_NOT_FOUND, ERRMOD_GEOMETRY, kRotatePackedBadImage);
        return BI_FAILED;
    }
    if (!IsQuarterTurn(angle)) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_GEOMETRY, kRotatePackedBadAngle);
        return BI_FAILED;
    }
    const bool quarter = angle == 90 || angle == 270;
    destination->width = quarter ? source->height : source->width;
    destination->height = quarter ? source->width : source->height;
    destination->bytesPerPixel = source->bytesPerPixel;
    destination->bitsPerSample = 8;
    destination->stride = destination->width * destination->bytesPerPixel;
    RotatePixels(source, static_cast<int64_t>(source->width) * source->bytesPerPixel,
                 destination->pixels, destination->stride, angle);
    return BI_OK;
}

int RotateImage(const ImageBuffer* source, ImageBuffer* destination, int angle)
{
    if (!IsValidImage(source) || !destination || source->bitsPerSample != 8) {
        PushErrorHistory(ERRCAT_NOT_FOUND, ERRMOD_GEOMETRY, kRotateBadImage);
        return BI_FAILED;
    }
    if (!IsQuarterTurn(angle)) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_GEOMETRY, kRotateBadAngle);
        return BI_FAILED;
    }
    const bool quarter = angle == 90 || angle == 270;
    const int32_t width = quarter ? source->height : source->width;
    const int32_t height = quarter ? source->width : source->height;
    const int64_t stride = (static_cast<int64_t>(width) * source->bytesPerPixel + 3) & ~int64_t(3);
    uint8_t* pixels = static_cast<uint8_t*>(
        EngineCalloc(static_cast<size_t>(stride), static_cast<size_t>(height)));
    if (!pixels) {
        PushErrorHistory(ERRCAT_NO_MEMORY, ERRMOD_GEOMETRY, kRotateNoMemory);
        return BI_FAILED;
    }
    RotatePixels(source, source->stride, pixels, stride, angle);
    destination->width = width;
    destination->height = height;
    destination->stride = static_cast<int32_t>(stride);
    destination->bytesPerPixel = source->bytesPerPixel;
    destination->bitsPerSample = 8;
    destination->pixels = pixels;
    return BI_OK;
}

// ---------------------------------------------------------------------------
// Threshold and components

namespace {

#if defined(KW_WIDE_REGISTERS)
// Marks the first W32 (a multiple of 32) samples of a row dark (1) when at
// most `darkest`, 32 at a time: a sample is at most `darkest` when its
// unsigned maximum with it is `darkest`.
__attribute__((target("avx2"))) void ThresholdRowBytes32(const uint8_t* in, uint8_t* out, int32_t W32,
                                                        uint8_t darkest)
{
    const __m256i limit = _mm256_set1_epi8(static_cast<char>(darkest));
    const __m256i one = _mm256_set1_epi8(1);
    for (int32_t x = 0; x < W32; x += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x));
        const __m256i dark = _mm256_cmpeq_epi8(_mm256_max_epu8(v, limit), limit);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_and_si256(dark, one));
    }
}
#endif

}  // namespace

int ThresholdImage(const ImageBuffer* source, ImageBuffer* destination, int threshold)
{
    if (!IsValidImage(source) || !destination || !destination->pixels) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_COMPONENTS, kThresholdBadSize);
        return BI_FAILED;
    }
    if (source->bytesPerPixel != 1 && source->bytesPerPixel != 3) {
        PushErrorHistory(ERRCAT_NOT_FOUND, ERRMOD_COMPONENTS, kThresholdBadPixelSize);
        return BI_FAILED;
    }
    if (destination->width > source->width || destination->height > source->height ||
        destination->width < 0 || destination->height < 0 || destination->stride < destination->width) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_COMPONENTS, kThresholdBadSize);
        return BI_FAILED;
    }
    // A grey sample is dark when below the threshold; clamping the threshold
    // to 0..256 keeps that and lets the comparison run on bytes.
    const int clamped = threshold < 0 ? 0 : (threshold > 256 ? 256 : threshold);
    const int32_t W = destination->width;
    const size_t padding = static_cast<size_t>(destination->stride - W);
    for (int32_t y = 0; y < destination->height; ++y) {
        const uint8_t* in = source->pixels + static_cast<int64_t>(y) * source->stride;
        uint8_t* out = destination->pixels + static_cast<int64_t>(y) * destination->stride;
        if (padding != 0)
            std::memset(out + W, 0, padding);
        if (source->bytesPerPixel == 1) {
            if (clamped == 0 || clamped == 256) {
                std::memset(out, clamped == 256 ? 1 : 0, static_cast<size_t>(W));
                continue;
            }
            const uint8_t t = static_cast<uint8_t>(clamped);
            int32_t x = 0;
#if defined(KW_WIDE_REGISTERS)
            if (HasWideRegisters()) {
                x = W & ~31;
                ThresholdRowBytes32(in, out, x, static_cast<uint8_t>(t - 1));
            }
#endif
#if defined(__SSE2__)
            // below t <=> at most t - 1, which an unsigned maximum tells.
            const __m128i limit = _mm_set1_epi8(static_cast<char>(t - 1));
            const __m128i one = _mm_set1_epi8(1);
            for (; x + 16 <= W; x += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
                const __m128i dark = _mm_cmpeq_epi8(_mm_max_epu8(v, limit), limit);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_and_si128(dark, one));
            }
#endif
            for (; x < W; ++x)
                out[x] = static_cast<uint8_t>(in[x] < t);
        } else {
            for (int32_t x = 0; x < destination->width; ++x) {
                const uint8_t* p = in + 3 * x;
                const int grey = (77 * p[0] + 150 * p[1] + 29 * p[2]) >> 8;
                out[x] = grey < threshold ? 1 : 0;
            }
        }
    }
    return BI_OK;
}

int ComputeComponentBoxes(const LabelMap* map, ComponentBox* boxes, uint32_t labelCount)
{
    if (!map || !boxes)
        return BI_OK;
    const int32_t W = static_cast<int32_t>(map->width), H = static_cast<int32_t>(map->height);
    for (uint32_t i = 0; i < labelCount; ++i)
        boxes[i] = ComponentBox{static_cast<int32_t>(i), H, W, 0, 0, 0, 0, 0};
    for (int32_t y = 0; y < H; ++y) {
        const uint32_t* row = map->labels + static_cast<int64_t>(y) * W;
        for (int32_t x = 0; x < W; ++x) {
            const uint32_t label = row[x];
            if (label >= labelCount)
                continue;  // not a label of this map's count
            ComponentBox& b = boxes[label];
            if (y < b.top) b.top = y;
            if (x < b.left) b.left = x;
            if (y > b.bottom) b.bottom = y;
            if (x > b.right) b.right = x;
            ++b.pixelCount;
        }
    }
    for (uint32_t i = 0; i < labelCount; ++i) {
        boxes[i].width = boxes[i].right - boxes[i].left + 1;
        boxes[i].height = boxes[i].bottom - boxes[i].top + 1;
    }
    return BI_OK;
}

namespace {

// Root of a label; halves the path on the way, which leaves every root as it is.
inline uint32_t FindRoot(uint32_t* parent, uint32_t label)
{
    while (parent[label] != label) {
        parent[label] = parent[parent[label]];
        label = parent[label];
    }
    return label;
}

}  // namespace

int LabelConnectedComponents(const ImageBuffer* image, LabelMap* map, uint32_t* labelCount)
{
    if (!IsValidImage(image) || !map || !map->labels || !labelCount) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_COMPONENTS, kLabelBadArgument);
        return BI_FAILED;
    }
    const int64_t W = image->width, H = image->height;
    map->width = static_cast<uint32_t>(W);
    map->height = static_cast<uint32_t>(H);
    map->bytesPerPixel = static_cast<uint32_t>(image->bytesPerPixel);
    map->bitsPerLabel = 32;

    // Room for every provisional label of a binary image; grown when an image
    // of several dark values needs more.
    size_t capacity = static_cast<size_t>(H + (W * H) / 4 + W);
    EngineBuffer<uint32_t> parentBuffer = AllocEngineBuffer<uint32_t>(capacity);
    uint32_t* parent = parentBuffer.get();
    if (!parent) {
        PushErrorHistory(ERRCAT_NO_MEMORY, ERRMOD_COMPONENTS, kLabelNoMemory);
        return BI_FAILED;
    }
    parent[0] = 0;
    uint32_t next = 1;  // next provisional label

    const int64_t bpp = image->bytesPerPixel;
    for (int64_t y = 0; y < H; ++y) {
        const uint8_t* row = image->pixels + y * image->stride;
        const uint8_t* above = y > 0 ? row - image->stride : nullptr;
        uint32_t* out = map->labels + y * W;
        const uint32_t* outAbove = y > 0 ? out - W : nullptr;
        for (int64_t x = 0; x < W; ++x) {
            const uint8_t v = row[x * bpp];
            if (v == 0) {
                out[x] = 0;
                continue;
            }
            uint32_t neighbours[4];
            int n = 0;
            if (above) {
                if (x > 0 && above[(x - 1) * bpp] == v) neighbours[n++] = outAbove[x - 1];
                if (above[x * bpp] == v) neighbours[n++] = outAbove[x];
                if (x + 1 < W && above[(x + 1) * bpp] == v) neighbours[n++] = outAbove[x + 1];
            }
            if (x > 0 && row[(x - 1) * bpp] == v) neighbours[n++] = out[x - 1];

            uint32_t chosen;
            if (n == 0) {
                if (next >= capacity) {
                    size_t grown = capacity * 2;
                    uint32_t* p = static_cast<uint32_t*>(EngineRealloc(parent, grown * sizeof(uint32_t)));
                    if (!p) {
                        PushErrorHistory(ERRCAT_NO_MEMORY, ERRMOD_COMPONENTS, kLabelNoMemory);
                        return BI_FAILED;
                    }
                    // The grown block replaces the old one, which realloc has released.
                    parentBuffer.release();
                    parentBuffer.reset(p);
                    parent = p;
                    capacity = grown;
                }
                chosen = next;
                parent[next] = next;
                ++next;
            } else {
                chosen = FindRoot(parent, neighbours[0]);
                for (int i = 1; i < n; ++i) {
                    const uint32_t r = FindRoot(parent, neighbours[i]);
                    if (r < chosen)
                        chosen = r;
                }
                for (int i = 0; i < n; ++i) {
                    const uint32_t r = FindRoot(parent, neighbours[i]);
                    if (r > chosen)
                        parent[r] = chosen;
                }
            }
            out[x] = chosen;
        }
    }

    // Flatten, then number the roots in increasing order; parents always
    // point to smaller labels, so a root is numbered before its members.
    for (uint32_t l = 1; l < next; ++l)
        parent[l] = FindRoot(parent, l);
    uint32_t finalCount = 0;
    for (uint32_t l = 1; l < next; ++l)
        parent[l] = parent[l] == l ? ++finalCount : parent[parent[l]];
    for (int64_t i = 0; i < W * H; ++i)
        map->labels[i] = parent[map->labels[i]];

    *labelCount = finalCount + 1;
    return BI_OK;
}

// ---------------------------------------------------------------------------
// Contours

int AllocContourSet(ContourSet* set, uint32_t capacity)
{
    if (!set)
        return BI_FAILED;
    *set = ContourSet{};
    set->capacity = capacity;
    const size_t n = capacity;
    struct Slot {
        void** target;
        size_t size;
        uint32_t point;
    } slots[] = {
        {reinterpret_cast<void**>(&set->pixelCount), sizeof(uint32_t), kContourPixelCountNoMemory},
        {reinterpret_cast<void**>(&set->perimeter), sizeof(double), kContourPerimeterNoMemory},
        {reinterpret_cast<void**>(&set->innerFlag), sizeof(uint8_t), kContourInnerNoMemory},
        {reinterpret_cast<void**>(&set->startPoint), sizeof(ContourPoint), kContourStartNoMemory},
        {reinterpret_cast<void**>(&set->endPoint), sizeof(ContourPoint), kContourEndNoMemory},
        {reinterpret_cast<void**>(&set->topLeft), sizeof(ContourPoint), kContourTopLeftNoMemory},
        {reinterpret_cast<void**>(&set->topRight), sizeof(ContourPoint), kContourTopRightNoMemory},
        {reinterpret_cast<void**>(&set->bottomLeft), sizeof(ContourPoint), kContourBottomLeftNoMemory},
        {reinterpret_cast<void**>(&set->bottomRight), sizeof(ContourPoint), kContourBottomRightNoMemory},
    };
    for (const Slot& slot : slots) {
        *slot.target = EngineCalloc(n, slot.size);
        if (!*slot.target) {
            PushErrorHistory(ERRCAT_NO_MEMORY, ERRMOD_CONTOUR, slot.point);
            FreeContourSet(set);
            return BI_NO_MEMORY;
        }
    }
    return BI_OK;
}

void FreeContourSet(ContourSet* set)
{
    if (!set)
        return;
    EngineFree(set->pixelCount);
    EngineFree(set->perimeter);
    EngineFree(set->innerFlag);
    EngineFree(set->startPoint);
    EngineFree(set->endPoint);
    EngineFree(set->topLeft);
    EngineFree(set->topRight);
    EngineFree(set->bottomLeft);
    EngineFree(set->bottomRight);
    *set = ContourSet{};
}

int PadImage(const ImageBuffer* source, ImageBuffer* destination, int32_t border)
{
    if (!IsValidImage(source) || !destination || border < 0) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_CONTOUR, kPadBadArgument);
        return BI_FAILED;
    }
    if (source->bytesPerPixel != 1) {
        PushErrorHistory(ERRCAT_NOT_FOUND, ERRMOD_CONTOUR, kPadBadPixelSize);
        return BI_FAILED;
    }
    const int64_t width = static_cast<int64_t>(source->width) + 2 * static_cast<int64_t>(border);
    const int64_t height = static_cast<int64_t>(source->height) + 2 * static_cast<int64_t>(border);
    uint8_t* pixels = static_cast<uint8_t*>(
        EngineCalloc(static_cast<size_t>(width), static_cast<size_t>(height)));
    if (!pixels) {
        PushErrorHistory(ERRCAT_NO_MEMORY, ERRMOD_CONTOUR, kPadNoMemory);
        return BI_NO_MEMORY;
    }
    for (int32_t y = 0; y < source->height; ++y)
        std::memcpy(pixels + (y + border) * width + border,
                    source->pixels + static_cast<int64_t>(y) * source->stride,
                    static_cast<size_t>(source->width));
    destination->width = static_cast<int32_t>(width);
    destination->height = static_cast<int32_t>(height);
    destination->stride = static_cast<int32_t>(width);
    destination->bytesPerPixel = 1;
    destination->bitsPerSample = 8;
    destination->pixels = pixels;
    return BI_OK;
}

namespace {

struct DirectionStep {
    uint8_t code;
    int8_t dx;
    int8_t dy;
};

// Clockwise from up-left.
constexpr DirectionStep kDirections[8] = {
    {DIR_UP_LEFT, -1, -1}, {DIR_UP, 0, -1},    {DIR_UP_RIGHT, 1, -1}, {DIR_RIGHT, 1, 0},
    {DIR_DOWN_RIGHT, 1, 1}, {DIR_DOWN, 0, 1}, {DIR_DOWN_LEFT, -1, 1}, {DIR_LEFT, -1, 0},
};

// The code from which the next search starts: the step's code turned left by
// five bits within the byte.
inline uint8_t RestartCodeOf(uint8_t stepCode)
{
    return static_cast<uint8_t>((stepCode << 5) | (stepCode >> 3));
}

inline bool IsStraightRestart(uint8_t code)
{
    return code == 1 || code == 4 || code == 16 || code == 64;
}

inline uint32_t ContourIdOf(uint32_t entry)
{
    return entry >> 8;
}

}  // namespace

void NextContourPixel(const uint8_t* pixel, uint8_t startCode, int32_t rowLength, int32_t x,
                      int32_t y, int32_t* nextX, int32_t* nextY, uint8_t* restartCode)
{
    *restartCode = 0;
    *nextX = x;
    *nextY = y;
    int first = -1;
    for (int i = 0; i < 8; ++i)
        if (kDirections[i].code == startCode)
            first = i;
    if (first < 0)
        return;
    for (int k = 0; k < 8; ++k) {
        const DirectionStep& d = kDirections[(first + k) % 8];
        if (pixel[static_cast<int64_t>(d.dy) * rowLength + d.dx] == 1) {
            *nextX = x + d.dx;
            *nextY = y + d.dy;
            *restartCode = RestartCodeOf(d.code);
            return;
        }
    }
}

int TraceContour(const ImageBuffer* padded, LabelMap* contourMap, ContourSet* set, uint8_t* exitMask,
                 int32_t startX, int32_t startY, int32_t border, uint8_t startCode)
{
    if (!padded || !padded->pixels || !contourMap || !contourMap->labels || !set || !exitMask ||
        border < 1 || startX < border || startY < border ||
        startX >= padded->width - border || startY >= padded->height - border ||
        set->count >= set->capacity) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_CONTOUR, kTraceBadStart);
        return BI_FAILED;
    }
    const int32_t rowLength = padded->width;
    const int64_t mapWidth = contourMap->width;
    const uint32_t id = set->count + 1;
    const uint32_t index = id - 1;
    auto entryAt = [&](int32_t px, int32_t py) -> uint32_t& {
        return contourMap->labels[(py - border) * mapWidth + (px - border)];
    };
    auto pixelAt = [&](int32_t px, int32_t py) {
        return padded->pixels + static_cast<int64_t>(py) * rowLength + px;
    };

    uint32_t& startEntry = entryAt(startX, startY);
    startEntry = (id << 8) | (startEntry & 0xFF);

    int32_t nx, ny;
    uint8_t code;
    NextContourPixel(pixelAt(startX, startY), startCode, rowLength, startX, startY, &nx, &ny, &code);
    set->innerFlag[index] = (code & (32 | 64)) ? 1 : 0;

    int32_t left = startX, right = startX, top = startY, bottom = startY;
    int32_t x = startX, y = startY;
    double perimeter = 0.0;
    NextContourPixel(pixelAt(x, y), startCode, rowLength, x, y, &nx, &ny, &code);
    while (code != 0) {
        uint32_t& entry = entryAt(nx, ny);
        const uint32_t owner = ContourIdOf(entry);
        if ((owner != 0 && owner != id) || (entry & code))
            break;
        if ((entry & 0xFF) == 0)
            perimeter += IsStraightRestart(code) ? 1.0 : 1.4142135623730951;
        entry = (id << 8) | (entry & 0xFF) | code;
        exitMask[(y - border) * mapWidth + (x - border)] |= code;
        x = nx;
        y = ny;
        if (x < left) left = x;
        if (x > right) right = x;
        if (y < top) top = y;
        if (y > bottom) bottom = y;
        NextContourPixel(pixelAt(x, y), code, rowLength, x, y, &nx, &ny, &code);
    }

    set->count = id;
    uint32_t pixels = 0;
    for (int32_t py = top; py <= bottom; ++py)
        for (int32_t px = left; px <= right; ++px)
            if (ContourIdOf(entryAt(px, py)) == id)
                ++pixels;
    auto point = [&](int32_t px, int32_t py) {
        return ContourPoint{static_cast<uint32_t>(px - border), static_cast<uint32_t>(py - border)};
    };
    set->pixelCount[index] = pixels;
    set->perimeter[index] = perimeter;
    set->startPoint[index] = point(startX, startY);
    set->endPoint[index] = point(x, y);
    set->topLeft[index] = point(left, top);
    set->topRight[index] = point(right, top);
    set->bottomLeft[index] = point(left, bottom);
    set->bottomRight[index] = point(right, bottom);
    return BI_OK;
}

int RowContourRuns(const LabelMap* contourMap, int32_t x0, int32_t x1, int32_t row,
                   uint32_t contourId, uint32_t* runs, uint32_t runCapacity)
{
    if (!runs || runCapacity < 2)
        return BI_FAILED;
    runs[0] = 1;
    runs[1] = 0;
    if (x1 < x0)
        return BI_OK;
    const uint32_t* entries = contourMap->labels + static_cast<int64_t>(row) * contourMap->width;
    bool onContour = true;  // the first run is a run of the contour
    for (int32_t x = x0; x <= x1; ++x) {
        const bool carries = ContourIdOf(entries[x]) == contourId;
        if (carries != onContour) {
            if (runs[0] + 1 >= runCapacity)
                return BI_FAILED;
            ++runs[0];
            runs[runs[0]] = 0;
            onContour = carries;
        }
        ++runs[runs[0]];
    }
    return BI_OK;
}

void CancelOppositeDirections(uint8_t a, uint8_t b, uint8_t* aOut, uint8_t* bOut)
{
    static constexpr uint8_t kPairs[8][2] = {
        {64, 4}, {4, 64}, {16, 1}, {1, 16}, {32, 2}, {2, 32}, {128, 8}, {8, 128},
    };
    uint8_t ca = a, cb = b;
    for (const auto& pair : kPairs) {
        if ((a & pair[0]) && (b & pair[1])) {
            ca = static_cast<uint8_t>(ca & ~pair[0]);
            cb = static_cast<uint8_t>(cb & ~pair[1]);
        }
    }
    *aOut = ca;
    *bOut = cb;
}

bool IsFillSpanOuter(uint8_t entryBefore, uint8_t exitBefore, uint8_t, uint8_t)
{
    uint8_t a, b;
    CancelOppositeDirections(entryBefore, exitBefore, &a, &b);
    if ((a & 128) && (b & (1 | 2)))
        return false;
    if ((a & 2) && (b & 128))
        return true;
    if ((a & 32) && (b & 8))
        return true;
    if ((a & 8) && (b & (16 | 32 | 64)))
        return false;
    if ((a & 4) && (b & 32))
        return false;
    if (b & 16) {
        if (a & (32 | 64 | 128))
            return true;
        if (a & (2 | 4 | 8))
            return false;
    }
    return (b & (32 | 64 | 128)) != 0;
}

bool IsFillSpanInner(uint8_t entryBefore, uint8_t exitBefore, uint8_t, uint8_t)
{
    uint8_t a, b;
    CancelOppositeDirections(entryBefore, exitBefore, &a, &b);
    if ((a & 128) && (b & (1 | 2)))
        return true;
    if ((a & 2) && (b & 128))
        return false;
    if ((a & 32) && (b & 8))
        return false;
    if ((a & 8) && (b & (16 | 32)))
        return true;
    if (b & 1) {
        if (a & (32 | 64 | 128))
            return true;
        if (a & (2 | 4 | 8))
            return false;
    }
    if (b & (16 | 32)) {
        if (a & (32 | 64 | 128))
            return false;
        if (a & (2 | 4 | 8))
            return true;
        if (a == 0)
            return false;
    }
    if (a == 0 && b == 0)
        return true;
    return (b & (2 | 4 | 8)) != 0;
}

int FillContour(LabelMap* contourMap, const uint8_t* exitMask, const ContourSet* set,
                uint32_t contourId, uint32_t fillValue)
{
    if (!contourMap || !contourMap->labels || !exitMask || !set || contourId == 0 ||
        contourId > set->count)
        return BI_OK;
    const uint32_t index = contourId - 1;
    const int32_t left = static_cast<int32_t>(set->topLeft[index].x);
    const int32_t top = static_cast<int32_t>(set->topLeft[index].y);
    const int32_t right = static_cast<int32_t>(set->bottomRight[index].x);
    const int32_t bottom = static_cast<int32_t>(set->bottomRight[index].y);
    const bool inner = set->innerFlag[index] != 0;

    // Runs alternate between the contour and the rest, so a window of n
    // pixels has at most n + 1 runs, plus the count entry.
    const uint32_t capacity = static_cast<uint32_t>(right - left + 3);
    const EngineBuffer<uint32_t> runBuffer = AllocEngineBuffer<uint32_t>(capacity);
    uint32_t* runs = runBuffer.get();
    if (!runs) {
        PushErrorHistory(ERRCAT_NO_MEMORY, ERRMOD_CONTOUR, kFillNoMemory);
        return BI_NO_MEMORY;
    }
    const int64_t width = contourMap->width;
    for (int32_t y = top + 1; y < bottom; ++y) {
        if (RowContourRuns(contourMap, left, right, y, contourId, runs, capacity) != BI_OK)
            continue;
        const uint32_t runCount = runs[0];
        const bool startsOn = runs[1] > 0;
        if (runCount < (startsOn ? 3u : 5u))
            continue;
        uint32_t* row = contourMap->labels + y * width;
        const uint8_t* exitRow = exitMask + y * width;
        // runs[i] with i odd are contour runs, even ones the gaps between them.
        int32_t x = left + static_cast<int32_t>(runs[1]);
        for (uint32_t i = 2; i + 1 <= runCount; i += 2) {
            const int32_t gapStart = x;
            const int32_t gapEnd = gapStart + static_cast<int32_t>(runs[i]);  // next contour run
            if (runs[i - 1] > 0) {
                const int32_t before = gapStart - 1;
                const uint8_t entryBefore = static_cast<uint8_t>(row[before] & 0xFF);
                const uint8_t exitBefore = exitRow[before];
                const uint8_t entryAfter = static_cast<uint8_t>(row[gapEnd] & 0xFF);
                const uint8_t exitAfter = exitRow[gapEnd];
                const bool fill = inner ? IsFillSpanInner(entryBefore, exitBefore, entryAfter, exitAfter)
                                        : IsFillSpanOuter(entryBefore, exitBefore, entryAfter, exitAfter);
                if (fill) {
                    for (int32_t fx = before; fx < gapEnd; ++fx)
                        if (ContourIdOf(row[fx]) == 0)
                            row[fx] = fillValue;
                }
            }
            x = gapEnd + static_cast<int32_t>(runs[i + 1]);
        }
    }
    return BI_OK;
}

// ---------------------------------------------------------------------------
// Cutting regions out of 8-bit images

namespace {

// Failure points of region cutting, recorded under the label finders' module
// (901000), whose step it is.
enum : uint32_t {
    kPointCutNoPixels = 119,
    kPointCutNoWidth = 121,
    kPointCutBadStride = 123,
    kPointCutNoRect = 125,
    kPointCutNoMemory = 127,
    kPointCutOutside = 129,
};

}  // namespace

uint32_t PaddedStride(uint32_t width, uint32_t bytesPerPixel)
{
    return (width * bytesPerPixel + 3u) & ~3u;
}

ImageBuffer AsImageBuffer(const ImageInfo* image)
{
    return ImageBuffer{static_cast<int32_t>(image->width), static_cast<int32_t>(image->stride),
                       static_cast<int32_t>(image->height), static_cast<int32_t>(image->bytesPerPixel),
                       8, image->pixels};
}

void FreeImage(ImageInfo* image)
{
    if (!image)
        return;
    EngineFree(image->pixels);
    image->pixels = nullptr;
}

int CutRegion(const ImageInfo* image, const ImageRect* rect, ImageInfo* region)
{
    if (!image || !image->pixels) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_FINDER, kPointCutNoPixels);
        return DETECT_INVALID_ARGUMENT;
    }
    if (image->width == 0 || image->height == 0) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_FINDER, kPointCutNoWidth);
        return DETECT_INVALID_ARGUMENT;
    }
    if (image->stride < image->width * image->bytesPerPixel) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_FINDER, kPointCutBadStride);
        return DETECT_INVALID_ARGUMENT;
    }
    if (!rect || !region || rect->width <= 0 || rect->height <= 0) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_FINDER, kPointCutNoRect);
        return DETECT_INVALID_ARGUMENT;
    }
    const uint32_t width = static_cast<uint32_t>(rect->width);
    const uint32_t height = static_cast<uint32_t>(rect->height);
    const uint32_t stride = PaddedStride(width, image->bytesPerPixel);
    EngineBuffer<uint8_t> buffer = AllocEngineBuffer<uint8_t>(static_cast<size_t>(stride) * height);
    uint8_t* pixels = buffer.get();
    if (!pixels) {
        PushErrorHistory(ERRCAT_NO_MEMORY, ERRMOD_FINDER, kPointCutNoMemory);
        return DETECT_NO_MEMORY;
    }
    const ImageBuffer source = AsImageBuffer(image);
    ImageBuffer destination{rect->width, static_cast<int32_t>(stride), rect->height,
                            static_cast<int32_t>(image->bytesPerPixel), 8, pixels};
    if (CopyImageRect(&source, &destination, rect) != BI_OK) {
        PushErrorHistory(ERRCAT_STEP_FAILED, ERRMOD_FINDER, kPointCutOutside);
        return DETECT_STEP_FAILED;
    }
    // Row padding is white, like the page around the region.
    if (stride > width * image->bytesPerPixel)
        for (uint32_t y = 0; y < height; ++y)
            std::memset(pixels + static_cast<size_t>(y) * stride + width * image->bytesPerPixel, 255,
                        stride - width * image->bytesPerPixel);
    *region = ImageInfo{buffer.release(), width, stride, height, image->format, image->bytesPerPixel};
    return DETECT_OK;
}

int MeasureLight(const ImageBuffer* source, LightMap* map, bool* pUneven)
{
    *pUneven = false;
    if (!IsValidImage(source) || source->bytesPerPixel != 1)
        return BI_FAILED;
    const int32_t W = source->width, H = source->height;
    const int32_t cols = (W + kLightTile - 1) / kLightTile, rows = (H + kLightTile - 1) / kLightTile;
    const size_t n = static_cast<size_t>(cols) * rows;
    EngineBuffer<uint8_t> tiles = CallocEngineBuffer<uint8_t>(n);
    EngineBuffer<uint8_t> white = AllocEngineBuffer<uint8_t>(n);
    if (!tiles || !white)
        return BI_NO_MEMORY;
    // Every other row: the paper's white does not hide in one row.
    for (int32_t y = 0; y < H; y += 2) {
        const uint8_t* in = source->pixels + static_cast<int64_t>(y) * source->stride;
        uint8_t* t = tiles.get() + static_cast<size_t>(y / kLightTile) * cols;
        int32_t c = 0;
#if defined(__SSE2__)
        // Whole tiles: the brightest of 32 bytes, folded 16 lanes at a time.
        static_assert(kLightTile == 32, "a tile is two 16-byte lanes");
        for (; (c + 1) * kLightTile <= W; ++c) {
            const uint8_t* p = in + c * kLightTile;
            __m128i m = _mm_max_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
            m = _mm_max_epu8(m, _mm_srli_si128(m, 8));
            m = _mm_max_epu8(m, _mm_srli_si128(m, 4));
            m = _mm_max_epu8(m, _mm_srli_si128(m, 2));
            m = _mm_max_epu8(m, _mm_srli_si128(m, 1));
            t[c] = std::max(t[c], static_cast<uint8_t>(_mm_cvtsi128_si32(m)));
        }
#endif
        for (; c < cols; ++c) {
            const int32_t x0 = c * kLightTile, x1 = std::min(W, x0 + kLightTile);
            t[c] = std::max(t[c], *std::max_element(in + x0, in + x1));
        }
    }
    uint8_t lo = 255, hi = 0;
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c) {
            uint8_t v = 0;
            for (int32_t dr = -1; dr <= 1; ++dr)
                for (int32_t dc = -1; dc <= 1; ++dc) {
                    const int32_t rr = r + dr, cc = c + dc;
                    if (rr >= 0 && rr < rows && cc >= 0 && cc < cols && tiles[static_cast<size_t>(rr) * cols + cc] > v)
                        v = tiles[static_cast<size_t>(rr) * cols + cc];
                }
            white[static_cast<size_t>(r) * cols + c] = v;
            if (v < lo) lo = v;
            if (v > hi) hi = v;
        }
    map->columns = cols;
    map->rows = rows;
    map->white = white.release();
    *pUneven = 4 * lo < 3 * hi;
    return BI_OK;
}

void FreeLightMap(LightMap* map)
{
    EngineFree(map->white);
    map->white = nullptr;
}

int ThresholdImageByLight(const ImageBuffer* source, const LightMap* map, ImageBuffer* destination, int percent)
{
    if (!IsValidImage(source) || source->bytesPerPixel != 1 || !map || !map->white || !destination ||
        !destination->pixels || destination->width != source->width || destination->height != source->height ||
        destination->stride < destination->width)
        return BI_FAILED;
    const int32_t W = source->width, H = source->height, cols = map->columns, rows = map->rows;
    // Tile centres sit at (i + 0.5) tiles; between them the white is mixed
    // linearly, beyond the outer centres it is the outer tile's. The four
    // whites mixed stay the same along a run of kLightTile columns, so they
    // are fetched once a run; each pixel's mix is the same sum as ever.
    const auto at = [&](int32_t r, int32_t c) {
        r = r < 0 ? 0 : (r >= rows ? rows - 1 : r);
        c = c < 0 ? 0 : (c >= cols ? cols - 1 : c);
        return static_cast<double>(map->white[static_cast<size_t>(r) * cols + c]);
    };
    const double limit = percent;
    // Along a run the share of the right-hand tile is (k + 0.5) / kLightTile
    // at the run's k-th column, exactly as each pixel's own sum gives it.
    double right[kLightTile], left[kLightTile];
    for (int32_t k = 0; k < kLightTile; ++k) {
        right[k] = (k + 0.5) / kLightTile;
        left[k] = 1 - right[k];
    }
    for (int32_t y = 0; y < H; ++y) {
        const double fy = (y + 0.5) / kLightTile - 0.5;
        const int32_t r0 = static_cast<int32_t>(fy < 0 ? -1 : fy);
        const double wy = fy - r0, vy = 1 - wy;
        const uint8_t* in = source->pixels + static_cast<int64_t>(y) * source->stride;
        uint8_t* out = destination->pixels + static_cast<int64_t>(y) * destination->stride;
        // (x + 0.5) / kLightTile - 0.5 is exact, so the tile column left of
        // x is -1 below half a tile and (x - half a tile) / kLightTile after.
        for (int32_t x0 = 0; x0 < W;) {
            const int32_t c0 = x0 < kLightTile / 2 ? -1 : (x0 - kLightTile / 2) / kLightTile;
            const int32_t x1 = std::min(W, (c0 + 1) * kLightTile + kLightTile / 2);
            const double a = at(r0, c0), b = at(r0, c0 + 1), c = at(r0 + 1, c0), d = at(r0 + 1, c0 + 1);
            const int32_t first = c0 * kLightTile + kLightTile / 2;   // the run's column 0, left of the image at c0 = -1
            int32_t x = x0;
#if defined(__SSE2__)
            // Two pixels at a time: each lane works out its pixel's sum with
            // the same operations in the same order, so it rounds alike.
            const __m128d A = _mm_set1_pd(a), B = _mm_set1_pd(b), C = _mm_set1_pd(c), D = _mm_set1_pd(d);
            const __m128d VY = _mm_set1_pd(vy), WY = _mm_set1_pd(wy), LIMIT = _mm_set1_pd(limit);
            const __m128d HUNDRED = _mm_set1_pd(100.0);
            for (; x + 2 <= x1; x += 2) {
                const int32_t k = x - first;
                const __m128d L = _mm_loadu_pd(left + k), R = _mm_loadu_pd(right + k);
                const __m128d top = _mm_add_pd(_mm_mul_pd(L, A), _mm_mul_pd(R, B));
                const __m128d bottom = _mm_add_pd(_mm_mul_pd(L, C), _mm_mul_pd(R, D));
                const __m128d white = _mm_add_pd(_mm_mul_pd(VY, top), _mm_mul_pd(WY, bottom));
                const __m128d grey = _mm_cvtepi32_pd(_mm_set_epi32(0, 0, in[x + 1], in[x]));
                const int dark = _mm_movemask_pd(_mm_cmplt_pd(_mm_mul_pd(grey, HUNDRED), _mm_mul_pd(white, LIMIT)));
                out[x] = static_cast<uint8_t>(dark & 1);
                out[x + 1] = static_cast<uint8_t>(dark >> 1);
            }
#endif
            for (; x < x1; ++x) {
                const int32_t k = x - first;
                const double white = vy * (left[k] * a + right[k] * b) + wy * (left[k] * c + right[k] * d);
                out[x] = in[x] * 100.0 < white * limit ? 1 : 0;
            }
            x0 = x1;
        }
    }
    return BI_OK;
}

bool HasImpulseNoise(const ImageBuffer* source)
{
    if (!IsValidImage(source) || source->bytesPerPixel != 1 || source->width < 3 || source->height < 3)
        return false;
    const int32_t W = source->width, H = source->height;
    int64_t lone = 0, seen = 0;
    for (int32_t y = 1; y + 1 < H; y += 8) {
        const uint8_t* row = source->pixels + static_cast<int64_t>(y) * source->stride;
        const uint8_t* up = row - source->stride;
        const uint8_t* down = row + source->stride;
        int32_t x = 1;
#if defined(__SSE2__)
        // Sixteen pixels at a time: a pixel stands out by more than 128 when
        // its saturated difference from the neighbours' extreme is at least
        // 129, that is when the difference less one has its top bit set.
        const auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
        const __m128i one = _mm_set1_epi8(1);
        for (; x + 17 <= W; x += 16) {
            const __m128i v = load(row + x), l = load(row + x - 1), r = load(row + x + 1);
            const __m128i u = load(up + x), d = load(down + x);
            const __m128i lo = _mm_min_epu8(_mm_min_epu8(l, r), _mm_min_epu8(u, d));
            const __m128i hi = _mm_max_epu8(_mm_max_epu8(l, r), _mm_max_epu8(u, d));
            // Only one of the two differences can be non-zero, so the or
            // keeps the one that counts.
            const __m128i over = _mm_or_si128(_mm_subs_epu8(v, hi), _mm_subs_epu8(lo, v));
            lone += __builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_subs_epu8(over, one))));
        }
#endif
        for (; x + 1 < W; ++x) {
            const int v = row[x];
            const int lo = std::min(std::min(row[x - 1], row[x + 1]), std::min(up[x], down[x]));
            const int hi = std::max(std::max(row[x - 1], row[x + 1]), std::max(up[x], down[x]));
            if (v - hi > 128 || lo - v > 128)
                ++lone;
        }
        seen += W - 2;
    }
    return lone * 500 > seen;
}

int MedianFilter3(const ImageBuffer* source, ImageBuffer* destination)
{
    if (!IsValidImage(source) || source->bytesPerPixel != 1 || !destination || !destination->pixels ||
        destination->width != source->width || destination->height != source->height ||
        destination->stride < destination->width)
        return BI_FAILED;
    const int32_t W = source->width, H = source->height;
    // The median of nine is the median of three: the largest of the columns'
    // smallest, the middle of their middles and the smallest of their
    // largest, once each column of three is sorted. The columns are sorted
    // a stretch at a time into arrays on the stack.
    constexpr int32_t kStretch = 256;
    uint8_t lo[kStretch + 2], mid[kStretch + 2], hi[kStretch + 2];
    const auto median3 = [](uint8_t a, uint8_t b, uint8_t c) {
        return std::max(std::min(a, b), std::min(std::max(a, b), c));
    };
    for (int32_t y = 0; y < H; ++y) {
        const uint8_t* row = source->pixels + static_cast<int64_t>(y) * source->stride;
        uint8_t* out = destination->pixels + static_cast<int64_t>(y) * destination->stride;
        if (y == 0 || y == H - 1) {
            std::memcpy(out, row, static_cast<size_t>(W));
            continue;
        }
        const uint8_t* up = row - source->stride;
        const uint8_t* down = row + source->stride;
        out[0] = row[0];
        out[W - 1] = row[W - 1];
        int32_t xs = 1;
#if defined(__SSE2__)
        // Sixteen pixels at a time, the same sorting on byte lanes.
        const auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
        const auto mid3 = [](__m128i a, __m128i b, __m128i c) {
            return _mm_max_epu8(_mm_min_epu8(a, b), _mm_min_epu8(_mm_max_epu8(a, b), c));
        };
        for (; xs + 17 <= W; xs += 16) {
            __m128i l3[3], m3[3], h3[3];
            for (int32_t j = 0; j < 3; ++j) {
                const __m128i a = load(up + xs - 1 + j), b = load(row + xs - 1 + j), c = load(down + xs - 1 + j);
                const __m128i l = _mm_min_epu8(a, b), h = _mm_max_epu8(a, b);
                l3[j] = _mm_min_epu8(l, c);
                const __m128i t = _mm_max_epu8(l, c);
                m3[j] = _mm_min_epu8(t, h);
                h3[j] = _mm_max_epu8(t, h);
            }
            const __m128i l = _mm_max_epu8(_mm_max_epu8(l3[0], l3[1]), l3[2]);
            const __m128i m = mid3(m3[0], m3[1], m3[2]);
            const __m128i h = _mm_min_epu8(_mm_min_epu8(h3[0], h3[1]), h3[2]);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + xs), mid3(l, m, h));
        }
#endif
        for (; xs + 1 < W; xs += kStretch) {
            const int32_t n = std::min(kStretch, W - 1 - xs);
            // Columns xs - 1 to xs + n, each sorted.
            for (int32_t k = 0; k < n + 2; ++k) {
                const uint8_t a = up[xs - 1 + k], b = row[xs - 1 + k], c = down[xs - 1 + k];
                const uint8_t l = std::min(a, b), h = std::max(a, b);
                lo[k] = std::min(l, c);
                const uint8_t t = std::max(l, c);
                mid[k] = std::min(t, h);
                hi[k] = std::max(t, h);
            }
            for (int32_t i = 0; i < n; ++i) {
                const uint8_t l = std::max(std::max(lo[i], lo[i + 1]), lo[i + 2]);
                const uint8_t m = median3(mid[i], mid[i + 1], mid[i + 2]);
                const uint8_t h = std::min(std::min(hi[i], hi[i + 1]), hi[i + 2]);
                out[xs + i] = median3(l, m, h);
            }
        }
    }
    return BI_OK;
}
