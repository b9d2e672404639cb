#include "machine/Lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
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
    uint64_t* changes = nullptr;  // the shared words of the file (LockWords), mapped
    dev_t dev = 0;                // the open file, to tell it from the one at the path
    ino_t ino = 0;
    int64_t checkedAt = 0;        // when the path was last compared with the open file (ms)
    bool replaced = false;        // the file at the path is another one (or none)
    int depth = 0;                // locks of this name alive
    bool locked = false;          // the file lock is held
    DWORD error = 0;              // why the outermost lock is not usable
    std::string reported;         // the failure last reported
    bool waitedOut = false;       // the last wait ran out: the holder hangs
};

namespace {

std::recursive_mutex g_stateMutex;
thread_local bool t_reporting = false;

// The lock file's words: the change count, then what the state's files held
// when last written (MachineLock::Committed). A file of the older layout
// holds the count only and is grown.
enum LockWord { kChanges, kEpoch, kJournal, kSnapshot, kWordCount };
const size_t kLockBytes = kWordCount * sizeof(uint64_t);
static_assert(std::atomic_ref<uint64_t>::is_always_lock_free);

// How often the cached read path compares the lock file at the path with its
// own, and how long a lock is waited for.
const int64_t kPathCheckMs = 5;

// The wait limit: 20 seconds, or what the test-only setting
// KW_TEST_LOCK_WAIT_MS of the environment gives (tests that run the host
// programs against a hung lock holder shorten it so).
unsigned InitialWaitLimit()
{
    const char* text = getenv("KW_TEST_LOCK_WAIT_MS");
    if (text == nullptr || *text == 0) return 20000;
    char* end = nullptr;
    const unsigned long ms = strtoul(text, &end, 10);
    return *end == 0 && ms <= 3600000 ? (unsigned)ms : 20000;
}
std::atomic<unsigned> g_waitLimitMs{InitialWaitLimit()};

int64_t CoarseMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// Accesses to the mapping run under a guard: a SIGBUS raised by one of them
// (the file was cut under the mapping) jumps back to the guard instead of
// ending the process. Faults outside a guard go to the handler there was.
thread_local sigjmp_buf* t_guard = nullptr;
struct sigaction g_previousBusHandler;

void OnBusError(int sig, siginfo_t* info, void* context)
{
    if (sigjmp_buf* guard = t_guard) {
        t_guard = nullptr;
        siglongjmp(*guard, 1);
    }
    if (g_previousBusHandler.sa_flags & SA_SIGINFO) {
        if (g_previousBusHandler.sa_sigaction) {
            g_previousBusHandler.sa_sigaction(sig, info, context);
            return;
        }
    } else if (g_previousBusHandler.sa_handler != SIG_DFL && g_previousBusHandler.sa_handler != SIG_IGN) {
        g_previousBusHandler.sa_handler(sig);
        return;
    }
    // The default action: the faulting access runs again and ends the process.
    signal(sig, SIG_DFL);
}

void InstallBusHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action;
        memset(&action, 0, sizeof action);
        action.sa_sigaction = OnBusError;
        sigemptyset(&action.sa_mask);
        // Not deferred: the guard jumps out of the handler without restoring
        // a signal mask, so SIGBUS must not be blocked while it runs.
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigaction(SIGBUS, &action, &g_previousBusHandler);
    });
}

// Runs access() on the mapping; false when it faulted.
template <typename Access>
bool Guarded(Access access)
{
    sigjmp_buf env;
    if (sigsetjmp(env, 0) != 0) return false;
    t_guard = &env;
    access();
    t_guard = nullptr;
    return true;
}

std::atomic_ref<uint64_t> Word(uint64_t* words, LockWord w) { return std::atomic_ref<uint64_t>(words[w]); }

// A count no process has seen: a lock file's count starts here when the file
// is new or was cut, so no process takes its old reads for current.
uint64_t FreshCount()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return (((uint64_t)ts.tv_sec * 1000000000u + (uint64_t)ts.tv_nsec) ^ ((uint64_t)getpid() << 48)) | 1u;
}

void CloseFile(LockFile& f)
{
    if (f.changes) munmap(f.changes, kLockBytes);
    if (f.fd >= 0) close(f.fd);
    f.changes = nullptr;
    f.fd = -1;
    f.locked = false;
    f.replaced = false;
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

// Maps the words of an open lock file; null when it cannot. The file is
// grown to hold them by the holder of its file lock (Grow).
uint64_t* MapWords(int fd)
{
    InstallBusHandler();
    void* map = mmap(nullptr, kLockBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return map == MAP_FAILED ? nullptr : static_cast<uint64_t*>(map);
}

// Under the file lock: a lock file too short for its words (new, of an older
// layout, or cut) is grown, and a count lost with the cut starts afresh.
int Grow(LockFile& f, const struct stat& st)
{
    if (st.st_size < (off_t)kLockBytes && ftruncate(f.fd, kLockBytes) != 0) return errno;
    Guarded([&] {
        if (Word(f.changes, kChanges).load(std::memory_order_acquire) == 0)
            Word(f.changes, kChanges).store(FreshCount(), std::memory_order_release);
    });
    return 0;
}

// Opens the lock file at its path; 0, or the errno of the failure.
int OpenFile(LockFile& f)
{
    CloseFile(f);
    int fd = open(PathOf(f).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    struct stat st;
    uint64_t* changes = fstat(fd, &st) == 0 ? MapWords(fd) : nullptr;
    if (!changes) {
        int e = errno;
        close(fd);
        return e;
    }
    f.fd = fd;
    f.changes = changes;
    f.dev = st.st_dev;
    f.ino = st.st_ino;
    f.checkedAt = CoarseMs();
    f.reported.clear();
    return 0;
}

// Makes the entry refer to the lock file of the current machine folder.
int Prepare(LockFile& f)
{
    uint64_t generation = 0;
    std::string folder = MachineFolder(generation);
    if (f.fd >= 0 && !f.replaced && generation == f.generation && folder == f.folder) return 0;
    f.folder = std::move(folder);
    f.generation = generation;
    return OpenFile(f);
}

// Waits for the file lock up to the wait limit; 0, ETIMEDOUT, or the errno
// of the failure. flock has no timeout: it is tried without blocking, with
// pauses that grow from 50 microseconds to 5 milliseconds. Once a wait has
// run out, the holder is taken to hang: the next calls of this process try
// once and fail at once while it holds the lock, so that a program whose
// every call needs the lock fails after one wait, not one per call.
int WaitForFileLock(int fd, bool waitedOut)
{
    const int64_t deadline = CoarseMs() + (waitedOut ? 0 : g_waitLimitMs.load());
    long pauseNs = 50000;
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
        if (errno != EWOULDBLOCK && errno != EINTR) return errno;
        if (CoarseMs() >= deadline) return ETIMEDOUT;
        timespec pause{0, pauseNs};
        nanosleep(&pause, nullptr);
        pauseNs = pauseNs * 2 > 5000000 ? 5000000 : pauseNs * 2;
    }
}

// Takes the file lock; 0, or the errno of the failure.
int TakeFileLock(LockFile& f)
{
    // A lock file removed or replaced while this process kept it open (the
    // machine was reset by another process, or the file was removed by hand)
    // excludes nobody who opens the path now: the file at the path is opened
    // and locked instead.
    if (f.replaced)
        if (int e = OpenFile(f)) return e;
    for (int attempt = 0; attempt < 16; ++attempt) {
        if (int e = WaitForFileLock(f.fd, f.waitedOut)) {
            if (e == ETIMEDOUT) f.waitedOut = true;
            return e;
        }
        f.waitedOut = false;
        struct stat st;
        if (fstat(f.fd, &st) != 0) {
            int e = errno;
            flock(f.fd, LOCK_UN);
            return e;
        }
        if (st.st_nlink > 0) {
            if (int e = Grow(f, st)) {
                flock(f.fd, LOCK_UN);
                return e;
            }
            return 0;
        }
        flock(f.fd, LOCK_UN);
        if (int e = OpenFile(f)) return e;
    }
    return ENOENT;
}

// Outside the file lock, at most once per interval: true when the file at
// the lock's path is still the one this process has open.
bool StillAtPath(LockFile& f)
{
    if (f.replaced) return false;
    const int64_t now = CoarseMs();
    if (now - f.checkedAt < kPathCheckMs) return true;
    f.checkedAt = now;
    struct stat st;
    if (stat(PathOf(f).c_str(), &st) != 0 || st.st_dev != f.dev || st.st_ino != f.ino) f.replaced = true;
    return !f.replaced;
}

// The Win32 code of a lock file that cannot be used.
DWORD CodeOf(int e)
{
    if (e == ETIMEDOUT) return ERROR_TIMEOUT;
    return e == ENOENT || e == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrnoToWin32(e);
}

// Reports a lock file that cannot be used, once until it works again;
// errno is left at e.
std::string WaitLimitText()
{
    char text[32];
    snprintf(text, sizeof text, "%g", g_waitLimitMs.load() / 1000.0);
    return text;
}

void Report(LockFile& f, int e, const char* what)
{
    std::string text =
        e == ETIMEDOUT
            ? "The lock file " + PathOf(f) + " has been held by another process for more than " +
                  WaitLimitText() + " seconds, so this call on the " +
                  "machine's " + f.name + " state fails. If a program on this machine hangs, end it and try again."
            : "The lock file " + PathOf(f) + " cannot be " + what + " (" + strerror(e) + "), so the machine's " +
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
    LockFile& f = *m_file;
    if (m_error != 0 || !f.changes || (!f.locked && !StillAtPath(f))) return 0;
    uint64_t count = 0;
    if (!Guarded([&] { count = Word(f.changes, kChanges).load(std::memory_order_acquire); })) return 0;
    return count;
}

void MachineLock::Changing()
{
    if (Held()) Guarded([&] { Word(m_file->changes, kChanges).fetch_add(1, std::memory_order_acq_rel); });
}

MachineLock::Committed MachineLock::ReadCommitted() const
{
    Committed c;
    if (!Held()) return c;
    uint64_t* words = m_file->changes;
    if (!Guarded([&] {
            c.epoch = Word(words, kEpoch).load(std::memory_order_acquire);
            c.journal = Word(words, kJournal).load(std::memory_order_acquire);
            c.snapshot = Word(words, kSnapshot).load(std::memory_order_acquire);
        }))
        return Committed();
    return c;
}

void MachineLock::SetCommitted(const Committed& c)
{
    if (!Held()) return;
    uint64_t* words = m_file->changes;
    // The epoch is cleared while the lengths change, so a writer that dies
    // half-way leaves them unknown rather than wrong.
    Guarded([&] {
        uint64_t epoch = Word(words, kEpoch).load(std::memory_order_acquire);
        if (epoch == c.epoch) {
            Word(words, kJournal).store(c.journal, std::memory_order_release);
            Word(words, kSnapshot).store(c.snapshot, std::memory_order_release);
            return;
        }
        Word(words, kEpoch).store(0, std::memory_order_release);
        Word(words, kJournal).store(c.journal, std::memory_order_release);
        Word(words, kSnapshot).store(c.snapshot, std::memory_order_release);
        Word(words, kEpoch).store(c.epoch, std::memory_order_release);
    });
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
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= (off_t)sizeof(uint64_t)) {
            if (uint64_t* words = MapWords(fd)) {
                Guarded([&] { Word(words, kChanges).fetch_add(1, std::memory_order_acq_rel); });
                munmap(words, kLockBytes);
            }
        }
        close(fd);
    }
    closedir(d);
}

void SetLockWaitLimit(unsigned milliseconds)
{
    // A new limit is waited out afresh.
    std::lock_guard<std::recursive_mutex> lock(g_stateMutex);
    g_waitLimitMs = milliseconds;
    for (LockFile* f : Files()) f->waitedOut = false;
}

unsigned LockWaitLimit() { return g_waitLimitMs.load(); }

}  // namespace kw
