// Up-down controls: a position within a range (the lower limit may lie
// above the upper one, as in a new control: 100 to 0), an optional buddy
// window that shows the position, and the notifications of an arrow click:
// UDN_DELTAPOS (which the parent may refuse), the move (wrapping with
// UDS_WRAP), the buddy's new text, then WM_VSCROLL or WM_HSCROLL with
// SB_THUMBPOSITION and SB_ENDSCROLL.
#include <algorithm>
#include <cstdio>

#include "crt_wide.h"
#include "machine/Machine.h"
#include "user32/Window.h"
#include "winbase.h"
#include "winnls.h"

namespace {

using kw::user::Get;
using kw::user::WindowPtr;

// Works whichever limit is larger. Example: lower 100, upper 0 accepts 50.
bool InRange(const kw::user::Window& w, int v)
{
    return v >= std::min(w.udLower, w.udUpper) && v <= std::max(w.udLower, w.udUpper);
}

int Clamp(const kw::user::Window& w, int v)
{
    return std::clamp(v, std::min(w.udLower, w.udUpper), std::max(w.udLower, w.udUpper));
}

// The buddy's number: thousands separators are skipped; false when the text
// is not a number within the range.
bool ReadBuddy(const kw::user::Window& w, int& value)
{
    // Needs UDS_SETBUDDYINT and a live buddy. Only the first character of the locale's thousands
    // separator is skipped. Example: "1,234" becomes 1234 when the separator is ",".
    if (!(w.style & UDS_SETBUDDYINT) || !Get(w.buddy)) return false;
    WCHAR text[64] = {};
    GetWindowTextW(w.buddy, text, 64);
    WCHAR thousands[8] = {};
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, thousands, 8);
    std::u16string digits;
    for (const WCHAR* p = text; *p; ++p) {
        if (!(w.style & UDS_NOTHOUSANDS) && *p == thousands[0]) continue;
        digits += *p;
    }
    if (digits.empty()) return false;
    char16_t* end = nullptr;
    long v = wcstol(digits.c_str(), &end, w.udBase == 16 ? 16 : 10);
    // Trailing characters that are not digits, or a value outside the range, fail. The caller then
    // keeps its last position.
    if (!end || *end || !InRange(w, (int)v)) return false;
    value = (int)v;
    return true;
}

void WriteBuddy(const kw::user::Window& w)
{
    if (!(w.style & UDS_SETBUDDYINT) || !Get(w.buddy)) return;
    char text[32];
    if (w.udBase == 16) {
        // Example: 255 is written as "0x00FF".
        snprintf(text, sizeof text, "0x%04X", (unsigned)w.udPos);
    } else {
        snprintf(text, sizeof text, "%d", w.udPos);
        // Separators are inserted before every third digit from the right, never after a leading
        // minus sign. Example: 1234567 becomes "1,234,567", and -1234 becomes "-1,234".
        if (!(w.style & UDS_NOTHOUSANDS) && (w.udPos >= 1000 || w.udPos <= -1000)) {
            WCHAR sep[8] = {};
            GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, sep, 8);
            std::string raw = text, out;
            size_t start = raw[0] == '-' ? 1 : 0;
            for (size_t i = 0; i < raw.size(); ++i) {
                out += raw[i];
                size_t left = raw.size() - i - 1;
                if (i >= start && left > 0 && left % 3 == 0) out += kw::Utf16ToUtf8(kw::View(sep));
            }
            snprintf(text, sizeof text, "%s", out.c_str());
        }
    }
    SetWindowTextW(w.buddy, kw::Utf8ToUtf16(text).c_str());
}

// Moves the position by delta as an arrow does; false when it stays.
bool Offset(kw::user::Window& w, int delta)
{
    bool reversed = w.udUpper < w.udLower;
    if (!InRange(w, w.udPos + delta)) {
        if (w.style & UDS_WRAP) {
            // Past a limit with UDS_WRAP, the position jumps to the opposite limit. Example: range
            // 0 to 10, position 10, delta +1 gives delta 1-10-1 = -10, so the position becomes 0.
            // Reversed: range 100 to 0, position 0, delta -1 gives -1+100+1 = 100.
            delta += (delta < 0 ? -1 : 1) * (reversed ? -1 : 1) * (w.udLower - w.udUpper) + (delta < 0 ? 1 : -1);
        } else if ((!reversed && w.udPos + delta > w.udUpper) || (reversed && w.udPos + delta < w.udUpper)) {
            // Without wrapping, the move stops at the limit it crossed. Example: 0 to 10, position
            // 9, delta 5 gives position 10, and a further click returns false.
            delta = w.udUpper - w.udPos;
        } else {
            delta = w.udLower - w.udPos;
        }
    }
    w.udPos += delta;
    return delta != 0;
}

// Takes the control's width from the buddy's right or left edge and puts the control in the freed
// strip, with the buddy's top and bottom. Example: buddy 0 to 100, width 16, ALIGNRIGHT leaves the
// buddy at 0 to 84 and the control at 84 to 100.
void PlaceBeside(kw::user::Window& w)
{
    WindowPtr buddy = Get(w.buddy);
    if (!buddy || !(w.style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT))) return;
    LONG width = w.rect.right - w.rect.left;
    RECT b = buddy->rect;
    if (w.style & UDS_ALIGNRIGHT) {
        buddy->rect.right -= width;
        w.rect = RECT{buddy->rect.right, b.top, b.right, b.bottom};
    } else {
        buddy->rect.left += width;
        w.rect = RECT{b.left, b.top, buddy->rect.left, b.bottom};
    }
}

void SetBuddy(kw::user::Window& w, HWND buddy)
{
    // A handle that is not a live window clears the buddy.
    w.buddy = Get(buddy) ? buddy : nullptr;
    PlaceBeside(w);
}

}  // namespace

namespace kw::user {

LRESULT CALLBACK UpDownProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WindowPtr w = Get(hWnd);
    if (!w) return 0;
    switch (msg) {
    case WM_CREATE:
        if (w->style & UDS_AUTOBUDDY) {
            std::vector<HWND> siblings = List(w->parent);
            auto self = std::find(siblings.begin(), siblings.end(), hWnd);
            // The buddy is the sibling just before this control in the parent's list. A control
            // that comes first gets none.
            if (self != siblings.end() && self != siblings.begin()) SetBuddy(*w, *(self - 1));
        }
        return 0;
    case UDM_SETRANGE:
        // The upper limit sits in the low word and the lower in the high word, each sign-extended
        // as SHORT. UDM_GETRANGE packs them the same way. The position is not clamped to the new
        // range.
        w->udUpper = (SHORT)LOWORD(lParam);
        w->udLower = (SHORT)HIWORD(lParam);
        return 0;
    case UDM_GETRANGE: return MAKELONG((WORD)w->udUpper, (WORD)w->udLower);
    case UDM_SETRANGE32:
        w->udLower = (int)wParam;
        w->udUpper = (int)lParam;
        return 0;
    case UDM_GETRANGE32:
        if (wParam) *(int*)wParam = w->udLower;
        if (lParam) *(int*)lParam = w->udUpper;
        return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
        int old = w->udPos;
        // The 16-bit form takes the sign-extended low word and returns the old position as a WORD.
        // Both forms clamp the new position and rewrite the buddy.
        w->udPos = Clamp(*w, msg == UDM_SETPOS ? (int)(SHORT)LOWORD(lParam) : (int)lParam);
        WriteBuddy(*w);
        return msg == UDM_SETPOS ? (LRESULT)(WORD)old : old;
    }
    case UDM_GETPOS:
    case UDM_GETPOS32: {
        bool error = false;
        // With UDS_SETBUDDYINT the buddy's text is reread. Unreadable text keeps the last position
        // and sets the error: TRUE through lParam, or 1 in the high word.
        if (w->style & UDS_SETBUDDYINT) {
            int v;
            if (ReadBuddy(*w, v)) w->udPos = v;
            else error = true;
        }
        if (msg == UDM_GETPOS32) {
            if (lParam) *(BOOL*)lParam = error ? TRUE : FALSE;
            return w->udPos;
        }
        return MAKELONG((WORD)w->udPos, error ? 1 : 0);
    }
    case UDM_SETBUDDY: {
        HWND old = w->buddy;
        SetBuddy(*w, (HWND)wParam);
        return (LRESULT)old;
    }
    case UDM_GETBUDDY: return (LRESULT)w->buddy;
    case UDM_SETBASE: {
        int old = w->udBase;
        // A base other than 10 or 16 changes nothing and returns 0.
        if (wParam != 10 && wParam != 16) return 0;
        w->udBase = (int)wParam;
        return old;
    }
    case UDM_GETBASE: return w->udBase;
    case UDM_SETACCEL:
        // A null lParam empties the table.
        w->accel.assign((const UDACCEL*)lParam, (const UDACCEL*)lParam + (lParam ? wParam : 0));
        return TRUE;
    case UDM_GETACCEL: {
        size_t n = std::min<size_t>(wParam, w->accel.size());
        for (size_t i = 0; lParam && i < n; ++i) ((UDACCEL*)lParam)[i] = w->accel[i];
        // Returns the full count even when fewer entries were copied.
        return (LRESULT)w->accel.size();
    }
    default: return DefWindowProcW(hWnd, msg, wParam, lParam);
    }
}

// A click on one arrow of the control.
bool ClickUpDownArrow(HWND hWnd, bool up)
{
    WindowPtr w = Get(hWnd);
    // Hidden or disabled controls ignore clicks.
    if (!w || !IsWindowVisible(hWnd) || !IsWindowEnabled(hWnd)) return false;
    if (w->buddy && Get(w->buddy) && IsEdit(*Get(w->buddy))) SetFocus(w->buddy);
    int synced;
    if (ReadBuddy(*w, synced)) w->udPos = synced;
    // The sign follows the range's direction, so "up" always moves toward udUpper.
    int delta = (up ? 1 : -1) * (w->udUpper < w->udLower ? -1 : 1);
    NMUPDOWN nm = {};
    nm.hdr.code = UDN_DELTAPOS;
    nm.iPos = w->udPos;
    nm.iDelta = delta;
    // A nonzero reply cancels the move and the scroll messages. The parent may rewrite nm.iDelta,
    // and the move uses the rewritten value.
    if (NotifyParent(hWnd, nm.hdr)) return true;
    // The window is looked up again after each send, because a handler may destroy the control.
    if (!(w = Get(hWnd))) return true;
    if (Offset(*w, nm.iDelta)) WriteBuddy(*w);
    if (!(w = Get(hWnd))) return true;
    UINT scroll = (w->style & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
    SendMessageW(w->parent, scroll, MAKEWPARAM(SB_THUMBPOSITION, (WORD)w->udPos), (LPARAM)hWnd);
    if ((w = Get(hWnd))) SendMessageW(w->parent, scroll, MAKEWPARAM(SB_ENDSCROLL, (WORD)w->udPos), (LPARAM)hWnd);
    return true;
}

}  // namespace kw::user

extern "C" {
void InitCommonControls() { kw::user::EnsureSystemClasses(); }

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce)
{
    if (!picce || picce->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
    kw::user::EnsureSystemClasses();
    return TRUE;
}
}
