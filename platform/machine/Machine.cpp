/*
 * Chooses and prepares the machine folder, converts text between UTF-16, UTF-8, code page 1252 and
 * percent-encoded form, maps Windows paths to host paths and back, and provides file helpers, a
 * per-name file lock and an allocation fault countdown. g_folderMutex guards the override and the
 * last prepared root; each time MachineFolder meets a root other than the prepared one it creates
 * the drive_c tree and raises the generation, so a caller comparing generations notices a change
 * of folder or a reset. ToHostPath resolves each component through AppendComponent, which falls
 * back to a case-insensitive directory scan built on the UTF conversions and FoldUpper.
 */
#include "machine/Machine.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "winerror.h"

namespace kw {

namespace {

std::mutex g_folderMutex;
std::string g_override;
bool g_hasOverride = false;
// Starts at 1; the first MachineFolder call prepares a root and raises it to 2, so a generation of
// 0 is never returned.
std::atomic<uint64_t> g_generation{1};
// The root whose tree was last created; clearing it forces the next MachineFolder to prepare again
// and raise the generation even for the same root.
std::string g_preparedFor;

void PrepareTree(const std::string& root)
{
    MakeDirs(root + "/drive_c/Windows/System32/spool/drivers/x64/3");
    MakeDirs(root + "/drive_c/Windows/System32/spool/PRINTERS");
    MakeDirs(root + "/drive_c/Temp");
    MakeDirs(root + "/drive_c/Users/User/Documents");
    MakeDirs(root + "/drive_c/ProgramData");
}

bool RemoveTree(const std::string& path)
{
    struct stat st;
    // lstat, so a symbolic link is unlinked rather than followed into its target; a path already
    // gone counts as removed.
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (S_ISDIR(st.st_mode)) {
        DIR* d = opendir(path.c_str());
        if (d) {
            while (dirent* e = readdir(d)) {
                if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
                // Failures of children are not checked here; they surface as rmdir failing on the
                // still non-empty directory.
                RemoveTree(path + "/" + e->d_name);
            }
            closedir(d);
        }
        return rmdir(path.c_str()) == 0;
    }
    return unlink(path.c_str()) == 0;
}

}  // namespace

std::string MachineFolder()
{
    std::lock_guard<std::mutex> lock(g_folderMutex);
    std::string root;
    // Priority: an explicit override, then KW_MACHINE when set and non-empty, then
    // $HOME/.kw-machine, then /tmp/.kw-machine.
    if (g_hasOverride) {
        root = g_override;
    } else if (const char* env = getenv("KW_MACHINE"); env && *env) {
        root = env;
    } else {
        const char* home = getenv("HOME");
        root = std::string(home && *home ? home : "/tmp") + "/.kw-machine";
    }
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if (root != g_preparedFor) {
        PrepareTree(root);
        g_preparedFor = root;
        g_generation++;
    }
    return root;
}

uint64_t MachineGeneration()
{
    // Called for its side effect: a changed root is prepared and counted before the generation is
    // read.
    MachineFolder();
    return g_generation.load();
}

void SetMachineFolderOverride(const char* path)
{
    {
        std::lock_guard<std::mutex> lock(g_folderMutex);
        // A null path removes the override, falling back to the environment on the next call.
        g_hasOverride = path != nullptr;
        g_override = path ? path : "";
        g_preparedFor.clear();
    }
    MachineFolder();
}

void ResetMachineFolder()
{
    std::string root = MachineFolder();
    // Refuses to empty the host root "/" (or an empty root); only the entries inside the folder
    // are removed, not the folder itself.
    if (root.size() > 1) {
        DIR* d = opendir(root.c_str());
        if (d) {
            while (dirent* e = readdir(d)) {
                if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
                RemoveTree(root + "/" + e->d_name);
            }
            closedir(d);
        }
    }
    {
        std::lock_guard<std::mutex> lock(g_folderMutex);
        g_preparedFor.clear();
    }
    // Recreates the empty tree and raises the generation, since g_preparedFor was just cleared.
    MachineFolder();
}

// ---- text -------------------------------------------------------------------------------

std::string PercentEncode(std::u16string_view s)
{
    std::string u = Utf16ToUtf8(s), out;
    out.reserve(u.size());
    for (unsigned char c : u) {
        // Only '%' and control bytes below 0x20 are escaped, so the result never holds a newline;
        // a newline 0x0A becomes "%0A", while multi-byte UTF-8 passes through unescaped.
        if (c == '%' || c < 0x20) {
            static const char hex[] = "0123456789ABCDEF";
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += (char)c;
        }
    }
    return out;
}

std::u16string PercentDecode(std::string_view s)
{
    auto digit = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return 0;
    };
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // A '%' needs two following characters to be decoded; one near the end is copied as is.
        // Non-hex digits count as 0.
        if (s[i] == '%' && i + 2 < s.size()) {
            out += (char)(digit(s[i + 1]) * 16 + digit(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return Utf8ToUtf16(out);
}

std::string Utf16ToUtf8(std::u16string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        // A high surrogate followed by a low one is combined: D83D DE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600, written as four bytes.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += (char)c;
        } else if (c < 0x800) {
            out += (char)(0xC0 | (c >> 6));
            out += (char)(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += (char)(0xE0 | (c >> 12));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        } else {
            out += (char)(0xF0 | (c >> 18));
            out += (char)(0x80 | ((c >> 12) & 0x3F));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view s)
{
    std::u16string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char b = (unsigned char)s[i];
        uint32_t c;
        size_t n;
        // The lead byte sets the sequence length n and its payload bits; a byte that cannot start
        // a sequence becomes U+FFFD and one byte is skipped.
        if (b < 0x80) { c = b; n = 1; }
        else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; n = 2; }
        else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; n = 3; }
        else if ((b & 0xF8) == 0xF0) { c = b & 0x07; n = 4; }
        else { out += u'\xFFFD'; ++i; continue; }
        // A sequence cut off by the end of the input yields one U+FFFD and ends decoding.
        if (i + n > s.size()) { out += u'\xFFFD'; break; }
        bool ok = true;
        for (size_t k = 1; k < n; ++k) {
            unsigned char t = (unsigned char)s[i + k];
            if ((t & 0xC0) != 0x80) { ok = false; break; }
            c = (c << 6) | (t & 0x3F);
        }
        // A bad continuation byte replaces only the lead byte, so decoding resumes at the next
        // byte.
        if (!ok) { out += u'\xFFFD'; ++i; continue; }
        i += n;
        // Code points above the BMP are split back into a surrogate pair.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += (char16_t)(0xD800 + (c >> 10));
            out += (char16_t)(0xDC00 + (c & 0x3FF));
        } else {
            out += (char16_t)c;
        }
    }
    return out;
}

// Code page 1252: bytes 0x80-0x9F map to these characters (0 = undefined).
static const char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::u16string Acp(std::string_view s)
{
    std::u16string out;
    out.reserve(s.size());
    for (unsigned char b : s) {
        // Bytes 0x80-0x9F go through the table; an undefined entry (0) keeps the byte's own value,
        // and every other byte maps to the same code unit.
        if (b >= 0x80 && b < 0xA0) out += kCp1252High[b - 0x80] ? kCp1252High[b - 0x80] : (char16_t)b;
        else out += (char16_t)b;
    }
    return out;
}

std::string ToAcp(std::u16string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (char16_t c : s) {
        // ASCII and 0xA0-0xFF map to the same byte; anything else is looked up in the 0x80-0x9F
        // table and becomes '?' when absent.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) { out += (char)c; continue; }
        char m = '?';
        for (int k = 0; k < 32; ++k)
            if (kCp1252High[k] == c && c != 0) { m = (char)(0x80 + k); break; }
        out += m;
    }
    return out;
}

std::u16string FromAnsiZ(const char* s) { return s ? Acp(s) : std::u16string(); }

size_t Wcslen(const char16_t* s)
{
    size_t n = 0;
    if (s) while (s[n]) ++n;
    return n;
}

std::u16string_view View(const char16_t* s) { return s ? std::u16string_view(s, Wcslen(s)) : std::u16string_view(); }

char16_t FoldUpper(char16_t c)
{
    if (c >= u'a' && c <= u'z') return c - 32;
    if (c < 0x80) return c;
    // Latin-1 lowercase letters sit 32 above their capitals; 0xF7 is the division sign and has no
    // case, and 0xFF's capital lies in Latin Extended-A.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149) {
        // Latin Extended-A pairs: even upper, odd lower (with the 0x139-0x148
        // and 0x179-0x17E ranges shifted by one).
        bool shifted = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        // Example: 0x101 is odd outside the shifted ranges, so it becomes 0x100; 0x13A lies in a
        // shifted range and is even, so it becomes 0x139.
        if (shifted ? (c % 2 == 0) : (c % 2 == 1)) return c - 1;
        return c;
    }
    // Greek lowercase except the final sigma 0x3C2, which has no capital of its own.
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 32;
    if (c >= 0x430 && c <= 0x44F) return c - 32;
    // Cyrillic 0x450-0x45F have capitals 80 below, at 0x400-0x40F.
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    if (c >= 0xFF41 && c <= 0xFF5A) return c - 32;
    return c;
}

char16_t FoldLower(char16_t c)
{
    if (c >= u'A' && c <= u'Z') return c + 32;
    if (c < 0x80) return c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c == 0x178) return 0xFF;
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149) {
        bool shifted = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (shifted ? (c % 2 == 1) : (c % 2 == 0)) return c + 1;
        return c;
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;
    return c;
}

std::u16string UpperCase(std::u16string_view s)
{
    std::u16string out(s);
    for (auto& c : out) c = FoldUpper(c);
    return out;
}

int CompareNoCase(std::u16string_view a, std::u16string_view b)
{
    // Compares unit by unit after upper-folding; when one string is a prefix of the other, the
    // shorter sorts first.
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        char16_t x = FoldUpper(a[i]), y = FoldUpper(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool EqualNoCase(std::u16string_view a, std::u16string_view b)
{
    // Folding maps one unit to one unit, so differing lengths can never be equal and are rejected
    // without a scan.
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

// ---- paths -------------------------------------------------------------------------------

namespace {

// Appends one component to a Linux path, taking an existing entry that
// matches ignoring case when the exact name does not exist.
void AppendComponent(std::string& path, const std::u16string& comp)
{
    std::string name = Utf16ToUtf8(comp);
    std::string exact = path + (path.empty() || path.back() == '/' ? "" : "/") + name;
    struct stat st;
    // "." and ".." and names that exist exactly are used as given; only a missing name pays for a
    // directory scan.
    if (comp == u"." || comp == u".." || lstat(exact.c_str(), &st) == 0) {
        path = exact;
        return;
    }
    DIR* d = opendir(path.empty() ? "." : path.c_str());
    if (d) {
        while (dirent* e = readdir(d)) {
            // The first entry readdir returns that matches ignoring case wins; the order among
            // several such entries is whatever the directory yields.
            if (EqualNoCase(Utf8ToUtf16(e->d_name), comp)) {
                std::string found = path + (path.empty() || path.back() == '/' ? "" : "/") + e->d_name;
                closedir(d);
                path = found;
                return;
            }
        }
        closedir(d);
    }
    // No match: the exact name is kept, so a file about to be created gets the spelling the caller
    // gave.
    path = exact;
}

}  // namespace

std::string ToHostPath(std::u16string_view win)
{
    std::string base;
    std::u16string_view rest = win;
    if (win.size() >= 2 && win[1] == u':' &&
        ((win[0] >= u'a' && win[0] <= u'z') || (win[0] >= u'A' && win[0] <= u'Z'))) {
        char16_t drive = FoldLower(win[0]);
        // Drive Z: is the host root; every other letter maps to drive_<letter> in lower case under
        // the machine folder, e.g. "D:\x" to "<machine>/drive_d/x".
        base = drive == u'z' ? std::string("/") : MachineFolder() + "/drive_" + (char)drive;
        rest = win.substr(2);
    } else if (!win.empty() && (win[0] == u'/' || (win[0] == u'\\' && !(win.size() > 1 && win[1] == u'\\')))) {
        base = win[0] == u'/' ? "/" : MachineFolder() + "/drive_c";
    }
    // Split on both separators; drop empty components.
    std::string path = base;
    std::u16string comp;
    auto flush = [&]() {
        if (!comp.empty()) AppendComponent(path, comp);
        comp.clear();
    };
    for (char16_t c : rest) {
        // Both separators split, and empty components are dropped, so "C:\\a\\\\b" gives
        // ".../drive_c/a/b".
        if (c == u'\\' || c == u'/') flush();
        else comp += c;
    }
    flush();
    if (path.empty()) path = base.empty() ? "." : base;
    bool trailing = !win.empty() && (win.back() == u'\\' || win.back() == u'/');
    // A trailing separator in the input is kept as '/' so callers can still tell a directory was
    // meant.
    if (trailing && path.back() != '/') path += '/';
    return path;
}

std::u16string FromHostPath(const std::string& host)
{
    std::string abs = host;
    if (abs.empty() || abs[0] != '/') {
        char cwd[4096];
        // When getcwd fails the path stays relative and comes out under Z: as it is.
        if (getcwd(cwd, sizeof cwd)) abs = std::string(cwd) + "/" + abs;
    }
    std::string driveC = MachineFolder() + "/drive_c";
    std::u16string out;
    std::string rest;
    // The prefix must end at a separator, so "<machine>/drive_cx" is not taken as drive C:.
    // Example: "<machine>/drive_c/Temp" gives "C:\Temp", the folder itself "C:\".
    if (abs.compare(0, driveC.size(), driveC) == 0 && (abs.size() == driveC.size() || abs[driveC.size()] == '/')) {
        out = u"C:";
        rest = abs.substr(driveC.size());
    } else {
        out = u"Z:";
        rest = abs;
    }
    if (rest.empty()) rest = "/";
    for (char16_t c : Utf8ToUtf16(rest)) out += c == u'/' ? u'\\' : c;
    return out;
}

DWORD ErrnoToWin32(int e)
{
    switch (e) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC: return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EBUSY: return ERROR_BUSY;
    // Any errno not listed becomes ERROR_GEN_FAILURE.
    default: return ERROR_GEN_FAILURE;
    }
}

bool ReadFileBytes(const std::string& path, std::string& data)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Cleared only after the open succeeds, so on false the caller's data is left as it was.
    data.clear();
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        data.append(buf, (size_t)n);
    }
    close(fd);
    return true;
}

bool AtomicWriteFile(const std::string& path, const std::string& data)
{
    // The temporary name carries the process id so writers in different processes do not share one
    // temporary file.
    std::string tmp = path + ".new." + std::to_string(getpid());
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t off = 0;
    while (off < data.size()) {
        ssize_t n = write(fd, data.data() + off, data.size() - off);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) { close(fd); unlink(tmp.c_str()); return false; }
        off += (size_t)n;
    }
    // rename replaces the target in one step, so readers see either the old file or the whole new
    // one; on any failure the temporary is removed and the target is untouched.
    if (close(fd) != 0 || rename(tmp.c_str(), path.c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

bool MakeDirs(const std::string& path)
{
    if (path.empty()) return false;
    std::string cur;
    size_t i = 0;
    if (path[0] == '/') { cur = "/"; i = 1; }
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        // Empty segments from repeated slashes are skipped: "/a//b" creates "/a" and then "/a/b".
        if (j > i) {
            cur += path.substr(i, j - i);
            if (mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST) return false;
            cur += '/';
        }
        i = j + 1;
    }
    struct stat st;
    // An existing non-directory at the path passes mkdir's EEXIST check, so the final stat
    // decides.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ---- locks -----------------------------------------------------------------------------

namespace {
std::recursive_mutex g_stateMutex;
thread_local std::map<std::string, int> t_lockDepth;
}  // namespace

MachineLock::MachineLock(const char* name) : m_threadLock(g_stateMutex)
{
    // Per-thread depth per name; only the outermost lock of a name on this thread opens and locks
    // the file, while the recursive mutex is held by every level.
    int& depth = t_lockDepth[name];
    if (depth++ > 0) return;
    m_outer = true;
    std::string path = MachineFolder() + "/" + name + ".lock";
    m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd >= 0) {
        // Waits without limit for the exclusive file lock, retrying when a signal interrupts it;
        // when the open failed only the thread mutex is held.
        while (flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    m_name = name;
}

MachineLock::~MachineLock()
{
    int& depth = t_lockDepth[m_name];
    --depth;
    // Only the lock that opened the file unlocks and closes it; the thread mutex is released by
    // m_threadLock afterwards.
    if (m_outer && m_fd >= 0) {
        flock(m_fd, LOCK_UN);
        close(m_fd);
    }
}

// ---- faults ----------------------------------------------------------------------------

Faults& GetFaults()
{
    static Faults faults;
    return faults;
}

bool AllocationShouldFail()
{
    auto& f = GetFaults().failAllocationIn;
    int cur = f.load();
    while (cur > 0) {
        // Counts down to a single failure: with 3 set, the calls see 3, 2 and 1, and only the
        // third returns true; at 0 nothing fails. A failed exchange reloads cur, so concurrent
        // callers each consume one step.
        if (f.compare_exchange_weak(cur, cur - 1)) return cur == 1;
    }
    return false;
}

}  // namespace kw
