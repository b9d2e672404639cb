// Headless message boxes and string resources.
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "kernel32/Modules.h"
#include "machine/Machine.h"
#include "platform_test.h"
#include "restable.h"
#include "winbase.h"
#include "winuser.h"

namespace {

// One recorded message box, with its caption, text and style as passed.
struct Box {
    std::u16string caption;
    std::u16string text;
    UINT style;
};

// Guards both answer queues and the box list for every function in this file.
std::mutex g_mutex;
// Scripted message box answers, used first in, first out.
std::deque<int> g_answers;
std::deque<INT_PTR> g_dialogAnswers;
std::vector<Box> g_boxes;

// The answer used when none is scripted: MB_OK gives IDOK, MB_YESNO gives IDNO,
// MB_ABORTRETRYIGNORE gives IDABORT, and every other type gives IDCANCEL.
int DefaultAnswer(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OK: return IDOK;
    case MB_YESNO: return IDNO;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDCANCEL;
    }
}

bool CopyOut(const std::u16string& s, LPWSTR buf, size_t cch)
{
    if (!buf || cch == 0) return buf == nullptr;
    // Leaves room for the terminator: "Title" with cch 3 gives "Ti". A null buffer copies nothing.
    size_t n = s.size() < cch - 1 ? s.size() : cch - 1;
    memcpy(buf, s.data(), n * sizeof(char16_t));
    buf[n] = 0;
    return true;
}

const char16_t* FindString(HINSTANCE hInstance, UINT uID)
{
    typedef const RESOURCE_STRING* (*TableProc)(UINT*);
    // The instance is passed on unchanged as the module whose exported string table is searched.
    auto table = (TableProc)kw::ModuleOwnSymbol((HMODULE)hInstance, "ResourceStringTable");
    if (!table) return nullptr;
    UINT n = 0;
    const RESOURCE_STRING* rows = table(&n);
    // The first row with the id wins.
    for (UINT i = 0; rows && i < n; ++i)
        if (rows[i].uId == uID) return rows[i].pszText;
    return nullptr;
}

}  // namespace

namespace kw {
// The next scripted dialog answer, or false when none is scripted.
bool NextDialogAnswer(INT_PTR& answer)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Dialog answers come out in the order pushed, and each is used once.
    if (g_dialogAnswers.empty()) return false;
    answer = g_dialogAnswers.front();
    g_dialogAnswers.pop_front();
    return true;
}
}  // namespace kw

extern "C" {

int MessageBoxW(HWND, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Every box is recorded and echoed to stderr, whether or not an answer was scripted.
    g_boxes.push_back(Box{std::u16string(kw::View(lpCaption)), std::u16string(kw::View(lpText)), uType});
    fprintf(stderr, "[message box] %s: %s\n", kw::Utf16ToUtf8(kw::View(lpCaption)).c_str(),
            kw::Utf16ToUtf8(kw::View(lpText)).c_str());
    // A scripted answer is consumed as it is, even if it does not match the box's buttons.
    if (!g_answers.empty()) {
        int a = g_answers.front();
        g_answers.pop_front();
        return a;
    }
    return DefaultAnswer(uType);
}

int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType)
{
    // Both strings are converted to UTF-16 and handled as a wide box, so they are recorded the
    // same way.
    return MessageBoxW(hWnd, kw::FromAnsiZ(lpText).c_str(), kw::FromAnsiZ(lpCaption).c_str(), uType);
}

BOOL MessageBeep(UINT) { return TRUE; }

int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax)
{
    if (!lpBuffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const char16_t* text = FindString(hInstance, uID);
    size_t len = kw::Wcslen(text);
    // Zero size stores a pointer to the table text in the buffer and returns the full length.
    if (cchBufferMax == 0) {
        *(const char16_t**)lpBuffer = text;
        if (!text) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return (int)len;
    }
    if (cchBufferMax < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    lpBuffer[0] = 0;
    if (!text) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    // Truncates to cchBufferMax - 1 characters: "Hello" with 4 gives "Hel" and returns 3.
    size_t n = len < (size_t)cchBufferMax - 1 ? len : (size_t)cchBufferMax - 1;
    memcpy(lpBuffer, text, n * sizeof(char16_t));
    lpBuffer[n] = 0;
    return (int)n;
}

int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax)
{
    if (!lpBuffer || cchBufferMax <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    lpBuffer[0] = 0;
    const char16_t* text = FindString(hInstance, uID);
    if (!text) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    // The ANSI conversion happens before truncation, so the limit counts bytes of the converted
    // text.
    std::string a = kw::ToAcp(kw::View(text));
    size_t n = a.size() < (size_t)cchBufferMax - 1 ? a.size() : (size_t)cchBufferMax - 1;
    memcpy(lpBuffer, a.data(), n);
    lpBuffer[n] = 0;
    return (int)n;
}

void PlatTest_PushMessageBoxAnswer(int answer)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_answers.push_back(answer);
}

void PlatTest_ClearMessageBoxes()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Scripted dialog answers are left in place.
    g_answers.clear();
    g_boxes.clear();
}

int PlatTest_MessageBoxCount()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return (int)g_boxes.size();
}

BOOL PlatTest_GetMessageBox(int index, LPWSTR caption, size_t cchCaption, LPWSTR text, size_t cchText, UINT* style)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // An index outside the recorded boxes fails without touching the buffers.
    if (index < 0 || (size_t)index >= g_boxes.size()) return FALSE;
    const Box& b = g_boxes[(size_t)index];
    CopyOut(b.caption, caption, cchCaption);
    CopyOut(b.text, text, cchText);
    // Each output is optional: a null buffer or style pointer skips that field.
    if (style) *style = b.style;
    return TRUE;
}

void PlatTest_PushDialogAnswer(INT_PTR answer)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_dialogAnswers.push_back(answer);
}

}  // extern "C"
