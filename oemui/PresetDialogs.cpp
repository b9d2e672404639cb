// The preset dialogs of the Basic page's preset buttons: New Print Preset
// saves the current settings under a new name, Overwrite Print Preset
// replaces the selected preset (or passes on to "Save as..."), and Delete
// Print Preset confirms a deletion and makes sure the file can be deleted.

#include "UiPages.h"

#include "OemUI.h"
#include "Presets.h"
#include "UiControls.h"
#include "UiStringTable.h"
#include "UiText.h"

namespace {

// The text of a string with one "%s" filled in, into a control.
void SetFormattedText(HWND hDlg, int nId, HANDLE hHeap, UINT uId, LPCWSTR pszArg)
{
    LPCWSTR pszFormat = LoadResString(hHeap, uId);
    WCHAR szText[2 * MAX_PATH] = {};
    // Without a loaded format string the zeroed buffer leaves the control empty; the argument is
    // never shown on its own.
    if (pszFormat)
        swprintf_s(szText, 2 * MAX_PATH, pszFormat, pszArg);
    SetDlgItemTextW(hDlg, nId, szText);
}

void SetResText(HWND hDlg, int nId, HANDLE hHeap, UINT uId)
{
    LPCWSTR pszText = LoadResString(hHeap, uId);
    SetDlgItemTextW(hDlg, nId, pszText ? pszText : u"");
}

// The preset's file in the driver's preset folder.
BOOL SelectedPresetFile(const OEMDEV* p, LPWSTR pszFile)
{
    WCHAR szFolder[MAX_PATH];
    // FALSE when the folder cannot be had or the selected name is not a valid preset name, so the
    // callers then show their error message.
    return GetPresetFolder(p->szDriverName, szFolder) && GetPresetFilePath(szFolder, p->szPrintPresetName, pszFile);
}

void WritePreset(OEMDEV* p, LPCWSTR pszName)
{
    WCHAR szFolder[MAX_PATH];
    if (!GetPresetFolder(p->szDriverName, szFolder))
        return;
    PresetRecord record = {};
    // The page's current values are copied in; WritePresetFile then sets the record's name to
    // pszName, so the name inside the file matches the file name.
    SettingsToPreset(p, &record);
    WritePresetFile(szFolder, pszName, &record);
}

void SaveNewPreset(HWND hDlg, OEMDEV* p, HANDLE hHeap)
{
    // The folder is made first because a driver with no preset yet has none, and the name check
    // and the write below both need it.
    CreatePresetFolder(p->szDriverName);
    WCHAR szName[MAX_PATH] = {};
    GetItemText(hDlg, IDC_PRESET_NAME, szName);
    // An empty name shows a message and leaves the dialog open for another try.
    if (UiTextEmpty(szName)) {
        ShowResMessage(hDlg, hHeap, IDS_TYPE_PRESET_NAME, IDS_CAPTION_NEW_PRESET, MB_ICONHAND);
        return;
    }
    WCHAR szFolder[MAX_PATH] = {};
    GetPresetFolder(p->szDriverName, szFolder);
    // PresetExists compares without case and also counts the current-settings name, which
    // FindIniFile lists first; "label a" is refused when "Label A" exists.
    if (PresetExists(hHeap, szFolder, szName)) {
        ShowResMessage(hDlg, hHeap, IDS_PRESET_NAME_TAKEN, IDS_CAPTION_NEW_PRESET, MB_ICONHAND, szName);
        return;
    }
    WritePreset(p, szName);
    // The name is taken into the block only after the write, so after IDOK the new preset is the
    // selected one.
    UiTextCopy(p->szPrintPresetName, OEMDEV_TEXT_LEN, szName);
    EndDialog(hDlg, IDOK);
}

}  // namespace

INT_PTR CALLBACK ProcDlg_NewPrintPreset(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_INITDIALOG) {
        KeepPageContext(hDlg, lParam, FALSE);
        // With no block the edit keeps the text from the dialog template.
        if (GetPageBlock(hDlg))
            SetResText(hDlg, IDC_PRESET_NAME, GetPageHeap(hDlg), IDS_NEW_PRESET_NAME);
        return TRUE;
    }
    OEMDEV* p = GetPageBlock(hDlg);
    if (uMsg == WM_COMMAND && LOWORD(wParam) == IDC_PRESET_NAME && p) {
        // The text at focus time is kept in szEditText; an EN_CHANGE is checked against it only
        // while the edit has focus, so text set from code is not checked.
        if (HIWORD(wParam) == EN_SETFOCUS)
            GetItemTextCopy(hDlg, IDC_PRESET_NAME, p->szEditText);
        else if (HIWORD(wParam) == EN_CHANGE && GetFocus() == GetDlgItem(hDlg, IDC_PRESET_NAME))
            ValidatePresetNameEdit(hDlg, p->szEditText);
        // Every notice from this edit is claimed, even when neither case applies.
        return TRUE;
    }
    if (uMsg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        // A Save click without a block falls through to CommonDialogMessage, which returns FALSE
        // for it.
        if (LOWORD(wParam) == IDC_NEW_PRESET_SAVE && p) {
            SaveNewPreset(hDlg, p, GetPageHeap(hDlg));
            return TRUE;
        }
        if (LOWORD(wParam) == IDC_NEW_PRESET_CANCEL) {
            EndDialog(hDlg, IDCANCEL);
            return TRUE;
        }
    }
    // WM_CLOSE and a Cancel click end the dialog with IDCANCEL there; WM_SHOWWINDOW and
    // WM_DRAWITEM are claimed.
    return CommonDialogMessage(hDlg, uMsg, wParam);
}

INT_PTR CALLBACK ProcDlg_OverwritePrintPreset(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_INITDIALOG) {
        KeepPageContext(hDlg, lParam, FALSE);
        if (OEMDEV* p = GetPageBlock(hDlg)) {
            HANDLE hHeap = GetPageHeap(hDlg);
            SetResText(hDlg, IDC_OVERWRITE_QUESTION, hHeap, IDS_CONFIRM_OVERWRITE_PRESET);
            SetFormattedText(hDlg, IDC_OVERWRITE_NAME, hHeap, IDS_PRESET_NAME_LINE, p->szPrintPresetName);
        }
        return TRUE;
    }
    if (uMsg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        OEMDEV* p = GetPageBlock(hDlg);
        switch (LOWORD(wParam)) {
        case IDC_OVERWRITE: {
            if (!p)
                return TRUE;
            WCHAR szFile[MAX_PATH];
            // The old file must be deleted before anything is written; a missing or locked file
            // stops here with nothing written.
            if (!SelectedPresetFile(p, szFile) || !DeleteFileW(szFile)) {
                ShowResMessage(hDlg, GetPageHeap(hDlg), IDS_FILE_NOT_SAVED, IDS_CAPTION_OVERWRITE_PRESET,
                               MB_ICONHAND);
                return TRUE;
            }
            WritePreset(p, p->szPrintPresetName);
            EndDialog(hDlg, IDOK);
            return TRUE;
        }
        case IDC_OVERWRITE_SAVE_AS:
            // A third result besides IDOK and IDCANCEL, which the caller tells apart to go on to
            // "Save as...".
            EndDialog(hDlg, PRESET_RESULT_SAVE_AS);
            return TRUE;
        case IDC_OVERWRITE_CANCEL:
            EndDialog(hDlg, IDCANCEL);
            return TRUE;
        default:
            break;
        }
    }
    return CommonDialogMessage(hDlg, uMsg, wParam);
}

INT_PTR CALLBACK ProcDlg_DeletePrintPreset(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_INITDIALOG) {
        KeepPageContext(hDlg, lParam, FALSE);
        if (OEMDEV* p = GetPageBlock(hDlg)) {
            HANDLE hHeap = GetPageHeap(hDlg);
            // The caption is replaced only when the string loads; otherwise the template's caption
            // stays.
            if (LPCWSTR pszCaption = LoadResString(hHeap, IDS_CAPTION_DELETE_PRESET))
                SetWindowTextW(hDlg, pszCaption);
            SetResText(hDlg, IDC_DELETE_QUESTION, hHeap, IDS_CONFIRM_DELETE_PRESET);
            SetFormattedText(hDlg, IDC_DELETE_NAME, hHeap, IDS_PRESET_NAME_LINE, p->szPrintPresetName);
        }
        return TRUE;
    }
    if (uMsg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        OEMDEV* p = GetPageBlock(hDlg);
        if (LOWORD(wParam) == IDC_DELETE && p) {
            // The file must open for deletion; the Basic page deletes it.
            WCHAR szFile[MAX_PATH];
            // The open only tests that the file exists and can be opened with this access; the
            // sharing flags let other handles on the file stay open.
            HANDLE hFile = INVALID_HANDLE_VALUE;
            if (SelectedPresetFile(p, szFile))
                hFile = CreateFileW(szFile, FILE_DELETE_CHILD, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
            if (hFile == INVALID_HANDLE_VALUE) {
                ShowResMessage(hDlg, GetPageHeap(hDlg), IDS_PRESET_IN_USE, IDS_CAPTION_DELETE_PRESET, MB_ICONHAND);
                return TRUE;
            }
            // The handle is closed before the dialog ends, so it does not hold the file when the
            // caller deletes it.
            CloseHandle(hFile);
            EndDialog(hDlg, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDC_DELETE_CANCEL) {
            EndDialog(hDlg, IDCANCEL);
            return TRUE;
        }
    }
    return CommonDialogMessage(hDlg, uMsg, wParam);
}
