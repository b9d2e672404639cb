// MaxiCode symbols (zint's hexagons and bull's-eye) located on drawn
// shipping labels.
#include <gtest/gtest.h>
#include <zint.h>

#include <cstring>
#include <string>

#include "engine/EngineAlloc.h"
#include "maxicode/MaxiCodeLocator.h"
#include "reader/BarcodeReader.h"
#include "StackedFixtures.h"

namespace {

using fixtures::Page;

const char kShipment[] = "[)>\x1e" "01\x1d" "961Z00004951\x1dUPSN\x1d" "06X610\x1d" "159\x1d" "1234567\x1d"
                         "1/1\x1d\x1dY\x1d" "634 ALPHA DR\x1dPITTSBURGH\x1dPA\x1e\x04";

struct Reader {
    DetectOptions options{};
    BarcodeResultList list{0, nullptr};

    Reader()
    {
        list.items = static_cast<BarcodeResult*>(EngineAlloc(sizeof(BarcodeResult) * BARCODE_RESULT_CAPACITY));
        std::memset(&options, 0, sizeof(options));
        for (int c : {0, 1, 2, 3, 4, 5, 6, 7, 8, 13, 15})
            options.symbologies[c] = 1;
        options.maxResults = 100;
    }
    ~Reader() { EngineFree(list.items); }

    int Read(const Page& page, uint32_t dpi)
    {
        options.dpi = dpi;
        options.roi = {0, 0, page.width, page.height};
        ImageInfo image{const_cast<uint8_t*>(page.pixels.data()), static_cast<uint32_t>(page.width),
                        static_cast<uint32_t>(page.width), static_cast<uint32_t>(page.height),
                        IMAGE_FORMAT_GREY8, 1};
        return ReadBarcodes(&image, &options, &list);
    }
};

TEST(MaxiCodeProbe, Found)
{
    for (uint32_t dpi : {203u, 300u}) {
        Page page(dpi * 4, dpi * 6);
        const fixtures::SymbolCorners c = fixtures::DrawMaxiCode(page, kShipment, dpi * 2.0, dpi * 4.0, dpi);
        fixtures::WritePgm(page, "/tmp/maxi_" + std::to_string(dpi) + ".pgm");
        Reader r;
        ASSERT_EQ(r.Read(page, dpi), 0);
        std::printf("dpi %u corners %.0f,%.0f %.0f,%.0f count %d\n", dpi, c.p[0].x, c.p[0].y, c.p[2].x, c.p[2].y, r.list.count);
        for (int i = 0; i < r.list.count; ++i)
            std::printf("  %d %s box %d %d %d %d mw %.1f\n", r.list.items[i].symbology, r.list.items[i].text,
                        r.list.items[i].box.x, r.list.items[i].box.y, r.list.items[i].box.width, r.list.items[i].box.height,
                        r.list.items[i].moduleWidth);
    }
}

}  // namespace
