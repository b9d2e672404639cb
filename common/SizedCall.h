// The spooler's two-call size protocol: a call made with no buffer says how
// many bytes it needs, then the call is made again with a buffer of that
// size. Between the two calls another process may add a printer, a form or a
// job, and the second call then answers ERROR_INSUFFICIENT_BUFFER with a
// larger size: the call is made again with that size for as long as the
// list keeps growing, so a list that grew is never taken for a failure.
#pragma once

#include <windows.h>

// Runs call(pBuffer, cbBuffer, pcbNeeded) (a BOOL spooler call that follows
// the protocol) until it succeeds. TRUE with *ppBuffer set to a buffer to
// release with HeapFree(GetProcessHeap()), or to nullptr when the call
// needed no room at all (nothing to list); FALSE with *ppBuffer nullptr when
// the call fails for another reason or memory runs out (the last error says
// why). pcbBuffer, when given, receives the size of the buffer.
template <typename Call>
BOOL CallWithSizedBuffer(Call call, LPBYTE* ppBuffer, DWORD* pcbBuffer = nullptr)
{
    // Each retry needs a list that grew between two calls a few microseconds
    // apart; a bound keeps a misbehaving call from looping for ever.
    const int kMaxAttempts = 64;
    HANDLE hHeap = GetProcessHeap();
    LPBYTE pBuffer = nullptr;
    DWORD cbBuffer = 0;
    *ppBuffer = nullptr;
    if (pcbBuffer != nullptr)
        *pcbBuffer = 0;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        DWORD cbNeeded = 0;
        if (call(pBuffer, cbBuffer, &cbNeeded)) {
            *ppBuffer = pBuffer;
            if (pcbBuffer != nullptr)
                *pcbBuffer = cbBuffer;
            return TRUE;
        }
        const DWORD dwError = GetLastError();
        if (pBuffer != nullptr)
            HeapFree(hHeap, 0, pBuffer);
        pBuffer = nullptr;
        cbBuffer = 0;
        if (dwError != ERROR_INSUFFICIENT_BUFFER || cbNeeded == 0) {
            SetLastError(dwError);
            return FALSE;
        }
        pBuffer = static_cast<LPBYTE>(HeapAlloc(hHeap, HEAP_ZERO_MEMORY, cbNeeded));
        if (pBuffer == nullptr) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
        cbBuffer = cbNeeded;
    }
    HeapFree(hHeap, 0, pBuffer);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
}
