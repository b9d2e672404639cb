#include "Halftone.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct Gray {
    uint32_t width, height, stride;
    std::vector<uint8_t> px;
    Gray(uint32_t w, uint32_t h, uint32_t pad = 0) : width(w), height(h), stride(w + pad), px(size_t(w + pad) * h) {}
    uint8_t& at(uint32_t x, uint32_t y) { return px[size_t(y) * stride + x]; }
};

std::vector<uint8_t> Halftone(const Gray& g, BYTE mode, uint8_t fill = 0)
{
    std::vector<uint8_t> out(size_t(HalftoneOutputStride(g.width)) * g.height, fill);
    HalftoneSource src{g.px.data(), static_cast<WORD>(g.width), static_cast<WORD>(g.height), g.stride, mode};
    EXPECT_EQ(HALFTONE_OK, HalftonePage(&src, out.data()));
    return out;
}

bool Black(const std::vector<uint8_t>& out, uint32_t width, uint32_t x, uint32_t y)
{
    return out[size_t(y) * HalftoneOutputStride(width) + x / 8] & (0x80 >> (x % 8));
}

// Plain per-pixel forms of the three methods, written straight from their
// rules (16-bit error arithmetic, row buffers of 4918 entries or width + 4
// when wider), to hold the fast row loops to the same bits.
std::vector<uint8_t> PlainHalftone(const Gray& g, int mode, std::vector<int16_t>* pErrors = nullptr)
{
    const uint32_t os = HalftoneOutputStride(g.width);
    std::vector<uint8_t> out(size_t(os) * g.height, 0);
    const auto* dm = GetDitherMatrix();
    const auto* em = GetErrorThresholdMatrix();
    const signed char* noise = GetErrorNoiseTable();
    const size_t entries = std::max<size_t>(4918, g.width + 4);
    std::vector<int16_t> buf[3] = {std::vector<int16_t>(entries), std::vector<int16_t>(entries),
                                   std::vector<int16_t>(entries)};
    for (uint32_t y = 0; y < g.height; ++y) {
        int16_t* P2 = buf[y % 3].data();
        int16_t* P1 = buf[(y + 1) % 3].data();
        int16_t* C = buf[(y + 2) % 3].data();
        for (uint32_t x = 0; x < g.width; ++x) {
            const uint8_t p = g.px[size_t(y) * g.stride + x];
            bool black = false;
            if (mode == 1) {
                black = p < 128;
            } else if (mode == 2) {
                black = p < dm[y % 8][x % 8];
            } else {
                int16_t e = static_cast<int16_t>(2 * P2[x + 3] + 2 * P1[x + 3] + P1[x + 2] + P1[x + 4] + C[x + 1] +
                                                 C[x + 2]);
                e = static_cast<int16_t>(e >> 3);
                const int16_t v = static_cast<int16_t>(e + p);
                if (p == 0)
                    black = true;
                else if (p == 255)
                    black = false;
                else
                    black = v <= 128 + noise[(uint64_t(x) + uint64_t(y) * g.width) % 1024] + em[y % 32][x % 32];
                C[x + 3] = black ? v : static_cast<int16_t>(v - 255);
            }
            if (black) out[size_t(y) * os + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
    if (pErrors)   // the three row buffers' entries up to the last column's neighbour
        for (const auto& b : buf) pErrors->insert(pErrors->end(), b.begin(), b.begin() + g.width + 4);
    return out;
}

TEST(Halftone, ThresholdIsBlackBelow128)
{
    const struct { uint8_t level; bool black; } cases[] = {
        {0, true}, {1, true}, {126, true}, {127, true}, {128, false}, {129, false}, {254, false}, {255, false}};
    // Each level fills a row 37 pixels wide, so that both the 16-pixel groups
    // and the tail of the row are covered.
    Gray g(37, std::size(cases));
    for (uint32_t y = 0; y < g.height; ++y)
        for (uint32_t x = 0; x < g.width; ++x) g.at(x, y) = cases[y].level;
    auto out = Halftone(g, HALFTONE_THRESHOLD);
    for (uint32_t y = 0; y < g.height; ++y)
        for (uint32_t x = 0; x < g.width; ++x) ASSERT_EQ(cases[y].black, Black(out, g.width, x, y)) << "level " << int(cases[y].level);
}

TEST(Halftone, OrderedDitherOfLevel128SetsTheCellsAbove128)
{
    Gray g(64, 40);
    std::fill(g.px.begin(), g.px.end(), 128);
    auto out = Halftone(g, HALFTONE_ORDERED_DITHER);
    const auto* m = GetDitherMatrix();
    for (uint32_t by = 0; by < 5; ++by)
        for (uint32_t bx = 0; bx < 8; ++bx) {
            int count = 0;
            for (uint32_t y = 0; y < 8; ++y)
                for (uint32_t x = 0; x < 8; ++x) {
                    const bool black = Black(out, g.width, bx * 8 + x, by * 8 + y);
                    EXPECT_EQ(m[y][x] > 128, black);
                    count += black;
                }
            EXPECT_EQ(32, count);
        }
}

TEST(Halftone, ErrorDiffusionKeepsPureLevelsAndHalvesMidGrey)
{
    // Pure black and white pixels scattered through grey: whatever error has
    // piled up, 0 stays black and 255 stays white.
    Gray g(301, 120);
    auto noise = RandomBytes(g.px.size(), 7);
    for (size_t i = 0; i < g.px.size(); ++i) g.px[i] = noise[i] % 3 == 0 ? 0 : noise[i] % 3 == 1 ? 255 : noise[i];
    auto out = Halftone(g, HALFTONE_ERROR_DIFFUSION);
    for (uint32_t y = 0; y < g.height; ++y)
        for (uint32_t x = 0; x < g.width; ++x) {
            if (g.at(x, y) == 0) {
                ASSERT_TRUE(Black(out, g.width, x, y));
            } else if (g.at(x, y) == 255) {
                ASSERT_FALSE(Black(out, g.width, x, y));
            }
        }

    Gray mid(400, 200);
    std::fill(mid.px.begin(), mid.px.end(), 128);
    auto half = Halftone(mid, HALFTONE_ERROR_DIFFUSION);
    size_t black = 0;
    for (uint32_t y = 0; y < mid.height; ++y)
        for (uint32_t x = 0; x < mid.width; ++x) black += Black(half, mid.width, x, y);
    const double share = double(black) / (mid.width * mid.height);
    EXPECT_GT(share, 0.45);
    EXPECT_LT(share, 0.55);
}

// Every method, on random pages of awkward widths and padded strides, gives
// the bits of its plain per-pixel form; the output's padding bits are 0.
TEST(Halftone, FastRowsMatchThePlainRules)
{
    const uint32_t widths[] = {1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 100, 813, 4914, 5000};
    for (uint32_t w : widths) {
        const uint32_t h = w > 1000 ? 9 : 37;
        Gray g(w, h, 3);
        auto bytes = RandomBytes(g.px.size(), w);
        // Mix full-range noise with pure levels and levels near the
        // dither and threshold edges.
        for (size_t i = 0; i < bytes.size(); ++i) {
            const uint8_t b = bytes[i];
            g.px[i] = (i / 97) % 4 == 0 ? (b & 1 ? 0 : 255) : (i / 97) % 4 == 1 ? uint8_t(120 + b % 16) : b;
        }
        for (BYTE mode : {HALFTONE_THRESHOLD, HALFTONE_ORDERED_DITHER, HALFTONE_ERROR_DIFFUSION})
            ASSERT_EQ(PlainHalftone(g, mode), Halftone(g, mode, 0xA5)) << "width " << w << " mode " << int(mode);
    }
}

// Label-like pages: white with black strokes and pure black-and-white
// noise, where the rows carry no error, with a grey patch whose errors run
// on into the white below and beside it, scattered near-black dots whose
// small errors die out within a row or two, and a mid-grey band to the
// right edge; every method still gives the bits of its plain form.
TEST(Halftone, LabelPagesMatchThePlainRules)
{
    for (uint32_t w : {16u, 37u, 100u, 813u}) {
        Gray g(w, 90, 5);
        std::fill(g.px.begin(), g.px.end(), 255);
        auto bytes = RandomBytes(g.px.size(), w + 1);
        for (uint32_t y = 0; y < g.height; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const uint8_t b = bytes[size_t(y) * g.stride + x];
                if ((x / 3 + y / 4) % 7 == 0) g.at(x, y) = 0;          // strokes
                if (y >= 60 && y < 70) g.at(x, y) = b & 1 ? 0 : 255;  // black-and-white noise
                if (y >= 20 && y < 26 && x >= w / 4 && x < w / 4 + 9) g.at(x, y) = 200;   // grey patch
                if (y >= 75 && y < 78 && x + 5 >= w) g.at(x, y) = 128;                    // grey at the edge
                if ((y >= 30 && y < 55) || y >= 84)
                    if (b % 53 == 0) g.at(x, y) = static_cast<uint8_t>(1 + b % 7);   // faint error
            }
        for (BYTE mode : {HALFTONE_THRESHOLD, HALFTONE_ORDERED_DITHER})
            ASSERT_EQ(PlainHalftone(g, mode), Halftone(g, mode, 0xA5)) << "width " << w << " mode " << int(mode);
        // Errors in pure black and white decide no pixel there, so the
        // error rows left behind are compared too.
        std::vector<int16_t> plainErrors;
        const auto plain = PlainHalftone(g, HALFTONE_ERROR_DIFFUSION, &plainErrors);
        std::vector<uint8_t> out(size_t(HalftoneOutputStride(w)) * g.height);
        ErrorDiffusionState state;
        ASSERT_EQ(HALFTONE_OK, ErrorDiffusion(g.px.data(), out.data(), static_cast<WORD>(w), g.stride,
                                              static_cast<WORD>(g.height), &state));
        ASSERT_EQ(plain, out) << "width " << w;
        std::vector<int16_t> errors;
        for (int b = 0; b < 3; ++b)
            errors.insert(errors.end(), state.pBuffers.get() + size_t(b) * state.cEntries,
                          state.pBuffers.get() + size_t(b) * state.cEntries + w + 4);
        ASSERT_EQ(plainErrors, errors) << "width " << w;
    }
}

TEST(Halftone, PageDispatchAndMissingBuffers)
{
    Gray g(20, 4);
    std::fill(g.px.begin(), g.px.end(), 0);
    // An unknown mode leaves the output as the caller made it.
    auto untouched = Halftone(g, 4, 0x5A);
    for (uint8_t b : untouched) EXPECT_EQ(0x5A, b);

    std::vector<uint8_t> out(HalftoneOutputStride(20) * 4, 0x5A);
    HalftoneSource none{nullptr, 20, 4, 20, HALFTONE_THRESHOLD};
    EXPECT_EQ(HALFTONE_OK, HalftonePage(&none, out.data()));
    EXPECT_EQ(0x5A, out[0]);
    EXPECT_EQ(HALFTONE_OK, HalftonePage(nullptr, out.data()));

    HalftoneSource src{g.px.data(), 20, 4, 20, HALFTONE_THRESHOLD};
    for (BYTE mode : {HALFTONE_THRESHOLD, HALFTONE_ORDERED_DITHER, HALFTONE_ERROR_DIFFUSION}) {
        src.byMode = mode;
        EXPECT_EQ(HALFTONE_NO_BUFFER, HalftonePage(&src, nullptr));
    }
}

TEST(Halftone, ErrorDiffusionStateCarriesAcrossBands)
{
    // Two calls with one state give the page that one call gives.
    Gray g(250, 70);
    g.px = RandomBytes(g.px.size(), 11);
    const uint32_t os = HalftoneOutputStride(g.width);
    std::vector<uint8_t> whole(size_t(os) * g.height), banded(whole.size());
    ErrorDiffusionState s1, s2;
    ASSERT_EQ(0, ErrorDiffusion(g.px.data(), whole.data(), 250, g.stride, 70, &s1));
    ASSERT_EQ(0, ErrorDiffusion(g.px.data(), banded.data(), 250, g.stride, 33, &s2));
    ASSERT_EQ(0, ErrorDiffusion(g.px.data() + 33 * g.stride, banded.data() + 33 * os, 250, g.stride, 37, &s2));
    EXPECT_EQ(whole, banded);
    EXPECT_EQ(70, s2.wRow);
}

TEST(Halftone, TablesHoldTheirBounds)
{
    const signed char firstRow[32] = {23, -14, -27, -21, -7, 6,  4,  12, 24, -25, 25, 0,   15, -15, -28, 13,
                                      -29, 18, -28, 32, -20, 26, 21, 1,  -7, 26,  10, -7, -24, 29,  -4,  2};
    const signed char noiseStart[16] = {-2, 4, -4, 3, 2, 0, -1, 0, 3, 0, -2, -1, 4, 1, -1, -4};
    EXPECT_EQ(0, std::memcmp(firstRow, GetErrorThresholdMatrix()[0], 32));
    EXPECT_EQ(0, std::memcmp(noiseStart, GetErrorNoiseTable(), 16));
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c) {
            EXPECT_GE(GetErrorThresholdMatrix()[r][c], -32);
            EXPECT_LE(GetErrorThresholdMatrix()[r][c], 32);
        }
    for (int i = 0; i < 1024; ++i) {
        EXPECT_GE(GetErrorNoiseTable()[i], -4);
        EXPECT_LE(GetErrorNoiseTable()[i], 4);
    }
}

}  // namespace
