// Label finder of mode A: a grid of labels, one linear barcode each.
#pragma once

#include <cstdint>

#include "engine/CropTypes.h"

enum : uint32_t { LABEL_CROP_CAPACITY = 100 };

// Most barcodes a page of mode A may carry.
enum : int32_t { GRID_BARCODE_MAX = 99 };

// Reads and checks the page's barcodes. On 0 `results` are valid and *state is 1;
// otherwise results->items is null.
int FindGridBarcodes(const ImageInfo* page, BarcodeResultList* results, uint32_t* state);

// The checks FindGridBarcodes applies to a read result list: 1 to 99
// barcodes, one symbology (UPC-A and EAN-13 count as one, SameLabelSymbology),
// every angle within -5.0 to 5.0 degrees; UPC/EAN boxes then grow by 30
// pixels downwards. On failure the items are released
// (set null) and 4 is returned.
int CheckGridBarcodes(BarcodeResultList* results);

// Makes one rectangle per barcode (room for LABEL_CROP_CAPACITY) and consumes
// the results: their items are released and set null (on every path).
int BuildLabelCrops(const ImageInfo* page, BarcodeResultList* results, ImageRect* rects,
                    uint32_t* count);
