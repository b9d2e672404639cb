// What a person does and sees, for tests and the headless host programs:
// clicks, hovering, typing, picking list items, arrow clicks and keys, each
// made of the messages Windows sends for it; and the state of every control.
#include <algorithm>
#include <cstring>

#include "machine/Machine.h"
#include "platform_test.h"
#include "user32/Window.h"
#include "winbase.h"

namespace {

using kw::user::Get;
using kw::user::WindowPtr;

// Statics without SS_NOTIFY and group boxes let the mouse through.
bool Transparent(const kw::user::Window& w)
{
    // A static passes the mouse on unless it has SS_NOTIFY. Among buttons only the group box type
    // is transparent, and every other class receives hits.
    if (kw::user::IsStatic(w)) return !(w.style & SS_NOTIFY);
    if (kw::user::IsButton(w)) return (w.style & BS_TYPEMASK) == BS_GROUPBOX;
    return false;
}

// Visibility covers every ancestor through IsWindowVisible, while enabled checks only the window's
// own style.
bool Usable(HWND h) { return IsWindowVisible(h) && IsWindowEnabled(h); }

// The window under a point of hWnd's client area, and the point in its own
// client coordinates.
HWND HitTest(HWND hWnd, POINT& pt)
{
    HWND target = hWnd;
    for (;;) {
        // Descends one level per pass until the point hits no child, so the deepest visible,
        // non-transparent window is returned.
        WindowPtr w = Get(target);
        if (!w) return nullptr;
        HWND next = nullptr;
        for (HWND h : w->children) {
            WindowPtr c = Get(h);
            // Children are tried in creation order and the first hit wins. Hidden children (by
            // their own WS_VISIBLE bit) and transparent ones are skipped, so the point falls to a
            // later sibling or stays with the parent.
            if (!c || !(c->style & WS_VISIBLE) || !PtInRect(&c->rect, pt) || Transparent(*c)) continue;
            next = h;
            // Converts the point to the child's client coordinates: with child rect left 10 and
            // frame left 2, x 15 becomes 3.
            pt.x -= c->rect.left + c->frame.left;
            pt.y -= c->rect.top + c->frame.top;
            break;
        }
        if (!next) return target;
        target = next;
    }
}

// Delivers the posted messages so that each action's follow-up work has run before the action
// returns.
void Done() { kw::user::PumpPosted(); }

bool SameText(const std::u16string& a, LPCWSTR b) { return a == kw::View(b); }

// The index of the list's first item with exactly this text, or -1.
template <typename ListWindow>
int ItemIndex(const ListWindow& w, LPCWSTR text)
{
    for (size_t i = 0; i < w.items.size(); ++i)
        if (SameText(w.items[i].text, text)) return (int)i;
    return -1;
}

bool Pick(HWND hList, int index, LPCWSTR text)
{
    WindowPtr w = Get(hList);
    if (!w || !Usable(hList)) return false;
    if (kw::user::IsListBox(*w)) {
        SetFocus(hList);
        // SetFocus runs focus handlers that may destroy the list, so the window is looked up
        // again.
        if (!(w = Get(hList))) return false;
        // A text picks the first item with exactly that text. Otherwise the given index is used,
        // and it must lie inside the list.
        if (text) index = ItemIndex(*w, text);
        if (index < 0 || (size_t)index >= w->items.size()) return false;
        SendMessageW(hList, LB_SETCURSEL, (WPARAM)index, 0);
        // The selection change is reported only for lists with LBS_NOTIFY, and only after the
        // selection is set.
        if (w->style & LBS_NOTIFY) kw::user::NotifyCommand(hList, LBN_SELCHANGE);
        Done();
        return true;
    }
    if (!kw::user::IsComboBox(*w)) return false;
    SetFocus(hList);
    // The dropdown is opened first, so the combo's handlers see it open just as during a real
    // pick.
    SendMessageW(hList, CB_SHOWDROPDOWN, TRUE, 0);
    if (!(w = Get(hList))) return false;
    if (text) index = ItemIndex(*w, text);
    if (index < 0 || (size_t)index >= w->items.size()) {
        // A missing item ends as a cancelled dropdown: CBN_SELENDCANCEL is sent, then the list is
        // closed.
        kw::user::NotifyCommand(hList, CBN_SELENDCANCEL);
        SendMessageW(hList, CB_SHOWDROPDOWN, FALSE, 0);
        Done();
        return false;
    }
    SendMessageW(hList, CB_SETCURSEL, (WPARAM)index, 0);
    // The success order is: set the selection, send CBN_SELCHANGE, send CBN_SELENDOK, then close
    // the dropdown.
    kw::user::NotifyCommand(hList, CBN_SELCHANGE);
    kw::user::NotifyCommand(hList, CBN_SELENDOK);
    SendMessageW(hList, CB_SHOWDROPDOWN, FALSE, 0);
    Done();
    return true;
}

}  // namespace

extern "C" {

BOOL PlatTest_ClickAt(HWND hWnd, int x, int y)
{
    // x and y are in hWnd's client coordinates.
    if (!Get(hWnd) || !IsWindowVisible(hWnd)) return FALSE;
    POINT pt{x, y};
    HWND target = HitTest(hWnd, pt);
    // The hit window must itself be enabled. A disabled hit fails the click rather than passing it
    // to the parent.
    if (!target || !IsWindowEnabled(target)) return FALSE;
    POINT screen{x, y};
    ClientToScreen(hWnd, &screen);
    // The cursor moves to the screen point before any message, so handlers calling GetCursorPos
    // see the click position.
    SetCursorPos(screen.x, screen.y);
    SendMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
    // Button-up is sent only if the button-down handler left the target alive, and it carries no
    // key flags.
    if (Get(target)) SendMessageW(target, WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
    Done();
    return TRUE;
}

BOOL PlatTest_Click(HWND hControl)
{
    WindowPtr w = Get(hControl);
    // Only usable child windows can be clicked. The click goes through hit testing at the
    // control's centre, so a transparent control, or an earlier sibling covering that point,
    // passes it on.
    if (!w || !Usable(hControl)) return FALSE;
    if (!(w->style & WS_CHILD)) return FALSE;
    // The centre is in the parent's client coordinates: rect {10,20,90,44} gives (50,32).
    return PlatTest_ClickAt(w->parent, (w->rect.left + w->rect.right) / 2, (w->rect.top + w->rect.bottom) / 2);
}

BOOL PlatTest_MouseHover(HWND hWnd, int x, int y)
{
    if (!Get(hWnd) || !IsWindowVisible(hWnd)) return FALSE;
    POINT pt{x, y};
    HWND target = HitTest(hWnd, pt);
    if (!target) return FALSE;
    POINT screen{x, y};
    ClientToScreen(hWnd, &screen);
    SetCursorPos(screen.x, screen.y);
    // Unlike a click, a disabled target still receives the move.
    SendMessageW(target, WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
    if (WindowPtr t = Get(target); t && t->trackHover) {
        // The hover request is cleared before WM_MOUSEHOVER, so each TrackMouseEvent request
        // yields exactly one hover message.
        t->trackHover = false;
        SendMessageW(target, WM_MOUSEHOVER, 0, MAKELPARAM(pt.x, pt.y));
    }
    Done();
    return TRUE;
}

BOOL PlatTest_TypeText(HWND hEdit, LPCWSTR text, BOOL bReplace)
{
    WindowPtr w = Get(hEdit);
    if (!w || !kw::user::IsEdit(*w) || !Usable(hEdit)) return FALSE;
    // Focus is set only when the edit does not already have it, which avoids needless focus
    // messages.
    if (GetFocus() != hEdit) SetFocus(hEdit);
    // Selecting everything makes the first typed character replace the old text.
    if (bReplace && Get(hEdit)) SendMessageW(hEdit, EM_SETSEL, 0, -1);
    // Sends one WM_CHAR per character with a repeat count of 1. Typing stops if the edit is
    // destroyed, and a null text only focuses the edit (and selects its text).
    for (const WCHAR* p = text; p && *p && Get(hEdit); ++p) SendMessageW(hEdit, WM_CHAR, *p, 1);
    Done();
    return TRUE;
}

BOOL PlatTest_PickItem(HWND hList, int index) { return Pick(hList, index, nullptr) ? TRUE : FALSE; }

// A null text fails before any message is sent.
BOOL PlatTest_PickItemText(HWND hList, LPCWSTR text) { return text && Pick(hList, -1, text) ? TRUE : FALSE; }

BOOL PlatTest_ClickArrow(HWND hUpDown, BOOL bUp)
{
    WindowPtr w = Get(hUpDown);
    // Only the class is checked here; visibility and enabled state are not.
    if (!w || !kw::user::IsUpDown(*w)) return FALSE;
    bool ok = kw::user::ClickUpDownArrow(hUpDown, bUp != FALSE);
    Done();
    return ok ? TRUE : FALSE;
}

BOOL PlatTest_PressKey(HWND hDlg, UINT vk)
{
    if (!Get(hDlg)) return FALSE;
    HWND focus = GetFocus();
    // A focus outside the dialog counts as no focus.
    if (focus && !IsChild(hDlg, focus)) focus = nullptr;
    switch (vk) {
    case VK_RETURN: {
        WindowPtr f = Get(focus);
        // A focused multiline edit with ES_WANTRETURN takes Enter as a carriage-return character
        // instead of pressing a button.
        if (f && kw::user::IsEdit(*f) && (f->style & ES_MULTILINE) && (f->style & ES_WANTRETURN)) {
            SendMessageW(focus, WM_CHAR, u'\r', 1);
            break;
        }
        int id;
        // A focused push or default push button is the one pressed. Otherwise the low word of the
        // dialog's DM_GETDEFID answer names the button.
        if (f && kw::user::IsButton(*f) && (f->style & BS_TYPEMASK) <= BS_DEFPUSHBUTTON) id = f->id;
        else id = LOWORD(SendMessageW(hDlg, DM_GETDEFID, 0, 0));
        HWND button = GetDlgItem(hDlg, id);
        // A disabled button swallows Enter. When no control has the id, WM_COMMAND is still sent,
        // with a null control handle.
        if (button && !IsWindowEnabled(button)) break;
        SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM((WORD)id, BN_CLICKED), (LPARAM)button);
        break;
    }
    case VK_ESCAPE: {
        HWND cancel = GetDlgItem(hDlg, IDCANCEL);
        // Escape always reports IDCANCEL, whether or not the dialog has such a control, unless
        // that control exists and is disabled.
        if (cancel && !IsWindowEnabled(cancel)) break;
        SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)cancel);
        break;
    }
    case VK_TAB: {
        // Moves forward in tab order from the focus. An edit reached this way gets its whole text
        // selected.
        HWND next = GetNextDlgTabItem(hDlg, focus, FALSE);
        if (next && next != focus) {
            SetFocus(next);
            if (WindowPtr n = Get(next); n && kw::user::IsEdit(*n)) SendMessageW(next, EM_SETSEL, 0, -1);
        }
        break;
    }
    case VK_F1: {
        HWND target = focus ? focus : hDlg;
        HELPINFO hi = {};
        hi.cbSize = sizeof hi;
        hi.iContextType = HELPINFO_WINDOW;
        // Help goes to the focused control, or to the dialog when nothing is focused, with the
        // stored cursor position.
        hi.iCtrlId = GetDlgCtrlID(target);
        hi.hItemHandle = target;
        GetCursorPos(&hi.MousePos);
        SendMessageW(target, WM_HELP, 0, (LPARAM)&hi);
        break;
    }
    default: {
        HWND target = focus ? focus : hDlg;
        // Any other key becomes key-down then key-up with repeat count 1. Key-up is sent only if
        // the target survived key-down.
        SendMessageW(target, WM_KEYDOWN, vk, 1);
        if (Get(target)) SendMessageW(target, WM_KEYUP, vk, 1);
        break;
    }
    }
    Done();
    // Returns TRUE for any existing dialog, whether or not the key had an effect.
    return TRUE;
}

BOOL PlatTest_GetControl(HWND hWnd, PLATTEST_CONTROL* pInfo)
{
    WindowPtr w = Get(hWnd);
    if (!w || !pInfo) return FALSE;
    // The record is zeroed first, so fields a class does not fill read as 0.
    memset(pInfo, 0, sizeof *pInfo);
    // Class names longer than 63 characters are truncated.
    kw::user::CopyText(w->className, pInfo->szClass, 64);
    pInfo->nId = w->id;
    pInfo->dwStyle = w->style;
    pInfo->dwExStyle = w->exStyle;
    // Enabled and visible come from the control's own style bits only; ancestors are not
    // considered.
    pInfo->bEnabled = (w->style & WS_DISABLED) ? FALSE : TRUE;
    pInfo->bVisible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
    pInfo->bFocused = GetFocus() == hWnd;
    pInfo->rcWindow = w->rect;
    pInfo->rcTemplate = w->templateRect;
    // Stays -1 unless the class fills it: lists and combos report their current selection,
    // up-downs their position.
    pInfo->nSelection = -1;
    if (kw::user::IsButton(*w)) {
        pInfo->nCheck = (int)SendMessageW(hWnd, BM_GETCHECK, 0, 0);
        pInfo->uImage = kw::user::ImageResourceId(w->image);
    } else if (kw::user::IsComboBox(*w) || kw::user::IsListBox(*w)) {
        pInfo->nSelection = w->cursel;
        pInfo->nItems = (int)w->items.size();
        pInfo->bDropped = w->dropped ? TRUE : FALSE;
    } else if (kw::user::IsUpDown(*w)) {
        pInfo->nSelection = w->udPos;
        pInfo->nRangeLower = w->udLower;
        pInfo->nRangeUpper = w->udUpper;
        pInfo->hBuddy = w->buddy;
    } else if (kw::user::IsStatic(*w)) {
        pInfo->uImage = kw::user::ImageResourceId(w->image);
    }
    return TRUE;
}

BOOL PlatTest_GetItemText(HWND hList, int index, LPWSTR text, size_t cchText)
{
    WindowPtr w = Get(hList);
    if (!w || index < 0 || (size_t)index >= w->items.size()) return FALSE;
    // The size is clamped to the int range CopyText takes. A null buffer copies nothing, yet the
    // call still returns TRUE.
    kw::user::CopyText(w->items[(size_t)index].text, text, (int)std::min<size_t>(cchText, 0x7fffffff));
    return TRUE;
}

}  // extern "C"
