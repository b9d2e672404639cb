// PDF417 symbols drawn from libzint's module matrices and read from whole
// pages by ReadBarcodes.
#include <gtest/gtest.h>
#include <zint.h>

#include <cstring>
#include <string>

#include "engine/EngineAlloc.h"
#include "reader/BarcodeReader.h"
#include "MatrixFixtures.h"

namespace {

using fixtures::MatrixPlacement;
using fixtures::ModuleMatrix;
using fixtures::Page;

struct Reader {
    DetectOptions options{};
    BarcodeResultList list{0, nullptr};

    explicit Reader(std::initializer_list<int> codes = {SYMBOLOGY_PDF417, SYMBOLOGY_PDF417_ALT})
    {
        list.items = static_cast<BarcodeResult*>(EngineAlloc(sizeof(BarcodeResult) * BARCODE_RESULT_CAPACITY));
        std::memset(&options, 0, sizeof(options));
        for (int c : codes)
            options.symbologies[c] = 1;
        options.dpi = 300;
        options.maxResults = 100;
    }
    ~Reader() { EngineFree(list.items); }

    int Read(const Page& page)
    {
        options.roi = {0, 0, page.width, page.height};
        ImageInfo image{const_cast<uint8_t*>(page.pixels.data()), static_cast<uint32_t>(page.width),
                        static_cast<uint32_t>(page.width), static_cast<uint32_t>(page.height),
                        IMAGE_FORMAT_GREY8, 1};
        return ReadBarcodes(&image, &options, &list);
    }
    const BarcodeResult& operator[](int i) const { return list.items[i]; }
};

TEST(Pdf417Page, UprightSymbolIsRead)
{
    const ModuleMatrix m = fixtures::EncodeMatrix({BARCODE_PDF417, "PDF417 TEST 12345", 2, 3});
    ASSERT_FALSE(m.Empty());
    Page page(800, 600);
    MatrixPlacement place;
    place.cx = 400, place.cy = 300, place.moduleSize = 2;
    fixtures::DrawMatrix(page, m, place);
    fixtures::WritePgm(page, "/tmp/pdf_upright.pgm");
    Reader r;
    ASSERT_EQ(r.Read(page), 0);
    ASSERT_EQ(r.list.count, 1);
    EXPECT_EQ(r[0].symbology, SYMBOLOGY_PDF417);
    EXPECT_STREQ(r[0].text, "PDF417 TEST 12345");
}

}  // namespace
