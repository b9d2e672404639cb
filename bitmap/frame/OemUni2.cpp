// The class factory and the plug-in object: every slot but DevMode (in
// DevMode.cpp) and ImageProcessing (with page collection).
#include "OemUni2.h"

#include <cstring>
#include <new>

// Entry points travel through the engine's tables as untyped functions.
template <typename To, typename From>
static To CastFunction(From pfn)
{
    // Both casts pass through the plain function-pointer type void (*)(), so the conversion stays
    // between function-pointer types. A pointer converted this way must be cast back to its true
    // type before it is called, as EnablePDEV does for the host's entry points.
    return reinterpret_cast<To>(reinterpret_cast<void (*)()>(pfn));
}

// ---------------------------------------------------------------------------
// COemUni2Factory

COemUni2Factory::COemUni2Factory() : cRef(1) {}

// Hands out the same pointer for IUnknown and IClassFactory and adds one reference for it.
// DllGetClassObject relies on this: it releases its own creation reference right after the query.
HRESULT STDMETHODCALLTYPE COemUni2Factory::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE COemUni2Factory::AddRef()
{
    return InterlockedIncrement(&cRef);
}

// Returns the local count rather than the member, because at zero the object is already deleted.
// No caller may touch the factory after the call that reached zero.
ULONG STDMETHODCALLTYPE COemUni2Factory::Release()
{
    LONG nRef = InterlockedDecrement(&cRef);
    if (nRef == 0) delete this;
    return nRef;
}

// The new object starts with one reference, and a successful query adds a second. The Release
// below then drops the creation reference: 1, then 2, then 1, leaving the caller the only owner. A
// failed query goes 1 to 0 and destroys the object.
HRESULT STDMETHODCALLTYPE COemUni2Factory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv)
{
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;

    COemUni2* pObject = new (std::nothrow) COemUni2();
    if (pObject == nullptr) return E_OUTOFMEMORY;
    HRESULT hr = pObject->QueryInterface(riid, ppv);
    pObject->Release();
    return hr;
}

// Server locks and live components are counted apart in g_process. DllCanUnloadNow answers S_OK
// only when both counts are zero, so every lock must be matched by an unlock.
HRESULT STDMETHODCALLTYPE COemUni2Factory::LockServer(BOOL fLock)
{
    if (fLock) InterlockedIncrement(&g_process.cServerLocks);
    else InterlockedDecrement(&g_process.cServerLocks);
    return S_OK;
}

// ---------------------------------------------------------------------------
// COemUni2

// The host merges before it renders; until then the media type is the
// standard one, which maps to no post-print setting.
COemUni2::COemUni2() : cRef(1), pOEMHelp(nullptr), dwSavedMediaType(DMMEDIA_STANDARD)
{
    // Every live plug-in object keeps DllCanUnloadNow at S_FALSE. The destructor's decrement
    // balances this count.
    InterlockedIncrement(&g_process.cComponents);
}

COemUni2::~COemUni2()
{
    // The helper comes from PublishDriverInterface. DisableDriver may have released it and cleared
    // the pointer already, so the null test keeps it from being released twice.
    if (pOEMHelp != nullptr) {
        pOEMHelp->Release();
        pOEMHelp = nullptr;
    }
    InterlockedDecrement(&g_process.cComponents);
}

HRESULT STDMETHODCALLTYPE COemUni2::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPrintOemUni2)) {
        *ppv = static_cast<IPrintOemUni2*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE COemUni2::AddRef()
{
    return InterlockedIncrement(&cRef);
}

ULONG STDMETHODCALLTYPE COemUni2::Release()
{
    LONG nRef = InterlockedDecrement(&cRef);
    if (nRef == 0) delete this;  // the destructor releases the helper
    return nRef;
}

// Only the signature and version modes are answered. The needed size of four bytes is stored
// before the buffer is checked, so a caller whose buffer is null or too small still learns what to
// pass. The value is copied with memcpy, so the buffer need not be aligned for a DWORD.
HRESULT STDMETHODCALLTYPE COemUni2::GetInfo(DWORD dwMode, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded)
{
    if (pcbNeeded == nullptr || (dwMode != OEMGI_GETSIGNATURE && dwMode != OEMGI_GETVERSION)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return E_FAIL;
    }
    *pcbNeeded = sizeof(DWORD);
    if (pBuffer == nullptr || cbSize < sizeof(DWORD)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return E_FAIL;
    }
    DWORD dwValue = (dwMode == OEMGI_GETSIGNATURE) ? OEMDEV_SIGNATURE : OEMDEV_VERSION;
    std::memcpy(pBuffer, &dwValue, sizeof(dwValue));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE COemUni2::EnableDriver(DWORD DriverVersion, DWORD cbSize, PDRVENABLEDATA pded)
{
    (void)DriverVersion;
    (void)cbSize;
    // The table is static because the host keeps the pdrvfn pointer after this call returns. It
    // hooks exactly two entries, EndDoc and StartPage, so c is set to 2.
    static DRVFN s_aOemHookFuncs[] = {
        {INDEX_DrvEndDoc, CastFunction<PFN>(EndDoc)},
        {INDEX_DrvStartPage, CastFunction<PFN>(StartPage)},
    };
    if (pded == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return E_FAIL;
    }
    pded->iDriverVersion = 0x10000;
    pded->c = sizeof(s_aOemHookFuncs) / sizeof(s_aOemHookFuncs[0]);
    pded->pdrvfn = s_aOemHookFuncs;
    return S_OK;
}

// Clearing the pointer after the release keeps the destructor from releasing the same helper
// again. A later PublishDriverInterface can then fetch a new one.
HRESULT STDMETHODCALLTYPE COemUni2::DisableDriver()
{
    if (pOEMHelp != nullptr) {
        pOEMHelp->Release();
        pOEMHelp = nullptr;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE COemUni2::ResetPDEV(PDEVOBJ pdevobjOld, PDEVOBJ pdevobjNew)
{
    (void)pdevobjOld;
    (void)pdevobjNew;
    return S_OK;
}

// The first helper obtained is kept, and later calls return S_OK without asking again. On any
// failure pOEMHelp stays null, and FilterGraphics then refuses with E_FAIL.
HRESULT STDMETHODCALLTYPE COemUni2::PublishDriverInterface(IUnknown* pIUnknown)
{
    if (pOEMHelp != nullptr) return S_OK;
    if (pIUnknown == nullptr) return E_FAIL;
    void* pHelp = nullptr;
    HRESULT hr = pIUnknown->QueryInterface(IID_IPrintOemDriverUni, &pHelp);
    if (FAILED(hr) || pHelp == nullptr) {
        pOEMHelp = nullptr;
        return E_FAIL;
    }
    pOEMHelp = static_cast<IPrintOemDriverUni*>(pHelp);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE COemUni2::GetImplementedMethod(PSTR pMethodName)
{
    // Names are matched exactly and case-sensitively. Any other name, or a null one, gets S_FALSE.
    static const char* const s_apszImplemented[] = {"CommandCallback", "FilterGraphics", "ImageProcessing"};
    if (pMethodName == nullptr) return S_FALSE;
    for (const char* pszName : s_apszImplemented) {
        if (std::strcmp(pMethodName, pszName) == 0) return S_OK;
    }
    return S_FALSE;
}

HRESULT STDMETHODCALLTYPE COemUni2::DriverDMS(PVOID pDevObj, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded)
{
    (void)pDevObj;
    (void)pBuffer;
    (void)cbSize;
    (void)pcbNeeded;
    return E_NOTIMPL;
}

// Every command is accepted and does nothing, with a result of zero when the host supplies a place
// for one.
HRESULT STDMETHODCALLTYPE COemUni2::CommandCallback(PDEVOBJ pdevobj, DWORD dwCallbackID, DWORD dwCount,
                                                    PDWORD pdwParams, INT* piResult)
{
    (void)pdevobj;
    (void)dwCallbackID;
    (void)dwCount;
    (void)pdwParams;
    if (piResult != nullptr) *piResult = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE COemUni2::FilterGraphics(PDEVOBJ pdevobj, PBYTE pBuf, DWORD dwLen)
{
    // Without a helper there is nowhere to send the bytes.
    if (pOEMHelp == nullptr) return E_FAIL;
    // The call's own result is not looked at. Success is judged only by the byte count: a short
    // write gives S_FALSE.
    DWORD dwWritten = 0;
    pOEMHelp->DrvWriteSpoolBuf(pdevobj, pBuf, dwLen, &dwWritten);
    return (dwWritten == dwLen) ? S_OK : S_FALSE;
}

// Slots the plug-in does not implement share one answer.
static HRESULT NotImplemented()
{
    return E_NOTIMPL;
}

// This slot and the ones below it return E_NOTIMPL through NotImplemented, so the host uses its
// own handling for them.
HRESULT STDMETHODCALLTYPE COemUni2::Compression(PDEVOBJ, PBYTE, PBYTE, DWORD, DWORD, INT*)
{
    return NotImplemented();
}

HRESULT STDMETHODCALLTYPE COemUni2::HalftonePattern(PDEVOBJ, PBYTE, DWORD, DWORD, DWORD, DWORD, PBYTE, DWORD)
{
    return NotImplemented();
}

HRESULT STDMETHODCALLTYPE COemUni2::MemoryUsage(PDEVOBJ, POEMMEMORYUSAGE)
{
    return NotImplemented();
}

HRESULT STDMETHODCALLTYPE COemUni2::DownloadFontHeader(PDEVOBJ, PUNIFONTOBJ, DWORD*)
{
    return NotImplemented();
}

HRESULT STDMETHODCALLTYPE COemUni2::DownloadCharGlyph(PDEVOBJ, PUNIFONTOBJ, HGLYPH, PDWORD, DWORD*)
{
    return NotImplemented();
}

HRESULT STDMETHODCALLTYPE COemUni2::TTDownloadMethod(PDEVOBJ, PUNIFONTOBJ, DWORD*)
{
    return NotImplemented();
}

HRESULT STDMETHODCALLTYPE COemUni2::OutputCharStr(PDEVOBJ, PUNIFONTOBJ, DWORD, DWORD, PVOID)
{
    return NotImplemented();
}

HRESULT STDMETHODCALLTYPE COemUni2::SendFontCmd(PDEVOBJ, PUNIFONTOBJ, PFINVOCATION)
{
    return NotImplemented();
}

HRESULT STDMETHODCALLTYPE COemUni2::TextOutAsBitmap(SURFOBJ*, struct _STROBJ*, struct _FONTOBJ*, struct _CLIPOBJ*,
                                                    RECTL*, RECTL*, struct _BRUSHOBJ*, struct _BRUSHOBJ*, POINTL*,
                                                    ULONG)
{
    return NotImplemented();
}

HRESULT STDMETHODCALLTYPE COemUni2::TTYGetInfo(PDEVOBJ, DWORD, PVOID, DWORD, DWORD*)
{
    return NotImplemented();
}

HRESULT STDMETHODCALLTYPE COemUni2::WritePrinter(PDEVOBJ, PVOID, DWORD, PDWORD)
{
    return NotImplemented();
}

// ---------------------------------------------------------------------------
// Device contexts

COemPDEV::COemPDEV()
    : pfnHostDrvEndDoc(nullptr), pfnHostDrvStartPage(nullptr), pPageBits(nullptr), cbPageBits(0), pSpareBits(nullptr),
      bmfHeader(),
      bmiHeader(), nPaletteEntries(0), hPalette(nullptr), pRgbQuad(nullptr), cbBmpHeaders(54), bHeaderTaken(FALSE),
      bHasPalette(FALSE), bNewPage(FALSE), nExpectedRows(0), nRowsAtLastCheck(0), ulGdiplusToken(0),
      hOwnPalette(nullptr)
{
}

// Frees whatever page, spare and palette blocks are still held. EndDoc normally frees the spare
// already and leaves a null, so only blocks left over from an unfinished document are freed here.
COemPDEV::~COemPDEV()
{
    if (pPageBits != nullptr) LocalFree(pPageBits);
    if (pSpareBits != nullptr) LocalFree(pSpareBits);
    if (pRgbQuad != nullptr) LocalFree(pRgbQuad);
}

HRESULT STDMETHODCALLTYPE COemUni2::EnablePDEV(PDEVOBJ pdevobj, PWSTR pPrinterName, ULONG cPatterns,
                                               HSURF* phsurfPatterns, ULONG cjGdiInfo, GDIINFO* pGdiInfo,
                                               ULONG cjDevInfo, DEVINFO* pDevInfo, DRVENABLEDATA* pded,
                                               PDEVOEM* pDevOem)
{
    (void)pdevobj;
    (void)pPrinterName;
    (void)cPatterns;
    (void)phsurfPatterns;
    (void)cjGdiInfo;
    (void)cjDevInfo;
    // The device context is handed out only through pDevOem, so without it nothing is created.
    if (pDevOem == nullptr) return E_FAIL;
    *pDevOem = nullptr;

    COemPDEV* pOemPdev = new (std::nothrow) COemPDEV();
    if (pOemPdev == nullptr) return E_FAIL;
    // The guard holds the process lock until the function returns, covering bNewPdev and the GDI+
    // token stored in g_process.
    auto lock = g_process.Lock();
    g_process.bNewPdev = 1;

    // Remember the host's own entry points so the hooks can chain to them.
    if (pded != nullptr && pded->pdrvfn != nullptr) {
        // Only the host's EndDoc and StartPage are kept, and other entries are ignored. If either
        // is absent its pointer stays null, and the matching hook then returns FALSE.
        for (ULONG i = 0; i < pded->c; ++i) {
            const DRVFN& fn = pded->pdrvfn[i];
            if (fn.iFunc == INDEX_DrvEndDoc) pOemPdev->pfnHostDrvEndDoc = CastFunction<PFN_DrvEndDoc>(fn.pfn);
            else if (fn.iFunc == INDEX_DrvStartPage)
                pOemPdev->pfnHostDrvStartPage = CastFunction<PFN_DrvStartPage>(fn.pfn);
        }
    }

    if (pDevInfo != nullptr) {
        // A 24-bit device gets a BGR palette that this device owns and DisablePDEV deletes. For
        // any other depth, only the host's default palette handle is recorded.
        if (pGdiInfo != nullptr && pGdiInfo->cBitsPixel == 24) {
            HPALETTE hPal = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
            pDevInfo->hpalDefault = hPal;
            pOemPdev->hOwnPalette = hPal;
        }
        pOemPdev->hPalette = pDevInfo->hpalDefault;
    }

    // One GDI+ start-up per device, given back by DisablePDEV; the page-out
    // relies on GDI+ working, so a failure is not treated here.
    Gdiplus::GdiplusStartupInput input(nullptr, FALSE, FALSE);
    Gdiplus::GdiplusStartup(&pOemPdev->ulGdiplusToken, &input, nullptr);
    // g_process holds one token, so it ends up with the token of the most recently enabled device.
    g_process.ulGdiplusToken = pOemPdev->ulGdiplusToken;

    *pDevOem = pOemPdev;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE COemUni2::DisablePDEV(PDEVOBJ pdevobj)
{
    COemPDEV* pOemPdev = GetOemPdev(pdevobj);
    if (pOemPdev == nullptr) return S_OK;
    // A zero token means GDI+ never started for this device, so there is nothing to shut down.
    if (pOemPdev->ulGdiplusToken != 0) Gdiplus::GdiplusShutdown(pOemPdev->ulGdiplusToken);
    if (pOemPdev->hOwnPalette != nullptr) EngDeletePalette(pOemPdev->hOwnPalette);
    delete pOemPdev;
    // Clearing the pointer leaves the device object with no reference to the freed context.
    pdevobj->pdevOEM = nullptr;
    return S_OK;
}
