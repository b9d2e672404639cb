// A whole print job through the render plug-in, from the host's bands to the
// spool bytes and the end of the document: band collection, the saved page
// and its settings file, the page-out (halftoning, placement), the command
// stream with the coded graphic, and the registration of the driver's media
// as spooler forms.  A 4 x 6 inch label at 203 and 300 dpi and an A4 page at
// 600 dpi, for each graphic format; and the 4 x 6 label on a machine that
// holds many media under many printers of the driver.


#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "PageOutJobs.h"
#include "ResidentSize.h"
#include "platform_test.h"
#include "MachineSetUp.h"
#include "ScratchFolder.h"

namespace {

size_t g_cbSpool = 0;
DWORD CountSpool(PDEVOBJ, PVOID, DWORD cb)
{
    g_cbSpool += cb;
    return cb;
}

// A machine folder of its own with the job's printer, the 4 x 6 form and
// an A4 sheet stored as a medium; a stocked machine also holds cMedia more
// media under the job's printer and under each of cPrinters - 1 more
// printers of the driver, already registered as forms (as after an earlier
// job).
struct BenchMachine {
    ScratchFolder folder;
    HANDLE hPrinter = nullptr;
};

BenchMachine g_machines[2];
BenchMachine* g_current = nullptr;

BenchMachine& UseMachine(int which, int cMedia, int cPrinters)
{
    BenchMachine& m = g_machines[which];
    if (m.hPrinter != nullptr) {
        if (g_current != &m) {
            setenv("KW_MACHINE", m.folder.Path().c_str(), 1);
            PlatTest_SetMachineFolder(m.folder.Path().c_str());
            g_current = &m;
        }
        return m;
    }
    if (!MakeMachineFolder(m.folder, "kw-pageout-bench-")) {
        std::fprintf(stderr, "cannot make a machine folder in the temporary folder: check that it is writable\n");
        std::exit(1);
    }
    PlatTest_ResetMachine();
    g_current = &m;
    m.hPrinter = SetUpPageOutPrinter();

    if (cMedia > 0) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int p = 0; p < cPrinters; ++p) {
            WCHAR szPrinter[64];
            swprintf_s(szPrinter, u"Stock Printer %02d", p);
            LPCWSTR pszPrinter = p == 0 ? kPageOutJobPrinter : szPrinter;
            if (p > 0) AddPageOutPrinter(pszPrinter);
            for (int i = 0; i < cMedia; ++i) {
                WCHAR szMedium[64];
                swprintf_s(szMedium, u"Stock %04d", i);
                const DWORD v[MEDIA_VALUE_COUNT] = {DWORD(i % 4), 1, DWORD(200 + i % 800), DWORD(300 + i), 15, 15,
                                                    0, 0, 0, 30, 0, 30, 0};
                StorePageOutMedium(pszPrinter, szMedium, v);
            }
        }
        SyncDriverForms(m.hPrinter);
        std::fprintf(stderr, "stocked machine: %d media under %d printers, made in %.1f s\n", cMedia, cPrinters,
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return m;
}

// One job; the number of spool bytes.
size_t RunOneJob(HANDLE hPrinter, const std::vector<BYTE>& page, const PageOutJobSpec& job)
{
    g_cbSpool = 0;
    RunPageOutJob(hPrinter, page, job, &CountSpool);
    return g_cbSpool;
}

void RunJob(benchmark::State& state, BenchMachine& machine, DWORD dpi, const WCHAR* form, LONG w, LONG h,
            float mediaWidth, BYTE format, bool bMeasureMemory = false)
{
    const LONG stride = (w + 3) / 4 * 4;
    const std::vector<BYTE> page = MakePageOutPage(w, h, stride);
    const PageOutJobSpec job{dpi, form, w, h, mediaWidth, format};
    if (bMeasureMemory) {
        // How far one job raises the resident size above what the process
        // holds before it (the host's page among it).
        double raise = -1.0, peak = -1.0;
        benchsupport::MeasurePeak([&] { RunOneJob(machine.hPrinter, page, job); }, &raise, &peak);
        if (raise >= 0.0) {
            state.counters["job_peak_MB"] = raise;
            state.counters["peak_rss_MB"] = peak;
        }
    }
    size_t cbSpool = 0;
    for (auto _ : state) cbSpool = RunOneJob(machine.hPrinter, page, job);
    if (cbSpool == 0) state.SkipWithError("nothing was spooled");
    state.counters["spool_bytes"] = static_cast<double>(cbSpool);
    state.SetLabel(format == 0 ? "LZSS" : format == 1 ? "run-length" : "uncoded");
}

BenchMachine& PlainMachine() { return UseMachine(0, 0, 1); }

void BM_Label4x6_203(benchmark::State& s)
{
    RunJob(s, PlainMachine(), 203, u"4X6", 812, 1218, 104.0f, static_cast<BYTE>(s.range(0)));
}
void BM_Label4x6_300(benchmark::State& s)
{
    RunJob(s, PlainMachine(), 300, u"4X6", 1200, 1800, 104.0f, static_cast<BYTE>(s.range(0)));
}
void BM_A4_600(benchmark::State& s)
{
    RunJob(s, PlainMachine(), 600, u"A4 sheet", 4960, 7016, 210.0f, static_cast<BYTE>(s.range(0)), true);
}

// The 4 x 6 label at 203 dpi with LZSS on the plain machine (0) and on one
// that holds 1,000 media under each of 50 printers of the driver (1); the
// difference is what the stored media cost a job.
void BM_JobOnStockedMachine(benchmark::State& s)
{
    BenchMachine& m = s.range(0) == 0 ? PlainMachine() : UseMachine(1, 1000, 50);
    RunJob(s, m, 203, u"4X6", 812, 1218, 104.0f, 0);
    s.SetLabel(s.range(0) == 0 ? "plain machine" : "1000 media x 50 printers");
}

BENCHMARK(BM_Label4x6_203)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Label4x6_300)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_A4_600)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JobOnStockedMachine)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (BenchMachine& m : g_machines) {
        if (m.hPrinter) ClosePrinter(m.hPrinter);
        m.folder.Remove();
    }
    return 0;
}
