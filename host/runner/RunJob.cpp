#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "RunJob.h"

#include <windows.h>
#include <printoem.h>

#include "ModelTables.h"
#include "PageImage.h"
#include "UiPlugin.h"
#include "UserDevMode.h"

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
    explicit SpoolHelper(FILE* pSpool) : m_pSpool(pSpool) {}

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
        size_t cbWritten = (cbSize && pBuffer) ? std::fwrite(pBuffer, 1, cbSize, m_pSpool) : 0;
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
    FILE* m_pSpool;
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
        std::fprintf(stderr, "kw-runjob: cannot open printer \"%s\" (error %u)\n", name.c_str(),
                     static_cast<unsigned>(GetLastError()));
        return false;
    }
    DWORD cbNeeded = 0;
    GetPrinterW(pPrinter->hPrinter, 2, nullptr, 0, &cbNeeded);
    std::vector<BYTE> info(cbNeeded ? cbNeeded : 1);
    if (cbNeeded && GetPrinterW(pPrinter->hPrinter, 2, info.data(), cbNeeded, &cbNeeded)) {
        const PRINTER_INFO_2W* pInfo = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
        if (pInfo->pDriverName) pPrinter->driverName = pInfo->pDriverName;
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
        std::fprintf(stderr, "kw-runjob: cannot load %s (error %u); run \"kw-machine init\" first\n",
                     Utf16ToUtf8(path.c_str(), path.size()).c_str(), static_cast<unsigned>(GetLastError()));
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
    if (!bPaperGiven && dpi > 0) {
        pDM->dmPaperWidth = static_cast<short>(std::min<uint64_t>(32767, uint64_t(firstPage.width) * 254 / dpi));
        pDM->dmPaperLength = static_cast<short>(std::min<uint64_t>(32767, uint64_t(firstPage.height) * 254 / dpi));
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

// The printable area of the job's paper in dots: the form's imageable area
// when the job names a spooler form of the printer, else the public paper
// size; turned for landscape.  False when neither is known.
bool PrintableAreaDots(HANDLE hPrinter, const DEVMODEW& dm, DWORD dpi, uint32_t* pWidth, uint32_t* pHeight)
{
    double widthUm = 0, heightUm = 0;
    if (dm.dmFormName[0] != 0) {
        WCHAR szForm[CCHFORMNAME + 1] = {};
        std::memcpy(szForm, dm.dmFormName, sizeof(dm.dmFormName));
        DWORD cbNeeded = 0;
        GetFormW(hPrinter, szForm, 1, nullptr, 0, &cbNeeded);
        if (cbNeeded == 0) return false;
        std::vector<BYTE> buffer(cbNeeded);
        if (!GetFormW(hPrinter, szForm, 1, buffer.data(), cbNeeded, &cbNeeded)) return false;
        const FORM_INFO_1W* pForm = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
        widthUm = static_cast<double>(pForm->ImageableArea.right) - pForm->ImageableArea.left;
        heightUm = static_cast<double>(pForm->ImageableArea.bottom) - pForm->ImageableArea.top;
    } else {
        widthUm = dm.dmPaperWidth * 100.0;
        heightUm = dm.dmPaperLength * 100.0;
    }
    if (widthUm <= 0 || heightUm <= 0) return false;
    if (dm.dmOrientation == DMORIENT_LANDSCAPE) std::swap(widthUm, heightUm);
    *pWidth = static_cast<uint32_t>(widthUm / 25400.0 * dpi);
    *pHeight = static_cast<uint32_t>(heightUm / 25400.0 * dpi);
    return *pWidth > 0 && *pHeight > 0;
}

// The host renders the whole printable area: a page smaller than it is
// placed at the top-left corner of a white page of that size.
void PadPageToArea(PageImage* pPage, uint32_t width, uint32_t height)
{
    if (width <= pPage->width && height <= pPage->height) return;
    PageImage padded;
    padded.width = std::max(width, pPage->width);
    padded.height = std::max(height, pPage->height);
    padded.bitsPerPixel = pPage->bitsPerPixel;
    uint32_t rowBytes = padded.bitsPerPixel == 1 ? (padded.width + 7) / 8 : padded.width;
    padded.stride = (rowBytes + 3) & ~3u;
    padded.bits.assign(static_cast<size_t>(padded.stride) * padded.height, 0xFF);
    for (uint32_t y = 0; y < pPage->height; ++y) {
        std::memcpy(&padded.bits[static_cast<size_t>(y) * padded.stride],
                    &pPage->bits[static_cast<size_t>(y) * pPage->stride], pPage->stride);
    }
    *pPage = std::move(padded);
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

}  // namespace

int RunJob(const JobOptions& options)
{
    // Pages first, so a bad input fails before anything is started.
    std::vector<PageImage> pages;
    for (const std::string& path : options.pages) {
        PageImage page;
        std::string error;
        if (!ReadPageImage(path, &page, &error)) {
            std::fprintf(stderr, "kw-runjob: %s\n", error.c_str());
            return 2;
        }
        if (!pages.empty() && page.bitsPerPixel != pages.front().bitsPerPixel) {
            std::fprintf(stderr, "kw-runjob: all pages of a job must have the same depth\n");
            return 2;
        }
        pages.push_back(std::move(page));
    }

    Printer printer;
    if (!OpenJobPrinter(options.printer, &printer)) return 1;

    FILE* pSpool = std::fopen(options.spoolFile.c_str(), "wb");
    if (pSpool == nullptr) {
        std::fprintf(stderr, "kw-runjob: cannot create %s\n", options.spoolFile.c_str());
        ClosePrinter(printer.hPrinter);
        return 1;
    }

    std::u16string docName = Utf8ToUtf16(options.document, Utf8Malformed::Replace);
    DOC_INFO_1W docInfo = {};
    docInfo.pDocName = docName.data();
    DWORD dwJobId = StartDocPrinterW(printer.hPrinter, 1, reinterpret_cast<LPBYTE>(&docInfo));
    if (dwJobId == 0) {
        std::fprintf(stderr, "kw-runjob: cannot start the document (error %u)\n",
                     static_cast<unsigned>(GetLastError()));
        std::fclose(pSpool);
        ClosePrinter(printer.hPrinter);
        return 1;
    }

    int exitCode = 1;
    Plugin plugin;
    SpoolHelper helper(pSpool);
    do {
        if (!LoadRenderPlugin(&plugin)) break;
        IPrintOemUni2* pOem = plugin.pOem;

        if (FAILED(pOem->PublishDriverInterface(static_cast<IUnknown*>(&helper)))) {
            std::fprintf(stderr, "kw-runjob: PublishDriverInterface failed\n");
            break;
        }
        DWORD dwSignature = 0, cbNeeded = 0;
        if (FAILED(pOem->GetInfo(OEMGI_GETSIGNATURE, &dwSignature, sizeof(dwSignature), &cbNeeded))) {
            std::fprintf(stderr, "kw-runjob: GetInfo failed\n");
            break;
        }

        DRVENABLEDATA pluginDed = {};
        if (FAILED(pOem->EnableDriver(0x20000, sizeof(pluginDed), &pluginDed))) {
            std::fprintf(stderr, "kw-runjob: EnableDriver failed\n");
            break;
        }

        // Device resolution: --dpi, else the model's, else 203.
        DWORD dpi = kDefaultDpi;
        ModelLimits limits;
        if (options.dpi > 0) dpi = static_cast<DWORD>(options.dpi);
        else if (GetModelLimits(printer.driverName.c_str(), &limits)) dpi = limits.dwDpi;

        // An application lists the printer's papers before it prints; through
        // the host this lets the UI plug-in register the media as forms.
        if (!UiPlugin_QueryPapers(printer.hPrinter, printer.name.data())) {
            std::fprintf(stderr, "kw-runjob: the UI plug-in's paper query failed\n");
            break;
        }

        // The job's DEVMODE: the plug-ins' defaults, the job's settings, then
        // the render plug-in's merge into the live block.
        OEMDMPARAM dmParam = {};
        dmParam.cbSize = sizeof(dmParam);
        dmParam.hPrinter = printer.hPrinter;
        dmParam.hModule = plugin.hModule;
        if (FAILED(pOem->DevMode(OEMDM_SIZE, &dmParam)) || dmParam.cbBufSize < sizeof(OEMDEV)) {
            std::fprintf(stderr, "kw-runjob: DevMode size failed\n");
            break;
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
            break;
        }
        if (!UiPlugin_ApplyDefaults(printer.hPrinter, &defaultPublic, reinterpret_cast<OEMDEV*>(defaultPrivate.data()),
                                   cbPrivate)) {
            std::fprintf(stderr, "kw-runjob: the UI plug-in's defaults failed\n");
            break;
        }

        // The job starts from the user's printing preferences of the
        // printer when they were saved, as an application's print dialog
        // does; the job's options come on top.
        DEVMODEW jobPublic = defaultPublic;
        std::vector<BYTE> jobPrivate = defaultPrivate;
        std::vector<BYTE> preferences;
        if (LoadUserDevMode(printer.name, cbPrivate, &preferences)) {
            std::memcpy(&jobPublic, preferences.data(), sizeof(DEVMODEW));
            std::memcpy(jobPrivate.data(), preferences.data() + sizeof(DEVMODEW), cbPrivate);
            std::printf("using the printing preferences saved for \"%s\"\n", options.printer.c_str());
        }
        PageImage noPage;
        ApplyPublicOptions(options, pages.empty() ? noPage : pages.front(), dpi, &jobPublic);
        bool bSettingsOk = true;
        for (const std::string& setting : options.fieldSettings) {
            std::string error;
            if (!SetOemDevField(reinterpret_cast<OEMDEV*>(jobPrivate.data()), cbPrivate, setting, &error)) {
                std::fprintf(stderr, "kw-runjob: --set %s\n", error.c_str());
                bSettingsOk = false;
            }
        }
        if (!bSettingsOk) break;

        // The live DEVMODE: public part followed by the private block.
        std::vector<BYTE> live(sizeof(DEVMODEW) + cbPrivate, 0);
        DEVMODEW* pLivePublic = reinterpret_cast<DEVMODEW*>(live.data());
        BYTE* pLivePrivate = live.data() + sizeof(DEVMODEW);
        *pLivePublic = jobPublic;
        std::memcpy(pLivePrivate, defaultPrivate.data(), cbPrivate);
        dmParam.pPublicDMIn = &jobPublic;
        dmParam.pPublicDMOut = pLivePublic;
        dmParam.pOEMDMIn = jobPrivate.data();
        dmParam.pOEMDMOut = pLivePrivate;
        if (FAILED(pOem->DevMode(OEMDM_MERGE, &dmParam))) {
            std::fprintf(stderr, "kw-runjob: DevMode merge failed\n");
            break;
        }
        if (!UiPlugin_Merge(printer.hPrinter, &jobPublic, pLivePublic, reinterpret_cast<OEMDEV*>(jobPrivate.data()),
                            reinterpret_cast<OEMDEV*>(pLivePrivate), cbPrivate)) {
            std::fprintf(stderr, "kw-runjob: the UI plug-in's merge failed\n");
            break;
        }

        uint32_t areaWidth = 0, areaHeight = 0;
        if (PrintableAreaDots(printer.hPrinter, *pLivePublic, dpi, &areaWidth, &areaHeight)) {
            for (PageImage& page : pages) PadPageToArea(&page, areaWidth, areaHeight);
        }

        // The device: the host's own entry points, a grey (or black-white)
        // default palette and the page depth of the input.
        const uint32_t bitsPerPixel = pages.empty() ? 8 : pages.front().bitsPerPixel;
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
        if (!pages.empty()) {
            gdiInfo.ulHorzRes = pages.front().width;
            gdiInfo.ulVertRes = pages.front().height;
        }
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
        devobj.hOEM = plugin.hModule;
        devobj.pPublicDM = pLivePublic;
        devobj.pOEMDM = pLivePrivate;

        std::u16string printerName = printer.name;
        PDEVOEM pdevOEM = nullptr;
        if (FAILED(pOem->EnablePDEV(&devobj, printerName.data(), 0, nullptr, sizeof(gdiInfo), &gdiInfo,
                                    sizeof(devInfo), &devInfo, &hostDed, &pdevOEM))) {
            std::fprintf(stderr, "kw-runjob: EnablePDEV failed\n");
            EngDeletePalette(hHostPalette);
            break;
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
        int nPage = 0;
        for (const PageImage& page : pages) {
            ++nPage;
            if (!pfnStartPage(&surface)) {
                std::fprintf(stderr, "kw-runjob: DrvStartPage failed on page %d\n", nPage);
                bPagesOk = false;
                break;
            }
            if (!SendPageBands(pOem, &devobj, page, options.bandRows, colorTable)) {
                bPagesOk = false;
                break;
            }
        }
        BOOL bEndDoc = pfnEndDoc(&surface, 0);

        pOem->DisablePDEV(&devobj);
        EngDeletePalette(hHostPalette);
        pOem->DisableDriver();

        if (!bEndDoc) std::fprintf(stderr, "kw-runjob: DrvEndDoc failed\n");
        if (bPagesOk && bEndDoc) exitCode = 0;
        std::printf("job %u \"%s\" on \"%s\": %d page(s), %llu byte(s) written to %s\n",
                    static_cast<unsigned>(dwJobId), options.document.c_str(), options.printer.c_str(), nPage,
                    helper.BytesWritten(), options.spoolFile.c_str());
    } while (false);

    UnloadRenderPlugin(&plugin);
    std::fclose(pSpool);
    EndDocPrinter(printer.hPrinter);
    ClosePrinter(printer.hPrinter);
    return exitCode;
}
