// Device-driver entry points the plug-in hooks: it marks the start of every
// page, and at the end of the document prints the page still held back and
// registers the driver's media as spooler forms, then hands over to the
// host's own entry points.
#include "OemUni2.h"
#include "PageCollect.h"
#include "SpoolerForms.h"

namespace {

PDEVOBJ DeviceOfSurface(SURFOBJ* pso)
{
    return pso ? reinterpret_cast<PDEVOBJ>(pso->dhpdev) : nullptr;
}

}  // namespace

BOOL APIENTRY StartPage(SURFOBJ* pso)
{
    COemPDEV* pOemPdev = GetOemPdev(DeviceOfSurface(pso));
    if (pOemPdev == nullptr || pOemPdev->pfnHostDrvStartPage == nullptr) return FALSE;
    pOemPdev->bNewPage = TRUE;
    return pOemPdev->pfnHostDrvStartPage(pso);
}

BOOL APIENTRY EndDoc(SURFOBJ* pso, FLONG fl)
{
    PDEVOBJ pdevobj = DeviceOfSurface(pso);
    COemPDEV* pOemPdev = GetOemPdev(pdevobj);
    if (pOemPdev == nullptr || pOemPdev->pfnHostDrvEndDoc == nullptr) return FALSE;

    // Only a job that collected at least one band prints and registers forms.
    // The page still held is printed from its files; the bands collected
    // since (a saved page, or an incomplete one that is never printed) are
    // given up first: their block becomes the spare the held page is read
    // back into, so that two pages are not in memory at once and no fresh
    // page-sized block is touched.
    if (pOemPdev->pPageBits != nullptr) {
        if (pOemPdev->pSpareBits != nullptr) LocalFree(pOemPdev->pSpareBits);
        pOemPdev->pSpareBits = pOemPdev->pPageBits;
        pOemPdev->pPageBits = nullptr;
        pOemPdev->cbPageBits = 0;
        WriteImage(pdevobj, TRUE);
        SyncDriverForms(pdevobj->hPrinter);
    }
    // The document is done: no page-sized block is held on to after it.
    if (pOemPdev->pSpareBits != nullptr) LocalFree(pOemPdev->pSpareBits);
    pOemPdev->pSpareBits = nullptr;
    return pOemPdev->pfnHostDrvEndDoc(pso, fl);
}
