// One machine's state shared by its processes: a process that keeps reading
// sees every change another process makes at once, and a state whose lock
// cannot be taken fails every call on it.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "MachineFixture.h"

namespace {

class SharedStateTest : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        SetNumber(u"SOFTWARE\\Shared", 1);
        SetNumber(u"SOFTWARE\\Shared\\Sub", 1);
        HANDLE h = AddLocalPrinter(u"P");
        ASSERT_NE(h, nullptr);
        FORM_INFO_1W f = Form(u"F", 10000);
        ASSERT_TRUE(AddFormW(h, 1, (LPBYTE)&f));
        ClosePrinter(h);
    }
    static FORM_INFO_1W Form(const WCHAR* name, LONG size)
    {
        FORM_INFO_1W f{};
        f.pName = const_cast<LPWSTR>(name);
        f.Size = {size, size};
        f.ImageableArea = {0, 0, size, size};
        return f;
    }
    static LSTATUS SetNumber(const WCHAR* key, DWORD n)
    {
        HKEY k = nullptr;
        LSTATUS st = RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
        if (st != ERROR_SUCCESS) return st;
        st = RegSetValueExW(k, u"N", 0, REG_DWORD, (const BYTE*)&n, 4);
        RegCloseKey(k);
        return st;
    }
    // The key's "N", or 0 when it cannot be read.
    static DWORD Number(const WCHAR* key)
    {
        DWORD v = 0, cb = 4;
        return RegGetValueW(HKEY_LOCAL_MACHINE, key, u"N", RRF_RT_REG_DWORD, nullptr, &v, &cb) == ERROR_SUCCESS ? v : 0;
    }
    // The width of a printer's form, or 0 when either is missing.
    static LONG FormWidth(const WCHAR* printer, const WCHAR* form)
    {
        HANDLE h = nullptr;
        if (!OpenPrinterW(const_cast<LPWSTR>(printer), &h, nullptr)) return 0;
        BYTE buf[256];
        DWORD needed = 0;
        const BOOL ok = GetFormW(h, const_cast<LPWSTR>(form), 1, buf, sizeof buf, &needed);
        ClosePrinter(h);
        return ok ? ((const FORM_INFO_1W*)buf)->Size.cx : 0;
    }
    static DWORD JobCount(const WCHAR* printer)
    {
        HANDLE h = nullptr;
        DWORD needed = 0, count = 0;
        if (!OpenPrinterW(const_cast<LPWSTR>(printer), &h, nullptr)) return 0;
        std::vector<BYTE> buf(4096);
        EnumJobsW(h, 0, 100, 1, buf.data(), (DWORD)buf.size(), &needed, &count);
        ClosePrinter(h);
        return count;
    }
};

// After each change made by another process, this process reads it at once,
// though it has read the same state just before: registry values and keys,
// forms, a store written anew in one piece, jobs of a process that ended,
// and a machine reset and stocked anew. What this process writes then
// reaches the others.
TEST_F(SharedStateTest, EveryChangeOfAnotherProcessIsReadAtOnce)
{
    struct Case {
        const char* what;
        std::function<int()> change;  // in another process; failed checks
        std::function<void()> check;  // here
    };
    const Case cases[] = {
        {"a value set", [] { return SetNumber(u"SOFTWARE\\Shared", 2) != ERROR_SUCCESS; },
         [] { EXPECT_EQ(Number(u"SOFTWARE\\Shared"), 2u); }},
        {"a key removed", [] { return RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shared\\Sub") != ERROR_SUCCESS; },
         [] {
             HKEY k = nullptr;
             EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shared\\Sub", 0, KEY_READ, &k),
                       ERROR_FILE_NOT_FOUND);
             EXPECT_EQ(Number(u"SOFTWARE\\Shared"), 2u);
         }},
        {"a form changed and one added",
         [] {
             HANDLE h = nullptr;
             if (!OpenPrinterW(const_cast<LPWSTR>(u"P"), &h, nullptr)) return 1;
             FORM_INFO_1W f = Form(u"F", 20000), g = Form(u"G", 30000);
             int bad = !SetFormW(h, u"F", 1, (LPBYTE)&f) + !AddFormW(h, 1, (LPBYTE)&g);
             ClosePrinter(h);
             return bad;
         },
         [] {
             EXPECT_EQ(FormWidth(u"P", u"F"), 20000);
             EXPECT_EQ(FormWidth(u"P", u"G"), 30000);
         }},
        {"the registry written anew in one piece",
         [] {
             const std::string big(2000, 'x');
             HKEY k = nullptr;
             if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Bulk", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                                 nullptr) != ERROR_SUCCESS)
                 return 1;
             int bad = 0;
             for (int i = 0; i < 100; ++i) {
                 WCHAR name[16];
                 swprintf_s(name, u"V%03d", i);
                 bad += RegSetValueExW(k, name, 0, REG_BINARY, (const BYTE*)big.data(), (DWORD)big.size()) !=
                        ERROR_SUCCESS;
             }
             RegCloseKey(k);
             return bad + (SetNumber(u"SOFTWARE\\Shared", 3) != ERROR_SUCCESS);
         },
         [this] {
             struct stat st;
             ASSERT_EQ(stat((m_folder + "/registry.jrn").c_str(), &st), 0);
             EXPECT_LT(st.st_size, 100 * 2000) << "the journal was folded into the snapshot";
             EXPECT_EQ(Number(u"SOFTWARE\\Shared"), 3u);
             HKEY k = nullptr;
             DWORD values = 0;
             ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Bulk", 0, KEY_READ, &k), ERROR_SUCCESS);
             RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                              nullptr, nullptr);
             RegCloseKey(k);
             EXPECT_EQ(values, 100u);
         }},
        {"a job left by a process that ended",
         [] {
             HANDLE h = nullptr;
             DOC_INFO_1W doc{};
             doc.pDocName = const_cast<LPWSTR>(u"Left behind");
             return !OpenPrinterW(const_cast<LPWSTR>(u"P"), &h, nullptr) || StartDocPrinterW(h, 1, (LPBYTE)&doc) == 0;
         },
         [] { EXPECT_EQ(JobCount(u"P"), 0u); }},
        {"the machine reset and stocked anew",
         [] {
             PlatTest_ResetMachine();
             HANDLE h = AddLocalPrinter(u"P2");
             if (h) ClosePrinter(h);
             return (h == nullptr) + (SetNumber(u"SOFTWARE\\Fresh", 7) != ERROR_SUCCESS);
         },
         [] {
             EXPECT_EQ(Number(u"SOFTWARE\\Shared"), 0u);
             EXPECT_EQ(Number(u"SOFTWARE\\Fresh"), 7u);
             HANDLE h = nullptr;
             EXPECT_FALSE(OpenPrinterW(const_cast<LPWSTR>(u"P"), &h, nullptr));
             EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"P2"), &h, nullptr));
             ClosePrinter(h);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Read here first, so that this process holds the state as it was.
        Number(u"SOFTWARE\\Shared");
        FormWidth(u"P", u"F");
        JobCount(u"P");
        ASSERT_EQ(InChild(c.change), 0);
        c.check();
    }

    ASSERT_EQ(SetNumber(u"SOFTWARE\\Fresh", 8), ERROR_SUCCESS);
    EXPECT_EQ(InChild([] { return Number(u"SOFTWARE\\Fresh") != 8u; }), 0);
}

// A state whose lock file cannot be opened (here a folder stands in its
// place) is neither read nor changed: every call on it fails with an error,
// the problem is reported once, and the calls work again once the lock
// file can be made.
TEST_F(SharedStateTest, StateWhoseLockCannotBeTakenFailsEveryCall)
{
    WCHAR title[] = u"T", text[] = u"Message";
    struct Case {
        const char* lock;
        std::function<DWORD()> call;  // the error of a call on the state; ERROR_SUCCESS when it worked
        DWORD error;
    };
    const Case cases[] = {
        {"registry",
         [] {
             DWORD v = 0, cb = 4;
             LSTATUS st = RegQueryValueExW(HKEY_LOCAL_MACHINE, u"Missing", nullptr, nullptr, (BYTE*)&v, &cb);
             return st == ERROR_FILE_NOT_FOUND ? (DWORD)SetNumber(u"SOFTWARE\\Again", 1) : (DWORD)st;
         },
         ERROR_REGISTRY_IO_FAILED},
        {"spooler",
         [] {
             SetLastError(ERROR_SUCCESS);
             DWORD needed = 0, count = 0;
             if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count) &&
                 GetLastError() != ERROR_INSUFFICIENT_BUFFER)
                 return GetLastError();
             HANDLE h = AddLocalPrinter(u"Again");
             if (!h) return GetLastError();
             ClosePrinter(h);
             return (DWORD)ERROR_SUCCESS;
         },
         ERROR_ACCESS_DENIED},
        {"profile",
         [] {
             return WritePrivateProfileStringW(u"Media", u"Width", u"101.6", u"C:\\a.ini") ? (DWORD)ERROR_SUCCESS
                                                                                            : GetLastError();
         },
         ERROR_ACCESS_DENIED},
        {"messages",
         [&] {
             DWORD response = 0;
             return WTSSendMessageW(WTS_CURRENT_SERVER_HANDLE, WTSGetActiveConsoleSessionId(), title, 2, text, 14, 0,
                                    0, &response, FALSE)
                        ? (DWORD)ERROR_SUCCESS
                        : GetLastError();
         },
         ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lock);
        PlatTest_ResetMachine();
        const std::string lockFile = m_folder + "/" + c.lock + ".lock";
        ASSERT_TRUE(std::filesystem::create_directory(lockFile));
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.call(), c.error);
        EXPECT_EQ(c.call(), c.error);
        const std::string said = testing::internal::GetCapturedStderr();
        size_t first = said.find("The lock file " + lockFile + " cannot be opened");
        ASSERT_NE(first, std::string::npos) << said;
        EXPECT_EQ(said.find("The lock file", first + 1), std::string::npos) << "reported once: " << said;
        if (std::string(c.lock) != "messages") {
            ASSERT_EQ(PlatTest_ConsoleMessageCount(), 1);
            WCHAR got[512];
            ASSERT_TRUE(PlatTest_GetConsoleMessage(0, nullptr, 0, got, 512));
            EXPECT_NE(W(got).find(u".lock cannot be opened"), std::u16string::npos);
        }

        std::filesystem::remove(lockFile);
        EXPECT_EQ(c.call(), (DWORD)ERROR_SUCCESS);
    }
}

// A lock file cut short, removed or replaced while a process keeps it mapped
// neither ends that process (a read past the end of a mapped file raises
// SIGBUS) nor leaves it reading what it read before: a change another
// process makes afterwards is read.
TEST_F(SharedStateTest, LockFileCutRemovedOrReplacedUnderAReader)
{
    struct Case {
        const char* what;
        std::function<void(const std::string&)> damage;
    };
    const Case cases[] = {
        {"cut to nothing", [](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), 0), 0); }},
        {"cut inside the count", [](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), 4), 0); }},
        {"removed", [](const std::string& path) { ASSERT_EQ(unlink(path.c_str()), 0); }},
        {"replaced",
         [](const std::string& path) {
             std::ofstream(path + ".other", std::ios::binary) << std::string(8, '\0');
             ASSERT_EQ(rename((path + ".other").c_str(), path.c_str()), 0);
         }},
    };
    const std::string lockFile = m_folder + "/registry.lock";
    DWORD value = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++value;
        // The reader runs in a process of its own, so that a SIGBUS shows as
        // a failure here.
        EXPECT_EQ(InChild([&] {
                      int bad = Number(u"SOFTWARE\\Shared") == 0;
                      c.damage(lockFile);
                      bad += Number(u"SOFTWARE\\Shared") == 0;
                      bad += InChild([&] { return SetNumber(u"SOFTWARE\\Shared", value) != ERROR_SUCCESS; });
                      std::this_thread::sleep_for(std::chrono::milliseconds(30));
                      bad += Number(u"SOFTWARE\\Shared") != value;
                      return bad;
                  }),
                  0);
    }
}

// A process that hangs while it holds a state lock stops the others only for
// the wait limit: their calls then fail with a message, and work again once
// the lock is free.
TEST_F(SharedStateTest, WaitForAHungLockHolderIsBounded)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const std::string folder = m_folder;
    pid_t holder = fork();
    if (holder == 0) {
        for (const char* name : {"/registry.lock", "/spooler.lock"}) {
            int fd = open((folder + name).c_str(), O_RDWR | O_CREAT, 0644);
            if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
        }
        if (write(ready[1], "r", 1) != 1) _exit(1);
        sleep(4);
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    PlatTest_SetLockWaitLimit(300);
    PlatTest_ClearConsoleMessages();
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SetNumber(u"SOFTWARE\\Shared", 5), ERROR_REGISTRY_IO_FAILED);
    EXPECT_EQ(AddLocalPrinter(u"Waited"), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_TIMEOUT);
    const auto waited = std::chrono::steady_clock::now() - start;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_LT(waited, std::chrono::seconds(2));
    for (const char* name : {"registry", "spooler"})
        EXPECT_NE(said.find(m_folder + "/" + name + ".lock has been held by another process for more than 0.3 seconds"),
                  std::string::npos)
            << said;
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    PlatTest_SetLockWaitLimit(20000);
    EXPECT_EQ(SetNumber(u"SOFTWARE\\Shared", 5), ERROR_SUCCESS);
    EXPECT_EQ(Number(u"SOFTWARE\\Shared"), 5u);
    close(ready[0]);
    close(ready[1]);
}

}  // namespace
