// Allocation functions of the crop-print engine (C allocation underneath).
// Every pixel buffer and result array of the engine goes through them, so a
// test can make a chosen allocation fail.
#pragma once

#include <cstddef>
#include <memory>

void* EngineAlloc(size_t size);
// count * size bytes, zeroed; null when the product overflows.
void* EngineCalloc(size_t count, size_t size);
void* EngineRealloc(void* p, size_t size);
void EngineFree(void* p);

// Test hook: the Nth allocation from now on (1 = the next one) returns null,
// once; n <= 0 disarms. EngineAlloc, EngineCalloc and EngineRealloc all count.
void EngineAlloc_FailAfter(int n);

// A buffer from EngineAlloc or EngineCalloc that frees itself: on every exit
// of the scope that holds it, unless release() hands it on.
struct EngineDeleter {
    void operator()(void* p) const { EngineFree(p); }
};
template <class T>
using EngineBuffer = std::unique_ptr<T[], EngineDeleter>;

// An uninitialised buffer of count elements; empty when the allocation fails.
template <class T>
EngineBuffer<T> AllocEngineBuffer(size_t count)
{
    return EngineBuffer<T>(static_cast<T*>(EngineAlloc(sizeof(T) * count)));
}

// A zeroed buffer of count elements; empty when the allocation fails.
template <class T>
EngineBuffer<T> CallocEngineBuffer(size_t count)
{
    return EngineBuffer<T>(static_cast<T*>(EngineCalloc(count, sizeof(T))));
}

// A record whose buffers its Free routine releases (a ScanLine, a cover, a
// contour set, ...), freed on every exit of the scope that holds the guard
// unless Release() hands the record on. The record must be freeable from the
// moment the guard holds it: cleared, or made by its Alloc or Init routine.
template <class T, void (*pfnFree)(T*)>
class EngineRecordGuard {
public:
    explicit EngineRecordGuard(T* pRecord) : m_pRecord(pRecord) {}
    ~EngineRecordGuard()
    {
        if (m_pRecord)
            pfnFree(m_pRecord);
    }
    EngineRecordGuard(const EngineRecordGuard&) = delete;
    EngineRecordGuard& operator=(const EngineRecordGuard&) = delete;
    void Release() { m_pRecord = nullptr; }

private:
    T* m_pRecord;
};
