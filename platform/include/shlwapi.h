// Path helpers of the shell light-weight library.
#pragma once

#include "windef.h"
#include "winreg.h"

// Everything declared here is part of the platform's public face; the
// library hides all other symbols.
#pragma GCC visibility push(default)

extern "C" {
BOOL PathFileExistsW(LPCWSTR pszPath);
BOOL PathIsDirectoryW(LPCWSTR pszPath);
LPWSTR PathFindFileNameW(LPCWSTR pszPath);
BOOL PathRemoveFileSpecW(LPWSTR pszPath);
BOOL PathAppendW(LPWSTR pszPath, LPCWSTR pszMore);
// pszDir and pszFile joined with one backslash into pszDest (MAX_PATH
// characters); a pszFile with a drive or a leading backslash stands alone.
// Null (pszDest emptied) when the result does not fit or both are null.
LPWSTR PathCombineW(LPWSTR pszDest, LPCWSTR pszDir, LPCWSTR pszFile);

// Deletes the subkey with all its values and subkeys.
LSTATUS SHDeleteKeyW(HKEY hKey, LPCWSTR pszSubKey);
}

#pragma GCC visibility pop
