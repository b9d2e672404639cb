// Kernel object handles (files, searches, mutexes). Internal.
#pragma once

#include "windef.h"

namespace kw {

class KernelObject {
public:
    virtual ~KernelObject() = default;
};

// An object WaitForSingleObject waits for (besides mutexes): WAIT_OBJECT_0
// once signalled, WAIT_TIMEOUT after the time.
class WaitableObject : public KernelObject {
public:
    virtual DWORD Wait(DWORD dwMilliseconds) = 0;
};

// Registers an object and returns its handle.
HANDLE AddHandle(KernelObject* obj);
// The object of a live handle, or null (last error ERROR_INVALID_HANDLE).
template <typename T> T* GetHandleObject(HANDLE h);
KernelObject* FindHandle(HANDLE h);
// Unregisters and deletes; false for an unknown handle.
bool CloseKernelHandle(HANDLE h);

template <typename T> T* GetHandleObject(HANDLE h) { return dynamic_cast<T*>(FindHandle(h)); }

}  // namespace kw
