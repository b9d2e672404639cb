// The application object, the framework's module state (instance, resource
// module), command targets, the program entry's work and message boxes.
#include <cstring>
#include <map>
#include <mutex>

#include "afxwin.h"

namespace {

// The one application object: each CWinApp constructor points this at itself, and the destructor
// clears it only while it still points at that object. AfxGetApp, AfxGetThread and the handle and
// name getters read it.
CWinApp* g_pApp = nullptr;
// Null until AfxWinInit or AfxSetResourceHandle sets it; while null, AfxGetResourceHandle falls
// back to the instance handle.
HINSTANCE g_hResource = nullptr;

}  // namespace

// ---- command targets ----------------------------------------------------------------------------

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    // The entry with a null thunk ends the scan in FindMessageEntry, and the null base map ends
    // the walk up the chain.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const
{
    // The walk starts at the most derived map and follows pfnGetBaseMap, and the first match wins,
    // so an entry in a derived class hides one for the same message in its bases.
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->pfnThunk; ++e) {
            if (e->nMessage != nMessage) continue;
            // A command matches only on an equal notification code and an ID within [nID,
            // nLastID]. For example, an entry for 100..105 catches command 103. Other messages
            // match on the message alone.
            if (nMessage == WM_COMMAND && (e->nCode != nCode || nID < e->nID || nID > e->nLastID)) continue;
            return e;
        }
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode)
{
    const AFX_MSGMAP_ENTRY* e = FindMessageEntry(WM_COMMAND, (UINT)nCode, nID);
    if (!e) return FALSE;
    LRESULT result = 0;
    // The WPARAM packs the ID low and the code high, the same split CWnd::OnCommand undoes. The
    // handler's LRESULT is dropped and only its BOOL is returned.
    return e->pfnThunk(this, MAKEWPARAM(nID, nCode), 0, &result);
}

// ---- application ----------------------------------------------------------------------------------

BOOL CWinThread::InitInstance() { return FALSE; }

int CWinThread::ExitInstance() { return 0; }

CWinApp::CWinApp(LPCWSTR lpszAppName) : m_pszAppName(lpszAppName) { g_pApp = this; }

CWinApp::~CWinApp()
{
    if (g_pApp == this) g_pApp = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }

void CWinApp::OnHelp() {}

BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
END_MESSAGE_MAP()

CWinApp* AfxGetApp() { return g_pApp; }

CWinThread* AfxGetThread() { return g_pApp; }

LPCWSTR AfxGetAppName() { return g_pApp ? g_pApp->m_pszAppName : nullptr; }

HINSTANCE AfxGetInstanceHandle() { return g_pApp ? g_pApp->m_hInstance : nullptr; }

HINSTANCE AfxGetResourceHandle() { return g_hResource ? g_hResource : AfxGetInstanceHandle(); }

void AfxSetResourceHandle(HINSTANCE hInstResource) { g_hResource = hInstResource; }

BOOL AfxWinInit(HINSTANCE hInstance, HINSTANCE, LPWSTR lpCmdLine, int nCmdShow)
{
    // Fails when no application object was constructed. Resetting the resource handle to the
    // instance overrides any earlier AfxSetResourceHandle.
    if (!g_pApp) return FALSE;
    g_pApp->m_hInstance = hInstance;
    g_pApp->m_lpCmdLine = lpCmdLine;
    g_pApp->m_nCmdShow = nCmdShow;
    g_hResource = hInstance;
    return TRUE;
}

int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow)
{
    CWinApp* pApp = AfxGetApp();
    if (!pApp || !AfxWinInit(hInstance, hPrevInstance, lpCmdLine, nCmdShow)) return -1;
    // A dialog application does its whole work in InitInstance and returns
    // FALSE; there is no message loop after it.
    if (!pApp->InitInstance() && pApp->m_pMainWnd && pApp->m_pMainWnd->m_hWnd) pApp->m_pMainWnd->DestroyWindow();
    // ExitInstance runs and gives the exit code whether InitInstance succeeded or not.
    return pApp->ExitInstance();
}

// ---- message boxes ---------------------------------------------------------------------------------

int AfxMessageBox(LPCWSTR lpszText, UINT nType, UINT)
{
    HWND hOwner = nullptr;
    // The box is owned by the main window when there is one, otherwise by nothing.
    if (CWinApp* pApp = AfxGetApp(); pApp && pApp->m_pMainWnd) hOwner = pApp->m_pMainWnd->m_hWnd;
    // Only a box with no icon bits gets one. For example, MB_YESNO gains MB_ICONQUESTION, and
    // MB_ABORTRETRYIGNORE falls to default and stays without an icon.
    if ((nType & MB_ICONMASK) == 0) {
        // The type of box decides the icon when none is asked for.
        switch (nType & MB_TYPEMASK) {
        case MB_OK:
        case MB_OKCANCEL: nType |= MB_ICONEXCLAMATION; break;
        case MB_YESNO:
        case MB_YESNOCANCEL: nType |= MB_ICONQUESTION; break;
        default: break;
        }
    }
    return MessageBoxW(hOwner, lpszText, AfxGetAppName(), nType);
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp)
{
    CString text;
    text.LoadString(nIDPrompt);
    // A help ID of -1 stands for the prompt's own ID. A string that does not load leaves the text
    // empty.
    return AfxMessageBox(text, nType, nIDHelp == (UINT)-1 ? nIDPrompt : nIDHelp);
}

// ---- menus ----------------------------------------------------------------------------------------

CMenu* CMenu::FromHandle(HMENU hMenu)
{
    // A null handle returns null without adding an entry.
    if (!hMenu) return nullptr;
    static std::mutex mutex;
    // The map and the CMenu objects in it are never deleted here, so the same handle always yields
    // the same object on later calls.
    static auto* menus = new std::map<HMENU, CMenu*>();
    std::lock_guard<std::mutex> lock(mutex);
    // operator[] inserts a null slot for a new handle, which is then filled with a fresh object.
    CMenu*& pMenu = (*menus)[hMenu];
    if (!pMenu) {
        pMenu = new CMenu();
        pMenu->m_hMenu = hMenu;
    }
    return pMenu;
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCWSTR lpszNewItem)
{
    return AppendMenuW(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
}
