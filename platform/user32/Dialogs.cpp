// Dialogs: windows made from a module's templates, the dialog manager's
// default procedure, the item helpers, and the headless modal loop that runs
// the script a test queued and cancels a dialog that is still open after it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include "kernel32/Modules.h"
#include "machine/Machine.h"
#include "platform_test.h"
#include "user32/Window.h"
#include "winbase.h"

namespace {

using kw::user::Get;
using kw::user::WindowPtr;

// Dialog base units of the dialog font: 6 by 13 pixels, so one horizontal
// dialog unit is 1.5 pixels and one vertical unit 1.625 pixels.
const LONG kBaseX = 6;
const LONG kBaseY = 13;

// Multiplies v by num/den and rounds half away from zero, using a 64-bit product so large values
// do not overflow. For example, Scale(10, 6, 4) gives (60 + 2) / 4 = 15, and Scale(-3, 6, 4) gives
// -((18 + 2) / 4) = -5, so -4.5 becomes -5.
LONG Scale(LONG v, LONG num, LONG den)
{
    long long p = (long long)v * num;
    return (LONG)(p >= 0 ? (p + den / 2) / den : -((-p + den / 2) / den));
}

// One queued test action. RunModal takes one of these, in first-in first-out order, for each modal
// dialog it runs.
struct Script {
    PLATTEST_DIALOG_SCRIPT fn;
    void* context;
};

// One entry for each modal dialog that finished. The caption is the dialog's window text at the
// moment RunModal returns.
struct DialogRecord {
    UINT templateId;
    std::u16string caption;
    INT_PTR result;
};

// Guards g_scripts and g_log, which both the test functions and RunModal read and change.
std::mutex g_mutex;
std::deque<Script> g_scripts;
std::vector<DialogRecord> g_log;

// Takes the oldest script under the lock. On an empty queue it returns false and leaves s as it
// was.
bool NextScript(Script& s)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_scripts.empty()) return false;
    s = g_scripts.front();
    g_scripts.pop_front();
    return true;
}

// Maps a byte offset such as DWLP_DLGPROC to a LONG_PTR slot in w.extra by dividing by
// sizeof(LONG_PTR). With 8-byte slots, offset 16 is slot 2. Slots are added as zeros first, so an
// unset slot reads as 0.
LONG_PTR& DialogSlot(kw::user::Window& w, int index)
{
    static LONG_PTR none = 0;
    size_t i = (size_t)index / sizeof(LONG_PTR);
    if (i >= w.extra.size()) w.extra.resize(i + 1, 0);
    return i < w.extra.size() ? w.extra[i] : none;
}

// A control takes tab focus only when it has WS_TABSTOP, is visible and is not disabled. An
// unknown handle gives false.
bool TabStop(HWND h)
{
    WindowPtr w = Get(h);
    return w && (w->style & WS_TABSTOP) && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED);
}

// Walks up the parent chain to the first window without WS_CHILD, which may be h itself. A null h,
// or a chain of children only, gives nullptr.
HWND TopLevelOf(HWND h)
{
    for (WindowPtr w = Get(h); w; w = Get(w->parent))
        if (!(w->style & WS_CHILD)) return w->handle;
    return nullptr;
}

// The script that presses the button of an id.
void PressButtonScript(HWND hDlg, void* context)
{
    // The context holds the control id as an integer, not as a pointer.
    int id = (int)(INT_PTR)context;
    HWND button = GetDlgItem(hDlg, id);
    // A click is tried first. When there is no control with that id, or the click does not
    // succeed, the same BN_CLICKED command is sent straight to the dialog, so a procedure that
    // handles the id still gets it.
    if (button && PlatTest_Click(button)) return;
    SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM((WORD)id, BN_CLICKED), (LPARAM)button);
}

}  // namespace

namespace kw::user {

// Horizontal values scale by kBaseX/4 and vertical values by kBaseY/8. The right and bottom edges
// add the scaled size to the scaled origin, so position and size are rounded separately. For
// example, x=10 and cx=50 give left 15, width 75 and right 90.
RECT DialogUnitsToPixels(SHORT x, SHORT y, SHORT cx, SHORT cy)
{
    LONG l = Scale(x, kBaseX, 4), t = Scale(y, kBaseY, 8);
    return RECT{l, t, l + Scale(cx, kBaseX, 4), t + Scale(cy, kBaseY, 8)};
}

HWND CreateDialogFromTemplate(const RESOURCE_DIALOG& t, HINSTANCE hInstance, HWND hParent, DLGPROC proc, LPARAM param,
                              bool child)
{
    EnsureSystemClasses();
    DWORD style = t.dwStyle;
    // A child dialog is embedded in its parent with no frame or caption and stays hidden. A
    // top-level dialog must not carry WS_CHILD.
    if (child) {
        style &= ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | WS_VISIBLE);
        style |= WS_CHILD | DS_CONTROL;
    } else {
        style &= ~WS_CHILD;
    }
    RECT client = DialogUnitsToPixels(t.x, t.y, t.cx, t.cy);
    DWORD exStyle = t.dwExStyle | ((style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0);
    // The window's frame widths, to size the window around the client area.
    LONG border = (!child && (style & (WS_CAPTION | WS_DLGFRAME | WS_THICKFRAME))) ? 3 : (style & WS_BORDER) ? 1 : 0;
    // The caption is counted only when both bits of WS_CAPTION are set. For a 150×100 client area
    // with a caption, the border is 3, the width 156 and the height 106 + 22 = 128.
    LONG caption = (!child && (style & WS_CAPTION) == WS_CAPTION) ? 22 : 0;
    LONG width = client.right - client.left + 2 * border, height = client.bottom - client.top + 2 * border + caption;
    LONG x = client.left, y = client.top;
    // A top-level dialog is placed relative to the top-level ancestor of its parent, or relative
    // to the screen when it has none.
    if (!child) {
        RECT owner{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        HWND top = TopLevelOf(hParent);
        if (top) GetWindowRect(top, &owner);
        // A template at origin 0,0 is centred as if DS_CENTER were set. For example, an owner 800
        // pixels wide at left 0 and a width of 156 give x = 322.
        if ((style & DS_CENTER) || (t.x == 0 && t.y == 0)) {
            x = owner.left + (owner.right - owner.left - width) / 2;
            y = owner.top + (owner.bottom - owner.top - height) / 2;
        } else {
            x += owner.left;
            y += owner.top;
        }
    }
    // The window is created hidden and shown only at the end, so WM_INITDIALOG runs before
    // anything becomes visible.
    HWND hDlg = CreateWindowExW(exStyle, WC_DIALOG, t.pszCaption, style & ~WS_VISIBLE, x, y, width, height, hParent,
                                nullptr, hInstance, nullptr);
    WindowPtr d = Get(hDlg);
    if (!d) return nullptr;
    d->dialog = true;
    d->templateId = t.uId;
    d->templateRect = RECT{t.x, t.y, t.x + t.cx, t.y + t.cy};
    // The dialog procedure goes into the slot that DefDlgProcW reads it from.
    DialogSlot(*d, DWLP_DLGPROC) = (LONG_PTR)proc;
    HFONT font = (HFONT)GetStockObject(DEFAULT_GUI_FONT);
    // The dialog itself gets the font only with DS_SETFONT, but each control is always sent it
    // below.
    if (style & DS_SETFONT) SendMessageW(hDlg, WM_SETFONT, (WPARAM)font, 0);
    // A null pItems means no controls are made, whatever cItems says.
    for (UINT i = 0; t.pItems && i < t.cItems; ++i) {
        const RESOURCE_DIALOG_ITEM& it = t.pItems[i];
        RECT r = DialogUnitsToPixels(it.x, it.y, it.cx, it.cy);
        DWORD type = it.dwStyle & SS_TYPEMASK;
        // A Static control of bitmap or icon type that has uImage takes the image's resource id as
        // its window name instead of its text.
        bool picture = kw::EqualNoCase(kw::View(it.pszClass), u"Static") && (type == SS_BITMAP || type == SS_ICON);
        LPCWSTR name = picture && it.uImage ? MAKEINTRESOURCEW(it.uImage) : it.pszText;
        HWND hCtl = CreateWindowExW(it.dwExStyle, it.pszClass, name, it.dwStyle | WS_CHILD, r.left, r.top,
                                    r.right - r.left, r.bottom - r.top, hDlg, (HMENU)(INT_PTR)it.nId, hInstance, nullptr);
        // With DS_NOFAILCREATE a control that cannot be made is skipped. Otherwise the whole
        // dialog is destroyed and nullptr is returned.
        if (!hCtl) {
            if (style & DS_NOFAILCREATE) continue;
            fprintf(stderr, "[dialog %u] control %d of class %s cannot be made\n", t.uId, it.nId,
                    kw::Utf16ToUtf8(kw::View(it.pszClass)).c_str());
            DestroyWindow(hDlg);
            return nullptr;
        }
        // The control keeps its template rectangle in dialog units, not pixels.
        if (WindowPtr c = Get(hCtl)) c->templateRect = RECT{it.x, it.y, it.x + it.cx, it.y + it.cy};
        // A Button with uImage loads an icon when it has BS_ICON, and a bitmap otherwise. If
        // loading fails, the button keeps only its text.
        if (!picture && it.uImage && kw::EqualNoCase(kw::View(it.pszClass), u"Button")) {
            UINT imageType = (it.dwStyle & BS_ICON) ? IMAGE_ICON : IMAGE_BITMAP;
            if (HANDLE image = LoadResourceImage(hInstance, MAKEINTRESOURCEW(it.uImage), imageType)) {
                SendMessageW(hCtl, BM_SETIMAGE, imageType, (LPARAM)image);
                // The button frees what it loaded from its template.
                if (WindowPtr c = Get(hCtl)) c->ownImage = image;
            }
        }
        SendMessageW(hCtl, WM_SETFONT, (WPARAM)font, 0);
    }
    // This is the first tab stop, passed as wParam of WM_INITDIALOG. It is nullptr when there is
    // none.
    HWND first = GetNextDlgTabItem(hDlg, nullptr, FALSE);
    LRESULT setFocus = SendMessageW(hDlg, WM_INITDIALOG, (WPARAM)first, param);
    // The dialog procedure may destroy the dialog during WM_INITDIALOG. Here that shows up as a
    // missing handle, and nullptr is returned.
    if (!Get(hDlg)) return nullptr;
    // A nonzero WM_INITDIALOG result asks for focus on the first tab stop, but only for top-level
    // dialogs. An edit control that gets this focus has its whole text selected (0 to -1).
    if (setFocus && !child && first && Get(first)) {
        SetFocus(first);
        if (WindowPtr f = Get(first); f && IsEdit(*f)) SendMessageW(first, EM_SETSEL, 0, -1);
    }
    // The template's own style is checked, not the adjusted one, and a child dialog is never shown
    // here.
    if ((t.dwStyle & WS_VISIBLE) && !child) ShowWindow(hDlg, SW_SHOW);
    return hDlg;
}

// Each step below first checks that the dialog has not ended and still exists, because any handler
// may call EndDialog or destroy the window.
INT_PTR RunModal(HWND hDlg, UINT templateId)
{
    WindowPtr d = Get(hDlg);
    // An unknown handle returns -1 and uses up no script.
    if (!d) return -1;
    Script script{nullptr, nullptr};
    // The script is taken before checking whether WM_INITDIALOG already ended the dialog. One
    // script is therefore used up for each modal dialog, even one that never runs it.
    bool haveScript = NextScript(script);
    if (!d->ended) ShowWindow(hDlg, SW_SHOW);
    // Lets messages posted during creation and showing run before the script acts.
    PumpPosted();
    if (haveScript && !d->ended && Get(hDlg)) {
        script.fn(hDlg, script.context);
        PumpPosted();
    }
    // Still open: the person presses Escape, then closes the window.
    if (!d->ended && Get(hDlg)) {
        SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)GetDlgItem(hDlg, IDCANCEL));
        PumpPosted();
    }
    if (!d->ended && Get(hDlg)) {
        SendMessageW(hDlg, WM_CLOSE, 0, 0);
        PumpPosted();
    }
    // If nothing called EndDialog, for example when WM_CLOSE only destroyed the window, the result
    // is IDCANCEL.
    if (!d->ended) {
        d->ended = true;
        d->result = IDCANCEL;
    }
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_log.push_back(DialogRecord{templateId, d->text, d->result});
    }
    return d->result;
}

const RESOURCE_DIALOG* FindDialogTemplate(HINSTANCE hInstance, LPCWSTR name)
{
    typedef const RESOURCE_DIALOG* (*TableProc)(UINT*);
    // A null instance means the main module. Templates come from the table that the module's
    // ResourceDialogTable symbol returns.
    HMODULE module = hInstance ? hInstance : GetModuleHandleW(nullptr);
    auto table = (TableProc)kw::ModuleOwnSymbol(module, "ResourceDialogTable");
    if (!table || !name) return nullptr;
    UINT id = 0;
    // Only integer ids and "#number" strings are looked up, so any other name is not found. A "#"
    // followed by no digits parses as id 0.
    if (IS_INTRESOURCE(name)) id = (UINT)(ULONG_PTR)name;
    else if (name[0] == u'#') id = (UINT)atoi(kw::Utf16ToUtf8(kw::View(name + 1)).c_str());
    else return nullptr;
    UINT n = 0;
    const RESOURCE_DIALOG* rows = table(&n);
    // Linear search; the first row with the id wins.
    for (UINT i = 0; rows && i < n; ++i)
        if (rows[i].uId == id) return &rows[i];
    return nullptr;
}

}  // namespace kw::user

extern "C" {

INT_PTR DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam)
{
    const RESOURCE_DIALOG* t = kw::user::FindDialogTemplate(hInstance, lpTemplateName);
    if (!t) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return -1;
    }
    // The owner is the top-level ancestor of the given parent. It is disabled only if it was
    // enabled, so it is enabled again only in that case.
    HWND owner = TopLevelOf(hWndParent);
    HWND focusBefore = GetFocus();
    bool disabled = owner && IsWindowEnabled(owner);
    if (disabled) EnableWindow(owner, FALSE);
    // Without a top-level ancestor, for example when the parent is null, the given parent is used
    // as it is.
    HWND hDlg = kw::user::CreateDialogFromTemplate(*t, hInstance, owner ? owner : hWndParent, lpDialogFunc,
                                                   dwInitParam, false);
    INT_PTR result = -1;
    if (hDlg) {
        result = kw::user::RunModal(hDlg, t->uId);
        // EndDialog only hides the dialog, so the window is destroyed here once the loop returns,
        // unless a handler already destroyed it.
        if (Get(hDlg)) DestroyWindow(hDlg);
    } else {
        // The dialog's own initialisation may have ended and destroyed it.
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    }
    if (disabled) EnableWindow(owner, TRUE);
    // Focus goes back to the earlier focused window only if it still exists, is visible and is
    // enabled.
    if (focusBefore && Get(focusBefore) && IsWindowVisible(focusBefore) && IsWindowEnabled(focusBefore)) SetFocus(focusBefore);
    return result;
}

HWND CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam)
{
    const RESOURCE_DIALOG* t = kw::user::FindDialogTemplate(hInstance, lpTemplateName);
    if (!t) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // A modeless dialog is embedded as a child exactly when its template has WS_CHILD. It is not
    // run by the modal loop and not added to the dialog log.
    return kw::user::CreateDialogFromTemplate(*t, hInstance, hWndParent, lpDialogFunc, dwInitParam,
                                              (t->dwStyle & WS_CHILD) != 0);
}

// Only marks the dialog. RunModal notices the flag between its steps and then stops.
BOOL EndDialog(HWND hDlg, INT_PTR nResult)
{
    WindowPtr d = Get(hDlg);
    if (!d) return FALSE;
    d->ended = true;
    d->result = nResult;
    // An ended dialog is no longer shown, though its window lives until its
    // modal loop returns.
    d->style &= ~WS_VISIBLE;
    return TRUE;
}

LRESULT DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    WindowPtr d = Get(hDlg);
    if (!d) return 0;
    DLGPROC proc = (DLGPROC)DialogSlot(*d, DWLP_DLGPROC);
    // The result slot is cleared first, so a procedure that returns TRUE without setting it yields
    // 0.
    DialogSlot(*d, DWLP_MSGRESULT) = 0;
    INT_PTR handled = proc ? proc(hDlg, Msg, wParam, lParam) : 0;
    // For these messages the procedure's return value itself is the answer, such as a brush or a
    // focus flag. For the others it is the value stored in DWLP_MSGRESULT.
    if (handled) {
        switch (Msg) {
        case WM_INITDIALOG:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
        case WM_QUERYDRAGICON: return handled;
        // If the procedure destroyed the dialog, the answer is 0.
        default: return Get(hDlg) ? DialogSlot(*d, DWLP_MSGRESULT) : 0;
        }
    }
    if (!Get(hDlg)) return 0;
    switch (Msg) {
    // Closing becomes an IDCANCEL command, unless a Cancel control exists and is disabled. The
    // window is not destroyed here.
    case WM_CLOSE: {
        HWND cancel = GetDlgItem(hDlg, IDCANCEL);
        if (!cancel || IsWindowEnabled(cancel))
            SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)cancel);
        return 0;
    }
    // Reports the first BS_DEFPUSHBUTTON in child order. With none, IDOK is reported even if no
    // such control exists.
    case DM_GETDEFID: {
        for (HWND h : kw::user::List(hDlg)) {
            WindowPtr c = Get(h);
            if (c && kw::user::IsButton(*c) && (c->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                return MAKELRESULT((WORD)c->id, DC_HASDEFID);
        }
        return MAKELRESULT(IDOK, DC_HASDEFID);
    }
    // Promotes the plain push button with the id and demotes every other default button. A control
    // with the id that is not a plain push button is left unchanged.
    case DM_SETDEFID: {
        for (HWND h : kw::user::List(hDlg)) {
            WindowPtr c = Get(h);
            if (!c || !kw::user::IsButton(*c)) continue;
            DWORD type = c->style & BS_TYPEMASK;
            if (c->id == (int)wParam && type == BS_PUSHBUTTON) c->style = (c->style & ~BS_TYPEMASK) | BS_DEFPUSHBUTTON;
            else if (c->id != (int)wParam && type == BS_DEFPUSHBUTTON) c->style = (c->style & ~BS_TYPEMASK) | BS_PUSHBUTTON;
        }
        return TRUE;
    }
    default: return DefWindowProcW(hDlg, Msg, wParam, lParam);
    }
}

// Each coordinate is scaled on its own, unlike DialogUnitsToPixels. For example, left 10 and right
// 60 become 15 and 90.
BOOL MapDialogRect(HWND hDlg, LPRECT lpRect)
{
    if (!Get(hDlg) || !lpRect) return FALSE;
    lpRect->left = Scale(lpRect->left, kBaseX, 4);
    lpRect->right = Scale(lpRect->right, kBaseX, 4);
    lpRect->top = Scale(lpRect->top, kBaseY, 8);
    lpRect->bottom = Scale(lpRect->bottom, kBaseY, 8);
    return TRUE;
}

// Low word 6, high word 13.
LONG GetDialogBaseUnits() { return MAKELONG(kBaseX, kBaseY); }

HWND GetDlgItem(HWND hDlg, int nIDDlgItem)
{
    for (HWND h : kw::user::List(hDlg)) {
        WindowPtr c = Get(h);
        if (c && c->id == nIDDlgItem) return h;
    }
    // The error is set only when the dialog exists but has no child with the id.
    if (Get(hDlg)) SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
}

int GetDlgCtrlID(HWND hWnd)
{
    WindowPtr w = Get(hWnd);
    // A top-level window reports 0.
    return w && (w->style & WS_CHILD) ? w->id : 0;
}

LRESULT SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    HWND h = GetDlgItem(hDlg, nIDDlgItem);
    return h ? SendMessageW(h, Msg, wParam, lParam) : 0;
}

BOOL SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString)
{
    HWND h = GetDlgItem(hDlg, nIDDlgItem);
    return h ? SetWindowTextW(h, lpString) : FALSE;
}

UINT GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax)
{
    // The buffer is emptied first, so a missing control leaves an empty string.
    if (lpString && cchMax > 0) lpString[0] = 0;
    HWND h = GetDlgItem(hDlg, nIDDlgItem);
    return h ? (UINT)GetWindowTextW(h, lpString, cchMax) : 0;
}

BOOL SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned)
{
    char text[16];
    // A signed value is reinterpreted as int, so 0xFFFFFFFF prints as "-1". Sixteen bytes hold
    // "-2147483648" and its terminator.
    if (bSigned) snprintf(text, sizeof text, "%d", (int)uValue);
    else snprintf(text, sizeof text, "%u", uValue);
    return SetDlgItemTextW(hDlg, nIDDlgItem, kw::Utf8ToUtf16(text).c_str());
}

// Accepts optional spaces or tabs, a sign only when bSigned, at least one digit, then optional
// spaces or tabs, and nothing else. Any other input returns 0 with *lpTranslated FALSE. Text is
// read up to 63 characters.
UINT GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned)
{
    if (lpTranslated) *lpTranslated = FALSE;
    WCHAR text[64];
    if (!GetDlgItem(hDlg, nIDDlgItem)) return 0;
    GetDlgItemTextW(hDlg, nIDDlgItem, text, 64);
    std::string a = kw::Utf16ToUtf8(kw::View(text));
    size_t i = 0;
    while (i < a.size() && (a[i] == ' ' || a[i] == '\t')) ++i;
    bool negative = false;
    if (bSigned && i < a.size() && (a[i] == '-' || a[i] == '+')) negative = a[i++] == '-';
    size_t digitsStart = i;
    unsigned long long v = 0;
    while (i < a.size() && a[i] >= '0' && a[i] <= '9') {
        v = v * 10 + (unsigned)(a[i++] - '0');
        // Stops as soon as the value exceeds 32 bits, so long digit strings cannot overflow v.
        if (v > 0xFFFFFFFFull) return 0;
    }
    while (i < a.size() && (a[i] == ' ' || a[i] == '\t')) ++i;
    if (i == digitsStart || i != a.size()) return 0;
    // A signed value may reach 2147483647, or 2147483648 when negative.
    if (bSigned && v > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return 0;
    if (lpTranslated) *lpTranslated = TRUE;
    // The value is negated in 64 bits and then truncated. For example, "  -12 " gives 0xFFFFFFF4.
    return negative ? (UINT)(-(long long)v) : (UINT)v;
}

BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck)
{
    HWND h = GetDlgItem(hDlg, nIDButton);
    if (!h) return FALSE;
    SendMessageW(h, BM_SETCHECK, uCheck, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND hDlg, int nIDButton)
{
    HWND h = GetDlgItem(hDlg, nIDButton);
    return h ? (UINT)SendMessageW(h, BM_GETCHECK, 0, 0) : 0;
}

BOOL CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton)
{
    if (!Get(hDlg)) return FALSE;
    // Ids in the inclusive range that have no control are skipped. If first is greater than last,
    // nothing changes. The controls are not checked to be radio buttons.
    for (int id = nIDFirstButton; id <= nIDLastButton; ++id)
        if (HWND h = GetDlgItem(hDlg, id)) SendMessageW(h, BM_SETCHECK, id == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}

// The search starts just after hCtl, or at the first child when hCtl is null or not found, and
// wraps around. For example, with children A, B, C and hCtl C, it checks A, B, then C.
HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious)
{
    std::vector<HWND> items = kw::user::List(hDlg);
    // Reversing the list makes the same forward scan search backwards.
    if (bPrevious) std::reverse(items.begin(), items.end());
    auto start = std::find(items.begin(), items.end(), hCtl);
    size_t from = start == items.end() ? 0 : (size_t)(start - items.begin()) + 1;
    for (size_t k = 0; k < items.size(); ++k) {
        HWND h = items[(from + k) % items.size()];
        if (TabStop(h)) return h;
    }
    // With no tab stop, or no children, hCtl comes back unchanged.
    return hCtl;
}

HWND GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious)
{
    std::vector<HWND> items = kw::user::List(hDlg);
    auto self = std::find(items.begin(), items.end(), hCtl);
    // A control that is not a child of the dialog returns nullptr.
    if (self == items.end()) return nullptr;
    // The group runs from the nearest WS_GROUP control at or before hCtl, or from the first child,
    // up to but not including the next WS_GROUP control after it.
    auto first = self;
    while (first != items.begin()) {
        WindowPtr w = Get(*first);
        if (w && (w->style & WS_GROUP)) break;
        --first;
    }
    auto last = self + 1;
    while (last != items.end()) {
        WindowPtr w = Get(*last);
        if (w && (w->style & WS_GROUP)) break;
        ++last;
    }
    std::vector<HWND> group(first, last);
    if (bPrevious) std::reverse(group.begin(), group.end());
    auto at = std::find(group.begin(), group.end(), hCtl);
    // k runs up to the group size, so hCtl itself is checked last and is returned only if it is
    // the one visible, enabled control.
    for (size_t k = 1; k <= group.size(); ++k) {
        HWND h = group[((size_t)(at - group.begin()) + k) % group.size()];
        WindowPtr w = Get(h);
        if (w && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED)) return h;
    }
    return hCtl;
}

// Never handles keyboard input, so callers always dispatch their messages themselves.
BOOL IsDialogMessageW(HWND, LPMSG) { return FALSE; }

// ---- scripts for the modal loop ---------------------------------------------------------------

void PlatTest_PushDialogScript(PLATTEST_DIALOG_SCRIPT pfnScript, void* pContext)
{
    // A null script is ignored.
    if (!pfnScript) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_scripts.push_back(Script{pfnScript, pContext});
}

// The button id travels in the context pointer, and PressButtonScript reads it back.
void PlatTest_PushDialogAnswer(INT_PTR id) { PlatTest_PushDialogScript(PressButtonScript, (void*)id); }

void PlatTest_ClearDialogs()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_scripts.clear();
    // Clears both the pending scripts and the log of finished dialogs.
    g_log.clear();
}

int PlatTest_DialogCount()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return (int)g_log.size();
}

BOOL PlatTest_GetDialog(int index, UINT* puTemplate, LPWSTR caption, size_t cchCaption, INT_PTR* pResult)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (index < 0 || (size_t)index >= g_log.size()) return FALSE;
    const DialogRecord& r = g_log[(size_t)index];
    if (puTemplate) *puTemplate = r.templateId;
    // The capacity is clamped into the int range that CopyText takes.
    kw::user::CopyText(r.caption, caption, (int)std::min<size_t>(cchCaption, 0x7fffffff));
    if (pResult) *pResult = r.result;
    return TRUE;
}

}  // extern "C"
