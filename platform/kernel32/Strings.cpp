/*
 * Win32-style string calls over wide and narrow text: a null pointer counts as empty for length
 * and comparison, copy and concatenate calls return null instead of touching memory, comparisons
 * give only -1, 0 or 1, and debug output is dropped.
 */
#include <cstdio>
#include <cstring>

#include "crt_wide.h"
#include "machine/Machine.h"
#include "winbase.h"

extern "C" {

int lstrlenW(LPCWSTR s) { return s ? (int)kw::Wcslen(s) : 0; }
int lstrlenA(LPCSTR s) { return s ? (int)strlen(s) : 0; }
LPWSTR lstrcpyW(LPWSTR d, LPCWSTR s) { return (d && s) ? wcscpy(d, s) : nullptr; }
LPWSTR lstrcpynW(LPWSTR d, LPCWSTR s, int n)
{
    if (!d || !s || n <= 0) return d;
    int i = 0;
    // Copies at most n - 1 characters and always terminates: n = 3 with "abcd" leaves "ab".
    for (; i < n - 1 && s[i]; ++i) d[i] = s[i];
    d[i] = 0;
    return d;
}
LPWSTR lstrcatW(LPWSTR d, LPCWSTR s) { return (d && s) ? wcscat(d, s) : nullptr; }
int lstrcmpW(LPCWSTR a, LPCWSTR b)
{
    int r = wcscmp(a ? a : u"", b ? b : u"");
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}
int lstrcmpiW(LPCWSTR a, LPCWSTR b)
{
    int r = kw::CompareNoCase(kw::View(a), kw::View(b));
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

void OutputDebugStringW(LPCWSTR) {}
void OutputDebugStringA(LPCSTR) {}

}  // extern "C"
