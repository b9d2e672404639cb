/*
 * Builds repeatable test inputs from a seeded std::mt19937: plain random bytes, and a 1-bit page
 * on which clearing a bit prints a dot. The same seed and sizes give the same bytes on every run.
 */
#include "TestImages.h"

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(gen());
    return v;
}

std::vector<uint8_t> LabelLikeImage(uint32_t stride, uint32_t rows, uint32_t seed)
{
    std::mt19937 gen(seed);
    const uint32_t width = stride * 8;
    std::vector<uint8_t> img(size_t(stride) * rows, 0xFF);
    auto dot = [&](uint32_t x, uint32_t y) {
        // Bit 0x80 is the leftmost pixel of each byte, so x = 10 clears bit 0x20 of the row's byte
        // 1. Dots off the page are dropped.
        if (x < width && y < rows) img[size_t(y) * stride + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
    };
    // frame
    for (uint32_t x = 8; x + 8 < width; ++x)
        for (uint32_t t = 0; t < 3; ++t) {
            dot(x, 8 + t);
            // With fewer than 12 rows this unsigned subtraction wraps, and dot drops the row.
            dot(x, rows - 9 - t);
        }
    // text lines: 5 x 7 glyphs from random bit patterns
    for (uint32_t line = 0; line < 6; ++line) {
        const uint32_t y0 = 24 + line * 20;
        for (uint32_t gx = 16; gx + 6 < width * 2 / 3; gx += 7) {
            const uint32_t glyph = gen();
            // A draw whose low three bits are zero leaves a blank cell. Otherwise each of the 35
            // cells takes bit 7 of a fresh draw.
            if ((glyph & 7) == 0) continue;   // a space
            for (uint32_t k = 0; k < 35; ++k)
                if ((gen() >> 7) & 1) dot(gx + k % 5, y0 + k / 5);
        }
    }
    // barcode: bars of 2 to 8 dots across half the height
    const uint32_t by0 = rows / 3, by1 = rows / 3 + rows / 2;
    for (uint32_t x = 24; x + 24 < width;) {
        // Bars and spaces are each 2 to 8 dots wide. Drawing stops once x comes within 24 dots of
        // the right edge.
        const uint32_t bar = 2 + gen() % 7, space = 2 + gen() % 7;
        for (uint32_t y = by0; y < by1; ++y)
            for (uint32_t k = 0; k < bar; ++k) dot(x + k, y);
        x += bar + space;
    }
    return img;
}
