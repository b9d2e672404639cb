#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "JobSettings.h"

std::u16string Utf8ToUtf16(const std::string& text)
{
    std::u16string out;
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        }
        if (len > 1) {
            if (i + len > text.size()) {
                cp = 0xFFFD;
                len = 1;
            } else {
                for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            }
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

std::string Utf16ToUtf8(const WCHAR* text, size_t cchMax)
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

namespace {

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
    if (pField->uOffset + cbField > cbOemDM) {
        *pError = name + " lies beyond the private block";
        return false;
    }

    long long number = 0;
    switch (pField->eType) {
    case OEMDEV_FIELD_U8:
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
        if (value.empty() || errno != 0 || *pEnd != 0 || !std::isfinite(v)) break;
        std::memcpy(pAt, &v, 4);
        return true;
    }
    case OEMDEV_FIELD_WTEXT: {
        std::u16string text = Utf8ToUtf16(value);
        if (text.size() + 1 > pField->cch) {
            *pError = name + ": text longer than " + std::to_string(pField->cch - 1) + " characters";
            return false;
        }
        std::memset(pAt, 0, cbField);
        std::memcpy(pAt, text.data(), text.size() * sizeof(char16_t));
        return true;
    }
    case OEMDEV_FIELD_ATEXT:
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
