// The render plug-in object and its class factory.
#pragma once

#include <windows.h>
#include <printoem.h>

#include "OemDev.h"
#include "OemPdev.h"

// Copies a private block: a block of another signature yields only a fresh
// header; otherwise at most min(7196, in's dwSize, out's dwSize) bytes of in
// are copied over out, and the model part of out (driver name, model row,
// resolution, limits) is then the printer's (KeepPrinterModel).  FALSE when
// either block pointer is null.
BOOL CopyOemDevMode(const OEMDEV* pOemDMIn, OEMDEV* pOemDMOut, HANDLE hPrinter = nullptr);

// Render plug-in object: its IPrintOemUni2 methods are the hooks the host calls, and its lifetime
// follows the COM rules through cRef, AddRef and Release.
class COemUni2 : public IPrintOemUni2 {
public:
    COemUni2();
    virtual ~COemUni2();

    // Copying is deleted because a copy would carry the same cRef and pOEMHelp pointer without
    // taking a reference of its own.
    COemUni2(const COemUni2&) = delete;
    COemUni2& operator=(const COemUni2&) = delete;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    // Under the COM contract the returned count is informational only, so callers must not base
    // any decision on it.
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IPrintOemUni2
    HRESULT STDMETHODCALLTYPE GetInfo(DWORD dwMode, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) override;
    HRESULT STDMETHODCALLTYPE DevMode(DWORD dwMode, POEMDMPARAM pOemDMParam) override;
    HRESULT STDMETHODCALLTYPE EnableDriver(DWORD DriverVersion, DWORD cbSize, PDRVENABLEDATA pded) override;
    HRESULT STDMETHODCALLTYPE DisableDriver() override;
    HRESULT STDMETHODCALLTYPE EnablePDEV(PDEVOBJ pdevobj, PWSTR pPrinterName, ULONG cPatterns,
                                         HSURF* phsurfPatterns, ULONG cjGdiInfo, GDIINFO* pGdiInfo,
                                         ULONG cjDevInfo, DEVINFO* pDevInfo, DRVENABLEDATA* pded,
                                         PDEVOEM* pDevOem) override;
    HRESULT STDMETHODCALLTYPE DisablePDEV(PDEVOBJ pdevobj) override;
    HRESULT STDMETHODCALLTYPE ResetPDEV(PDEVOBJ pdevobjOld, PDEVOBJ pdevobjNew) override;
    // The host passes its helper interface here; an implementation that keeps the pointer must
    // AddRef it, which is the reference the note on pOEMHelp describes.
    HRESULT STDMETHODCALLTYPE PublishDriverInterface(IUnknown* pIUnknown) override;
    // The host asks by name whether an optional hook is implemented; under the IPrintOemUni
    // contract S_OK means yes, and any other result makes the host skip that hook.
    HRESULT STDMETHODCALLTYPE GetImplementedMethod(PSTR pMethodName) override;
    HRESULT STDMETHODCALLTYPE DriverDMS(PVOID pDevObj, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) override;
    HRESULT STDMETHODCALLTYPE CommandCallback(PDEVOBJ pdevobj, DWORD dwCallbackID, DWORD dwCount,
                                              PDWORD pdwParams, INT* piResult) override;
    HRESULT STDMETHODCALLTYPE ImageProcessing(PDEVOBJ pdevobj, PBYTE pSrcBitmap,
                                              PBITMAPINFOHEADER pBitmapInfoHeader, PBYTE pColorTable,
                                              DWORD dwCallbackID, PIPPARAMS pIPParams, PBYTE* ppbResult) override;
    HRESULT STDMETHODCALLTYPE FilterGraphics(PDEVOBJ pdevobj, PBYTE pBuf, DWORD dwLen) override;
    HRESULT STDMETHODCALLTYPE Compression(PDEVOBJ pdevobj, PBYTE pInBuf, PBYTE pOutBuf, DWORD dwInLen,
                                          DWORD dwOutLen, INT* piResult) override;
    HRESULT STDMETHODCALLTYPE HalftonePattern(PDEVOBJ pdevobj, PBYTE pHTPattern, DWORD dwHTPatternX,
                                              DWORD dwHTPatternY, DWORD dwHTNumPatterns, DWORD dwCallbackID,
                                              PBYTE pResource, DWORD dwResourceSize) override;
    HRESULT STDMETHODCALLTYPE MemoryUsage(PDEVOBJ pdevobj, POEMMEMORYUSAGE pMemoryUsage) override;
    HRESULT STDMETHODCALLTYPE DownloadFontHeader(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, DWORD* pdwResult) override;
    HRESULT STDMETHODCALLTYPE DownloadCharGlyph(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, HGLYPH hGlyph,
                                                PDWORD pdwWidth, DWORD* pdwResult) override;
    HRESULT STDMETHODCALLTYPE TTDownloadMethod(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, DWORD* pdwResult) override;
    HRESULT STDMETHODCALLTYPE OutputCharStr(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, DWORD dwType, DWORD dwCount,
                                            PVOID pGlyph) override;
    HRESULT STDMETHODCALLTYPE SendFontCmd(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, PFINVOCATION pFInv) override;
    HRESULT STDMETHODCALLTYPE TextOutAsBitmap(SURFOBJ* pso, struct _STROBJ* pstro, struct _FONTOBJ* pfo,
                                              struct _CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                                              struct _BRUSHOBJ* pboFore, struct _BRUSHOBJ* pboOpaque,
                                              POINTL* pptlOrg, ULONG mix) override;
    HRESULT STDMETHODCALLTYPE TTYGetInfo(PDEVOBJ pdevobj, DWORD dwInfoIndex, PVOID pOutputBuf, DWORD dwSize,
                                         DWORD* pcbcNeeded) override;
    HRESULT STDMETHODCALLTYPE WritePrinter(PDEVOBJ pdevobj, PVOID pBuf, DWORD cbBuffer,
                                           PDWORD pcbWritten) override;

    LONG cRef;                       // starts at 1
    IPrintOemDriverUni* pOEMHelp;    // host helper, one reference held
    DWORD dwSavedMediaType;          // public dmMediaType of the last merge
};

class COemUni2Factory : public IClassFactory {
public:
    COemUni2Factory();
    virtual ~COemUni2Factory() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // Under the IClassFactory contract, a non-null pUnkOuter asks for aggregation, and *ppv must
    // be null whenever the call fails.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override;
    // TRUE keeps the DLL loaded so that DllCanUnloadNow does not report it free, and FALSE undoes
    // one such lock, so calls are expected to come in pairs.
    HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) override;

    LONG cRef;  // starts at 1
};

// Exports (C names, found by the host with GetProcAddress).
extern "C" {
BOOL WINAPI DllMain(HINSTANCE hInst, DWORD dwReason, LPVOID lpReserved);
// Hands out the class factory for rclsid through riid; the host then calls CreateInstance on it to
// get the plug-in object.
HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
// Under the COM contract, S_OK lets the loader unload the DLL, and S_FALSE means objects or server
// locks are still alive.
HRESULT DllCanUnloadNow();
}

// Hooks the host calls instead of its own DrvStartPage and DrvEndDoc.
BOOL APIENTRY StartPage(SURFOBJ* pso);
// Runs in place of DrvEndDoc; fl carries the end-of-document flags the host passes, such as the
// one marking an aborted document.
BOOL APIENTRY EndDoc(SURFOBJ* pso, FLONG fl);
