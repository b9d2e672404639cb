// Han Xin finder tests and grouping, and whole pages read by ReadBarcodes.
#include <gtest/gtest.h>
#include <zint.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "HanXinFixtures.h"
#include "QrFixtures.h"
#include "engine/EngineAlloc.h"
#include "hanxin/HanXinLocator.h"
#include "reader/BarcodeReader.h"

namespace {

using fixtures::MatrixPlacement;
using fixtures::Page;

struct PageReader {
    DetectOptions options{};
    BarcodeResultList list{0, nullptr};

    explicit PageReader(std::initializer_list<int> codes = {SYMBOLOGY_HANXIN})
    {
        list.items = static_cast<BarcodeResult*>(EngineAlloc(sizeof(BarcodeResult) * BARCODE_RESULT_CAPACITY));
        std::memset(&options, 0, sizeof(options));
        for (int c : codes)
            options.symbologies[c] = 1;
        options.maxResults = 100;
    }
    ~PageReader() { EngineFree(list.items); }

    int Read(const Page& page, uint32_t dpi)
    {
        options.dpi = dpi;
        options.roi = {0, 0, page.width, page.height};
        ImageInfo image{const_cast<uint8_t*>(page.pixels.data()), static_cast<uint32_t>(page.width),
                        static_cast<uint32_t>(page.width), static_cast<uint32_t>(page.height), IMAGE_FORMAT_GREY8, 1};
        return ReadBarcodes(&image, &options, &list);
    }
};

bool BoxHolds(const BarcodeResult& r, double x, double y)
{
    return x >= r.box.x && x <= r.box.x + r.box.width && y >= r.box.y && y <= r.box.y + r.box.height;
}

TEST(HanXinPage, ReadsASymbolInEveryTurn)
{
    const std::string text = "HX-4711 Lot 2024/17";
    const fixtures::ModuleMatrix m = fixtures::EncodeMatrix(fixtures::HanXinSymbol(text, 0, 2, -1, DATA_MODE));
    ASSERT_FALSE(m.Empty());
    for (double angle : {0.0, 90.0, 180.0, 270.0, 3.0, 93.0, 184.0, 357.0, 45.0, 135.0, 225.0, 315.0}) {
        Page page(1000, 900);
        MatrixPlacement place;
        place.cx = 500;
        place.cy = 430;
        place.moduleSize = 5;
        place.angle = angle;
        fixtures::DrawMatrix(page, m, place);
        PageReader r;
        ASSERT_EQ(r.Read(page, 300), 0);
        ASSERT_EQ(r.list.count, 1) << angle << " degrees";
        const BarcodeResult& res = r.list.items[0];
        EXPECT_EQ(res.symbology, SYMBOLOGY_HANXIN);
        EXPECT_STREQ(res.text, text.c_str());
        EXPECT_STREQ(res.secondText, text.c_str());
        EXPECT_TRUE(BoxHolds(res, 500, 430)) << angle;
    }
}

}  // namespace
