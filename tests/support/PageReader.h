// Reads fixture pages with the engine's ReadBarcodes, for the tests and
// benchmarks that link the crop-print engine.
#pragma once

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "BarcodeFixtures.h"
#include "engine/EngineAlloc.h"
#include "reader/BarcodeReader.h"

namespace fixtures {

// A result list with room for 100 results and the options of one read: the
// linear symbologies (unless bLinear is false) and the extra codes given, 300
// dpi, scan mode 0, no extra thresholds, up to 100 results.
struct PageReader {
    DetectOptions options{};
    BarcodeResultList list{0, nullptr};

    explicit PageReader(std::initializer_list<int> extraCodes = {}, bool bLinear = true)
    {
        list.items = static_cast<BarcodeResult*>(EngineAlloc(sizeof(BarcodeResult) * BARCODE_RESULT_CAPACITY));
        std::memset(&options, 0, sizeof(options));
        if (bLinear)
            for (int c : {0, 1, 2, 3, 4, 5, 6, 7, 8, 13})
                options.symbologies[c] = 1;
        for (int c : extraCodes)
            options.symbologies[c] = 1;
        options.dpi = 300;
        options.maxResults = 100;
    }
    ~PageReader() { EngineFree(list.items); }
    PageReader(const PageReader&) = delete;
    PageReader& operator=(const PageReader&) = delete;

    // The whole page as the region, at the given resolution.
    int Read(const Page& page, uint32_t dpi = 300)
    {
        options.dpi = dpi;
        options.roi = {0, 0, page.width, page.height};
        ImageInfo image{const_cast<uint8_t*>(page.pixels.data()), static_cast<uint32_t>(page.width),
                        static_cast<uint32_t>(page.width), static_cast<uint32_t>(page.height),
                        IMAGE_FORMAT_GREY8, 1};
        return ReadBarcodes(&image, &options, &list);
    }
    const BarcodeResult& operator[](int i) const { return list.items[i]; }
};

// Difference of two directions in degrees, 0 to 180.
inline double AngleDiff(double a, double b)
{
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

// Whether the result's upright box holds the point.
inline bool BoxHolds(const BarcodeResult& r, double x, double y)
{
    return x >= r.box.x && x <= r.box.x + r.box.width && y >= r.box.y && y <= r.box.y + r.box.height;
}

}  // namespace fixtures
