/*
 * Shell path helpers that work on backslash paths in caller buffers of MAX_PATH characters.
 * Existence and directory checks go through GetFileAttributesW. PathRemoveFileSpecW finds the last
 * component with PathFindFileNameW, and PathAppendW and PathCombineW refuse any result, terminator
 * included, longer than MAX_PATH.
 */
#include <cstring>

#include "machine/Machine.h"
#include "shlwapi.h"
#include "winbase.h"

extern "C" {

BOOL PathFileExistsW(LPCWSTR pszPath) { return pszPath && GetFileAttributesW(pszPath) != INVALID_FILE_ATTRIBUTES; }

BOOL PathIsDirectoryW(LPCWSTR pszPath)
{
    if (!pszPath) return FALSE;
    DWORD a = GetFileAttributesW(pszPath);
    // A directory yields FILE_ATTRIBUTE_DIRECTORY rather than TRUE; callers should test for
    // nonzero.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) ? (BOOL)FILE_ATTRIBUTE_DIRECTORY : FALSE;
}

LPWSTR PathFindFileNameW(LPCWSTR pszPath)
{
    if (!pszPath) return nullptr;
    LPCWSTR name = pszPath;
    // Tracks the character after the last '\', '/' or ':' that is not the final character, so a
    // trailing separator is skipped: "C:\a\b.txt" gives "b.txt", and "C:\dir\" gives "dir\".
    for (LPCWSTR p = pszPath; *p; ++p)
        if ((*p == u'\\' || *p == u'/' || *p == u':') && p[1]) name = p + 1;
    return const_cast<LPWSTR>(name);
}

BOOL PathRemoveFileSpecW(LPWSTR pszPath)
{
    if (!pszPath) return FALSE;
    LPWSTR name = PathFindFileNameW(pszPath);
    // A path with no separator is left untouched.
    if (name == pszPath) return FALSE;
    LPWSTR cut = name - 1;
    // Keep the root's backslash ("C:\").
    if (cut == pszPath + 2 && pszPath[1] == u':') ++cut;
    // The result reports whether anything was cut off. "C:\a\b" becomes "C:\a", and "C:\a" becomes
    // "C:\".
    BOOL changed = *cut != 0;
    *cut = 0;
    return changed;
}

BOOL PathAppendW(LPWSTR pszPath, LPCWSTR pszMore)
{
    if (!pszPath || !pszMore) return FALSE;
    size_t len = kw::Wcslen(pszPath);
    while (*pszMore == u'\\') ++pszMore;
    size_t more = kw::Wcslen(pszMore);
    // Leading backslashes of pszMore are dropped, and one is added only between a non-empty path
    // and the new part. So "C:\a" + "\b" gives "C:\a\b".
    bool sep = len > 0 && pszPath[len - 1] != u'\\';
    if (len + (sep ? 1 : 0) + more + 1 > MAX_PATH) return FALSE;
    if (sep) pszPath[len++] = u'\\';
    memcpy(pszPath + len, pszMore, (more + 1) * sizeof(char16_t));
    return TRUE;
}

LPWSTR PathCombineW(LPWSTR pszDest, LPCWSTR pszDir, LPCWSTR pszFile)
{
    if (!pszDest) return nullptr;
    std::u16string_view dir = kw::View(pszDir), file = kw::View(pszFile);
    std::u16string out;
    if (!pszDir && !pszFile) {
        pszDest[0] = 0;
        return nullptr;
    }
    // A file with a drive is taken as is. A file rooted at '\' keeps only dir's drive, so "C:\x"
    // with "\y" gives "C:\y". Anything else is joined with a single backslash.
    if (file.size() >= 2 && file[1] == u':') out = file;
    else if (!file.empty() && file[0] == u'\\') out = dir.size() >= 2 && dir[1] == u':' ? std::u16string(dir.substr(0, 2)) + std::u16string(file) : std::u16string(file);
    else {
        out = dir;
        if (!out.empty() && !file.empty() && out.back() != u'\\') out += u'\\';
        out += file;
    }
    // An overlong result, like two null inputs, leaves an empty destination and returns nullptr.
    if (out.size() + 1 > MAX_PATH) {
        pszDest[0] = 0;
        return nullptr;
    }
    memcpy(pszDest, out.c_str(), (out.size() + 1) * sizeof(char16_t));
    return pszDest;
}

}  // extern "C"
