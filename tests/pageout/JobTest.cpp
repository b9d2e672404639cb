// Whole jobs through the band collector, the deferred spooling and the
// page-out, read back by the printer stand-in and compared with labels made
// independently from the pages.

#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "JobFixture.h"
#include "LabelCheck.h"

namespace {

// Each case combines a graphic format, orientation and turn with one or three pages. The images
// are kept in pages, so run p of the read-back is checked against the very page that produced it.
TEST(Job, PagesPrintOnePageLateAndMatchTheirLabels)
{
    TestMachine machine("late");
    machine.AddBuiltInForm(u"4X6");
    struct Case {
        BYTE format;
        bool landscape;
        bool turn;
        int pages;
    } cases[] = {
        {0, false, false, 3}, {1, false, true, 1}, {2, false, false, 1},
        {1, true, false, 1},  {0, true, true, 3},  {2, false, true, 3},
    };
    for (const Case& c : cases) {
        const std::string what = "format " + std::to_string(c.format) + (c.landscape ? " landscape" : " portrait") +
                                 (c.turn ? " turned" : "") + ", " + std::to_string(c.pages) + " pages";
        InProcessJob job(machine.hPrinter, u"4X6", 0, 0);
        job.oem.byGraphicFormat = c.format;
        // The flag is the inverse of c.turn: 0 asks for the half turn, and 1 leaves the label as
        // drawn.
        job.oem.by180Rotation = c.turn ? 0 : 1;
        // DEVMODE orientation values: 1 is portrait and 2 is landscape.
        job.publicDm.dmOrientation = c.landscape ? 2 : 1;
        std::vector<GreyImage> pages;
        for (int p = 0; p < c.pages; ++p) {
            // A landscape page is drawn 1218 wide by 812 high, so the label still comes out 812
            // dots across and 1218 long; at 203 dpi those are 101.6 mm and 152.4 mm, the 4X6 size.
            pages.push_back(c.landscape ? LabelPage(1218, 812, p) : LabelPage(812, 1218, p));
            ASSERT_EQ(job.Page(pages.back(), 100), S_OK);
            // The page just completed is held; the one before it is printed.
            EXPECT_EQ(ReadBack(job.spool.bytes).size(), static_cast<size_t>(p)) << what;
        }
        job.End();
        // Once End has run, the held last page has been sent, so every page now appears as a run.
        std::vector<kwprinter::PrintRun> runs = ReadBack(job.spool.bytes);
        ASSERT_EQ(runs.size(), static_cast<size_t>(c.pages)) << what;
        for (int p = 0; p < c.pages; ++p) {
            EXPECT_EQ(runs[p].size, "101.6 mm, 152.4 mm") << what;
            EXPECT_EQ(runs[p].copies, 1);
            ExpectLabel(runs[p], pages[p], c.landscape, c.turn, what + ", page " + std::to_string(p + 1));
        }
        // Only the first page carries the setup.
        EXPECT_EQ(job.spool.bytes.rfind("SIZE ", 0), 0u) << what;
        // Counts SIZE commands that begin a later line. Starting the next search one byte past
        // each hit keeps the loop moving; any hit would mean a later page repeated the setup.
        size_t sizes = 0;
        for (size_t pos = 0; (pos = job.spool.bytes.find("\r\nSIZE ", pos)) != std::string::npos; ++pos) ++sizes;
        EXPECT_EQ(sizes, 0u) << what;
    }
}

// Three jobs run one after another on the same machine. Each must open with SIZE and GAP even
// though the previous job already sent them, and the process page counter ends each job at 2
// rather than adding up across jobs.
TEST(Job, EveryJobStartsWithTheFullSetup)
{
    TestMachine machine("counters");
    machine.AddBuiltInForm(u"4X6");
    GreyImage page = LabelPage(812, 1218, 1);
    for (int j = 0; j < 3; ++j) {
        InProcessJob job(machine.hPrinter, u"4X6", 0, 0);
        job.Page(page);
        job.Page(page);
        job.End();
        // rfind with position 0 can only match at the start, so the result is 0 exactly when the
        // spool begins with this text.
        EXPECT_EQ(job.spool.bytes.rfind("SIZE 101.6 mm, 152.4 mm\r\nGAP 3.0 mm, 0 mm\r\n", 0), 0u) << "job " << j;
        EXPECT_EQ(ReadBack(job.spool.bytes).size(), 2u);
        EXPECT_EQ(g_process.nPageCount, 2u);
    }
}

// Bands go straight to ImageProcessing. Every band holds black bits, but the bands starting at row
// 406 or later are flagged blank, so rows 0 to 405 print and the rest must come out white.
TEST(Job, BlankBandsAreWhite)
{
    TestMachine machine("blank");
    machine.AddBuiltInForm(u"4X6");
    InProcessJob job(machine.hPrinter, u"4X6", 0, 0);
    GreyImage black(812, 1218, [](LONG, LONG) { return BYTE(0); });
    // Setting bNewPage before the first band makes these bands the start of a page.
    job.pPdev->bNewPage = TRUE;
    // Six bands of 203 rows, starting at 0, 203, 406, 609, 812 and 1015, cover the 1218 rows of a
    // 4X6 page.
    for (LONG y = 0; y < 1218; y += 203) {
        BITMAPINFOHEADER bih{};
        bih.biSize = sizeof bih;
        bih.biWidth = 812;
        bih.biHeight = 203;
        bih.biBitCount = 8;
        bih.biPlanes = 1;
        bih.biSizeImage = 812 * 203;
        IPPARAMS ip{};
        ip.bBlankBand = y >= 406;  // the bits of blank bands are not looked at
        PBYTE result = nullptr;
        ASSERT_EQ(job.pPlugin->ImageProcessing(&job.spool.dev, black.bits.data(), &bih, nullptr, 3, &ip, &result),
                  S_OK);
        EXPECT_NE(result, nullptr);
    }
    job.End();
    auto runs = ReadBack(job.spool.bytes);
    ASSERT_EQ(runs.size(), 1u);
    // Row 405 is the last row of the second band, which is not blank; row 406 opens the first
    // blank band.
    EXPECT_TRUE(PrintedDot(runs[0], 5, 405));
    EXPECT_FALSE(PrintedDot(runs[0], 5, 406));
    EXPECT_FALSE(PrintedDot(runs[0], 811, 1217));
}

// The two media differ by one unit of width, and only the narrower one prints.
TEST(Job, WidthCheckRefusesMediaTooWideForTheModel)
{
    TestMachine machine("width");
    machine.AddMedium(u"W1041", 0, 1041, 500);
    machine.AddMedium(u"W1042", 0, 1042, 500);
    for (const WCHAR* form : {u"W1041", u"W1042"}) {
        InProcessJob job(machine.hPrinter, form, 0, 0);
        job.oem.fPrintWidth = 108.0f;  // no side-margin rule here
        GreyImage page(845, 400, [](LONG x, LONG) { return BYTE(x < 400 ? 0 : 255); });
        job.Page(page);
        job.End();
        // form[4] is the last digit of the form name: '1' for W1041 and '2' for W1042.
        const bool fits = form[4] == u'1';
        EXPECT_EQ(ReadBack(job.spool.bytes).size(), fits ? 1u : 0u);
    }
}

// Labels beyond the model's limits (HK-80: 3000 mm long, 120 mm wide) are
// refused with the message, before any image of them is made: a medium
// too long by more than 0.1 mm, or scale factors that make the image larger
// than any label of the model at the largest scale the settings offer.
TEST(Job, LabelsBeyondTheModelsLimitsAreRefusedWithTheMessage)
{
    // Lengths are in tenths of a millimetre: 30000 is exactly the 3000 mm limit and prints, while
    // 30002 is 0.2 mm over and is refused. Scale 1000 is the unscaled size, so 2000 doubles each
    // side.
    TestMachine machine("limits");
    DriverResources resources(KW_RESOURCE_LIBRARY);
    struct Case {
        const char* what;
        DWORD length;  // tenths of a millimetre
        DWORD scaleX, scaleY;
        bool printed;
    } cases[] = {
        {"the longest medium", 30000, 1000, 1000, true},
        {"0.2 mm longer", 30002, 1000, 1000, false},
        {"a kilometre", 10000000, 1000, 1000, false},
        {"twice as wide and long", 1000, 2000, 2000, true},
        {"a hundred times as wide", 1000, 100000, 1000, false},
        {"a thousand times as long", 1000, 1000, 1000000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WCHAR form[32];
        // Each case adds its own medium, named after its length, for example L30000.
        swprintf_s(form, 32, u"L%u", c.length);
        machine.AddMedium(form, 2, 200, c.length);
        // The message list and the page counter are cleared for each case, so the counts below
        // reflect only this job.
        PlatTest_ClearConsoleMessages();
        g_process.nPageCount = 0;
        InProcessJob job(machine.hPrinter, form, 0, 0);
        job.oem.dwScaleX = c.scaleX;
        job.oem.dwScaleY = c.scaleY;
        // A page shorter than its form ends with a band that adds no rows.
        job.Page(GreyImage(160, 400, [](LONG x, LONG) { return BYTE(x < 80 ? 0 : 255); }));
        job.EmptyBand(160);
        job.End();
        EXPECT_EQ(ReadBack(job.spool.bytes).size(), c.printed ? 1u : 0u);
        // A refused job leaves exactly one console message and a printed one leaves none.
        ASSERT_EQ(PlatTest_ConsoleMessageCount(), c.printed ? 0 : 1);
        if (!c.printed) {
            WCHAR text[300];
            ASSERT_TRUE(PlatTest_GetConsoleMessage(0, nullptr, 0, text, 300));
            EXPECT_EQ(std::u16string(text), u"Select a media size supported by your printer.");
        }
    }
}

// Files of the temporary folder of this process.
std::string TempFolder(TestMachine& m)
{
    // The machine's temp path is turned into a host path so that the test can inspect the files
    // the job leaves there.
    WCHAR temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    return m.HostPath(temp);
}

bool Exists(const std::string& path)
{
    // True for any path stat can reach, whether a file or a folder.
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// After one page the held page's settings sit in devName.tmp. Cutting that file to 6699 bytes
// makes it shorter than the size ParsePageSettings accepts, so End finds nothing it can print and
// the spool stays empty.
TEST(Job, HeldPageWithAShortSettingsFileIsNotPrinted)
{
    TestMachine machine("short");
    machine.AddBuiltInForm(u"4X6");
    InProcessJob job(machine.hPrinter, u"4X6", 0, 0);
    job.Page(LabelPage(812, 1218, 0));
    const std::string settings = TempFolder(machine) + "/devName.tmp";
    ASSERT_TRUE(Exists(settings));
    ASSERT_EQ(truncate(settings.c_str(), 6699), 0);
    job.End();
    EXPECT_TRUE(job.spool.bytes.empty());
}

TEST(Job, FilesThisProcessDidNotMakeAreIgnoredAndKept)
{
    TestMachine machine("foreign");
    machine.AddBuiltInForm(u"4X6");

    // A page file of someone else, and a settings file naming it, left in
    // the temporary folder before the job.
    const std::string temp = TempFolder(machine);
    (void)std::system(("mkdir -p '" + temp + "'").c_str());
    // A file the job did not write, which must survive the job unchanged.
    const std::string victim = temp + "/driver_other.tmp";
    { std::ofstream(victim) << "not a page"; }
    // A well-formed settings file that names the foreign file as its last page image is placed
    // where the job keeps its own.
    OEMDEV other{};
    SetText(other.szDriverName, kTestDriver);
    WCHAR winVictim[MAX_PATH];
    ASSERT_TRUE(PlatTest_FromHostPath(victim.c_str(), winVictim, MAX_PATH));
    SetText(other.szImageLastPagePath, winVictim);
    DEVMODEW pub{};
    std::vector<BYTE> file(PAGE_SETTINGS_FILE_SIZE);
    BuildPageSettings(&other, &pub, file.data());
    { std::ofstream(temp + "/devName.tmp", std::ios::binary).write(reinterpret_cast<char*>(file.data()), file.size()); }

    InProcessJob job(machine.hPrinter, u"4X6", 0, 0);
    // The job's own settings point at the same foreign file.
    SetText(job.oem.szImageLastPagePath, winVictim);  // an outside path in the job's settings
    job.Page(LabelPage(812, 1218, 2));
    // After the first page nothing is sent: the job's page is held, and the foreign settings file
    // does not count as a held page.
    EXPECT_TRUE(job.spool.bytes.empty()) << "the foreign settings file printed nothing";
    job.End();
    EXPECT_EQ(ReadBack(job.spool.bytes).size(), 1u);
    EXPECT_TRUE(Exists(victim));
    std::ifstream in(victim);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "not a page");
    // The page files of the job are gone.
    EXPECT_FALSE(Exists(temp + "/devName.tmp"));
}

// Returns every name that ls prints for the folder, one per line with the newline removed. A
// missing folder gives an empty list, because the error goes to /dev/null and no line is read.
std::vector<std::string> PrnFiles(const std::string& dir)
{
    std::vector<std::string> names;
    std::string cmd = "ls '" + dir + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    char line[1024];
    while (p && fgets(line, sizeof line, p)) {
        std::string s(line);
        if (!s.empty() && s.back() == '\n') s.pop_back();
        names.push_back(s);
    }
    if (p) pclose(p);
    return names;
}

std::string ReadFile(const std::string& path)
{
    // Reads the whole file as bytes; a missing file gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(Job, RecordingCopiesTheSpoolToTheRecordFile)
{
    TestMachine machine("record");
    machine.AddBuiltInForm(u"4X6");
    CreateDirectoryW(u"C:\\logs", nullptr);
    const std::string logs = machine.HostPath(u"C:\\logs");
    SYSTEMTIME st{};
    st.wYear = 2024;
    st.wMonth = 6;
    st.wDay = 30;
    st.wHour = 23;
    st.wMinute = 59;
    st.wSecond = 58;
    // The local time is fixed, so the timestamp in the record file names is known in advance.
    PlatTest_SetLocalTime(&st);

    auto runJob = [&](const WCHAR* doc, BYTE overwrite, int pages) {
        machine.StartDocument(doc);
        InProcessJob job(machine.hPrinter, u"4X6", 0, 0);
        job.oem.byRecordPrinterCode = 1;
        job.oem.byOverwriteFilesWithSameName = overwrite;
        SetText(job.oem.szLogDirectory, u"C:\\logs");
        for (int p = 0; p < pages; ++p) job.Page(LabelPage(812, 1218, p));
        job.End();
        EndDocPrinter(machine.hPrinter);
        return job.spool.bytes;
    };

    // The characters '/', ':' and '?' in the document name become '_'. Both jobs run within the
    // same fixed second, so the second record gets the suffix _1 instead of replacing the first.
    const std::string first = runJob(u"a/b:c?.txt", 0, 2);
    const std::string second = runJob(u"a/b:c?.txt", 0, 1);
    EXPECT_EQ(ReadFile(logs + "/a_b_c_.txt_20240630235958.prn"), first);
    EXPECT_EQ(ReadFile(logs + "/a_b_c_.txt_20240630235958_1.prn"), second);
    for (const std::string& name : PrnFiles(logs))
        EXPECT_EQ(name.find(".temp"), std::string::npos) << name << ": the log is deleted";

    // Overwrite: one file named after the document, replaced by the next job.
    runJob(u"same", 1, 1);
    const std::string last = runJob(u"same", 1, 2);
    EXPECT_EQ(ReadFile(logs + "/same.prn"), last);

    // A long document name is cut to 130 characters.
    std::u16string longDoc(200, u'x');
    runJob(longDoc.c_str(), 1, 1);
    EXPECT_TRUE(Exists(logs + "/" + std::string(130, 'x') + ".prn"));
    // Four files remain: the two timestamped records, the single same.prn, and the 130-character
    // one.
    EXPECT_EQ(PrnFiles(logs).size(), 4u);
    // A null time hands the clock back to the platform.
    PlatTest_SetLocalTime(nullptr);
}

// Jobs printing at the same time to one printer, page for page in step,
// each record their own code: every record file is one job's spool.
TEST(Job, ConcurrentJobsRecordEachToItsOwnFile)
{
    TestMachine machine("concurrent");
    machine.AddBuiltInForm(u"4X6");
    CreateDirectoryW(u"C:\\logs", nullptr);
    const std::string logs = machine.HostPath(u"C:\\logs");
    const int kJobs = 4, kPages = 3;
    // The barrier lives in an anonymous shared mapping and is marked process-shared, so all the
    // forked children wait on the same object. Its count of kJobs releases them only when all four
    // have arrived.
    auto* step = static_cast<pthread_barrier_t*>(
        mmap(nullptr, sizeof(pthread_barrier_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(step, MAP_FAILED);
    pthread_barrierattr_t attr;
    pthread_barrierattr_init(&attr);
    pthread_barrierattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_barrier_init(step, &attr, kJobs);

    std::vector<pid_t> children;
    for (int j = 0; j < kJobs; ++j) {
        pid_t pid = fork();
        if (pid == 0) {
            PlatTest_SetMachineFolder(machine.dir.c_str());
            const std::u16string doc = u"job" + std::u16string(1, static_cast<WCHAR>(u'0' + j));
            machine.StartDocument(doc.c_str());
            std::string spool;
            {
                InProcessJob job(machine.hPrinter, u"4X6", 0, 0);
                job.oem.byRecordPrinterCode = 1;
                SetText(job.oem.szLogDirectory, u"C:\\logs");
                for (int p = 0; p < kPages; ++p) {
                    // Every child starts page p only once all the children are ready to, so the
                    // jobs' pages interleave.
                    pthread_barrier_wait(step);
                    job.Page(LabelPage(812, 1218, j * kPages + p));
                }
                // One more wait makes the four End calls, which send the held last pages, also
                // overlap.
                pthread_barrier_wait(step);
                job.End();
                spool = job.spool.bytes;
            }
            EndDocPrinter(machine.hPrinter);
            // The child's memory is lost when it exits, so its spool goes to a file for the parent
            // to compare.
            std::ofstream(machine.dir + "/spool" + std::to_string(j), std::ios::binary) << spool;
            // _exit ends the child without running atexit handlers or the test framework's
            // shutdown in the copied process.
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    munmap(step, sizeof(pthread_barrier_t));

    // Comparing multisets ignores which record belongs to which job. Equality means every record
    // equals one whole spool, with the same counts, so no record mixes two jobs.
    std::multiset<std::string> spools, records;
    for (int j = 0; j < kJobs; ++j) {
        spools.insert(ReadFile(machine.dir + "/spool" + std::to_string(j)));
        EXPECT_EQ(ReadBack(ReadFile(machine.dir + "/spool" + std::to_string(j))).size(), size_t(kPages));
    }
    for (const std::string& name : PrnFiles(logs)) {
        EXPECT_EQ(name.find(".temp"), std::string::npos) << name << ": every log is deleted";
        records.insert(ReadFile(logs + "/" + name));
    }
    EXPECT_TRUE(records == spools) << records.size() << " record files, none mixing jobs";
}

// A one-page job with printer-code recording into the folder; its spool.
std::string RecordOnePage(TestMachine& machine, const WCHAR* pszFolder)
{
    machine.StartDocument(u"doc");
    InProcessJob job(machine.hPrinter, u"4X6", 0, 0);
    job.oem.byRecordPrinterCode = 1;
    SetText(job.oem.szLogDirectory, pszFolder);
    job.Page(LabelPage(812, 1218, 0));
    job.End();
    EndDocPrinter(machine.hPrinter);
    return job.spool.bytes;
}

// The log of a job killed on the way is nobody's to copy or delete: the next
// job of the printer that records in the folder removes it. The log of a job
// that still prints stays, and so do other printers' logs and other files.
TEST(Job, LogsOfKilledJobsAreSweptByTheNextRecordingJob)
{
    TestMachine machine("killed-logs");
    machine.AddBuiltInForm(u"4X6");
    CreateDirectoryW(u"C:\\logs", nullptr);
    const std::string logs = machine.HostPath(u"C:\\logs");
    // The child exits at once and is reaped, so its pid names a process that has ended.
    const pid_t dead = fork();
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);
    // getppid() is the parent of the test process, which is still running while the job runs.
    const std::string d = std::to_string(dead), live = std::to_string(getppid());
    const struct {
        std::string name;
        // Only names that fit the printer name, a pid, a number and the .temp ending, with a dead
        // pid, are swept. The live pid, another printer name, an extra .prn ending and an x before
        // the pid all keep their file.
        bool swept;
    } files[] = {
        {"Label Printer_" + d + "_0.temp", true},
        {"Label Printer_" + d + "_7.temp", true},
        {"Label Printer_" + live + "_0.temp", false},
        {"Other Printer_" + d + "_0.temp", false},
        {"Label Printer_" + d + "_0.temp.prn", false},
        {"Label Printer_x" + d + "_0.temp", false},
    };
    for (const auto& f : files) std::ofstream(logs + "/" + f.name) << "x";

    RecordOnePage(machine, u"C:\\logs");
    for (const auto& f : files) EXPECT_EQ(Exists(logs + "/" + f.name), !f.swept) << f.name;
}

// Printing is unaffected when the log folder is missing, and the job does not create that folder.
TEST(Job, RecordingIntoAMissingFolderWritesNothing)
{
    TestMachine machine("nolog");
    machine.AddBuiltInForm(u"4X6");
    EXPECT_EQ(ReadBack(RecordOnePage(machine, u"C:\\missing\\logs")).size(), 1u);
    EXPECT_FALSE(Exists(machine.HostPath(u"C:\\missing")));
}

}  // namespace
