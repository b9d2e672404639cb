// Small UTF-16 text helpers of the UI plug-in: bounded, always terminated
// copies and exact comparisons.
#pragma once

#include <windef.h>

#include <string_view>

inline size_t UiTextLength(const WCHAR* psz)
{
    return psz ? std::char_traits<WCHAR>::length(psz) : 0;
}

inline bool UiTextEmpty(const WCHAR* psz) { return !psz || psz[0] == 0; }

// Exact, case-sensitive comparison; a null text equals only a null text.
inline bool UiTextEqual(const WCHAR* a, const WCHAR* b)
{
    if (!a || !b)
        return a == b;
    return std::u16string_view(a) == std::u16string_view(b);
}

// The text of a fixed field of cchField characters: up to its first zero,
// and never past the field's end.
inline std::u16string_view UiFieldText(const WCHAR* psz, size_t cchField)
{
    if (!psz)
        return {};
    size_t n = 0;
    while (n < cchField && psz[n])
        ++n;
    return std::u16string_view(psz, n);
}

// Copies at most cchDest - 1 characters and terminates.  Returns false when
// the text was cut (or the destination is unusable).
inline bool UiTextCopy(WCHAR* pszDest, size_t cchDest, const WCHAR* pszSrc)
{
    if (!pszDest || cchDest == 0)
        return false;
    size_t i = 0;
    if (pszSrc) {
        for (; i + 1 < cchDest && pszSrc[i]; ++i)
            pszDest[i] = pszSrc[i];
    }
    pszDest[i] = 0;
    return !pszSrc || pszSrc[i] == 0;
}

// Appends to a terminated text in a buffer of cchDest characters.  Returns
// false, leaving the buffer unchanged, when the result would not fit.
inline bool UiTextAppend(WCHAR* pszDest, size_t cchDest, const WCHAR* pszSrc)
{
    const size_t have = UiTextLength(pszDest);
    const size_t add = UiTextLength(pszSrc);
    if (!pszDest || have + add + 1 > cchDest)
        return false;
    for (size_t i = 0; i < add; ++i)
        pszDest[have + i] = pszSrc[i];
    pszDest[have + add] = 0;
    return true;
}

// Joins "a\b" into a buffer of cchDest characters; false (buffer cleared)
// when it does not fit.
inline bool UiJoinPath(WCHAR* pszDest, size_t cchDest, const WCHAR* pszA, const WCHAR* pszB)
{
    if (!pszDest || cchDest == 0)
        return false;
    pszDest[0] = 0;
    if (UiTextAppend(pszDest, cchDest, pszA) && UiTextAppend(pszDest, cchDest, u"\\") &&
        UiTextAppend(pszDest, cchDest, pszB))
        return true;
    pszDest[0] = 0;
    return false;
}
