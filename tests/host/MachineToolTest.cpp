// The machine tool as a user runs it: printers only of the models' drivers,
// media only within the printer's model limits, and a clear word on a machine
// that was never made.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <windows.h>

#include "PluginMachine.h"
#include "TestPrinters.h"

namespace {

// Each test gets a fresh PluginMachine, and every Run points the tool at that machine's folder
// through KW_MACHINE, so tests share no printers or media.
class MachineTool : public ::testing::Test {
protected:
    // Arguments are pasted into the shell line as they are, so callers quote names with ShellArg;
    // stdout and stderr both go to out.txt, which each Run overwrites.
    int Run(const std::string& arguments)
    {
        const std::string line = "KW_MACHINE='" + m_machine.Folder() + "' '" + m_bin + "/kw-machine' " + arguments +
                                 " >'" + m_machine.Folder() + "/out.txt' 2>&1";
        const int status = std::system(line.c_str());
        // A tool that exited normally gives its exit code; one stopped by a signal gives -1, which
        // no expected status matches.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Output()
    {
        // Reads the whole output of the latest Run only, so call it after the Run it checks.
        std::ifstream in(m_machine.Folder() + "/out.txt");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    PluginMachine m_machine;
    const std::string m_bin = KW_BIN_DIR;
};

TEST_F(MachineTool, AddPrinterTakesOnlyTheDriverOfAModel)
{
    // A never-made machine is named as such, and nothing is added.
    EXPECT_EQ(Run("add-printer Desk " + ShellArg(kHK94)), 1);
    // Before init the add exits 1 and points the user to init.
    EXPECT_NE(Output().find("run \"kw-machine init\" first"), std::string::npos) << Output();
    // An empty list shows the failed add left nothing behind.
    ASSERT_EQ(Run("list-printers"), 0);
    EXPECT_EQ(Output(), "");

    ASSERT_EQ(Run("init"), 0) << Output();
    // HK-84 exists only at 203 dpi.
    EXPECT_EQ(Run("add-printer Desk " + ShellArg(kNoModelDriver)), 2);
    EXPECT_NE(Output().find("\"" + Narrow(kNoModelDriver) + "\" is not the driver of any model"), std::string::npos)
        << Output();
    // The usage lists each driver on its own line, indented by two spaces.
    EXPECT_NE(Output().find("  " + Narrow(kHK84) + "\n"), std::string::npos) << "the usage lists the drivers";
    EXPECT_NE(Output().find("  " + Narrow(kPX230WR) + "\n"), std::string::npos) << Output();
    ASSERT_EQ(Run("list-printers"), 0);
    EXPECT_EQ(Output(), "");

    ASSERT_EQ(Run("add-printer Desk " + ShellArg(kHK84)), 0) << Output();
    // A second add under the same name exits 1 and reports the spooler's error by both number and
    // name.
    EXPECT_EQ(Run("add-printer Desk " + ShellArg(kHK84)), 1);
    EXPECT_NE(Output().find("(error 1802, ERROR_PRINTER_ALREADY_EXISTS)"), std::string::npos) << Output();
    EXPECT_EQ(Run("--help"), 0);
    EXPECT_NE(Output().find(Narrow(kMV620W)), std::string::npos) << Output();
}

TEST_F(MachineTool, AddPrinterFinishesAPrinterWhoseToolWasKilledAfterTheAdd)
{
    ASSERT_EQ(Run("init"), 0) << Output();
    // A child does the spooler's add as the tool does and is killed before
    // the printer is initialised.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::u16string name = u"Desk", driver = kHK94, port = u"FILE:";
        PRINTER_INFO_2W info = {};
        info.pPrinterName = name.data();
        info.pDriverName = driver.data();
        info.pPortName = port.data();
        info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
        if (AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)) == nullptr) _exit(1);
        raise(SIGKILL);
        _exit(2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the add failed: " << status;
    ASSERT_EQ(Run("list-media " + ShellArg(kHK94)), 0);
    // Without its default media the printer is only half made, which is the state the next adds
    // must handle.
    ASSERT_EQ(Output().find("Desk\t"), std::string::npos) << "no default media yet: " << Output();

    // The same name of another model says what to do and leaves the printer alone.
    EXPECT_EQ(Run("add-printer Desk " + ShellArg(kHK84)), 1);
    EXPECT_NE(Output().find("with the driver \"" + Narrow(kHK94) + "\"; give the new printer another name"),
              std::string::npos)
        << Output();

    // The same add finishes the printer, once.
    ASSERT_EQ(Run("add-printer Desk " + ShellArg(kHK94)), 0) << Output();
    ASSERT_EQ(Run("list-media " + ShellArg(kHK94)), 0);
    // The finishing add stores the model's three default media for Desk.
    for (const char* medium : {"Desk\t2X4\t", "Desk\t4X4\t", "Desk\t4X6\t"})
        EXPECT_NE(Output().find(medium), std::string::npos) << medium << " missing: " << Output();
    EXPECT_EQ(Run("add-printer Desk " + ShellArg(kHK94)), 1);
    EXPECT_NE(Output().find("ERROR_PRINTER_ALREADY_EXISTS"), std::string::npos) << Output();
    ASSERT_EQ(Run("list-printers"), 0);
    // Exactly one printer line is left, as name and driver separated by a tab.
    EXPECT_EQ(Output(), "Desk\t" + Narrow(kHK94) + "\n");
}

TEST_F(MachineTool, AddMediaChecksEveryValueAgainstTheModel)
{
    ASSERT_EQ(Run("init"), 0) << Output();
    ASSERT_EQ(Run("add-printer Desk " + ShellArg(kHK94)), 0) << Output();
    ASSERT_EQ(Run("add-printer Old " + ShellArg(kHK705D)), 0) << Output();
    // type method width length right left top bottom sensor gap gapoffset mark markoffset
    const std::string good = "3 1 1016 1524 14 14 20 30 1 30 -15 30 0";
    struct Case {
        const char* printer;
        const char* values;
        const char* says;
    } cases[] = {
        {"Nowhere", "3 1 1016 1524 14 14 20 30 1 30 -15 30 0", "no printer \"Nowhere\" (error 1801"},
        {"Desk", "4 1 1016 1524 14 14 20 30 1 30 -15 30 0", "type 4 is no media type"},
        {"Desk", "3 3 1016 1524 14 14 20 30 1 30 -15 30 0", "method 3 is no print method"},
        {"Old", "3 2 1016 1524 14 14 20 30 1 30 -15 30 0", "thermal transfer) is not offered"},
        {"Desk", "3 1 -1016 1524 14 14 20 30 1 30 -15 30 0", "width -1016 is outside"},
        {"Desk", "3 1 1016 0 14 14 20 30 1 30 -15 30 0", "length 0 is outside"},
        {"Desk", "3 1 1016 2147483647 14 14 20 30 1 30 -15 30 0", "length 2147483647 is outside"},
        {"Desk", "3 1 1016 1524 14 14 20 30 2 30 -15 30 0", "sensor 2 is no sensor setting"},
        {"Desk", "3 1 1016 1524 600 500 20 30 1 30 -15 30 0", "left margin 500 is outside 0 to 406"},
        {"Desk", "3 1 1016 1524 14 -1 20 30 1 30 -15 30 0", "left margin -1 is outside"},
        {"Desk", "3 1 1016 1524 14 14 20 30 1 30 -25398 30 0", "gap offset -25398 is outside"},
        {"Desk", "3 1 1016 1524 14 14 20 30 1 30 -15 10161 0", "mark 10161 is outside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        // Any nonzero exit counts as rejection; the message is matched as a substring, so each
        // case checks only the part that names the bad value.
        EXPECT_NE(Run(std::string("add-media ") + c.printer + " Roll " + c.values), 0);
        EXPECT_NE(Output().find(c.says), std::string::npos) << Output();
        // After every rejected case the list must still hold no medium named Roll.
        ASSERT_EQ(Run("list-media " + ShellArg(kHK94)), 0);
        EXPECT_EQ(Output().find("Roll"), std::string::npos) << "nothing stored: " << Output();
    }
    ASSERT_EQ(Run("add-media Desk Roll " + good), 0) << Output();
    ASSERT_EQ(Run("list-media " + ShellArg(kHK94)), 0);
    // The list shows width and length divided by ten: 1016 as 101.6 and 1524 as 152.4.
    EXPECT_NE(Output().find("Desk\tRoll\ttype=3 method=1 width=101.6 length=152.4"), std::string::npos) << Output();
}

}  // namespace
