// PDF417 symbols drawn from libzint's module matrices and read from whole
// pages by ReadBarcodes.
#include <gtest/gtest.h>
#include <zint.h>

#include <cstring>
#include <string>

#include "engine/EngineAlloc.h"
#include "reader/BarcodeReader.h"
#include "StackedFixtures.h"

namespace {

using fixtures::ModuleMatrix;
using fixtures::Page;
using fixtures::Pdf417Drawing;

struct Reader {
    DetectOptions options{};
    BarcodeResultList list{0, nullptr};

    Reader()
    {
        list.items = static_cast<BarcodeResult*>(EngineAlloc(sizeof(BarcodeResult) * BARCODE_RESULT_CAPACITY));
        std::memset(&options, 0, sizeof(options));
        options.symbologies[SYMBOLOGY_PDF417] = 1;
        options.symbologies[SYMBOLOGY_PDF417_ALT] = 1;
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

std::string Digits(size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += static_cast<char>('0' + (i * 7 + 3) % 10);
    return s;
}

TEST(Probe, Sweep)
{
    int fails = 0, total = 0;
    auto run = [&](Pdf417Drawing d, const char* what) {
        std::string err;
        const ModuleMatrix m = fixtures::EncodePdf417(d, &err);
        if (m.Empty()) { std::printf("zint refused %s: %s\n", what, err.c_str()); return; }
        const int side = static_cast<int>(std::max(m.width, m.height) * d.moduleSize) + 80;
        Page page(side, side);
        fixtures::DrawPdf417(page, m, d, side / 2.0, side / 2.0);
        Reader r;
        const int rc = r.Read(page);
        ++total;
        const bool ok = rc == 0 && r.list.count == 1 && d.data == r[0].text;
        if (!ok) {
            ++fails;
            std::printf("FAIL mw %.1f %s cols %d rows %d level %d angle %.0f trunc %d: rc %d count %d text '%.40s' err %d (%dx%d)\n", d.moduleSize, what, d.columns, d.rows,
                        d.level, d.angle, d.truncated, rc, r.list.count, r.list.count ? r[0].text : "", g_nDecoderError, m.width, m.height);
            fixtures::WritePgm(page, "/tmp/pdf_fail_" + std::to_string(fails) + ".pgm");
        }
    };
    for (int c = 1; c <= 30; ++c) { Pdf417Drawing d; d.data = "COLUMNS " + std::to_string(c); d.columns = c; d.moduleSize = 3; run(d, "cols"); d.data = Digits(c * 20); d.moduleSize = 2; run(d, "cols digits"); }
    for (int rws : {3, 4, 5, 10, 30, 60, 90}) { Pdf417Drawing d; d.data = Digits(rws * 2); d.columns = 4; d.rows = rws; d.level = 1; d.moduleSize = rws == 3 ? 3 : 2; run(d, "rows"); }
    for (int l = 0; l <= 8; ++l) { Pdf417Drawing d; d.data = "LEVEL " + std::to_string(l); d.level = l; run(d, "level"); }
    for (int a = 0; a < 4; ++a) for (bool t : {false, true}) { Pdf417Drawing d; d.data = "TURN abc 123"; d.angle = 90 * a; d.truncated = t; run(d, "turn"); }
    for (double mw : {1.0, 1.5, 2.5, 3.0, 4.0}) { Pdf417Drawing d; d.data = Digits(60); d.moduleSize = mw; run(d, "module"); }
    for (double a : {1.0, -2.0, 3.0, 92.0, 178.0, 271.5}) for (bool t : {false, true}) { Pdf417Drawing d; d.data = Digits(50); d.angle = a; d.truncated = t; d.moduleSize = 3; run(d, "tilt"); }
    std::printf("%d of %d failed\n", fails, total);
}

}  // namespace
