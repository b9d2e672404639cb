// Print presets on the Basic page: saving, overwriting and deleting them
// through their dialogs, the name rules and messages, the 100-file limit,
// choosing a preset, and the looks of the preset buttons.
#include "SheetFixture.h"

#include <platform_test.h>

#include "HeldElsewhere.h"
#include "Presets.h"
#include "UserDevMode.h"

namespace prefstest {
namespace {

using Texts = std::vector<std::u16string>;

// Each preset is one .ini file in a per-driver folder under ProgramData, named after the preset.
const std::u16string kFolder = u"C:\\ProgramData\\Quenwick\\" + std::u16string(kHK80);

class PresetTest : public SheetTest {
protected:
    // For example, "Daily" becomes kFolder + "\Daily.ini".
    static std::u16string PresetFile(const std::u16string& name) { return kFolder + u"\\" + name + u".ini"; }
    static bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
    // Saves the settings as a new preset through the save button.
    void SaveAs(const std::u16string& name)
    {
        OnNextDialog([name](HWND dlg) {
            SheetTest::Enter(GetDlgItem(dlg, IDC_PRESET_NAME), name);
            PlatTest_Click(GetDlgItem(dlg, IDC_NEW_PRESET_SAVE));
        });
        ASSERT_TRUE(ClickPicture(IDC_SAVE_PRESET));
    }
    // The saved darkness of a preset file.
    static int FileDarkness(const std::u16string& name)
    {
        return static_cast<int>(GetPrivateProfileIntW(u"PRESET", u"Darkness", -1, PresetFile(name).c_str()));
    }
};

// A new preset is written with the current darkness, 11, added after "Current Settings" and
// selected. The delete button then changes from its disabled picture to its normal one. The save
// button shows its hover picture, because the cursor never left it.
TEST_F(PresetTest, SavingANewPresetSelectsIt)
{
    Open(kHK80, [](DEVMODEW*, OEMDEV* p) { p->byDarkness = 11; });
    EXPECT_TRUE(Shown(IDC_DELETE_PRESET_DISABLED));
    OnNextDialog([](HWND dlg) {
        EXPECT_EQ(SheetTest::Text(dlg), u"New Print Preset");
        EXPECT_EQ(SheetTest::Text(GetDlgItem(dlg, IDC_PRESET_NAME)), u"New Preset Name");
        SheetTest::Enter(GetDlgItem(dlg, IDC_PRESET_NAME), u"Daily labels");
        PlatTest_Click(GetDlgItem(dlg, IDC_NEW_PRESET_SAVE));
    });
    ASSERT_TRUE(ClickPicture(IDC_SAVE_PRESET));
    EXPECT_TRUE(Exists(PresetFile(u"Daily labels")));
    EXPECT_EQ(FileDarkness(u"Daily labels"), 11);
    EXPECT_EQ(Items(IDC_PRESET_LIST), (Texts{u"Current Settings", u"Daily labels"}));
    EXPECT_EQ(Text(IDC_PRESET_LIST), u"Daily labels");
    EXPECT_EQ(std::u16string(Block()->szPrintPresetName), u"Daily labels");
    EXPECT_TRUE(Shown(IDC_DELETE_PRESET)) << "a preset can be deleted";
    EXPECT_TRUE(Shown(IDC_SAVE_PRESET_HOVER)) << "the cursor is still on it";
}

TEST_F(PresetTest, PresetNameRulesAndMessages)
{
    Open(kHK80);
    SaveAs(u"Daily");
    // Page index 0 is the Basic page, where the preset list lives.
    ShowPage(0);
    // Back on "Current Settings", a new name is asked for again.
    ASSERT_TRUE(Pick(IDC_PRESET_LIST, u"Current Settings"));
    // Names stop at 35 characters, and ?, |, " and : are refused as they are typed. Saving then
    // checks three cases in order. An empty name asks for one. "current settings" and "DAILY"
    // clash with existing names regardless of case, and the dialog stays open for each. A name of
    // three blanks is finally accepted.
    OnNextDialog([](HWND dlg) {
        HWND edit = GetDlgItem(dlg, IDC_PRESET_NAME);
        const std::u16string limit(35, u'n');
        ASSERT_TRUE(PlatTest_TypeText(edit, limit.c_str(), TRUE));
        PlatTest_TypeText(edit, u"x", FALSE);
        EXPECT_EQ(SheetTest::Text(edit), limit) << "a 36th character is undone";
        for (const char16_t* bad : {u"?", u"|", u"\"", u":"}) {
            PlatTest_TypeText(edit, u"ab", TRUE);
            PlatTest_TypeText(edit, bad, FALSE);
            EXPECT_EQ(SheetTest::Text(edit), u"ab") << Narrow(bad);
        }
        // "\b" typed over the whole text erases it, leaving the name empty.
        PlatTest_TypeText(edit, u"\b", TRUE);
        PlatTest_Click(GetDlgItem(dlg, IDC_NEW_PRESET_SAVE));
        SheetTest::Enter(edit, u"current settings");
        PlatTest_Click(GetDlgItem(dlg, IDC_NEW_PRESET_SAVE));
        SheetTest::Enter(edit, u"DAILY");
        PlatTest_Click(GetDlgItem(dlg, IDC_NEW_PRESET_SAVE));
        EXPECT_TRUE(IsWindow(dlg)) << "the dialog stays open";
        SheetTest::Enter(edit, u"   ");
        PlatTest_Click(GetDlgItem(dlg, IDC_NEW_PRESET_SAVE));
    });
    ASSERT_TRUE(ClickPicture(IDC_SAVE_PRESET));
    EXPECT_EQ(MessageBoxes(),
              (Texts{u"New Print Preset|Type a preset name.",
                     u"New Print Preset|A preset named \"current settings\" has already been registered. Specify a "
                     u"different name, and try again.",
                     u"New Print Preset|A preset named \"DAILY\" has already been registered. Specify a different "
                     u"name, and try again."}));
    // Only the first box's icon is checked: the empty-name message shows the stop-sign icon.
    UINT style = 0;
    PlatTest_GetMessageBox(0, nullptr, 0, nullptr, 0, &style);
    EXPECT_EQ(style & MB_ICONMASK, static_cast<UINT>(MB_ICONHAND));
    EXPECT_TRUE(Exists(PresetFile(u"   "))) << "a name of blanks is a name";
    EXPECT_EQ(Text(IDC_PRESET_LIST), u"   ");
}

// Overwriting the selected "Daily" replaces its file with the current darkness, 9, and leaves it
// selected. When the file is read-only, Overwrite shows the write message and leaves the dialog
// open. Cancel then keeps the old darkness of 9 rather than 14.
TEST_F(PresetTest, OverwriteReplacesTheSelectedPreset)
{
    Open(kHK80, [](DEVMODEW*, OEMDEV* p) { p->byDarkness = 3; });
    SaveAs(u"Daily");
    Block()->byDarkness = 9;
    OnNextDialog([](HWND dlg) {
        EXPECT_EQ(SheetTest::Text(dlg), u"Overwrite Print Preset");
        EXPECT_EQ(SheetTest::Text(GetDlgItem(dlg, IDC_OVERWRITE_QUESTION)),
                  u"Are you sure you want to overwrite the print preset with the current settings?");
        EXPECT_EQ(SheetTest::Text(GetDlgItem(dlg, IDC_OVERWRITE_NAME)), u"Preset Name:  Daily");
        PlatTest_Click(GetDlgItem(dlg, IDC_OVERWRITE));
    });
    ASSERT_TRUE(ClickPicture(IDC_SAVE_PRESET));
    EXPECT_EQ(FileDarkness(u"Daily"), 9);
    EXPECT_EQ(Text(IDC_PRESET_LIST), u"Daily");

    // A file that cannot be deleted keeps the dialog open and the old preset.
    ASSERT_TRUE(SetFileAttributesW(PresetFile(u"Daily").c_str(), FILE_ATTRIBUTE_READONLY));
    Block()->byDarkness = 14;
    OnNextDialog([](HWND dlg) {
        PlatTest_Click(GetDlgItem(dlg, IDC_OVERWRITE));
        EXPECT_TRUE(IsWindow(dlg));
        PlatTest_Click(GetDlgItem(dlg, IDC_OVERWRITE_CANCEL));
    });
    ASSERT_TRUE(ClickPicture(IDC_SAVE_PRESET));
    EXPECT_EQ(MessageBoxes(), (Texts{u"Overwrite Print Preset|The file cannot be saved.\nMake sure that it is possible "
                                     u"to write to the specified folder."}));
    EXPECT_EQ(FileDarkness(u"Daily"), 9);
    SetFileAttributesW(PresetFile(u"Daily").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// While another program holds the preset file open without sharing
// deletion, neither Overwrite nor Delete touches it: each says why and the
// old preset stays. Once the program lets go, Overwrite works.
TEST_F(PresetTest, APresetHeldByAnotherProgramIsKept)
{
    Open(kHK80, [](DEVMODEW*, OEMDEV* p) { p->byDarkness = 3; });
    SaveAs(u"Daily");
    Block()->byDarkness = 9;
    // The other handle shares reading and writing but not deletion, so only an attempt to delete
    // or replace the file is blocked.
    kwtest::HeldElsewhere other(PresetFile(u"Daily").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(other.Opened());

    OnNextDialog([](HWND dlg) {
        PlatTest_Click(GetDlgItem(dlg, IDC_OVERWRITE));
        EXPECT_TRUE(IsWindow(dlg)) << "the dialog stays open";
        PlatTest_Click(GetDlgItem(dlg, IDC_OVERWRITE_CANCEL));
    });
    ASSERT_TRUE(ClickPicture(IDC_SAVE_PRESET));
    OnNextDialog([](HWND dlg) { PlatTest_Click(GetDlgItem(dlg, IDC_DELETE)); });
    ASSERT_TRUE(ClickPicture(IDC_DELETE_PRESET));
    EXPECT_EQ(MessageBoxes(), (Texts{u"Overwrite Print Preset|The file cannot be saved.\nMake sure that it is possible "
                                     u"to write to the specified folder.",
                                     u"Delete Print Preset|Unable to delete the print preset as it is open in another "
                                     u"tool. Close the other tool, and then try again. "}));
    // The darkness is still 3 from the first save, so the blocked Overwrite never wrote the new
    // value 9.
    EXPECT_EQ(FileDarkness(u"Daily"), 3);
    EXPECT_EQ(Items(IDC_PRESET_LIST), (Texts{u"Current Settings", u"Daily"}));

    other.Release();
    OnNextDialog([](HWND dlg) { PlatTest_Click(GetDlgItem(dlg, IDC_OVERWRITE)); });
    ASSERT_TRUE(ClickPicture(IDC_SAVE_PRESET));
    EXPECT_EQ(FileDarkness(u"Daily"), 9);
}

// "Save as..." in the overwrite dialog ends it with result 3 and opens the New dialog, without
// touching "Daily". Dialogs are recorded in order: 0 is the first New dialog from SaveAs, 1 the
// overwrite dialog, 2 the second New dialog. The new preset "Dark" takes darkness 8 and is
// selected.
TEST_F(PresetTest, SaveAsWritesNothingAndOpensTheNewDialog)
{
    Open(kHK80, [](DEVMODEW*, OEMDEV* p) { p->byDarkness = 3; });
    SaveAs(u"Daily");
    Block()->byDarkness = 8;
    // Two callbacks are queued, and each serves the next dialog in turn: first the overwrite
    // dialog, then the New dialog it opens.
    OnNextDialog([](HWND dlg) { PlatTest_Click(GetDlgItem(dlg, IDC_OVERWRITE_SAVE_AS)); });
    OnNextDialog([](HWND dlg) {
        EXPECT_EQ(SheetTest::Text(dlg), u"New Print Preset");
        EXPECT_EQ(FileDarkness(u"Daily"), 3) << "\"Save as...\" wrote nothing";
        SheetTest::Enter(GetDlgItem(dlg, IDC_PRESET_NAME), u"Dark");
        PlatTest_Click(GetDlgItem(dlg, IDC_NEW_PRESET_SAVE));
    });
    ASSERT_TRUE(ClickPicture(IDC_SAVE_PRESET));
    INT_PTR result = 0;
    ASSERT_TRUE(PlatTest_GetDialog(1, nullptr, nullptr, 0, &result));
    EXPECT_EQ(result, 3) << "the overwrite dialog ended with \"Save as...\"";
    EXPECT_EQ(FileDarkness(u"Dark"), 8);
    EXPECT_EQ(FileDarkness(u"Daily"), 3);
    EXPECT_EQ(Text(IDC_PRESET_LIST), u"Dark");
}

// Delete removes the file and its list entry, leaving only "Current Settings" and the disabled
// delete picture. A read-only file gives the "open in another tool" message and keeps both. Cancel
// removes nothing. On "Current Settings", pressing delete opens no dialog at all.
TEST_F(PresetTest, DeletingAPreset)
{
    Open(kHK80);
    SaveAs(u"Daily");
    OnNextDialog([](HWND dlg) {
        EXPECT_EQ(SheetTest::Text(dlg), u"Delete Print Preset");
        EXPECT_EQ(SheetTest::Text(GetDlgItem(dlg, IDC_DELETE_QUESTION)),
                  u"Are you sure you want to delete the following preset?");
        EXPECT_EQ(SheetTest::Text(GetDlgItem(dlg, IDC_DELETE_NAME)), u"Preset Name:  Daily");
        PlatTest_Click(GetDlgItem(dlg, IDC_DELETE));
    });
    ASSERT_TRUE(ClickPicture(IDC_DELETE_PRESET));
    EXPECT_FALSE(Exists(PresetFile(u"Daily")));
    EXPECT_EQ(Items(IDC_PRESET_LIST), Texts{u"Current Settings"});
    EXPECT_TRUE(Shown(IDC_DELETE_PRESET_DISABLED));

    // A file that cannot be deleted stays, and so does its entry.
    SaveAs(u"Kept");
    ASSERT_TRUE(SetFileAttributesW(PresetFile(u"Kept").c_str(), FILE_ATTRIBUTE_READONLY));
    PlatTest_ClearMessageBoxes();
    OnNextDialog([](HWND dlg) { PlatTest_Click(GetDlgItem(dlg, IDC_DELETE)); });
    ASSERT_TRUE(ClickPicture(IDC_DELETE_PRESET));
    EXPECT_EQ(MessageBoxes(), (Texts{u"Delete Print Preset|Unable to delete the print preset as it is open in another "
                                     u"tool. Close the other tool, and then try again. "}));
    EXPECT_TRUE(Exists(PresetFile(u"Kept")));
    EXPECT_EQ(Items(IDC_PRESET_LIST), (Texts{u"Current Settings", u"Kept"}));
    SetFileAttributesW(PresetFile(u"Kept").c_str(), FILE_ATTRIBUTE_NORMAL);

    // Cancel deletes nothing; "Current Settings" cannot be deleted at all.
    OnNextDialog([](HWND dlg) { PlatTest_Click(GetDlgItem(dlg, IDC_DELETE_CANCEL)); });
    ASSERT_TRUE(ClickPicture(IDC_DELETE_PRESET));
    EXPECT_TRUE(Exists(PresetFile(u"Kept")));
    ASSERT_TRUE(Pick(IDC_PRESET_LIST, u"Current Settings"));
    const int dialogs = PlatTest_DialogCount();
    ClickPicture(IDC_DELETE_PRESET);
    EXPECT_EQ(PlatTest_DialogCount(), dialogs);
}

// The names run "PA0" for i = 0 through "PD7" for i = 37 to "PJ9" for i = 99, which makes 100
// distinct files. With "Current Settings" the list holds 101 entries. Reaching 100 files swaps the
// save button for its disabled picture, and pressing that picture opens no dialog.
TEST_F(PresetTest, AHundredPresetsDisableSaving)
{
    AddLabelPrinter(kHK80);
    ASSERT_TRUE(CreatePresetFolder(kHK80));
    PresetRecord record = {};
    wcscpy_s(record.szDriverName, kHK80);
    wcscpy_s(record.szMediaName, u"4X6");
    for (int i = 0; i < 100; ++i) {
        const std::u16string name = u"P" + std::u16string(1, static_cast<char16_t>(u'A' + i / 10)) +
                                    std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
        ASSERT_TRUE(WritePresetFile(kFolder.c_str(), name.c_str(), &record));
    }
    Open(kHK80);
    EXPECT_TRUE(Shown(IDC_SAVE_PRESET_DISABLED));
    EXPECT_FALSE(Shown(IDC_SAVE_PRESET));
    EXPECT_EQ(Items(IDC_PRESET_LIST).size(), 101u);
    const int dialogs = PlatTest_DialogCount();
    ClickPicture(IDC_SAVE_PRESET_DISABLED);
    EXPECT_EQ(PlatTest_DialogCount(), dialogs) << "the disabled button cannot be pressed";
}

// Choosing "Ship" sets both the medium and the post-print action, where "Tear" is 2. The stored
// size of 1000 comes back as a width of 100.0, a factor of ten. When the preset's medium has been
// deleted, a warning names the preset. The current medium stays, but the preset's other settings
// are still taken.
TEST_F(PresetTest, ChoosingAPresetAppliesIt)
{
    AddLabelPrinter(kHK80);
    StoreLabelMedium(u"Shipping", 1000, 1500);
    Open(kHK80, nullptr);
    Pick(IDC_MEDIA_LIST, u"Shipping");
    Pick(IDC_POST_PRINT_LIST, u"Tear");
    SaveAs(u"Ship");
    Pick(IDC_PRESET_LIST, u"Current Settings");
    Pick(IDC_MEDIA_LIST, u"4X4 (101.6 mm X 101.6 mm)");
    Pick(IDC_POST_PRINT_LIST, u"None");

    ASSERT_TRUE(Pick(IDC_PRESET_LIST, u"Ship"));
    EXPECT_EQ(Text(IDC_MEDIA_LIST), u"Shipping");
    EXPECT_EQ(Text(IDC_POST_PRINT_LIST), u"Tear");
    EXPECT_EQ(Block()->byPostPrintAction, 2);
    EXPECT_EQ(Block()->Media.fMediaWidth, 100.0f);
    EXPECT_TRUE(MessageBoxes().empty());

    // Its medium deleted, the preset keeps the current medium and says so.
    Pick(IDC_PRESET_LIST, u"Current Settings");
    Pick(IDC_MEDIA_LIST, u"4X4 (101.6 mm X 101.6 mm)");
    ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, (FormsKey(kPrinter) + u"\\Shipping").c_str()), ERROR_SUCCESS);
    ASSERT_TRUE(Pick(IDC_PRESET_LIST, u"Ship"));
    EXPECT_EQ(MessageBoxes(), Texts{u"Ship|The media in \"Ship\" has been deleted. "});
    UINT style = 0;
    PlatTest_GetMessageBox(0, nullptr, 0, nullptr, 0, &style);
    EXPECT_EQ(style & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
    EXPECT_EQ(Text(IDC_MEDIA_LIST), u"4X4 (101.6 mm X 101.6 mm)");
    EXPECT_EQ(Block()->byPostPrintAction, 2);
}

// The button's centre comes from GetWindowRect in screen coordinates, while the hover call takes
// page client coordinates, hence ScreenToClient. Point (5, 5) lies off the button and brings back
// its normal picture.
TEST_F(PresetTest, ButtonsLookHoveredAndPressed)
{
    Open(kHK80);
    RECT r = {};
    GetWindowRect(Item(IDC_SAVE_PRESET), &r);
    POINT over = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ScreenToClient(Page(), &over);
    ASSERT_TRUE(PlatTest_MouseHover(Page(), over.x, over.y));
    EXPECT_TRUE(Shown(IDC_SAVE_PRESET_HOVER));
    EXPECT_FALSE(Shown(IDC_SAVE_PRESET));
    ASSERT_TRUE(PlatTest_MouseHover(Page(), 5, 5));
    EXPECT_TRUE(Shown(IDC_SAVE_PRESET));
    // Pressed while its dialog is open, hovered again once released.
    OnNextDialog([this](HWND) { EXPECT_TRUE(Shown(IDC_SAVE_PRESET_PRESSED)); });
    ClickPicture(IDC_SAVE_PRESET);
    EXPECT_TRUE(Shown(IDC_SAVE_PRESET_HOVER));
    EXPECT_FALSE(Shown(IDC_SAVE_PRESET_PRESSED));
}

// The sheet opens on the settings that print: a preset whose file no longer
// holds them is shown as "Current Settings", and a plain OK keeps them.
TEST_F(PresetTest, TheSheetOpensOnTheSettingsThatPrint)
{
    AddLabelPrinter(kHK80);
    Open(kHK80);
    Pick(IDC_POST_PRINT_LIST, u"Tear");
    SaveAs(u"Tear");
    ASSERT_TRUE(Apply());
    sheet_.reset();

    Open(kHK80);
    EXPECT_EQ(Text(IDC_PRESET_LIST), u"Tear") << "the settings are still the preset's";
    Pick(IDC_POST_PRINT_LIST, u"None");
    EXPECT_EQ(Text(IDC_PRESET_LIST), u"Tear") << "the changes can still overwrite the preset";
    ASSERT_TRUE(Apply());
    EXPECT_EQ(std::u16string(SavedBlock().szPrintPresetName), u"Current Settings");
    sheet_.reset();

    // Settings saved under a preset's name that differ from its file.
    OEMDEV saved = SavedBlock();
    wcscpy_s(saved.szPrintPresetName, u"Tear");
    // The buffer holds the public DEVMODEW immediately followed by the OEMDEV block.
    // SaveUserDevMode takes it as one devmode in that layout.
    std::vector<BYTE> devMode(sizeof(DEVMODEW) + sizeof(OEMDEV));
    DEVMODEW publicDm = SavedPublic();
    std::memcpy(devMode.data(), &publicDm, sizeof(DEVMODEW));
    std::memcpy(devMode.data() + sizeof(DEVMODEW), &saved, sizeof(OEMDEV));
    ASSERT_TRUE(SaveUserDevMode(kPrinter, reinterpret_cast<DEVMODEW*>(devMode.data())));

    Open(kHK80);
    EXPECT_EQ(Text(IDC_PRESET_LIST), u"Current Settings");
    EXPECT_EQ(Text(IDC_POST_PRINT_LIST), u"None");
    ASSERT_TRUE(Apply());
    EXPECT_EQ(SavedBlock().byPostPrintAction, saved.byPostPrintAction);
    EXPECT_EQ(std::u16string(SavedBlock().szPrintPresetName), u"Current Settings");
}

// A preset whose file is damaged is not taken, and the user is told so:
// when the sheet opens on it, and when it is chosen from the list.
TEST_F(PresetTest, ADamagedPresetFileIsReported)
{
    AddLabelPrinter(kHK80);
    Open(kHK80);
    Pick(IDC_POST_PRINT_LIST, u"Tear");
    SaveAs(u"Tear");
    ASSERT_TRUE(Apply());
    sheet_.reset();
    // The file loses the end of its preset.
    const std::u16string file = kFolder + u"\\Tear.ini";
    // A null value deletes the ScaleY key, so the file loses one entry but stays readable as an
    // INI file.
    ASSERT_TRUE(WritePrivateProfileStringW(u"PRESET", u"ScaleY", nullptr, file.c_str()));
    const std::u16string message =
        u"Tear|The print preset \"Tear\" cannot be read: its file is damaged. The current settings are used instead.";

    // The warning appears both when the sheet opens on the damaged preset and when it is picked.
    // Each time the list falls back to "Current Settings", and the post-print setting in effect is
    // left untouched.
    PlatTest_ClearMessageBoxes();
    Open(kHK80);
    EXPECT_EQ(MessageBoxes(), Texts{message});
    EXPECT_EQ(Text(IDC_PRESET_LIST), u"Current Settings");
    EXPECT_EQ(Text(IDC_POST_PRINT_LIST), u"Tear") << "the settings saved stay";

    PlatTest_ClearMessageBoxes();
    Pick(IDC_POST_PRINT_LIST, u"None");
    ASSERT_TRUE(Pick(IDC_PRESET_LIST, u"Tear"));
    EXPECT_EQ(MessageBoxes(), Texts{message});
    EXPECT_EQ(Text(IDC_PRESET_LIST), u"Current Settings");
    EXPECT_EQ(Text(IDC_POST_PRINT_LIST), u"None") << "nothing was taken from the file";
}

}  // namespace
}  // namespace prefstest
