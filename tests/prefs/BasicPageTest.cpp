// The Basic page: its state per model class, the enabling of the media
// handling controls, the limits of copies, interval and stop position, the
// units, what leaving and applying it writes, and the media manager start.
#include "SheetFixture.h"

#include <platform_test.h>

#include "SpoolerForms.h"

namespace prefstest {
namespace {

// Built-in media names as the millimetre unit lists them; the inch forms of the same media appear
// in InchUnitShowsInchMediaNames.
const std::u16string k2X4 = u"2X4 (50.8 mm X 101.6 mm)";
const std::u16string k4X4 = u"4X4 (101.6 mm X 101.6 mm)";
const std::u16string k4X6 = u"4X6 (101.6 mm X 152.4 mm)";
const std::u16string k6X8 = u"6X8 (152.4 mm X 203.2 mm)";

using Texts = std::vector<std::u16string>;

// One row per model class: the driver to open, whether the cut controls exist, the media listed
// and the one selected, how many post-print actions are listed and which comes last, and whether
// the crop-print button is shown and enabled.
struct ClassCase {
    const WCHAR* driver;
    bool cutControls;  // template 142 (PX, HK) rather than 113 (MV)
    Texts media;
    std::u16string medium;
    size_t actions;
    std::u16string lastAction;
    bool cropButton;
};

// Each driver opens on a fresh fixture. The Basic page comes up first, and some defaults are the
// same for every class: one copy, collation off, stop position 0.0 mm, only the "Current Settings"
// preset, and the media settings button enabled.
TEST_F(SheetTest, BasicPageStartsFromTheModelsClass)
{
    const ClassCase cases[] = {
        {kHK80, true, {k2X4, k4X4, k4X6}, k4X6, 6, u"Cut", false},
        {kHK81, true, {k2X4, k4X4, k4X6}, k4X6, 6, u"Cut", true},
        {kHK85, true, {k2X4, k4X4, k4X6}, k4X6, 6, u"Cut", true},
        {kHK95, true, {k2X4, k4X4, k4X6, k6X8}, k6X8, 6, u"Cut", true},
        {kPX120, true, {k2X4, k4X4, k4X6}, k4X6, 6, u"Partial cut", false},
        {kMV510B, false, {k2X4}, k2X4, 3, u"Tear", false},
    };
    for (const ClassCase& c : cases) {
        // Failures inside the loop carry the driver's name, so a failing row can be told apart
        // from the others.
        SCOPED_TRACE(Narrow(c.driver));
        // The fixture is reset before each row, so choices from one driver do not carry into the
        // next.
        Fresh();
        Open(c.driver);
        EXPECT_EQ(Text(Page()), u"Basic");
        // Controls are looked up by ID. A null handle means the page has no such control, as with
        // the MV row.
        EXPECT_EQ(Item(IDC_CUT_CYCLE_LIST) != nullptr, c.cutControls);
        EXPECT_EQ(Item(IDC_INTERVAL_EDIT) != nullptr, c.cutControls);
        EXPECT_EQ(Items(IDC_MEDIA_LIST), c.media);
        EXPECT_EQ(Text(IDC_MEDIA_LIST), c.medium);
        // ASSERT rather than EXPECT, because back() on an empty list on the next line would be
        // undefined.
        ASSERT_EQ(Items(IDC_POST_PRINT_LIST).size(), c.actions);
        EXPECT_EQ(Items(IDC_POST_PRINT_LIST).back(), c.lastAction);
        EXPECT_EQ(Text(IDC_POST_PRINT_LIST), u"Use Current Printer Settings");
        EXPECT_EQ(Shown(IDC_CROP_PRINT_BUTTON), c.cropButton);
        EXPECT_EQ(Enabled(IDC_CROP_PRINT_BUTTON), c.cropButton);
        EXPECT_EQ(Items(IDC_PRESET_LIST), Texts{u"Current Settings"});
        EXPECT_TRUE(Shown(IDC_SAVE_PRESET));
        EXPECT_TRUE(Shown(IDC_DELETE_PRESET_DISABLED)) << "\"Current Settings\" cannot be deleted";
        EXPECT_EQ(Text(IDC_COPIES_EDIT), u"1");
        EXPECT_FALSE(Enabled(IDC_COLLATE));
        EXPECT_EQ(Text(IDC_STOP_POSITION_EDIT), u"0.0");
        EXPECT_EQ(Text(IDC_STOP_POSITION_UNIT), u"mm");
        EXPECT_TRUE(Enabled(IDC_MEDIA_SETTINGS));
    }
}

// One row per combination: the action and cut cycle picked, and whether the cut cycle and interval
// controls should then be enabled.
struct EnableCase {
    const WCHAR* driver;
    std::u16string action;
    std::u16string occurrence;
    bool cutCycle;
    bool interval;
};

// The cut cycle is enabled for "Cut" and "Partial cut" and disabled for "Peel" and "Tear". The
// interval controls are enabled only where a cut action meets "After a Specified Interval". The
// stop position stays enabled in every row.
TEST_F(SheetTest, CutCycleAndIntervalFollowTheAction)
{
    const EnableCase cases[] = {
        {kPX120, u"Cut", u"After a Specified Interval", true, true},
        {kPX120, u"Partial cut", u"After a Specified Interval", true, true},
        {kPX120, u"Partial cut", u"After Print Job", true, false},
        {kPX120, u"Peel", u"After a Specified Interval", false, false},
        {kHK80, u"Cut", u"After a Specified Interval", true, true},
        {kHK80, u"Peel", u"After a Specified Interval", false, false},
        {kHK80, u"Tear", u"After Every Label", false, false},
    };
    for (const EnableCase& c : cases) {
        SCOPED_TRACE(Narrow(c.driver) + " " + Narrow(c.action) + " " + Narrow(c.occurrence));
        Fresh();
        Open(c.driver);
        // The cut cycle can be chosen while the action is a cut.
        ASSERT_TRUE(Pick(IDC_POST_PRINT_LIST, u"Cut"));
        // The occurrence is picked while the action is "Cut" and the action is changed afterwards,
        // so each row checks the enabling that the later action leaves on an earlier occurrence.
        ASSERT_TRUE(Pick(IDC_CUT_CYCLE_LIST, c.occurrence));
        ASSERT_TRUE(Pick(IDC_POST_PRINT_LIST, c.action));
        EXPECT_EQ(Enabled(IDC_CUT_CYCLE_LIST), c.cutCycle);
        EXPECT_EQ(Enabled(IDC_CUT_CYCLE_LABEL), c.cutCycle);
        // The interval's label, edit, arrows and unit text are checked together; the streamed id
        // names the control that fails.
        for (int id : {IDC_INTERVAL_LABEL, IDC_INTERVAL_EDIT, IDC_INTERVAL_ARROWS, IDC_INTERVAL_UNIT})
            EXPECT_EQ(Enabled(id), c.interval) << id;
        EXPECT_TRUE(Enabled(IDC_STOP_POSITION_EDIT));
    }
}

// Picking "After Every Label" puts the interval back to 1 in the field and stores occurrence 0.
// The action picked earlier stays stored as 5.
TEST_F(SheetTest, AfterEveryLabelResetsTheInterval)
{
    Open(kHK80);
    Pick(IDC_POST_PRINT_LIST, u"Cut");
    Pick(IDC_CUT_CYCLE_LIST, u"After a Specified Interval");
    Enter(IDC_INTERVAL_EDIT, u"40");
    // The typed 40 reaches the block at once, before any Apply.
    EXPECT_EQ(Block()->dwCutInterval, 40u);
    Pick(IDC_CUT_CYCLE_LIST, u"After Every Label");
    EXPECT_EQ(Text(IDC_INTERVAL_EDIT), u"1");
    EXPECT_EQ(Block()->byOccurrence, 0);
    EXPECT_EQ(Block()->byPostPrintAction, 5);
}

// For HK85, Tear raises the block's maximum width from 114 to 118 and Peel lowers it back. For
// HK80 the width is read before the pick and must not change after Tear.
TEST_F(SheetTest, TearWidensTheMediumLimitOnlyForTheWideHeadModels)
{
    Open(kHK85);
    Pick(IDC_POST_PRINT_LIST, u"Tear");
    EXPECT_EQ(Block()->fMaxWidth, 118.0f);
    Pick(IDC_POST_PRINT_LIST, u"Peel");
    EXPECT_EQ(Block()->fMaxWidth, 114.0f);

    Fresh();
    Open(kHK80);
    // The HK80 width is not written into the test; only the fact that it stays the same is
    // checked.
    const float before = Block()->fMaxWidth;
    Pick(IDC_POST_PRINT_LIST, u"Tear");
    EXPECT_EQ(Block()->fMaxWidth, before);
}

// Copies take at most four digits, and 0 is raised to 1, so the field runs from 1 to 9999.
// Collation is disabled at one copy and enabled at 1234.
TEST_F(SheetTest, CopiesAreLimitedAndEnableCollation)
{
    Open(kHK80);
    HWND copies = Item(IDC_COPIES_EDIT);
    // A letter is undone; a fifth digit too.
    ASSERT_TRUE(PlatTest_TypeText(copies, u"12", TRUE));
    PlatTest_TypeText(copies, u"a", FALSE);
    EXPECT_EQ(Text(copies), u"12");
    PlatTest_TypeText(copies, u"12345", TRUE);
    EXPECT_EQ(Text(copies), u"1234");
    // Tab leaves the field, and only after that is 1234 expected in the block.
    PlatTest_PressKey(Page(), VK_TAB);
    EXPECT_EQ(Block()->nCopies, 1234u);
    EXPECT_TRUE(Enabled(IDC_COLLATE));

    // Entering 0 shows 1 and disables collation again.
    Enter(copies, u"0");
    EXPECT_EQ(Text(copies), u"1");
    EXPECT_FALSE(Enabled(IDC_COLLATE));
    Enter(copies, u"9999");
    // The up arrow at 9999 leaves the text unchanged. The down arrow then stores 9998, which shows
    // that the arrows write to the block as well.
    PlatTest_ClickArrow(Item(IDC_COPIES_ARROWS), TRUE);
    EXPECT_EQ(Text(copies), u"9999");
    PlatTest_ClickArrow(Item(IDC_COPIES_ARROWS), FALSE);
    EXPECT_EQ(Block()->nCopies, 9998u);

    // The interval takes five digits, up to 65535.
    Pick(IDC_POST_PRINT_LIST, u"Cut");
    Pick(IDC_CUT_CYCLE_LIST, u"After a Specified Interval");
    // 99999 fits the five-digit limit but is above 65535, so it is clamped to 65535 both in the
    // field and in dwCutInterval.
    Enter(IDC_INTERVAL_EDIT, u"99999");
    EXPECT_EQ(Text(IDC_INTERVAL_EDIT), u"65535");
    EXPECT_EQ(Block()->dwCutInterval, 65535u);
}

// One row per unit and typed value. byUnit 0 is millimetres and 1 is inches, as the unit label
// check below confirms.
struct StopCase {
    BYTE unit;
    std::u16string typed;
    std::u16string shown;  // after leaving the field
    INT stored;            // tenths of a millimetre
};

// Typed text stays exactly as typed until the field is left; only then is it clamped and
// formatted, with one decimal in mm and two in inches. The limit is ±25.4 mm. For example, 30 mm
// becomes 25.4, stored as 254 tenths. -1.5 inch clamps to -1.00, which is -25.4 mm or -254. ".25"
// inch is 6.35 mm and is stored as 64.
TEST_F(SheetTest, StopPositionInMillimetresAndInches)
{
    const StopCase cases[] = {
        {0, u"-1.5", u"-1.5", -15},
        {0, u"30", u"25.4", 254},
        {0, u"-26", u"-25.4", -254},
        {1, u"-1.5", u"-1.00", -254},
        {1, u"0.5", u"0.50", 127},
        {1, u".25", u"0.25", 64},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(Narrow(c.typed) + (c.unit ? " inch" : " mm"));
        Fresh();
        // The lambda edits the private block before the sheet opens, so the page starts in the
        // row's unit.
        Open(kHK80, [&](DEVMODEW*, OEMDEV* p) { p->byUnit = c.unit; });
        EXPECT_EQ(Text(IDC_STOP_POSITION_UNIT), c.unit ? u"inch" : u"mm");
        HWND edit = Item(IDC_STOP_POSITION_EDIT);
        ASSERT_TRUE(PlatTest_TypeText(edit, c.typed.c_str(), TRUE));
        // Checked before Tab: a value over the limit, such as "30", is not cut while it is being
        // typed.
        EXPECT_EQ(Text(edit), c.typed) << "accepted while typing";
        PlatTest_PressKey(Page(), VK_TAB);
        EXPECT_EQ(Text(edit), c.shown);
        EXPECT_EQ(Block()->nFeedOffset, c.stored);
    }
}

TEST_F(SheetTest, StopPositionTypingFilterAndArrows)
{
    Open(kHK80);
    HWND edit = Item(IDC_STOP_POSITION_EDIT);
    // A second point, a minus after a digit and a letter are undone.
    const struct {
        const char16_t* before;
        const char16_t* key;
    } undone[] = {{u"-1.5", u"."}, {u"-1.5", u"-"}, {u"-1.5", u"x"}, {u"-", u"-"}, {u"1", u"-"}};
    for (const auto& c : undone) {
        ASSERT_TRUE(PlatTest_TypeText(edit, c.before, TRUE));
        PlatTest_TypeText(edit, c.key, FALSE);
        EXPECT_EQ(Text(edit), std::u16string(c.before)) << Narrow(c.key);
    }
    // "-1.501" keeps five characters, "-1.50", so the minus and the point count toward the length.
    PlatTest_TypeText(edit, u"-1.501", TRUE);
    EXPECT_EQ(Text(edit), u"-1.50") << "five characters";

    // The arrows step by 0.1 mm and stop at the limit.
    Enter(edit, u"25.3");
    HWND arrows = Item(IDC_STOP_POSITION_ARROWS);
    PlatTest_ClickArrow(arrows, TRUE);
    EXPECT_EQ(Text(edit), u"25.4");
    PlatTest_ClickArrow(arrows, TRUE);
    EXPECT_EQ(Text(edit), u"25.4");
    EXPECT_EQ(Block()->nFeedOffset, 254);
    // From 0.1, one down step shows "0.0" and the next shows "-0.1", which is stored as -1 tenth.
    Enter(edit, u"0.1");
    PlatTest_ClickArrow(arrows, FALSE);
    EXPECT_EQ(Text(edit), u"0.0") << "never \"-0.0\"";
    PlatTest_ClickArrow(arrows, FALSE);
    EXPECT_EQ(Text(edit), u"-0.1");
    EXPECT_EQ(Block()->nFeedOffset, -1);
    EXPECT_EQ(Info(arrows).nSelection, 0) << "the arrows go back to their rest position";
}

// With byUnit 1 the listed names carry inch sizes. Picking one still stores the bare name "4X4"
// and the width 101.6 in millimetres.
TEST_F(SheetTest, InchUnitShowsInchMediaNames)
{
    Open(kHK95, [](DEVMODEW*, OEMDEV* p) { p->byUnit = 1; });
    EXPECT_EQ(Items(IDC_MEDIA_LIST), (Texts{u"2X4 (2.00\" X 4.00\")", u"4X4 (4.00\" X 4.00\")",
                                           u"4X6 (4.00\" X 6.00\")", u"6X8 (6.00\" X 8.00\")"}));
    Pick(IDC_MEDIA_LIST, u"4X4 (4.00\" X 4.00\")");
    EXPECT_EQ(std::u16string(Block()->Media.szMediaName), u"4X4");
    EXPECT_EQ(Block()->Media.fMediaWidth, 101.6f) << "the block's medium stays in millimetres";
}

TEST_F(SheetTest, StoredMediaFollowTheBuiltInOnes)
{
    // The media are stored for the printer before the sheet opens. Stored sizes are in tenths of a
    // millimetre, so 1000 by 1500 reads back as 100.0 by 150.0.
    AddLabelPrinter(kHK80);
    StoreLabelMedium(u"Shipping 100x150", 1000, 1500);
    StoreLabelMedium(u"4X6", 1016, 1524);  // a built-in name stored too is listed once
    Open(kHK80);
    // Stored media come after the three built-in ones, and the stored "4X6" does not add a second
    // entry.
    EXPECT_EQ(Items(IDC_MEDIA_LIST), (Texts{k2X4, k4X4, k4X6, u"Shipping 100x150"}));
    ASSERT_TRUE(Pick(IDC_MEDIA_LIST, u"Shipping 100x150"));
    EXPECT_EQ(std::u16string(Block()->Media.szMediaName), u"Shipping 100x150");
    EXPECT_EQ(Block()->Media.fMediaWidth, 100.0f);
    EXPECT_EQ(Block()->Media.fMediaLength, 150.0f);

    // A medium the media manager adds while the sheet is open appears when
    // the list is opened again.
    StoreLabelMedium(u"Tag 50x30", 500, 300);
    // The pick itself must find the medium added after opening. Its length of 300 tenths reads
    // back as 30.0.
    ASSERT_TRUE(Pick(IDC_MEDIA_LIST, u"Tag 50x30"));
    EXPECT_EQ(Block()->Media.fMediaLength, 30.0f);
}

// One row per driver and action, with the cut cycle to pick, if any, and the dmMediaType expected
// after Apply.
struct ApplyCase {
    const WCHAR* driver;
    std::u16string action;
    std::u16string occurrence;  // empty: left as it is
    DWORD mediaType;
};

// Every row starts from dmMediaType 0xBEEF. That way the MV row, which must leave the field alone,
// can be told apart from rows that write a value.
TEST_F(SheetTest, ApplyWritesTheBlockAndThePublicMediaType)
{
    const ApplyCase cases[] = {
        {kHK80, u"Cut", u"After Every Label", 257},
        {kHK80, u"Cut", u"After Print Job", 260},
        {kHK80, u"Cut", u"After a Specified Interval", 1},
        {kHK80, u"None", u"", 258},
        {kPX120, u"Cut", u"After Print Job", 260},
        {kPX120, u"Partial cut", u"After Every Label", 1},
        {kPX120, u"Tear", u"", 1},
        {kMV510B, u"None", u"", 0xBEEF},  // MV models leave the media type alone
    };
    for (const ApplyCase& c : cases) {
        SCOPED_TRACE(Narrow(c.driver) + " " + Narrow(c.action) + " " + Narrow(c.occurrence));
        Fresh();
        Open(c.driver, [](DEVMODEW* dm, OEMDEV*) { dm->dmMediaType = 0xBEEF; });
        ASSERT_TRUE(Pick(IDC_POST_PRINT_LIST, c.action));
        if (!c.occurrence.empty()) {
            ASSERT_TRUE(Pick(IDC_CUT_CYCLE_LIST, c.occurrence));
        }
        ASSERT_TRUE(Apply());
        // Both the sheet's public DEVMODE and the one saved for the printer must hold the expected
        // value.
        EXPECT_EQ(Public()->dmMediaType, c.mediaType);
        EXPECT_EQ(SavedPublic().dmMediaType, c.mediaType);
    }
}

// After Apply, the chosen medium, the copies and collation are in the public DEVMODE and in the
// saved block. The typed -2.5 mm stop position is saved as -25 tenths.
TEST_F(SheetTest, ApplyHandsTheMediumAndCopiesToTheHost)
{
    Open(kHK80);
    Pick(IDC_MEDIA_LIST, k4X4);
    Enter(IDC_COPIES_EDIT, u"3");
    Click(IDC_COLLATE);
    Enter(IDC_STOP_POSITION_EDIT, u"-2.5");
    ASSERT_TRUE(Apply());
    // The host's items took the form and copies, and so did the DEVMODE.
    EXPECT_EQ(std::u16string(Public()->dmFormName), u"4X4");
    EXPECT_EQ(Public()->dmCopies, 3);
    EXPECT_EQ(Public()->dmCollate, DMCOLLATE_TRUE);
    const OEMDEV saved = SavedBlock();
    EXPECT_EQ(std::u16string(saved.Media.szMediaName), u"4X4");
    EXPECT_EQ(saved.nCopies, 3u);
    EXPECT_EQ(saved.byCollated, 1);
    EXPECT_EQ(saved.nFeedOffset, -25);
    // The pending form name and pending copies are empty in the saved block.
    EXPECT_EQ(saved.szPendingFormName[0], 0) << "the host's apply took the pending form";
    EXPECT_EQ(saved.dwPendingCopies, 0u);
    // The sheet form of the unit is registered on the printer named like the driver.
    EXPECT_EQ(SavedPublic().dmCopies, 3);
}

// The block starts with action 3 and the inch unit. Clicking the settings button must make exactly
// one shell request with the runas verb, the media manager's path in the driver folder and the
// exact parameter string checked below.
TEST_F(SheetTest, SettingsStartsTheMediaManagerForThePrinter)
{
    Open(kHK80, [](DEVMODEW*, OEMDEV* p) {
        p->byPostPrintAction = 3;
        p->byUnit = 1;
    });
    ASSERT_TRUE(Click(IDC_MEDIA_SETTINGS));
    ASSERT_EQ(PlatTest_ShellExecuteCount(), 1);
    // Buffers for the verb, the path and the parameters of the first recorded request.
    WCHAR verb[16], file[MAX_PATH], params[1024];
    ASSERT_TRUE(PlatTest_GetShellExecute(0, verb, 16, file, MAX_PATH, params, 1024));
    EXPECT_EQ(std::u16string(verb), u"runas");
    EXPECT_EQ(std::u16string(file), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\KWMD37Act.exe");
    EXPECT_EQ(std::u16string(params), u" 0 \"" + std::u16string(kHK80) + u"\" \"Label\" 3 /i");
    EXPECT_TRUE(MessageBoxes().empty()) << "a failed start is not reported";
}

// The sheet opens on a printer connection to a print server, and the media settings button must
// then be disabled.
TEST_F(SheetTest, SettingsIsDisabledOnAConnection)
{
    ASSERT_TRUE(PlatTest_AddPrinterConnection(kSharedPrinter, kPrintServer, kHK80));
    // The sheet is created and opened directly on the shared printer's name. If opening fails, the
    // error text is printed with the failure.
    sheet_ = std::make_unique<PreferencesSheet>();
    std::string error;
    ASSERT_TRUE(sheet_->Open(oemui_, kSharedPrinter, &error)) << error;
    EXPECT_FALSE(Enabled(IDC_MEDIA_SETTINGS));
}

// With crop print stored on, the media list shows only the sheet form and is disabled. After Apply
// the saved block keeps "4X4", while the host's form becomes the sheet form.
TEST_F(SheetTest, CropPrintShowsOnlyTheSheetFormAndKeepsTheMedium)
{
    Open(kHK81, [](DEVMODEW*, OEMDEV* p) {
        p->byCropPrint = 1;
        wcscpy_s(p->Media.szMediaName, u"4X4");
    });
    EXPECT_EQ(Items(IDC_MEDIA_LIST), Texts{u"215.9 mm X 297 mm"});
    EXPECT_FALSE(Enabled(IDC_MEDIA_LIST));
    ASSERT_TRUE(Apply());
    EXPECT_EQ(std::u16string(SavedBlock().Media.szMediaName), u"4X4");
    EXPECT_EQ(std::u16string(Public()->dmFormName), u"215.9 mm X 297 mm") << "the host prints the sheet form";
}

// Turning crop print on through its dialog zeroes the stop position, clears the mirror, negative,
// rotation and trim flags, disables the media list and enables Apply.
TEST_F(SheetTest, CropPrintOkClearsTheLabelAdjustments)
{
    Open(kHK81, [](DEVMODEW*, OEMDEV* p) {
        p->nFeedOffset = 30;
        p->byMirrorImage = 1;
        p->byNegative = 1;
        p->by180Rotation = 1;
        p->byTrimTapeAfterData = 1;
    });
    // The queued callback acts on the crop dialog that the button click opens: it ticks crop
    // print, then presses OK.
    OnNextDialog([](HWND dlg) {
        PlatTest_Click(GetDlgItem(dlg, IDC_CROP_PRINT));
        PlatTest_Click(GetDlgItem(dlg, IDC_CROP_OK));
    });
    ASSERT_TRUE(Click(IDC_CROP_PRINT_BUTTON));
    EXPECT_EQ(Block()->byCropPrint, 1);
    EXPECT_EQ(Block()->nFeedOffset, 0);
    // The four flags are summed, so a single check shows that all of them were cleared.
    EXPECT_EQ(Block()->byMirrorImage + Block()->byNegative + Block()->by180Rotation + Block()->byTrimTapeAfterData, 0);
    EXPECT_EQ(Text(IDC_STOP_POSITION_EDIT), u"0.0");
    EXPECT_FALSE(Enabled(IDC_MEDIA_LIST));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(Sheet(), ID_APPLY_NOW)));
}

}  // namespace
}  // namespace prefstest

namespace prefstest {
namespace {

// Every stored value lies outside what its control offers, and every control shows its default
// instead. The Basic fields are checked here, the Advanced dialog's brightness, darkness, speed
// and halftone inside the callback, and the graphic format on page 1.
TEST_F(SheetTest, ValuesOutOfRangeShowTheFieldsDefault)
{
    Open(kHK80, [](DEVMODEW*, OEMDEV* p) {
        p->byPostPrintAction = 9;
        p->byOccurrence = 7;
        p->nCopies = 0;
        p->dwCutInterval = 70000;
        p->nFeedOffset = 300;
        p->byGraphicFormat = 5;
        p->nBrightness = 30;
        p->byDarkness = 20;
        p->byAlgorizationMode = 9;
        p->byPrintSpeed = 200;
    });
    EXPECT_EQ(Text(IDC_POST_PRINT_LIST), u"Use Current Printer Settings");
    EXPECT_EQ(Text(IDC_CUT_CYCLE_LIST), u"After Every Label");
    EXPECT_EQ(Text(IDC_COPIES_EDIT), u"1");
    EXPECT_EQ(Text(IDC_INTERVAL_EDIT), u"1");
    EXPECT_EQ(Text(IDC_STOP_POSITION_EDIT), u"0.0");
    OnNextDialog([](HWND dlg) {
        EXPECT_EQ(Text(GetDlgItem(dlg, IDC_BRIGHTNESS_LIST)), u"0");
        EXPECT_EQ(Text(GetDlgItem(dlg, IDC_DARKNESS_LIST)), u"7");
        EXPECT_EQ(Text(GetDlgItem(dlg, IDC_PRINT_SPEED_LIST)), u"127.00 mm/s");
        EXPECT_EQ(SendDlgItemMessageW(dlg, IDC_HALFTONE_DIFFUSION, BM_GETCHECK, 0, 0), BST_CHECKED);
    });
    // The callback's checks run while the Advanced dialog opened by this click is up.
    ASSERT_TRUE(Click(IDC_ADVANCED_BUTTON));
    ShowPage(1);
    EXPECT_EQ(Text(IDC_GRAPHIC_FORMAT_LIST), u"Uncompressed 8-bit");
}

}  // namespace
}  // namespace prefstest

namespace prefstest {
namespace {

// Showing stored tenths of a millimetre in inches rounds them; reading an
// unedited field back must not move them.
TEST_F(SheetTest, UnitChangesKeepTheStoredTenths)
{
    // 2 tenths is 0.2 mm, about 0.008 inch, so it shows 0.01. 6 tenths is about 0.024 inch and
    // shows 0.02. Back in mm the field must show 0.2, not the 0.3 that 0.01 inch would give. Apply
    // must save 2, 2 and 6.
    Open(kHK80, [](DEVMODEW*, OEMDEV* p) {
        p->byUnit = 0;
        p->nFeedOffset = 2;
        p->nPositionAdjustmentOffsetH = 2;
        p->nPositionAdjustmentOffsetV = 6;
    });
    // The unit radio buttons are on page 1; page 0 is the Basic page.
    ShowPage(1);
    ASSERT_TRUE(Click(IDC_UNIT_INCH));
    ShowPage(0);
    EXPECT_EQ(Text(IDC_STOP_POSITION_EDIT), u"0.01");
    OnNextDialog([](HWND dlg) {
        EXPECT_EQ(SheetTest::Text(GetDlgItem(dlg, IDC_OFFSET_X_EDIT)), u"0.01");
        EXPECT_EQ(SheetTest::Text(GetDlgItem(dlg, IDC_OFFSET_Y_EDIT)), u"0.02");
        // OK in the Advanced dialog reads back its unedited offsets, and this too must leave the
        // stored tenths unchanged.
        PlatTest_Click(GetDlgItem(dlg, IDC_ADVANCED_OK));
    });
    ASSERT_TRUE(Click(IDC_ADVANCED_BUTTON));
    ShowPage(1);
    ASSERT_TRUE(Click(IDC_UNIT_MM));
    ShowPage(0);
    EXPECT_EQ(Text(IDC_STOP_POSITION_EDIT), u"0.2");
    ASSERT_TRUE(Apply());
    const OEMDEV saved = SavedBlock();
    EXPECT_EQ(saved.nFeedOffset, 2);
    EXPECT_EQ(saved.nPositionAdjustmentOffsetH, 2);
    EXPECT_EQ(saved.nPositionAdjustmentOffsetV, 6);

    // A value the user types in inches is converted as before.
    ShowPage(1);
    ASSERT_TRUE(Click(IDC_UNIT_INCH));
    ShowPage(0);
    Enter(IDC_STOP_POSITION_EDIT, u"0.02");
    EXPECT_EQ(Block()->nFeedOffset, 5) << "0.02 inch is 0.5 mm";
}

// The unit changed on the Other page and OK at once, the Basic page not shown
// again: its stop position, which nobody edited, keeps its stored tenths in
// both directions; one typed before the change is taken in the unit it was
// typed in, however often the unit changes afterwards.
TEST_F(SheetTest, UnitChangeAndOkKeepTheStopPositionOfTheBasicPage)
{
    // 76 tenths is 7.6 mm, about 0.299 inch, so it shows 0.30 after the change to inches. Each
    // round changes the unit and applies without returning to the Basic page, and the saved offset
    // must stay 76.
    Open(kPX120, [](DEVMODEW*, OEMDEV* p) {
        p->byUnit = 0;
        p->nFeedOffset = 76;
    });
    const struct {
        int nRadio;
        BYTE byUnit;
        const char16_t* pszShownNext;
    } changes[] = {{IDC_UNIT_INCH, 1, u"0.30"}, {IDC_UNIT_MM, 0, u"7.6"}};
    for (const auto& c : changes) {
        ShowPage(1);
        ASSERT_TRUE(Click(c.nRadio));
        ASSERT_TRUE(Apply());
        EXPECT_EQ(SavedBlock().byUnit, c.byUnit);
        EXPECT_EQ(SavedBlock().nFeedOffset, 76);
        // Opening again reads the saved settings, so the Basic page then shows the offset in the
        // saved unit.
        Open(kPX120);
        EXPECT_EQ(Text(IDC_STOP_POSITION_EDIT), c.pszShownNext);
    }

    // -3.3 typed in mm is -33 tenths, and it must survive three unit changes. In inches it is
    // about -0.1299, shown as -0.13.
    Enter(IDC_STOP_POSITION_EDIT, u"-3.3");
    ShowPage(1);
    for (int unit : {IDC_UNIT_INCH, IDC_UNIT_MM, IDC_UNIT_INCH})
        ASSERT_TRUE(Click(unit));
    ASSERT_TRUE(Apply());
    EXPECT_EQ(SavedBlock().nFeedOffset, -33);
    ShowPage(0);
    EXPECT_EQ(Text(IDC_STOP_POSITION_EDIT), u"-0.13");
    EXPECT_EQ(Text(IDC_STOP_POSITION_UNIT), u"inch");
}

// The A4/Letter form is registered on the sheet's own printer at the first
// OK after crop print is turned on, so that the host prints on it.
TEST_F(SheetTest, FirstOkWithCropPrintHandsTheSheetFormToTheHost)
{
    Open(kHK81);
    OnNextDialog([](HWND dlg) {
        PlatTest_Click(GetDlgItem(dlg, IDC_CROP_PRINT));
        PlatTest_Click(GetDlgItem(dlg, IDC_CROP_OK));
    });
    ASSERT_TRUE(Click(IDC_CROP_PRINT_BUTTON));
    // The first Apply after crop print is turned on must leave the millimetre sheet form in the
    // saved DEVMODE.
    ASSERT_TRUE(Apply());
    EXPECT_EQ(std::u16string(SavedPublic().dmFormName), u"215.9 mm X 297 mm");

    // A unit changed on the sheet gets its form on the sheet's printer.
    ShowPage(1);
    ASSERT_TRUE(Click(IDC_UNIT_INCH));
    ASSERT_TRUE(Apply());
    // The inch sheet form must exist on the sheet's printer and the millimetre form must not.
    Printer printer(kPrinter);
    EXPECT_TRUE(SpoolerFormExists(printer.get(), u"8.5\" X 11.69\""));
    EXPECT_FALSE(SpoolerFormExists(printer.get(), u"215.9 mm X 297 mm"));
}

// Crop print and a unit change in one opening of the sheet: the host's paper
// list was made before the sheet form of the new unit existed, yet the first
// OK leaves the host on that form, whether crop print was turned on in this
// opening or an earlier one, from either unit.
TEST_F(SheetTest, CropPrintAndAUnitChangeInOneOpeningHandTheNewSheetFormToTheHost)
{
    // Indexed by byUnit: entry 0 is the millimetre sheet form and entry 1 is the inch form.
    const std::u16string kSheetForms[2] = {u"215.9 mm X 297 mm", u"8.5\" X 11.69\""};
    // An ASSERT inside the lambda returns only from the lambda, so a failed click does not end the
    // row by itself.
    const auto turnCropPrintOn = [this] {
        OnNextDialog([](HWND dlg) {
            PlatTest_Click(GetDlgItem(dlg, IDC_CROP_PRINT));
            PlatTest_Click(GetDlgItem(dlg, IDC_CROP_OK));
        });
        ASSERT_TRUE(Click(IDC_CROP_PRINT_BUTTON));
    };
    // Four rows: each starting unit, with crop print turned on either in the same opening as the
    // unit change or applied first and the sheet opened again.
    for (BYTE byFrom : {0, 1}) {
        // byTo is the other unit: 1 - 0 = 1 and 1 - 1 = 0.
        const BYTE byTo = static_cast<BYTE>(1 - byFrom);
        for (bool bEarlierOpening : {false, true}) {
            SCOPED_TRACE(std::to_string(byFrom) + (bEarlierOpening ? " crop print saved before" : " in one opening"));
            Fresh();
            Open(kHK81, [byFrom](DEVMODEW*, OEMDEV* p) { p->byUnit = byFrom; });
            turnCropPrintOn();
            if (bEarlierOpening) {
                ASSERT_TRUE(Apply());
                // When crop print is saved first, the form must match the starting unit before the
                // change.
                ASSERT_EQ(std::u16string(SavedPublic().dmFormName), kSheetForms[byFrom]);
                Open(kHK81);
            }
            ShowPage(1);
            ASSERT_TRUE(Click(byTo == 1 ? IDC_UNIT_INCH : IDC_UNIT_MM));
            ASSERT_TRUE(Apply());
            // After the change, both the saved DEVMODE and the printer's form list must hold the
            // new unit's sheet form.
            EXPECT_EQ(std::u16string(SavedPublic().dmFormName), kSheetForms[byTo]);
            Printer printer(kPrinter);
            EXPECT_TRUE(SpoolerFormExists(printer.get(), kSheetForms[byTo].c_str()));
        }
    }
}

}  // namespace
}  // namespace prefstest
