// A print job through the render plug-in, linked into the fuzz target, on the
// fuzz machine's printer, as the printing host drives it: the device enabled
// with the host's own entry points, the start-page hook, one small page in
// bands, the end-document hook. A set-up that fails stops the process, so
// that a broken set-up fails the run instead of passing every input.
#pragma once

#include <algorithm>
#include <vector>

#include <printoem.h>

#include "FuzzMachine.h"
#include "MachineSetUp.h"
#include "MediaStore.h"
#include "OemUni2.h"
#include "PageFixtures.h"
#include "SpoolerForms.h"

// The fuzz printer, opened once, with the spooler forms of the model's
// built-in media.
inline HANDLE FuzzPrinter()
{
    static HANDLE hPrinter = [] {
        FuzzMachine();
        HANDLE h = nullptr;
        PRINTER_DEFAULTSW defaults{};
        defaults.DesiredAccess = PRINTER_ALL_ACCESS;
        if (!OpenPrinterW(const_cast<LPWSTR>(kFuzzPrinter), &h, &defaults)) FuzzSetUpFailed("the printer");
        for (const WCHAR* pszName : {u"2X4", u"4X4", u"4X6", u"6X8"}) {
            LabelMediaRecord record{};
            GetBuiltInMediaDefaults(kFuzzDriver, pszName, &record);
            AddOrSetSpoolerForm(h, pszName, &record);
        }
        return h;
    }();
    return hPrinter;
}

// The render plug-in's object, its resource library in the driver folder
// and its entry routine run as the host's loader runs it.
inline IPrintOemUni2* FuzzRenderPlugin()
{
    static IPrintOemUni2* pOem = [] {
        FuzzPrinter();
        if (!InstallResourceLibrary(KW_RESOURCE_SO)) FuzzSetUpFailed("the resource library");
        if (!DllMain(reinterpret_cast<HINSTANCE>(&g_process), DLL_PROCESS_ATTACH, nullptr))
            FuzzSetUpFailed("the render plug-in's entry routine");
        IClassFactory* pFactory = nullptr;
        IPrintOemUni2* pObject = nullptr;
        if (FAILED(DllGetClassObject(CLSID_OEMRENDER, IID_IClassFactory, reinterpret_cast<void**>(&pFactory))) ||
            FAILED(pFactory->CreateInstance(nullptr, IID_IPrintOemUni2, reinterpret_cast<void**>(&pObject))) ||
            pObject == nullptr)
            FuzzSetUpFailed("the render plug-in's object");
        pFactory->Release();
        DRVENABLEDATA ded{};
        if (FAILED(pObject->EnableDriver(0x20000, sizeof ded, &ded))) FuzzSetUpFailed("EnableDriver");
        return pObject;
    }();
    return pOem;
}

inline BOOL APIENTRY FuzzHostStartPage(SURFOBJ*) { return TRUE; }
inline BOOL APIENTRY FuzzHostEndDoc(SURFOBJ*, FLONG) { return TRUE; }

// A public DEVMODE of the fuzz printer for a job on the form, at the model's
// resolution.
inline DEVMODEW FuzzPublicDevMode(const WCHAR* pszForm)
{
    DEVMODEW dm{};
    dm.dmSize = sizeof dm;
    dm.dmDriverExtra = sizeof(OEMDEV);
    dm.dmOrientation = 1;
    dm.dmCopies = 1;
    dm.dmMediaType = DMMEDIA_STANDARD;
    dm.dmPrintQuality = 203;
    dm.dmYResolution = 203;
    for (size_t i = 0; i + 1 < CCHFORMNAME && pszForm[i] != 0; ++i) dm.dmFormName[i] = pszForm[i];
    return dm;
}

// One job of one white 8-bit page of lWidth x lRows with the job's settings;
// the bytes the job sent to the spool.
inline size_t RunFuzzJob(DEVMODEW* pPublic, OEMDEV* pPrivate, LONG lWidth, LONG lRows)
{
    IPrintOemUni2* pOem = FuzzRenderPlugin();
    SpoolCapture spool;
    DEVOBJ& dev = spool.dev;
    dev.hPrinter = FuzzPrinter();
    dev.pPublicDM = pPublic;
    dev.pOEMDM = pPrivate;
    SURFOBJ surface{};
    surface.dhpdev = reinterpret_cast<DHPDEV>(&dev);

    ULONG grey[256];
    for (ULONG i = 0; i < 256; ++i) grey[i] = i | (i << 8) | (i << 16);
    HPALETTE hPalette = EngCreatePalette(PAL_INDEXED, 256, grey, 0, 0, 0);
    DRVFN hostFns[2] = {{INDEX_DrvStartPage, reinterpret_cast<PFN>(FuzzHostStartPage)},
                        {INDEX_DrvEndDoc, reinterpret_cast<PFN>(FuzzHostEndDoc)}};
    DRVENABLEDATA hostDed = {0x20000, 2, hostFns};
    GDIINFO gdiInfo{};
    gdiInfo.cBitsPixel = 8;
    DEVINFO devInfo{};
    devInfo.hpalDefault = hPalette;
    PDEVOEM pdevOEM = nullptr;
    WCHAR szPrinter[MAX_PATH] = {};
    std::copy(kFuzzPrinter, kFuzzPrinter + sizeof kFuzzPrinter / sizeof(WCHAR), szPrinter);
    if (SUCCEEDED(pOem->EnablePDEV(&dev, szPrinter, 0, nullptr, sizeof gdiInfo, &gdiInfo, sizeof devInfo, &devInfo,
                                   &hostDed, &pdevOEM))) {
        dev.pdevOEM = pdevOEM;
        StartPage(&surface);
        const LONG lStride = (lWidth + 3) / 4 * 4;
        std::vector<BYTE> band(static_cast<size_t>(lStride) * 16, 0xFF);
        // Bands of 16 rows, then one that adds none: the page is complete.
        for (LONG y = 0;; y += 16) {
            const LONG lBandRows = std::max<LONG>(0, std::min<LONG>(16, lRows - y));
            BITMAPINFOHEADER bih = GreyBandHeader(lWidth, lBandRows);
            IPPARAMS ip{};
            ip.cbSize = sizeof ip;
            PBYTE pResult = nullptr;
            pOem->ImageProcessing(&dev, band.data(), &bih, nullptr, 3, &ip, &pResult);
            if (lBandRows == 0) break;
        }
        EndDoc(&surface, 0);
        pOem->DisablePDEV(&dev);
    }
    EngDeletePalette(hPalette);
    return spool.bytes.size();
}
