// Row scan: runs, speck removal, candidate tests, tracking, erasing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "reader/RowScan.h"

namespace {

struct BinImage {
    std::vector<uint8_t> px;
    ImageBuffer img{};
    BinImage(int w, int h) : px(static_cast<size_t>(w) * h, 0) { img = {w, w, h, 1, 8, px.data()}; }
    uint8_t& at(int x, int y) { return px[static_cast<size_t>(y) * img.width + x]; }
    void Fill(int x0, int y0, int x1, int y1, uint8_t v)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                at(x, y) = v;
    }
};

TEST(RowScan, RowRunsBeginWithADarkRunThatMayBeEmpty)
{
    const uint8_t light[] = {0, 0, 1, 1, 1, 0};
    const uint8_t dark[] = {1, 0, 0, 1};
    int32_t runs[8], n = 0;
    RowRuns(light, 6, &n, runs);
    EXPECT_EQ(std::vector<int32_t>(runs, runs + n), (std::vector<int32_t>{0, 2, 3, 1}));
    RowRuns(dark, 4, &n, runs);
    EXPECT_EQ(std::vector<int32_t>(runs, runs + n), (std::vector<int32_t>{1, 2, 1}));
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
        ScanConfig cfg{};
        cfg.linear = 1;
        cfg.qr = c.qr;
        ScanContext ctx;
        BarcodeResultList results{0, nullptr};
        ASSERT_EQ(InitScanContext(&ctx, &b.img, &cfg, 3, &results), 0);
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
    EXPECT_EQ(PatternVariance(same, 5, finder, 7, 512), 0);
    EXPECT_EQ(PatternVariance(finder, 5, finder, 8, 512), 65536);   // sum below the pattern total
}

TEST(RowScan, TracksGrowByTheRowStepAndAgeOut)
{
    BarTrackList tracks{0, 4, nullptr}, fresh{0, 4, nullptr};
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
    MergeBarCandidates(&tracks, &fresh, 5, 3);
    ASSERT_EQ(tracks.count, 1);
    for (int row = 1; row <= 3; ++row) {
        t[0].matched = 0;
        n[0] = candidate(51, 3 * row);
        MergeBarCandidates(&tracks, &fresh, 5, 3);
    }
    EXPECT_EQ(t[0].rows, 10);
    EXPECT_EQ(t[0].x, 51);
    // Unmatched: coasts for 15 / 3 = 5 rows, then goes.
    int survived = 0;
    for (int row = 0; row < 10; ++row) {
        t[0].matched = 0;
        AgeBarTracks(&tracks, 5);
        if (tracks.count == 1)
            ++survived;
    }
    EXPECT_EQ(survived, 5);
    // A short track goes at its first miss.
    tracks.count = 1;
    t[0] = candidate(10, 0);
    t[0].matched = 0;
    AgeBarTracks(&tracks, 5);
    EXPECT_EQ(tracks.count, 0);
}

TEST(RowScan, SpeckRemovalFillsEnclosedLightSpecksOnly)
{
    BinImage b(40, 40);
    b.Fill(5, 5, 35, 35, 1);
    b.at(12, 12) = 0;                  // a single light pixel inside dark
    b.Fill(20, 8, 22, 34, 0);          // a two-pixel gap between long bars
    ASSERT_EQ(RemoveSpecks(&b.img, 0), 0);
    EXPECT_EQ(b.at(12, 12), 1);
    EXPECT_EQ(b.at(20, 20), 0);
    EXPECT_EQ(b.at(21, 9), 0);
    // Dark specks on light, polarity 1.
    BinImage d(40, 40);
    d.at(10, 10) = 1;
    d.Fill(20, 5, 23, 35, 1);
    ASSERT_EQ(RemoveSpecks(&d.img, 1), 0);
    EXPECT_EQ(d.at(10, 10), 0);
    EXPECT_EQ(d.at(21, 20), 1);
}

TEST(RowScan, EraseSymbolClearsItsTurnedBoxAndStaysInside)
{
    BinImage b(100, 100);
    b.Fill(0, 0, 100, 100, 1);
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
    BarLocation edge{0, 0, 400, 400};   // far beyond the image
    EraseSymbol(&c.img, &edge, 30.0);
    SUCCEED();
}

TEST(RowScan, FullCoverListDropsTheNewcomer)
{
    BinImage b(50, 50);
    ScanConfig cfg{};
    cfg.linear = 1;
    ScanContext ctx;
    ASSERT_EQ(InitScanContext(&ctx, &b.img, &cfg, 3, nullptr), 0);
    for (int i = 0; i < SCAN_COVER_CAPACITY + 5; ++i) {
        SymbolCover cv{static_cast<int32_t*>(std::malloc(sizeof(int32_t) * 3)), 10, 3, i};
        cv.y[0] = cv.y[1] = cv.y[2] = 10;
        AddCover(&ctx, &cv);
        EXPECT_EQ(cv.y, nullptr);   // taken or freed, never left dangling
    }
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
    SymbolCover cv{ys, 100, 100, 50};
    AddCover(&ctx, &cv);
    BarTrack t[3] = {};
    t[0].x = 80; t[0].width = 4; t[0].firstY = 60; t[0].rows = 10;   // inside, reaches within 60 rows
    t[1].x = 10; t[1].width = 4; t[1].firstY = 60; t[1].rows = 10;   // outside the columns
    t[2].x = 80; t[2].width = 4; t[2].firstY = 0; t[2].rows = 10;    // too far above
    BarTrackList list{3, 3, t};
    MarkTracksUnderSymbols(&list, &ctx, 60);
    EXPECT_EQ(t[0].flags & TRACK_FLAG_DONE, TRACK_FLAG_DONE);
    EXPECT_EQ(t[1].flags, 0);
    EXPECT_EQ(t[2].flags, 0);
    FreeScanContext(&ctx);
}

}  // namespace
