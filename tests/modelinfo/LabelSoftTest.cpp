// The label software's stand-in finds the model information library through
// the registration that the UI plug-in writes when a printer is installed.
#include <platform_test.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "ModelInfoFixture.h"

namespace {

struct ProgramRun {
    int exitCode;
    std::string output;
};

// Runs a program of the bin folder on this test's machine, stdout and stderr
// together.
ProgramRun RunProgram(const std::string& program, const std::string& arguments)
{
    const std::string command =
        "KW_MACHINE='" + std::string(PlatTest_MachineFolder()) + "' '" + program + "' " + arguments + " 2>&1";
    ProgramRun run{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

ProgramRun Machine(const std::string& arguments) { return RunProgram(KW_MACHINE_TOOL, arguments); }
ProgramRun LabelSoft(const std::string& arguments) { return RunProgram(KW_LABELSOFT, arguments); }

class LabelSoftTest : public ModelInfoTest {
protected:
    void SetUp() override
    {
        ModelInfoTest::SetUp();
        ProgramRun init = Machine("init");
        ASSERT_EQ(init.exitCode, 0) << init.output;
    }
};

TEST_F(LabelSoftTest, LoadsTheRegisteredLibraryOfAnInstalledPrinter)
{
    ProgramRun install = Machine("add-printer Shipping " + ShellArg(kHK94));
    ASSERT_EQ(install.exitCode, 0) << install.output;
    // The installation stored "2X4", "4X4" and "4X6"; two of them are papers.
    AddForm(u"Shipping", u"4X6");
    AddForm(u"Shipping", u"2X4");

    ProgramRun run = LabelSoft(ShellArg(kHK94));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Info Dll \"qwhk94tf6.dll\", ModelID \"qwhk94t\""), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("0x116 (278) model code: 0x4F43 \"CO\""), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("0x10D (269) capability flags: 0x34810033"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("0x101 (257) papers: 2"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"2X4\": width 399 dots 508 tenths, length 807 dots 1016 tenths"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("\"4X6\": width 807 dots 1016 tenths, length 1214 dots 1524 tenths"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("0x117 (279) margin records: 2"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("0x10E (270) extra records: 0"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("0x114 (276) value: 1"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("0x118 (280) second capability flags: 0x00000203"), std::string::npos) << run.output;

    // The 32-bit view names the other build, which answers alike; the
    // DEVMODE's resolution doubles the dots.
    run = LabelSoft("--32 --dpi 406 406 " + ShellArg(kHK94));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Info Dll \"qwhk94tf.dll\""), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"4X6\": width 1614 dots 1016 tenths, length 2428 dots 1524 tenths"),
              std::string::npos)
        << run.output;
}

TEST_F(LabelSoftTest, SaysPlainlyWhenTheLibraryCannotBeHad)
{
    // A model whose library is not built here.
    ProgramRun install = Machine("add-printer Old " + ShellArg(kHK705D));
    ASSERT_EQ(install.exitCode, 0) << install.output;
    ProgramRun run = LabelSoft(ShellArg(kHK705D));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("the library \"qwhk705tf6.dll\" named by the registry is not there"), std::string::npos)
        << run.output;

    // Registered, but no printer of the model remains: the library refuses to load.
    install = Machine("add-printer Ship " + ShellArg(kHK84));
    ASSERT_EQ(install.exitCode, 0) << install.output;
    HANDLE hPrinter = nullptr;
    ASSERT_TRUE(OpenPrinterW(u"Ship", &hPrinter, nullptr));
    ASSERT_TRUE(DeletePrinter(hPrinter));
    ClosePrinter(hPrinter);
    run = LabelSoft(ShellArg(kHK84));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("the library \"qwhk84tf6.dll\" refused to load"), std::string::npos) << run.output;

    run = LabelSoft(ShellArg(kPX120));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("is not registered for the label software"), std::string::npos) << run.output;
}

}  // namespace
