// Reads a grey page with the engine's ReadBarcodes into a list of 100
// results, with the chosen symbologies enabled. Header only: the tests that
// use it link the engine.
#pragma once

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "BarcodeFixtures.h"
#include "engine/EngineAlloc.h"
#include "reader/BarcodeReader.h"

namespace fixtures {

struct PageReader {
    DetectOptions options{};
    BarcodeResultList list{0, nullptr};

    explicit PageReader(std::initializer_list<int> codes)
    {
        list.items = static_cast<BarcodeResult*>(EngineAlloc(sizeof(BarcodeResult) * BARCODE_RESULT_CAPACITY));
        std::memset(&options, 0, sizeof(options));
        for (int c : codes)
            options.symbologies[c] = 1;
        options.dpi = 300;
        options.maxResults = 100;
    }
    ~PageReader() { EngineFree(list.items); }
    PageReader(const PageReader&) = delete;
    PageReader& operator=(const PageReader&) = delete;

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
    int Count(int32_t code) const
    {
        int n = 0;
        for (int i = 0; i < list.count; ++i)
            n += list.items[i].symbology == code;
        return n;
    }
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
