// CStringW: the characters live in one heap block behind a header with the
// reference count and the lengths; copies share the block and the first
// change of a shared text makes a copy of its own.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "afxwin.h"
#include "crt/Format.h"
#include "crt_wide.h"
#include "machine/Machine.h"

namespace {

// The header sits right before the characters, and m_pszData points at the characters, so DataOf
// steps back one header to reach the counts.
struct StringData {
    std::atomic<long> refs;  // -1: the shared empty text, never freed
    // Characters in use; chars()[length] is always the terminator after ReleaseBuffer.
    int length;
    int capacity;  // characters, the terminator not counted
    WCHAR* chars() { return reinterpret_cast<WCHAR*>(this + 1); }
};

StringData* NilData()
{
    struct Nil {
        StringData data;
        WCHAR zero[1];
    };
    // Built once with malloc and never freed. Its count of -1 makes Release skip it and makes
    // copies share it uncounted.
    static Nil* nil = [] {
        auto* n = static_cast<Nil*>(std::malloc(sizeof(Nil)));
        new (&n->data.refs) std::atomic<long>(-1);
        n->data.length = 0;
        n->data.capacity = 0;
        n->zero[0] = 0;
        return n;
    }();
    return &nil->data;
}

StringData* DataOf(WCHAR* psz) { return reinterpret_cast<StringData*>(psz) - 1; }

StringData* Allocate(int capacity)
{
    // Rejects a negative capacity and any capacity whose byte size, with one extra character for
    // the terminator, would overflow size_t.
    if (capacity < 0 || (size_t)capacity > (SIZE_MAX - sizeof(StringData)) / sizeof(WCHAR) - 1)
        throw std::bad_alloc();
    auto* d = static_cast<StringData*>(std::malloc(sizeof(StringData) + ((size_t)capacity + 1) * sizeof(WCHAR)));
    if (!d) throw std::bad_alloc();
    // The new block starts with one owner, the string that asked for it.
    new (&d->refs) std::atomic<long>(1);
    d->length = 0;
    d->capacity = capacity;
    d->chars()[0] = 0;
    return d;
}

void Release(StringData* d)
{
    // A negative count marks the shared empty block.
    if (d->refs.load() < 0) return;
    // fetch_sub returns the old count, so 1 means this was the last reference.
    if (d->refs.fetch_sub(1) == 1) {
        d->refs.~atomic();
        std::free(d);
    }
}

int Length(LPCWSTR psz)
{
    size_t n = kw::Wcslen(psz);
    // Lengths are capped at INT_MAX / 2, so int sums of two lengths, as in Append, stay in range.
    if (n > INT_MAX / 2) throw std::bad_alloc();
    return (int)n;
}

// Only these six ASCII characters count as space for trimming; other Unicode spaces are kept.
bool IsSpace(WCHAR c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

}  // namespace

CStringW::CStringW() noexcept : m_pszData(NilData()->chars()) {}

CStringW::CStringW(const CStringW& s) noexcept : m_pszData(s.m_pszData)
{
    StringData* d = DataOf(m_pszData);
    // A copy shares the block; the empty block is not counted.
    if (d->refs.load() >= 0) d->refs.fetch_add(1);
}

// The source is left holding the empty block rather than null, so it stays usable.
CStringW::CStringW(CStringW&& s) noexcept : m_pszData(s.m_pszData) { s.m_pszData = NilData()->chars(); }

CStringW::CStringW(LPCWSTR psz) : CStringW() { Assign(psz, psz ? Length(psz) : 0); }

CStringW::CStringW(LPCWSTR pch, int nLength) : CStringW()
{
    // A null pointer or a length of zero or less gives an empty string.
    if (pch && nLength > 0) Assign(pch, nLength);
}

CStringW::CStringW(WCHAR ch, int nRepeat) : CStringW()
{
    if (nRepeat <= 0) return;
    // PrepareWrite makes a block of its own, the loop fills it, and ReleaseBuffer sets the length
    // and the terminator.
    LPWSTR p = PrepareWrite(nRepeat);
    for (int i = 0; i < nRepeat; ++i) p[i] = ch;
    ReleaseBuffer(nRepeat);
}

CStringW::~CStringW() { Release(DataOf(m_pszData)); }

CStringW& CStringW::operator=(const CStringW& s) noexcept
{
    // The same block on both sides (self-assignment, or two copies of one text) changes nothing.
    // Otherwise the new reference is taken before the old one is released.
    if (m_pszData != s.m_pszData) {
        StringData* d = DataOf(s.m_pszData);
        if (d->refs.load() >= 0) d->refs.fetch_add(1);
        Release(DataOf(m_pszData));
        m_pszData = s.m_pszData;
    }
    return *this;
}

CStringW& CStringW::operator=(CStringW&& s) noexcept
{
    if (this != &s) {
        Release(DataOf(m_pszData));
        m_pszData = s.m_pszData;
        s.m_pszData = NilData()->chars();
    }
    return *this;
}

CStringW& CStringW::operator=(LPCWSTR psz)
{
    Assign(psz, psz ? Length(psz) : 0);
    return *this;
}

CStringW& CStringW::operator=(WCHAR ch)
{
    // A zero character gives a string of length 1 whose only character is zero.
    Assign(&ch, 1);
    return *this;
}

CStringW& CStringW::operator+=(const CStringW& s)
{
    // Appending the string to itself is caught by the Inside check in Append.
    Append(s.m_pszData, s.GetLength());
    return *this;
}

CStringW& CStringW::operator+=(LPCWSTR psz)
{
    if (psz) Append(psz, Length(psz));
    return *this;
}

CStringW& CStringW::operator+=(WCHAR ch)
{
    Append(&ch, 1);
    return *this;
}

int CStringW::GetLength() const noexcept { return DataOf(m_pszData)->length; }

void CStringW::Empty() noexcept
{
    Release(DataOf(m_pszData));
    m_pszData = NilData()->chars();
}

// Out-of-range indexes read as zero.
WCHAR CStringW::GetAt(int iChar) const { return iChar >= 0 && iChar < GetLength() ? m_pszData[iChar] : 0; }

void CStringW::SetAt(int iChar, WCHAR ch)
{
    const int n = GetLength();
    if (iChar < 0 || iChar >= n) return;
    // Out-of-range indexes are ignored. PrepareWrite(n) unshares the block before the write, so
    // other copies keep the old character.
    PrepareWrite(n)[iChar] = ch;
}

LPWSTR CStringW::PrepareWrite(int nLength)
{
    StringData* d = DataOf(m_pszData);
    // Writing in place needs sole ownership and room. The empty block (count -1) and shared blocks
    // always get a new block.
    if (d->refs.load() == 1 && d->capacity >= nLength) return m_pszData;
    // A new block holds the old text (as much as fits) and room to grow.
    int capacity = nLength;
    // Only a sole owner that is growing gets doubled room; copies of shared text get exactly
    // nLength. For example, a sole owner with capacity 10 asking for 12 gets 20, while a shared
    // block asked for 12 gets 12.
    if (d->refs.load() == 1 && nLength > d->capacity && nLength < INT_MAX / 2) capacity = std::max(nLength, d->capacity * 2);
    StringData* n = Allocate(capacity);
    // Shrinking cuts the kept text at nLength; callers write their characters and then set the
    // final length with ReleaseBuffer.
    int keep = std::min(d->length, nLength);
    memcpy(n->chars(), m_pszData, (size_t)keep * sizeof(WCHAR));
    n->chars()[keep] = 0;
    n->length = keep;
    // The old block is released only after its text is copied out of it.
    Release(d);
    m_pszData = n->chars();
    return m_pszData;
}

bool CStringW::Inside(LPCWSTR pch) const
{
    // The range includes the terminator slot. Assign and Append use it to detect a source inside
    // this string's own block, which PrepareWrite could free or move.
    return pch >= m_pszData && pch <= m_pszData + DataOf(m_pszData)->capacity;
}

void CStringW::Assign(LPCWSTR pch, int nLength)
{
    if (nLength <= 0) {
        Empty();
        return;
    }
    if (Inside(pch)) {
        // A part of this string's own text: copy it aside first.
        CStringW part;
        // part starts empty, so this inner Assign cannot alias and takes the plain path.
        part.Assign(pch, nLength);
        *this = std::move(part);
        return;
    }
    LPWSTR p = PrepareWrite(nLength);
    memcpy(p, pch, (size_t)nLength * sizeof(WCHAR));
    ReleaseBuffer(nLength);
}

void CStringW::Append(LPCWSTR pch, int nLength)
{
    if (nLength <= 0) return;
    const int old = GetLength();
    // Checked before the sum old + nLength is formed, so the sum cannot overflow.
    if (nLength > INT_MAX / 2 - old) throw std::bad_alloc();
    if (Inside(pch)) {
        // The source is copied aside because PrepareWrite may reallocate and free the block it
        // points into.
        const CStringW part(pch, nLength);
        Append(part.m_pszData, nLength);
        return;
    }
    LPWSTR p = PrepareWrite(old + nLength);
    memcpy(p + old, pch, (size_t)nLength * sizeof(WCHAR));
    ReleaseBuffer(old + nLength);
}

LPWSTR CStringW::GetBuffer() { return PrepareWrite(GetLength()); }

// Never shrinks: the buffer holds at least the current text.
LPWSTR CStringW::GetBuffer(int nMinBufferLength) { return PrepareWrite(std::max(nMinBufferLength, GetLength())); }

LPWSTR CStringW::GetBufferSetLength(int nNewLength)
{
    // A negative length is treated as zero.
    if (nNewLength < 0) nNewLength = 0;
    LPWSTR p = PrepareWrite(nNewLength);
    StringData* d = DataOf(m_pszData);
    if (d->refs.load() < 0) return p;
    // New characters past the old length are zeroed. For example, length 3 set to 6 zeroes
    // positions 3 to 5.
    for (int i = d->length; i < nNewLength; ++i) p[i] = 0;
    d->length = nNewLength;
    p[nNewLength] = 0;
    return p;
}

void CStringW::ReleaseBuffer(int nNewLength)
{
    StringData* d = DataOf(m_pszData);
    if (d->refs.load() < 0) return;
    // A length that is negative or larger than the capacity means "find it": the first zero within
    // the capacity decides. For example, "abc" in a capacity-8 block gives 3.
    if (nNewLength < 0 || nNewLength > d->capacity) {
        nNewLength = 0;
        while (nNewLength < d->capacity && m_pszData[nNewLength]) ++nNewLength;
    }
    d->length = nNewLength;
    m_pszData[nNewLength] = 0;
}

// A null pointer compares as the empty text.
int CStringW::Compare(LPCWSTR psz) const { return wcscmp(m_pszData, psz ? psz : u""); }

// Case is ignored through the CRT's _wcsicmp.
int CStringW::CompareNoCase(LPCWSTR psz) const { return _wcsicmp(m_pszData, psz ? psz : u""); }

CStringW CStringW::Left(int nCount) const { return Mid(0, nCount); }

CStringW CStringW::Right(int nCount) const
{
    const int n = GetLength();
    if (nCount < 0) nCount = 0;
    if (nCount > n) nCount = n;
    return CStringW(m_pszData + (n - nCount), nCount);
}

CStringW CStringW::Mid(int iFirst) const { return Mid(iFirst, INT_MAX); }

CStringW CStringW::Mid(int iFirst, int nCount) const
{
    const int n = GetLength();
    if (iFirst < 0) iFirst = 0;
    if (iFirst > n) iFirst = n;
    if (nCount < 0) nCount = 0;
    // Both arguments are clamped. For example, Mid(3, 10) on "abcde" gives "de", and Mid(-2, 2)
    // starts at 0.
    if (nCount > n - iFirst) nCount = n - iFirst;
    // The whole text is returned as a shared copy, not a new block.
    if (iFirst == 0 && nCount == n) return *this;
    return CStringW(m_pszData + iFirst, nCount);
}

int CStringW::Find(WCHAR ch, int iStart) const
{
    // A negative start searches from 0; a start past the end finds nothing.
    for (int i = iStart < 0 ? 0 : iStart; i < GetLength(); ++i)
        if (m_pszData[i] == ch) return i;
    return -1;
}

int CStringW::Find(LPCWSTR pszSub, int iStart) const
{
    const int n = GetLength();
    // A null substring, a negative start or a start past the end gives -1. An empty substring
    // matches at iStart, because memcmp of zero bytes is 0.
    if (!pszSub || iStart < 0 || iStart > n) return -1;
    const int m = Length(pszSub);
    for (int i = iStart; i + m <= n; ++i)
        if (memcmp(m_pszData + i, pszSub, (size_t)m * sizeof(WCHAR)) == 0) return i;
    return -1;
}

int CStringW::ReverseFind(WCHAR ch) const
{
    for (int i = GetLength() - 1; i >= 0; --i)
        if (m_pszData[i] == ch) return i;
    return -1;
}

int CStringW::Replace(WCHAR chOld, WCHAR chNew)
{
    int count = 0;
    for (int i = 0; i < GetLength(); ++i)
        if (m_pszData[i] == chOld) ++count;
    // The block is written only when there is something to change, so shared text is not copied
    // for nothing. Replacing a character with itself returns 0.
    if (count == 0 || chOld == chNew) return chOld == chNew ? 0 : count;
    LPWSTR p = PrepareWrite(GetLength());
    for (int i = 0; i < GetLength(); ++i)
        if (p[i] == chOld) p[i] = chNew;
    return count;
}

// Matches are taken left to right without overlap. For example, "aaa" with "aa" replaced by "b"
// gives "ba" and a count of 1. A null pszNew appends nothing, so matches are removed.
int CStringW::Replace(LPCWSTR pszOld, LPCWSTR pszNew)
{
    const int m = pszOld ? Length(pszOld) : 0;
    if (m == 0) return 0;
    CStringW out;
    int count = 0, i = 0, from = 0;
    while ((i = Find(pszOld, from)) >= 0) {
        out.Append(m_pszData + from, i - from);
        out += pszNew;
        from = i + m;
        ++count;
    }
    // With no match the string keeps its block untouched.
    if (count == 0) return 0;
    out.Append(m_pszData + from, GetLength() - from);
    *this = out;
    return count;
}

int CStringW::Remove(WCHAR ch)
{
    // Returns early so text without the character is not unshared. The kept characters are then
    // compacted in place.
    if (Find(ch) < 0) return 0;
    const int n = GetLength();
    LPWSTR p = PrepareWrite(n);
    int kept = 0;
    for (int i = 0; i < n; ++i)
        if (p[i] != ch) p[kept++] = p[i];
    ReleaseBuffer(kept);
    return n - kept;
}

int CStringW::Insert(int iIndex, WCHAR ch)
{
    WCHAR text[2] = {ch, 0};
    return Insert(iIndex, text);
}

// The index is clamped to the text, and a null psz inserts nothing. The result is the new length.
int CStringW::Insert(int iIndex, LPCWSTR psz)
{
    const int n = GetLength();
    if (iIndex < 0) iIndex = 0;
    if (iIndex > n) iIndex = n;
    CStringW out(Left(iIndex));
    out += psz;
    out.Append(m_pszData + iIndex, n - iIndex);
    *this = out;
    return GetLength();
}

int CStringW::Delete(int iIndex, int nCount)
{
    const int n = GetLength();
    if (iIndex < 0) iIndex = 0;
    // A non-positive count or an index at or past the end leaves the text as is. For example,
    // Delete(1, 10) on "hello" leaves "h" and returns 1.
    if (nCount <= 0 || iIndex >= n) return n;
    if (nCount > n - iIndex) nCount = n - iIndex;
    LPWSTR p = PrepareWrite(n);
    memmove(p + iIndex, p + iIndex + nCount, (size_t)(n - iIndex - nCount) * sizeof(WCHAR));
    ReleaseBuffer(n - nCount);
    return n - nCount;
}

CStringW& CStringW::Trim() { return TrimRight().TrimLeft(); }

CStringW& CStringW::TrimLeft()
{
    int i = 0;
    while (i < GetLength() && IsSpace(m_pszData[i])) ++i;
    // Mid builds a new copy, which is then assigned back over this string.
    if (i > 0) *this = Mid(i);
    return *this;
}

CStringW& CStringW::TrimRight()
{
    int n = GetLength();
    while (n > 0 && IsSpace(m_pszData[n - 1])) --n;
    if (n < GetLength()) *this = Left(n);
    return *this;
}

CStringW& CStringW::MakeUpper()
{
    // The size passed counts the terminator. Empty text is skipped, so the shared empty block is
    // never written.
    if (!IsEmpty()) _wcsupr_s(PrepareWrite(GetLength()), (size_t)GetLength() + 1);
    return *this;
}

CStringW& CStringW::MakeLower()
{
    if (!IsEmpty()) _wcslwr_s(PrepareWrite(GetLength()), (size_t)GetLength() + 1);
    return *this;
}

void CStringW::FormatV(LPCWSTR pszFormat, va_list args)
{
    std::u16string out;
    // A null format or a failed format leaves the string empty.
    if (!pszFormat || !kw::FormatWide(out, pszFormat, args)) {
        Empty();
        return;
    }
    Assign(out.data(), (int)out.size());
}

void CStringW::Format(LPCWSTR pszFormat, ...)
{
    va_list ap;
    va_start(ap, pszFormat);
    FormatV(pszFormat, ap);
    va_end(ap);
}

void CStringW::AppendFormat(LPCWSTR pszFormat, ...)
{
    CStringW more;
    va_list ap;
    va_start(ap, pszFormat);
    // Formatting into a separate string means a failed format appends nothing.
    more.FormatV(pszFormat, ap);
    va_end(ap);
    *this += more;
}

BOOL CStringW::LoadString(UINT nID) { return LoadString(AfxGetResourceHandle(), nID); }

BOOL CStringW::LoadString(HINSTANCE hInstance, UINT nID)
{
    LPCWSTR text = nullptr;
    // With a buffer size of 0, LoadStringW stores a pointer to the resource's own read-only text
    // and returns its length. That text need not end in a zero, so Assign copies exactly n
    // characters.
    const int n = LoadStringW(hInstance, nID, reinterpret_cast<LPWSTR>(&text), 0);
    // A missing string, or one of length 0, empties this string and returns FALSE.
    if (n <= 0 || !text) {
        Empty();
        return FALSE;
    }
    Assign(text, n);
    return TRUE;
}

namespace {

template <typename A, typename B>
CStringW Joined(const A& a, const B& b)
{
    // For a CStringW a, r first shares a's block, and the append then gives r a block of its own.
    CStringW r(a);
    r += b;
    return r;
}

}  // namespace

CStringW operator+(const CStringW& a, const CStringW& b) { return Joined(a, b); }
CStringW operator+(const CStringW& a, LPCWSTR b) { return Joined(a, b); }
CStringW operator+(LPCWSTR a, const CStringW& b) { return Joined(a, b); }
CStringW operator+(const CStringW& a, WCHAR b) { return Joined(a, b); }
CStringW operator+(WCHAR a, const CStringW& b) { return Joined(a, b); }
