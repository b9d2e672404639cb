// A whole print job through the render plug-in, from the host's bands to the
// spool bytes: band collection, the saved page and its settings file, the
// page-out (halftoning, placement) and the command stream with the coded
// graphic.  A 4 x 6 inch label at 203 and 300 dpi and an A4 page at 600 dpi,
// for each graphic format.

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "CommandStream.h"
#include "MediaStore.h"
#include "OemPdev.h"
#include "OemUni2.h"
#include "PageCollect.h"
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

HANDLE g_hPrinter = nullptr;

// A machine of its own with one printer and the two media.
void SetUpMachine()
{
    if (g_hPrinter != nullptr) return;
    static std::string dir = "/tmp/kw-pageout-bench-" + std::to_string(getpid());
    setenv("KW_MACHINE", dir.c_str(), 1);
    PlatTest_SetMachineFolder(dir.c_str());
    PlatTest_ResetMachine();
    PRINTER_INFO_2W pi{};
    pi.pPrinterName = const_cast<WCHAR*>(kPrinter);
    pi.pDriverName = const_cast<WCHAR*>(kDriver);
    pi.pPortName = const_cast<WCHAR*>(u"FILE:");
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
    if (h) ClosePrinter(h);
    PRINTER_DEFAULTSW defaults{};
    defaults.DesiredAccess = PRINTER_ALL_ACCESS;
    OpenPrinterW(kPrinter, &g_hPrinter, &defaults);

    LabelMediaRecord rec{};
    GetBuiltInMediaDefaults(kDriver, u"4X6", &rec);
    AddOrSetSpoolerForm(g_hPrinter, u"4X6", &rec);

    // An A4 sheet as a medium of the store.
    WCHAR key[MAX_PATH], mediumKey[MAX_PATH];
    BuildFormsKeyPath(kPrinter, key);
    BuildMediaKeyPath(key, u"A4 sheet", mediumKey);
    HKEY hk = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, mediumKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hk, nullptr);
    const DWORD values[MEDIA_VALUE_COUNT] = {0, 1, 2100, 2970, 0, 0, 0, 0, 0, 30, 0, 30, 0};
    for (int i = 0; i < MEDIA_VALUE_COUNT; ++i)
        RegSetValueExW(hk, MediaValueNames[i], 0, REG_DWORD, reinterpret_cast<const BYTE*>(&values[i]), 4);
    RegCloseKey(hk);
    LabelMediaRecord a4{};
    ReadMediaRecord(key, kDriver, u"A4 sheet", &a4);
    AddOrSetSpoolerForm(g_hPrinter, u"A4 sheet", &a4);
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

void RunJob(benchmark::State& state, DWORD dpi, const WCHAR* form, LONG w, LONG h, float mediaWidth)
{
    SetUpMachine();
    const BYTE format = static_cast<BYTE>(state.range(0));
    const LONG stride = (w + 3) / 4 * 4;
    std::vector<BYTE> page = MakePage(w, h, stride);
    const LONG bandRows = 128;
    size_t cbSpool = 0;

    for (auto _ : state) {
        COemUni2* plugin = new COemUni2();
        COemPDEV* pdev = new COemPDEV();
        pdev->cbBmpHeaders = 54;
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
        dev.hPrinter = g_hPrinter;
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
            plugin->ImageProcessing(&dev, &page[static_cast<size_t>(y) * stride], &bih, nullptr, 5, &ip, &result);
        }
        if (pdev->pPageBits) {
            WriteImage(&dev, TRUE);
            LocalFree(pdev->pPageBits);
            pdev->pPageBits = nullptr;
        }
        cbSpool = g_cbSpool;
        delete pdev;
        delete oem;
        plugin->Release();
    }
    if (cbSpool == 0) state.SkipWithError("nothing was spooled");
    state.counters["spool_bytes"] = static_cast<double>(cbSpool);
    state.SetLabel(format == 0 ? "LZSS" : format == 1 ? "run-length" : "uncoded");
}

void BM_Label4x6_203(benchmark::State& s) { RunJob(s, 203, u"4X6", 812, 1218, 104.0f); }
void BM_Label4x6_300(benchmark::State& s) { RunJob(s, 300, u"4X6", 1200, 1800, 104.0f); }
void BM_A4_600(benchmark::State& s) { RunJob(s, 600, u"A4 sheet", 4960, 7016, 210.0f); }

BENCHMARK(BM_Label4x6_203)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Label4x6_300)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_A4_600)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_hPrinter) ClosePrinter(g_hPrinter);
    std::string cmd = "rm -rf /tmp/kw-pageout-bench-" + std::to_string(getpid());
    (void)std::system(cmd.c_str());
    return 0;
}
