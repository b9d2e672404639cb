/*
 * Writes one FIELD=VALUE setting into a job's private settings block. The field name is looked up
 * with FindOemDevField, which gives an offset and a type. The field's byte size follows from that
 * type and must fit inside the block's given size. The value is then parsed for that type and
 * copied to the offset. Integers go through ParseInteger, floats through strtof, and texts are
 * either UTF-16 or 8-bit. Any failure leaves the block unchanged and returns false with a reason
 * in *pError.
 */
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "JobSettings.h"

namespace {

// Base 0 follows strtoll's prefixes: "0x1F" is hex, and a leading 0 means octal, so "010" is 8.
// The whole text must be consumed, and an out-of-range value sets errno and is refused.
bool ParseInteger(const std::string& text, long long minValue, long long maxValue, long long* pValue)
{
    if (text.empty()) return false;
    errno = 0;
    char* pEnd = nullptr;
    long long value = std::strtoll(text.c_str(), &pEnd, 0);
    if (errno != 0 || *pEnd != 0 || value < minValue || value > maxValue) return false;
    *pValue = value;
    return true;
}

}  // namespace

bool SetOemDevField(OEMDEV* pOemDM, DWORD cbOemDM, const std::string& setting, std::string* pError)
{
    size_t eq = setting.find('=');
    // An empty name is refused, but an empty value is not. It then fails every numeric parse,
    // while for a text field it empties the field.
    if (eq == std::string::npos || eq == 0) {
        *pError = "expected FIELD=VALUE: " + setting;
        return false;
    }
    std::string name = setting.substr(0, eq);
    std::string value = setting.substr(eq + 1);
    const OemDevField* pField = FindOemDevField(name.c_str());
    if (pField == nullptr) {
        *pError = "no private settings field named " + name;
        return false;
    }
    BYTE* pBase = reinterpret_cast<BYTE*>(pOemDM);
    BYTE* pAt = pBase + pField->uOffset;
    size_t cbField = 0;
    switch (pField->eType) {
    case OEMDEV_FIELD_U8: cbField = 1; break;
    case OEMDEV_FIELD_U32:
    case OEMDEV_FIELD_I32:
    case OEMDEV_FIELD_F32: cbField = 4; break;
    case OEMDEV_FIELD_WTEXT: cbField = pField->cch * sizeof(WCHAR); break;
    case OEMDEV_FIELD_ATEXT: cbField = pField->cch; break;
    }
    // The field's whole extent must lie inside the block. For example, a 4-byte field at offset 60
    // needs a block of at least 64 bytes.
    if (pField->uOffset + cbField > cbOemDM) {
        *pError = name + " lies beyond the private block";
        return false;
    }

    long long number = 0;
    switch (pField->eType) {
    case OEMDEV_FIELD_U8:
        // Each failed numeric parse breaks out of the switch to the "bad value" error at the end.
        if (!ParseInteger(value, 0, 255, &number)) break;
        *pAt = static_cast<BYTE>(number);
        return true;
    case OEMDEV_FIELD_U32:
        if (!ParseInteger(value, 0, 0xFFFFFFFFll, &number)) break;
        {
            uint32_t v = static_cast<uint32_t>(number);
            std::memcpy(pAt, &v, 4);
        }
        return true;
    case OEMDEV_FIELD_I32:
        if (!ParseInteger(value, INT32_MIN, INT32_MAX, &number)) break;
        {
            int32_t v = static_cast<int32_t>(number);
            std::memcpy(pAt, &v, 4);
        }
        return true;
    case OEMDEV_FIELD_F32: {
        errno = 0;
        char* pEnd = nullptr;
        float v = std::strtof(value.c_str(), &pEnd);
        // The empty check is needed because strtof leaves pEnd at the terminator of "" and would
        // otherwise accept it as 0. isfinite rejects "inf" and "nan".
        if (value.empty() || errno != 0 || *pEnd != 0 || !std::isfinite(v)) break;
        std::memcpy(pAt, &v, 4);
        return true;
    }
    case OEMDEV_FIELD_WTEXT: {
        std::u16string text = Utf8ToUtf16(value, Utf8Malformed::Replace);
        // The terminator needs a slot. With cch 16, up to 15 UTF-16 units fit; a character outside
        // the basic plane takes two of them.
        if (text.size() + 1 > pField->cch) {
            *pError = name + ": text longer than " + std::to_string(pField->cch - 1) + " characters";
            return false;
        }
        // The whole field is zeroed first. This writes the terminator and clears any tail of an
        // older, longer text.
        std::memset(pAt, 0, cbField);
        std::memcpy(pAt, text.data(), text.size() * sizeof(char16_t));
        return true;
    }
    case OEMDEV_FIELD_ATEXT:
        // The limit counts UTF-8 bytes, not characters, again leaving one byte for the terminator.
        if (value.size() + 1 > pField->cch) {
            *pError = name + ": text longer than " + std::to_string(pField->cch - 1) + " characters";
            return false;
        }
        std::memset(pAt, 0, cbField);
        std::memcpy(pAt, value.data(), value.size());
        return true;
    }
    *pError = name + ": bad value " + value;
    return false;
}
