#include "IniValues.h"

#include <crt_wide.h>

namespace {

const WCHAR kStoredSpace = 0x00FF;
const WCHAR kExactSuffix[] = u"Exact";

// The plain form of a string: every space (U+0020) stored as U+00FF.
void ToStoredForm(LPCWSTR pszValue, WCHAR (&szStored)[MAX_PATH])
{
    for (WCHAR& c : szStored)
        c = 0;
    if (pszValue)
        wcsncpy_s(szStored, MAX_PATH, pszValue, _TRUNCATE);
    for (WCHAR& c : szStored)
        if (c == u' ')
            c = kStoredSpace;
}

// The text a private-profile read gives for a value written as it is:
// blanks at either end trimmed, then one pair of quotes around it dropped.
void AsRead(LPCWSTR pszWritten, WCHAR (&szRead)[MAX_PATH])
{
    size_t a = 0, b = wcslen(pszWritten);
    while (a < b && (pszWritten[a] == u' ' || pszWritten[a] == u'\t'))
        ++a;
    while (b > a && (pszWritten[b - 1] == u' ' || pszWritten[b - 1] == u'\t'))
        --b;
    if (b - a >= 2 && pszWritten[a] == pszWritten[b - 1] && (pszWritten[a] == u'"' || pszWritten[a] == u'\'')) {
        ++a;
        --b;
    }
    for (WCHAR& c : szRead)
        c = 0;
    for (size_t i = a; i < b && i - a < MAX_PATH - 1; ++i)
        szRead[i - a] = pszWritten[i];
}

// The plain form reads back as another text: a real U+00FF reads as a
// space, blanks at either end are trimmed and quotes around it dropped.
bool PlainFormLoses(LPCWSTR pszValue)
{
    WCHAR szStored[MAX_PATH], szRead[MAX_PATH];
    ToStoredForm(pszValue, szStored);
    AsRead(szStored, szRead);
    for (WCHAR& c : szRead)
        if (c == kStoredSpace)
            c = u' ';
    return wcscmp(szRead, pszValue) != 0;
}

bool ExactKeyName(LPCWSTR pszKey, WCHAR (&szExactKey)[MAX_PATH])
{
    return pszKey && swprintf_s(szExactKey, MAX_PATH, u"%s%s", pszKey, kExactSuffix) > 0;
}

}  // namespace

BOOL WriteIniString(LPCWSTR pszFile, LPCWSTR pszSection, LPCWSTR pszKey, LPCWSTR pszValue)
{
    WCHAR szValue[MAX_PATH];
    ToStoredForm(pszValue, szValue);
    // A text that the plain form cannot carry goes whole, in quotes, under
    // a key of its own beside the plain one; readers that know only the
    // plain key read it as before.  Another text clears that key, so that
    // one left by an earlier write is never taken.
    WCHAR szExactKey[MAX_PATH];
    BOOL ok = TRUE;
    if (ExactKeyName(pszKey, szExactKey)) {
        WCHAR szText[MAX_PATH] = {};
        if (pszValue)
            wcsncpy_s(szText, MAX_PATH, pszValue, _TRUNCATE);
        if (PlainFormLoses(szText) && !wcschr(szText, u'\n') && !wcschr(szText, u'\r')) {
            WCHAR szQuoted[MAX_PATH + 2];
            swprintf_s(szQuoted, MAX_PATH + 2, u"\"%s\"", szText);
            ok = WritePrivateProfileStringW(pszSection, szExactKey, szQuoted, pszFile);
        } else {
            ok = WritePrivateProfileStringW(pszSection, szExactKey, nullptr, pszFile);
        }
    }
    return WritePrivateProfileStringW(pszSection, pszKey, szValue, pszFile) && ok;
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

BOOL ReadIniKeyText(LPCWSTR pszFile, LPCWSTR pszSection, LPCWSTR pszKey, LPWSTR pszText)
{
    // A default no line of a file can hold tells a missing key from an
    // empty one.
    static const WCHAR kAbsent[] = u"\n";
    WCHAR szText[MAX_PATH] = {};
    GetPrivateProfileStringW(pszSection, pszKey, kAbsent, szText, MAX_PATH, pszFile);
    const bool bPresent = wcscmp(szText, kAbsent) != 0;
    if (pszText)
        wcscpy_s(pszText, MAX_PATH, bPresent ? szText : u"");
    return bPresent ? TRUE : FALSE;
}

DWORD ReadIniString(LPCWSTR pszFile, LPCWSTR pszSection, LPCWSTR pszKey, LPWSTR pszValue)
{
    WCHAR szValue[MAX_PATH] = {};
    DWORD length = GetPrivateProfileStringW(pszSection, pszKey, u"", szValue, MAX_PATH, pszFile);
    // The whole text is taken when its plain form is the plain key's.
    WCHAR szExactKey[MAX_PATH], szExact[MAX_PATH];
    if (ExactKeyName(pszKey, szExactKey) && ReadIniKeyText(pszFile, pszSection, szExactKey, szExact)) {
        WCHAR szStored[MAX_PATH], szRead[MAX_PATH];
        ToStoredForm(szExact, szStored);
        AsRead(szStored, szRead);
        if (wcscmp(szRead, szValue) == 0) {
            if (pszValue)
                wcscpy_s(pszValue, MAX_PATH, szExact);
            return static_cast<DWORD>(wcslen(szExact));
        }
    }
    for (WCHAR& c : szValue)
        if (c == kStoredSpace)
            c = u' ';
    if (pszValue)
        wcscpy_s(pszValue, MAX_PATH, szValue);
    return length;
}
