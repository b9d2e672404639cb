// A whole print job through the render plug-in, from the host's bands to the
// spool bytes and the end of the document: band collection, the saved page
// and its settings file, the page-out (halftoning, placement), the command
// stream with the coded graphic, and the registration of the driver's media
// as spooler forms.  A 4 x 6 inch label at 203 and 300 dpi and an A4 page at
// 600 dpi, for each graphic format; and the 4 x 6 label on a machine that
// holds many media under many printers of the driver.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "CommandStream.h"
#include "MediaStore.h"
#include "OemPdev.h"
#include "OemUni2.h"
#include "PageCollect.h"
#include "ResidentSize.h"
#include "SpoolerForms.h"
#include "platform_test.h"

namespace {

const WCHAR kDriver[] = u"Quenwick HK-86 (600 dpi)";
const WCHAR kPrinter[] = u"Bench Printer";

size_t g_cbSpool = 0;
DWORD CountSpool(PDEVOBJ, PVOID, DWORD cb)
{
    g_cbSpool += cb;
    return cb;
}

// Stores a medium of 13 values under a printer's Forms key.
void StoreMedium(LPCWSTR pszPrinter, LPCWSTR pszMedium, const DWORD (&values)[MEDIA_VALUE_COUNT])
{
    WCHAR key[MAX_PATH], mediumKey[MAX_PATH];
    BuildFormsKeyPath(pszPrinter, key);
    BuildMediaKeyPath(key, pszMedium, mediumKey);
    HKEY hk = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, mediumKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hk, nullptr);
    for (int i = 0; i < MEDIA_VALUE_COUNT; ++i)
        RegSetValueExW(hk, MediaValueNames[i], 0, REG_DWORD, reinterpret_cast<const BYTE*>(&values[i]), 4);
    RegCloseKey(hk);
}

void AddPrinter(LPCWSTR pszName)
{
    PRINTER_INFO_2W pi{};
    pi.pPrinterName = const_cast<WCHAR*>(pszName);
    pi.pDriverName = const_cast<WCHAR*>(kDriver);
    pi.pPortName = const_cast<WCHAR*>(u"FILE:");
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
    if (h) ClosePrinter(h);
}

// A machine folder of its own with the job's printer, the 4 x 6 form and
// an A4 sheet stored as a medium; a stocked machine also holds cMedia more
// media under the job's printer and under each of cPrinters - 1 more
// printers of the driver, already registered as forms (as after an earlier
// job).
struct BenchMachine {
    std::string dir;
    HANDLE hPrinter = nullptr;
};

BenchMachine g_machines[2];
BenchMachine* g_current = nullptr;

BenchMachine& UseMachine(int which, int cMedia, int cPrinters)
{
    BenchMachine& m = g_machines[which];
    if (m.hPrinter != nullptr) {
        if (g_current != &m) {
            setenv("KW_MACHINE", m.dir.c_str(), 1);
            PlatTest_SetMachineFolder(m.dir.c_str());
            g_current = &m;
        }
        return m;
    }
    m.dir = "/tmp/kw-pageout-bench-" + std::to_string(getpid()) + "-" + std::to_string(which);
    setenv("KW_MACHINE", m.dir.c_str(), 1);
    PlatTest_SetMachineFolder(m.dir.c_str());
    PlatTest_ResetMachine();
    g_current = &m;
    AddPrinter(kPrinter);
    PRINTER_DEFAULTSW defaults{};
    defaults.DesiredAccess = PRINTER_ALL_ACCESS;
    OpenPrinterW(kPrinter, &m.hPrinter, &defaults);

    LabelMediaRecord rec{};
    GetBuiltInMediaDefaults(kDriver, u"4X6", &rec);
    AddOrSetSpoolerForm(m.hPrinter, u"4X6", &rec);

    const DWORD a4[MEDIA_VALUE_COUNT] = {0, 1, 2100, 2970, 0, 0, 0, 0, 0, 30, 0, 30, 0};
    StoreMedium(kPrinter, u"A4 sheet", a4);
    WCHAR key[MAX_PATH];
    BuildFormsKeyPath(kPrinter, key);
    LabelMediaRecord a4rec{};
    ReadMediaRecord(key, kDriver, u"A4 sheet", &a4rec);
    AddOrSetSpoolerForm(m.hPrinter, u"A4 sheet", &a4rec);

    if (cMedia > 0) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int p = 0; p < cPrinters; ++p) {
            WCHAR szPrinter[64];
            swprintf_s(szPrinter, u"Stock Printer %02d", p);
            LPCWSTR pszPrinter = p == 0 ? kPrinter : szPrinter;
            if (p > 0) AddPrinter(pszPrinter);
            for (int i = 0; i < cMedia; ++i) {
                WCHAR szMedium[64];
                swprintf_s(szMedium, u"Stock %04d", i);
                const DWORD v[MEDIA_VALUE_COUNT] = {DWORD(i % 4), 1, DWORD(200 + i % 800), DWORD(300 + i), 15, 15,
                                                    0, 0, 0, 30, 0, 30, 0};
                StoreMedium(pszPrinter, szMedium, v);
            }
        }
        SyncDriverForms(m.hPrinter);
        std::fprintf(stderr, "stocked machine: %d media under %d printers, made in %.1f s\n", cMedia, cPrinters,
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return m;
}

// A page with text-like strokes, lines, a barcode-like block and grey areas.
std::vector<BYTE> MakePage(LONG w, LONG h, LONG stride)
{
    std::vector<BYTE> bits(static_cast<size_t>(stride) * h, 0xFF);
    for (LONG y = 0; y < h; ++y) {
        BYTE* row = &bits[static_cast<size_t>(y) * stride];
        for (LONG x = 0; x < w; ++x) {
            if (y % (h / 12) < h / 60 && (x / 7) % 3 != 0) row[x] = 0;                 // text-like rows
            else if (y > h / 2 && y < h / 2 + h / 8 && (x * 13 / w) % 2 == 0) row[x] = 0;  // bars
            else if (y > 3 * h / 4 && x < w / 2) row[x] = 170;                          // grey panel
            else if ((x + y) % 211 == 0) row[x] = 0;                                    // lines
        }
    }
    return bits;
}

BOOL APIENTRY HostEndDoc(SURFOBJ*, FLONG) { return TRUE; }

// One job of one page: the bands, then the end of the document through the
// plug-in's hook, which prints the held page and registers the forms.
size_t RunOneJob(HANDLE hPrinter, const std::vector<BYTE>& page, BYTE format, DWORD dpi, const WCHAR* form, LONG w,
                 LONG h, float mediaWidth)
{
    const LONG stride = (w + 3) / 4 * 4;
    const LONG bandRows = 128;
    COemUni2* plugin = new COemUni2();
    COemPDEV* pdev = new COemPDEV();
    pdev->cbBmpHeaders = 54;
    pdev->pfnHostDrvEndDoc = HostEndDoc;
    DEVMODEW dm{};
    dm.dmSize = sizeof dm;
    dm.dmOrientation = 1;
    dm.dmCopies = 1;
    for (int i = 0; form[i] && i < CCHFORMNAME - 1; ++i) dm.dmFormName[i] = form[i];
    OEMDEV* oem = new OEMDEV();
    oem->dwSize = OEMDEV_SIZE;
    oem->dwSignature = OEMDEV_SIGNATURE;
    oem->dwVersion = OEMDEV_VERSION;
    for (int i = 0; kDriver[i]; ++i) oem->szDriverName[i] = kDriver[i];
    oem->dwDpi = dpi;
    oem->fPrintWidth = mediaWidth;
    oem->fMaxWidth = mediaWidth;
    oem->byUseCurrentPrinter = 1;
    oem->byGraphicFormat = format;
    oem->byAlgorizationMode = 1;  // ordered dither
    oem->by180Rotation = 0;
    oem->dwScaleX = oem->dwScaleY = 1000;
    oem->dwCutInterval = 1;
    HOST_DRVPROCS procs{&CountSpool};
    DEVOBJ dev{};
    dev.dwSize = sizeof dev;
    dev.pdevOEM = pdev;
    dev.hPrinter = hPrinter;
    dev.pPublicDM = &dm;
    dev.pOEMDM = oem;
    dev.pDrvProcs = &procs;
    g_bNewPdev = 1;
    g_cbSpool = 0;

    pdev->bNewPage = TRUE;
    for (LONG y = 0; y < h; y += bandRows) {
        const LONG rows = std::min(bandRows, h - y);
        BITMAPINFOHEADER bih{};
        bih.biSize = sizeof bih;
        bih.biWidth = w;
        bih.biHeight = rows;
        bih.biPlanes = 1;
        bih.biBitCount = 8;
        bih.biSizeImage = static_cast<DWORD>(stride * rows);
        IPPARAMS ip{};
        PBYTE result = nullptr;
        plugin->ImageProcessing(&dev, const_cast<BYTE*>(&page[static_cast<size_t>(y) * stride]), &bih, nullptr, 5,
                                &ip, &result);
    }
    SURFOBJ surface{};
    surface.dhpdev = reinterpret_cast<DHPDEV>(&dev);
    EndDoc(&surface, 0);
    delete pdev;
    delete oem;
    plugin->Release();
    return g_cbSpool;
}

void RunJob(benchmark::State& state, BenchMachine& machine, DWORD dpi, const WCHAR* form, LONG w, LONG h,
            float mediaWidth, BYTE format, bool bMeasureMemory = false)
{
    const LONG stride = (w + 3) / 4 * 4;
    const std::vector<BYTE> page = MakePage(w, h, stride);
    if (bMeasureMemory) {
        // How far one job raises the resident size above what the process
        // holds before it (the host's page among it).
        double raise = -1.0, peak = -1.0;
        benchsupport::MeasurePeak([&] { RunOneJob(machine.hPrinter, page, format, dpi, form, w, h, mediaWidth); },
                                  &raise, &peak);
        if (raise >= 0.0) {
            state.counters["job_peak_MB"] = raise;
            state.counters["peak_rss_MB"] = peak;
        }
    }
    size_t cbSpool = 0;
    for (auto _ : state) cbSpool = RunOneJob(machine.hPrinter, page, format, dpi, form, w, h, mediaWidth);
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
        if (!m.dir.empty()) (void)std::system(("rm -rf " + m.dir).c_str());
    }
    return 0;
}
