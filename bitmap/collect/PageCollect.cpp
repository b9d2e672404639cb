// Deferred spooling: a complete page is saved to a "driver_" page file and
// the page settings file "devName.tmp", and printed when the next page is
// complete or when the document ends.

#include "PageCollect.h"

#include <cstring>
#include <memory>
#include <new>

#include "CropPrint.h"
#include "Messages.h"
#include "OemPdev.h"
#include "HeldFile.h"
#include "PageOut.h"

// ---------------------------------------------------------------------------
// The page settings file: every field is a copy of a field of the live block
// (or of the public DEVMODE), in this order, packed.

namespace {

struct SettingsField {
    WORD wFileOffset;
    WORD cb;
    WORD wBlockOffset;
};

#define F(off, field) {off, sizeof(OEMDEV::field), offsetof(OEMDEV, field)}
#define M(off, field) {off, sizeof(LabelMediaRecord::field), offsetof(OEMDEV, Media) + offsetof(LabelMediaRecord, field)}

constexpr SettingsField kBlockFields[] = {
    F(0, nModelIndex),
    F(4, byUseCurrentPrinter),
    F(5, byPrintSpeed),
    F(6, byDarkness),
    F(7, byGraphicFormat),
    F(8, byPostPrintAction),
    F(9, byOccurrence),
    F(10, dwCutInterval),
    F(14, nFeedOffset),
    F(18, byAlgorizationMode),
    F(19, nBrightness),
    F(23, nContrast),
    F(27, byUnit),
    F(28, nPositionAdjustmentOffsetH),
    F(32, nPositionAdjustmentOffsetV),
    F(36, byMirrorImage),
    F(37, byNegative),
    F(38, by180Rotation),
    F(39, byRecordPrinterCode),
    F(40, byOverwriteFilesWithSameName),
    F(41, byTrimTapeAfterData),
    F(42, byCropPrint),
    F(43, byCropPrintMode),
    F(44, szLabelPaperSize),
    F(564, nCopies),
    F(568, byCollated),
    F(569, dwScaleX),
    F(573, dwScaleY),
    F(577, szDefaultDirectory),
    F(1097, szLogDirectory),
    F(1617, szExportDirectory),
    F(2137, szImportDirectory),
    F(2657, szPrintPresetName),
    F(3177, szDirectoryText),
    F(3697, szEditText),
    F(4217, byHideBarcodeWarning),
    F(4218, byCropStatus),
    F(4219, dwCropPageCount),
    F(4223, szLastSizeCommand),
    F(4483, szHeldLabelFile),
    F(5003, szImageLastPagePath),
    F(5523, szDriverName),
    F(6043, dwDpi),
    F(6047, fPrintWidth),
    F(6051, fMinWidth),
    F(6055, fMaxWidth),
    F(6059, fMinLength),
    F(6063, fMaxLength),
    M(6067, szMediaName),
    M(6587, byMediaType),
    M(6588, byMediaMethod),
    M(6589, fMediaWidth),
    M(6593, fMediaLength),
    M(6597, fMarginRight),
    M(6601, fMarginLeft),
    M(6605, fMarginTop),
    M(6609, fMarginBottom),
    {6613, 1, offsetof(OEMDEV, Media) + offsetof(LabelMediaRecord, dwMediaSensorSetting)},  // low byte only
    M(6614, fGapHeight),
    M(6618, fGapOffset),
    M(6622, fMarkHeight),
    M(6626, fMarkOffset),
};

#undef F
#undef M

constexpr WORD kFormNameOffset = 6630;     // 32 UTF-16 characters
constexpr WORD kPaperWidthOffset = 6694;
constexpr WORD kPaperLengthOffset = 6696;
constexpr WORD kCopiesOffset = 6698;

// The fields follow each other without a gap up to the public fields.
constexpr bool FieldsArePacked()
{
    WORD next = 0;
    for (const SettingsField& f : kBlockFields) {
        if (f.wFileOffset != next) return false;
        next = static_cast<WORD>(f.wFileOffset + f.cb);
    }
    return next == kFormNameOffset;
}
static_assert(FieldsArePacked(), "page settings fields are packed in order");
static_assert(kFormNameOffset + 64 == kPaperWidthOffset && kCopiesOffset + 2 == PAGE_SETTINGS_FILE_SIZE,
              "page settings file is 6700 bytes");
static_assert(sizeof(DEVMODEW::dmFormName) == 64, "32 UTF-16 characters of form name");

// "<temporary folder>devName.tmp"; FALSE when it does not fit.
BOOL GetSettingsFilePath(WCHAR* pszPath)
{
    WCHAR szTemp[MAX_PATH] = {};
    const DWORD n = GetTempPathW(MAX_PATH, szTemp);
    if (n == 0 || n >= MAX_PATH) return FALSE;
    static const WCHAR kName[] = u"devName.tmp";
    const size_t cName = sizeof(kName) / sizeof(WCHAR);  // with terminator
    if (n + cName > MAX_PATH) return FALSE;
    memcpy(pszPath, szTemp, n * sizeof(WCHAR));
    memcpy(pszPath + n, kName, cName * sizeof(WCHAR));
    return TRUE;
}

// Reads a saved page file: its 54-byte header into abyHeader and the bytes
// after it into a local-heap block, which is the device's spare block when
// that is large enough (it is taken from the device) and a new one
// otherwise.  The file is closed.  Empty when the file is shorter than its
// header, larger than 2 GB or unreadable.
LocalBlock ReadPageFile(HANDLE hFile, COemPDEV* pdev, BYTE (&abyHeader)[PAGE_FILE_HEADER_SIZE], DWORD* pcbBits)
{
    *pcbBits = 0;
    DWORD dwHigh = 0;
    const DWORD dwSize = GetFileSize(hFile, &dwHigh);
    if (dwSize == INVALID_FILE_SIZE || dwHigh != 0 || dwSize < PAGE_FILE_HEADER_SIZE || dwSize > 0x7FFFFFFF) {
        CloseHandle(hFile);
        return nullptr;
    }
    const DWORD cbBits = dwSize - PAGE_FILE_HEADER_SIZE;
    const SIZE_T cbBlock = cbBits > 0 ? cbBits : 1;
    LocalBlock p;
    if (pdev->pSpareBits != nullptr && LocalSize(pdev->pSpareBits) >= cbBlock) {
        p.reset(pdev->pSpareBits);
        pdev->pSpareBits = nullptr;
    } else {
        // A spare too small is let go before the new block is made.
        if (pdev->pSpareBits != nullptr) LocalFree(pdev->pSpareBits);
        pdev->pSpareBits = nullptr;
        p.reset(static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, cbBlock)));
    }
    DWORD dwRead = 0, dwReadBits = 0;
    SetFilePointer(hFile, 0, nullptr, FILE_BEGIN);
    const BOOL bRead = p != nullptr && ReadFile(hFile, abyHeader, PAGE_FILE_HEADER_SIZE, &dwRead, nullptr) &&
                       dwRead == PAGE_FILE_HEADER_SIZE &&
                       (cbBits == 0 || (ReadFile(hFile, p.get(), cbBits, &dwReadBits, nullptr) && dwReadBits == cbBits));
    CloseHandle(hFile);
    if (!bRead) return nullptr;
    *pcbBits = cbBits;
    return p;
}

void DropHeldPage()
{
    g_process.heldPage.Drop();
    memset(g_process.abyHeldPageSettings, 0, sizeof g_process.abyHeldPageSettings);
}

}  // namespace


void BuildPageSettings(const OEMDEV* pLive, const DEVMODEW* pPublic, BYTE* pFile)
{
    const BYTE* pBlock = reinterpret_cast<const BYTE*>(pLive);
    for (const SettingsField& f : kBlockFields) memcpy(pFile + f.wFileOffset, pBlock + f.wBlockOffset, f.cb);
    memcpy(pFile + kFormNameOffset, pPublic->dmFormName, sizeof pPublic->dmFormName);
    memcpy(pFile + kPaperWidthOffset, &pPublic->dmPaperWidth, 2);
    memcpy(pFile + kPaperLengthOffset, &pPublic->dmPaperLength, 2);
    memcpy(pFile + kCopiesOffset, &pPublic->dmCopies, 2);
}

BOOL ParsePageSettings(const BYTE* pFile, LONG cbFile, OEMDEV* pPage, DEVMODEW* pPagePublic)
{
    if (pFile == nullptr || cbFile != PAGE_SETTINGS_FILE_SIZE || pPage == nullptr || pPagePublic == nullptr)
        return FALSE;
    BYTE* pBlock = reinterpret_cast<BYTE*>(pPage);
    for (const SettingsField& f : kBlockFields) memcpy(pBlock + f.wBlockOffset, pFile + f.wFileOffset, f.cb);
    memcpy(pPagePublic->dmFormName, pFile + kFormNameOffset, sizeof pPagePublic->dmFormName);
    pPagePublic->dmFormName[CCHFORMNAME - 1] = 0;
    memcpy(&pPagePublic->dmPaperWidth, pFile + kPaperWidthOffset, 2);
    memcpy(&pPagePublic->dmPaperLength, pFile + kPaperLengthOffset, 2);
    memcpy(&pPagePublic->dmCopies, pFile + kCopiesOffset, 2);
    // Texts read back are always terminated within their buffers.
    pPage->szLabelPaperSize[OEMDEV_TEXT_LEN - 1] = 0;
    pPage->szLogDirectory[OEMDEV_TEXT_LEN - 1] = 0;
    pPage->szDriverName[OEMDEV_TEXT_LEN - 1] = 0;
    pPage->szImageLastPagePath[OEMDEV_TEXT_LEN - 1] = 0;
    pPage->szHeldLabelFile[OEMDEV_TEXT_LEN - 1] = 0;
    pPage->szLastSizeCommand[OEMDEV_TEXT_LEN - 1] = 0;
    pPage->Media.szMediaName[LABEL_MEDIA_NAME_LEN - 1] = 0;
    return TRUE;
}

void WriteImage_PageOut_Tmp(PDEVOBJ pdevobj)
{
    COemPDEV* pdev = GetOemPdev(pdevobj);
    OEMDEV* pLive = static_cast<OEMDEV*>(pdevobj->pOEMDM);
    if (pdev == nullptr || pLive == nullptr || pdevobj->pPublicDM == nullptr) return;

    // Post-print action and occurrence from the public media type.
    ApplyMediaTypeToSettings(pdevobj->pPublicDM->dmMediaType, pLive->szDriverName, &pLive->byPostPrintAction,
                             &pLive->byOccurrence);

    // The page is the last biSizeImage bytes collected.
    const DWORD cbImage = pdev->bmiHeader.biSizeImage;
    if (pdev->pPageBits == nullptr || cbImage > pdev->cbPageBits) return;
    const BYTE* pBits = pdev->bNewPage ? pdev->pPageBits : pdev->pPageBits + (pdev->cbPageBits - cbImage);

    // A page still held (its print failed) gives way to the new one.
    DropHeldPage();

    memset(pLive->szImageLastPagePath, 0, sizeof pLive->szImageLastPagePath);
    const HeldFilePart parts[] = {
        {&pdev->bmfHeader, sizeof pdev->bmfHeader},
        {&pdev->bmiHeader, sizeof pdev->bmiHeader},
        {pBits, cbImage},
    };
    static_assert(sizeof pLive->szImageLastPagePath == MAX_PATH * sizeof(WCHAR), "a page path is MAX_PATH long");
    const BOOL bHeld = g_process.heldPage.Hold(parts, sizeof parts / sizeof parts[0], 0, pLive->szImageLastPagePath);
    pLive->szImageLastPagePath[OEMDEV_TEXT_LEN - 1] = 0;
    if (!bHeld) return;

    // The settings file: the old one (of this process, or left by another)
    // is replaced by a file created afresh.
    WCHAR szSettings[MAX_PATH];
    if (!GetSettingsFilePath(szSettings)) {
        DropHeldPage();
        return;
    }
    BuildPageSettings(pLive, pdevobj->pPublicDM, g_process.abyHeldPageSettings);
    DeleteFileW(szSettings);
    HANDLE hSettings = CreateFileW(szSettings, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hSettings == INVALID_HANDLE_VALUE) {
        DropHeldPage();
        return;
    }
    const BOOL bSettingsWritten = WriteAll(hSettings, g_process.abyHeldPageSettings, PAGE_SETTINGS_FILE_SIZE);
    CloseHandle(hSettings);
    if (!bSettingsWritten) {
        DeleteFileW(szSettings);
        DropHeldPage();
    }
}

namespace {

// The held page's settings file read back, when it is exactly the one this
// process wrote; empty otherwise (a file of another size, or another's, is
// left alone).
FileBytes ReadHeldSettings(const WCHAR* pszSettings)
{
    HANDLE hSettings =
        CreateFileW(pszSettings, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hSettings == INVALID_HANDLE_VALUE) return nullptr;
    LONG cbSettings = 0;
    FileBytes pSettings = ReadWholeFile(hSettings, &cbSettings);
    if (pSettings == nullptr || cbSettings != PAGE_SETTINGS_FILE_SIZE ||
        memcmp(pSettings.get(), g_process.abyHeldPageSettings, PAGE_SETTINGS_FILE_SIZE) != 0)
        return nullptr;
    return pSettings;
}

}  // namespace

void WriteImage_PageOut_Spooler_FromTmp(PDEVOBJ pdevobj, BOOL bLastPage)
{
    COemPDEV* pdev = GetOemPdev(pdevobj);
    OEMDEV* pLive = static_cast<OEMDEV*>(pdevobj->pOEMDM);
    if (pdev == nullptr || pLive == nullptr) return;
    // Only a page this process saved is printed.
    if (!g_process.heldPage.IsHeld()) return;

    WCHAR szSettings[MAX_PATH];
    if (!GetSettingsFilePath(szSettings)) return;
    const FileBytes pSettings = ReadHeldSettings(szSettings);
    if (pSettings == nullptr) return;

    std::unique_ptr<OEMDEV> pPage(new (std::nothrow) OEMDEV());
    if (pPage == nullptr) return;
    DEVMODEW pagePublic{};
    ParsePageSettings(pSettings.get(), PAGE_SETTINGS_FILE_SIZE, pPage.get(), &pagePublic);
    pagePublic.dmSize = sizeof(DEVMODEW);

    // The page file: only the one this process made for these settings.
    if (!g_process.heldPage.IsHeldAs(pPage->szImageLastPagePath, 0)) return;
    HANDLE hPage = g_process.heldPage.Open();
    BYTE abyHeader[PAGE_FILE_HEADER_SIZE];
    DWORD cbBits = 0;
    LocalBlock pBits = (hPage != INVALID_HANDLE_VALUE) ? ReadPageFile(hPage, pdev, abyHeader, &cbBits) : nullptr;
    if (pBits == nullptr) return;
    PageBitmap page{};
    memcpy(&page.bmiHeader, abyHeader + sizeof(BITMAPFILEHEADER), sizeof page.bmiHeader);
    // A page file shorter than its header says is never read past its end.
    if (page.bmiHeader.biSizeImage > cbBits) return;
    page.pBits = pBits.get();

    if (pPage->byCropPrint == 1) {
        WriteImage_CropPrint(pdevobj, &page, &pagePublic, pPage.get(), bLastPage);
        pLive->byCropStatus = pPage->byCropStatus;
        pLive->dwCropPageCount = pPage->dwCropPageCount;
    } else {
        WriteImage_PageOut_Spooler(pdevobj, &page, &pagePublic, pPage.get(), bLastPage);
    }

    DeleteFileW(szSettings);
    // The block stays with the device for the next page read back.
    if (pdev->pSpareBits != nullptr) LocalFree(pdev->pSpareBits);
    pdev->pSpareBits = pBits.release();
    DropHeldPage();
}

void WriteImage(PDEVOBJ pdevobj, BOOL bLastPage)
{
    if (pdevobj == nullptr || pdevobj->pOEMDM == nullptr) return;
    auto lock = g_process.Lock();
    BOOL bEarlierJob = FALSE;
    if (!bLastPage && g_process.bNewPdev == 1) {
        g_process.bNewPdev = 0;
        bEarlierJob = g_process.nJobCount != 0;
        g_process.nJobCount += 1;
    }
    if (!bLastPage) {
        // A page still held from an earlier job of this process is that
        // job's last page.
        WriteImage_PageOut_Spooler_FromTmp(pdevobj, bEarlierJob);
        WriteImage_PageOut_Tmp(pdevobj);
        if (bEarlierJob) {
            g_process.nPageCount = 0;
            g_process.nPageCount_Crop = 0;
        }
    } else {
        WriteImage_PageOut_Spooler_FromTmp(pdevobj, TRUE);
    }
}
