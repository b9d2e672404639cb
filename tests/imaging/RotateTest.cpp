#include "Halftone.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

bool Bit(const std::vector<uint8_t>& img, uint32_t stride, uint32_t x, uint32_t y)
{
    return img[size_t(y) * stride + x / 8] & (0x80 >> (x % 8));
}

BOOL Rotate(std::vector<uint8_t>& img, uint32_t width, uint32_t stride, uint32_t height)
{
    return RotateImage180(img.data(), width, stride, height, GetShiftTable(8 - int(width % 8)), GetBitReverseTable());
}

// Widths 1 to 40 and some rows of many words, with heights 1 to 6 (odd
// ones rewrite their middle row in place), rows padded with spare bytes:
// every pixel lands where a plain per-pixel turn puts it, padding bits of
// the last pixel byte come out 0, and bytes past it keep their values.
TEST(Rotate180, MatchesAPlainPerPixelTurn)
{
    std::vector<uint32_t> widths;
    for (uint32_t width = 1; width <= 40; ++width) widths.push_back(width);
    for (uint32_t width : {63u, 64u, 65u, 71u, 72u, 73u, 127u, 128u, 129u, 135u, 200u, 333u, 1000u})
        widths.push_back(width);
    for (uint32_t width : widths)
        for (uint32_t height = 1; height <= 6; ++height) {
            const uint32_t used = (width + 7) / 8;
            const uint32_t stride = used + 2;
            auto img = RandomBytes(size_t(stride) * height, width * 100 + height);
            const auto src = img;
            ASSERT_TRUE(Rotate(img, width, stride, height));
            for (uint32_t y = 0; y < height; ++y) {
                for (uint32_t x = 0; x < width; ++x)
                    ASSERT_EQ(Bit(src, stride, width - 1 - x, height - 1 - y), Bit(img, stride, x, y))
                        << "width " << width << " height " << height << " at " << x << "," << y;
                for (uint32_t x = width; x < used * 8; ++x) ASSERT_FALSE(Bit(img, stride, x, y)) << "padding bit";
                for (uint32_t k = used; k < stride; ++k) ASSERT_EQ(src[y * stride + k], img[y * stride + k]);
            }
        }
}

TEST(Rotate180, ExamplesAndMissingTables)
{
    // Width 10: a row holding only pixel 0 comes back holding only pixel 9.
    std::vector<uint8_t> row = {0x80, 0x00, 0x00, 0x00};
    ASSERT_TRUE(Rotate(row, 10, 4, 1));
    EXPECT_EQ((std::vector<uint8_t>{0x00, 0x40, 0x00, 0x00}), row);

    // Width 16 needs only the bit-reversal table.
    std::vector<uint8_t> wide = {0x01, 0x80, 0x12, 0x34, 0xC0, 0x00, 0x00, 0x00};
    ASSERT_TRUE(RotateImage180(wide.data(), 16, 4, 2, nullptr, GetBitReverseTable()));
    EXPECT_EQ((std::vector<uint8_t>{0x00, 0x03, 0x12, 0x34, 0x01, 0x80, 0x00, 0x00}), wide);

    EXPECT_EQ(nullptr, GetShiftTable(0));
    EXPECT_EQ(nullptr, GetShiftTable(8));
    EXPECT_FALSE(RotateImage180(row.data(), 10, 4, 1, nullptr, GetBitReverseTable()));
    EXPECT_FALSE(RotateImage180(row.data(), 16, 4, 1, nullptr, nullptr));
    EXPECT_FALSE(RotateImage180(nullptr, 16, 4, 1, nullptr, GetBitReverseTable()));
    // A stride too short for the width is refused rather than overrun.
    EXPECT_FALSE(RotateImage180(row.data(), 17, 2, 1, GetShiftTable(7), GetBitReverseTable()));
}

}  // namespace
