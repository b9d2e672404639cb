// kw-preferences as a person uses it: the whole sheet changed on both pages,
// applied, and a job printed with it through the runner; its pictures; and
// every refusal with a reason and a non-zero exit, before anything changes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <platform_test.h>

#include "ModelTables.h"
#include "OemDev.h"
#include "ScratchFolder.h"
#include "UserDevMode.h"
#include "TestPrinters.h"

namespace {

class HostProgramTest : public ::testing::Test {
protected:
    // Each test gets a new scratch folder, which holds its machine, scripts, pictures and spool
    // files.
    void SetUp() override
    {
        ASSERT_TRUE(scratch_.MakeUnique("kw-prefs-host-"));
        folder_ = scratch_.Path();
    }
    void TearDown() override { scratch_.Remove(); }
    ScratchFolder scratch_;
    // Runs a command on the test's machine; its exit code and its output
    // (standard output and error together).
    int Run(const std::string& command, std::string* pOutput = nullptr)
    {
        // KW_MACHINE points every command at the machine in the test's folder. Standard error
        // joins standard output, so the refusals the tests look for are captured too.
        const std::string line = "KW_MACHINE='" + folder_ + "/machine' " + command + " 2>&1";
        FILE* pipe = popen(line.c_str(), "r");
        // -1 stands both for a command that could not be started and for one that ended without
        // exiting.
        if (!pipe)
            return -1;
        std::string output;
        char buffer[4096];
        // Reads until fread returns 0 at the end of the output.
        while (size_t n = std::fread(buffer, 1, sizeof(buffer), pipe))
            output.append(buffer, n);
        const int status = pclose(pipe);
        if (pOutput)
            *pOutput = output;
        // Only a normal exit gives its code; a child ended by a signal yields -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Makes a fresh machine with one printer, Dock, of the given driver. Every test except
    // SaysToMakeTheMachineFirst starts here.
    void Machine(const std::string& driver)
    {
        ASSERT_EQ(Run(std::string(KW_MACHINE_EXE) + " init"), 0);
        ASSERT_EQ(Run(std::string(KW_MACHINE_EXE) + " add-printer Dock '" + driver + "'"), 0);
    }
    // Writes the script into the folder and returns its path. The temporary stream is flushed and
    // closed at the end of the statement, before the path is used.
    std::string Script(const std::string& name, const std::string& text)
    {
        const std::string path = folder_ + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    // Reads a whole file as bytes; a file that cannot be opened reads as empty.
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The preferences program for Dock, to which each test adds its own arguments.
    std::string Prefs() const { return std::string(KW_PREFS_EXE) + " --printer Dock"; }

    std::string folder_;
};

TEST_F(HostProgramTest, ChangedSettingsOfBothPagesReachAPrintJob)
{
    Machine(Narrow(kHK80));
    // The script makes choices on Basic, sets options in the Advanced dialog, changes the Other
    // page, and presses OK. The escaped backslashes put \" inside the quoted media name of the
    // script.
    const std::string script = Script("change.txt",
                                      "pick Media \"4X4 (4.00\\\" X 4.00\\\")\"\n"
                                      "set Copies 2\n"
                                      "pick \"Post-print Action\" Tear\n"
                                      "press Advanced {\n"
                                      "  untick \"Use Current Printer Settings\"\n"
                                      "  pick Darkness 12\n"
                                      "  pick \"Print Speed\" \"3.00 ips\"\n"
                                      "  press OK\n"
                                      "}\n"
                                      "page Other\n"
                                      "pick \"Graphic Format\" \"RLE Compression\"\n"
                                      "ok\n");
    std::string output;
    ASSERT_EQ(Run(Prefs() + " --script '" + script + "'", &output), 0) << output;
    EXPECT_NE(output.find("settings applied and saved for printer \"Dock\""), std::string::npos) << output;

    const std::string page = folder_ + "/page.pgm";
    // A 64 by 64 grey page in binary PGM, with every pixel 0x40.
    std::ofstream(page, std::ios::binary) << "P5\n64 64\n255\n" << std::string(64 * 64, '\x40');
    const std::string spool = folder_ + "/job.prn";
    // No form or copies are given, so the runner takes the preferences just saved.
    ASSERT_EQ(Run(std::string(KW_RUNJOB_EXE) + " --printer Dock --out '" + spool + "' '" + page + "'", &output), 0)
        << output;
    EXPECT_NE(output.find("using the printing preferences saved for \"Dock\""), std::string::npos) << output;
    const std::string stream = Read(spool);
    // The 4X4 medium, 4.00 by 4.00 inches, gives 101.6 mm each way (4.00 times 25.4). Speed 3 and
    // density 12 come from the Advanced dialog, tear comes from the post-print action, and "PRINT
    // 1,2" carries the two copies.
    for (const char* line : {"SIZE 101.6 mm, 101.6 mm\r\n", "SPEED 3\r\n", "DENSITY 12\r\n", "SET TEAR ON\r\n",
                             "PRINT 1,2\r\n"})
        EXPECT_NE(stream.find(line), std::string::npos) << line;
    // RLE Compression means the stream holds no raw BITMAP command.
    EXPECT_EQ(stream.find("BITMAP "), std::string::npos) << "run-length coded, not raw";
}

TEST_F(HostProgramTest, DrawsEveryPageAndTheDialogsItIsAskedFor)
{
    Machine(Narrow(kHK81));
    const std::string script = Script("draw.txt",
                                      "press \"Crop print\" {\n"
                                      "  picture crop-print\n"
                                      "}\n"
                                      "show\n");
    std::string output;
    // --list names every page, and --pictures names the folder the pictures go to: one per page,
    // numbered in page order, plus one per picture command under the name it gives.
    ASSERT_EQ(Run(Prefs() + " --list --pictures '" + folder_ + "/pictures' --script '" + script + "'", &output), 0)
        << output;
    for (const char* name : {"1-basic.png", "2-other.png", "crop-print.png"})
        EXPECT_EQ(Read(folder_ + "/pictures/" + name).substr(0, 8), "\x89PNG\r\n\x1a\n") << name;
    EXPECT_NE(output.find("  page \"Other\""), std::string::npos) << "--list shows every page";
    EXPECT_NE(output.find("dialog \"Crop print\" closed with 2"), std::string::npos) << output;
    // The script ends with show, never ok or apply, so the sheet closes with nothing applied.
    EXPECT_NE(output.find("\nclosed\n"), std::string::npos) << "nothing applied, nothing saved";
}

TEST_F(HostProgramTest, RefusesWhatItCannotDoWithAReason)
{
    Machine(Narrow(kHK80));
    // A plain file where --pictures expects a folder; its text must survive the refusal.
    const std::string notAFolder = folder_ + "/file.png";
    std::ofstream(notAFolder) << "keep";
    const std::string badLine = Script("bad.txt", "set Copies 2\nfrobnicate Copies\n");
    const std::string badControl = Script("control.txt", "set Copies 2\ntick \"No such box\"\nok\n");
    const std::string draws = Script("draws.txt", "picture basic\n");
    // Each bad command line comes with its exit code and a reason its output must contain. In this
    // table, errors in the arguments or the script's text exit with 2, while a printer or control
    // that does not exist exits with 1.
    const struct {
        std::string arguments;
        int exitCode;
        const char* says;
    } cases[] = {
        {"", 2, "--printer names the printer"},
        {"--printer Dock --colour red", 2, "unknown argument \"--colour\""},
        {"--printer Dock --script '" + folder_ + "/none.txt'", 2, "cannot read the script"},
        {"--printer Dock --script '" + badLine + "'", 2, "line 2: unknown command \"frobnicate\""},
        {"--printer Dock --script '" + draws + "'", 2, "name their folder with --pictures"},
        {"--printer Dock --pictures '" + notAFolder + "'", 2, "is a file, not a folder"},
        {"--printer Nobody", 1, "there is no printer \"Nobody\""},
        {"--printer Dock --script '" + badControl + "'", 1, "line 2: there is no control \"No such box\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::string output;
        EXPECT_EQ(Run(std::string(KW_PREFS_EXE) + " " + c.arguments, &output), c.exitCode);
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
    }
    // The refused --pictures left the file as it was.
    EXPECT_EQ(Read(notAFolder), "keep");
    // The failed script saved nothing: a job still prints one copy.
    const std::string page = folder_ + "/page.pgm";
    std::ofstream(page, std::ios::binary) << "P5\n8 8\n255\n" << std::string(64, '\xff');
    std::string output;
    ASSERT_EQ(Run(std::string(KW_RUNJOB_EXE) + " --printer Dock --form 4X6 --out '" + folder_ + "/job.prn' '" + page +
                      "'",
                  &output),
              0)
        << output;
    EXPECT_EQ(output.find("printing preferences"), std::string::npos);
}

TEST_F(HostProgramTest, ScriptsActAsAPersonWould)
{
    Machine(Narrow(kHK80));
    // The example of --help, as written, on a new machine.
    std::string help;
    // --help exits 0 and ends with an example script.
    ASSERT_EQ(Run(Prefs() + " --help", &help), 0);
    const size_t example = help.find("For example:\n");
    ASSERT_NE(example, std::string::npos) << help;
    std::string lines;
    // 13 is the length of "For example:\n", so the text after it is the example. Each line has its
    // two-space indent removed so it runs as a script.
    std::istringstream in(help.substr(example + 13));
    for (std::string line; std::getline(in, line);)
        lines += (line.compare(0, 2, "  ") == 0 ? line.substr(2) : line) + "\n";
    // Each case holds a script, its exit code, texts its output must hold and texts it must not.
    // Commands given after the sheet or a dialog has closed exit with 1 and name their line.
    const struct {
        const char* what;
        std::string script;
        int exitCode;
        std::vector<std::string> says;
        std::vector<std::string> saysNot;
    } cases[] = {
        {"after ok", "ok\nset Copies 4\n", 1, {"line 2: the printing preferences were closed before this command"}, {}},
        {"after a press that closed its dialog", "press Advanced {\n  press OK\n  pick Darkness 3\n}\n", 1,
         {"line 3: the dialog was closed before this command"}, {}},
        {"a dialog opened after another closed",
         "press 1187 {\n  set \"Preset Name\" First\n  press Save\n}\n"
         "press 1187 {\n  press \"Save as...\" {\n    set \"Preset Name\" Second\n    press Save\n  }\n}\nshow\n",
         0, {"First | Second", "dialog \"New Print Preset\" closed with 1\n> show"}, {}},
        {"typing at the end, and the arrows of the field", "type Copies 5\nshow\n", 0,
         {"1134 edit     \"15\"", "1135 arrows   15 (1 to 9999)"}, {}},
        {"apply leaves the field first", "type \"Stop Position Adjustment\" 5\napply\nshow\n", 0,
         {" 1183 edit "}, {"\"0.05\"", "\"0.005\""}},
        {"an empty text", "page Other\ntick \"Record Printer Code\"\nset Directory \"\"\nshow\n", 0,
         {"1099 edit     \"\""}, {}},
        {"the help's example", lines, 0, {"settings applied and saved"}, {}},
    };
    // In the typing case, type adds 5 after the field's text, so a copies field showing 1 reads
    // "15" and its arrows follow with 15. The apply case expects show to list field 1183 with
    // neither "0.05" nor "0.005" in it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case writes case.txt over the previous one.
        const std::string script = Script("case.txt", c.script);
        std::string output;
        EXPECT_EQ(Run(Prefs() + " --script '" + script + "'", &output), c.exitCode) << output;
        for (const std::string& text : c.says)
            EXPECT_NE(output.find(text), std::string::npos) << text << "\n" << output;
        for (const std::string& text : c.saysNot)
            EXPECT_EQ(output.find(text), std::string::npos) << text << "\n" << output;
    }
}

// A job without a form prints on the form of the saved preferences: after
// the first OK with crop print on, the A4/Letter sheet.
TEST_F(HostProgramTest, AJobWithoutAFormTakesThatOfThePreferences)
{
    Machine(Narrow(kHK81));
    const std::string script = Script("crop.txt",
                                      "press \"Crop print\" {\n"
                                      "  tick \"Automatically print individual labels with barcodes\"\n"
                                      "  press OK\n"
                                      "}\n"
                                      "ok\n");
    std::string output;
    ASSERT_EQ(Run(Prefs() + " --script '" + script + "'", &output), 0) << output;
    const std::string page = folder_ + "/page.pgm";
    std::ofstream(page, std::ios::binary) << "P5\n8 8\n255\n" << std::string(64, '\xff');
    // The runner is given no form, so it takes the one in the saved preferences; only its output
    // is checked.
    Run(std::string(KW_RUNJOB_EXE) + " --printer Dock --out '" + folder_ + "/job.prn' '" + page + "'", &output);
    EXPECT_NE(output.find("to the printable area of 2550 x 3507 dots"), std::string::npos) << output;
}

TEST_F(HostProgramTest, SaysToMakeTheMachineFirst)
{
    std::string output;
    // Without kw-machine init there is no machine in the folder, so the program exits with 1 and
    // says what to run.
    EXPECT_EQ(Run(std::string(KW_PREFS_EXE) + " --printer Dock", &output), 1);
    EXPECT_NE(output.find("run \"kw-machine init\" first"), std::string::npos) << output;
}

// A private block that came from outside (an application's or a document's
// settings) saved as the printer's preferences: each field spoiled in turn,
// the sheet opened and applied, and a job printed with it. Texts end inside
// their fields, the model is the printer's, every number is within what the
// pages allow, and the job prints.
TEST_F(HostProgramTest, ASpoiledBlockFromOutsideOpensAndPrintsWithinBounds)
{
    // kDriver names the same driver the machine is made with, for the checks against the model
    // table.
    constexpr const auto& kDriver = kHK81;
    Machine(Narrow(kHK81));
    const std::string apply = Script("apply.txt", "apply\n");
    std::string output;
    // A first apply saves preferences, giving a valid block to spoil.
    ASSERT_EQ(Run(Prefs() + " --script '" + apply + "'", &output), 0) << output;
    const std::string page = folder_ + "/page.pgm";
    std::ofstream(page, std::ios::binary) << "P5\n64 64\n255\n" << std::string(64 * 64, '\x40');

    // Points this process at the test's machine, so LoadUserDevMode and SaveUserDevMode reach the
    // preferences the programs use.
    PlatTest_SetMachineFolder((folder_ + "/machine").c_str());
    std::vector<BYTE> original;
    // The saved preferences are a DEVMODEW followed by the private block, which starts at
    // sizeof(DEVMODEW).
    ASSERT_TRUE(LoadUserDevMode(u"Dock", sizeof(OEMDEV), &original));
    ModelLimits limits{};
    // The model's row gives the values that dpi and the limits must return to.
    ASSERT_TRUE(GetModelLimits(kDriver, &limits));

    struct Case {
        std::string what;
        std::function<void(OEMDEV*)> spoil;
    };
    std::vector<Case> cases;
    unsigned cFields = 0;
    // The field table gives each field's name, type, offset and length in characters, so every
    // text field gets its own case.
    const OemDevField* pFields = GetOemDevFields(&cFields);
    for (unsigned i = 0; i < cFields; ++i) {
        // Copied by value, so each lambda keeps its own field after the loop ends.
        const OemDevField field = pFields[i];
        if (field.eType != OEMDEV_FIELD_WTEXT && field.eType != OEMDEV_FIELD_ATEXT)
            continue;
        // A text without its end; the medium's name runs on to the block's end.
        cases.push_back({std::string(field.pszName) + " unterminated", [field](OEMDEV* p) {
                             BYTE* pBlock = reinterpret_cast<BYTE*>(p);
                             const bool bToEnd = std::string(field.pszName) == "Media.szMediaName";
                             // The fill covers the whole field in bytes with 'A' and no zero: cch
                             // times 2 for wide text, cch for narrow text, and for the medium name
                             // everything from its offset to the block's end.
                             const size_t cb = bToEnd ? sizeof(OEMDEV) - field.uOffset
                                                      : field.cch * (field.eType == OEMDEV_FIELD_WTEXT ? 2 : 1);
                             std::memset(pBlock + field.uOffset, 'A', cb);
                         }});
    }
    // Each remaining case spoils a group of numbers at once with values far outside their ranges,
    // including the extremes of the types.
    cases.push_back({"resolution", [](OEMDEV* p) { p->dwDpi = 4000000000u; }});
    cases.push_back({"model row", [](OEMDEV* p) { p->nModelIndex = 1000; }});
    cases.push_back({"limits", [](OEMDEV* p) {
                         p->fPrintWidth = -8e30f;
                         p->fMaxWidth = 1e30f;
                         p->fMinLength = -1.0f;
                     }});
    cases.push_back({"levels", [](OEMDEV* p) {
                         p->nBrightness = 0x7FFFFFFF;
                         p->nContrast = -0x7FFFFFFF - 1;
                     }});
    cases.push_back({"choices", [](OEMDEV* p) {
                         p->byPrintSpeed = 200;
                         p->byDarkness = 255;
                         p->byGraphicFormat = 9;
                         p->byPostPrintAction = 99;
                         p->byOccurrence = 9;
                         p->byAlgorizationMode = 7;
                         p->byUnit = 5;
                         p->byCropPrintMode = 4;
                     }});
    cases.push_back({"counts and scales", [](OEMDEV* p) {
                         p->nCopies = 0;
                         p->dwPendingCopies = 0xFFFFFFFF;
                         p->dwCutInterval = 0;
                         p->dwScaleX = 0xFFFFFFFF;
                         p->dwScaleY = 1;
                         p->nFeedOffset = -0x7FFFFFFF;
                     }});
    cases.push_back({"medium", [](OEMDEV* p) {
                         p->Media.fMediaWidth = 1e30f;
                         p->Media.fMediaLength = -5.0f;
                         p->Media.fMarginLeft = -1e30f;
                         p->Media.fMarginTop = 3e30f;
                         p->nPositionAdjustmentOffsetH = 0x7FFFFFFF;
                         p->nPositionAdjustmentOffsetV = -0x7FFFFFFF;
                     }});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the block as first saved, so only its own fields are spoiled.
        std::vector<BYTE> spoiled = original;
        // The spoiled block, the one after the DEVMODEW, is saved back as Dock's preferences.
        c.spoil(reinterpret_cast<OEMDEV*>(spoiled.data() + sizeof(DEVMODEW)));
        ASSERT_TRUE(SaveUserDevMode(u"Dock", reinterpret_cast<const DEVMODEW*>(spoiled.data())));

        // The sheet must open and apply the spoiled preferences with exit code 0, saving them
        // again.
        EXPECT_EQ(Run(Prefs() + " --script '" + apply + "'", &output), 0) << output;
        std::vector<BYTE> saved;
        ASSERT_TRUE(LoadUserDevMode(u"Dock", sizeof(OEMDEV), &saved));
        const OEMDEV& b = *reinterpret_cast<const OEMDEV*>(saved.data() + sizeof(DEVMODEW));
        // Every text field must have a zero within its cch characters, whether or not this case
        // spoiled it.
        for (unsigned i = 0; i < cFields; ++i) {
            const OemDevField& field = pFields[i];
            const BYTE* pField = reinterpret_cast<const BYTE*>(&b) + field.uOffset;
            if (field.eType == OEMDEV_FIELD_WTEXT) {
                EXPECT_LT(std::u16string_view(reinterpret_cast<const WCHAR*>(pField), field.cch).find(u'\0'),
                          field.cch)
                    << field.pszName;
            } else if (field.eType == OEMDEV_FIELD_ATEXT) {
                EXPECT_NE(std::memchr(pField, 0, field.cch), nullptr) << field.pszName;
            }
        }
        // The driver name and model row come back from the printer, and dpi and the limits come
        // back exactly from the model's row.
        EXPECT_EQ(std::u16string(b.szDriverName), kDriver);
        EXPECT_EQ(static_cast<int>(b.nModelIndex), FindModelLimitsRow(kDriver));
        EXPECT_EQ(b.dwDpi, limits.dwDpi);
        EXPECT_EQ(b.fPrintWidth, limits.fPrintWidth);
        EXPECT_EQ(b.fMaxWidth, limits.fMaxWidth);
        EXPECT_EQ(b.fMinLength, limits.fMinLength);
        // The other numbers need only be within the ranges the pages allow, such as brightness and
        // contrast from -20 to 20 and copies from 1 to 9999.
        EXPECT_LE(std::abs(b.nBrightness), 20);
        EXPECT_LE(std::abs(b.nContrast), 20);
        EXPECT_LE(b.byDarkness, 15);
        EXPECT_LE(b.byGraphicFormat, 2);
        EXPECT_LE(b.byAlgorizationMode, 2);
        EXPECT_GE(b.nCopies, 1u);
        EXPECT_LE(b.nCopies, 9999u);
        EXPECT_GE(b.dwScaleX, 500u);
        EXPECT_LE(b.dwScaleX, 2000u);
        EXPECT_GE(b.dwScaleY, 500u);
        EXPECT_LE(b.Media.fMediaWidth, limits.fMaxWidth);
        EXPECT_GE(b.Media.fMarginLeft, 0.0f);

        // Each case overwrites the spool file; a PRINT command shows that the job went through.
        const std::string spool = folder_ + "/job.prn";
        EXPECT_EQ(Run(std::string(KW_RUNJOB_EXE) + " --printer Dock --out '" + spool + "' '" + page + "'", &output),
                  0)
            << output;
        EXPECT_NE(Read(spool).find("PRINT "), std::string::npos);
    }
}

}  // namespace
