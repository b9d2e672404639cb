// Whole one-page jobs of the render plug-in as the page-out benchmark runs
// them: a machine folder with the job's printer, the 4 x 6 form and an A4
// sheet medium; a label-like 8-bit page; the bands handed over through
// ImageProcessing and the document ended through the plug-in's EndDoc hook.
// The spool bytes go to a callback.  Shared by the benchmark and by the test
// that keeps the benchmark jobs' spool bytes unchanged.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "CommandStream.h"
#include "MediaStore.h"
#include "OemPdev.h"
#include "OemUni2.h"
#include "PageCollect.h"
#include "PageFixtures.h"
#include "SpoolerForms.h"
#include "TestPrinters.h"

inline constexpr const auto& kPageOutJobDriver = kHK86;
inline const WCHAR kPageOutJobPrinter[] = u"Bench Printer";

// Stores a medium of 13 values under a printer's Forms key.
inline void StorePageOutMedium(LPCWSTR pszPrinter, LPCWSTR pszMedium, const DWORD (&values)[MEDIA_VALUE_COUNT])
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

inline void AddPageOutPrinter(LPCWSTR pszName)
{
    PRINTER_INFO_2W pi{};
    pi.pPrinterName = const_cast<WCHAR*>(pszName);
    pi.pDriverName = const_cast<WCHAR*>(kPageOutJobDriver);
    pi.pPortName = const_cast<WCHAR*>(u"FILE:");
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
    if (h) ClosePrinter(h);
}

// On the current (fresh) machine: the job's printer, opened, with the 4 x 6
// form and the "A4 sheet" medium and form.
inline HANDLE SetUpPageOutPrinter()
{
    AddPageOutPrinter(kPageOutJobPrinter);
    PRINTER_DEFAULTSW defaults{};
    defaults.DesiredAccess = PRINTER_ALL_ACCESS;
    HANDLE hPrinter = nullptr;
    OpenPrinterW(kPageOutJobPrinter, &hPrinter, &defaults);

    LabelMediaRecord rec{};
    GetBuiltInMediaDefaults(kPageOutJobDriver, u"4X6", &rec);
    AddOrSetSpoolerForm(hPrinter, u"4X6", &rec);

    const DWORD a4[MEDIA_VALUE_COUNT] = {0, 1, 2100, 2970, 0, 0, 0, 0, 0, 30, 0, 30, 0};
    StorePageOutMedium(kPageOutJobPrinter, u"A4 sheet", a4);
    WCHAR key[MAX_PATH];
    BuildFormsKeyPath(kPageOutJobPrinter, key);
    LabelMediaRecord a4rec{};
    ReadMediaRecord(key, kPageOutJobDriver, u"A4 sheet", &a4rec);
    AddOrSetSpoolerForm(hPrinter, u"A4 sheet", &a4rec);
    return hPrinter;
}

// A page with text-like strokes, lines, a barcode-like block and grey areas.
inline std::vector<BYTE> MakePageOutPage(LONG w, LONG h, LONG stride)
{
    std::vector<BYTE> bits(static_cast<size_t>(stride) * h, 0xFF);
    for (LONG y = 0; y < h; ++y) {
        BYTE* row = &bits[static_cast<size_t>(y) * stride];
        for (LONG x = 0; x < w; ++x) {
            if (y % (h / 12) < h / 60 && (x / 7) % 3 != 0) row[x] = 0;                     // text-like rows
            else if (y > h / 2 && y < h / 2 + h / 8 && (x * 13 / w) % 2 == 0) row[x] = 0;  // bars
            else if (y > 3 * h / 4 && x < w / 2) row[x] = 170;                              // grey panel
            else if ((x + y) % 211 == 0) row[x] = 0;                                        // lines
        }
    }
    return bits;
}

// One page-out job: its page, form, size and settings.
struct PageOutJobSpec {
    DWORD dwDpi;
    const WCHAR* pszForm;
    LONG lWidth;
    LONG lHeight;
    float fMediaWidth;
    BYTE byFormat;         // 0 LZSS, 1 run-length, 2 uncoded
    BYTE byHalftone = 1;   // 0 threshold, 1 ordered dither, 2 error diffusion
    int cPages = 1;
};

inline BOOL APIENTRY PageOutJobHostEndDoc(SURFOBJ*, FLONG) { return TRUE; }

// One job: the pages in bands of 128 rows, then the end of the document
// through the plug-in's hook, which prints the held page and registers the
// forms.  The spool bytes go to pfnWrite.
inline void RunPageOutJob(HANDLE hPrinter, const std::vector<BYTE>& page, const PageOutJobSpec& job,
                          DWORD (*pfnWrite)(PDEVOBJ, PVOID, DWORD))
{
    const LONG w = job.lWidth, h = job.lHeight;
    const LONG stride = (w + 3) / 4 * 4;
    const LONG bandRows = 128;
    COemUni2* plugin = new COemUni2();
    COemPDEV* pdev = new COemPDEV();
    pdev->cbBmpHeaders = 54;
    pdev->pfnHostDrvEndDoc = PageOutJobHostEndDoc;
    DEVMODEW dm{};
    dm.dmSize = sizeof dm;
    dm.dmOrientation = 1;
    dm.dmCopies = 1;
    for (int i = 0; job.pszForm[i] && i < CCHFORMNAME - 1; ++i) dm.dmFormName[i] = job.pszForm[i];
    OEMDEV* oem = new OEMDEV();
    oem->dwSize = OEMDEV_SIZE;
    oem->dwSignature = OEMDEV_SIGNATURE;
    oem->dwVersion = OEMDEV_VERSION;
    for (int i = 0; kPageOutJobDriver[i]; ++i) oem->szDriverName[i] = kPageOutJobDriver[i];
    oem->dwDpi = job.dwDpi;
    oem->fPrintWidth = job.fMediaWidth;
    oem->fMaxWidth = job.fMediaWidth;
    oem->byUseCurrentPrinter = 1;
    oem->byGraphicFormat = job.byFormat;
    oem->byAlgorizationMode = job.byHalftone;
    oem->by180Rotation = 0;
    oem->dwScaleX = oem->dwScaleY = 1000;
    oem->dwCutInterval = 1;
    HOST_DRVPROCS procs{pfnWrite};
    DEVOBJ dev{};
    dev.dwSize = sizeof dev;
    dev.pdevOEM = pdev;
    dev.hPrinter = hPrinter;
    dev.pPublicDM = &dm;
    dev.pOEMDM = oem;
    dev.pDrvProcs = &procs;
    g_process.bNewPdev = 1;

    for (int p = 0; p < job.cPages; ++p) {
        pdev->bNewPage = TRUE;
        for (LONG y = 0; y < h; y += bandRows) {
            const LONG rows = std::min(bandRows, h - y);
            BITMAPINFOHEADER bih = GreyBandHeader(w, rows);
            IPPARAMS ip{};
            PBYTE result = nullptr;
            plugin->ImageProcessing(&dev, const_cast<BYTE*>(&page[static_cast<size_t>(y) * stride]), &bih, nullptr,
                                    5, &ip, &result);
        }
    }
    SURFOBJ surface{};
    surface.dhpdev = reinterpret_cast<DHPDEV>(&dev);
    EndDoc(&surface, 0);
    delete pdev;
    delete oem;
    plugin->Release();
}
