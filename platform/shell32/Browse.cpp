// The headless folder browser and item id lists. The browser has a window
// for its callback (which may select a start folder); the folder chosen is
// the next queued answer.
#include <cstring>

#include "comdlg32/FileDialogs.h"
#include "machine/Machine.h"
#include "objbase.h"
#include "shlobj.h"
#include "user32/Window.h"
#include "winbase.h"

namespace {

struct BrowseState {
    std::u16string selection;
};

// Reads the path held in a one-item list. cb counts its own USHORT, so (cb - 2) / 2 characters
// follow; trailing zeros are then dropped. For cb 12, five characters "C:\x" plus its terminator
// give "C:\x". A null list or a cb under 2 gives an empty path.
std::u16string PathOfList(PCIDLIST_ABSOLUTE pidl)
{
    if (!pidl || pidl->mkid.cb < 2) return u"";
    size_t chars = (pidl->mkid.cb - sizeof(USHORT)) / sizeof(char16_t);
    std::u16string path(chars, 0);
    memcpy(path.data(), pidl->mkid.abID, chars * sizeof(char16_t));
    while (!path.empty() && path.back() == 0) path.pop_back();
    return path;
}

// Builds a one-item list: a USHORT cb, the path with its terminator, and then a zero USHORT that
// ends the list. For "C:\x": bytes is 10, cb is 12, and 14 bytes are allocated. The caller frees
// it with ILFree.
PIDLIST_ABSOLUTE ListOfPath(const std::u16string& path)
{
    size_t bytes = (path.size() + 1) * sizeof(char16_t);
    auto* p = (BYTE*)CoTaskMemAlloc(sizeof(USHORT) + bytes + sizeof(USHORT));
    if (!p) return nullptr;
    USHORT cb = (USHORT)(sizeof(USHORT) + bytes);
    memcpy(p, &cb, sizeof cb);
    memcpy(p + sizeof(USHORT), path.c_str(), bytes);
    memset(p + cb, 0, sizeof(USHORT));
    return (PIDLIST_ABSOLUTE)p;
}

// Handles the messages the owner's callback sends to the browser window. The state comes from
// DWLP_USER, so any message that arrives before it is set is refused.
INT_PTR CALLBACK BrowseProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* state = (BrowseState*)GetWindowLongPtrW(hDlg, DWLP_USER);
    if (!state) return FALSE;
    switch (msg) {
    case BFFM_SETSELECTIONW:
        // A nonzero wParam means lParam is a path string; zero means it is an item id list.
        state->selection = wParam ? std::u16string(kw::View((LPCWSTR)lParam)) : PathOfList((PCIDLIST_ABSOLUTE)lParam);
        return TRUE;
    case BFFM_SETSTATUSTEXTW:
    // Status text and the OK button's state are accepted and have no effect.
    case BFFM_ENABLEOK: return TRUE;
    default: return FALSE;
    }
}

bool IsFolder(const std::u16string& path)
{
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

extern "C" {

PIDLIST_ABSOLUTE SHBrowseForFolderW(LPBROWSEINFOW bi)
{
    if (!bi) return nullptr;
    kw::user::EnsureSystemClasses();
    BrowseState state;
    HWND hDlg = CreateWindowExW(0, WC_DIALOG, u"Browse For Folder", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 480, 420,
                                bi->hwndOwner, nullptr, nullptr, nullptr);
    if (!hDlg) return nullptr;
    // The state lives on this stack frame. The window is destroyed before the function returns, so
    // the pointer never outlives it.
    SetWindowLongPtrW(hDlg, DWLP_USER, (LONG_PTR)&state);
    SetWindowLongPtrW(hDlg, DWLP_DLGPROC, (LONG_PTR)BrowseProc);
    // BFFM_INITIALIZED is the only message the callback gets, so a start folder can be chosen only
    // here.
    if (bi->lpfn) bi->lpfn(hDlg, BFFM_INITIALIZED, 0, bi->lParam);
    PLATTEST_FILE_DIALOG rec = {};
    rec.uKind = 2;
    rec.dwFlags = bi->ulFlags;
    kw::user::CopyText(state.selection, rec.szInitialDir, MAX_PATH);
    kw::user::CopyText(std::u16string(kw::View(bi->lpszTitle)), rec.szTitle, MAX_PATH);
    std::u16string chosen;
    for (;;) {
        std::u16string answer;
        // Starts true, so the loop ends with nothing chosen unless NextFolderAnswer clears it.
        bool cancelled = true;
        kw::comdlg::NextFolderAnswer(answer, cancelled);
        if (cancelled) break;
        // An empty answer takes the folder that the callback selected, as accepting the
        // preselection would.
        std::u16string path = answer.empty() ? state.selection : answer;
        if (!path.empty() && IsFolder(path)) {
            chosen = path;
            break;
        }
        // An answer that is empty or not an existing folder is refused, and the next queued answer
        // is read.
        kw::user::ShowMessageBox(hDlg, u"The folder \"" + path + u"\" cannot be used.\r\nChoose another folder.",
                                 u"Browse For Folder", MB_OK | MB_ICONWARNING);
    }
    DestroyWindow(hDlg);
    // The record is made after the window is gone. Its result stays empty when the browse was
    // cancelled.
    kw::user::CopyText(chosen, rec.szResult, MAX_PATH);
    kw::comdlg::RecordDialog(rec);
    if (chosen.empty()) return nullptr;
    while (chosen.size() > 3 && chosen.back() == u'\\') chosen.pop_back();
    if (bi->pszDisplayName) {
        size_t cut = chosen.find_last_of(u'\\');
        // The display name is the last component: "Data" for "C:\Data".
        kw::user::CopyText(cut == std::u16string::npos ? chosen : chosen.substr(cut + 1), bi->pszDisplayName, MAX_PATH);
    }
    return ListOfPath(chosen);
}

BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE pidl, LPWSTR pszPath)
{
    if (!pszPath) return FALSE;
    // Clears the buffer first, so a failed call leaves an empty string. The buffer is taken to
    // hold MAX_PATH characters.
    pszPath[0] = 0;
    std::u16string path = PathOfList(pidl);
    if (path.empty() || path.size() >= MAX_PATH) return FALSE;
    memcpy(pszPath, path.c_str(), (path.size() + 1) * sizeof(char16_t));
    return TRUE;
}

// Frees lists made by ListOfPath, which come from CoTaskMemAlloc.
void ILFree(PIDLIST_ABSOLUTE pidl) { CoTaskMemFree(pidl); }

}  // extern "C"
