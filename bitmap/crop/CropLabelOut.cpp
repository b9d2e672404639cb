// Page-out of one crop label. The label's size and margins come from the
// crop medium (the block copy in CropPrintSettings); every user setting, the
// sensor and ribbon setup and the job's copies come from the job's live
// settings.

// Standard headers first: the platform's wide-string routines must not be
// seen before <string> is.
#include <climits>
#include <cstring>

#include "CropLabelOut.h"

#include "CommandStream.h"
#include "GraphicEncode.h"
#include "Halftone.h"
#include "OemPdev.h"
#include "PrnRecord.h"

namespace {

DWORD LabelStride(LONG lWidth)
{
    return static_cast<DWORD>(((static_cast<long long>(lWidth) * 8 + 31) / 32) * 4);
}

// The command lines and print runs of one label.
void WriteCropLabelCommands(PDEVOBJ pdevobj, HANDLE hLog, const OEMDEV* pCrop, OEMDEV* pLive, BOOL bLastPage,
                            const MonoBitmap& image)
{
    // SIZE: the crop medium's width and length; the type-3 test (printed
    // length) by the job's medium.
    LabelMediaRecord sizeMedia = pCrop->Media;
    sizeMedia.byMediaType = pLive->Media.byMediaType;

    // The cut plan of the job: its copies and collation, first on the job's
    // first crop label.
    const DEVMODEW* pPublic = pdevobj->pPublicDM;
    CutPlanState planState{};
    planState.bFirst = pLive->byCropPrint == 1 && g_process.nPageCount_Crop == 1;
    planState.bLast = bLastPage;
    planState.dmCopies = pPublic ? pPublic->dmCopies : 1;
    planState.dmCollate = pPublic ? pPublic->dmCollate : 0;
    planState.pnIntervalLabelCount = &g_process.nIntervalLabelCount;

    const LabelGraphic graphic{image.lWidth, image.lStride, image.lHeight, image.pBits};
    WriteLabelCommands(pdevobj, hLog, pLive, &sizeMedia, g_process.nPageCount_Crop == 1, pLive->szLastSizeCommand,
                       &planState, &graphic);
}

}  // namespace

PageImageResult PrepareCropLabelImage(const SURFOBJ* psoLabel, const OEMDEV* pCrop, const OEMDEV* pLive,
                                      const DEVMODEW* pPublic, MonoBitmap* pOut)
{
    pOut->Free();
    const LONG lWidth = psoLabel->sizlBitmap.cx;
    const LONG lHeight = psoLabel->sizlBitmap.cy;
    if (lWidth <= 0 || lHeight <= 0 || lWidth > 0xFFFF || lHeight > 0xFFFF || psoLabel->pvBits == nullptr)
        return PAGE_IMAGE_BAD_PAGE;
    const DWORD dwStride = LabelStride(lWidth);
    // Never read past the label's bytes.
    if (static_cast<unsigned long long>(dwStride) * static_cast<unsigned long long>(lHeight) > psoLabel->cjBits)
        return PAGE_IMAGE_BAD_PAGE;
    BYTE* pPixels = static_cast<BYTE*>(psoLabel->pvBits);

    bool bBlank = true;
    for (ULONG i = 0; i < psoLabel->cjBits; ++i) {
        if (pPixels[i] != 0xFF) {
            bBlank = false;
            break;
        }
    }
    AdjustBrightnessContrast(pPixels, lHeight, lWidth, static_cast<LONG>(dwStride), pLive->nBrightness,
                             pLive->nContrast);

    // Halftoned as it is: no landscape turn for a label.
    MonoBitmap image;
    if (!image.Create(lWidth, lHeight)) return PAGE_IMAGE_NO_MEMORY;
    HalftoneSource hs{pPixels, static_cast<WORD>(lWidth), static_cast<WORD>(lHeight), dwStride,
                      static_cast<BYTE>(pLive->byAlgorizationMode + 1)};
    if (HalftonePage(&hs, image.pBits) == HALFTONE_NO_MEMORY) return PAGE_IMAGE_NO_MEMORY;
    if (pLive->by180Rotation == 0) {
        const int s = 8 - static_cast<int>(image.lWidth % 8);
        if (!RotateImage180(image.pBits, static_cast<DWORD>(image.lWidth), static_cast<DWORD>(image.lStride),
                            static_cast<DWORD>(image.lHeight), GetShiftTable(s), GetBitReverseTable()))
            return PAGE_IMAGE_NO_MEMORY;
    }

    // Label size from the crop medium, truncated. The margins are moved in a
    // copy of the medium: the crop medium serves every label of the page.
    LabelMediaRecord media = pCrop->Media;
    LabelMediaRecord* pMedia = &media;
    const DWORD dc = pCrop->dwDpi;
    LONG Wl = 0, Ll = 0;
    if (pMedia->fMediaWidth > pCrop->fPrintWidth) {
        Wl = DotsTruncated(dc, pCrop->fPrintWidth + 1.3f);
        Ll = DotsTruncated(dc, pMedia->fMediaLength);
        const float half = (pMedia->fMediaWidth - pCrop->fPrintWidth) * 0.5f;
        pMedia->fMarginLeft = pMedia->fMarginLeft - half + 1.3f;
        pMedia->fMarginRight = pMedia->fMarginRight - half;
    } else {
        Wl = DotsTruncated(dc, pMedia->fMediaWidth);
        Ll = DotsTruncated(dc, pMedia->fMediaLength);
    }
    const bool bLandscape = pPublic != nullptr && pPublic->dmOrientation == 2;
    return FinishLabelImage(&image, pLive, pMedia, pLive->dwDpi, Wl, Ll, bLandscape, bBlank, pOut);
}

void WriteImage_CropPrint_PageOut_Spooler(SURFOBJ* psoLabel, CropPrintSettings* pSettings,
                                          const BYTE* pModelNameBlock, PDEVOBJ pdevobj, BOOL bLastPage)
{
    (void)pModelNameBlock;
    if (pdevobj == nullptr || pdevobj->pOEMDM == nullptr) return;
    OEMDEV* pLive = static_cast<OEMDEV*>(pdevobj->pOEMDM);
    g_process.nPageCount_Crop += 1;
    if (psoLabel == nullptr || pSettings == nullptr || GetOemPdev(pdevobj) == nullptr) return;

    const BOOL bFirstLabel = g_process.nPageCount_Crop == 1;
    PrinterCodeLog log;
    OpenPrinterCodeLog(&log, pLive, pdevobj->hPrinter, bFirstLabel);

    MonoBitmap image;
    if (PrepareCropLabelImage(psoLabel, &pSettings->oemDevmode, pLive, pdevobj->pPublicDM, &image) ==
        PAGE_IMAGE_OK)
        WriteCropLabelCommands(pdevobj, log.hFile, &pSettings->oemDevmode, pLive, bLastPage, image);
    image.Free();
    ClosePrinterCodeLog(&log, pLive, pdevobj->hPrinter, bLastPage);
}
