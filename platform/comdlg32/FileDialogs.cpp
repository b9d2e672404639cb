// Headless open and save dialogs and the record of every file and folder
// dialog shown (kept for tests). Each dialog takes the next queued answer as
// the name a person types and accepts; answers the dialog refuses (a missing
// file or folder, an overwrite the person declines) are reported as Windows
// reports them and the next answer is taken.
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>

#include "commdlg.h"
#include "comdlg32/FileDialogs.h"
#include "machine/Machine.h"
#include "platform_test.h"
#include "user32/Window.h"
#include "winbase.h"

namespace {

// Guards the answer queues and the log.
std::mutex g_mutex;
// Each entry is one typed answer. An empty optional is a cancel.
std::deque<std::optional<std::u16string>> g_fileAnswers;
std::deque<std::optional<std::u16string>> g_folderAnswers;
std::vector<PLATTEST_FILE_DIALOG> g_log;
DWORD g_lastError = 0;

// have tells an empty queue apart from a queued cancel, since both return nullopt.
std::optional<std::u16string> NextAnswer(std::deque<std::optional<std::u16string>>& q, bool& have)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    have = !q.empty();
    if (!have) return std::nullopt;
    auto a = q.front();
    q.pop_front();
    return a;
}

// Truncates to cch-1 characters and adds a terminator, so cch must be at least 1.
void Copy(WCHAR* dst, size_t cch, std::u16string_view s)
{
    size_t n = std::min(s.size(), cch - 1);
    if (n) memcpy(dst, s.data(), n * sizeof(char16_t));
    dst[n] = 0;
}

// Any backslash, slash or colon counts as naming a folder, so "C:a.txt" is not joined to another
// folder.
bool HasFolder(std::u16string_view p) { return p.find_first_of(u"\\/:") != std::u16string_view::npos; }

std::u16string FolderOf(const std::u16string& path)
{
    size_t cut = path.find_last_of(u"\\/");
    // A drive root keeps its backslash. Example: "C:\a.txt" gives "C:\", "C:\d\a.txt" gives
    // "C:\d", and a bare name gives "".
    return cut == std::u16string::npos ? std::u16string() : path.substr(0, cut == 2 && path[1] == u':' ? 3 : cut);
}

BOOL Run(LPOPENFILENAMEW ofn, bool save)
{
    g_lastError = 0;
    if (!ofn || ofn->lStructSize < offsetof(OPENFILENAMEW, pvReserved) || !ofn->lpstrFile || ofn->nMaxFile == 0) {
        // An undersized structure reports CDERR_STRUCTSIZE. A missing or empty file buffer reports
        // CDERR_INITIALIZATION.
        g_lastError = ofn && ofn->lStructSize < offsetof(OPENFILENAMEW, pvReserved) ? CDERR_STRUCTSIZE : CDERR_INITIALIZATION;
        return FALSE;
    }
    PLATTEST_FILE_DIALOG rec = {};
    rec.uKind = save ? 1 : 0;
    rec.dwFlags = ofn->Flags;
    rec.nFilterIndex = ofn->nFilterIndex;
    Copy(rec.szInitialDir, MAX_PATH, kw::View(ofn->lpstrInitialDir));
    Copy(rec.szFileName, MAX_PATH, kw::View(ofn->lpstrFile));
    Copy(rec.szDefExt, 32, kw::View(ofn->lpstrDefExt));
    Copy(rec.szTitle, MAX_PATH, kw::View(ofn->lpstrTitle));
    std::u16string filter;
    // The double-null filter list is joined with '|'. Example: "Text\0*.txt\0\0" becomes
    // "Text|*.txt".
    for (const WCHAR* p = ofn->lpstrFilter; p && *p; p += kw::Wcslen(p) + 1) {
        if (!filter.empty()) filter += u'|';
        filter += kw::View(p);
    }
    Copy(rec.szFilter, MAX_PATH, filter);
    std::u16string caption = ofn->lpstrTitle ? std::u16string(kw::View(ofn->lpstrTitle)) : (save ? u"Save As" : u"Open");
    std::u16string result;
    for (;;) {
        bool have = false;
        std::optional<std::u16string> answer = NextAnswer(g_fileAnswers, have);
        // An empty queue and a queued cancel both end the dialog with no result, returning FALSE
        // while CommDlgExtendedError stays 0.
        if (!have || !answer) break;
        std::u16string path = *answer;
        if (!HasFolder(path)) {
            std::u16string dir(kw::View(ofn->lpstrInitialDir));
            if (dir.empty()) {
                WCHAR cwd[MAX_PATH];
                GetCurrentDirectoryW(MAX_PATH, cwd);
                dir = cwd;
            }
            // Example: "a.txt" with the initial folder "C:\d" becomes "C:\d\a.txt".
            path = dir + (dir.empty() || dir.back() == u'\\' ? u"" : u"\\") + path;
        }
        size_t slash = path.find_last_of(u"\\/");
        std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
        // The default extension is added only when the name has no dot. Example: "report" becomes
        // "report.txt" when it is "txt".
        if (save && ofn->lpstrDefExt && *ofn->lpstrDefExt && name.find(u'.') == std::u16string::npos)
            path += u"." + std::u16string(kw::View(ofn->lpstrDefExt));
        DWORD attrs = GetFileAttributesW(path.c_str());
        bool exists = attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
        std::u16string folder = FolderOf(path);
        // A path with no folder part counts as having an existing folder.
        DWORD folderAttrs = folder.empty() ? FILE_ATTRIBUTE_DIRECTORY : GetFileAttributesW(folder.c_str());
        bool folderExists = folderAttrs != INVALID_FILE_ATTRIBUTES && (folderAttrs & FILE_ATTRIBUTE_DIRECTORY);
        if ((ofn->Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !folderExists) {
            kw::user::ShowMessageBox(ofn->hwndOwner, path + u"\r\nPath does not exist.\r\nCheck the path and try again.",
                                     caption, MB_OK | MB_ICONWARNING);
            continue;
        }
        if (!save && (ofn->Flags & OFN_FILEMUSTEXIST) && !exists) {
            kw::user::ShowMessageBox(ofn->hwndOwner, path + u"\r\nFile not found.\r\nCheck the file name and try again.",
                                     caption, MB_OK | MB_ICONWARNING);
            continue;
        }
        // A declined overwrite takes the next answer.
        if (save && (ofn->Flags & OFN_OVERWRITEPROMPT) && exists &&
            kw::user::ShowMessageBox(ofn->hwndOwner, name + u" already exists.\r\nDo you want to replace it?", u"Confirm Save As",
                                     MB_YESNO | MB_ICONWARNING) != IDYES)
            continue;
        result = path;
        break;
    }
    if (!result.empty()) {
        if (result.size() + 1 > ofn->nMaxFile) {
            g_lastError = FNERR_BUFFERTOOSMALL;
            // The first WORD of the buffer gets the needed size, terminator included. The result
            // is cleared, so the call fails and the log records no result.
            if (ofn->nMaxFile >= 2) *(WORD*)ofn->lpstrFile = (WORD)(result.size() + 1);
            result.clear();
        } else {
            memcpy(ofn->lpstrFile, result.c_str(), (result.size() + 1) * sizeof(char16_t));
            size_t slash = result.find_last_of(u"\\/");
            ofn->nFileOffset = (WORD)(slash == std::u16string::npos ? 0 : slash + 1);
            size_t dot = result.rfind(u'.');
            // Example: "C:\d\a.txt" gives nFileOffset 5 and nFileExtension 7. A name without a dot
            // points at the terminator, and dots in folder names are ignored.
            ofn->nFileExtension = (WORD)(dot != std::u16string::npos && dot > ofn->nFileOffset ? dot + 1 : result.size());
            if (ofn->lpstrFileTitle && ofn->nMaxFileTitle) Copy(ofn->lpstrFileTitle, ofn->nMaxFileTitle, std::u16string_view(result).substr(ofn->nFileOffset));
        }
    }
    // Every dialog is logged, cancelled ones included.
    Copy(rec.szResult, MAX_PATH, result);
    kw::comdlg::RecordDialog(rec);
    return result.empty() ? FALSE : TRUE;
}

}  // namespace

namespace kw::comdlg {

void RecordDialog(const PLATTEST_FILE_DIALOG& rec)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_log.push_back(rec);
}

// Returns whether any answer was queued. cancelled is true when none was queued or the answer was
// a cancel.
bool NextFolderAnswer(std::u16string& path, bool& cancelled)
{
    bool have = false;
    std::optional<std::u16string> a = NextAnswer(g_folderAnswers, have);
    cancelled = !have || !a;
    if (!cancelled) path = *a;
    return have;
}

}  // namespace kw::comdlg

extern "C" {

BOOL GetOpenFileNameW(LPOPENFILENAMEW lpofn) { return Run(lpofn, false); }
BOOL GetSaveFileNameW(LPOPENFILENAMEW lpofn) { return Run(lpofn, true); }
// Holds the code from the last open or save dialog run by any thread.
DWORD CommDlgExtendedError() { return g_lastError; }

void PlatTest_PushFileDialogAnswer(LPCWSTR path)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // A null path queues a cancel.
    g_fileAnswers.push_back(path ? std::optional<std::u16string>(kw::View(path)) : std::nullopt);
}

void PlatTest_PushFolderDialogAnswer(LPCWSTR path)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_folderAnswers.push_back(path ? std::optional<std::u16string>(kw::View(path)) : std::nullopt);
}

void PlatTest_ClearFileDialogs()
{
    // Clears the queues and the log. The last error is kept.
    std::lock_guard<std::mutex> lock(g_mutex);
    g_fileAnswers.clear();
    g_folderAnswers.clear();
    g_log.clear();
}

int PlatTest_FileDialogCount()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return (int)g_log.size();
}

BOOL PlatTest_GetFileDialog(int index, PLATTEST_FILE_DIALOG* pInfo)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (index < 0 || (size_t)index >= g_log.size() || !pInfo) return FALSE;
    *pInfo = g_log[(size_t)index];
    return TRUE;
}

}  // extern "C"
