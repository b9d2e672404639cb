// The spool bytes of the page-out benchmark's jobs, under every halftone and
// graphic format, stay exactly what they are: the page path is tuned for
// speed, and no change of that kind may alter a byte the printer receives.
// Each job's bytes are checked by their count and a 64-bit FNV-1a hash.

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "PageOutJobs.h"
#include "platform_test.h"
#include "ScratchFolder.h"

namespace {

uint64_t g_hash = 0;
size_t g_cb = 0;
DWORD HashSpool(PDEVOBJ, PVOID p, DWORD cb)
{
    const BYTE* b = static_cast<const BYTE*>(p);
    for (DWORD i = 0; i < cb; ++i) g_hash = (g_hash ^ b[i]) * 0x100000001b3ull;
    g_cb += cb;
    return cb;
}

struct Expected {
    BYTE byFormat;
    BYTE byHalftone;
    size_t cb;
    uint64_t hash;
};

// Runs the job under every listed format and halftone on a machine of its
// own and compares the spool bytes with the expected ones.
void CheckJobs(const char* name, PageOutJobSpec job, const Expected* pExpected, size_t cExpected)
{
    const std::string dir = testing::TempDir() + "kw-spool-bytes-" + name + "-" + std::to_string(getpid());
    ScratchFolder scratch;
    scratch.Adopt(dir);
    setenv("KW_MACHINE", dir.c_str(), 1);
    PlatTest_SetMachineFolder(dir.c_str());
    PlatTest_ResetMachine();
    HANDLE hPrinter = SetUpPageOutPrinter();
    ASSERT_NE(hPrinter, nullptr);
    const LONG stride = (job.lWidth + 3) / 4 * 4;
    const std::vector<BYTE> page = MakePageOutPage(job.lWidth, job.lHeight, stride);
    for (size_t i = 0; i < cExpected; ++i) {
        const Expected& e = pExpected[i];
        job.byFormat = e.byFormat;
        job.byHalftone = e.byHalftone;
        g_hash = 0xcbf29ce484222325ull;
        g_cb = 0;
        RunPageOutJob(hPrinter, page, job, &HashSpool);
        char actual[64];
        std::snprintf(actual, sizeof actual, "{%d, %d, %zu, 0x%016" PRIx64 "ull}", e.byFormat, e.byHalftone, g_cb,
                      g_hash);
        EXPECT_TRUE(g_cb == e.cb && g_hash == e.hash) << name << ": format " << int(e.byFormat) << ", halftone "
                                                      << int(e.byHalftone) << " gave " << actual;
    }
    ClosePrinter(hPrinter);
    g_process.Reset();
}

}  // namespace

TEST(SpoolBytes, Label4x6At203)
{
    static const Expected kJobs[] = {
        {0, 0, 16470, 0x76dba4b3e6a5f0c6ull},
        {0, 1, 16989, 0x0051a3b05ee243acull},
        {0, 2, 31387, 0xfa6b96f83a43f9fcull},
        {1, 0, 41881, 0xe40ba216124ef121ull},
        {1, 1, 43452, 0x33d93dddbfbb0abbull},
        {1, 2, 55083, 0xd6ce6629b6f986e3ull},
        {2, 0, 126810, 0xcdf433a325407a53ull},
        {2, 1, 126810, 0x5c5bdd4891fb8385ull},
        {2, 2, 126810, 0x4e985539eb938291ull},
    };
    CheckJobs("4x6-203", {203, u"4X6", 812, 1218, 104.0f, 0}, kJobs, std::size(kJobs));
}

TEST(SpoolBytes, Label4x6At300)
{
    static const Expected kJobs[] = {
        {0, 0, 34610, 0xd747ff3dcac4c617ull},
        {0, 1, 35243, 0xb29d56ca388e6a74ull},
        {0, 2, 66476, 0xee2b030e84d2980full},
        {1, 0, 85925, 0x13dd09882e57139aull},
        {1, 1, 87336, 0xb833677d63cd639full},
        {1, 2, 113916, 0x188ce65d115a3078ull},
        {2, 0, 273738, 0x03ef4b97e813d91cull},
        {2, 1, 273738, 0x2e0526d53449400cull},
        {2, 2, 273738, 0x0dc90a3342d49a8cull},
    };
    CheckJobs("4x6-300", {300, u"4X6", 1200, 1800, 104.0f, 0}, kJobs, std::size(kJobs));
}

TEST(SpoolBytes, A4At600)
{
    static const Expected kJobs[] = {
        {0, 0, 524406, 0xd45890511646b581ull},
        {0, 1, 527549, 0x9567f032dcd0a1edull},
        {0, 2, 1020577, 0x0001f79eb427be04ull},
        {1, 0, 1274544, 0xe491d2788d4d8eddull},
        {1, 1, 1281430, 0x7c1006eca489f1a4ull},
        {1, 2, 1711266, 0xcaa8bd3796d22f10ull},
        {2, 0, 4378138, 0xbf7d3c98ddc1e423ull},
        {2, 1, 4378138, 0xf329d78b62b2dfacull},
        {2, 2, 4378138, 0x6b33f95ea58b5a88ull},
    };
    CheckJobs("a4-600", {600, u"A4 sheet", 4960, 7016, 210.0f, 0}, kJobs, std::size(kJobs));
}

// Three pages in one job: whatever a job keeps from page to page leaves
// every page as it would be alone.
TEST(SpoolBytes, ThreePagesAt300)
{
    static const Expected kJobs[] = {
        {0, 1, 105553, 0xb09c4ff34475b1deull},
        {0, 2, 199252, 0xbd14aad6067629cfull},
    };
    PageOutJobSpec job{300, u"4X6", 1200, 1800, 104.0f, 0};
    job.cPages = 3;
    CheckJobs("3x4x6-300", job, kJobs, std::size(kJobs));
}
