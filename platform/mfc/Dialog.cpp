// Modal dialogs: the dialog layer runs the template; the dialog object is
// attached to its window by the first message the dialog procedure sees and
// then subclasses it, so every later message goes through the object's
// message maps.
#include "afxwin.h"
#include "mfc/Mfc.h"

namespace {

// The dialog whose window is being made on this thread.
thread_local CDialog* t_pCreating = nullptr;

INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM, LPARAM)
{
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    if (!pWnd && t_pCreating) {
        CDialog* pDlg = t_pCreating;
        t_pCreating = nullptr;
        if (pDlg->SubclassWindow(hWnd)) pWnd = pDlg;
    }
    if (message == WM_INITDIALOG) {
        // The initialisation reaches this procedure once, through the
        // dialog manager's default handling of the message.
        auto* pDlg = dynamic_cast<CDialog*>(pWnd);
        return pDlg ? pDlg->OnInitDialog() : TRUE;
    }
    return FALSE;
}

}  // namespace

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_lpszTemplateName(MAKEINTRESOURCEW(nIDTemplate)), m_nIDHelp(nIDTemplate), m_pParentWnd(pParentWnd)
{
}

CDialog::CDialog(LPCWSTR lpszTemplateName, CWnd* pParentWnd)
    : m_lpszTemplateName(lpszTemplateName), m_pParentWnd(pParentWnd)
{
    if (IS_INTRESOURCE(lpszTemplateName)) m_nIDHelp = (UINT)(UINT_PTR)lpszTemplateName;
}

INT_PTR CDialog::DoModal()
{
    HWND hParent = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    if (!hParent) {
        // Without a parent the dialog belongs to the application's main
        // window, unless it is the main window itself.
        CWinApp* pApp = AfxGetApp();
        if (pApp && pApp->m_pMainWnd && pApp->m_pMainWnd != this) hParent = pApp->m_pMainWnd->m_hWnd;
    }
    CDialog* pOuter = t_pCreating;
    t_pCreating = this;
    const INT_PTR result = DialogBoxParamW(AfxGetResourceHandle(), m_lpszTemplateName, hParent, AfxDlgProc, (LPARAM)this);
    t_pCreating = pOuter;
    if (m_hWnd && !IsWindow(m_hWnd)) Detach();
    AfxDropDeadWindows();
    return result;
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::EndDialog(int nResult) { ::EndDialog(m_hWnd, nResult); }

BOOL CDialog::OnCmdMsg(UINT nID, int nCode)
{
    if (CWnd::OnCmdMsg(nID, nCode)) return TRUE;
    // Commands the dialog does not handle go on to the application.
    CWinApp* pApp = AfxGetApp();
    return pApp ? pApp->OnCmdMsg(nID, nCode) : FALSE;
}

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()
