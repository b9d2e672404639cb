// Jobs of one and of three pages through the print-job runner, as a user
// runs them: the machine tool installs the driver and a printer, the runner
// prints the pages, and the printer stand-in reads the spool file back.

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "LabelCheck.h"
#include "ScratchFolder.h"
#include "TestPrinters.h"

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

// A binary 8-bit PGM (comment lines in the header allowed); empty on failure.
struct Pgm {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    int At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Pgm ReadPgm(const std::string& path)
{
    const std::string data = ReadAll(path);
    Pgm pgm;
    size_t pos = 0;
    int fields[3] = {};
    if (data.compare(0, 2, "P5") != 0) return pgm;
    pos = 2;
    for (int& field : fields) {
        while (pos < data.size() && (std::isspace(static_cast<unsigned char>(data[pos])) || data[pos] == '#')) {
            if (data[pos] == '#') pos = data.find('\n', pos);
            if (pos == std::string::npos) return pgm;
            ++pos;
        }
        field = std::atoi(data.c_str() + pos);
        while (pos < data.size() && std::isdigit(static_cast<unsigned char>(data[pos]))) ++pos;
    }
    ++pos;
    if (fields[2] != 255 || data.size() - pos != static_cast<size_t>(fields[0]) * fields[1]) return pgm;
    pgm.width = fields[0];
    pgm.height = fields[1];
    pgm.pixels.assign(data.begin() + static_cast<long>(pos), data.end());
    return pgm;
}

class RunnerJob : public testing::Test {
protected:
    std::string dir;
    ScratchFolder scratch;
    const std::string printer = "Label Printer";
    const std::string driver = Narrow(kHK94);

    void SetUp() override
    {
        dir = testing::TempDir() + "kw-pageout-runner-" + std::to_string(getpid());
        ASSERT_TRUE(scratch.Make(dir));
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
        GetBuiltInMediaDefaults(kHK94, u"4X6", &rec);
        AddOrSetSpoolerForm(hPrinter, u"4X6", &rec);
        ClosePrinter(hPrinter);
    }
    void TearDown() override { scratch.Remove(); }

    // Prints the pages with the given settings and returns the spool bytes.
    std::string PrintJob(const std::vector<GreyImage>& pages, const std::string& options)
    {
        // The model, its resolution and limits are the printer's whatever
        // the block says; the settings that matter are given explicitly, so
        // the job does not depend on the defaults of the settings block.
        std::string cmd = Quote(KW_RUNJOB) + " --printer " + Quote(printer) + " --form 4X6 --out " +
                          Quote(dir + "/job.prn") + " --set byUseCurrentPrinter=1 --set dwCutInterval=1 " + options;
        for (size_t i = 0; i < pages.size(); ++i) {
            const std::string path = dir + "/page" + std::to_string(i + 1) + ".pgm";
            WritePgm(path, pages[i]);
            cmd += " " + Quote(path);
        }
        const int rc = std::system((cmd + " >'" + dir + "/runjob.txt' 2>&1").c_str());
        runjobOutput = ReadAll(dir + "/runjob.txt");
        EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, 0) << cmd << "\n" << runjobOutput;
        return ReadAll(dir + "/job.prn");
    }
    std::string runjobOutput;  // what the runner said about the last job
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

TEST_F(RunnerJob, SampleLabelIsDrawnAsItLeavesThePrinter)
{
    // The demo's sample label through the runner and the printer stand-in.
    // The driver turns every page by 180 degrees unless told not to, and the
    // printer lays the graphic down turned by 180 degrees under DIRECTION 0:
    // with the default settings the picture shows the label upright, with
    // the turn switched off upside down, and with mirror printing mirrored.
    // The picture holds the whole graphic, rows of 832 dots for the 812-dot
    // label, so a turned graphic has its 20 padding columns on the left.
    const Pgm page = ReadPgm(KW_SAMPLE_LABEL);
    ASSERT_EQ(page.width, 812);
    ASSERT_EQ(page.height, 1218);
    enum Expect { Upright, UpsideDown, Mirrored };
    struct Case {
        const char* name;
        const char* options;
        Expect expect;
        int padLeft;
    } cases[] = {
        {"default settings", "", Upright, 20},
        {"turn switched off", " --set by180Rotation=1", UpsideDown, 20},
        {"mirror printing", " --set byMirrorImage=1", Mirrored, 0},
    };
    const std::string spoolFile = dir + "/sample.prn";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir + "/" + std::to_string(c.expect);
        ASSERT_EQ(RunCommand(Quote(KW_RUNJOB) + " --printer " + Quote(printer) + " --form 4X6 --out " +
                             Quote(spoolFile) + c.options + " " + Quote(KW_SAMPLE_LABEL)),
                  0);
        ASSERT_EQ(RunCommand(Quote(KW_PRINTER) + " --pgm --outdir " + Quote(out) + " " + Quote(spoolFile)), 0);
        const Pgm picture = ReadPgm(out + "/label-0001.pgm");
        ASSERT_EQ(picture.width, 832);
        ASSERT_EQ(picture.height, 1218);
        // Black and white pixels of the page come out exactly; grey ones are
        // halftoned and not compared.
        long mismatches = 0, compared = 0;
        for (int y = 0; y < page.height; ++y)
            for (int x = 0; x < page.width; ++x) {
                const int level = page.At(x, y);
                if (level != 0 && level != 255) continue;
                int px = x, py = y;
                if (c.expect == UpsideDown) {
                    px = page.width - 1 - x;
                    py = page.height - 1 - y;
                } else if (c.expect == Mirrored) {
                    px = page.width - 1 - x;
                }
                ++compared;
                if (picture.At(px + c.padLeft, py) != level) ++mismatches;
            }
        EXPECT_GT(compared, 800000);
        EXPECT_EQ(mismatches, 0);

        // In byte order the picture is the graphic as the driver sent it.
        ASSERT_EQ(RunCommand(Quote(KW_PRINTER) + " --pgm --byte-order --outdir " + Quote(out) + " " +
                             Quote(spoolFile)),
                  0);
        const Pgm bytes = ReadPgm(out + "/label-0001.pgm");
        const std::vector<kwprinter::PrintRun> runs = ReadBack(ReadAll(spoolFile));
        ASSERT_EQ(runs.size(), 1u);
        ASSERT_EQ(bytes.width, static_cast<int>(runs[0].stride * 8));
        ASSERT_EQ(bytes.height, static_cast<int>(runs[0].rows));
        mismatches = 0;
        for (int y = 0; y < bytes.height; ++y)
            for (int x = 0; x < bytes.width; ++x)
                if ((bytes.At(x, y) == 0) != PrintedDot(runs[0], x, y)) ++mismatches;
        EXPECT_EQ(mismatches, 0);
    }
}

TEST_F(RunnerJob, ADocumentsSettingsBlockPrintsWithThePrintersOwnModel)
{
    // A document saved for another printer carries that printer's driver
    // name, resolution and limits in its settings block, and both plug-ins
    // merge it. On this 203 dpi printer the job still prints the 812 x 1218
    // dots of the 4X6 form, byte for byte as with the printer's own block
    // (a 600 dpi model's name made it 2400 x 3600 dots).
    const std::vector<GreyImage> pages = {LabelPage(812, 1218, 3)};
    const std::string own = PrintJob(pages, "");
    const std::vector<kwprinter::PrintRun> runs = ReadBack(own);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].size, "101.6 mm, 152.4 mm");
    EXPECT_EQ(runs[0].rows, 1218u);
    EXPECT_EQ(runs[0].stride, 104u);
    const char* blocks[] = {
        "--set 'szDriverName=Quenwick HK-86 (600 dpi)'",
        "--set szDriverName=Nobody --set dwDpi=600",
        ("--set nModelIndex=6 --set dwDpi=600 --set fPrintWidth=1e30 --set fMaxWidth=1e30 --set fMaxLength=1e30"
         " --set Media.fMediaWidth=1e20"),
    };
    for (const char* block : blocks) {
        const std::string spool = PrintJob(pages, block);
        EXPECT_EQ(spool.size(), own.size()) << block;
        EXPECT_TRUE(spool == own) << block;
    }
}

TEST_F(RunnerJob, PagesAreHandedOverAtThePrintableAreaOfTheForm)
{
    // The 4X6 form at 203 dpi is 812 x 1218 dots. A smaller page is padded
    // with white at the bottom and right; a page of twice the size is shrunk
    // to half, each dot the mean of four; with --clip its top left is kept.
    const GreyImage small = LabelPage(600, 1000, 1);
    const GreyImage big = LabelPage(1624, 2436, 2);
    const GreyImage padded(812, 1218, [&](LONG x, LONG y) {
        return x < small.width && y < small.height ? small.At(x, y) : BYTE(255);
    });
    const GreyImage halved(812, 1218, [&](LONG x, LONG y) {
        const int sum = big.At(2 * x, 2 * y) + big.At(2 * x + 1, 2 * y) + big.At(2 * x, 2 * y + 1) +
                        big.At(2 * x + 1, 2 * y + 1);
        return BYTE((sum + 2) / 4);
    });
    const GreyImage clipped(812, 1218, [&](LONG x, LONG y) { return big.At(x, y); });
    struct Case {
        const char* name;
        const GreyImage* page;
        const char* option;
        const GreyImage* expected;
        const char* says;
    } cases[] = {
        {"smaller page", &small, "", &padded, "page 1: 600 x 1000 dots padded with white to the printable area"},
        {"larger page", &big, "", &halved, "page 1: 1624 x 2436 dots shrunk (--clip cuts it instead) to fit"},
        {"larger page, clipped", &big, " --clip", &clipped, "page 1: 1624 x 2436 dots clipped to the printable"},
    };
    for (const Case& c : cases) {
        const std::string spool = PrintJob({*c.page}, std::string("--set byGraphicFormat=1 --set byAlgorizationMode=0"
                                                                  " --set by180Rotation=1 --set dwScaleX=1000"
                                                                  " --set dwScaleY=1000 --set nBrightness=0"
                                                                  " --set nContrast=0 --set byTrimTapeAfterData=0") +
                                                          c.option);
        EXPECT_NE(runjobOutput.find(c.says), std::string::npos) << c.name << "\n" << runjobOutput;
        EXPECT_NE(runjobOutput.find("the printable area of 812 x 1218 dots"), std::string::npos) << runjobOutput;
        const std::vector<kwprinter::PrintRun> runs = ReadBack(spool);
        ASSERT_EQ(runs.size(), 1u) << c.name;
        ExpectLabel(runs[0], *c.expected, false, false, c.name);
    }
}

// A job queued behind a job that hangs while it prints waits for its turn
// only as long as the platform waits for a hung lock holder, then fails
// with the reason; once the printer is free, jobs print again.
TEST_F(RunnerJob, AJobBehindAHungJobFailsAfterTheWaitLimit)
{
    HANDLE hPrinter = nullptr;
    ASSERT_TRUE(OpenPrinterW(u"Label Printer", &hPrinter, nullptr));
    DOC_INFO_1W doc = {};
    doc.pDocName = const_cast<LPWSTR>(u"hung");
    ASSERT_NE(StartDocPrinterW(hPrinter, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);

    const std::string page = dir + "/page1.pgm";
    WritePgm(page, LabelPage(812, 1218, 3));
    const std::string cmd = "KW_TEST_LOCK_WAIT_MS=500 " + Quote(KW_RUNJOB) + " --printer " + Quote(printer) +
                            " --form 4X6 --out " + Quote(dir + "/job.prn") + " " + Quote(page);
    const auto start = std::chrono::steady_clock::now();
    const int rc = std::system((cmd + " >'" + dir + "/runjob.txt' 2>&1").c_str());
    const auto waited = std::chrono::steady_clock::now() - start;
    const std::string said = ReadAll(dir + "/runjob.txt");
    EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, 1) << said;
    EXPECT_NE(said.find("an earlier job has been printing on \"Label Printer\" for more than 0.5 seconds, so this "
                        "job fails"),
              std::string::npos)
        << said;
    EXPECT_LT(waited, std::chrono::seconds(10));

    EndDocPrinter(hPrinter);
    ClosePrinter(hPrinter);
    EXPECT_FALSE(PrintJob({LabelPage(812, 1218, 3)}, "").empty());
}

}  // namespace
