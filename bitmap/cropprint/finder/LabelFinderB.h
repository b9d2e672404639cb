// Label finder of mode B: up to five labels of any kind, turned and scaled to
// the label width.
#pragma once

#include <cstdint>

#include "engine/CropTypes.h"

enum : uint32_t { LABEL_IMAGE_CAPACITY = 5 };

// Fills `count` (0..5) of the LABEL_IMAGE_CAPACITY records in `labels`, in region
// order; each filled record owns its pixel buffer (EngineAlloc), which the
// caller releases. On failure no record holds pixels.
int FindLabelImages(const ImageInfo* page, uint32_t labelWidthDots, uint32_t bNot300Dpi,
                    LabelImage* labels, uint32_t* count);
