// Menus: item lists with ids, texts and states. A window with WS_SYSMENU
// has a system menu (Restore, Move, Size, Minimize, Maximize, a separator,
// Close) that a program may extend; tests choose its commands with
// PlatTest_SystemCommand.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "machine/Machine.h"
#include "platform_test.h"
#include "user32/Window.h"
#include "winbase.h"

namespace {

// The flags are stored as given to AppendMenuW. Separators keep empty text.
struct MenuItem {
    UINT flags;
    UINT_PTR id;
    std::u16string text;
};

std::mutex g_mutex;
// Allocated with new and never deleted, so the map is never destroyed.
std::map<HMENU, std::vector<MenuItem>>& Menus()
{
    static auto* m = new std::map<HMENU, std::vector<MenuItem>>();
    return *m;
}
// Menu handles are never reused. Each new menu gets the value 4 above the last one.
uintptr_t g_next = 0x30010;

HMENU NewMenu()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    HMENU h = (HMENU)g_next;
    g_next += 4;
    Menus()[h];
    return h;
}

// By position, separators count as items. By id, the first item with that id that is not a
// separator matches. Callers hold g_mutex.
MenuItem* Find(HMENU h, UINT item, UINT flags)
{
    auto it = Menus().find(h);
    if (it == Menus().end()) return nullptr;
    if (flags & MF_BYPOSITION) return item < it->second.size() ? &it->second[item] : nullptr;
    for (auto& m : it->second)
        if (!(m.flags & MF_SEPARATOR) && m.id == item) return &m;
    return nullptr;
}

}  // namespace

extern "C" {

HMENU CreateMenu() { return NewMenu(); }
HMENU CreatePopupMenu() { return NewMenu(); }

BOOL DestroyMenu(HMENU hMenu)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!Menus().erase(hMenu)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    return TRUE;
}

HMENU GetSystemMenu(HWND hWnd, BOOL bRevert)
{
    kw::user::WindowPtr w = kw::user::Get(hWnd);
    // Only windows with WS_SYSMENU have a system menu.
    if (!w || !(w->style & WS_SYSMENU)) return nullptr;
    // Reverting discards the extended menu and returns nullptr, so the next call builds a fresh
    // default menu.
    if (bRevert) {
        if (w->systemMenu) DestroyMenu(w->systemMenu);
        w->systemMenu = nullptr;
        return nullptr;
    }
    // The menu is built on first request. NewMenu and AppendMenuW take g_mutex themselves, so it
    // is not held here.
    if (!w->systemMenu) {
        w->systemMenu = NewMenu();
        AppendMenuW(w->systemMenu, MF_STRING, SC_RESTORE, u"&Restore");
        AppendMenuW(w->systemMenu, MF_STRING, SC_MOVE, u"&Move");
        AppendMenuW(w->systemMenu, MF_STRING, SC_SIZE, u"&Size");
        AppendMenuW(w->systemMenu, MF_STRING, SC_MINIMIZE, u"Mi&nimize");
        AppendMenuW(w->systemMenu, MF_STRING, SC_MAXIMIZE, u"Ma&ximize");
        AppendMenuW(w->systemMenu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(w->systemMenu, MF_STRING, SC_CLOSE, u"&Close\tAlt+F4");
    }
    return w->systemMenu;
}

BOOL AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Menus().find(hMenu);
    if (it == Menus().end()) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    // For separators lpNewItem is not read.
    it->second.push_back(MenuItem{uFlags, uIDNewItem, (uFlags & MF_SEPARATOR) ? u"" : std::u16string(kw::View(lpNewItem))});
    return TRUE;
}

BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // uEnable both selects the lookup mode (MF_BYPOSITION) and gives the new grayed and disabled
    // bits. A missing item returns -1. Otherwise the earlier grayed and disabled bits are
    // returned.
    MenuItem* m = Find(hMenu, uIDEnableItem, uEnable);
    if (!m) return -1;
    UINT old = m->flags & (MF_GRAYED | MF_DISABLED);
    m->flags = (m->flags & ~(MF_GRAYED | MF_DISABLED)) | (uEnable & (MF_GRAYED | MF_DISABLED));
    return (BOOL)old;
}

int GetMenuItemCount(HMENU hMenu)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Menus().find(hMenu);
    return it == Menus().end() ? -1 : (int)it->second.size();
}

UINT GetMenuItemID(HMENU hMenu, int nPos)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    MenuItem* m = Find(hMenu, (UINT)nPos, MF_BYPOSITION);
    // Separators, and positions out of range, report -1.
    return m && !(m->flags & MF_SEPARATOR) ? (UINT)m->id : (UINT)-1;
}

int GetMenuStringW(HMENU hMenu, UINT uIDItem, LPWSTR lpString, int cchMax, UINT flags)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    MenuItem* m = Find(hMenu, uIDItem, flags);
    if (!m) return 0;
    // A null buffer or a size of zero or less returns the text length without copying anything.
    if (!lpString || cchMax <= 0) return (int)m->text.size();
    return kw::user::CopyText(m->text, lpString, cchMax);
}

UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    MenuItem* m = Find(hMenu, uId, uFlags);
    // Returns all stored flags of the item, or -1 when it is missing.
    return m ? m->flags : (UINT)-1;
}

BOOL PlatTest_SystemCommand(HWND hWnd, UINT id)
{
    if (!kw::user::Get(hWnd)) return FALSE;
    // The id is not checked against the window's menu. Posted messages are pumped so that their
    // effects happen before the call returns.
    SendMessageW(hWnd, WM_SYSCOMMAND, id, 0);
    kw::user::PumpPosted();
    return TRUE;
}

}  // extern "C"
