// Heaps and local/global memory. Every block carries a header with its size
// and heap, so sizes and re-allocation work as on Windows; a heap remembers
// its blocks so that HeapDestroy frees them all.
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "machine/Machine.h"
#include "winbase.h"

namespace {

// Blocks up to 256 MB come from the C library's heap, and freed memory stays
// with the process up to that size.  A job allocates page-sized blocks (the
// collected page, its read-back, the label image, the coder's buffers) and
// frees them at its end; handed back to the system they are faulted in
// afresh, page by page, for every job, which on virtual machines costs
// several times the job's own work.  Kept, the next job reuses them.
struct KeepFreedMemory {
    KeepFreedMemory()
    {
        mallopt(M_MMAP_THRESHOLD, 256 << 20);
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
    }
} g_keepFreedMemory;

struct Heap;

struct alignas(16) BlockHeader {
    size_t size;
    Heap* heap;
};

struct Heap {
    std::mutex mutex;
    std::unordered_set<void*> blocks;
};

Heap* ProcessHeap()
{
    static Heap* heap = new Heap();
    return heap;
}

std::mutex g_heapsMutex;
std::unordered_set<Heap*>& Heaps()
{
    static auto* heaps = new std::unordered_set<Heap*>();
    return *heaps;
}

bool ValidHeap(Heap* h)
{
    if (h == ProcessHeap()) return true;
    std::lock_guard<std::mutex> lock(g_heapsMutex);
    return Heaps().count(h) != 0;
}

BlockHeader* HeaderOf(const void* p) { return (BlockHeader*)((char*)p - sizeof(BlockHeader)); }

void* Allocate(Heap* heap, size_t size, bool zero)
{
    if (kw::AllocationShouldFail() || size > ((size_t)1 << 40)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* hdr = (BlockHeader*)(zero ? calloc(1, sizeof(BlockHeader) + size) : malloc(sizeof(BlockHeader) + size));
    if (!hdr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    hdr->size = size;
    hdr->heap = heap;
    void* p = hdr + 1;
    std::lock_guard<std::mutex> lock(heap->mutex);
    heap->blocks.insert(p);
    return p;
}

bool Owns(Heap* heap, void* p)
{
    std::lock_guard<std::mutex> lock(heap->mutex);
    return heap->blocks.count(p) != 0;
}

bool Release(Heap* heap, void* p)
{
    {
        std::lock_guard<std::mutex> lock(heap->mutex);
        if (!heap->blocks.erase(p)) return false;
    }
    free(HeaderOf(p));
    return true;
}

// inPlaceOnly: a block may shrink but never move.
void* Reallocate(Heap* heap, void* p, size_t size, bool zero, bool inPlaceOnly)
{
    if (!Owns(heap, p)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    BlockHeader* hdr = HeaderOf(p);
    size_t old = hdr->size;
    if (size <= old) {
        hdr->size = size;
        return p;
    }
    if (inPlaceOnly) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (kw::AllocationShouldFail() || size > ((size_t)1 << 40)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // realloc grows a large block without copying it where it can (the C
    // library remaps its pages), which keeps a page collected band by band
    // from being copied once per band.
    std::lock_guard<std::mutex> lock(heap->mutex);
    auto* grown = (BlockHeader*)realloc(hdr, sizeof(BlockHeader) + size);
    if (!grown) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* q = grown + 1;
    grown->size = size;
    if (zero) memset((char*)q + old, 0, size - old);
    if (q != p) {
        heap->blocks.erase(p);
        heap->blocks.insert(q);
    }
    return q;
}

}  // namespace

extern "C" {

HANDLE GetProcessHeap() { return (HANDLE)ProcessHeap(); }

HANDLE HeapCreate(DWORD, SIZE_T, SIZE_T)
{
    auto* heap = new Heap();
    std::lock_guard<std::mutex> lock(g_heapsMutex);
    Heaps().insert(heap);
    return (HANDLE)heap;
}

BOOL HeapDestroy(HANDLE hHeap)
{
    auto* heap = (Heap*)hHeap;
    if (heap == ProcessHeap()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(g_heapsMutex);
        if (!Heaps().erase(heap)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    for (void* p : heap->blocks) free(HeaderOf(p));
    delete heap;
    return TRUE;
}

LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes)
{
    auto* heap = (Heap*)hHeap;
    if (!heap || !ValidHeap(heap)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return Allocate(heap, dwBytes, (dwFlags & HEAP_ZERO_MEMORY) != 0);
}

LPVOID HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes)
{
    auto* heap = (Heap*)hHeap;
    if (!heap || !ValidHeap(heap) || !lpMem) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return Reallocate(heap, lpMem, dwBytes, (dwFlags & HEAP_ZERO_MEMORY) != 0,
                      (dwFlags & HEAP_REALLOC_IN_PLACE_ONLY) != 0);
}

BOOL HeapFree(HANDLE hHeap, DWORD, LPVOID lpMem)
{
    auto* heap = (Heap*)hHeap;
    if (!lpMem) return TRUE;
    if (!heap || !ValidHeap(heap) || !Release(heap, lpMem)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

SIZE_T HeapSize(HANDLE hHeap, DWORD, LPCVOID lpMem)
{
    auto* heap = (Heap*)hHeap;
    if (!heap || !ValidHeap(heap) || !lpMem || !Owns(heap, (void*)lpMem)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return (SIZE_T)-1;
    }
    return HeaderOf(lpMem)->size;
}

// Local and global memory: fixed blocks of the process heap (a moveable
// block's handle is its address).
HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes) { return Allocate(ProcessHeap(), uBytes, (uFlags & LMEM_ZEROINIT) != 0); }

HLOCAL LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags)
{
    if (!hMem) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (uFlags & LMEM_MODIFY) return hMem;
    return Reallocate(ProcessHeap(), hMem, uBytes, (uFlags & LMEM_ZEROINIT) != 0, (uFlags & LMEM_MOVEABLE) == 0);
}

HLOCAL LocalFree(HLOCAL hMem)
{
    if (!hMem) return nullptr;
    if (!Release(ProcessHeap(), hMem)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return hMem;
    }
    return nullptr;
}

SIZE_T LocalSize(HLOCAL hMem)
{
    if (!hMem || !Owns(ProcessHeap(), hMem)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return HeaderOf(hMem)->size;
}

LPVOID LocalLock(HLOCAL hMem) { return hMem; }
BOOL LocalUnlock(HLOCAL) { return FALSE; }

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) { return LocalAlloc(uFlags, dwBytes); }
HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) { return LocalReAlloc(hMem, dwBytes, uFlags); }
HGLOBAL GlobalFree(HGLOBAL hMem) { return LocalFree(hMem); }
SIZE_T GlobalSize(HGLOBAL hMem) { return LocalSize(hMem); }
LPVOID GlobalLock(HGLOBAL hMem) { return hMem; }
BOOL GlobalUnlock(HGLOBAL) { return FALSE; }

}  // extern "C"
