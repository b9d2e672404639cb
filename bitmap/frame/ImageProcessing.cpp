// The render plug-in's image hook: each band the host renders is added to
// the page being collected, and a complete page is printed (one page late).

#include "BandCollect.h"
#include "OemUni2.h"

namespace {

PBYTE HandledResult() { return reinterpret_cast<PBYTE>(static_cast<ULONG_PTR>(TRUE)); }

}  // namespace

HRESULT STDMETHODCALLTYPE COemUni2::ImageProcessing(PDEVOBJ pdevobj, PBYTE pSrcBitmap,
                                                    PBITMAPINFOHEADER pBitmapInfoHeader, PBYTE pColorTable,
                                                    DWORD dwCallbackID, PIPPARAMS pIPParams, PBYTE* ppbResult)
{
    (void)pColorTable;
    if (ppbResult) *ppbResult = nullptr;
    COemPDEV* pdev = GetOemPdev(pdevobj);
    if (pdev == nullptr || pBitmapInfoHeader == nullptr || pdevobj->pPublicDM == nullptr) return E_FAIL;

    // The page-out writes through the host's helper.
    if (pOEMHelp != nullptr) {
        auto lock = g_process.Lock();
        g_process.pSpoolHelper = pOEMHelp;
    }

    if (!pdev->bHeaderTaken && !TakePageHeader(pdev, pBitmapInfoHeader, dwCallbackID)) {
        pdev->bNewPage = FALSE;
        return E_FAIL;
    }
    if (!AddBand(pdev, pSrcBitmap, pBitmapInfoHeader, pIPParams)) return E_FAIL;

    // The media type saved at the last merge.
    pdevobj->pPublicDM->dmMediaType = dwSavedMediaType;

    WORD wFormIndex = 0;
    RECTL margins{};
    SIZEL size{};
    if (GetPageFormSize(pdevobj, &wFormIndex, &margins, &size))
        CheckPageComplete(pdevobj, pdev, wFormIndex, margins, size);

    pdev->bNewPage = FALSE;
    if (ppbResult) *ppbResult = HandledResult();
    return S_OK;
}
