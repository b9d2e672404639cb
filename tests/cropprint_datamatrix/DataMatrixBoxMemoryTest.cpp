// The memory of a read that keeps the L's whose reading failed on the
// pixels of their corners' box alone, so that a later pass that binarises
// the box alike does not read them again: what the key tells apart, what
// the memory keeps, and that the decoder's box-only reading depends on
// nothing outside the box.
#include <gtest/gtest.h>
#include <zint.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "MatrixFixtures.h"
#include "datamatrix/DataMatrixDecoder.h"
#include "datamatrix/DataMatrixLocator.h"

// A namespace of its own: the tests are built as one unit.
namespace box_memory_test {

struct BinaryPage {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;

    BinaryPage(int32_t w, int32_t h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 0) {}
    uint8_t& At(int32_t x, int32_t y) { return pixels[static_cast<size_t>(y) * width + x]; }
    ImageBuffer Image() { return ImageBuffer{width, width, height, 1, 8, pixels.data()}; }
    DecoderImage Decoder() { return DecoderImage{pixels.data(), width, height, 1, DECODER_FORMAT_BINARY}; }
    void Fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                At(x, y) = 1;
    }
};

// Random pixels everywhere but in the box [x0, x1] x [y0, y1].
void ScatterOutside(BinaryPage& page, uint32_t seed, int32_t x0 = 0, int32_t y0 = 0, int32_t x1 = -1,
                    int32_t y1 = -1)
{
    std::mt19937 random(seed);
    for (int32_t y = 0; y < page.height; ++y)
        for (int32_t x = 0; x < page.width; ++x)
            if (x < x0 || x > x1 || y < y0 || y > y1)
                page.At(x, y) = static_cast<uint8_t>(random() & 1);
}

struct Candidate {
    StripePoint a, b, c, d;
    CornerQuad Corners() const
    {
        auto g = [](StripePoint p) { return GridPoint{static_cast<double>(p.x), static_cast<double>(p.y)}; };
        return CornerQuad{{g(b), g(d), g(a), g(c)}};
    }
};

// The L with its corner at the bottom left of the square box [x0, x1] x [y0, y1].
Candidate LeftBottomL(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    return Candidate{{x0, y1}, {x0, y0}, {x1, y1}, {x1, y0}};
}

uint64_t Key(BinaryPage& page, const Candidate& q)
{
    const ImageBuffer image = page.Image();
    return DataMatrixBoxKey(&image, q.a, q.b, q.c, q.d);
}

TEST(DataMatrixBoxMemory, KeyFollowsTheCornersAndEveryPixelOfTheirBox)
{
    BinaryPage page(100, 100);
    ScatterOutside(page, 7);
    const Candidate l = LeftBottomL(20, 20, 60, 60);
    const uint64_t key = Key(page, l);
    EXPECT_NE(key, 0u);
    struct Case {
        const char* what;
        int32_t x, y;   // the pixel flipped
        bool bSame;
    } cases[] = {
        {"inside the box", 40, 40, false},
        {"the box's first pixel", 20, 20, false},
        {"the box's last pixel", 60, 60, false},
        {"the last pixel of a row that is not a whole word", 60, 33, false},
        {"right of the box", 61, 40, true},
        {"above the box", 40, 19, true},
        {"below the box", 20, 61, true},
    };
    for (const Case& c : cases) {
        page.At(c.x, c.y) ^= 1;
        EXPECT_EQ(Key(page, l) == key, c.bSame) << c.what;
        page.At(c.x, c.y) ^= 1;
    }
    EXPECT_EQ(Key(page, l), key);
    // The same box through other corners is another reading.
    EXPECT_NE(Key(page, Candidate{{60, 20}, {20, 20}, {60, 60}, {20, 60}}), key);
    Candidate moved = l;
    moved.b.x += 1;
    moved.d.x += 1;
    EXPECT_NE(Key(page, moved), key);
}

struct BoxMemoryDeleter {
    void operator()(DataMatrixBoxMemory* p) const { FreeDataMatrixBoxMemory(p); }
};

TEST(DataMatrixBoxMemory, KeepsFailuresByCornersAndKeyUntilThreeQuartersFull)
{
    const StripePoint a{20, 60}, b{20, 20}, c{60, 60};
    const uint32_t tag = DataMatrixCornerTag(a, b, c);
    EXPECT_NE(DataMatrixCornerTag(b, a, c), tag);
    EXPECT_NE(DataMatrixCornerTag(a, b, StripePoint{61, 60}), tag);
    EXPECT_FALSE(HasBoxFailureAt(nullptr, tag));
    EXPECT_EQ(FindBoxFailure(nullptr, tag, 5), nullptr);

    DataMatrixBoxMemory* pMemory = nullptr;
    RememberBoxFailure(&pMemory, tag, 5, -40103031);
    const std::unique_ptr<DataMatrixBoxMemory, BoxMemoryDeleter> held(pMemory);
    ASSERT_NE(pMemory, nullptr);
    EXPECT_TRUE(HasBoxFailureAt(pMemory, tag));
    EXPECT_FALSE(HasBoxFailureAt(pMemory, tag + 1));
    ASSERT_NE(FindBoxFailure(pMemory, tag, 5), nullptr);
    EXPECT_EQ(FindBoxFailure(pMemory, tag, 5)->error, -40103031);
    // The same corners on other pixels.
    EXPECT_EQ(FindBoxFailure(pMemory, tag, 6), nullptr);
    RememberBoxFailure(&pMemory, tag, 6, -40103013);
    EXPECT_EQ(FindBoxFailure(pMemory, tag, 6)->error, -40103013);
    // Corners whose tag shares the slot, found past the first ones.
    const uint32_t other = tag + DM_BOX_MEMORY_SLOTS;
    EXPECT_FALSE(HasBoxFailureAt(pMemory, other));
    RememberBoxFailure(&pMemory, other, 7, -40103011);
    EXPECT_TRUE(HasBoxFailureAt(pMemory, other));
    EXPECT_EQ(FindBoxFailure(pMemory, other, 7)->error, -40103011);
    RememberBoxFailure(&pMemory, tag, 5, -1);   // kept once, as first failed
    EXPECT_EQ(FindBoxFailure(pMemory, tag, 5)->error, -40103031);
    EXPECT_EQ(pMemory->count, 3);

    const int32_t most = 3 * DM_BOX_MEMORY_SLOTS / 4;
    for (uint64_t k = 100; pMemory->count < most; ++k)
        RememberBoxFailure(&pMemory, static_cast<uint32_t>(k * 2654435761u), k, -40103031);
    EXPECT_EQ(pMemory->count, most);
    RememberBoxFailure(&pMemory, 77, 77, -40103031);
    EXPECT_EQ(pMemory->count, most);
    EXPECT_EQ(FindBoxFailure(pMemory, 77, 77), nullptr);
    EXPECT_NE(FindBoxFailure(pMemory, tag, 5), nullptr);
}

// A damaged symbol whose solid L shows but which does not read, on a
// binary page, with its corners.
struct DrawnCandidate {
    BinaryPage page{0, 0};
    Candidate l;
};

DrawnCandidate UnreadableSymbol()
{
    fixtures::MatrixSymbol s;
    s.zintSymbology = BARCODE_DATAMATRIX;
    s.data = "DAMAGED BEYOND REPAIR";
    s.option2 = 8;
    fixtures::ModuleMatrix m = fixtures::EncodeMatrix(s);
    fixtures::FlipRandomModules(m, 150, 8, [](int32_t x, int32_t y, const fixtures::ModuleMatrix& mm) {
        return x == 0 || y == 0 || x == mm.width - 1 || y == mm.height - 1;
    });
    fixtures::SymbolCorners c;
    const fixtures::Page grey = fixtures::PageWithMatrix(m, 5, 0, &c);
    DrawnCandidate d;
    d.page = BinaryPage(grey.width, grey.height);
    for (size_t i = 0; i < grey.pixels.size(); ++i)
        d.page.pixels[i] = grey.pixels[i] < 128 ? 1 : 0;
    auto at = [](const fixtures::PagePoint& p) {
        return StripePoint{static_cast<int32_t>(p.x + 0.5), static_cast<int32_t>(p.y + 0.5)};
    };
    // Top-left, top-right, bottom-right, bottom-left of the matrix.
    d.l = Candidate{at(c.p[3]), at(c.p[0]), at(c.p[2]), at(c.p[1])};
    return d;
}

struct Reading {
    int rc = 0;
    int32_t error = 0;
    bool bSolidL = false;
    bool bBoxOnly = false;
};

Reading Read(BinaryPage& page, const Candidate& l)
{
    DecoderResult result;
    InitDecoderResult(&result);
    const CornerQuad corners = l.Corners();
    const DecoderImage image = page.Decoder();
    Reading r;
    uint8_t bDecoded = 0;
    g_nDecoderError = 0;
    r.rc = DecodeDataMatrix(&image, &corners, &result, &bDecoded, &r.bSolidL, &r.bBoxOnly);
    r.error = g_nDecoderError;
    return r;
}

TEST(DataMatrixBoxMemory, ABoxOnlyFailureComesAgainWhateverLiesOutsideTheBox)
{
    struct Case {
        const char* what;
        DrawnCandidate drawn;
        bool bBoxOnly;
    };
    std::vector<Case> cases;
    {
        // The thin strokes of a letter: its arms are not dark inside.
        DrawnCandidate d{BinaryPage(200, 200), LeftBottomL(60, 60, 140, 140)};
        d.page.Fill(60, 60, 60, 140);
        d.page.Fill(60, 140, 140, 140);
        d.page.Fill(100, 80, 100, 120);
        cases.push_back({"a letter's thin L", std::move(d), true});
    }
    {
        // Solid arms: read once more in keystone, whose open sides are
        // looked for outside the box.
        DrawnCandidate d{BinaryPage(200, 200), LeftBottomL(60, 60, 140, 140)};
        d.page.Fill(60, 60, 66, 140);
        d.page.Fill(60, 134, 140, 140);
        cases.push_back({"a solid L", std::move(d), false});
    }
    {
        // Too large to be enlarged: sampled on the page itself.
        DrawnCandidate d{BinaryPage(400, 400), LeftBottomL(40, 40, 360, 360)};
        d.page.Fill(40, 40, 40, 360);
        d.page.Fill(40, 360, 360, 360);
        cases.push_back({"a large thin L", std::move(d), false});
    }
    cases.push_back({"a symbol that does not read", UnreadableSymbol(), false});

    for (Case& c : cases) {
        const Reading first = Read(c.drawn.page, c.drawn.l);
        EXPECT_NE(first.rc, DM_OK) << c.what;
        EXPECT_EQ(first.bBoxOnly, c.bBoxOnly) << c.what;
        if (!first.bBoxOnly)
            continue;
        // Noise everywhere outside the box changes nothing.
        const Candidate& l = c.drawn.l;
        ScatterOutside(c.drawn.page, 11, std::min({l.a.x, l.b.x, l.c.x, l.d.x}), std::min({l.a.y, l.b.y, l.c.y, l.d.y}),
                       std::max({l.a.x, l.b.x, l.c.x, l.d.x}), std::max({l.a.y, l.b.y, l.c.y, l.d.y}));
        const Reading again = Read(c.drawn.page, l);
        EXPECT_EQ(again.rc, first.rc) << c.what;
        EXPECT_EQ(again.error, first.error) << c.what;
        EXPECT_EQ(again.bSolidL, first.bSolidL) << c.what;
        EXPECT_TRUE(again.bBoxOnly) << c.what;
    }
}

}  // namespace box_memory_test
