#include <gtest/gtest.h>

#include <vector>

#include "common2d/GridSampling.h"
#include "engine/EngineAlloc.h"

TEST(ModuleGrid, UprightSquareCentresHalfAModuleIn)
{
    const int N = 21;
    CornerQuad q{{{10, 20}, {10 + 4.0 * N, 20}, {10 + 4.0 * N, 20 + 4.0 * N}, {10 + 4.0 * N, 20 + 4.0 * N}}};
    std::vector<GridPoint> pts(N * N);
    ModuleGrid g{N, N, pts.data()};
    ASSERT_EQ(BuildModuleGrid(&q, N, N, &g, N * N), 0);
    EXPECT_DOUBLE_EQ(pts[0].x, 12);
    EXPECT_DOUBLE_EQ(pts[0].y, 22);
    EXPECT_DOUBLE_EQ(pts[N * N - 1].x, 10 + 4.0 * (N - 0.5));
    EXPECT_DOUBLE_EQ(pts[N * N - 1].y, 20 + 4.0 * (N - 0.5));
    g.rows = N - 1;
    EXPECT_EQ(BuildModuleGrid(&q, N, N, &g, N * N), -1);
}

TEST(ModuleGrid, SamplesOnePixelPerModuleAndOutsideReadsLight)
{
    // A 3 x 3 checkerboard of 2-pixel modules.
    std::vector<uint8_t> px(36);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) px[y * 6 + x] = ((x / 2 + y / 2) % 2) == 0;
    DecoderImage img{px.data(), 6, 6, 1, DECODER_FORMAT_BINARY};
    CornerQuad q{{{0, 0}, {6, 0}, {6, 6}, {6, 6}}};
    std::vector<GridPoint> pts(9);
    ModuleGrid g{3, 3, pts.data()};
    BuildModuleGrid(&q, 3, 3, &g, 9);
    uint8_t out[9];
    ModuleMatrix m{out, 3, 3, 3};
    ASSERT_EQ(SampleModuleGrid(&img, &g, &m), 0);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(out[i], ((i % 3 + i / 3) % 2) == 0) << i;
    // Shifted far off the image: every module reads light.
    for (auto& p : pts) p.x += 100;
    ASSERT_EQ(SampleModuleGrid(&img, &g, &m), 0);
    for (uint8_t v : out) EXPECT_EQ(v, 0);
    m.height = 2;
    EXPECT_EQ(SampleModuleGrid(&img, &g, &m), -1);
}

TEST(CropAndScale, DoublesHeightKeepingBinaryValues)
{
    std::vector<uint8_t> px = {1, 0, 0, 1, 1, 0, 0, 1, 0};
    DecoderImage src{px.data(), 3, 3, 1, DECODER_FORMAT_BINARY};
    DecoderImage out{nullptr, 0, 0, 0, 0};
    CropRectD r{0, 0, 3, 3};
    CropAndScaleImage(&out, &src, &r, 1.0, 2.0);
    ASSERT_NE(out.pixels, nullptr);
    EXPECT_EQ(out.width, 3);
    EXPECT_EQ(out.height, 6);
    for (int i = 0; i < 18; ++i) EXPECT_LE(out.pixels[i], 1);
    // The corners keep their source values.
    EXPECT_EQ(out.pixels[0], 1);
    EXPECT_EQ(out.pixels[17], 0);
    EngineFree(out.pixels);
}

TEST(CropAndScale, RefusesRectanglesOutsideOrEmpty)
{
    std::vector<uint8_t> px(16, 1);
    DecoderImage src{px.data(), 4, 4, 1, DECODER_FORMAT_BINARY};
    const CropRectD bad[] = {{1, 0, 4, 4}, {0, 1, 4, 4}, {-1, 0, 2, 2}, {0, -1, 2, 2}, {0, 0, 0, 2}, {0, 0, 2, 0}};
    for (const CropRectD& r : bad) {
        DecoderImage out{nullptr, 0, 0, 0, 0};
        CropAndScaleImage(&out, &src, &r, 2.0, 2.0);
        EXPECT_EQ(out.pixels, nullptr) << r.x << "," << r.y << " " << r.width << "x" << r.height;
    }
}

TEST(PointOutside, PixelCentreBounds)
{
    DecoderImage img{nullptr, 10, 5, 1, DECODER_FORMAT_BINARY};
    EXPECT_FALSE(IsPointOutsideImage(&img, 0, 0));
    EXPECT_FALSE(IsPointOutsideImage(&img, 9, 4));
    EXPECT_TRUE(IsPointOutsideImage(&img, 9.01, 4));
    EXPECT_TRUE(IsPointOutsideImage(&img, -0.01, 0));
    EXPECT_TRUE(IsPointOutsideImage(&img, 0, 4.5));
}
