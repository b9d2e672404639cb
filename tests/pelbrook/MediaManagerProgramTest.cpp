// kw-mediamanager, the program that works the media manager's dialogs from
// the command line: a medium made, renamed and deleted through the dialogs,
// the pictures of every dialog, and every refusal before anything is written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

#include "PelbrookFixture.h"

namespace {

// Each test gets its own machine folder, set up by the machine tool with one printer, Desk, on
// driver kPX120. `init` has to run before `add-printer`, and an ASSERT here stops the test before
// any command runs. Program paths are wrapped in single quotes so that a path with spaces still
// reaches the shell as one word.
class MediaManagerProgramTest : public PelbrookTest {
protected:
    void SetUp() override
    {
        PelbrookTest::SetUp();
        folder_ = PlatTest_MachineFolder();
        ASSERT_EQ(Run(std::string("'") + KW_MACHINE_TOOL + "' init").status, 0);
        ASSERT_EQ(Run(std::string("'") + KW_MACHINE_TOOL + "' add-printer Desk " + ShellArg(kPX120)).status, 0);
    }

    struct Result {
        int status;
        std::string output;  // standard output and error
    };
    // The command runs through the shell with KW_MACHINE pointing at this test's folder, and
    // `2>&1` merges errors into the captured text. Output is read in 4096-byte chunks until fread
    // returns 0. The child has exited by the time pclose returns, so the folder is pointed at
    // again only once everything is written.
    Result Run(const std::string& command)
    {
        const std::string line = "KW_MACHINE='" + folder_ + "' " + command + " 2>&1";
        // If popen fails, the status stays -1 and the output stays empty.
        Result result{-1, {}};
        FILE* pipe = popen(line.c_str(), "r");
        if (!pipe)
            return result;
        std::array<char, 4096> buffer;
        size_t n = 0;
        while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            result.output.append(buffer.data(), n);
        const int status = pclose(pipe);
        // WEXITSTATUS is only meaningful after a normal exit; a child ended by a signal reports
        // -1.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // Read what the program wrote.
        PlatTest_SetMachineFolder(folder_.c_str());
        return result;
    }
    Result Manager(const std::string& arguments)
    {
        return Run(std::string("'") + KW_MEDIAMANAGER + "' " + arguments);
    }
    // The first eight bytes are compared with the PNG file signature. A file that is missing or
    // shorter than eight bytes leaves the stream failed, so the result is false.
    static bool IsPng(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        char magic[8] = {};
        in.read(magic, 8);
        return in && std::string(magic, 8) == "\x89PNG\r\n\x1a\n";
    }

    std::string folder_;
};

// A single run creates Shelf, shows the list, then renames Shelf and changes its sensor and mark
// values. Width 130 and margins of 0 are clamped to the printer's limits when the field is left.
TEST_F(MediaManagerProgramTest, MakesRenamesAndDeletesAMediumThroughTheDialogs)
{
    const std::string pictures = folder_ + "/pictures";
    Result r = Manager("--printer Desk --pictures '" + pictures +
                       "' new Shelf width=130 length=40 left=0 right=0 list "
                       "edit Shelf name='Shelf B' type=marks sensor=own mark=2 mark-offset=1.5");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("width: 112.0 mm (typed 130, corrected on leaving the field)"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("left: 2.0 mm (typed 0, corrected on leaving the field)"), std::string::npos);
    EXPECT_NE(r.output.find("  * Shelf\n  buttons: New, Edit, Delete"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("message: To apply the new paper size"), std::string::npos);
    // Each dialog that is shown writes a picture named after that dialog.
    for (const char* name : {"media-list", "about", "new-media", "edit-media"})
        EXPECT_TRUE(IsPng(pictures + "/" + name + ".png")) << name;
    // The store keeps tenths of a millimetre, in order type, method, width, length, right, left,
    // top, bottom, sensor, gap, gap offset, mark, mark offset. For example width 112.0 is 1120,
    // the corrected 2.0 mm margins are 20, mark 2 is 20 and mark offset 1.5 is 15.
    EXPECT_EQ(Stored(u"Desk", u"Shelf B"), (StoredValues{1, 0, 1120, 400, 20, 20, 0, 0, 0, 30, 0, 20, 15}));
    EXPECT_FALSE(Stored(u"Desk", u"Shelf").has_value());
    // The form measures in thousandths of a millimetre, so 112 mm is 112000.
    EXPECT_EQ(Forms(u"Desk").at(u"Shelf B").cx, 112000);

    r = Manager("--printer Desk --pictures '" + pictures + "' delete 'Shelf B'");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Media:  Shelf B"), std::string::npos) << r.output;
    EXPECT_TRUE(IsPng(pictures + "/delete-media.png"));
    EXPECT_FALSE(Stored(u"Desk", u"Shelf B").has_value());
    EXPECT_FALSE(Forms(u"Desk").count(u"Shelf B"));
}

// Exit status 2 marks a bad command line and 1 a refusal from the printers or the editor. After
// every case Desk still holds only its three built-in names and no form A, which shows nothing was
// written.
TEST_F(MediaManagerProgramTest, RefusesBeforeWritingAndSaysWhy)
{
    // A plain file put where `--pictures` expects a folder.
    ASSERT_TRUE(std::ofstream(folder_ + "/file.txt").good());
    struct Case {
        std::string arguments;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"new A width=60", 2, "--printer names the printer"},
        {"--printer Desk frobnicate", 2, "\"frobnicate\" is no command"},
        {"--printer Desk new", 2, "new needs the name of a medium"},
        {"--printer Desk new 'A\\B'", 2, "1 to 31 characters and no backslash"},
        {"--printer Desk new 0123456789012345678901234567890X", 2, "1 to 31 characters"},
        {"--printer Desk new A width=6O", 2, "a number of at most 7 characters"},
        {"--printer Desk new A gap=3", 2, "gap= is typed only with sensor=own"},
        {"--printer Desk new A type=round", 2, "die-cut, marks, fixed or variable"},
        {"--printer Desk new A colour=red", 2, "no such field"},
        {"--printer Desk new A name=B", 2, "a new name is given with edit"},
        {"--printer Desk --action 9 new A", 2, "0 to 6"},
        {"--printer Desk --pictures '" + folder_ + "/file.txt' new A", 2, "is a file, not a folder"},
        {"--printer Nowhere new A width=60", 1, "no printer \"Nowhere\""},
        // The editor refuses: nothing of the medium is saved.
        {"--printer Desk new A width=60 length=40", 1, "Invalid value for \"Left\""},
        {"--printer Desk edit '4X6 (101.6 mm X 152.4 mm)' width=60", 1, "a built-in medium cannot be changed"},
        {"--printer Desk delete Missing", 1, "no such entry in the media list"},
        {"--printer Desk --inch new A method=transfer type=variable top=1", 1, "Invalid value for \"Width\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Result r = Manager(c.arguments);
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        EXPECT_EQ(StoredNames(u"Desk"), (std::vector<std::u16string>{u"2X4", u"4X4", u"4X6"}));
        EXPECT_FALSE(Forms(u"Desk").count(u"A"));
    }
}

// Cancel in the editor and in the delete question, sensor values of a medium
// that has its own already, the list drawn after each change, and a start
// that meets another media manager.
TEST_F(MediaManagerProgramTest, CancelsOwnSensorValuesAndListPictures)
{
    // Own starts with gap 30, which is 3.0 mm; index 9 of the store's order is the gap height.
    Store(u"Desk", u"Own", {0, 0, 600, 400, 0, 0, 0, 0, 0, 30, 0, 30, 0});
    const std::string pictures = folder_ + "/pictures";
    struct Case {
        std::string arguments;
        std::string says;
        DWORD gapAfter;  // "Own"'s stored gap height afterwards
    };
    // The cases share Own, so each expected gap carries over from the ones before it. Cancelled
    // runs keep 35, and the last case stores 40 before its delete is cancelled.
    const Case cases[] = {
        {"edit Own gap=3.5", "gap: 3.5 mm", 35},
        {"edit Own gap=5 cancel", "  cancelled", 35},
        {"delete Own cancel", "  cancelled", 35},
        {"new A width=60 length=40 left=0 right=0 cancel", "  cancelled", 35},
        {"--pictures '" + pictures + "' edit Own gap=4 delete Own cancel", "drew " + pictures + "/media-list-1.png", 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Result r = Manager("--printer Desk " + c.arguments);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        const auto own = Stored(u"Desk", u"Own");
        ASSERT_TRUE(own.has_value());
        EXPECT_EQ((*own)[9], c.gapAfter);
        EXPECT_FALSE(Stored(u"Desk", u"A").has_value());
    }
    // Only the edit in the last case draws a list; the cancelled delete draws no second one.
    EXPECT_FALSE(IsPng(pictures + "/media-list-2.png"));  // a cancelled question changes nothing

    // Holding this named mutex stands for a second running media manager. The handle is closed
    // only after the run, so the program meets the mutex while it starts.
    HANDLE hMutex = CreateMutexW(nullptr, TRUE, u"mutex_Dunmarrow_VexmoorSeries");
    const Result r = Manager("--printer Desk list");
    CloseHandle(hMutex);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("another media manager runs"), std::string::npos) << r.output;
}

}  // namespace
