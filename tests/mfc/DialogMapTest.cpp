// Modal dialogs of the framework: message maps with their base classes'
// entries, data exchange, the application and resource modules, message
// boxes.
#include <gtest/gtest.h>

#include <afxcontrolbars.h>
#include <afxdialogex.h>
#include <afxwinappex.h>
#include <platform_test.h>

#include <string>
#include <vector>

namespace {

// Win32 reserves the low four bits of WM_SYSCOMMAND ids, so kAbout = 16 keeps them clear and still
// matches after the 0xFFF0 mask in OnSysCommand.
enum : int {
    kDialog = 300,
    kList = 1051,
    kEdit = 1001,
    kCombo = 1000,
    kCheck = 1055,
    kButton = 1002,
    kAbout = 16,
};

// These are the controls of template kDialog, the template BaseDlg passes to CDialogEx. The IDOK
// button is the default push button, which Enter presses in the scripted run.
const RESOURCE_DIALOG_ITEM kItems[] = {
    RC_LISTBOX(kList, 6, 6, 100, 80, WS_VSCROLL | WS_TABSTOP),
    RC_EDITTEXT(kEdit, 110, 6, 60, 12, ES_AUTOHSCROLL),
    RC_COMBOBOX(kCombo, 110, 24, 60, 60, CBS_DROPDOWNLIST),
    RC_AUTOCHECKBOX(u"&Use", kCheck, 110, 40, 60, 10, 0),
    RC_PUSHBUTTON(u"&New...", kButton, 175, 6, 50, 14, 0),
    RC_DEFPUSHBUTTON(u"OK", IDOK, 110, 80, 50, 14, 0),
    RC_PUSHBUTTON(u"Cancel", IDCANCEL, 170, 80, 50, 14, 0),
};

// DS_SETFONT pairs with the face name and point size given in this entry.
const RESOURCE_DIALOG kDialogs[] = {
    {kDialog, u"Framework", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 0, 0, 230, 100,
     u"MS Shell Dlg", 8, kItems, sizeof(kItems) / sizeof(kItems[0])},
};

const RESOURCE_STRING kStrings[] = {
    {102, u"Own Title"},
    {103, u"Unable to delete the media."},
};

}  // namespace

// Supplies the program's own dialog table; the count written through pcEntries must equal the
// array length.
extern "C" const RESOURCE_DIALOG* ResourceDialogTable(UINT* pcEntries)
{
    *pcEntries = 1;
    return kDialogs;
}

// Supplies the program's own strings, 102 and 103. StringsAndTemplatesComeFromTheResourceModule
// and the message box test read these through the framework.
extern "C" const RESOURCE_STRING* ResourceStringTable(UINT* pcEntries)
{
    *pcEntries = 2;
    return kStrings;
}

namespace {

// An ID_HELP command that no dialog in its route handles reaches this map, and helpCommands counts
// the arrivals.
class TestApp : public CWinAppEx {
public:
    int helpCommands = 0;
    afx_msg void OnAppHelp() { ++helpCommands; }

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TestApp, CWinAppEx)
    ON_COMMAND(ID_HELP, &TestApp::OnAppHelp)
END_MESSAGE_MAP()

TestApp theTestApp;

// Every handler appends a label here so tests can compare the exact order of calls; SetUp empties
// it.
std::vector<std::string> g_calls;

class BaseDlg : public CDialogEx {
public:
    explicit BaseDlg(CWnd* pParent = nullptr) : CDialogEx(kDialog, pParent) {}

    CListBox m_List;
    CEdit m_Edit;
    CComboBox m_Combo;
    CButton m_Check;
    CString m_strSeen;

protected:
    // DDX_Control ties each member object to its live control window, which the OnInitDialog code
    // below depends on.
    void DoDataExchange(CDataExchange* pDX) override
    {
        CDialogEx::DoDataExchange(pDX);
        DDX_Control(pDX, kList, m_List);
        DDX_Control(pDX, kEdit, m_Edit);
        DDX_Control(pDX, kCombo, m_Combo);
        DDX_Control(pDX, kCheck, m_Check);
    }

    BOOL OnInitDialog() override
    {
        // The base call must come first: it runs data exchange, which attaches m_List, m_Combo and
        // m_Check before they are filled below.
        CDialogEx::OnInitDialog();
        // kAbout is put on the system menu so that PlatTest_SystemCommand(hDlg, kAbout) reaches
        // OnSysCommand.
        GetSystemMenu(FALSE)->AppendMenu(MF_SEPARATOR);
        GetSystemMenu(FALSE)->AppendMenu(MF_STRING, kAbout, u"&About...");
        m_List.AddString(u"2X4 (50.8 mm X 101.6 mm)");
        m_List.AddString(u"Shelf");
        m_Combo.AddString(u"Die-cut Label");
        m_Combo.AddString(u"Media With Marks");
        m_Check.SetCheck(BST_CHECKED);
        g_calls.push_back("init");
        // Returning TRUE leaves focus placement to the framework.
        return TRUE;
    }

    afx_msg void OnNew() { g_calls.push_back("new"); }
    afx_msg void OnEditChange()
    {
        // m_strSeen keeps only the latest edit text or list selection; the test expects "Shelf"
        // because the list pick comes after the typing.
        m_Edit.GetWindowText(m_strSeen);
        g_calls.push_back("edit change");
    }
    afx_msg void OnListChange()
    {
        m_List.GetText(m_List.GetCurSel(), m_strSeen);
        g_calls.push_back("list change");
    }
    // F1 reaches this through WM_HELPINFO; returning TRUE marks the request as handled.
    afx_msg BOOL OnHelpInfo(HELPINFO*)
    {
        g_calls.push_back("help");
        return TRUE;
    }
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam)
    {
        if ((nID & 0xFFF0) == kAbout)
            g_calls.push_back("about");
        else
            CDialogEx::OnSysCommand(nID, lParam);
    }
    void OnOK() override
    {
        // The label is recorded before the base call, which ends the dialog so that DoModal
        // returns IDOK.
        g_calls.push_back("ok");
        CDialogEx::OnOK();
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(BaseDlg, CDialogEx)
    ON_WM_SYSCOMMAND()
    ON_WM_HELPINFO()
    ON_BN_CLICKED(kButton, &BaseDlg::OnNew)
    ON_EN_CHANGE(kEdit, &BaseDlg::OnEditChange)
    ON_LBN_SELCHANGE(kList, &BaseDlg::OnListChange)
END_MESSAGE_MAP()

// A derived dialog: its own entries come first, the base's still apply.
class DerivedDlg : public BaseDlg {
protected:
    // This entry for kButton is found before BaseDlg's, so a click records only "new (derived)"
    // and OnNew never runs.
    afx_msg void OnNewDerived() { g_calls.push_back("new (derived)"); }
    // Picking item 1 in the drop list records "combo 1".
    afx_msg void OnComboChange() { g_calls.push_back("combo " + std::to_string(m_Combo.GetCurSel())); }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(DerivedDlg, BaseDlg)
    ON_BN_CLICKED(kButton, &DerivedDlg::OnNewDerived)
    ON_CBN_SELCHANGE(kCombo, &DerivedDlg::OnComboChange)
END_MESSAGE_MAP()

class FrameworkTest : public ::testing::Test {
protected:
    // Each test starts from a reset machine with no recorded dialogs or message boxes and a
    // freshly initialised application. The app name is set because AfxMessageBox captions use it.
    // The command line is a static, non-const buffer because AfxWinInit takes a non-const pointer.
    void SetUp() override
    {
        PlatTest_ResetMachine();
        PlatTest_ClearDialogs();
        PlatTest_ClearMessageBoxes();
        g_calls.clear();
        static WCHAR commandLine[] = u"";
        ASSERT_TRUE(AfxWinInit(GetModuleHandleW(nullptr), nullptr, commandLine, SW_SHOWDEFAULT));
        theTestApp.m_pszAppName = u"Framework Test";
    }
};

// Runs while the modal dialog is shown and plays a user's actions in a fixed order. Typing two
// characters gives two edit-change notifications. The ID_HELP command has no dialog handler, so it
// goes on to the application. Enter with focus on the list presses the default OK button.
void PlayAPerson(HWND hDlg, void*)
{
    PlatTest_TypeText(GetDlgItem(hDlg, kEdit), u"12", TRUE);
    PlatTest_PickItem(GetDlgItem(hDlg, kList), 1);
    PlatTest_PickItem(GetDlgItem(hDlg, kCombo), 1);
    PlatTest_Click(GetDlgItem(hDlg, kButton));
    PlatTest_PressKey(hDlg, VK_F1);
    PlatTest_SystemCommand(hDlg, kAbout);
    SendMessageW(hDlg, WM_COMMAND, ID_HELP, 0);
    SetFocus(GetDlgItem(hDlg, kList));
    PlatTest_PressKey(hDlg, VK_RETURN);  // the default button
}

TEST_F(FrameworkTest, MessagesReachTheHandlersOfTheClassAndItsBases)
{
    DerivedDlg dlg;
    PlatTest_PushDialogScript(PlayAPerson, nullptr);
    // The labels follow the script's order; the click shows only the derived handler, and "ok"
    // comes last because Enter closes the dialog.
    EXPECT_EQ(dlg.DoModal(), IDOK);
    const std::vector<std::string> expected = {
        "init", "edit change", "edit change", "list change", "combo 1", "new (derived)", "help", "about", "ok",
    };
    EXPECT_EQ(g_calls, expected);
    EXPECT_EQ(dlg.m_strSeen, CString(u"Shelf"));
    EXPECT_EQ(theTestApp.helpCommands, 1);  // the command no dialog handles goes to the application
    // The window is gone and so are the objects' hold on it.
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_EQ(dlg.m_List.m_hWnd, nullptr);
    // FromHandlePermanent of a null handle must give no object.
    EXPECT_EQ(CWnd::FromHandlePermanent(nullptr), nullptr);
}

TEST_F(FrameworkTest, WithoutAScriptTheDialogIsCancelled)
{
    BaseDlg dlg;
    // With no script pushed, the dialog is closed as cancelled, and only OnInitDialog has run.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(g_calls, std::vector<std::string>{"init"});
}

// Opens a nested modal dialog from inside the parent's script. The parent window must be the
// object registered for hDlg, and it is disabled while the child runs.
void OpenTheChild(HWND hDlg, void* context)
{
    auto* parent = static_cast<CWnd*>(context);
    EXPECT_EQ(CWnd::FromHandlePermanent(hDlg), parent);
    BaseDlg child(parent);
    EXPECT_EQ(child.DoModal(), IDCANCEL);
    EXPECT_TRUE(IsWindowEnabled(hDlg));  // given back once the child has closed
}

TEST_F(FrameworkTest, MainWindowOwnsDialogsWithoutParentAndMessageBoxesCarryTheAppName)
{
    BaseDlg main;
    theTestApp.m_pMainWnd = &main;
    PlatTest_PushDialogScript(OpenTheChild, &main);
    EXPECT_EQ(main.DoModal(), IDCANCEL);
    // The main dialog and its child are counted as two dialogs.
    EXPECT_EQ(PlatTest_DialogCount(), 2);
    EXPECT_EQ(theTestApp.m_pMainWnd, nullptr);  // gone with its window

    PlatTest_PushMessageBoxAnswer(IDOK);
    // The id form loads string 103 from this program's table; the caption is the app name set in
    // SetUp.
    EXPECT_EQ(AfxMessageBox(103, MB_ICONSTOP), IDOK);
    EXPECT_EQ(AfxMessageBox(u"Saved."), IDOK);
    WCHAR caption[64], text[128];
    UINT style = 0;
    ASSERT_TRUE(PlatTest_GetMessageBox(0, caption, 64, text, 128, &style));
    EXPECT_EQ(std::u16string(caption), u"Framework Test");
    EXPECT_EQ(std::u16string(text), u"Unable to delete the media.");
    EXPECT_EQ(style & MB_ICONMASK, static_cast<UINT>(MB_ICONSTOP));
    ASSERT_TRUE(PlatTest_GetMessageBox(1, caption, 64, text, 128, &style));
    // A plain-text AfxMessageBox with default style is recorded with the exclamation icon.
    EXPECT_EQ(style & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
}

TEST_F(FrameworkTest, StringsAndTemplatesComeFromTheResourceModule)
{
    CString title;
    // Before any switch, strings are resolved from this program's own table (kStrings).
    EXPECT_TRUE(title.LoadString(102));
    EXPECT_EQ(title, CString(u"Own Title"));

    WCHAR path[MAX_PATH] = {};
    ASSERT_TRUE(PlatTest_FromHostPath(KW_SATELLITE, path, MAX_PATH));
    HMODULE hSatellite = LoadLibraryW(path);
    ASSERT_NE(hSatellite, nullptr);
    // After this, string lookups and dialog templates are taken from the satellite module only.
    AfxSetResourceHandle(hSatellite);
    EXPECT_TRUE(title.LoadString(102));
    EXPECT_EQ(title, CString(u"Media List"));
    // What the resource module lacks is missing, not taken from the program.
    EXPECT_FALSE(title.LoadString(119));
    // A failed LoadString leaves the CString empty rather than keeping the previous "Media List".
    EXPECT_TRUE(title.IsEmpty());
    BaseDlg dlg;
    // The satellite module lacks template 300, so DoModal fails with -1.
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_EQ(AfxGetInstanceHandle(), GetModuleHandleW(nullptr));
    // The resource handle is restored before the library is freed, so no later lookup goes to an
    // unloaded module.
    AfxSetResourceHandle(AfxGetInstanceHandle());
    FreeLibrary(hSatellite);
}

TEST_F(FrameworkTest, VisualAndShellManagersAreKept)
{
    // GetInstance must return an object of the class registered as the default.
    CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerWindows));
    EXPECT_NE(dynamic_cast<CMFCVisualManagerWindows*>(CMFCVisualManager::GetInstance()), nullptr);
    CShellManager shell;
}

}  // namespace
