// Crop print mode B as a user runs it: the machine tool installs the driver
// and a 300-dpi printer, the print-job runner prints a page of shipping
// labels, and the printer stand-in reads the spool file back.

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "LabelArt.h"
#include "LabelCheck.h"
#include "ModeBFixture.h"
#include "PrintedTexts.h"
#include "ScratchFolder.h"
#include "TestPrinters.h"

namespace {

std::string Quote(const std::string& s) { return "'" + s + "'"; }

int RunCommand(const std::string& cmd)
{
    const int rc = std::system((cmd + " >/dev/null 2>&1").c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

class ShippingRunner : public testing::Test {
protected:
    std::string dir;
    ScratchFolder scratch;
    const std::string printer = Narrow(kHK81);
    const std::string printer203 = Narrow(kHK94);

    void SetUp() override
    {
        dir = testing::TempDir() + "kw-modeb-runner-" + std::to_string(getpid());
        ASSERT_TRUE(scratch.Make(dir));
        setenv("KW_MACHINE", (dir + "/machine").c_str(), 1);
        ASSERT_EQ(RunCommand(Quote(KW_MACHINE_TOOL) + " init"), 0);
        for (const std::string& p : {printer, printer203})
            ASSERT_EQ(RunCommand(Quote(KW_MACHINE_TOOL) + " add-printer " + Quote(p) + " " + Quote(p)), 0);
        PlatTest_SetMachineFolder((dir + "/machine").c_str());
        PlatTest_ClearConsoleMessages();
    }
    void TearDown() override { scratch.Remove(); }

    // Prints the page with crop print mode B onto the 4 x 6 medium; the
    // runner exits non-zero when something was not printed.
    std::vector<kwprinter::PrintRun> Print(const fixtures::Page& page, int expectedStatus = 0,
                                           const std::string& onPrinter = "")
    {
        const std::string pgm = dir + "/page.pgm";
        EXPECT_TRUE(fixtures::WritePgm(page, pgm));
        const std::string cmd = Quote(KW_RUNJOB) + " --printer " + Quote(onPrinter.empty() ? printer : onPrinter) + " --doc Shipping --form A4" +
                                " --set byCropPrint=1 --set byCropPrintMode=1 --set szLabelPaperSize=4X6 --out " +
                                Quote(dir + "/job.prn") + " " + Quote(pgm);
        EXPECT_EQ(RunCommand(cmd), expectedStatus) << cmd;
        std::ifstream in(dir + "/job.prn", std::ios::binary);
        return ReadBack(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    }
};

TEST_F(ShippingRunner, TwoShippingLabelsBecomeTwoLabelsThatReadAsOnThePage)
{
    std::vector<fixtures::DrawnLabel> drawn;
    const fixtures::Page page = fixtures::MakeShippingPage(2, &drawn);
    const std::vector<kwprinter::PrintRun> runs = Print(page);
    ASSERT_EQ(runs.size(), 2u);
    for (const kwprinter::PrintRun& run : runs) EXPECT_EQ(run.size, "101.6 mm, 152.4 mm");
    const std::vector<std::vector<std::string>> printed = PrintedTexts(runs);
    for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(printed[i], modeb::LabelTexts(page, drawn[i])) << i;
    EXPECT_EQ(PlatTest_ConsoleMessageCount(), 0);
}

TEST_F(ShippingRunner, PrintedPdf417LabelsOfA203DpiPrinterReadBack)
{
    // The 300-dpi page is brought down to the printer's resolution: the
    // PDF417's modules are then less than two dots wide and uneven, and its
    // right edge is found a dot off the parallel of the left one.
    std::vector<fixtures::DrawnLabel> drawn;
    const fixtures::Page page = fixtures::MakeShippingPage(2, &drawn, fixtures::LabelSymbol::Pdf417);
    const std::vector<kwprinter::PrintRun> runs = Print(page, 0, printer203);
    ASSERT_EQ(runs.size(), 2u);
    const std::vector<std::vector<std::string>> printed = PrintedTexts(runs);
    for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(printed[i], modeb::LabelTexts(page, drawn[i])) << i;
}

TEST_F(ShippingRunner, APageThatCannotBeSplitPrintsNothingAndSaysSo)
{
    fixtures::Page six(2480, 3300);
    for (int i = 0; i < 6; ++i)
        fixtures::DrawProductLabel(six, "PART", "P" + std::to_string(i), 100 + (i % 2) * 1200, 100 + (i / 2) * 1000,
                                   1000, 400, 4);
    EXPECT_TRUE(Print(six, 1).empty());
    ASSERT_EQ(PlatTest_ConsoleMessageCount(), 1);
    WCHAR title[300] = {}, text[300] = {};
    ASSERT_TRUE(PlatTest_GetConsoleMessage(0, title, 300, text, 300));
    EXPECT_EQ(std::u16string(title), kHK81);
    EXPECT_EQ(std::u16string(text), u"No barcodes were detected in the document.");
}

}  // namespace
