// Mutexes: unnamed ones are local to the process; a named one is seen by
// every process of the machine (a lock file under "<machine>/mutex"), so a
// second creation of the name reports ERROR_ALREADY_EXISTS.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "kernel32/Handles.h"
#include "machine/Machine.h"
#include "winbase.h"

namespace {

// A recursive mutex local to this process: owner and count say who holds it and how often; cv
// wakes a waiter when count drops to zero. For a named mutex the lock file only tells whether the
// name exists; waiting and releasing never touch it.
struct MutexObject : kw::KernelObject {
    std::mutex m;
    std::condition_variable cv;
    std::thread::id owner;
    int count = 0;
    int fd = -1;  // named: the lock file, held shared while the handle lives
    ~MutexObject() override
    {
        if (fd >= 0) close(fd);
    }
};

// The name is upper-cased, so names differing only in case share one file, and every character
// other than letters, digits, '-', '_' and '.' becomes '_': "Global\\App" gives "GLOBAL_APP.lock".
std::string MutexFile(std::u16string_view name)
{
    std::string safe;
    for (char c : kw::Utf16ToUtf8(kw::UpperCase(name)))
        safe += (isalnum((unsigned char)c) || c == '-' || c == '_' || c == '.') ? c : '_';
    std::string dir = kw::MachineFolder() + "/mutex";
    kw::MakeDirs(dir);
    return dir + "/" + safe + ".lock";
}

// A named mutex tests for other holders with a non-blocking exclusive flock, which fails while any
// other descriptor holds the file shared. It then keeps a shared lock itself so that later
// creators see the name as taken. Last error is set on success as well: ERROR_SUCCESS or
// ERROR_ALREADY_EXISTS.
HANDLE Create(std::u16string_view name, bool named, BOOL initialOwner, bool openOnly)
{
    auto* mo = new MutexObject();
    DWORD err = ERROR_SUCCESS;
    if (named) {
        mo->fd = open(MutexFile(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (mo->fd < 0) {
            delete mo;
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        // Nobody else holds the name when an exclusive lock can be had.
        bool exists = flock(mo->fd, LOCK_EX | LOCK_NB) != 0;
        if (openOnly && !exists) {
            delete mo;
            SetLastError(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        // Taken in both cases; it downgrades the exclusive lock when one was won.
        flock(mo->fd, LOCK_SH);
        if (exists) err = ERROR_ALREADY_EXISTS;
    }
    // Initial ownership is granted only when the mutex is new.
    if (initialOwner && err == ERROR_SUCCESS) {
        mo->owner = std::this_thread::get_id();
        mo->count = 1;
    }
    HANDLE h = kw::AddHandle(mo);
    SetLastError(err);
    return h;
}

}  // namespace

extern "C" {

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCWSTR lpName)
{
    // An empty name is treated like a null one: the mutex is unnamed.
    return Create(kw::View(lpName), lpName && *lpName, bInitialOwner, false);
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES sa, BOOL bInitialOwner, LPCSTR lpName)
{
    return lpName ? CreateMutexW(sa, bInitialOwner, kw::FromAnsiZ(lpName).c_str()) : CreateMutexW(sa, bInitialOwner, nullptr);
}

HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR lpName)
{
    if (!lpName || !*lpName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Create only succeeds here when the name is already held and so leaves ERROR_ALREADY_EXISTS,
    // which is reset.
    HANDLE h = Create(kw::View(lpName), true, FALSE, true);
    if (h) SetLastError(ERROR_SUCCESS);
    return h;
}

BOOL ReleaseMutex(HANDLE hMutex)
{
    auto* mo = kw::GetHandleObject<MutexObject>(hMutex);
    if (!mo) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(mo->m);
    // Fails when nobody owns it or another thread does.
    if (mo->count == 0 || mo->owner != std::this_thread::get_id()) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    // Each successful wait added one to count, so only the last matching release frees the mutex.
    if (--mo->count == 0) {
        mo->owner = std::thread::id();
        mo->cv.notify_one();
    }
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds)
{
    auto* mo = kw::GetHandleObject<MutexObject>(hHandle);
    if (!mo) {
        // Handles that are not mutexes are waited on through their own object.
        if (auto* wo = kw::GetHandleObject<kw::WaitableObject>(hHandle)) return wo->Wait(dwMilliseconds);
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    std::unique_lock<std::mutex> lock(mo->m);
    auto me = std::this_thread::get_id();
    // The owning thread passes at once, which makes acquisition recursive. A timeout of 0 only
    // polls; wait_for with a predicate returns false when time runs out still not free.
    auto free = [&] { return mo->count == 0 || mo->owner == me; };
    if (dwMilliseconds == INFINITE) mo->cv.wait(lock, free);
    else if (!mo->cv.wait_for(lock, std::chrono::milliseconds(dwMilliseconds), free)) return WAIT_TIMEOUT;
    mo->owner = me;
    mo->count++;
    return WAIT_OBJECT_0;
}

}  // extern "C"
