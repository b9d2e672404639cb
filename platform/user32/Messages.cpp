// Messages: sent messages call the window's procedure at once; posted ones
// wait in the process's queue until the modal loop or a test action runs it.
// The default window procedure keeps the text, font and icons.
#include <deque>
#include <mutex>

#include "machine/Machine.h"
#include "user32/Window.h"
#include "winbase.h"

namespace {

// Guards the posted-message queue, and is never held while a message is dispatched.
std::mutex g_queueMutex;
// One queue for the whole process, allocated with new and never deleted.
std::deque<MSG>& Queue()
{
    static auto* q = new std::deque<MSG>();
    return *q;
}

// Returns the oldest message that matches. A null filter matches any window, including null-window
// messages, and a range of 0 to 0 matches any message. With remove false, the message stays
// queued.
bool PopPosted(MSG& msg, HWND filter, UINT minMsg, UINT maxMsg, bool remove)
{
    std::lock_guard<std::mutex> lock(g_queueMutex);
    auto& q = Queue();
    for (auto it = q.begin(); it != q.end(); ++it) {
        if (filter && it->hwnd != filter) continue;
        if ((minMsg || maxMsg) && (it->message < minMsg || it->message > maxMsg)) continue;
        msg = *it;
        if (remove) q.erase(it);
        return true;
    }
    return false;
}

}  // namespace

namespace kw::user {

// Messages posted while dispatching are picked up by the same call. The lock is released between
// pops, so handlers may post.
void PumpPosted()
{
    MSG msg;
    // A bounded number of rounds: a window that posts to itself for ever
    // cannot hang the caller.
    for (int n = 0; n < 10000 && PopPosted(msg, nullptr, 0, 0, true); ++n) {
        // A quit message is removed and dropped, so the pump does not stop on it.
        if (msg.message == WM_QUIT) continue;
        DispatchMessageW(&msg);
    }
}

}  // namespace kw::user

extern "C" {

LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    kw::user::WindowPtr w = kw::user::Get(hWnd);
    // Delivery is immediate and skips the queue. An unknown window, or one without a procedure,
    // gives 0.
    if (!w || !w->proc) return 0;
    return w->proc(hWnd, Msg, wParam, lParam);
}

BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    // A null window is allowed and queued, but dispatching later ignores it. An unknown non-null
    // window fails.
    if (hWnd && !kw::user::Get(hWnd)) return FALSE;
    std::lock_guard<std::mutex> lock(g_queueMutex);
    Queue().push_back(MSG{hWnd, Msg, wParam, lParam, GetTickCount(), POINT{0, 0}});
    return TRUE;
}

void PostQuitMessage(int nExitCode)
{
    std::lock_guard<std::mutex> lock(g_queueMutex);
    // The exit code travels in wParam. PumpPosted drops this message, but PeekMessageW can still
    // return it.
    Queue().push_back(MSG{nullptr, WM_QUIT, (WPARAM)nExitCode, 0, GetTickCount(), POINT{0, 0}});
}

BOOL PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg)
{
    if (!lpMsg) return FALSE;
    // Only the PM_REMOVE bit matters, and the call never waits.
    return PopPosted(*lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, (wRemoveMsg & PM_REMOVE) != 0) ? TRUE : FALSE;
}

// Produces no character messages.
BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageW(const MSG* lpMsg)
{
    // Messages with no window are not delivered.
    if (!lpMsg || !lpMsg->hwnd) return 0;
    return SendMessageW(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

LRESULT CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    return lpPrevWndFunc ? lpPrevWndFunc(hWnd, Msg, wParam, lParam) : 0;
}

LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    kw::user::WindowPtr w = kw::user::Get(hWnd);
    if (!w) return 0;
    switch (Msg) {
    case WM_NCCREATE: return TRUE;
    case WM_SETTEXT:
        w->text = kw::View((LPCWSTR)lParam);
        return TRUE;
    // wParam is the buffer's capacity in characters.
    case WM_GETTEXT: return kw::user::CopyText(w->text, (LPWSTR)lParam, (int)wParam);
    case WM_GETTEXTLENGTH: return (LRESULT)w->text.size();
    case WM_SETFONT: w->font = (HFONT)wParam; return 0;
    case WM_GETFONT: return (LRESULT)w->font;
    case WM_SETICON: {
        // Any value other than ICON_SMALL means the big icon. The earlier icon is returned.
        int which = wParam == ICON_SMALL ? ICON_SMALL : ICON_BIG;
        HICON old = w->icons[which];
        w->icons[which] = (HICON)lParam;
        return (LRESULT)old;
    }
    case WM_GETICON: return (LRESULT)w->icons[wParam == ICON_SMALL ? ICON_SMALL : ICON_BIG];
    // Closing destroys the window, unlike DefDlgProcW, which turns it into a Cancel command.
    case WM_CLOSE: DestroyWindow(hWnd); return 0;
    case WM_SYSCOMMAND:
        // The low four bits of the command are masked off. Only SC_CLOSE acts; every other system
        // command is ignored.
        if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageW(hWnd, WM_CLOSE, 0, 0);
        return 0;
    case WM_HELP:
        // Help requests travel up to the first window that answers them.
        if ((w->style & WS_CHILD) && w->parent) return SendMessageW(w->parent, WM_HELP, wParam, lParam);
        return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: return (LRESULT)GetStockObject(WHITE_BRUSH);
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC: return (LRESULT)GetSysColorBrush(COLOR_BTNFACE);
    case WM_QUERYDRAGICON: return (LRESULT)w->icons[ICON_BIG];
    default: return 0;
    }
}

}  // extern "C"
