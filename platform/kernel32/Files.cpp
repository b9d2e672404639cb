// Files and folders on the machine's drive tree.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "kernel32/Handles.h"
#include "kernel32/Sharing.h"
#include "machine/Machine.h"
#include "winbase.h"

using kw::ToHostPath;

namespace {

// Kernel object behind every handle CreateFileW returns, for files and folders alike. ReadFile and
// WriteFile check readable and writable before they touch fd. A folder handle keeps both false, so
// it reads and writes nothing. When the handle table destroys the object, the destructor closes fd
// and then unlinks deleteOnClose if it is set.
struct FileObject : kw::KernelObject {
    // -1 means no descriptor is held, and the destructor then skips close.
    int fd = -1;
    // True only when the access asked for FILE_APPEND_DATA without any wider write right; the
    // descriptor was then opened with O_APPEND.
    bool append = false;
    bool readable = false;
    bool writable = false;
    // Host path that the destructor unlinks after closing fd. CreateFileW fills it for
    // FILE_FLAG_DELETE_ON_CLOSE; empty keeps the file.
    std::string deleteOnClose;
    ~FileObject() override
    {
        if (fd >= 0) close(fd);
        if (!deleteOnClose.empty()) unlink(deleteOnClose.c_str());
    }
};

// Result of one FindFirstFileW: every matching entry is read and sorted once, then FindNextFileW
// hands them out in order. Changes to the folder after the first call do not show up.
struct FindObject : kw::KernelObject {
    std::vector<WIN32_FIND_DATAW> entries;
    // Index of the entry FindNextFileW returns next. FindFirstFileW returns entry 0 itself and
    // sets this to 1.
    size_t next = 0;
};

// Turns a host errno into a Win32 code through kw::ErrnoToWin32 and stores it as the thread's last
// error.
void SetErrno(int e) { SetLastError(kw::ErrnoToWin32(e)); }

// The file a module of that Windows name is kept in: "x/name.dll" (or
// ".drv") -> "x/name.so", a library; "x/name.exe" -> "x/name", a program.
// Empty for any other name.
std::string ModuleFileOf(const std::string& path)
{
    // The extension is taken from the last dot. For "x/Name.DLL" the extension ".DLL" matches
    // without case and gives "x/Name.so".
    size_t dot = path.rfind('.');
    // A slash after the last dot means the dot belongs to a folder name, as in "a.b/c", so there
    // is no extension and the result is empty.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return std::string();
    std::u16string ext = kw::Utf8ToUtf16(path.substr(dot));
    if (kw::EqualNoCase(ext, u".exe")) return path.substr(0, dot);
    if (!kw::EqualNoCase(ext, u".dll") && !kw::EqualNoCase(ext, u".drv")) return std::string();
    return path.substr(0, dot) + ".so";
}

// ENOENT on a path whose folder is missing is "path not found".
void SetMissingError(const std::string& path)
{
    // Finds the folder part of the path: "a/b/" loses its trailing slash and gives "a", "/x" gives
    // "/", and a bare "name" gives ".". If that folder exists, only the file is missing
    // (ERROR_FILE_NOT_FOUND); otherwise the folder is missing (ERROR_PATH_NOT_FOUND).
    std::string dir = path;
    while (!dir.empty() && dir.back() == '/') dir.pop_back();
    size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : dir.substr(0, slash));
    struct stat st;
    SetLastError(stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
}

// Moves Unix seconds to the FILETIME epoch, scales them to 100-ns units, and splits the 64-bit
// count into its low and high 32-bit halves.
FILETIME ToFileTime(time_t t)
{
    // 100-ns intervals since 1601-01-01.
    uint64_t v = ((uint64_t)t + 11644473600ULL) * 10000000ULL;
    FILETIME ft;
    ft.dwLowDateTime = (DWORD)v;
    ft.dwHighDateTime = (DWORD)(v >> 32);
    return ft;
}

// Builds a find record from stat data. A folder gets FILE_ATTRIBUTE_DIRECTORY and size 0; anything
// else gets FILE_ATTRIBUTE_ARCHIVE. A missing owner-write bit adds READONLY. The creation time
// comes from st_ctime.
void FillFindData(WIN32_FIND_DATAW& fd, const std::u16string& name, const struct stat& st)
{
    memset(&fd, 0, sizeof fd);
    fd.dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if (!(st.st_mode & S_IWUSR)) fd.dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
    fd.ftCreationTime = ToFileTime(st.st_ctime);
    fd.ftLastAccessTime = ToFileTime(st.st_atime);
    fd.ftLastWriteTime = ToFileTime(st.st_mtime);
    uint64_t size = S_ISDIR(st.st_mode) ? 0 : (uint64_t)st.st_size;
    fd.nFileSizeHigh = (DWORD)(size >> 32);
    fd.nFileSizeLow = (DWORD)size;
    // The name is cut to MAX_PATH-1 units, so the last unit of cFileName stays zero from the
    // memset and the name is always terminated.
    size_t n = name.size() < MAX_PATH - 1 ? name.size() : MAX_PATH - 1;
    memcpy(fd.cFileName, name.data(), n * sizeof(char16_t));
}

// Wildcard match ignoring case: '*' any run, '?' one character.
bool WildMatch(std::u16string_view pat, std::u16string_view s)
{
    // Greedy match with backtracking. starP remembers the last '*' and starI the input position it
    // was tried at. On a mismatch the star takes one more character and matching resumes after it.
    // Example: "*.TXT" against "a.b.txt": the star first takes nothing, and each failed compare
    // makes it take one more character until it holds "a.b" and ".txt" matches.
    size_t p = 0, i = 0, starP = std::u16string_view::npos, starI = 0;
    while (i < s.size()) {
        // '?' takes any one character, a dot included. Other characters are compared after
        // kw::FoldUpper on both sides.
        if (p < pat.size() && (pat[p] == u'?' || kw::FoldUpper(pat[p]) == kw::FoldUpper(s[i]))) {
            ++p;
            ++i;
        } else if (p < pat.size() && pat[p] == u'*') {
            starP = p++;
            starI = i;
        } else if (starP != std::u16string_view::npos) {
            p = starP + 1;
            i = ++starI;
        } else {
            return false;
        }
    }
    while (p < pat.size() && pat[p] == u'*') ++p;
    // A match needs the whole pattern used up: "a?" fails on "a" because the loop ends with p
    // still at '?'.
    return p == pat.size();
}

// The ANSI entry points convert their strings with kw::FromAnsiZ and then call the W functions.
std::u16string Widen(const char* s) { return kw::FromAnsiZ(s); }

// Fills a caller's buffer by the Win32 size rule. If the buffer is null or too small for the text
// plus its terminator, nothing is written and the size needed, terminator included, is returned.
// On success the length without the terminator is returned.
template <typename T> DWORD CopyOut(const std::u16string& s, T* buf, DWORD n);

// Example: "C:\\Windows" has 10 units. With n=10 the function returns 11 and writes nothing; with
// n=11 it copies 11 units and returns 10.
template <> DWORD CopyOut<char16_t>(const std::u16string& s, char16_t* buf, DWORD n)
{
    if (!buf || n < s.size() + 1) return (DWORD)s.size() + 1;
    memcpy(buf, s.c_str(), (s.size() + 1) * sizeof(char16_t));
    return (DWORD)s.size();
}

// The text is converted to the ANSI code page first, so sizes count bytes of the converted string,
// which can differ from the UTF-16 length.
template <> DWORD CopyOut<char>(const std::u16string& s, char* buf, DWORD n)
{
    std::string a = kw::ToAcp(s);
    if (!buf || n < a.size() + 1) return (DWORD)a.size() + 1;
    memcpy(buf, a.c_str(), a.size() + 1);
    return (DWORD)a.size();
}

// ---- the process's temporary folder ------------------------------------------------------

std::mutex g_tempMutex;
// Host path of this process's temporary folder, written by TempPath and removed by
// RemoveTempFolder at exit.
std::string g_tempHost;
// The process id the sweep and folder were made for. A child made by fork sees a different
// getpid(), and TempPath then makes the child's own folder.
pid_t g_tempPid = 0;
// The root last swept. If C:\\Temp maps to another host folder, TempPath sweeps again.
std::string g_sweptRoot;

// Exit handler. The pid check means a forked child that inherited the handler never empties its
// parent's folder. Entries are removed with unlink, one level deep, and then the folder itself
// with rmdir.
void RemoveTempFolder()
{
    std::lock_guard<std::mutex> lock(g_tempMutex);
    if (g_tempPid != getpid() || g_tempHost.empty()) return;
    DIR* d = opendir(g_tempHost.c_str());
    if (d) {
        while (dirent* e = readdir(d)) {
            if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
            unlink((g_tempHost + "/" + e->d_name).c_str());
        }
        closedir(d);
    }
    rmdir(g_tempHost.c_str());
}

// A process's temporary folder is named after its process id and removed
// when the process exits; a process that was killed leaves its folder
// behind. Those folders are removed, and only those: a folder whose name is
// no process id, or whose process still runs, is left alone.
void RemoveFoldersOfEndedProcesses(const std::string& root, pid_t self)
{
    DIR* d = opendir(root.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        const char* name = e->d_name;
        // Only names of 1 to 9 digits with no leading zero are taken, so "0", "012" and "tmp" are
        // skipped. Nine digits keep atol within pid_t.
        if (name[0] < '1' || name[0] > '9' || strlen(name) > 9 || strspn(name, "0123456789") != strlen(name)) continue;
        const pid_t pid = (pid_t)atol(name);
        // kill with signal 0 sends nothing and only checks whether the process exists. Only ESRCH
        // counts as ended; EPERM means the process exists but belongs to someone else, so its
        // folder stays.
        if (pid == self || kill(pid, 0) == 0 || errno != ESRCH) continue;
        const std::string path = root + "/" + name;
        struct stat st;
        // lstat is used, so a symbolic link that carries a process id as its name is not followed
        // into another tree.
        if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) kw::RemoveTree(path);
    }
    closedir(d);
}

// Returns "C:\\Temp\\<pid>\\", e.g. "C:\\Temp\\4321\\" for pid 4321. It makes sure the host folder
// root + "/4321" exists on every call. The first call in a process, or after a fork or a change of
// root, also sweeps the folders of ended processes and registers RemoveTempFolder.
std::u16string TempPath()
{
    const pid_t self = getpid();
    std::u16string win = u"C:\\Temp\\" + kw::Utf8ToUtf16(std::to_string(self)) + u"\\";
    std::string root = ToHostPath(u"C:\\Temp");
    std::string host = root + "/" + std::to_string(self);
    std::lock_guard<std::mutex> lock(g_tempMutex);
    if (g_tempPid != self || g_sweptRoot != root) {
        // Under the machine's lock, so that no process makes its folder
        // while the folders of ended processes are looked at.
        // Without the lock (reported) the sweep waits for the next process.
        kw::MachineLock machine("temp");
        if (machine.Usable()) RemoveFoldersOfEndedProcesses(root, self);
        kw::MakeDirs(host);
        g_sweptRoot = root;
        // Makes sure atexit is called at most once per process image. A forked child inherits both
        // the flag and the registered handler.
        static bool registered = false;
        if (!registered) {
            registered = true;
            atexit(RemoveTempFolder);
        }
        g_tempPid = self;
    } else {
        // The folder is made again on later calls in case something removed it in between.
        kw::MakeDirs(host);
    }
    g_tempHost = host;
    return win;
}

// ---- files GetTempFileNameW made ---------------------------------------------------------

// Each file GetTempFileNameW makes is written down in
// "<machine>/tempfiles/<pid>" (device, inode and host path), and the list is
// removed when the process exits. A list left behind names a process that
// was killed: the files on it still at their paths were being written when
// it died (a preset written aside, say: the file at the path may be a newer
// one that a write renamed over the one made, so its inode tells nothing)
// and are removed with the copies it was writing aside of them
// ("<name>.new.<pid>"). A path that the list of a running process names too
// (the name was used again) stays, and so does every file a process that
// ended normally left. Making a file and writing it down happen under the
// machine's "temp" lock, as the sweep does, so no file is swept between the
// two. The sweep runs when a program starts to use the machine.

struct MadeFile {
    // One line of a list of made files: device and inode as recorded right after creation, and the
    // host path.
    dev_t dev = 0;
    ino_t ino = 0;
    std::string path;
};

// Guards g_madeLists. NoteMadeFile appends to it, and RemoveOwnMadeLists reads it at exit.
std::mutex g_madeMutex;
// The lists this process wrote, with the process id they were written for
// (a child made by fork inherits the parent's and must leave them alone).
std::vector<std::pair<pid_t, std::string>> g_madeLists;

// The lists sit in the machine's folder, one file per process, each named by its process id.
std::string MadeListFolder() { return kw::MachineFolder() + "/tempfiles"; }

// Parses lines of the form "dev\tino\tpath\n"; e.g. "2049\t131\t/m/A1B.tmp" gives dev 2049, ino
// 131 and path "/m/A1B.tmp". Lines with fewer than two tabs are skipped, and text after the last
// newline is ignored. A missing list gives an empty vector.
std::vector<MadeFile> ReadMadeList(const std::string& list)
{
    std::vector<MadeFile> out;
    std::string text;
    if (!kw::ReadFileBytes(list, text)) return out;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = text.substr(start, end - start);
        const size_t a = line.find('\t'), b = a == std::string::npos ? a : line.find('\t', a + 1);
        if (b == std::string::npos) continue;
        MadeFile f;
        f.dev = (dev_t)strtoull(line.c_str(), nullptr, 10);
        f.ino = (ino_t)strtoull(line.c_str() + a + 1, nullptr, 10);
        // The path is everything after the second tab, so a path that itself holds a tab stays
        // whole.
        f.path = line.substr(b + 1);
        out.push_back(f);
    }
    return out;
}

// Exit handler. It unlinks only the lists recorded under the current pid, so a forked child leaves
// its parent's list alone.
void RemoveOwnMadeLists()
{
    std::lock_guard<std::mutex> lock(g_madeMutex);
    for (const auto& entry : g_madeLists)
        if (entry.first == getpid()) unlink(entry.second.c_str());
}

// Under the machine's "temp" lock.
void SweepMadeFilesOfKilledProcesses()
{
    const std::string folder = MadeListFolder();
    std::vector<std::string> ended;
    std::vector<MadeFile> running;
    // Every list is classified before anything is removed, so the reuse check below sees the paths
    // of all running processes.
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            // Only all-digit names are lists; other entries in the folder are left alone.
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
            if (kw::ProcessEnded(name)) {
                ended.push_back(name);
            } else {
                std::vector<MadeFile> files = ReadMadeList(folder + "/" + name);
                running.insert(running.end(), files.begin(), files.end());
            }
        }
        closedir(d);
    }
    for (const std::string& pid : ended) {
        const std::string list = folder + "/" + pid;
        for (const MadeFile& f : ReadMadeList(list)) {
            const bool reused =
                std::any_of(running.begin(), running.end(), [&f](const MadeFile& r) { return r.path == f.path; });
            struct stat st;
            // lstat and S_ISREG mean a folder or symbolic link now at that path is never removed,
            // only a regular file.
            if (!reused && lstat(f.path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(f.path.c_str());
            // The aside copy is removed even when the path itself was reused. Example: pid "812"
            // and ".../A1B.tmp" give ".../A1B.tmp.new.812".
            const std::string aside = f.path + ".new." + pid;
            if (lstat(aside.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(aside.c_str());
        }
        // The list goes last, so a sweep cut short finds the same list again next time.
        unlink(list.c_str());
    }
}

// What killed processes left, when a program starts to use a machine.
void SweepMadeFilesAtStart(const std::string&)
{
    kw::MachineLock machine("temp");
    // Without the machine's lock nothing is swept; the leftovers wait for a later start.
    if (!machine.Usable()) return;
    SweepMadeFilesOfKilledProcesses();
}

// Registers the sweep with kw::AddLeftoverSweep while the library's statics are initialized. The
// comma expression gives a bool so the call can stand in an initializer.
[[maybe_unused]] const bool g_sweepRegistered = (kw::AddLeftoverSweep(SweepMadeFilesAtStart), true);

// Writes down a file GetTempFileNameW made, under the machine's "temp" lock
// that the caller holds.
void NoteMadeFile(const std::string& path)
{
    struct stat st;
    // A path that cannot be stat'ed is not written down.
    if (lstat(path.c_str(), &st) != 0) return;
    const std::string folder = MadeListFolder();
    std::lock_guard<std::mutex> lock(g_madeMutex);
    const std::string list = folder + "/" + std::to_string(getpid());
    // Each process records its list path once, keyed by pid, so a forked child adds its own list
    // instead of reusing the parent's entry.
    if (std::none_of(g_madeLists.begin(), g_madeLists.end(),
                     [&](const auto& entry) { return entry.first == getpid() && entry.second == list; })) {
        static bool registered = false;
        if (!registered) {
            registered = true;
            atexit(RemoveOwnMadeLists);
        }
        g_madeLists.emplace_back(getpid(), list);
    }
    kw::MakeDirs(folder);
    const std::string line =
        std::to_string((unsigned long long)st.st_dev) + "\t" + std::to_string((unsigned long long)st.st_ino) + "\t" + path + "\n";
    // O_APPEND puts each line at the end, and each line goes out in one write. If the open fails,
    // the file is simply not recorded.
    const int fd = open(list.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ssize_t written = write(fd, line.data(), line.size());
    (void)written;
    close(fd);
}

}  // namespace

namespace kw {

// Every entry point below maps Windows names through here. A name kw::ValidPathName refuses fails
// with ERROR_INVALID_NAME and leaves host unchanged; any other name goes through ToHostPath.
bool ResolvePath(std::u16string_view win, std::string& host)
{
    if (!ValidPathName(win)) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    host = ToHostPath(win);
    return true;
}

}  // namespace kw

extern "C" {

// Steps in order: check the name, work out the access wanted, handle folders, refuse writes to
// read-only files, pick creation flags, open and claim share access, truncate, then wrap the
// descriptor. On success the last error is ERROR_SUCCESS, or ERROR_ALREADY_EXISTS when OPEN_ALWAYS
// or CREATE_ALWAYS found the file already there.
HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE)
{
    // An empty name reports ERROR_PATH_NOT_FOUND; a null pointer reports ERROR_INVALID_PARAMETER.
    if (!lpFileName || !*lpFileName) {
        SetLastError(lpFileName ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string path;
    if (!kw::ResolvePath(kw::View(lpFileName), path)) return INVALID_HANDLE_VALUE;
    bool rd = (dwDesiredAccess & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA)) != 0;
    bool wr = (dwDesiredAccess & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
    // Example: FILE_APPEND_DATA alone makes wr and appendOnly true, so writes go to the end.
    // Adding GENERIC_WRITE makes appendOnly false.
    bool appendOnly = (dwDesiredAccess & FILE_APPEND_DATA) && !(dwDesiredAccess & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA));
    // Both share values are worked out here and only used when kw::ClaimShareAccess is called on
    // the descriptor.
    const unsigned shareAccess = kw::ShareAccessOf(dwDesiredAccess, dwFlagsAndAttributes);
    const unsigned shareMode = kw::ShareModeOf(dwShareMode);

    struct stat st;
    // stat follows symbolic links, so a link to a folder takes the folder branch.
    bool exists = stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        // A folder opens only with backup semantics, as a handle that reads
        // and writes nothing; write access needs a writable folder.
        if (!(dwFlagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) || (wr && !(st.st_mode & S_IWUSR)) ||
            dwCreationDisposition == TRUNCATE_EXISTING || dwCreationDisposition == CREATE_ALWAYS) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        // CREATE_NEW on an existing folder fails only after the access checks above have passed.
        if (dwCreationDisposition == CREATE_NEW) {
            SetLastError(ERROR_FILE_EXISTS);
            return INVALID_HANDLE_VALUE;
        }
        // The folder is opened read-only just to hold the share claim. readable and writable stay
        // false.
        int dfd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd < 0) {
            SetErrno(errno);
            return INVALID_HANDLE_VALUE;
        }
        if (DWORD e = kw::ClaimShareAccess(dfd, shareAccess, shareMode)) {
            close(dfd);
            SetLastError(e);
            return INVALID_HANDLE_VALUE;
        }
        auto* f = new FileObject();
        f->fd = dfd;
        // Even a successful open reports ERROR_ALREADY_EXISTS when OPEN_ALWAYS finds the folder.
        SetLastError(dwCreationDisposition == OPEN_ALWAYS ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
        return kw::AddHandle(f);
    }
    // A read-only file cannot be opened for writing, whoever asks.
    if (exists && wr && !(st.st_mode & S_IWUSR)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // The last error left on success. It stays ERROR_SUCCESS unless OPEN_ALWAYS or CREATE_ALWAYS
    // found an existing file.
    DWORD okError = ERROR_SUCCESS;
    int create = 0;
    bool truncate = false;
    switch (dwCreationDisposition) {
    // O_EXCL makes an existing file fail with EEXIST, which SetErrno maps.
    case CREATE_NEW: create = O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS:
        create = O_CREAT;
        truncate = true;
        if (exists) okError = ERROR_ALREADY_EXISTS;
        break;
    // No O_CREAT here, so a missing file fails with ENOENT and SetMissingError picks between file
    // and path not found.
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS:
        create = O_CREAT;
        if (exists) okError = ERROR_ALREADY_EXISTS;
        break;
    case TRUNCATE_EXISTING:
        // Truncating needs write access; without it the call fails before the disk is touched.
        if (!wr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        truncate = true;
        break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
    // The file is truncated only once the share modes allow the open, so a
    // refused open leaves the content alone. A writing handle is opened for
    // reading as well, where the file allows it, so that it can keep its
    // share marks; ReadFile still goes by the access asked for.
    const bool writes = wr || truncate;
    // Example: GENERIC_READ with OPEN_EXISTING gives O_CLOEXEC|O_RDONLY. GENERIC_WRITE with
    // CREATE_ALWAYS gives O_CLOEXEC|O_CREAT|O_RDWR; truncation happens later through ftruncate,
    // never through O_TRUNC.
    int flags = O_CLOEXEC | create | (appendOnly ? O_APPEND : 0) | (writes ? O_RDWR : O_RDONLY);
    // The mode matters only when the open creates the file.
    const mode_t mode = (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0644;
    int fd = -1;
    // A file deleted between its opening and the share test is opened again
    // (or made again, as the disposition says).
    for (int attempt = 0;; ++attempt) {
        fd = open(path.c_str(), flags, mode);
        // If the file denies reading, the open is retried write-only with the same creation flags,
        // so the handle loses only its share marks.
        if (fd < 0 && errno == EACCES && writes) fd = open(path.c_str(), (flags & ~O_ACCMODE) | O_WRONLY, mode);
        if (fd < 0) {
            if (errno == ENOENT) SetMissingError(path);
            else SetErrno(errno);
            return INVALID_HANDLE_VALUE;
        }
        const DWORD e = kw::ClaimShareAccess(fd, shareAccess, shareMode);
        if (e == ERROR_SUCCESS) break;
        close(fd);
        if (e != ERROR_FILE_NOT_FOUND || attempt == 2) {
            SetLastError(e);
            return INVALID_HANDLE_VALUE;
        }
    }
    // ftruncate runs after the share claim has succeeded.
    if (truncate && ftruncate(fd, 0) != 0) {
        SetErrno(errno);
        close(fd);
        return INVALID_HANDLE_VALUE;
    }
    auto* f = new FileObject();
    f->fd = fd;
    f->append = appendOnly;
    f->readable = rd;
    f->writable = wr;
    // The host path is kept so the file is unlinked when the last reference to the object goes.
    if (dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) f->deleteOnClose = path;
    SetLastError(okError);
    return kw::AddHandle(f);
}

HANDLE CreateFileA(LPCSTR lpFileName, DWORD a, DWORD s, LPSECURITY_ATTRIBUTES sa, DWORD d, DWORD f, HANDLE t)
{
    // The null check is made here because Widen is handed the pointer directly.
    if (!lpFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(Widen(lpFileName).c_str(), a, s, sa, d, f, t);
}

// Reads until n bytes arrive or end of file, retrying EINTR, so a short count means end of file.
// Example: 100 bytes left and n=4096 gives *lpRead=100 and TRUE. *lpRead is zeroed first, so a
// failure reports 0. The overlapped argument is ignored.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD n, LPDWORD lpRead, LPOVERLAPPED)
{
    auto* f = kw::GetHandleObject<FileObject>(hFile);
    if (lpRead) *lpRead = 0;
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!f->readable) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    size_t done = 0;
    while (done < n) {
        ssize_t r = read(f->fd, (char*)lpBuffer + done, n - done);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            SetErrno(errno);
            return FALSE;
        }
        if (r == 0) break;
        done += (size_t)r;
    }
    if (lpRead) *lpRead = (DWORD)done;
    return TRUE;
}

// Writes until all n bytes are out, retrying EINTR. On failure *lpWritten holds the bytes already
// written, and a write returning 0 is reported as ENOSPC.
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD n, LPDWORD lpWritten, LPOVERLAPPED)
{
    auto* f = kw::GetHandleObject<FileObject>(hFile);
    if (lpWritten) *lpWritten = 0;
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!f->writable) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    size_t done = 0;
    while (done < n) {
        ssize_t r = write(f->fd, (const char*)lpBuffer + done, n - done);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            if (lpWritten) *lpWritten = (DWORD)done;
            SetErrno(r < 0 ? errno : ENOSPC);
            return FALSE;
        }
        done += (size_t)r;
    }
    if (lpWritten) *lpWritten = (DWORD)done;
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE hFile)
{
    auto* f = kw::GetHandleObject<FileObject>(hFile);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The fsync result is not looked at: a valid handle always gives TRUE.
    fsync(f->fd);
    return TRUE;
}

BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER dist, PLARGE_INTEGER lpNew, DWORD method)
{
    auto* f = kw::GetHandleObject<FileObject>(hFile);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // An unknown method gives -1 and fails with ERROR_INVALID_PARAMETER before lseek is called.
    int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
    if (whence < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    off_t pos = lseek(f->fd, (off_t)dist.QuadPart, whence);
    if (pos < 0) {
        // lseek gives EINVAL for a position before the start, which is reported as
        // ERROR_NEGATIVE_SEEK.
        SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : kw::ErrnoToWin32(errno));
        return FALSE;
    }
    if (lpNew) lpNew->QuadPart = pos;
    return TRUE;
}

DWORD SetFilePointer(HANDLE hFile, LONG lDist, PLONG lpHigh, DWORD method)
{
    LARGE_INTEGER d, out;
    // With lpHigh the two halves form one 64-bit offset, e.g. lDist=0x10 and *lpHigh=1 give
    // 0x100000010. Without it lDist is sign-extended, so -1 moves back one byte.
    d.QuadPart = lpHigh ? (LONGLONG)(((uint64_t)(uint32_t)*lpHigh << 32) | (uint32_t)lDist) : (LONGLONG)lDist;
    if (!SetFilePointerEx(hFile, d, &out, method)) return INVALID_SET_FILE_POINTER;
    if (lpHigh) *lpHigh = out.HighPart;
    // Success clears the last error, so a caller can tell a real low part of 0xFFFFFFFF from
    // INVALID_SET_FILE_POINTER.
    SetLastError(ERROR_SUCCESS);
    return out.LowPart;
}

BOOL SetEndOfFile(HANDLE hFile)
{
    auto* f = kw::GetHandleObject<FileObject>(hFile);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The file is cut or extended to the current pointer position.
    off_t pos = lseek(f->fd, 0, SEEK_CUR);
    if (pos < 0 || ftruncate(f->fd, pos) != 0) {
        SetErrno(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize)
{
    auto* f = kw::GetHandleObject<FileObject>(hFile);
    struct stat st;
    // A failing fstat is also reported as ERROR_INVALID_HANDLE.
    if (!f || fstat(f->fd, &st) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    lpFileSize->QuadPart = st.st_size;
    return TRUE;
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpHigh)
{
    LARGE_INTEGER s;
    if (!GetFileSizeEx(hFile, &s)) return INVALID_FILE_SIZE;
    if (lpHigh) *lpHigh = (DWORD)s.HighPart;
    // As in SetFilePointer, clearing the last error tells a real low part equal to
    // INVALID_FILE_SIZE from a failure.
    SetLastError(ERROR_SUCCESS);
    return s.LowPart;
}

BOOL DeleteFileW(LPCWSTR lpFileName)
{
    // kw::FileChangePoint runs first in each call that changes the tree: DeleteFileW, CopyFileW,
    // MoveFileExW, CreateDirectoryW, RemoveDirectoryW and GetTempFileNameW.
    kw::FileChangePoint();
    std::string path;
    if (!kw::ResolvePath(kw::View(lpFileName), path)) return FALSE;
    struct stat st;
    // Folders and read-only files are not deleted, whoever asks.
    if (lstat(path.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // A file held open by a handle that does not share deletion stays.
    kw::DeleteGate gate(path);
    if (gate.Refused()) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    // The gate object lives to the end of the function, so its check covers the unlink.
    if (unlink(path.c_str()) != 0) {
        if (errno == ENOENT) SetMissingError(path);
        else SetErrno(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFileA(LPCSTR lpFileName) { return DeleteFileW(Widen(lpFileName).c_str()); }

BOOL CopyFileW(LPCWSTR lpExisting, LPCWSTR lpNew, BOOL bFailIfExists)
{
    kw::FileChangePoint();
    std::string src;
    if (!kw::ResolvePath(kw::View(lpExisting), src)) return FALSE;
    std::string dst;
    if (!kw::ResolvePath(kw::View(lpNew), dst)) return FALSE;
    // A missing source is reported through SetMissingError on the source path.
    int in = open(src.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        if (errno == ENOENT) SetMissingError(src);
        else SetErrno(errno);
        return FALSE;
    }
    struct stat st;
    if (fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(in);
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Copy aside and move into place, so a reader never sees a part; with
    // bFailIfExists the final name is claimed exclusively.
    int out = open(dst.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (bFailIfExists ? O_EXCL : O_TRUNC), 0644);
    if (out < 0) {
        int e = errno;
        close(in);
        if (e == EEXIST) SetLastError(ERROR_FILE_EXISTS);
        else if (e == ENOENT) SetMissingError(dst);
        else SetErrno(e);
        return FALSE;
    }
    char buf[65536];
    bool ok = true;
    for (;;) {
        ssize_t r = read(in, buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) { ok = false; break; }
        if (r == 0) break;
        ssize_t off = 0;
        while (off < r) {
            ssize_t w = write(out, buf + off, (size_t)(r - off));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) { ok = false; break; }
            off += w;
        }
        if (!ok) break;
    }
    // errno is saved before close, which could change it. When the loop ended with no errno, EIO
    // is reported instead.
    int e = errno;
    close(in);
    // The copy keeps the file's attributes, which here are its mode: a
    // program stays a program.
    if (ok && fchmod(out, st.st_mode & 07777) != 0) {
        e = errno;
        ok = false;
    }
    // A failing close also fails the copy, and the partial target is unlinked.
    if (close(out) != 0) ok = false;
    if (!ok) {
        unlink(dst.c_str());
        SetErrno(e ? e : EIO);
        return FALSE;
    }
    return TRUE;
}

BOOL CopyFileA(LPCSTR a, LPCSTR b, BOOL f) { return CopyFileW(Widen(a).c_str(), Widen(b).c_str(), f); }

BOOL MoveFileExW(LPCWSTR lpExisting, LPCWSTR lpNew, DWORD dwFlags)
{
    kw::FileChangePoint();
    std::string src;
    if (!kw::ResolvePath(kw::View(lpExisting), src)) return FALSE;
    std::string dst;
    if (!kw::ResolvePath(kw::View(lpNew), dst)) return FALSE;
    struct stat st;
    // A missing source is judged by its own path; a later ENOENT from rename is reported against
    // the target.
    if (lstat(src.c_str(), &st) != 0) {
        SetMissingError(src);
        return FALSE;
    }
    if (lstat(dst.c_str(), &st) == 0) {
        // Without MOVEFILE_REPLACE_EXISTING any existing target, file or folder, stops the move.
        if (!(dwFlags & MOVEFILE_REPLACE_EXISTING)) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
        // A read-only file is not replaced.
        if (!S_ISDIR(st.st_mode) && !(st.st_mode & S_IWUSR)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    // Neither the file moved nor the one it replaces may be held open by a
    // handle that does not share deletion.
    kw::DeleteGate gate(src, dst);
    if (gate.Refused()) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    if (rename(src.c_str(), dst.c_str()) != 0) {
        if (errno == ENOENT) SetMissingError(dst);
        else SetErrno(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL MoveFileW(LPCWSTR a, LPCWSTR b) { return MoveFileExW(a, b, 0); }

// An empty name reports ERROR_PATH_NOT_FOUND. Only the directory and read-only bits are worked
// out: a folder is DIRECTORY, anything else ARCHIVE.
DWORD GetFileAttributesW(LPCWSTR lpFileName)
{
    if (!lpFileName || !*lpFileName) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    std::string path;
    if (!kw::ResolvePath(kw::View(lpFileName), path)) return INVALID_FILE_ATTRIBUTES;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        const int error = errno;
        // A library is kept as "name.so" and known as "name.dll", a program
        // kept as "name" is known as "name.exe".
        std::string module = ModuleFileOf(path);
        // The module fallback runs only on ENOENT. Example: a missing "x/foo.dll" is looked up as
        // "x/foo.so". If that is missing too, the error for the original path is reported.
        if (error != ENOENT || module.empty() || stat(module.c_str(), &st) != 0) {
            if (error == ENOENT) SetMissingError(path);
            else SetErrno(error);
            return INVALID_FILE_ATTRIBUTES;
        }
    }
    DWORD a = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
    return a;
}

DWORD GetFileAttributesA(LPCSTR lpFileName) { return GetFileAttributesW(Widen(lpFileName).c_str()); }

BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes)
{
    if (!lpFileName || !*lpFileName) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    std::string path;
    if (!kw::ResolvePath(kw::View(lpFileName), path)) return FALSE;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) SetMissingError(path);
        else SetErrno(errno);
        return FALSE;
    }
    mode_t mode = st.st_mode & 07777;
    // Setting READONLY clears every write bit; clearing it restores only the owner's. Example:
    // 0664 becomes 0444, and then 0644.
    mode = (dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~(mode_t)0222) : (mode | S_IWUSR);
    if (chmod(path.c_str(), mode) != 0) {
        SetErrno(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES)
{
    kw::FileChangePoint();
    if (!lpPathName || !*lpPathName) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    std::string path;
    if (!kw::ResolvePath(kw::View(lpPathName), path)) return FALSE;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // Only one level is made. A missing parent gives ENOENT, reported as ERROR_PATH_NOT_FOUND.
    if (mkdir(path.c_str(), 0755) != 0) {
        if (errno == EEXIST) SetLastError(ERROR_ALREADY_EXISTS);
        else if (errno == ENOENT) SetLastError(ERROR_PATH_NOT_FOUND);
        else SetErrno(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL CreateDirectoryA(LPCSTR p, LPSECURITY_ATTRIBUTES sa) { return CreateDirectoryW(Widen(p).c_str(), sa); }

BOOL RemoveDirectoryW(LPCWSTR lpPathName)
{
    kw::FileChangePoint();
    std::string path;
    if (!kw::ResolvePath(kw::View(lpPathName), path)) return FALSE;
    // A folder held open by a handle that does not share deletion stays.
    kw::DeleteGate gate(path);
    if (gate.Refused()) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    if (rmdir(path.c_str()) != 0) {
        if (errno == ENOENT) SetMissingError(path);
        else if (errno == ENOTDIR) SetLastError(ERROR_DIRECTORY);
        else SetErrno(errno);
        return FALSE;
    }
    return TRUE;
}

HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData)
{
    if (!lpFileName || !lpFindFileData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::u16string_view pathView = kw::View(lpFileName);
    // The path is split at its last separator of either kind. "C:\\Logs\\*.txt" gives folder
    // "C:\\Logs\\" and pattern "*.txt"; a bare "*.txt" searches ".".
    size_t cut = pathView.find_last_of(u"\\/");
    std::u16string_view pattern = cut == std::u16string_view::npos ? pathView : pathView.substr(cut + 1);
    std::u16string dirPart = cut == std::u16string_view::npos ? std::u16string(u".") : std::u16string(pathView.substr(0, cut + 1));
    // A path ending in a separator leaves no pattern and fails with ERROR_FILE_NOT_FOUND.
    if (pattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::string dir;
    if (!kw::ResolvePath(dirPart, dir)) return INVALID_HANDLE_VALUE;
    auto* find = new FindObject();
    // Without '*' or '?' the pattern must equal a name, ignoring case. With them, "." and ".." are
    // listed too when they match, as they do for "*".
    bool wild = pattern.find_first_of(u"*?") != std::u16string_view::npos;
    DIR* d = opendir(dir.c_str());
    if (!d) {
        delete find;
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    while (dirent* e = readdir(d)) {
        std::u16string name = kw::Utf8ToUtf16(e->d_name);
        if (wild ? !WildMatch(pattern, name) : !kw::EqualNoCase(pattern, name)) continue;
        std::string full = dir + (dir.back() == '/' ? "" : "/") + e->d_name;
        struct stat st;
        // An entry whose stat fails, such as a broken link, is left out.
        if (stat(full.c_str(), &st) != 0) continue;
        WIN32_FIND_DATAW fd;
        FillFindData(fd, name, st);
        find->entries.push_back(fd);
    }
    closedir(d);
    if (find->entries.empty()) {
        delete find;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // The platform's file system lists a folder in case-insensitive name
    // order, not in the order the entries were made.
    std::sort(find->entries.begin(), find->entries.end(), [](const WIN32_FIND_DATAW& a, const WIN32_FIND_DATAW& b) {
        int c = kw::CompareNoCase(kw::View(a.cFileName), kw::View(b.cFileName));
        // Names that differ only in case are ordered by their raw code units, so the order is the
        // same on every call.
        return c != 0 ? c < 0 : kw::View(a.cFileName) < kw::View(b.cFileName);
    });
    *lpFindFileData = find->entries[0];
    find->next = 1;
    return kw::AddHandle(find);
}

BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData)
{
    auto* find = kw::GetHandleObject<FindObject>(hFindFile);
    if (!find) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Once every entry has been returned, each further call fails with ERROR_NO_MORE_FILES.
    if (find->next >= find->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *lpFindFileData = find->entries[find->next++];
    return TRUE;
}

static void NarrowFind(const WIN32_FIND_DATAW& w, WIN32_FIND_DATAA& a)
{
    memset(&a, 0, sizeof a);
    a.dwFileAttributes = w.dwFileAttributes;
    a.ftCreationTime = w.ftCreationTime;
    a.ftLastAccessTime = w.ftLastAccessTime;
    a.ftLastWriteTime = w.ftLastWriteTime;
    a.nFileSizeHigh = w.nFileSizeHigh;
    a.nFileSizeLow = w.nFileSizeLow;
    std::string n = kw::ToAcp(kw::View(w.cFileName));
    // The ANSI name is cut to MAX_PATH-1 bytes; the memset leaves the terminator.
    strncpy(a.cFileName, n.c_str(), MAX_PATH - 1);
}

HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData)
{
    WIN32_FIND_DATAW w;
    HANDLE h = FindFirstFileW(Widen(lpFileName).c_str(), &w);
    if (h != INVALID_HANDLE_VALUE && lpFindFileData) NarrowFind(w, *lpFindFileData);
    return h;
}

BOOL FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData)
{
    WIN32_FIND_DATAW w;
    if (!FindNextFileW(hFindFile, &w)) return FALSE;
    if (lpFindFileData) NarrowFind(w, *lpFindFileData);
    return TRUE;
}

BOOL FindClose(HANDLE hFindFile)
{
    // Only find handles are closed here. A file handle fails with ERROR_INVALID_HANDLE and stays
    // open.
    if (!kw::GetHandleObject<FindObject>(hFindFile)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    kw::CloseKernelHandle(hFindFile);
    return TRUE;
}

DWORD GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer)
{
    // Follows the CopyOut size rule: too small a buffer returns the size needed, terminator
    // included.
    return CopyOut(kw::CurrentDirectory(), lpBuffer, nBufferLength);
}

// The current folder is the process's own Windows path: the Linux working
// folder of the host program stays where it is.
BOOL SetCurrentDirectoryW(LPCWSTR lpPathName)
{
    if (!lpPathName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string path;
    if (!kw::ResolvePath(kw::View(lpPathName), path)) return FALSE;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        // A missing folder reports ERROR_FILE_NOT_FOUND directly, without SetMissingError.
        SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : kw::ErrnoToWin32(errno));
        return FALSE;
    }
    if (!S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    std::u16string full = kw::FullWindowsPath(kw::View(lpPathName));
    // "C:\\Work\\" is stored as "C:\\Work", while a root such as "C:\\" keeps its backslash
    // because its size is 3.
    if (full.size() > 3 && full.back() == u'\\') full.pop_back();
    kw::SetCurrentDirectoryPath(full);
    return TRUE;
}

DWORD GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer, LPWSTR* lpFilePart)
{
    const std::u16string out = kw::FullWindowsPath(kw::View(lpFileName));
    DWORD r = CopyOut(out, lpBuffer, nBufferLength);
    if (lpFilePart) {
        *lpFilePart = nullptr;
        // r < nBufferLength holds only when the copy was made. lpFilePart then points after the
        // last backslash, e.g. at "b.txt" in "C:\\a\\b.txt". It stays null when the path ends in a
        // backslash.
        if (lpBuffer && r < nBufferLength && out.back() != u'\\') {
            size_t s = out.rfind(u'\\');
            *lpFilePart = lpBuffer + s + 1;
        }
    }
    return r;
}

// Both forms call TempPath, so whichever comes first does the sweep and makes the folder.
DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer) { return CopyOut(TempPath(), lpBuffer, nBufferLength); }
DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer) { return CopyOut(TempPath(), lpBuffer, nBufferLength); }

UINT GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName)
{
    kw::FileChangePoint();
    if (!lpPathName || !lpTempFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string dir(kw::View(lpPathName));
    if (!dir.empty() && dir.back() != u'\\' && dir.back() != u'/') dir += u'\\';
    // At most three characters of the prefix are used.
    std::u16string prefix(kw::View(lpPrefixString).substr(0, 3));
    struct stat st;
    std::string hostDir;
    // The full name is checked as a path here; the folder is then mapped on its own and must
    // already exist, or the call fails with ERROR_DIRECTORY.
    if (!kw::ResolvePath(dir + prefix, hostDir)) return 0;
    hostDir = ToHostPath(dir);
    if (stat(hostDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return 0;
    }
    // Builds prefix + hex of the low 16 bits + ".tmp": prefix "log" and n=0x1A2 give "log1A2.tmp"
    // in the given folder.
    auto makeName = [&](UINT n) {
        char hex[8];
        snprintf(hex, sizeof hex, "%X", n & 0xFFFF);
        return dir + prefix + kw::Utf8ToUtf16(hex) + u".tmp";
    };
    // With a caller's number only the name is formed: no file is created and nothing is written
    // down.
    if (uUnique) {
        std::u16string name = makeName(uUnique);
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        memcpy(lpTempFileName, name.c_str(), (name.size() + 1) * sizeof(char16_t));
        return uUnique & 0xFFFF;
    }
    // Start from a value of the clock and the process, then walk the 65535
    // numbers until a name can be created exclusively.
    UINT start = ((UINT)GetTickCount() ^ ((UINT)getpid() * 2654435761u)) & 0xFFFF;
    kw::MachineLock machine("temp");
    if (!machine.Usable()) {
        SetLastError(machine.Error());
        return 0;
    }
    for (UINT k = 0; k < 0xFFFF; ++k) {
        // n runs from 1 to 0xFFFF and is never 0, which means failure. Example: start=0xFFFF and
        // k=0 give n=1.
        UINT n = ((start + k) % 0xFFFF) + 1;
        std::u16string name = makeName(n);
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        const std::string host = ToHostPath(name);
        // O_EXCL claims the name. The empty file stays on disk after close and is recorded under
        // the machine's lock.
        int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            close(fd);
            NoteMadeFile(host);
            memcpy(lpTempFileName, name.c_str(), (name.size() + 1) * sizeof(char16_t));
            return n;
        }
        // Any error other than EEXIST ends the walk at once.
        if (errno != EEXIST) {
            SetErrno(errno);
            return 0;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName)
{
    // The W call refuses names of MAX_PATH units or more, so a successful result fits here.
    WCHAR out[MAX_PATH];
    UINT r = GetTempFileNameW(Widen(lpPathName).c_str(), Widen(lpPrefixString).c_str(), uUnique, out);
    if (r) {
        std::string a = kw::ToAcp(kw::View(out));
        memcpy(lpTempFileName, a.c_str(), a.size() + 1);
    }
    return r;
}

UINT GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize) { return CopyOut(u"C:\\Windows", lpBuffer, uSize); }
UINT GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize) { return CopyOut(u"C:\\Windows\\System32", lpBuffer, uSize); }
UINT GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize) { return CopyOut(u"C:\\Windows\\System32", lpBuffer, uSize); }

DWORD GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize)
{
    // The name is converted to UTF-8 and looked up in the host process's environment; the value
    // comes back through CopyOut.
    std::string name = kw::Utf16ToUtf8(kw::View(lpName));
    const char* v = getenv(name.c_str());
    if (!v) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    return CopyOut(kw::Utf8ToUtf16(v), lpBuffer, nSize);
}

BOOL GetComputerNameW(LPWSTR lpBuffer, LPDWORD nSize)
{
    std::u16string name = u"KW-MACHINE";
    if (!nSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // This does not follow CopyOut's rule. If the buffer is too small, *nSize gets the size needed
    // with the terminator (11 for the 10-unit name) and the call fails with ERROR_BUFFER_OVERFLOW.
    // On success *nSize gets the length without the terminator.
    if (!lpBuffer || *nSize < name.size() + 1) {
        *nSize = (DWORD)name.size() + 1;
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return FALSE;
    }
    memcpy(lpBuffer, name.c_str(), (name.size() + 1) * 2);
    *nSize = (DWORD)name.size();
    return TRUE;
}

}  // extern "C"
