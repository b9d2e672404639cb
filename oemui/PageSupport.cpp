// What the pages and dialogs share: their context, messages from the string
// table, the unit label, media names, and the start of the media manager.

#include "UiPages.h"

#include "MediaStore.h"
#include "ModelTables.h"
#include "OemUI.h"
#include "UiControls.h"
#include "UiStringTable.h"
#include "UiText.h"

namespace {

// Longest text of a message box built from a string and one argument.
const size_t kMessageLen = 2048;
// Longest command line handed to the media manager.
const size_t kCommandLineLen = 4 * MAX_PATH;

const WCHAR kMediaManagerFolder[] = u"\\3\\";
const WCHAR kMediaManagerProgram[] = u"KWMD37Act.exe";

// "<printer-driver directory>\3\KWMD37Act.exe"; FALSE when the directory
// cannot be had or the path does not fit.
BOOL GetMediaManagerPath(LPWSTR pszPath)
{
    WCHAR szDirectory[MAX_PATH] = {};
    DWORD cbNeeded = 0;
    if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(szDirectory), sizeof(szDirectory),
                                    &cbNeeded))
        return FALSE;
    szDirectory[MAX_PATH - 1] = 0;
    return swprintf_s(pszPath, MAX_PATH, u"%s%s%s", szDirectory, kMediaManagerFolder, kMediaManagerProgram) > 0;
}

// A name goes between double quotes on the command line, so it must not
// hold one: it would end the name early and the rest would be read as
// other arguments.
bool QuotableName(LPCWSTR pszName)
{
    return pszName && !wcschr(pszName, u'"');
}

BOOL RunMediaManager(LPCWSTR pszParameters, DWORD* pdwExitCode = nullptr)
{
    WCHAR szProgram[MAX_PATH];
    if (!GetMediaManagerPath(szProgram))
        return FALSE;
    return RunElevated(szProgram, pszParameters, pdwExitCode);
}

}  // namespace

PageContext* KeepPageContext(HWND hDlg, LPARAM lParam, BOOL bPage)
{
    PageContext* pContext = nullptr;
    if (bPage) {
        const PROPSHEETPAGEW* pPage = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
        pContext = pPage ? reinterpret_cast<PageContext*>(pPage->lParam) : nullptr;
    } else {
        pContext = reinterpret_cast<PageContext*>(lParam);
    }
    SetWindowLongPtrW(hDlg, DWLP_USER, reinterpret_cast<LONG_PTR>(pContext));
    return pContext;
}

PageContext* GetPageContext(HWND hDlg)
{
    return hDlg ? reinterpret_cast<PageContext*>(GetWindowLongPtrW(hDlg, DWLP_USER)) : nullptr;
}

OEMDEV* GetPageBlock(HWND hDlg)
{
    PageContext* pContext = GetPageContext(hDlg);
    return pContext && pContext->pOEMUIPSParam ? static_cast<OEMDEV*>(pContext->pOEMUIPSParam->pOEMDM) : nullptr;
}

HANDLE GetPageHeap(HWND hDlg)
{
    PageContext* pContext = GetPageContext(hDlg);
    return pContext && pContext->pOEMUIPSParam ? pContext->pOEMUIPSParam->hOEMHeap : nullptr;
}

LPCWSTR GetPagePrinterName(HWND hDlg)
{
    PageContext* pContext = GetPageContext(hDlg);
    return pContext && pContext->pOEMUIPSParam ? pContext->pOEMUIPSParam->pPrinterName : nullptr;
}

void NotifySheetChanged(HWND hPage)
{
    if (HWND hSheet = GetParent(hPage))
        SendMessageW(hSheet, PSM_CHANGED, reinterpret_cast<WPARAM>(hPage), 0);
}

INT_PTR CommonDialogMessage(HWND hDlg, UINT uMsg, WPARAM wParam)
{
    switch (uMsg) {
    case WM_CLOSE:
        EndDialog(hDlg, IDCANCEL);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) != IDCANCEL || HIWORD(wParam) != BN_CLICKED)
            return FALSE;
        EndDialog(hDlg, IDCANCEL);
        return TRUE;
    case WM_SHOWWINDOW:
    case WM_DRAWITEM:
        return TRUE;
    default:
        return FALSE;
    }
}

int ShowResMessage(HWND hOwner, HANDLE hHeap, UINT uTextId, UINT uCaptionId, UINT uStyle, LPCWSTR pszArg)
{
    LPCWSTR pszText = LoadResString(hHeap, uTextId);
    LPCWSTR pszCaption = LoadResString(hHeap, uCaptionId);
    WCHAR szMessage[kMessageLen] = {};
    if (pszText && pszArg)
        swprintf_s(szMessage, kMessageLen, pszText, pszArg);
    else
        UiTextCopy(szMessage, kMessageLen, pszText);
    return MessageBoxW(hOwner, szMessage, pszCaption ? pszCaption : u"", uStyle);
}

void SetUnitLabel(HWND hDlg, int nId, HANDLE hHeap, BYTE byUnit)
{
    LPCWSTR pszUnit = LoadResString(hHeap, byUnit == 1 ? IDS_UNIT_INCH : IDS_UNIT_MM);
    SetDlgItemTextW(hDlg, nId, pszUnit ? pszUnit : u"");
}

void CutToMediaName(LPWSTR pszText)
{
    if (!pszText || !IsBuiltInMediaDisplayName(pszText))
        return;
    // The list text is the name, a blank and the size in brackets.
    if (WCHAR* pOpen = wcsrchr(pszText, u'(')) {
        if (pOpen > pszText && pOpen[-1] == u' ')
            pOpen[-1] = 0;
    }
}

void ReadCurrentMedium(OEMDEV* pOemDev)
{
    if (!pOemDev)
        return;
    WCHAR szKey[MAX_PATH] = {};
    FindMediaFormsKey(pOemDev->szDriverName, pOemDev->Media.szMediaName, szKey);
    WCHAR szName[MAX_PATH];
    UiTextCopy(szName, MAX_PATH, pOemDev->Media.szMediaName);
    ReadMediaRecord(szKey, pOemDev->szDriverName, szName, &pOemDev->Media, MEDIA_UNIT_MM);
}

BOOL StartMediaManagerForMedia(LPCWSTR pszDriverName, LPCWSTR pszPrinterName, BYTE byPostPrintAction, BYTE byUnit)
{
    if (!QuotableName(pszDriverName) || !QuotableName(pszPrinterName))
        return FALSE;
    WCHAR szParameters[kCommandLineLen];
    if (swprintf_s(szParameters, kCommandLineLen, u" %d \"%s\" \"%s\" %d /%s", 0, pszDriverName, pszPrinterName,
                   static_cast<int>(byPostPrintAction), byUnit == 1 ? u"i" : u"m") < 0)
        return FALSE;
    return RunMediaManager(szParameters);
}

BOOL StartMediaManagerForImport(LPCWSTR pszFile, LPCWSTR pszDriverName, LPCWSTR pszPrinterName, DWORD* pdwExitCode)
{
    if (!QuotableName(pszFile) || !QuotableName(pszDriverName) || !QuotableName(pszPrinterName))
        return FALSE;
    WCHAR szParameters[kCommandLineLen];
    if (swprintf_s(szParameters, kCommandLineLen, u" %d \"%s\" \"%s\" \"%s\"", 1, pszFile, pszDriverName,
                   pszPrinterName) < 0)
        return FALSE;
    return RunMediaManager(szParameters, pdwExitCode);
}
