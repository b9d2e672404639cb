#include <unistd.h>

#include <csignal>
#include <fstream>
#include <set>
#include <tuple>
#include <vector>

#include <shellapi.h>

#include "MachineFixture.h"

namespace {

using KernelTest = MachineTest;

TEST_F(KernelTest, TempFilesAreCreatedExclusivelyInTheProcessFolder)
{
    WCHAR dir[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, dir);
    ASSERT_GT(n, 0u);
    std::u16string d = W(dir);
    EXPECT_EQ(d.substr(0, 3), u"C:\\");
    EXPECT_EQ(d.back(), u'\\');
    EXPECT_EQ(GetTempPathW(2, dir), n + 1);  // too small: the needed size

    WCHAR tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    std::set<std::u16string> names;
    for (int i = 0; i < 50; ++i) {
        WCHAR name[MAX_PATH];
        ASSERT_NE(GetTempFileNameW(tmp, u"driver_", 0, name), 0u);
        EXPECT_TRUE(names.insert(W(name)).second);
        EXPECT_EQ(W(name).substr(d.size(), 3), u"dri");
        EXPECT_NE(GetFileAttributesW(name), INVALID_FILE_ATTRIBUTES);
    }
    // A given number only names the file.
    WCHAR named[MAX_PATH];
    EXPECT_EQ(GetTempFileNameW(tmp, u"abc", 0x1234, named), 0x1234u);
    EXPECT_EQ(W(named), d + u"abc1234.tmp");
    EXPECT_EQ(GetFileAttributesW(named), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetTempFileNameW(u"C:\\NoSuchFolder", u"x", 0, named), 0u);

}

// Folders left by killed processes are removed when a process makes its
// own temporary folder; folders of running processes, and anything else
// there, are left alone.
TEST_F(KernelTest, TempFoldersOfEndedProcessesAreRemovedFirst)
{
    char root[1024];
    ASSERT_TRUE(PlatTest_ToHostPath(u"C:\\Temp", root, sizeof root));
    auto folderWithFile = [&](const std::string& name) {
        std::filesystem::create_directories(std::string(root) + "/" + name);
        std::ofstream(std::string(root) + "/" + name + "/driver_1.tmp") << "page";
        return std::string(root) + "/" + name;
    };
    pid_t ended = fork();
    if (ended == 0) _exit(0);
    waitpid(ended, nullptr, 0);
    int hold[2];
    ASSERT_EQ(pipe(hold), 0);
    pid_t running = fork();
    if (running == 0) {
        char c;
        _exit(read(hold[0], &c, 1) == 1 ? 0 : 1);
    }
    const std::string endedFolder = folderWithFile(std::to_string(ended));
    const std::string runningFolder = folderWithFile(std::to_string(running));
    const std::string otherFolder = folderWithFile("Reports");

    std::string folder = m_folder;
    EXPECT_EQ(InChild([&] {
                  PlatTest_SetMachineFolder(folder.c_str());
                  WCHAR temp[MAX_PATH];
                  return GetTempPathW(MAX_PATH, temp) > 0 ? 0 : 1;
              }),
              0);
    EXPECT_FALSE(std::filesystem::exists(endedFolder));
    EXPECT_TRUE(std::filesystem::exists(runningFolder + "/driver_1.tmp"));
    EXPECT_TRUE(std::filesystem::exists(otherFolder + "/driver_1.tmp"));
    ASSERT_EQ(write(hold[1], "x", 1), 1);
    waitpid(running, nullptr, 0);
    close(hold[0]);
    close(hold[1]);
}

TEST_F(KernelTest, TempFileNamesNeverCollideBetweenProcesses)
{
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Shared", nullptr));
    const int kChildren = 4, kEach = 100;
    // A child leaves by _exit, which to the others looks like a kill: the
    // first call of a child that starts after another has left would sweep
    // that one's files away. So every child stays until all have made theirs.
    int done[2], release[2];
    ASSERT_EQ(pipe(done), 0);
    ASSERT_EQ(pipe(release), 0);
    std::vector<pid_t> pids;
    for (int c = 0; c < kChildren; ++c) {
        pid_t pid = fork();
        if (pid == 0) {
            close(release[1]);
            bool ok = true;
            for (int i = 0; i < kEach && ok; ++i) {
                WCHAR name[MAX_PATH];
                ok = GetTempFileNameW(u"C:\\Shared", u"job", 0, name) != 0;
            }
            char c1 = 'x';
            if (write(done[1], &c1, 1) != 1) _exit(1);
            while (read(release[0], &c1, 1) > 0) {
            }
            _exit(ok ? 0 : 1);
        }
        pids.push_back(pid);
    }
    close(release[0]);
    for (int c = 0; c < kChildren; ++c) {
        char c1;
        ASSERT_EQ(read(done[0], &c1, 1), 1);
    }
    close(release[1]);
    close(done[0]);
    close(done[1]);
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Every call made its own file.
    char host[1024];
    ASSERT_TRUE(PlatTest_ToHostPath(u"C:\\Shared", host, sizeof host));
    size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(host)) files += e.is_regular_file();
    EXPECT_EQ(files, (size_t)(kChildren * kEach));
}

TEST_F(KernelTest, FilesFollowTheCreationRules)
{
    const WCHAR* path = u"C:\\Data\\file.bin";
    EXPECT_EQ(CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Data", nullptr));
    EXPECT_FALSE(CreateDirectoryW(u"c:\\data", nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);

    HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, "abcdef", 6, &written, nullptr));
    CloseHandle(h);
    EXPECT_EQ(CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_EXISTS);

    // Append access adds at the end.
    h = CreateFileW(u"C:\\DATA\\FILE.BIN", FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    WriteFile(h, "gh", 2, &written, nullptr);
    CloseHandle(h);
    h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    char buf[16] = {};
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &read, nullptr));
    EXPECT_EQ(std::string(buf, read), "abcdefgh");
    EXPECT_EQ(GetFileSize(h, nullptr), 8u);
    CloseHandle(h);

    // Copy without replacing fails on an existing name.
    ASSERT_TRUE(CopyFileW(path, u"C:\\Data\\copy.prn", TRUE));
    EXPECT_FALSE(CopyFileW(path, u"C:\\Data\\copy.prn", TRUE));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_EXISTS);
    EXPECT_TRUE(CopyFileW(path, u"C:\\Data\\copy.prn", FALSE));

    WIN32_FIND_DATAW fd;
    HANDLE f = FindFirstFileW(u"C:\\Data\\*.PRN", &fd);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    EXPECT_EQ(W(fd.cFileName), u"copy.prn");
    EXPECT_FALSE(FindNextFileW(f, &fd));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_MORE_FILES);
    FindClose(f);
    f = FindFirstFileW(u"C:\\Data", &fd);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    FindClose(f);

    EXPECT_TRUE(DeleteFileW(u"C:\\Data\\copy.prn"));
    EXPECT_FALSE(DeleteFileW(u"C:\\Data\\copy.prn"));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
}

TEST_F(KernelTest, HeapsAndFaultInjection)
{
    void* a = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 16);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(((BYTE*)a)[15], 0);
    EXPECT_EQ(HeapSize(GetProcessHeap(), 0, a), 16u);

    PlatTest_FailAllocation(2);
    void* b = LocalAlloc(LPTR, 8);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(LocalAlloc(LPTR, 8), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_ENOUGH_MEMORY);
    void* c = LocalAlloc(LPTR, 8);
    EXPECT_NE(c, nullptr);

    // A fixed block shrinks in place; it grows only when allowed to move.
    void* shrunk = LocalReAlloc(b, 4, 0);
    EXPECT_EQ(shrunk, b);
    EXPECT_EQ(LocalSize(b), 4u);
    EXPECT_EQ(LocalReAlloc(b, 400, 0), nullptr);
    void* moved = LocalReAlloc(b, 400, LMEM_MOVEABLE | LMEM_ZEROINIT);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(((BYTE*)moved)[399], 0);
    EXPECT_EQ(LocalFree(moved), nullptr);
    EXPECT_EQ(LocalFree(c), nullptr);

    // A large block grown band by band keeps its bytes and zero-fills the
    // rest; the old address is no longer a block of the heap.
    const SIZE_T cbBand = 3u << 20;
    BYTE* page = (BYTE*)LocalAlloc(LPTR, cbBand);
    ASSERT_NE(page, nullptr);
    for (int band = 1; band < 4; ++band) {
        memset(page + (band - 1) * cbBand, 0x10 + band, cbBand);
        BYTE* grown = (BYTE*)LocalReAlloc(page, (band + 1) * cbBand, LMEM_MOVEABLE | LMEM_ZEROINIT);
        ASSERT_NE(grown, nullptr);
        if (grown != page) {
            EXPECT_EQ(LocalSize(page), 0u);
        }
        page = grown;
        for (int k = 0; k < band; ++k) EXPECT_EQ(page[k * cbBand + cbBand / 2], 0x11 + k);
        EXPECT_EQ(page[(band + 1) * cbBand - 1], 0);
    }
    EXPECT_EQ(LocalFree(page), nullptr);
    EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, a));

    // Destroying a private heap frees what it holds.
    HANDLE heap = HeapCreate(0, 0, 0);
    for (int i = 0; i < 10; ++i) ASSERT_NE(HeapAlloc(heap, 0, 100), nullptr);
    EXPECT_TRUE(HeapDestroy(heap));
}

TEST_F(KernelTest, LocaleAndClockFollowTheTestSetters)
{
    WCHAR buf[8];
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buf, 8), 2);
    EXPECT_EQ(W(buf), u".");
    PlatTest_SetLocale(u",", 0);
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buf, 8), 2);
    EXPECT_EQ(W(buf), u",");
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, buf, 8), 2);
    EXPECT_EQ(W(buf), u"0");
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, nullptr, 0), 2);
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SLANGUAGE, buf, 2), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    PlatTest_SetLocale(u".", 1);

    SYSTEMTIME fixed{2024, 2, 4, 29, 23, 59, 58, 5};
    PlatTest_SetLocalTime(&fixed);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    EXPECT_EQ(now.wYear, 2024);
    EXPECT_EQ(now.wDay, 29);
    EXPECT_EQ(now.wSecond, 58);
    PlatTest_SetLocalTime(nullptr);
}

TEST_F(KernelTest, NamedMutexIsSeenByAnotherProcess)
{
    HANDLE m = CreateMutexW(nullptr, FALSE, u"Local\\KwSingleInstance");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);
    EXPECT_EQ(InChild([] {
                  HANDLE c = CreateMutexW(nullptr, FALSE, u"Local\\KwSingleInstance");
                  return c && GetLastError() == ERROR_ALREADY_EXISTS ? 0 : 1;
              }),
              0);
    CloseHandle(m);
    HANDLE again = CreateMutexW(nullptr, TRUE, u"Local\\KwSingleInstance");
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);
    EXPECT_TRUE(ReleaseMutex(again));
    EXPECT_FALSE(ReleaseMutex(again));
    CloseHandle(again);
}

TEST_F(KernelTest, ProfileStringsRoundTrip)
{
    const WCHAR* file = u"C:\\Presets\\a.ini";
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Presets", nullptr));
    ASSERT_TRUE(WritePrivateProfileStringW(u"Media", u"Width", u"101.6", file));
    ASSERT_TRUE(WritePrivateProfileStringW(u"Media", u"Count", u"12", file));
    ASSERT_TRUE(WritePrivateProfileStringW(u"Other", u"Name", u"x", file));
    WCHAR buf[64];
    EXPECT_EQ(GetPrivateProfileStringW(u"media", u"width", u"", buf, 64, file), 5u);
    EXPECT_EQ(W(buf), u"101.6");
    EXPECT_EQ(GetPrivateProfileIntW(u"Media", u"Count", -1, file), 12u);
    EXPECT_EQ((INT)GetPrivateProfileIntW(u"Media", u"Missing", -1, file), -1);
    EXPECT_EQ(GetPrivateProfileStringW(u"Media", u"Missing", u"def  ", buf, 64, file), 3u);
    // All section names, each terminated, the list ending with an extra terminator.
    DWORD n = GetPrivateProfileStringW(nullptr, nullptr, nullptr, buf, 64, file);
    EXPECT_EQ(std::u16string(buf, n), std::u16string(u"Media\0Other\0", 12));
    ASSERT_TRUE(WritePrivateProfileStringW(u"Media", nullptr, nullptr, file));
    EXPECT_EQ(GetPrivateProfileStringW(u"Media", u"Width", u"", buf, 64, file), 0u);
}

// Every path the platform resolves stays on the machine's drives: ".." at a
// drive's root stays at the root. Names holding a character no file name may
// hold are refused by every call that takes a path.
TEST_F(KernelTest, PathsStayOnTheMachineAndBadNamesAreRefused)
{
    const std::string driveC = m_folder + "/drive_c";
    const struct {
        const char16_t* path;
        std::string host;
    } resolved[] = {
        {u"C:\\Users\\..\\..\\..\\..\\..\\..\\..\\tmp\\escape.dat", driveC + "/tmp/escape.dat"},
        {u"C:\\..\\x", driveC + "/x"},
        {u"\\..\\..\\x", driveC + "/x"},
        {u"C:\\Temp\\.\\a\\..\\b", driveC + "/Temp/b"},
        {u"Z:\\..\\..\\tmp", "/tmp"},
        {u"/tmp/../../etc", "/etc"},
        // Relative paths start at the current folder, which is the machine's
        // C:\ for a process started outside the machine.
        {u"a\\..\\..\\b", driveC + "/b"},
        {u"..\\..\\..\\tmp\\escape.dat", driveC + "/tmp/escape.dat"},
        {u"../../tmp", driveC + "/tmp"},
        {u"..", driveC + "/"},
        {u"Temp\\x", driveC + "/Temp/x"},
    };
    const auto checkResolved = [](const char16_t* path, const std::string& expected) {
        char host[4096];
        ASSERT_TRUE(PlatTest_ToHostPath(path, host, sizeof host));
        EXPECT_EQ(std::string(host), expected) << std::string(path, path + std::char_traits<char16_t>::length(path));
    };
    for (const auto& r : resolved)
        checkResolved(r.path, r.host);

    // A current folder the process sets is where relative paths start; ".."
    // still stops at its drive's root. The host program's own working folder
    // stays where it was.
    char linuxBefore[4096], linuxAfter[4096];
    ASSERT_TRUE(getcwd(linuxBefore, sizeof linuxBefore));
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Temp\\Work", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\Temp\\Work\\"));
    WCHAR current[MAX_PATH] = {};
    EXPECT_EQ(GetCurrentDirectoryW(MAX_PATH, current), 12u);
    EXPECT_EQ(W(current), u"C:\\Temp\\Work");
    checkResolved(u"f.dat", driveC + "/Temp/Work/f.dat");
    checkResolved(u"..\\..\\..\\..\\x", driveC + "/x");
    checkResolved(u"\\y", driveC + "/y");
    WCHAR full[MAX_PATH] = {};
    EXPECT_GT(GetFullPathNameW(u"..\\..\\..\\z.dat", MAX_PATH, full, nullptr), 0u);
    EXPECT_EQ(W(full), u"C:\\z.dat");
    ASSERT_TRUE(getcwd(linuxAfter, sizeof linuxAfter));
    EXPECT_EQ(std::string(linuxAfter), std::string(linuxBefore));
    EXPECT_FALSE(SetCurrentDirectoryW(u"C:\\Temp\\Missing"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\"));

    // Through the calls: what they make lands inside drive_c.
    const std::u16string up = u"C:\\Users\\..\\..\\..\\..\\..\\..\\..\\";
    ASSERT_TRUE(CreateDirectoryW((up + u"kwesc").c_str(), nullptr));
    HANDLE h = CreateFileW((up + u"kwesc\\f.dat").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_TRUE(CopyFileW((up + u"kwesc\\f.dat").c_str(), (up + u"kwesc\\g.dat").c_str(), FALSE));
    EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"K", u"V", (up + u"kwesc\\a.ini").c_str()));
    for (const char* made : {"", "/f.dat", "/g.dat", "/a.ini"})
        EXPECT_TRUE(std::filesystem::exists(driveC + "/kwesc" + made)) << made;
    // A relative path climbing as far as it likes lands inside drive_c too.
    const std::u16string relativeUp = u"..\\..\\..\\..\\..\\..\\..\\kwesc\\";
    h = CreateFileW((relativeUp + u"r.dat").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"K", u"V", (relativeUp + u"r.ini").c_str()));
    for (const char* made : {"/r.dat", "/r.ini"})
        EXPECT_TRUE(std::filesystem::exists(driveC + "/kwesc" + made)) << made;

    const std::u16string good = u"C:\\Temp\\good.dat";
    h = CreateFileW(good.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    for (const char16_t* bad : {u"<", u">", u":", u"\"", u"|", u"?", u"*"}) {
        const std::u16string name = u"C:\\Temp\\a" + std::u16string(bad) + u"b";
        const std::u16string folder = name + u"\\x.dat";
        SCOPED_TRACE(std::string(1, (char)bad[0]));
        const struct {
            const char* call;
            std::function<bool()> failed;
        } calls[] = {
            {"CreateFileW",
             [&] {
                 return CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr) ==
                        INVALID_HANDLE_VALUE;
             }},
            {"DeleteFileW", [&] { return !DeleteFileW(name.c_str()); }},
            {"CopyFileW to", [&] { return !CopyFileW(good.c_str(), name.c_str(), FALSE); }},
            {"CopyFileW from", [&] { return !CopyFileW(name.c_str(), good.c_str(), FALSE); }},
            {"MoveFileExW", [&] { return !MoveFileExW(good.c_str(), name.c_str(), 0); }},
            {"GetFileAttributesW", [&] { return GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES; }},
            {"SetFileAttributesW", [&] { return !SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL); }},
            {"CreateDirectoryW", [&] { return !CreateDirectoryW(name.c_str(), nullptr); }},
            {"RemoveDirectoryW", [&] { return !RemoveDirectoryW(name.c_str()); }},
            {"SetCurrentDirectoryW", [&] { return !SetCurrentDirectoryW(name.c_str()); }},
            {"FindFirstFileW",
             [&] {
                 WIN32_FIND_DATAW fd;
                 return FindFirstFileW((name + u"\\*").c_str(), &fd) == INVALID_HANDLE_VALUE;
             }},
            {"GetTempFileNameW",
             [&] {
                 WCHAR out[MAX_PATH];
                 return GetTempFileNameW(name.c_str(), u"t", 0, out) == 0;
             }},
            {"WritePrivateProfileStringW",
             [&] { return !WritePrivateProfileStringW(u"S", u"K", u"V", folder.c_str()); }},
            // Reads nothing: an empty text, even after the write above was
            // asked to put "V" there.
            {"GetPrivateProfileStringW",
             [&] {
                 WCHAR out[8] = {u'x', u'x', u'x', u'x', u'x', u'x', u'x', 0};
                 return GetPrivateProfileStringW(u"S", u"K", u"", out, 8, folder.c_str()) == 0 && out[0] == 0;
             }},
            {"LoadLibraryW", [&] { return LoadLibraryW(name.c_str()) == nullptr; }},
            {"ShellExecuteExW",
             [&] {
                 SHELLEXECUTEINFOW info{};
                 info.cbSize = sizeof info;
                 info.lpFile = name.c_str();
                 return !ShellExecuteExW(&info);
             }},
        };
        for (const auto& c : calls) {
            SetLastError(ERROR_SUCCESS);
            EXPECT_TRUE(c.failed()) << c.call;
            EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_NAME) << c.call;
        }
        FILE* f = nullptr;
        EXPECT_EQ(_wfopen_s(&f, name.c_str(), u"w"), EINVAL);
    }
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(driveC + "/Temp", ec))
        EXPECT_EQ(e.path().filename().string().find_first_of("<>:\"|?*"), std::string::npos) << e.path();
}

// A folder is listed in case-insensitive name order, whatever the order its
// entries were made in.
TEST_F(KernelTest, FolderListingsComeInNameOrder)
{
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Presets", nullptr));
    for (const char16_t* name : {u"P8", u"p4", u"P29", u"b", u"A", u"_x"}) {
        HANDLE h = CreateFileW((u"C:\\Presets\\" + std::u16string(name)).c_str(), GENERIC_WRITE, 0, nullptr,
                               CREATE_NEW, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        CloseHandle(h);
    }
    std::vector<std::u16string> listed;
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW(u"C:\\Presets\\*", &fd);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    do {
        if (W(fd.cFileName) != u"." && W(fd.cFileName) != u"..") listed.push_back(W(fd.cFileName));
    } while (FindNextFileW(find, &fd));
    FindClose(find);
    EXPECT_EQ(listed, (std::vector<std::u16string>{u"A", u"b", u"P29", u"p4", u"P8", u"_x"}));
}

// Files a killed process leaves behind are removed by the next process that
// meets them: state files it was writing aside in the machine folder (and
// empty journals nothing refers to, whoever wrote them), copies of settings
// files it was writing aside beside a settings file being written, its
// published windows. What a running process writes stays, and so does a
// copy aside with no file beside it (it may be anybody's).
TEST_F(KernelTest, LeftoversOfKilledProcessesAreSwept)
{
    pid_t dead = fork();
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);
    const std::string d = std::to_string(dead), live = std::to_string(getppid()), init = "1";
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Exports", nullptr));
    std::filesystem::create_directories(m_folder + "/windows");
    const std::string emptyJournal = "KWSTATE 1.2.3.4 644d1eed\n";
    const struct {
        std::string file;
        bool swept;
        std::string content = "x";
    } files[] = {
        {"/registry.snap.new." + d, true},
        {"/spooler.jrn.new." + d, true},
        {"/registry.snap.new." + live, false},
        {"/registry.jrn.new." + live, true, emptyJournal},
        {"/registry.jrn.new." + init, false, emptyJournal + "B 2 00000000\nxxE\n"},
        {"/spooler.jrn.new." + live, false, "KWSTATE 1.2.3.4 00000000\n"},
        {"/drive_c/Exports/a.dat.new." + d, true},
        {"/drive_c/Exports/a.dat.new." + live, false},
        {"/drive_c/Exports/b.dat.new." + d, false},
        {"/drive_c/Exports/c.dat", false},
        {"/drive_c/Exports/c.dat.new." + d, true},
        {"/drive_c/Exports/c.dat.damaged-1", false},
        {"/windows/" + d + ".4096", true},
        {"/windows/" + live + ".4096.new." + d, true},
        {"/windows/" + live + ".8192", false},
    };
    for (const auto& f : files) std::ofstream(m_folder + f.file) << f.content;

    PlatTest_SetMachineFolder(m_folder.c_str());  // as a process that starts
    EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"K", u"V", u"C:\\Exports\\a.dat"));
    HKEY key = nullptr;
    RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, &key);
    if (key) RegCloseKey(key);
    for (const auto& f : files) EXPECT_EQ(std::filesystem::exists(m_folder + f.file), !f.swept) << f.file;
}

// A file GetTempFileNameW made for a process that was killed (a preset it
// was writing aside, which a settings write already replaced by a new file
// of the same name) is removed with the copy it was writing aside of it when
// the next program starts; the files of a running process and those a
// process that ended normally left on purpose stay.
TEST_F(KernelTest, TempFilesOfKilledProcessesAreSwept)
{
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Presets", nullptr));
    const std::string folder = m_folder;
    enum End { Killed, Ended, Runs };
    // A child makes a temporary file, writes into it as a preset is written,
    // writes a copy aside, and ends as told (or waits to be killed).
    auto child = [&folder](End end) {
        int pipeFd[2];
        EXPECT_EQ(pipe(pipeFd), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            PlatTest_SetMachineFolder(folder.c_str());
            WCHAR name[MAX_PATH] = {};
            if (!GetTempFileNameW(u"C:\\Presets", u"prs", 0, name)) _exit(1);
            if (!WritePrivateProfileStringW(u"PRESET", u"Key", u"Value", name)) _exit(1);
            char host[4096] = {};
            if (!PlatTest_ToHostPath(name, host, sizeof host)) _exit(1);
            std::ofstream(std::string(host) + ".new." + std::to_string(getpid())) << "x";
            const std::string path = host;
            if (write(pipeFd[1], path.c_str(), path.size()) != (ssize_t)path.size()) _exit(1);
            close(pipeFd[1]);
            if (end == Killed) raise(SIGKILL);
            if (end == Runs) pause();
            exit(0);
        }
        close(pipeFd[1]);
        char buf[4096] = {};
        const ssize_t n = read(pipeFd[0], buf, sizeof buf - 1);
        close(pipeFd[0]);
        if (end != Runs) waitpid(pid, nullptr, 0);
        return std::make_tuple(std::string(buf, n > 0 ? (size_t)n : 0), std::to_string(pid), pid);
    };
    const auto [killedFile, killedPid, killed] = child(Killed);
    (void)killed;
    const auto [endedFile, endedPid, ended] = child(Ended);
    (void)endedPid;
    (void)ended;
    const auto [runningFile, runningPid, running] = child(Runs);
    ASSERT_FALSE(killedFile.empty());
    ASSERT_FALSE(endedFile.empty());
    ASSERT_FALSE(runningFile.empty());
    WCHAR mine[MAX_PATH] = {};
    ASSERT_NE(GetTempFileNameW(u"C:\\Presets", u"prs", 0, mine), 0u);

    // A program starts.
    const pid_t starts = fork();
    if (starts == 0) {
        PlatTest_SetMachineFolder(folder.c_str());
        _exit(0);
    }
    waitpid(starts, nullptr, 0);
    EXPECT_FALSE(std::filesystem::exists(killedFile));
    EXPECT_FALSE(std::filesystem::exists(killedFile + ".new." + killedPid));
    EXPECT_TRUE(std::filesystem::exists(endedFile));
    EXPECT_TRUE(std::filesystem::exists(runningFile));
    EXPECT_TRUE(std::filesystem::exists(runningFile + ".new." + runningPid));
    char host[4096] = {};
    ASSERT_TRUE(PlatTest_ToHostPath(mine, host, sizeof host));
    EXPECT_TRUE(std::filesystem::exists(host));
    kill(running, SIGKILL);
    waitpid(running, nullptr, 0);
}

}  // namespace
