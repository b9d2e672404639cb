// Row scan: runs, speck removal, candidate tests, tracking, erasing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "reader/RowScan.h"

namespace {

struct BinImage {
    std::vector<uint8_t> px;
    ImageBuffer img{};
    BinImage(int w, int h) : px(static_cast<size_t>(w) * h, 0) { img = {w, w, h, 1, 8, px.data()}; }
    uint8_t& at(int x, int y) { return px[static_cast<size_t>(y) * img.width + x]; }
    // Fills the half-open rectangle from (x0, y0) up to but not including (x1, y1).
    void Fill(int x0, int y0, int x1, int y1, uint8_t v)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                at(x, y) = v;
    }
};

// A value of 1 is dark and 0 light. The light row starts with a light pixel, so its list opens
// with an empty dark run: 0, then 2 light, 3 dark, 1 light. The dark row has no empty run: 1, 2,
// 1.
TEST(RowScan, RowRunsBeginWithADarkRunThatMayBeEmpty)
{
    const uint8_t light[] = {0, 0, 1, 1, 1, 0};
    const uint8_t dark[] = {1, 0, 0, 1};
    // A row of w pixels has at most w + 1 runs, counting the empty leading one, so 8 slots cover
    // both rows.
    int32_t runs[8], n = 0;
    RowRuns(light, 6, &n, runs);
    EXPECT_EQ(std::vector<int32_t>(runs, runs + n), (std::vector<int32_t>{0, 2, 3, 1}));
    RowRuns(dark, 4, &n, runs);
    EXPECT_EQ(std::vector<int32_t>(runs, runs + n), (std::vector<int32_t>{1, 2, 1}));
}

// Runs of a row cut pixel by pixel, and the speck rule with a label kept
// for every pixel of the row above: the plain forms of the two steps.
std::vector<int32_t> PlainRuns(const uint8_t* row, int32_t width)
{
    // Run lengths alternate, starting with a dark run, so even indices are dark and odd ones
    // light. Tracing {1, 0, 0, 1} gives dark 1, then light 2 when the value changes, then the
    // final dark 1 pushed after the loop: {1, 2, 1}. A width of 0 gives {0}.
    std::vector<int32_t> runs;
    uint8_t cur = 1;
    int32_t len = 0;
    for (int32_t x = 0; x < width; ++x) {
        const uint8_t v = row[x] ? 1 : 0;
        if (v != cur) {
            runs.push_back(len);
            cur = v;
            len = 0;
        }
        ++len;
    }
    runs.push_back(len);
    return runs;
}

// Flood-fills, with four neighbours, the pixels of colour c in the 3x3 window whose top-left
// corner is (wx, wy). The fill starts from the run's pixels on the window's top row. It reports
// whether the filled part stays inside the window, apart from its top row.
bool PlainEncloses(const BinImage& b, int32_t wx, int32_t wy, int32_t x, int32_t len, uint8_t c)
{
    auto at = [&](int32_t px, int32_t py) { return b.px[static_cast<size_t>(py) * b.img.width + px]; };
    // The array is indexed as [row][column] within the window.
    bool reached[3][3] = {};
    std::vector<std::pair<int, int>> stack;
    auto push = [&](int i, int j) {
        // This skips cells outside the window, cells already reached and cells of the other
        // colour, so each cell is pushed at most once.
        if (i < 0 || i > 2 || j < 0 || j > 2 || reached[j][i] || at(wx + i, wy + j) != c)
            return;
        reached[j][i] = true;
        stack.push_back({i, j});
    };
    for (int32_t k = 0; k < len; ++k)
        push(x + k - wx, 0);
    // A one-pixel run in the left or right column also seeds the top-row corner on the far side,
    // if that corner has colour c.
    if (len == 1 && x - wx == 0)
        push(2, 0);
    else if (len == 1 && x - wx == 2)
        push(0, 0);
    while (!stack.empty()) {
        const auto [i, j] = stack.back();
        stack.pop_back();
        push(i - 1, j);
        push(i + 1, j);
        push(i, j - 1);
        push(i, j + 1);
    }
    // The fill leaks through a side if a reached pixel on window rows 1 or 2 has a pixel of colour
    // c just outside that side.
    for (int j = 1; j <= 2; ++j)
        if ((reached[j][0] && at(wx - 1, wy + j) == c) || (reached[j][2] && at(wx + 3, wy + j) == c))
            return false;
    // The fill leaks through the bottom if a reached pixel on the last row has colour c directly
    // below it. The row above the window is not checked here; the caller's labels for the previous
    // row handle it.
    for (int i = 0; i <= 2; ++i)
        if (reached[2][i] && at(wx + i, wy + 3) == c)
            return false;
    return true;
}

// This is the row-by-row speck rule that RemoveSpecks must match pixel for pixel. Each pixel of
// colour c is labelled KEEP or SPECK, and only the labels of the previous row are kept. A speck
// run is flipped in place, so later rows are tested against the changed image.
void PlainRemoveSpecks(BinImage& b, uint8_t c)
{
    enum { NONE, KEEP, SPECK };
    const int32_t W = b.img.width, H = b.img.height;
    std::vector<uint8_t> prev(W, NONE), cur(W, NONE);
    for (int32_t y = 0; y < H; ++y) {
        std::fill(cur.begin(), cur.end(), NONE);
        const std::vector<int32_t> runs = PlainRuns(&b.at(0, y), W);
        int32_t x = 0;
        // x advances past every run, including empty runs and runs of the other colour, so at the
        // top of each pass x is the start column of run i.
        for (size_t i = 0; i < runs.size(); x += runs[i], ++i) {
            const int32_t L = runs[i];
            if (((i & 1) ? 0 : 1) != c || L == 0)
                continue;
            uint8_t label = KEEP;
            // Runs of four pixels or more are always kept.
            if (L < 4) {
                bool keepAbove = false, speckAbove = false;
                for (int32_t k = 0; k < L; ++k) {
                    keepAbove |= prev[x + k] == KEEP;
                    speckAbove |= prev[x + k] == SPECK;
                }
                // A short run that touches only specks above it, and no kept pixel, continues that
                // speck.
                if (!keepAbove && speckAbove)
                    label = SPECK;
                // This is tried only for a run with nothing of its colour labelled above it. The
                // window's left column runs from x + L - 3 to x, so every window still covers the
                // run: for L = 1 the windows start at x - 2, x - 1 and x, and for L = 3 only at x.
                // The window and a one-pixel border around it must lie inside the image.
                for (int32_t d = L - 3; !keepAbove && !speckAbove && d <= 0 && label == KEEP; ++d)
                    if (x + d >= 1 && y >= 1 && x + d + 3 <= W - 1 && y + 3 <= H - 1 &&
                        PlainEncloses(b, x + d, y, x, L, c))
                        label = SPECK;
            }
            // Pixels are labelled whatever the outcome, because the next row reads these labels. A
            // speck's pixels are flipped to the other colour.
            for (int32_t k = 0; k < L; ++k) {
                cur[x + k] = label;
                if (label == SPECK)
                    b.at(x + k, y) = static_cast<uint8_t>(1 - b.at(x + k, y));
            }
        }
        // After the swap, the labels just written become the previous row's labels; cur is cleared
        // again at the start of the next row.
        std::swap(prev, cur);
    }
}

// Long runs cross the 16-pixel blocks the runs are cut in; noise with many
// short runs of both colours gives specks next to specks, kept runs over
// specks and windows at the image edges.
TEST(RowScan, RunsAndSpecksMatchThePlainRulesOnNoiseAndLongRuns)
{
    // This linear congruential generator is fixed by the seed, so every run sees the same noise.
    uint32_t seed = 99;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    for (int density : {2, 5, 12, 40}) {
        for (int32_t width : {1, 15, 16, 17, 63, 200}) {
            BinImage b(width, 37);
            uint8_t v = 0;
            for (auto& p : b.px) {
                // At each pixel the colour toggles with a chance of density in 64, so runs average
                // about 64 / density pixels. Independently, one pixel in about 97 is flipped on
                // its own.
                if (next() % 64 < static_cast<uint32_t>(density))
                    v = static_cast<uint8_t>(1 - v);
                p = (next() % 97 == 0) ? static_cast<uint8_t>(1 - v) : v;   // lone pixels
            }
            for (int32_t y = 0; y < 37; ++y) {
                // The widest row is 200 pixels, which gives at most 201 runs.
                int32_t runs[256], n = 0;
                RowRuns(&b.at(0, y), width, &n, runs);
                ASSERT_EQ(std::vector<int32_t>(runs, runs + n), PlainRuns(&b.at(0, y), width)) << width << " " << y;
            }
            for (uint8_t c : {0, 1}) {
                SCOPED_TRACE(testing::Message() << "density " << density << " width " << width << " colour " << int(c));
                BinImage fast = b, plain = b;
                // The copy's img still points at b's pixels, so it is pointed at fast's own buffer
                // before RemoveSpecks writes.
                fast.img.pixels = fast.px.data();
                ASSERT_EQ(RemoveSpecks(&fast.img, c), 0);
                PlainRemoveSpecks(plain, c);
                EXPECT_EQ(fast.px, plain.px);
            }
        }
    }
}

TEST(RowScan, BarAndFinderCandidateTests)
{
    // Rows of runs (leading empty dark run, light, then the window, light):
    // 1,1,3,1,1 passes both tests; 1,1,1,1,1 neither; 1,1,2,1,1 only the bar test.
    struct { std::vector<int32_t> window; bool qr; int candidates; } cases[] = {
        {{2, 2, 6, 2, 2}, true, 1}, {{2, 2, 6, 2, 2}, false, 1}, {{2, 2, 2, 2, 2}, true, 0},
        {{2, 2, 4, 2, 2}, false, 1}, {{1, 1, 5, 1, 1}, false, 0},   // widest above 4 x smallest
    };
    for (const auto& c : cases) {
        BinImage b(100, 10);
        // Only the linear search is on; qr changes per case, and each case must still give the
        // candidate count in its table.
        ScanConfig cfg{};
        cfg.linear = 1;
        cfg.qr = c.qr;
        ScanContext ctx;
        BarcodeResultList results{0, nullptr};
        ASSERT_EQ(InitScanContext(&ctx, &b.img, &cfg, 3, &results), 0);
        // Index 2 is the first dark run of the window. The candidate is the centre dark run, which
        // starts at 10 plus the first two window runs: 14 for {2, 2, 6, 2, 2}.
        std::vector<int32_t> runs = {0, 10};
        runs.insert(runs.end(), c.window.begin(), c.window.end());
        runs.push_back(20);
        FindBarCandidates(&ctx, runs.data(), static_cast<int32_t>(runs.size()), 0);
        ASSERT_EQ(ctx.newBars.count, c.candidates);
        if (c.candidates) {
            EXPECT_EQ(ctx.newBars.items[0].x, 10 + c.window[0] + c.window[1]);
            EXPECT_EQ(ctx.newBars.items[0].width, c.window[2]);
            EXPECT_EQ(ctx.newBars.items[0].tag, 8);
        }
        FreeScanContext(&ctx);
    }
    const int32_t finder[5] = {1, 1, 3, 1, 1}, same[5] = {2, 2, 6, 2, 2};
    // The fourth argument is the pattern's module total, 1 + 1 + 3 + 1 + 1 = 7. Doubling every run
    // scales it evenly, so the variance is 0.
    EXPECT_EQ(PatternVariance(same, 5, finder, 7, 512), 0);
    EXPECT_EQ(PatternVariance(finder, 5, finder, 8, 512), 65536);   // sum below the pattern total
}

TEST(RowScan, TracksGrowByTheRowStepAndAgeOut)
{
    // Both lists are backed by arrays of four tracks and have a null starts array.
    BarTrackList tracks{0, 4, nullptr, nullptr}, fresh{0, 4, nullptr, nullptr};
    BarTrack t[4] = {}, n[4] = {};
    tracks.items = t;
    fresh.items = n;
    auto candidate = [](int32_t x, int32_t y) {
        BarTrack c{};
        c.x = x; c.width = 6; c.centreX = x + 3; c.firstY = y; c.rows = 1; c.matched = 1; c.tag = 8;
        return c;
    };
    n[0] = candidate(50, 0);
    fresh.count = 1;
    // With tolerance 5 and a row step of 3, the first candidate opens one track with rows = 1.
    MergeBarCandidates(&tracks, &fresh, 5, 3);
    ASSERT_EQ(tracks.count, 1);
    for (int row = 1; row <= 3; ++row) {
        // The flag is cleared before each merge so that the merge can mark the track as matched
        // again.
        t[0].matched = 0;
        n[0] = candidate(51, 3 * row);
        MergeBarCandidates(&tracks, &fresh, 5, 3);
    }
    // Each of the three later merges adds the row step to rows: 1 + 3 x 3 = 10. x follows the
    // latest candidate, 51.
    EXPECT_EQ(t[0].rows, 10);
    EXPECT_EQ(t[0].x, 51);
    // Unmatched: coasts for 15 / 3 = 5 rows, then goes.
    int survived = 0;
    for (int row = 0; row < 10; ++row) {
        t[0].matched = 0;
        // The argument 5 is the number of misses the track may coast through; the sixth call
        // removes it.
        AgeBarTracks(&tracks, 5);
        if (tracks.count == 1)
            ++survived;
    }
    EXPECT_EQ(survived, 5);
    // A short track goes at its first miss.
    tracks.count = 1;
    // A track of one row is dropped at its first unmatched aging.
    t[0] = candidate(10, 0);
    t[0].matched = 0;
    AgeBarTracks(&tracks, 5);
    EXPECT_EQ(tracks.count, 0);
}

// The merge looks a candidate's tracks up by where they start; walking the
// whole list (a list without room for the starts) is the plain form. Rows of
// many narrow and some wide candidates, drifting and in and out of order,
// must leave both lists alike, row after row.
TEST(RowScan, IndexedTrackMergeMatchesThePlainWalk)
{
    uint32_t seed = 7;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int32_t>((seed >> 16) % n);
    };
    // A tolerance of 4000 exceeds the whole x range of 1000, so every track is within reach of
    // every candidate.
    for (int32_t tolerance : {5, 8, 4000}) {
        for (int32_t step : {1, 3}) {
            SCOPED_TRACE(testing::Message() << "tolerance " << tolerance << " step " << step);
            BarTrackList indexed{}, fresh{};
            // The last argument gives the indexed list its starts array; fresh and plain have
            // none, so the merge walks them in full.
            ASSERT_TRUE(AllocTracks(&indexed, 400, true));
            ASSERT_TRUE(AllocTracks(&fresh, 400, false));
            ASSERT_NE(indexed.starts, nullptr);
            std::vector<BarTrack> plainItems(400);
            BarTrackList plain{0, 400, plainItems.data(), nullptr};
            for (int32_t row = 0; row < 120; ++row) {
                fresh.count = 0;
                const int32_t n = next(60);
                for (int32_t i = 0; i < n; ++i) {
                    BarTrack c{};
                    c.x = next(1000);
                    // About one candidate in ten is wide, 20 to 219 pixels; the rest are 1 to 12.
                    c.width = next(10) == 0 ? 20 + next(200) : 1 + next(12);
                    c.centreX = c.x + c.width / 2;
                    c.firstY = row * step;
                    c.rows = 1;
                    c.matched = 1;
                    c.finderHits = next(4) == 0 ? 1 : 0;
                    c.tag = 8;
                    fresh.items[fresh.count++] = c;
                }
                // About two rows in three arrive sorted by x, and the rest in random order.
                if (next(3) != 0)
                    std::sort(fresh.items, fresh.items + fresh.count,
                              [](const BarTrack& a, const BarTrack& b) { return a.x < b.x; });
                for (BarTrackList* l : {&indexed, &plain})
                    for (int32_t i = 0; i < l->count; ++i)
                        l->items[i].matched = 0;
                MergeBarCandidates(&indexed, &fresh, tolerance, step);
                MergeBarCandidates(&plain, &fresh, tolerance, step);
                // The coasting limit is 15 rows' worth of steps: 15 misses at step 1 and 5 at step
                // 3.
                AgeBarTracks(&indexed, 15 / step);
                AgeBarTracks(&plain, 15 / step);
                // Both lists must agree in count and in order, track by track, after every row.
                ASSERT_EQ(indexed.count, plain.count) << "row " << row;
                for (int32_t i = 0; i < plain.count; ++i) {
                    const BarTrack &a = indexed.items[i], &b = plain.items[i];
                    ASSERT_TRUE(a.x == b.x && a.width == b.width && a.rows == b.rows && a.firstY == b.firstY &&
                                a.centreX == b.centreX && a.missed == b.missed && a.slope == b.slope &&
                                a.finderHits == b.finderHits && a.finderRows == b.finderRows &&
                                a.matched == b.matched)
                        << "row " << row << " track " << i;
                }
            }
            FreeTracks(&indexed);
            FreeTracks(&fresh);
        }
    }
}

TEST(RowScan, SpeckRemovalFillsEnclosedLightSpecksOnly)
{
    BinImage b(40, 40);
    // Here 1 is dark. Polarity 0 removes light specks from dark areas.
    b.Fill(5, 5, 35, 35, 1);
    b.at(12, 12) = 0;                  // a single light pixel inside dark
    // This light gap spans rows 8 to 33. It is too tall to close inside a 3x3 window, so it stays
    // light.
    b.Fill(20, 8, 22, 34, 0);          // a two-pixel gap between long bars
    ASSERT_EQ(RemoveSpecks(&b.img, 0), 0);
    EXPECT_EQ(b.at(12, 12), 1);
    EXPECT_EQ(b.at(20, 20), 0);
    EXPECT_EQ(b.at(21, 9), 0);
    // Dark specks on light, polarity 1.
    BinImage d(40, 40);
    d.at(10, 10) = 1;
    // A dark bar three pixels wide and 30 rows tall lasts, while the lone dark pixel at (10, 10)
    // is cleared.
    d.Fill(20, 5, 23, 35, 1);
    ASSERT_EQ(RemoveSpecks(&d.img, 1), 0);
    EXPECT_EQ(d.at(10, 10), 0);
    EXPECT_EQ(d.at(21, 20), 1);
}

TEST(RowScan, EraseSymbolClearsItsTurnedBoxAndStaysInside)
{
    BinImage b(100, 100);
    b.Fill(0, 0, 100, 100, 1);
    // The box is centred on (50, 50): at 0 degrees it clears about x 30 to 70 and y 40 to 60.
    BarLocation box{50, 50, 40, 20};
    EraseSymbol(&b.img, &box, 0.0);
    EXPECT_EQ(b.at(50, 50), 0);
    EXPECT_EQ(b.at(31, 41), 0);
    EXPECT_EQ(b.at(50, 70), 1);
    EXPECT_EQ(b.at(80, 50), 1);
    BarLocation side{50, 50, 40, 20};
    BinImage c(100, 100);
    c.Fill(0, 0, 100, 100, 1);
    EraseSymbol(&c.img, &side, 90.0);   // long side now vertical
    EXPECT_EQ(c.at(50, 31), 0);
    EXPECT_EQ(c.at(50, 68), 0);
    EXPECT_EQ(c.at(65, 50), 1);
    // Most of this box lies outside the image, and the call must write only inside it. The test
    // passes if the call returns.
    BarLocation edge{0, 0, 400, 400};   // far beyond the image
    EraseSymbol(&c.img, &edge, 30.0);
    SUCCEED();
}

// Erasing visits the points of the box in whatever order is fastest; the
// pixels cleared must be those of the plain walk over u (in steps of 2) and v.
TEST(RowScan, EraseSymbolClearsThePixelsOfThePlainWalk)
{
    struct Case {
        BarLocation box;
        double angle;
    } cases[] = {
        {{300, 200, 40, 20}, 0.0},     {{300, 200, 40, 20}, -90.0},  {{300, 200, 90, 60}, 37.5},
        {{300, 200, 90, 60}, 128.0},   {{300, 200, 1100, 30}, 2.0},  {{300, 200, 30, 700}, 91.0},
        {{5, 390, 200, 120}, -179.0},  {{590, 3, 120, 200}, 45.0},   {{300, 200, 1, 1}, 180.0},
        // a bar measured upright is a hair off: points near u = 0 and the
        // image's edges fall one pixel either way
        {{300, 200, 250, 90}, -9.1e-13}, {{0, 399, 250, 90}, 179.9999999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        BinImage fast(600, 400), plain(600, 400);
        fast.Fill(0, 0, 600, 400, 1);
        plain.Fill(0, 0, 600, 400, 1);
        EraseSymbol(&fast.img, &c.box, c.angle);
        const double a = c.angle * 3.1415926535897 / 180.0;
        const double ca = std::cos(a), sa = std::sin(a);
        const int32_t w = c.box.width, h = c.box.height;
        // u steps by 2 from -(w / 2) to w - w / 2; for a width of 1 that is u = 0 only. Points are
        // rotated and then truncated toward zero.
        for (int32_t u = -(w / 2); u <= w - w / 2; u += 2)
            for (int32_t v = -(h / 2); v <= h - h / 2; ++v) {
                const int32_t px = c.box.x + static_cast<int32_t>(u * ca - v * sa);
                const int32_t py = c.box.y + static_cast<int32_t>(v * ca + u * sa);
                // Each point clears a stamp of three pixels on its row and two on the row below. A
                // point whose stamp would cross the right or bottom edge is skipped whole.
                if (px < 0 || py < 0 || px >= 600 - 2 || py > 400 - 2)
                    continue;
                plain.at(px, py) = plain.at(px + 1, py) = plain.at(px + 2, py) = 0;
                plain.at(px, py + 1) = plain.at(px + 1, py + 1) = 0;
            }
        EXPECT_TRUE(fast.px == plain.px);
    }
}

// With a limit, the column walk may stop early, but only where the equal
// pattern of the runs fails anyway; otherwise it counts the same runs.
TEST(RowScan, VerticalRunsStopEarlyOnlyWhereTheEqualPatternFails)
{
    static const int32_t kEqual[11] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    BinImage b(64, 300);
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    // Each column alternates colours in runs of 3 to 8 pixels. In every fourth column, about one
    // run in eight is 40 to 159 pixels long.
    for (int x = 0; x < 64; ++x) {
        // Columns of runs of 3 to 8 pixels, some with one long run.
        uint8_t colour = 0;
        for (int y = 0; y < 300;) {
            int len = 3 + static_cast<int>(next(6));
            if (x % 4 == 0 && next(8) == 0)
                len = 40 + static_cast<int>(next(120));
            for (int k = 0; k < len && y < 300; ++k, ++y)
                b.at(x, y) = colour;
            colour ^= 1;
        }
    }
    int stopped = 0, matched = 0;
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 300; y += 7) {
            int32_t full[11], limited[11];
            EXPECT_TRUE(VerticalRunPattern(&b.img, full, x, y, 11));
            const int variance = PatternVariance(full, 11, kEqual, 11, 512);
            // With the limit of 700, a walk that succeeds must give exactly the full runs. A walk
            // that stops must be one whose full pattern already scores 700 or more.
            if (VerticalRunPattern(&b.img, limited, x, y, 11, 700)) {
                EXPECT_EQ(std::vector<int32_t>(limited, limited + 11), std::vector<int32_t>(full, full + 11));
            } else {
                EXPECT_GE(variance, 700) << x << "," << y;
                ++stopped;
            }
            matched += variance < 700;
        }
    // Both outcomes must occur, so the early stop and the match are each exercised.
    EXPECT_GT(stopped, 0);
    EXPECT_GT(matched, 0);
}

TEST(RowScan, FullCoverListDropsTheNewcomer)
{
    BinImage b(50, 50);
    ScanConfig cfg{};
    cfg.linear = 1;
    ScanContext ctx;
    ASSERT_EQ(InitScanContext(&ctx, &b.img, &cfg, 3, nullptr), 0);
    for (int i = 0; i < SCAN_COVER_CAPACITY + 5; ++i) {
        // Each cover owns a buffer from malloc. AddCover either keeps it or frees it, and in both
        // cases sets cv.y to null.
        SymbolCover cv{static_cast<int32_t*>(std::malloc(sizeof(int32_t) * 3)), 10, 3, i};
        cv.y[0] = cv.y[1] = cv.y[2] = 10;
        AddCover(&ctx, &cv);
        EXPECT_EQ(cv.y, nullptr);   // taken or freed, never left dangling
    }
    // The list fills to capacity and then drops each newcomer. The last slot still holds the cover
    // added at index SCAN_COVER_CAPACITY - 1, and the five extra buffers are freed.
    EXPECT_EQ(ctx.coverCount, SCAN_COVER_CAPACITY);
    EXPECT_EQ(ctx.covers[SCAN_COVER_CAPACITY - 1].firstColumn, SCAN_COVER_CAPACITY - 1);
    FreeScanContext(&ctx);
}

TEST(RowScan, TracksUnderACoverRetire)
{
    BinImage b(200, 200);
    ScanConfig cfg{};
    cfg.linear = 1;
    ScanContext ctx;
    ASSERT_EQ(InitScanContext(&ctx, &b.img, &cfg, 3, nullptr), 0);
    int32_t* ys = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * 100));
    for (int i = 0; i < 100; ++i)
        ys[i] = 100;
    // The cover's y values are all 100, and its first column is 50.
    SymbolCover cv{ys, 100, 100, 50};
    AddCover(&ctx, &cv);
    BarTrack t[3] = {};
    t[0].x = 80; t[0].width = 4; t[0].firstY = 60; t[0].rows = 10;   // inside, reaches within 60 rows
    t[1].x = 10; t[1].width = 4; t[1].firstY = 60; t[1].rows = 10;   // outside the columns
    t[2].x = 80; t[2].width = 4; t[2].firstY = 0; t[2].rows = 10;    // too far above
    BarTrackList list{3, 3, t, nullptr};
    // Only the track whose columns fall under the cover, and whose rows come within 60 of its y
    // values, is marked done. The other two keep flags of 0.
    MarkTracksUnderSymbols(&list, &ctx, 60);
    EXPECT_EQ(t[0].flags & TRACK_FLAG_DONE, TRACK_FLAG_DONE);
    EXPECT_EQ(t[1].flags, 0);
    EXPECT_EQ(t[2].flags, 0);
    FreeScanContext(&ctx);
}

}  // namespace
