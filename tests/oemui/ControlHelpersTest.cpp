// Control helpers, number edits under the user's locale, typing filters and
// the file-system tests of the pages.
#include <commctrl.h>

#include "UiControls.h"
#include "UiTestSupport.h"

namespace {

using uitest::MachineTest;

// A dialog window with the controls the helpers work on; its procedure runs
// the chosen typing filter on EN_CHANGE, as the pages do.
enum Filter { kNumber, kNumberNoMinus, kDigits, kPresetName, kDirectory };
// The dialog procedure reads the filter, the last accepted text and the change count from these
// globals; SetUp resets all three for each test.
Filter g_filter = kNumber;
// Holds the text the Validate functions last accepted, which the typing tests check after every
// keystroke.
WCHAR g_lastText[MAX_PATH];
// Counts every EN_CHANGE from any edit, so the normaliser test can tell whether a text was
// rewritten.
int g_changes = 0;

// 4242 is used below as an id no control has.
const int kEdit = 1001, kCheck = 1002, kCombo = 1003, kArrows = 1004;
const int kRadios[3] = {1010, 1011, 1012};
const int kPictures[4] = {1020, 1021, 1022, 1023};

INT_PTR CALLBACK FilterProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM)
{
    // Only edit changes reach a filter; every other message returns FALSE so default dialog
    // handling applies.
    if (msg != WM_COMMAND || HIWORD(wParam) != EN_CHANGE)
        return FALSE;
    ++g_changes;
    const int id = LOWORD(wParam);
    switch (g_filter) {
    // The cases below show the limits: a number edit takes a fifth character but not a sixth, the
    // digits edit stops at four, and only kNumber lets a leading minus through.
    case kNumber: ValidateNumberEdit(hDlg, id, g_lastText, 5, TRUE); break;
    case kNumberNoMinus: ValidateNumberEdit(hDlg, id, g_lastText, 5, FALSE); break;
    case kDigits: ValidateDigitsEdit(hDlg, id, g_lastText, 4); break;
    case kPresetName: ValidatePresetNameEdit(hDlg, g_lastText); break;
    case kDirectory: ValidateDirectoryEdit(hDlg, g_lastText); break;
    }
    return TRUE;
}

class ControlHelpersTest : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        // A WC_DIALOG window made directly gets its procedure through DWLP_DLGPROC, so the child
        // edits' EN_CHANGE notifications reach FilterProc.
        dlg_ = CreateWindowExW(0, WC_DIALOG, u"Page", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                               nullptr);
        ASSERT_NE(dlg_, nullptr);
        SetWindowLongPtrW(dlg_, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(FilterProc));
        Make(u"Edit", kEdit, ES_AUTOHSCROLL);
        Make(u"Edit", IDC_PRESET_NAME, ES_AUTOHSCROLL);
        Make(u"Edit", IDC_LOG_DIRECTORY, ES_AUTOHSCROLL);
        Make(u"Button", kCheck, BS_AUTO3STATE);
        Make(u"ComboBox", kCombo, CBS_DROPDOWNLIST);
        Make(UPDOWN_CLASSW, kArrows, 0);
        for (int id : kRadios) Make(u"Button", id, BS_AUTORADIOBUTTON);
        for (int id : kPictures) Make(u"Static", id, SS_BITMAP);
        // Reset after the controls exist, so each test starts with no accepted text and no counted
        // changes.
        g_filter = kNumber;
        g_lastText[0] = 0;
        g_changes = 0;
    }
    void TearDown() override
    {
        DestroyWindow(dlg_);
        // Tests switch to a comma separator; restoring "." here keeps later tests on the point
        // locale even when one stops midway.
        PlatTest_SetLocale(u".", -1);
        MachineTest::TearDown();
    }
    void Make(const WCHAR* cls, int id, DWORD style)
    {
        // ASSERT_NE here only returns from Make, so SetUp carries on after a failed control.
        ASSERT_NE(CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, 0, 0, 50, 14, dlg_,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr),
                  nullptr);
    }
    std::u16string Text(int id)
    {
        WCHAR text[MAX_PATH] = {};
        // Reads at most MAX_PATH - 1 characters.
        GetDlgItemTextW(dlg_, id, text, MAX_PATH);
        return text;
    }
    // The person types one more character at the end of the text.
    void TypeAtEnd(int id, const WCHAR* text)
    {
        HWND edit = GetDlgItem(dlg_, id);
        // A position past any text collapses the selection to the end, so the typed character is
        // appended.
        SendMessageW(edit, EM_SETSEL, 0x7FFF, 0x7FFF);
        ASSERT_TRUE(PlatTest_TypeText(edit, text, FALSE));
    }
    HWND dlg_ = nullptr;
};

TEST_F(ControlHelpersTest, NumbersShowAndReadTheUsersDecimalSeparator)
{
    PlatTest_SetLocale(u",", -1);
    // -125 with one decimal reads as -12.5, shown with the locale's comma; 300 below lies outside
    // 254 and -254, so the default 0 shows as 0.0.
    SetScaledIntText(dlg_, kEdit, 1, 0, 254, -254, -125);
    EXPECT_EQ(Text(kEdit), u"-12,5");
    SetDlgItemTextW(dlg_, kEdit, u"3,7");
    EXPECT_FLOAT_EQ(GetEditFloat(dlg_, kEdit, 1, 0.0f, 254, -254), 3.7f);
    SetFloatText(dlg_, kEdit, 2, 1.005f, 1.0f, -1.0f);
    EXPECT_EQ(Text(kEdit), u"1,00");
    PlatTest_SetLocale(u".", -1);
    SetScaledIntText(dlg_, kEdit, 1, 0, 254, -254, 300);  // out of limits: the default
    EXPECT_EQ(Text(kEdit), u"0.0");
    // With no dialog the default comes back unchanged.
    EXPECT_FLOAT_EQ(GetEditFloat(nullptr, kEdit, 1, 4.5f, 254, -254), 4.5f);
}

TEST_F(ControlHelpersTest, NormalisersClampRoundAndRewriteOnlyWhatChanged)
{
    // With two decimals the limit 100 is 1.00, so -1.5 is clamped to -1.00; with one decimal 254
    // is 25.4 and -1.5 stays.
    const struct {
        const char* name;
        void (*normalise)(HWND);
        const WCHAR* before;
        const WCHAR* after;
    } cases[] = {
        {"copies 0", [](HWND h) { NormaliseIntEdit(h, kEdit, 9999); }, u"0", u"1"},
        {"copies 99999", [](HWND h) { NormaliseIntEdit(h, kEdit, 9999); }, u"99999", u"9999"},
        {"copies 12", [](HWND h) { NormaliseIntEdit(h, kEdit, 9999); }, u"12", u"12"},
        {"scale emptied", [](HWND h) { NormaliseScaleEdit(h, kEdit); }, u"", u"100.0"},
        {"scale 250", [](HWND h) { NormaliseScaleEdit(h, kEdit); }, u"250", u"200.0"},
        {"scale 49.94", [](HWND h) { NormaliseScaleEdit(h, kEdit); }, u"49.94", u"50.0"},
        {"stop position mm", [](HWND h) { NormaliseEditNumber(h, kEdit, 1, 254, -254); }, u"-1.5", u"-1.5"},
        {"stop position inch", [](HWND h) { NormaliseEditNumber(h, kEdit, 2, 100, -100); }, u"-1.5", u"-1.00"},
        {"stop position 0", [](HWND h) { NormaliseEditNumber(h, kEdit, 0, 100, -100); }, u"7.6", u"8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // kDirectory accepts these short texts, so the filter never alters what a normaliser
        // writes.
        g_filter = kDirectory;  // accepts every short text
        SetDlgItemTextW(dlg_, kEdit, c.before);
        // Counted from here, a rewrite raises exactly one EN_CHANGE and an untouched text none,
        // e.g. "12" stays while "0" becomes "1".
        g_changes = 0;
        c.normalise(dlg_);
        EXPECT_EQ(Text(kEdit), c.after);
        const bool rewritten = std::u16string(c.before) != c.after;
        // Scale cases are left out of the count check; only their text is compared.
        if (std::string(c.name).rfind("scale", 0) != 0) {
            EXPECT_EQ(g_changes, rewritten ? 1 : 0);
        }
    }
}

TEST_F(ControlHelpersTest, TypingFiltersKeepTheLastAcceptedText)
{
    // At 35 and 100 characters each filter refuses one more, as the "n" and "x" cases show.
    const std::u16string longName(35, u'n'), longFolder(100, u'd');
    const struct {
        Filter filter;
        int id;
        const WCHAR* before;
        const WCHAR* typed;
        const WCHAR* after;
    } cases[] = {
        {kNumber, kEdit, u"", u"-", u"-"},
        {kNumber, kEdit, u"-0", u".", u"-0."},
        {kNumber, kEdit, u"12.", u"5", u"12.5"},
        {kNumber, kEdit, u"1.2", u".", u"1.2"},
        {kNumber, kEdit, u"-", u"-", u"-"},
        {kNumber, kEdit, u"1", u"-", u"1"},
        {kNumber, kEdit, u"12345", u"6", u"12345"},
        {kNumberNoMinus, kEdit, u"", u"-", u""},
        {kDigits, kEdit, u"12", u"a", u"12"},
        {kDigits, kEdit, u"1234", u"5", u"1234"},
        {kDigits, kEdit, u"12", u"3", u"123"},
        {kPresetName, IDC_PRESET_NAME, longName.c_str(), u"n", longName.c_str()},
        {kPresetName, IDC_PRESET_NAME, u"ab", u"?", u"ab"},
        {kPresetName, IDC_PRESET_NAME, u"ab", u"|", u"ab"},
        {kPresetName, IDC_PRESET_NAME, u"ab", u" ", u"ab "},
        {kDirectory, IDC_LOG_DIRECTORY, longFolder.c_str(), u"x", longFolder.c_str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(uitest::Narrow(std::u16string(c.before) + u" + " + c.typed));
        g_filter = c.filter;
        // Cleared before the text is set, so the assertion below proves that SetDlgItemTextW's own
        // EN_CHANGE went through the filter and was stored.
        g_lastText[0] = 0;
        SetDlgItemTextW(dlg_, c.id, c.before);
        ASSERT_EQ(std::u16string(g_lastText), c.before);
        TypeAtEnd(c.id, c.typed);
        EXPECT_EQ(Text(c.id), c.after);
        EXPECT_EQ(std::u16string(g_lastText), c.after);
    }
    // Under a comma locale the comma is the decimal point.
    PlatTest_SetLocale(u",", -1);
    // Under the comma locale ",7" is a decimal part, and a second comma is refused like a second
    // point.
    g_filter = kNumber;
    SetDlgItemTextW(dlg_, kEdit, u"3");
    TypeAtEnd(kEdit, u",7");
    EXPECT_EQ(Text(kEdit), u"3,7");
    TypeAtEnd(kEdit, u",");
    EXPECT_EQ(Text(kEdit), u"3,7");
}

TEST_F(ControlHelpersTest, ChecksRadiosListsAndPictures)
{
    // With 5 as the last argument the indeterminate state is kept, with 0 the box reads unchecked;
    // an id with no control reads 0.
    SetCheck(dlg_, kCheck, BST_INDETERMINATE, 5);
    EXPECT_EQ(GetCheck(dlg_, kCheck), (UINT)BST_INDETERMINATE);
    SetCheck(dlg_, kCheck, BST_INDETERMINATE, 0);
    EXPECT_EQ(GetCheck(dlg_, kCheck), (UINT)BST_UNCHECKED);
    EXPECT_EQ(GetCheck(dlg_, 4242), 0u);

    // 7 is past the three buttons, so the default 1 is checked.
    SetRadioGroup(dlg_, kRadios, 3, 1, 7);  // out of range: the default
    EXPECT_EQ(GetRadioGroup(dlg_, kRadios, 3, 0), 1);
    const int withMissing[3] = {kRadios[0], 4242, kRadios[2]};
    SetRadioGroup(dlg_, withMissing, 3, 0, 2);  // a missing button: nothing at all
    EXPECT_EQ(GetRadioGroup(dlg_, kRadios, 3, 0), 1);
    EXPECT_EQ(GetRadioGroup(dlg_, withMissing, 3, 9), 9);  // the walk stops at the missing one

    std::vector<LPCWSTR> texts = {u"High Density", u"RLE Compression", u"Uncompressed 8-bit"};
    // FillComboStrings empties the vector it is given and selects index 2; GetComboSel on a
    // missing control returns the default.
    FillComboStrings(dlg_, kCombo, texts, 2, 3);
    EXPECT_TRUE(texts.empty());
    EXPECT_EQ(GetComboSel(dlg_, kCombo, -1), 2);
    EXPECT_EQ(GetComboSel(dlg_, 4242, 5), 5);

    // Only index 3 is shown; 9 is out of range and shows the first picture.
    ShowBitmapGroup(dlg_, kPictures, 3);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(IsWindowVisible(GetDlgItem(dlg_, kPictures[i])) != FALSE, i == 3);
    ShowBitmapGroup(dlg_, kPictures, 9);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg_, kPictures[0])));

    // Reads back as lower 1 and upper 9999.
    SetUpDownRange(dlg_, kArrows, 9999, 1);
    int lower = 0, upper = 0;
    SendDlgItemMessageW(dlg_, kArrows, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&upper));
    EXPECT_EQ(lower, 1);
    EXPECT_EQ(upper, 9999);

    g_filter = kDirectory;
    const std::u16string long300(300, u'x');
    // WM_SETTEXT sets all 300 characters; GetItemTextCopy fills a MAX_PATH buffer, so 259
    // characters plus the terminator come back, and a null dialog gives FALSE.
    SendDlgItemMessageW(dlg_, kEdit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(long300.c_str()));
    WCHAR copy[MAX_PATH];
    EXPECT_TRUE(GetItemTextCopy(dlg_, kEdit, copy));
    EXPECT_EQ(std::u16string(copy), std::u16string(259, u'x'));
    EXPECT_FALSE(GetItemTextCopy(nullptr, kEdit, copy));
}

TEST_F(ControlHelpersTest, ElevatedStartsAndFileSystemTests)
{
    PlatTest_ClearShellExecutes();
    // Empty or null arguments return FALSE before any shell start; with arguments one start is
    // recorded with the "runas" verb though the program is missing and the call fails.
    EXPECT_FALSE(RunElevated(u"C:\\Drivers\\KWMD37Act.exe", u""));
    EXPECT_FALSE(RunElevated(u"C:\\Drivers\\KWMD37Act.exe", nullptr));
    EXPECT_EQ(PlatTest_ShellExecuteCount(), 0);
    EXPECT_FALSE(RunElevated(u"C:\\Drivers\\KWMD37Act.exe", u" 0 \"a\""));  // no such program
    ASSERT_EQ(PlatTest_ShellExecuteCount(), 1);
    WCHAR verb[8];
    ASSERT_TRUE(PlatTest_GetShellExecute(0, verb, 8, nullptr, 0, nullptr, 0));
    EXPECT_EQ(std::u16string(verb), u"runas");

    ASSERT_TRUE(CreateDirectoryW(u"C:\\Logs", nullptr));
    HANDLE h = CreateFileW(u"C:\\Logs\\a.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    // isDirectoryExist is true only for an existing folder: a wildcard, a file or a missing path
    // gives false.
    EXPECT_TRUE(isDirectoryExist(u"C:\\Logs"));
    EXPECT_FALSE(isDirectoryExist(u"C:\\Log*"));
    EXPECT_FALSE(isDirectoryExist(u"C:\\Logs\\a.txt"));
    EXPECT_FALSE(isDirectoryExist(u"C:\\Missing"));
    // isFileWriteable holds for a file in a missing folder and for existing files and folders, and
    // fails once either carries the read-only attribute.
    EXPECT_TRUE(isFileWriteable(u"C:\\Missing\\new.txt"));
    EXPECT_TRUE(isFileWriteable(u"C:\\Logs\\a.txt"));
    EXPECT_TRUE(isFileWriteable(u"C:\\Logs"));
    ASSERT_TRUE(SetFileAttributesW(u"C:\\Logs\\a.txt", FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(SetFileAttributesW(u"C:\\Logs", FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(isFileWriteable(u"C:\\Logs\\a.txt"));
    EXPECT_FALSE(isFileWriteable(u"C:\\Logs"));
    SetFileAttributesW(u"C:\\Logs", FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesW(u"C:\\Logs\\a.txt", FILE_ATTRIBUTE_NORMAL);
}

TEST_F(ControlHelpersTest, ResourceStringsLiveInTheCallersHeap)
{
    WCHAR path[MAX_PATH];
    ASSERT_TRUE(PlatTest_FromHostPath(KW_RESOURCE_SO, path, MAX_PATH));
    std::u16string dll(path);
    // The host library name ends in ".so"; dropping three characters and adding ".dll", e.g. x.so
    // to x.dll, gives the name loaded under the Windows path.
    dll = dll.substr(0, dll.size() - 3) + u".dll";
    HMODULE module = LoadLibraryW(dll.c_str());
    ASSERT_NE(module, nullptr);
    // The global resource module is swapped for this test and restored afterwards, so later tests
    // load from their own.
    HINSTANCE saved = g_hResourceModule;
    g_hResourceModule = module;
    HANDLE heap = HeapCreate(0, 0, 0);
    // The string is allocated in the given heap, so destroying the heap releases it; an id with no
    // string yields nullptr.
    LPWSTR text = LoadResString(heap, 89);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), u"Current Settings");
    EXPECT_EQ(LoadResString(heap, 65000), nullptr);
    HeapDestroy(heap);
    g_hResourceModule = saved;
    FreeLibrary(module);
}

}  // namespace
