// Headless message boxes: each box is recorded (caption, text, style),
// written to standard error, and answered from the queue a test filled, or
// with the box's negative choice when the queue is empty.
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "machine/Machine.h"
#include "platform_test.h"
#include "user32/Window.h"
#include "winbase.h"

namespace {

// One record for each box shown, kept until PlatTest_ClearMessageBoxes.
struct Box {
    std::u16string caption;
    std::u16string text;
    UINT style;
};

// Guards both the answer queue and the records.
std::mutex g_mutex;
std::deque<int> g_answers;
std::vector<Box> g_boxes;

// The negative choice is OK for MB_OK, No for yes/no, Abort for abort/retry/ignore, and Cancel for
// every other type.
int DefaultAnswer(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OK: return IDOK;
    case MB_YESNO: return IDNO;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDCANCEL;
    }
}

}  // namespace

namespace kw::user {

// The owner window is ignored. The box is recorded before it is answered.
int ShowMessageBox(HWND, const std::u16string& text, const std::u16string& caption, UINT type)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_boxes.push_back(Box{caption, text, type});
    fprintf(stderr, "[message box] %s: %s\n", kw::Utf16ToUtf8(caption).c_str(), kw::Utf16ToUtf8(text).c_str());
    // A queued answer is returned as it is, even when it is not one of this box's buttons.
    if (!g_answers.empty()) {
        int a = g_answers.front();
        g_answers.pop_front();
        return a;
    }
    return DefaultAnswer(type);
}

}  // namespace kw::user

extern "C" {

int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType)
{
    // A box with no caption is captioned "Error", as Windows does.
    std::u16string caption = lpCaption ? std::u16string(kw::View(lpCaption)) : std::u16string(u"Error");
    return kw::user::ShowMessageBox(hWnd, std::u16string(kw::View(lpText)), caption, uType);
}

int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType)
{
    // A null ANSI caption stays null, so MessageBoxW gives it the default caption.
    return MessageBoxW(hWnd, kw::FromAnsiZ(lpText).c_str(), lpCaption ? kw::FromAnsiZ(lpCaption).c_str() : nullptr,
                       uType);
}

// Makes no sound.
BOOL MessageBeep(UINT) { return TRUE; }

void PlatTest_PushMessageBoxAnswer(int answer)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_answers.push_back(answer);
}

void PlatTest_ClearMessageBoxes()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_answers.clear();
    // Clears both pending answers and recorded boxes.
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
    if (index < 0 || (size_t)index >= g_boxes.size()) return FALSE;
    const Box& b = g_boxes[(size_t)index];
    // The capacities are clamped into the int range that CopyText takes.
    kw::user::CopyText(b.caption, caption, (int)std::min<size_t>(cchCaption, 0x7fffffff));
    kw::user::CopyText(b.text, text, (int)std::min<size_t>(cchText, 0x7fffffff));
    if (style) *style = b.style;
    return TRUE;
}

}  // extern "C"
