// Console messages: one record per message in "<machine>/messages.log".
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "machine/Machine.h"
#include "machine/MessageLog.h"
#include "platform_test.h"
#include "winbase.h"
#include "winuser.h"
#include "wtsapi32.h"

extern "C" {

// TitleLength and MessageLength are byte counts, halved to UTF-16 units, and a null buffer is
// accepted only with length 0. The message is logged first; only once that succeeds is it echoed
// to stderr and a response set, IDOK when bWait is set and IDASYNC otherwise.
BOOL WTSSendMessageW(HANDLE, DWORD, LPWSTR pTitle, DWORD TitleLength, LPWSTR pMessage, DWORD MessageLength, DWORD,
                     DWORD, DWORD* pResponse, BOOL bWait)
{
    if ((!pTitle && TitleLength) || (!pMessage && MessageLength)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string title = kw::Utf16ToUtf8(std::u16string_view(pTitle ? pTitle : u"", TitleLength / 2));
    std::string text = kw::Utf16ToUtf8(std::u16string_view(pMessage ? pMessage : u"", MessageLength / 2));
    // A message that cannot be delivered is a failure, never a success.
    if (!kw::AppendMessageLog(title, text)) {
        const DWORD err = kw::ErrnoToWin32(errno);
        // When errno maps to no error, ERROR_WRITE_FAULT is set so the failure still carries a
        // code.
        SetLastError(err != ERROR_SUCCESS ? err : ERROR_WRITE_FAULT);
        return FALSE;
    }
    fprintf(stderr, "[console message] %s: %s\n", title.c_str(), text.c_str());
    if (pResponse) *pResponse = bWait ? IDOK : IDASYNC;
    return TRUE;
}

DWORD WTSGetActiveConsoleSessionId() { return 1; }

int PlatTest_ConsoleMessageCount() { return (int)kw::ReadMessageLog().size(); }

BOOL PlatTest_GetConsoleMessage(int index, LPWSTR title, size_t cchTitle, LPWSTR text, size_t cchText)
{
    auto log = kw::ReadMessageLog();
    // An index outside the log returns FALSE and leaves both buffers untouched.
    if (index < 0 || (size_t)index >= log.size()) return FALSE;
    auto put = [](const std::string& s, LPWSTR buf, size_t cch) {
        if (!buf || !cch) return;
        std::u16string w = kw::Utf8ToUtf16(s);
        // Copies at most cch-1 units and always terminates: a 4-unit buffer gets "Hel" of "Hello".
        size_t n = w.size() < cch - 1 ? w.size() : cch - 1;
        memcpy(buf, w.data(), n * sizeof(char16_t));
        buf[n] = 0;
    };
    put(log[(size_t)index].first, title, cchTitle);
    put(log[(size_t)index].second, text, cchText);
    return TRUE;
}

void PlatTest_ClearConsoleMessages() { kw::ClearMessageLog(); }

}  // extern "C"
