/*
 * Keeps live kernel objects in a mutex-guarded set, so a handle, which is just the object's
 * address, can be checked before use. Closing a handle removes its entry and deletes the object,
 * and CloseHandle reports an unknown handle as ERROR_INVALID_HANDLE.
 */
#include "kernel32/Handles.h"

#include <mutex>
#include <unordered_set>

#include "winbase.h"

namespace kw {

namespace {
std::mutex g_mutex;
std::unordered_set<KernelObject*>& Live()
{
    // Allocated and never freed, so the set outlives static destruction.
    static auto* live = new std::unordered_set<KernelObject*>();
    return *live;
}
}  // namespace

HANDLE AddHandle(KernelObject* obj)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Live().insert(obj);
    return (HANDLE)obj;
}

KernelObject* FindHandle(HANDLE h)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Live().find((KernelObject*)h);
    return it == Live().end() ? nullptr : *it;
}

bool CloseKernelHandle(HANDLE h)
{
    KernelObject* obj = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = Live().find((KernelObject*)h);
        if (it == Live().end()) return false;
        obj = *it;
        Live().erase(it);
    }
    // Deleted after the lock is released, so a destructor that calls back into these functions
    // does not lock g_mutex twice.
    delete obj;
    return true;
}

}  // namespace kw

extern "C" BOOL CloseHandle(HANDLE hObject)
{
    if (!kw::CloseKernelHandle(hObject)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
