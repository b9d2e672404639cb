// Page-out of one saved page: the medium of the job's form, the checks, the
// label image and the command stream.

// Standard headers first: the platform's wide-string routines must not be
// seen before <string> is.
#include <limits>

#include "PageOut.h"

#include "CommandStream.h"
#include "MediaStore.h"
#include "Messages.h"
#include "OemPdev.h"
#include "PrnRecord.h"
#include "SpoolerForms.h"

namespace {

void SendUnsupportedMediaMessage(const OEMDEV* pPage)
{
    LPWSTR pszText = LoadResourceString(IDS_MSG_SELECT_SUPPORTED_MEDIA);
    SendConsoleMessage(pPage->szDriverName, pszText);
    FreeResourceString(pszText);
}

// The medium of the job's form into the per-page block.  FALSE when the form
// names a medium that cannot be read.
BOOL TakePageMedium(PDEVOBJ pdevobj, const DEVMODEW* pPagePublic, OEMDEV* pPage)
{
    if (pPagePublic->dmFormName[0] != 0) {
        if (!ReadFormMedium(pdevobj->hPrinter, pPage->szDriverName, pPagePublic->dmFormName, &pPage->Media))
            return FALSE;
    } else {
        FindNearestContinuousMedia(pdevobj->hPrinter, pPagePublic->dmPaperWidth, &pPage->Media);
        pPage->Media.fMediaWidth = static_cast<float>(pPagePublic->dmPaperWidth / 10.0);
        pPage->Media.fMediaLength = static_cast<float>(pPagePublic->dmPaperLength / 10.0);
    }
    return TRUE;
}

}  // namespace

BOOL ReadFormMedium(HANDLE hPrinter, LPCWSTR pszDriverName, LPCWSTR pszFormName, LabelMediaRecord* pMedia)
{
    WCHAR szFormsKey[MAX_PATH] = {};
    FindMediaFormsKey(pszDriverName, pszFormName, szFormsKey);
    if (!ReadMediaRecord(szFormsKey, pszDriverName, pszFormName, pMedia)) return FALSE;
    WORD wIndex = 0;
    RECTL margins{};
    SIZEL size{};
    // Without a printer handle there are no forms: the record stays as read.
    if (GetFormSize(hPrinter, pszFormName, &wIndex, &margins, &size)) {
        pMedia->fMediaWidth = static_cast<float>(size.cx / 1000.0);
        pMedia->fMediaLength = static_cast<float>(size.cy / 1000.0);
        pMedia->fMarginLeft = static_cast<float>(margins.left / 1000.0);
        pMedia->fMarginTop = static_cast<float>(margins.top / 1000.0);
        pMedia->fMarginRight = static_cast<float>(margins.right / 1000.0);
        pMedia->fMarginBottom = static_cast<float>(margins.bottom / 1000.0);
    }
    return TRUE;
}

void WriteImage_PageOut_Spooler(PDEVOBJ pdevobj, const PageBitmap* pPageImage, DEVMODEW* pPagePublic, OEMDEV* pPage,
                                BOOL bLastPage)
{
    g_process.nPageCount += 1;
    if (GetOemPdev(pdevobj) == nullptr || pPageImage == nullptr || pPagePublic == nullptr || pPage == nullptr) return;

    if (!TakePageMedium(pdevobj, pPagePublic, pPage)) {
        if (g_process.nPageCount == 1) SendUnsupportedMediaMessage(pPage);
        return;
    }
    // A label the model cannot print is refused before any image is made:
    // too wide, too long, or scaled beyond any label of the model.
    const BITMAPINFOHEADER& bih = pPageImage->bmiHeader;
    const bool bLandscape = pdevobj->pPublicDM != nullptr && pdevobj->pPublicDM->dmOrientation == 2;
    const LONG lRows = bih.biHeight < 0 ? (bih.biHeight == std::numeric_limits<LONG>::min() ? 0 : -bih.biHeight) : bih.biHeight;
    if (MediaTooWide(pPage->Media.fMediaWidth, pPage->fMaxWidth) || MediaTooLong(pPage, pPage->Media.fMediaLength) ||
        ScaledImageTooLarge(pPage, bLandscape ? lRows : bih.biWidth, bLandscape ? bih.biWidth : lRows)) {
        SendUnsupportedMediaMessage(pPage);
        return;
    }

    const BOOL bFirstPage = g_process.nPageCount == 1;
    PrinterCodeLog log;
    OpenPrinterCodeLog(&log, pPage, pdevobj->hPrinter, bFirstPage);

    PageImageInput in{};
    in.pHeader = &pPageImage->bmiHeader;
    in.pBits = pPageImage->pBits;
    in.bLandscape = bLandscape;
    MonoBitmap image;
    if (PreparePageImage(&in, pPage, &image) != PAGE_IMAGE_OK) {
        ClosePrinterCodeLog(&log, pPage, pdevobj->hPrinter, FALSE);
        return;
    }

    OEMDEV* pLive = static_cast<OEMDEV*>(pdevobj->pOEMDM);
    PageStreamState state{};
    state.bFirstPage = bFirstPage;
    state.bLastPage = bLastPage;
    state.dmCopies = pPagePublic->dmCopies;
    state.dmCollate = pdevobj->pPublicDM ? pdevobj->pPublicDM->dmCollate : 0;
    state.pszLastSizeCommand = pLive ? pLive->szLastSizeCommand : nullptr;
    state.pnIntervalLabelCount = &g_process.nIntervalLabelCount;
    LabelGraphic graphic{image.lWidth, image.lStride, image.lHeight, image.pBits};
    WritePageCommands(pdevobj, log.hFile, pPage, &state, &graphic);

    image.Free();
    ClosePrinterCodeLog(&log, pPage, pdevobj->hPrinter, bLastPage);
}
