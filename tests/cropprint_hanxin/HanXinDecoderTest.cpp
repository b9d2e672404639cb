// The Han Xin decoder on symbols drawn from libzint module matrices, and its
// data modes on hand-made codeword data.
#include <gtest/gtest.h>
#include <zint.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "HanXinFixtures.h"
#include "engine/EngineAlloc.h"
#include "hanxin/HanXinDecoder.h"
#include "reader/BarcodeReader.h"

namespace {

using fixtures::HanXinSymbol;
using fixtures::MatrixPlacement;
using fixtures::ModuleMatrix;
using fixtures::Page;

// A symbol drawn on a binary page of its own, with the request the locator
// would make for it (pixel-index coordinates).
struct DrawnHanXin {
    std::vector<uint8_t> binary;
    HanXinRequest request{};
};

DrawnHanXin DrawHanXin(const ModuleMatrix& m, double moduleSize, double angle = 0.0)
{
    const int quiet = 3;
    const double extent = (m.width + 2 * quiet) * moduleSize;
    const int side = static_cast<int>(std::fmod(angle, 90.0) == 0.0 ? extent + 4 : extent * 1.42 + 4);
    Page page(side, side);
    MatrixPlacement place;
    place.cx = side / 2.0;
    place.cy = side / 2.0;
    place.moduleSize = moduleSize;
    place.angle = angle;
    place.quietZone = quiet;
    fixtures::DrawMatrix(page, m, place);
    DrawnHanXin d;
    d.binary.resize(page.pixels.size());
    for (size_t i = 0; i < page.pixels.size(); ++i)
        d.binary[i] = page.pixels[i] < 128 ? 1 : 0;
    d.request.image = DecoderImage{d.binary.data(), side, side, 1, DECODER_FORMAT_BINARY};
    // The corner finder is the top-right one; the bottom-left one faces it.
    const fixtures::HanXinFinderCentres c = fixtures::HanXinFinderPositions(place, m.width);
    for (int k = 0; k < 4; ++k)
        d.request.points[k] = GridPoint{c.p[k].x - 0.5, c.p[k].y - 0.5};
    d.request.finderWidth = 7.0 * moduleSize;
    return d;
}

struct Decoded {
    int rc = 0;
    std::unique_ptr<DecoderResult> result = std::make_unique<DecoderResult>();
    std::string Text() const { return result->text; }
};

Decoded Decode(const DrawnHanXin& d)
{
    Decoded out;
    InitDecoderResult(out.result.get());
    out.rc = DecodeHanXinSymbol(&d.request, out.result.get());
    return out;
}

ModuleMatrix Encode(const fixtures::MatrixSymbol& s)
{
    std::string error;
    ModuleMatrix m = fixtures::EncodeMatrix(s, &error);
    EXPECT_FALSE(m.Empty()) << error;
    return m;
}

TEST(HanXinDecoder, ReadsEveryVersionAtEveryLevel)
{
    for (int v = 1; v <= 84; ++v) {
        // The version comes from the finder distance in finder widths, so
        // larger symbols need larger modules.
        const double moduleSize = std::max(4, (2 * v + 21) / 30 + 3);
        for (int level = 1; level <= 4; ++level) {
            const int mask = (v + level) % 4;
            const std::string data = "v" + std::to_string(v) + "l" + std::to_string(level) + "m" + std::to_string(mask);
            const ModuleMatrix m = Encode(HanXinSymbol(data, v, level, mask, DATA_MODE));
            ASSERT_EQ(m.width, HanXinSize(v));
            const Decoded d = Decode(DrawHanXin(m, moduleSize));
            EXPECT_EQ(d.rc, 0) << "version " << v << " level " << level << " mask " << mask;
            EXPECT_EQ(d.Text(), data) << "version " << v << " level " << level << " mask " << mask;
            EXPECT_STREQ(d.result->formatName, "HXCode");
        }
    }
}

}  // namespace
