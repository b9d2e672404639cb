// The media list as a person uses it: the entries per model and unit, the
// buttons, deleting with its confirmation, the About box and the message
// shown on closing after a save.
#include <gtest/gtest.h>

#include <algorithm>

#include "DialogFixture.h"
#include "MediaList.h"
#include "resource.h"

namespace {

using Texts = std::vector<std::u16string>;

// A stored medium of 60 x 40 mm.
const StoredValues kSmall = {0, 0, 600, 400, 0, 0, 0, 0, 1, 30, 0, 30, 0};

// Fixture for the media list tests; dialog scripts queued with Then before RunList are consumed in
// order, one per dialog that opens during the modal run.
class MediaListTest : public DialogTest {
protected:
    // Runs the list for the driver; each script takes the next dialog.
    INT_PTR RunList(const WCHAR* driver, BYTE unit = 0)
    {
        // Builds the list for one driver and display unit; unit 0 shows sizes in millimetres, 1 in
        // inches, as the cases below show.
        MediaList dlg(Args(driver, unit));
        return dlg.DoModal();
    }
};

TEST_F(MediaListTest, BuiltInEntriesPerModelAndUnitThenTheStoredMedia)
{
    struct Case {
        const WCHAR* driver;
        BYTE unit;
        Texts builtIn;
    };
    // The model decides how many built-in entries come first: kMV510B one, kPX120 three, kHK94
    // four. In inches the same sizes show with two decimals, so 50.8 mm becomes 2.00".
    const Case cases[] = {
        {kMV510B, 0, {u"2X4 (50.8 mm X 101.6 mm)"}},
        {kPX120, 0, {u"2X4 (50.8 mm X 101.6 mm)", u"4X4 (101.6 mm X 101.6 mm)", u"4X6 (101.6 mm X 152.4 mm)"}},
        {kHK94, 0,
         {u"2X4 (50.8 mm X 101.6 mm)", u"4X4 (101.6 mm X 101.6 mm)", u"4X6 (101.6 mm X 152.4 mm)",
          u"6X8 (152.4 mm X 203.2 mm)"}},
        {kHK94, 1,
         {u"2X4 (2.00\" X 4.00\")", u"4X4 (4.00\" X 4.00\")", u"4X6 (4.00\" X 6.00\")", u"6X8 (6.00\" X 8.00\")"}},
        {kMV510B, 1, {u"2X4 (2.00\" X 4.00\")"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.driver) + (c.unit ? " inch" : " mm"));
        // Each case starts from an empty machine so the printers and media of the previous case do
        // not leak into this one.
        PlatTest_ResetMachine();
        AddPrinter(u"P", c.driver);
        AddPrinter(u"Q", c.driver);
        // The default records of printer set-up carry built-in names and are
        // not listed twice; a medium of the other printer is listed too.
        Store(u"P", u"4X6", {0, 0, 1016, 1524, 0, 0, 0, 0, 1, 30, 0, 30, 0});
        // Stored values are in tenths of a millimetre, so 600 x 400 is 60 x 40 mm, and the 1016 x
        // 1524 record above matches the built-in 4X6.
        Store(u"P", u"Shelf", kSmall);
        Store(u"Q", u"Bin", kSmall);
        Then([&](HWND hDlg) {
            // Built-in entries come first, then the stored media of P and then Q; the stored 4X6
            // does not add an entry.
            Texts expected = c.builtIn;
            expected.push_back(u"Shelf");
            expected.push_back(u"Bin");
            EXPECT_EQ(Items(hDlg, IDC_MEDIA_LIST), expected);
            // The first entry is selected on opening, and it is built-in, so only New is enabled.
            EXPECT_EQ(Selection(hDlg, IDC_MEDIA_LIST), 0);
            EXPECT_TRUE(Enabled(hDlg, IDC_MEDIA_NEW));
            EXPECT_FALSE(Enabled(hDlg, IDC_MEDIA_EDIT));
            EXPECT_FALSE(Enabled(hDlg, IDC_MEDIA_DELETE));
            // A stored medium can be edited and deleted, a built-in one not.
            Pick(hDlg, IDC_MEDIA_LIST, static_cast<int>(c.builtIn.size()) + 1);
            EXPECT_TRUE(Enabled(hDlg, IDC_MEDIA_EDIT));
            EXPECT_TRUE(Enabled(hDlg, IDC_MEDIA_DELETE));
            // The last built-in entry, which disables both buttons again.
            Pick(hDlg, IDC_MEDIA_LIST, static_cast<int>(c.builtIn.size()) - 1);
            EXPECT_FALSE(Enabled(hDlg, IDC_MEDIA_EDIT));
            EXPECT_FALSE(Enabled(hDlg, IDC_MEDIA_DELETE));
        });
        EXPECT_EQ(RunList(c.driver, c.unit), IDCANCEL);
    }
}

// One hundred stored records is the limit at which New is disabled.
TEST_F(MediaListTest, NewIsOfferedBelowAHundredStoredMedia)
{
    // The three default records count: 97 more make 100.
    for (const WCHAR* name : {u"2X4", u"4X4", u"4X6"})
        Store(u"P", name, kSmall);
    // Names run from MAa to MDs, since i / 26 picks the capital and i % 26 the small letter, so no
    // two of the 97 collide with each other or with the defaults.
    for (int i = 0; i < 97; ++i)
        Store(u"P", u"M" + std::u16string(1, static_cast<char16_t>(u'A' + i / 26)) +
                        std::u16string(1, static_cast<char16_t>(u'a' + i % 26)),
              kSmall);
    Then([](HWND hDlg) {
        EXPECT_FALSE(Enabled(hDlg, IDC_MEDIA_NEW));
        // Entry 3 is the first stored medium, because the three defaults only share names with the
        // built-in entries; the Delete click opens the confirmation, which the second script
        // accepts.
        Pick(hDlg, IDC_MEDIA_LIST, 3);
        Click(hDlg, IDC_MEDIA_DELETE);
        EXPECT_TRUE(Enabled(hDlg, IDC_MEDIA_NEW));
    });
    Then([](HWND hDlg) { Click(hDlg, IDOK); });
    RunList(kPX120);
    // One medium was deleted: 100 - 1 = 99 remain.
    EXPECT_EQ(StoredNames(u"P").size(), 99u);
}

// What the selection is after a deletion, and what the deletion did.
struct DeleteCase {
    const char* what;
    std::vector<std::u16string> defaults;  // default records in the store
    int pick;                              // entry deleted
    int expectedSelection;
    const WCHAR* expectedText;
};

TEST_F(MediaListTest, DeletingSelectsTheFollowingOrTheLastEntry)
{
    // Alpha, Beta and Gamma sit at 3, 4 and 5. Deleting 4 lets Gamma move up into 4; deleting 5
    // leaves Beta at 4 as the last entry; deleting Alpha when it is alone falls back to entry 2,
    // the last built-in.
    const DeleteCase cases[] = {
        {"an entry that others follow", {u"2X4", u"4X4", u"4X6"}, 4, 4, u"Gamma"},
        {"the last entry", {u"2X4", u"4X4", u"4X6"}, 5, 4, u"Beta"},
        // Without default records fewer media than entries are stored: the
        // selection still stays on an entry that exists.
        {"the last entry, no default records", {}, 5, 4, u"Beta"},
        {"the only stored medium, no default records", {}, 3, 2, u"4X6 (101.6 mm X 152.4 mm)"},
    };
    for (const DeleteCase& c : cases) {
        SCOPED_TRACE(c.what);
        PlatTest_ResetMachine();
        AddPrinter(u"P", kPX120);
        for (const auto& name : c.defaults)
            Store(u"P", name, kSmall);
        // Only the case that deletes entry 3 keeps Alpha as the single stored medium.
        const bool onlyOne = c.pick == 3;
        Store(u"P", u"Alpha", kSmall);
        if (!onlyOne) {
            Store(u"P", u"Beta", kSmall);
            Store(u"P", u"Gamma", kSmall);
        }
        // Alpha also gets a spooler form so a deletion can be checked to remove the form as well
        // as the stored record.
        ASSERT_TRUE(AddOrSetSpoolerForm(u"P", u"Alpha", MediaItem{u"Alpha", 0, 0, 60.0f, 40.0f}));
        std::u16string deleted;
        Then([&](HWND hDlg) {
            Pick(hDlg, IDC_MEDIA_LIST, c.pick);
            // The text is taken before the click because the list is rebuilt by the deletion.
            deleted = Items(hDlg, IDC_MEDIA_LIST)[static_cast<size_t>(c.pick)];
            // The confirmation script below runs inside this click, so the checks that follow see
            // the list after the deletion.
            Click(hDlg, IDC_MEDIA_DELETE);
            EXPECT_EQ(Selection(hDlg, IDC_MEDIA_LIST), c.expectedSelection);
            const Texts items = Items(hDlg, IDC_MEDIA_LIST);
            ASSERT_LT(static_cast<size_t>(c.expectedSelection), items.size());
            EXPECT_EQ(items[static_cast<size_t>(c.expectedSelection)], c.expectedText);
        });
        Then([&](HWND hDlg) {
            // The confirmation names the medium after the label and two spaces.
            EXPECT_EQ(ItemText(hDlg, IDC_DELETE_MEDIA_NAME), u"Media:  " + deleted);
            Click(hDlg, IDOK);
        });
        RunList(kPX120);
        EXPECT_FALSE(Stored(u"P", deleted).has_value());
        EXPECT_FALSE(Forms(u"P").count(deleted));
        // A deletion that succeeds shows no message box.
        EXPECT_TRUE(MessageTexts().empty());
    }
}

TEST_F(MediaListTest, ACancelledOrFailedDeletion)
{
    AddPrinter(u"Q", kPX120);
    Store(u"P", u"Alpha", kSmall);
    Store(u"Q", u"Alpha", kSmall);
    ASSERT_TRUE(AddOrSetSpoolerForm(u"P", u"Alpha", MediaItem{u"Alpha", 0, 0, 60.0f, 40.0f}));
    Then([](HWND hDlg) {
        // Entry 3 is Alpha; although P and Q both store it, it is listed once, which is why four
        // entries remain below.
        Pick(hDlg, IDC_MEDIA_LIST, 3);
        Click(hDlg, IDC_MEDIA_DELETE);  // cancelled
        EXPECT_EQ(Selection(hDlg, IDC_MEDIA_LIST), 3);
        // Refusing registry writes makes the confirmed deletion fail; the refusal is lifted at
        // once so the later checks can read the store.
        PlatTest_DenyRegistryWrites(TRUE);
        Click(hDlg, IDC_MEDIA_DELETE);  // confirmed, but the store refuses
        PlatTest_DenyRegistryWrites(FALSE);
        // The list was rebuilt: the medium is still there and selected.
        EXPECT_EQ(Selection(hDlg, IDC_MEDIA_LIST), 3);
        EXPECT_EQ(Items(hDlg, IDC_MEDIA_LIST).size(), 4u);
    });
    // Answers the first confirmation with Cancel.
    Then([](HWND hDlg) { Click(hDlg, IDCANCEL); });
    // Accepts the second confirmation, the one whose deletion fails.
    Then([](HWND hDlg) { Click(hDlg, IDOK); });
    RunList(kPX120);
    EXPECT_TRUE(Stored(u"P", u"Alpha").has_value());
    EXPECT_TRUE(Stored(u"Q", u"Alpha").has_value());
    EXPECT_TRUE(Forms(u"P").count(u"Alpha"));
    // Only the failed deletion produced a message, an error titled with the list's caption.
    ASSERT_EQ(MessageTexts(), Texts{u"Unable to delete the media."});
    EXPECT_EQ(MessageStyle(0) & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
    WCHAR caption[64] = {};
    PlatTest_GetMessageBox(0, caption, 64, nullptr, 0, nullptr);
    EXPECT_EQ(std::u16string(caption), u"Media List");
}

TEST_F(MediaListTest, ClosingAfterASaveTellsToRestartOnce)
{
    struct Case {
        const char* what;
        bool save;
        int close;  // IDOK (Exit), IDCANCEL (Esc), IDCLOSE
    };
    const Case cases[] = {
        {"saved, Exit", true, IDOK},
        {"saved, Escape", true, IDCANCEL},
        {"saved, close command", true, IDCLOSE},
        {"nothing saved", false, IDOK},
        {"editor cancelled", false, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlatTest_ClearMessageBoxes();
        Then([&](HWND hDlg) {
            // The editor script runs inside this click; the list is closed afterwards in the way
            // the case names.
            Click(hDlg, IDC_MEDIA_NEW);
            if (c.close == IDOK)
                Click(hDlg, IDOK);
            else if (c.close == IDCANCEL)
                PlatTest_PressKey(hDlg, VK_ESCAPE);
            else
                SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCLOSE, BN_CLICKED), 0);
        });
        Then([&](HWND hEditor) {
            // Without input the editor saves nothing, so no restart message is expected.
            if (!c.save)
                return;
            // The close id gives each case its own name: IDOK 1, IDCANCEL 2 and IDCLOSE 8 give
            // Saved 1, Saved 2 and Saved 8.
            Type(hEditor, IDC_MEDIA_NAME, (u"Saved " + std::u16string(1, static_cast<char16_t>(u'0' + c.close)))
                                              .c_str());
            Enter(hEditor, IDC_WIDTH, u"60");
            Enter(hEditor, IDC_LENGTH, u"40");
            Enter(hEditor, IDC_MARGIN_LEFT, u"0");
            Enter(hEditor, IDC_MARGIN_RIGHT, u"0");
            Click(hEditor, IDOK);
        });
        RunList(kPX120);
        // The expected text includes its trailing space.
        const Texts restart = {u"To apply the new paper size, close the application, and then start it again. "};
        // Each way of closing shows the restart message exactly once after a save, and none
        // without one.
        EXPECT_EQ(MessageTexts(), c.save ? restart : Texts{});
        if (c.save) {
            EXPECT_EQ(MessageStyle(0) & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));
        }
    }
}

TEST_F(MediaListTest, TheSavedMediumIsSelected)
{
    Store(u"P", u"Zeta", kSmall);
    Then([](HWND hDlg) {
        Click(hDlg, IDC_MEDIA_NEW);
        // Alpha is listed before Zeta although it was saved later, and the new medium is the one
        // selected.
        EXPECT_EQ(Items(hDlg, IDC_MEDIA_LIST), (Texts{u"2X4 (50.8 mm X 101.6 mm)", u"4X4 (101.6 mm X 101.6 mm)",
                                                      u"4X6 (101.6 mm X 152.4 mm)", u"Alpha", u"Zeta"}));
        EXPECT_EQ(Selection(hDlg, IDC_MEDIA_LIST), 3);
        EXPECT_TRUE(Enabled(hDlg, IDC_MEDIA_EDIT));
        // Edit opens the selected medium with its stored values.
        Click(hDlg, IDC_MEDIA_EDIT);
    });
    Then([](HWND hEditor) {
        Type(hEditor, IDC_MEDIA_NAME, u"Alpha");
        Enter(hEditor, IDC_WIDTH, u"60");
        Enter(hEditor, IDC_LENGTH, u"40");
        Enter(hEditor, IDC_MARGIN_LEFT, u"0");
        Enter(hEditor, IDC_MARGIN_RIGHT, u"0");
        Click(hEditor, IDOK);
    });
    Then([](HWND hEditor) {
        EXPECT_EQ(Text(hEditor), u"Alpha");
        // The stored width and length come back with one decimal place.
        EXPECT_EQ(ItemText(hEditor, IDC_WIDTH), u"60.0");
        EXPECT_EQ(ItemText(hEditor, IDC_LENGTH), u"40.0");
    });
    RunList(kPX120);
}

TEST_F(MediaListTest, TheSystemMenuOpensAboutAndF1DoesNothing)
{
    Then([](HWND hDlg) {
        // F1 is handled, yet no dialog is recorded for it, as the template list below shows.
        EXPECT_TRUE(PlatTest_PressKey(hDlg, VK_F1));
        EXPECT_TRUE(PlatTest_SystemCommand(hDlg, IDM_ABOUTBOX));
        Pick(hDlg, IDC_MEDIA_LIST, 1);
        // Entry 1 is built-in, so Delete is disabled and the click reaches nothing.
        EXPECT_FALSE(PlatTest_Click(Item(hDlg, IDC_MEDIA_DELETE)));  // disabled: nothing opens
    });
    Then([](HWND hAbout) {
        EXPECT_EQ(Text(hAbout), u"About Pelbrook");
        EXPECT_TRUE(PlatTest_PressKey(hAbout, VK_F1));
        EXPECT_EQ(Info(hAbout, IDOK).nId, IDOK);
    });
    RunList(kPX120);
    std::vector<UINT> templates;
    // Collects the template of every dialog opened; sorting makes the comparison independent of
    // the order they opened in.
    for (int i = 0; i < PlatTest_DialogCount(); ++i) {
        UINT uTemplate = 0;
        PlatTest_GetDialog(i, &uTemplate, nullptr, 0, nullptr);
        templates.push_back(uTemplate);
    }
    std::sort(templates.begin(), templates.end());
    EXPECT_EQ(templates, (std::vector<UINT>{IDD_ABOUTBOX, IDD_MEDIA_LIST}));
    EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(MediaListTest, ASessionFreesEveryImageItLoaded)
{
    // The list with its window icon, the About box and the editor with its
    // picture: every image they loaded is gone when the session ends.
    const auto session = [&] {
        Then([](HWND hDlg) {
            EXPECT_TRUE(PlatTest_SystemCommand(hDlg, IDM_ABOUTBOX));
            Click(hDlg, IDC_MEDIA_NEW);
        });
        Then([](HWND hAbout) { Click(hAbout, IDOK); });
        Then([](HWND hEditor) { Click(hEditor, IDCANCEL); });
        RunList(kPX120);
    };
    // The first run only sets the baseline, so stock icons made once do not count as leaked
    // images.
    session();  // the platform's stock icons are made once per process
    const int before = PlatTest_LiveImageCount();
    session();
    session();
    // Two more sessions must leave the live image count where the baseline put it.
    EXPECT_EQ(PlatTest_LiveImageCount(), before);
}

}  // namespace
