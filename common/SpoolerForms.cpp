#include "SpoolerForms.h"

#include <cstdint>

#include "MediaStore.h"

LONG MillimetresToMicrometres(FLOAT fMillimetres)
{
    const FLOAT fProduct = fMillimetres * 1000.0f;
    if (!(fProduct == fProduct))
        return 0;
    if (fProduct >= 2147483647.0f)
        return INT32_MAX;
    if (fProduct <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<LONG>(fProduct);
}

void MakeSpoolerForm(LabelMediaRecord* pRecord, FORM_INFO_1W* pForm)
{
    const bool bVariable = pRecord->byMediaType == LABEL_MEDIA_TYPE_CONTINUOUS_VARIABLE;
    pForm->Flags = 0;
    pForm->pName = pRecord->szMediaName;
    pForm->Size.cx = MillimetresToMicrometres(pRecord->fMediaWidth);
    pForm->Size.cy = MillimetresToMicrometres(pRecord->fMediaLength);
    pForm->ImageableArea.left = MillimetresToMicrometres(pRecord->fMarginLeft);
    pForm->ImageableArea.top = bVariable ? MillimetresToMicrometres(pRecord->fMarginTop) : 0;
    pForm->ImageableArea.right = pForm->Size.cx - MillimetresToMicrometres(pRecord->fMarginRight);
    pForm->ImageableArea.bottom =
        bVariable ? pForm->Size.cy - MillimetresToMicrometres(pRecord->fMarginBottom) : pForm->Size.cy;
}

BOOL EnumSpoolerForms(HANDLE hPrinter, FORM_INFO_1W** ppForms, DWORD* pcForms)
{
    *ppForms = nullptr;
    *pcForms = 0;
    if (hPrinter == nullptr)
        return FALSE;
    DWORD cbNeeded = 0;
    DWORD cReturned = 0;
    EnumFormsW(hPrinter, 1, nullptr, 0, &cbNeeded, &cReturned);
    if (cbNeeded == 0)
        return FALSE;
    auto* pForms = static_cast<FORM_INFO_1W*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, cbNeeded));
    if (pForms == nullptr)
        return FALSE;
    cReturned = 0;
    if (!EnumFormsW(hPrinter, 1, reinterpret_cast<LPBYTE>(pForms), cbNeeded, &cbNeeded, &cReturned) ||
        cReturned == 0) {
        HeapFree(GetProcessHeap(), 0, pForms);
        return FALSE;
    }
    *ppForms = pForms;
    *pcForms = cReturned;
    return TRUE;
}

namespace {

// Hands the printer's first spooler form of that name (and its index in the
// list) to use; FALSE when there is none or the forms cannot be listed.
template <typename Use>
BOOL FindSpoolerForm(HANDLE hPrinter, LPCWSTR pszFormName, Use use)
{
    FORM_INFO_1W* pForms = nullptr;
    DWORD cForms = 0;
    if (!EnumSpoolerForms(hPrinter, &pForms, &cForms))
        return FALSE;
    BOOL bFound = FALSE;
    for (DWORD i = 0; i < cForms && !bFound; ++i) {
        if (pForms[i].pName != nullptr && MediaNamesEqual(pForms[i].pName, pszFormName) == 0) {
            use(pForms[i], i);
            bFound = TRUE;
        }
    }
    HeapFree(GetProcessHeap(), 0, pForms);
    return bFound;
}

}  // namespace

BOOL SpoolerFormExists(HANDLE hPrinter, LPCWSTR pszFormName)
{
    if (pszFormName == nullptr || IsBuiltInMediaName(pszFormName))
        return FALSE;
    return FindSpoolerForm(hPrinter, pszFormName, [](const FORM_INFO_1W&, DWORD) {});
}

BOOL AddOrSetSpoolerForm(HANDLE hPrinter, LPCWSTR pszFormName, const LabelMediaRecord* pRecord)
{
    if (pszFormName == nullptr || pRecord == nullptr)
        return FALSE;
    LabelMediaRecord record = *pRecord;
    record.szMediaName[LABEL_MEDIA_NAME_LEN - 1] = 0;
    FORM_INFO_1W form = {};
    MakeSpoolerForm(&record, &form);
    if (!SpoolerFormExists(hPrinter, pszFormName))
        AddFormW(hPrinter, 1, reinterpret_cast<LPBYTE>(&form));
    return SetFormW(hPrinter, pszFormName, 1, reinterpret_cast<LPBYTE>(&form));
}

BOOL AddOrSetSpoolerForm(LPCWSTR pszPrinterName, LPCWSTR pszFormName,
                         const LabelMediaRecord* pRecord)
{
    HANDLE hPrinter = OpenPrinterForForms(pszPrinterName);
    if (hPrinter == nullptr)
        return FALSE;
    const BOOL bResult = AddOrSetSpoolerForm(hPrinter, pszFormName, pRecord);
    ClosePrinter(hPrinter);
    return bResult;
}

void DeleteSpoolerForm(LPCWSTR pszPrinterName, LPCWSTR pszFormName)
{
    HANDLE hPrinter = OpenPrinterForForms(pszPrinterName);
    if (hPrinter == nullptr)
        return;
    if (pszFormName != nullptr)
        DeleteFormW(hPrinter, pszFormName);
    ClosePrinter(hPrinter);
}

HANDLE OpenPrinterForForms(LPCWSTR pszPrinterName)
{
    if (pszPrinterName == nullptr)
        return nullptr;
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE hPrinter = nullptr;
    if (!OpenPrinterW(pszPrinterName, &hPrinter, &defaults))
        return nullptr;
    return hPrinter;
}

BOOL GetFormSize(HANDLE hPrinter, LPCWSTR pszFormName, WORD* pwIndex, RECTL* pMargins,
                 SIZEL* pSize)
{
    if (pszFormName == nullptr || pMargins == nullptr)
        return FALSE;
    return FindSpoolerForm(hPrinter, pszFormName, [&](const FORM_INFO_1W& form, DWORD i) {
        if (pwIndex != nullptr)
            *pwIndex = static_cast<WORD>(i + 1);
        if (pSize != nullptr)
            *pSize = form.Size;
        pMargins->left = form.ImageableArea.left;
        pMargins->top = form.ImageableArea.top;
        pMargins->right = form.Size.cx - form.ImageableArea.right;
        pMargins->bottom = form.Size.cy - form.ImageableArea.bottom;
    });
}

void SyncDriverForms(HANDLE hPrinter)
{
    WCHAR szDriverName[MAX_PATH] = {};
    if (!GetPrinterDriverName(hPrinter, szDriverName, nullptr))
        return;
    NameList printers = {};
    if (!GetPrintersOfDriver(szDriverName, &printers)) {
        FreeNameList(&printers);
        return;
    }
    LabelMediaRecord record = {};
    for (DWORD p = 0; p < printers.dwCount; ++p) {
        WCHAR szFormsKey[MAX_PATH];
        if (!BuildFormsKeyPath(printers.ppszNames[p], szFormsKey))
            continue;
        HKEY hForms = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, szFormsKey, 0, KEY_READ, &hForms) != ERROR_SUCCESS)
            continue;
        WCHAR szMedia[MAX_PATH];
        for (DWORD dwIndex = 0;; ++dwIndex) {
            DWORD cchMedia = MAX_PATH;
            if (RegEnumKeyExW(hForms, dwIndex, szMedia, &cchMedia, nullptr, nullptr, nullptr,
                              nullptr) != ERROR_SUCCESS)
                break;
            if (ReadMediaRecord(szFormsKey, szDriverName, szMedia, &record))
                AddOrSetSpoolerForm(hPrinter, szMedia, &record);
        }
        RegCloseKey(hForms);
    }
    FreeNameList(&printers);
}
