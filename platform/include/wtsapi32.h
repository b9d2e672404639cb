// Terminal services: messages to the console session. "Wtsapi32.dll" loads
// as a module built into the platform, so GetProcAddress finds WTSSendMessageW.
#pragma once

#include "windef.h"

// Everything declared here is part of the platform's public face; the
// library hides all other symbols.
#pragma GCC visibility push(default)

#define WTS_CURRENT_SERVER_HANDLE ((HANDLE) nullptr)
#define WTS_CURRENT_SESSION ((DWORD)-1)
#define IDTIMEOUT 32000
#define IDASYNC 32001

typedef BOOL (*PFN_WTSSendMessageW)(HANDLE, DWORD, LPWSTR, DWORD, LPWSTR, DWORD, DWORD, DWORD, DWORD*, BOOL);

extern "C" {
// Appends one record (title and text; lengths in bytes) to the machine's
// message log "messages.log" and writes it to standard error. The answer is
// IDASYNC when bWait is FALSE, else IDOK.
BOOL WTSSendMessageW(HANDLE hServer, DWORD SessionId, LPWSTR pTitle, DWORD TitleLength, LPWSTR pMessage,
                     DWORD MessageLength, DWORD Style, DWORD Timeout, DWORD* pResponse, BOOL bWait);
DWORD WTSGetActiveConsoleSessionId();
}

#pragma GCC visibility pop
