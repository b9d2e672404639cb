// Windows as objects: classes, creation and destruction, window longs and
// properties, text, enabling and showing, geometry, focus and activation,
// and the top-level windows that other processes of the machine can find.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "machine/Machine.h"
#include "platform_test.h"
#include "gdi32/Objects.h"
#include "user32/Window.h"
#include "winbase.h"

namespace {

// One registered class. A null instance marks the built-in classes, which FindClass falls back to
// for any instance.
struct WindowClass {
    std::u16string name;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    int extraBytes = 0;
    HICON icon = nullptr;
    HBRUSH background = nullptr;
    UINT style = 0;
    ATOM atom = 0;
};

// Recursive, because helpers such as Get lock it again while a caller such as CreateWindowExW or
// FindWindowW already holds it.
std::recursive_mutex g_mutex;
std::map<HWND, kw::user::WindowPtr>& Windows()
{
    // These tables are heap-allocated and never destroyed, so they stay usable in exit-time
    // handlers such as UnpublishAll.
    static auto* m = new std::map<HWND, kw::user::WindowPtr>();
    return *m;
}
std::vector<HWND>& TopLevel()
{
    static auto* v = new std::vector<HWND>();
    return *v;
}
std::vector<WindowClass>& Classes()
{
    static auto* v = new std::vector<WindowClass>();
    return *v;
}
// Local windows and foreign windows take handles from this one counter, stepping by 4, so the two
// kinds never collide.
uintptr_t g_nextHandle = 0x10010;
ATOM g_nextAtom = 0xC000;

// Focus, active and capture windows are plain handles. GetFocus and GetActiveWindow drop theirs
// once that window is gone.
HWND g_focus = nullptr;
HWND g_active = nullptr;
HWND g_capture = nullptr;
POINT g_cursor = {0, 0};

const LONG kScreenWidth = 1920;
const LONG kScreenHeight = 1080;

// A window of another process found by FindWindowW.
struct ForeignWindow {
    pid_t pid;
    // The published file name in UTF-16. FindWindowW matches it to give one window the same handle
    // on every lookup.
    std::u16string key;
    std::u16string title;
};
std::map<HWND, ForeignWindow>& Foreign()
{
    static auto* m = new std::map<HWND, ForeignWindow>();
    return *m;
}

WindowClass* FindClass(std::u16string_view name, HINSTANCE instance)
{
    // A class registered for this exact instance wins. Otherwise the last matching name under any
    // other instance is returned. Example: looking up "Button" for a module that registered none
    // finds the built-in.
    WindowClass* global = nullptr;
    for (auto& c : Classes()) {
        if (!kw::EqualNoCase(c.name, name)) continue;
        if (c.instance == instance) return &c;
        global = &c;
    }
    return global;
}

// ---- top-level windows seen by the whole machine -------------------------------------

std::string PublishFolder() { return kw::MachineFolder() + "/windows"; }

std::string PublishFile(HWND h)
{
    // Named "pid.handle", so each process's windows are distinct files and the reader finds the
    // owner in the part before the dot.
    return PublishFolder() + "/" + std::to_string(getpid()) + "." + std::to_string((uintptr_t)h);
}

void Publish(const kw::user::Window& w)
{
    // Only top-level windows are visible to other processes.
    if (w.style & WS_CHILD) return;
    kw::MakeDirs(PublishFolder());
    // Class and title are percent-encoded, so the tab that separates them cannot appear inside
    // either. The atomic write keeps readers from seeing a partial file.
    kw::AtomicWriteFile(PublishFile(w.handle), kw::PercentEncode(w.className) + "\t" + kw::PercentEncode(w.text));
}

// Unlinking a file that does not exist just fails, so this also covers windows that were never
// published.
void Unpublish(HWND h) { unlink(PublishFile(h).c_str()); }

void UnpublishAll()
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    // EnsureSystemClasses registers this with atexit, so a normal exit removes this process's
    // entries.
    for (HWND h : TopLevel()) Unpublish(h);
}

struct Published {
    pid_t pid;
    std::string file;
    std::u16string className;
    std::u16string title;
};

std::vector<Published> ListPublished()
{
    std::vector<Published> out;
    std::string folder = PublishFolder();
    std::string list;
    // The folder's entries, read through the kernel's find.
    WIN32_FIND_DATAW fd;
    std::u16string pattern = kw::FromHostPath(folder) + u"\\*";
    // The folder is listed through FindFirstFileW, with the host path converted to a Windows path.
    HANDLE h = FindFirstFileW(pattern.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
        std::string name = kw::Utf16ToUtf8(kw::View(fd.cFileName));
        // Entries of a process that was killed (and the copies it was
        // writing aside) are removed.
        if (kw::NameOfEndedProcess(name)) {
            unlink((folder + "/" + name).c_str());
            continue;
        }
        size_t dot = name.find('.');
        // Names without a dot, or starting with one, are not entries.
        if (dot == std::string::npos || dot == 0) continue;
        pid_t pid = (pid_t)atol(name.substr(0, dot).c_str());
        // Own windows are skipped because the local tables already hold them. Entries of processes
        // that no longer exist are skipped too, as tested by kill with signal 0.
        if (pid <= 0 || pid == getpid() || kill(pid, 0) != 0) continue;
        std::string bytes;
        if (!kw::ReadFileBytes(folder + "/" + name, bytes)) continue;
        size_t tab = bytes.find('\t');
        // A file without a tab separator is not a valid entry.
        if (tab == std::string::npos) continue;
        out.push_back({pid, name, kw::PercentDecode(bytes.substr(0, tab)), kw::PercentDecode(bytes.substr(tab + 1))});
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return out;
}

// A null title matches any window; otherwise the comparison ignores case.
bool TitleMatches(const std::u16string& have, LPCWSTR want) { return !want || kw::EqualNoCase(have, kw::View(want)); }

bool ClassMatches(const std::u16string& have, LPCWSTR want)
{
    if (!want) return true;
    // Of the integer class forms, only 0x8002 is accepted, and it matches only the class "#32770".
    if (IS_INTRESOURCE(want)) return (ULONG_PTR)want == 0x8002 && have == u"#32770";
    return kw::EqualNoCase(have, kw::View(want));
}

// ---- geometry ---------------------------------------------------------------------------

RECT FrameOf(DWORD style, DWORD exStyle)
{
    RECT f{0, 0, 0, 0};
    LONG b = 0;
    // A top-level window with caption, dialog frame or thick frame gets a border of 3. Otherwise
    // WS_BORDER gives 1, and WS_EX_CLIENTEDGE adds 2. Top grows by 22 only when both caption bits
    // are set: a captioned top-level window with client edge gets {5,27,5,5}.
    if (!(style & WS_CHILD) && (style & (WS_CAPTION | WS_DLGFRAME | WS_THICKFRAME))) b = 3;
    else if (style & WS_BORDER) b = 1;
    if (exStyle & WS_EX_CLIENTEDGE) b += 2;
    f.left = f.top = f.right = f.bottom = b;
    if ((style & WS_CAPTION) == WS_CAPTION) f.top += 22;
    return f;
}

// Origin of a window's client area on the screen.
POINT ClientOrigin(HWND h)
{
    POINT p{0, 0};
    // Adds each window's rect origin plus frame offset while walking up, stopping at the first
    // top-level window, whose rect is already in screen coordinates. Example: a frameless child at
    // (10,20) in a window at (100,100) with frame {3,25} has its client origin at (113,145).
    for (kw::user::WindowPtr w = kw::user::Get(h); w; w = (w->style & WS_CHILD) ? kw::user::Get(w->parent) : nullptr) {
        p.x += w->rect.left + w->frame.left;
        p.y += w->rect.top + w->frame.top;
        if (!(w->style & WS_CHILD)) break;
    }
    return p;
}

void SendFocusChange(HWND from, HWND to)
{
    if (from && kw::user::Get(from)) SendMessageW(from, WM_KILLFOCUS, (WPARAM)to, 0);
    // WM_SETFOCUS is sent only if the WM_KILLFOCUS handler left focus on the new window and that
    // window still exists.
    if (to && g_focus == to && kw::user::Get(to)) SendMessageW(to, WM_SETFOCUS, (WPARAM)from, 0);
}

bool Contains(HWND ancestor, HWND h)
{
    // Also true when h is the ancestor itself. The walk stops at the first top-level window, so an
    // owner does not contain its owned windows.
    for (kw::user::WindowPtr w = kw::user::Get(h); w; w = kw::user::Get(w->parent)) {
        if (w->handle == ancestor) return true;
        if (!(w->style & WS_CHILD)) break;
    }
    return false;
}

}  // namespace

namespace kw::user {

WindowPtr Get(HWND hWnd)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    auto it = Windows().find(hWnd);
    // A destroyed window that someone still holds through a WindowPtr is flagged, so every lookup
    // reports it as invalid.
    if (it == Windows().end() || it->second->destroyed) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return it->second;
}

std::vector<HWND> List(HWND hParent)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    // Returns a copy, so callers may iterate while windows are created or destroyed.
    if (!hParent) return TopLevel();
    WindowPtr w = Get(hParent);
    return w ? w->children : std::vector<HWND>();
}

bool IsClass(const Window& w, const char16_t* name) { return kw::EqualNoCase(w.className, name); }

void NotifyCommand(HWND hControl, UINT code)
{
    WindowPtr w = Get(hControl);
    // Only child windows notify. The control id goes in the low word and the code in the high
    // word.
    if (!w || !(w->style & WS_CHILD) || !w->parent) return;
    SendMessageW(w->parent, WM_COMMAND, MAKEWPARAM((WORD)w->id, (WORD)code), (LPARAM)hControl);
}

LRESULT NotifyParent(HWND hControl, NMHDR& hdr)
{
    WindowPtr w = Get(hControl);
    // The sender fields of hdr are filled here, overwriting whatever the caller put there.
    if (!w || !w->parent) return 0;
    hdr.hwndFrom = hControl;
    hdr.idFrom = (UINT_PTR)w->id;
    return SendMessageW(w->parent, WM_NOTIFY, (WPARAM)w->id, (LPARAM)&hdr);
}

int CopyText(const std::u16string& s, LPWSTR buf, int cch)
{
    if (!buf || cch <= 0) return 0;
    // Truncates to cch - 1 characters and always terminates: "Edit" with cch 3 gives "Ed" and
    // returns 2. A null buffer or cch of 0 or less gives 0.
    size_t n = std::min(s.size(), (size_t)cch - 1);
    memcpy(buf, s.data(), n * sizeof(char16_t));
    buf[n] = 0;
    return (int)n;
}

void EnsureSystemClasses()
{
    static std::once_flag once;
    // Runs once per process. The built-ins get a null instance, so any module finds them, and
    // "#32770" reserves DLGWINDOWEXTRA bytes per window.
    std::call_once(once, [] {
        struct {
            const char16_t* name;
            WNDPROC proc;
            int extra;
        } const builtins[] = {
            {u"Button", ButtonProc, 0},      {u"Edit", EditProc, 0},         {u"Static", StaticProc, 0},
            {u"ComboBox", ComboBoxProc, 0},  {u"ListBox", ListBoxProc, 0},   {UPDOWN_CLASSW, UpDownProc, 0},
            {u"#32770", DefDlgProcW, DLGWINDOWEXTRA},
        };
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        for (const auto& b : builtins) {
            WindowClass c;
            c.name = b.name;
            c.proc = b.proc;
            c.extraBytes = b.extra;
            c.atom = g_nextAtom++;
            Classes().push_back(c);
        }
        atexit(UnpublishAll);
    });
}

}  // namespace kw::user

using kw::user::Get;
using kw::user::WindowPtr;

extern "C" {

// ---- classes ------------------------------------------------------------------------------

ATOM RegisterClassExW(const WNDCLASSEXW* wc)
{
    kw::user::EnsureSystemClasses();
    // Integer class names are rejected, so every registered class has a string name.
    if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) || !wc->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    // A name may be registered once per instance. The same name under another instance is allowed,
    // and FindClass prefers it for that instance.
    for (const auto& c : Classes())
        if (c.instance == wc->hInstance && kw::EqualNoCase(c.name, kw::View(wc->lpszClassName))) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
    WindowClass c;
    c.name = kw::View(wc->lpszClassName);
    c.proc = wc->lpfnWndProc;
    c.instance = wc->hInstance;
    // Negative extra sizes count as 0.
    c.extraBytes = wc->cbWndExtra > 0 ? wc->cbWndExtra : 0;
    c.icon = wc->hIcon;
    c.background = wc->hbrBackground;
    c.style = wc->style;
    c.atom = g_nextAtom++;
    Classes().push_back(c);
    return c.atom;
}

ATOM RegisterClassW(const WNDCLASSW* wc)
{
    if (!wc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WNDCLASSEXW ex = {};
    ex.cbSize = sizeof ex;
    ex.style = wc->style;
    ex.lpfnWndProc = wc->lpfnWndProc;
    ex.cbClsExtra = wc->cbClsExtra;
    ex.cbWndExtra = wc->cbWndExtra;
    ex.hInstance = wc->hInstance;
    ex.hIcon = wc->hIcon;
    ex.hCursor = wc->hCursor;
    ex.hbrBackground = wc->hbrBackground;
    ex.lpszMenuName = wc->lpszMenuName;
    ex.lpszClassName = wc->lpszClassName;
    return RegisterClassExW(&ex);
}

BOOL UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    auto& cs = Classes();
    for (auto it = cs.begin(); it != cs.end(); ++it) {
        // Only a class whose instance equals hInstance exactly is removed; there is no fallback as
        // in FindClass.
        if (it->instance != hInstance || !lpClassName || IS_INTRESOURCE(lpClassName) ||
            !kw::EqualNoCase(it->name, kw::View(lpClassName)))
            continue;
        cs.erase(it);
        return TRUE;
    }
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
}

BOOL GetClassInfoExW(HINSTANCE hInstance, LPCWSTR lpszClass, LPWNDCLASSEXW lpwcx)
{
    kw::user::EnsureSystemClasses();
    if (!lpszClass || !lpwcx) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    // Any integer class name is looked up as "#32770".
    std::u16string name = IS_INTRESOURCE(lpszClass) ? u"#32770" : std::u16string(kw::View(lpszClass));
    WindowClass* c = FindClass(name, hInstance);
    if (!c) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    lpwcx->style = c->style;
    lpwcx->lpfnWndProc = c->proc;
    // Class extra bytes are not kept, so cbClsExtra always reads 0. lpszClassName echoes the
    // caller's own pointer.
    lpwcx->cbClsExtra = 0;
    lpwcx->cbWndExtra = c->extraBytes;
    lpwcx->hInstance = c->instance;
    lpwcx->hIcon = c->icon;
    lpwcx->hCursor = nullptr;
    lpwcx->hbrBackground = c->background;
    lpwcx->lpszMenuName = nullptr;
    lpwcx->lpszClassName = lpszClass;
    lpwcx->hIconSm = nullptr;
    return TRUE;
}

// ---- creation and destruction ----------------------------------------------------------------

HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y,
                     int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam)
{
    kw::user::EnsureSystemClasses();
    if (!lpClassName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Any integer class name creates a window of class "#32770".
    std::u16string className = IS_INTRESOURCE(lpClassName) ? u"#32770" : std::u16string(kw::View(lpClassName));
    auto w = std::make_shared<kw::user::Window>();
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        WindowClass* c = FindClass(className, hInstance);
        if (!c) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        // A child needs a live parent. A top-level window's parent is its owner and is not
        // checked.
        if ((dwStyle & WS_CHILD) && !Get(hWndParent)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        w->handle = (HWND)g_nextHandle;
        g_nextHandle += 4;
        w->className = c->name;
        w->proc = c->proc;
        // Extra bytes are rounded up to whole pointer-sized slots: with 8-byte slots, 12 bytes
        // give 2 slots.
        w->extra.assign(((size_t)c->extraBytes + sizeof(LONG_PTR) - 1) / sizeof(LONG_PTR), 0);
        if (c->icon) w->icons[ICON_BIG] = c->icon;
    }
    w->instance = hInstance;
    w->parent = hWndParent;
    // For children, hMenu carries the control id; top-level windows get id 0.
    w->id = (dwStyle & WS_CHILD) ? (int)(INT_PTR)hMenu : 0;
    w->text = lpWindowName && !IS_INTRESOURCE(lpWindowName) ? std::u16string(kw::View(lpWindowName)) : std::u16string();
    // WS_VISIBLE is held back until the creation messages succeed, so handlers see a hidden
    // window.
    w->style = dwStyle & ~WS_VISIBLE;
    w->exStyle = dwExStyle;
    w->frame = FrameOf(dwStyle, dwExStyle);
    // 0x80000000 as X resets both X and Y to 0; as the width it resets both sizes to 0.
    if (X == (int)0x80000000) X = Y = 0;
    if (nWidth == (int)0x80000000) nWidth = nHeight = 0;
    w->rect = RECT{X, Y, X + nWidth, Y + nHeight};
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        // The window is registered before WM_NCCREATE, so its procedure can already pass the
        // handle to Get and the other calls.
        Windows()[w->handle] = w;
        if (dwStyle & WS_CHILD) {
            if (WindowPtr p = Get(hWndParent)) p->children.push_back(w->handle);
        } else {
            TopLevel().push_back(w->handle);
        }
    }
    HWND h = w->handle;
    CREATESTRUCTW cs = {};
    cs.lpCreateParams = lpParam;
    cs.hInstance = hInstance;
    cs.hMenu = hMenu;
    cs.hwndParent = hWndParent;
    cs.cx = nWidth;
    cs.cy = nHeight;
    cs.x = X;
    cs.y = Y;
    cs.style = (LONG)dwStyle;
    cs.lpszName = lpWindowName;
    cs.lpszClass = lpClassName;
    cs.dwExStyle = dwExStyle;
    // WM_NCCREATE returning 0 or WM_CREATE returning -1 aborts creation: the window is destroyed,
    // with WM_DESTROY sent, and null is returned.
    if (!SendMessageW(h, WM_NCCREATE, 0, (LPARAM)&cs) || SendMessageW(h, WM_CREATE, 0, (LPARAM)&cs) == -1) {
        DestroyWindow(h);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A creation handler may have destroyed the window itself.
    if (!Get(h)) return nullptr;
    if (!(dwStyle & WS_CHILD)) Publish(*w);
    if (dwStyle & WS_VISIBLE) {
        // A visible child just gets the style bit, with no WM_SHOWWINDOW. A top-level window is
        // shown through ShowWindow, which also makes it the active window.
        if (dwStyle & WS_CHILD) w->style |= WS_VISIBLE;
        else ShowWindow(h, SW_SHOW);
    }
    return h;
}

BOOL DestroyWindow(HWND hWnd)
{
    WindowPtr w = Get(hWnd);
    if (!w) return FALSE;
    // Focus is dropped when it lies anywhere inside the window being destroyed, before WM_DESTROY
    // is sent.
    if (Contains(hWnd, g_focus)) g_focus = nullptr;
    if (g_active == hWnd) g_active = nullptr;
    if (g_capture == hWnd) g_capture = nullptr;
    SendMessageW(hWnd, WM_DESTROY, 0, 0);
    // Iterates over a copy, because each child's destruction removes it from w->children. Children
    // go after the parent's WM_DESTROY and before its WM_NCDESTROY.
    for (HWND child : std::vector<HWND>(w->children)) DestroyWindow(child);
    SendMessageW(hWnd, WM_NCDESTROY, 0, 0);
    if (w->systemMenu) DestroyMenu(w->systemMenu);
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    // Marked destroyed so that any WindowPtr still held elsewhere fails Get.
    w->destroyed = true;
    Windows().erase(hWnd);
    if (w->style & WS_CHILD) {
        auto pit = Windows().find(w->parent);
        if (pit != Windows().end()) {
            auto& ch = pit->second->children;
            ch.erase(std::remove(ch.begin(), ch.end(), hWnd), ch.end());
        }
    } else {
        auto& tl = TopLevel();
        tl.erase(std::remove(tl.begin(), tl.end(), hWnd), tl.end());
        Unpublish(hWnd);
    }
    return TRUE;
}

BOOL IsWindow(HWND hWnd)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    // Handles of other processes' windows handed out by FindWindowW also count as windows.
    return (Get(hWnd) || Foreign().count(hWnd)) ? TRUE : FALSE;
}

int GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount)
{
    WindowPtr w = Get(hWnd);
    if (!w) return 0;
    return kw::user::CopyText(w->className, lpClassName, nMaxCount);
}

HWND GetParent(HWND hWnd)
{
    WindowPtr w = Get(hWnd);
    if (!w) return nullptr;
    return w->parent;
}

HWND SetParent(HWND hWndChild, HWND hWndNewParent)
{
    WindowPtr w = Get(hWndChild);
    if (!w) return nullptr;
    HWND old = w->parent;
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    // Only a child moves between children lists. For a top-level window the new parent just
    // becomes its owner.
    if (w->style & WS_CHILD) {
        if (WindowPtr p = Get(old)) p->children.erase(std::remove(p->children.begin(), p->children.end(), hWndChild), p->children.end());
        if (WindowPtr p = Get(hWndNewParent)) p->children.push_back(hWndChild);
    }
    w->parent = hWndNewParent;
    return old;
}

HWND GetWindow(HWND hWnd, UINT uCmd)
{
    WindowPtr w = Get(hWnd);
    if (!w) return nullptr;
    // GW_CHILD returns the first child in creation order.
    if (uCmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
    if (uCmd == GW_OWNER) return (w->style & WS_CHILD) ? nullptr : w->parent;
    // Siblings are the parent's children, or all top-level windows, in creation order, so NEXT and
    // PREV follow that order.
    std::vector<HWND> siblings = (w->style & WS_CHILD) ? kw::user::List(w->parent) : kw::user::List(nullptr);
    auto it = std::find(siblings.begin(), siblings.end(), hWnd);
    if (it == siblings.end()) return nullptr;
    switch (uCmd) {
    case GW_HWNDFIRST: return siblings.front();
    case GW_HWNDLAST: return siblings.back();
    case GW_HWNDNEXT: return it + 1 == siblings.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV: return it == siblings.begin() ? nullptr : *(it - 1);
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
    }
}

BOOL IsChild(HWND hWndParent, HWND hWnd) { return hWndParent != hWnd && Contains(hWndParent, hWnd) ? TRUE : FALSE; }

BOOL EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam)
{
    if (!lpEnumFunc) return FALSE;
    for (HWND child : kw::user::List(hWndParent)) {
        // Walks depth-first, passing each child to the callback before its own children. A FALSE
        // from the callback stops the whole walk, and the call returns FALSE.
        if (!Get(child)) continue;
        if (!lpEnumFunc(child, lParam)) return FALSE;
        if (!kw::user::List(child).empty() && !EnumChildWindows(child, lpEnumFunc, lParam)) return FALSE;
    }
    return TRUE;
}

BOOL EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam)
{
    if (!lpEnumFunc) return FALSE;
    for (HWND h : kw::user::List(nullptr))
        if (Get(h) && !lpEnumFunc(h, lParam)) return FALSE;
    return TRUE;
}

HWND FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName)
{
    // Local top-level windows are searched first. Other processes' published windows are searched
    // only when none matches.
    for (HWND h : kw::user::List(nullptr)) {
        WindowPtr w = Get(h);
        if (w && ClassMatches(w->className, lpClassName) && TitleMatches(w->text, lpWindowName)) return h;
    }
    for (const Published& p : ListPublished()) {
        if (!ClassMatches(p.className, lpClassName) || !TitleMatches(p.title, lpWindowName)) continue;
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        std::u16string key = kw::Utf8ToUtf16(p.file);
        // A foreign window already handed out keeps its handle, so repeated finds of one window
        // compare equal.
        for (auto& [h, f] : Foreign())
            if (f.key == key) return h;
        HWND h = (HWND)g_nextHandle;
        g_nextHandle += 4;
        Foreign()[h] = ForeignWindow{p.pid, key, p.title};
        return h;
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    auto f = Foreign().find(hWnd);
    DWORD pid = f != Foreign().end() ? (DWORD)f->second.pid : (Get(hWnd) ? (DWORD)getpid() : 0);
    if (lpdwProcessId) *lpdwProcessId = pid;
    // Any known window, local or foreign, reports the calling thread's id; only the process id
    // tells them apart.
    return pid ? GetCurrentThreadId() : 0;
}

// ---- longs and properties ---------------------------------------------------------------------

LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex)
{
    WindowPtr w = Get(hWnd);
    if (!w) return 0;
    switch (nIndex) {
    case GWLP_WNDPROC: return (LONG_PTR)w->proc;
    case GWLP_HINSTANCE: return (LONG_PTR)w->instance;
    case GWLP_HWNDPARENT: return (LONG_PTR)w->parent;
    case GWLP_ID: return w->id;
    case GWL_STYLE: return (LONG_PTR)(LONG)w->style;
    case GWL_EXSTYLE: return (LONG_PTR)w->exStyle;
    case GWLP_USERDATA: return w->userData;
    default: break;
    }
    // Other indices address the extra slots: they must be non-negative multiples of the slot size
    // and lie within the slots. With two 8-byte slots, 0 and 8 work, while 4 or 16 fail with
    // ERROR_INVALID_INDEX.
    if (nIndex >= 0 && nIndex % (int)sizeof(LONG_PTR) == 0 && (size_t)nIndex / sizeof(LONG_PTR) < w->extra.size())
        return w->extra[(size_t)nIndex / sizeof(LONG_PTR)];
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
}

LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR v)
{
    WindowPtr w = Get(hWnd);
    if (!w) return 0;
    // The old value is read before the write. A GWL_STYLE change only stores the bits, without
    // recomputing the frame or sending messages.
    LONG_PTR old = GetWindowLongPtrW(hWnd, nIndex);
    switch (nIndex) {
    case GWLP_WNDPROC: w->proc = (WNDPROC)v; return old;
    case GWLP_HINSTANCE: w->instance = (HINSTANCE)v; return old;
    case GWLP_HWNDPARENT: w->parent = (HWND)v; return old;
    case GWLP_ID: w->id = (int)v; return old;
    case GWL_STYLE: w->style = (DWORD)v; return old;
    case GWL_EXSTYLE: w->exStyle = (DWORD)v; return old;
    case GWLP_USERDATA: w->userData = v; return old;
    default: break;
    }
    if (nIndex >= 0 && nIndex % (int)sizeof(LONG_PTR) == 0 && (size_t)nIndex / sizeof(LONG_PTR) < w->extra.size()) {
        w->extra[(size_t)nIndex / sizeof(LONG_PTR)] = v;
        return old;
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
}

LONG GetWindowLongW(HWND hWnd, int nIndex) { return (LONG)GetWindowLongPtrW(hWnd, nIndex); }
LONG SetWindowLongW(HWND hWnd, int nIndex, LONG v) { return (LONG)SetWindowLongPtrW(hWnd, nIndex, v); }

BOOL SetPropW(HWND hWnd, LPCWSTR lpString, HANDLE hData)
{
    WindowPtr w = Get(hWnd);
    if (!w || !lpString) return FALSE;
    // Property names are stored upper-cased, so lookups ignore case.
    w->props[kw::UpperCase(kw::View(lpString))] = hData;
    return TRUE;
}

HANDLE GetPropW(HWND hWnd, LPCWSTR lpString)
{
    WindowPtr w = Get(hWnd);
    if (!w || !lpString) return nullptr;
    auto it = w->props.find(kw::UpperCase(kw::View(lpString)));
    return it == w->props.end() ? nullptr : it->second;
}

HANDLE RemovePropW(HWND hWnd, LPCWSTR lpString)
{
    WindowPtr w = Get(hWnd);
    if (!w || !lpString) return nullptr;
    auto it = w->props.find(kw::UpperCase(kw::View(lpString)));
    if (it == w->props.end()) return nullptr;
    HANDLE h = it->second;
    w->props.erase(it);
    return h;
}

// ---- text, enabling, showing ----------------------------------------------------------------

BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString)
{
    WindowPtr w = Get(hWnd);
    if (!w) return FALSE;
    // The text is set through WM_SETTEXT, so the class procedure decides how it is stored. A null
    // string becomes empty.
    BOOL ok = SendMessageW(hWnd, WM_SETTEXT, 0, (LPARAM)(lpString ? lpString : u"")) ? TRUE : FALSE;
    // A top-level window is republished so that other processes see the new title.
    if (Get(hWnd) && !(w->style & WS_CHILD)) Publish(*w);
    return ok;
}

int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount)
{
    // The buffer is emptied up front, so it is terminated even when the lookup fails.
    if (lpString && nMaxCount > 0) lpString[0] = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        auto f = Foreign().find(hWnd);
        // A foreign window answers with the title read when it was found.
        if (f != Foreign().end()) return kw::user::CopyText(f->second.title, lpString, nMaxCount);
    }
    if (!Get(hWnd) || !lpString || nMaxCount <= 0) return 0;
    return (int)SendMessageW(hWnd, WM_GETTEXT, (WPARAM)nMaxCount, (LPARAM)lpString);
}

int GetWindowTextLengthW(HWND hWnd)
{
    if (!Get(hWnd)) return 0;
    return (int)SendMessageW(hWnd, WM_GETTEXTLENGTH, 0, 0);
}

BOOL EnableWindow(HWND hWnd, BOOL bEnable)
{
    WindowPtr w = Get(hWnd);
    if (!w) return FALSE;
    // Returns the previous disabled state: nonzero when the window was disabled.
    BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    if (bEnable && wasDisabled) {
        w->style &= ~WS_DISABLED;
        SendMessageW(hWnd, WM_ENABLE, TRUE, 0);
    } else if (!bEnable && !wasDisabled) {
        w->style |= WS_DISABLED;
        // Focus inside the window is dropped before WM_ENABLE is sent.
        if (Contains(hWnd, g_focus)) SetFocus(nullptr);
        SendMessageW(hWnd, WM_ENABLE, FALSE, 0);
    }
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hWnd)
{
    WindowPtr w = Get(hWnd);
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL ShowWindow(HWND hWnd, int nCmdShow)
{
    WindowPtr w = Get(hWnd);
    if (!w) return FALSE;
    BOOL wasVisible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
    bool show = nCmdShow != SW_HIDE;
    if (show && !wasVisible) {
        // WM_SHOWWINDOW goes out before the style bit changes. The window is looked up again
        // because the handler may destroy it.
        SendMessageW(hWnd, WM_SHOWWINDOW, TRUE, 0);
        if (WindowPtr again = Get(hWnd)) again->style |= WS_VISIBLE;
    } else if (!show && wasVisible) {
        SendMessageW(hWnd, WM_SHOWWINDOW, FALSE, 0);
        if (WindowPtr again = Get(hWnd)) again->style &= ~WS_VISIBLE;
        if (Contains(hWnd, g_focus)) SetFocus(nullptr);
    }
    // This runs even when the window was already visible. Any show command except SW_SHOWNA and
    // SW_SHOWNOACTIVATE activates a top-level window.
    if (show && !(w->style & WS_CHILD) && nCmdShow != SW_SHOWNA && nCmdShow != SW_SHOWNOACTIVATE) g_active = hWnd;
    return wasVisible;
}

BOOL IsWindowVisible(HWND hWnd)
{
    // A window is visible only when it and every ancestor up to its top-level window have
    // WS_VISIBLE. If the parent chain breaks, it counts as hidden.
    for (WindowPtr w = Get(hWnd); w; w = Get(w->parent)) {
        if (!(w->style & WS_VISIBLE)) return FALSE;
        if (!(w->style & WS_CHILD)) return TRUE;
    }
    return FALSE;
}

BOOL UpdateWindow(HWND hWnd) { return Get(hWnd) ? TRUE : FALSE; }
BOOL InvalidateRect(HWND hWnd, const RECT*, BOOL) { return !hWnd || Get(hWnd) ? TRUE : FALSE; }
BOOL RedrawWindow(HWND hWnd, const RECT*, HANDLE, UINT) { return !hWnd || Get(hWnd) ? TRUE : FALSE; }

// The DC is a new GDI object not tied to the window; only the handle is checked.
HDC GetDC(HWND hWnd) { return !hWnd || Get(hWnd) ? kw::gdi::NewDC() : nullptr; }
int ReleaseDC(HWND, HDC hDC) { return kw::gdi::FreeDC(hDC) ? 1 : 0; }

HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint)
{
    if (!Get(hWnd) || !lpPaint) return nullptr;
    memset(lpPaint, 0, sizeof *lpPaint);
    lpPaint->hdc = GetDC(hWnd);
    // The whole client area is reported as needing paint.
    GetClientRect(hWnd, &lpPaint->rcPaint);
    return lpPaint->hdc;
}

BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint)
{
    if (lpPaint) ReleaseDC(hWnd, lpPaint->hdc);
    return TRUE;
}

// ---- geometry ----------------------------------------------------------------------------------

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect)
{
    WindowPtr w = Get(hWnd);
    if (!w || !lpRect) return FALSE;
    POINT o{0, 0};
    // A child's rect is in its parent's client coordinates, so the parent's client origin is added
    // to give screen coordinates.
    if (w->style & WS_CHILD) o = ClientOrigin(w->parent);
    *lpRect = RECT{w->rect.left + o.x, w->rect.top + o.y, w->rect.right + o.x, w->rect.bottom + o.y};
    return TRUE;
}

BOOL GetClientRect(HWND hWnd, LPRECT lpRect)
{
    WindowPtr w = Get(hWnd);
    if (!w || !lpRect) return FALSE;
    // The client size is the window size minus the frame, clamped at 0, so a window smaller than
    // its frame has an empty client rect.
    LONG cx = (w->rect.right - w->rect.left) - w->frame.left - w->frame.right;
    LONG cy = (w->rect.bottom - w->rect.top) - w->frame.top - w->frame.bottom;
    *lpRect = RECT{0, 0, cx > 0 ? cx : 0, cy > 0 ? cy : 0};
    return TRUE;
}

BOOL SetWindowPos(HWND hWnd, HWND, int X, int Y, int cx, int cy, UINT uFlags)
{
    WindowPtr w = Get(hWnd);
    if (!w) return FALSE;
    RECT r = w->rect;
    if (!(uFlags & SWP_NOMOVE)) {
        // A move shifts right and bottom by the same amount, keeping the size.
        r.right += X - r.left;
        r.bottom += Y - r.top;
        r.left = X;
        r.top = Y;
    }
    if (!(uFlags & SWP_NOSIZE)) {
        r.right = r.left + cx;
        r.bottom = r.top + cy;
    }
    // WM_SIZE is sent only when the width or height changes, and it carries the new client size.
    bool sized = r.right - r.left != w->rect.right - w->rect.left || r.bottom - r.top != w->rect.bottom - w->rect.top;
    w->rect = r;
    if (sized) {
        RECT c;
        GetClientRect(hWnd, &c);
        SendMessageW(hWnd, WM_SIZE, 0, MAKELPARAM(c.right, c.bottom));
    }
    // SWP_SHOWWINDOW shows the window without activating it.
    if (uFlags & SWP_SHOWWINDOW) ShowWindow(hWnd, SW_SHOWNA);
    if (uFlags & SWP_HIDEWINDOW) ShowWindow(hWnd, SW_HIDE);
    return TRUE;
}

BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL)
{
    return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint)
{
    if (!Get(hWnd) || !lpPoint) return FALSE;
    POINT o = ClientOrigin(hWnd);
    lpPoint->x -= o.x;
    lpPoint->y -= o.y;
    return TRUE;
}

BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint)
{
    if (!Get(hWnd) || !lpPoint) return FALSE;
    POINT o = ClientOrigin(hWnd);
    lpPoint->x += o.x;
    lpPoint->y += o.y;
    return TRUE;
}

int MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints)
{
    // A null window means the screen. The difference of the two client origins is added to every
    // point and returned packed, dx in the low word: from origin (113,145) to (100,100) adds
    // (13,45).
    POINT from = hWndFrom ? ClientOrigin(hWndFrom) : POINT{0, 0};
    POINT to = hWndTo ? ClientOrigin(hWndTo) : POINT{0, 0};
    LONG dx = from.x - to.x, dy = from.y - to.y;
    for (UINT i = 0; lpPoints && i < cPoints; ++i) {
        lpPoints[i].x += dx;
        lpPoints[i].y += dy;
    }
    return MAKELONG((WORD)(SHORT)dx, (WORD)(SHORT)dy);
}

HWND ChildWindowFromPoint(HWND hWndParent, POINT pt)
{
    WindowPtr p = Get(hWndParent);
    if (!p) return nullptr;
    RECT c;
    GetClientRect(hWndParent, &c);
    // pt is in the parent's client coordinates; a point outside the client area gives null.
    if (!PtInRect(&c, pt)) return nullptr;
    // The first child in creation order whose rect holds the point wins, including hidden or
    // disabled ones. With no such child, the parent itself is returned.
    for (HWND h : p->children) {
        WindowPtr w = Get(h);
        if (w && PtInRect(&w->rect, pt)) return h;
    }
    return hWndParent;
}

BOOL GetCursorPos(LPPOINT lpPoint)
{
    if (!lpPoint) return FALSE;
    *lpPoint = g_cursor;
    return TRUE;
}

BOOL SetCursorPos(int X, int Y)
{
    // The position is only stored; no mouse message results.
    g_cursor = POINT{X, Y};
    return TRUE;
}

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT e)
{
    if (!e || e->cbSize != sizeof(TRACKMOUSEEVENT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    WindowPtr w = Get(e->hwndTrack);
    if (!w) return FALSE;
    // Only hover tracking is kept: TME_HOVER sets it, or clears it together with TME_CANCEL.
    // PlatTest_MouseHover consumes it once.
    if (e->dwFlags & TME_HOVER) w->trackHover = !(e->dwFlags & TME_CANCEL);
    return TRUE;
}

HWND SetCapture(HWND hWnd)
{
    HWND old = g_capture;
    // Capturing an invalid handle releases the capture instead.
    g_capture = Get(hWnd) ? hWnd : nullptr;
    return old;
}

BOOL ReleaseCapture()
{
    g_capture = nullptr;
    return TRUE;
}

HWND GetCapture() { return g_capture; }

int GetSystemMetrics(int nIndex)
{
    switch (nIndex) {
    case SM_CXSCREEN: return kScreenWidth;
    case SM_CYSCREEN: return kScreenHeight;
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    // Unknown metrics read 0.
    default: return 0;
    }
}

BOOL PtInRect(const RECT* r, POINT pt)
{
    // Right and bottom are exclusive: for {0,0,10,10}, the point (10,5) is outside. A null rect
    // contains nothing.
    return r && pt.x >= r->left && pt.x < r->right && pt.y >= r->top && pt.y < r->bottom ? TRUE : FALSE;
}

BOOL SetRect(LPRECT r, int l, int t, int rr, int b)
{
    if (!r) return FALSE;
    *r = RECT{l, t, rr, b};
    return TRUE;
}

BOOL SetRectEmpty(LPRECT r) { return SetRect(r, 0, 0, 0, 0); }
// A null rect counts as empty.
BOOL IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top ? TRUE : FALSE; }

BOOL CopyRect(LPRECT d, const RECT* s)
{
    if (!d || !s) return FALSE;
    *d = *s;
    return TRUE;
}

BOOL OffsetRect(LPRECT r, int dx, int dy)
{
    if (!r) return FALSE;
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
    return TRUE;
}

BOOL InflateRect(LPRECT r, int dx, int dy)
{
    if (!r) return FALSE;
    r->left -= dx;
    r->right += dx;
    r->top -= dy;
    r->bottom += dy;
    return TRUE;
}

BOOL EqualRect(const RECT* a, const RECT* b)
{
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

// ---- focus and activation --------------------------------------------------------------------------

HWND SetFocus(HWND hWnd)
{
    HWND old = g_focus;
    // An invalid handle leaves the focus unchanged and returns null, while a null handle clears
    // the focus.
    if (hWnd && !Get(hWnd)) return nullptr;
    // Setting the focus that is already set sends no messages.
    if (hWnd == old) return old;
    g_focus = hWnd;
    SendFocusChange(old, hWnd);
    return old;
}

HWND GetFocus()
{
    // A focus window that has since been destroyed is dropped here.
    if (g_focus && !Get(g_focus)) g_focus = nullptr;
    return g_focus;
}

HWND GetActiveWindow()
{
    if (g_active && !Get(g_active)) g_active = nullptr;
    return g_active;
}

HWND SetActiveWindow(HWND hWnd)
{
    HWND old = GetActiveWindow();
    // An invalid handle leaves activation unchanged but still returns the previous active window.
    if (Get(hWnd)) g_active = hWnd;
    return old;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

BOOL SetForegroundWindow(HWND hWnd)
{
    std::u16string title;
    pid_t pid = getpid();
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        // A foreign window does not change the local active window; only the machine-wide record
        // is written.
        auto f = Foreign().find(hWnd);
        if (f != Foreign().end()) {
            title = f->second.title;
            pid = f->second.pid;
        } else if (WindowPtr w = Get(hWnd)) {
            title = w->text;
            g_active = hWnd;
        } else {
            return FALSE;
        }
    }
    // The record holds the owning process id and the encoded title, separated by a tab.
    // PlatTest_GetForegroundTitle reads it back.
    kw::AtomicWriteFile(kw::MachineFolder() + "/foreground", std::to_string(pid) + "\t" + kw::PercentEncode(title));
    return TRUE;
}

BOOL BringWindowToTop(HWND hWnd) { return Get(hWnd) ? TRUE : FALSE; }

DWORD GetSysColor(int nIndex)
{
    switch (nIndex) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT:
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    // Any other index gets the button face color.
    default: return RGB(240, 240, 240);
    }
}

// Only COLOR_WINDOW maps to the white stock brush; every other index gets the light gray one.
HBRUSH GetSysColorBrush(int nIndex) { return (HBRUSH)GetStockObject(nIndex == COLOR_WINDOW ? WHITE_BRUSH : LTGRAY_BRUSH); }

// ---- test inspection -------------------------------------------------------------------------------

BOOL PlatTest_GetForegroundTitle(LPWSTR title, size_t cchTitle)
{
    std::string bytes;
    if (!kw::ReadFileBytes(kw::MachineFolder() + "/foreground", bytes)) return FALSE;
    size_t tab = bytes.find('\t');
    if (tab == std::string::npos) return FALSE;
    // Fails when the record cannot be read or has no tab. Otherwise the title is decoded and
    // truncated to the buffer.
    kw::user::CopyText(kw::PercentDecode(bytes.substr(tab + 1)), title, (int)std::min<size_t>(cchTitle, 0x7fffffff));
    return TRUE;
}

int PlatTest_EnumWindows(HWND hParent, HWND* phWnds, int cMax)
{
    std::vector<HWND> list = kw::user::List(hParent);
    // Copies at most cMax handles but returns the full count, so a caller can retry with a larger
    // buffer.
    for (int i = 0; phWnds && i < cMax && (size_t)i < list.size(); ++i) phWnds[i] = list[(size_t)i];
    return (int)list.size();
}

}  // extern "C"
