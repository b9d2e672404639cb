// The value forms of the settings files (presets and settings export files,
// UTF-16 private-profile files): strings with every space stored as U+00FF
// so that leading and trailing spaces survive, decimal integers and lengths
// as "%.1f" millimetres.  The UI plug-in writes and reads them; the media
// manager reads the media sections of an export file.
#pragma once

#include <windows.h>

// Each returns WritePrivateProfileStringW's result.
BOOL WriteIniString(LPCWSTR pszFile, LPCWSTR pszSection, LPCWSTR pszKey, LPCWSTR pszValue);
BOOL WriteIniInt(LPCWSTR pszFile, LPCWSTR pszSection, LPCWSTR pszKey, INT nValue);
BOOL WriteIniByte(LPCWSTR pszFile, LPCWSTR pszSection, LPCWSTR pszKey, BYTE byValue);
BOOL WriteIniFloat(LPCWSTR pszFile, LPCWSTR pszSection, LPCWSTR pszKey, FLOAT fValue);
// A string into a 260-character buffer (default ""), U+00FF turned back into
// spaces; the length read.  A text the plain form cannot carry (one holding
// U+00FF itself, blanks at its ends, quotes around it) is written whole
// under "<key>Exact" as well, and read from there while the plain key still
// holds its plain form.
DWORD ReadIniString(LPCWSTR pszFile, LPCWSTR pszSection, LPCWSTR pszKey, LPWSTR pszValue);
// The key's text as the file holds it (260 characters, "" when absent);
// FALSE when the file lacks the key.
BOOL ReadIniKeyText(LPCWSTR pszFile, LPCWSTR pszSection, LPCWSTR pszKey, LPWSTR pszText);
