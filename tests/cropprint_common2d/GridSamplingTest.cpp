#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "common2d/GreyBox.h"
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

// Decoders lay a whole grid, or first read a few modules through
// ModuleCentre and SampleModulePoint and then the whole grid: both must give
// the same points and pixels, bit for bit, on a turned grid of more columns
// than rows, with a count that stops inside a row.
TEST(ModuleGrid, WholeGridAgreesWithSingleModules)
{
    const uint32_t C = 7, R = 5, count = C * (R - 1) + 3;
    CornerQuad q{{{3.3, 1.7}, {17.9, 5.1}, {0, 0}, {14.2, 16.6}}};
    std::vector<GridPoint> pts(C * R, GridPoint{-1, -1});
    ModuleGrid g{C, R, pts.data()};
    ASSERT_EQ(BuildModuleGrid(&q, C, R, &g, count), 0);
    // An image that ends inside the grid, so that some modules read outside.
    std::vector<uint8_t> px(16 * 12);
    for (size_t i = 0; i < px.size(); ++i) px[i] = (i * 7 / 3) % 2;
    DecoderImage img{px.data(), 16, 12, 1, DECODER_FORMAT_BINARY};
    uint8_t out[C * R];
    ModuleMatrix m{out, static_cast<int32_t>(C), static_cast<int32_t>(R), static_cast<int32_t>(C)};
    ASSERT_EQ(SampleModuleGrid(&img, &g, &m), 0);
    int outside = 0;
    for (uint32_t i = 0; i < C * R; ++i) {
        if (i >= count) {
            EXPECT_EQ(pts[i].x, -1) << i;   // past the count nothing is written
            continue;
        }
        const GridPoint p = ModuleCentre(&q, C, R, i % C, i / C);
        EXPECT_EQ(pts[i].x, p.x) << i;
        EXPECT_EQ(pts[i].y, p.y) << i;
        EXPECT_EQ(out[i], SampleModulePoint(&img, 16, p)) << i;
        outside += p.x + 0.5 >= 16 || p.y + 0.5 >= 12;
    }
    EXPECT_GT(outside, 0);
}

TEST(PerspectiveGrid, CornersMapExactlyAndAParallelogramGivesTheAffineGrid)
{
    // A keystoned quadrilateral: the top edge shorter than the bottom one.
    const CornerQuad k{{{10, 10}, {90, 20}, {0, 100}, {100, 100}}};
    PerspectiveMap m;
    ASSERT_TRUE(PerspectiveOfCorners(&k, &m));
    const struct {
        double u, v;
        int corner;
    } corners[] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 2}, {1, 1, 3}};
    for (const auto& c : corners) {
        const GridPoint p = MapPerspective(m, c.u, c.v);
        EXPECT_NEAR(p.x, k.p[c.corner].x, 1e-9);
        EXPECT_NEAR(p.y, k.p[c.corner].y, 1e-9);
    }
    // Rows are foreshortened towards the short edge: the middle row lies
    // nearer to it than halfway, and an affine grid would put it halfway.
    EXPECT_LT(MapPerspective(m, 0.5, 0.5).y, 57.5);
    EXPECT_GT(MapPerspective(m, 0.5, 0.5).y, 50.0);

    // On a parallelogram the perspective grid is the affine one.
    const CornerQuad q{{{5, 3}, {65, 13}, {-5, 53}, {55, 63}}};
    ASSERT_TRUE(PerspectiveOfCorners(&q, &m));
    std::vector<GridPoint> points(6 * 5);
    ModuleGrid grid{6, 5, points.data()};
    ASSERT_EQ(BuildPerspectiveModuleGrid(&q, 6, 5, &grid), 0);
    for (uint32_t r = 0; r < 5; ++r)
        for (uint32_t c = 0; c < 6; ++c) {
            const GridPoint a = ModuleCentre(&q, 6, 5, c, r);
            EXPECT_NEAR(points[r * 6 + c].x, a.x, 1e-9);
            EXPECT_NEAR(points[r * 6 + c].y, a.y, 1e-9);
        }

    // Three corners on one line, or a quadrilateral folded over, make no map.
    const CornerQuad line{{{0, 0}, {10, 0}, {0, 10}, {20, 0}}};
    EXPECT_FALSE(PerspectiveOfCorners(&line, &m));
    const CornerQuad folded{{{0, 0}, {10, 0}, {0, 10}, {-30, -30}}};
    EXPECT_FALSE(PerspectiveOfCorners(&folded, &m));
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

// A rectangle inside a larger binary image is enlarged as the same pixels
// cut out on their own would be, at the symbol's factor 3 and at odd factors.
TEST(CropAndScale, RectangleOfALargerImageEnlargesAsItsOwnImage)
{
    constexpr int32_t W = 23, H = 17;
    std::vector<uint8_t> px(static_cast<size_t>(W) * H);
    uint32_t seed = 5;
    for (uint8_t& p : px) {
        seed = seed * 1103515245u + 12345u;
        p = (seed >> 16) % 3 == 0 ? 1 : 0;
    }
    const DecoderImage page{px.data(), W, H, 1, DECODER_FORMAT_BINARY};
    const CropRectD r{5, 3, 11, 9};
    std::vector<uint8_t> cut;
    for (int32_t y = 0; y < r.height; ++y)
        for (int32_t x = 0; x < r.width; ++x)
            cut.push_back(px[static_cast<size_t>(r.y + y) * W + r.x + x]);
    const DecoderImage alone{cut.data(), r.width, r.height, 1, DECODER_FORMAT_BINARY};
    const CropRectD whole{0, 0, r.width, r.height};
    for (const double f : {3.0, 2.7, 1.0}) {
        DecoderImage a{nullptr, 0, 0, 0, 0}, b{nullptr, 0, 0, 0, 0};
        CropAndScaleImage(&a, &page, &r, f, f + 0.4);
        CropAndScaleImage(&b, &alone, &whole, f, f + 0.4);
        ASSERT_TRUE(a.pixels && b.pixels);
        ASSERT_EQ(a.width, b.width);
        ASSERT_EQ(a.height, b.height);
        EXPECT_EQ(std::vector<uint8_t>(a.pixels, a.pixels + a.width * a.height),
                  std::vector<uint8_t>(b.pixels, b.pixels + b.width * b.height))
            << "factor " << f;
        EngineFree(a.pixels);
        EngineFree(b.pixels);
    }
}

// The copy made window by window holds, inside every window made, the
// pixels the whole enlargement gives: windows at the copy's last row and
// column (resampled along one axis only), windows reaching past its edges,
// overlapping ones, runs of one colour cut by a window's end, and windows
// that add up to the whole copy; and every pixel worked out alone, made or
// not, is the whole enlargement's.
TEST(CropAndScale, WindowsOfTheCopyMatchTheWholeEnlargement)
{
    constexpr int32_t W = 41, H = 29;
    std::vector<uint8_t> px(static_cast<size_t>(W) * H);
    uint32_t seed = 11;
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            seed = seed * 1103515245u + 12345u;
            // Solid blocks among noise, so that long runs of one colour
            // cross the windows' ends.
            const bool block = (x / 8 + y / 6) % 3 == 0;
            px[static_cast<size_t>(y) * W + x] = block ? 1 : ((seed >> 16) % 4 == 0 ? 1 : 0);
        }
    const DecoderImage page{px.data(), W, H, 1, DECODER_FORMAT_BINARY};
    const CropRectD r{3, 2, 33, 25};
    struct Window {
        int32_t x0, y0, x1, y1;
    };
    for (const double f : {3.0, (3.0 * 33 - 2.0) / 33, 2.5}) {
        DecoderImage whole{nullptr, 0, 0, 0, 0};
        CropAndScaleImage(&whole, &page, &r, f, f);
        ASSERT_TRUE(whole.pixels);
        const int32_t Wc = whole.width, Hc = whole.height;
        {
            SCOPED_TRACE(testing::Message() << "factor " << f << ", pixels alone");
            ScaledBinaryCrop crop;
            ASSERT_TRUE(crop.Begin(&page, &r, f, f));
            std::memset(crop.Image().pixels, 0xEE, static_cast<size_t>(Wc) * Hc);
            for (int32_t y = 0; y < Hc; ++y)
                for (int32_t x = 0; x < Wc; ++x)
                    ASSERT_EQ(crop.At(x, y), whole.pixels[static_cast<size_t>(y) * Wc + x]) << x << "," << y;
        }
        const std::vector<std::vector<Window>> cases = {
            {{0, 0, 5, 5}},
            {{Wc - 9, Hc - 15, Wc + 100, Hc + 100}},               // past the last row and column
            {{-4, Hc - 1, 30, Hc}, {Wc - 1, -3, Wc + 2, Hc - 9}},  // the last row, the last column
            {{10, 10, 60, 12}, {50, 5, 52, 70}, {51, 11, 53, 13}},
            {{0, 0, Wc, 40}, {0, 30, Wc, Hc + 1}},                // together the whole copy
        };
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "factor " << f << ", case " << i);
            ScaledBinaryCrop crop;
            ASSERT_TRUE(crop.Begin(&page, &r, f, f));
            const DecoderImage& copy = crop.Image();
            ASSERT_EQ(copy.width, whole.width);
            ASSERT_EQ(copy.height, whole.height);
            std::memset(copy.pixels, 0xEE, static_cast<size_t>(copy.width) * copy.height);
            for (const Window& w : cases[i])
                crop.Fill(w.x0, w.y0, w.x1, w.y1);
            int32_t made = 0;
            for (int32_t y = 0; y < copy.height; ++y)
                for (int32_t x = 0; x < copy.width; ++x) {
                    const size_t at = static_cast<size_t>(y) * copy.width + x;
                    bool inside = false;
                    for (const Window& w : cases[i])
                        inside = inside || (x >= w.x0 && x < w.x1 && y >= w.y0 && y < w.y1);
                    if (copy.pixels[at] != 0xEE)
                        ++made;
                    if (inside) {
                        ASSERT_EQ(copy.pixels[at], whole.pixels[at]) << x << "," << y;
                    }
                }
            EXPECT_GT(made, 0);
        }
        // Rows of their own spans: a slanted band cut off by the copy's
        // edges, and empty rows.
        {
            SCOPED_TRACE(testing::Message() << "factor " << f << ", rows");
            ScaledBinaryCrop crop;
            ASSERT_TRUE(crop.Begin(&page, &r, f, f));
            const DecoderImage& copy = crop.Image();
            std::memset(copy.pixels, 0xEE, static_cast<size_t>(copy.width) * copy.height);
            const int32_t y0 = -3, y1 = Hc + 3;
            std::vector<int32_t> from, to;
            for (int32_t y = y0; y < y1; ++y) {
                from.push_back(y % 7 == 0 ? 5 : 2 * y - 20);
                to.push_back(y % 7 == 0 ? 5 : 2 * y + 15);
            }
            crop.FillRows(y0, y1, from.data(), to.data());
            for (int32_t y = 0; y < Hc; ++y)
                for (int32_t x = 0; x < Wc; ++x) {
                    const size_t at = static_cast<size_t>(y) * Wc + x;
                    const bool inside = x >= from[y - y0] && x < to[y - y0];
                    ASSERT_EQ(copy.pixels[at], inside ? whole.pixels[at] : 0xEE) << x << "," << y;
                }
        }
        EngineFree(whole.pixels);
    }
    // Copies it does not make window by window: a grey page, a plain copy.
    const DecoderImage grey{px.data(), W, H, 1, 0};
    ScaledBinaryCrop a, b;
    EXPECT_FALSE(a.Begin(&grey, &r, 3.0, 3.0));
    EXPECT_FALSE(b.Begin(&page, &r, 1.0, 1.0));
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

// The thresholds that binarise a grey box as a binary image shows it are
// exactly those that make every pixel of the box come out alike, whichever
// way the binary image is laid over the grey one.
TEST(GreyBox, ThresholdsMatchingABinaryImageAreThoseThatBinariseItAlike)
{
    // Greys scattered over the whole range, the greys nearest a threshold
    // in the box's last rows as often as in its first.
    constexpr int32_t W = 9, H = 16;
    std::vector<uint8_t> grey(W * H);
    uint32_t state = 12345;
    for (uint8_t& g : grey) {
        state = state * 1103515245u + 12345u;
        g = static_cast<uint8_t>(state >> 16);
    }
    const DecoderImage image{grey.data(), W, H, 1, 0};
    const GreyBox box{1, 1, 7, 14};
    // The binary image upright, and turned by half a turn (read backwards).
    const auto binarised = [&](int32_t t, bool bHalfTurn) {
        std::vector<uint8_t> out(W * H);
        for (int32_t i = 0; i < W * H; ++i)
            out[static_cast<size_t>(bHalfTurn ? W * H - 1 - i : i)] = grey[static_cast<size_t>(i)] < t ? 1 : 0;
        return out;
    };
    // Every threshold, and a few of them (the box may be read only in part).
    const std::pair<int32_t, int32_t> asked[] = {{0, 256}, {100, 140}};
    for (const bool bHalfTurn : {false, true}) {
        for (const int32_t made : {0, 70, 121, 122, 256}) {
            const std::vector<uint8_t> binary = binarised(made, bHalfTurn);
            const std::vector<uint8_t> upright = binarised(made, false);
            const BinaryOnGrey on = bHalfTurn ? BinaryOnGrey{binary.data() + W * H - 1, -1, -W}
                                               : BinaryOnGrey{binary.data(), 1, W};
            for (const auto& [low, high] : asked) {
                int32_t from = 0, to = 0;
                ThresholdsMatchingBinary(&image, box, on, low, high, &from, &to);
                for (int32_t t = low; t <= high; ++t) {
                    bool bAlike = true;
                    for (int32_t y = box.y0; y <= box.y1; ++y)
                        for (int32_t x = box.x0; x <= box.x1; ++x) {
                            const size_t i = static_cast<size_t>(y * W + x);
                            bAlike = bAlike && (grey[i] < t) == (upright[i] != 0);
                        }
                    EXPECT_EQ(t > from && t <= to, bAlike) << "made at " << made << ", threshold " << t
                                                           << (bHalfTurn ? ", half turn" : "") << ", asked " << low;
                }
            }
        }
    }
    // A binary image no threshold makes (one pixel of the box flipped):
    // no threshold matches it.
    std::vector<uint8_t> flipped = binarised(122, false);
    flipped[2 * W + 3] ^= 1;
    int32_t from = 0, to = 0;
    ThresholdsMatchingBinary(&image, box, BinaryOnGrey{flipped.data(), 1, W}, 0, 256, &from, &to);
    EXPECT_LE(to, from);
}
