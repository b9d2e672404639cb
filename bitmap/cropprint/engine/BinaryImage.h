// The engine's small image library: projections, rectangle copy, resampling,
// shrinking, quarter-turn rotation, thresholding, connected components and
// contour tracing. Buffers come from EngineAlloc; failures are recorded with
// PushErrorHistory.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "engine/CropTypes.h"

// Results of this library.
enum : int {
    BI_OK = 0,
    BI_FAILED = 1,      // bad argument, unsupported image, or (where noted) no memory
    BI_NO_MEMORY = 2,
};

// The library's image record. A binary image has one byte per pixel holding
// 0 (light) or 1 (dark).
struct ImageBuffer {
    int32_t width;
    int32_t stride;
    int32_t height;
    int32_t bytesPerPixel;   // 1 or 3
    int32_t bitsPerSample;   // always 8
    uint8_t* pixels;
};

// Eight pixels of a row of one byte per pixel as one word, read unaligned:
// pixel i is byte i of the word.
inline uint64_t LoadPixelWord(const uint8_t* p)
{
    static_assert(std::endian::native == std::endian::little, "pixel i is byte i of the word");
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The number of bytes of v that hold 1, every byte of v being 0 or 1: the
// ones are summed into the top byte by one multiplication. The processor's
// bit count would serve as well, but it is not in the baseline instruction
// set, and without it the compiler calls a runtime routine.
inline int32_t CountOneBytes(uint64_t v)
{
    return static_cast<int32_t>((v * 0x0101010101010101ULL) >> 56);
}

// counts[i] = dark pixels of column or row i; counts allocated by the function.
struct Projection {
    uint32_t* counts;
    int32_t length;
};

// One 32-bit label per pixel, rows `width` entries apart.
struct LabelMap {
    uint32_t width;
    uint32_t height;
    uint32_t bytesPerPixel;  // copied from the image, not used
    uint32_t bitsPerLabel;   // 32
    uint32_t* labels;
};

// Bounding box of one label, inclusive bounds.
struct ComponentBox {
    int32_t id;
    int32_t top;
    int32_t left;
    int32_t bottom;
    int32_t right;
    int32_t width;
    int32_t height;
    int32_t pixelCount;
};

// Direction codes of the contour tracing, one bit per neighbour, clockwise
// from up-left.
enum : uint8_t {
    DIR_UP_LEFT = 1,
    DIR_UP = 2,
    DIR_UP_RIGHT = 4,
    DIR_RIGHT = 8,
    DIR_DOWN_RIGHT = 16,
    DIR_DOWN = 32,
    DIR_DOWN_LEFT = 64,
    DIR_LEFT = 128,
};

// Contour-map entry of a filled interior pixel.
enum : uint32_t { CONTOUR_FILL_VALUE = 255 };

struct ContourPoint {
    uint32_t x;
    uint32_t y;
};

// Per-contour data, index i holds contour id i + 1. Arrays are zeroed.
struct ContourSet {
    uint32_t count;       // contours traced so far
    uint32_t capacity;
    uint32_t* pixelCount;
    double* perimeter;
    uint8_t* innerFlag;
    ContourPoint* startPoint;
    ContourPoint* endPoint;
    ContourPoint* topLeft;
    ContourPoint* topRight;
    ContourPoint* bottomLeft;
    ContourPoint* bottomRight;
};

// --- projections -----------------------------------------------------------
int ProjectImage(const ImageBuffer* image, Projection* columns, Projection* rows);
int ProjectImageRect(const ImageBuffer* image, const ImageRect* rect,
                     Projection* columns, Projection* rows);
// axis 0 counts per column, any other value per row. `rect` is clamped in place.
int ProjectRectAxis(const ImageBuffer* image, ImageRect* rect, Projection* projection,
                    int axis);
// Releases counts and nulls it.
void FreeProjection(Projection* projection);

// --- geometry --------------------------------------------------------------
int CopyImageRect(const ImageBuffer* source, ImageBuffer* destination, const ImageRect* rect);
int ResampleBilinear(const ImageBuffer* source, ImageBuffer* destination);
// The same resampling of a binary image (0 light, 1 dark) with 1 read as 255,
// each result dark (1) where it is above 128: what ResampleBilinear of the
// 0/255 image and that threshold give, without the grey copy. The
// destination is at least 2 x 2 pixels. BI_NO_MEMORY when its column table
// cannot be allocated.
int ResampleBinaryBilinear(const ImageBuffer* source, ImageBuffer* destination);
// ResampleBinaryBilinear a window of the destination at a time, or a pixel
// at a time, for a reader that looks at a few parts of an enlarged image
// before it knows whether it needs the rest. Begin works out the column
// taps (BI_NO_MEMORY when they cannot be allocated, BI_FAILED for the
// sizes ResampleBinaryBilinear refuses); Fill writes the destination pixels
// in [x0, x1) x [y0, y1) (clamped to the destination), each as the whole
// resampling writes it, and no other; End releases the taps.
struct BinaryResampling {
    const ImageBuffer* source;
    ImageBuffer* destination;
    void* columns;       // the taps of each destination column
    int32_t* reaching;   // per source column, the first destination column reaching it
};
int BeginBinaryResampling(const ImageBuffer* source, ImageBuffer* destination, BinaryResampling* pOut);
void FillBinaryResampling(const BinaryResampling* pResampling, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// The same for rows y0 .. y1 - 1, each of its own span: row y's pixels
// [pFrom[y - y0], pTo[y - y0]) (clamped; an empty span makes nothing).
void FillBinaryResamplingRows(const BinaryResampling* pResampling, int32_t y0, int32_t y1, const int32_t* pFrom,
                              const int32_t* pTo);
// The destination pixel (xd, yd), inside the destination, as the whole
// resampling writes it, worked out alone from the source: nothing is
// written.
uint8_t ResampledBinaryPixel(const BinaryResampling* pResampling, int32_t xd, int32_t yd);
void EndBinaryResampling(BinaryResampling* pResampling);
int ScaleDownNearest(const ImageBuffer* source, ImageBuffer* destination);
// angle 90: a quarter turn counter-clockwise; 270: clockwise; 180; 0 copies.
int RotateImagePacked(const ImageBuffer* source, ImageBuffer* destination, int angle);
// Allocates destination->pixels (rows padded to 4 bytes); the caller releases them.
int RotateImage(const ImageBuffer* source, ImageBuffer* destination, int angle);

// --- threshold and components ----------------------------------------------
int ThresholdImage(const ImageBuffer* source, ImageBuffer* destination, int threshold);
// The light on a grey image (one byte per pixel): the white of each tile of
// kLightTile x kLightTile pixels, taken as the lightest pixel of every other
// row of the tile and its eight neighbours, so that a tile filled by a dark bar takes the paper
// around it.
constexpr int32_t kLightTile = 32;
struct LightMap {
    int32_t columns = 0, rows = 0;
    uint8_t* white = nullptr;   // columns x rows, owned by the caller of MeasureLight
};
// Fills *map (its white array allocated with EngineAlloc; FreeLightMap
// releases it) and tells whether the light is uneven: the dimmest tile's
// white below three quarters of the brightest's. BI_NO_MEMORY, BI_FAILED
// for an image other than one byte per pixel.
int MeasureLight(const ImageBuffer* source, LightMap* map, bool* pUneven);
void FreeLightMap(LightMap* map);
// Binarises against the light: a pixel is dark (1) when it is below
// `percent` % of the white at its place, taken between the tiles' centres.
int ThresholdImageByLight(const ImageBuffer* source, const LightMap* map, ImageBuffer* destination, int percent);
// Whether a grey image (one byte per pixel) is sprinkled with salt and
// pepper: more than one pixel in 500 of every eighth row stands alone,
// darker or lighter by over half the range than its four neighbours.
bool HasImpulseNoise(const ImageBuffer* source);
// The median of each pixel's 3 x 3 neighbourhood (the border pixels keep
// their value) into a destination of the same size. BI_FAILED for other
// images.
int MedianFilter3(const ImageBuffer* source, ImageBuffer* destination);
int ComputeComponentBoxes(const LabelMap* map, ComponentBox* boxes, uint32_t labelCount);
// `labelCount` = number of final labels plus one (label 0 included).
int LabelConnectedComponents(const ImageBuffer* image, LabelMap* map, uint32_t* labelCount);

// --- contours --------------------------------------------------------------
int AllocContourSet(ContourSet* set, uint32_t capacity);
void FreeContourSet(ContourSet* set);
// Allocates destination->pixels; the caller releases them.
int PadImage(const ImageBuffer* source, ImageBuffer* destination, int32_t border);
void NextContourPixel(const uint8_t* pixel, uint8_t startCode, int32_t rowLength,
                      int32_t x, int32_t y, int32_t* nextX, int32_t* nextY,
                      uint8_t* restartCode);
// `padded` has a border of `border` pixels; map and exit mask are unpadded
// (padded width/height less twice the border).
int TraceContour(const ImageBuffer* padded, LabelMap* contourMap, ContourSet* set,
                 uint8_t* exitMask, int32_t startX, int32_t startY, int32_t border,
                 uint8_t startCode);
// runs[0] = number of runs, runs[1..] their lengths. `runCapacity` entries are
// available; x1 - x0 + 3 always suffice.
int RowContourRuns(const LabelMap* contourMap, int32_t x0, int32_t x1, int32_t row,
                   uint32_t contourId, uint32_t* runs, uint32_t runCapacity);
int FillContour(LabelMap* contourMap, const uint8_t* exitMask, const ContourSet* set,
                uint32_t contourId, uint32_t fillValue);
void CancelOppositeDirections(uint8_t a, uint8_t b, uint8_t* aOut, uint8_t* bOut);
bool IsFillSpanOuter(uint8_t entryBefore, uint8_t exitBefore, uint8_t entryAfter,
                     uint8_t exitAfter);
bool IsFillSpanInner(uint8_t entryBefore, uint8_t exitBefore, uint8_t entryAfter,
                     uint8_t exitAfter);

// --- 8-bit images and the regions cut out of them ----------------------------
// Bytes per row of an image `width` pixels wide: rounded up to 4.
uint32_t PaddedStride(uint32_t width, uint32_t bytesPerPixel);
// Releases an image's pixels and nulls them.
void FreeImage(ImageInfo* image);
// The binary-image library's view of an 8-bit image (the pixels are shared).
ImageBuffer AsImageBuffer(const ImageInfo* image);
// A new image holding `rect` of `image` (rows padded to 4 bytes).
int CutRegion(const ImageInfo* image, const ImageRect* rect, ImageInfo* region);

