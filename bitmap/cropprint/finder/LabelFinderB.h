// Label finder of mode B: up to five labels of any kind, turned and scaled to
// the label width. The page is turned so that its barcodes read left to
// right, split along wide blank strips into columns and then rows, and every
// region is fitted to the label width (finder/RegionFit.h).
#pragma once

#include <cstdint>

#include "engine/BinaryImage.h"
#include "engine/CropTypes.h"
#include "finder/BarcodeOrientation.h"

enum : uint32_t {
    LABEL_IMAGE_CAPACITY = 5,  // most regions, and so labels, of one page
};

// Least blank strips between labels, in pixels, by print resolution.
enum : uint32_t {
    COLUMN_GAP_300DPI = 50,
    COLUMN_GAP_203DPI = 33,
    ROW_GAP_300DPI = 290,
    ROW_GAP_203DPI = 193,
};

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

// Every barcode whose centre lies strictly inside a region is copied into
// that region's list, its box made relative to the region and clipped to it.
int AssignBarcodesToRegions(const BarcodeResultList* page, const ImageRect* regions,
                            BarcodeResultList* regionLists, uint32_t regionCount);

