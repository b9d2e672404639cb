// The media list: the media manager's main window in mode 0, a modal dialog
// that lists the model's built-in media and the media stored for the
// driver, and from which media are created, edited and deleted.
#pragma once

#include <vector>

#include "CommandLine.h"
#include "MediaDialog.h"
#include "MediaItem.h"

// New is offered while fewer media than this are stored for the driver.
#define MEDIA_LIST_MAX_RECORDS 100

class MediaList : public MediaDialog {
public:
    // The list works on its own copy of the arguments.
    explicit MediaList(const MediaManagerArgs& args, CWnd* pParent = nullptr);
    ~MediaList() override;

    enum { IDD = IDD_MEDIA_LIST };

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg HICON OnQueryDragIcon();
    afx_msg void OnBnClickedNew();
    afx_msg void OnBnClickedEdit();
    afx_msg void OnBnClickedDelete();
    afx_msg void OnLbnSelchangeMediaList();
    afx_msg void OnBnClickedOk();
    afx_msg void OnBnClickedCancel();

    // Rebuilds the list from the store and selects the remembered name, or
    // else the entry at the remembered position (the last one when fewer
    // entries remain).
    // False (the list is closed with IDABORT, the user told) when the media
    // store cannot be read: no list is shown in place of what it holds.
    bool FillMediaList();
    // New while fewer than 100 media are stored; Edit and Delete for a
    // stored medium only.
    void ApplyButtonRules();
    // Opens the media editor for a new medium or for the selected one.
    void OpenMediaEditor(BYTE byEditMode);
    // Closing tells once that the new sizes need a restart to be seen.
    void TellRestartWhenSaved();

    MediaManagerArgs m_Args;
    CListBox m_listMedia;
    CButton m_btnNew;
    CButton m_btnEdit;
    CButton m_btnDelete;
    std::vector<MediaItem> m_Media;
    CString m_strRememberedName;
    int m_nRememberedPosition = 0;
    BOOL m_bSaved = FALSE;
    HICON m_hIcon = nullptr;

    DECLARE_MESSAGE_MAP()
};
