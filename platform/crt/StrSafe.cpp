/*
 * Implements the strsafe counted copy, append, length and print functions for wide and narrow
 * text. Each public name forwards to a small template. CopyAt writes into dst from a given offset,
 * and CatAt finds the current end and then calls CopyAt. LengthOf measures, and PrintW or PrintA
 * format the whole text first and hand it to CopyAt. Once the parameters pass, whatever fits is
 * written and terminated, and a cut reports STRSAFE_E_INSUFFICIENT_BUFFER.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "crt/Format.h"
#include "machine/Machine.h"
#include "strsafe.h"

namespace {

// Counts characters only up to max, so an unterminated buffer is not read past max.
template <typename C> size_t Len(const C* s, size_t max)
{
    size_t n = 0;
    while (n < max && s[n]) ++n;
    return n;
}

// Copies at most cchToCopy characters of src to dst[at..]; cut and
// terminated when it does not fit.
template <typename C> HRESULT CopyAt(C* dst, size_t cchDest, size_t at, const C* src, size_t cchToCopy)
{
    if (!dst || cchDest == 0 || cchDest > STRSAFE_MAX_CCH) return STRSAFE_E_INVALID_PARAMETER;
    if (at >= cchDest) return STRSAFE_E_INVALID_PARAMETER;
    // A null src copies nothing and just terminates dst at the offset at.
    size_t n = src ? Len(src, cchToCopy) : 0;
    // room leaves one slot for the terminator. With cchDest 8, at 5 and src "abcd", room is 2, so
    // "ab" is written and the result is STRSAFE_E_INSUFFICIENT_BUFFER.
    size_t room = cchDest - 1 - at;
    bool cut = n > room;
    if (cut) n = room;
    if (n) memcpy(dst + at, src, n * sizeof(C));
    dst[at + n] = 0;
    return cut ? STRSAFE_E_INSUFFICIENT_BUFFER : S_OK;
}

// Appends at most cchToCopy characters of src to the text in dst.
template <typename C> HRESULT CatAt(C* dst, size_t cchDest, const C* src, size_t cchToCopy)
{
    if (!dst || cchDest == 0) return STRSAFE_E_INVALID_PARAMETER;
    // When dst has no terminator within cchDest, Len returns cchDest. CopyAt then rejects that
    // offset with STRSAFE_E_INVALID_PARAMETER and leaves dst untouched.
    return CopyAt<C>(dst, cchDest, Len(dst, cchDest), src, cchToCopy);
}

template <typename C> HRESULT LengthOf(const C* psz, size_t cchMax, size_t* pcch)
{
    if (!psz || cchMax > STRSAFE_MAX_CCH) {
        if (pcch) *pcch = 0;
        return STRSAFE_E_INVALID_PARAMETER;
    }
    size_t n = Len(psz, cchMax);
    // A text that reaches cchMax without a terminator is invalid and reports length 0; *pcch is
    // also zeroed in the other invalid cases.
    if (pcch) *pcch = n == cchMax ? 0 : n;
    return n == cchMax ? STRSAFE_E_INVALID_PARAMETER : S_OK;
}

HRESULT PrintW(LPWSTR dst, size_t cch, LPCWSTR fmt, va_list ap)
{
    if (!dst || cch == 0 || cch > STRSAFE_MAX_CCH) return STRSAFE_E_INVALID_PARAMETER;
    std::u16string out;
    // FormatWide builds the whole text first, and a malformed format leaves dst empty.
    if (!kw::FormatWide(out, fmt, ap)) {
        dst[0] = 0;
        return STRSAFE_E_INVALID_PARAMETER;
    }
    return CopyAt<char16_t>(dst, cch, 0, out.c_str(), out.size());
}

HRESULT PrintA(LPSTR dst, size_t cch, LPCSTR fmt, va_list ap)
{
    if (!dst || cch == 0 || cch > STRSAFE_MAX_CCH) return STRSAFE_E_INVALID_PARAMETER;
    va_list again;
    va_copy(again, ap);
    // The first pass, on a copy of the list, only measures; the second pass formats into a buffer
    // of that size plus the terminator.
    int r = vsnprintf(nullptr, 0, fmt, again);
    va_end(again);
    if (r < 0) {
        dst[0] = 0;
        return STRSAFE_E_INVALID_PARAMETER;
    }
    std::string out((size_t)r + 1, '\0');
    vsnprintf(out.data(), out.size(), fmt, ap);
    return CopyAt<char>(dst, cch, 0, out.c_str(), (size_t)r);
}

}  // namespace

extern "C" {

HRESULT StringCchCopyW(LPWSTR d, size_t cch, LPCWSTR s) { return CopyAt<char16_t>(d, cch, 0, s, STRSAFE_MAX_CCH); }
HRESULT StringCchCopyNW(LPWSTR d, size_t cch, LPCWSTR s, size_t n) { return CopyAt<char16_t>(d, cch, 0, s, n); }
HRESULT StringCchCatW(LPWSTR d, size_t cch, LPCWSTR s) { return CatAt<char16_t>(d, cch, s, STRSAFE_MAX_CCH); }
HRESULT StringCchCatNW(LPWSTR d, size_t cch, LPCWSTR s, size_t n) { return CatAt<char16_t>(d, cch, s, n); }
HRESULT StringCchLengthW(LPCWSTR psz, size_t cchMax, size_t* pcch) { return LengthOf(psz, cchMax, pcch); }
HRESULT StringCchVPrintfW(LPWSTR d, size_t cch, LPCWSTR fmt, va_list ap) { return PrintW(d, cch, fmt, ap); }
HRESULT StringCchPrintfW(LPWSTR d, size_t cch, LPCWSTR fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    HRESULT hr = PrintW(d, cch, fmt, ap);
    va_end(ap);
    return hr;
}
// Byte counts become character counts by dividing by sizeof(WCHAR), so an odd trailing byte is
// ignored.
HRESULT StringCbCopyW(LPWSTR d, size_t cb, LPCWSTR s) { return StringCchCopyW(d, cb / sizeof(WCHAR), s); }
HRESULT StringCbCatW(LPWSTR d, size_t cb, LPCWSTR s) { return StringCchCatW(d, cb / sizeof(WCHAR), s); }
HRESULT StringCbPrintfW(LPWSTR d, size_t cb, LPCWSTR fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    HRESULT hr = PrintW(d, cb / sizeof(WCHAR), fmt, ap);
    va_end(ap);
    return hr;
}
HRESULT StringCbLengthW(LPCWSTR psz, size_t cbMax, size_t* pcb)
{
    size_t n = 0;
    HRESULT hr = StringCchLengthW(psz, cbMax / sizeof(WCHAR), &n);
    // The character count is turned back into bytes, and it is 0 when the length is invalid.
    if (pcb) *pcb = n * sizeof(WCHAR);
    return hr;
}

HRESULT StringCchCopyA(LPSTR d, size_t cch, LPCSTR s) { return CopyAt<char>(d, cch, 0, s, STRSAFE_MAX_CCH); }
HRESULT StringCchCopyNA(LPSTR d, size_t cch, LPCSTR s, size_t n) { return CopyAt<char>(d, cch, 0, s, n); }
HRESULT StringCchCatA(LPSTR d, size_t cch, LPCSTR s) { return CatAt<char>(d, cch, s, STRSAFE_MAX_CCH); }
HRESULT StringCchLengthA(LPCSTR psz, size_t cchMax, size_t* pcch) { return LengthOf(psz, cchMax, pcch); }
HRESULT StringCchPrintfA(LPSTR d, size_t cch, LPCSTR fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    HRESULT hr = PrintA(d, cch, fmt, ap);
    va_end(ap);
    return hr;
}
// For narrow text one character is one byte, so the byte count is passed on as the character
// count.
HRESULT StringCbCopyA(LPSTR d, size_t cb, LPCSTR s) { return StringCchCopyA(d, cb, s); }
HRESULT StringCbCatA(LPSTR d, size_t cb, LPCSTR s) { return StringCchCatA(d, cb, s); }
HRESULT StringCbPrintfA(LPSTR d, size_t cb, LPCSTR fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    HRESULT hr = PrintA(d, cb, fmt, ap);
    va_end(ap);
    return hr;
}

}  // extern "C"
