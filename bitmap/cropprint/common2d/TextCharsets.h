// The character set of a decoded text, gathered segment by segment: each
// segment that writes bytes from 0x80 names the set they are in, and a text
// whose segments name different sets is mixed.
#pragma once

#include <cstdint>

#include "engine/CropTypes.h"

// The set of an ECI designator's value. Designators this engine cannot name
// (other ISO/IEC 8859 parts, code page 437, ...) and binary data read as
// ISO/IEC 8859-1, so that every byte stays one character.
inline uint8_t EciTextCharset(int32_t nEci)
{
    switch (nEci) {
    case 26: return TEXT_CHARSET_UTF8;
    case 20: return TEXT_CHARSET_SHIFT_JIS;
    case 23: return TEXT_CHARSET_CP1252;
    case 29:
    case 31:
    case 32: return TEXT_CHARSET_GB18030;
    default: return TEXT_CHARSET_LATIN1;
    }
}

// True when some of the n bytes is 0x80 or above.
inline bool HasHighBytes(const char* p, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        if (static_cast<uint8_t>(p[i]) >= 0x80)
            return true;
    return false;
}

// Joins the set of a segment that wrote the n bytes at p into the text's set.
inline void AddSegmentCharset(uint8_t* pTextCharset, uint8_t nSegmentCharset, const char* p, int32_t n)
{
    if (!HasHighBytes(p, n))
        return;
    if (*pTextCharset == TEXT_CHARSET_BYTES)
        *pTextCharset = nSegmentCharset;
    else if (*pTextCharset != nSegmentCharset)
        *pTextCharset = TEXT_CHARSET_MIXED;
}

// How a decoded text is to be read: where an FNC1 marked its data and the
// set of its bytes from 0x80.
struct DecodedTextForm {
    uint8_t fnc1Position = FNC1_NONE;
    uint8_t textCharset = TEXT_CHARSET_BYTES;
};
