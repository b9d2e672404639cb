// The 8-bit string class of the template library: the small subset the
// model information library uses.
#pragma once

#include <cstring>
#include <string>

#include "windef.h"

// Everything declared here is part of the platform's public face; the
// library hides all other symbols.
#pragma GCC visibility push(default)

class CStringA {
public:
    CStringA() = default;
    CStringA(LPCSTR psz) : m_str(psz ? psz : "") {}
    CStringA(LPCSTR psz, int nLength) : m_str(psz && nLength > 0 ? std::string(psz, strnlen(psz, (size_t)nLength)) : std::string()) {}

    int GetLength() const { return (int)m_str.size(); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    LPCSTR GetString() const { return m_str.c_str(); }
    operator LPCSTR() const { return m_str.c_str(); }

    CStringA& operator=(LPCSTR psz)
    {
        m_str = psz ? psz : "";
        return *this;
    }
    CStringA& operator+=(LPCSTR psz)
    {
        if (psz) m_str += psz;
        return *this;
    }
    CStringA& operator+=(const CStringA& s)
    {
        m_str += s.m_str;
        return *this;
    }
    CStringA& operator+=(CHAR ch)
    {
        m_str += ch;
        return *this;
    }
    friend CStringA operator+(const CStringA& a, LPCSTR b)
    {
        CStringA r(a);
        r += b;
        return r;
    }
    friend CStringA operator+(const CStringA& a, const CStringA& b)
    {
        CStringA r(a);
        r += b;
        return r;
    }
    friend CStringA operator+(const CStringA& a, CHAR ch)
    {
        CStringA r(a);
        r += ch;
        return r;
    }

    // Byte-wise comparison, as strcmp.
    int Compare(LPCSTR psz) const { return strcmp(m_str.c_str(), psz ? psz : ""); }
    bool operator==(LPCSTR psz) const { return Compare(psz) == 0; }
    bool operator==(const CStringA& s) const { return m_str == s.m_str; }

private:
    std::string m_str;
};

#pragma GCC visibility pop
