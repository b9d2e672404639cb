/*
 * Holds the Win32 last error separately for each thread; every thread starts at zero.
 */
#include "winbase.h"

namespace {
thread_local DWORD t_lastError = 0;
}

extern "C" DWORD GetLastError() { return t_lastError; }
extern "C" void SetLastError(DWORD dwErrCode) { t_lastError = dwErrCode; }
