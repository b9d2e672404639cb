// The barcode reader on small 8-bit pages: the first byte gives the width
// (8 to 135 pixels), the second the resolution and scan mode, the rest the
// grey levels row by row.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/CropTypes.h"
#include "engine/EngineAlloc.h"
#include "reader/BarcodeReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 + 8 || size > 64 * 1024) return 0;
    const uint32_t width = 8 + data[0] % 128;
    const uint32_t height = static_cast<uint32_t>((size - 2) / width);
    if (height == 0) return 0;
    std::vector<uint8_t> pixels(data + 2, data + 2 + static_cast<size_t>(width) * height);
    ImageInfo image{pixels.data(), width, width, height, IMAGE_FORMAT_GREY8, 1};
    DetectOptions options;
    std::memset(&options, 0, sizeof options);
    options.roi = {0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    for (int c = 0; c < 16; ++c) options.symbologies[c] = 1;
    static const uint32_t kDpi[] = {203, 300, 600, 96};
    options.dpi = kDpi[data[1] % 4];
    options.scanMode = static_cast<uint8_t>((data[1] >> 2) % 3);
    options.maxResults = 100;
    BarcodeResultList results{
        0, static_cast<BarcodeResult*>(EngineAlloc(sizeof(BarcodeResult) * BARCODE_RESULT_CAPACITY))};
    if (!results.items) return 0;
    ReadBarcodes(&image, &options, &results);
    EngineFree(results.items);
    return 0;
}
