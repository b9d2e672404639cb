// ShellExecuteExW: starts a program of the machine's drive tree (the built
// program installed under a Windows name, "name.exe" or "name") with the
// parameters as the rest of its command line. "runas" asks for elevation,
// which a test can make the user refuse.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "kernel32/Process.h"
#include "machine/Machine.h"
#include "platform_test.h"
#include "shellapi.h"
#include "user32/Window.h"
#include "winbase.h"

namespace {

// One entry per ShellExecuteExW call, kept for the test queries below.
struct Started {
    std::u16string verb;
    std::u16string file;
    std::u16string params;
    pid_t pid = 0;  // 0 when nothing was started or a handle owns the process
};

std::mutex g_mutex;
std::vector<Started> g_started;
// Atomic, so a test can set it without taking g_mutex.
std::atomic<bool> g_refuseElevation{false};

// A program counts as present only when the host path is a regular file.
bool IsProgram(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Reports failure in both ways a caller may check: the SE_ERR code in hInstApp and the thread's
// last error.
BOOL Fail(SHELLEXECUTEINFOW* e, DWORD error, UINT_PTR seError)
{
    e->hInstApp = (HINSTANCE)seError;
    SetLastError(error);
    return FALSE;
}

}  // namespace

extern "C" {

BOOL ShellExecuteExW(SHELLEXECUTEINFOW* e)
{
    // A size other than this structure's is rejected before anything is recorded.
    if (!e || e->cbSize != sizeof(SHELLEXECUTEINFOW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    e->hProcess = nullptr;
    Started rec{std::u16string(kw::View(e->lpVerb)), std::u16string(kw::View(e->lpFile)),
                std::u16string(kw::View(e->lpParameters)), 0};
    // The call is recorded before any check, so failed calls are counted too. The index lets the
    // pid be filled in later without holding the lock while the program starts.
    size_t index;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        index = g_started.size();
        g_started.push_back(rec);
    }
    bool runas = kw::EqualNoCase(rec.verb, u"runas");
    // Only an empty verb, "open" or "runas" (in any case) is handled; any other verb reports no
    // association.
    if (!rec.verb.empty() && !runas && !kw::EqualNoCase(rec.verb, u"open"))
        return Fail(e, ERROR_NO_ASSOCIATION, SE_ERR_NOASSOC);
    if (rec.file.empty()) return Fail(e, ERROR_FILE_NOT_FOUND, SE_ERR_FNF);
    std::string host, directory;
    // ResolvePath maps the Windows file and the optional working directory onto host paths. An
    // empty directory leaves the working directory unset.
    if (!kw::ResolvePath(rec.file, host) ||
        (e->lpDirectory && *e->lpDirectory && !kw::ResolvePath(kw::View(e->lpDirectory), directory)))
        return Fail(e, ERROR_INVALID_NAME, SE_ERR_FNF);
    // "name.exe" falls back to the host file "name" when no such file exists. For example
    // "C:\Tools\app.exe" tries ".../app.exe" and then ".../app".
    if (!IsProgram(host) && host.size() > 4 && kw::EqualNoCase(kw::Utf8ToUtf16(host.substr(host.size() - 4)), u".exe"))
        host = host.substr(0, host.size() - 4);
    if (!IsProgram(host)) return Fail(e, ERROR_FILE_NOT_FOUND, SE_ERR_FNF);
    // Elevation is refused only after the program is found, so a missing program still reports
    // SE_ERR_FNF.
    if (runas && g_refuseElevation) return Fail(e, ERROR_CANCELLED, SE_ERR_ACCESSDENIED);
    // The started program sees its file quoted, followed by the parameters, as its command line.
    std::u16string commandLine = u"\"" + rec.file + u"\"";
    if (!rec.params.empty()) commandLine += u" " + rec.params;
    pid_t pid = 0;
    DWORD error = 0;
    if (!kw::StartProgram(host, commandLine, directory, pid, error))
        return Fail(e, error, error == ERROR_ACCESS_DENIED ? SE_ERR_ACCESSDENIED : SE_ERR_FNF);
    // Any hInstApp greater than 32 means success to ShellExecute callers.
    e->hInstApp = (HINSTANCE)(UINT_PTR)42;
    if (e->fMask & SEE_MASK_NOCLOSEPROCESS) e->hProcess = kw::NewProcessHandle(pid);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Only a successful start stores a pid, so a failed entry keeps 0.
        g_started[index].pid = pid;
    }
    return TRUE;
}

HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters, LPCWSTR lpDirectory,
                        INT nShowCmd)
{
    SHELLEXECUTEINFOW e = {};
    e.cbSize = sizeof e;
    e.hwnd = hwnd;
    e.lpVerb = lpOperation;
    e.lpFile = lpFile;
    e.lpParameters = lpParameters;
    e.lpDirectory = lpDirectory;
    e.nShow = nShowCmd;
    // The result's hInstApp is the return value: greater than 32 on success, or an SE_ERR code.
    ShellExecuteExW(&e);
    return e.hInstApp;
}

void PlatTest_RefuseElevation(BOOL refuse) { g_refuseElevation = refuse != FALSE; }

void PlatTest_ClearShellExecutes()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_started.clear();
}

int PlatTest_ShellExecuteCount()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return (int)g_started.size();
}

BOOL PlatTest_GetShellExecute(int index, LPWSTR verb, size_t cchVerb, LPWSTR file, size_t cchFile, LPWSTR params,
                              size_t cchParams)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (index < 0 || (size_t)index >= g_started.size()) return FALSE;
    const Started& s = g_started[(size_t)index];
    // The capacities are clamped to the int range that CopyText takes.
    kw::user::CopyText(s.verb, verb, (int)std::min<size_t>(cchVerb, 0x7fffffff));
    kw::user::CopyText(s.file, file, (int)std::min<size_t>(cchFile, 0x7fffffff));
    kw::user::CopyText(s.params, params, (int)std::min<size_t>(cchParams, 0x7fffffff));
    return TRUE;
}

LONG PlatTest_WaitShellExecute(int index, DWORD dwMilliseconds)
{
    pid_t pid = 0;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (index < 0 || (size_t)index >= g_started.size()) return -1;
        pid = g_started[(size_t)index].pid;
    }
    // A bad index or a call that started nothing gives -1. Otherwise the result is WaitForChild's
    // for that pid.
    if (!pid) return -1;
    return (LONG)kw::WaitForChild(pid, dwMilliseconds);
}

}  // extern "C"
