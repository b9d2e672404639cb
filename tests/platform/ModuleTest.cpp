#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "MachineFixture.h"

namespace {

class ModuleTest : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        m_log = m_folder + "/module.log";
        setenv("KW_TESTMOD_LOG", m_log.c_str(), 1);
        // Install both modules in the driver folder as "name.so".
        std::string dir = m_folder + "/drive_c/Windows/System32/spool/drivers/x64/3";
        std::filesystem::create_directories(dir);
        std::filesystem::copy_file(KW_FAILMOD_PATH, dir + "/failmod.so");
        std::filesystem::copy_file(KW_STRMOD_PATH, dir + "/StrMod.so");
    }
    std::string Log()
    {
        std::ifstream in(m_log);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string m_log;
};

TEST_F(ModuleTest, EntryRoutineRefusingTheLoadFailsIt)
{
    SetLastError(0);
    HMODULE h = LoadLibraryW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\failmod.dll");
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_DLL_INIT_FAILED);
    EXPECT_EQ(Log(), "attach\ndetach\n");

    EXPECT_EQ(LoadLibraryW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\missing.dll"), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_MOD_NOT_FOUND);
}

// A library that does not hold what its headers say (cut short on the way,
// emptied, zeroed) fails its load with ERROR_BAD_EXE_FORMAT; the process
// goes on. Each load runs in a child, so a fault ends only the child.
TEST_F(ModuleTest, DamagedLibrariesFailTheirLoad)
{
    const std::string dir = m_folder + "/drive_c/Windows/System32/spool/drivers/x64/3";
    const auto size = std::filesystem::file_size(KW_STRMOD_PATH);
    struct Case {
        const char* what;
        std::uintmax_t keep;  // bytes kept of the library
        bool zero;
    };
    const Case cases[] = {
        {"cut in half", size / 2, false},
        {"cut to a quarter", size / 4, false},
        {"cut by its last byte", size - 1, false},
        {"emptied", 0, false},
        {"zeroed", size, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir + "/Damaged.so";
        std::filesystem::remove(path);
        std::filesystem::copy_file(KW_STRMOD_PATH, path);
        std::filesystem::resize_file(path, c.keep);
        if (c.zero) {
            std::ofstream out(path, std::ios::binary | std::ios::in);
            out << std::string(c.keep, '\0');
        }
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            SetLastError(0);
            const HMODULE h = LoadLibraryW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\Damaged.dll");
            _exit(h == nullptr && GetLastError() == (DWORD)ERROR_BAD_EXE_FORMAT ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << (WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status)) : "loaded");
    }
}

TEST_F(ModuleTest, LoadRunsEntryOnceAndFreeDetaches)
{
    // The file name matches ignoring case, as on Windows.
    HMODULE a = LoadLibraryA("C:\\Windows\\System32\\spool\\drivers\\x64\\3\\STRMOD.DLL");
    ASSERT_NE(a, nullptr);
    HMODULE b = LoadLibraryW(u"c:\\windows\\system32\\spool\\drivers\\x64\\3\\strmod.dll");
    EXPECT_EQ(a, b);
    auto answer = (int (*)())GetProcAddress(a, "TestModuleAnswer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(GetProcAddress(a, "NoSuchExport"), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PROC_NOT_FOUND);

    WCHAR path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(a, path, MAX_PATH), 0u);
    EXPECT_EQ(W(path).substr(0, 3), u"C:\\");
    EXPECT_EQ(W(path).substr(W(path).size() - 4), u".dll");

    EXPECT_TRUE(FreeLibrary(b));
    EXPECT_EQ(Log(), "attach\n");
    EXPECT_TRUE(FreeLibrary(a));
    EXPECT_EQ(Log(), "attach\ndetach\n");
}

TEST_F(ModuleTest, ModuleFilesAreKnownByTheirWindowsNames)
{
    // A library kept as "name.so" answers to "name.dll"; a program kept
    // without an extension to "name.exe"; other names are what they are.
    const std::u16string dir = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
    EXPECT_NE(GetFileAttributesW((dir + u"StrMod.dll").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW((dir + u"StrMod.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW((dir + u"Missing.dll").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    std::filesystem::copy_file(KW_STRMOD_PATH, m_folder + "/drive_c/Windows/System32/spool/drivers/x64/3/Tool");
    EXPECT_NE(GetFileAttributesW((dir + u"Tool.exe").c_str()), INVALID_FILE_ATTRIBUTES);

    // The program itself (this test program has no extension).
    WCHAR path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    ASSERT_GT(n, 4u);
    EXPECT_EQ(W(path).substr(n - 4), u".exe");
    WCHAR same[MAX_PATH];
    EXPECT_EQ(GetModuleFileNameW(GetModuleHandleW(nullptr), same, MAX_PATH), n);
    EXPECT_EQ(W(same), W(path));
    // A copy keeps the program's mode, so it can still be run.
    std::filesystem::copy_file(KW_STRMOD_PATH, m_folder + "/drive_c/source", std::filesystem::copy_options::none);
    std::filesystem::permissions(m_folder + "/drive_c/source", std::filesystem::perms(0755));
    ASSERT_TRUE(CopyFileW(u"C:\\source", u"C:\\copy", FALSE));
    EXPECT_EQ(std::filesystem::status(m_folder + "/drive_c/copy").permissions(), std::filesystem::perms(0755));
}

TEST_F(ModuleTest, LoadStringBehavesAsWindows)
{
    HMODULE h = LoadLibraryW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\StrMod.dll");
    ASSERT_NE(h, nullptr);
    WCHAR buf[64];
    EXPECT_EQ(LoadStringW(h, 74, buf, 64), 42);
    EXPECT_EQ(W(buf), u"No barcodes were detected in the document.");

    // Cut to cch - 1 characters and terminated.
    EXPECT_EQ(LoadStringW(h, 74, buf, 6), 5);
    EXPECT_EQ(W(buf), u"No ba");

    // Missing or empty texts give 0 and an empty buffer.
    buf[0] = u'x';
    EXPECT_EQ(LoadStringW(h, 75, buf, 64), 0);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(LoadStringW(h, 90, buf, 64), 0);

    // cch 0: a read-only pointer to the text itself.
    const WCHAR* text = nullptr;
    EXPECT_EQ(LoadStringW(h, 80, (LPWSTR)&text, 0), 34);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text, 34), u"No further pages will be printed. ");

    // A module without a string table has no strings, even though the one it
    // depends on (the platform) is loaded.
    HMODULE own = GetModuleHandleW(nullptr);
    EXPECT_EQ(LoadStringW(own, 74, buf, 64), 0);
    FreeLibrary(h);
}

TEST_F(ModuleTest, WtsapiIsBuiltInAndLogsConsoleMessages)
{
    HMODULE h = LoadLibraryW(u"wtsapi32.DLL");
    ASSERT_NE(h, nullptr);
    auto send = (PFN_WTSSendMessageW)GetProcAddress(h, "WTSSendMessageW");
    ASSERT_NE(send, nullptr);
    WCHAR title[] = u"HK-94";
    WCHAR text[] = u"Page 2 and later\tof print job was cancelled.";
    DWORD response = 0;
    ASSERT_TRUE(send(WTS_CURRENT_SERVER_HANDLE, WTSGetActiveConsoleSessionId(), title, 10, text,
                     (DWORD)(wcslen(text) * 2), 0, 0, &response, FALSE));
    EXPECT_EQ(response, (DWORD)IDASYNC);
    FreeLibrary(h);

    ASSERT_EQ(PlatTest_ConsoleMessageCount(), 1);
    WCHAR gotTitle[32], gotText[128];
    ASSERT_TRUE(PlatTest_GetConsoleMessage(0, gotTitle, 32, gotText, 128));
    EXPECT_EQ(W(gotTitle), u"HK-94");
    EXPECT_EQ(W(gotText), W(text));

    // A message that cannot be written to the log was not delivered.
    PlatTest_ClearConsoleMessages();
    ASSERT_TRUE(std::filesystem::create_directory(m_folder + "/messages.log"));
    SetLastError(ERROR_SUCCESS);
    response = 0;
    EXPECT_FALSE(WTSSendMessageW(WTS_CURRENT_SERVER_HANDLE, WTSGetActiveConsoleSessionId(), title, 10, text,
                                 (DWORD)(wcslen(text) * 2), 0, 0, &response, FALSE));
    EXPECT_NE(GetLastError(), (DWORD)ERROR_SUCCESS);
    EXPECT_EQ(response, 0u);
}

}  // namespace
