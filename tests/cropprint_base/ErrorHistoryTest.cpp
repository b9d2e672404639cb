/*
 * Tests the engine's failure bookkeeping: FailureCode makes one negative code from category,
 * module and point, PushErrorHistory keeps the newest five, CropDetector's constructor clears
 * them, and EngineAlloc_FailAfter arms a one-time failure that all the EngineAlloc calls share.
 */
#include <gtest/gtest.h>

#include "finder/CropDetector.h"
#include "engine/CropTypes.h"
#include "engine/EngineAlloc.h"

namespace {

TEST(FailureCode, SumsCategoryModuleAndPointNegated)
{
    struct Case {
        uint32_t category, module, point;
        int32_t expected;
    } cases[] = {
        {ERRCAT_NO_MEMORY, ERRMOD_DETECTOR, 1, -10777001},
        {ERRCAT_NOT_FOUND, 0, 0, -40000000},
        {ERRCAT_BAD_ARGUMENT, ERRMOD_PROJECTION, 9, -50001009},
        {ERRCAT_PASSED_UP, ERRMOD_READER, 163, -61902163},
        {ERRCAT_STEP_FAILED, ERRMOD_FINDER, 23, -60901023},
        {ERRCAT_NOT_FOUND, ERRMOD_CONTOUR, 33, -40004033},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FailureCode(c.category, c.module, c.point), c.expected)
            << c.category << "+" << c.module << "+" << c.point;
}

TEST(ErrorHistory, KeepsTheLastFiveInOrderOfArrival)
{
    ClearErrorHistory();
    // Points 1 to 7 are pushed; the first two drop out, so slots 0 to 4 hold points 3 to 7, oldest
    // first, and count stops at 5.
    for (uint32_t point = 1; point <= 7; ++point) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_DETECTOR, point);
        EXPECT_EQ(g_ErrorHistory.count, point < 5 ? point : 5u);
    }
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(g_ErrorHistory.codes[i], -(50000000 + 777000 + 3 + i)) << "slot " << i;
}

TEST(ErrorHistory, EveryNewDetectorClearsIt)
{
    // Leaves the history non-empty so that the constructor's clearing shows.
    PushErrorHistory(ERRCAT_NO_MEMORY, 0, 0);
    PushErrorHistory(ERRCAT_NO_MEMORY, 0, 0);
    CropDetector detector;
    EXPECT_EQ(g_ErrorHistory.count, 0u);
    for (int32_t code : g_ErrorHistory.codes)
        EXPECT_EQ(code, 0);
}

TEST(EngineAlloc, FailsExactlyTheNthLaterAllocationOnce)
{
    // Calls to EngineAlloc, EngineCalloc and EngineRealloc all count: the third call, the realloc,
    // fails and the fourth succeeds.
    EngineAlloc_FailAfter(3);
    void* a = EngineAlloc(8);
    void* b = EngineCalloc(2, 8);
    void* c = EngineRealloc(nullptr, 8);
    void* d = EngineAlloc(8);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(c, nullptr);
    EXPECT_NE(d, nullptr);
    EngineFree(a);
    EngineFree(b);
    EngineFree(d);

    EngineAlloc_FailAfter(1);
    // Disarming before any allocation means the armed failure is never used.
    EngineAlloc_FailAfter(-1);  // disarmed again
    void* e = EngineAlloc(8);
    EXPECT_NE(e, nullptr);
    EngineFree(e);

    EXPECT_EQ(EngineCalloc(static_cast<size_t>(1) << 62, 16), nullptr);  // product overflows
}

}  // namespace
