/*
 * Tests the contour engine on a padded binary scene. PadImage adds a zero border and
 * AllocContourSet reserves contour slots. TraceContour then follows one outline, records its
 * points, length, pixel count and inner flag, and marks the label map and exit mask. FillContour
 * uses that map and mask to fill the outline's interior. Smaller tests cover the neighbour search,
 * the row-run encoding, the cancelling of opposite direction bits, and the error codes and freeing
 * that follow refused arguments or allocations failed through EngineAlloc_FailAfter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <cstring>
#include <vector>

#include "engine/BinaryImage.h"
#include "engine/CropTypes.h"
#include "engine/EngineAlloc.h"

namespace {

// Gives the newest code in the error history, or 0 when it is empty, so tests that check it clear
// the history first.
int32_t LastCode()
{
    return g_ErrorHistory.count ? g_ErrorHistory.codes[g_ErrorHistory.count - 1] : 0;
}

// A binary picture padded by one pixel, with its contour map and exit mask.
struct ContourScene {
    int32_t width, height;
    std::vector<uint8_t> source;
    // Copy of source with a one-pixel zero border; traces are started in this frame, one more than
    // source coordinates in x and y.
    ImageBuffer padded{};
    // Storage behind map, sized to the unpadded picture: a traced pixel's entry holds its label
    // shifted left by 8, which is why the tests read entries back with >> 8 or compare them with
    // 1u << 8.
    std::vector<uint32_t> mapEntries;
    LabelMap map{};
    // Passed to TraceContour and then to FillContour for the same contour.
    std::vector<uint8_t> exitMask;
    // Room for four contours; each successful trace adds one, and a full set is refused.
    ContourSet set{};

    template <typename Dark>
    ContourScene(int32_t w, int32_t h, Dark isDark) : width(w), height(h), source(w * h)
    {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                source[y * w + x] = isDark(x, y) ? 1 : 0;
        ImageBuffer image{w, w, h, 1, 8, source.data()};
        EXPECT_EQ(PadImage(&image, &padded, 1), BI_OK);
        mapEntries.assign(static_cast<size_t>(w) * h, 0);
        // The map views mapEntries, so entry() sees everything the trace and the fill write.
        map = LabelMap{static_cast<uint32_t>(w), static_cast<uint32_t>(h), 1, 32, mapEntries.data()};
        exitMask.assign(static_cast<size_t>(w) * h, 0);
        EXPECT_EQ(AllocContourSet(&set, 4), BI_OK);
    }
    ~ContourScene()
    {
        EngineFree(padded.pixels);
        FreeContourSet(&set);
    }
    // Pixels off the picture read as light, which lets the disc test look at neighbours across the
    // edge without its own bounds checks.
    bool dark(int32_t x, int32_t y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height && source[y * width + x] == 1;
    }
    uint32_t entry(int32_t x, int32_t y) const { return mapEntries[y * width + x]; }

    // Traces from the first dark pixel in raster order.
    uint32_t TraceFirst()
    {
        // Raster order finds the topmost, then leftmost dark pixel, the start these traces use
        // with DIR_UP_LEFT.
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                if (dark(x, y)) {
                    // The +1 moves into the padded frame; label 1 is what the tests later find
                    // above bit 8 of the map entries.
                    EXPECT_EQ(TraceContour(&padded, &map, &set, exitMask.data(), x + 1, y + 1, 1,
                                           DIR_UP_LEFT),
                              BI_OK);
                    return set.count;
                }
        // With no dark pixel nothing is traced and 0 is returned, which fails the callers' ASSERT
        // on a count of 1.
        return 0;
    }
};

bool SamePoint(const ContourPoint& p, uint32_t x, uint32_t y)
{
    return p.x == x && p.y == y;
}

TEST(Contour, LonePixelIsAContourOfOnePixelWithoutPerimeter)
{
    // A single pixel has no step to take, so its length is 0 and all six recorded points are the
    // pixel itself.
    ContourScene s(5, 4, [](int x, int y) { return x == 2 && y == 1; });
    ASSERT_EQ(s.TraceFirst(), 1u);
    EXPECT_EQ(s.set.pixelCount[0], 1u);
    EXPECT_EQ(s.set.perimeter[0], 0.0);
    EXPECT_EQ(s.set.innerFlag[0], 0);
    for (const ContourPoint* p : {s.set.startPoint, s.set.endPoint, s.set.topLeft, s.set.topRight,
                                  s.set.bottomLeft, s.set.bottomRight})
        EXPECT_TRUE(SamePoint(p[0], 2, 1));
    EXPECT_EQ(s.entry(2, 1), 1u << 8);
}

TEST(Contour, SquareRingIsTracedOnceAndItsHoleFilled)
{
    // 5 x 5 ring at (1,1)..(5,5) in a 7 x 7 picture.
    ContourScene s(7, 7, [](int x, int y) {
        return x >= 1 && x <= 5 && y >= 1 && y <= 5 && (x == 1 || x == 5 || y == 1 || y == 5);
    });
    ASSERT_EQ(s.TraceFirst(), 1u);
    // Each side of the ring is 4 straight steps between corner pixels, so 4 × 4 = 16, and each of
    // the 16 ring pixels is counted once.
    EXPECT_DOUBLE_EQ(s.set.perimeter[0], 16.0);
    EXPECT_EQ(s.set.pixelCount[0], 16u);
    EXPECT_EQ(s.set.innerFlag[0], 0);
    EXPECT_TRUE(SamePoint(s.set.startPoint[0], 1, 1));
    EXPECT_TRUE(SamePoint(s.set.endPoint[0], 1, 1));
    EXPECT_TRUE(SamePoint(s.set.topRight[0], 5, 1));
    EXPECT_TRUE(SamePoint(s.set.bottomLeft[0], 1, 5));
    EXPECT_TRUE(SamePoint(s.set.bottomRight[0], 5, 5));

    // The fill reads the map and exit mask that the trace left for label 1.
    ASSERT_EQ(FillContour(&s.map, s.exitMask.data(), &s.set, 1, CONTOUR_FILL_VALUE), BI_OK);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const bool inside = x >= 2 && x <= 4 && y >= 2 && y <= 4;
            if (s.dark(x, y))
                EXPECT_EQ(s.entry(x, y) >> 8, 1u);
            else
                EXPECT_EQ(s.entry(x, y), inside ? CONTOUR_FILL_VALUE : 0u);
        }
}

TEST(Contour, DrawnDiscIsRoundAndFilledExactly)
{
    struct Shape {
        const char* name;
        int radius;
        bool disc;  // else the square around the disc
        double minRoundness, maxRoundness;
    } shapes[] = {
        {"disc r8", 8, true, 0.90, 1.02},
        {"disc r20", 20, true, 0.90, 1.02},
        {"square r20", 20, false, 0.0, 0.85},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        // Two pixels of margin on each side: for r = 8 the size is 21, the centre 10, and the
        // shape spans 2 to 18 in both directions.
        const int r = shape.radius, size = 2 * r + 5, c = r + 2;
        ContourScene s(size, size, [&](int x, int y) {
            if (!shape.disc)
                return std::abs(x - c) <= r && std::abs(y - c) <= r;
            return (x - c) * (x - c) + (y - c) * (y - c) <= r * r;
        });
        ASSERT_EQ(s.TraceFirst(), 1u);
        // Roundness: the circumference of the disc over the traced perimeter.
        const double roundness = 2.0 * std::numbers::pi * r / s.set.perimeter[0];
        // For the square with r = 20 the traced perimeter is about 8 × 20 = 160, giving 2π·20 /
        // 160 ≈ 0.79, below the 0.85 bound, while a traced disc comes out near 1.
        EXPECT_GE(roundness, shape.minRoundness);
        EXPECT_LE(roundness, shape.maxRoundness);

        // Counts dark pixels with a light 4-neighbour; the traced contour must visit each of these
        // exactly once.
        uint32_t boundary = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (s.dark(x, y) &&
                    (!s.dark(x - 1, y) || !s.dark(x + 1, y) || !s.dark(x, y - 1) || !s.dark(x, y + 1)))
                    ++boundary;
        EXPECT_EQ(s.set.pixelCount[0], boundary);

        ASSERT_EQ(FillContour(&s.map, s.exitMask.data(), &s.set, 1, CONTOUR_FILL_VALUE), BI_OK);
        int wrong = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const uint32_t e = s.entry(x, y);
                // A pixel counts as marked if the trace labelled it or the fill gave it the fill
                // value; a mismatch with dark either way counts as wrong.
                const bool marked = (e >> 8) == 1 || e == CONTOUR_FILL_VALUE;
                if (marked != s.dark(x, y))
                    ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(Contour, FirstStepUpMarksAnInnerContour)
{
    // A vertical bar at x = 1 covering rows 1 to 3.
    ContourScene s(3, 4, [](int x, int y) { return x == 1 && y >= 1; });
    // Padded (2, 4) is source (1, 3), the bar's bottom pixel, so the trace's first step is upward.
    ASSERT_EQ(TraceContour(&s.padded, &s.map, &s.set, s.exitMask.data(), 2, 4, 1, DIR_UP_LEFT), BI_OK);
    EXPECT_EQ(s.set.innerFlag[0], 1);
    // The top-left point is the bar's top, not the start.
    EXPECT_TRUE(SamePoint(s.set.topLeft[0], 1, 1));
    EXPECT_EQ(s.set.pixelCount[0], 3u);
    // Up twice, then down twice: the pixel between is entered again and does
    // not count twice.
    EXPECT_DOUBLE_EQ(s.set.perimeter[0], 3.0);

    // A trace refuses starts on the border and a full set.
    ClearErrorHistory();
    // Padded x = 0 is the border column, so this start is refused.
    EXPECT_EQ(TraceContour(&s.padded, &s.map, &s.set, s.exitMask.data(), 0, 2, 1, DIR_UP_LEFT),
              BI_FAILED);
    // Marking the set full makes even a valid start fail.
    s.set.count = s.set.capacity;
    EXPECT_EQ(TraceContour(&s.padded, &s.map, &s.set, s.exitMask.data(), 2, 2, 1, DIR_UP_LEFT),
              BI_FAILED);
}

TEST(Contour, NextPixelSearchesClockwiseFromTheStartCode)
{
    // 3 x 3 neighbourhood, centre (1,1); dark: right and down-left.
    const uint8_t n[9] = {0, 0, 0, 0, 0, 1, 1, 0, 0};
    struct Case {
        uint8_t start;
        int32_t x, y;
        uint8_t restart;
    } cases[] = {
        {DIR_UP_LEFT, 2, 1, 1},   // right found first; restart code of a right step is 1
        {DIR_DOWN, 0, 2, 8},      // down-left found first; its restart code is 8
        {DIR_RIGHT, 2, 1, 1},
        {3, 1, 1, 0},             // not a direction code
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.start));
        int32_t x = -1, y = -1;
        // The value 99 shows whether the call wrote restart at all.
        uint8_t restart = 99;
        NextContourPixel(n + 4, c.start, 3, 1, 1, &x, &y, &restart);
        EXPECT_EQ(restart, c.restart);
        // Positions are checked only when a neighbour was taken, that is, when restart is not 0.
        if (c.restart) {
            EXPECT_EQ(x, c.x);
            EXPECT_EQ(y, c.y);
        }
    }
    const uint8_t none[9] = {};
    int32_t x, y;
    uint8_t restart = 99;
    NextContourPixel(none + 4, DIR_UP, 3, 1, 1, &x, &y, &restart);
    EXPECT_EQ(restart, 0);
}

TEST(Contour, RowRunsAlternateStartingWithTheContour)
{
    // An entry belongs to label 1 when entry >> 8 is 1: 0x100, 0x101 and 0x1FF do, while 0, 0x200
    // and 255 do not.
    const uint32_t row[8] = {0x100, 0x101, 0, 0x200, 0x1FF, 255, 0x100, 0};
    LabelMap map{8, 1, 1, 32, const_cast<uint32_t*>(row)};
    struct Case {
        int32_t x0, x1;
        // runs[0] holds the number of runs and the lengths follow it, the first always a contour
        // run even when empty.
        std::vector<uint32_t> runs;
    } cases[] = {
        {0, 7, {6, 2, 2, 1, 1, 1, 1}},
        {2, 7, {6, 0, 2, 1, 1, 1, 1}},
        {3, 2, {1, 0}},  // empty span
        {6, 6, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x0);
        // x1 - x0 + 3 is the span plus two: room for the count, a leading empty run and one run
        // per pixel at most, and at least 2 for the empty span's {1, 0}.
        std::vector<uint32_t> runs(static_cast<size_t>(std::max(c.x1 - c.x0 + 3, 2)), 99);
        ASSERT_EQ(RowContourRuns(&map, c.x0, c.x1, 0, 1, runs.data(), static_cast<uint32_t>(runs.size())),
                  BI_OK);
        // Keeps only the count and the runs it announces.
        runs.resize(runs[0] + 1);
        EXPECT_EQ(runs, c.runs);
    }
    // Three words cannot hold the seven that the full row needs.
    uint32_t small[3];
    EXPECT_EQ(RowContourRuns(&map, 0, 7, 0, 1, small, 3), BI_FAILED);  // never writes past the buffer
}

TEST(Contour, OppositeDirectionsCancelPairwise)
{
    struct Case {
        uint8_t a, b, a2, b2;
    } cases[] = {
        {64, 4, 0, 0}, {64 | 8, 4 | 128, 0, 0}, {64 | 1, 4, 1, 0}, {32, 32, 32, 32}, {2, 32 | 8, 0, 8},
    };
    for (const Case& c : cases) {
        uint8_t a2 = 0, b2 = 0;
        CancelOppositeDirections(c.a, c.b, &a2, &b2);
        EXPECT_EQ(a2, c.a2) << int(c.a) << "/" << int(c.b);
        EXPECT_EQ(b2, c.b2) << int(c.a) << "/" << int(c.b);
    }
}

TEST(Contour, PadImageAndItsRefusals)
{
    std::vector<uint8_t> src = {1, 0, 9, 9, 0, 1, 9, 9};  // 2 x 2, rows 4 bytes apart
    ImageBuffer image{2, 4, 2, 1, 8, src.data()};
    ImageBuffer padded{};
    // A 2-pixel border on each side makes 2 + 2 + 2 = 6 each way, with packed rows; the 9s past
    // each source row are not copied.
    ASSERT_EQ(PadImage(&image, &padded, 2), BI_OK);
    EXPECT_EQ(padded.width, 6);
    EXPECT_EQ(padded.height, 6);
    EXPECT_EQ(padded.stride, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            const uint8_t expected = (x == 2 && y == 2) || (x == 3 && y == 3) ? 1 : 0;
            EXPECT_EQ(padded.pixels[y * 6 + x], expected) << x << "," << y;
        }
    EngineFree(padded.pixels);

    ClearErrorHistory();
    ImageBuffer untouched{};
    EXPECT_EQ(PadImage(&image, &untouched, -1), BI_FAILED);
    EXPECT_EQ(LastCode(), -50004031);
    // Fails the next allocation PadImage makes; -1 disarms the failure before anything else
    // allocates.
    EngineAlloc_FailAfter(1);
    EXPECT_EQ(PadImage(&image, &untouched, 1), BI_NO_MEMORY);
    EngineAlloc_FailAfter(-1);
    EXPECT_EQ(LastCode(), -10004035);
    image.bytesPerPixel = 3;
    EXPECT_EQ(PadImage(&image, &untouched, 1), BI_FAILED);
    EXPECT_EQ(LastCode(), -40004033);
    // After three refusals the output still holds no buffer, so there is nothing to free.
    EXPECT_EQ(untouched.pixels, nullptr);
}

TEST(Contour, ContourSetAllocationFailureReleasesTheWholeSet)
{
    // n picks which allocation fails; the expected point rises by 2 per allocation, from 15 for
    // the first to 31 for the ninth.
    for (int n = 1; n <= 9; ++n) {
        SCOPED_TRACE(n);
        ContourSet set{};
        ClearErrorHistory();
        EngineAlloc_FailAfter(n);
        EXPECT_EQ(AllocContourSet(&set, 10), BI_NO_MEMORY);
        EngineAlloc_FailAfter(-1);
        EXPECT_EQ(LastCode(), -(10000000 + 4000 + 13 + 2 * n));
        // Whichever allocation failed, the set's pointers end up null, checked here on its first
        // and last arrays.
        EXPECT_EQ(set.pixelCount, nullptr);
        EXPECT_EQ(set.bottomRight, nullptr);
    }
    ContourSet set{};
    ASSERT_EQ(AllocContourSet(&set, 10), BI_OK);
    // The last of ten slots reads 0 after a successful allocation.
    EXPECT_EQ(set.perimeter[9], 0.0);
    FreeContourSet(&set);
    EXPECT_EQ(set.perimeter, nullptr);
}

}  // namespace
