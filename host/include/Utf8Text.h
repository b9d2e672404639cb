// UTF-8 text of the command line and the console to and from the UTF-16 of
// the Windows calls (header only: used by the host tools).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <windef.h>

// What Utf8ToUtf16 makes of text that is not well-formed UTF-8.  Neither
// checks the continuation bytes themselves (only their low six bits count).
enum class Utf8Malformed {
    // A byte that starts no sequence, or a sequence cut short by the end of
    // the text, becomes U+FFFD; the conversion goes on with the next byte.
    Replace,
    // Every byte from 0x80 that is no two- or three-byte lead starts a
    // four-byte sequence; a sequence cut short ends the conversion.
    StopAtCut,
};

inline std::u16string Utf8ToUtf16(const std::string& text, Utf8Malformed eMalformed)
{
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t len = 1;
        if (c >= 0x80) {
            if ((c & 0xE0) == 0xC0)
                len = 2;
            else if ((c & 0xF0) == 0xE0)
                len = 3;
            else if ((c & 0xF8) == 0xF0 || eMalformed == Utf8Malformed::StopAtCut)
                len = 4;
        }
        uint32_t cp = 0xFFFD;
        if (i + len > text.size()) {
            if (eMalformed == Utf8Malformed::StopAtCut)
                break;
            len = 1;
        } else if (len == 1) {
            if (c < 0x80)
                cp = c;
        } else {
            cp = c & (0xFF >> (len + 1));
            for (size_t k = 1; k < len; ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

// At most cchMax units, up to the terminator; a high surrogate followed by a
// low one within the limit is one code point, any other unit is written as
// it stands.  A null text gives an empty string.
inline std::string Utf16ToUtf8(const WCHAR* text, size_t cchMax = SIZE_MAX)
{
    std::string out;
    for (size_t i = 0; text && i < cchMax && text[i] != 0; ++i) {
        uint32_t cp = text[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < cchMax && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}
