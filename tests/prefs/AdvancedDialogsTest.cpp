// The Advanced, Crop print and Barcode Warning dialogs of the Basic page:
// initial state, enabling, limits and units, what OK stores and what
// cancel keeps.
#include "SheetFixture.h"

#include <platform_test.h>

namespace prefstest {
namespace {

using Texts = std::vector<std::u16string>;

// Reads a dialog control's text through the sheet fixture's reader, so dialog checks compare text
// the same way the sheet's own checks do.
std::u16string DlgText(HWND dlg, int id) { return SheetTest::Text(GetDlgItem(dlg, id)); }
bool DlgEnabled(HWND dlg, int id) { return IsWindowEnabled(GetDlgItem(dlg, id)) != FALSE; }
// Tests the control's own WS_VISIBLE style bit rather than calling IsWindowVisible, so the answer
// does not depend on whether the dialog around it is shown.
bool DlgShown(HWND dlg, int id) { return (GetWindowLongPtrW(GetDlgItem(dlg, id), GWL_STYLE) & WS_VISIBLE) != 0; }

TEST_F(SheetTest, AdvancedShowsTheBlockInTheUnitAndStoresAtOk)
{
    // The block is set before the sheet opens, so the Advanced dialog starts from these values;
    // the handler below runs when the click at the end opens that dialog.
    Open(kHK80, [](DEVMODEW*, OEMDEV* p) {
        p->nPositionAdjustmentOffsetH = 50;  // 5.0 mm
        // Offsets are tenths of a millimetre: -1016 shows as -101.6 in the default mm unit.
        p->nPositionAdjustmentOffsetV = -1016;
        // Scales are per mille: 1255 shows as 125.5.
        p->dwScaleX = 1255;
        p->dwScaleY = 3000;  // out of range: shown as 100.0
        p->nBrightness = -5;
        // 255 is no speed the list offers, so the dialog shows the HK-80's default of 127.00 mm/s,
        // which is 5 ips times 25.4.
        p->byPrintSpeed = 255;
        // Mode 1 opens with dither checked; clicking binary below is what stores 0.
        p->byAlgorizationMode = 1;
    });
    OnNextDialog([](HWND dlg) {
        EXPECT_EQ(DlgText(dlg, IDC_OFFSET_X_EDIT), u"5.0");
        EXPECT_EQ(DlgText(dlg, IDC_OFFSET_Y_EDIT), u"-101.6");
        EXPECT_EQ(DlgText(dlg, IDC_OFFSET_X_UNIT), u"mm");
        EXPECT_FALSE(DlgShown(dlg, IDC_OFFSET_X_ARROWS));
        EXPECT_EQ(DlgText(dlg, IDC_SCALE_X_EDIT), u"125.5");
        EXPECT_EQ(DlgText(dlg, IDC_SCALE_Y_EDIT), u"100.0");
        EXPECT_EQ(DlgText(dlg, IDC_BRIGHTNESS_LIST), u"-5");
        EXPECT_EQ(DlgText(dlg, IDC_CONTRAST_LIST), u"0");
        EXPECT_EQ(SheetTest::Items(GetDlgItem(dlg, IDC_BRIGHTNESS_LIST)).size(), 41u);
        EXPECT_EQ(DlgText(dlg, IDC_DARKNESS_LIST), u"7");
        EXPECT_EQ(DlgText(dlg, IDC_PRINT_SPEED_LIST), u"127.00 mm/s") << "HK-80 defaults to 5 ips";
        EXPECT_EQ(SendDlgItemMessageW(dlg, IDC_HALFTONE_DITHER, BM_GETCHECK, 0, 0), BST_CHECKED);
        // With the printer's own settings, speed and darkness cannot be chosen.
        for (int id : {IDC_PRINT_SPEED_LABEL, IDC_PRINT_SPEED_LIST, IDC_DARKNESS_LABEL, IDC_DARKNESS_LIST})
            EXPECT_FALSE(DlgEnabled(dlg, id)) << id;
        // The dialog opens on the printer's own settings, so this first click unlocks speed and
        // darkness for the picks that follow.
        PlatTest_Click(GetDlgItem(dlg, IDC_USE_CURRENT_PRINTER));
        EXPECT_TRUE(DlgEnabled(dlg, IDC_DARKNESS_LIST));
        SheetTest::Pick(GetDlgItem(dlg, IDC_PRINT_SPEED_LIST), u"50.80 mm/s");
        SheetTest::Pick(GetDlgItem(dlg, IDC_DARKNESS_LIST), u"15");
        SheetTest::Pick(GetDlgItem(dlg, IDC_CONTRAST_LIST), u"20");
        // The second click goes back to the printer's own settings, so byUseCurrentPrinter ends at
        // 1 while the speed and darkness picked meanwhile are still stored.
        PlatTest_Click(GetDlgItem(dlg, IDC_USE_CURRENT_PRINTER));
        PlatTest_Click(GetDlgItem(dlg, IDC_HALFTONE_BINARY));
        PlatTest_Click(GetDlgItem(dlg, IDC_MIRROR));
        SheetTest::Enter(GetDlgItem(dlg, IDC_OFFSET_Y_EDIT), u"-3.25");
        PlatTest_Click(GetDlgItem(dlg, IDC_ADVANCED_OK));
    });
    ASSERT_TRUE(Click(IDC_ADVANCED_BUTTON));
    const OEMDEV* p = Block();
    // The X offset was never edited, so OK writes back the 50 it was opened with.
    EXPECT_EQ(p->nPositionAdjustmentOffsetH, 50);
    EXPECT_EQ(p->nPositionAdjustmentOffsetV, -33) << "-3.3 mm after rounding to one decimal";
    EXPECT_EQ(p->dwScaleX, 1255u);
    // The out-of-range 3000 was shown as 100.0, and OK stores what was shown: 100.0 is 1000 per
    // mille.
    EXPECT_EQ(p->dwScaleY, 1000u);
    EXPECT_EQ(p->nBrightness, -5);
    EXPECT_EQ(p->nContrast, 20);
    EXPECT_EQ(p->byUseCurrentPrinter, 1);
    EXPECT_EQ(p->byPrintSpeed, 2) << "stored although the list is disabled";
    EXPECT_EQ(p->byDarkness, 15);
    EXPECT_EQ(p->byAlgorizationMode, 0);
    EXPECT_EQ(p->byMirrorImage, 1);
    // Storing at OK changes the sheet's block, which enables Apply.
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(Sheet(), ID_APPLY_NOW)));
}

TEST_F(SheetTest, AdvancedCancelKeepsTheBlock)
{
    Open(kHK80);
    const OEMDEV before = *Block();
    // Both ways of closing are tried: the dialog's own cancel button and IDCANCEL, each sent as a
    // BN_CLICKED command.
    for (int closeWith : {IDC_ADVANCED_CANCEL, IDCANCEL}) {
        OnNextDialog([closeWith](HWND dlg) {
            PlatTest_Click(GetDlgItem(dlg, IDC_MIRROR));
            SheetTest::Pick(GetDlgItem(dlg, IDC_BRIGHTNESS_LIST), u"9");
            SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(closeWith, BN_CLICKED), 0);
        });
        ASSERT_TRUE(Click(IDC_ADVANCED_BUTTON));
        OEMDEV expected = before;
        std::memcpy(expected.szEditText, Block()->szEditText, sizeof(expected.szEditText));  // typing scratch
        // The whole block is compared byte for byte, szEditText aside, so the mirror and
        // brightness changes must leave no trace.
        EXPECT_EQ(std::memcmp(&expected, Block(), sizeof(OEMDEV)), 0);
    }
    INT_PTR result = 0;
    ASSERT_TRUE(PlatTest_GetDialog(0, nullptr, nullptr, 0, &result));
    // 2 is the value of IDCANCEL, the result recorded for the dialog at index 0.
    EXPECT_EQ(result, 2);
}

// One offset case: unit 0 is mm and 1 is inch, and both stored and result are in tenths of a
// millimetre.
struct OffsetCase {
    BYTE unit;
    INT stored;            // tenths of a millimetre
    std::u16string shown;  // at open
    std::u16string typed;
    std::u16string left;   // after leaving the edit
    INT result;
};

TEST_F(SheetTest, OffsetsAreLimitedByTheMedium)
{
    // On the 4.0 mm medium, 20 tenths opens as 0.0787 inch, shown as 0.08, while 50 tenths, beyond
    // the limit, opens as 0.0. In inches, the 0.16 limit is 4.064 mm, so 41 tenths, and -0.1 inch
    // is -25.4 tenths, so -25.
    const OffsetCase cases[] = {
        {0, 50, u"0.0", u"4.04", u"4.0", 40},       // 5.0 mm on a 4.0 mm medium: out of limits
        {0, 0, u"0.0", u"-9", u"-4.0", -40},
        {1, 20, u"0.08", u"0.2", u"0.16", 41},      // 4.0 mm is 0.16 inch
        {1, 0, u"0.00", u"-0.1", u"-0.10", -25},
    };
    for (const OffsetCase& c : cases) {
        SCOPED_TRACE(Narrow(c.typed));
        Fresh();
        AddLabelPrinter(kHK80);
        StoreLabelMedium(u"Narrow", 40, 300);
        sheet_.reset();
        Open(kHK80, nullptr);
        // The medium is picked before the unit and offset are written straight into the block, so
        // the dialog opens with both and limits the offset by the medium's 40 tenths.
        Pick(IDC_MEDIA_LIST, u"Narrow");
        Block()->byUnit = c.unit;
        Block()->nPositionAdjustmentOffsetH = c.stored;
        OnNextDialog([&](HWND dlg) {
            HWND edit = GetDlgItem(dlg, IDC_OFFSET_X_EDIT);
            EXPECT_EQ(SheetTest::Text(edit), c.shown);
            EXPECT_EQ(DlgText(dlg, IDC_OFFSET_X_UNIT), c.unit ? u"inch" : u"mm");
            SheetTest::Enter(edit, c.typed);
            EXPECT_EQ(SheetTest::Text(edit), c.left);
            PlatTest_Click(GetDlgItem(dlg, IDC_ADVANCED_OK));
        });
        ASSERT_TRUE(Click(IDC_ADVANCED_BUTTON));
        EXPECT_EQ(Block()->nPositionAdjustmentOffsetH, c.result);
    }
}

TEST_F(SheetTest, ScalesAreKeptWithinHalfAndDouble)
{
    Open(kHK80);
    OnNextDialog([](HWND dlg) {
        HWND edit = GetDlgItem(dlg, IDC_SCALE_X_EDIT);
        // Each typed text is shown as it stands once the edit is left: empty or a lone point gives
        // 100.0, 250 is cut to the 200.0 cap, 49.94 rises to the 50.0 floor, and 77.77 is rounded
        // to one decimal.
        const struct {
            const char16_t* typed;
            const char16_t* left;
        } cases[] = {{u"", u"100.0"}, {u"250", u"200.0"}, {u"49.94", u"50.0"}, {u".", u"100.0"}, {u"77.77", u"77.8"}};
        for (const auto& c : cases) {
            SheetTest::Enter(edit, c.typed);
            EXPECT_EQ(SheetTest::Text(edit), std::u16string(c.left)) << Narrow(c.typed);
        }
        // Typing a minus leaves the text unchanged, so the field still holds the 77.8 from the
        // last case.
        PlatTest_TypeText(edit, u"-", TRUE);
        EXPECT_EQ(SheetTest::Text(edit), u"77.8") << "no minus in a scale";
        SheetTest::Enter(edit, u"199.95");
        // However 199.95 was rounded, the up arrow stops at the 200.0 cap and the down arrow then
        // gives 199.9, stored as 1999.
        PlatTest_ClickArrow(GetDlgItem(dlg, IDC_SCALE_X_ARROWS), TRUE);
        EXPECT_EQ(SheetTest::Text(edit), u"200.0");
        PlatTest_ClickArrow(GetDlgItem(dlg, IDC_SCALE_X_ARROWS), FALSE);
        EXPECT_EQ(SheetTest::Text(edit), u"199.9");
        PlatTest_Click(GetDlgItem(dlg, IDC_ADVANCED_OK));
    });
    ASSERT_TRUE(Click(IDC_ADVANCED_BUTTON));
    EXPECT_EQ(Block()->dwScaleX, 1999u);
}

// The scale arrows hold the field's value per mille: when the dialog opens,
// after an arrow click and after typing.
TEST_F(SheetTest, ScaleArrowsAgreeWithTheirFields)
{
    // The arrows hold the per-mille number that the field shows with one decimal, so 1255 sits
    // behind 125.5.
    Open(kHK80, [](DEVMODEW*, OEMDEV* p) { p->dwScaleY = 1255; });
    OnNextDialog([](HWND dlg) {
        HWND arrowsX = GetDlgItem(dlg, IDC_SCALE_X_ARROWS), arrowsY = GetDlgItem(dlg, IDC_SCALE_Y_ARROWS);
        const auto position = [](HWND arrows) { return static_cast<int>(SendMessageW(arrows, UDM_GETPOS32, 0, 0)); };
        EXPECT_EQ(DlgText(dlg, IDC_SCALE_X_EDIT), u"100.0");
        EXPECT_EQ(position(arrowsX), 1000);
        EXPECT_EQ(position(arrowsY), 1255);
        PlatTest_ClickArrow(arrowsX, TRUE);
        EXPECT_EQ(DlgText(dlg, IDC_SCALE_X_EDIT), u"100.1");
        EXPECT_EQ(position(arrowsX), 1001);
        PlatTest_ClickArrow(arrowsY, FALSE);
        EXPECT_EQ(DlgText(dlg, IDC_SCALE_Y_EDIT), u"125.4");
        EXPECT_EQ(position(arrowsY), 1254);
        // 250 is cut to 200.0 when the edit is left, and the arrows follow at 2000, so one click
        // down gives 1999.
        SheetTest::Enter(GetDlgItem(dlg, IDC_SCALE_X_EDIT), u"250");
        EXPECT_EQ(position(arrowsX), 2000);
        PlatTest_ClickArrow(arrowsX, FALSE);
        EXPECT_EQ(DlgText(dlg, IDC_SCALE_X_EDIT), u"199.9");
        EXPECT_EQ(position(arrowsX), 1999);
        PlatTest_Click(GetDlgItem(dlg, IDC_ADVANCED_OK));
    });
    ASSERT_TRUE(Click(IDC_ADVANCED_BUTTON));
    EXPECT_EQ(Block()->dwScaleX, 1999u);
    EXPECT_EQ(Block()->dwScaleY, 1254u);
}

TEST_F(SheetTest, PrintSpeedsInTheUnitOfTheBlock)
{
    // byPrintSpeed picks a list entry by position: 1 is the second, 38.10 mm/s, which is 1.5 ips.
    Open(kMV510B, [](DEVMODEW*, OEMDEV* p) { p->byPrintSpeed = 1; });
    OnNextDialog([](HWND dlg) {
        EXPECT_EQ(SheetTest::Items(GetDlgItem(dlg, IDC_PRINT_SPEED_LIST)),
                  (Texts{u"25.40 mm/s", u"38.10 mm/s", u"50.80 mm/s", u"76.20 mm/s", u"101.60 mm/s"}));
        EXPECT_EQ(DlgText(dlg, IDC_PRINT_SPEED_LIST), u"38.10 mm/s");
    });
    ASSERT_TRUE(Click(IDC_ADVANCED_BUTTON));
    // The unit is read from the block each time the dialog opens, so the same speeds then show in
    // inches per second: 25.40 mm/s is 1.00 ips.
    Block()->byUnit = 1;
    OnNextDialog([](HWND dlg) {
        EXPECT_EQ(SheetTest::Items(GetDlgItem(dlg, IDC_PRINT_SPEED_LIST)).front(), u"1.00 ips");
    });
    ASSERT_TRUE(Click(IDC_ADVANCED_BUTTON));
}

TEST_F(SheetTest, CropPrintDisablesTheLabelOptions)
{
    Open(kHK81, [](DEVMODEW*, OEMDEV* p) { p->byCropPrint = 1; });
    OnNextDialog([](HWND dlg) {
        // With crop print on, the options that change the label are greyed, but the halftone
        // choice stays available.
        for (int id : {IDC_MIRROR, IDC_NEGATIVE, IDC_ROTATE_180, IDC_TRIM_TAPE})
            EXPECT_FALSE(DlgEnabled(dlg, id)) << id;
        EXPECT_TRUE(DlgEnabled(dlg, IDC_HALFTONE_BINARY));
    });
    ASSERT_TRUE(Click(IDC_ADVANCED_BUTTON));
}

TEST_F(SheetTest, CropPrintDialogEnablingAndSizes)
{
    AddLabelPrinter(kHK81);
    // Widths are tenths of a millimetre. Mode 1 keeps 986 and 1084 but drops 985, 1085 and the
    // 50.8 mm wide 2X4, while both built-in sizes at 101.6 mm stay.
    StoreLabelMedium(u"Wide 104", 1040, 1500);
    StoreLabelMedium(u"Edge 98.6", 986, 1500);
    StoreLabelMedium(u"Edge 108.45", 1084, 1500);
    StoreLabelMedium(u"Too wide", 1085, 1500);
    StoreLabelMedium(u"Too narrow", 985, 1500);
    Open(kHK81);
    OnNextDialog([](HWND dlg) {
        // Off: the mode and size are greyed and the pictures show it.
        for (int id : {IDC_CROP_MODE_LABEL, IDC_CROP_MODE0, IDC_CROP_MODE1, IDC_CROP_LABEL_SIZE_LIST})
            EXPECT_FALSE(DlgEnabled(dlg, id)) << id;
        EXPECT_TRUE(DlgShown(dlg, IDC_CROP_MODE0_PICTURE_DISABLED));
        EXPECT_FALSE(DlgShown(dlg, IDC_CROP_MODE0_PICTURE));
        // Each list entry is sorted as text, so "Edge 108.45" comes before "Edge 98.6".
        EXPECT_EQ(SheetTest::Items(GetDlgItem(dlg, IDC_CROP_LABEL_SIZE_LIST)),
                  (Texts{u"2X4 (50.8 mm X 101.6 mm)", u"4X4 (101.6 mm X 101.6 mm)", u"4X6 (101.6 mm X 152.4 mm)",
                         u"Edge 108.45", u"Edge 98.6", u"Too narrow", u"Too wide", u"Wide 104"}));
        PlatTest_Click(GetDlgItem(dlg, IDC_CROP_PRINT));
        EXPECT_TRUE(DlgEnabled(dlg, IDC_CROP_LABEL_SIZE_LIST));
        EXPECT_TRUE(DlgShown(dlg, IDC_CROP_MODE1_PICTURE));
        EXPECT_FALSE(DlgShown(dlg, IDC_CROP_MODE1_PICTURE_DISABLED));
        SheetTest::Pick(GetDlgItem(dlg, IDC_CROP_LABEL_SIZE_LIST), u"2X4 (50.8 mm X 101.6 mm)");
        // The second mode shows the warning first, then fits the list to
        // the media it can cut: no "2X4", and the size falls back to "4X6".
        SheetTest::OnNextDialog([](HWND warning) {
            EXPECT_EQ(SheetTest::Text(warning), std::u16string(kHK81));
            EXPECT_EQ(SheetTest::Items(GetDlgItem(GetParent(warning), IDC_CROP_LABEL_SIZE_LIST)).size(), 8u)
                << "the list changes after the warning";
            PlatTest_Click(GetDlgItem(warning, IDC_BARCODE_WARNING_OK));
        });
        PlatTest_Click(GetDlgItem(dlg, IDC_CROP_MODE1));
        EXPECT_EQ(SheetTest::Items(GetDlgItem(dlg, IDC_CROP_LABEL_SIZE_LIST)),
                  (Texts{u"4X4 (101.6 mm X 101.6 mm)", u"4X6 (101.6 mm X 152.4 mm)", u"Edge 108.45", u"Edge 98.6",
                         u"Wide 104"}));
        EXPECT_EQ(DlgText(dlg, IDC_CROP_LABEL_SIZE_LIST), u"4X6 (101.6 mm X 152.4 mm)");
        PlatTest_Click(GetDlgItem(dlg, IDC_CROP_OK));
    });
    ASSERT_TRUE(Click(IDC_CROP_PRINT_BUTTON));
    EXPECT_EQ(Block()->byCropPrint, 1);
    EXPECT_EQ(Block()->byCropPrintMode, 1);
    // The short name is stored, not the list text it was chosen through.
    EXPECT_EQ(std::u16string(Block()->szLabelPaperSize), u"4X6");
}

TEST_F(SheetTest, CropPrintSizeDefaultsPerModel)
{
    struct Case {
        const WCHAR* driver;
        BYTE mode;
        std::u16string size;  // the block's size, not in the list
        std::u16string selected;
    };
    // A size that is not offered gives way to the model's default for the mode. On the HK95, 6X8
    // is kept in mode 0 but replaced by 4X6 in mode 1.
    const Case cases[] = {
        {kHK81, 0, u"Gone", u"2X4 (50.8 mm X 101.6 mm)"},
        {kHK81, 1, u"Gone", u"4X6 (101.6 mm X 152.4 mm)"},
        {kHK95, 0, u"Gone", u"4X4 (101.6 mm X 101.6 mm)"},
        {kHK95, 1, u"6X8", u"4X6 (101.6 mm X 152.4 mm)"},
        {kHK95, 0, u"6X8", u"6X8 (152.4 mm X 203.2 mm)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.driver) + " mode " + std::to_string(c.mode) + " " + Narrow(c.size));
        Fresh();
        Open(c.driver, [&](DEVMODEW*, OEMDEV* p) {
            p->byCropPrintMode = c.mode;
            wcscpy_s(p->szLabelPaperSize, c.size.c_str());
        });
        OnNextDialog([&](HWND dlg) {
            EXPECT_EQ(DlgText(dlg, IDC_CROP_LABEL_SIZE_LIST), c.selected);
            PlatTest_Click(GetDlgItem(dlg, IDC_CROP_OK));
        });
        ASSERT_TRUE(Click(IDC_CROP_PRINT_BUTTON));
        EXPECT_NE(Block()->szLabelPaperSize[0], 0) << "never an empty size";
    }
}

TEST_F(SheetTest, HiddenWarningOutlivesACancelledCropPrintDialog)
{
    Open(kHK81);
    OnNextDialog([](HWND dlg) {
        PlatTest_Click(GetDlgItem(dlg, IDC_CROP_PRINT));
        SheetTest::OnNextDialog([](HWND warning) {
            EXPECT_EQ(SendDlgItemMessageW(warning, IDC_HIDE_BARCODE_WARNING, BM_GETCHECK, 0, 0), BST_UNCHECKED);
            PlatTest_Click(GetDlgItem(warning, IDC_HIDE_BARCODE_WARNING));
            PlatTest_Click(GetDlgItem(warning, IDC_BARCODE_WARNING_OK));
        });
        PlatTest_Click(GetDlgItem(dlg, IDC_CROP_MODE1));
        PlatTest_Click(GetDlgItem(dlg, IDC_CROP_CANCEL));
    });
    ASSERT_TRUE(Click(IDC_CROP_PRINT_BUTTON));
    // The hide choice made in the warning is stored even though the crop dialog was cancelled,
    // while crop print and its mode stay off.
    EXPECT_EQ(Block()->byHideBarcodeWarning, 1);
    EXPECT_EQ(Block()->byCropPrint, 0);
    EXPECT_EQ(Block()->byCropPrintMode, 0);

    // Now the second mode is chosen without the warning.
    const int before = PlatTest_DialogCount();
    OnNextDialog([](HWND dlg) {
        PlatTest_Click(GetDlgItem(dlg, IDC_CROP_PRINT));
        PlatTest_Click(GetDlgItem(dlg, IDC_CROP_MODE1));
        PlatTest_Click(GetDlgItem(dlg, IDC_CROP_OK));
    });
    ASSERT_TRUE(Click(IDC_CROP_PRINT_BUTTON));
    // Only the crop dialog opened this time; the hidden warning added no dialog of its own.
    EXPECT_EQ(PlatTest_DialogCount(), before + 1);
    EXPECT_EQ(Block()->byCropPrintMode, 1);
}

}  // namespace
}  // namespace prefstest
