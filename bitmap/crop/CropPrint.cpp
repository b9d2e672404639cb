// Crop print: the page drivers that cut labels out of a held page and print
// them one by one, the held label of each page, and the user messages of a
// page that cannot be cropped.

// Standard headers first: the platform's wide-string routines must not be
// seen before <string> is.
#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "CropPrint.h"

#include "finder/CropDetector.h"
#include "CropLabelOut.h"
#include "MediaStore.h"
#include "HeldFile.h"
#include "Messages.h"
#include "OemPdev.h"
#include "PageOut.h"
#include "SpoolerForms.h"

namespace {

// Bytes of the held label file before the label's bits: width and height.
constexpr DWORD kHeldLabelHeaderSize = 8;

// Millimetres to dots: truncation of (mm / 25.4 * dpi + 0.5), within the
// range DotsInRange keeps.
LONG PrintableDots(float fMillimetres, DWORD dwDpi)
{
    return DotsInRange(static_cast<double>(fMillimetres) / 25.4 * dwDpi + 0.5);
}

// A size less its two margins, in dots. The margins come from the media
// store, where a damaged record can hold any length: the difference is
// taken in 64 bits and kept within a LONG.
LONG DotsLessMargins(LONG lSize, LONG lMarginA, LONG lMarginB)
{
    const long long llDots = static_cast<long long>(lSize) - lMarginA - lMarginB;
    return static_cast<LONG>(std::clamp<long long>(llDots, std::numeric_limits<LONG>::min(),
                                                    std::numeric_limits<LONG>::max()));
}

LONG RowStride8(LONG lWidth)
{
    return static_cast<LONG>(((static_cast<long long>(lWidth) * 8 + 31) / 32) * 4);
}

// A label surface: an 8-bit top-down engine bitmap, locked while it lives.
class LabelSurface {
public:
    LabelSurface() = default;
    ~LabelSurface() { Delete(); }
    LabelSurface(const LabelSurface&) = delete;
    LabelSurface& operator=(const LabelSurface&) = delete;

    bool Create(LONG lWidth, LONG lHeight)
    {
        Delete();
        if (lWidth <= 0 || lHeight <= 0) return false;
        SIZEL size{lWidth, lHeight};
        m_hbm = EngCreateBitmap(size, RowStride8(lWidth), BMF_8BPP, BMF_TOPDOWN, nullptr);
        if (m_hbm == nullptr) return false;
        m_pso = EngLockSurface(reinterpret_cast<HSURF>(m_hbm));
        if (m_pso == nullptr || m_pso->pvBits == nullptr) {
            Delete();
            return false;
        }
        return true;
    }
    void White()
    {
        if (m_pso && m_pso->pvBits) memset(m_pso->pvBits, 255, m_pso->cjBits);
    }
    void Delete()
    {
        if (m_pso) EngUnlockSurface(m_pso);
        if (m_hbm) EngDeleteSurface(reinterpret_cast<HSURF>(m_hbm));
        m_pso = nullptr;
        m_hbm = nullptr;
    }
    SURFOBJ* Get() const { return m_pso; }

private:
    HBITMAP m_hbm = nullptr;
    SURFOBJ* m_pso = nullptr;
};

void SendMediaMessage(const OEMDEV* pPage)
{
    const UINT id = IDS_MSG_SELECT_SUPPORTED_MEDIA;
    SendUserMessage(pPage->szDriverName, &id, 1, 0);
}

// The crop medium into the per-page block. FALSE when it cannot be read.
BOOL TakeCropMedium(PDEVOBJ pdevobj, OEMDEV* pPage)
{
    return ReadFormMedium(pdevobj->hPrinter, pPage->szDriverName, pPage->szLabelPaperSize, &pPage->Media);
}

// The user messages of a page's crop status.
void SendCropMessages(const OEMDEV* pPage, BOOL bLastPage)
{
    switch (pPage->byCropStatus) {
    case CROP_BARCODE_TOO_LARGE: {
        const UINT ids[] = {IDS_MSG_BARCODE_LARGER_THAN_PAPER, IDS_MSG_PAGES_CANCELLED, IDS_MSG_ADJUST_BARCODE_SIZE};
        SendUserMessage(pPage->szDriverName, ids, 3, static_cast<int>(g_process.nPageCount));
        break;
    }
    case CROP_IMAGE_SIZE_ERROR: {
        const UINT ids[] = {IDS_MSG_CHECK_IMAGE_SIZE, IDS_MSG_PAGES_CANCELLED};
        SendUserMessage(pPage->szDriverName, ids, 2, static_cast<int>(g_process.nPageCount));
        break;
    }
    case CROP_MEDIA_TOO_NARROW: {
        const UINT ids[] = {IDS_MSG_CANNOT_CROP_BARCODE, IDS_MSG_NO_FURTHER_PAGES, IDS_MSG_INSTALL_WIDER_MEDIA};
        SendUserMessage(pPage->szDriverName, ids, 3, static_cast<int>(pPage->dwCropPageCount));
        break;
    }
    case CROP_NOTHING_DETECTED:
        if (bLastPage && pPage->dwCropPageCount == 0) {
            const UINT id = IDS_MSG_NO_BARCODES;
            SendUserMessage(pPage->szDriverName, &id, 1, 0);
        }
        break;
    default:
        break;
    }
}

}  // namespace

void BuildModelNameBlock(const WCHAR* pszDriverName, BYTE* pBlock)
{
    memset(pBlock, 0, CROP_MODEL_NAME_BLOCK_SIZE);
    if (pszDriverName == nullptr) return;
    WCHAR* pText = reinterpret_cast<WCHAR*>(pBlock + 2);
    for (size_t i = 0; i < CROP_MODEL_NAME_CHARS && pszDriverName[i] != 0; ++i) pText[i] = pszDriverName[i];
}

// ---------------------------------------------------------------------------
// The held label.

void WriteImage_CropPrint_PageOut_Tmp(SURFOBJ* psoLabel, PDEVOBJ pdevobj)
{
    if (pdevobj == nullptr || pdevobj->pOEMDM == nullptr || psoLabel == nullptr) return;
    OEMDEV* pLive = static_cast<OEMDEV*>(pdevobj->pOEMDM);
    memset(pLive->szHeldLabelFile, 0, sizeof pLive->szHeldLabelFile);

    // A label this process still holds from an earlier job gives way.
    g_process.heldLabel.Drop();

    const LONG lWidth = psoLabel->sizlBitmap.cx;
    const LONG lHeight = psoLabel->sizlBitmap.cy;
    const long long cbBits = static_cast<long long>(RowStride8(lWidth)) * lHeight;
    if (lWidth <= 0 || lHeight <= 0 || psoLabel->pvBits == nullptr || cbBits > psoLabel->cjBits ||
        cbBits > 0x7FFFFFFF)
        return;

    const DWORD dims[2] = {static_cast<DWORD>(lWidth), static_cast<DWORD>(lHeight)};
    const HeldFilePart parts[] = {{dims, sizeof dims}, {psoLabel->pvBits, static_cast<DWORD>(cbBits)}};
    static_assert(sizeof pLive->szHeldLabelFile == MAX_PATH * sizeof(WCHAR), "a label path is MAX_PATH long");
    if (g_process.heldLabel.Hold(parts, sizeof parts / sizeof parts[0], g_process.nJobCount, pLive->szHeldLabelFile))
        pLive->szHeldLabelFile[OEMDEV_TEXT_LEN - 1] = 0;
    else
        memset(pLive->szHeldLabelFile, 0, sizeof pLive->szHeldLabelFile);
}

namespace {

// Prints a held label file read whole: its width and height, then exactly
// the bits they call for; anything else is not printed.
void PrintHeldLabel(BYTE* pFile, LONG cbFile, CropPrintSettings* pSettings, const BYTE* pModelNameBlock,
                    PDEVOBJ pdevobj, BOOL bLastPage)
{
    if (pFile == nullptr || cbFile < static_cast<LONG>(kHeldLabelHeaderSize)) return;
    DWORD dims[2];
    memcpy(dims, pFile, sizeof dims);
    const bool bSane = dims[0] > 0 && dims[1] > 0 && dims[0] <= 0xFFFF && dims[1] <= 0xFFFF;
    const long long cbExpected = bSane ? static_cast<long long>(RowStride8(static_cast<LONG>(dims[0]))) * dims[1] : -1;
    if (!bSane || cbExpected != static_cast<long long>(cbFile) - kHeldLabelHeaderSize) return;
    SURFOBJ so{};
    so.sizlBitmap.cx = static_cast<LONG>(dims[0]);
    so.sizlBitmap.cy = static_cast<LONG>(dims[1]);
    so.cjBits = static_cast<ULONG>(cbExpected);
    so.pvBits = pFile + kHeldLabelHeaderSize;
    so.pvScan0 = so.pvBits;
    so.lDelta = RowStride8(so.sizlBitmap.cx);
    so.iBitmapFormat = BMF_8BPP;
    WriteImage_CropPrint_PageOut_Spooler(&so, pSettings, pModelNameBlock, pdevobj, bLastPage);
}

}  // namespace

void WriteImage_CropPrint_PageOut_Spooler_FromTmp(CropPrintSettings* pSettings, const BYTE* pModelNameBlock,
                                                  PDEVOBJ pdevobj, BOOL bLastPage)
{
    if (pdevobj == nullptr || pdevobj->pOEMDM == nullptr) return;
    OEMDEV* pLive = static_cast<OEMDEV*>(pdevobj->pOEMDM);
    pLive->szHeldLabelFile[OEMDEV_TEXT_LEN - 1] = 0;

    // Only a file this process made for this job is read.
    if (pLive->szHeldLabelFile[0] != 0 && g_process.heldLabel.IsHeldAs(pLive->szHeldLabelFile, g_process.nJobCount)) {
        LONG cbFile = 0;
        FileBytes pFile = ReadWholeFile(g_process.heldLabel.Open(), &cbFile);
        PrintHeldLabel(pFile.get(), cbFile, pSettings, pModelNameBlock, pdevobj, bLastPage);
        g_process.heldLabel.Drop();
    }
    memset(pLive->szHeldLabelFile, 0, sizeof pLive->szHeldLabelFile);
}

// ---------------------------------------------------------------------------
// The page drivers.

LONG CropPrint::GetPrintableLabelWidth(const LabelMediaRecord* pMedia, DWORD dwDpi)
{
    return DotsLessMargins(PrintableDots(pMedia->fMediaWidth, dwDpi), PrintableDots(pMedia->fMarginLeft, dwDpi),
                           PrintableDots(pMedia->fMarginRight, dwDpi));
}

LONG CropPrint::GetPrintableLabelLength(const LabelMediaRecord* pMedia, DWORD dwDpi)
{
    if (pMedia->byMediaType != LABEL_MEDIA_TYPE_CONTINUOUS_VARIABLE) return PrintableDots(pMedia->fMediaLength, dwDpi);
    return DotsLessMargins(PrintableDots(pMedia->fMediaLength, dwDpi), PrintableDots(pMedia->fMarginTop, dwDpi),
                           PrintableDots(pMedia->fMarginBottom, dwDpi));
}

std::vector<CropRect> CropPrint::GetCropList(SURFOBJ* psoPage)
{
    std::vector<CropRect> crops;
    if (psoPage == nullptr || psoPage->pvScan0 == nullptr || psoPage->lDelta <= 0) return crops;
    ImageInfo page{static_cast<uint8_t*>(psoPage->pvScan0), static_cast<uint32_t>(psoPage->sizlBitmap.cx),
                   static_cast<uint32_t>(psoPage->lDelta), static_cast<uint32_t>(psoPage->sizlBitmap.cy),
                   IMAGE_FORMAT_GREY8, 1};
    try {
        CropDetector detector;
        detector.DetectLabelCrops(&page, &crops);
    } catch (const std::bad_alloc&) {
        crops.clear();
    }
    return crops;
}

void CropPrint::CopyCropToLabel(SURFOBJ* psoLabel, SURFOBJ* psoPage, const CropRect& crop)
{
    if (psoLabel == nullptr || psoPage == nullptr || psoLabel->pvScan0 == nullptr || psoPage->pvScan0 == nullptr)
        return;
    const BYTE* pPage = static_cast<const BYTE*>(psoPage->pvScan0);
    BYTE* pLabel = static_cast<BYTE*>(psoLabel->pvScan0);
    // The crop lands in the label's top-left corner; nothing is written
    // outside the label.
    const long long rows = crop.height < static_cast<ULONG>(psoLabel->sizlBitmap.cy) ? crop.height
                                                                                     : psoLabel->sizlBitmap.cy;
    const long long labelRow = psoLabel->lDelta < 0 ? -static_cast<long long>(psoLabel->lDelta) : psoLabel->lDelta;
    const size_t cb = crop.width < labelRow ? crop.width : static_cast<size_t>(labelRow);
    for (long long r = 0; r < rows; ++r)
        memcpy(pLabel + r * psoLabel->lDelta, pPage + crop.byteOffset + r * psoPage->lDelta, cb);
}

void CropPrint::PrintLabel(SURFOBJ* psoLabel, CropPrintSettings* pSettings, PDEVOBJ pdevobj, UINT nLabel,
                           UINT cLabels)
{
    const BYTE* pBlock = pSettings ? pSettings->pModelNameBlock : nullptr;
    if (nLabel == 1) WriteImage_CropPrint_PageOut_Spooler_FromTmp(pSettings, pBlock, pdevobj, FALSE);
    if (nLabel < cLabels) {
        WriteImage_CropPrint_PageOut_Spooler(psoLabel, pSettings, pBlock, pdevobj, FALSE);
    } else {
        WriteImage_CropPrint_PageOut_Tmp(psoLabel, pdevobj);
    }
}

// A crop lies inside the page it was found on.
static bool CropInsidePage(const CropRect& crop, const SURFOBJ* psoPage)
{
    const unsigned long long stride = static_cast<unsigned long long>(psoPage->lDelta);
    const unsigned long long x = crop.byteOffset % stride;
    const unsigned long long y = crop.byteOffset / stride;
    return crop.width > 0 && crop.height > 0 && x + crop.width <= static_cast<unsigned long long>(psoPage->sizlBitmap.cx) &&
           y + crop.height <= static_cast<unsigned long long>(psoPage->sizlBitmap.cy);
}

// The crops found on the page, when there are some and every one lies
// inside it; the page is then counted as a cropped page.
static bool AcceptPageCrops(const std::vector<CropRect>& crops, const SURFOBJ* psoPage, CropPrintSettings* pSettings)
{
    if (crops.empty()) return false;
    for (const CropRect& crop : crops)
        if (!CropInsidePage(crop, psoPage)) return false;
    pSettings->oemDevmode.dwCropPageCount += 1;
    return true;
}

BYTE CropPrint::DCLLFRPrint(SURFOBJ* psoPage, CropPrintSettings* pSettings, PDEVOBJ pdevobj, BOOL bLastPage)
{
    (void)bLastPage;
    const std::vector<CropRect> crops = GetCropList(psoPage);
    if (!AcceptPageCrops(crops, psoPage, pSettings)) return CROP_NOTHING_DETECTED;

    const LONG W = GetPrintableLabelWidth(&pSettings->oemDevmode.Media, pSettings->oemDevmode.dwDpi);
    for (const CropRect& crop : crops)
        if (static_cast<long long>(crop.width) > W) return CROP_BARCODE_TOO_LARGE;

    const UINT cLabels = static_cast<UINT>(crops.size());
    for (UINT i = 0; i < cLabels; ++i) {
        LabelSurface label;
        if (!label.Create(W, static_cast<LONG>(crops[i].height))) return CROP_SURFOBJ_FAILED;
        label.White();
        CopyCropToLabel(label.Get(), psoPage, crops[i]);
        PrintLabel(label.Get(), pSettings, pdevobj, i + 1, cLabels);
    }
    return CROP_SUCCESSED;
}

BYTE CropPrint::DieCutLabelPrint(SURFOBJ* psoPage, CropPrintSettings* pSettings, PDEVOBJ pdevobj, BOOL bLastPage)
{
    (void)bLastPage;
    const std::vector<CropRect> crops = GetCropList(psoPage);
    if (!AcceptPageCrops(crops, psoPage, pSettings)) return CROP_NOTHING_DETECTED;

    const LONG W = GetPrintableLabelWidth(&pSettings->oemDevmode.Media, pSettings->oemDevmode.dwDpi);
    const LONG L = GetPrintableLabelLength(&pSettings->oemDevmode.Media, pSettings->oemDevmode.dwDpi);
    for (const CropRect& crop : crops)
        if (static_cast<long long>(crop.width) > W || static_cast<long long>(crop.height) > L)
            return CROP_BARCODE_TOO_LARGE;

    LabelSurface label;
    if (!label.Create(W, L)) return CROP_SURFOBJ_FAILED;
    const UINT cLabels = static_cast<UINT>(crops.size());
    for (UINT i = 0; i < cLabels; ++i) {
        label.White();
        CopyCropToLabel(label.Get(), psoPage, crops[i]);
        PrintLabel(label.Get(), pSettings, pdevobj, i + 1, cLabels);
    }
    return CROP_SUCCESSED;
}

// The labels of mode B on the page, each exactly W dots wide; only labels
// that carry barcodes are kept, and the page is counted when some are. The
// detector owns their pixels. CROP_SUCCESSED when they may be printed.
static BYTE DetectShippingLabels(CropPrint& driver, CropDetector& detector, SURFOBJ* psoPage,
                                 CropPrintSettings* pSettings, PDEVOBJ pdevobj, LONG W,
                                 std::vector<LabelImage>* pLabels)
{
    if (psoPage == nullptr || psoPage->pvScan0 == nullptr || psoPage->lDelta <= 0 || W <= 0)
        return CROP_NOTHING_DETECTED;
    ImageInfo page{static_cast<uint8_t*>(psoPage->pvScan0), static_cast<uint32_t>(psoPage->sizlBitmap.cx),
                   static_cast<uint32_t>(psoPage->lDelta), static_cast<uint32_t>(psoPage->sizlBitmap.cy),
                   IMAGE_FORMAT_GREY8, 1};
    const DEVMODEW* pPublic = pdevobj != nullptr ? pdevobj->pPublicDM : nullptr;
    const uint32_t bNot300Dpi = (pPublic != nullptr && pPublic->dmPrintQuality == 300) ? 0 : 1;
    int rc;
    try {
        rc = detector.DetectLabelImages(&page, static_cast<uint32_t>(W), pLabels, bNot300Dpi);
    } catch (const std::bad_alloc&) {
        rc = DETECT_NO_MEMORY;
    }
    if (rc == DETECT_CANNOT_FIT) return CROP_IMAGE_SIZE_ERROR;
    if (rc != DETECT_OK) return CROP_NOTHING_DETECTED;
    std::vector<LabelImage>& labels = *pLabels;
    labels.erase(std::remove_if(labels.begin(), labels.end(),
                                [](const LabelImage& l) { return l.vstBarLocationList.empty(); }),
                 labels.end());
    // A label is never wider than asked; one that is would not fit the surface.
    for (const LabelImage& l : labels)
        if (l.pixels == nullptr || l.width != static_cast<uint32_t>(W) || l.bytesPerPixel != 1 ||
            l.stride != static_cast<uint32_t>(RowStride8(W)))
            return CROP_NOTHING_DETECTED;
    if (labels.empty()) return CROP_NOTHING_DETECTED;

    pSettings->oemDevmode.dwCropPageCount += 1;
    if (driver.IsAntiAliasingBarcodeRejected(labels, pSettings->pModelNameBlock)) return CROP_MEDIA_TOO_NARROW;
    return CROP_SUCCESSED;
}

static void CopyLabelToSurface(SURFOBJ* psoLabel, const LabelImage& label)
{
    const size_t cb = static_cast<size_t>(label.stride) * label.height;
    if (psoLabel != nullptr && psoLabel->pvScan0 != nullptr && cb <= psoLabel->cjBits)
        memcpy(psoLabel->pvScan0, label.pixels, cb);
}

BYTE CropPrint::DCLLFRPrintForShippingLabel(SURFOBJ* psoPage, CropPrintSettings* pSettings, PDEVOBJ pdevobj,
                                            BOOL bLastPage)
{
    (void)bLastPage;
    CropDetector detector;
    const LONG W = GetPrintableLabelWidth(&pSettings->oemDevmode.Media, pSettings->oemDevmode.dwDpi);
    std::vector<LabelImage> labels;
    const BYTE byFound = DetectShippingLabels(*this, detector, psoPage, pSettings, pdevobj, W, &labels);
    if (byFound != CROP_SUCCESSED) return byFound;

    const UINT cLabels = static_cast<UINT>(labels.size());
    for (UINT i = 0; i < cLabels; ++i) {
        LabelSurface label;
        if (!label.Create(W, static_cast<LONG>(labels[i].height))) return CROP_SURFOBJ_FAILED;
        label.White();
        CopyLabelToSurface(label.Get(), labels[i]);
        PrintLabel(label.Get(), pSettings, pdevobj, i + 1, cLabels);
    }
    return CROP_SUCCESSED;
}

BYTE CropPrint::DieCutLabelPrintForShippingLabel(SURFOBJ* psoPage, CropPrintSettings* pSettings, PDEVOBJ pdevobj,
                                                 BOOL bLastPage)
{
    (void)bLastPage;
    CropDetector detector;
    const LONG W = GetPrintableLabelWidth(&pSettings->oemDevmode.Media, pSettings->oemDevmode.dwDpi);
    const LONG L = GetPrintableLabelLength(&pSettings->oemDevmode.Media, pSettings->oemDevmode.dwDpi);
    std::vector<LabelImage> labels;
    const BYTE byFound = DetectShippingLabels(*this, detector, psoPage, pSettings, pdevobj, W, &labels);
    if (byFound != CROP_SUCCESSED) return byFound;
    for (const LabelImage& l : labels)
        if (static_cast<long long>(l.width) > W || static_cast<long long>(l.height) > L) return CROP_BARCODE_TOO_LARGE;

    LabelSurface label;
    if (!label.Create(W, L)) return CROP_SURFOBJ_FAILED;
    const UINT cLabels = static_cast<UINT>(labels.size());
    for (UINT i = 0; i < cLabels; ++i) {
        label.White();
        CopyLabelToSurface(label.Get(), labels[i]);
        PrintLabel(label.Get(), pSettings, pdevobj, i + 1, cLabels);
    }
    return CROP_SUCCESSED;
}

bool CropPrint::IsAntiAliasingBarcodeRejected(const std::vector<LabelImage>& labels, const BYTE* pModelNameBlock)
{
    WCHAR szKey[MAX_PATH] = {};
    static const WCHAR kPrefix[] = CROP_ANTIALIAS_KEY_PREFIX;
    size_t n = 0;
    for (; kPrefix[n] != 0; ++n) szKey[n] = kPrefix[n];
    if (pModelNameBlock != nullptr) {
        const BYTE* pText = pModelNameBlock + 2;
        for (size_t i = 0; i < CROP_MODEL_NAME_CHARS && n < MAX_PATH - 1; ++i) {
            WCHAR c;
            memcpy(&c, pText + i * sizeof(WCHAR), sizeof c);
            if (c == 0) break;
            szKey[n++] = c;
        }
    }
    szKey[n] = 0;

    DWORD dwAccept = 0;
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, szKey, 0, KEY_QUERY_VALUE, &hKey) == ERROR_SUCCESS) {
        DWORD dwType = 0;
        DWORD cb = sizeof dwAccept;
        if (RegQueryValueExW(hKey, CROP_ANTIALIAS_VALUE_NAME, nullptr, &dwType, reinterpret_cast<BYTE*>(&dwAccept),
                             &cb) != ERROR_SUCCESS)
            dwAccept = 0;
        RegCloseKey(hKey);
    }
    if (dwAccept == 1) return false;
    for (const LabelImage& label : labels)
        if (label.antiAliased && label.rescaled) return true;
    return false;
}

// ---------------------------------------------------------------------------

void WriteImage_CropPrint(PDEVOBJ pdevobj, const PageBitmap* pPageImage, DEVMODEW* pPagePublic, OEMDEV* pPage,
                          BOOL bLastPage)
{
    if (pPage == nullptr || pdevobj == nullptr) return;
    g_process.nPageCount += 1;

    if (!TakeCropMedium(pdevobj, pPage)) {
        if (g_process.nPageCount == 1) SendMediaMessage(pPage);
        return;
    }
    // The page's rows bound the length of its labels, the crop medium their
    // width: labels the model cannot print are refused before any is made.
    // A bottom-up page is read as its rows stand; the height is compared in
    // the header's own type: the most negative value has no positive
    // counterpart.
    BITMAPINFOHEADER bih{};
    if (pPageImage != nullptr) bih = pPageImage->bmiHeader;
    if (bih.biHeight < 0 && bih.biHeight != std::numeric_limits<LONG>::min()) bih.biHeight = -bih.biHeight;
    const LONG lPageRows = bih.biHeight > 0 ? bih.biHeight : 0;
    // A medium whose side margins leave no dot to print on (a damaged or
    // foreign record of the media store, which no spooler form corrects)
    // is refused in the same way.
    if (MediaTooWide(pPage->Media.fMediaWidth, pPage->fMaxWidth) || MediaTooLong(pPage, pPage->Media.fMediaLength) ||
        ScaledImageTooLarge(pPage, DotsHalfUp(pPage->dwDpi, pPage->Media.fMediaWidth), lPageRows) ||
        CropPrint::GetPrintableLabelWidth(&pPage->Media, pPage->dwDpi) < 1) {
        SendMediaMessage(pPage);
        return;
    }

    // The page surface over the held page's bits. A page the engine cannot
    // read (not 8 bits per pixel, or shorter than its header says) gives no
    // crop.
    SURFOBJ page{};
    if (pPageImage != nullptr) {
        page.sizlBitmap.cx = bih.biWidth;
        page.sizlBitmap.cy = bih.biHeight;
        const long long lDelta = ((static_cast<long long>(bih.biBitCount) * bih.biWidth + 31) / 32) * 4;
        page.lDelta = static_cast<LONG>(lDelta);
        page.iBitmapFormat = BMF_8BPP;
        page.cjBits = bih.biSizeImage;
        const bool bUsable = bih.biBitCount == 8 && bih.biWidth > 0 && bih.biHeight > 0 && lDelta <= LONG_MAX &&
                             lDelta * bih.biHeight <= static_cast<long long>(bih.biSizeImage);
        if (bUsable) {
            page.pvBits = pPageImage->pBits;
            page.pvScan0 = pPageImage->pBits;
        }
    }

    const std::unique_ptr<CropPrintSettings> pOwnedSettings(new (std::nothrow) CropPrintSettings());
    CropPrintSettings* pSettings = pOwnedSettings.get();
    if (pSettings == nullptr) return;
    if (pPagePublic != nullptr) pSettings->publicDevmode = *pPagePublic;
    pSettings->oemDevmode = *pPage;
    BYTE abyModelName[CROP_MODEL_NAME_BLOCK_SIZE];
    BuildModelNameBlock(pPage->szDriverName, abyModelName);
    pSettings->pModelNameBlock = abyModelName;

    // An earlier page of the job could not be cropped: the rest is skipped,
    // only the held label still goes out at the end.
    const BYTE byEarlier = pPage->byCropStatus;
    if (byEarlier == CROP_BARCODE_TOO_LARGE || byEarlier == CROP_IMAGE_SIZE_ERROR || byEarlier == CROP_MEDIA_TOO_NARROW) {
        if (bLastPage) WriteImage_CropPrint_PageOut_Spooler_FromTmp(pSettings, abyModelName, pdevobj, TRUE);
        return;
    }

    BYTE byStatus;
    if (pPage->Media.szMediaName[0] == 0) {
        byStatus = CROP_INVALID_PARAM;
    } else {
        CropPrint driver;
        const bool bContinuous = pPage->Media.byMediaType == LABEL_MEDIA_TYPE_CONTINUOUS_FIXED ||
                                 pPage->Media.byMediaType == LABEL_MEDIA_TYPE_CONTINUOUS_VARIABLE;
        if (bContinuous) {
            byStatus = pPage->byCropPrintMode == 0 ? driver.DCLLFRPrint(&page, pSettings, pdevobj, bLastPage)
                                                   : driver.DCLLFRPrintForShippingLabel(&page, pSettings, pdevobj,
                                                                                        bLastPage);
        } else {
            byStatus = pPage->byCropPrintMode == 0
                           ? driver.DieCutLabelPrint(&page, pSettings, pdevobj, bLastPage)
                           : driver.DieCutLabelPrintForShippingLabel(&page, pSettings, pdevobj, bLastPage);
        }
    }
    pPage->byCropStatus = byStatus;
    pPage->dwCropPageCount = pSettings->oemDevmode.dwCropPageCount;

    if (bLastPage) WriteImage_CropPrint_PageOut_Spooler_FromTmp(pSettings, abyModelName, pdevobj, TRUE);
    SendCropMessages(pPage, bLastPage);
}
