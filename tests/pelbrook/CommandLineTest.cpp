// The command-line grammar of both modes, as the UI plug-in writes it and as
// other programs or people might.
#include <gtest/gtest.h>

#include "CommandLine.h"
#include "ModelTables.h"
#include "PelbrookFixture.h"

namespace {

// One row of the grammar table. Its label, input text and expected result are always used. The
// other fields are read only when ok is true. modelRow is compared only when it is 0 or more.
// action and unit are compared only when mode is 0. settingsFile is compared only for the other
// modes.
struct GrammarCase {
    const char* what;
    const WCHAR* text;
    bool ok;
    BYTE mode;
    int modelRow;  // -1: not checked
    const WCHAR* printer;
    BYTE action;
    BYTE unit;
    const WCHAR* settingsFile;
};

// Only fields the loop never reads hold kNone. Rejected rows skip every field check, and mode-0
// rows never compare the settings file. The printer is converted to std::u16string on every
// accepted row, so an accepted row must give a real printer name.
const WCHAR* const kNone = nullptr;

TEST(CommandLine, GrammarTable)
{
    // In the action rows only the low eight bits of the decimal number count, and the result must
    // be at most 6. For example, 262 = 256 + 6 and -250 + 256 = 6 both read as 6, while 7 is
    // refused. Reading stops at the first non-digit, so "3abc" is 3 and "x" is 0. The spacing rows
    // show that exactly one blank separates tokens: a second blank after a quoted token leaves
    // "\"P\"" with its quotes, and a third blank rejects the line.
    const GrammarCase cases[] = {
        {"mode 0 as the Basic page writes it", u" 0 \"Quenwick PX-120 (203 dpi)\" \"Front Desk\" 2 /m", true, 0, 11,
         u"Front Desk", 2, 0, kNone},
        {"mode 0 in inches", u"0 \"Quenwick HK-95 (300 dpi)\" \"P\" 0 /i", true, 0, 18, u"P", 0, 1, kNone},
        {"mode 1 as the Other page writes it",
         u" 1 \"C:\\Users\\Ann\\Documents\\Quenwick HK-94 (203 dpi)_20240501120000.dat\" \"Quenwick HK-94 (203 dpi)\" \"P 2\"",
         true, 1, 17, u"P 2", 0, 0, u"C:\\Users\\Ann\\Documents\\Quenwick HK-94 (203 dpi)_20240501120000.dat"},
        {"driver name in other letter case", u"0 \"QUENWICK px-120 (203 DPI)\" \"P\" 1 /m", true, 0, 11, u"P", 1, 0,
         kNone},
        {"tokens beyond the mode's are ignored", u"0 \"Quenwick PX-120 (203 dpi)\" \"P\" 1 /m more", true, 0, 11, u"P",
         1, 0, kNone},
        {"blanks around the whole text", u" \t 1 \"a.dat\" \"Quenwick HK-80 (203 dpi)\" \"P\" \r\n", true, 1, 2, u"P",
         0, 0, u"a.dat"},

        // The post-print action: decimal, low eight bits, at most 6.
        {"action 6", u"0 \"Quenwick HK-84 (203 dpi)\" \"P\" 6 /m", true, 0, 4, u"P", 6, 0, kNone},
        {"action 7", u"0 \"Quenwick HK-84 (203 dpi)\" \"P\" 7 /m", false, 0, -1, kNone, 0, 0, kNone},
        {"action 262 is 6", u"0 \"Quenwick HK-84 (203 dpi)\" \"P\" 262 /m", true, 0, 4, u"P", 6, 0, kNone},
        {"action without digits is 0", u"0 \"Quenwick HK-84 (203 dpi)\" \"P\" x /m", true, 0, 4, u"P", 0, 0, kNone},
        {"action -250 is 6", u"0 \"Quenwick HK-84 (203 dpi)\" \"P\" -250 /m", true, 0, 4, u"P", 6, 0, kNone},
        {"action 4294967302 saturates, not wraps", u"0 \"Quenwick HK-84 (203 dpi)\" \"P\" 4294967302 /m", false, 0, -1,
         kNone, 0, 0, kNone},
        {"action 3abc is 3", u"0 \"Quenwick HK-84 (203 dpi)\" \"P\" 3abc /m", true, 0, 4, u"P", 3, 0, kNone},

        // The unit token, case-sensitive.
        {"unit /I", u"0 \"Quenwick PX-120 (203 dpi)\" \"P\" 2 /I", false, 0, -1, kNone, 0, 0, kNone},
        {"unit /M", u"0 \"Quenwick PX-120 (203 dpi)\" \"P\" 2 /M", false, 0, -1, kNone, 0, 0, kNone},
        {"unit m", u"0 \"Quenwick PX-120 (203 dpi)\" \"P\" 2 m", false, 0, -1, kNone, 0, 0, kNone},

        // Too few tokens, bad modes, bad names.
        {"empty", u"", false, 0, -1, kNone, 0, 0, kNone},
        {"blank", u"   \t ", false, 0, -1, kNone, 0, 0, kNone},
        {"mode 0 without unit", u"0 \"Quenwick PX-120 (203 dpi)\" \"P\" 2", false, 0, -1, kNone, 0, 0, kNone},
        {"mode 1 without printer", u"1 \"a.dat\" \"Quenwick PX-120 (203 dpi)\"", false, 0, -1, kNone, 0, 0, kNone},
        {"mode 2", u"2 \"a.dat\" \"Quenwick PX-120 (203 dpi)\" \"P\"", false, 0, -1, kNone, 0, 0, kNone},
        {"mode 00", u"00 \"Quenwick PX-120 (203 dpi)\" \"P\" 2 /m", false, 0, -1, kNone, 0, 0, kNone},
        {"driver of no model", u"0 \"Quenwick PX-120 (300 dpi)\" \"P\" 2 /m", false, 0, -1, kNone, 0, 0, kNone},
        {"empty driver ends the tokens", u"0 \"\" \"P\" 2 /m", false, 0, -1, kNone, 0, 0, kNone},
        {"empty printer ends the tokens", u"0 \"Quenwick PX-120 (203 dpi)\" \"\" 2 /m", false, 0, -1, kNone, 0, 0,
         kNone},

        // Spacing and quoting.
        {"two spaces after a plain token", u"0  \"Quenwick PX-120 (203 dpi)\" \"P\" 2 /m", true, 0, 11, u"P", 2, 0,
         kNone},
        {"two spaces after a quoted token keep the quotes", u"0 \"Quenwick PX-120 (203 dpi)\"  \"P\" 2 /m", true, 0, 11,
         u"\"P\"", 2, 0, kNone},
        {"two spaces split a quoted name with blanks", u"0 \"Quenwick PX-120 (203 dpi)\"  \"Front Desk\" 2 /m", false,
         0, -1, kNone, 0, 0, kNone},
        {"three spaces after a plain token", u"0   \"Quenwick PX-120 (203 dpi)\" \"P\" 2 /m", false, 0, -1, kNone, 0,
         0, kNone},
        {"no space before a quoted token", u"1\"a.dat\" \"Quenwick HK-94 (203 dpi)\" \"P\"", false, 0, -1, kNone, 0, 0,
         kNone},
        {"unclosed quote runs to the end", u"1 \"a.dat\" \"Quenwick HK-94 (203 dpi)\" \"Front Desk", true, 1, 17,
         u"Front Desk", 0, 0, u"a.dat"},
        {"doubled quotes in front are skipped", u"1 \"\"\"a.dat\" \"Quenwick HK-94 (203 dpi)\" \"P\"", true, 1, 17, u"P",
         0, 0, u"a.dat"},
        {"a quoted printer name keeps its blanks", u"0 \"Quenwick PX-120 (203 dpi)\" \"Desk \" 2 /m", true, 0, 11,
         u"Desk ", 2, 0, kNone},
        {"a quoted printer name keeps its blanks (import)", u" 1 \"a.dat\" \"Quenwick HK-94 (203 dpi)\" \" Desk \"",
         true, 1, 17, u" Desk ", 0, 0, u"a.dat"},
        {"a lone quote", u"\"", false, 0, -1, kNone, 0, 0, kNone},
        {"a quote at the very end", u"1 \"", false, 0, -1, kNone, 0, 0, kNone},
        {"quotes only", u"\"\"\"\"", false, 0, -1, kNone, 0, 0, kNone},
    };
    // The rows are checked in order. An ASSERT inside the loop returns from the test, so a failed
    // parse result stops the remaining rows.
    for (const GrammarCase& c : cases) {
        // Every failure in the row is reported under the row's label.
        SCOPED_TRACE(c.what);
        MediaManagerArgs args;
        // The parse result must match first. A rejected row stops here, because what a failed
        // parse leaves in args is not pinned down.
        ASSERT_EQ(ParseCommandLine(c.text, args), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(args.byMode, c.mode);
        // Rows with modelRow -1 only need the parse to succeed; the row index they resolve to is
        // left unchecked.
        if (c.modelRow >= 0) {
            EXPECT_EQ(args.byModelIndex, c.modelRow);
        }
        EXPECT_EQ(std::u16string(args.strPrinterName), std::u16string(c.printer));
        // Mode 0 must fill the action and unit and leave the edit mode at none. The other accepted
        // mode only carries the settings file, so that is what gets checked there.
        if (c.mode == 0) {
            EXPECT_EQ(args.byPostPrintAction, c.action);
            EXPECT_EQ(args.byUnit, c.unit);
            EXPECT_EQ(args.byEditMode, EDIT_MODE_NONE);
        } else {
            EXPECT_EQ(std::u16string(args.strSettingsFile), std::u16string(c.settingsFile));
        }
    }
}

// The driver text is stored exactly as typed, in lower case here, but the model row must equal the
// row found for kHK85. So the lookup ignores letter case while the stored name does not.
TEST(CommandLine, DriverNameIsKeptAsGivenAndLookedUpIgnoringCase)
{
    MediaManagerArgs args;
    ASSERT_TRUE(ParseCommandLine(u"0 \"quenwick hk-85 (300 dpi)\" \"P\" 2 /i", args));
    EXPECT_EQ(std::u16string(args.strDriverName), u"quenwick hk-85 (300 dpi)");
    EXPECT_EQ(args.byModelIndex, FindModelLimitsRow(kHK85));
}

// The lines the Basic page's "Settings..." button and the Other page's
// "Import" button write, for every model of the model-id table (whose row
// order differs from the limits table's).
TEST(CommandLine, TheUiPluginsCommandLinesParseBackForEveryModel)
{
    // The printer name and the file path both contain blanks, so they only stay whole if the
    // quoting works. The line format below puts each of them inside quotes.
    const WCHAR* const printer = u"Label Printer #2";
    const WCHAR* const file = u"C:\\Users\\Public\\Documents\\exported settings.dat";
    for (int i = 0; i < MODEL_COUNT; ++i) {
        const WCHAR* driver = ModelIdTable[i].szModelName;
        SCOPED_TRACE(Narrow(driver));
        WCHAR line[1024];
        // i % 7 cycles through 0 to 6, every action the grammar accepts. Odd rows write /i and
        // expect unit 1; even rows write /m and expect unit 0.
        const int action = i % 7;
        // The format copies the UI's mode-0 line: a leading blank, then mode, quoted driver,
        // quoted printer, action and unit.
        swprintf_s(line, 1024, u" %d \"%s\" \"%s\" %d /%s", 0, driver, printer, action, i % 2 ? u"i" : u"m");
        MediaManagerArgs list;
        ASSERT_TRUE(ParseCommandLine(line, list));
        EXPECT_EQ(list.byMode, 0);
        // byModelIndex indexes ModelLimitsTable, not the model-id table the driver came from.
        // Comparing that row's name with the driver checks that the lookup crosses between the two
        // row orders correctly.
        ASSERT_LT(list.byModelIndex, MODEL_COUNT);
        EXPECT_EQ(std::u16string(ModelLimitsTable[list.byModelIndex].szModelName), std::u16string(driver));
        EXPECT_EQ(std::u16string(list.strPrinterName), std::u16string(printer));
        EXPECT_EQ(list.byPostPrintAction, action);
        EXPECT_EQ(list.byUnit, i % 2);

        // Mode 1 takes a settings file, then a driver, then a printer, with no action or unit.
        // Both lines must resolve to the same limits row.
        swprintf_s(line, 1024, u" %d \"%s\" \"%s\" \"%s\"", 1, file, driver, printer);
        MediaManagerArgs import;
        ASSERT_TRUE(ParseCommandLine(line, import));
        EXPECT_EQ(import.byMode, 1);
        EXPECT_EQ(import.byModelIndex, list.byModelIndex);
        EXPECT_EQ(std::u16string(import.strSettingsFile), std::u16string(file));
        EXPECT_EQ(std::u16string(import.strPrinterName), std::u16string(printer));
    }
}

// IsLocalPrinter matches names exactly. A change of case or a trailing blank gives false, and so
// does the empty name.
TEST_F(PelbrookTest, LocalPrinterNamesMatchExactly)
{
    AddPrinter(u"Front Desk", kPX120);
    // The connection gets the same model as "Front Desk", so the only difference the check can see
    // is that it is a connection rather than a local printer.
    ASSERT_TRUE(PlatTest_AddPrinterConnection(kSharedPrinter, kPrintServer, kPX120));
    EXPECT_TRUE(IsLocalPrinter(u"Front Desk"));
    EXPECT_FALSE(IsLocalPrinter(u"front desk"));
    EXPECT_FALSE(IsLocalPrinter(u"Front Desk "));
    EXPECT_FALSE(IsLocalPrinter(kSharedPrinter));
    EXPECT_FALSE(IsLocalPrinter(u""));
}

}  // namespace
