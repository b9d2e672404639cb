// Jobs of one and of three pages through the print-job runner, as a user
// runs them: the machine tool installs the driver and a printer, the runner
// prints the pages, and the printer stand-in reads the spool file back.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "LabelCheck.h"

namespace {

std::string Quote(const std::string& s) { return "'" + s + "'"; }

int RunCommand(const std::string& cmd)
{
    const int rc = std::system((cmd + " >/dev/null 2>&1").c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

void WritePgm(const std::string& path, const GreyImage& page)
{
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << page.width << " " << page.height << "\n255\n";
    for (LONG y = 0; y < page.height; ++y)
        out.write(reinterpret_cast<const char*>(&page.bits[static_cast<size_t>(y) * page.stride]), page.width);
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class RunnerJob : public testing::Test {
protected:
    std::string dir;
    const std::string printer = "Label Printer";
    const std::string driver = "Quenwick HK-94 (203 dpi)";

    void SetUp() override
    {
        dir = testing::TempDir() + "kw-pageout-runner-" + std::to_string(getpid());
        (void)std::system(("rm -rf " + Quote(dir) + " && mkdir -p " + Quote(dir)).c_str());
        setenv("KW_MACHINE", (dir + "/machine").c_str(), 1);
        ASSERT_EQ(RunCommand(Quote(KW_MACHINE_TOOL) + " init"), 0);
        ASSERT_EQ(RunCommand(Quote(KW_MACHINE_TOOL) + " add-printer " + Quote(printer) + " " + Quote(driver)), 0);
        // The 4 x 6 inch medium as a spooler form of the printer, as the
        // media manager registers it.
        PlatTest_SetMachineFolder((dir + "/machine").c_str());
        HANDLE hPrinter = nullptr;
        PRINTER_DEFAULTSW defaults{};
        defaults.DesiredAccess = PRINTER_ALL_ACCESS;
        ASSERT_TRUE(OpenPrinterW(u"Label Printer", &hPrinter, &defaults));
        LabelMediaRecord rec{};
        GetBuiltInMediaDefaults(u"Quenwick HK-94 (203 dpi)", u"4X6", &rec);
        AddOrSetSpoolerForm(hPrinter, u"4X6", &rec);
        ClosePrinter(hPrinter);
    }
    void TearDown() override { (void)std::system(("rm -rf " + Quote(dir)).c_str()); }

    // Prints the pages with the given settings and returns the spool bytes.
    std::string PrintJob(const std::vector<GreyImage>& pages, const std::string& options)
    {
        // The model's fields are given explicitly, so the job does not depend
        // on the defaults of the settings block.
        std::string cmd = Quote(KW_RUNJOB) + " --printer " + Quote(printer) + " --form 4X6 --out " +
                          Quote(dir + "/job.prn") + " --set " + Quote("szDriverName=" + driver) +
                          " --set dwDpi=203 --set fPrintWidth=104 --set fMaxWidth=104 --set fMinLength=5"
                          " --set byUseCurrentPrinter=1 --set dwCutInterval=1 " + options;
        for (size_t i = 0; i < pages.size(); ++i) {
            const std::string path = dir + "/page" + std::to_string(i + 1) + ".pgm";
            WritePgm(path, pages[i]);
            cmd += " " + Quote(path);
        }
        EXPECT_EQ(RunCommand(cmd), 0) << cmd;
        return ReadAll(dir + "/job.prn");
    }
};

TEST_F(RunnerJob, OneAndThreePageJobsInEveryGraphicFormat)
{
    struct Case {
        int format;
        int pages;
        bool landscape;
        bool turn;
    } cases[] = {
        {0, 1, false, false}, {1, 1, false, true}, {2, 1, true, false},
        {0, 3, true, true},   {1, 3, false, false}, {2, 3, false, true},
    };
    for (const Case& c : cases) {
        std::vector<GreyImage> pages;
        for (int p = 0; p < c.pages; ++p)
            pages.push_back(c.landscape ? LabelPage(1218, 812, p + 3) : LabelPage(812, 1218, p + 3));
        const std::string options = std::string("--orientation ") + (c.landscape ? "landscape" : "portrait") +
                                    " --set byGraphicFormat=" + std::to_string(c.format) +
                                    " --set byAlgorizationMode=0 --set by180Rotation=" + (c.turn ? "0" : "1") +
                                    " --set dwScaleX=1000 --set dwScaleY=1000 --set nBrightness=0"
                                    " --set nContrast=0 --set byTrimTapeAfterData=0"
                                    " --set nPositionAdjustmentOffsetH=0 --set nPositionAdjustmentOffsetV=0";
        const std::string spool = PrintJob(pages, options);
        const std::string what = "format " + std::to_string(c.format) + ", " + std::to_string(c.pages) + " pages" +
                                 (c.landscape ? ", landscape" : "") + (c.turn ? ", turned" : "");
        std::vector<kwprinter::PrintRun> runs = ReadBack(spool);
        ASSERT_EQ(runs.size(), static_cast<size_t>(c.pages)) << what;
        for (int p = 0; p < c.pages; ++p) {
            EXPECT_EQ(runs[p].size, "101.6 mm, 152.4 mm") << what;
            ExpectLabel(runs[p], pages[p], c.landscape, c.turn, what + ", page " + std::to_string(p + 1));
        }
    }
}

}  // namespace
