// Printer events: when a printer of the driver is initialised or a
// connection to one is added, the driver is registered for the label
// software and the default records of the built-in media are written into
// that printer's part of the media store.

#include "OemUI.h"

#include "MediaStore.h"
#include "ModelTables.h"
#include "UiText.h"

namespace {

const WCHAR kQuillmarkDriverKey[] = u"SOFTWARE\\Quenwick Systems\\Quill-mark\\Driver\\3.0";
const WCHAR kQuillmarkDriverKeyWow[] = u"SOFTWARE\\Wow6432Node\\Quenwick Systems\\Quill-mark\\Driver\\3.0";
const WCHAR kQuillmarkSetupKey[] = u"SOFTWARE\\Quenwick Systems\\Quill-mark\\Driver\\Setup";
const WCHAR kQuillmarkSetupKeyWow[] = u"SOFTWARE\\Wow6432Node\\Quenwick Systems\\Quill-mark\\Driver\\Setup";
const DWORD kMiniDriver = 4;

// Writes a built-in medium's default record under the printer's Forms key:
// die-cut, the printer's own method, sensor setting 1, gap and mark heights
// of 3 mm, the given width, length and side margins (tenths of a mm).
void WriteDefaultMedium(LPCWSTR pszFormsKeyPath, LPCWSTR pszMediaName, DWORD dwWidth, DWORD dwLength,
                        DWORD dwSideMargin)
{
    if (UiTextEmpty(pszFormsKeyPath) || UiTextEmpty(pszMediaName))
        return;
    LabelMediaRecord record = {};
    if (!UiTextCopy(record.szMediaName, LABEL_MEDIA_NAME_LEN, pszMediaName))
        return;
    record.byMediaType = LABEL_MEDIA_TYPE_DIE_CUT;
    record.byMediaMethod = LABEL_MEDIA_METHOD_CURRENT_PRINTER;
    record.fMediaWidth = static_cast<FLOAT>(dwWidth) / 10.0f;
    record.fMediaLength = static_cast<FLOAT>(dwLength) / 10.0f;
    record.fMarginRight = static_cast<FLOAT>(dwSideMargin) / 10.0f;
    record.fMarginLeft = record.fMarginRight;
    record.dwMediaSensorSetting = 1;
    record.fGapHeight = 3.0f;
    record.fMarkHeight = 3.0f;
    WriteMediaToRegistry(pszFormsKeyPath, &record);
}

void RegisterModel(LPCWSTR pszBaseKey, LPCWSTR pszDriverName, LPCWSTR pszLibrary, LPCWSTR pszModelId)
{
    WCHAR szKey[MAX_PATH];
    if (!UiJoinPath(szKey, MAX_PATH, pszBaseKey, pszDriverName))
        return;
    HKEY hKey = GetRegHandle(szKey);
    if (!hKey)
        return;
    SetRegString(hKey, u"Info Dll", pszLibrary);
    SetRegString(hKey, u"ModelID", pszModelId);
    SetRegDword(hKey, u"MiniDriver", kMiniDriver);
    RegCloseKey(hKey);
}

void RegisterLastInstalled(LPCWSTR pszSetupKey, LPCWSTR pszDriverName)
{
    HKEY hKey = GetRegHandle(pszSetupKey);
    if (!hKey)
        return;
    SetRegString(hKey, u"LastInstalledPrinter", pszDriverName);
    RegCloseKey(hKey);
}

}  // namespace

HKEY GetRegHandle(LPCWSTR pszKeyPath)
{
    if (UiTextEmpty(pszKeyPath))
        return nullptr;
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, pszKeyPath, 0, KEY_WRITE, &hKey) == ERROR_SUCCESS && hKey)
        return hKey;
    hKey = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, pszKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                        &hKey, nullptr) == ERROR_SUCCESS &&
        hKey)
        return hKey;
    return nullptr;
}

BOOL SetRegString(HKEY hKey, LPCWSTR pszValueName, LPCWSTR pszText)
{
    if (!hKey || UiTextEmpty(pszValueName) || UiTextEmpty(pszText))
        return FALSE;
    const DWORD cbData = static_cast<DWORD>(UiTextLength(pszText) * sizeof(WCHAR) + sizeof(WCHAR));
    return RegSetValueExW(hKey, pszValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(pszText), cbData) ==
           ERROR_SUCCESS;
}

BOOL SetRegDword(HKEY hKey, LPCWSTR pszValueName, DWORD dwValue)
{
    if (!hKey || UiTextEmpty(pszValueName))
        return FALSE;
    return RegSetValueExW(hKey, pszValueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue),
                          sizeof(dwValue)) == ERROR_SUCCESS;
}

void WriteDefaultMediaValues(LPCWSTR pszFormsKeyPath, LPCWSTR pszMediaName, DWORD dwWidth, DWORD dwLength)
{
    WriteDefaultMedium(pszFormsKeyPath, pszMediaName, dwWidth, dwLength, 0);
}

void WriteMvDefaultMedia(LPCWSTR pszFormsKeyPath)
{
    WriteDefaultMedium(pszFormsKeyPath, u"2X4", 508, 1016, 14);
}

void SetRegist_Quillmark(LPCWSTR pszDriverName)
{
    if (UiTextEmpty(pszDriverName))
        return;
    WCHAR szModelId[MAX_PATH];
    WCHAR szLibrary32[MAX_PATH];
    WCHAR szLibrary64[MAX_PATH];
    GetModelIdAndLibraries(pszDriverName, szModelId, szLibrary32, szLibrary64);

    RegisterModel(kQuillmarkDriverKey, pszDriverName, szLibrary64, szModelId);
    RegisterModel(kQuillmarkDriverKeyWow, pszDriverName, szLibrary32, szModelId);
    RegisterLastInstalled(kQuillmarkSetupKey, pszDriverName);
    RegisterLastInstalled(kQuillmarkSetupKeyWow, pszDriverName);
}

void SetRegist_DefaultForms(LPCWSTR pszDriverName, LPCWSTR pszPrinterName)
{
    if (UiTextEmpty(pszPrinterName) || UiTextEmpty(pszDriverName))
        return;
    // A connection named by a server path ("\\server\printer") has no key of
    // its own under the local printers; its separators would make another path.
    for (const WCHAR* p = pszPrinterName; *p; ++p) {
        if (*p == u'\\')
            return;
    }
    WCHAR szFormsKey[MAX_PATH];
    if (!BuildFormsKeyPath(pszPrinterName, szFormsKey))
        return;
    if (IsMvModel(pszDriverName)) {
        WriteMvDefaultMedia(szFormsKey);
        return;
    }
    WriteDefaultMediaValues(szFormsKey, u"2X4", 508, 1016);
    WriteDefaultMediaValues(szFormsKey, u"4X4", 1016, 1016);
    WriteDefaultMediaValues(szFormsKey, u"4X6", 1016, 1524);
}

STDMETHODIMP IOemUI::PrinterEvent(PWSTR pPrinterName, INT iDriverEvent, DWORD, LPARAM)
{
    if (iDriverEvent != PRINTER_EVENT_ADD_CONNECTION && iDriverEvent != PRINTER_EVENT_INITIALIZE)
        return E_NOTIMPL;
    WCHAR szPrinterName[MAX_PATH] = {};
    WCHAR szDriverName[MAX_PATH] = {};
    GetPrinterInfo(pPrinterName, szPrinterName, szDriverName);
    SetRegist_Quillmark(szDriverName);
    SetRegist_DefaultForms(szDriverName, szPrinterName);
    // The host's own handling of the event stays in force.
    return E_NOTIMPL;
}
