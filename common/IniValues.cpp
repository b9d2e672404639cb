#include "IniValues.h"

#include <crt_wide.h>

namespace {

const WCHAR kStoredSpace = 0x00FF;

}  // namespace

BOOL WriteIniString(LPCWSTR pszFile, LPCWSTR pszSection, LPCWSTR pszKey, LPCWSTR pszValue)
{
    WCHAR szValue[MAX_PATH] = {};
    if (pszValue)
        wcsncpy_s(szValue, MAX_PATH, pszValue, _TRUNCATE);
    for (WCHAR& c : szValue)
        if (c == u' ')
            c = kStoredSpace;
    return WritePrivateProfileStringW(pszSection, pszKey, szValue, pszFile);
}

BOOL WriteIniInt(LPCWSTR pszFile, LPCWSTR pszSection, LPCWSTR pszKey, INT nValue)
{
    WCHAR szValue[32];
    swprintf_s(szValue, 32, u"%d", nValue);
    return WritePrivateProfileStringW(pszSection, pszKey, szValue, pszFile);
}

BOOL WriteIniByte(LPCWSTR pszFile, LPCWSTR pszSection, LPCWSTR pszKey, BYTE byValue)
{
    return WriteIniInt(pszFile, pszSection, pszKey, byValue);
}

BOOL WriteIniFloat(LPCWSTR pszFile, LPCWSTR pszSection, LPCWSTR pszKey, FLOAT fValue)
{
    WCHAR szValue[64];
    swprintf_s(szValue, 64, u"%.1f", static_cast<double>(fValue));
    return WritePrivateProfileStringW(pszSection, pszKey, szValue, pszFile);
}

DWORD ReadIniString(LPCWSTR pszFile, LPCWSTR pszSection, LPCWSTR pszKey, LPWSTR pszValue)
{
    WCHAR szValue[MAX_PATH] = {};
    const DWORD length = GetPrivateProfileStringW(pszSection, pszKey, u"", szValue, MAX_PATH, pszFile);
    for (WCHAR& c : szValue)
        if (c == kStoredSpace)
            c = u' ';
    if (pszValue)
        wcscpy_s(pszValue, MAX_PATH, szValue);
    return length;
}
