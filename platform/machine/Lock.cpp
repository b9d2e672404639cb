#include "machine/Lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "machine/FileIo.h"
#include "machine/Folder.h"
#include "machine/MessageLog.h"
#include "winerror.h"

namespace kw {

// One lock name in this process. Every field is guarded by g_stateMutex,
// which a thread holds while any lock of any name is alive in it; the depth
// and the file lock are therefore that thread's.
struct LockFile {
    std::string name;
    std::string folder;
    uint64_t generation = 0;
    int fd = -1;
    uint64_t* changes = nullptr;  // the shared change count, mapped from the file
    int depth = 0;                // locks of this name alive
    bool locked = false;          // the file lock is held
    DWORD error = 0;              // why the outermost lock is not usable
    std::string reported;         // the failure last reported
};

namespace {

std::recursive_mutex g_stateMutex;
thread_local bool t_reporting = false;

// The change count is the lock file's first eight bytes.
const size_t kCountBytes = sizeof(uint64_t);
static_assert(std::atomic_ref<uint64_t>::is_always_lock_free);

void CloseFile(LockFile& f)
{
    if (f.changes) munmap(f.changes, kCountBytes);
    if (f.fd >= 0) close(f.fd);
    f.changes = nullptr;
    f.fd = -1;
    f.locked = false;
}

std::vector<LockFile*>& Files();

// A child made by fork has its parent's descriptors, and a file lock belongs
// to the open file that they share: the child opens its own lock files on
// next use. Closing its copies leaves the parent's locks as they are.
void AfterFork()
{
    for (LockFile* f : Files()) CloseFile(*f);
}

std::vector<LockFile*>& Files()
{
    static auto* files = [] {
        pthread_atfork(nullptr, nullptr, AfterFork);
        return new std::vector<LockFile*>();
    }();
    return *files;
}

LockFile& Entry(const char* name)
{
    for (LockFile* f : Files())
        if (f->name == name) return *f;
    Files().push_back(new LockFile());
    Files().back()->name = name;
    return *Files().back();
}

std::string PathOf(const LockFile& f) { return f.folder + "/" + f.name + ".lock"; }

// Maps the first bytes of an open lock file; null when it cannot.
uint64_t* MapCount(int fd)
{
    struct stat st;
    // A new lock file (or one of an older layout, empty) is grown to hold the
    // count. Two processes growing it at once both set the same size, which
    // keeps what is there.
    if (fstat(fd, &st) != 0 || (st.st_size < (off_t)kCountBytes && ftruncate(fd, kCountBytes) != 0)) return nullptr;
    void* map = mmap(nullptr, kCountBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return map == MAP_FAILED ? nullptr : static_cast<uint64_t*>(map);
}

// Opens the lock file at its path; 0, or the errno of the failure.
int OpenFile(LockFile& f)
{
    CloseFile(f);
    int fd = open(PathOf(f).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    uint64_t* changes = MapCount(fd);
    if (!changes) {
        int e = errno;
        close(fd);
        return e;
    }
    f.fd = fd;
    f.changes = changes;
    f.reported.clear();
    return 0;
}

// Makes the entry refer to the lock file of the current machine folder.
int Prepare(LockFile& f)
{
    uint64_t generation = 0;
    std::string folder = MachineFolder(generation);
    if (f.fd >= 0 && generation == f.generation && folder == f.folder) return 0;
    f.folder = std::move(folder);
    f.generation = generation;
    return OpenFile(f);
}

// Takes the file lock; 0, or the errno of the failure.
int TakeFileLock(LockFile& f)
{
    // A lock file removed while this process kept it open (the machine was
    // reset by another process) excludes nobody who opens the path now: the
    // file at the path is opened and locked instead.
    for (int attempt = 0; attempt < 16; ++attempt) {
        while (flock(f.fd, LOCK_EX) != 0)
            if (errno != EINTR) return errno;
        struct stat st;
        if (fstat(f.fd, &st) != 0) {
            int e = errno;
            flock(f.fd, LOCK_UN);
            return e;
        }
        if (st.st_nlink > 0) return 0;
        flock(f.fd, LOCK_UN);
        if (int e = OpenFile(f)) return e;
    }
    return ENOENT;
}

// The Win32 code of a lock file that cannot be used.
DWORD CodeOf(int e) { return e == ENOENT || e == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrnoToWin32(e); }

// Reports a lock file that cannot be used, once until it works again;
// errno is left at e.
void Report(LockFile& f, int e, const char* what)
{
    std::string text = "The lock file " + PathOf(f) + " cannot be " + what + " (" + strerror(e) + "), so the machine's " +
                       f.name + " state is neither read nor changed and every call on it fails. Check that the " +
                       "machine folder " + f.folder + " exists and that this user may write in it.";
    if (text != f.reported) {
        f.reported = text;
        if (t_reporting) {
            // The report itself needs a lock that fails: standard error only.
            fprintf(stderr, "kw-platform: %s\n", text.c_str());
            fflush(stderr);
        } else {
            t_reporting = true;
            errno = e;
            ReportMachineProblem(text);
            t_reporting = false;
        }
    }
    errno = e;
}

std::atomic_ref<uint64_t> Count(uint64_t* p) { return std::atomic_ref<uint64_t>(*p); }

}  // namespace

MachineLock::MachineLock(const char* name, Mode mode) : m_threadLock(g_stateMutex)
{
    m_file = &Entry(name);
    LockFile& f = *m_file;
    if (f.depth++ == 0) {
        f.error = 0;
        if (int e = Prepare(f)) {
            // Set first: the report takes the message log's lock, which may
            // be this one.
            f.error = CodeOf(e);
            Report(f, e, "opened");
        }
    }
    m_error = f.error;
    if (mode == Exclusive) Take();
}

MachineLock::~MachineLock()
{
    LockFile& f = *m_file;
    if (m_tookFileLock && f.locked) {
        flock(f.fd, LOCK_UN);
        f.locked = false;
    }
    --f.depth;
}

bool MachineLock::Held() const { return m_error == 0 && m_file->locked; }

bool MachineLock::Take()
{
    if (m_error) return false;
    LockFile& f = *m_file;
    if (f.locked) return true;
    if (int e = TakeFileLock(f)) {
        m_error = CodeOf(e);
        Report(f, e, "locked");
        return false;
    }
    f.locked = true;
    f.reported.clear();
    m_tookFileLock = true;
    return true;
}

uint64_t MachineLock::Changes() const
{
    return m_error == 0 && m_file->changes ? Count(m_file->changes).load(std::memory_order_acquire) : 0;
}

void MachineLock::Changing()
{
    if (Held()) Count(m_file->changes).fetch_add(1, std::memory_order_acq_rel);
}

const std::string& MachineLock::Folder() const { return m_file->folder; }

uint64_t MachineLock::Generation() const { return m_file->generation; }

void MarkMachineChanged(const std::string& folder)
{
    DIR* d = opendir(folder.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        const size_t n = strlen(e->d_name);
        if (n <= 5 || strcmp(e->d_name + n - 5, ".lock") != 0) continue;
        int fd = open((folder + "/" + e->d_name).c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= (off_t)kCountBytes) {
            if (uint64_t* changes = MapCount(fd)) {
                Count(changes).fetch_add(1, std::memory_order_acq_rel);
                munmap(changes, kCountBytes);
            }
        }
        close(fd);
    }
    closedir(d);
}

}  // namespace kw
