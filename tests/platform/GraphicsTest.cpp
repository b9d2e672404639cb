/*
 * Tests the platform's graphics layer through the engine calls for bitmaps and palettes and
 * through the GDI+ flat API. The engine tests end by checking the platform's live surface and
 * palette counts, so a handle a test fails to delete shows up as a failure. The GDI+ tests share a
 * fixture that holds one startup token for the length of each test.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <platform_test.h>

namespace {

TEST(EngineTest, BitmapStridesAndRowOrder)
{
    struct Case {
        ULONG format;
        LONG width;
        LONG stride;
    };
    // Each stride is a row's bytes rounded up to a multiple of 4: 1bpp at width 33 needs 5 bytes
    // and becomes 8, 4bpp at width 9 needs 36 bits (5 bytes) and becomes 8, and 24bpp at width 3
    // needs 9 bytes and becomes 12.
    const Case cases[] = {
        {BMF_1BPP, 10, 4}, {BMF_1BPP, 33, 8}, {BMF_4BPP, 9, 8}, {BMF_8BPP, 5, 8},
        {BMF_8BPP, 812, 812}, {BMF_24BPP, 3, 12}, {BMF_32BPP, 3, 12},
    };
    for (const Case& c : cases) {
        // Every case is created once top-down and once bottom-up, with a fixed height of 7 rows.
        for (FLONG fl : {(FLONG)BMF_TOPDOWN, (FLONG)0}) {
            HBITMAP bmp = EngCreateBitmap(SIZEL{c.width, 7}, 0, c.format, fl, nullptr);
            ASSERT_NE(bmp, nullptr);
            SURFOBJ* so = EngLockSurface((HSURF)bmp);
            ASSERT_NE(so, nullptr);
            EXPECT_EQ(so->cjBits, (ULONG)(c.stride * 7)) << c.format << " " << c.width;
            EXPECT_EQ(so->sizlBitmap.cx, c.width);
            EXPECT_EQ(so->iBitmapFormat, c.format);
            if (fl & BMF_TOPDOWN) {
                EXPECT_EQ(so->lDelta, c.stride);
                EXPECT_EQ(so->pvScan0, so->pvBits);
            } else {
                // A bottom-up bitmap keeps its first scan line last in memory: pvScan0 sits 6
                // strides past pvBits and lDelta steps backwards.
                EXPECT_EQ(so->lDelta, -c.stride);
                EXPECT_EQ((BYTE*)so->pvScan0, (BYTE*)so->pvBits + 6 * c.stride);
            }
            // The last byte of the buffer must be readable and zero-filled.
            EXPECT_EQ(((BYTE*)so->pvBits)[so->cjBits - 1], 0);
            EngUnlockSurface(so);
            EXPECT_TRUE(EngDeleteSurface((HSURF)bmp));
        }
    }
    EXPECT_EQ(EngCreateBitmap(SIZEL{0, 7}, 0, BMF_8BPP, 0, nullptr), nullptr);
    // 100000 × 100000 pixels at 4 bytes each is about 40 GB, which must be refused rather than
    // allocated.
    EXPECT_EQ(EngCreateBitmap(SIZEL{100000, 100000}, 0, BMF_32BPP, 0, nullptr), nullptr);
    EXPECT_EQ(PlatTest_EngineSurfaceCount(), 0);
}

TEST(EngineTest, PaletteEntries)
{
    // The low byte of each value is read as red, so 0xFF0A05 gives red 0x05, green 0x0A and blue
    // 0xFF.
    ULONG colors[3] = {0x000000, 0x808080, 0xFF0A05};
    HPALETTE pal = EngCreatePalette(PAL_INDEXED, 3, colors, 0, 0, 0);
    ASSERT_NE(pal, nullptr);
    EXPECT_EQ(GetPaletteEntries(pal, 0, 0, nullptr), 3u);
    PALETTEENTRY e[4] = {};
    // Starting at index 1 leaves only 2 of the 3 entries, so a request for 4 returns 2.
    EXPECT_EQ(GetPaletteEntries(pal, 1, 4, e), 2u);
    EXPECT_EQ(e[0].peRed, 0x80);
    EXPECT_EQ(e[1].peRed, 0x05);
    EXPECT_EQ(e[1].peGreen, 0x0A);
    EXPECT_EQ(e[1].peBlue, 0xFF);
    HPALETTE bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    ASSERT_NE(bgr, nullptr);
    // A BGR palette has no indexed entries to return.
    EXPECT_EQ(GetPaletteEntries(bgr, 0, 4, e), 0u);
    EXPECT_EQ(PlatTest_EnginePaletteCount(), 2);
    EXPECT_TRUE(EngDeletePalette(pal));
    EXPECT_TRUE(EngDeletePalette(bgr));
    // Deleting the same handle a second time fails.
    EXPECT_FALSE(EngDeletePalette(bgr));
    EXPECT_EQ(PlatTest_EnginePaletteCount(), 0);
}

class GdiplusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(GdiplusStartup(&m_token, &input, nullptr), Gdiplus::Ok);
    }
    void TearDown() override { GdiplusShutdown(m_token); }
    ULONG_PTR m_token = 0;
};

TEST_F(GdiplusTest, TokensAreCountedAndBalanced)
{
    int before = PlatTest_GdiplusOpenTokens();
    ULONG_PTR second = 0;
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(GdiplusStartup(&second, &input, nullptr), Gdiplus::Ok);
    EXPECT_NE(second, m_token);
    EXPECT_EQ(PlatTest_GdiplusOpenTokens(), before + 1);
    GdiplusShutdown(second);
    // A repeated shutdown of one token must not lower the open-token count a second time.
    GdiplusShutdown(second);
    EXPECT_EQ(PlatTest_GdiplusOpenTokens(), before);
}

TEST_F(GdiplusTest, RotateAndFlipOneBitImages)
{
    using namespace Gdiplus;
    // 3 x 2 image, pixel (0,0) and (2,1) set.
    BYTE rows[2][4] = {{0x80, 0, 0, 0}, {0x20, 0, 0, 0}};
    struct Case {
        RotateFlipType type;
        INT w, h;
        std::vector<std::pair<INT, INT>> set;
    };
    // Rotate90 maps (x, y) to (h-1-y, x) with h = 2, so (0,0) goes to (1,0) and (2,1) goes to
    // (0,2).
    const Case cases[] = {
        {Rotate90FlipNone, 2, 3, {{1, 0}, {0, 2}}},
        {Rotate180FlipNone, 3, 2, {{2, 1}, {0, 0}}},
        {Rotate270FlipNone, 2, 3, {{0, 2}, {1, 0}}},
        {RotateNoneFlipX, 3, 2, {{2, 0}, {0, 1}}},
    };
    for (const Case& c : cases) {
        GpBitmap* bmp = nullptr;
        // The bitmap is rebuilt from the rows on each pass because the rotation changes it in
        // place; at 1bpp, 0x80 marks x = 0 and 0x20 marks x = 2.
        ASSERT_EQ(GdipCreateBitmapFromScan0(3, 2, 4, PixelFormat1bppIndexed, &rows[0][0], &bmp), Ok);
        ASSERT_EQ(GdipImageRotateFlip(bmp, c.type), Ok);
        UINT w = 0, h = 0;
        GdipGetImageWidth(bmp, &w);
        GdipGetImageHeight(bmp, &h);
        EXPECT_EQ((INT)w, c.w);
        EXPECT_EQ((INT)h, c.h);
        BitmapData data;
        ASSERT_EQ(GdipBitmapLockBits(bmp, nullptr, ImageLockModeRead, PixelFormat1bppIndexed, &data), Ok);
        int count = 0;
        for (INT y = 0; y < c.h; ++y)
            for (INT x = 0; x < c.w; ++x) {
                // The pixels are packed most significant bit first, eight to a byte.
                bool on = ((BYTE*)data.Scan0)[y * data.Stride + x / 8] & (0x80 >> (x % 8));
                bool want = false;
                for (auto& p : c.set) want |= p.first == x && p.second == y;
                EXPECT_EQ(on, want) << c.type << " at " << x << "," << y;
                count += on;
            }
        EXPECT_EQ(count, 2);
        GdipBitmapUnlockBits(bmp, &data);
        GdipDisposeImage(bmp);
    }
    // The caller's rows are not touched.
    EXPECT_EQ(rows[0][0], 0x80);
}

TEST_F(GdiplusTest, DrawScalesIntoDirectBitmapsOnly)
{
    using namespace Gdiplus;
    GpBitmap* src = nullptr;
    ASSERT_EQ(GdipCreateBitmapFromScan0(2, 1, 0, PixelFormat24bppRGB, nullptr, &src), Ok);
    GdipBitmapSetPixel(src, 0, 0, 0xFF000000);
    GdipBitmapSetPixel(src, 1, 0, 0xFFFFFFFF);
    GpBitmap* dst = nullptr;
    ASSERT_EQ(GdipCreateBitmapFromScan0(4, 2, 0, PixelFormat32bppARGB, nullptr, &dst), Ok);
    GpGraphics* g = nullptr;
    ASSERT_EQ(GdipGetImageGraphicsContext(dst, &g), Ok);
    GdipSetInterpolationMode(g, InterpolationModeNearestNeighbor);
    // With nearest-neighbour scaling from 2×1 to 4×2, each source pixel covers two destination
    // columns in both rows.
    ASSERT_EQ(GdipDrawImageRectI(g, src, 0, 0, 4, 2), Ok);
    ARGB c = 0;
    GdipBitmapGetPixel(dst, 1, 1, &c);
    EXPECT_EQ(c, 0xFF000000u);
    GdipBitmapGetPixel(dst, 2, 0, &c);
    EXPECT_EQ(c, 0xFFFFFFFFu);
    GdipDeleteGraphics(g);

    GpBitmap* indexed = nullptr;
    ASSERT_EQ(GdipCreateBitmapFromScan0(4, 4, 0, PixelFormat8bppIndexed, nullptr, &indexed), Ok);
    // A graphics context can't be made on an indexed bitmap; the call returns OutOfMemory.
    EXPECT_EQ(GdipGetImageGraphicsContext(indexed, &g), OutOfMemory);
    // An indexed bitmap reads as colour through a converted lock.
    BitmapData data;
    ASSERT_EQ(GdipBitmapLockBits(indexed, nullptr, ImageLockModeRead, PixelFormat24bppRGB, &data), Ok);
    // 4 pixels × 3 bytes gives 12, which is already a multiple of 4.
    EXPECT_EQ(data.Stride, 12);
    GdipBitmapUnlockBits(indexed, &data);
    GdipDisposeImage(indexed);
    GdipDisposeImage(src);
    GdipDisposeImage(dst);
}

}  // namespace
