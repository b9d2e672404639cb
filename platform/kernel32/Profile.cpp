// Initialisation files: "[section]" lines and "key=value" lines. A file that
// starts with a UTF-16LE byte order mark is read and written as UTF-16; any
// other file (a new one too) in the system code page, or as UTF-8 after a
// UTF-8 mark. Section and key names are compared ignoring case; names and
// values are trimmed of blanks, and one pair of quotes around a value is
// dropped. Sections of one name read as one: a key is found in the first of
// them that holds it, and deleting a key or a section removes it from all of
// them, so that nothing deleted can still be read.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "machine/Machine.h"
#include "winbase.h"

namespace {

enum class Encoding { Ansi, Utf8, Utf16 };

struct IniFile {
    Encoding encoding = Encoding::Ansi;
    bool exists = false;
    std::vector<std::u16string> lines;
};

bool SectionName(const std::u16string& line, std::u16string& name);

// A file as read, with the section header lines found once: their line
// numbers and names, in file order.
struct ParsedIni {
    IniFile ini;
    std::vector<std::pair<size_t, std::u16string>> headers;
};

// The file's host path (a bare name is in the Windows folder); false, with
// ERROR_INVALID_NAME, for a name no file may have.
bool PathOf(LPCWSTR file, std::string& path)
{
    std::u16string_view f = kw::View(file);
    if (f.find_first_of(u"\\/") == std::u16string_view::npos) return kw::ResolvePath(u"C:\\Windows\\" + std::u16string(f), path);
    return kw::ResolvePath(f, path);
}

IniFile Parse(const std::string& bytes)
{
    IniFile ini;
    ini.exists = true;
    std::u16string text;
    if (bytes.size() >= 2 && (unsigned char)bytes[0] == 0xFF && (unsigned char)bytes[1] == 0xFE) {
        ini.encoding = Encoding::Utf16;
        text.resize((bytes.size() - 2) / 2);
        memcpy(text.data(), bytes.data() + 2, text.size() * 2);
    } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        ini.encoding = Encoding::Utf8;
        text = kw::Utf8ToUtf16(bytes.substr(3));
    } else {
        text = kw::Acp(bytes);
    }
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(u'\n', pos);
        if (end == std::u16string::npos) end = text.size();
        std::u16string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == u'\r') line.pop_back();
        ini.lines.push_back(line);
        pos = end + 1;
    }
    return ini;
}

// Reads and parses a file. A caller that reads many keys reads the file once
// for each, and a file of a few hundred lines then costs most of its time in
// splitting and converting it again: the bytes are read every time, since
// another process may have changed them, but parsed again only when they
// differ from the ones this thread parsed last for that path.
std::shared_ptr<const ParsedIni> Read(const std::string& path)
{
    struct Last {
        std::string path;
        std::string bytes;
        std::shared_ptr<const ParsedIni> parsed;
    };
    thread_local Last last;
    std::string bytes;
    if (!kw::ReadFileBytes(path, bytes)) return std::make_shared<const ParsedIni>();
    if (last.parsed && last.path == path && last.bytes == bytes) return last.parsed;
    auto parsed = std::make_shared<ParsedIni>();
    parsed->ini = Parse(bytes);
    for (size_t i = 0; i < parsed->ini.lines.size(); ++i) {
        std::u16string name;
        if (SectionName(parsed->ini.lines[i], name)) parsed->headers.emplace_back(i, std::move(name));
    }
    last.path = path;
    last.bytes = std::move(bytes);
    last.parsed = parsed;
    return parsed;
}

bool Write(const std::string& path, const IniFile& ini)
{
    std::u16string text;
    for (const auto& l : ini.lines) text += l + u"\r\n";
    std::string bytes;
    switch (ini.encoding) {
    case Encoding::Utf16:
        bytes = "\xFF\xFE";
        bytes.append((const char*)text.data(), text.size() * 2);
        break;
    case Encoding::Utf8: bytes = "\xEF\xBB\xBF" + kw::Utf16ToUtf8(text); break;
    case Encoding::Ansi: bytes = kw::ToAcp(text); break;
    }
    // Copies of this file and of the others beside it left aside by
    // processes killed while they wrote.
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos)
        kw::RemoveAsideCopiesOfEndedProcesses(path.substr(0, slash), path.substr(slash + 1));
    return kw::AtomicWriteFile(path, bytes);
}

bool Blank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string Trim(std::u16string_view s)
{
    size_t a = 0, b = s.size();
    while (a < b && Blank(s[a])) ++a;
    while (b > a && Blank(s[b - 1])) --b;
    return std::u16string(s.substr(a, b - a));
}

bool SectionName(const std::u16string& line, std::u16string& name)
{
    std::u16string t = Trim(line);
    if (t.size() < 2 || t[0] != u'[') return false;
    size_t close = t.find(u']');
    if (close == std::u16string::npos) return false;
    name = Trim(std::u16string_view(t).substr(1, close - 1));
    return true;
}

bool KeyValue(const std::u16string& line, std::u16string& key, std::u16string& value)
{
    size_t eq = line.find(u'=');
    if (eq == std::u16string::npos) return false;
    key = Trim(std::u16string_view(line).substr(0, eq));
    value = Trim(std::u16string_view(line).substr(eq + 1));
    if (value.size() >= 2 && ((value.front() == u'"' && value.back() == u'"') || (value.front() == u'\'' && value.back() == u'\'')))
        value = value.substr(1, value.size() - 2);
    return !key.empty();
}

// The line ranges [header, end) of every section of a name, in file order.
std::vector<std::pair<size_t, size_t>> SectionRanges(const ParsedIni& parsed, std::u16string_view app)
{
    const size_t count = parsed.ini.lines.size();
    std::vector<std::pair<size_t, size_t>> ranges;
    for (const auto& [i, name] : parsed.headers) {
        if (!ranges.empty() && ranges.back().second == count) ranges.back().second = i;
        if (kw::EqualNoCase(name, app)) ranges.push_back({i, count});
    }
    return ranges;
}

// Appends a name to a list unless the list has it already (ignoring case).
void AddName(std::vector<std::u16string>& names, const std::u16string& name)
{
    for (const auto& n : names)
        if (kw::EqualNoCase(n, name)) return;
    names.push_back(name);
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
        for (size_t i = 0; i <= n.size(); ++i) {
            if (pos + 2 > size - 1) {
                buf[size - 2] = 0;
                buf[size - 1] = 0;
                return size - 2;
            }
            buf[pos++] = i < n.size() ? n[i] : 0;
        }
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

// A number as the private-profile integer reader takes it: blanks, a sign,
// then decimal digits (or "0x", "0o", "0b" and digits of that base), up to
// the first other character; no digits give 0.
UINT ParseProfileInt(std::u16string_view s)
{
    size_t i = 0;
    while (i < s.size() && Blank(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
    unsigned base = 10;
    if (i + 1 < s.size() && s[i] == u'0') {
        char16_t p = kw::FoldLower(s[i + 1]);
        if (p == u'x') base = 16;
        else if (p == u'o') base = 8;
        else if (p == u'b') base = 2;
        if (base != 10) i += 2;
    }
    uint32_t v = 0;
    for (; i < s.size(); ++i) {
        char16_t c = kw::FoldLower(s[i]);
        unsigned d = c >= u'0' && c <= u'9' ? (unsigned)(c - u'0') : c >= u'a' && c <= u'f' ? (unsigned)(c - u'a' + 10) : 99;
        if (d >= base) break;
        v = v * base + d;
    }
    return negative ? (UINT)(0u - v) : (UINT)v;
}

}  // namespace

extern "C" {

DWORD GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault, LPWSTR lpReturnedString,
                               DWORD nSize, LPCWSTR lpFileName)
{
    if (!lpFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return CopyValue(u"", lpReturnedString, nSize);
    }
    std::string path;
    if (!PathOf(lpFileName, path)) return CopyValue(u"", lpReturnedString, nSize);
    const std::shared_ptr<const ParsedIni> parsed = Read(path);
    const IniFile& ini = parsed->ini;
    if (!lpAppName) {
        std::vector<std::u16string> names;
        for (const auto& header : parsed->headers) AddName(names, header.second);
        return CopyList(names, lpReturnedString, nSize);
    }
    std::vector<std::u16string> keys;
    for (const auto& [first, end] : SectionRanges(*parsed, kw::View(lpAppName))) {
        for (size_t i = first + 1; i < end; ++i) {
            std::u16string key, value;
            if (!KeyValue(ini.lines[i], key, value)) continue;
            if (!lpKeyName) AddName(keys, key);
            else if (kw::EqualNoCase(key, kw::View(lpKeyName))) return CopyValue(value, lpReturnedString, nSize);
        }
    }
    if (!lpKeyName) return CopyList(keys, lpReturnedString, nSize);
    if (!ini.exists) SetLastError(ERROR_FILE_NOT_FOUND);
    // The default loses its trailing blanks.
    std::u16string def(kw::View(lpDefault));
    while (!def.empty() && Blank(def.back())) def.pop_back();
    return CopyValue(def, lpReturnedString, nSize);
}

UINT GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName)
{
    WCHAR buf[30];
    if (!lpAppName || !lpKeyName) return (UINT)nDefault;
    // A missing key and an empty value both give the default.
    if (GetPrivateProfileStringW(lpAppName, lpKeyName, u"", buf, 30, lpFileName) == 0) return (UINT)nDefault;
    return ParseProfileInt(kw::View(buf));
}

BOOL WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString, LPCWSTR lpFileName)
{
    if (!lpAppName || !lpFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    kw::FileChangePoint();
    std::string path;
    if (!PathOf(lpFileName, path)) return FALSE;
    kw::MachineLock lock("profile");
    if (!lock.Usable()) {
        SetLastError(lock.Error());
        return FALSE;
    }
    const std::shared_ptr<const ParsedIni> parsed = Read(path);
    IniFile ini = parsed->ini;
    std::u16string_view app = kw::View(lpAppName);
    auto ranges = SectionRanges(*parsed, app);
    std::vector<size_t> erase;
    if (!lpKeyName) {
        // Every section of the name goes, with its lines.
        for (const auto& [first, end] : ranges)
            for (size_t i = first; i < end; ++i) erase.push_back(i);
    } else {
        std::u16string_view keyName = kw::View(lpKeyName);
        bool replaced = false;
        for (const auto& [first, end] : ranges) {
            for (size_t i = first + 1; i < end; ++i) {
                std::u16string key, value;
                if (!KeyValue(ini.lines[i], key, value) || !kw::EqualNoCase(key, keyName)) continue;
                if (!lpString) {
                    erase.push_back(i);
                } else if (!replaced) {
                    ini.lines[i] = key + u"=" + std::u16string(kw::View(lpString));
                    replaced = true;
                }
            }
        }
        if (lpString && !replaced) {
            std::u16string line = std::u16string(keyName) + u"=" + std::u16string(kw::View(lpString));
            if (ranges.empty()) {
                ini.lines.push_back(u"[" + std::u16string(app) + u"]");
                ini.lines.push_back(line);
            } else {
                // After the last non-blank line of the first section of the name.
                size_t at = ranges.front().second;
                while (at > ranges.front().first + 1 && Trim(ini.lines[at - 1]).empty()) --at;
                ini.lines.insert(ini.lines.begin() + (ptrdiff_t)at, line);
            }
        }
        if (!lpString && erase.empty()) return TRUE;
    }
    if (!lpKeyName && ranges.empty()) return TRUE;
    for (auto it = erase.rbegin(); it != erase.rend(); ++it) ini.lines.erase(ini.lines.begin() + (ptrdiff_t)*it);
    DWORD attrs = GetFileAttributesW(kw::FromHostPath(path).c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!Write(path, ini)) {
        std::string dir = path.substr(0, path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/'));
        DWORD dirAttrs = dir.empty() ? FILE_ATTRIBUTE_DIRECTORY : GetFileAttributesW(kw::FromHostPath(dir).c_str());
        SetLastError(dirAttrs == INVALID_FILE_ATTRIBUTES ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

}  // extern "C"
