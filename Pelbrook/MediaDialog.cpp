// The media manager's shared dialog behaviour, the delete confirmation and
// the About box.
#include "MediaDialog.h"

BEGIN_MESSAGE_MAP(MediaDialog, CDialogEx)
    ON_WM_HELPINFO()
END_MESSAGE_MAP()

BOOL MediaDialog::OnHelpInfo(HELPINFO*) { return TRUE; }

DeleteMedia::DeleteMedia(const CString& strMediaName, CWnd* pParent)
    : MediaDialog(IDD, pParent), m_strMediaName(strMediaName)
{
}

BEGIN_MESSAGE_MAP(DeleteMedia, MediaDialog)
    ON_BN_CLICKED(IDOK, &DeleteMedia::OnOK)
END_MESSAGE_MAP()

BOOL DeleteMedia::OnInitDialog()
{
    MediaDialog::OnInitDialog();
    // "Media:" from the template, two spaces and the name.
    m_staticMediaName.SubclassDlgItem(IDC_DELETE_MEDIA_NAME, this);
    CString strText;
    m_staticMediaName.GetWindowText(strText);
    m_staticMediaName.SetWindowText(strText + u"  " + m_strMediaName);
    return TRUE;
}

CAboutDlg::CAboutDlg() : MediaDialog(IDD) {}

BEGIN_MESSAGE_MAP(CAboutDlg, MediaDialog)
END_MESSAGE_MAP()
