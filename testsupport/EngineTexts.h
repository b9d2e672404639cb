// What the crop-print engine reads in a grey image: the texts of every
// barcode of the given symbologies, in the reader's order. The image is
// padded with white first, so that small label images can be read.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/EngineAlloc.h"
#include "finder/CropDetector.h"

namespace fixtures {

// The linear symbologies; with `twoDimensional` also QR Code, Data Matrix,
// PDF417 and MaxiCode, as crop print mode B reads them.
inline std::vector<std::string> ReadEngineTexts(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride,
                                                bool twoDimensional)
{
    const int32_t pad = 40;
    const int32_t w = std::max(width + 2 * pad, 100), h = std::max(height + 2 * pad, 100);
    std::vector<uint8_t> padded(static_cast<size_t>(w) * h, 255);
    for (int32_t y = 0; y < height; ++y)
        std::copy(pixels + static_cast<size_t>(y) * stride, pixels + static_cast<size_t>(y) * stride + width,
                  padded.begin() + static_cast<ptrdiff_t>(y + pad) * w + pad);
    CropDetector detector;
    DetectOptions options{};
    options.roi = ImageRect{0, 0, w, h};
    for (int code : {0, 1, 2, 3, 4, 5, 6, 7, 8, 13}) options.symbologies[code] = 1;
    if (twoDimensional)
        for (int code : {9, 10, 11, 12, 15}) options.symbologies[code] = 1;
    options.dpi = 300;
    options.maxResults = 100;
    BarcodeResultList results{0, nullptr};
    ImageInfo info{padded.data(), static_cast<uint32_t>(w), static_cast<uint32_t>(w), static_cast<uint32_t>(h), 6, 1};
    std::vector<std::string> texts;
    if (detector.DetectBarcodes(&info, &options, &results) == 0)
        for (int i = 0; i < results.count; ++i) texts.push_back(results.items[i].text);
    EngineFree(results.items);
    return texts;
}

}  // namespace fixtures
