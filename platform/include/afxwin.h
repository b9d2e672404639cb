// The application framework's core classes, the small subset a dialog
// application uses: the application object and its resource module, window
// objects over the dialog layer's windows, modal dialogs with message maps
// and data exchange, the common controls, menus and message boxes.
//
// A program built on the framework defines one global application object
// (a class derived from CWinApp) and links the framework's program entry,
// which calls AfxWinMain: it initialises the framework with the program's
// instance and command line, runs the application's InitInstance and, when
// that returns FALSE, ends the program with the code of ExitInstance.
#pragma once

#include <utility>

#include "windows.h"
#include "commctrl.h"
#include "afxstr.h"

// Everything declared here is part of the platform's public face; the
// library hides all other symbols.
#pragma GCC visibility push(default)

#define afx_msg

// Framework command ids.
#define ID_HELP 0xE146
#define ID_DEFAULT_HELP 0xE147

// Restart-manager support flags of an application.
#define AFX_RESTART_MANAGER_SUPPORT_RESTART 0x01

class CObject;
class CCmdTarget;
class CWnd;
class CDialog;
class CWinApp;

// ---- run-time classes -----------------------------------------------------------------------------
// What RUNTIME_CLASS names: a class's name and the routine that makes one.
struct CRuntimeClass {
    LPCSTR m_lpszClassName;
    CObject* (*m_pfnCreateObject)();
    CObject* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
};

// A class that can be made from its run-time class declares a static
// CRuntimeClass named "class" followed by the class name.
#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

class CObject {
public:
    virtual ~CObject() = default;

protected:
    CObject() = default;
};

// ---- message maps ----------------------------------------------------------------------------------
// One entry: the message (WM_COMMAND with a notification code and an id
// range for control notifications and commands) and the routine that calls
// the handler with the message's parameters unpacked; it sets the result and
// answers TRUE when it handled the message.
typedef BOOL (*AFX_PMSGTHUNK)(CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam, LRESULT* pResult);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nCode;
    UINT nID;
    UINT nLastID;
    AFX_PMSGTHUNK pfnThunk;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// Calls a handler with the parameters its signature takes.  The thunks are
// made in each module that has a message map, and stay inside it.
template <class C> static BOOL AfxCallHandler(void (C::*pfn)(), CCmdTarget* p, WPARAM, LPARAM, LRESULT* pResult)
{
    (static_cast<C*>(p)->*pfn)();
    *pResult = 0;
    return TRUE;
}
template <class C> static BOOL AfxCallHandler(void (C::*pfn)(UINT, LPARAM), CCmdTarget* p, WPARAM w, LPARAM l, LRESULT* pResult)
{
    (static_cast<C*>(p)->*pfn)((UINT)w, l);
    *pResult = 0;
    return TRUE;
}
template <class C> static BOOL AfxCallHandler(HICON (C::*pfn)(), CCmdTarget* p, WPARAM, LPARAM, LRESULT* pResult)
{
    *pResult = (LRESULT)(static_cast<C*>(p)->*pfn)();
    return TRUE;
}
template <class C> static BOOL AfxCallHandler(BOOL (C::*pfn)(HELPINFO*), CCmdTarget* p, WPARAM, LPARAM l, LRESULT* pResult)
{
    *pResult = (static_cast<C*>(p)->*pfn)((HELPINFO*)l);
    return TRUE;
}
template <class C> static BOOL AfxCallHandler(LRESULT (C::*pfn)(WPARAM, LPARAM), CCmdTarget* p, WPARAM w, LPARAM l, LRESULT* pResult)
{
    *pResult = (static_cast<C*>(p)->*pfn)(w, l);
    return TRUE;
}

template <auto pfn> static BOOL AfxMsgThunk(CCmdTarget* p, WPARAM w, LPARAM l, LRESULT* pResult)
{
    return AfxCallHandler(pfn, p, w, l, pResult);
}

#define DECLARE_MESSAGE_MAP()                          \
protected:                                             \
    static const AFX_MSGMAP* GetThisMessageMap();      \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                        \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                   \
    {                                                                                 \
        using ThisClass [[maybe_unused]] = theClass;                                  \
        using TheBaseClass = baseClass;                                               \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define END_MESSAGE_MAP()                                                            \
        {0, 0, 0, 0, nullptr}};                                                      \
        static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
        return &messageMap;                                                          \
    }

#define ON_MESSAGE(message, memberFxn) {(UINT)(message), 0, 0, 0, &AfxMsgThunk<memberFxn>},
#define ON_COMMAND(id, memberFxn) {WM_COMMAND, 0, (UINT)(id), (UINT)(id), &AfxMsgThunk<memberFxn>},
#define ON_CONTROL(code, id, memberFxn) {WM_COMMAND, (UINT)(code), (UINT)(id), (UINT)(id), &AfxMsgThunk<memberFxn>},
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#define ON_WM_SYSCOMMAND() {WM_SYSCOMMAND, 0, 0, 0, &AfxMsgThunk<&ThisClass::OnSysCommand>},
#define ON_WM_PAINT() {WM_PAINT, 0, 0, 0, &AfxMsgThunk<&ThisClass::OnPaint>},
#define ON_WM_QUERYDRAGICON() {WM_QUERYDRAGICON, 0, 0, 0, &AfxMsgThunk<&ThisClass::OnQueryDragIcon>},
#define ON_WM_HELPINFO() {WM_HELP, 0, 0, 0, &AfxMsgThunk<&ThisClass::OnHelpInfo>},
#define ON_WM_CLOSE() {WM_CLOSE, 0, 0, 0, &AfxMsgThunk<&ThisClass::OnClose>},
#define ON_WM_DESTROY() {WM_DESTROY, 0, 0, 0, &AfxMsgThunk<&ThisClass::OnDestroy>},

// ---- command targets -------------------------------------------------------------------------------
class CCmdTarget : public CObject {
public:
    // Finds the command (or control notification) in the message maps of
    // the object's class and its bases and calls its handler.
    virtual BOOL OnCmdMsg(UINT nID, int nCode);

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
    // The entry for a message (for WM_COMMAND: for the code and id), or null.
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const;
};

// ---- application ---------------------------------------------------------------------------------
class CWinThread : public CCmdTarget {
public:
    CWnd* m_pMainWnd = nullptr;

    virtual BOOL InitInstance();
    virtual int ExitInstance();
};

class CWinApp : public CWinThread {
public:
    // The program's name: the title of message boxes.
    LPCWSTR m_pszAppName = nullptr;
    HINSTANCE m_hInstance = nullptr;
    // The command line after the program name and the blanks that follow it.
    LPWSTR m_lpCmdLine = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;
    DWORD m_dwRestartManagerSupportFlags = 0;

    // The one application object of the program.
    explicit CWinApp(LPCWSTR lpszAppName = nullptr);
    ~CWinApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    // The framework's Help command: there is no help file to open.
    afx_msg void OnHelp();

protected:
    DECLARE_MESSAGE_MAP()
};

CWinApp* AfxGetApp();
CWinThread* AfxGetThread();
LPCWSTR AfxGetAppName();
HINSTANCE AfxGetInstanceHandle();
// The module from which the framework loads strings and dialog templates:
// the program itself unless another module (a satellite resource library)
// was made the resource module.
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE hInstResource);
// Initialises the framework for the program: instance and resource handles
// and the command line (lpCmdLine: the text after the program name).
BOOL AfxWinInit(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow);
int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow);

// A message box captioned with the application's name.
int AfxMessageBox(LPCWSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
// The same with a string of the resource module.
int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = (UINT)-1);

// ---- menus ---------------------------------------------------------------------------------------
class CMenu : public CObject {
public:
    HMENU m_hMenu = nullptr;

    static CMenu* FromHandle(HMENU hMenu);
    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCWSTR lpszNewItem = nullptr);
    operator HMENU() const { return m_hMenu; }
};

// ---- windows ------------------------------------------------------------------------------------
class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
};

class CWnd : public CCmdTarget {
public:
    HWND m_hWnd = nullptr;

    CWnd() = default;
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    operator HWND() const { return m_hWnd; }
    HWND GetSafeHwnd() const { return m_hWnd; }

    // The object of a window: the one attached to it, or a temporary one
    // that the framework keeps until the window is gone.
    static CWnd* FromHandle(HWND hWnd);
    // Only an attached object; null otherwise.
    static CWnd* FromHandlePermanent(HWND hWnd);
    BOOL Attach(HWND hWndNew);
    HWND Detach();
    // Attaches the object and routes the window's messages through it.
    BOOL SubclassWindow(HWND hWnd);
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);

    CWnd* GetDlgItem(int nID) const;
    int GetDlgCtrlID() const;
    CWnd* GetParent() const;
    void SetWindowText(LPCWSTR lpszString);
    int GetWindowText(LPWSTR lpszStringBuf, int nMaxCount) const;
    void GetWindowText(CString& rString) const;
    int GetWindowTextLength() const;
    void SetDlgItemText(int nID, LPCWSTR lpszString);
    int GetDlgItemText(int nID, CString& rString) const;
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL ShowWindow(int nCmdShow);
    BOOL IsWindowVisible() const;
    BOOL IsIconic() const;
    CWnd* SetFocus();
    static CWnd* GetFocus();
    BOOL SetForegroundWindow();
    HICON SetIcon(HICON hIcon, BOOL bBigIcon);
    HICON GetIcon(BOOL bBigIcon) const;
    CMenu* GetSystemMenu(BOOL bRevert) const;
    void Invalidate(BOOL bErase = TRUE);
    void UpdateWindow();
    void GetClientRect(LPRECT lpRect) const;
    void GetWindowRect(LPRECT lpRect) const;
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    virtual BOOL DestroyWindow();

    // The message path: WindowProc hands the message to OnWndMsg, which
    // finds its handler in the message maps; what is not handled goes to
    // DefWindowProc (the window's own procedure before it was subclassed).
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The default handling of the message being handled.
    LRESULT Default();

    virtual void DoDataExchange(CDataExchange* pDX);
    // Data exchange between the controls and the object's members.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg void OnPaint();
    afx_msg HICON OnQueryDragIcon();
    afx_msg BOOL OnHelpInfo(HELPINFO* pHelpInfo);
    afx_msg void OnClose();
    afx_msg void OnDestroy();

    WNDPROC m_pfnSuper = nullptr;  // the window's procedure before subclassing

protected:
    DECLARE_MESSAGE_MAP()
};

// The window procedure of subclassed windows.
LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// Binds a control of the dialog to a control object (once).
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);

// ---- dialogs ------------------------------------------------------------------------------------
class CDialog : public CWnd {
public:
    CDialog() = default;
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    explicit CDialog(LPCWSTR lpszTemplateName, CWnd* pParentWnd = nullptr);

    // Runs the dialog of the template from the framework's resource module;
    // the result given to EndDialog, or -1 when the dialog cannot be made.
    virtual INT_PTR DoModal();
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    void EndDialog(int nResult);

    BOOL OnCmdMsg(UINT nID, int nCode) override;

    LPCWSTR m_lpszTemplateName = nullptr;
    UINT m_nIDHelp = 0;
    CWnd* m_pParentWnd = nullptr;

protected:
    DECLARE_MESSAGE_MAP()
};

// ---- controls -------------------------------------------------------------------------------------
class CStatic : public CWnd {
public:
    HBITMAP SetBitmap(HBITMAP hBitmap);
    HBITMAP GetBitmap() const;
    HICON SetIcon(HICON hIcon);
};

class CButton : public CWnd {
public:
    int GetCheck() const;
    void SetCheck(int nCheck);
    HBITMAP SetBitmap(HBITMAP hBitmap);
};

class CEdit : public CWnd {
public:
    void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE);
    void GetSel(int& nStartChar, int& nEndChar) const;
    void SetLimitText(UINT nMax);
    void ReplaceSel(LPCWSTR lpszNewText, BOOL bCanUndo = FALSE);
};

class CComboBox : public CWnd {
public:
    int AddString(LPCWSTR lpszString);
    int InsertString(int nIndex, LPCWSTR lpszString);
    int DeleteString(UINT nIndex);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int nSelect);
    int GetLBText(int nIndex, CString& rString) const;
    int FindStringExact(int nIndexStart, LPCWSTR lpszFind) const;
    int SetItemData(int nIndex, DWORD_PTR dwItemData);
    DWORD_PTR GetItemData(int nIndex) const;
};

class CListBox : public CWnd {
public:
    int AddString(LPCWSTR lpszItem);
    int InsertString(int nIndex, LPCWSTR lpszItem);
    int DeleteString(UINT nIndex);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int nSelect);
    void GetText(int nIndex, CString& rString) const;
    int GetTextLen(int nIndex) const;
    int FindStringExact(int nIndexStart, LPCWSTR lpszFind) const;
};

#pragma GCC visibility pop
