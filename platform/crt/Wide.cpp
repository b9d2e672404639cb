/*
 * Provides the wide (char16_t) C run-time string, case, number and printf functions, plus narrow
 * secure copies and printf variants that share their logic. The _s copies and appends come from
 * templates used for both widths. They report EINVAL, ERANGE or STRUNCATE and clear the
 * destination when they fail. Case folding goes through kw::FoldLower and kw::FoldUpper, and
 * number parsing narrows the ASCII part of the text for the C library's readers. The wide printf
 * family formats with kw::FormatWide into a string, then copies it under each function's own
 * truncation rules.
 */
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "crt/Format.h"
#include "crt_wide.h"
#include "machine/Machine.h"

size_t wcslen(const char16_t* s) { return kw::Wcslen(s); }

// A null string has length 0.
size_t wcsnlen(const char16_t* s, size_t maxCount)
{
    size_t n = 0;
    if (s) while (n < maxCount && s[n]) ++n;
    return n;
}

namespace {

// The secure copies, shared by the wide and the narrow names.
template <typename C> size_t TextLen(const C* s, size_t maxCount = SIZE_MAX)
{
    size_t n = 0;
    while (n < maxCount && s[n]) ++n;
    return n;
}

template <typename C> errno_t CopyS(C* dst, size_t dstSize, const C* src)
{
    if (!dst || dstSize == 0) return EINVAL;
    if (!src) {
        dst[0] = 0;
        return EINVAL;
    }
    // The whole source is measured and must fit together with its terminator; otherwise dst is
    // emptied and ERANGE returned.
    size_t n = TextLen(src);
    if (n >= dstSize) {
        dst[0] = 0;
        return ERANGE;
    }
    memcpy(dst, src, (n + 1) * sizeof(C));
    return 0;
}

template <typename C> errno_t CopyNS(C* dst, size_t dstSize, const C* src, size_t count)
{
    if (!dst || dstSize == 0) return EINVAL;
    if (!src) {
        dst[0] = 0;
        // A null source is accepted only with a count of zero, which leaves dst empty.
        return count == 0 ? 0 : EINVAL;
    }
    // With _TRUNCATE the scan stops at dstSize: for dstSize 4 and "hello", the first three
    // characters are copied and STRUNCATE is returned. With an explicit count, the first count
    // characters must fit.
    size_t n = TextLen(src, count == _TRUNCATE ? dstSize : count);
    if (n >= dstSize) {
        if (count == _TRUNCATE) {
            memcpy(dst, src, (dstSize - 1) * sizeof(C));
            dst[dstSize - 1] = 0;
            return STRUNCATE;
        }
        dst[0] = 0;
        return ERANGE;
    }
    memcpy(dst, src, n * sizeof(C));
    dst[n] = 0;
    return 0;
}

template <typename C> errno_t CatS(C* dst, size_t dstSize, const C* src)
{
    if (!dst || dstSize == 0) return EINVAL;
    size_t have = TextLen(dst, dstSize);
    // A destination with no terminator within dstSize, or a null source, empties dst and gives
    // EINVAL.
    if (have == dstSize || !src) {
        dst[0] = 0;
        return EINVAL;
    }
    size_t n = TextLen(src);
    if (have + n >= dstSize) {
        dst[0] = 0;
        return ERANGE;
    }
    memcpy(dst + have, src, (n + 1) * sizeof(C));
    return 0;
}

// Writes a formatted text under the _snprintf_s rules: at most count
// characters (_TRUNCATE: what fits), -1 when cut or when it cannot fit.
template <typename C> int PutCounted(C* buf, size_t size, size_t count, const std::basic_string<C>& out)
{
    // With _TRUNCATE the limit is whatever fits, so size 5 and "abcdef" write "abcd" and return
    // -1. A count of 2 writes "ab" from "abc" and also returns -1.
    size_t limit = count == _TRUNCATE ? size - 1 : count;
    if (limit >= size) {
        // count does not fit the buffer: only a text that fits is written.
        if (out.size() >= size) {
            buf[0] = 0;
            return -1;
        }
        limit = out.size();
    }
    bool cut = out.size() > limit;
    size_t n = cut ? limit : out.size();
    memcpy(buf, out.data(), n * sizeof(C));
    buf[n] = 0;
    return cut ? -1 : (int)n;
}

}  // namespace

int wcscmp(const char16_t* a, const char16_t* b)
{
    while (*a && *a == *b) ++a, ++b;
    // Characters compare as unsigned 16-bit values, so the sign of the result follows code-unit
    // order.
    return (int)*a - (int)*b;
}

int wcsncmp(const char16_t* a, const char16_t* b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return (int)a[i] - (int)b[i];
        if (!a[i]) return 0;
    }
    return 0;
}

// Windows compares ignoring case by lower-casing both sides.
int _wcsicmp(const char16_t* a, const char16_t* b)
{
    for (;; ++a, ++b) {
        char16_t x = kw::FoldLower(*a), y = kw::FoldLower(*b);
        // The terminator takes part in the comparison, so a string that is a prefix of the other
        // sorts first.
        if (x != y || !x) return (int)x - (int)y;
    }
}

int _wcsnicmp(const char16_t* a, const char16_t* b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        char16_t x = kw::FoldLower(a[i]), y = kw::FoldLower(b[i]);
        if (x != y || !x) return (int)x - (int)y;
    }
    return 0;
}

char16_t* wcscpy(char16_t* dst, const char16_t* src)
{
    char16_t* d = dst;
    while ((*d++ = *src++)) {
    }
    return dst;
}

char16_t* wcsncpy(char16_t* dst, const char16_t* src, size_t n)
{
    size_t i = 0;
    // As with strncpy, the rest of the n slots is zero-filled, and no terminator is written when
    // src has n or more characters.
    for (; i < n && src[i]; ++i) dst[i] = src[i];
    for (; i < n; ++i) dst[i] = 0;
    return dst;
}

char16_t* wcscat(char16_t* dst, const char16_t* src)
{
    wcscpy(dst + wcslen(dst), src);
    return dst;
}

const char16_t* wcschr(const char16_t* s, char16_t c)
{
    for (;; ++s) {
        // The match is checked before the terminator stops the loop, so searching for 0 returns a
        // pointer to the terminator.
        if (*s == c) return s;
        if (!*s) return nullptr;
    }
}
char16_t* wcschr(char16_t* s, char16_t c) { return const_cast<char16_t*>(wcschr((const char16_t*)s, c)); }

const char16_t* wcsrchr(const char16_t* s, char16_t c)
{
    const char16_t* last = nullptr;
    for (;; ++s) {
        // last keeps the latest match, and searching for 0 finds the terminator.
        if (*s == c) last = s;
        if (!*s) return last;
    }
}
char16_t* wcsrchr(char16_t* s, char16_t c) { return const_cast<char16_t*>(wcsrchr((const char16_t*)s, c)); }

const char16_t* wcsstr(const char16_t* s, const char16_t* find)
{
    size_t n = wcslen(find);
    // An empty find matches at the start of s.
    if (!n) return s;
    for (; *s; ++s)
        if (wcsncmp(s, find, n) == 0) return s;
    return nullptr;
}
char16_t* wcsstr(char16_t* s, const char16_t* find) { return const_cast<char16_t*>(wcsstr((const char16_t*)s, find)); }

char16_t* wmemcpy(char16_t* dst, const char16_t* src, size_t n) { return (char16_t*)memcpy(dst, src, n * sizeof(char16_t)); }
char16_t* wmemset(char16_t* dst, char16_t c, size_t n)
{
    for (size_t i = 0; i < n; ++i) dst[i] = c;
    return dst;
}

errno_t wcscpy_s(char16_t* dst, size_t dstSize, const char16_t* src) { return CopyS(dst, dstSize, src); }

errno_t wcsncpy_s(char16_t* dst, size_t dstSize, const char16_t* src, size_t count)
{
    return CopyNS(dst, dstSize, src, count);
}

errno_t wcscat_s(char16_t* dst, size_t dstSize, const char16_t* src) { return CatS(dst, dstSize, src); }

errno_t wcsncat_s(char16_t* dst, size_t dstSize, const char16_t* src, size_t count)
{
    if (!dst || dstSize == 0) return EINVAL;
    size_t have = wcsnlen(dst, dstSize);
    if (have == dstSize || !src) {
        dst[0] = 0;
        return EINVAL;
    }
    // As in CopyNS, _TRUNCATE bounds the scan by dstSize. When the text is too long, it fills the
    // remaining room of dstSize - 1 - have characters and ends with STRUNCATE.
    size_t n = wcsnlen(src, count == _TRUNCATE ? dstSize : count);
    if (have + n >= dstSize) {
        if (count == _TRUNCATE) {
            size_t room = dstSize - 1 - have;
            memcpy(dst + have, src, room * sizeof(char16_t));
            dst[dstSize - 1] = 0;
            return STRUNCATE;
        }
        dst[0] = 0;
        return ERANGE;
    }
    memcpy(dst + have, src, n * sizeof(char16_t));
    dst[have + n] = 0;
    return 0;
}

char16_t towupper(char16_t c) { return kw::FoldUpper(c); }
char16_t towlower(char16_t c) { return kw::FoldLower(c); }

namespace {
errno_t FoldCaseS(char16_t* s, size_t size, char16_t (*fold)(char16_t))
{
    if (!s || size == 0) return EINVAL;
    size_t n = wcsnlen(s, size);
    // A string unterminated within size is emptied and rejected before any character is changed.
    if (n == size) {
        s[0] = 0;
        return EINVAL;
    }
    for (size_t i = 0; i < n; ++i) s[i] = fold(s[i]);
    return 0;
}
}  // namespace

errno_t _wcsupr_s(char16_t* s, size_t size) { return FoldCaseS(s, size, kw::FoldUpper); }
errno_t _wcslwr_s(char16_t* s, size_t size) { return FoldCaseS(s, size, kw::FoldLower); }

char16_t* _wcsupr(char16_t* s)
{
    for (char16_t* p = s; *p; ++p) *p = kw::FoldUpper(*p);
    return s;
}

char16_t* _wcslwr(char16_t* s)
{
    for (char16_t* p = s; *p; ++p) *p = kw::FoldLower(*p);
    return s;
}

int iswdigit(char16_t c) { return c >= u'0' && c <= u'9'; }
// Besides tab through carriage return (9 to 13), the no-break space 0xA0 and the ideographic space
// 0x3000 count as space.
int iswspace(char16_t c) { return c == u' ' || (c >= 9 && c <= 13) || c == 0xA0 || c == 0x3000; }
// A character counts as alphabetic only when its upper and lower folds differ, so letters without
// case read as not alphabetic.
int iswalpha(char16_t c) { return kw::FoldUpper(c) != kw::FoldLower(c); }

namespace {
// Digits and signs are ASCII: narrow the leading number and let the C
// library read it, reporting how many characters it took.
std::string NarrowNumber(const char16_t* s, size_t& lead)
{
    lead = 0;
    std::string out;
    if (!s) return out;
    while (s[lead] && iswspace(s[lead])) ++lead;
    // Copying stops at the first non-ASCII character. Each copied char matches one char16_t, so
    // offsets in out map one to one onto s after lead.
    for (size_t i = lead; s[i] && s[i] < 0x80; ++i) out += (char)s[i];
    return out;
}

// Reads the leading number with the C library's reader, setting *end past
// what it took (to s when it took nothing).
template <typename Read> auto ReadNumber(const char16_t* s, char16_t** end, Read read)
{
    size_t lead;
    std::string n = NarrowNumber(s, lead);
    char* e = nullptr;
    auto v = read(n.c_str(), &e);
    // For u"  42x", lead is 2 and strtol stops after "42", so *end is s + 4. When nothing is read,
    // *end is s itself, not the position past the blanks.
    if (end) *end = const_cast<char16_t*>(e == n.c_str() ? s : s + lead + (e - n.c_str()));
    return v;
}
}  // namespace

long wcstol(const char16_t* s, char16_t** end, int base)
{
    return ReadNumber(s, end, [base](const char* p, char** e) { return strtol(p, e, base); });
}

unsigned long wcstoul(const char16_t* s, char16_t** end, int base)
{
    return ReadNumber(s, end, [base](const char* p, char** e) { return strtoul(p, e, base); });
}

double wcstod(const char16_t* s, char16_t** end)
{
    return ReadNumber(s, end, [](const char* p, char** e) { return strtod(p, e); });
}

int _wtoi(const char16_t* s)
{
    // The 64-bit reading is clamped to the int range, so "3000000000" reads INT32_MAX.
    long long v = _wtoi64(s);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return (int)v;
}

// _wtol shares the 32-bit clamp of _wtoi.
long _wtol(const char16_t* s) { return (long)_wtoi(s); }

long long _wtoi64(const char16_t* s)
{
    size_t lead;
    std::string n = NarrowNumber(s, lead);
    // Only base 10 is read, and the end of the number is not reported.
    return strtoll(n.c_str(), nullptr, 10);
}

// Reads a decimal number in the C locale: "12.5" is 12.5 whatever the
// user's separator; text that is no number reads 0.
double _wtof(const char16_t* s)
{
    size_t lead;
    std::string n = NarrowNumber(s, lead);
    // Only the decimal-number syntax (no hexadecimal, infinity or NaN).
    size_t i = 0;
    if (i < n.size() && (n[i] == '+' || n[i] == '-')) ++i;
    while (i < n.size() && isdigit((unsigned char)n[i])) ++i;
    if (i < n.size() && n[i] == '.') {
        ++i;
        while (i < n.size() && isdigit((unsigned char)n[i])) ++i;
    }
    // An exponent is taken only when digits follow its optional sign: "1e+" reads as "1", while
    // "12.5e+3x" reads 12500.
    if (i < n.size() && (n[i] == 'e' || n[i] == 'E')) {
        size_t j = i + 1;
        if (j < n.size() && (n[j] == '+' || n[j] == '-')) ++j;
        if (j < n.size() && isdigit((unsigned char)n[j])) {
            i = j;
            while (i < n.size() && isdigit((unsigned char)n[i])) ++i;
        }
    }
    // strtod sees only the prefix matched above, so "0x10" reads 0 and "inf" reads 0.
    return strtod(n.substr(0, i).c_str(), nullptr);
}

namespace {
errno_t ToText(unsigned long long mag, bool neg, char16_t* buf, size_t size, int radix)
{
    if (!buf || size == 0) return EINVAL;
    if (radix < 2 || radix > 36) {
        buf[0] = 0;
        return EINVAL;
    }
    // The 70 slots hold the 64 binary digits of the largest magnitude plus a sign.
    char16_t tmp[70];
    size_t n = 0;
    do {
        int d = (int)(mag % (unsigned)radix);
        // Digits come out least significant first, with lower-case letters above 9, and are
        // reversed on copy.
        tmp[n++] = (char16_t)(d < 10 ? u'0' + d : u'a' + d - 10);
        mag /= (unsigned)radix;
    } while (mag);
    if (neg) tmp[n++] = u'-';
    // The text plus its terminator must fit in size; otherwise buf is emptied and ERANGE returned.
    if (n + 1 > size) {
        buf[0] = 0;
        return ERANGE;
    }
    for (size_t i = 0; i < n; ++i) buf[i] = tmp[n - 1 - i];
    buf[n] = 0;
    return 0;
}
}  // namespace

errno_t _itow_s(int value, char16_t* buf, size_t size, int radix)
{
    // Only radix 10 shows a minus sign. Other radices print the 32-bit two's-complement pattern,
    // so -1 in radix 16 is "ffffffff".
    bool neg = radix == 10 && value < 0;
    // Negating through long long keeps INT_MIN correct, since its magnitude 2147483648 does not
    // fit an int.
    unsigned long long mag = neg ? (unsigned long long)(-(long long)value) : (unsigned long long)(unsigned int)value;
    return ToText(mag, neg, buf, size, radix);
}

// The long is narrowed to int first, so only its low 32 bits are printed.
errno_t _ltow_s(long value, char16_t* buf, size_t size, int radix) { return _itow_s((int)value, buf, size, radix); }
errno_t _ultow_s(unsigned long value, char16_t* buf, size_t size, int radix)
{
    // Only the low 32 bits of value are printed.
    return ToText((unsigned long long)(uint32_t)value, false, buf, size, radix);
}

// ---- printf --------------------------------------------------------------------------

int vswprintf_s(char16_t* buf, size_t size, const char16_t* fmt, va_list ap)
{
    if (!buf || size == 0) return -1;
    std::u16string out;
    // A text that does not fit with its terminator is not cut: the buffer is emptied and -1
    // returned.
    if (!kw::FormatWide(out, fmt, ap) || out.size() >= size) {
        buf[0] = 0;
        return -1;
    }
    memcpy(buf, out.c_str(), (out.size() + 1) * sizeof(char16_t));
    return (int)out.size();
}

int swprintf_s(char16_t* buf, size_t size, const char16_t* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int r = vswprintf_s(buf, size, fmt, ap);
    va_end(ap);
    return r;
}

int _vsnwprintf_s(char16_t* buf, size_t size, size_t count, const char16_t* fmt, va_list ap)
{
    if (!buf || size == 0) return -1;
    std::u16string out;
    if (!kw::FormatWide(out, fmt, ap)) {
        buf[0] = 0;
        return -1;
    }
    return PutCounted(buf, size, count, out);
}

int _snwprintf_s(char16_t* buf, size_t size, size_t count, const char16_t* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int r = _vsnwprintf_s(buf, size, count, fmt, ap);
    va_end(ap);
    return r;
}

int vswprintf(char16_t* buf, size_t size, const char16_t* fmt, va_list ap)
{
    std::u16string out;
    if (!kw::FormatWide(out, fmt, ap)) return -1;
    if (buf && size) {
        // The text is cut to size - 1 characters and terminated, and the full length is returned
        // only when it fit, -1 otherwise. A null buffer or zero size only measures.
        size_t n = out.size() < size ? out.size() : size - 1;
        memcpy(buf, out.data(), n * sizeof(char16_t));
        buf[n] = 0;
        if (out.size() >= size) return -1;
    }
    return (int)out.size();
}

int swprintf(char16_t* buf, size_t size, const char16_t* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int r = vswprintf(buf, size, fmt, ap);
    va_end(ap);
    return r;
}

int _scwprintf(const char16_t* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::u16string out;
    bool ok = kw::FormatWide(out, fmt, ap);
    va_end(ap);
    // Returns the formatted length without the terminator, or -1 for a malformed format.
    return ok ? (int)out.size() : -1;
}

// ---- narrow ---------------------------------------------------------------------------

errno_t strcpy_s(char* dst, size_t dstSize, const char* src) { return CopyS(dst, dstSize, src); }

errno_t strncpy_s(char* dst, size_t dstSize, const char* src, size_t count)
{
    return CopyNS(dst, dstSize, src, count);
}

errno_t strcat_s(char* dst, size_t dstSize, const char* src) { return CatS(dst, dstSize, src); }

int sprintf_s(char* buf, size_t size, const char* fmt, ...)
{
    if (!buf || size == 0) return -1;
    va_list ap;
    va_start(ap, fmt);
    int r = vsnprintf(buf, size, fmt, ap);
    va_end(ap);
    // A text that does not fit empties buf instead of being cut.
    if (r < 0 || (size_t)r >= size) {
        buf[0] = 0;
        return -1;
    }
    return r;
}

int _snprintf_s(char* buf, size_t size, size_t count, const char* fmt, ...)
{
    if (!buf || size == 0) return -1;
    va_list ap;
    va_start(ap, fmt);
    // A 4096-byte first attempt covers most texts. When vsnprintf reports more, the list is
    // restarted with va_start and formatted again at full size.
    std::string out(4096, '\0');
    int r = vsnprintf(out.data(), out.size(), fmt, ap);
    va_end(ap);
    if (r >= (int)out.size()) {
        out.resize((size_t)r + 1);
        va_start(ap, fmt);
        vsnprintf(out.data(), out.size(), fmt, ap);
        va_end(ap);
    }
    if (r < 0) {
        buf[0] = 0;
        return -1;
    }
    // The string is cut to the formatted length, so PutCounted sees no trailing padding.
    out.resize((size_t)r);
    return PutCounted(buf, size, count, out);
}

// Narrow case-insensitive compares use the C library's strcasecmp and strncasecmp.
int _stricmp(const char* a, const char* b) { return strcasecmp(a, b); }
int _strnicmp(const char* a, const char* b, size_t n) { return strncasecmp(a, b, n); }
