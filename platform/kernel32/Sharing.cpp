#include "kernel32/Sharing.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "winbase.h"

namespace kw {

namespace {

constexpr unsigned kAllKinds = kShareRead | kShareWrite | kShareDelete;
// One byte per kind of access a handle holds, then one per kind it does not
// share; far beyond the end of any file of the machine.
constexpr off_t kAccessMarks = static_cast<off_t>(1) << 62;
constexpr off_t kDenyMarks = kAccessMarks + 8;

// Calls fn(offset, length) for each run of adjacent kinds in mask.
template <typename F> void ForRuns(unsigned mask, off_t base, F fn)
{
    for (unsigned i = 0; i < 3;) {
        if (!(mask & (1u << i))) {
            ++i;
            continue;
        }
        unsigned j = i;
        while (j < 3 && (mask & (1u << j))) ++j;
        fn(base + i, static_cast<off_t>(j - i));
        i = j;
    }
}

// True when another open of the file holds one of the marks of mask.
bool Marked(int fd, off_t base, unsigned mask)
{
    bool found = false;
    ForRuns(mask, base, [&](off_t start, off_t length) {
        if (found) return;
        struct flock fl = {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = start;
        fl.l_len = length;
        if (fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK) found = true;
    });
    return found;
}

void Mark(int fd, off_t base, unsigned mask)
{
    ForRuns(mask, base, [&](off_t start, off_t length) {
        struct flock fl = {};
        fl.l_type = F_RDLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = start;
        fl.l_len = length;
        // A descriptor open for writing only takes no read lock (EBADF):
        // that handle simply leaves no marks.
        fcntl(fd, F_OFD_SETLK, &fl);
    });
}

void TakeFlock(int fd)
{
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

}  // namespace

unsigned ShareAccessOf(DWORD desiredAccess, DWORD flagsAndAttributes)
{
    unsigned access = 0;
    if (desiredAccess & (GENERIC_READ | GENERIC_EXECUTE | GENERIC_ALL | FILE_READ_DATA | FILE_EXECUTE))
        access |= kShareRead;
    if (desiredAccess & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) access |= kShareWrite;
    if ((desiredAccess & (DELETE | GENERIC_ALL)) || (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE))
        access |= kShareDelete;
    return access;
}

unsigned ShareModeOf(DWORD shareMode) { return shareMode & kAllKinds; }

DWORD ClaimShareAccess(int fd, unsigned access, unsigned share)
{
    // A handle that neither reads, writes nor deletes is held against
    // nobody, and nobody's share mode holds against it.
    if (!access) return ERROR_SUCCESS;
    TakeFlock(fd);
    DWORD result = ERROR_SUCCESS;
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_nlink == 0) {
        result = ERROR_FILE_NOT_FOUND;
    } else if (Marked(fd, kDenyMarks, access) || Marked(fd, kAccessMarks, ~share & kAllKinds)) {
        result = ERROR_SHARING_VIOLATION;
    } else {
        Mark(fd, kAccessMarks, access);
        Mark(fd, kDenyMarks, ~share & kAllKinds);
    }
    flock(fd, LOCK_UN);
    return result;
}

DeleteGate::DeleteGate(const std::string& path, const std::string& other)
{
    const std::string* paths[2] = {&path, &other};
    struct stat st[2];
    for (int i = 0; i < 2; ++i) {
        if (paths[i]->empty()) continue;
        m_fd[i] = open(paths[i]->c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (m_fd[i] >= 0 && fstat(m_fd[i], &st[i]) != 0) {
            close(m_fd[i]);
            m_fd[i] = -1;
        }
    }
    if (m_fd[0] >= 0 && m_fd[1] >= 0) {
        if (st[0].st_dev == st[1].st_dev && st[0].st_ino == st[1].st_ino) {
            close(m_fd[1]);
            m_fd[1] = -1;
        } else if (std::make_pair(st[1].st_dev, st[1].st_ino) < std::make_pair(st[0].st_dev, st[0].st_ino)) {
            // Both files are always taken in the same order, so two renames
            // in opposite directions cannot wait for each other.
            std::swap(m_fd[0], m_fd[1]);
        }
    }
    for (int fd : m_fd) {
        if (fd < 0) continue;
        TakeFlock(fd);
        if (Marked(fd, kDenyMarks, kShareDelete)) m_refused = true;
    }
}

DeleteGate::~DeleteGate()
{
    for (int fd : m_fd)
        if (fd >= 0) close(fd);  // closing gives the flock back
}

}  // namespace kw
