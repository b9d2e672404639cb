// Turning a page or a region so that its barcodes read left to right. Both
// label finder steps that turn an image (the page in mode B, each region
// while it is fitted) build on it.
#pragma once

#include <cstdint>

#include "engine/CropTypes.h"

enum : uint32_t {
    REGION_BARCODE_MAX = 9,    // most barcodes a page or a region may carry
};

// How OrientToBarcodes turns an image whose barcodes do not agree on one
// quarter: a page is turned clockwise when it is narrower than high, a
// region when it is wider than high.
enum : int { UNDECIDED_TURN_PAGE = 0, UNDECIDED_TURN_REGION = 1 };

// Quarter of a reading direction: 0 left to right, 1 downwards, 2 right to
// left, 3 upwards (each within 5 degrees, bounds included), 4 none.
int BarcodeQuadrant(double angle);

// Turns `image` so that the dominant kind of barcode reads left to right and
// moves every box and angle with it. Trailing overshoots of the reader are
// trimmed off the boxes first. `turned` gets a new buffer (EngineAlloc).
int OrientToBarcodes(const ImageInfo* image, ImageInfo* turned, BarcodeResultList* barcodes,
                     int undecidedRule);

