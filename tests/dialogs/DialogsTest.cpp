// Modal dialogs from templates: the script a test queued plays the person,
// a dialog still open afterwards is cancelled, and nested dialogs take the
// next script.
#include "DialogFixture.h"

namespace dlgtest {
namespace {

using Events = std::vector<std::string>;

// Script for the controls dialog: it types "42" into the digits edit and clicks OK, so
// RecordingProc stores that edit's text in g_knobs.okText, which the test then expects to be "42".
void TypeAndConfirm(HWND dlg, void*)
{
    PlatTest_TypeText(GetDlgItem(dlg, kDigitsEdit), u"42", TRUE);
    PlatTest_Click(GetDlgItem(dlg, IDOK));
}

TEST_F(DialogTest, ModalDialogRunsItsScript)
{
    // The queued script plays the person once the dialog runs; with nothing queued the dialog is
    // cancelled instead, as the next test shows.
    PlatTest_PushDialogScript(TypeAndConfirm, nullptr);
    // The last argument, 9, reaches the procedure with WM_INITDIALOG and shows as the number in
    // the "WM_INITDIALOG 9" event.
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kControlsDialog), nullptr, RecordingProc, 9), IDOK);
    EXPECT_EQ(g_knobs.okText, u"42");
    // Initialised (the first tab stop gets the focus), then shown.
    ASSERT_GE(g_events.size(), 3u);
    EXPECT_EQ(g_events[0], "WM_INITDIALOG 9");
    EXPECT_EQ(g_events[1], "WM_COMMAND 10 EN_SETFOCUS");
    EXPECT_EQ(g_events[2], "WM_SHOWWINDOW 9 1");
    // Each modal run is recorded with its template id, its caption and the result it ended with;
    // index 0 is this dialog.
    ASSERT_EQ(PlatTest_DialogCount(), 1);
    UINT id = 0;
    WCHAR caption[32];
    INT_PTR result = 0;
    ASSERT_TRUE(PlatTest_GetDialog(0, &id, caption, 32, &result));
    EXPECT_EQ(id, (UINT)kControlsDialog);
    EXPECT_EQ(std::u16string(caption), u"Controls");
    EXPECT_EQ(result, IDOK);
}

TEST_F(DialogTest, ModalDialogWithoutScriptIsCancelled)
{
    // With no script queued the dialog is cancelled by one BN_CLICKED from IDCANCEL (2), with no
    // WM_CLOSE.
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kControlsDialog), nullptr, RecordingProc, 0), IDCANCEL);
    EXPECT_EQ(EventsOf("WM_COMMAND 2"), (Events{"WM_COMMAND 2 BN_CLICKED"}));
    EXPECT_EQ(EventsOf("WM_CLOSE"), Events{});

    // One that ignores Cancel is closed, then ended.
    g_events.clear();
    // With keepOpenOnCancel the procedure does not end the dialog on Cancel; the checks then
    // expect a WM_CLOSE and a second Cancel click before the dialog ends with IDCANCEL.
    g_knobs.keepOpenOnCancel = true;
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kControlsDialog), nullptr, RecordingProc, 0), IDCANCEL);
    EXPECT_EQ(EventsOf("WM_CLOSE"), Events{"WM_CLOSE"});
    EXPECT_EQ(EventsOf("WM_COMMAND 2"), (Events{"WM_COMMAND 2 BN_CLICKED", "WM_COMMAND 2 BN_CLICKED"}));
}

// Starts true, so the check after the run fails if ConfirmInner never ran.
bool g_ownerEnabledInside = true;

// First script, taken by the outer dialog: clicking kOpenNested opens the inner dialog, which
// takes the second queued script.
void OpenInner(HWND dlg, void*) { PlatTest_Click(GetDlgItem(dlg, kOpenNested)); }

void ConfirmInner(HWND dlg, void*)
{
    // The inner dialog's parent is the outer one, which must be disabled while the inner one runs.
    g_ownerEnabledInside = IsWindowEnabled(GetParent(dlg)) != FALSE;
    PlatTest_Click(GetDlgItem(dlg, IDOK));
}

TEST_F(DialogTest, NestedDialogTakesTheNextScriptAndDisablesItsOwner)
{
    PlatTest_PushDialogScript(OpenInner, nullptr);
    PlatTest_PushDialogScript(ConfirmInner, nullptr);
    // The outer dialog's script only opens the inner one, so the outer is then cancelled; the
    // inner's OK reaches the procedure and is recorded as "nested result 1".
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kNestedDialog), nullptr, RecordingProc, 1), IDCANCEL);
    EXPECT_FALSE(g_ownerEnabledInside);
    EXPECT_EQ(EventsOf("nested"), (Events{"nested result 1"}));
    // Both runs are recorded, and index 0 is the inner controls dialog.
    ASSERT_EQ(PlatTest_DialogCount(), 2);
    UINT inner = 0;
    ASSERT_TRUE(PlatTest_GetDialog(0, &inner, nullptr, 0, nullptr));
    EXPECT_EQ(inner, (UINT)kControlsDialog);
}

TEST_F(DialogTest, PressedAnswerClicksThatButton)
{
    // An answer instead of a script: the dialog's IDOK button is clicked, and DialogBoxParamW
    // returns that id.
    PlatTest_PushDialogAnswer(IDOK);
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kNestedDialog), nullptr, RecordingProc, 0), IDOK);
}

TEST_F(DialogTest, MissingTemplateFails)
{
    // Template 999 does not exist: the modal call returns -1, the modeless call returns null, and
    // the procedure is never called.
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(999), nullptr, RecordingProc, 0), -1);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(CreateDialogParamW(nullptr, MAKEINTRESOURCEW(999), nullptr, RecordingProc, 0), nullptr);
    EXPECT_EQ(g_events, Events{});
}

TEST_F(DialogTest, MessageBoxesAreRecordedAndAnswered)
{
    // One answer is queued, so it serves only the first box; the next two get IDNO for MB_YESNO
    // and IDCANCEL for MB_OKCANCEL.
    PlatTest_PushMessageBoxAnswer(IDYES);
    EXPECT_EQ(MessageBoxW(nullptr, u"Replace?", u"Export", MB_YESNO | MB_ICONWARNING), IDYES);
    EXPECT_EQ(MessageBoxW(nullptr, u"Again?", u"Export", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBoxW(nullptr, u"Stop", u"Export", MB_OKCANCEL), IDCANCEL);
    // Every box is recorded, answered from the queue or not.
    ASSERT_EQ(PlatTest_MessageBoxCount(), 3);
    WCHAR caption[16], text[16];
    UINT style = 0;
    ASSERT_TRUE(PlatTest_GetMessageBox(0, caption, 16, text, 16, &style));
    EXPECT_EQ(std::u16string(text), u"Replace?");
    EXPECT_EQ(style, (UINT)(MB_YESNO | MB_ICONWARNING));
}

TEST_F(DialogTest, SystemMenuCarriesAddedCommands)
{
    HWND dlg = OpenControls();
    HMENU menu = GetSystemMenu(dlg, FALSE);
    ASSERT_NE(menu, nullptr);
    int before = GetMenuItemCount(menu);
    ASSERT_TRUE(AppendMenuW(menu, MF_SEPARATOR, 0, nullptr));
    ASSERT_TRUE(AppendMenuW(menu, MF_STRING, 16, u"&About..."));
    EXPECT_EQ(GetMenuItemCount(menu), before + 2);
    EXPECT_EQ(GetMenuItemID(menu, before + 1), 16u);
    WCHAR text[16];
    // "&About..." is 9 characters, the ampersand included, and that count is what GetMenuStringW
    // returns.
    EXPECT_EQ(GetMenuStringW(menu, 16, text, 16, MF_BYCOMMAND), 9);
    // SC_CLOSE reaches the dialog as WM_CLOSE, which is followed by a Cancel click, as the
    // expected events show.
    EXPECT_TRUE(PlatTest_SystemCommand(dlg, SC_CLOSE));
    EXPECT_EQ(EventsOf("WM_C"), (Events{"WM_CLOSE", "WM_COMMAND 2 BN_CLICKED"}));
}

}  // namespace
}  // namespace dlgtest
