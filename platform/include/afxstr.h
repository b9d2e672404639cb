// The application framework's UTF-16 string class: reference-counted, copied
// on the first change of a shared text.  CString is CStringW (Unicode build).
#pragma once

#include <cstdarg>

#include "windef.h"

// Everything declared here is part of the platform's public face; the
// library hides all other symbols.
#pragma GCC visibility push(default)

class CStringW {
public:
    CStringW() noexcept;
    CStringW(const CStringW& s) noexcept;
    CStringW(CStringW&& s) noexcept;
    CStringW(LPCWSTR psz);
    CStringW(LPCWSTR pch, int nLength);
    explicit CStringW(WCHAR ch, int nRepeat = 1);
    ~CStringW();

    CStringW& operator=(const CStringW& s) noexcept;
    CStringW& operator=(CStringW&& s) noexcept;
    CStringW& operator=(LPCWSTR psz);
    CStringW& operator=(WCHAR ch);
    CStringW& operator+=(const CStringW& s);
    CStringW& operator+=(LPCWSTR psz);
    CStringW& operator+=(WCHAR ch);

    int GetLength() const noexcept;
    BOOL IsEmpty() const noexcept { return GetLength() == 0; }
    void Empty() noexcept;
    LPCWSTR GetString() const noexcept { return m_pszData; }
    operator LPCWSTR() const noexcept { return m_pszData; }
    WCHAR GetAt(int iChar) const;
    WCHAR operator[](int iChar) const { return GetAt(iChar); }
    void SetAt(int iChar, WCHAR ch);

    // A writable buffer of at least nMinBufferLength characters (and the
    // terminator); ReleaseBuffer takes the new length (-1: up to the first
    // terminator).
    LPWSTR GetBuffer();
    LPWSTR GetBuffer(int nMinBufferLength);
    LPWSTR GetBufferSetLength(int nNewLength);
    void ReleaseBuffer(int nNewLength = -1);

    // Ordinal comparison; CompareNoCase upper-cases both texts first.
    int Compare(LPCWSTR psz) const;
    int CompareNoCase(LPCWSTR psz) const;

    CStringW Left(int nCount) const;
    CStringW Right(int nCount) const;
    CStringW Mid(int iFirst) const;
    CStringW Mid(int iFirst, int nCount) const;
    // Positions from 0; -1 when not found.
    int Find(WCHAR ch, int iStart = 0) const;
    int Find(LPCWSTR pszSub, int iStart = 0) const;
    int ReverseFind(WCHAR ch) const;
    // The number of replacements or removals made.
    int Replace(WCHAR chOld, WCHAR chNew);
    int Replace(LPCWSTR pszOld, LPCWSTR pszNew);
    int Remove(WCHAR ch);
    int Insert(int iIndex, WCHAR ch);
    int Insert(int iIndex, LPCWSTR psz);
    int Delete(int iIndex, int nCount = 1);
    // White space is space, tab, CR, LF, vertical tab and form feed.
    CStringW& Trim();
    CStringW& TrimLeft();
    CStringW& TrimRight();
    CStringW& MakeUpper();
    CStringW& MakeLower();

    // printf-style formatting with the C run-time's wide rules (%s takes a
    // wide text; pass a CString as GetString() or a cast to LPCWSTR).
    void Format(LPCWSTR pszFormat, ...);
    void FormatV(LPCWSTR pszFormat, va_list args);
    void AppendFormat(LPCWSTR pszFormat, ...);

    // The string of that id from the framework's resource module (or the
    // given module); FALSE, with an empty text, when the module lacks it.
    BOOL LoadString(UINT nID);
    BOOL LoadString(HINSTANCE hInstance, UINT nID);

    friend CStringW operator+(const CStringW& a, const CStringW& b);
    friend CStringW operator+(const CStringW& a, LPCWSTR b);
    friend CStringW operator+(LPCWSTR a, const CStringW& b);
    friend CStringW operator+(const CStringW& a, WCHAR b);
    friend CStringW operator+(WCHAR a, const CStringW& b);

    friend bool operator==(const CStringW& a, const CStringW& b) { return a.Compare(b) == 0; }
    friend bool operator==(const CStringW& a, LPCWSTR b) { return a.Compare(b) == 0; }
    friend bool operator==(LPCWSTR a, const CStringW& b) { return b.Compare(a) == 0; }
    friend bool operator!=(const CStringW& a, const CStringW& b) { return a.Compare(b) != 0; }
    friend bool operator!=(const CStringW& a, LPCWSTR b) { return a.Compare(b) != 0; }
    friend bool operator!=(LPCWSTR a, const CStringW& b) { return b.Compare(a) != 0; }
    friend bool operator<(const CStringW& a, const CStringW& b) { return a.Compare(b) < 0; }

private:
    bool Inside(LPCWSTR pch) const;
    void Assign(LPCWSTR pch, int nLength);
    void Append(LPCWSTR pch, int nLength);
    // Makes the text the string's own, with room for nLength characters.
    LPWSTR PrepareWrite(int nLength);

    WCHAR* m_pszData;  // the characters of a shared, counted block
};

// The concatenations, declared here as well so that they are exported.
CStringW operator+(const CStringW& a, const CStringW& b);
CStringW operator+(const CStringW& a, LPCWSTR b);
CStringW operator+(LPCWSTR a, const CStringW& b);
CStringW operator+(const CStringW& a, WCHAR b);
CStringW operator+(WCHAR a, const CStringW& b);

typedef CStringW CString;

#pragma GCC visibility pop
