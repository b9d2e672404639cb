/*
 * Host file helpers: errno to Win32 codes, whole-file reads, writes that replace a file through a
 * "<path>.new.<pid>" copy and a rename so readers see either old or new content, removal of such
 * copies left by processes that have ended, recursive folder creation and removal. The pid in a
 * copy's name is what lets the cleanup tell an abandoned copy from one still being written.
 */
#include "machine/FileIo.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "winerror.h"

namespace kw {

// Any errno not listed becomes ERROR_GEN_FAILURE; EISDIR counts as access denied.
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
    default: return ERROR_GEN_FAILURE;
    }
}

// False only when the file cannot be opened; an empty file gives true with empty data.
bool ReadFileBytes(const std::string& path, std::string& data)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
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
    // The copy sits in the same folder as path, so the rename below stays on one file system.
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
    // rename replaces path in one step; on any failure the copy is removed and path is left as it
    // was.
    if (close(fd) != 0 || rename(tmp.c_str(), path.c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

// Accepts only 1 to 9 digits without a leading zero ("0123" and "12a" give false). kill with
// signal 0 failing with ESRCH means no such process; EPERM means it exists, and this process never
// counts as ended.
bool ProcessEnded(const std::string& digits)
{
    if (digits.empty() || digits.size() > 9 || digits[0] == '0' ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const pid_t pid = (pid_t)atol(digits.c_str());
    return pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH;
}

// Either "<base>.new.<pid>" or "<pid>.<rest>": "4711.tmp" checks process 4711.
bool NameOfEndedProcess(const std::string& name)
{
    const size_t at = name.rfind(".new.");
    if (at != std::string::npos) return ProcessEnded(name.substr(at + 5));
    const size_t dot = name.find('.');
    return dot != std::string::npos && ProcessEnded(name.substr(0, dot));
}

namespace {

// lstat, so a symbolic link is never taken for a regular file and never unlinked.
bool IsRegularFile(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Removes "<name>.new.<pid>" of ended processes in a folder for which
// keep(name) is false.
template <typename Keep> void RemoveAsideCopies(const std::string& folder, Keep keep)
{
    DIR* d = opendir(folder.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        const size_t at = name.rfind(".new.");
        // at == 0 skips names that begin with ".new.", which have no base name.
        if (at == std::string::npos || at == 0 || !ProcessEnded(name.substr(at + 5)) || keep(name.substr(0, at)))
            continue;
        const std::string path = folder + "/" + name;
        if (IsRegularFile(path)) unlink(path.c_str());
    }
    closedir(d);
}

}  // namespace

void RemoveLeftoversOfEndedProcesses(const std::string& folder)
{
    RemoveAsideCopies(folder, [](const std::string&) { return false; });
}

// A copy is removed when its base is the file being written or a regular file of that base exists;
// copies whose base is missing are kept.
void RemoveAsideCopiesOfEndedProcesses(const std::string& folder, const std::string& written)
{
    RemoveAsideCopies(folder, [&](const std::string& name) { return name != written && !IsRegularFile(folder + "/" + name); });
}

// Creates each prefix in turn, tolerating EEXIST and skipping empty parts: "a//b" makes "a" then
// "a/b". True only when path ends up a directory, so a file already at path gives false.
bool MakeDirs(const std::string& path)
{
    if (path.empty()) return false;
    std::string cur;
    size_t i = 0;
    if (path[0] == '/') { cur = "/"; i = 1; }
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        if (j > i) {
            cur += path.substr(i, j - i);
            if (mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST) return false;
            cur += '/';
        }
        i = j + 1;
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat, so a link is removed itself, not followed; a missing path counts as success. Failures
// among the children are not returned directly but make the final rmdir fail.
bool RemoveTree(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (S_ISDIR(st.st_mode)) {
        DIR* d = opendir(path.c_str());
        if (d) {
            while (dirent* e = readdir(d)) {
                if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
                RemoveTree(path + "/" + e->d_name);
            }
            closedir(d);
        }
        return rmdir(path.c_str()) == 0;
    }
    return unlink(path.c_str()) == 0;
}

}  // namespace kw
