// Path helpers of the shell light-weight library.
#pragma once

#include "windef.h"

extern "C" {
BOOL PathFileExistsW(LPCWSTR pszPath);
BOOL PathIsDirectoryW(LPCWSTR pszPath);
LPWSTR PathFindFileNameW(LPCWSTR pszPath);
BOOL PathRemoveFileSpecW(LPWSTR pszPath);
BOOL PathAppendW(LPWSTR pszPath, LPCWSTR pszMore);
}
