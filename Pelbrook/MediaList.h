// The media list: the media manager's main window in mode 0, a modal dialog
// that lists the model's built-in media and the media stored for the driver.
#pragma once

#include <afxdialogex.h>

#include "CommandLine.h"
#include "resource.h"

class MediaList : public CDialogEx {
public:
    // The list works on its own copy of the arguments.
    explicit MediaList(const MediaManagerArgs& args, CWnd* pParent = nullptr);

    enum { IDD = IDD_MEDIA_LIST };

protected:
    MediaManagerArgs m_Args;

    DECLARE_MESSAGE_MAP()
};
