#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "RunJob.h"

#include <windows.h>
#include <printoem.h>

#include "ErrorText.h"
#include "MachineState.h"
#include "MediaStore.h"
#include "ModelTables.h"
#include "PageImage.h"
#include "PageRows.h"
#include "SpoolerForms.h"
#include "UiPlugin.h"
#include "UserDevMode.h"
#include "platform_test.h"

namespace {

// Entry points travel through tables and exports as untyped functions.
template <typename To, typename From>
To CastFunction(From pfn)
{
    return reinterpret_cast<To>(reinterpret_cast<void (*)()>(pfn));
}

const char16_t kRenderPlugin[] = u"KWMD37Av6.dll";
const DWORD kDefaultDpi = 203;

// The host helper handed to the plug-in: whatever it writes to the spooler
// is appended to the spool file.
class SpoolHelper : public IPrintOemDriverUni {
public:
    SpoolHelper() = default;
    // The spool file, opened once the job has been checked; writes before
    // it is set fail.
    void SetSpoolFile(FILE* pSpool) { m_pSpool = pSpool; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPrintOemDriverUni)) {
            *ppv = static_cast<IPrintOemDriverUni*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The helper lives on the runner's stack for the whole job.
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&m_cRef); }
    ULONG STDMETHODCALLTYPE Release() override { return InterlockedDecrement(&m_cRef); }

    HRESULT STDMETHODCALLTYPE DrvGetDriverSetting(PVOID, PCSTR, PVOID, DWORD, PDWORD, PDWORD) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DrvWriteSpoolBuf(PDEVOBJ, PVOID pBuffer, DWORD cbSize, DWORD* pdwResult) override
    {
        size_t cbWritten = (cbSize && pBuffer && m_pSpool) ? std::fwrite(pBuffer, 1, cbSize, m_pSpool) : 0;
        m_cbTotal += cbWritten;
        if (pdwResult) *pdwResult = static_cast<DWORD>(cbWritten);
        return cbWritten == cbSize ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE DrvXMoveTo(PDEVOBJ, INT, DWORD, INT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DrvYMoveTo(PDEVOBJ, INT, DWORD, INT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DrvGetStandardVariable(PDEVOBJ, DWORD, PVOID, DWORD, PDWORD) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DrvGetGPDData(PDEVOBJ, DWORD, PVOID, PVOID, DWORD, PDWORD) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DrvUniTextOut(SURFOBJ*, struct _STROBJ*, struct _FONTOBJ*, struct _CLIPOBJ*, RECTL*,
                                            RECTL*, struct _BRUSHOBJ*, struct _BRUSHOBJ*, POINTL*, ULONG) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DrvWriteAbortBuf(PDEVOBJ, PVOID, DWORD, DWORD) override { return E_NOTIMPL; }

    unsigned long long BytesWritten() const { return m_cbTotal; }

private:
    FILE* m_pSpool = nullptr;
    LONG m_cRef = 1;
    unsigned long long m_cbTotal = 0;
};

// The host's own entry points, which the plug-in's hooks chain to.
int g_nHostStartPages = 0;
int g_nHostEndDocs = 0;

BOOL APIENTRY HostDrvStartPage(SURFOBJ*)
{
    ++g_nHostStartPages;
    return TRUE;
}

BOOL APIENTRY HostDrvEndDoc(SURFOBJ*, FLONG)
{
    ++g_nHostEndDocs;
    return TRUE;
}

// The entry of a hook table for a function index, or null.
PFN FindHook(const DRVENABLEDATA& ded, ULONG iFunc)
{
    for (ULONG i = 0; ded.pdrvfn && i < ded.c; ++i) {
        if (ded.pdrvfn[i].iFunc == iFunc) return ded.pdrvfn[i].pfn;
    }
    return nullptr;
}

void CopyText(WCHAR* pszOut, size_t cchOut, const std::u16string& text)
{
    size_t n = std::min(text.size(), cchOut - 1);
    std::memcpy(pszOut, text.data(), n * sizeof(WCHAR));
    pszOut[n] = 0;
}

struct Printer {
    HANDLE hPrinter = nullptr;
    std::u16string name;
    std::u16string driverName;
};

bool OpenJobPrinter(const std::string& name, Printer* pPrinter)
{
    pPrinter->name = Utf8ToUtf16(name, Utf8Malformed::Replace);
    if (!OpenPrinterW(pPrinter->name.c_str(), &pPrinter->hPrinter, nullptr)) {
        ReportMissingPrinter("kw-runjob", name.c_str(), GetLastError());
        return false;
    }
    if (PRINTER_INFO_2W* pInfo = GetPrinterInfo2(pPrinter->hPrinter)) {
        if (pInfo->pDriverName) pPrinter->driverName = pInfo->pDriverName;
        HeapFree(GetProcessHeap(), 0, pInfo);
    }
    return true;
}

// The render plug-in loaded from the printer-driver folder through its
// class-object export.
struct Plugin {
    HMODULE hModule = nullptr;
    IPrintOemUni2* pOem = nullptr;
};

bool LoadRenderPlugin(Plugin* pPlugin)
{
    WCHAR szDir[MAX_PATH] = {};
    DWORD cbNeeded = 0;
    if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(szDir), sizeof(szDir), &cbNeeded)) {
        std::fprintf(stderr, "kw-runjob: no printer-driver folder\n");
        return false;
    }
    std::u16string path = std::u16string(szDir) + u"\\3\\" + kRenderPlugin;
    pPlugin->hModule = LoadLibraryW(path.c_str());
    if (pPlugin->hModule == nullptr) {
        std::fprintf(stderr, "kw-runjob: cannot load %s (%s); run \"kw-machine init\" first\n",
                     Utf16ToUtf8(path.c_str(), path.size()).c_str(), DescribeError(GetLastError()).c_str());
        return false;
    }
    typedef HRESULT (*PFN_DllGetClassObject)(REFCLSID, REFIID, LPVOID*);
    PFN_DllGetClassObject pfnGetClassObject =
        CastFunction<PFN_DllGetClassObject>(GetProcAddress(pPlugin->hModule, "DllGetClassObject"));
    if (pfnGetClassObject == nullptr) {
        std::fprintf(stderr, "kw-runjob: the render plug-in has no DllGetClassObject\n");
        return false;
    }
    IClassFactory* pFactory = nullptr;
    HRESULT hr = pfnGetClassObject(CLSID_OEMRENDER, IID_IClassFactory, reinterpret_cast<void**>(&pFactory));
    if (FAILED(hr) || pFactory == nullptr) {
        std::fprintf(stderr, "kw-runjob: DllGetClassObject failed (0x%08x)\n", static_cast<unsigned>(hr));
        return false;
    }
    hr = pFactory->CreateInstance(nullptr, IID_IPrintOemUni2, reinterpret_cast<void**>(&pPlugin->pOem));
    pFactory->Release();
    if (FAILED(hr) || pPlugin->pOem == nullptr) {
        std::fprintf(stderr, "kw-runjob: CreateInstance failed (0x%08x)\n", static_cast<unsigned>(hr));
        return false;
    }
    return true;
}

void UnloadRenderPlugin(Plugin* pPlugin)
{
    if (pPlugin->pOem) pPlugin->pOem->Release();
    pPlugin->pOem = nullptr;
    if (pPlugin->hModule) FreeLibrary(pPlugin->hModule);
    pPlugin->hModule = nullptr;
}

void ApplyPublicOptions(const JobOptions& options, const PageImage& firstPage, DWORD dpi, DEVMODEW* pDM)
{
    if (options.copies >= 0) pDM->dmCopies = static_cast<short>(options.copies);
    if (options.orientation >= 0) pDM->dmOrientation = static_cast<short>(options.orientation);
    if (options.hasForm) CopyText(pDM->dmFormName, CCHFORMNAME, Utf8ToUtf16(options.form, Utf8Malformed::Replace));
    if (options.mediaType >= 0) pDM->dmMediaType = static_cast<DWORD>(options.mediaType);

    // Without a form (given or from the printing preferences) or paper size
    // the paper is the size of the first page.
    bool bPaperGiven = options.paperWidth >= 0 || options.paperLength >= 0 || options.hasForm || pDM->dmFormName[0] != 0;
    if (options.paperWidth >= 0) pDM->dmPaperWidth = static_cast<short>(options.paperWidth);
    if (options.paperLength >= 0) pDM->dmPaperLength = static_cast<short>(options.paperLength);
    // Tenths of a millimetre rounded up, so that the paper holds every row
    // and column of the page.
    if (!bPaperGiven && dpi > 0) {
        pDM->dmPaperWidth =
            static_cast<short>(std::min<uint64_t>(32767, (uint64_t(firstPage.width) * 254 + dpi - 1) / dpi));
        pDM->dmPaperLength =
            static_cast<short>(std::min<uint64_t>(32767, (uint64_t(firstPage.height) * 254 + dpi - 1) / dpi));
    }
}

void InitPublicDevMode(const Printer& printer, DWORD cbPrivate, DWORD dpi, DEVMODEW* pDM)
{
    std::memset(pDM, 0, sizeof(*pDM));
    CopyText(pDM->dmDeviceName, CCHDEVICENAME, printer.name);
    pDM->dmSpecVersion = DM_SPECVERSION;
    pDM->dmSize = sizeof(DEVMODEW);
    pDM->dmDriverExtra = static_cast<WORD>(cbPrivate);
    pDM->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_COPIES | DM_PRINTQUALITY |
                    DM_YRESOLUTION | DM_COLLATE | DM_FORMNAME | DM_MEDIATYPE;
    pDM->dmOrientation = DMORIENT_PORTRAIT;
    pDM->dmPaperSize = DMPAPER_USER;
    pDM->dmCopies = 1;
    pDM->dmPrintQuality = static_cast<short>(dpi);
    pDM->dmYResolution = static_cast<short>(dpi);
    pDM->dmMediaType = DMMEDIA_STANDARD;
}

// The page the printing host renders for the job: exactly the rows the
// render plug-in's page collection expects for the job's form (the fixed
// counts of Letter and A4, the form's length less its margins otherwise), and
// as wide as the printable area across them. False with a reason when the
// collection could never complete a page, so nothing would be printed.
bool JobPageArea(HANDLE hPrinter, const DEVMODEW& dm, const OEMDEV& live, uint32_t* pWidth, uint32_t* pHeight,
                 std::string* pError)
{
    WORD wFormIndex = 0;
    RECTL margins{};
    SIZEL size{};
    if (dm.dmFormName[0] == 0) {
        // Without a form the page is a continuous medium of the paper's width.
        LabelMediaRecord scratch{};
        if (!FindNearestContinuousMedia(hPrinter, dm.dmPaperWidth, &scratch)) {
            *pError = "no form was given and the printer has no continuous medium (type 3) to print on; give --form "
                      "NAME (\"kw-machine list-forms PRINTER\" lists the forms) or store a continuous medium";
            return false;
        }
        size.cx = static_cast<SHORT>(dm.dmPaperWidth) * 100;
        size.cy = static_cast<SHORT>(dm.dmPaperLength) * 100;
        MediaMargins(live.Media, &margins);
    } else if (!GetFormSize(hPrinter, dm.dmFormName, &wFormIndex, &margins, &size)) {
        WCHAR szForm[CCHFORMNAME + 1] = {};
        std::memcpy(szForm, dm.dmFormName, sizeof(dm.dmFormName));
        const std::string form = Utf16ToUtf8(szForm);
        if (MediaExists(live.szDriverName, szForm))
            *pError = "the medium \"" + form + "\" is stored, but the printer has no spooler form of it (the "
                      "spooler refused its size); check it with \"kw-machine list-media DRIVER\"";
        else
            *pError = "the printer has no form \"" + form + "\"; \"kw-machine list-forms PRINTER\" lists them";
        return false;
    }
    const int rows = size.cx == 0 ? 0
                                   : ExpectedPageRows(dm.dmOrientation, wFormIndex, live.dwDpi, margins.left,
                                                      margins.top, margins.right, margins.bottom, size.cx, size.cy);
    // Across the rows: the printable extent of the other orientation.
    const SHORT dmAcross = dm.dmOrientation == DMORIENT_LANDSCAPE ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
    const int columns = size.cx == 0 ? 0
                                      : ExpectedPageRows(dmAcross, wFormIndex, live.dwDpi, margins.left, margins.top,
                                                         margins.right, margins.bottom, size.cx, size.cy);
    if (rows <= 0 || columns <= 0) {
        *pError = "the form leaves no printable area at " + std::to_string(live.dwDpi) + " dpi (" +
                  std::to_string(size.cx) + " x " + std::to_string(size.cy) + " micrometres less its margins)";
        return false;
    }
    // The render plug-in takes pages of at most 65535 dots each way; a larger
    // area (an absurd resolution or form) is refused before it is allocated.
    const int kMaxPageDots = 0xFFFF;
    if (rows > kMaxPageDots || columns > kMaxPageDots) {
        *pError = "the printable area would be " + std::to_string(columns) + " x " + std::to_string(rows) +
                  " dots at " + std::to_string(live.dwDpi) + " dpi, more than the driver prints (" +
                  std::to_string(kMaxPageDots) + " dots each way); check the resolution and the form";
        return false;
    }
    *pWidth = static_cast<uint32_t>(columns);
    *pHeight = static_cast<uint32_t>(rows);
    return true;
}

// Says what was done to make a page the size of the printable area.
void ReportPageFit(int nPage, PageFit fit, uint32_t fromWidth, uint32_t fromHeight, const PageImage& page)
{
    const char* pszDone = nullptr;
    switch (fit) {
    case PageFit::AsIs: return;
    case PageFit::Padded: pszDone = "padded with white to"; break;
    case PageFit::Shrunk: pszDone = "shrunk (--clip cuts it instead) to fit"; break;
    case PageFit::Clipped: pszDone = "clipped to"; break;
    }
    std::printf("page %d: %u x %u dots %s the printable area of %u x %u dots\n", nPage, fromWidth, fromHeight, pszDone,
                page.width, page.height);
}

// The console messages the driver sent since the given count.
std::vector<std::string> ConsoleMessagesSince(int nFirst)
{
    std::vector<std::string> texts;
    const int nCount = PlatTest_ConsoleMessageCount();
    for (int i = std::max(nFirst, 0); i < nCount; ++i) {
        WCHAR szTitle[MAX_PATH] = {};
        WCHAR szText[1024] = {};
        if (PlatTest_GetConsoleMessage(i, szTitle, MAX_PATH, szText, 1024)) texts.push_back(Utf16ToUtf8(szText));
    }
    return texts;
}

// Hands one page to the plug-in in bands, top band first; every band's rows
// are in top-down order in memory.
bool SendPageBands(IPrintOemUni2* pOem, PDEVOBJ pdevobj, const PageImage& page, int bandRows,
                   std::vector<RGBQUAD>& colorTable)
{
    const DWORD dwCallbackID = page.bitsPerPixel == 1 ? 1 : 3;
    for (uint32_t y = 0; y < page.height; y += static_cast<uint32_t>(bandRows)) {
        uint32_t rows = std::min<uint32_t>(static_cast<uint32_t>(bandRows), page.height - y);
        std::vector<BYTE> band(page.bits.begin() + static_cast<size_t>(y) * page.stride,
                               page.bits.begin() + static_cast<size_t>(y + rows) * page.stride);
        bool bBlank = true;
        const BYTE white = 0xFF;
        for (uint32_t r = 0; r < rows && bBlank; ++r) {
            const BYTE* pRow = &band[static_cast<size_t>(r) * page.stride];
            uint32_t cbRow = page.bitsPerPixel == 1 ? page.width / 8 : page.width;
            for (uint32_t x = 0; x < cbRow; ++x) {
                if (pRow[x] != white) {
                    bBlank = false;
                    break;
                }
            }
        }

        BITMAPINFOHEADER bih = {};
        bih.biSize = sizeof(bih);
        bih.biWidth = static_cast<LONG>(page.width);
        bih.biHeight = static_cast<LONG>(rows);
        bih.biPlanes = 1;
        bih.biBitCount = static_cast<WORD>(page.bitsPerPixel);
        bih.biCompression = BI_RGB;
        bih.biSizeImage = static_cast<DWORD>(band.size());
        bih.biClrUsed = static_cast<DWORD>(colorTable.size());

        IPPARAMS ip = {};
        ip.cbSize = sizeof(ip);
        ip.ptOffset.x = 0;
        ip.ptOffset.y = static_cast<LONG>(y);
        ip.bBanding = TRUE;
        ip.bBlankBand = bBlank;

        PBYTE pResult = nullptr;
        HRESULT hr = pOem->ImageProcessing(pdevobj, band.data(), &bih, reinterpret_cast<PBYTE>(colorTable.data()),
                                           dwCallbackID, &ip, &pResult);
        if (FAILED(hr)) {
            std::fprintf(stderr, "kw-runjob: ImageProcessing failed on the band at row %u (0x%08x)\n", y,
                         static_cast<unsigned>(hr));
            return false;
        }
    }
    return true;
}


// The job's settings: the plug-ins' defaults, the job's options, then the
// merge into the live DEVMODE, as the host builds them before it prints.
struct JobDevMode {
    DWORD cbPrivate = 0;
    std::vector<BYTE> live;  // the public DEVMODE followed by the private block

    DEVMODEW* Public() { return reinterpret_cast<DEVMODEW*>(live.data()); }
    OEMDEV* Private() { return reinterpret_cast<OEMDEV*>(live.data() + sizeof(DEVMODEW)); }
};

bool BuildJobDevMode(IPrintOemUni2* pOem, HMODULE hPlugin, const Printer& printer, const JobOptions& options,
                     const PageImage& firstPage, DWORD dpi, JobDevMode* pJob)
{
    OEMDMPARAM dmParam = {};
    dmParam.cbSize = sizeof(dmParam);
    dmParam.hPrinter = printer.hPrinter;
    dmParam.hModule = hPlugin;
    if (FAILED(pOem->DevMode(OEMDM_SIZE, &dmParam)) || dmParam.cbBufSize < sizeof(OEMDEV)) {
        std::fprintf(stderr, "kw-runjob: DevMode size failed\n");
        return false;
    }
    const DWORD cbPrivate = dmParam.cbBufSize;

    DEVMODEW defaultPublic;
    InitPublicDevMode(printer, cbPrivate, dpi, &defaultPublic);
    std::vector<BYTE> defaultPrivate(cbPrivate, 0);
    dmParam.pPublicDMIn = &defaultPublic;
    dmParam.pPublicDMOut = &defaultPublic;
    dmParam.pOEMDMIn = nullptr;
    dmParam.pOEMDMOut = defaultPrivate.data();
    if (FAILED(pOem->DevMode(OEMDM_DEFAULT, &dmParam))) {
        std::fprintf(stderr, "kw-runjob: DevMode defaults failed\n");
        return false;
    }
    if (!UiPlugin_ApplyDefaults(printer.hPrinter, &defaultPublic, reinterpret_cast<OEMDEV*>(defaultPrivate.data()),
                               cbPrivate)) {
        std::fprintf(stderr, "kw-runjob: the UI plug-in's defaults failed\n");
        return false;
    }

    // The job starts from the user's printing preferences of the printer
    // when they were saved, as an application's print dialog does; the
    // job's options come on top.
    DEVMODEW jobPublic = defaultPublic;
    std::vector<BYTE> jobPrivate = defaultPrivate;
    std::vector<BYTE> preferences;
    DWORD dwPreferencesError = ERROR_SUCCESS;
    if (LoadUserDevMode(printer.name, cbPrivate, &preferences, &dwPreferencesError)) {
        std::memcpy(&jobPublic, preferences.data(), sizeof(DEVMODEW));
        std::memcpy(jobPrivate.data(), preferences.data() + sizeof(DEVMODEW), cbPrivate);
        std::printf("using the printing preferences saved for \"%s\"\n", options.printer.c_str());
    } else if (dwPreferencesError != ERROR_SUCCESS) {
        // The job is not printed with the defaults in place of what the
        // user saved.
        std::fprintf(stderr, "kw-runjob: nothing printed: the printing preferences saved for \"%s\" cannot be read "
                             "(%s)\n",
                     options.printer.c_str(), DescribeError(dwPreferencesError).c_str());
        return false;
    }
    ApplyPublicOptions(options, firstPage, dpi, &jobPublic);
    for (const std::string& setting : options.fieldSettings) {
        std::string error;
        if (!SetOemDevField(reinterpret_cast<OEMDEV*>(jobPrivate.data()), cbPrivate, setting, &error)) {
            std::fprintf(stderr, "kw-runjob: --set %s\n", error.c_str());
            return false;
        }
    }

    pJob->cbPrivate = cbPrivate;
    pJob->live.assign(sizeof(DEVMODEW) + cbPrivate, 0);
    *pJob->Public() = jobPublic;
    std::memcpy(pJob->Private(), defaultPrivate.data(), cbPrivate);
    dmParam.pPublicDMIn = &jobPublic;
    dmParam.pPublicDMOut = pJob->Public();
    dmParam.pOEMDMIn = jobPrivate.data();
    dmParam.pOEMDMOut = pJob->Private();
    if (FAILED(pOem->DevMode(OEMDM_MERGE, &dmParam))) {
        std::fprintf(stderr, "kw-runjob: DevMode merge failed\n");
        return false;
    }
    if (!UiPlugin_Merge(printer.hPrinter, &jobPublic, pJob->Public(), reinterpret_cast<OEMDEV*>(jobPrivate.data()),
                        pJob->Private(), cbPrivate)) {
        std::fprintf(stderr, "kw-runjob: the UI plug-in's merge failed\n");
        return false;
    }
    return true;
}

// Runs the printing part of the job: the device, the pages in bands, the end
// of the document. False when a hook or a band failed.
bool PrintPages(IPrintOemUni2* pOem, HMODULE hPlugin, const Printer& printer, const DRVENABLEDATA& pluginDed,
                JobDevMode* pJob, DWORD dpi, const std::vector<PageImage>& pages, int bandRows, int* pnPages)
{
    // The device: the host's own entry points, a grey (or black-white)
    // default palette and the page depth of the input.
    const uint32_t bitsPerPixel = pages.front().bitsPerPixel;
    const uint32_t cColors = bitsPerPixel == 1 ? 2 : 256;
    std::vector<ULONG> paletteColors(cColors);
    std::vector<RGBQUAD> colorTable(cColors);
    for (uint32_t i = 0; i < cColors; ++i) {
        BYTE level = static_cast<BYTE>(cColors == 2 ? (i ? 255 : 0) : i);
        paletteColors[i] = level | (level << 8) | (static_cast<ULONG>(level) << 16);
        colorTable[i].rgbBlue = colorTable[i].rgbGreen = colorTable[i].rgbRed = level;
        colorTable[i].rgbReserved = 0;
    }
    HPALETTE hHostPalette = EngCreatePalette(PAL_INDEXED, cColors, paletteColors.data(), 0, 0, 0);

    GDIINFO gdiInfo = {};
    gdiInfo.ulVersion = 0x5000;
    gdiInfo.ulTechnology = DT_RASPRINTER;
    gdiInfo.cBitsPixel = bitsPerPixel;
    gdiInfo.cPlanes = 1;
    gdiInfo.ulNumColors = cColors;
    gdiInfo.ulLogPixelsX = dpi;
    gdiInfo.ulLogPixelsY = dpi;
    gdiInfo.ulDevicePelsDPI = dpi;
    gdiInfo.ulHorzRes = pages.front().width;
    gdiInfo.ulVertRes = pages.front().height;
    DEVINFO devInfo = {};
    devInfo.hpalDefault = hHostPalette;

    DRVFN hostFns[] = {
        {INDEX_DrvStartPage, CastFunction<PFN>(HostDrvStartPage)},
        {INDEX_DrvEndDoc, CastFunction<PFN>(HostDrvEndDoc)},
    };
    DRVENABLEDATA hostDed = {0x20000, 2, hostFns};

    DEVOBJ devobj = {};
    devobj.dwSize = sizeof(devobj);
    devobj.hPrinter = printer.hPrinter;
    devobj.hOEM = hPlugin;
    devobj.pPublicDM = pJob->Public();
    devobj.pOEMDM = pJob->Private();

    std::u16string printerName = printer.name;
    PDEVOEM pdevOEM = nullptr;
    if (FAILED(pOem->EnablePDEV(&devobj, printerName.data(), 0, nullptr, sizeof(gdiInfo), &gdiInfo, sizeof(devInfo),
                                &devInfo, &hostDed, &pdevOEM))) {
        std::fprintf(stderr, "kw-runjob: EnablePDEV failed\n");
        EngDeletePalette(hHostPalette);
        return false;
    }
    devobj.pdevOEM = pdevOEM;

    SURFOBJ surface = {};
    surface.dhpdev = reinterpret_cast<DHPDEV>(&devobj);
    surface.iType = STYPE_DEVICE;

    // Each hooked entry point goes to the plug-in, the others to the host.
    typedef BOOL(APIENTRY * PFN_StartPage)(SURFOBJ*);
    typedef BOOL(APIENTRY * PFN_EndDoc)(SURFOBJ*, FLONG);
    PFN pfnStart = FindHook(pluginDed, INDEX_DrvStartPage);
    PFN pfnEnd = FindHook(pluginDed, INDEX_DrvEndDoc);
    PFN_StartPage pfnStartPage = pfnStart ? CastFunction<PFN_StartPage>(pfnStart) : HostDrvStartPage;
    PFN_EndDoc pfnEndDoc = pfnEnd ? CastFunction<PFN_EndDoc>(pfnEnd) : HostDrvEndDoc;

    bool bPagesOk = true;
    *pnPages = 0;
    for (const PageImage& page : pages) {
        ++*pnPages;
        if (!pfnStartPage(&surface)) {
            std::fprintf(stderr, "kw-runjob: DrvStartPage failed on page %d\n", *pnPages);
            bPagesOk = false;
            break;
        }
        if (!SendPageBands(pOem, &devobj, page, bandRows, colorTable)) {
            bPagesOk = false;
            break;
        }
    }
    BOOL bEndDoc = pfnEndDoc(&surface, 0);

    pOem->DisablePDEV(&devobj);
    EngDeletePalette(hHostPalette);
    if (!bEndDoc) std::fprintf(stderr, "kw-runjob: DrvEndDoc failed\n");
    return bPagesOk && bEndDoc;
}

// The printer despools one job at a time in the order of its queue: the job
// waits until the spooler lists it as printing, that is until every job
// queued before it on the printer has ended (or its process has died). The
// wait is bounded as the platform bounds its waits for a hung lock holder: a
// job that hangs while it prints must not hold every later one for ever.
// False once the reason is told.
bool WaitForPrinterTurn(const Printer& printer, DWORD dwJobId)
{
    const DWORD kPollMs = 20;
    const DWORD dwLimitMs = PlatTest_LockWaitLimit();
    const ULONGLONG ullDeadline = GetTickCount64() + dwLimitMs;
    const std::string name = Utf16ToUtf8(printer.name.c_str(), printer.name.size());
    bool bToldWaiting = false;
    std::vector<BYTE> buffer;
    for (;;) {
        DWORD cbNeeded = 0;
        bool bLeft = !GetJobW(printer.hPrinter, dwJobId, 1, nullptr, 0, &cbNeeded) && cbNeeded == 0;
        if (!bLeft) {
            buffer.assign(std::max<size_t>(cbNeeded, sizeof(JOB_INFO_1W)), 0);
            if (!GetJobW(printer.hPrinter, dwJobId, 1, buffer.data(), static_cast<DWORD>(buffer.size()), &cbNeeded)) {
                if (GetLastError() == ERROR_INSUFFICIENT_BUFFER) continue;  // the document name changed meanwhile
                bLeft = true;
            }
        }
        if (bLeft) {
            std::fprintf(stderr, "kw-runjob: the job left the printer's queue before it printed (%s)\n",
                         DescribeError(GetLastError()).c_str());
            return false;
        }
        JOB_INFO_1W info;
        std::memcpy(&info, buffer.data(), sizeof info);
        if (info.Status & JOB_STATUS_PRINTING) return true;
        if (GetTickCount64() >= ullDeadline) {
            std::fprintf(stderr,
                         "kw-runjob: an earlier job has been printing on \"%s\" for more than %g seconds, so this "
                         "job fails. If a program on this machine hangs, end it and try again.\n",
                         name.c_str(), dwLimitMs / 1000.0);
            return false;
        }
        if (!bToldWaiting) {
            std::printf("job %u waits while an earlier job prints on \"%s\"\n", static_cast<unsigned>(dwJobId),
                        name.c_str());
            std::fflush(stdout);
            bToldWaiting = true;
        }
        Sleep(kPollMs);
    }
}

// Every argument is checked before anything is started or any file is
// touched: the pages, then the settings on a block of their own.  False
// once the reason is told.
bool ReadJobArguments(const JobOptions& options, std::vector<PageImage>* pPages)
{
    if (options.pages.empty()) {
        std::fprintf(stderr, "kw-runjob: no page given; name one or more PGM or PBM files\n");
        return false;
    }
    for (const std::string& path : options.pages) {
        PageImage page;
        std::string error;
        if (!ReadPageImage(path, &page, &error)) {
            std::fprintf(stderr, "kw-runjob: %s\n", error.c_str());
            return false;
        }
        if (!pPages->empty() && page.bitsPerPixel != pPages->front().bitsPerPixel) {
            std::fprintf(stderr, "kw-runjob: all pages of a job must have the same depth\n");
            return false;
        }
        pPages->push_back(std::move(page));
    }
    OEMDEV scratch{};
    for (const std::string& setting : options.fieldSettings) {
        std::string error;
        if (!SetOemDevField(&scratch, sizeof(scratch), setting, &error)) {
            std::fprintf(stderr, "kw-runjob: --set %s\n", error.c_str());
            return false;
        }
    }
    return true;
}

// What a job holds while it runs, released however far it got.
struct JobRun {
    Plugin plugin;
    SpoolHelper helper;
    FILE* pSpool = nullptr;
    DWORD dwJobId = 0;
    DRVENABLEDATA pluginDed = {};
    bool bDriverEnabled = false;

    void Release(const Printer& printer)
    {
        if (plugin.pOem && bDriverEnabled) plugin.pOem->DisableDriver();
        UnloadRenderPlugin(&plugin);
        if (pSpool) std::fclose(pSpool);
        if (dwJobId != 0) EndDocPrinter(printer.hPrinter);
    }
};

// Loads the render plug-in, hands it the spool helper and enables it.
bool StartRenderPlugin(JobRun* pRun)
{
    if (!LoadRenderPlugin(&pRun->plugin)) return false;
    IPrintOemUni2* pOem = pRun->plugin.pOem;
    if (FAILED(pOem->PublishDriverInterface(static_cast<IUnknown*>(&pRun->helper)))) {
        std::fprintf(stderr, "kw-runjob: PublishDriverInterface failed\n");
        return false;
    }
    DWORD dwSignature = 0, cbNeeded = 0;
    if (FAILED(pOem->GetInfo(OEMGI_GETSIGNATURE, &dwSignature, sizeof(dwSignature), &cbNeeded))) {
        std::fprintf(stderr, "kw-runjob: GetInfo failed\n");
        return false;
    }
    if (FAILED(pOem->EnableDriver(0x20000, sizeof(pRun->pluginDed), &pRun->pluginDed))) {
        std::fprintf(stderr, "kw-runjob: EnableDriver failed\n");
        return false;
    }
    pRun->bDriverEnabled = true;
    return true;
}

// Device resolution: --dpi, else the model's, else 203.
DWORD JobDpi(const JobOptions& options, const Printer& printer)
{
    ModelLimits limits;
    if (options.dpi > 0) return static_cast<DWORD>(options.dpi);
    if (GetModelLimits(printer.driverName.c_str(), &limits)) return limits.dwDpi;
    return kDefaultDpi;
}

// Every page is handed over at the size the host renders for the form.
bool FitPagesToForm(const JobOptions& options, const Printer& printer, JobDevMode& job,
                    std::vector<PageImage>* pPages)
{
    uint32_t areaWidth = 0, areaHeight = 0;
    std::string error;
    if (!JobPageArea(printer.hPrinter, *job.Public(), *job.Private(), &areaWidth, &areaHeight, &error)) {
        std::fprintf(stderr, "kw-runjob: nothing printed: %s\n", error.c_str());
        return false;
    }
    int nPage = 0;
    for (PageImage& page : *pPages) {
        const uint32_t fromWidth = page.width, fromHeight = page.height;
        ReportPageFit(++nPage, FitPageToArea(&page, areaWidth, areaHeight, options.clip), fromWidth, fromHeight,
                      page);
    }
    return true;
}

// Everything is checked: the spool file and the job start now, and the job
// waits for its turn on the printer.
bool StartSpoolJob(const JobOptions& options, const Printer& printer, JobRun* pRun)
{
    pRun->pSpool = std::fopen(options.spoolFile.c_str(), "wb");
    if (pRun->pSpool == nullptr) {
        std::fprintf(stderr, "kw-runjob: cannot create %s: %s\n", options.spoolFile.c_str(), std::strerror(errno));
        return false;
    }
    std::u16string docName = Utf8ToUtf16(options.document, Utf8Malformed::Replace);
    DOC_INFO_1W docInfo = {};
    docInfo.pDocName = docName.data();
    pRun->dwJobId = StartDocPrinterW(printer.hPrinter, 1, reinterpret_cast<LPBYTE>(&docInfo));
    if (pRun->dwJobId == 0) {
        std::fprintf(stderr, "kw-runjob: cannot start the document (%s)\n", DescribeError(GetLastError()).c_str());
        return false;
    }
    if (!WaitForPrinterTurn(printer, pRun->dwJobId))
        return false;
    pRun->helper.SetSpoolFile(pRun->pSpool);
    return true;
}

// Tells what the job wrote, what the driver told the user and what was not
// printed; the exit code of the job.
int ReportJobOutcome(const JobOptions& options, const JobRun& run, const PageImage& firstPage, int nPages,
                     bool bPrinted, int nFirstMessage)
{
    const unsigned long long cbWritten = run.helper.BytesWritten();
    std::printf("job %u \"%s\" on \"%s\": %d page(s), %llu byte(s) written to %s\n",
                static_cast<unsigned>(run.dwJobId), options.document.c_str(), options.printer.c_str(), nPages,
                cbWritten, options.spoolFile.c_str());
    const std::vector<std::string> messages = ConsoleMessagesSince(nFirstMessage);
    for (const std::string& text : messages) std::fprintf(stderr, "kw-runjob: the driver says: %s\n", text.c_str());
    if (cbWritten == 0) {
        if (firstPage.bitsPerPixel == 1)
            std::fprintf(stderr, "kw-runjob: nothing printed: the driver prints only 8-bit grey pages and the "
                                 "pages are 1-bit images (PBM); give them as 8-bit PGM files\n");
        else
            std::fprintf(stderr, "kw-runjob: nothing printed%s\n",
                         messages.empty() ? "" : " (see the driver's message above)");
    } else if (!messages.empty()) {
        std::fprintf(stderr, "kw-runjob: not everything was printed (see the driver's message above)\n");
    }
    return bPrinted && cbWritten > 0 && messages.empty() ? 0 : 1;
}

// The job from the plug-in's start to the spool file's last byte; the exit
// code.
int PrintJob(const JobOptions& options, Printer& printer, std::vector<PageImage>* pPages, JobRun* pRun)
{
    if (!StartRenderPlugin(pRun)) return 1;
    IPrintOemUni2* pOem = pRun->plugin.pOem;
    const DWORD dpi = JobDpi(options, printer);

    // An application lists the printer's papers before it prints; through
    // the host this lets the UI plug-in register the media as forms.
    if (!UiPlugin_QueryPapers(printer.hPrinter, printer.name.data())) {
        std::fprintf(stderr, "kw-runjob: the UI plug-in's paper query failed\n");
        return 1;
    }

    JobDevMode job;
    if (!BuildJobDevMode(pOem, pRun->plugin.hModule, printer, options, pPages->front(), dpi, &job)) return 1;
    if (!FitPagesToForm(options, printer, job, pPages)) return 1;
    if (!StartSpoolJob(options, printer, pRun)) return 1;

    const int nFirstMessage = PlatTest_ConsoleMessageCount();
    int nPages = 0;
    const bool bPrinted = PrintPages(pOem, pRun->plugin.hModule, printer, pRun->pluginDed, &job, dpi, *pPages,
                                     options.bandRows, &nPages);
    std::fflush(pRun->pSpool);
    return ReportJobOutcome(options, *pRun, pPages->front(), nPages, bPrinted, nFirstMessage);
}

}  // namespace

int RunJob(const JobOptions& options)
{
    std::vector<PageImage> pages;
    if (!ReadJobArguments(options, &pages)) return 2;

    Printer printer;
    if (!OpenJobPrinter(options.printer, &printer)) return 1;

    JobRun run;
    const int exitCode = PrintJob(options, printer, &pages, &run);
    run.Release(printer);
    ClosePrinter(printer.hPrinter);
    return exitCode;
}
