#include "MediaList.h"

MediaList::MediaList(const MediaManagerArgs& args, CWnd* pParent) : CDialogEx(IDD, pParent), m_Args(args) {}

BEGIN_MESSAGE_MAP(MediaList, CDialogEx)
END_MESSAGE_MAP()
