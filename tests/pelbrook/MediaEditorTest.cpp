// The media editor as a person uses it: what a new medium starts with, the
// typing filters, the limits applied on leaving a field, the layout of each
// media type, the refusals of OK and every way a save ends.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "DialogFixture.h"
#include "HungLockHolder.h"
#include "PelbrookDlg.h"
#include "resource.h"
#include "TestPrinters.h"

namespace {

using Texts = std::vector<std::u16string>;

// A stored record as 13 values in the order the other tests use: type, method, width, length,
// right, left, top, bottom, use-printer-settings, gap height, gap offset, mark height, mark
// offset. Lengths are in tenths of a millimetre, so this is a 60.0 by 40.0 mm die-cut medium using
// the printer's sensor settings.
const StoredValues kSmall = {0, 0, 600, 400, 0, 0, 0, 0, 1, 30, 0, 30, 0};

class MediaEditorTest : public DialogTest {
protected:
    // Runs the editor; a save leaves the medium's name in remembered_.
    INT_PTR RunEditor(const MediaManagerArgs& args, const MediaItem& item = {})
    {
        // The dialog writes the saved medium's name through the pointer to remembered_. It then
        // runs as a modal dialog, which takes the next queued script.
        CPelbrookDlg dlg(args, item, &remembered_, nullptr);
        return dlg.DoModal();
    }
    static MediaManagerArgs NewArgs(const WCHAR* driver, BYTE unit = 0, BYTE action = 2)
    {
        MediaManagerArgs args = Args(driver, unit, action);
        // NewArgs and EditArgs differ from Args only in the edit mode. Edit runs also get the
        // default post-print action, 2.
        args.byEditMode = EDIT_MODE_NEW;
        return args;
    }
    static MediaManagerArgs EditArgs(const WCHAR* driver, BYTE unit = 0)
    {
        MediaManagerArgs args = Args(driver, unit);
        args.byEditMode = EDIT_MODE_EDIT;
        return args;
    }
    // A whole medium typed in, then OK.
    static void FillAndSave(HWND hDlg, const WCHAR* name, const WCHAR* width, const WCHAR* length,
                            const WCHAR* left = u"0", const WCHAR* right = u"0")
    {
        // The name is only typed, but every size goes through Enter. Each size field therefore
        // applies its limits on leaving before OK is clicked.
        Type(hDlg, IDC_MEDIA_NAME, name);
        Enter(hDlg, IDC_WIDTH, width);
        Enter(hDlg, IDC_LENGTH, length);
        Enter(hDlg, IDC_MARGIN_LEFT, left);
        Enter(hDlg, IDC_MARGIN_RIGHT, right);
        Click(hDlg, IDOK);
    }
    // The medium as the editor's Edit opens it (read in the unit).
    static MediaItem ReadBack(const WCHAR* name, BYTE unit = 0)
    {
        MediaItem item;
        CString path;
        FindMediaFormsKey(kPX120, name, path);
        ReadMediaRecord(path, kPX120, name, unit, item);
        return item;
    }

    // The starting text "before" shows whether a run wrote a name: runs that save nothing must
    // leave it unchanged.
    CString remembered_ = u"before";
};

TEST_F(MediaEditorTest, ANewMediumStartsEmptyWithTheSensorDefaults)
{
    struct Case {
        const WCHAR* driver;
        BYTE unit;
        const WCHAR* sensorHeight;
        const WCHAR* unitText;
        size_t methods;
        const WCHAR* refusal;
    };
    // The refusal shows the model's width range in the run's unit. For kPX120 in inches, 20 mm /
    // 25.4 = 0.787 shows as 0.79, and 112 mm / 25.4 = 4.409 shows as 4.41. kHK705D offers two
    // print methods where kPX120 offers three.
    const Case cases[] = {
        {kPX120, 0, u"3.0", u"mm", 3,
         u"Invalid value for \"Width\". \"Width\" must be between \"20.0\" and \"112.0\"."},
        {kPX120, 1, u"0.12", u"inch", 3,
         u"Invalid value for \"Width\". \"Width\" must be between \"0.79\" and \"4.41\"."},
        {kHK705D, 0, u"3.0", u"mm", 2,
         u"Invalid value for \"Width\". \"Width\" must be between \"20.0\" and \"120.0\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.driver) + (c.unit ? " inch" : " mm"));
        // Each row starts with no message boxes, so MessageTexts sees only this run's refusal.
        PlatTest_ClearMessageBoxes();
        Then([&](HWND hDlg) {
            EXPECT_EQ(Text(hDlg), u"New Media");
            EXPECT_EQ(ItemText(hDlg, IDC_MEDIA_NAME), u"New Media");
            EXPECT_TRUE(Info(hDlg, IDC_MEDIA_NAME).bFocused);
            for (int id : {IDC_WIDTH, IDC_LENGTH, IDC_MARGIN_LEFT, IDC_MARGIN_RIGHT})
                EXPECT_EQ(ItemText(hDlg, id), u"") << id;
            EXPECT_EQ(Info(hDlg, IDC_USE_PRINTER_SETTINGS).nCheck, BST_CHECKED);
            EXPECT_EQ(ItemText(hDlg, IDC_GAP_HEIGHT), c.sensorHeight);
            EXPECT_EQ(ItemText(hDlg, IDC_GAP_OFFSET), c.unit ? u"0.00" : u"0.0");
            EXPECT_FALSE(Enabled(hDlg, IDC_GAP_HEIGHT));
            EXPECT_FALSE(Enabled(hDlg, IDC_LABEL_GAP_OFFSET));
            EXPECT_EQ(ItemText(hDlg, IDC_UNIT_WIDTH), c.unitText);
            EXPECT_EQ(ItemText(hDlg, IDC_UNIT_MARK_OFFSET), c.unitText);
            EXPECT_EQ(Items(hDlg, IDC_PRINT_METHOD).size(), c.methods);
            EXPECT_EQ(Selection(hDlg, IDC_PRINT_METHOD), 0);
            EXPECT_EQ(Selection(hDlg, IDC_MEDIA_TYPE), 0);
            EXPECT_EQ(Items(hDlg, IDC_MEDIA_TYPE),
                      (Texts{u"Die-cut Label", u"Media With Marks", u"Continuous (Fixed Length)",
                             u"Continuous (Variable Length)"}));
            // Unchecking the box enables the sensor fields with their values.
            Click(hDlg, IDC_USE_PRINTER_SETTINGS);
            EXPECT_TRUE(Enabled(hDlg, IDC_GAP_HEIGHT));
            EXPECT_TRUE(Enabled(hDlg, IDC_UNIT_GAP_OFFSET));
            EXPECT_EQ(ItemText(hDlg, IDC_GAP_HEIGHT), c.sensorHeight);
            // OK with the width still empty is refused with the width-range message. The script
            // then ends, and the run ends with IDCANCEL having stored nothing, as the checks after
            // it expect.
            Click(hDlg, IDOK);
            EXPECT_EQ(MessageTexts(), Texts{c.refusal});
        });
        EXPECT_EQ(RunEditor(NewArgs(c.driver, c.unit)), IDCANCEL);
        EXPECT_EQ(remembered_, CString(u"before"));
        EXPECT_TRUE(StoredNames(u"P").empty());
    }
}

TEST_F(MediaEditorTest, TypingFilters)
{
    struct Case {
        int type;  // the media type that shows the field
        int id;
        const WCHAR* typed;  // into the emptied field
        const WCHAR* shown;
    };
    // With a comma as the decimal separator.
    const Case cases[] = {
        {0, IDC_WIDTH, u"1,5", u"1,5"},
        {0, IDC_WIDTH, u"1,5,", u"1,5"},             // a second separator
        {0, IDC_WIDTH, u"12a", u"12"},               // a letter
        {0, IDC_WIDTH, u"12345678", u"1234567"},     // an eighth character
        {0, IDC_WIDTH, u"-1", u"1"},                 // a minus only in the gap offset
        {0, IDC_GAP_OFFSET, u"-1,5", u"-1,5"},
        {0, IDC_GAP_OFFSET, u"1-", u"1"},            // and only in front
        {1, IDC_MARK_OFFSET, u"-5", u"5"},
        {3, IDC_MARGIN_TOP, u"0,5\b\b\b7", u"7"},  // erasing to nothing is accepted
        {0, IDC_MEDIA_NAME, u"0123456789012345678901234567890X", u"0123456789012345678901234567890"},
        {0, IDC_MEDIA_NAME, u"Shelf\\", u"Shelf"},
        // The name keeps points and commas as typed.
        {0, IDC_MEDIA_NAME, u"v1.5, 2\\", u"v1.5, 2"},
    };
    // With a comma as the decimal separator, "1,5" is a number and a point is not.
    PlatTest_SetLocale(u",", -1);
    Then([&](HWND hDlg) {
        // Unchecking the printer-settings box enables the gap and mark fields, so they accept
        // typing.
        Click(hDlg, IDC_USE_PRINTER_SETTINGS);
        for (const Case& c : cases) {
            SCOPED_TRACE(Narrow(c.typed));
            // Picking the row's type shows its field. The field is then emptied with one backspace
            // typed over its text.
            Pick(hDlg, IDC_MEDIA_TYPE, c.type);
            Type(hDlg, c.id, u"\b");
            // The row's characters go in one at a time, so each passes through the field's filter.
            // In the top-margin row "0,5" is erased by three backspaces and "7" typed after it,
            // leaving "7". The 32-character name keeps only 31 characters.
            EXPECT_TRUE(PlatTest_TypeText(Item(hDlg, c.id), c.typed, FALSE));
            EXPECT_EQ(ItemText(hDlg, c.id), c.shown);
        }
    });
    RunEditor(NewArgs(kPX120));
}

TEST_F(MediaEditorTest, LeavingAFieldKeepsItsValueWithinTheLimits)
{
    struct Case {
        const char* what;
        const WCHAR* driver;
        BYTE unit;
        BYTE action;
        int type;
        const WCHAR* width;  // typed first, when given
        int id;
        const WCHAR* typed;
        const WCHAR* shown;
    };
    const WCHAR* hk84 = kHK84;
    // Leaving a field clamps the value and rounds it half up to the unit's shown digits. For
    // example, 50.25 shows as 50.3. For kHK84 in inches, tear's 118 mm / 25.4 = 4.646 shows as
    // 4.65, and peel's 114 mm gives 4.49. The gap-offset minimum of -2539.7 mm shows as -99.99 in
    // inches.
    const Case cases[] = {
        {"tear widens HK-84", hk84, 0, 2, 0, nullptr, IDC_WIDTH, u"130", u"118.0"},
        {"peel keeps its table", hk84, 0, 3, 0, nullptr, IDC_WIDTH, u"130", u"114.0"},
        {"tear in inches", hk84, 1, 2, 0, nullptr, IDC_WIDTH, u"5", u"4.65"},
        {"peel in inches", hk84, 1, 3, 0, nullptr, IDC_WIDTH, u"5", u"4.49"},
        {"narrowest width", kPX120, 0, 2, 0, nullptr, IDC_WIDTH, u"3", u"20.0"},
        {"width rounded half up", kPX120, 0, 2, 0, nullptr, IDC_WIDTH, u"50.25", u"50.3"},
        {"shortest length", kPX120, 0, 2, 0, nullptr, IDC_LENGTH, u"1", u"5.0"},
        {"longest length", kPX120, 0, 2, 0, nullptr, IDC_LENGTH, u"5000", u"3000.0"},
        {"wide label's left minimum", kPX120, 0, 2, 0, u"112", IDC_MARGIN_LEFT, u"0", u"2.0"},
        {"left at most width - 1", kPX120, 0, 2, 0, u"112", IDC_MARGIN_LEFT, u"200", u"111.0"},
        {"right minimum in inches", kPX120, 1, 2, 0, u"4.41", IDC_MARGIN_RIGHT, u"0", u"0.08"},
        {"a narrow label has none", kPX120, 0, 2, 0, u"100", IDC_MARGIN_RIGHT, u"0", u"0.0"},
        {"an emptied margin stays empty", kPX120, 0, 2, 0, u"112", IDC_MARGIN_LEFT, u"\b", u""},
        {"gap height maximum", kPX120, 0, 2, 0, nullptr, IDC_GAP_HEIGHT, u"2000", u"1016.0"},
        {"emptied gap height", kPX120, 0, 2, 0, nullptr, IDC_GAP_HEIGHT, u"\b", u"0.0"},
        {"gap offset minimum", kPX120, 0, 2, 0, nullptr, IDC_GAP_OFFSET, u"-3000", u"-2539.7"},
        {"gap offset minimum in inches", kPX120, 1, 2, 0, nullptr, IDC_GAP_OFFSET, u"-200", u"-99.99"},
        {"negative gap offset rounded", kPX120, 0, 2, 0, nullptr, IDC_GAP_OFFSET, u"-1.25", u"-1.3"},
        {"mark height maximum in inches", kPX120, 1, 2, 1, nullptr, IDC_MARK_HEIGHT, u"50", u"40.00"},
        {"mark offset maximum", kPX120, 0, 2, 1, nullptr, IDC_MARK_OFFSET, u"3000", u"2539.7"},
        {"mark offset of zero", kPX120, 0, 2, 1, nullptr, IDC_MARK_OFFSET, u"0", u"0.0"},
        {"top at most length - 1", kPX120, 0, 2, 3, nullptr, IDC_MARGIN_TOP, u"50", u"11.0"},
        {"top kept", kPX120, 0, 2, 3, nullptr, IDC_MARGIN_TOP, u"2.25", u"2.3"},
        {"bottom at most length - 1", kPX120, 0, 2, 3, nullptr, IDC_MARGIN_BOTTOM, u"12", u"11.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Then([&](HWND hDlg) {
            Pick(hDlg, IDC_MEDIA_TYPE, c.type);
            // Types 0 and 1 show sensor fields. The box is unchecked so those fields are enabled
            // for typing.
            if (c.type <= 1)
                Click(hDlg, IDC_USE_PRINTER_SETTINGS);
            if (c.width)
                Enter(hDlg, IDC_WIDTH, c.width);
            // For type 3 the length is set to 12 first, so the top and bottom fields are capped at
            // 12 - 1 = 11.0.
            if (c.type == 3)
                Enter(hDlg, IDC_LENGTH, u"12");
            Enter(hDlg, c.id, c.typed);
            EXPECT_EQ(ItemText(hDlg, c.id), c.shown);
        });
        // The result is not checked: the script never clicks OK, and only what a field shows after
        // leaving matters here.
        RunEditor(NewArgs(c.driver, c.unit, c.action));
    }
}

TEST_F(MediaEditorTest, EachMediaTypeShowsItsFieldsAndPictures)
{
    struct Case {
        int type;
        bool topBottom, sensor, gap, mark;
        UINT base, width, top;
    };
    // One row per media type: which field groups it shows, the picture shown with no size field
    // focused, and the pictures shown while width and top have the focus. Top 0 means the type
    // shows no top field.
    const Case cases[] = {
        {0, false, true, true, false, IDB_DIECUT_BASE, IDB_DIECUT_WIDTH, 0},
        {1, false, true, false, true, IDB_MARKS_BASE, IDB_MARKS_WIDTH, 0},
        {2, false, false, false, false, IDB_MARKS_BASE, IDB_MARKS_WIDTH, 0},
        {3, true, false, false, false, IDB_VARIABLE_BASE, IDB_VARIABLE_WIDTH, IDB_VARIABLE_TOP},
    };
    Then([&](HWND hDlg) {
        // A new medium starts as type 0, die-cut, before any pick.
        EXPECT_EQ(Info(hDlg, IDC_PICTURE).uImage, static_cast<UINT>(IDB_DIECUT_BASE));
        EXPECT_TRUE(Visible(hDlg, IDC_LABEL_MARGINS));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.type);
            Pick(hDlg, IDC_MEDIA_TYPE, c.type);
            EXPECT_TRUE(Visible(hDlg, IDC_LABEL_MARGINS));
            for (int id : {IDC_LABEL_TOP, IDC_MARGIN_TOP, IDC_UNIT_TOP, IDC_LABEL_BOTTOM, IDC_MARGIN_BOTTOM,
                           IDC_UNIT_BOTTOM})
                EXPECT_EQ(Visible(hDlg, id), c.topBottom) << id;
            for (int id : {IDC_SENSOR_GROUP, IDC_USE_PRINTER_SETTINGS})
                EXPECT_EQ(Visible(hDlg, id), c.sensor) << id;
            for (int id : {IDC_LABEL_GAP_HEIGHT, IDC_GAP_HEIGHT, IDC_UNIT_GAP_HEIGHT, IDC_LABEL_GAP_OFFSET,
                           IDC_GAP_OFFSET, IDC_UNIT_GAP_OFFSET})
                EXPECT_EQ(Visible(hDlg, id), c.gap) << id;
            for (int id : {IDC_LABEL_MARK_HEIGHT, IDC_MARK_HEIGHT, IDC_UNIT_MARK_HEIGHT, IDC_LABEL_MARK_OFFSET,
                           IDC_MARK_OFFSET, IDC_UNIT_MARK_OFFSET})
                EXPECT_EQ(Visible(hDlg, id), c.mark) << id;
            EXPECT_EQ(Info(hDlg, IDC_PICTURE).uImage, c.base);
            // A size field shows its own picture while it has the focus.
            SetFocus(Item(hDlg, IDC_WIDTH));
            EXPECT_EQ(Info(hDlg, IDC_PICTURE).uImage, c.width);
            SetFocus(Item(hDlg, IDOK));
            EXPECT_EQ(Info(hDlg, IDC_PICTURE).uImage, c.base);
            if (c.top) {
                SetFocus(Item(hDlg, IDC_MARGIN_TOP));
                EXPECT_EQ(Info(hDlg, IDC_PICTURE).uImage, c.top);
                SetFocus(Item(hDlg, IDOK));
            }
        }
        // A change of type resets the sensor values of the new type only.
        Pick(hDlg, IDC_MEDIA_TYPE, 1);
        Click(hDlg, IDC_USE_PRINTER_SETTINGS);
        Enter(hDlg, IDC_MARK_OFFSET, u"7");
        Pick(hDlg, IDC_MEDIA_TYPE, 0);
        Enter(hDlg, IDC_GAP_HEIGHT, u"9");
        Pick(hDlg, IDC_MEDIA_TYPE, 2);
        EXPECT_EQ(ItemText(hDlg, IDC_GAP_HEIGHT), u"9.0");
        Pick(hDlg, IDC_MEDIA_TYPE, 1);
        EXPECT_EQ(ItemText(hDlg, IDC_MARK_OFFSET), u"0.0");
        EXPECT_EQ(ItemText(hDlg, IDC_GAP_HEIGHT), u"9.0");
    });
    RunEditor(NewArgs(kPX120));
}

TEST_F(MediaEditorTest, NamesAndMarginSumsThatOkRefuses)
{
    struct Case {
        const WCHAR* name;
        const WCHAR* left;
        const WCHAR* right;
        int type;
        const WCHAR* message;
    };
    const WCHAR* exists = u"The media name already exists.";
    // The rows using "exists" name media that printer "P" already knows. The two size-like names
    // get the longer message, which quotes the name. With width 112 the left + right sum must lie
    // between 4.0 and 112 - 1 = 111.0, so 60 + 60 = 120 is refused. For type 3 with length 40, top
    // is limited to 40 - 1 = 39.0.
    const Case cases[] = {
        {u"\b", u"0", u"0", 0, u"Type media name."},  // the name erased
        {u"2x4", u"0", u"0", 0, exists},
        {u"6X8", u"0", u"0", 0, exists},
        {u"4X6 (101.6 mm X 152.4 mm)", u"0", u"0", 0, exists},
        {u"4X6 (4.00\" X 6.00\")", u"0", u"0", 0, exists},
        {u"215.9 MM x 297 mm", u"0", u"0", 0,
         u"A media named \"215.9 MM x 297 mm\" has already been registered. Specify another name, and try again."},
        {u"8.5\" x 11.69\"", u"0", u"0", 0,
         u"A media named \"8.5\" x 11.69\"\" has already been registered. Specify another name, and try again."},
        {u"Wide", u"60", u"60", 0,
         u"Invalid value for \"Left + Right\". \"Left + Right\" must be between \"4.0\" and \"111.0\"."},
        {u"Roll", u"0", u"0", 3, u"Invalid value for \"Top\". \"Top\" must be between \"0.0\" and \"39.0\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.name));
        PlatTest_ClearMessageBoxes();
        Then([&](HWND hDlg) {
            Pick(hDlg, IDC_MEDIA_TYPE, c.type);
            FillAndSave(hDlg, c.name, u"112", u"40", c.left, c.right);
            EXPECT_EQ(MessageTexts(), Texts{c.message});
            // Each refusal is an error box.
            EXPECT_EQ(MessageStyle(0) & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
            if (c.type == 3) {
                // Then the sum of top and bottom.
                PlatTest_ClearMessageBoxes();
                // 30 + 30 = 60 goes past the 39.0 allowed for the sum of top and bottom, even
                // though each value alone is within range.
                Enter(hDlg, IDC_MARGIN_TOP, u"30");
                Enter(hDlg, IDC_MARGIN_BOTTOM, u"30");
                Click(hDlg, IDOK);
                EXPECT_EQ(MessageTexts(), Texts{u"Invalid value for \"Top + Bottom\". \"Top + Bottom\" must be "
                                                u"between \"0.0\" and \"39.0\"."});
            }
        });
        EXPECT_EQ(RunEditor(NewArgs(kPX120)), IDCANCEL);
        EXPECT_TRUE(StoredNames(u"P").empty());
        // A refused save must leave no form under the typed name on P.
        EXPECT_TRUE(Forms(u"P").empty() || !Forms(u"P").count(c.name));
    }
}

TEST_F(MediaEditorTest, ANewMediumIsAFormOfTheRunsPrinterAndStoredUnderEveryPrinter)
{
    // Q uses the same model, so the save stores the record under Q as well.
    AddPrinter(u"Q", kPX120);
    Then([](HWND hDlg) {
        Pick(hDlg, IDC_MEDIA_TYPE, 3);
        Pick(hDlg, IDC_PRINT_METHOD, 2);
        Enter(hDlg, IDC_LENGTH, u"40");
        Enter(hDlg, IDC_MARGIN_TOP, u"2");
        Enter(hDlg, IDC_MARGIN_BOTTOM, u"1.5");
        FillAndSave(hDlg, u"Shelf 60", u"112", u"40", u"2.5", u"3");
    });
    EXPECT_EQ(RunEditor(NewArgs(kPX120)), IDOK);
    EXPECT_EQ(remembered_, CString(u"Shelf 60"));
    // The values follow from what was typed: type 3, method 2, 112 mm = 1120, 40 mm = 400, right 3
    // = 30, left 2.5 = 25, top 2 = 20, bottom 1.5 = 15. The box stays checked, so the sixth value
    // is 1 and the sensor defaults are kept.
    const StoredValues expected = {3, 2, 1120, 400, 30, 25, 20, 15, 1, 30, 0, 30, 0};
    EXPECT_EQ(Stored(u"P", u"Shelf 60"), expected);
    EXPECT_EQ(Stored(u"Q", u"Shelf 60"), expected);
    ASSERT_TRUE(Forms(u"P").count(u"Shelf 60"));
    const FormSeen form = Forms(u"P").at(u"Shelf 60");
    // Form sizes are in thousandths of a millimetre. The right edge of the printable area is
    // 112000 - 3000 (the 3 mm right margin) = 109000.
    EXPECT_EQ(form.cx, 112000);
    EXPECT_EQ(form.cy, 40000);
    EXPECT_EQ(form.left, 2500);
    EXPECT_EQ(form.right, 109000);
    // The form exists only on the printer the run names, even though every printer stores the
    // record.
    EXPECT_FALSE(Forms(u"Q").count(u"Shelf 60"));
}

TEST_F(MediaEditorTest, InchesAreSavedAsMillimetres)
{
    PlatTest_SetLocale(u",", -1);
    Then([](HWND hDlg) {
        Click(hDlg, IDC_USE_PRINTER_SETTINGS);
        Enter(hDlg, IDC_GAP_OFFSET, u"-0,06");
        FillAndSave(hDlg, u"Inch", u"4,41", u"4", u"0,08", u"0,1");
    });
    EXPECT_EQ(RunEditor(NewArgs(kPX120, 1)), IDOK);
    // Each inch value is stored as tenths of a millimetre. Width 4.41 in = 112.01 mm gives 1120,
    // and length 4 in = 101.6 mm gives 1016. Right 0.1 in = 2.54 mm gives 25, left 0.08 in = 2.03
    // mm gives 20, and gap offset -0.06 in = -1.52 mm gives -15. The unchecked box stores 0.
    EXPECT_EQ(Stored(u"P", u"Inch"),
              (StoredValues{0, 0, 1120, 1016, 25, 20, 0, 0, 0, 30, static_cast<DWORD>(-15), 30, 0}));
}

// Inches show stored millimetres rounded: saving a medium whose fields the
// user did not edit keeps them as stored.
TEST_F(MediaEditorTest, AnUneditedMediumKeepsItsMillimetresInInches)
{
    const StoredValues stored = {0, 0, 600, 400, 0, 0, 0, 0, 0, 22, 0, 30, 0};
    Store(u"P", u"Shelf", stored);
    ASSERT_TRUE(AddOrSetSpoolerForm(u"P", u"Shelf", ReadBack(u"Shelf")));
    Then([](HWND hDlg) {
        // The stored 600 (60.0 mm) shows as 2.36 in, and 22 (2.2 mm) shows as 0.09. Converting
        // 2.36 back would give 59.94 mm, so keeping 600 after the save shows that fields left
        // untouched are not converted back from their text.
        EXPECT_EQ(ItemText(hDlg, IDC_WIDTH), u"2.36");
        EXPECT_EQ(ItemText(hDlg, IDC_GAP_HEIGHT), u"0.09");
        Click(hDlg, IDOK);
    });
    EXPECT_EQ(RunEditor(EditArgs(kPX120, 1), ReadBack(u"Shelf", 1)), IDOK);
    EXPECT_EQ(Stored(u"P", u"Shelf"), stored);

    // A field the user changed is converted from what was typed.
    Then([](HWND hDlg) {
        Enter(hDlg, IDC_LENGTH, u"2");
        Click(hDlg, IDOK);
    });
    EXPECT_EQ(RunEditor(EditArgs(kPX120, 1), ReadBack(u"Shelf", 1)), IDOK);
    StoredValues edited = stored;
    // 2 in = 50.8 mm, stored as 508. Only the length changes; every other value keeps its stored
    // millimetres.
    edited[3] = 508;
    EXPECT_EQ(Stored(u"P", u"Shelf"), edited);
}

TEST_F(MediaEditorTest, EditingRenamesAndRewritesTheMedium)
{
    struct Case {
        const char* what;
        const WCHAR* newName;
        bool oldFormGone;
    };
    const Case cases[] = {
        {"a new name", u"Shelf B", true},
        {"only its letter case", u"SHELF", false},
        {"the same name", u"Shelf", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts from a fresh machine with P and Q both holding "Shelf", and a form only
        // on P.
        PlatTest_ResetMachine();
        AddPrinter(u"P", kPX120);
        AddPrinter(u"Q", kPX120);
        Store(u"P", u"Shelf", kSmall);
        Store(u"Q", u"Shelf", kSmall);
        ASSERT_TRUE(AddOrSetSpoolerForm(u"P", u"Shelf", ReadBack(u"Shelf")));
        Then([&](HWND hDlg) {
            EXPECT_EQ(Text(hDlg), u"Shelf");
            EXPECT_EQ(ItemText(hDlg, IDC_MARGIN_LEFT), u"0.0");
            EXPECT_EQ(Info(hDlg, IDC_USE_PRINTER_SETTINGS).nCheck, BST_CHECKED);
            Type(hDlg, IDC_MEDIA_NAME, c.newName);
            Enter(hDlg, IDC_WIDTH, u"70");
            Click(hDlg, IDOK);
        });
        EXPECT_EQ(RunEditor(EditArgs(kPX120), ReadBack(u"Shelf")), IDOK);
        EXPECT_TRUE(MessageTexts().empty());
        for (const WCHAR* printer : {u"P", u"Q"})
            EXPECT_EQ(StoredNames(printer), Texts{c.newName});
        // The new width, 70 mm = 700, reaches Q, whose form was never opened.
        EXPECT_EQ((*Stored(u"Q", c.newName))[2], 700u);
        // Forms are named ignoring case: a form keeps the spelling it was
        // made with.
        const auto forms = Forms(u"P");
        // MediaNamesEqual returns 0 for names that match ignoring case, so the form is found
        // whatever spelling it kept.
        const auto form = std::find_if(forms.begin(), forms.end(),
                                       [&](const auto& f) { return MediaNamesEqual(f.first.c_str(), c.newName) == 0; });
        ASSERT_NE(form, forms.end());
        EXPECT_EQ(form->second.cx, 70000);
        // Only a real rename removes the old form. A change of case or an unchanged name leaves
        // the form under "Shelf".
        EXPECT_EQ(forms.count(u"Shelf") == 0, c.oldFormGone);
    }
}

TEST_F(MediaEditorTest, EverySaveOutcome)
{
    struct Case {
        const char* what;
        BYTE editMode;
        INT_PTR result;
        Texts messages;
        StoredValues otherAfter;   // "Other" after the run (width only checked)
        LONG formWidthAfter;       // the "Other" form's width after the run, 0 when gone
    };
    const WCHAR* registered =
        u"A media named \"other\" has already been registered. Specify another name, and try again.";
    const WCHAR* overwrite = u"This name is already assigned to another media. Do you want to overwrite the existing "
                             u"media information?";
    // Typing "other" over the stored "Other" is refused in both modes. Other keeps its 60 mm
    // record, and its form keeps 60000.
    const Case cases[] = {
        {"new name of a stored medium", EDIT_MODE_NEW, IDCANCEL, {registered}, kSmall, 60000},
        {"renamed onto a stored medium", EDIT_MODE_EDIT, IDCANCEL, {registered}, kSmall, 60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlatTest_ResetMachine();
        PlatTest_ClearMessageBoxes();
        AddPrinter(u"P", kPX120);
        Store(u"P", u"Other", kSmall);
        Store(u"P", u"Mine", kSmall);
        ASSERT_TRUE(AddOrSetSpoolerForm(u"P", u"Other", ReadBack(u"Other")));
        Then([&](HWND hDlg) { FillAndSave(hDlg, u"other", u"90", u"40"); });
        MediaManagerArgs args = Args(kPX120);
        args.byEditMode = c.editMode;
        // Both rows open the editor on "Mine", so the new-mode row also starts from a read record.
        EXPECT_EQ(RunEditor(args, ReadBack(u"Mine")), c.result);
        EXPECT_EQ(MessageTexts(), c.messages);
        EXPECT_EQ(Stored(u"P", u"Other"), c.otherAfter);
        EXPECT_EQ(Forms(u"P").at(u"Other").cx, c.formWidthAfter);
    }

    // A spooler form that the store does not know: asked, then overwritten
    // or left alone.
    for (int answer : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(answer);
        PlatTest_ResetMachine();
        PlatTest_ClearMessageBoxes();
        AddPrinter(u"P", kPX120);
        // The form is made with no stored record behind it, so the store does not know the name
        // but the spooler does.
        ASSERT_TRUE(AddOrSetSpoolerForm(u"P", u"Loose", MediaItem{u"Loose", 0, 0, 60.0f, 40.0f}));
        // This queues the answer to the overwrite question that the save asks.
        PlatTest_PushMessageBoxAnswer(answer);
        Then([](HWND hDlg) { FillAndSave(hDlg, u"Loose", u"90", u"40"); });
        EXPECT_EQ(RunEditor(NewArgs(kPX120)), answer == IDOK ? IDOK : IDCANCEL);
        EXPECT_EQ(MessageTexts(), Texts{overwrite});
        // The question is a warning with OK and Cancel.
        EXPECT_EQ(MessageStyle(0) & (MB_ICONMASK | MB_TYPEMASK), static_cast<UINT>(MB_ICONWARNING | MB_OKCANCEL));
        // OK rewrites the form to 90 mm and stores the record. Cancel keeps the 60 mm form and
        // stores nothing.
        EXPECT_EQ(Forms(u"P").at(u"Loose").cx, answer == IDOK ? 90000 : 60000);
        EXPECT_EQ(Stored(u"P", u"Loose").has_value(), answer == IDOK);
    }

    // The form cannot be made, by a spooler that refuses new forms or by a
    // printer that does not open: nothing of the medium changes, and a
    // renamed medium keeps its old form.
    for (bool printerGone : {false, true}) {
        SCOPED_TRACE(printerGone ? "printer does not open" : "forms refused");
        PlatTest_ResetMachine();
        PlatTest_ClearMessageBoxes();
        AddPrinter(u"P", kPX120);
        Store(u"P", u"Mine", kSmall);
        ASSERT_TRUE(AddOrSetSpoolerForm(u"P", u"Mine", ReadBack(u"Mine")));
        Then([&](HWND hDlg) {
            // The denial is switched on inside the script, so the dialog opens and reads normally.
            // It is switched off right after OK, so the checks below read the machine.
            if (printerGone)
                PlatTest_DenySpoolerWrites(TRUE);
            else
                PlatTest_DenyFormAdds(TRUE);
            FillAndSave(hDlg, u"Renamed", u"90", u"40");
            PlatTest_DenySpoolerWrites(FALSE);
            PlatTest_DenyFormAdds(FALSE);
        });
        EXPECT_EQ(RunEditor(EditArgs(kPX120), ReadBack(u"Mine")), IDCANCEL);
        EXPECT_EQ(MessageTexts(), Texts{u"Cannot overwrite media"});
        EXPECT_EQ(StoredNames(u"P"), Texts{u"Mine"});
        // The failed rename leaves the record under "Mine" unchanged, with no copy under
        // "Renamed".
        EXPECT_EQ(Stored(u"P", u"Mine"), kSmall);
        EXPECT_TRUE(Forms(u"P").count(u"Mine"));
        EXPECT_FALSE(Forms(u"P").count(u"Renamed"));
    }
}

// A system paper size cannot be made a medium: the spooler refuses to change
// its form, and nothing is stored.
TEST_F(MediaEditorTest, ASystemPaperSizeIsNotOverwritten)
{
    // OK is answered to the overwrite question, yet the save still fails with "Cannot overwrite
    // media". The typed "letter" matched the "Letter" form ignoring case, and that form keeps its
    // width of 215900.
    PlatTest_PushMessageBoxAnswer(IDOK);
    Then([](HWND hDlg) { FillAndSave(hDlg, u"letter", u"60", u"40"); });
    EXPECT_EQ(RunEditor(NewArgs(kPX120)), IDCANCEL);
    EXPECT_EQ(MessageTexts(), (Texts{u"This name is already assigned to another media. Do you want to overwrite the "
                                     u"existing media information?",
                                     u"Cannot overwrite media"}));
    EXPECT_EQ(Forms(u"P").at(u"Letter").cx, 215900);
    EXPECT_TRUE(StoredNames(u"P").empty());
}

// A stored name of 32 characters or more (from an import or another tool)
// opens as it is; typing cannot make it longer, but may shorten it, and it
// saves only once it is short enough for a job to print on it.
TEST_F(MediaEditorTest, AStoredLongNameCanBeEdited)
{
    const std::u16string longName = u"Shipping label 100 x 150 for the west dock";
    // This guards the test data: the name has to be longer than a job can print for the test to
    // mean anything.
    ASSERT_GE(longName.size(), 32u);
    Store(u"P", longName, kSmall);
    Then([&](HWND hDlg) {
        EXPECT_EQ(ItemText(hDlg, IDC_MEDIA_NAME), longName);
        SetFocus(GetDlgItem(hDlg, IDC_MEDIA_NAME));
        // A text longer than what the field holds is refused whole, so the field keeps the stored
        // name.
        SetDlgItemTextW(hDlg, IDC_MEDIA_NAME, (longName + u"!").c_str());
        EXPECT_EQ(ItemText(hDlg, IDC_MEDIA_NAME), longName);
        SetDlgItemTextW(hDlg, IDC_MEDIA_NAME, longName.substr(0, 35).c_str());
        EXPECT_EQ(ItemText(hDlg, IDC_MEDIA_NAME), longName.substr(0, 35));
        // After shortening to 35 characters, the field refuses to grow back to the full name.
        SetDlgItemTextW(hDlg, IDC_MEDIA_NAME, longName.c_str());
        EXPECT_EQ(ItemText(hDlg, IDC_MEDIA_NAME), longName.substr(0, 35));
        // At 32 characters OK is refused with the length message. At 31 characters it saves. So
        // exactly one message appears, and the stored name becomes the 31-character one.
        SetDlgItemTextW(hDlg, IDC_MEDIA_NAME, longName.substr(0, 32).c_str());
        Enter(hDlg, IDC_WIDTH, u"70");
        Click(hDlg, IDOK);
        SetDlgItemTextW(hDlg, IDC_MEDIA_NAME, longName.substr(0, 31).c_str());
        Click(hDlg, IDOK);
    });
    EXPECT_EQ(RunEditor(EditArgs(kPX120), ReadBack(longName.c_str())), IDOK);
    EXPECT_EQ(MessageTexts(), Texts{u"A media name can be at most 31 characters long, with no backslash. Specify a "
                                    u"shorter name, and try again."});
    EXPECT_EQ(StoredNames(u"P"), Texts{longName.substr(0, 31)});
    EXPECT_EQ((*Stored(u"P", longName.substr(0, 31)))[2], 700u);
}

// A record that a killed writer left with only some of its values is no
// medium: New under its name stores it whole, and it can be deleted.
TEST_F(MediaEditorTest, AHalfWrittenRecordCanBeOverwrittenOrDeleted)
{
    for (bool overwrite : {true, false}) {
        SCOPED_TRACE(overwrite ? "overwritten" : "deleted");
        PlatTest_ResetMachine();
        PlatTest_ClearMessageBoxes();
        AddPrinter(u"P", kPX120);
        AddPrinter(u"Q", kPX120);
        Store(u"Q", u"Torn", kSmall);
        HKEY hKey = nullptr;
        // This writes a record for "Torn" under P holding only the first value, while Q holds the
        // whole record. MediaExists then does not count the torn record as a medium.
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                                  u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\P\\PrinterDriverData\\Forms\\Torn",
                                  0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
                  ERROR_SUCCESS);
        const DWORD dwType = 0;
        RegSetValueExW(hKey, MediaValueNames[0], 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwType), 4);
        RegCloseKey(hKey);
        ASSERT_FALSE(MediaExists(kPX120, u"Torn"));
        if (overwrite) {
            Then([](HWND hDlg) { FillAndSave(hDlg, u"Torn", u"90", u"40"); });
            EXPECT_EQ(RunEditor(NewArgs(kPX120)), IDOK);
            // No "already exists" message appears: the torn record does not block New, and the
            // save stores the whole record on P and Q.
            EXPECT_TRUE(MessageTexts().empty());
            for (const WCHAR* printer : {u"P", u"Q"})
                EXPECT_EQ((*Stored(printer, u"Torn"))[2], 900u) << Narrow(printer);
        } else {
            EXPECT_TRUE(DeleteMediaOnAllPrinters(kPX120, u"Torn"));
            EXPECT_TRUE(StoredNames(u"P").empty());
            EXPECT_TRUE(StoredNames(u"Q").empty());
        }
    }
}

// A medium saved in the editor is what a print job in another process
// finds for its form.
TEST_F(MediaEditorTest, ASavedMediumReachesAPrintJobInAnotherProcess)
{
    const std::string folder = PlatTest_MachineFolder();
    auto run = [&](const std::string& command) {
        // Each command runs with KW_MACHINE set to this test's machine folder. Its output goes to
        // out.txt in that folder.
        const std::string line = "KW_MACHINE='" + folder + "' " + command + " > '" + folder + "/out.txt' 2>&1";
        return std::system(line.c_str());
    };
    ASSERT_EQ(run(std::string("'") + KW_MACHINE_TOOL + "' init"), 0);
    ASSERT_EQ(run(std::string("'") + KW_MACHINE_TOOL + "' add-printer Dock " + ShellArg(kPX120)), 0);
    // After the tool has set up the folder with printer Dock, this process is pointed at the same
    // folder, so the editor and the job tool share one machine.
    PlatTest_SetMachineFolder(folder.c_str());

    Then([](HWND hDlg) { FillAndSave(hDlg, u"Shelf 60", u"60", u"40"); });
    MediaManagerArgs args = NewArgs(kPX120);
    args.strPrinterName = u"Dock";
    ASSERT_EQ(RunEditor(args), IDOK);

    {
        std::ofstream page(folder + "/page.pgm", std::ios::binary);
        // A 16 by 16 binary greyscale page with maximum value 255: the top 128 bytes are white
        // (0xff) and the bottom 128 are black.
        page << "P5\n16 16\n255\n" << std::string(128, '\xff') << std::string(128, '\0');
    }
    ASSERT_EQ(run(std::string("'") + KW_RUNJOB + "' --printer Dock --form 'Shelf 60' --out '" + folder +
                  "/job.prn' '" + folder + "/page.pgm'"),
              0);
    std::ifstream job(folder + "/job.prn", std::ios::binary);
    const std::string stream((std::istreambuf_iterator<char>(job)), std::istreambuf_iterator<char>());
    // The job tool prints on form "Shelf 60". Its output must carry the 60 by 40 mm size saved
    // above, found in another process.
    EXPECT_NE(stream.find("SIZE 60.0 mm, 40.0 mm"), std::string::npos) << stream.substr(0, 200);
}

}  // namespace

namespace {

// An edit killed before each write of machine state it makes leaves every
// printer with the old medium or every printer with the new one, never a
// printer without it.
TEST_F(MediaEditorTest, AnEditKilledAtAnyStepKeepsTheOldMediumOrTheNew)
{
    const Texts printers = {u"P", u"Q", u"R", u"S"};
    struct Case {
        const char* what;
        const WCHAR* newName;
    };
    const Case edits[] = {{"same name", u"Victim"}, {"renamed", u"Survivor"}};
    for (const Case& edit : edits) {
        // Kill points from before the first write to after the last one.
        for (int nth = 1; nth <= 6; ++nth) {
            SCOPED_TRACE(std::string(edit.what) + ", killed before write " + std::to_string(nth));
            PlatTest_ResetMachine();
            for (const std::u16string& printer : printers) {
                AddPrinter(printer, kPX120);
                Store(printer, u"Victim", kSmall);
            }
            ASSERT_TRUE(AddOrSetSpoolerForm(u"P", u"Victim", ReadBack(u"Victim")));
            // The editor runs in a forked child, so a kill ends the child and not the test. The
            // parent then reads what the machine holds.
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                Then([&](HWND hDlg) {
                    Type(hDlg, IDC_MEDIA_NAME, edit.newName);
                    Enter(hDlg, IDC_WIDTH, u"70");
                    Click(hDlg, IDOK);
                });
                // The child is set to die before its nth write of machine state, then runs the
                // edit. It exits 0 only when the editor returns IDOK.
                PlatTest_KillBeforeStateChange(nth);
                _exit(RunEditor(EditArgs(kPX120), ReadBack(u"Victim")) == IDOK ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            // A run that was killed ended by SIGKILL. Any other end must be a clean exit after a
            // save.
            const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;

            // P decides which outcome happened: the new name holding width 700. Every printer must
            // then agree with P.
            const bool edited = Stored(u"P", edit.newName).has_value() && (*Stored(u"P", edit.newName))[2] == 700u;
            for (const std::u16string& printer : printers) {
                SCOPED_TRACE(Narrow(printer));
                const auto stored = Stored(printer, edited ? edit.newName : u"Victim");
                ASSERT_TRUE(stored.has_value()) << "the medium is gone";
                EXPECT_EQ((*stored)[2], edited ? 700u : 600u);
                // Exactly one medium per printer: a rename leaves no copy under the old name, and
                // a kill leaves no copy under the new one.
                EXPECT_EQ(StoredNames(printer).size(), 1u);
            }
            // A child that was not killed ran past every write, so its edit must have taken
            // effect.
            if (!killed) {
                EXPECT_TRUE(edited);
            }
        }
    }
}

// A save that cannot get the registry's lock (a process hangs holding it)
// stores nothing, tells the user, and leaves no form behind for a medium the
// store does not hold. (What this process read of the registry is still
// current, so the editor's checks read it without the lock; the write needs
// it.)
TEST_F(MediaEditorTest, ASaveWithoutTheRegistrysLockFailsWhole)
{
    PlatTest_ResetMachine();
    AddPrinter(u"P", kPX120);
    AddPrinter(u"Q", kPX120);
    EXPECT_TRUE(StoredNames(u"P").empty());
    // The holder keeps the lock file held for the whole test, like a process hung while holding
    // the lock.
    kwtest::HungLockHolder holder(std::string(PlatTest_MachineFolder()) + "/registry.lock");
    ASSERT_TRUE(holder.Held());
    // The wait limit is lowered while the lock is held, and 20000 is put back once it is released.
    PlatTest_SetLockWaitLimit(200);
    PlatTest_ClearMessageBoxes();
    Then([](HWND hDlg) {
        FillAndSave(hDlg, u"Held", u"70", u"40");
        // The failed save leaves the dialog open, so Cancel closes it.
        Click(hDlg, IDCANCEL);
    });
    EXPECT_EQ(RunEditor(NewArgs(kPX120)), IDCANCEL);
    EXPECT_EQ(MessageTexts(), Texts{u"Unable to save the media."});
    holder.Release();
    PlatTest_SetLockWaitLimit(20000);
    EXPECT_TRUE(StoredNames(u"P").empty());
    EXPECT_TRUE(StoredNames(u"Q").empty());
    // No form is left for "Held", because the store holds no record of it.
    EXPECT_FALSE(Forms(u"P").count(u"Held"));
}

}  // namespace
