// Label finder of mode B: up to five labels of any kind, turned and scaled to
// the label width. The page is turned so that its barcodes read left to
// right, split along wide blank strips into columns and then rows, and every
// region is fitted to the label width (finder/RegionFit.h).
#pragma once

#include <cstdint>

#include "engine/BinaryImage.h"
#include "engine/CropTypes.h"

enum : uint32_t {
    LABEL_IMAGE_CAPACITY = 5,  // most regions, and so labels, of one page
    REGION_BARCODE_MAX = 9,    // most barcodes a page or a region may carry
};

// Least blank strips between labels, in pixels, by print resolution.
enum : uint32_t {
    COLUMN_GAP_300DPI = 50,
    COLUMN_GAP_203DPI = 33,
    ROW_GAP_300DPI = 290,
    ROW_GAP_203DPI = 193,
};

// How OrientToBarcodes turns an image whose barcodes do not agree on one
// quarter: a page is turned clockwise when it is narrower than high, a
// region when it is wider than high.
enum : int { UNDECIDED_TURN_PAGE = 0, UNDECIDED_TURN_REGION = 1 };

// A run of blank entries of a projection: `end` is the first non-blank entry
// after the run, or the last entry when the run reaches the end.
struct BlankGap {
    int32_t start;
    int32_t end;
};

// Fills `count` (0..5) of the LABEL_IMAGE_CAPACITY records in `labels`, in region
// order; each filled record owns its pixel buffer (EngineAlloc), which the
// caller releases. On failure no record holds pixels.
int FindLabelImages(const ImageInfo* page, uint32_t labelWidthDots, uint32_t bNot300Dpi,
                    LabelImage* labels, uint32_t* count);

// Quarter of a reading direction: 0 left to right, 1 downwards, 2 right to
// left, 3 upwards (each within 5 degrees, bounds included), 4 none.
int BarcodeQuadrant(double angle);

// Turns `image` so that the dominant kind of barcode reads left to right and
// moves every box and angle with it. Trailing overshoots of the reader are
// trimmed off the boxes first. `turned` gets a new buffer (EngineAlloc).
int OrientToBarcodes(const ImageInfo* image, ImageInfo* turned, BarcodeResultList* barcodes,
                     int undecidedRule);

// The blank runs of a projection: inner runs of at least `leastLength`
// entries, and runs at either end of any length. `*gaps` receives an
// EngineAlloc array (room for `length` gaps) the caller releases.
int FindBlankGaps(const uint32_t* projection, int32_t length, int32_t leastLength,
                  BlankGap** gaps, int32_t* gapCount);

// Columns of the page between blank vertical strips at least `leastWidth`
// wide; each column spans the page's height. `regions` has room for 5.
int SplitColumns(const ImageInfo* page, ImageRect* regions, uint32_t* count, int32_t leastWidth);

// Each of the `*count` columns split along blank rows at least `leastHeight`
// high; the regions (at most 5) replace the columns, left to right and top to
// bottom.
int SplitRows(const ImageInfo* page, const ImageRect* columns, ImageRect* regions, uint32_t* count,
              int32_t leastHeight);

// A new image holding `rect` of `image` (rows padded to 4 bytes).
int CutRegion(const ImageInfo* image, const ImageRect* rect, ImageInfo* region);

// Every barcode whose centre lies strictly inside a region is copied into
// that region's list, its box made relative to the region and clipped to it.
int AssignBarcodesToRegions(const BarcodeResultList* page, const ImageRect* regions,
                            BarcodeResultList* regionLists, uint32_t regionCount);

// Bytes per row of an image `width` pixels wide: rounded up to 4.
uint32_t PaddedStride(uint32_t width, uint32_t bytesPerPixel);
// Releases an image's pixels and nulls them.
void FreeImage(ImageInfo* image);
// The binary-image library's view of an 8-bit image (the pixels are shared).
ImageBuffer AsImageBuffer(const ImageInfo* image);
