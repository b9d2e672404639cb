// The Other page: graphic format, unit, printer-code recording and its
// folder, the export and import of all settings (the import starts the media
// manager for the media), and the License dialog.

#include <objbase.h>
#include <commdlg.h>
#include <shlobj.h>
#include <shlwapi.h>

#include "UiPages.h"

#include "MediaManagerExit.h"
#include "ModelTables.h"
#include "OemUI.h"
#include "Presets.h"
#include "UiControls.h"
#include "UiMedia.h"
#include "UiStringTable.h"
#include "UiText.h"

// Holds the edit control's own window procedure, saved when ProcDlg_License subclasses the licence
// text. LicenseEditProc calls it for every message, and the single global serves one open licence
// dialog at a time.
WNDPROC g_pfnLicenseEditProc = nullptr;

namespace {

// A radio's position in this array is the stored byUnit value, matching the header's
// RADIOGROUP_INDEX_UNIT_MM (0) and RADIOGROUP_INDEX_UNIT_INCH (1).
const int kUnitIds[2] = {IDC_UNIT_MM, IDC_UNIT_INCH};
// Size of a filter buffer in characters. LoadFilter copies at most one fewer than this, so the
// last character stays zero.
const size_t kFilterLen = MAX_PATH;

// The licence of the barcode reading component of crop print.
const WCHAR kLicenseText[] =
    u"Barcode reading engine of the crop-print feature\r\n"
    u"\r\n"
    u"MIT License\r\n"
    u"\r\n"
    u"Copyright (c) Quenwick Systems\r\n"
    u"\r\n"
    u"Permission is hereby granted, free of charge, to any person obtaining a copy of this software and "
    u"associated documentation files (the \"Software\"), to deal in the Software without restriction, including "
    u"without limitation the rights to use, copy, modify, merge, publish, distribute, sublicense, and/or sell "
    u"copies of the Software, and to permit persons to whom the Software is furnished to do so, subject to the "
    u"following conditions:\r\n"
    u"\r\n"
    u"The above copyright notice and this permission notice shall be included in all copies or substantial "
    u"portions of the Software.\r\n"
    u"\r\n"
    u"THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING BUT NOT "
    u"LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO "
    u"EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER IN "
    u"AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE "
    u"OR OTHER DEALINGS IN THE SOFTWARE.\r\n";

// The default index handed to the combo helpers: 0 for MV models, 2 for all others.
int DefaultGraphicFormat(LPCWSTR pszDriverName)
{
    return IsMvModel(pszDriverName) ? 0 : 2;
}

// Each destination must be a settings-block text field, because the copy is bounded by
// OEMDEV_TEXT_LEN characters.
void CopyText(LPWSTR pszDest, LPCWSTR pszSrc)
{
    UiTextCopy(pszDest, OEMDEV_TEXT_LEN, pszSrc);
}

// The folder part of a file path, without its final separator (a drive's
// root keeps it, so that it still names the root).
void FolderOfFile(LPCWSTR pszFile, LPWSTR pszFolder)
{
    WCHAR szPath[MAX_PATH];
    UiTextCopy(szPath, MAX_PATH, pszFile);
    // A path without a backslash has no folder part and yields an empty string.
    WCHAR* pSlash = wcsrchr(szPath, u'\\');
    if (!pSlash) {
        pszFolder[0] = 0;
        return;
    }
    // Only a backslash directly after a drive letter is kept: C:\a.dat gives C:\, while
    // C:\dir\a.dat gives C:\dir.
    const bool bRoot = pSlash == szPath + 2 && szPath[1] == u':';
    pSlash[bRoot ? 1 : 0] = 0;
    UiTextCopy(pszFolder, OEMDEV_TEXT_LEN, szPath);
}

// The file type list of the settings file dialogs: string 93 with every "|"
// turned into a terminator.
void LoadFilter(HANDLE hHeap, LPWSTR pszFilter)
{
    // Zero-filling the whole buffer first leaves the double terminator that a filter needs after
    // its last entry.
    for (size_t i = 0; i < kFilterLen; ++i)
        pszFilter[i] = 0;
    LPCWSTR pszText = LoadResString(hHeap, IDS_SETTINGS_FILE_FILTER);
    UiTextCopy(pszFilter, kFilterLen - 1, pszText);
    // The loop stops at the text's own terminator and not at the zeros it writes, because each
    // test reads the next character. Example: A|*.x| becomes A, then *.x, then an empty string.
    for (size_t i = 0; i < kFilterLen && pszFilter[i]; ++i)
        if (pszFilter[i] == u'|')
            pszFilter[i] = 0;
}

// The file dialog of a settings file: its file types, the first of them
// chosen, a 260-character name and the start folder.
void InitFileDialog(OPENFILENAMEW* pOfn, HWND hDlg, HANDLE hHeap, LPWSTR pszFilter, LPWSTR pszFile, LPCWSTR pszFolder)
{
    LoadFilter(hHeap, pszFilter);
    *pOfn = {};
    // The structure was zeroed just above, which clears Flags and the default extension; each
    // caller sets those afterwards.
    pOfn->lStructSize = sizeof(*pOfn);
    pOfn->hwndOwner = hDlg;
    pOfn->lpstrFilter = pszFilter;
    // Index 1 selects the first pair of description and pattern.
    pOfn->nFilterIndex = 1;
    pOfn->lpstrFile = pszFile;
    pOfn->nMaxFile = MAX_PATH;
    pOfn->lpstrInitialDir = pszFolder;
}

BOOL isFileReadable(LPCWSTR pszPath)
{
    // The file is opened for reading with every share mode, so a file held open elsewhere still
    // counts as readable, and backup semantics let a folder open too. The handle is closed at
    // once, since only whether it opens is tested.
    HANDLE h = CreateFileW(pszPath, FILE_GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return FALSE;
    CloseHandle(h);
    return TRUE;
}

void ReadListAndChecks(HWND hDlg, OEMDEV* p)
{
    // Runs when the page is left and at apply, reading back the list and both check boxes. The
    // unit and the folder are kept current by OnCommand instead.
    p->byGraphicFormat =
        static_cast<BYTE>(GetComboSel(hDlg, IDC_GRAPHIC_FORMAT_LIST, DefaultGraphicFormat(p->szDriverName)));
    p->byRecordPrinterCode = static_cast<BYTE>(GetCheck(hDlg, IDC_RECORD_PRINTER_CODE));
    p->byOverwriteFilesWithSameName = static_cast<BYTE>(GetCheck(hDlg, IDC_OVERWRITE_FILES));
}

void OnInitDialog(HWND hDlg, LPARAM lParam)
{
    KeepPageContext(hDlg, lParam, TRUE);
    OEMDEV* p = GetPageBlock(hDlg);
    HANDLE hHeap = GetPageHeap(hDlg);
    if (!p)
        return;
    // Empty names and folders get defaults before the controls are filled; the preset name comes
    // from CurrentSettingsName.
    if (UiTextEmpty(p->szPrintPresetName))
        CopyText(p->szPrintPresetName, CurrentSettingsName(hHeap));
    if (UiTextEmpty(p->szDefaultDirectory))
        GetDocumentsFolder(p->szDefaultDirectory);
    // Saved folders that no longer exist are cleared first, so the lines below replace them with
    // the default folder.
    for (WCHAR* pszFolder : {p->szLogDirectory, p->szExportDirectory, p->szImportDirectory})
        if (!isDirectoryExist(pszFolder))
            pszFolder[0] = 0;
    if (UiTextEmpty(p->szLogDirectory))
        CopyText(p->szLogDirectory, p->szDefaultDirectory);
    // The pending folder text starts equal to the log folder, and the check at apply reads it.
    CopyText(p->szDirectoryText, p->szLogDirectory);
    if (UiTextEmpty(p->szExportDirectory))
        CopyText(p->szExportDirectory, p->szDefaultDirectory);
    if (UiTextEmpty(p->szImportDirectory))
        CopyText(p->szImportDirectory, p->szDefaultDirectory);
    InitOtherPage(hDlg, hHeap, p);
}

void Browse(HWND hDlg, OEMDEV* p)
{
    // The newer folder dialog with an edit box is requested only when COM initialised; otherwise
    // the plain style is used.
    const HRESULT hrCom = CoInitialize(nullptr);
    WCHAR szDisplayName[MAX_PATH] = {};
    BROWSEINFOW info = {};
    info.hwndOwner = hDlg;
    info.pszDisplayName = szDisplayName;
    info.lpszTitle = u"";
    info.ulFlags = SUCCEEDED(hrCom) ? (BIF_NEWDIALOGSTYLE | BIF_EDITBOX | BIF_RETURNFSANCESTORS) : BIF_RETURNFSANCESTORS;
    info.lpfn = BrowseFolderCallback;
    // BrowseFolderCallback selects the current log folder when the dialog opens.
    info.lParam = reinterpret_cast<LPARAM>(p->szLogDirectory);
    if (PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&info)) {
        WCHAR szPath[MAX_PATH] = {};
        // Cancelling, or choosing an item with no file-system path, changes nothing.
        if (SHGetPathFromIDListW(pidl, szPath)) {
            SetDlgItemTextW(hDlg, IDC_LOG_DIRECTORY, szPath);
            CopyText(p->szLogDirectory, szPath);
            CopyText(p->szDirectoryText, p->szLogDirectory);
            NotifySheetChanged(hDlg);
        }
        CoTaskMemFree(pidl);
    }
    CoUninitialize();
}

void Export(HWND hDlg, OEMDEV* p, HANDLE hHeap)
{
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    WCHAR szFile[MAX_PATH] = {};
    // The suggested name is the driver name, an underscore, then fourteen digits of local year,
    // month, day, hour, minute and second. The dialog adds .dat when the user types no extension.
    swprintf_s(szFile, MAX_PATH, u"%s_%04d%02d%02d%02d%02d%02d", p->szDriverName, now.wYear, now.wMonth, now.wDay,
               now.wHour, now.wMinute, now.wSecond);
    WCHAR szFilter[kFilterLen];
    OPENFILENAMEW ofn;
    InitFileDialog(&ofn, hDlg, hHeap, szFilter, szFile, p->szExportDirectory);
    ofn.lpstrDefExt = u"dat";
    // An export makes a new file: it need not exist beforehand.
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
    if (!GetSaveFileNameW(&ofn))
        return;
    // The chosen file is tested for writing before the export, so a denied location gets its own
    // message.
    if (!isFileWriteable(szFile)) {
        ShowResMessage(hDlg, hHeap, IDS_ACCESS_DENIED, IDS_CAPTION_EXPORT, MB_ICONHAND);
        return;
    }
    if (!ExportSettings(szFile, hHeap, p)) {
        ShowResMessage(hDlg, hHeap, IDS_EXPORT_FAILED, IDS_CAPTION_EXPORT, MB_ICONHAND);
        return;
    }
    ShowResMessage(hDlg, hHeap, IDS_SETTINGS_EXPORTED, IDS_CAPTION_EXPORT, MB_ICONASTERISK);
    // Only a successful export moves the remembered export folder to the one just used.
    FolderOfFile(szFile, p->szExportDirectory);
    NotifySheetChanged(hDlg);
}

void Import(HWND hDlg, OEMDEV* p, HANDLE hHeap)
{
    WCHAR szFile[MAX_PATH] = {};
    WCHAR szFilter[kFilterLen];
    OPENFILENAMEW ofn;
    InitFileDialog(&ofn, hDlg, hHeap, szFilter, szFile, p->szImportDirectory);
    ofn.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    if (!GetOpenFileNameW(&ofn))
        return;
    if (!isFileReadable(szFile)) {
        ShowResMessage(hDlg, hHeap, IDS_ACCESS_DENIED, IDS_CAPTION_IMPORT, MB_ICONHAND);
        return;
    }
    // The media manager imports the media sections in its own process; the
    // rest is imported only when it did (a damaged file, or a media manager
    // that could not run, imports nothing).
    DWORD dwMediaManagerExit = MEDIA_MANAGER_EXIT_DONE;
    // A media manager that could not be started shows the not-saved message; otherwise its exit
    // code is checked next.
    if (!StartMediaManagerForImport(szFile, p->szDriverName, GetPagePrinterName(hDlg), &dwMediaManagerExit)) {
        ShowResMessage(hDlg, hHeap, IDS_FILE_NOT_SAVED, IDS_CAPTION_IMPORT, MB_ICONHAND);
        return;
    }
    if (dwMediaManagerExit != MEDIA_MANAGER_EXIT_DONE || !ImportSettings(szFile, hHeap, p)) {
        ShowResMessage(hDlg, hHeap, IDS_IMPORT_FAILED, IDS_CAPTION_IMPORT, MB_ICONHAND);
        return;
    }
    // The form and copies the Basic page left for the host are those of the
    // settings before the import; every page shows the imported ones.
    p->szPendingFormName[0] = 0;
    p->dwPendingCopies = 0;
    InitOtherPage(hDlg, hHeap, p);
    // The other pages are asked to reload from the imported block; this page was already refreshed
    // just above.
    if (HWND hSheet = GetParent(hDlg))
        SendMessageW(hSheet, PSM_QUERYSIBLINGS, UI_QUERY_SETTINGS_IMPORTED, 0);
    NotifySheetChanged(hDlg);
    ShowResMessage(hDlg, hHeap, IDS_SETTINGS_IMPORTED, IDS_CAPTION_IMPORT, MB_ICONASTERISK);
    // Only a successful import remembers its folder for the next import.
    FolderOfFile(szFile, p->szImportDirectory);
    // The pending folder text is set to the block's log folder as it stands after the import.
    CopyText(p->szDirectoryText, p->szLogDirectory);
    NotifySheetChanged(hDlg);
}

// The recording folder at apply: the first failed check is reported and the
// folder falls back to the Documents folder.
void CheckLogDirectory(HWND hDlg, OEMDEV* p, HANDLE hHeap)
{
    UINT uMessage = 0;
    // An empty text, a path that is not a folder, or a missing folder all give the invalid-folder
    // message. An existing folder that cannot be written gives access denied.
    if (UiTextEmpty(p->szDirectoryText) || !PathIsDirectoryW(p->szDirectoryText) ||
        !isDirectoryExist(p->szDirectoryText))
        uMessage = IDS_INVALID_FOLDER;
    else if (!isFileWriteable(p->szDirectoryText))
        uMessage = IDS_ACCESS_DENIED;
    if (uMessage == 0)
        return;
    ShowResMessage(hDlg, hHeap, uMessage, IDS_CAPTION_DIRECTORY, MB_ICONHAND);
    // Both the log folder and the pending text fall back to the default folder, and the edit shows
    // it.
    CopyText(p->szLogDirectory, p->szDefaultDirectory);
    CopyText(p->szDirectoryText, p->szLogDirectory);
    SetDlgItemTextW(hDlg, IDC_LOG_DIRECTORY, p->szLogDirectory);
}

void OnCommand(HWND hDlg, int nId, UINT uCode)
{
    OEMDEV* p = GetPageBlock(hDlg);
    HANDLE hHeap = GetPageHeap(hDlg);
    if (!p)
        return;
    if (nId == IDC_GRAPHIC_FORMAT_LIST) {
        if (uCode == CBN_SELCHANGE) {
            p->byGraphicFormat = static_cast<BYTE>(
                GetComboSel(hDlg, IDC_GRAPHIC_FORMAT_LIST, DefaultGraphicFormat(p->szDriverName)));
            NotifySheetChanged(hDlg);
        }
        return;
    }
    if (nId == IDC_LOG_DIRECTORY) {
        if (uCode == EN_SETFOCUS) {
            // The text at focus time is kept in szEditText and handed to ValidateDirectoryEdit on
            // each typed change.
            GetItemTextCopy(hDlg, nId, p->szEditText);
        } else if (uCode == EN_CHANGE) {
            // Only what the user types is filtered.
            if (GetFocus() == GetDlgItem(hDlg, nId)) {
                // Text set through SetDlgItemTextW by Browse or CheckLogDirectory also raises
                // EN_CHANGE, and the focus test keeps it out.
                ValidateDirectoryEdit(hDlg, p->szEditText);
                NotifySheetChanged(hDlg);
            }
        } else if (uCode == EN_KILLFOCUS) {
            WCHAR szText[MAX_PATH] = {};
            GetItemText(hDlg, nId, szText);
            // Leaving the edit with the folder unchanged sends no change notice, so merely
            // focusing and leaving does not mark the sheet changed.
            if (UiTextEqual(szText, p->szLogDirectory))
                return;
            CopyText(p->szLogDirectory, szText);
            CopyText(p->szDirectoryText, szText);
            NotifySheetChanged(hDlg);
        }
        return;
    }
    // Every remaining control acts only on a click.
    if (uCode != BN_CLICKED)
        return;
    switch (nId) {
    case IDC_OVERWRITE_FILES:
        p->byOverwriteFilesWithSameName = static_cast<BYTE>(GetCheck(hDlg, IDC_OVERWRITE_FILES));
        NotifySheetChanged(hDlg);
        return;
    case IDC_UNIT_MM:
    case IDC_UNIT_INCH: {
        const BYTE byShown = p->byUnit;
        // The old unit is kept first, since it goes with the sibling query and is needed to
        // convert the lengths the other pages show.
        p->byUnit = static_cast<BYTE>(GetRadioGroup(hDlg, kUnitIds, 2, 0));
        // The other pages show their lengths in the new unit, so that what
        // they apply is never their old text read in the new unit.
        if (p->byUnit != byShown)
            if (HWND hSheet = GetParent(hDlg))
                SendMessageW(hSheet, PSM_QUERYSIBLINGS, UI_QUERY_UNIT_CHANGED, byShown);
        NotifySheetChanged(hDlg);
        return;
    }
    case IDC_RECORD_PRINTER_CODE:
        p->byRecordPrinterCode = static_cast<BYTE>(GetCheck(hDlg, IDC_RECORD_PRINTER_CODE));
        // Turning recording on or off enables or disables its dependent controls at once.
        UpdateRecordingEnable(hDlg);
        NotifySheetChanged(hDlg);
        return;
    case IDC_BROWSE_DIRECTORY:
        Browse(hDlg, p);
        return;
    case IDC_EXPORT:
        Export(hDlg, p, hHeap);
        return;
    case IDC_IMPORT:
        Import(hDlg, p, hHeap);
        return;
    case IDC_LICENSE:
        // The licence dialog is modal and receives the page context, which its own initialisation
        // keeps.
        DialogBoxParamW(g_hResourceModule, MAKEINTRESOURCEW(IDD_LICENSE), hDlg, ProcDlg_License,
                        reinterpret_cast<LPARAM>(GetPageContext(hDlg)));
        return;
    default:
        return;
    }
}

}  // namespace

void InitOtherPage(HWND hDlg, HANDLE hHeap, OEMDEV* p)
{
    // Called at initialisation and after an import. It only fills the controls from the block and
    // does not notify the sheet.
    if (!hDlg || !p)
        return;
    SetRadioGroup(hDlg, kUnitIds, 2, 0, p->byUnit);
    std::vector<LPCWSTR> texts;
    // The list holds one string per GraphicFormatIds entry, in that order, so byGraphicFormat is
    // an index into that table.
    for (UINT id : GraphicFormatIds)
        texts.push_back(LoadResString(hHeap, id));
    FillComboStrings(hDlg, IDC_GRAPHIC_FORMAT_LIST, texts, DefaultGraphicFormat(p->szDriverName), p->byGraphicFormat);
    SetCheck(hDlg, IDC_RECORD_PRINTER_CODE, BST_CHECKED, p->byRecordPrinterCode);
    SetCheck(hDlg, IDC_OVERWRITE_FILES, BST_CHECKED, p->byOverwriteFilesWithSameName);
    SetDlgItemTextW(hDlg, IDC_LOG_DIRECTORY, p->szLogDirectory);
    UpdateRecordingEnable(hDlg);
}

void UpdateRecordingEnable(HWND hDlg)
{
    static const int kControls[] = {IDC_OVERWRITE_FILES, IDC_DIRECTORY_LABEL, IDC_LOG_DIRECTORY, IDC_BROWSE_DIRECTORY};
    // If the page lacks the check box or any of the four controls, nothing is enabled or disabled.
    if (!GetDlgItem(hDlg, IDC_RECORD_PRINTER_CODE))
        return;
    for (int nId : kControls)
        if (!GetDlgItem(hDlg, nId))
            return;
    // Only a checked box enables the group; unchecked and indeterminate both disable it.
    const BOOL bOn = GetCheck(hDlg, IDC_RECORD_PRINTER_CODE) == BST_CHECKED;
    for (int nId : kControls)
        EnableWindow(GetDlgItem(hDlg, nId), bOn);
}

int CALLBACK BrowseFolderCallback(HWND hWnd, UINT uMsg, LPARAM /*lParam*/, LPARAM lpData)
{
    // Only the opening message acts. The folder is copied to a local buffer and then sent with
    // wParam TRUE, which marks lParam as a path rather than an item list.
    if (uMsg == BFFM_INITIALIZED && lpData) {
        WCHAR szFolder[MAX_PATH];
        UiTextCopy(szFolder, MAX_PATH, reinterpret_cast<LPCWSTR>(lpData));
        SendMessageW(hWnd, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(szFolder));
    }
    return 0;
}

INT_PTR CALLBACK ProcPropPage_Options(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_INITDIALOG:
        OnInitDialog(hDlg, lParam);
        return TRUE;
    case WM_SHOWWINDOW:
        // The enabling is refreshed each time the page is shown or hidden.
        UpdateRecordingEnable(hDlg);
        return FALSE;
    case WM_DRAWITEM:
        // Owner-drawn items are reported as handled without anything being drawn.
        return TRUE;
    case WM_COMMAND:
        OnCommand(hDlg, LOWORD(wParam), HIWORD(wParam));
        return FALSE;
    case WM_NOTIFY: {
        const NMHDR* pHeader = reinterpret_cast<const NMHDR*>(lParam);
        OEMDEV* p = GetPageBlock(hDlg);
        if (!pHeader || !p || (pHeader->code != PSN_KILLACTIVE && pHeader->code != PSN_APPLY))
            return FALSE;
        // Leaving the page and applying both store the list and the check boxes.
        ReadListAndChecks(hDlg, p);
        if (pHeader->code == PSN_APPLY) {
            // At apply the page size is added for the printer in the current unit, and the folder
            // is checked only while recording is on.
            AddPageSize(GetPagePrinterName(hDlg), p->byUnit);
            if (p->byRecordPrinterCode)
                CheckLogDirectory(hDlg, p, GetPageHeap(hDlg));
        }
        // PSNRET_NOERROR means leaving or applying is never refused, even after a failed folder
        // check.
        SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, PSNRET_NOERROR);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

// ---------------------------------------------------------------------------
// License dialog.

LRESULT CALLBACK LicenseEditProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // Because the text is drawn on a transparent background, each scroll erases and repaints the
    // whole control rather than only the part scrolled in.
    if (uMsg == WM_VSCROLL)
        InvalidateRect(hWnd, nullptr, TRUE);
    // Every message, the scroll included, still reaches the saved edit procedure.
    return CallWindowProcW(g_pfnLicenseEditProc, hWnd, uMsg, wParam, lParam);
}

INT_PTR CALLBACK ProcDlg_License(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_INITDIALOG) {
        // The dialog keeps the context passed through DialogBoxParamW. The text and the
        // subclassing follow only when that context leads to a settings block.
        KeepPageContext(hDlg, lParam, FALSE);
        if (GetPageBlock(hDlg)) {
            SetDlgItemTextW(hDlg, IDC_LICENSE_TEXT, kLicenseText);
            if (HWND hEdit = GetDlgItem(hDlg, IDC_LICENSE_TEXT))
                g_pfnLicenseEditProc = reinterpret_cast<WNDPROC>(
                    SetWindowLongPtrW(hEdit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LicenseEditProc)));
        }
        return TRUE;
    }
    if (uMsg == WM_CTLCOLORSTATIC) {
        // The read-only licence text shows black on white.
        if (reinterpret_cast<HWND>(lParam) != GetDlgItem(hDlg, IDC_LICENSE_TEXT))
            return FALSE;
        // Read-only edits ask for their colours with this message, and the stock white brush needs
        // no freeing.
        HDC hdc = reinterpret_cast<HDC>(wParam);
        SetTextColor(hdc, RGB(0, 0, 0));
        SetBkMode(hdc, TRANSPARENT);
        return reinterpret_cast<INT_PTR>(GetStockObject(WHITE_BRUSH));
    }
    if (uMsg == WM_COMMAND && LOWORD(wParam) == IDC_LICENSE_TEXT && HIWORD(wParam) == EN_VSCROLL) {
        // Scroll notices from the edit also invalidate its area, alongside the subclass's own
        // repaint.
        InvalidateEditArea(hDlg, IDC_LICENSE_TEXT);
        return TRUE;
    }
    if (uMsg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_LICENSE_OK) {
        // The OK button closes the dialog only when a settings block is present, but the click is
        // reported as handled either way.
        if (GetPageBlock(hDlg))
            EndDialog(hDlg, IDOK);
        return TRUE;
    }
    // Every other message goes to CommonDialogMessage.
    return CommonDialogMessage(hDlg, uMsg, wParam);
}
