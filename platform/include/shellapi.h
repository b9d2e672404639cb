// shell32: starting programs (ShellExecuteExW) and browsing for a folder
// (shlobj.h).
#pragma once

#include "windef.h"
#include "winuser.h"

// Everything declared here is part of the platform's public face; the
// library hides all other symbols.
#pragma GCC visibility push(default)

typedef struct _SHELLEXECUTEINFOW {
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCWSTR lpVerb;
    LPCWSTR lpFile;
    LPCWSTR lpParameters;
    LPCWSTR lpDirectory;
    int nShow;
    HINSTANCE hInstApp;
    void* lpIDList;
    LPCWSTR lpClass;
    HKEY hkeyClass;
    DWORD dwHotKey;
    union {
        HANDLE hIcon;
        HANDLE hMonitor;
    };
    HANDLE hProcess;
} SHELLEXECUTEINFOW, *LPSHELLEXECUTEINFOW;

#define SEE_MASK_DEFAULT 0x00000000
#define SEE_MASK_NOCLOSEPROCESS 0x00000040
#define SEE_MASK_NOASYNC 0x00000100
#define SEE_MASK_FLAG_NO_UI 0x00000400

#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31

extern "C" {
// Starts the program that lpFile names (a "name.exe" of the machine's drive
// tree runs the built program installed there as "name.exe" or "name"),
// with lpParameters as the rest of its command line (GetCommandLineW in the
// new process), on the same machine. It does not wait. The verb "runas"
// asks for elevation, which a test can make the user refuse
// (PlatTest_RefuseElevation): FALSE with ERROR_CANCELLED. A missing program
// fails with ERROR_FILE_NOT_FOUND (hInstApp SE_ERR_FNF).
// SEE_MASK_NOCLOSEPROCESS gives a process handle (WaitForSingleObject,
// GetExitCodeProcess, CloseHandle).
BOOL ShellExecuteExW(SHELLEXECUTEINFOW* pExecInfo);
// The same without a handle; a result above 32 means success.
HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters, LPCWSTR lpDirectory,
                        INT nShowCmd);
}

#pragma GCC visibility pop
