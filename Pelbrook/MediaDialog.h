// What every dialog of the media manager shares, and its two small dialogs:
// the confirmation of a deletion and the About box.
#pragma once

#include <afxdialogex.h>

#include "resource.h"

// A dialog of the media manager: F1 opens no help in any of them.
class MediaDialog : public CDialogEx {
public:
    explicit MediaDialog(UINT nIDTemplate, CWnd* pParent = nullptr) : CDialogEx(nIDTemplate, pParent) {}

protected:
    afx_msg BOOL OnHelpInfo(HELPINFO* pHelpInfo);

    DECLARE_MESSAGE_MAP()
};

// Asks whether the medium of that name is to be deleted; IDOK (Delete) or
// IDCANCEL.
class DeleteMedia : public MediaDialog {
public:
    DeleteMedia(const CString& strMediaName, CWnd* pParent = nullptr);

    enum { IDD = IDD_DELETE_MEDIA };

protected:
    BOOL OnInitDialog() override;

    CStatic m_staticMediaName;
    CString m_strMediaName;

    DECLARE_MESSAGE_MAP()
};

class CAboutDlg : public MediaDialog {
public:
    CAboutDlg();

    enum { IDD = IDD_ABOUTBOX };

protected:
    DECLARE_MESSAGE_MAP()
};
