// The built plug-in as the host meets it: loaded by name from the machine's
// printer-driver folder, and a whole job through the runner.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <sys/wait.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PluginMachine.h"
#include "MediaStore.h"
#include "SpoolerForms.h"
#include "OemDev.h"
#include "TestPrinters.h"

#include <printoem.h>

namespace {

// Turns a procedure address into a typed function pointer by going through the generic type
// void(*)(). Each step is then a cast between function pointer types, so a FARPROC from
// GetProcAddress can become one of the signatures below.
template <typename To, typename From>
To CastFunction(From pfn)
{
    return reinterpret_cast<To>(reinterpret_cast<void (*)()>(pfn));
}

// Signatures of the two COM exports looked up by name below. A mismatch here would call the
// exports with the wrong arguments.
typedef HRESULT (*PFN_DllGetClassObject)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT (*PFN_DllCanUnloadNow)();

// Installs two driver files and loads the library by its .dll path in DriverFolder(). It then
// walks the exports: class lookup, factory, one object, and whether DllCanUnloadNow blocks
// unloading while that object lives and allows it after.
TEST(LoadPlugin, FromTheDriverFolderThroughItsExports)
{
    // The machine object is scoped to the test, so the driver folder and printers it sets up last
    // only until the test ends.
    PluginMachine machine;
    PluginMachine::InstallDriverFile("KWMD37Av6.so");
    // KWMD37Ar.so is installed next to the plug-in here; LoadsWithoutTheResourceLibrary shows the
    // v3 plug-in loading with only its own file.
    PluginMachine::InstallDriverFile("KWMD37Ar.so");
    std::u16string path = PluginMachine::DriverFolder() + u"\\KWMD37Av6.dll";

    HMODULE hPlugin = LoadLibraryW(path.c_str());
    ASSERT_NE(hPlugin, nullptr);
    auto pfnGetClassObject = CastFunction<PFN_DllGetClassObject>(GetProcAddress(hPlugin, "DllGetClassObject"));
    auto pfnCanUnloadNow = CastFunction<PFN_DllCanUnloadNow>(GetProcAddress(hPlugin, "DllCanUnloadNow"));
    ASSERT_NE(pfnGetClassObject, nullptr);
    ASSERT_NE(pfnCanUnloadNow, nullptr);
    // DllMain must be found by name, while ResourceStringTable must not be exported from this
    // library.
    EXPECT_NE(GetProcAddress(hPlugin, "DllMain"), nullptr);
    EXPECT_EQ(GetProcAddress(hPlugin, "ResourceStringTable"), nullptr);

    // pv starts as the non-null value 1, so the next check proves that a refused lookup writes
    // nullptr into the out pointer rather than leaving it untouched.
    void* pv = reinterpret_cast<void*>(1);
    // Only CLSID_OEMRENDER is served; asking for the UI class must fail with
    // CLASS_E_CLASSNOTAVAILABLE.
    EXPECT_EQ(pfnGetClassObject(CLSID_OEMUI, IID_IClassFactory, &pv), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(pv, nullptr);

    IClassFactory* pFactory = nullptr;
    ASSERT_EQ(pfnGetClassObject(CLSID_OEMRENDER, IID_IClassFactory, reinterpret_cast<void**>(&pFactory)), S_OK);
    IPrintOemUni2* pOem = nullptr;
    ASSERT_EQ(pFactory->CreateInstance(nullptr, IID_IPrintOemUni2, reinterpret_cast<void**>(&pOem)), S_OK);
    // The factory is released before DllCanUnloadNow is checked, so the S_FALSE below comes from
    // the live object alone.
    pFactory->Release();
    EXPECT_EQ(pfnCanUnloadNow(), S_FALSE);

    DWORD dwSignature = 0, cbNeeded = 0;
    // Asks for the signature into a buffer of exactly one DWORD, which is the size GetInfo
    // requires for this mode.
    EXPECT_EQ(pOem->GetInfo(OEMGI_GETSIGNATURE, &dwSignature, sizeof(dwSignature), &cbNeeded), S_OK);
    EXPECT_EQ(dwSignature, OEMDEV_SIGNATURE);
    OEMDMPARAM param = {};
    // OEMDM_SIZE reports the settings block size, the same 7196 bytes the PluginDevMode tests find
    // in dwSize.
    EXPECT_EQ(pOem->DevMode(OEMDM_SIZE, &param), S_OK);
    EXPECT_EQ(param.cbBufSize, 7196u);

    // Releasing the last object drops the count to zero, so DllCanUnloadNow turns to S_OK. Only
    // then is FreeLibrary called.
    pOem->Release();
    EXPECT_EQ(pfnCanUnloadNow(), S_OK);
    EXPECT_TRUE(FreeLibrary(hPlugin));
}

// The v3 plug-in is installed on its own, with no second file. It must still load and export
// DllGetClassObject.
TEST(LoadPlugin, LoadsWithoutTheResourceLibrary)
{
    PluginMachine machine;
    PluginMachine::InstallDriverFile("KWMD37Av3.so");
    std::u16string path = PluginMachine::DriverFolder() + u"\\KWMD37Av3.dll";
    HMODULE hPlugin = LoadLibraryW(path.c_str());
    ASSERT_NE(hPlugin, nullptr);
    EXPECT_NE(GetProcAddress(hPlugin, "DllGetClassObject"), nullptr);
    EXPECT_TRUE(FreeLibrary(hPlugin));
}

// The machine tool and the runner, run as programs in a machine of the test.
class RunnerJob : public ::testing::Test {
protected:
    // Builds one shell line that sets KW_MACHINE to this test's machine folder and runs the
    // command, sending stdout and stderr to out.txt in that folder. Each call overwrites the file.
    // The folder is wrapped in single quotes, so it must not contain one. The result is the
    // program's exit code, or -1 when it did not exit normally, for example when killed by a
    // signal.
    int Run(const std::string& command)
    {
        std::string line = "KW_MACHINE='" + m_machine.Folder() + "' " + command + " >'" + m_machine.Folder() +
                           "/out.txt' 2>&1";
        int status = std::system(line.c_str());
        // std::system returns a wait status here; WIFEXITED and WEXITSTATUS pull the exit code out
        // of it.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Reads back the whole out.txt of the most recent Run. Because every Run overwrites the file,
    // call this before the next Run.
    std::string Output()
    {
        std::ifstream in(m_machine.Folder() + "/out.txt");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Writes a binary greyscale PGM page with one byte per pixel, row by row, and returns its
    // path. The pattern is an 8x8-dot checkerboard: pixel (0,0) gives 0/8+0/8 = 0, which is even,
    // so it is 255 (white); pixel (9,0) gives 1, which is odd, so it is 0 (black).
    std::string WritePage(const char* pszName, int width, int height)
    {
        std::string path = m_machine.Folder() + "/" + pszName;
        std::ofstream out(path, std::ios::binary);
        out << "P5\n# page\n" << width << " " << height << "\n255\n";
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) out.put(static_cast<char>((x / 8 + y / 8) % 2 ? 0 : 255));
        return path;
    }

    // Stores a medium's values for "Desk Printer" as the store holds them,
    // past every check of the editor.
    static void StoreMedium(const WCHAR* pszName, const std::array<DWORD, MEDIA_VALUE_COUNT>& values)
    {
        // Both key paths are built under ASSERT. A failure there returns from this helper only,
        // not from the calling test, so the test goes on with the medium not stored.
        WCHAR szForms[MAX_PATH] = {}, szMedium[MAX_PATH] = {};
        ASSERT_TRUE(BuildFormsKeyPath(u"Desk Printer", szForms));
        ASSERT_TRUE(BuildMediaKeyPath(szForms, pszName, szMedium));
        HKEY hKey = nullptr;
        // Creates the medium's key if it does not exist, with full access, under
        // HKEY_LOCAL_MACHINE.
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, szMedium, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
                  ERROR_SUCCESS);
        // Writes each value as a 4-byte REG_DWORD under MediaValueNames[i], so the array passed in
        // must follow that name order.
        for (int i = 0; i < MEDIA_VALUE_COUNT; ++i)
            RegSetValueExW(hKey, MediaValueNames[i], 0, REG_DWORD, reinterpret_cast<const BYTE*>(&values[i]), 4);
        RegCloseKey(hKey);
    }

    // A fresh machine for each test. Its Folder() holds out.txt, the pages and the spool files.
    PluginMachine m_machine;
    // KW_BIN_DIR is a build-time definition naming the folder where kw-machine and kw-runjob are
    // found.
    const std::string m_bin = KW_BIN_DIR;
};

// Sets up a machine and a kHK94 printer, then prints two 200x150 pages on form 2X4 with two copies
// and private settings. It checks the runner's summary and padding lines, and that the spool file
// holds data.
TEST_F(RunnerJob, RunsAJobToItsEnd)
{
    ASSERT_EQ(Run(m_bin + "/kw-machine init"), 0) << Output();
    ASSERT_EQ(Run(m_bin + "/kw-machine add-printer 'Desk Printer' " + ShellArg(kHK94)), 0) << Output();
    std::string page1 = WritePage("page1.pgm", 200, 150);
    std::string page2 = WritePage("page2.pgm", 200, 150);
    std::string spool = m_machine.Folder() + "/job.prn";
    // The C++ literal C:\\\\logs reaches the shell as C:\\logs, unquoted. The shell turns that
    // into C:\logs, so kw-runjob receives szLogDirectory=C:\logs.
    ASSERT_EQ(Run(m_bin + "/kw-runjob --printer 'Desk Printer' --doc 'Shipping labels' --form 2X4 --out '" + spool +
                  "' --band-rows 32 --copies 2 --set byDarkness=9 --set szLogDirectory=C:\\\\logs '" + page1 +
                  "' '" + page2 + "'"),
              0)
        << Output();
    // The summary counts the two page files given, not the copies.
    EXPECT_NE(Output().find("\"Shipping labels\" on \"Desk Printer\": 2 page(s)"), std::string::npos) << Output();
    // The host renders the printable area of the form: 2X4 at 203 dpi.
    EXPECT_NE(Output().find("page 2: 200 x 150 dots padded with white to the printable area of 406 x 812 dots"),
              std::string::npos)
        << Output();
    // Opening with ios::ate places the read position at the end, so tellg() is the file size; more
    // than 0 means something was spooled.
    EXPECT_GT(std::ifstream(spool, std::ios::ate | std::ios::binary).tellg(), 0);
}

// Each bad invocation must exit non-zero and print its message. The spool file must still read
// "the previous job", so the runner refuses before it opens --out for writing.
TEST_F(RunnerJob, RefusesBadInputBeforeTouchingAnyFile)
{
    ASSERT_EQ(Run(m_bin + "/kw-machine init"), 0) << Output();
    ASSERT_EQ(Run(m_bin + "/kw-machine add-printer 'Desk Printer' " + ShellArg(kHK94)), 0) << Output();
    std::string page = WritePage("page.pgm", 16, 16);
    // Writes content to a named file in the machine folder and returns the file's path.
    auto writeFile = [&](const char* pszName, const std::string& content) {
        const std::string path = m_machine.Folder() + "/" + pszName;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    };
    // Image headers that claim far more than the file holds.
    const std::string huge = writeFile("huge.pgm", "P5 1000000 1000000 255\nabcdef");
    const std::string hugePlain = writeFile("huge-plain.pgm", "P2 1000000 1000000 255\n1 2 3");
    // The spool file is filled in advance, so any case that truncated or wrote to it would change
    // its content.
    const std::string spool = writeFile("job.prn", "the previous job");
    // Shared prefix of printer, form and --out; each case appends what it gets wrong. The "no page
    // given" case is this prefix alone.
    const std::string job = "--printer 'Desk Printer' --form 2X4 --out '" + spool + "' ";
    const struct {
        std::string args;
        const char* message;
    } cases[] = {
        {"--printer 'No Such Printer' --out '" + spool + "' '" + page + "'",
         "no printer \"No Such Printer\" (error 1801, ERROR_INVALID_PRINTER_NAME)"},
        {job + "--set byNoSuchField=1 '" + page + "'", "no private settings field named byNoSuchField"},
        {job + "--set byDarkness=256 '" + page + "'", "bad value 256"},
        {job + "'" + m_machine.Folder() + "/missing.pgm'", "cannot open"},
        {job + "--copies 0 '" + page + "'", "--copies"},
        {job, "no page given"},
        {job + "'" + huge + "'", "the header claims 1000000 x 1000000 pixels"},
        {job + "'" + hugePlain + "'", "the header claims 1000000 x 1000000 pixels"},
        {"--printer 'Desk Printer' --form 'No Such Form' --out '" + spool + "' '" + page + "'",
         "the printer has no form \"No Such Form\""},
        {"--printer 'Desk Printer' --out '" + spool + "' '" + page + "'",
         "no form was given and the printer has no continuous medium"},
    };
    // For each case, the exit code, the message and the untouched spool file are checked
    // separately, each tagged with the arguments used.
    for (const auto& c : cases) {
        EXPECT_NE(Run(m_bin + "/kw-runjob " + c.args), 0) << c.args;
        EXPECT_NE(Output().find(c.message), std::string::npos) << c.args << "\n" << Output();
        std::ifstream in(spool, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
                  "the previous job")
            << c.args;
    }
}

// Covers three ways a job can end with exit code 1: a page the driver prints nothing of, a medium
// the driver rejects, and a stored medium that has no spooler form.
TEST_F(RunnerJob, NothingOrNotEverythingPrintedIsAFailure)
{
    ASSERT_EQ(Run(m_bin + "/kw-machine init"), 0) << Output();
    ASSERT_EQ(Run(m_bin + "/kw-machine add-printer 'Desk Printer' " + ShellArg(kHK94)), 0) << Output();
    const std::string spool = m_machine.Folder() + "/job.prn";
    // A 1-bit page, which the driver does not print.
    const std::string pbm = m_machine.Folder() + "/page.pbm";
    {
        std::ofstream out(pbm, std::ios::binary);
        // P4 is a packed 1-bit PBM: 16 pixels at 1 bit is 2 bytes per row, and 2 x 16 rows gives
        // the 32 bytes written.
        out << "P4\n16 16\n" << std::string(32, '\x0f');
    }
    EXPECT_EQ(Run(m_bin + "/kw-runjob --printer 'Desk Printer' --form 2X4 --out '" + spool + "' '" + pbm + "'"), 1);
    EXPECT_NE(Output().find("0 byte(s) written"), std::string::npos) << Output();
    EXPECT_NE(Output().find("nothing printed: the driver prints only 8-bit grey pages"), std::string::npos)
        << Output();
    // A medium wider than the model takes (stored past the editor's checks,
    // with its form): the driver tells the user.
    LabelMediaRecord wide{};
    std::u16string(u"Wide").copy(wide.szMediaName, 4);
    wide.fMediaWidth = 200.0f;
    wide.fMediaLength = 50.0f;
    HANDLE hDesk = nullptr;
    PRINTER_DEFAULTSW defaults{};
    defaults.DesiredAccess = PRINTER_ALL_ACCESS;
    // Full access is asked for so that the form can be added or changed on this printer.
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Desk Printer"), &hDesk, &defaults));
    EXPECT_TRUE(AddOrSetSpoolerForm(hDesk, u"Wide", &wide));
    ClosePrinter(hDesk);
    // The medium is stored under the same name as the spooler form just added, so the runner finds
    // both.
    StoreMedium(u"Wide", {0, 1, 2000, 500, 0, 0, 0, 0, 1, 30, 0, 30, 0});
    EXPECT_EQ(Run(m_bin + "/kw-runjob --printer 'Desk Printer' --form Wide --out '" + spool + "' '" +
                  WritePage("page.pgm", 16, 16) + "'"),
              1);
    EXPECT_NE(Output().find("the driver says: Select a media size supported by your printer."), std::string::npos)
        << Output();
    // A stored medium whose spooler form is refused (it has no length): the
    // page could never be completed, so the job is refused before it starts.
    StoreMedium(u"Broken", {0, 1, 1016, 0, 0, 0, 0, 0, 1, 30, 0, 30, 0});
    EXPECT_EQ(Run(m_bin + "/kw-runjob --printer 'Desk Printer' --form Broken --out '" + spool + "' '" +
                  WritePage("page.pgm", 16, 16) + "'"),
              1);
    EXPECT_NE(Output().find("the medium \"Broken\" is stored, but the printer has no spooler form of it"),
              std::string::npos)
        << Output();
}

// Starts four runner processes in background subshells of one shell line. Each job gets its own
// page width, three copies of its page, its own spool file and a record named after its document.
// Each subshell writes its exit code to rcN.txt, and the final wait blocks until all four have
// ended.
TEST_F(RunnerJob, ConcurrentJobsOnOnePrinterPrintOneAtATimeAndRecordUnderTheirOwnNames)
{
    ASSERT_EQ(Run(m_bin + "/kw-machine init"), 0) << Output();
    ASSERT_EQ(Run(m_bin + "/kw-machine add-printer Desk " + ShellArg(kHK94)), 0) << Output();
    // Four jobs started together, each of its own pages, recording their
    // command streams under the document's name.
    const std::string folder = m_machine.Folder();
    // The records are read back from drive_c/logs under the machine folder, which is where
    // szLogDirectory=C:\logs leads in this machine, so the folder must exist beforehand.
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "/drive_c/logs'").c_str()), 0);
    // export lets every background subshell inherit KW_MACHINE.
    std::string line = "export KW_MACHINE='" + folder + "'; ";
    for (int i = 1; i <= 4; ++i) {
        const std::string n = std::to_string(i);
        // Widths are 100 + 40 * i, that is 140, 180, 220 and 260 dots by 300, so each job's output
        // differs. A record that ended up under another job's name would not match.
        const std::string page = WritePage(("page" + n + ".pgm").c_str(), 100 + 40 * i, 300);
        line += "(" + m_bin + "/kw-runjob --printer Desk --doc Conc" + n + " --form 2X4 --out '" + folder + "/job" +
                n + ".prn' --set byRecordPrinterCode=1 --set byOverwriteFilesWithSameName=1" +
                " --set szLogDirectory=C:\\\\logs '" + page + "' '" + page + "' '" + page + "' >'" + folder +
                "/out" + n + ".txt' 2>&1; echo $? >'" + folder + "/rc" + n + ".txt') & ";
    }
    line += "wait";
    // This is the status of the final wait, not of the jobs; each job's own exit code is read from
    // its rc file below.
    ASSERT_EQ(std::system(line.c_str()), 0);
    const auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    for (int i = 1; i <= 4; ++i) {
        const std::string n = std::to_string(i);
        SCOPED_TRACE("job " + n);
        // echo appends a newline, so a successful job's file reads "0\n".
        EXPECT_EQ(read(folder + "/rc" + n + ".txt"), "0\n") << read(folder + "/out" + n + ".txt");
        const std::string spool = read(folder + "/job" + n + ".prn");
        EXPECT_FALSE(spool.empty());
        const std::string record = read(folder + "/drive_c/logs/Conc" + n + ".prn");
        // The record must match its own job's spool file byte for byte. That shows the jobs did
        // not interleave and each one recorded under its own document name.
        EXPECT_TRUE(record == spool) << "the record of Conc" << n << " has " << record.size()
                                     << " bytes, its job's spool file " << spool.size();
    }
    // The queue is empty again.
    HANDLE hPrinter = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Desk"), &hPrinter, nullptr));
    // cJobs starts at 1, so the check passes only if EnumJobsW writes 0. The call passes no buffer
    // and asks for at most 16 level-1 jobs from position 0, only to learn the count.
    DWORD cbNeeded = 0, cJobs = 1;
    EnumJobsW(hPrinter, 0, 16, 1, nullptr, 0, &cbNeeded, &cJobs);
    EXPECT_EQ(cJobs, 0u);
    ClosePrinter(hPrinter);
}

// With no kw-machine init, the runner must exit 1 and ask for init, rather than report printer
// error 1801.
TEST_F(RunnerJob, NeverMadeMachineAsksForInit)
{
    EXPECT_EQ(Run(m_bin + "/kw-runjob --printer 'Desk Printer' --form 2X4 --out '" + m_machine.Folder() +
                  "/job.prn' '" + WritePage("page.pgm", 16, 16) + "'"),
              1);
    EXPECT_NE(Output().find("run \"kw-machine init\" first"), std::string::npos) << Output();
    EXPECT_EQ(Output().find("1801"), std::string::npos) << Output();
}

}  // namespace
