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

// Bytes per row of the 8-bit label surface, rounded up to a multiple of 4. The width is widened to
// 64 bits first, so the product cannot wrap: width 10 gives (80 + 31) / 32 = 3 words, 12 bytes.
DWORD LabelStride(LONG lWidth)
{
    return static_cast<DWORD>(((static_cast<long long>(lWidth) * 8 + 31) / 32) * 4);
}

// Sends a NUL-terminated line through WriteCommandLine; its length comes from strlen, so the
// terminator itself is not sent.
DWORD SendLine(PDEVOBJ pdevobj, HANDLE hLog, const char* psz)
{
    return WriteCommandLine(pdevobj, hLog, psz, static_cast<DWORD>(strlen(psz)));
}

// Copies at most cchDst - 1 characters and always terminates: with cchDst 4, "SIZE" becomes "SIZ".
// cchDst must be at least 1.
void CopyText8(CHAR* pszDst, size_t cchDst, const char* pszSrc)
{
    size_t n = strlen(pszSrc);
    if (n > cchDst - 1) n = cchDst - 1;
    memcpy(pszDst, pszSrc, n);
    pszDst[n] = '\0';
}

// The command lines and print runs of one label.
void WriteCropLabelCommands(PDEVOBJ pdevobj, HANDLE hLog, const OEMDEV* pCrop, OEMDEV* pLive, BOOL bLastPage,
                            const MonoBitmap& image)
{
    const LabelMediaRecord* pLiveMedia = &pLive->Media;
    const DWORD d = pLive->dwDpi;
    const PrinterClass eClass = GetPrinterClass(pLive->szDriverName);
    // The caller raises g_nPageCount_Crop before this runs, so the job's first crop label sees 1
    // here.
    const BOOL bFirstLabel = g_nPageCount_Crop == 1;
    char szLine[COMMAND_LINE_SIZE];

    // SIZE: the crop medium's width and length; the type-3 test (printed
    // length) by the job's medium.
    LabelMediaRecord sizeMedia = pCrop->Media;
    // The width and length come from the crop medium but the media type comes from the job's
    // medium, so the printed-length test inside FormatSizeCommand follows the job.
    sizeMedia.byMediaType = pLiveMedia->byMediaType;
    char szSize[COMMAND_LINE_SIZE];
    FormatSizeCommand(szSize, sizeof szSize, &sizeMedia, d, image.lHeight);

    // The first label sends the full setup: size, sensor, speed and density (unless the printer's
    // current settings are kept), ribbon, direction, reference, offset and the post-print lines. A
    // later label resends only size and sensor, and only when its size line differs from the last
    // one sent.
    if (bFirstLabel) {
        SendLine(pdevobj, hLog, szSize);
        // The size line sent is stored in the live block, so the next label can compare against
        // it.
        CopyText8(pLive->szLastSizeCommand, OEMDEV_TEXT_LEN, szSize);
        if (FormatSensorCommand(szLine, sizeof szLine, pLiveMedia) > 0) SendLine(pdevobj, hLog, szLine);
        if (pLive->byUseCurrentPrinter == 0) {
            FormatCommand(szLine, sizeof szLine, "SPEED %d", static_cast<int>(pLive->byPrintSpeed));
            SendLine(pdevobj, hLog, szLine);
            FormatCommand(szLine, sizeof szLine, "DENSITY %d", static_cast<int>(pLive->byDarkness));
            SendLine(pdevobj, hLog, szLine);
        }
        // A ribbon line goes out only for these two methods; any other media method sends none.
        if (pLiveMedia->byMediaMethod == LABEL_MEDIA_METHOD_DIRECT_THERMAL) {
            FormatCommand(szLine, sizeof szLine, "SET RIBBON %s", "OFF");
            SendLine(pdevobj, hLog, szLine);
        } else if (pLiveMedia->byMediaMethod == LABEL_MEDIA_METHOD_THERMAL_TRANSFER) {
            FormatCommand(szLine, sizeof szLine, "SET RIBBON %s", "ON");
            SendLine(pdevobj, hLog, szLine);
        }
        // Mirroring is requested only when byMirrorImage is exactly 1.
        FormatCommand(szLine, sizeof szLine, "DIRECTION %d,%d", 0, pLive->byMirrorImage == 1 ? 1 : 0);
        SendLine(pdevobj, hLog, szLine);
        FormatCommand(szLine, sizeof szLine, "REFERENCE %d,%d", 0, 0);
        SendLine(pdevobj, hLog, szLine);
        // nFeedOffset is in tenths of a millimetre: 25 prints "OFFSET 2.5 mm".
        FormatCommand(szLine, sizeof szLine, "OFFSET %.1f mm", static_cast<double>(pLive->nFeedOffset) / 10.0);
        SendLine(pdevobj, hLog, szLine);
        const char* const* ppszActions = nullptr;
        const UINT cActions = GetPostPrintLines(eClass, pLive->byPostPrintAction, &ppszActions);
        for (UINT i = 0; i < cActions; ++i) SendLine(pdevobj, hLog, ppszActions[i]);
    } else if (strncmp(szSize, pLive->szLastSizeCommand, OEMDEV_TEXT_LEN) != 0) {
        SendLine(pdevobj, hLog, szSize);
        CopyText8(pLive->szLastSizeCommand, OEMDEV_TEXT_LEN, szSize);
        if (FormatSensorCommand(szLine, sizeof szLine, pLiveMedia) > 0) SendLine(pdevobj, hLog, szLine);
    }

    char szReverse[COMMAND_LINE_SIZE];
    // Built once, and sent after each run only when negative printing is on.
    FormatReverseCommand(szReverse, sizeof szReverse, pLiveMedia, d, image.lHeight);

    // The cut plan of the job: its copies and collation, first on the job's
    // first crop label.
    const DEVMODEW* pPublic = pdevobj->pPublicDM;
    CutPlanState planState{};
    // bFirst needs both crop printing on and the job's first crop label.
    planState.bFirst = pLive->byCropPrint == 1 && g_nPageCount_Crop == 1;
    planState.bLast = bLastPage;
    // Without a public DEVMODE the plan uses one copy and no collation.
    planState.dmCopies = pPublic ? pPublic->dmCopies : 1;
    planState.dmCollate = pPublic ? pPublic->dmCollate : 0;
    // The plan updates the global interval count, so cut intervals carry over from label to label.
    planState.pnIntervalLabelCount = &g_nIntervalLabelCount;
    CutPlan plan;
    GetPagePlan(pLive, &planState, &plan);

    const size_t cbImage = image.Bytes();
    BYTE header[GRAPHIC_HEADER_SIZE];
    BYTE* pCoded = nullptr;
    DWORD cbCoded = 0;
    char szBitmap[COMMAND_LINE_SIZE];
    const BYTE byFormat = pLive->byGraphicFormat;
    // For the two compressed formats the image is encoded once, before the runs, and the same
    // coded bytes go out in every run. Otherwise a BITMAP line (stride in bytes, height, mode 1)
    // precedes the raw bits.
    if (byFormat == GRAPHIC_FORMAT_LZSS || byFormat == GRAPHIC_FORMAT_RLE) {
        MakeGraphicHeader(header, byFormat, static_cast<DWORD>(image.lStride), static_cast<DWORD>(image.lHeight));
        // An empty image sends only the header; pCoded stays nullptr.
        if (cbImage > 0)
            pCoded = (byFormat == GRAPHIC_FORMAT_LZSS) ? LzssEncode(image.pBits, static_cast<DWORD>(cbImage), &cbCoded)
                                                       : RleEncode(image.pBits, static_cast<DWORD>(cbImage), &cbCoded);
    } else {
        FormatCommand(szBitmap, sizeof szBitmap, "BITMAP %d,%d,%d,%d,%d,", 0, 0, static_cast<int>(image.lStride),
                      static_cast<int>(image.lHeight), 1);
    }

    static const BYTE kEscD[3] = {0x1B, 0x21, 0x44};
    static const BYTE kCrLf[2] = {13, 10};
    // Each plan entry is one print run: an optional cutter command, CLS, the graphic, and then
    // PRINT with that run's copy count.
    for (UINT i = 0; i < plan.cEntries; ++i) {
        const CutPlanEntry& e = plan.aEntries[i];
        // An nCut of -1 means this entry sends no cutter command.
        if (e.nCut != -1) {
            const BOOL bPartial = eClass == PRINTER_CLASS_PX && pLive->byPostPrintAction == 5;
            WriteCutterCommand(pdevobj, hLog, bPartial, e.nCut);
        }
        SendLine(pdevobj, hLog, "CLS");
        WriteCommandLine(pdevobj, hLog, kEscD, sizeof kEscD);
        if (byFormat == GRAPHIC_FORMAT_LZSS || byFormat == GRAPHIC_FORMAT_RLE) {
            WriteRawBytes(pdevobj, hLog, header, sizeof header);
            if (pCoded != nullptr && cbCoded > 0) WriteRawBytes(pdevobj, hLog, pCoded, cbCoded);
        } else {
            WriteRawBytes(pdevobj, hLog, szBitmap, static_cast<DWORD>(strlen(szBitmap)));
            if (cbImage > 0) WriteRawBytes(pdevobj, hLog, image.pBits, static_cast<DWORD>(cbImage));
        }
        WriteRawBytes(pdevobj, hLog, kCrLf, sizeof kCrLf);
        SendLine(pdevobj, hLog, "~!E");
        if (pLive->byNegative == 1) SendLine(pdevobj, hLog, szReverse);
        FormatCommand(szLine, sizeof szLine, "PRINT %d,%d", 1, e.nRunCopies);
        SendLine(pdevobj, hLog, szLine);
    }
    // Runs after every entry has been sent; pCoded may still be nullptr here.
    FreeGraphicData(pCoded);
}

}  // namespace

PageImageResult PrepareCropLabelImage(const SURFOBJ* psoLabel, OEMDEV* pCrop, const OEMDEV* pLive,
                                      const DEVMODEW* pPublic, MonoBitmap* pOut)
{
    // Freed first, so every failure return leaves pOut empty.
    pOut->Free();
    const LONG lWidth = psoLabel->sizlBitmap.cx;
    const LONG lHeight = psoLabel->sizlBitmap.cy;
    // HalftoneSource holds the width and height as WORD, so each must be from 1 to 65535.
    if (lWidth <= 0 || lHeight <= 0 || lWidth > 0xFFFF || lHeight > 0xFFFF || psoLabel->pvBits == nullptr)
        return PAGE_IMAGE_BAD_PAGE;
    // The stride times the height is compared with cjBits in 64 bits, so the product cannot wrap.
    const DWORD dwStride = LabelStride(lWidth);
    // Never read past the label's bytes.
    if (static_cast<unsigned long long>(dwStride) * static_cast<unsigned long long>(lHeight) > psoLabel->cjBits)
        return PAGE_IMAGE_BAD_PAGE;
    BYTE* pPixels = static_cast<BYTE*>(psoLabel->pvBits);

    // Blankness is judged on the raw bytes before brightness and contrast change them: all 0xFF
    // counts as blank. The result later decides how the tape is trimmed.
    bool bBlank = true;
    for (ULONG i = 0; i < psoLabel->cjBits; ++i) {
        if (pPixels[i] != 0xFF) {
            bBlank = false;
            break;
        }
    }
    // Changes the pixels in place, in the label surface itself.
    AdjustBrightnessContrast(pPixels, lHeight, lWidth, static_cast<LONG>(dwStride), pLive->nBrightness,
                             pLive->nContrast);

    // Halftoned as it is: no landscape turn for a label.
    MonoBitmap image;
    if (!image.Create(lWidth, lHeight)) return PAGE_IMAGE_NO_MEMORY;
    HalftoneSource hs{pPixels, static_cast<WORD>(lWidth), static_cast<WORD>(lHeight), dwStride,
                      static_cast<BYTE>(pLive->byAlgorizationMode + 1)};
    if (HalftonePage(&hs, image.pBits) == HALFTONE_NO_MEMORY) return PAGE_IMAGE_NO_MEMORY;
    // The turn happens when by180Rotation is 0. The shift table follows 8 minus the width mod 8: a
    // width of 203 leaves 3, so s is 5.
    if (pLive->by180Rotation == 0) {
        const int s = 8 - static_cast<int>(image.lWidth % 8);
        if (!RotateImage180(image.pBits, static_cast<DWORD>(image.lWidth), static_cast<DWORD>(image.lStride),
                            static_cast<DWORD>(image.lHeight), GetShiftTable(s), GetBitReverseTable()))
            return PAGE_IMAGE_NO_MEMORY;
    }

    // Label size from the crop medium, truncated.
    LabelMediaRecord* pMedia = &pCrop->Media;
    const DWORD dc = pCrop->dwDpi;
    LONG Wl = 0, Ll = 0;
    // When the medium is wider than the print width, the label is the print width plus 1.3, and
    // each margin loses half the overhang; the left margin also gains 1.3. With medium 60 and
    // print 56, a left margin of 3 becomes 2.3 and a right margin of 3 becomes 1. These margins
    // are written into the crop block itself.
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
    const DWORD d = pLive->dwDpi;
    // The label size uses the crop block's dpi, while the margins and everything after use the
    // live dpi.
    const LONG Ml = DotsHalfUp(d, pMedia->fMarginLeft);
    // There is a top margin only for continuous-variable media; every other type uses 0.
    const LONG Mt = pMedia->byMediaType == LABEL_MEDIA_TYPE_CONTINUOUS_VARIABLE ? DotsHalfUp(d, pMedia->fMarginTop) : 0;

    if (!ScaleLabelImage(&image, pLive->dwScaleX, pLive->dwScaleY)) return PAGE_IMAGE_NO_MEMORY;
    // Checked after scaling: a zero dpi or an empty label size gives NO_LABEL rather than a memory
    // error.
    if (d == 0 || Wl <= 0 || Ll <= 0) return PAGE_IMAGE_NO_LABEL;
    // Each shift is the image size minus the label size plus the margin: a width of 800, Wl 600
    // and Ml 20 shift by 220.
    if (!ShiftLabelImage(&image, d, Wl, Ll, image.lWidth - Wl + Ml, image.lHeight - Ll + Mt))
        return PAGE_IMAGE_NO_MEMORY;
    if (!OffsetLabelImage(&image, d, Wl, Ll, pLive->dwScaleX, pLive->dwScaleY, pLive->nPositionAdjustmentOffsetH,
                          pLive->nPositionAdjustmentOffsetV))
        return PAGE_IMAGE_NO_MEMORY;
    if (!ClearLabelMargins(&image, pMedia, d)) return PAGE_IMAGE_NO_MEMORY;

    if (pLive->byTrimTapeAfterData == 1) {
        const bool bLandscape = pPublic != nullptr && pPublic->dmOrientation == 2;
        // Rows are trimmed from the bottom when exactly one of landscape (dmOrientation 2) and 180
        // rotation holds.
        const BOOL bFromBottom = bLandscape != (pLive->by180Rotation == 1);
        LONG lCut = 0;
        // A blank label is cut down to the minimum length, never below zero rows. Otherwise its
        // trailing blank rows are counted and cut.
        if (bBlank) {
            lCut = image.lHeight - DotsTruncated(d, pLive->fMinLength);
            if (lCut < 0) lCut = 0;
        } else {
            lCut = CountBlankRows(image.pBits, image.lStride, image.lHeight, bFromBottom);
        }
        if (!TrimLabelRows(&image, bFromBottom, lCut)) return PAGE_IMAGE_NO_MEMORY;
    }

    // A 0 bit is a printed dot in the printer's graphic.
    const size_t n = image.Bytes();
    for (size_t i = 0; i < n; ++i) image.pBits[i] = static_cast<BYTE>(~image.pBits[i]);
    // Hands the bits to pOut; the local image takes pOut's earlier, already freed, contents.
    pOut->Swap(image);
    return PAGE_IMAGE_OK;
}

void WriteImage_CropPrint_PageOut_Spooler(SURFOBJ* psoLabel, CropPrintSettings* pSettings,
                                          const BYTE* pModelNameBlock, PDEVOBJ pdevobj, BOOL bLastPage)
{
    (void)pModelNameBlock;
    // The counter is not raised when the device or its block is missing. It is raised before the
    // other null checks, so a null surface still counts as a label.
    if (pdevobj == nullptr || pdevobj->pOEMDM == nullptr) return;
    OEMDEV* pLive = static_cast<OEMDEV*>(pdevobj->pOEMDM);
    g_nPageCount_Crop += 1;
    COemPDEV* pdev = GetOemPdev(pdevobj);
    if (psoLabel == nullptr || pSettings == nullptr || pdev == nullptr) return;

    // The device's header describes the label while it is printed.
    pdev->bmiHeader.biWidth = psoLabel->sizlBitmap.cx;
    pdev->bmiHeader.biHeight = psoLabel->sizlBitmap.cy;
    pdev->bmiHeader.biBitCount = 8;

    const BOOL bFirstLabel = g_nPageCount_Crop == 1;
    PrinterCodeLog log;
    // The log is opened with the first-label flag and closed with bLastPage, whether or not the
    // label prints.
    OpenPrinterCodeLog(&log, pLive, pdevobj->hPrinter, bFirstLabel);

    MonoBitmap image;
    // Commands are written only for a prepared image. The crop block supplies the medium, and the
    // live block supplies everything else.
    if (PrepareCropLabelImage(psoLabel, &pSettings->oemDevmode, pLive, pdevobj->pPublicDM, &image) ==
        PAGE_IMAGE_OK)
        WriteCropLabelCommands(pdevobj, log.hFile, &pSettings->oemDevmode, pLive, bLastPage, image);
    image.Free();
    ClosePrinterCodeLog(&log, pLive, pdevobj->hPrinter, bLastPage);
}
