/*
 * Keeps a per-thread COM initialization count, COM task memory on the process heap, and
 * GUID-to-text formatting. CoInitialize and CoInitializeEx return S_OK on a thread's first call
 * and S_FALSE after that; CoUninitialize counts down but never below zero.
 */
#include <cstdio>
#include <cstring>

#include "machine/Machine.h"
#include "objbase.h"
#include "winbase.h"

namespace {
thread_local int t_comInits = 0;
}

extern "C" {

HRESULT CoInitialize(LPVOID) { return t_comInits++ ? S_FALSE : S_OK; }
HRESULT CoInitializeEx(LPVOID, DWORD) { return t_comInits++ ? S_FALSE : S_OK; }
void CoUninitialize()
{
    if (t_comInits > 0) --t_comInits;
}

// A request for zero bytes asks the heap for one byte, so the heap is never asked for zero.
LPVOID CoTaskMemAlloc(SIZE_T cb) { return HeapAlloc(GetProcessHeap(), 0, cb ? cb : 1); }
LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb)
{
    return pv ? HeapReAlloc(GetProcessHeap(), 0, pv, cb ? cb : 1) : CoTaskMemAlloc(cb);
}
void CoTaskMemFree(LPVOID pv)
{
    if (pv) HeapFree(GetProcessHeap(), 0, pv);
}

int StringFromGUID2(REFGUID g, WCHAR* lpsz, int cchMax)
{
    char buf[40];
    snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
             g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    // The text is 38 characters plus its terminator, which makes 39. A smaller or null buffer gets
    // nothing, and the call returns 0.
    if (!lpsz || cchMax < 39) return 0;
    for (int i = 0; i < 39; ++i) lpsz[i] = (WCHAR)buf[i];
    return 39;
}

}  // extern "C"
