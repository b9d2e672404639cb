// Exclusive lock on one piece of machine state, across threads and
// processes, and the change count that tells a process whether what it read
// of that state still holds. Internal to the platform.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "windef.h"

namespace kw {

struct LockFile;

// Holds "<machine>/<name>.lock" locked for its lifetime. A thread may take
// the same name again while it holds it (the platform calls back into
// plug-ins that call the platform); only the lock that took the file lock
// gives it back.
//
// The lock file also holds the state's change count, shared by every process
// through a mapping of the file. A holder raises it (Changing) before it
// changes any file of the state, so a process that finds the count where it
// was when it last read the state under the lock knows that no process has
// written since, without a system call. Every change made through the
// platform raises it, the machine's reset included; files changed behind the
// platform's back are seen by the next writer, which always checks them.
//
// The count is read through a mapping, so a lock file cut short behind the
// platform's back must not kill the process (a read past the end of a mapped
// file raises SIGBUS): reads and writes of the mapping are guarded, a fault
// makes the count untrusted, and the next holder of the file lock grows the
// file again and starts its count at a value no process has seen. A lock
// file removed or replaced while a process keeps the old one open is noticed
// by the cached read path within a few milliseconds (it compares the file at
// the path with its own, at most once per interval), and the next lock
// opens the new file.
//
// Each process opens a lock file once per machine folder and keeps it; a
// child made by fork opens it anew (a descriptor shared with its parent
// would share the parent's lock). When the lock file cannot be opened or
// locked, the lock is not usable: Error() says why, the problem is reported
// (once, until the lock works again), and the caller must fail its call.
class MachineLock {
public:
    enum Mode {
        Exclusive,  // the file lock is taken at once
        Deferred,   // the thread lock only; Take() takes the file lock
    };

    explicit MachineLock(const char* name, Mode mode = Exclusive);
    ~MachineLock();
    MachineLock(const MachineLock&) = delete;
    MachineLock& operator=(const MachineLock&) = delete;

    // False when the lock file could not be opened or locked.
    bool Usable() const { return m_error == 0; }
    // Win32 code of the failure (errno is left set by a failed constructor
    // or Take); 0 when usable.
    DWORD Error() const { return m_error; }
    // True when this thread holds the file lock (here or by an outer lock
    // of the same name).
    bool Held() const;
    // Takes the file lock of a deferred lock; true when it is held.
    bool Take();

    // The state's change count, read without a system call; 0 when it cannot
    // be trusted (the lock file was cut, or removed or replaced behind the
    // platform's back), which matches no count a process has seen.
    uint64_t Changes() const;
    // Raises the change count; only while the file lock is held, before the
    // state's files are changed.
    void Changing();

    // What the state's files held when the platform last wrote them: the
    // identity of the epoch they belong to and the lengths of the journal and
    // the snapshot. A file found shorter was cut behind the platform's back.
    // Zero fields are unknown (a lock file of an older layout, or one made
    // anew). Read and written only while the file lock is held.
    struct Committed {
        uint64_t epoch = 0;
        uint64_t journal = 0;
        uint64_t snapshot = 0;
    };
    Committed ReadCommitted() const;
    void SetCommitted(const Committed& committed);

    // The machine folder and its generation (see Folder.h) the lock is for.
    const std::string& Folder() const;
    uint64_t Generation() const;

private:
    std::unique_lock<std::recursive_mutex> m_threadLock;
    LockFile* m_file = nullptr;
    bool m_tookFileLock = false;
    DWORD m_error = 0;
};

// Raises the change count of every lock file in a machine folder, so that
// other processes drop what they read of it (before the folder is reset).
void MarkMachineChanged(const std::string& folder);

// How long a process waits for a file lock that another process holds before
// the call fails with ERROR_TIMEOUT and a message (a process that hangs while
// holding a lock must not stop every other one for ever). Tests shorten it.
// After a wait has run out, the process does not wait for that lock again
// until it has had it: its next calls fail at once while the holder hangs.
void SetLockWaitLimit(unsigned milliseconds);
unsigned LockWaitLimit();

}  // namespace kw
