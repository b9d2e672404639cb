// The framework's extended dialog class: a modal dialog as CDialog runs it
// (the extended drawing of its background is not needed headlessly).
#pragma once

#include "afxwin.h"

// Everything declared here is part of the platform's public face; the
// library hides all other symbols.
#pragma GCC visibility push(default)

class CDialogEx : public CDialog {
public:
    CDialogEx() = default;
    explicit CDialogEx(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    explicit CDialogEx(LPCWSTR lpszTemplateName, CWnd* pParentWnd = nullptr);

protected:
    DECLARE_MESSAGE_MAP()
};

#pragma GCC visibility pop
