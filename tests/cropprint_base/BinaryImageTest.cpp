/*
 * Unit tests for the engine's image routines: projections, rectangle copy, bilinear and
 * nearest-neighbour resampling, quarter-turn rotation, plain and light-relative thresholds, median
 * filtering and noise detection, light measurement, and connected-component labelling with boxes.
 * Test images sit over vectors sized exactly stride times height, and results are compared with
 * per-pixel reference rules computed inside the tests. Error paths are checked by clearing the
 * engine's global error history before a call and reading its last entry with LastCode afterwards.
 * Allocation failures are forced with EngineAlloc_FailAfter, and every test that sets it passes -1
 * straight after the call under test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/BinaryImage.h"
#include "engine/CropTypes.h"
#include "engine/EngineAlloc.h"

namespace {

// An image over a vector of exactly stride * height bytes, so that any read
// outside it is caught by the address checker.
struct TestImage {
    // Owns the pixels; image.pixels points into this vector, so a test that replaces the vector
    // must point image.pixels at the new data again.
    std::vector<uint8_t> bytes;
    ImageBuffer image{};
    TestImage(int32_t width, int32_t height, int32_t bytesPerPixel = 1, int32_t stride = 0,
              uint8_t fill = 0)
    {
        // Zero asks for packed rows, e.g. width 5 at 3 bytes per pixel gives a stride of 15.
        if (stride == 0)
            stride = width * bytesPerPixel;
        // The fill covers row padding too, so tests can tell whether a routine left the padding
        // alone (still 0xEE) or cleared it.
        bytes.assign(static_cast<size_t>(stride) * height, fill);
        // Positional order here is width, stride, height, bytes per pixel, 8 bits per sample, then
        // the pixel pointer.
        image = ImageBuffer{width, stride, height, bytesPerPixel, 8, bytes.data()};
    }
    uint8_t& at(int32_t x, int32_t y, int32_t k = 0)
    {
        // Byte offset is y * stride + x * bytesPerPixel + k; e.g. (3, 2, 1) in a packed 5-wide,
        // 3-byte image is 2 * 15 + 9 + 1 = 40.
        return bytes[static_cast<size_t>(y) * image.stride + x * image.bytesPerPixel + k];
    }
};

// Binary image from rows of '#' (1) and '.' (0).
TestImage FromPicture(const std::vector<const char*>& rows)
{
    // Width comes from the first row's length, so all rows are expected to be that long.
    TestImage t(static_cast<int32_t>(std::strlen(rows[0])), static_cast<int32_t>(rows.size()));
    for (int32_t y = 0; y < t.image.height; ++y)
        for (int32_t x = 0; x < t.image.width; ++x)
            t.at(x, y) = rows[y][x] == '#' ? 1 : 0;
    return t;
}

// Width and height pair for the size tables of the larger tests.
struct ImageSize {
    int32_t width, height;
};

// Bytes from a fixed seed, the same on every run.
struct RandomBytes {
    // Advanced by every call, so the bytes depend on the starting seed and on how many were drawn
    // before.
    uint32_t seed;
    uint8_t operator()()
    {
        // A linear congruential step; unsigned arithmetic wraps it modulo 2^32.
        seed = seed * 1103515245u + 12345u;
        // Takes bits 16 to 23 of the new state; the cast drops the higher bits.
        return static_cast<uint8_t>(seed >> 16);
    }
};

int32_t LastCode()
{
    // Returns 0 when nothing was recorded; tests clear the history first, so the last entry
    // belongs to the call under test.
    return g_ErrorHistory.count ? g_ErrorHistory.codes[g_ErrorHistory.count - 1] : 0;
}

// --- projections ------------------------------------------------------------

TEST(Projection, CountsDarkPixelsPerColumnAndRow)
{
    // Columns count 1, 1, 1, 2 (the last column has '#' in rows 0 and 2); rows count 2, 2, 1.
    TestImage t = FromPicture({"#..#", ".##.", "...#"});
    Projection cols{}, rows{};
    ASSERT_EQ(ProjectImage(&t.image, &cols, &rows), BI_OK);
    EXPECT_EQ(std::vector<uint32_t>(cols.counts, cols.counts + cols.length),
              (std::vector<uint32_t>{1, 1, 1, 2}));
    EXPECT_EQ(std::vector<uint32_t>(rows.counts, rows.counts + rows.length),
              (std::vector<uint32_t>{2, 2, 1}));
    FreeProjection(&cols);
    FreeProjection(&rows);

    // Fields are x, y, width, height: columns 1 to 3 of rows 1 and 2, i.e. "##." and "..#", giving
    // one dark pixel per column and 2, 1 per row.
    ImageRect rect{1, 1, 3, 2};
    ASSERT_EQ(ProjectImageRect(&t.image, &rect, &cols, &rows), BI_OK);
    EXPECT_EQ(std::vector<uint32_t>(cols.counts, cols.counts + 3), (std::vector<uint32_t>{1, 1, 1}));
    EXPECT_EQ(std::vector<uint32_t>(rows.counts, rows.counts + 2), (std::vector<uint32_t>{2, 1}));
    FreeProjection(&cols);
    FreeProjection(&rows);

    // Columns 2 to 4 run past the 4-pixel width; the whole-rectangle form refuses this instead of
    // clamping and leaves no counts.
    ImageRect outside{2, 0, 3, 1};
    ClearErrorHistory();
    EXPECT_EQ(ProjectImageRect(&t.image, &outside, &cols, &rows), BI_FAILED);
    EXPECT_EQ(cols.counts, nullptr);
}

TEST(Projection, AxisProjectionClampsTheRectangleInPlace)
{
    TestImage t = FromPicture({"#..#", ".##.", "...#"});
    // Clamped to x 0, width 4 and, since only rows 1 and 2 exist below y 1, height 2; the
    // rectangle is written back for the caller.
    ImageRect rect{-2, 1, 10, 10};
    Projection p{};
    ASSERT_EQ(ProjectRectAxis(&t.image, &rect, &p, 0), BI_OK);
    EXPECT_EQ(rect.x, 0);
    EXPECT_EQ(rect.y, 1);
    EXPECT_EQ(rect.width, 4);
    EXPECT_EQ(rect.height, 2);
    // Column counts over rows 1 and 2: column 0 has none, columns 1 to 3 one each.
    EXPECT_EQ(std::vector<uint32_t>(p.counts, p.counts + p.length), (std::vector<uint32_t>{0, 1, 1, 1}));
    FreeProjection(&p);

    // Reuses the rectangle clamped by the previous call.
    ASSERT_EQ(ProjectRectAxis(&t.image, &rect, &p, 1), BI_OK);
    EXPECT_EQ(std::vector<uint32_t>(p.counts, p.counts + p.length), (std::vector<uint32_t>{2, 1}));
    FreeProjection(&p);

    ClearErrorHistory();
    // A null rectangle is refused and logged with its own code.
    EXPECT_EQ(ProjectRectAxis(&t.image, nullptr, &p, 0), BI_FAILED);
    EXPECT_EQ(LastCode(), -50001009);
}

TEST(Projection, AxisProjectionOfWideRowsCountsOnlyDarkPixels)
{
    // Rows wider than a block of sixteen pixels, with a remainder, and
    // values other than 0 and 1 that do not count as dark.
    TestImage t(41, 5);
    // Writes 1 where (7x + 3y) % 5 is 0, 255 where (x + y) % 4 is 0 otherwise, else (x + y) % 2;
    // only the 1s may be counted.
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 41; ++x)
            t.at(x, y) = static_cast<uint8_t>((x * 7 + y * 3) % 5 == 0 ? 1 : (x + y) % 4 == 0 ? 255 : (x + y) % 2);
    for (int axis : {0, 1}) {
        SCOPED_TRACE(axis);
        // Starts at column 3, so the 37 columns do not line up with the image's left edge.
        ImageRect rect{3, 1, 37, 4};
        Projection p{};
        ASSERT_EQ(ProjectRectAxis(&t.image, &rect, &p, axis), BI_OK);
        // Reference sizes: 37 column counts for axis 0, 4 row counts for axis 1, filled from the
        // same rule of value exactly 1.
        std::vector<uint32_t> expected(axis == 0 ? 37 : 4, 0);
        for (int32_t r = 0; r < 4; ++r)
            for (int32_t c = 0; c < 37; ++c)
                if (t.at(3 + c, 1 + r) == 1)
                    ++expected[axis == 0 ? c : r];
        EXPECT_EQ(std::vector<uint32_t>(p.counts, p.counts + p.length), expected);
        FreeProjection(&p);
    }
}

TEST(Projection, AllocationFailuresReleaseWhatWasMade)
{
    TestImage t = FromPicture({"#.", ".#"});
    ImageRect rect{0, 0, 2, 2};
    // The counts passed to EngineAlloc_FailAfter pick the failing allocation: the first or second
    // for the two-array forms, the first for the axis form, which reports BI_NO_MEMORY instead of
    // BI_FAILED.
    struct Case {
        int failAt;
        int call;  // 0 whole image, 1 rectangle, 2 axis
        int expected;
        int32_t code;
    } cases[] = {
        {1, 0, BI_FAILED, -10001001}, {2, 0, BI_FAILED, -10001003},
        {1, 1, BI_FAILED, -10001005}, {2, 1, BI_FAILED, -10001007},
        {1, 2, BI_NO_MEMORY, -10001011},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Projection cols{}, rows{};
        ClearErrorHistory();
        EngineAlloc_FailAfter(c.failAt);
        int rc = c.call == 0   ? ProjectImage(&t.image, &cols, &rows)
                 : c.call == 1 ? ProjectImageRect(&t.image, &rect, &cols, &rows)
                               : ProjectRectAxis(&t.image, &rect, &cols, 0);
        // Restored before any check so no later allocation, in this loop or later tests, is
        // refused.
        EngineAlloc_FailAfter(-1);
        EXPECT_EQ(rc, c.expected);
        EXPECT_EQ(LastCode(), c.code);
        // Both arrays must be left null, including the one that was made before the failure.
        EXPECT_EQ(cols.counts, nullptr);
        EXPECT_EQ(rows.counts, nullptr);
    }
}

// --- rectangle copy -----------------------------------------------------------

TEST(CopyImageRect, CopiesInsideAndRefusesRectanglesOutsideEitherImage)
{
    // Bytes are numbered 0 to 59, so every copied byte is distinguishable.
    TestImage src(5, 4, 3);
    for (size_t i = 0; i < src.bytes.size(); ++i)
        src.bytes[i] = static_cast<uint8_t>(i);
    // Destination 2x2 at 3 bytes per pixel with stride 8 leaves 2 padding bytes per row.
    TestImage dst(2, 2, 3, 8, 0xEE);
    // Bottom-right 2x2 of the 5x4 source, ending exactly on both source edges.
    ImageRect ok{3, 2, 2, 2};
    ASSERT_EQ(CopyImageRect(&src.image, &dst.image, &ok), BI_OK);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(dst.at(x, y, k), src.at(3 + x, 2 + y, k));
    // Byte 6 is row 0's first padding byte, just after 2 pixels of 3 bytes.
    EXPECT_EQ(dst.bytes[6], 0xEE);  // padding untouched

    const ImageRect refused[] = {
        {4, 2, 2, 2},   // leaves the source at the right
        {3, 3, 2, 2},   // leaves the source at the bottom
        {-1, 0, 2, 2},  // negative corner
        {0, 0, 0, 2},   // empty width
        {0, 0, 2, -1},  // negative height
        {0, 0, 3, 2},   // wider than the destination
        {0, 0, 2, 3},   // higher than the destination
    };
    for (const ImageRect& r : refused) {
        SCOPED_TRACE(testing::Message() << r.x << "," << r.y << " " << r.width << "x" << r.height);
        EXPECT_EQ(CopyImageRect(&src.image, &dst.image, &r), BI_FAILED);
    }
}

// --- resampling ---------------------------------------------------------------

TEST(ResampleBilinear, HalvingOddSizeTakesEverySecondPixelExactly)
{
    // Source stride 104 and destination stride 52 both pad their rows; 100 source steps over 50
    // destination steps make the spacing exactly 2.
    TestImage src(101, 101, 1, 104);
    for (int y = 0; y < 101; ++y)
        for (int x = 0; x < 101; ++x)
            src.at(x, y) = static_cast<uint8_t>((x * 7 + y * 13) % 256);
    TestImage dst(51, 51, 1, 52, 0xEE);
    ASSERT_EQ(ResampleBilinear(&src.image, &dst.image), BI_OK);
    for (int y = 0; y < 51; ++y)
        for (int x = 0; x < 51; ++x)
            ASSERT_EQ(dst.at(x, y), src.at(2 * x, 2 * y)) << x << "," << y;
    EXPECT_EQ(dst.at(50, 50), src.at(100, 100));
    // Byte 51 is row 0's padding, filled with 0xEE and expected zeroed.
    EXPECT_EQ(dst.bytes[51], 0);  // destination cleared, padding included
}

// The binary form must give exactly what the grey resampling of the 0/255
// image, thresholded above 128, gives: enlargements by non-integer and
// integer factors (three times, as symbols are enlarged, and about twice,
// where the weights come near the threshold), reductions, sparse and dense
// patterns of single pixels, of square modules (dark columns beside light
// ones) and of stripes (dark rows above light ones across the whole
// width), padded rows.
TEST(ResampleBilinear, BinaryFormMatchesGreyResamplingThresholded)
{
    // Fields are source width, height and stride, then destination width and height; a stride
    // above the width means padded rows.
    struct Size {
        int32_t srcW, srcH, stride, dstW, dstH;
    } sizes[] = {{37, 29, 37, 74, 58}, {40, 33, 44, 97, 61}, {2, 2, 2, 5, 3},    {53, 47, 56, 20, 31},
                 {17, 90, 17, 17, 2},  {33, 25, 36, 97, 73}, {33, 25, 33, 99, 75}, {31, 30, 31, 61, 59}};
    struct Pattern {
        int32_t module;     // pixels a side
        uint32_t density;   // per cent dark
        bool bStripes;      // modules as wide as the image
    } patterns[] = {{1, 5, false}, {1, 50, false}, {1, 95, false}, {3, 5, false},
                    {3, 50, false}, {3, 95, false}, {3, 50, true}};
    uint32_t seed = 12345;
    for (const Size& z : sizes) {
        for (const auto& [module, density, bStripes] : patterns) {
            SCOPED_TRACE(testing::Message() << z.srcW << "x" << z.srcH << " to " << z.dstW << "x" << z.dstH
                                            << ", " << density << "% dark, modules of " << module
                                            << (bStripes ? " in stripes" : ""));
            // The binary source's padding is filled with 7, a value that is neither 0 nor 1.
            TestImage bin(z.srcW, z.srcH, 1, z.stride, 7);
            TestImage grey(z.srcW, z.srcH);
            std::vector<bool> modules;
            // The grid has srcW / module + 1 entries per row, so a partial module at the right or
            // bottom still gets its own value; e.g. width 37 with module 3 gives 13.
            for (int32_t i = 0; i < (z.srcW / module + 1) * (z.srcH / module + 1); ++i) {
                seed = seed * 1103515245u + 12345u;
                // Dark when the random percentage is below the density, so 5 gives sparse and 95
                // dense patterns.
                modules.push_back((seed >> 16) % 100 < density);
            }
            for (int32_t y = 0; y < z.srcH; ++y)
                for (int32_t x = 0; x < z.srcW; ++x) {
                    // Stripes read only the first entry of each module row, so a whole band of
                    // rows shares one value.
                    const bool dark = modules[(y / module) * (z.srcW / module + 1) + (bStripes ? 0 : x / module)];
                    bin.at(x, y) = dark ? 1 : 0;
                    grey.at(x, y) = dark ? 255 : 0;
                }
            TestImage want(z.dstW, z.dstH);
            ASSERT_EQ(ResampleBilinear(&grey.image, &want.image), BI_OK);
            // Reference: grey result above 128 becomes 1, anything else 0.
            for (uint8_t& v : want.bytes)
                v = v > 128 ? 1 : 0;
            // Filled with 0xEE so any byte the binary form fails to write shows up in the
            // comparison.
            TestImage got(z.dstW, z.dstH, 1, 0, 0xEE);
            ASSERT_EQ(ResampleBinaryBilinear(&bin.image, &got.image), BI_OK);
            EXPECT_EQ(got.bytes, want.bytes);
        }
    }
}

// Expectations treat a single source row or column as replicated, and a reduction to one row,
// column or pixel as taking the last source row, column or the bottom-right pixel.
TEST(ResampleBilinear, OneRowOrOneColumnStaysInsideAndDividesByNothing)
{
    struct Case {
        const char* name;
        int32_t srcW, srcH, dstW, dstH;
        std::vector<uint8_t> source;
        std::vector<uint8_t> expected;  // packed rows
    } cases[] = {
        {"row widened", 3, 1, 5, 2, {0, 100, 200}, {0, 50, 100, 150, 200, 0, 50, 100, 150, 200}},
        {"column heightened", 1, 3, 2, 5, {0, 100, 200},
         {0, 0, 50, 50, 100, 100, 150, 150, 200, 200}},
        {"to one pixel", 3, 2, 1, 1, {1, 2, 3, 4, 5, 6}, {6}},
        {"to one row", 3, 2, 3, 1, {1, 2, 3, 40, 50, 60}, {40, 50, 60}},
        {"to one column", 2, 3, 1, 3, {1, 10, 2, 20, 3, 30}, {10, 20, 30}},
        {"one pixel source", 1, 1, 3, 2, {9}, {9, 9, 9, 9, 9, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestImage src(c.srcW, c.srcH);
        // Replacing the vector moves the data, so the next line points the image at it again.
        src.bytes = c.source;
        src.image.pixels = src.bytes.data();
        TestImage dst(c.dstW, c.dstH);
        ASSERT_EQ(ResampleBilinear(&src.image, &dst.image), BI_OK);
        EXPECT_EQ(dst.bytes, c.expected);
    }

    TestImage src(3, 3);
    // A 0x0 image with a non-null pixel pointer is refused as destination and as source.
    TestImage empty(0, 0);
    std::vector<uint8_t> one(4);
    empty.image.pixels = one.data();
    EXPECT_EQ(ResampleBilinear(&src.image, &empty.image), BI_FAILED);
    EXPECT_EQ(ResampleBilinear(&empty.image, &src.image), BI_FAILED);
}

// --- nearest-neighbour shrinking ------------------------------------------------

TEST(ScaleDownNearest, PicksSourcePixelsByTruncatedSteps)
{
    // Source stride 16 leaves one padding byte per row; the destination's stride 12 leaves three.
    TestImage src(5, 5, 3, 16);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            for (int k = 0; k < 3; ++k)
                src.at(x, y, k) = static_cast<uint8_t>(y * 50 + x * 10 + k);
    TestImage dst(3, 2, 3, 12, 0xEE);
    ASSERT_EQ(ScaleDownNearest(&src.image, &dst.image), BI_OK);
    // Expected picks agree with truncated steps of (5 - 1) / (3 - 1) = 2 across and (5 - 1) / (2 -
    // 1) = 4 down.
    const int sx[] = {0, 2, 4}, sy[] = {0, 4};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(dst.at(x, y, k), src.at(sx[x], sy[y], k));
    // Byte 9 is row 0's first padding byte after 3 pixels of 3 bytes; it must be zeroed.
    EXPECT_EQ(dst.bytes[9], 0);  // padding cleared

    // A 1x1 destination takes the source's top-left pixel.
    TestImage column(1, 1, 3);
    ASSERT_EQ(ScaleDownNearest(&src.image, &column.image), BI_OK);
    EXPECT_EQ(column.at(0, 0, 2), src.at(0, 0, 2));
}

TEST(ScaleDownNearest, RefusesWhatItCannotShrink)
{
    TestImage src(5, 5);
    // Destinations as wide or as high as the source, or of another pixel size, are refused; the
    // last two rows force the first and second allocation to fail.
    struct Case {
        int32_t w, h, bpp;
        int expected;
        int32_t code;
        int failAt;
    } cases[] = {
        {5, 3, 1, BI_FAILED, -50002023, 0},  // as wide as the source
        {3, 5, 1, BI_FAILED, -50002021, 0},  // as high as the source
        {3, 3, 3, BI_FAILED, -50002019, 0},  // other pixel size
        {3, 3, 1, BI_NO_MEMORY, -10002025, 1},
        {3, 3, 1, BI_NO_MEMORY, -10002027, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        TestImage dst(c.w, c.h, c.bpp);
        ClearErrorHistory();
        EngineAlloc_FailAfter(c.failAt);
        EXPECT_EQ(ScaleDownNearest(&src.image, &dst.image), c.expected);
        EngineAlloc_FailAfter(-1);
        EXPECT_EQ(LastCode(), c.code);
    }
    // Sizes that could shrink are still refused when pixels are 2 bytes wide.
    TestImage twoBytes(6, 6, 2), small(3, 3, 2);
    EXPECT_EQ(ScaleDownNearest(&twoBytes.image, &small.image), BI_FAILED);
    EXPECT_EQ(LastCode(), -40002029);
}

// --- rotation -------------------------------------------------------------------

TEST(Rotation, QuarterTurnsOfAPaddedThreeByTwoImage)
{
    // a b c
    // d e f      rows padded to 4 bytes with a value that must not appear
    TestImage src(3, 2, 1, 4, 0xEE);
    // Letters are written into the padded source, leaving the 0xEE padding byte in each row.
    const uint8_t abc[] = {'a', 'b', 'c', 'd', 'e', 'f'};
    for (int i = 0; i < 6; ++i)
        src.at(i % 3, i / 3) = abc[i];
    struct Case {
        int angle;
        int32_t width, height;
        const char* rows;  // packed rows of the turned picture
    } cases[] = {
        {0, 3, 2, "abcdef"},
        {90, 2, 3, "cfbead"},   // counter-clockwise: top-right becomes top-left
        {180, 3, 2, "fedcba"},
        {270, 2, 3, "daebfc"},  // clockwise
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        ImageBuffer turned{};
        ASSERT_EQ(RotateImage(&src.image, &turned, c.angle), BI_OK);
        EXPECT_EQ(turned.width, c.width);
        EXPECT_EQ(turned.height, c.height);
        // The turned image's stride is rounded up to 4 bytes, so widths 2 and 3 both give 4.
        EXPECT_EQ(turned.stride, 4);
        EXPECT_EQ(turned.bytesPerPixel, 1);
        EXPECT_EQ(turned.bitsPerSample, 8);
        std::string got;
        for (int y = 0; y < turned.height; ++y) {
            got.append(reinterpret_cast<char*>(turned.pixels) + y * turned.stride, c.width);
            // Padding of the allocated result must be zero, not copied from the source's 0xEE.
            for (int x = c.width; x < turned.stride; ++x)
                EXPECT_EQ(turned.pixels[y * turned.stride + x], 0);
        }
        EXPECT_EQ(got, c.rows);
        // RotateImage allocated the result, so the test releases it with the engine's allocator.
        EngineFree(turned.pixels);

        // The packed form reads and writes rows without padding.
        TestImage packedSrc(3, 2);
        std::memcpy(packedSrc.bytes.data(), abc, 6);
        std::vector<uint8_t> out(6, 0xEE);
        // Only the pixel pointer is supplied; RotateImagePacked fills in the size, and stride is
        // checked to equal the width.
        ImageBuffer packed{0, 0, 0, 0, 0, out.data()};
        ASSERT_EQ(RotateImagePacked(&packedSrc.image, &packed, c.angle), BI_OK);
        EXPECT_EQ(packed.width, c.width);
        EXPECT_EQ(packed.stride, c.width);
        EXPECT_EQ(std::string(out.begin(), out.end()), c.rows);
    }
}

// Every pixel of a turned image against the per-pixel rule, on sizes that
// are thin, odd or not a whole number of tiles, for each pixel size, with
// padded source rows for RotateImage and packed rows for RotateImagePacked.
TEST(Rotation, MatchesThePerPixelRuleOnOddSizes)
{
    const ImageSize sizes[] = {{1, 1},    {1, 70},    {70, 1},  {33, 65},   {64, 64},
                               {65, 129}, {130, 3},   {200, 67}, {83, 113}, {113, 83}};
    RandomBytes next{12345};
    for (const auto& size : sizes) {
        for (int32_t bpp : {1, 2, 3, 4}) {
            const int32_t W = size.width, H = size.height;
            // Five extra bytes keep source rows off any 4-byte boundary.
            const int32_t paddedStride = W * bpp + 5;
            TestImage padded(W, H, bpp, paddedStride, 0xEE);
            TestImage packedSrc(W, H, bpp);
            for (int32_t y = 0; y < H; ++y)
                for (int32_t x = 0; x < W; ++x)
                    for (int32_t k = 0; k < bpp; ++k)
                        padded.at(x, y, k) = packedSrc.at(x, y, k) = next();
            for (int angle : {0, 90, 180, 270}) {
                SCOPED_TRACE(testing::Message() << W << "x" << H << " bpp " << bpp << " angle " << angle);
                const bool quarter = angle == 90 || angle == 270;
                const int32_t outW = quarter ? H : W, outH = quarter ? W : H;
                // Where source pixel (x, y) lands.
                auto place = [&](int32_t x, int32_t y, int32_t* dx, int32_t* dy) {
                    switch (angle) {
                    case 90: *dx = y; *dy = W - 1 - x; break;
                    case 180: *dx = W - 1 - x; *dy = H - 1 - y; break;
                    case 270: *dx = H - 1 - y; *dy = x; break;
                    default: *dx = x; *dy = y; break;
                    }
                };

                ImageBuffer turned{};
                ASSERT_EQ(RotateImage(&padded.image, &turned, angle), BI_OK);
                // Rounds the row bytes up to a multiple of 4, e.g. 65 one-byte pixels give 68 and
                // 3 three-byte pixels give 12.
                const int32_t stride = (outW * bpp + 3) & ~3;
                ASSERT_EQ(turned.width, outW);
                ASSERT_EQ(turned.height, outH);
                ASSERT_EQ(turned.stride, stride);
                // Both references start at zero, so padding and unwritten bytes are expected to be
                // zero.
                std::vector<uint8_t> expected(static_cast<size_t>(stride) * outH, 0);
                std::vector<uint8_t> expectedPacked(static_cast<size_t>(outW) * outH * bpp, 0);
                for (int32_t y = 0; y < H; ++y)
                    for (int32_t x = 0; x < W; ++x) {
                        int32_t dx, dy;
                        place(x, y, &dx, &dy);
                        for (int32_t k = 0; k < bpp; ++k) {
                            expected[static_cast<size_t>(dy) * stride + dx * bpp + k] = padded.at(x, y, k);
                            expectedPacked[(static_cast<size_t>(dy) * outW + dx) * bpp + k] =
                                padded.at(x, y, k);
                        }
                    }
                EXPECT_EQ(std::vector<uint8_t>(turned.pixels, turned.pixels + expected.size()), expected);
                EngineFree(turned.pixels);

                std::vector<uint8_t> out(expectedPacked.size(), 0xEE);
                ImageBuffer packed{0, 0, 0, 0, 0, out.data()};
                ASSERT_EQ(RotateImagePacked(&packedSrc.image, &packed, angle), BI_OK);
                EXPECT_EQ(packed.stride, outW * bpp);
                EXPECT_EQ(out, expectedPacked);
            }
        }
    }
}

TEST(Rotation, RefusalsLeaveNothingAllocated)
{
    TestImage src(3, 2);
    ImageBuffer turned{};
    ClearErrorHistory();
    // Only quarter turns are accepted; 45 is refused.
    EXPECT_EQ(RotateImage(&src.image, &turned, 45), BI_FAILED);
    EXPECT_EQ(LastCode(), -50002039);
    EngineAlloc_FailAfter(1);
    // With the first allocation failing, the result pointer must stay null.
    EXPECT_EQ(RotateImage(&src.image, &turned, 90), BI_FAILED);
    EngineAlloc_FailAfter(-1);
    EXPECT_EQ(LastCode(), -10002037);
    EXPECT_EQ(turned.pixels, nullptr);
    // One bit per sample is refused; it is set back to 8 before the packed check.
    src.image.bitsPerSample = 1;
    EXPECT_EQ(RotateImage(&src.image, &turned, 90), BI_FAILED);
    EXPECT_EQ(LastCode(), -40002035);
    std::vector<uint8_t> out(6);
    ImageBuffer packed{0, 0, 0, 0, 0, out.data()};
    src.image.bitsPerSample = 8;
    // Negative angles are refused by the packed form.
    EXPECT_EQ(RotateImagePacked(&src.image, &packed, -90), BI_FAILED);
    EXPECT_EQ(LastCode(), -50002033);
}

// --- threshold ------------------------------------------------------------------

TEST(Threshold, BelowTheThresholdIsDarkWithWeightedColour)
{
    struct Case {
        int32_t bpp;
        uint8_t b0, b1, b2;
        int threshold;
        uint8_t expected;
    } cases[] = {
        {1, 127, 0, 0, 128, 1}, {1, 128, 0, 0, 128, 0}, {1, 0, 0, 0, 0, 0}, {1, 255, 0, 0, 256, 1},
        // colour: (77 b0 + 150 b1 + 29 b2) >> 8
        {3, 255, 0, 0, 76, 0}, {3, 255, 0, 0, 77, 1},    // 76
        {3, 0, 255, 0, 149, 0}, {3, 0, 255, 0, 150, 1},  // 149
        {3, 0, 0, 255, 28, 0}, {3, 0, 0, 255, 29, 1},    // 28
        {3, 255, 255, 255, 255, 0}, {3, 255, 255, 255, 256, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.b0) << "," << int(c.b1) << "," << int(c.b2) << " t "
                                        << c.threshold);
        // Two pixels at stride 8 hold one sample per channel.
        TestImage src(2, 1, c.bpp, 8);
        const uint8_t sample[3] = {c.b0, c.b1, c.b2};
        for (int x = 0; x < 2; ++x)
            for (int k = 0; k < c.bpp; ++k)
                src.at(x, 0, k) = sample[k];
        // Destination stride 4 gives two padding bytes, expected zeroed in the result.
        TestImage dst(2, 1, 1, 4, 0xEE);
        ASSERT_EQ(ThresholdImage(&src.image, &dst.image, c.threshold), BI_OK);
        EXPECT_EQ(dst.bytes, (std::vector<uint8_t>{c.expected, c.expected, 0, 0}));
    }

    // Rows long enough for the 32- and 16-byte loops, every grey level against
    // thresholds at the ends and the middle.
    TestImage grey(256 + 23, 2, 1);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < grey.image.width; ++x)
            grey.at(x, y, 0) = static_cast<uint8_t>(y == 0 ? x : 255 - x % 256);
    for (int threshold : {1, 2, 127, 128, 194, 254, 255}) {
        SCOPED_TRACE(threshold);
        // Three bytes of padding after each output row.
        TestImage out(grey.image.width, 2, 1, grey.image.width + 3, 0xEE);
        ASSERT_EQ(ThresholdImage(&grey.image, &out.image, threshold), BI_OK);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < grey.image.width; ++x)
                ASSERT_EQ(out.at(x, y, 0), grey.at(x, y, 0) < threshold ? 1 : 0) << x << "," << y;
    }

    // Two-byte pixels are refused with a code; a destination wider than its source is refused too.
    TestImage twoBytes(2, 1, 2), dst(2, 1);
    ClearErrorHistory();
    EXPECT_EQ(ThresholdImage(&twoBytes.image, &dst.image, 128), BI_FAILED);
    EXPECT_EQ(LastCode(), -40003001);
    TestImage wide(3, 1);
    EXPECT_EQ(ThresholdImage(&dst.image, &wide.image, 128), BI_FAILED);  // larger than the source
}

TEST(ThresholdImageByLight, PartsInkFromPaperUnderFallingLightAndSparesEvenPages)
{
    // Paper lit from 255 on the left down to 64 on the right, with a dark
    // bar (a third of the paper's level) every 16 columns, and a bar of 100
    // on the lit side: darker than the dim paper, lighter than half of the
    // lit paper around it.
    const int32_t W = 256, H = 40;
    TestImage page(W, H);
    // Falls from 255 at x 0 to 64 at x 255.
    const auto paper = [](int32_t x) { return 255 - 191 * x / (W - 1); };
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            page.at(x, y) = static_cast<uint8_t>(x % 16 < 4 ? paper(x) / 3 : paper(x));
    LightMap map;
    bool bUneven = false;
    ASSERT_EQ(MeasureLight(&page.image, &map, &bUneven), BI_OK);
    EXPECT_TRUE(bUneven);
    TestImage out(W, H);
    // At 55 per cent, as the reference rule further down states: at the left edge a bar of 85
    // gives 8500 < 255 * 55 = 14025, so dark, while the paper stays light.
    ASSERT_EQ(ThresholdImageByLight(&page.image, &map, &out.image, 55), BI_OK);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            ASSERT_EQ(out.at(x, y), x % 16 < 4 ? 1 : 0) << x << "," << y;
    FreeLightMap(&map);

    // An evenly lit page, even one with wide dark bars, asks for no pass
    // against the light.
    TestImage even(W, H, 1, 0, 230);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 100; x < 160; ++x)
            even.at(x, y) = 0;
    ASSERT_EQ(MeasureLight(&even.image, &map, &bUneven), BI_OK);
    EXPECT_FALSE(bUneven);
    FreeLightMap(&map);
    TestImage colour(4, 4, 3);
    // Three-byte pixels are refused.
    EXPECT_EQ(MeasureLight(&colour.image, &map, &bUneven), BI_FAILED);
}

TEST(MedianFilter3, TellsSaltAndPepperAndSmoothsItAway)
{
    // Stripes of 4 columns with one lone pixel in 100 turned over.
    const int32_t W = 200, H = 40;
    TestImage page(W, H);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            page.at(x, y) = x % 8 < 4 ? 0 : 255;
    EXPECT_FALSE(HasImpulseNoise(&page.image));
    // Only clean's bytes are read later; stride equals W here, so y * W + x indexes them.
    const TestImage clean = page;
    // Rows 3 apart and columns 11 apart put at most one flipped pixel in any 3x3 window, so the
    // median can restore it.
    for (int32_t y = 1; y < H - 1; y += 3)
        for (int32_t x = 1 + y % 7; x < W - 1; x += 11)
            page.at(x, y) = static_cast<uint8_t>(255 - page.at(x, y));
    EXPECT_TRUE(HasImpulseNoise(&page.image));
    TestImage out(W, H);
    ASSERT_EQ(MedianFilter3(&page.image, &out.image), BI_OK);
    for (int32_t y = 1; y < H - 1; ++y)
        for (int32_t x = 1; x < W - 1; ++x)
            ASSERT_EQ(out.at(x, y), clean.bytes[static_cast<size_t>(y) * W + x]) << x << "," << y;
}

// A lone pixel counts when it stands out from all four neighbours by more
// than 128, brighter or darker, wherever it lies along the row: one in a
// sampled row of 38 is noise enough.
TEST(MedianFilter3, LonePixelMustStandOutByMoreThan128)
{
    struct Case {
        uint8_t background, pixel;
        bool bNoise;
    };
    // Differences of 129 count and 128 do not, in both directions: 0 to 129, 255 to 126, 100 to
    // 229, 200 to 71.
    const Case cases[] = {{0, 129, true}, {0, 128, false}, {255, 126, true}, {255, 127, false},
                          {100, 228, false}, {100, 229, true}, {200, 71, true}, {200, 72, false}};
    for (const Case& c : cases)
        for (int32_t x : {1, 2, 15, 16, 17, 18, 32, 33, 37, 38}) {
            SCOPED_TRACE(testing::Message() << int(c.background) << "/" << int(c.pixel) << " at " << x);
            TestImage page(40, 3, 1, 41, c.background);
            page.at(x, 1) = c.pixel;
            EXPECT_EQ(HasImpulseNoise(&page.image), c.bNoise);
        }
}

// The paper white of each tile is the brightest pixel of its even rows,
// then the brightest of the tiles around it, on pages whose brightest pixel
// moves round every position of a tile and whose last tiles are partial.
TEST(MeasureLight, WhiteIsTheBrightestOfTheEvenRowsAroundEachTile)
{
    const ImageSize sizes[] = {{31, 5}, {32, 32}, {33, 40}, {70, 97}, {130, 66}};
    RandomBytes next{4242};
    for (const auto& size : sizes) {
        const int32_t W = size.width, H = size.height;
        SCOPED_TRACE(testing::Message() << W << "x" << H);
        TestImage page(W, H, 1, W + 3, 0xFF);
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                page.at(x, y) = static_cast<uint8_t>(next() % 100);
        // Tile counts are rounded up, so a partial last tile still has an entry.
        const int32_t cols = (W + kLightTile - 1) / kLightTile, rows = (H + kLightTile - 1) / kLightTile;
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < cols; ++c) {
                // A bright pixel at a column of the tile that differs from
                // tile to tile, on an odd row (not measured) and an even one.
                const int32_t k = (r * cols + c) * 7 % kLightTile;
                const int32_t x = std::min(W - 1, c * kLightTile + k);
                const int32_t y = std::min(H - 1, r * kLightTile + 2 * (k % 16));
                // The odd row gets 250, which must not reach the map since odd rows are not
                // measured; the even row gets 100 plus 3 times the tile's index.
                page.at(x, (y | 1) < H ? (y | 1) : y) = 250;
                page.at(x, y & ~1) = static_cast<uint8_t>(100 + 3 * (r * cols + c));
            }
        std::vector<uint8_t> tiles(static_cast<size_t>(cols) * rows, 0);
        // Reference, step one: per-tile maximum over even rows only.
        for (int32_t y = 0; y < H; y += 2)
            for (int32_t x = 0; x < W; ++x) {
                uint8_t& t = tiles[static_cast<size_t>(y / kLightTile) * cols + x / kLightTile];
                t = std::max(t, page.at(x, y));
            }
        LightMap map;
        bool bUneven = false;
        ASSERT_EQ(MeasureLight(&page.image, &map, &bUneven), BI_OK);
        ASSERT_EQ(map.columns, cols);
        ASSERT_EQ(map.rows, rows);
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < cols; ++c) {
                uint8_t expected = 0;
                // Step two: maximum over the 3x3 tiles around, clipped at the map's edges.
                for (int32_t rr = std::max(0, r - 1); rr <= std::min(rows - 1, r + 1); ++rr)
                    for (int32_t cc = std::max(0, c - 1); cc <= std::min(cols - 1, c + 1); ++cc)
                        expected = std::max(expected, tiles[static_cast<size_t>(rr) * cols + cc]);
                EXPECT_EQ(map.white[static_cast<size_t>(r) * cols + c], expected) << r << "," << c;
            }
        FreeLightMap(&map);
    }
}

// The light threshold and the median against their per-pixel rules, on
// grey images of odd sizes with padded rows, noisy light and stretches of
// columns longer than the filters work in at a time.
TEST(LightAndMedian, MatchThePerPixelRuleOnOddSizes)
{
    const ImageSize sizes[] = {{3, 3}, {15, 4}, {16, 17}, {17, 48}, {49, 33}, {257, 5}, {258, 40}, {300, 70}};
    RandomBytes next{777};
    for (const auto& size : sizes) {
        const int32_t W = size.width, H = size.height;
        SCOPED_TRACE(testing::Message() << W << "x" << H);
        TestImage page(W, H, 1, W + 3, 0xEE);
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                page.at(x, y) = next() % 4 == 0 ? next() : static_cast<uint8_t>(60 + (x * 3 + y) % 190);

        LightMap map;
        bool bUneven = false;
        ASSERT_EQ(MeasureLight(&page.image, &map, &bUneven), BI_OK);
        TestImage lit(W, H, 1, W + 2, 0xEE);
        ASSERT_EQ(ThresholdImageByLight(&page.image, &map, &lit.image, 55), BI_OK);
        const auto white = [&](int32_t r, int32_t c) {
            // Edge tiles repeat outside the map.
            r = std::clamp(r, 0, map.rows - 1);
            c = std::clamp(c, 0, map.columns - 1);
            return static_cast<double>(map.white[static_cast<size_t>(r) * map.columns + c]);
        };
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                // Tile centres sit at whole positions; pixels before the first centre get index
                // -1, which the clamping turns into the first tile on both sides.
                const double fy = (y + 0.5) / kLightTile - 0.5, fx = (x + 0.5) / kLightTile - 0.5;
                const int32_t r0 = fy < 0 ? -1 : static_cast<int32_t>(fy);
                const int32_t c0 = fx < 0 ? -1 : static_cast<int32_t>(fx);
                const double wy = fy - r0, wx = fx - c0;
                const double w = (1 - wy) * ((1 - wx) * white(r0, c0) + wx * white(r0, c0 + 1)) +
                                 wy * ((1 - wx) * white(r0 + 1, c0) + wx * white(r0 + 1, c0 + 1));
                // Dark when the pixel is below 55 per cent of the interpolated white; e.g. with
                // white 200, pixels up to 109 are dark.
                ASSERT_EQ(lit.at(x, y), page.at(x, y) * 100.0 < w * 55 ? 1 : 0) << x << "," << y;
            }
        FreeLightMap(&map);

        TestImage smooth(W, H, 1, W + 1, 0xEE);
        ASSERT_EQ(MedianFilter3(&page.image, &smooth.image), BI_OK);
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                uint8_t expected = page.at(x, y);
                // Border pixels are expected unchanged; inner ones take the fifth of their nine
                // sorted neighbourhood values.
                if (x > 0 && y > 0 && x + 1 < W && y + 1 < H) {
                    std::vector<uint8_t> nine;
                    for (int32_t dy = -1; dy <= 1; ++dy)
                        for (int32_t dx = -1; dx <= 1; ++dx)
                            nine.push_back(page.at(x + dx, y + dy));
                    std::sort(nine.begin(), nine.end());
                    expected = nine[4];
                }
                ASSERT_EQ(smooth.at(x, y), expected) << x << "," << y;
            }
        // Row padding is left as it was.
        ASSERT_EQ(smooth.bytes[static_cast<size_t>(W)], 0xEE);
    }
}

// --- connected components -------------------------------------------------------

struct Labelled {
    std::vector<uint32_t> labels;
    // Includes label 0, the light pixels.
    uint32_t count = 0;
};

Labelled Label(TestImage& t)
{
    Labelled out;
    // 0xDEAD marks any entry the labelling fails to write.
    out.labels.assign(static_cast<size_t>(t.image.width) * t.image.height, 0xDEAD);
    LabelMap map{0, 0, 0, 0, out.labels.data()};
    EXPECT_EQ(LabelConnectedComponents(&t.image, &map, &out.count), BI_OK);
    EXPECT_EQ(map.width, static_cast<uint32_t>(t.image.width));
    // Labels are 32 bits.
    EXPECT_EQ(map.bitsPerLabel, 32u);
    return out;
}

TEST(Components, EightConnectedAndNumberedInRasterOrder)
{
    struct Case {
        const char* name;
        std::vector<const char*> picture;
        uint32_t count;             // labels including 0
        std::vector<uint32_t> row;  // expected labels of the picture, packed
    } cases[] = {
        {"diagonal contact", {"#.", ".#"}, 2, {1, 0, 0, 1}},
        {"anti-diagonal contact", {".#", "#."}, 2, {0, 1, 1, 0}},
        {"checkerboard", {"#.#.", ".#.#", "#.#.", ".#.#"}, 2,
         {1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1}},
        // Arms of a V start as labels 1 and 3 and merge below a separate
        // component; the final numbers follow the first pixels.
        {"merge below", {"#.#.#", "#...#", ".###."}, 3, {1, 0, 2, 0, 1, 1, 0, 0, 0, 1, 0, 1, 1, 1, 0}},
        {"border components", {"#..#", "....", "#..#"}, 5, {1, 0, 0, 2, 0, 0, 0, 0, 3, 0, 0, 4}},
        {"all light", {"...", "..."}, 1, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestImage t = FromPicture(c.picture);
        Labelled l = Label(t);
        EXPECT_EQ(l.count, c.count);
        EXPECT_EQ(l.labels, c.row);
    }
}

TEST(Components, DifferentDarkValuesAreDifferentComponents)
{
    // Every pixel differs from all its neighbours: more provisional labels
    // than a binary image can need.
    TestImage t(9, 9, 1, 12);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            t.at(x, y) = static_cast<uint8_t>(1 + x % 2 + 2 * (y % 2));
    Labelled l = Label(t);
    EXPECT_EQ(l.count, 82u);
    for (uint32_t i = 0; i < 81; ++i)
        ASSERT_EQ(l.labels[i], i + 1);
}

TEST(Components, BoxesIncludingTheBackground)
{
    TestImage t = FromPicture({"##...", "#...#", "....#"});
    Labelled l = Label(t);
    ASSERT_EQ(l.count, 3u);
    // Built by hand: width 5, height 3, 32-bit labels over the labelling's output.
    LabelMap map{5, 3, 1, 32, l.labels.data()};
    std::vector<ComponentBox> boxes(3);
    ASSERT_EQ(ComputeComponentBoxes(&map, boxes.data(), 3), BI_OK);
    struct Expected {
        int32_t top, left, bottom, right, width, height, pixels;
    } expected[] = {
        {0, 0, 2, 4, 5, 3, 10},  // light pixels
        {0, 0, 1, 1, 2, 2, 3},
        {1, 4, 2, 4, 1, 2, 2},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const ComponentBox& b = boxes[i];
        EXPECT_EQ(b.id, i);
        EXPECT_EQ(b.top, expected[i].top);
        EXPECT_EQ(b.left, expected[i].left);
        EXPECT_EQ(b.bottom, expected[i].bottom);
        EXPECT_EQ(b.right, expected[i].right);
        EXPECT_EQ(b.width, expected[i].width);
        EXPECT_EQ(b.height, expected[i].height);
        EXPECT_EQ(b.pixelCount, expected[i].pixels);
    }
}

TEST(Components, OutOfMemory)
{
    TestImage t = FromPicture({"#.", ".#"});
    std::vector<uint32_t> labels(4);
    LabelMap map{0, 0, 0, 0, labels.data()};
    uint32_t count = 0;
    ClearErrorHistory();
    // The first allocation fails, so labelling fails with its own code.
    EngineAlloc_FailAfter(1);
    EXPECT_EQ(LabelConnectedComponents(&t.image, &map, &count), BI_FAILED);
    EngineAlloc_FailAfter(-1);
    EXPECT_EQ(LastCode(), -10003003);

    // Failure while growing the table releases it.
    TestImage many(4, 4);
    // Same parity pattern as above, giving 16 components in a 4x4 image.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            many.at(x, y) = static_cast<uint8_t>(1 + x % 2 + 2 * (y % 2));
    std::vector<uint32_t> manyLabels(16);
    map.labels = manyLabels.data();
    EngineAlloc_FailAfter(2);
    EXPECT_EQ(LabelConnectedComponents(&many.image, &map, &count), BI_FAILED);
    EngineAlloc_FailAfter(-1);
}

}  // namespace
