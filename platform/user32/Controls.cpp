// The standard controls: buttons (push, check, radio, group), edits,
// statics and pictures, combo boxes and list boxes. Each sends its parent
// the notifications Windows sends: setting an edit's text sends EN_UPDATE
// and EN_CHANGE at once (so a handler that writes the text back is called
// again from inside itself); BM_SETCHECK and CB_SETCURSEL send nothing.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "crt_wide.h"
#include "machine/Machine.h"
#include "user32/Window.h"
#include "winbase.h"

namespace {

using kw::user::Get;
using kw::user::NotifyCommand;
using kw::user::Window;
using kw::user::WindowPtr;

// ---- buttons ------------------------------------------------------------------------------

DWORD ButtonType(const kw::user::Window& w) { return w.style & BS_TYPEMASK; }

// The button types that keep a check state. For other types, BM_GETCHECK answers unchecked and
// BM_SETCHECK is ignored.
bool IsCheckType(DWORD t)
{
    return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON ||
           t == BS_3STATE || t == BS_AUTO3STATE;
}

// The controls of hWnd's group: from the closest control with WS_GROUP at
// or before it up to the next one with WS_GROUP.
std::vector<HWND> GroupOf(const kw::user::Window& w)
{
    // Siblings are walked in the order List gives. The backward walk stops at the nearest WS_GROUP
    // control at or before this one, or at the first sibling. The forward walk stops before the
    // next WS_GROUP control. With siblings A(group) B C D(group), C's group is A, B, C. A window
    // missing from its parent's list is a group of one.
    std::vector<HWND> siblings = kw::user::List(w.parent);
    auto self = std::find(siblings.begin(), siblings.end(), w.handle);
    if (self == siblings.end()) return {w.handle};
    auto first = self;
    while (first != siblings.begin()) {
        WindowPtr s = Get(*first);
        if (s && (s->style & WS_GROUP)) break;
        --first;
    }
    auto last = self + 1;
    while (last != siblings.end()) {
        WindowPtr s = Get(*last);
        if (s && (s->style & WS_GROUP)) break;
        ++last;
    }
    return std::vector<HWND>(first, last);
}

// Updates the check state before BN_CLICKED, so the parent's handler sees the new state. An auto
// checkbox toggles. An auto three-state button cycles 0, 1, 2, 0. An auto radio button unchecks
// the other auto radio buttons of its group and checks itself. Any other type only notifies.
void ButtonClicked(HWND hWnd)
{
    WindowPtr w = Get(hWnd);
    if (!w) return;
    switch (ButtonType(*w)) {
    case BS_AUTOCHECKBOX: w->check = w->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED; break;
    case BS_AUTO3STATE: w->check = (w->check + 1) % 3; break;
    case BS_AUTORADIOBUTTON:
        for (HWND h : GroupOf(*w)) {
            WindowPtr s = Get(h);
            if (s && s->handle != hWnd && kw::user::IsButton(*s) && ButtonType(*s) == BS_AUTORADIOBUTTON)
                s->check = BST_UNCHECKED;
        }
        w->check = BST_CHECKED;
        break;
    default: break;
    }
    NotifyCommand(hWnd, BN_CLICKED);
}

// ---- edits --------------------------------------------------------------------------------

const int kMaxChangeDepth = 64;
// Height of a closed drop-down combo box with the dialog font.
const LONG kClosedComboHeight = 21;

// Sends EN_UPDATE and then EN_CHANGE, counting how deeply they nest for this edit. The window is
// looked up again before the count is lowered, because a handler may have destroyed it.
void SendEditChange(HWND hWnd)
{
    WindowPtr w = Get(hWnd);
    if (!w) return;
    if (w->changeDepth >= kMaxChangeDepth) {
        // A handler that keeps rewriting the text it is told about would
        // recurse without end; stop telling it.
        fprintf(stderr, "[edit %d] EN_CHANGE handlers nested %d deep: not sent again\n", w->id, kMaxChangeDepth);
        return;
    }
    ++w->changeDepth;
    NotifyCommand(hWnd, EN_UPDATE);
    NotifyCommand(hWnd, EN_CHANGE);
    if (WindowPtr again = Get(hWnd)) --again->changeDepth;
}

// Replaces the selection with text, as typing and EM_REPLACESEL do; false
// when the limit leaves no room (EN_MAXTEXT is sent).
bool ReplaceSelection(HWND hWnd, std::u16string text, bool typed)
{
    WindowPtr w = Get(hWnd);
    if (!w) return false;
    // The selection is put in order and clamped to the text, so a stale or reversed selection
    // still replaces a valid range.
    size_t a = std::min(w->selStart, w->selEnd), b = std::max(w->selStart, w->selEnd);
    a = std::min(a, w->text.size());
    b = std::min(b, w->text.size());
    // Case folding happens before the limit check, so the folded text is what gets measured.
    if (w->style & ES_UPPERCASE)
        for (auto& c : text) c = kw::FoldUpper(c);
    if (w->style & ES_LOWERCASE)
        for (auto& c : text) c = kw::FoldLower(c);
    // The room is the limit minus the text kept outside the selection. For limit 10, text 8 and a
    // 2-character selection: 6 kept, so room is 4. If the kept text already reaches the limit, the
    // room is 0.
    size_t room = w->limit > w->text.size() - (b - a) ? w->limit - (w->text.size() - (b - a)) : 0;
    if (text.size() > room) {
        // Typed input that does not fit is refused whole. EM_REPLACESEL text is cut to the room,
        // unless there is no room at all.
        if (typed || room == 0) {
            NotifyCommand(hWnd, EN_MAXTEXT);
            return false;
        }
        text.resize(room);
    }
    w->text.replace(a, b - a, text);
    // The caret ends after the inserted text, and the edit is marked modified before its parent is
    // told.
    w->selStart = w->selEnd = a + text.size();
    w->modified = true;
    SendEditChange(hWnd);
    return true;
}

void TypeChar(HWND hWnd, char16_t c)
{
    WindowPtr w = Get(hWnd);
    // A missing or read-only edit beeps and takes nothing.
    if (!w || (w->style & ES_READONLY)) {
        MessageBeep(0);
        return;
    }
    if (c == VK_BACK) {
        // Backspace with no selection first extends the selection one character left (clamped to
        // the text), then deletes it. At position 0 it does nothing.
        if (w->selStart == w->selEnd) {
            if (w->selStart == 0) return;
            w->selStart = std::min(w->selStart, w->text.size()) - 1;
        }
        ReplaceSelection(hWnd, u"", true);
        return;
    }
    // Return is inserted as "\r\n" only in a multiline edit with ES_WANTRETURN; otherwise it is
    // dropped.
    if (c == u'\r' || c == u'\n') {
        if ((w->style & ES_MULTILINE) && (w->style & ES_WANTRETURN)) ReplaceSelection(hWnd, u"\r\n", true);
        return;
    }
    // Other control characters except tab are dropped silently, and ES_NUMBER lets only the ASCII
    // digits through.
    if (c < 0x20 && c != u'\t') return;
    if ((w->style & ES_NUMBER) && (c < u'0' || c > u'9')) {
        MessageBeep(0);
        return;
    }
    ReplaceSelection(hWnd, std::u16string(1, c), true);
}

// ---- lists --------------------------------------------------------------------------------

int FindItem(const kw::user::Window& w, int start, LPCWSTR text, bool exact)
{
    std::u16string_view want = kw::View(text);
    int n = (int)w.items.size();
    if (n == 0) return -1;
    // The search starts after start and wraps. For n 5 and start 3, the order is 4, 0, 1, 2, 3. A
    // start of -1, or any start below -1 or at n or beyond, begins at item 0.
    int from = (start < -1 || start >= n) ? 0 : start + 1;
    for (int k = 0; k < n; ++k) {
        int i = (from + k) % n;
        const std::u16string& t = w.items[(size_t)i].text;
        // A prefix search compares only the first want.size() characters, ignoring case. So an
        // empty string matches the first item searched.
        bool hit = exact ? kw::EqualNoCase(t, want) : (t.size() >= want.size() && kw::EqualNoCase(std::u16string_view(t).substr(0, want.size()), want));
        if (hit) return i;
    }
    return -1;
}

int InsertItem(kw::user::Window& w, int index, LPCWSTR text, bool sorted)
{
    kw::user::ListItem item{std::u16string(kw::View(text)), 0};
    int n = (int)w.items.size();
    // A sorted list ignores the index and inserts after every item that compares less or equal,
    // ignoring case, so equal items keep their insertion order.
    if (sorted) {
        index = 0;
        while (index < n && kw::CompareNoCase(w.items[(size_t)index].text, item.text) <= 0) ++index;
    } else if (index < 0 || index > n) {
        // Among unsorted inserts, only -1 appends; any other index out of range fails with -1.
        if (index != -1) return -1;
        index = n;
    }
    w.items.insert(w.items.begin() + index, item);
    // The selection moves down with an insert at or above it. No selection (-1) stays -1.
    if (w.cursel >= index) ++w.cursel;
    return index;
}

int DeleteItem(kw::user::Window& w, int index)
{
    if (index < 0 || (size_t)index >= w.items.size()) return -1;
    w.items.erase(w.items.begin() + index);
    // Deleting the selected item clears the selection, and one above it moves it up. The result is
    // the number of items left.
    if (w.cursel == index) w.cursel = -1;
    else if (w.cursel > index) --w.cursel;
    return (int)w.items.size();
}

int CopyItemText(const kw::user::Window& w, int index, LPWSTR buf)
{
    if (index < 0 || (size_t)index >= w.items.size() || !buf) return -1;
    const std::u16string& t = w.items[(size_t)index].text;
    // buf must hold the text and its terminator, since no size is passed. The result is the length
    // without the terminator.
    memcpy(buf, t.c_str(), (t.size() + 1) * sizeof(char16_t));
    return (int)t.size();
}

// Messages that combo and list boxes answer the same way (their codes
// differ); -2 when the message is not one of them.
LRESULT ListMessage(kw::user::Window& w, bool combo, UINT msg, WPARAM wParam, LPARAM lParam)
{
    const int err = -1;
    // Sorting applies only to add messages; insert always uses the given index.
    bool sorted = combo ? (w.style & CBS_SORT) != 0 : (w.style & LBS_SORT) != 0;
    UINT add = combo ? CB_ADDSTRING : LB_ADDSTRING, insert = combo ? CB_INSERTSTRING : LB_INSERTSTRING,
         del = combo ? CB_DELETESTRING : LB_DELETESTRING, reset = combo ? CB_RESETCONTENT : LB_RESETCONTENT,
         count = combo ? CB_GETCOUNT : LB_GETCOUNT, getcur = combo ? CB_GETCURSEL : LB_GETCURSEL,
         setcur = combo ? CB_SETCURSEL : LB_SETCURSEL, gettext = combo ? CB_GETLBTEXT : LB_GETTEXT,
         gettextlen = combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, find = combo ? CB_FINDSTRING : LB_FINDSTRING,
         findexact = combo ? CB_FINDSTRINGEXACT : LB_FINDSTRINGEXACT, select = combo ? CB_SELECTSTRING : LB_SELECTSTRING,
         getdata = combo ? CB_GETITEMDATA : LB_GETITEMDATA, setdata = combo ? CB_SETITEMDATA : LB_SETITEMDATA;
    if (msg == add) return lParam ? InsertItem(w, -1, (LPCWSTR)lParam, sorted) : err;
    if (msg == insert) return lParam ? InsertItem(w, (int)wParam, (LPCWSTR)lParam, false) : err;
    if (msg == del) return DeleteItem(w, (int)wParam);
    if (msg == reset) {
        w.items.clear();
        w.cursel = -1;
        // Editable combo boxes also lose their edit text. A drop-down list has none of its own.
        if (combo && (w.style & 3) != CBS_DROPDOWNLIST) w.text.clear();
        return combo ? CB_OKAY : LB_OKAY;
    }
    if (msg == count) return (LRESULT)w.items.size();
    if (msg == getcur) return w.cursel;
    if (msg == setcur) {
        int i = (int)wParam;
        // An index out of range, -1 included, clears the selection and returns the error code.
        if (i < 0 || (size_t)i >= w.items.size()) {
            w.cursel = -1;
            return err;
        }
        w.cursel = i;
        // A combo box's text follows its selection.
        if (combo) w.text = w.items[(size_t)i].text;
        return i;
    }
    if (msg == gettext) return CopyItemText(w, (int)wParam, (LPWSTR)lParam);
    if (msg == gettextlen) return (int)wParam >= 0 && (size_t)wParam < w.items.size() ? (LRESULT)w.items[wParam].text.size() : err;
    if (msg == find) return FindItem(w, (int)wParam, (LPCWSTR)lParam, false);
    if (msg == findexact) return FindItem(w, (int)wParam, (LPCWSTR)lParam, true);
    if (msg == select) {
        // Selection by string uses the prefix search, starting after wParam.
        int i = FindItem(w, (int)wParam, (LPCWSTR)lParam, false);
        if (i >= 0) {
            w.cursel = i;
            if (combo) w.text = w.items[(size_t)i].text;
        }
        return i;
    }
    if (msg == getdata) return (int)wParam >= 0 && (size_t)wParam < w.items.size() ? w.items[wParam].data : err;
    if (msg == setdata) {
        if ((int)wParam < 0 || (size_t)wParam >= w.items.size()) return err;
        w.items[wParam].data = lParam;
        return TRUE;
    }
    // -2 is not the result of any message handled above, which lets the callers fall through to
    // their own cases.
    return -2;
}

void ShowDropDown(HWND hWnd, bool open)
{
    WindowPtr w = Get(hWnd);
    // Nothing is sent when the list is already in the requested state.
    if (!w || w->dropped == open) return;
    if (open) NotifyCommand(hWnd, CBN_DROPDOWN);
    // CBN_DROPDOWN goes out before the list counts as open, and CBN_CLOSEUP after it counts as
    // closed. The window is looked up again in case the handler destroyed it.
    if (WindowPtr again = Get(hWnd)) again->dropped = open;
    if (!open) NotifyCommand(hWnd, CBN_CLOSEUP);
}

// The image of a picture or a button that the control loaded itself (from
// its template) is its own: freed when it is replaced or the control goes.
// The caller only gets back images it handed in.
void FreeOwnImage(Window& w)
{
    if (w.ownImage) DeleteObject(w.ownImage);
    // A caller's image that is currently shown stays set; only the control's own image is freed
    // and cleared.
    if (w.image == w.ownImage) w.image = nullptr;
    w.ownImage = nullptr;
}

HANDLE ReplaceImage(Window& w, HANDLE image, UINT type)
{
    HANDLE old = w.image;
    // The previous image is handed back to the caller unless it was the control's own, which is
    // freed here, and nullptr is returned for it.
    if (old && old == w.ownImage) {
        FreeOwnImage(w);
        old = nullptr;
    }
    w.image = image;
    w.imageType = type;
    return old;
}

}  // namespace

namespace kw::user {

LRESULT CALLBACK ButtonProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WindowPtr w = Get(hWnd);
    if (!w) return 0;
    DWORD type = ButtonType(*w);
    switch (msg) {
    case BM_GETCHECK: return IsCheckType(type) ? w->check : BST_UNCHECKED;
    case BM_SETCHECK:
        // Only the low two bits are kept, giving values 0 to 3.
        if (IsCheckType(type)) w->check = (int)wParam & 3;
        return 0;
    // Combines the check state (check types only) with the pushed and focus flags.
    case BM_GETSTATE: return (IsCheckType(type) ? w->check : 0) | (w->pushed ? BST_PUSHED : 0) | (GetFocus() == hWnd ? BST_FOCUS : 0);
    case BM_SETSTATE: w->pushed = wParam != 0; return 0;
    // Replaces the button-type bits in the low word and keeps the window-style bits in the high
    // word.
    case BM_SETSTYLE: w->style = (w->style & ~0xFFFFu) | (LOWORD(wParam)); return 0;
    case BM_GETIMAGE: return (LRESULT)w->image;
    case BM_SETIMAGE: return (LRESULT)ReplaceImage(*w, (HANDLE)lParam, (UINT)wParam);
    case WM_NCDESTROY:
        FreeOwnImage(*w);
        return DefWindowProcW(hWnd, msg, wParam, lParam);
    case BM_CLICK:
        // A disabled button ignores BM_CLICK. Otherwise a press and a release are sent, which runs
        // the click below.
        if (w->style & WS_DISABLED) return 0;
        SendMessageW(hWnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        SendMessageW(hWnd, WM_LBUTTONUP, 0, 0);
        return 0;
    case WM_LBUTTONDOWN:
        if (type == BS_GROUPBOX) return 0;
        // Focus moves first, and its notifications may destroy the button, so the window is looked
        // up again before it is marked pushed.
        SetFocus(hWnd);
        if (WindowPtr again = Get(hWnd)) again->pushed = true;
        return 0;
    case WM_LBUTTONUP:
        // A release counts as a click only after a press on this button, so a stray WM_LBUTTONUP
        // does nothing.
        if (!w->pushed) return 0;
        w->pushed = false;
        ButtonClicked(hWnd);
        return 0;
    case WM_SETFOCUS:
        if (w->style & BS_NOTIFY) NotifyCommand(hWnd, BN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        if (w->style & BS_NOTIFY) NotifyCommand(hWnd, BN_KILLFOCUS);
        return 0;
    case WM_GETDLGCODE:
        return type == BS_DEFPUSHBUTTON ? 0x0010 : type == BS_PUSHBUTTON ? 0x0020 : 0;
    default: return DefWindowProcW(hWnd, msg, wParam, lParam);
    }
}

LRESULT CALLBACK EditProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WindowPtr w = Get(hWnd);
    if (!w) return 0;
    switch (msg) {
    case WM_SETTEXT:
        // Setting the text bypasses the limit and the case styles, puts the caret at 0, clears the
        // modified flag, and still sends EN_UPDATE and EN_CHANGE.
        w->text = kw::View((LPCWSTR)lParam);
        w->selStart = w->selEnd = 0;
        w->modified = false;
        SendEditChange(hWnd);
        return TRUE;
    case WM_CHAR: TypeChar(hWnd, (char16_t)wParam); return 0;
    case EM_GETSEL:
        if (wParam) *(DWORD*)wParam = (DWORD)w->selStart;
        if (lParam) *(DWORD*)lParam = (DWORD)w->selEnd;
        // The packed result keeps only 16 bits of each end; the out-pointers get the full values.
        return MAKELRESULT((WORD)w->selStart, (WORD)w->selEnd);
    case EM_SETSEL: {
        long a = (long)(int)wParam, b = (long)(int)lParam;
        long n = (long)w->text.size();
        // A negative start removes the selection and leaves the caret at its end.
        if (a < 0) {
            w->selStart = w->selEnd = (size_t)(w->selEnd);
            return 0;
        }
        // An end that is negative or past the text goes to the end, so (0, -1) selects everything.
        if (b < 0 || b > n) b = n;
        if (a > n) a = n;
        w->selStart = (size_t)std::min(a, b);
        w->selEnd = (size_t)std::max(a, b);
        return 0;
    }
    case EM_REPLACESEL: ReplaceSelection(hWnd, std::u16string(kw::View((LPCWSTR)lParam)), false); return 0;
    // Zero restores the largest limit instead of allowing no text.
    case EM_LIMITTEXT: w->limit = wParam ? (size_t)wParam : 0x7FFFFFFE; return 0;
    case EM_GETLIMITTEXT: return (LRESULT)w->limit;
    case EM_SETREADONLY:
        if (wParam) w->style |= ES_READONLY;
        else w->style &= ~ES_READONLY;
        return TRUE;
    case EM_GETMODIFY: return w->modified ? TRUE : FALSE;
    case EM_SCROLLCARET: return TRUE;  // the caret is always in view: nothing is drawn
    case EM_SETMODIFY: w->modified = wParam != 0; return 0;
    case EM_GETLINECOUNT: {
        LRESULT lines = 1;
        // One line plus one per '\n', so empty text has one line.
        for (char16_t c : w->text) lines += c == u'\n';
        return lines;
    }
    case WM_LBUTTONDOWN: SetFocus(hWnd); return 0;
    case WM_SETFOCUS: NotifyCommand(hWnd, EN_SETFOCUS); return 0;
    case WM_KILLFOCUS: NotifyCommand(hWnd, EN_KILLFOCUS); return 0;
    case WM_GETDLGCODE: return 0x0001 | 0x0002 | 0x0080;  // arrows, tab stop, has-sel
    default: return DefWindowProcW(hWnd, msg, wParam, lParam);
    }
}

LRESULT CALLBACK StaticProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WindowPtr w = Get(hWnd);
    if (!w) return 0;
    DWORD type = w->style & SS_TYPEMASK;
    switch (msg) {
    case WM_CREATE: {
        const CREATESTRUCTW* cs = (const CREATESTRUCTW*)lParam;
        // Bitmap and icon statics load their image from the window name: a resource id, or a
        // string. "#123" is turned into the integer resource 123.
        if ((type == SS_BITMAP || type == SS_ICON) && cs && cs->lpszName && (IS_INTRESOURCE(cs->lpszName) || cs->lpszName[0])) {
            LPCWSTR name = cs->lpszName;
            std::u16string n;
            if (!IS_INTRESOURCE(name) && name[0] == u'#') name = MAKEINTRESOURCEW(_wtoi(name + 1));
            HANDLE image = LoadResourceImage(cs->hInstance, name, type == SS_BITMAP ? IMAGE_BITMAP : IMAGE_ICON);
            if (image) {
                // The image goes in through STM_SETIMAGE before it is marked as the control's own.
                // Otherwise ReplaceImage would treat it as the old own image and free it.
                SendMessageW(hWnd, STM_SETIMAGE, type == SS_BITMAP ? IMAGE_BITMAP : IMAGE_ICON, (LPARAM)image);
                w->ownImage = image;
            }
            // The name was only a resource reference, so it is not kept as text.
            w->text.clear();
        }
        return 0;
    }
    case WM_NCDESTROY:
        FreeOwnImage(*w);
        return DefWindowProcW(hWnd, msg, wParam, lParam);
    case STM_SETIMAGE:
    case STM_SETICON: {
        // STM_SETICON passes the handle in wParam and always means an icon. STM_SETIMAGE passes
        // the type in wParam and the handle in lParam.
        HANDLE old = ReplaceImage(*w, (HANDLE)(msg == STM_SETICON ? wParam : lParam),
                                  msg == STM_SETICON ? IMAGE_ICON : (UINT)wParam);
        LONG cx, cy;
        // Unless SS_REALSIZECONTROL or SS_CENTERIMAGE is set, an image static is resized to its
        // image, keeping its top-left corner.
        if ((type == SS_BITMAP || type == SS_ICON) && !(w->style & (SS_REALSIZECONTROL | SS_CENTERIMAGE)) &&
            ImageSize(w->image, cx, cy))
            w->rect = RECT{w->rect.left, w->rect.top, w->rect.left + cx, w->rect.top + cy};
        return (LRESULT)old;
    }
    case STM_GETIMAGE: return (LRESULT)w->image;
    // Only an image set as an icon is returned here.
    case STM_GETICON: return w->imageType == IMAGE_ICON ? (LRESULT)w->image : 0;
    case WM_LBUTTONDOWN:
        if (w->style & SS_NOTIFY) NotifyCommand(hWnd, STN_CLICKED);
        return 0;
    default: return DefWindowProcW(hWnd, msg, wParam, lParam);
    }
}

LRESULT CALLBACK ComboBoxProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WindowPtr w = Get(hWnd);
    if (!w) return 0;
    // The shared list messages are answered first; -2 means the message is none of them.
    LRESULT r = ListMessage(*w, true, msg, wParam, lParam);
    if (r != -2) return r;
    bool list = (w->style & 3) == CBS_DROPDOWNLIST;
    switch (msg) {
    case WM_CREATE:
        // The height a drop-down combo box is given is that of its open
        // list; the window itself is as tall as its closed field.
        if ((w->style & 3) == CBS_DROPDOWN || list) w->rect.bottom = w->rect.top + kClosedComboHeight;
        return 0;
    case WM_SETTEXT:
        // A drop-down list accepts only text that exactly matches an item (ignoring case), and it
        // selects that item; any other text returns CB_ERR.
        if (list) {
            int i = FindItem(*w, -1, (LPCWSTR)lParam, true);
            if (i < 0) return CB_ERR;
            w->cursel = i;
        }
        w->text = kw::View((LPCWSTR)lParam);
        return TRUE;
    case WM_GETTEXT:
        // A drop-down list reports its selected item's text, or an empty string when nothing is
        // selected. Other styles report the edit text.
        return CopyText(list ? (w->cursel >= 0 ? w->items[(size_t)w->cursel].text : std::u16string()) : w->text, (LPWSTR)lParam,
                        (int)wParam);
    case WM_GETTEXTLENGTH:
        return list ? (w->cursel >= 0 ? (LRESULT)w->items[(size_t)w->cursel].text.size() : 0) : (LRESULT)w->text.size();
    case CB_SHOWDROPDOWN: ShowDropDown(hWnd, wParam != 0); return TRUE;
    case CB_GETDROPPEDSTATE: return w->dropped ? TRUE : FALSE;
    case CB_LIMITTEXT: w->limit = wParam ? (size_t)wParam : 0x7FFFFFFE; return TRUE;
    case WM_LBUTTONDOWN:
        SetFocus(hWnd);
        if (WindowPtr again = Get(hWnd)) {
            // A click toggles the list. Closing it this way sends CBN_SELENDCANCEL before
            // CBN_CLOSEUP.
            if (again->dropped) {
                NotifyCommand(hWnd, CBN_SELENDCANCEL);
                ShowDropDown(hWnd, false);
            } else {
                ShowDropDown(hWnd, true);
            }
        }
        return 0;
    case WM_SETFOCUS: NotifyCommand(hWnd, CBN_SETFOCUS); return 0;
    case WM_KILLFOCUS:
        // Losing focus closes an open list, with CBN_SELENDCANCEL, before CBN_KILLFOCUS is sent.
        if (w->dropped) {
            NotifyCommand(hWnd, CBN_SELENDCANCEL);
            ShowDropDown(hWnd, false);
        }
        NotifyCommand(hWnd, CBN_KILLFOCUS);
        return 0;
    default: return DefWindowProcW(hWnd, msg, wParam, lParam);
    }
}

LRESULT CALLBACK ListBoxProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WindowPtr w = Get(hWnd);
    if (!w) return 0;
    LRESULT r = ListMessage(*w, false, msg, wParam, lParam);
    if (r != -2) return r;
    switch (msg) {
    case WM_LBUTTONDOWN: SetFocus(hWnd); return 0;
    case WM_SETFOCUS:
        // List boxes send their focus notifications only with LBS_NOTIFY.
        if (w->style & LBS_NOTIFY) NotifyCommand(hWnd, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        if (w->style & LBS_NOTIFY) NotifyCommand(hWnd, LBN_KILLFOCUS);
        return 0;
    default: return DefWindowProcW(hWnd, msg, wParam, lParam);
    }
}

}  // namespace kw::user
