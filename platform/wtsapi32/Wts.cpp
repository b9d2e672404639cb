// Console messages: one record per message in "<machine>/messages.log".
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "machine/Machine.h"
#include "platform_test.h"
#include "winbase.h"
#include "winuser.h"
#include "wtsapi32.h"

namespace {

std::string LogPath() { return kw::MachineFolder() + "/messages.log"; }

std::string Escape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default: out += c;
        }
    }
    return out;
}

std::string Unescape(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char c = s[++i];
            out += c == 't' ? '\t' : c == 'r' ? '\r' : c == 'n' ? '\n' : c;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> ReadLog()
{
    std::vector<std::pair<std::string, std::string>> out;
    std::string text;
    kw::MachineLock lock("messages");
    if (!kw::ReadFileBytes(LogPath(), text)) return out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        out.emplace_back(Unescape(line.substr(0, tab)), Unescape(line.substr(tab + 1)));
    }
    return out;
}

}  // namespace

extern "C" {

BOOL WTSSendMessageW(HANDLE, DWORD, LPWSTR pTitle, DWORD TitleLength, LPWSTR pMessage, DWORD MessageLength, DWORD,
                     DWORD, DWORD* pResponse, BOOL bWait)
{
    if ((!pTitle && TitleLength) || (!pMessage && MessageLength)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string title = kw::Utf16ToUtf8(std::u16string_view(pTitle ? pTitle : u"", TitleLength / 2));
    std::string text = kw::Utf16ToUtf8(std::u16string_view(pMessage ? pMessage : u"", MessageLength / 2));
    std::string record = Escape(title) + "\t" + Escape(text) + "\n";
    {
        kw::MachineLock lock("messages");
        int fd = open(LogPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ssize_t w = write(fd, record.data(), record.size());
            (void)w;
            close(fd);
        }
    }
    fprintf(stderr, "[console message] %s: %s\n", title.c_str(), text.c_str());
    if (pResponse) *pResponse = bWait ? IDOK : IDASYNC;
    return TRUE;
}

DWORD WTSGetActiveConsoleSessionId() { return 1; }

int PlatTest_ConsoleMessageCount() { return (int)ReadLog().size(); }

BOOL PlatTest_GetConsoleMessage(int index, LPWSTR title, size_t cchTitle, LPWSTR text, size_t cchText)
{
    auto log = ReadLog();
    if (index < 0 || (size_t)index >= log.size()) return FALSE;
    auto put = [](const std::string& s, LPWSTR buf, size_t cch) {
        if (!buf || !cch) return;
        std::u16string w = kw::Utf8ToUtf16(s);
        size_t n = w.size() < cch - 1 ? w.size() : cch - 1;
        memcpy(buf, w.data(), n * sizeof(char16_t));
        buf[n] = 0;
    };
    put(log[(size_t)index].first, title, cchTitle);
    put(log[(size_t)index].second, text, cchText);
    return TRUE;
}

void PlatTest_ClearConsoleMessages()
{
    kw::MachineLock lock("messages");
    unlink(LogPath().c_str());
}

}  // extern "C"
