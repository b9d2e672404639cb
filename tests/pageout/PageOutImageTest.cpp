// The image half of the page-out: number rules, brightness and contrast,
// rotations, label size, placement, margins, trimming and inversion.

#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <limits>

#include "PageOut.h"

namespace {

// An 8-bit page: rows padded to 4 bytes, as the page collector keeps them.
struct GreyPage {
    BITMAPINFOHEADER bih{};
    std::vector<BYTE> bits;

    GreyPage(LONG w, LONG h, const std::function<BYTE(LONG, LONG)>& level)
    {
        const LONG stride = (w + 3) / 4 * 4;
        bih.biSize = sizeof bih;
        bih.biWidth = w;
        bih.biHeight = h;
        bih.biPlanes = 1;
        bih.biBitCount = 8;
        bih.biSizeImage = static_cast<DWORD>(stride * h);
        bits.assign(bih.biSizeImage, 0xFF);
        for (LONG y = 0; y < h; ++y)
            for (LONG x = 0; x < w; ++x) bits[static_cast<size_t>(y) * stride + x] = level(x, y);
    }
};

MonoBitmap Pattern(LONG w, LONG h, unsigned seed)
{
    MonoBitmap m;
    EXPECT_TRUE(m.Create(w, h));
    std::mt19937 rng(seed);
    for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; ++x)
            if (rng() & 1) m.SetPixel(x, y);
    return m;
}

// dpi 254 makes one tenth of a millimetre exactly one dot.
OEMDEV PlainBlock(float widthMm, float lengthMm)
{
    OEMDEV dev{};
    dev.dwDpi = 254;
    dev.fPrintWidth = 1000.0f;
    dev.fMaxWidth = 1000.0f;
    dev.dwScaleX = 1000;
    dev.dwScaleY = 1000;
    dev.by180Rotation = 1;  // not turned
    dev.Media.fMediaWidth = widthMm;
    dev.Media.fMediaLength = lengthMm;
    return dev;
}

// Black (printed) in the final, inverted image.
bool Printed(const MonoBitmap& m, LONG x, LONG y) { return !m.GetPixel(x, y); }

TEST(PageOutNumbers, WidthCheckAllowsOneTenthOfAMillimetre)
{
    EXPECT_FALSE(MediaTooWide(104.1f, 104.0f));
    EXPECT_FALSE(MediaTooWide(104.0f, 104.0f));
    EXPECT_TRUE(MediaTooWide(104.2f, 104.0f));
}

TEST(PageOutNumbers, LabelSizeRoundsHalfUp)
{
    LabelMediaRecord m{};
    m.fMediaWidth = 101.6f;
    m.fMediaLength = 152.4f;
    LONG w = 0, l = 0;
    ComputeLabelSize(&m, 203, 104.0f, &w, &l);
    EXPECT_EQ(w, 812);
    EXPECT_EQ(l, 1218);
    EXPECT_EQ(m.fMarginLeft, 0.0f);

    // Wider than the head: a head's width plus 1.3 mm, margins moved under it.
    LabelMediaRecord wide{};
    wide.fMediaWidth = 114.3f;
    wide.fMediaLength = 50.0f;
    wide.fMarginLeft = 2.0f;
    wide.fMarginRight = 1.0f;
    ComputeLabelSize(&wide, 203, 104.0f, &w, &l);
    EXPECT_EQ(w, 842);  // 105.3 * 203 / 25.4 = 841.56
    EXPECT_EQ(l, 400);
    EXPECT_NEAR(wide.fMarginLeft, 2.0f - 5.15f + 1.3f, 1e-5);
    EXPECT_NEAR(wide.fMarginRight, 1.0f - 5.15f, 1e-5);

    // Sizes no label has leave no label instead of overflowing.
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float printWidth, width, length;
    } absurd[] = {{-8e30f, 101.6f, 152.4f}, {104.0f, 3e30f, 152.4f}, {104.0f, 101.6f, -1.0f}, {kNaN, 101.6f, 50.0f},
                  {104.0f, kNaN, 50.0f}};
    for (const auto& c : absurd) {
        LabelMediaRecord r{};
        r.fMediaWidth = c.width;
        r.fMediaLength = c.length;
        w = l = -1;
        ComputeLabelSize(&r, 203, c.printWidth, &w, &l);
        EXPECT_EQ(w, 0) << c.printWidth << " " << c.width << " " << c.length;
        EXPECT_EQ(l, 0);
    }
    EXPECT_EQ(DotsHalfUp(203, kNaN), 0);
    EXPECT_EQ(DotsHalfUp(0xFFFFFFFF, 1e30f), 0x3FFFFFFF);
    EXPECT_EQ(DotsTruncated(600, -1e30f), -0x3FFFFFFF);

    EXPECT_EQ(DotsHalfUp(203, 5.0f), 40);   // 39.96 rounds up
    EXPECT_EQ(DotsTruncated(203, 5.0f), 39);
    EXPECT_EQ(DotsTruncated(203, 101.6f), 811);  // single precision lies just below
}

TEST(PageOutNumbers, ContrastAndBrightnessTable)
{
    struct Case {
        INT brightness, contrast;
        BYTE in, out;
    } cases[] = {
        {0, 20, 0, 0},     {0, 20, 1, 0},      {0, 20, 64, 54},  {0, 20, 192, 202},
        {0, 20, 255, 255}, {0, -20, 64, 74},   {0, -20, 192, 182}, {-20, 0, 100, 80},
        {-20, 0, 0, 0},    {-20, 0, 255, 255}, {20, 0, 250, 255}, {0, 0, 77, 77},
        // Values from outside the controls' range saturate without overflow.
        {0x7FFFFFFF, 0, 100, 255}, {-0x7FFFFFFF - 1, 0, 100, 0}, {0x7FFFFFFF, 0, 0, 0},
        {0, 0x7FFFFFFF, 100, 0},   {0, -0x7FFFFFFF - 1, 100, 255},
    };
    for (const Case& c : cases) {
        BYTE row[4] = {c.in, c.in, c.in, c.in};
        AdjustBrightnessContrast(row, 1, 3, 4, c.brightness, c.contrast);
        EXPECT_EQ(row[0], c.out) << "b " << c.brightness << " c " << c.contrast << " level " << int(c.in);
        EXPECT_EQ(row[3], c.in) << "padding beyond the width is left alone";
    }
}

TEST(PageOutImage, QuarterTurns)
{
    // 8-bit: a 3 x 2 page with distinct levels.
    const BYTE src[8] = {1, 2, 3, 0, 4, 5, 6, 0};  // stride 4
    LONG stride = 0;
    BYTE* cw90 = Rotate8Clockwise90(src, 3, 2, 4, &stride);
    ASSERT_NE(cw90, nullptr);
    EXPECT_EQ(stride, 4);
    // Clockwise: the left column, read bottom-up, becomes the top row.
    const BYTE want90[12] = {4, 1, 0, 0, 5, 2, 0, 0, 6, 3, 0, 0};
    EXPECT_EQ(0, memcmp(cw90, want90, 2)) << "row 0";
    EXPECT_EQ(cw90[4], 5);
    EXPECT_EQ(cw90[9], 3);
    FreeRotated8(cw90);
    BYTE* cw270 = Rotate8Clockwise270(src, 3, 2, 4, &stride);
    ASSERT_NE(cw270, nullptr);
    const BYTE want270[3][2] = {{3, 6}, {2, 5}, {1, 4}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(cw270[y * stride + x], want270[y][x]);
    FreeRotated8(cw270);

    // 1-bit: source (x, y) lands on (y, W - 1 - x).
    MonoBitmap m = Pattern(37, 11, 7);
    MonoBitmap turned = Pattern(37, 11, 7);
    ASSERT_TRUE(RotateMonoClockwise270(&turned));
    ASSERT_EQ(turned.lWidth, 11);
    ASSERT_EQ(turned.lHeight, 37);
    for (LONG y = 0; y < 11; ++y)
        for (LONG x = 0; x < 37; ++x) ASSERT_EQ(turned.GetPixel(y, 36 - x), m.GetPixel(x, y)) << x << "," << y;
}

// The cut-or-move placement against a pixel-by-pixel reference, for shifts
// that are and are not multiples of 8 and for images partly outside.
TEST(PageOutImage, ShiftCutsOrMovesTheImage)
{
    const LONG W = 45, H = 9;
    struct Case {
        LONG w, h, dx, dy;
    } cases[] = {
        {45, 9, 0, 0},   {45, 9, 3, 0},    {45, 9, -3, 0},  {45, 9, 8, 2},   {45, 9, -16, -1}, {60, 12, -5, -2},
        {30, 5, 7, 1},   {45, 9, 44, 0},   {45, 9, 45, 0},  {45, 9, -45, 0}, {45, 9, 0, 9},    {8, 8, -9, 0},
        {45, 9, 0x10003, 0},  // taken as signed 16-bit: 3
    };
    MonoBitmap src = Pattern(W, H, 42);
    for (const Case& c : cases) {
        MonoBitmap img = Pattern(W, H, 42);
        ASSERT_TRUE(ShiftLabelImage(&img, 203, c.w, c.h, c.dx, c.dy));
        ASSERT_EQ(img.lWidth, c.w);
        ASSERT_EQ(img.lHeight, c.h);
        const LONG dx = static_cast<SHORT>(c.dx), dy = static_cast<SHORT>(c.dy);
        for (LONG y = 0; y < c.h; ++y) {
            for (LONG x = 0; x < c.w; ++x) {
                // Destination (x, y) shows source (x + dx, y + dy) when that exists.
                const LONG sx = x + dx, sy = y + dy;
                const bool want = sx >= 0 && sy >= 0 && sx < W && sy < H && src.GetPixel(sx, sy);
                ASSERT_EQ(img.GetPixel(x, y), want) << "shift " << c.dx << "," << c.dy << " at " << x << "," << y;
            }
        }
        // Padding bits stay clear.
        for (LONG y = 0; y < c.h; ++y)
            for (LONG x = c.w; x < img.lStride * 8; ++x) ASSERT_FALSE(img.GetPixel(x, y));
    }
    MonoBitmap img = Pattern(W, H, 1);
    EXPECT_FALSE(ShiftLabelImage(&img, 0, 10, 10, 0, 0));
    EXPECT_FALSE(ShiftLabelImage(&img, 203, 0, 10, 0, 0));
    EXPECT_EQ(img.lWidth, W) << "nothing done";
}

// Rows many bytes wide, shifted by every bit offset; and an image left where
// it stands loses stray bits past its width.
TEST(PageOutImage, ShiftOfWideRowsAndStrayPaddingBits)
{
    const LONG W = 203, H = 3;
    const MonoBitmap src = Pattern(W, H, 7);
    for (LONG dx : {-17, -9, -8, -1, 1, 5, 8, 13, 100}) {
        for (LONG w : {W, W + 9, W - 40}) {
            MonoBitmap img = Pattern(W, H, 7);
            ASSERT_TRUE(ShiftLabelImage(&img, 203, w, H, dx, 0));
            for (LONG y = 0; y < H; ++y)
                for (LONG x = 0; x < img.lStride * 8; ++x) {
                    const LONG sx = x + dx;
                    const bool want = x < w && sx >= 0 && sx < W && src.GetPixel(sx, y);
                    ASSERT_EQ(img.GetPixel(x, y), want) << "shift " << dx << ", width " << w << " at " << x;
                }
        }
    }
    MonoBitmap img = Pattern(W, H, 7);
    for (LONG y = 0; y < H; ++y)
        for (LONG x = W; x < img.lStride * 8; ++x) img.SetPixel(x, y);
    ASSERT_TRUE(ShiftLabelImage(&img, 203, W, H, 0, 0));
    for (LONG y = 0; y < H; ++y)
        for (LONG x = 0; x < img.lStride * 8; ++x)
            ASSERT_EQ(img.GetPixel(x, y), x < W && src.GetPixel(x, y)) << "at " << x << "," << y;
}

TEST(PageOutImage, PositionOffsetsInDots)
{
    // 1 mm at 203 dpi: 7.99 + 0.5 truncated; negative values truncate toward zero.
    EXPECT_EQ(AdjustmentOffsetDots(1000, 10, 203), 8);
    EXPECT_EQ(AdjustmentOffsetDots(1000, -10, 203), -7);
    EXPECT_EQ(AdjustmentOffsetDots(2000, 10, 203), 16);
    EXPECT_EQ(AdjustmentOffsetDots(1000, 0, 203), 0);

    // A positive offset cuts columns at the start.
    MonoBitmap img;
    ASSERT_TRUE(img.Create(16, 1));
    img.SetPixel(10, 0);
    ASSERT_TRUE(OffsetLabelImage(&img, 254, 16, 1, 1000, 1000, 3, 0));  // 0.3 mm: 3 dots
    EXPECT_TRUE(img.GetPixel(7, 0));
    ASSERT_TRUE(OffsetLabelImage(&img, 254, 16, 1, 1000, 1000, -5, 0));  // -5 + 0.5 -> -4
    EXPECT_TRUE(img.GetPixel(11, 0));
}

TEST(PageOutImage, ScaleStretchesToTheNewSize)
{
    MonoBitmap img;
    ASSERT_TRUE(img.Create(812, 10));
    img.SetPixel(811, 9);
    img.SetPixel(0, 0);
    ASSERT_TRUE(ScaleLabelImage(&img, 500, 500));
    EXPECT_EQ(img.lWidth, 406);
    EXPECT_EQ(img.lHeight, 5);
    EXPECT_TRUE(img.GetPixel(0, 0));

    MonoBitmap same = Pattern(20, 3, 5);
    BYTE* before = same.pBits;
    ASSERT_TRUE(ScaleLabelImage(&same, 1000, 1000));
    EXPECT_EQ(same.pBits, before) << "kept as it is";

    MonoBitmap up;
    ASSERT_TRUE(up.Create(3, 2));
    up.SetPixel(2, 1);
    ASSERT_TRUE(ScaleLabelImage(&up, 2000, 1500));
    EXPECT_EQ(up.lWidth, 6);
    EXPECT_EQ(up.lHeight, 3);
    EXPECT_TRUE(up.GetPixel(5, 2));
    EXPECT_TRUE(up.GetPixel(4, 2));
    EXPECT_FALSE(up.GetPixel(3, 2));
}

TEST(PageOutImage, MarginsAreClearedInsideTheImageOnly)
{
    auto allBlack = [](LONG w, LONG h) {
        MonoBitmap m;
        EXPECT_TRUE(m.Create(w, h));
        for (LONG y = 0; y < h; ++y)
            for (LONG x = 0; x < w; ++x) m.SetPixel(x, y);
        return m;
    };
    auto count = [](const MonoBitmap& m) {
        int n = 0;
        for (LONG y = 0; y < m.lHeight; ++y)
            for (LONG x = 0; x < m.lWidth; ++x) n += m.GetPixel(x, y);
        return n;
    };
    struct Case {
        BYTE type;
        float left, right, top, bottom;
        LONG x0, x1, y0, y1;  // kept rectangle
    } cases[] = {
        {0, 0.0f, 0.0f, 2.0f, 2.0f, 0, 100, 0, 50},   // no side margins: kept whole
        {0, 1.0f, 0.5f, 2.0f, 2.0f, 5, 90, 0, 50},    // right margin at the start, left at the end
        {3, 0.0f, 0.0f, 1.0f, 0.3f, 0, 100, 3, 40},   // type 3: bottom rows at the start, top at the end
        {0, -3.0f, 1.0f, 0, 0, 10, 100, 0, 50},       // a negative margin clears nothing on its side
        {0, -3.0f, -2.0f, 0, 0, 0, 100, 0, 50},
        {0, 6.0f, 5.0f, 0, 0, 0, 0, 0, 0},            // nothing left
    };
    for (const Case& c : cases) {
        MonoBitmap img = allBlack(100, 50);
        LabelMediaRecord m{};
        m.byMediaType = c.type;
        m.fMarginLeft = c.left;
        m.fMarginRight = c.right;
        m.fMarginTop = c.top;
        m.fMarginBottom = c.bottom;
        ASSERT_TRUE(ClearLabelMargins(&img, &m, 254));
        EXPECT_EQ(count(img), (c.x1 - c.x0) * (c.y1 - c.y0)) << "left " << c.left << " right " << c.right;
        if (c.x1 > c.x0) {
            EXPECT_TRUE(img.GetPixel(c.x0, c.y0));
            EXPECT_TRUE(img.GetPixel(c.x1 - 1, c.y1 - 1));
        }
    }
}

TEST(PageOutImage, TrimmingCountsBlankRowsFromTheChosenEnd)
{
    MonoBitmap img;
    ASSERT_TRUE(img.Create(40, 10));
    img.SetPixel(3, 0);  // only the first row holds data
    EXPECT_EQ(CountBlankRows(img.pBits, img.lStride, img.lHeight, TRUE), 9);
    EXPECT_EQ(CountBlankRows(img.pBits, img.lStride, img.lHeight, FALSE), 0);
    ASSERT_TRUE(TrimLabelRows(&img, TRUE, 9));
    EXPECT_EQ(img.lHeight, 1);
    EXPECT_TRUE(img.GetPixel(3, 0));

    MonoBitmap top;
    ASSERT_TRUE(top.Create(8, 4));
    top.SetPixel(1, 3);
    ASSERT_TRUE(TrimLabelRows(&top, FALSE, CountBlankRows(top.pBits, top.lStride, 4, FALSE)));
    EXPECT_EQ(top.lHeight, 1);
    EXPECT_TRUE(top.GetPixel(1, 0));
}

TEST(PreparePageImage, BlankPageTrimmedToTheMinimumLength)
{
    GreyPage page(812, 1218, [](LONG, LONG) { return BYTE(0xFF); });
    OEMDEV dev = PlainBlock(101.6f, 152.4f);
    dev.dwDpi = 203;
    dev.fMinLength = 5.0f;
    dev.byTrimTapeAfterData = 1;
    PageImageInput in{&page.bih, page.bits.data(), FALSE};
    MonoBitmap out;
    ASSERT_EQ(PreparePageImage(&in, &dev, &out), PAGE_IMAGE_OK);
    EXPECT_EQ(out.lWidth, 812);
    EXPECT_EQ(out.lHeight, 39);
}

TEST(PreparePageImage, TrimmedAfterTheData)
{
    // One black row at the top of a portrait page, not turned: the blank rows
    // after it are cut from the bottom.
    GreyPage page(80, 60, [](LONG, LONG y) { return BYTE(y == 2 ? 0 : 0xFF); });
    OEMDEV dev = PlainBlock(8.0f, 6.0f);
    dev.byTrimTapeAfterData = 1;
    PageImageInput in{&page.bih, page.bits.data(), FALSE};
    MonoBitmap out;
    ASSERT_EQ(PreparePageImage(&in, &dev, &out), PAGE_IMAGE_OK);
    EXPECT_EQ(out.lHeight, 3);
    EXPECT_TRUE(Printed(out, 0, 2));
    EXPECT_FALSE(Printed(out, 0, 0));

    // Turned by 180 degrees the same data lie at the end: blank rows are cut
    // from the start.
    dev = PlainBlock(8.0f, 6.0f);
    dev.byTrimTapeAfterData = 1;
    dev.by180Rotation = 0;
    ASSERT_EQ(PreparePageImage(&in, &dev, &out), PAGE_IMAGE_OK);
    EXPECT_EQ(out.lHeight, 3);
    EXPECT_TRUE(Printed(out, 79, 0));
}

// Where a page pixel (x, y) lands on the label for each orientation and turn.
struct Orientation {
    bool landscape;
    BYTE by180;
    BYTE mode;
};

void ExpectPlacement(const Orientation& o, LONG W, LONG H)
{
    // A few black dots on white: every halftoning method agrees on pure
    // black and white, so the placement alone decides the result.
    const LONG dots[][2] = {{0, 0}, {W - 1, 0}, {5, H - 1}, {W / 2, H / 3}};
    GreyPage page(W, H, [&](LONG x, LONG y) {
        for (auto& d : dots)
            if (d[0] == x && d[1] == y) return BYTE(0);
        return BYTE(0xFF);
    });
    const LONG LW = o.landscape ? H : W, LH = o.landscape ? W : H;
    OEMDEV dev = PlainBlock(LW / 10.0f, LH / 10.0f);
    dev.by180Rotation = o.by180;
    dev.byAlgorizationMode = o.mode;
    PageImageInput in{&page.bih, page.bits.data(), o.landscape};
    MonoBitmap out;
    ASSERT_EQ(PreparePageImage(&in, &dev, &out), PAGE_IMAGE_OK);
    ASSERT_EQ(out.lWidth, LW);
    ASSERT_EQ(out.lHeight, LH);
    int printed = 0;
    for (LONG y = 0; y < LH; ++y)
        for (LONG x = 0; x < LW; ++x) printed += Printed(out, x, y);
    EXPECT_EQ(printed, 4);
    const bool turn = o.by180 == 0;
    for (auto& d : dots) {
        LONG x = d[0], y = d[1], lx, ly;
        if (!o.landscape) {
            lx = turn ? W - 1 - x : x;
            ly = turn ? H - 1 - y : y;
        } else if (turn) {  // 180 then a quarter turn left: a quarter turn right
            lx = H - 1 - y;
            ly = x;
        } else {  // a quarter turn left
            lx = y;
            ly = W - 1 - x;
        }
        EXPECT_TRUE(Printed(out, lx, ly)) << "dot " << x << "," << y << " landscape " << o.landscape << " turn "
                                         << turn << " mode " << int(o.mode);
    }
}

TEST(PreparePageImage, RotationsPlaceThePage)
{
    for (bool landscape : {false, true})
        for (BYTE by180 : {BYTE(0), BYTE(1)})
            for (BYTE mode : {BYTE(0), BYTE(1), BYTE(2)}) ExpectPlacement({landscape, by180, mode}, 61, 23);
}

TEST(PreparePageImage, WideLandscapePagesAreTurnedBeforeErrorDiffusion)
{
    // Longer side 5000 > 4912: error diffusion runs on the turned page, the
    // other methods turn afterwards; the label comes out the same.
    for (BYTE by180 : {BYTE(0), BYTE(1)})
        for (BYTE mode : {BYTE(2), BYTE(1)}) ExpectPlacement({true, by180, mode}, 5000, 17);
}

TEST(PreparePageImage, RefusesPagesItCannotPrint)
{
    GreyPage page(16, 4, [](LONG, LONG) { return BYTE(0); });
    OEMDEV dev = PlainBlock(1.6f, 0.4f);
    MonoBitmap out;
    PageImageInput in{&page.bih, page.bits.data(), FALSE};

    page.bih.biBitCount = 1;
    EXPECT_EQ(PreparePageImage(&in, &dev, &out), PAGE_IMAGE_NOT_8BIT);
    page.bih.biBitCount = 8;
    page.bih.biSizeImage = 63;  // shorter than 4 rows of 16
    EXPECT_EQ(PreparePageImage(&in, &dev, &out), PAGE_IMAGE_BAD_PAGE);
    page.bih.biSizeImage = 64;
    dev.dwDpi = 0;
    EXPECT_EQ(PreparePageImage(&in, &dev, &out), PAGE_IMAGE_NO_LABEL);
}

TEST(PreparePageImage, FinalImageIsInverted)
{
    GreyPage page(10, 2, [](LONG x, LONG) { return BYTE(x < 5 ? 0 : 255); });
    OEMDEV dev = PlainBlock(1.0f, 0.2f);
    PageImageInput in{&page.bih, page.bits.data(), FALSE};
    MonoBitmap out;
    ASSERT_EQ(PreparePageImage(&in, &dev, &out), PAGE_IMAGE_OK);
    ASSERT_EQ(out.lStride, 4);
    // Five printed dots (0 bits), then white, padding bits 1.
    EXPECT_EQ(out.pBits[0], 0x07);
    EXPECT_EQ(out.pBits[1], 0xFF);
    EXPECT_EQ(out.pBits[3], 0xFF);
}

}  // namespace
