/*
 * Converts text between UTF-16, UTF-8, code page 1252 and a reversible percent form, and folds
 * case for comparisons. AppendUtf8 is the strict decoder used by PercentDecode, while Utf8ToUtf16
 * is lenient and puts U+FFFD in place of bad input; both build surrogate pairs through
 * AppendCodePoint. PercentEncode escapes lone surrogates, '%' and control characters, and
 * PercentDecode reverses exactly those escapes. FoldUpper and FoldLower cover ASCII, Latin-1,
 * Latin Extended-A, Greek, Cyrillic and fullwidth Latin letters, and CompareNoCase and EqualNoCase
 * compare through FoldUpper.
 */
#include "machine/Text.h"

#include <cstdint>

namespace kw {

namespace {

const char kHex[] = "0123456789ABCDEF";

// Returns -1 for any character that is not a hex digit; both letter cases are accepted.
int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// A code point as one 16-bit unit or a surrogate pair.
void AppendCodePoint(std::u16string& out, uint32_t c)
{
    // U+1F600 less 0x10000 is 0xF600, which gives the units 0xD83D and 0xDE00.
    if (c >= 0x10000) {
        c -= 0x10000;
        out += (char16_t)(0xD800 + (c >> 10));
        out += (char16_t)(0xDC00 + (c & 0x3FF));
    } else {
        out += (char16_t)c;
    }
}

// Well-formed UTF-8 (no overlong forms, no encoded surrogates, nothing past
// U+10FFFF) appended as UTF-16; false at the first byte that is not.
bool AppendUtf8(std::string_view s, std::u16string& out)
{
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char b = (unsigned char)s[i];
        uint32_t c;
        size_t n;
        // Lead bytes 0xC0, 0xC1 and 0xF5 to 0xFF, and stray continuation bytes, are refused at
        // once; on any refusal out keeps what was appended before.
        if (b < 0x80) { c = b; n = 1; }
        else if (b >= 0xC2 && b <= 0xDF) { c = b & 0x1F; n = 2; }
        else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; n = 3; }
        else if (b >= 0xF0 && b <= 0xF4) { c = b & 0x07; n = 4; }
        else return false;
        if (i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k) {
            const unsigned char t = (unsigned char)s[i + k];
            if ((t & 0xC0) != 0x80) return false;
            c = (c << 6) | (t & 0x3F);
        }
        // Overlong three- and four-byte forms, surrogates and values past U+10FFFF are refused; a
        // two-byte form cannot be overlong once 0xC0 and 0xC1 are excluded.
        if ((n == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)))
            return false;
        AppendCodePoint(out, c);
        i += n;
    }
    return true;
}

}  // namespace

std::string PercentEncode(std::u16string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        // A valid surrogate pair becomes one four-byte UTF-8 sequence and both units are consumed.
        if (IsHigh(c) && i + 1 < s.size() && IsLow(s[i + 1])) {
            out += Utf16ToUtf8(s.substr(i, 2));
            ++i;
        } else if (IsHigh(c) || IsLow(c)) {
            // A surrogate without its partner has no UTF-8 form: it is kept
            // as its 16-bit value, so that every name comes back as it was.
            out += "%u";
            // Four hex digits, most significant first: a lone 0xD800 becomes "%uD800".
            for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 15];
        } else if (c == u'%' || c < 0x20) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += Utf16ToUtf8(s.substr(i, 1));
        }
    }
    return out;
}

bool PercentDecode(std::string_view s, std::u16string& out)
{
    out.clear();
    // Plain bytes and %XX bytes gather in bytes and are decoded as UTF-8 together, so a character
    // spread over several %XX escapes comes out whole.
    std::string bytes;
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '%') {
            bytes += s[i++];
            continue;
        }
        if (i + 1 < s.size() && s[i + 1] == 'u') {
            if (i + 6 > s.size()) return false;
            unsigned v = 0;
            for (size_t k = i + 2; k < i + 6; ++k) {
                const int h = HexValue(s[k]);
                if (h < 0) return false;
                v = v * 16 + (unsigned)h;
            }
            // A %u escape must name a surrogate, the only value PercentEncode writes that way.
            if (!IsHigh((char16_t)v) && !IsLow((char16_t)v)) return false;
            // Pending bytes are decoded before the surrogate is appended, keeping the order of the
            // input.
            if (!AppendUtf8(bytes, out)) return false;
            bytes.clear();
            out += (char16_t)v;
            i += 6;
            continue;
        }
        if (i + 3 > s.size()) return false;
        const int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
        if (hi < 0 || lo < 0) return false;
        bytes += (char)(hi * 16 + lo);
        i += 3;
    }
    // False on any malformed escape or byte sequence; out then holds what was decoded up to that
    // point.
    return AppendUtf8(bytes, out);
}

std::u16string PercentDecode(std::string_view s)
{
    std::u16string out;
    // Malformed input is read as plain UTF-8 instead, so the caller always gets a string.
    if (!PercentDecode(s, out)) out = Utf8ToUtf16(s);
    return out;
}

std::string Utf16ToUtf8(std::u16string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        // Lone surrogates become U+FFFD, and a pair becomes one code point; U+00E9, for example,
        // gives the bytes 0xC3 0xA9.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += (char)c;
        } else if (c < 0x800) {
            out += (char)(0xC0 | (c >> 6));
            out += (char)(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += (char)(0xE0 | (c >> 12));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        } else {
            out += (char)(0xF0 | (c >> 18));
            out += (char)(0x80 | ((c >> 12) & 0x3F));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view s)
{
    std::u16string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char b = (unsigned char)s[i];
        uint32_t c;
        size_t n;
        // An impossible lead byte gives U+FFFD and skips one byte; no range checks like those of
        // AppendUtf8 are applied to the decoded value.
        if (b < 0x80) { c = b; n = 1; }
        else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; n = 2; }
        else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; n = 3; }
        else if ((b & 0xF8) == 0xF0) { c = b & 0x07; n = 4; }
        else { out += u'\xFFFD'; ++i; continue; }
        // A sequence cut off by the end of input gives one U+FFFD and ends the conversion.
        if (i + n > s.size()) { out += u'\xFFFD'; break; }
        bool ok = true;
        for (size_t k = 1; k < n; ++k) {
            unsigned char t = (unsigned char)s[i + k];
            if ((t & 0xC0) != 0x80) { ok = false; break; }
            c = (c << 6) | (t & 0x3F);
        }
        // After a bad continuation byte only the lead byte is skipped, so the byte after it is
        // read again as a lead.
        if (!ok) { out += u'\xFFFD'; ++i; continue; }
        i += n;
        AppendCodePoint(out, c);
    }
    return out;
}

// Code page 1252: bytes 0x80-0x9F map to these characters (0 = undefined).
static const char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::u16string Acp(std::string_view s)
{
    std::u16string out;
    out.reserve(s.size());
    for (unsigned char b : s) {
        // An undefined table slot maps the byte to its own value; every byte outside 0x80 to 0x9F
        // maps to the same code point.
        if (b >= 0x80 && b < 0xA0) out += kCp1252High[b - 0x80] ? kCp1252High[b - 0x80] : (char16_t)b;
        else out += (char16_t)b;
    }
    return out;
}

std::string ToAcp(std::u16string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (char16_t c : s) {
        // ASCII and 0xA0 to 0xFF are one byte each; other characters are looked up in the table
        // and become '?' when absent.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) { out += (char)c; continue; }
        char m = '?';
        for (int k = 0; k < 32; ++k)
            if (kCp1252High[k] == c && c != 0) { m = (char)(0x80 + k); break; }
        out += m;
    }
    return out;
}

// A null pointer gives an empty string.
std::u16string FromAnsiZ(const char* s) { return s ? Acp(s) : std::u16string(); }

// A null pointer has length 0.
size_t Wcslen(const char16_t* s)
{
    size_t n = 0;
    if (s) while (s[n]) ++n;
    return n;
}

std::u16string_view View(const char16_t* s) { return s ? std::u16string_view(s, Wcslen(s)) : std::u16string_view(); }

char16_t FoldUpper(char16_t c)
{
    if (c >= u'a' && c <= u'z') return c - 32;
    if (c < 0x80) return c;
    // 0xE0 to 0xFE less 32 gives 0xC0 to 0xDE, with 0xF7 left as it is, and 0xFF goes to 0x178
    // outside Latin-1.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149) {
        // Latin Extended-A pairs: even upper, odd lower (with the 0x139-0x148
        // and 0x179-0x17E ranges shifted by one).
        bool shifted = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        // 0x101 becomes 0x100, 0x13A becomes 0x139 and 0x17A becomes 0x179; uppercase members stay
        // unchanged.
        if (shifted ? (c % 2 == 0) : (c % 2 == 1)) return c - 1;
        return c;
    }
    // Greek lowercase except 0x3C2 and Cyrillic 0x430 to 0x44F move down 32, 0x450 to 0x45F move
    // down 80 to 0x400 to 0x40F, and fullwidth a to z move down 32.
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 32;
    if (c >= 0x430 && c <= 0x44F) return c - 32;
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    if (c >= 0xFF41 && c <= 0xFF5A) return c - 32;
    return c;
}

char16_t FoldLower(char16_t c)
{
    if (c >= u'A' && c <= u'Z') return c + 32;
    if (c < 0x80) return c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c == 0x178) return 0xFF;
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149) {
        bool shifted = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        // The mirror of FoldUpper: 0x100 becomes 0x101 and 0x139 becomes 0x13A.
        if (shifted ? (c % 2 == 1) : (c % 2 == 0)) return c + 1;
        return c;
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;
    return c;
}

std::u16string UpperCase(std::u16string_view s)
{
    std::u16string out(s);
    for (auto& c : out) c = FoldUpper(c);
    return out;
}

int CompareNoCase(std::u16string_view a, std::u16string_view b)
{
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        if (a[i] == b[i]) continue;  // the same unit folds the same
        // Order follows the folded upper values, so "abc" against "ABD" compares C with D and
        // gives -1; when one string is a prefix of the other, the shorter comes first.
        char16_t x = FoldUpper(a[i]), y = FoldUpper(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool EqualNoCase(std::u16string_view a, std::u16string_view b)
{
    // The size test settles strings of different lengths without running the loop.
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

}  // namespace kw
