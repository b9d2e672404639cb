// The media manager program as the UI plug-in starts it: installed in the
// driver folder's "3" subfolder and run through ShellExecuteExW, one
// instance at a time, with its satellite resource library when one is there.
#include <gtest/gtest.h>

#include <cstdio>

#include "ImportMedia.h"
#include "IniValues.h"
#include "Pelbrook.h"
#include "PelbrookFixture.h"
#include "resource.h"

namespace {

const WCHAR kFile[] = u"C:\\Export\\settings.dat";
// The command line used by the import cases: mode 1, the export file, the printer model and
// printer P, each quoted argument kept as one.
const WCHAR kImport[] = u" 1 \"C:\\Export\\settings.dat\" \"Quenwick HK-94 (203 dpi)\" \"P\"";

class StartUpTest : public PelbrookTest {
protected:
    void SetUp() override
    {
        PelbrookTest::SetUp();
        // P and Q share the driver, so both are printers of the model named in kImport. Q starts
        // with one medium, Old, which an import must replace and a failed run must leave in place.
        AddPrinter(u"P", kHK94);
        AddPrinter(u"Q", kHK94);
        Store(u"Q", u"Old", {0, 0, 500, 500, 0, 0, 0, 0, 0, 30, 0, 30, 0});
        ASSERT_TRUE(CreateDirectoryW(u"C:\\Export", nullptr));
        NewExportFile(kFile, kHK94);
        SetKey(kFile, u"COMMON", u"MediaNum", u"1");
        WriteIniString(kFile, u"MEDIA_1", u"MediaName", u"Imported");
        // A complete section: the other values are 0.
        for (const WCHAR* key : {u"MediaType", u"MediaMethod", u"MediaSensorSetting"})
            WriteIniByte(kFile, u"MEDIA_1", key, 0);
        for (const WCHAR* key : {u"MarginRight", u"MarginLeft", u"MarginTop", u"MarginBottom", u"GapHeight",
                                 u"GapOffset", u"MarkHeight", u"MarkOffset"})
            WriteIniFloat(kFile, u"MEDIA_1", key, 0.0f);
        // This width of 50.8 appears as a form width of 50800 micrometres after an import.
        WriteIniFloat(kFile, u"MEDIA_1", u"MediaWidth", 50.8f);
        WriteIniFloat(kFile, u"MEDIA_1", u"MediaLength", 25.4f);
    }

    // Nothing of the file reached the store or the forms.
    void ExpectNotImported()
    {
        EXPECT_EQ(StoredNames(u"Q"), std::vector<std::u16string>{u"Old"});
        EXPECT_TRUE(StoredNames(u"P").empty());
        EXPECT_FALSE(Forms(u"P").count(u"Imported"));
    }

    // A window of this process titled as the first instance's would be.
    static HWND ShowFirstInstanceWindow(const WCHAR* title)
    {
        // The dialog is built from the program's media list template inside this test process, so
        // a second instance can find a window with that title.
        HWND h = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(IDD_MEDIA_LIST), nullptr, nullptr, 0);
        EXPECT_NE(h, nullptr);
        SetWindowTextW(h, title);
        ShowWindow(h, SW_SHOW);
        return h;
    }

    static std::u16string ForegroundTitle()
    {
        WCHAR title[MAX_PATH] = {};
        // An empty title stands for no foreground window, as after a run that shows nothing.
        return PlatTest_GetForegroundTitle(title, MAX_PATH) ? std::u16string(title) : std::u16string();
    }
};

TEST_F(StartUpTest, ModeOneImportsTheMediaThroughTheInstalledProgram)
{
    InstallProgram(ProgramFolder());
    ASSERT_EQ(RunProgram(ProgramFolder(), kImport), 0);
    // The import reaches both printers of the model and replaces Q's Old, while only the named
    // printer P gets the spooler form. No window is left in front.
    EXPECT_EQ(StoredNames(u"P"), std::vector<std::u16string>{u"Imported"});
    EXPECT_EQ(StoredNames(u"Q"), std::vector<std::u16string>{u"Imported"});
    const auto formsP = Forms(u"P");
    ASSERT_TRUE(formsP.count(u"Imported"));
    EXPECT_EQ(formsP.at(u"Imported").cx, 50800);
    EXPECT_FALSE(Forms(u"Q").count(u"Imported"));
    EXPECT_TRUE(ForegroundTitle().empty());
}

TEST_F(StartUpTest, EveryStartUpFailureEndsSilentlyWithItsExitCode)
{
    // A printer connection on a server, added so one case can name it in place of a local printer.
    ASSERT_TRUE(PlatTest_AddPrinterConnection(u"\\\\srv\\P", u"\\\\srv", kHK94));
    struct Case {
        const char* what;
        const WCHAR* folder;  // null: the driver folder's "3"
        const WCHAR* parameters;
        int exitCode;  // what the starter learns
    };
    // Each case makes exactly one start-up check fail: the install folder, an empty command line,
    // a printer name that differs only in case, a connection in place of a local printer, a model
    // that no printer has, and mode 1 without its printer.
    const Case cases[] = {
        {"outside the system directory", u"C:\\Program Files\\Quenwick", kImport, MEDIA_MANAGER_EXIT_NOT_INSTALLED},
        {"no command line", nullptr, u"", MEDIA_MANAGER_EXIT_COMMAND_LINE},
        {"printer in other letter case", nullptr, u" 1 \"C:\\Export\\settings.dat\" \"Quenwick HK-94 (203 dpi)\" \"p\"",
         MEDIA_MANAGER_EXIT_NO_PRINTER},
        {"a connection, not a local printer", nullptr,
         u" 1 \"C:\\Export\\settings.dat\" \"Quenwick HK-94 (203 dpi)\" \"\\\\srv\\P\"", MEDIA_MANAGER_EXIT_NO_PRINTER},
        {"no such model", nullptr, u" 1 \"C:\\Export\\settings.dat\" \"Quenwick HK-94 (300 dpi)\" \"P\"",
         MEDIA_MANAGER_EXIT_COMMAND_LINE},
        {"mode 1 missing its printer", nullptr, u" 1 \"C:\\Export\\settings.dat\" \"Quenwick HK-94 (203 dpi)\"",
         MEDIA_MANAGER_EXIT_COMMAND_LINE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string folder = c.folder ? c.folder : ProgramFolder();
        // Each case reinstalls first, so the folder under test holds the program.
        InstallProgram(folder);
        EXPECT_EQ(RunProgram(folder, c.parameters), c.exitCode);
        ExpectNotImported();
        // No message box appears, because a failed start reports only through its exit code.
        EXPECT_EQ(PlatTest_MessageBoxCount(), 0);
    }

    // A damaged file is not imported, and the starter learns it.
    ASSERT_TRUE(WritePrivateProfileStringW(u"COMMON", u"MediaNum", u"abc", kFile));
    InstallProgram(ProgramFolder());
    EXPECT_EQ(RunProgram(ProgramFolder(), kImport), MEDIA_MANAGER_EXIT_IMPORT_FAILED);
    ExpectNotImported();
}

TEST_F(StartUpTest, ASecondInstanceBringsTheFirstForwardAndWritesNothing)
{
    struct Case {
        const char* what;
        const char* satellite;
        const WCHAR* title;
    };
    const Case cases[] = {
        {"the program's own title", nullptr, u"Media List"},
        {"the satellite's title", KW_SATELLITE_TITLE, u"Label Media"},
        {"a satellite without a title: the fallback", KW_SATELLITE_UNTITLED, u"Media List"},
    };
    // The test holds the mutex, owned from creation, as a first instance would. ERROR_SUCCESS
    // confirms that no one else had created it.
    HANDLE hMutex = CreateMutexW(nullptr, TRUE, MEDIA_MANAGER_MUTEX_NAME);
    ASSERT_NE(hMutex, nullptr);
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    // Both titles are shown at once, so the foreground check proves the second instance chose the
    // window by its expected title.
    HWND hList = ShowFirstInstanceWindow(u"Media List");
    HWND hOther = ShowFirstInstanceWindow(u"Label Media");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string folder = ProgramFolder();
        // The previous case's satellite is removed so each case runs with only the satellite it
        // names, or with none.
        DeleteFileW((folder + u"\\KWMD37Act.so").c_str());
        InstallProgram(folder, c.satellite);
        // Each start ends with the running exit code and writes nothing, whatever title it looks
        // for.
        ASSERT_EQ(RunProgram(folder, kImport), MEDIA_MANAGER_EXIT_RUNNING);
        EXPECT_EQ(ForegroundTitle(), c.title);
        ExpectNotImported();
    }
    DestroyWindow(hList);
    DestroyWindow(hOther);
    CloseHandle(hMutex);

    // Once the first instance has ended, a start does its work.
    ASSERT_EQ(RunProgram(ProgramFolder(), kImport), 0);
    EXPECT_EQ(StoredNames(u"P"), std::vector<std::u16string>{u"Imported"});
}

// The first instance runs in this process: while its media list is open it
// holds the mutex, and the program started as a second instance finds the
// list's window.
struct FirstInstance {
    DWORD mutexError = 0;
    std::u16string caption;
    // -2 differs from the -1 of a failed RunProgram, so it shows whether the second start ran at
    // all.
    long secondExit = -2;
    std::u16string foreground;
};

void WhileTheListIsOpen(HWND hDlg, void* context)
{
    auto* seen = static_cast<FirstInstance*>(context);
    WCHAR caption[64] = {};
    GetWindowTextW(hDlg, caption, 64);
    seen->caption = caption;
    // Creating the mutex without owning it reports ERROR_ALREADY_EXISTS while the first instance
    // holds it. The handle is closed at once, so that after the run the mutex can be created anew.
    HANDLE h = CreateMutexW(nullptr, FALSE, MEDIA_MANAGER_MUTEX_NAME);
    seen->mutexError = GetLastError();
    CloseHandle(h);
    // The second instance runs while the dialog is still open and the mutex is held.
    seen->secondExit = PelbrookTest::RunProgram(PelbrookTest::ProgramFolder(), kImport);
    WCHAR title[MAX_PATH] = {};
    if (PlatTest_GetForegroundTitle(title, MAX_PATH))
        seen->foreground = title;
}

TEST_F(StartUpTest, TheFirstInstanceHoldsTheMutexWhileItsListIsOpen)
{
    InstallProgram(ProgramFolder());
    FirstInstance seen;
    // The script calls WhileTheListIsOpen once the in-process run shows its media list dialog.
    PlatTest_PushDialogScript(WhileTheListIsOpen, &seen);
    // This is a writable array because AfxWinInit takes a non-const command line.
    WCHAR commandLine[] = u"0 \"Quenwick HK-94 (203 dpi)\" \"P\" 2 /m";
    ASSERT_TRUE(AfxWinInit(GetModuleHandleW(nullptr), nullptr, commandLine, SW_SHOWDEFAULT));
    theApp.RunInstance();

    EXPECT_EQ(seen.caption, u"Media List");
    EXPECT_EQ(seen.mutexError, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(seen.secondExit, MEDIA_MANAGER_EXIT_RUNNING);
    EXPECT_EQ(seen.foreground, u"Media List");
    ExpectNotImported();
    // Exactly one dialog was recorded, and it was made from the media list template.
    ASSERT_EQ(PlatTest_DialogCount(), 1);
    UINT uTemplate = 0;
    ASSERT_TRUE(PlatTest_GetDialog(0, &uTemplate, nullptr, 0, nullptr));
    EXPECT_EQ(uTemplate, static_cast<UINT>(IDD_MEDIA_LIST));

    // The run is over: the mutex is free again, and the application's name
    // and main window are gone with it.
    HANDLE h = CreateMutexW(nullptr, FALSE, MEDIA_MANAGER_MUTEX_NAME);
    // ERROR_SUCCESS means the mutex was created anew, so the run released its hold and no handle
    // to it remains.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    CloseHandle(h);
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
    EXPECT_EQ(theApp.m_pszAppName, nullptr);
}

TEST_F(StartUpTest, TheMachineToolInstallsTheProgramAndItsSatellite)
{
    // The tool's path is quoted for the shell and its output is discarded; init must end with exit
    // status 0.
    const std::string command = std::string("'") + KW_MACHINE_TOOL + "' init > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::u16string folder = ProgramFolder();
    // init leaves the program as KWMD37Act.exe and a KWMD37Act.dll beside it in the driver
    // folder's 3 subfolder.
    EXPECT_NE(GetFileAttributesW((folder + u"\\KWMD37Act.exe").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesW((folder + u"\\KWMD37Act.dll").c_str()), INVALID_FILE_ATTRIBUTES);
    // Q's media now hold Imported, showing that the installed copy imports for every printer of
    // the model.
    ASSERT_EQ(RunProgram(folder, kImport), 0);
    EXPECT_EQ(StoredNames(u"Q"), std::vector<std::u16string>{u"Imported"});
}

}  // namespace
