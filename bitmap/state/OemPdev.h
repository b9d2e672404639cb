// Per-device data of the render plug-in.
#pragma once

#include <windows.h>
#include <printoem.h>

#include "OemDev.h"
#include "ProcessState.h"

typedef BOOL (APIENTRY* PFN_DrvEndDoc)(SURFOBJ* pso, FLONG fl);
typedef BOOL (APIENTRY* PFN_DrvStartPage)(SURFOBJ* pso);

static_assert(sizeof(BITMAPFILEHEADER) == 14, "the page file starts with a packed 14-byte file header");
static_assert(sizeof(BITMAPINFOHEADER) == 40, "followed by the 40-byte information header");

// One per device context: made by EnablePDEV, handed to the host as its
// pdevOEM, deleted by DisablePDEV.  It owns pPageBits, pSpareBits and
// pRgbQuad, all blocks of the local heap (LocalAlloc, LocalFree).
class COemPDEV {
public:
    COemPDEV();
    virtual ~COemPDEV();

    COemPDEV(const COemPDEV&) = delete;
    COemPDEV& operator=(const COemPDEV&) = delete;

    PFN_DrvEndDoc pfnHostDrvEndDoc;        // the host's own DrvEndDoc
    PFN_DrvStartPage pfnHostDrvStartPage;  // the host's own DrvStartPage
    PBYTE pPageBits;                       // page being collected, or null
    DWORD cbPageBits;                      // bytes in pPageBits
    PBYTE pSpareBits;                      // a block kept for reading saved pages back, or null
    BITMAPFILEHEADER bmfHeader;
    BITMAPINFOHEADER bmiHeader;            // the page being collected
    DWORD nPaletteEntries;                 // 2, 16 or 256
    HPALETTE hPalette;                     // the device's default palette
    RGBQUAD* pRgbQuad;                     // nPaletteEntries entries (blue, green, red, 0)
    DWORD cbBmpHeaders;                    // always 54
    BOOL bHeaderTaken;                     // first band of the page seen
    BOOL bHasPalette;                      // the page has a colour table
    BOOL bNewPage;                         // set by the start-page hook, cleared after each band
    INT nExpectedRows;                     // rows the page will have
    INT nRowsAtLastCheck;                  // row count at the previous band

    // GDI+ token of this device: started by EnablePDEV, given back by
    // DisablePDEV, so start-ups and shut-downs stay paired per device.
    ULONG_PTR ulGdiplusToken;
    // The palette EnablePDEV made for a 24-bit device (deleted by DisablePDEV).
    HPALETTE hOwnPalette;
};

typedef COemPDEV* PCOemPDEV;

// The device's COemPDEV, or null.
inline COemPDEV* GetOemPdev(PDEVOBJ pdevobj)
{
    return pdevobj ? static_cast<COemPDEV*>(pdevobj->pdevOEM) : nullptr;
}
