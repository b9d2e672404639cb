// Window objects: the map from windows to their objects, the message path
// of subclassed windows through the message maps, and data exchange.
#include <map>
#include <mutex>
#include <vector>

#include "afxwin.h"
#include "mfc/Mfc.h"

namespace {

// Recursive because FromHandle holds the lock while it calls FromHandlePermanent, which takes it
// again.
std::recursive_mutex g_mutex;

std::map<HWND, CWnd*>& Permanent()
{
    // Objects attached through Attach. The map does not own them: entries are erased, but the
    // objects are never deleted here.
    static auto* m = new std::map<HWND, CWnd*>();
    return *m;
}

// Objects made for windows that have none of their own; the framework owns
// them and drops those whose window is gone.
std::map<HWND, CWnd*>& Temporary()
{
    static auto* m = new std::map<HWND, CWnd*>();
    return *m;
}

// The message being handled, for Default().
struct CurrentMessage {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};
// Per thread. AfxWndProc saves and restores it around each message, so a message sent while
// another is being handled leaves Default with the innermost one.
thread_local CurrentMessage t_current;

}  // namespace

void AfxDropDeadWindows()
{
    std::vector<CWnd*> dead;
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        // erase returns the next iterator, so each entry is visited once while entries are
        // removed.
        for (auto it = Temporary().begin(); it != Temporary().end();) {
            if (IsWindow(it->first)) {
                ++it;
                continue;
            }
            dead.push_back(it->second);
            it = Temporary().erase(it);
        }
        for (auto it = Permanent().begin(); it != Permanent().end();) {
            if (IsWindow(it->first)) {
                ++it;
                continue;
            }
            // Attached objects are not deleted, only unhooked. Clearing m_pfnSuper keeps the
            // destructor from trying to restore a procedure.
            it->second->m_hWnd = nullptr;
            it->second->m_pfnSuper = nullptr;
            it = Permanent().erase(it);
        }
    }
    for (CWnd* p : dead) {
        // With m_hWnd cleared, the destructor returns at once and touches neither the window nor
        // the maps. The deletion runs after the lock is released.
        p->m_hWnd = nullptr;
        delete p;
    }
}

CWnd::~CWnd()
{
    // An object without a window has nothing to undo.
    if (!m_hWnd) return;
    // The window outlives its object: give it back its own procedure.
    if (m_pfnSuper && IsWindow(m_hWnd) && (WNDPROC)GetWindowLongPtrW(m_hWnd, GWLP_WNDPROC) == AfxWndProc)
        SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, (LONG_PTR)m_pfnSuper);
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    auto it = Permanent().find(m_hWnd);
    // The entry is removed only when it belongs to this object.
    if (it != Permanent().end() && it->second == this) Permanent().erase(it);
    if (CWinApp* pApp = AfxGetApp(); pApp && pApp->m_pMainWnd == this) pApp->m_pMainWnd = nullptr;
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    auto it = Permanent().find(hWnd);
    return it == Permanent().end() ? nullptr : it->second;
}

CWnd* CWnd::FromHandle(HWND hWnd)
{
    if (!hWnd) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    // An attached object is preferred. Otherwise one temporary object is made per handle, and
    // AfxDropDeadWindows deletes it once its window is gone.
    if (CWnd* p = FromHandlePermanent(hWnd)) return p;
    CWnd*& p = Temporary()[hWnd];
    if (!p) {
        p = new CWnd();
        p->m_hWnd = hWnd;
    }
    return p;
}

BOOL CWnd::Attach(HWND hWndNew)
{
    // Fails for a null handle, an object that already has a window, or a handle another object
    // holds. Any temporary object for the handle stays, but FromHandle now finds this one first.
    if (!hWndNew || m_hWnd) return FALSE;
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (Permanent().count(hWndNew)) return FALSE;
    Permanent()[hWndNew] = this;
    m_hWnd = hWndNew;
    return TRUE;
}

HWND CWnd::Detach()
{
    HWND h = m_hWnd;
    if (!h) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    auto it = Permanent().find(h);
    if (it != Permanent().end() && it->second == this) Permanent().erase(it);
    m_hWnd = nullptr;
    return h;
}

BOOL CWnd::SubclassWindow(HWND hWnd)
{
    if (!Attach(hWnd)) return FALSE;
    WNDPROC old = (WNDPROC)SetWindowLongPtrW(hWnd, GWLP_WNDPROC, (LONG_PTR)AfxWndProc);
    // Keeping AfxWndProc as the super procedure would send DefWindowProc back into AfxWndProc, so
    // it is left out.
    if (old != AfxWndProc) m_pfnSuper = old;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    // A null parent or a missing item fails without subclassing.
    HWND h = pParent ? ::GetDlgItem(pParent->m_hWnd, (int)nID) : nullptr;
    return h ? SubclassWindow(h) : FALSE;
}

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    // Windows with no attached object get DefWindowProcW, not their own earlier procedure.
    if (!pWnd) return DefWindowProcW(hWnd, message, wParam, lParam);
    const CurrentMessage saved = t_current;
    t_current = CurrentMessage{message, wParam, lParam};
    // The current message is swapped in for Default and restored afterwards, so nested messages
    // work.
    LRESULT result = pWnd->WindowProc(message, wParam, lParam);
    t_current = saved;
    // This runs after the handler, so the handler still sees the window attached.
    if (message == WM_NCDESTROY) {
        // The window is gone: its object lets go of it.
        pWnd->Detach();
        pWnd->m_pfnSuper = nullptr;
        if (CWinApp* pApp = AfxGetApp(); pApp && pApp->m_pMainWnd == pWnd) pApp->m_pMainWnd = nullptr;
    }
    return result;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
    return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // Commands go through OnCommand to the virtual OnCmdMsg, where CDialog passes unhandled ones
    // on to the application. FALSE makes WindowProc call DefWindowProc.
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam)) return FALSE;
        *pResult = 0;
        return TRUE;
    }
    // Code and ID are 0 here, so FindMessageEntry matches non-command entries by message alone.
    const AFX_MSGMAP_ENTRY* e = FindMessageEntry(message, 0, 0);
    return e ? e->pfnThunk(this, wParam, lParam, pResult) : FALSE;
}

// The low word is the ID and the high word is the notification code, as packed by
// CCmdTarget::OnCmdMsg.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) { return OnCmdMsg(LOWORD(wParam), HIWORD(wParam)); }

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A subclassed window gets its earlier procedure; any other gets the system default.
    if (m_pfnSuper) return CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return DefWindowProcW(m_hWnd, message, wParam, lParam);
}

// Outside AfxWndProc, t_current holds its zero defaults, so the message passed is 0.
LRESULT CWnd::Default() { return DefWindowProc(t_current.message, t_current.wParam, t_current.lParam); }

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
// Handlers without a map entry of their own pass the current message on through Default.
void CWnd::OnPaint() { Default(); }
HICON CWnd::OnQueryDragIcon() { return (HICON)Default(); }
BOOL CWnd::OnHelpInfo(HELPINFO*) { return (BOOL)Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnDestroy() { Default(); }

void CWnd::DoDataExchange(CDataExchange*) {}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    // Always TRUE: nothing here can fail validation.
    return TRUE;
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    // A control that already has a window is skipped, so repeated UpdateData calls do not subclass
    // it twice.
    if (rControl.m_hWnd || !pDX || !pDX->m_pDlgWnd) return;
    if (HWND h = ::GetDlgItem(pDX->m_pDlgWnd->m_hWnd, nIDC)) rControl.SubclassWindow(h);
}

// ---- the window's state ---------------------------------------------------------------------------

CWnd* CWnd::GetDlgItem(int nID) const { return FromHandle(::GetDlgItem(m_hWnd, nID)); }
int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
void CWnd::SetWindowText(LPCWSTR lpszString) { SetWindowTextW(m_hWnd, lpszString); }
int CWnd::GetWindowText(LPWSTR lpszStringBuf, int nMaxCount) const { return GetWindowTextW(m_hWnd, lpszStringBuf, nMaxCount); }

void CWnd::GetWindowText(CString& rString) const
{
    const int n = GetWindowTextLengthW(m_hWnd);
    // n + 1 counts the terminator that GetWindowTextW writes into the buffer.
    LPWSTR p = rString.GetBufferSetLength(n);
    GetWindowTextW(m_hWnd, p, n + 1);
    rString.ReleaseBuffer();
}

int CWnd::GetWindowTextLength() const { return GetWindowTextLengthW(m_hWnd); }
void CWnd::SetDlgItemText(int nID, LPCWSTR lpszString) { SetDlgItemTextW(m_hWnd, nID, lpszString); }

int CWnd::GetDlgItemText(int nID, CString& rString) const
{
    // Emptied first, so a missing item gives empty text and 0.
    rString.Empty();
    HWND h = ::GetDlgItem(m_hWnd, nID);
    if (!h) return 0;
    FromHandle(h)->GetWindowText(rString);
    return rString.GetLength();
}

BOOL CWnd::EnableWindow(BOOL bEnable) { return ::EnableWindow(m_hWnd, bEnable); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
BOOL CWnd::ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
// Minimized means the WS_MINIMIZE style bit is set.
BOOL CWnd::IsIconic() const { return (GetWindowLongW(m_hWnd, GWL_STYLE) & WS_MINIMIZE) != 0; }
// Returns the object for the window that had the focus before, which may be temporary, or null
// when there was none.
CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }
BOOL CWnd::SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon)
{
    return (HICON)::SendMessageW(m_hWnd, WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, (LPARAM)hIcon);
}

HICON CWnd::GetIcon(BOOL bBigIcon) const
{
    return (HICON)::SendMessageW(m_hWnd, WM_GETICON, bBigIcon ? ICON_BIG : ICON_SMALL, 0);
}

// The CMenu object comes from CMenu::FromHandle, which keeps one object per menu handle.
CMenu* CWnd::GetSystemMenu(BOOL bRevert) const { return CMenu::FromHandle(::GetSystemMenu(m_hWnd, bRevert)); }
void CWnd::Invalidate(BOOL bErase) { InvalidateRect(m_hWnd, nullptr, bErase); }
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }
void CWnd::GetClientRect(LPRECT lpRect) const { ::GetClientRect(m_hWnd, lpRect); }
void CWnd::GetWindowRect(LPRECT lpRect) const { ::GetWindowRect(m_hWnd, lpRect); }
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const { return SendMessageW(m_hWnd, message, wParam, lParam); }
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const { return PostMessageW(m_hWnd, message, wParam, lParam); }
// Without a window, returns FALSE without calling the system.
BOOL CWnd::DestroyWindow() { return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE; }
