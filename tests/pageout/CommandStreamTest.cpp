// The command stream of a page: every line, its order and conditions, the
// post-print lines of the model classes and the cut plans.

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CommandStream.h"
#include "PageFixtures.h"
#include "TestPrinters.h"

namespace {

// The first-page example: die-cut 101.6 x 152.4 mm, sensor 0, gap 3 mm,
// speed and darkness left to the printer, direct thermal, no mirror, feed
// offset 0, HK model, action 0, uncoded graphic.
OEMDEV FirstPageBlock()
{
    // byUseCurrentPrinter = 1 leaves out the SPEED and DENSITY lines. byGraphicFormat 2 sends the
    // uncoded BITMAP line, while formats 0 and 1 send a coded header instead.
    OEMDEV dev{};
    SetText(dev.szDriverName, kHK80);
    dev.dwDpi = 203;
    dev.byUseCurrentPrinter = 1;
    dev.byGraphicFormat = 2;
    dev.Media.byMediaType = LABEL_MEDIA_TYPE_DIE_CUT;
    dev.Media.byMediaMethod = LABEL_MEDIA_METHOD_DIRECT_THERMAL;
    dev.Media.fMediaWidth = 101.6f;
    dev.Media.fMediaLength = 152.4f;
    dev.Media.fGapHeight = 3.0f;
    dev.dwCutInterval = 1;
    return dev;
}

// A small graphic whose bytes hold no CR or LF, so the stream splits into
// lines cleanly.
const BYTE kGraphicBits[8] = {0xFF, 0x00, 0xFF, 0x00, 0x0F, 0xF0, 0x0F, 0xF0};
// 4 bytes per row and 2 rows appear in the BITMAP line as "4,2", and 4 × 2 gives the 8 payload
// bytes.
const LabelGraphic kGraphic{8, 4, 2, kGraphicBits};

// Holds the state that carries from page to page. szLastSize keeps the last SIZE line so an
// unchanged size is not sent again. nInterval counts labels toward the cut interval. Each test
// case builds a new Job so both start empty.
struct Job {
    SpoolCapture spool;
    DWORD nInterval = 0;
    char szLastSize[OEMDEV_TEXT_LEN] = {};

    // Sends one page and returns its lines; the uncoded graphic line is
    // given as "<graphic>".
    std::vector<std::string> Page(const OEMDEV& dev, bool first, bool last, SHORT copies, SHORT collate = 0,
                                  const LabelGraphic& g = kGraphic)
    {
        // Cleared so the returned lines belong to this page only.
        spool.bytes.clear();
        PageStreamState st{};
        st.bFirstPage = first;
        st.bLastPage = last;
        st.dmCopies = copies;
        st.dmCollate = collate;
        st.pszLastSizeCommand = szLastSize;
        st.pnIntervalLabelCount = &nInterval;
        WritePageCommands(spool.Device(), nullptr, &dev, &st, &g);
        std::vector<std::string> lines = SplitLines(spool.bytes);
        for (std::string& l : lines)
            if (l.rfind("BITMAP ", 0) == 0) l = "<graphic>";
        return lines;
    }
};

// The lines of the print runs: cutter lines right before CLS and the PRINT
// lines, in order.
std::vector<std::string> Runs(const std::vector<std::string>& lines)
{
    // A cut plan puts its cutter line directly before CLS, so only a cutter line in that place
    // counts as a run. Post-print "SET ... OFF" lines that come earlier are left out. PRINT lines
    // count wherever they appear.
    std::vector<std::string> runs;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == "CLS" && i > 0 &&
            (lines[i - 1].rfind("SET CUTTER ", 0) == 0 || lines[i - 1].rfind("SET PARTIAL_CUTTER ", 0) == 0))
            runs.push_back(lines[i - 1]);
        if (lines[i].rfind("PRINT ", 0) == 0) runs.push_back(lines[i]);
    }
    return runs;
}

using Lines = std::vector<std::string>;

// Direct thermal gives RIBBON OFF and no mirror gives DIRECTION 0,0. Action 0 adds no post-print
// lines. The two copies become PRINT 1,2. szLastSize keeps the SIZE line without its CR LF.
TEST(CommandStream, FirstPageOfTheJobByteForByte)
{
    Job job;
    OEMDEV dev = FirstPageBlock();
    job.Page(dev, true, true, 2);
    const std::string expected = std::string("SIZE 101.6 mm, 152.4 mm\r\n") + "GAP 3.0 mm, 0 mm\r\n" +
                                 "SET RIBBON OFF\r\n" + "DIRECTION 0,0\r\n" + "REFERENCE 0,0\r\n" +
                                 "OFFSET 0.0 mm\r\n" + "CLS\r\n" + "\x1b!D\r\n" + "BITMAP 0,0,4,2,1," +
                                 std::string(reinterpret_cast<const char*>(kGraphicBits), 8) + "\r\n" +
                                 "~!E\r\n" + "PRINT 1,2\r\n";
    EXPECT_EQ(job.spool.bytes, expected);
    EXPECT_STREQ(job.szLastSize, "SIZE 101.6 mm, 152.4 mm");
}

// The first page fills szLastSize. The second has the same size and starts at CLS, with no size,
// sensor or setup lines. The third changes the length, so SIZE and GAP come back but SPEED and
// DENSITY do not.
TEST(CommandStream, LaterPagesSendTheSizeOnlyWhenItChanges)
{
    Job job;
    OEMDEV dev = FirstPageBlock();
    dev.byUseCurrentPrinter = 0;
    dev.byPrintSpeed = 4;
    dev.byDarkness = 8;
    job.Page(dev, true, false, 1);

    EXPECT_EQ(job.Page(dev, false, false, 1), (Lines{"CLS", "\x1b!D", "<graphic>", "~!E", "PRINT 1,1"}));

    dev.Media.fMediaLength = 101.6f;
    EXPECT_EQ(job.Page(dev, false, true, 1), (Lines{"SIZE 101.6 mm, 101.6 mm", "GAP 3.0 mm, 0 mm", "CLS", "\x1b!D",
                                                    "<graphic>", "~!E", "PRINT 1,1"}));
    EXPECT_STREQ(job.szLastSize, "SIZE 101.6 mm, 101.6 mm");
}

// With byUseCurrentPrinter 0, SPEED and DENSITY follow GAP. Thermal transfer turns the ribbon on
// and the mirror gives DIRECTION 0,1. The feed offset is in tenths, so -15 is written as -1.5 mm.
TEST(CommandStream, SetupLinesFollowTheSettings)
{
    Job job;
    OEMDEV dev = FirstPageBlock();
    dev.nFeedOffset = -15;
    dev.byMirrorImage = 1;
    dev.byUseCurrentPrinter = 0;
    dev.byPrintSpeed = 3;
    dev.byDarkness = 12;
    dev.Media.byMediaMethod = LABEL_MEDIA_METHOD_THERMAL_TRANSFER;
    Lines lines = job.Page(dev, true, true, 1);
    Lines head(lines.begin(), lines.begin() + 8);
    EXPECT_EQ(head, (Lines{"SIZE 101.6 mm, 152.4 mm", "GAP 3.0 mm, 0 mm", "SPEED 3", "DENSITY 12", "SET RIBBON ON",
                           "DIRECTION 0,1", "REFERENCE 0,0", "OFFSET -1.5 mm"}));
}

// Types 0 and 1 write GAP or BLINE only when the sensor's low byte is 0. Zero values print as a
// bare "0" and others with one decimal. Types 2 and 3 always write "GAP 0 mm, 0 mm", ignoring the
// values and the sensor. Type 4 writes nothing.
TEST(CommandStream, SensorLineByMediaTypeAndZeroValues)
{
    struct Case {
        BYTE type;
        BYTE sensor;
        float gap, gapOffset, mark, markOffset;
        const char* line;  // "" = no line
    } cases[] = {
        {0, 0, 3.0f, 0.0f, 0, 0, "GAP 3.0 mm, 0 mm"},
        {0, 0, 3.0f, -1.5f, 0, 0, "GAP 3.0 mm, -1.5 mm"},
        {0, 0, 0.0f, 2.0f, 0, 0, "GAP 0 mm, 2.0 mm"},
        {0, 0, 0.0f, 0.0f, 0, 0, "GAP 0 mm, 0 mm"},
        {0, 1, 3.0f, 0.0f, 0, 0, ""},
        {1, 0, 0, 0, 4.0f, 1.2f, "BLINE 4.0 mm, 1.2 mm"},
        {1, 1, 0, 0, 4.0f, 1.2f, ""},
        {2, 1, 3.0f, 1.0f, 0, 0, "GAP 0 mm, 0 mm"},
        {3, 0, 3.0f, 1.0f, 0, 0, "GAP 0 mm, 0 mm"},
        {4, 0, 3.0f, 1.0f, 0, 0, ""},
    };
    for (const Case& c : cases) {
        LabelMediaRecord m{};
        m.byMediaType = c.type;
        m.dwMediaSensorSetting = 0xABCD0000u | c.sensor;  // only the low byte counts
        m.fGapHeight = c.gap;
        m.fGapOffset = c.gapOffset;
        m.fMarkHeight = c.mark;
        m.fMarkOffset = c.markOffset;
        char sz[COMMAND_LINE_SIZE];
        FormatSensorCommand(sz, sizeof sz, &m);
        EXPECT_STREQ(sz, c.line) << "type " << int(c.type) << " sensor " << int(c.sensor);
    }
}

// The post-print lines sit between OFFSET and CLS. Action 2 ends with TEAR ON in each class. For
// PX, action 3 is peel, 4 leaves out CUTTER and 5 leaves out PARTIAL_CUTTER. For HK, 3 is rewind,
// 4 is peel and 5 leaves out PARTIAL_CUTTER. MV writes nothing for 3 and 4. Out-of-range actions
// write nothing.
TEST(CommandStream, PostPrintTableOfTheThreeClasses)
{
    struct Case {
        const WCHAR* driver;
        BYTE action;
        Lines lines;
    } cases[] = {
        {kPX120, 0, {}},
        {kPX120, 1, {"SET TEAR OFF", "SET REWIND OFF", "SET PEEL OFF", "SET PARTIAL_CUTTER OFF", "SET CUTTER OFF"}},
        {kPX120, 2, {"SET REWIND OFF", "SET PEEL OFF", "SET PARTIAL_CUTTER OFF", "SET CUTTER OFF", "SET TEAR ON"}},
        {kPX120, 3, {"SET TEAR OFF", "SET REWIND OFF", "SET CUTTER OFF", "SET PARTIAL_CUTTER OFF", "SET PEEL ON"}},
        {kPX120, 4, {"SET TEAR OFF", "SET REWIND OFF", "SET PEEL OFF", "SET PARTIAL_CUTTER OFF"}},
        {kPX120, 5, {"SET TEAR OFF", "SET REWIND OFF", "SET PEEL OFF", "SET CUTTER OFF"}},
        {kPX120, 6, {}},
        {kMV510B, 1, {"SET TEAR OFF", "SET REWIND OFF", "SET PEEL OFF", "SET PARTIAL_CUTTER OFF", "SET CUTTER OFF"}},
        {kMV510B, 2, {"SET REWIND OFF", "SET PEEL OFF", "SET PARTIAL_CUTTER OFF", "SET CUTTER OFF", "SET TEAR ON"}},
        {kMV510B, 3, {}},
        {kMV510B, 4, {}},
        {kHK80, 0, {}},
        {kHK80, 1, {"SET TEAR OFF", "SET REWIND OFF", "SET PEEL OFF", "SET PARTIAL_CUTTER OFF", "SET CUTTER OFF"}},
        {kHK80, 2, {"SET REWIND OFF", "SET PEEL OFF", "SET PARTIAL_CUTTER OFF", "SET CUTTER OFF", "SET TEAR ON"}},
        {kHK80, 3, {"SET PEEL OFF", "SET PARTIAL_CUTTER OFF", "SET CUTTER OFF", "SET TEAR ON", "SET REWIND ON"}},
        {kHK80, 4, {"SET TEAR OFF", "SET REWIND OFF", "SET CUTTER OFF", "SET PARTIAL_CUTTER OFF", "SET PEEL ON"}},
        {kHK80, 5, {"SET TEAR OFF", "SET REWIND OFF", "SET PEEL OFF", "SET PARTIAL_CUTTER OFF"}},
        {kHK80, 9, {}},
    };
    for (const Case& c : cases) {
        Job job;
        OEMDEV dev = FirstPageBlock();
        SetText(dev.szDriverName, c.driver);
        dev.byPostPrintAction = c.action;
        dev.byOccurrence = 9;  // no cut plan, so no cutter line before CLS
        Lines lines = job.Page(dev, true, true, 1);
        auto offset = std::find(lines.begin(), lines.end(), "OFFSET 0.0 mm");
        auto cls = std::find(lines.begin(), lines.end(), "CLS");
        ASSERT_NE(offset, lines.end());
        EXPECT_EQ(Lines(offset + 1, cls), c.lines) << "action " << int(c.action);
    }
}

// The cut plans of the examples, as the print runs of each page.
TEST(CommandStream, CutPlansOverTheJob)
{
    struct Case {
        const char* name;
        const WCHAR* driver;
        BYTE action, occurrence;
        DWORD interval;
        SHORT copies;
        std::vector<Lines> pages;  // runs of each page; the last page is the job's last
    } cases[] = {
        {"PX partial cut after every label", kPX120, 5, 0, 1, 3,
         {{"SET PARTIAL_CUTTER 1", "PRINT 1,3"}, {"PRINT 1,3"}}},
        {"PX full cut after every label", kPX120, 4, 0, 1, 2, {{"SET CUTTER 1", "PRINT 1,2"}}},
        {"HK cut after the job, two pages", kHK80, 5, 2, 1, 4, {{"SET CUTTER OFF", "PRINT 1,4"}, {"SET CUTTER 4", "PRINT 1,4"}}},
        {"interval 5, one page of 12", kHK80, 5, 3, 5, 12, {{"SET CUTTER 5", "PRINT 1,10", "SET CUTTER 2", "PRINT 1,2"}}},
        {"interval 5, three pages of 3", kHK80, 5, 3, 5, 3,
         {{"SET CUTTER 5", "PRINT 1,3"}, {"PRINT 1,3"}, {"SET CUTTER 3", "PRINT 1,3"}}},
        {"interval 5, two pages of 4", kHK80, 5, 3, 5, 4, {{"SET CUTTER 5", "PRINT 1,4"}, {"PRINT 1,1", "SET CUTTER 3", "PRINT 1,3"}}},
        {"interval 4, two pages of 2", kHK80, 5, 3, 4, 2, {{"SET CUTTER 4", "PRINT 1,2"}, {"PRINT 1,2"}}},
        {"after identical copies, uncollated", kHK80, 5, 1, 1, 3, {{"SET CUTTER 3", "PRINT 1,3"}, {"PRINT 1,3"}}},
        {"MV with action 4", kMV510B, 4, 0, 1, 2, {{"PRINT 1,2"}, {"PRINT 1,2"}}},
        {"HK action 4 is no cut", kHK80, 4, 0, 1, 2, {{"PRINT 1,2"}}},
        {"interval below 1 taken as 1", kHK80, 5, 3, 0, 3, {{"SET CUTTER 1", "PRINT 1,3"}}},
        {"copies below 1 taken as 1", kHK80, 5, 0, 1, 0, {{"SET CUTTER 1", "PRINT 1,1"}}},
    };
    for (const Case& c : cases) {
        Job job;
        OEMDEV dev = FirstPageBlock();
        SetText(dev.szDriverName, c.driver);
        dev.byPostPrintAction = c.action;
        dev.byOccurrence = c.occurrence;
        dev.dwCutInterval = c.interval;
        for (size_t p = 0; p < c.pages.size(); ++p) {
            Lines lines = job.Page(dev, p == 0, p + 1 == c.pages.size(), c.copies);
            EXPECT_EQ(Runs(lines), c.pages[p]) << c.name << ", page " << p + 1;
        }
    }
}

// With collate set, each page prints once, and the occurrence-1 cut count follows that single
// label rather than dmCopies.
TEST(CommandStream, CollatedCopiesPrintOneSetPerPage)
{
    // The host repeats collated copies itself; each page prints once.
    OEMDEV dev = FirstPageBlock();
    dev.byPostPrintAction = 5;
    dev.byOccurrence = 1;
    Job job;
    EXPECT_EQ(Runs(job.Page(dev, true, true, 3, 1)), (Lines{"SET CUTTER 1", "PRINT 1,1"}));
}

// Twelve labels at interval 5 print as two runs, each with its own graphic. REVERSE sits between
// each ~!E and its PRINT. Its size is one dot below 812 and 1218, the 101.6 by 152.4 mm label at
// 203 dpi.
TEST(CommandStream, NegativePrintingSendsReverseAfterEveryGraphic)
{
    OEMDEV dev = FirstPageBlock();
    dev.byNegative = 1;
    dev.byPostPrintAction = 5;
    dev.byOccurrence = 3;
    dev.dwCutInterval = 5;
    Job job;
    Lines lines = job.Page(dev, true, true, 12);
    std::vector<size_t> ends;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == "~!E") ends.push_back(i);
    ASSERT_EQ(ends.size(), 2u);
    for (size_t i : ends) {
        EXPECT_EQ(lines[i + 1], "REVERSE 0,0,811,1217");
        EXPECT_EQ(lines[i + 2].rfind("PRINT ", 0), 0u);
    }
}

// For variable-length media, the stored 152.4 mm length is ignored. The image's 406 rows set the
// SIZE length and give the REVERSE height directly.
TEST(CommandStream, VariableLengthMediaTakeTheLengthFromTheImage)
{
    LabelMediaRecord m{};
    m.byMediaType = LABEL_MEDIA_TYPE_CONTINUOUS_VARIABLE;
    m.fMediaWidth = 101.6f;
    m.fMediaLength = 152.4f;
    char sz[COMMAND_LINE_SIZE];
    // 406 rows at 203 dpi: 406 * 25.4 / 203 + 1 = 51.8 mm.
    FormatSizeCommand(sz, sizeof sz, &m, 203, 406);
    EXPECT_STREQ(sz, "SIZE 101.6 mm, 51.8 mm");
    FormatReverseCommand(sz, sizeof sz, &m, 203, 406);
    EXPECT_STREQ(sz, "REVERSE 0,0,811,406");
}

// The 16-byte coded header starts with '!', then 'R' for format 1 and 'S' for format 0. Byte 6
// holds the bytes per row and byte 8 the rows. Only format 1 run-length codes the payload.
TEST(CommandStream, CodedGraphicsFollowTheirHeader)
{
    OEMDEV dev = FirstPageBlock();
    // 32 white dots by 3 rows, inverted: every byte 0xFF.
    const BYTE bits[12] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const LabelGraphic g{32, 4, 3, bits};
    for (BYTE format : {BYTE(0), BYTE(1)}) {
        dev.byGraphicFormat = format;
        Job job;
        job.Page(dev, false, false, 1, 0, g);
        const std::string& s = job.spool.bytes;
        const std::string start = "CLS\r\n\x1b!D\r\n";
        const size_t at = s.find(start);
        ASSERT_NE(at, std::string::npos);
        const std::string header = s.substr(at + start.size(), 16);
        EXPECT_EQ(header[0], '!');
        EXPECT_EQ(header[1], format == 1 ? 'R' : 'S');
        EXPECT_EQ(static_cast<BYTE>(header[6]), 4);  // bytes per row
        EXPECT_EQ(static_cast<BYTE>(header[8]), 3);  // rows
        // 12 equal bytes run-length code as 0xF6 0xFF.
        if (format == 1) {
            EXPECT_EQ(s.substr(at + start.size() + 16, 2), std::string("\xF6\xFF", 2));
        }
        EXPECT_NE(s.find("\r\n~!E\r\nPRINT 1,1\r\n"), std::string::npos);
    }
}

// The result is cut to fit the buffer. 11 + 300 characters are asked for, but 254 are written and
// returned, leaving room for the terminator. A 6-byte buffer keeps 5 characters.
TEST(CommandFormat, BoundedToTheBufferAndIndependentOfTheLocale)
{
    char sz[COMMAND_LINE_SIZE];
    std::string longName(300, 'x');
    int n = FormatCommand(sz, sizeof sz, "SET RIBBON %s", longName.c_str());
    EXPECT_EQ(n, 254);
    EXPECT_EQ(strlen(sz), 254u);

    char tiny[6];
    FormatCommand(tiny, sizeof tiny, "OFFSET %.1f mm", -1.5);
    EXPECT_STREQ(tiny, "OFFSE");

    // A comma-decimal process locale still writes a full stop.
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"};
    bool bSet = false;
    for (const char* name : names) bSet = bSet || setlocale(LC_ALL, name) != nullptr;
    // If no comma-decimal locale is installed, one is compiled with localedef into a temporary
    // directory and reached through LOCPATH. The test is skipped only when that also fails.
    if (!bSet) {
        // Compile one for this test when the system has the sources.
        std::string dir = testing::TempDir() + "pageout-locale";
        std::string cmd = "mkdir -p '" + dir + "' && localedef -i de_DE -f UTF-8 '" + dir +
                          "/de_DE.UTF-8' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) == 0) {
            setenv("LOCPATH", dir.c_str(), 1);
            bSet = setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        }
    }
    if (!bSet) GTEST_SKIP() << "no comma-decimal locale on this system";
    char check[16];
    // Confirms that plain snprintf now writes a comma, so the full stop in FormatCommand's output
    // is its own doing.
    snprintf(check, sizeof check, "%.1f", 1.5);
    ASSERT_STREQ(check, "1,5") << "the locale is in force";
    FormatCommand(sz, sizeof sz, "SIZE %.1f mm, %.1f mm", 101.6, 152.4);
    EXPECT_STREQ(sz, "SIZE 101.6 mm, 152.4 mm");
    FormatCommand(sz, sizeof sz, "OFFSET %.1f mm", -15 / 10.0);
    EXPECT_STREQ(sz, "OFFSET -1.5 mm");
    // Restores the C locale so later tests format numbers normally.
    setlocale(LC_ALL, "C");
}

}  // namespace
