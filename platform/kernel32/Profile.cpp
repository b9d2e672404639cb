// Initialisation files (sections of "key=value" lines). A new file is
// written in the system code page; a file that starts with a UTF-16 byte
// order mark stays UTF-16.
#include <cstring>
#include <string>
#include <vector>

#include "machine/Machine.h"
#include "winbase.h"

namespace {

struct IniLine {
    std::u16string text;
};

struct IniFile {
    bool utf16 = false;
    std::vector<std::u16string> lines;
};

std::string PathOf(LPCWSTR file)
{
    std::u16string_view f = kw::View(file);
    if (f.find_first_of(u"\\/") == std::u16string_view::npos) return kw::ToHostPath(u"C:\\Windows\\" + std::u16string(f));
    return kw::ToHostPath(f);
}

IniFile Read(const std::string& path)
{
    IniFile ini;
    std::string bytes;
    if (!kw::ReadFileBytes(path, bytes)) return ini;
    std::u16string text;
    if (bytes.size() >= 2 && (unsigned char)bytes[0] == 0xFF && (unsigned char)bytes[1] == 0xFE) {
        ini.utf16 = true;
        text.resize((bytes.size() - 2) / 2);
        memcpy(text.data(), bytes.data() + 2, text.size() * 2);
    } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text = kw::Utf8ToUtf16(bytes.substr(3));
    } else {
        text = kw::Acp(bytes);
    }
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find(u'\n', pos);
        if (end == std::u16string::npos) end = text.size();
        std::u16string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == u'\r') line.pop_back();
        if (end < text.size() || !line.empty()) ini.lines.push_back(line);
        pos = end + 1;
    }
    return ini;
}

bool Write(const std::string& path, const IniFile& ini)
{
    std::u16string text;
    for (const auto& l : ini.lines) text += l + u"\r\n";
    std::string bytes;
    if (ini.utf16) {
        bytes = "\xFF\xFE";
        bytes.append((const char*)text.data(), text.size() * 2);
    } else {
        bytes = kw::ToAcp(text);
    }
    return kw::AtomicWriteFile(path, bytes);
}

std::u16string Trim(std::u16string_view s)
{
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == u' ' || s[a] == u'\t')) ++a;
    while (b > a && (s[b - 1] == u' ' || s[b - 1] == u'\t')) --b;
    return std::u16string(s.substr(a, b - a));
}

bool SectionName(const std::u16string& line, std::u16string& name)
{
    std::u16string t = Trim(line);
    if (t.size() < 2 || t[0] != u'[') return false;
    size_t close = t.find(u']');
    if (close == std::u16string::npos) return false;
    name = Trim(t.substr(1, close - 1));
    return true;
}

bool KeyValue(const std::u16string& line, std::u16string& key, std::u16string& value)
{
    size_t eq = line.find(u'=');
    if (eq == std::u16string::npos) return false;
    key = Trim(line.substr(0, eq));
    value = Trim(line.substr(eq + 1));
    if (value.size() >= 2 && ((value.front() == u'"' && value.back() == u'"') || (value.front() == u'\'' && value.back() == u'\'')))
        value = value.substr(1, value.size() - 2);
    return !key.empty();
}

// Copies a list of names (each terminated, the list ending with an extra
// terminator); returns the characters copied, size - 2 when cut.
DWORD CopyList(const std::vector<std::u16string>& names, LPWSTR buf, DWORD size)
{
    if (!buf || size == 0) return 0;
    if (size == 1) {
        buf[0] = 0;
        return 0;
    }
    DWORD pos = 0;
    for (const auto& n : names) {
        for (char16_t c : n) {
            if (pos + 2 >= size) {
                buf[pos] = 0;
                buf[pos + 1] = 0;
                return size - 2;
            }
            buf[pos++] = c;
        }
        if (pos + 2 >= size) {
            buf[pos] = 0;
            buf[pos + 1] = 0;
            return size - 2;
        }
        buf[pos++] = 0;
    }
    buf[pos] = 0;
    return pos;
}

DWORD CopyValue(const std::u16string& v, LPWSTR buf, DWORD size)
{
    if (!buf || size == 0) return 0;
    DWORD n = (DWORD)std::min<size_t>(v.size(), size - 1);
    memcpy(buf, v.data(), n * sizeof(char16_t));
    buf[n] = 0;
    return n;
}

}  // namespace

extern "C" {

DWORD GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault, LPWSTR lpReturnedString,
                               DWORD nSize, LPCWSTR lpFileName)
{
    IniFile ini = Read(PathOf(lpFileName));
    std::u16string section;
    bool inSection = false;
    std::vector<std::u16string> names;
    for (const auto& line : ini.lines) {
        std::u16string name, key, value;
        if (SectionName(line, name)) {
            if (!lpAppName) names.push_back(name);
            inSection = lpAppName && kw::EqualNoCase(name, kw::View(lpAppName));
            continue;
        }
        if (!inSection || !KeyValue(line, key, value)) continue;
        if (!lpKeyName) names.push_back(key);
        else if (kw::EqualNoCase(key, kw::View(lpKeyName))) return CopyValue(value, lpReturnedString, nSize);
    }
    if (!lpAppName || !lpKeyName) return CopyList(names, lpReturnedString, nSize);
    std::u16string def = lpDefault ? std::u16string(kw::View(lpDefault)) : std::u16string();
    while (!def.empty() && def.back() == u' ') def.pop_back();
    return CopyValue(def, lpReturnedString, nSize);
}

UINT GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName)
{
    WCHAR buf[64];
    if (!lpAppName || !lpKeyName) return (UINT)nDefault;
    DWORD n = GetPrivateProfileStringW(lpAppName, lpKeyName, u"\x01", buf, 64, lpFileName);
    if (n == 1 && buf[0] == 1) return (UINT)nDefault;
    std::string a = kw::Utf16ToUtf8(kw::View(buf));
    return (UINT)strtol(a.c_str(), nullptr, 10);
}

BOOL WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString, LPCWSTR lpFileName)
{
    if (!lpAppName || !lpFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string path = PathOf(lpFileName);
    kw::MachineLock lock("profile");
    IniFile ini = Read(path);
    std::u16string_view app = kw::View(lpAppName);
    // Find the section's range.
    size_t start = ini.lines.size(), end = ini.lines.size();
    for (size_t i = 0; i < ini.lines.size(); ++i) {
        std::u16string name;
        if (!SectionName(ini.lines[i], name)) continue;
        if (start != ini.lines.size()) {
            end = i;
            break;
        }
        if (kw::EqualNoCase(name, app)) start = i;
    }
    if (!lpKeyName) {
        if (start != ini.lines.size()) ini.lines.erase(ini.lines.begin() + (ptrdiff_t)start, ini.lines.begin() + (ptrdiff_t)end);
    } else {
        std::u16string_view keyName = kw::View(lpKeyName);
        if (start == ini.lines.size()) {
            if (!lpString) return TRUE;
            ini.lines.push_back(u"[" + std::u16string(app) + u"]");
            start = ini.lines.size() - 1;
            end = ini.lines.size();
        }
        bool done = false;
        for (size_t i = start + 1; i < end; ++i) {
            std::u16string key, value;
            if (!KeyValue(ini.lines[i], key, value) || !kw::EqualNoCase(key, keyName)) continue;
            if (lpString) ini.lines[i] = key + u"=" + std::u16string(kw::View(lpString));
            else ini.lines.erase(ini.lines.begin() + (ptrdiff_t)i);
            done = true;
            break;
        }
        if (!done && lpString) {
            // After the section's last non-blank line.
            size_t at = end;
            while (at > start + 1 && Trim(ini.lines[at - 1]).empty()) --at;
            ini.lines.insert(ini.lines.begin() + (ptrdiff_t)at, std::u16string(keyName) + u"=" + std::u16string(kw::View(lpString)));
        }
    }
    if (!Write(path, ini)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}

}  // extern "C"
