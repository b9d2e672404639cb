// The band collector: the host hands every page over in horizontal bands;
// they are gathered into one page bitmap in the device object, and a page
// that is complete goes to WriteImage.

#include "BandCollect.h"

#include <cstring>

#include "HeldFile.h"
#include "MediaStore.h"
#include "PageCollect.h"
#include "SpoolerForms.h"

namespace {


// The page's colour table for the band's callback id.  FALSE when it cannot
// be made.
BOOL TakeColourTable(COemPDEV* pdev, DWORD dwCallbackID)
{
    if (dwCallbackID == 5) return TRUE;  // 24 bits per pixel: no table
    pdev->bHasPalette = TRUE;
    DWORD cEntries = 0;
    if (dwCallbackID == 1) {
        cEntries = 2;
    } else if (dwCallbackID == 2) {
        cEntries = 16;
    } else if (dwCallbackID == 3) {
        cEntries = 256;
    } else {
        return TRUE;
    }
    if (pdev->pRgbQuad != nullptr) {
        LocalFree(pdev->pRgbQuad);
        pdev->pRgbQuad = nullptr;
    }
    pdev->nPaletteEntries = 0;
    LocalBlock table(static_cast<BYTE*>(LocalAlloc(LPTR, cEntries * sizeof(RGBQUAD))));
    RGBQUAD* pTable = reinterpret_cast<RGBQUAD*>(table.get());
    if (pTable == nullptr) return FALSE;
    if (cEntries == 2) {
        pTable[0] = RGBQUAD{0, 0, 0, 0};
        pTable[1] = RGBQUAD{255, 255, 255, 0};
    } else {
        PALETTEENTRY entries[256] = {};
        if (GetPaletteEntries(pdev->hPalette, 0, cEntries, entries) != cEntries) return FALSE;
        for (DWORD i = 0; i < cEntries; ++i)
            pTable[i] = RGBQUAD{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
        pTable[cEntries - 1] = RGBQUAD{255, 255, 255, 0};
    }
    pdev->pRgbQuad = reinterpret_cast<RGBQUAD*>(table.release());
    pdev->nPaletteEntries = cEntries;
    return TRUE;
}

void DropPage(COemPDEV* pdev)
{
    if (pdev->pPageBits != nullptr) LocalFree(pdev->pPageBits);
    pdev->pPageBits = nullptr;
    pdev->cbPageBits = 0;
    pdev->bNewPage = FALSE;
}

}  // namespace

BOOL TakePageHeader(COemPDEV* pdev, const BITMAPINFOHEADER* pBitmapInfoHeader, DWORD dwCallbackID)
{
    pdev->bHeaderTaken = TRUE;
    BITMAPINFOHEADER& h = pdev->bmiHeader;
    h.biSize = pBitmapInfoHeader->biSize;
    h.biWidth = pBitmapInfoHeader->biWidth;
    h.biPlanes = pBitmapInfoHeader->biPlanes;
    h.biBitCount = pBitmapInfoHeader->biBitCount;
    h.biCompression = pBitmapInfoHeader->biCompression;
    h.biXPelsPerMeter = pBitmapInfoHeader->biXPelsPerMeter;
    h.biYPelsPerMeter = pBitmapInfoHeader->biYPelsPerMeter;
    h.biClrUsed = pBitmapInfoHeader->biClrUsed;
    h.biClrImportant = pBitmapInfoHeader->biClrImportant;
    return TakeColourTable(pdev, dwCallbackID);
}

BOOL AddBand(COemPDEV* pdev, const BYTE* pSrcBitmap, const BITMAPINFOHEADER* pBitmapInfoHeader,
             const IPPARAMS* pIPParams)
{
    const DWORD cbOld = pdev->cbPageBits;

    // Rows and bytes of the page so far; a size that would overflow drops the
    // page like a failed allocation.
    const DWORD cbBand = pBitmapInfoHeader->biSizeImage;
    const long long llHeight = static_cast<long long>(pdev->bmiHeader.biHeight) + pBitmapInfoHeader->biHeight;
    const unsigned long long ullSize =
        static_cast<unsigned long long>(pdev->bmiHeader.biSizeImage) + static_cast<unsigned long long>(cbBand);
    const DWORD cbKept = (pdev->pPageBits != nullptr && !pdev->bNewPage) ? pdev->cbPageBits : 0;
    const unsigned long long ullBlock = static_cast<unsigned long long>(cbKept) + cbBand;
    if (llHeight > 0x7FFFFFFF || llHeight < -0x7FFFFFFFLL || ullSize > 0xFFFFFFFFull || ullBlock > 0x7FFFFFFFull ||
        (cbBand > 0 && pSrcBitmap == nullptr && !(pIPParams && pIPParams->bBlankBand))) {
        DropPage(pdev);
        return FALSE;
    }
    pdev->bmiHeader.biHeight = static_cast<LONG>(llHeight);
    pdev->bmiHeader.biSizeImage = static_cast<DWORD>(ullSize);

    // Grow the page block by the band; a new page starts over at the start
    // of the block.  The block is never cleared: the band fills all of the
    // bytes it adds just below.  The block grows at once to the rows the page
    // is expected to have, and otherwise at least by half of what it holds,
    // so that a page of many bands is not copied once per band.  A new page
    // keeps the block of the page before when it is large enough, and a new
    // block is taken from the device's spare, so that pages of a job do not
    // touch fresh memory band by band.
    BYTE* pBlock = nullptr;
    if (cbKept > 0) {
        if (ullBlock <= LocalSize(pdev->pPageBits)) {
            pBlock = pdev->pPageBits;
        } else {
            unsigned long long ullRoomy = static_cast<unsigned long long>(cbKept) + cbKept / 2;
            if (ullRoomy < ullBlock || ullRoomy > 0x7FFFFFFFull) ullRoomy = ullBlock;
            unsigned long long ullWanted = ullRoomy;
            const LONG lBandRows = pBitmapInfoHeader->biHeight < 0 ? -pBitmapInfoHeader->biHeight
                                                                   : pBitmapInfoHeader->biHeight;
            if (lBandRows > 0 && pdev->nExpectedRows > 0) {
                const unsigned long long ullExpected =
                    static_cast<unsigned long long>(cbBand / static_cast<DWORD>(lBandRows)) *
                    static_cast<unsigned long long>(pdev->nExpectedRows);
                if (ullExpected > ullRoomy && ullExpected <= 0x7FFFFFFFull) ullWanted = ullExpected;
            }
            pBlock = static_cast<BYTE*>(LocalReAlloc(pdev->pPageBits, static_cast<SIZE_T>(ullWanted), LMEM_MOVEABLE));
            // Room for the expected rows is only a guess: without it, the
            // block grows as it would have.
            if (pBlock == nullptr && ullWanted != ullRoomy)
                pBlock = static_cast<BYTE*>(LocalReAlloc(pdev->pPageBits, static_cast<SIZE_T>(ullRoomy), LMEM_MOVEABLE));
        }
    } else {
        if (pdev->pPageBits == nullptr && pdev->pSpareBits != nullptr) {
            pdev->pPageBits = pdev->pSpareBits;
            pdev->pSpareBits = nullptr;
        }
        if (pdev->pPageBits != nullptr && ullBlock <= LocalSize(pdev->pPageBits)) {
            pBlock = pdev->pPageBits;
        } else {
            if (pdev->pPageBits != nullptr) LocalFree(pdev->pPageBits);
            pdev->pPageBits = nullptr;
            pBlock = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, static_cast<SIZE_T>(ullBlock)));
        }
    }
    if (pBlock == nullptr && ullBlock > 0) {
        DropPage(pdev);
        return FALSE;
    }
    pdev->pPageBits = pBlock;
    pdev->cbPageBits = static_cast<DWORD>(ullBlock);

    // Place the band.
    BYTE* pDest = pdev->bNewPage ? pBlock : pBlock + cbOld;
    if (pdev->bNewPage || cbOld == cbKept) {
        if (cbBand > 0) {
            if (pIPParams != nullptr && pIPParams->bBlankBand) {
                memset(pDest, 0xFF, cbBand);
            } else {
                memcpy(pDest, pSrcBitmap, cbBand);
            }
        }
    }
    return TRUE;
}

BOOL GetPageFormSize(PDEVOBJ pdevobj, WORD* pwFormIndex, RECTL* pMargins, SIZEL* pSize)
{
    const OEMDEV* pLive = static_cast<const OEMDEV*>(pdevobj->pOEMDM);
    const DEVMODEW* pdm = pdevobj->pPublicDM;
    BOOL bFound = FALSE;
    if (pdm->dmFormName[0] == 0) {
        LabelMediaRecord scratch{};
        bFound = FindNearestContinuousMedia(pdevobj->hPrinter, pdm->dmPaperWidth, &scratch);
        pSize->cx = static_cast<SHORT>(pdm->dmPaperWidth) * 100;
        pSize->cy = static_cast<SHORT>(pdm->dmPaperLength) * 100;
        if (pLive != nullptr) MediaMargins(pLive->Media, pMargins);
    } else if (pdevobj->hPrinter != nullptr) {
        bFound = GetFormSize(pdevobj->hPrinter, pdm->dmFormName, pwFormIndex, pMargins, pSize);
    }
    return bFound;
}

void CheckPageComplete(PDEVOBJ pdevobj, COemPDEV* pdev, WORD wFormIndex, const RECTL& margins, const SIZEL& size)
{
    const OEMDEV* pLive = static_cast<const OEMDEV*>(pdevobj->pOEMDM);
    const DEVMODEW* pdm = pdevobj->pPublicDM;
    const DWORD dwDpi = pLive ? pLive->dwDpi : 0;
    pdev->nExpectedRows = size.cx == 0 ? 0
                                       : ExpectedPageRows(pdm->dmOrientation, wFormIndex, dwDpi, margins.left,
                                                          margins.top, margins.right, margins.bottom, size.cx, size.cy);

    // Complete when the rows are there, or when a band added none.
    const LONG lRows = pdev->bmiHeader.biHeight;
    if (lRows >= pdev->nExpectedRows || lRows == pdev->nRowsAtLastCheck) {
        WriteImage(pdevobj, FALSE);
        pdev->bHeaderTaken = FALSE;
        pdev->bmiHeader.biHeight = 0;
        pdev->bmiHeader.biSizeImage = 0;
        pdev->nRowsAtLastCheck = 0;
    } else {
        pdev->nRowsAtLastCheck = lRows;
    }
}
