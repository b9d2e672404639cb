/*
 * Implements the DialogTest helpers. SetUp gives each test an empty queue of dialog scripts, the
 * application title that message boxes show, and a printer "P" of model kPX120. TearDown puts back
 * the locale and the write-denial switches that a test may have changed, then runs the base
 * teardown. Then queues one script per modal dialog, in the order the dialogs will open. The other
 * helpers read and drive controls through PlatTest calls, and add a test failure naming the
 * control id when a call fails.
 */
#include "DialogFixture.h"

#include "ModelTables.h"
#include "Pelbrook.h"

namespace {

// The context is the std::function stored in scripts_. The dialog code calls this with the open
// dialog's handle, and it forwards the handle to the script.
void RunScript(HWND hDlg, void* context) { (*static_cast<std::function<void(HWND)>*>(context))(hDlg); }

}  // namespace

void DialogTest::SetUp()
{
    PelbrookTest::SetUp();
    // Scripts a previous test queued but never used are cleared, so they cannot run in this test's
    // dialogs.
    PlatTest_ClearDialogs();
    // Message boxes carry the application's title.
    theApp.m_pszAppName = u"Media List";
    // Args always names printer "P", so that printer has to exist for every dialog test.
    AddPrinter(u"P", kPX120);
}

void DialogTest::TearDown()
{
    // These are reset even when a test stops part way through a script, so the settings do not
    // carry over to the next test.
    theApp.m_pszAppName = nullptr;
    PlatTest_SetLocale(u".", -1);
    PlatTest_DenyRegistryWrites(FALSE);
    PlatTest_DenySpoolerWrites(FALSE);
    PlatTest_DenyFormAdds(FALSE);
    PelbrookTest::TearDown();
}

MediaManagerArgs DialogTest::Args(const WCHAR* driver, BYTE unit, BYTE postPrintAction)
{
    MediaManagerArgs args;
    args.strDriverName = driver;
    args.strPrinterName = u"P";
    // The model row comes from the limits table by driver name and is cast to BYTE. The edit mode
    // keeps its default; NewArgs and EditArgs set it.
    args.byModelIndex = static_cast<BYTE>(FindModelLimitsRow(driver));
    args.byUnit = unit;
    args.byPostPrintAction = postPrintAction;
    return args;
}

void DialogTest::Then(std::function<void(HWND)> script)
{
    // scripts_ is a std::list, so adding later scripts never moves earlier ones. The pointer
    // passed below stays valid until the fixture is destroyed.
    scripts_.push_back(std::move(script));
    PlatTest_PushDialogScript(RunScript, &scripts_.back());
}

std::u16string DialogTest::Text(HWND hWnd)
{
    // The buffer starts zeroed, so a window whose text cannot be read gives an empty string. Text
    // longer than MAX_PATH is cut.
    WCHAR text[MAX_PATH] = {};
    GetWindowTextW(hWnd, text, MAX_PATH);
    return text;
}

PLATTEST_CONTROL DialogTest::Info(HWND hDlg, int id)
{
    // When the lookup fails the control's fields are all zero. EXPECT records the failure but
    // still returns this zeroed value.
    PLATTEST_CONTROL info = {};
    EXPECT_TRUE(PlatTest_GetControl(Item(hDlg, id), &info)) << "control " << id;
    return info;
}

std::vector<std::u16string> DialogTest::Items(HWND hDlg, int id)
{
    std::vector<std::u16string> items;
    WCHAR text[MAX_PATH] = {};
    // Items are read by index until the call reports there is no such item, so an empty list gives
    // an empty vector.
    for (int i = 0; PlatTest_GetItemText(Item(hDlg, id), i, text, MAX_PATH); ++i)
        items.push_back(text);
    return items;
}

void DialogTest::Type(HWND hDlg, int id, const WCHAR* text)
{
    EXPECT_TRUE(PlatTest_TypeText(Item(hDlg, id), text, TRUE)) << "control " << id;
}

void DialogTest::Enter(HWND hDlg, int id, const WCHAR* text)
{
    Type(hDlg, id, text);
    // Moving the focus to OK takes it away from the edit, so the edit's handling for losing focus
    // runs just as it would when a person leaves the field.
    SetFocus(Item(hDlg, IDOK));
}

void DialogTest::Click(HWND hDlg, int id) { EXPECT_TRUE(PlatTest_Click(Item(hDlg, id))) << "control " << id; }

void DialogTest::Pick(HWND hDlg, int id, int index)
{
    EXPECT_TRUE(PlatTest_PickItem(Item(hDlg, id), index)) << "control " << id;
}

std::vector<std::u16string> DialogTest::MessageTexts()
{
    std::vector<std::u16string> texts;
    WCHAR text[1024] = {};
    // Boxes are read from index 0 until the call fails. Each text is cut at 1024 characters.
    for (int i = 0; PlatTest_GetMessageBox(i, nullptr, 0, text, 1024, nullptr); ++i)
        texts.push_back(text);
    return texts;
}

UINT DialogTest::MessageStyle(int index)
{
    UINT style = 0;
    // The call's result is ignored, so an index with no box gives style 0.
    PlatTest_GetMessageBox(index, nullptr, 0, nullptr, 0, &style);
    return style;
}
