// Deferred spooling: a complete page is saved to a "driver_" page file and
// the page settings file "devName.tmp", and printed when the next page is
// complete or when the document ends.

#include "PageCollect.h"

#include <cstring>
#include <new>

#include "CropPrint.h"
#include "Messages.h"
#include "OemPdev.h"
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

// The page this process holds back: its settings exactly as written and the
// page file it made for them.  A settings file that differs, or a page path
// that is not this one, is never read or deleted.
struct HeldPage {
    BOOL bValid;
    WCHAR szPagePath[MAX_PATH];
    BYTE abySettings[PAGE_SETTINGS_FILE_SIZE];
};
HeldPage g_held;

IPrintOemDriverUni* g_pSpoolHelper = nullptr;

bool SamePath(const WCHAR* a, const WCHAR* b)
{
    for (size_t i = 0; i < MAX_PATH; ++i) {
        if (a[i] != b[i]) return false;
        if (a[i] == 0) return true;
    }
    return false;
}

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

BOOL WriteAll(HANDLE h, const void* p, DWORD cb)
{
    DWORD written = 0;
    return WriteFile(h, p, cb, &written, nullptr) && written == cb;
}

// Reads a saved page file: its 54-byte header into abyHeader and the bytes
// after it into a local-heap block, which is the device's spare block when
// that is large enough (it is taken from the device) and a new one
// otherwise.  The file is closed.  nullptr when the file is shorter than its
// header, larger than 2 GB or unreadable.
BYTE* ReadPageFile(HANDLE hFile, COemPDEV* pdev, BYTE (&abyHeader)[PAGE_FILE_HEADER_SIZE], DWORD* pcbBits)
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
    BYTE* p = nullptr;
    if (pdev->pSpareBits != nullptr && LocalSize(pdev->pSpareBits) >= cbBlock) {
        p = pdev->pSpareBits;
        pdev->pSpareBits = nullptr;
    } else {
        // A spare too small is let go before the new block is made.
        if (pdev->pSpareBits != nullptr) LocalFree(pdev->pSpareBits);
        pdev->pSpareBits = nullptr;
        p = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, cbBlock));
    }
    DWORD dwRead = 0, dwReadBits = 0;
    SetFilePointer(hFile, 0, nullptr, FILE_BEGIN);
    if (p == nullptr || !ReadFile(hFile, abyHeader, PAGE_FILE_HEADER_SIZE, &dwRead, nullptr) ||
        dwRead != PAGE_FILE_HEADER_SIZE || (cbBits > 0 && (!ReadFile(hFile, p, cbBits, &dwReadBits, nullptr) ||
                                                           dwReadBits != cbBits))) {
        if (p != nullptr) LocalFree(p);
        CloseHandle(hFile);
        return nullptr;
    }
    CloseHandle(hFile);
    *pcbBits = cbBits;
    return p;
}

void DropHeldPage()
{
    if (g_held.bValid && g_held.szPagePath[0] != 0) DeleteFileW(g_held.szPagePath);
    memset(&g_held, 0, sizeof g_held);
}

}  // namespace

void SetSpoolHelper(IPrintOemDriverUni* pHelper) { g_pSpoolHelper = pHelper; }
IPrintOemDriverUni* GetSpoolHelper() { return g_pSpoolHelper; }

void ResetHeldPage() { memset(&g_held, 0, sizeof g_held); }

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

BYTE* ReadWholeFile(HANDLE hFile, LONG* plLength)
{
    if (plLength) *plLength = 0;
    if (hFile == nullptr || hFile == INVALID_HANDLE_VALUE) return nullptr;
    DWORD dwHigh = 0;
    const DWORD dwSize = GetFileSize(hFile, &dwHigh);
    if (dwSize == INVALID_FILE_SIZE || dwHigh != 0 || dwSize == 0 || dwSize > 0x7FFFFFFF) {
        CloseHandle(hFile);
        return nullptr;
    }
    SetFilePointer(hFile, 0, nullptr, FILE_BEGIN);
    BYTE* p = new (std::nothrow) BYTE[dwSize];
    if (p == nullptr) {
        CloseHandle(hFile);
        if (plLength) *plLength = -2;
        return nullptr;
    }
    DWORD dwRead = 0;
    if (!ReadFile(hFile, p, dwSize, &dwRead, nullptr) || dwRead != dwSize) {
        delete[] p;
        CloseHandle(hFile);
        if (plLength) *plLength = -3;
        return nullptr;
    }
    CloseHandle(hFile);
    if (plLength) *plLength = static_cast<LONG>(dwSize);
    return p;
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

    WCHAR szTemp[MAX_PATH] = {};
    const DWORD n = GetTempPathW(MAX_PATH, szTemp);
    if (n == 0 || n >= MAX_PATH) return;
    WCHAR szPage[MAX_PATH] = {};
    memset(pLive->szImageLastPagePath, 0, sizeof pLive->szImageLastPagePath);
    // The platform makes the file exclusively, under a name never used before.
    if (GetTempFileNameW(szTemp, u"driver_", 0, szPage) == 0) return;
    memcpy(pLive->szImageLastPagePath, szPage, sizeof szPage);
    pLive->szImageLastPagePath[OEMDEV_TEXT_LEN - 1] = 0;

    HANDLE hPage = CreateFileW(szPage, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hPage == INVALID_HANDLE_VALUE) {
        DeleteFileW(szPage);
        return;
    }
    const BOOL bPageWritten = WriteAll(hPage, &pdev->bmfHeader, sizeof pdev->bmfHeader) &&
                              WriteAll(hPage, &pdev->bmiHeader, sizeof pdev->bmiHeader) &&
                              WriteAll(hPage, pBits, cbImage);
    CloseHandle(hPage);
    if (!bPageWritten) {
        DeleteFileW(szPage);
        return;
    }

    // The settings file: the old one (of this process, or left by another)
    // is replaced by a file created afresh.
    WCHAR szSettings[MAX_PATH];
    if (!GetSettingsFilePath(szSettings)) {
        DeleteFileW(szPage);
        return;
    }
    BuildPageSettings(pLive, pdevobj->pPublicDM, g_held.abySettings);
    DeleteFileW(szSettings);
    HANDLE hSettings = CreateFileW(szSettings, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hSettings == INVALID_HANDLE_VALUE) {
        DeleteFileW(szPage);
        return;
    }
    const BOOL bSettingsWritten = WriteAll(hSettings, g_held.abySettings, PAGE_SETTINGS_FILE_SIZE);
    CloseHandle(hSettings);
    if (!bSettingsWritten) {
        DeleteFileW(szSettings);
        DeleteFileW(szPage);
        return;
    }
    memcpy(g_held.szPagePath, szPage, sizeof szPage);
    g_held.bValid = TRUE;
}

void WriteImage_PageOut_Spooler_FromTmp(PDEVOBJ pdevobj, BOOL bLastPage)
{
    COemPDEV* pdev = GetOemPdev(pdevobj);
    OEMDEV* pLive = static_cast<OEMDEV*>(pdevobj->pOEMDM);
    if (pdev == nullptr || pLive == nullptr) return;
    // Only a page this process saved is printed.
    if (!g_held.bValid) return;

    WCHAR szSettings[MAX_PATH];
    if (!GetSettingsFilePath(szSettings)) return;
    HANDLE hSettings =
        CreateFileW(szSettings, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hSettings == INVALID_HANDLE_VALUE) return;
    LONG cbSettings = 0;
    BYTE* pSettings = ReadWholeFile(hSettings, &cbSettings);
    if (pSettings == nullptr) return;
    // A file of another size, or not the one this process wrote, is refused
    // and left alone.
    if (cbSettings != PAGE_SETTINGS_FILE_SIZE ||
        memcmp(pSettings, g_held.abySettings, PAGE_SETTINGS_FILE_SIZE) != 0) {
        delete[] pSettings;
        return;
    }

    OEMDEV* pPage = new (std::nothrow) OEMDEV();
    DEVMODEW pagePublic{};
    if (pPage == nullptr) {
        delete[] pSettings;
        return;
    }
    ParsePageSettings(pSettings, cbSettings, pPage, &pagePublic);
    pagePublic.dmSize = sizeof(DEVMODEW);

    // The page file: only the one this process made for these settings.
    if (!SamePath(pPage->szImageLastPagePath, g_held.szPagePath)) {
        delete pPage;
        delete[] pSettings;
        return;
    }
    HANDLE hPage = CreateFileW(pPage->szImageLastPagePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    BYTE abyHeader[PAGE_FILE_HEADER_SIZE];
    DWORD cbBits = 0;
    BYTE* pBits = (hPage != INVALID_HANDLE_VALUE) ? ReadPageFile(hPage, pdev, abyHeader, &cbBits) : nullptr;
    BITMAPINFOHEADER bih{};
    if (pBits != nullptr) memcpy(&bih, abyHeader + 14, sizeof bih);
    // A page file shorter than its header says is never read past its end.
    if (pBits == nullptr || bih.biSizeImage > cbBits) {
        if (pBits != nullptr) LocalFree(pBits);
        delete pPage;
        delete[] pSettings;
        return;
    }

    // Print the saved page in place of the device's own.
    const BITMAPFILEHEADER bmfOwn = pdev->bmfHeader;
    const BITMAPINFOHEADER bmiOwn = pdev->bmiHeader;
    PBYTE pOwnBits = pdev->pPageBits;
    memcpy(&pdev->bmfHeader, abyHeader, sizeof pdev->bmfHeader);
    memcpy(&pdev->bmiHeader, abyHeader + 14, sizeof pdev->bmiHeader);
    pdev->pPageBits = pBits;

    if (pPage->byCropPrint == 1) {
        WriteImage_CropPrint(pdevobj, &pagePublic, pPage, bLastPage);
        pLive->byCropStatus = pPage->byCropStatus;
        pLive->dwCropPageCount = pPage->dwCropPageCount;
    } else {
        WriteImage_PageOut_Spooler(pdevobj, &pagePublic, pPage, bLastPage);
    }

    pdev->bmfHeader = bmfOwn;
    pdev->bmiHeader = bmiOwn;
    pdev->pPageBits = pOwnBits;
    delete[] pSettings;
    DeleteFileW(szSettings);
    // The block stays with the device for the next page read back.
    if (pdev->pSpareBits != nullptr) LocalFree(pdev->pSpareBits);
    pdev->pSpareBits = pBits;
    DeleteFileW(g_held.szPagePath);
    memset(&g_held, 0, sizeof g_held);
    delete pPage;
}

void WriteImage(PDEVOBJ pdevobj, BOOL bLastPage)
{
    if (pdevobj == nullptr || pdevobj->pOEMDM == nullptr) return;
    BOOL bEarlierJob = FALSE;
    if (!bLastPage && g_bNewPdev == 1) {
        g_bNewPdev = 0;
        bEarlierJob = g_nJobCount != 0;
        g_nJobCount += 1;
    }
    if (!bLastPage) {
        // A page still held from an earlier job of this process is that
        // job's last page.
        WriteImage_PageOut_Spooler_FromTmp(pdevobj, bEarlierJob);
        WriteImage_PageOut_Tmp(pdevobj);
        if (bEarlierJob) {
            g_nPageCount = 0;
            g_nPageCount_Crop = 0;
        }
    } else {
        WriteImage_PageOut_Spooler_FromTmp(pdevobj, TRUE);
    }
}
