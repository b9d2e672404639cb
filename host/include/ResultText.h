// The text of a barcode result as UTF-8, as the reading programs print and
// compare it.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "reader/BarcodeReader.h"

// Chinese (PRC): its ANSI code page holds the Han Xin characters. A program
// that reads barcodes sets it as the thread locale before it reads.
constexpr LCID kChineseLocale = 0x0804;

// One byte from 0x80 as the character of the same number, in UTF-8.
inline void AppendLatin1(std::string* pOut, unsigned char c)
{
    pOut->push_back(static_cast<char>(0xC0 | (c >> 6)));
    pOut->push_back(static_cast<char>(0x80 | (c & 0x3F)));
}

// The length of the well-formed UTF-8 sequence at p (of at most n bytes
// that follow), 0 when none starts there.
inline size_t Utf8SequenceLength(const unsigned char* p, size_t n)
{
    size_t len = p[0] < 0x80 ? 1 : p[0] >= 0xC2 && p[0] <= 0xDF ? 2 : p[0] >= 0xE0 && p[0] <= 0xEF ? 3
                 : p[0] >= 0xF0 && p[0] <= 0xF4 ? 4 : 0;
    if (len == 0 || len > n)
        return 0;
    for (size_t k = 1; k < len; ++k)
        if ((p[k] & 0xC0) != 0x80)
            return 0;
    // No overlong forms, surrogates or values beyond U+10FFFF.
    if ((p[0] == 0xE0 && p[1] < 0xA0) || (p[0] == 0xED && p[1] >= 0xA0) || (p[0] == 0xF0 && p[1] < 0x90) ||
        (p[0] == 0xF4 && p[1] >= 0x90))
        return 0;
    return len;
}

// Bytes as UTF-8: well-formed UTF-8 sequences stay (when bKeepUtf8), every
// other byte from 0x80 is the ISO/IEC 8859-1 character of its number.
inline std::string BytesAsUtf8(const char* psz, bool bKeepUtf8)
{
    std::string out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(psz);
    const size_t n = std::strlen(psz);
    for (size_t i = 0; i < n;) {
        const size_t len = bKeepUtf8 ? Utf8SequenceLength(p + i, n - i) : (p[i] < 0x80 ? 1 : 0);
        if (len == 0) {
            AppendLatin1(&out, p[i++]);
        } else {
            out.append(psz + i, len);
            i += len;
        }
    }
    return out;
}

// Bytes of a code page as UTF-8; empty with *pbOk false when they are not
// all valid in it.
inline std::string CodePageAsUtf8(UINT nCodePage, const char* psz, bool* pbOk)
{
    *pbOk = false;
    const int nWide = MultiByteToWideChar(nCodePage, MB_ERR_INVALID_CHARS, psz, -1, nullptr, 0);
    if (nWide <= 0)
        return {};
    std::vector<WCHAR> wide(static_cast<size_t>(nWide));
    if (MultiByteToWideChar(nCodePage, MB_ERR_INVALID_CHARS, psz, -1, wide.data(), nWide) != nWide)
        return {};
    const int nUtf8 = WideCharToMultiByte(CP_UTF8, 0, wide.data(), nWide, nullptr, 0, nullptr, nullptr);
    if (nUtf8 <= 0)
        return {};
    std::string utf8(static_cast<size_t>(nUtf8), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, wide.data(), nWide, utf8.data(), nUtf8, nullptr, nullptr) != nUtf8)
        return {};
    utf8.resize(std::strlen(utf8.c_str()));
    *pbOk = true;
    return utf8;
}

// The text a user sees: the record keeps the bytes its decoder read, and
// its character set tells how those from 0x80 read. ISO/IEC 8859-1 (the
// default set of QR Code, Data Matrix, PDF417 and Han Xin binary data, and
// the set binary data prints in) gives every byte the character of its
// number, so no byte is lost; a Han Xin text in the thread's ANSI code page
// is read with the thread locale it was decoded under. A text of several
// sets keeps its well-formed UTF-8 and reads its other bytes as ISO/IEC
// 8859-1, and so does a text whose bytes are not valid in their code page.
// Bytes below 0x80, control characters such as the field separator 0x1D
// included, print as they are.
inline std::string PrintableText(const BarcodeResult& r)
{
    UINT nCodePage = 0;
    switch (r.textCharset) {
    case TEXT_CHARSET_LATIN1: return BytesAsUtf8(r.text, false);
    case TEXT_CHARSET_MIXED: return BytesAsUtf8(r.text, true);
    case TEXT_CHARSET_THREAD_ANSI: nCodePage = CP_THREAD_ACP; break;
    case TEXT_CHARSET_SHIFT_JIS: nCodePage = 932; break;
    case TEXT_CHARSET_GB18030: nCodePage = 54936; break;
    case TEXT_CHARSET_CP1252: nCodePage = 1252; break;
    default: return r.text;
    }
    bool bOk = false;
    std::string utf8 = CodePageAsUtf8(nCodePage, r.text, &bOk);
    return bOk ? utf8 : BytesAsUtf8(r.text, true);
}

// The text as the one field of a result line that kw-readbarcodes prints.
// A text without control characters prints as it is. A text that holds one
// (a tab or a line break would split the line; the GS1 field separator 0x1D
// and the envelope bytes 0x1E and 0x04 cannot be seen) prints in double
// quotes, with \\ for a backslash, \" for a double quote, \t, \n and \r,
// \xHH (two hex digits) for the other control characters up to 0x1F and
// 0x7F, and \u0080 to \u009F for the control characters of that range. A
// text that begins with a double quote is quoted alike, so that a quoted
// field always reads back as the escaped form.
inline std::string LineFieldText(const std::string& utf8)
{
    const auto isC1 = [&](size_t i) {
        return static_cast<unsigned char>(utf8[i]) == 0xC2 && i + 1 < utf8.size() &&
               static_cast<unsigned char>(utf8[i + 1]) >= 0x80 && static_cast<unsigned char>(utf8[i + 1]) <= 0x9F;
    };
    bool bQuote = !utf8.empty() && utf8[0] == '"';
    for (size_t i = 0; i < utf8.size() && !bQuote; ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        bQuote = c < 0x20 || c == 0x7F || isC1(i);
    }
    if (!bQuote)
        return utf8;
    static const char kHex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else if (isC1(i)) {
            const unsigned char c1 = static_cast<unsigned char>(utf8[++i]);
            out += "\\u00";
            out += kHex[c1 >> 4];
            out += kHex[c1 & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}
