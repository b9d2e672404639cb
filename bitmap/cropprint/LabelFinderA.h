// Label finder of mode A: a grid of labels, one linear barcode each.
#pragma once

#include <cstdint>

#include "CropTypes.h"

enum : uint32_t { LABEL_CROP_CAPACITY = 100 };

// Reads and checks the page's barcodes. On 0 `results` are valid and *state is 1;
// otherwise results->items is null.
int FindGridBarcodes(const ImageInfo* page, BarcodeResultList* results, uint32_t* state);

// Makes one rectangle per barcode (room for LABEL_CROP_CAPACITY) and consumes
// the results: on success their items are released and set null.
int BuildLabelCrops(const ImageInfo* page, BarcodeResultList* results, ImageRect* rects,
                    uint32_t* count);
