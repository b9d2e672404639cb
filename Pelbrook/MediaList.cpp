// The media list, its button rules, and the way to the editor and to the
// deletion of a medium.
#include "MediaList.h"

#include <new>

#include "ModelRules.h"
#include "PelbrookDlg.h"

namespace {

// Texts longer than this are cut in the list.
const int kEntryTextMax = MAX_PATH - 1;

}  // namespace

MediaList::MediaList(const MediaManagerArgs& args, CWnd* pParent) : MediaDialog(IDD, pParent), m_Args(args)
{
    m_hIcon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME));
}

// The window icon was loaded for this list alone.
MediaList::~MediaList()
{
    if (m_hIcon)
        ::DestroyIcon(m_hIcon);
}

void MediaList::DoDataExchange(CDataExchange* pDX)
{
    MediaDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_MEDIA_LIST, m_listMedia);
    DDX_Control(pDX, IDC_MEDIA_NEW, m_btnNew);
    DDX_Control(pDX, IDC_MEDIA_EDIT, m_btnEdit);
    DDX_Control(pDX, IDC_MEDIA_DELETE, m_btnDelete);
}

BEGIN_MESSAGE_MAP(MediaList, MediaDialog)
    ON_WM_SYSCOMMAND()
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_BN_CLICKED(IDC_MEDIA_NEW, &MediaList::OnBnClickedNew)
    ON_BN_CLICKED(IDC_MEDIA_EDIT, &MediaList::OnBnClickedEdit)
    ON_BN_CLICKED(IDC_MEDIA_DELETE, &MediaList::OnBnClickedDelete)
    ON_LBN_SELCHANGE(IDC_MEDIA_LIST, &MediaList::OnLbnSelchangeMediaList)
    ON_BN_CLICKED(IDOK, &MediaList::OnBnClickedOk)
    ON_BN_CLICKED(IDCLOSE, &MediaList::OnBnClickedCancel)
    ON_BN_CLICKED(IDCANCEL, &MediaList::OnBnClickedCancel)
END_MESSAGE_MAP()

BOOL MediaList::OnInitDialog()
{
    MediaDialog::OnInitDialog();

    // The About item of the system menu.
    if (CMenu* pSysMenu = GetSystemMenu(FALSE)) {
        CString strAbout;
        strAbout.LoadString(IDS_ABOUTBOX);
        if (!strAbout.IsEmpty()) {
            pSysMenu->AppendMenu(MF_SEPARATOR);
            pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAbout);
        }
    }
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    m_strRememberedName = GetBuiltInMediaDisplayName(u"2X4", m_Args.byUnit);
    FillMediaList();
    m_bSaved = FALSE;
    return TRUE;
}

bool MediaList::FillMediaList()
{
    m_listMedia.ResetContent();
    m_Media.clear();
    BOOL bUnreadable = FALSE;
    LoadDriverMedia(m_Args.strDriverName, m_Args.byUnit, m_Media, &bUnreadable);
    if (bUnreadable) {
        AfxMessageBox(IDS_STORE_UNREADABLE, MB_OK | MB_ICONERROR);
        EndDialog(IDABORT);
        return false;
    }

    std::vector<CString> entries;
    int nSelect = -1;
    try {
        auto addBuiltIn = [&](LPCWSTR pszName) {
            entries.push_back(GetBuiltInMediaDisplayName(pszName, m_Args.byUnit));
            if (m_strRememberedName == pszName)
                nSelect = static_cast<int>(entries.size()) - 1;
        };
        addBuiltIn(u"2X4");
        if (!IsMvModel(m_Args.strDriverName)) {
            addBuiltIn(u"4X4");
            addBuiltIn(u"4X6");
            if (IsWideModel(m_Args.strDriverName))
                addBuiltIn(u"6X8");
        }
        // Records of the store that carry a built-in name are not listed
        // twice.
        for (const MediaItem& item : m_Media) {
            if (IsBuiltInMediaName(item.strMediaName))
                continue;
            entries.push_back(item.strMediaName.Left(kEntryTextMax));
            if (item.strMediaName == m_strRememberedName)
                nSelect = static_cast<int>(entries.size()) - 1;
        }
    } catch (const std::bad_alloc&) {
        // No memory for the texts: the list stays empty and the buttons as
        // they were.
        return true;
    }
    for (const CString& entry : entries)
        m_listMedia.AddString(entry);

    if (nSelect < 0) {
        // The remembered name is gone (it was deleted): the entry that took
        // its place, or the last entry when it was the last.
        nSelect = m_nRememberedPosition;
        if (nSelect > static_cast<int>(entries.size()) - 1)
            nSelect = static_cast<int>(entries.size()) - 1;
        if (nSelect < 0)
            nSelect = 0;
    }
    m_listMedia.SetCurSel(nSelect);
    m_listMedia.GetText(m_listMedia.GetCurSel(), m_strRememberedName);
    ApplyButtonRules();
    return true;
}

void MediaList::ApplyButtonRules()
{
    m_btnNew.EnableWindow(m_Media.size() < MEDIA_LIST_MAX_RECORDS);
    const BOOL bStored = !IsBuiltInMediaDisplayName(m_strRememberedName) && !m_Media.empty();
    m_btnEdit.EnableWindow(bStored);
    m_btnDelete.EnableWindow(bStored);
}

void MediaList::OnLbnSelchangeMediaList()
{
    m_listMedia.GetText(m_listMedia.GetCurSel(), m_strRememberedName);
    ApplyButtonRules();
}

void MediaList::OpenMediaEditor(BYTE byEditMode)
{
    m_Args.byEditMode = byEditMode;
    CString strFormsKeyPath;
    FindMediaFormsKey(m_Args.strDriverName, m_strRememberedName, strFormsKeyPath);
    // A name no printer holds leaves the item at its defaults.
    MediaItem item;
    ReadMediaRecord(strFormsKeyPath, m_Args.strDriverName, m_strRememberedName, m_Args.byUnit, item);
    CPelbrookDlg dlg(m_Args, item, &m_strRememberedName, this);
    if (dlg.DoModal() == IDOK) {
        // The editor left the saved medium's name to be selected.
        m_bSaved = TRUE;
        FillMediaList();
    }
}

void MediaList::OnBnClickedNew() { OpenMediaEditor(EDIT_MODE_NEW); }

void MediaList::OnBnClickedEdit() { OpenMediaEditor(EDIT_MODE_EDIT); }

void MediaList::OnBnClickedDelete()
{
    DeleteMedia dlg(m_strRememberedName, this);
    m_nRememberedPosition = m_listMedia.GetCurSel();
    if (dlg.DoModal() != IDOK)
        return;
    if (DeleteMediaOnAllPrinters(m_Args.strDriverName, m_strRememberedName)) {
        // The registry deletion stands even when the form stays.
        DeleteSpoolerForm(m_Args.strPrinterName, m_strRememberedName);
    } else {
        AfxMessageBox(IDS_DELETE_FAILED, MB_OK | MB_ICONERROR);
    }
    FillMediaList();
}

void MediaList::TellRestartWhenSaved()
{
    if (m_bSaved)
        AfxMessageBox(IDS_RESTART_TO_APPLY, MB_OK | MB_ICONINFORMATION);
}

void MediaList::OnBnClickedOk()
{
    TellRestartWhenSaved();
    MediaDialog::OnOK();
}

void MediaList::OnBnClickedCancel()
{
    TellRestartWhenSaved();
    MediaDialog::OnCancel();
}

void MediaList::OnSysCommand(UINT nID, LPARAM lParam)
{
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
    } else {
        MediaDialog::OnSysCommand(nID, lParam);
    }
}

HICON MediaList::OnQueryDragIcon() { return m_hIcon; }
