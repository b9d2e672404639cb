// File and folder dialogs, starting programs, finding another process's
// window, and folders opened as files.
#include <sys/wait.h>
#include <unistd.h>

#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "DialogFixture.h"

namespace dlgtest {
namespace {

// Maps a machine path such as C:\Programs to the host path behind it, so host-side code like
// std::filesystem and ifstream can reach the same file.
std::string HostPath(const WCHAR* path)
{
    char host[4096];
    EXPECT_TRUE(PlatTest_ToHostPath(path, host, sizeof host));
    return host;
}

// Creates or truncates an empty file. The ASSERT only returns from this helper, so the calling
// test keeps running after a failure.
void MakeFile(const WCHAR* path)
{
    HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
}

// SaveDialog: an OPENFILENAMEW set up for saving. The file member holds the proposed name and
// receives the chosen path, and ofn points into it, so the two live together.
struct SaveDialog {
    WCHAR file[MAX_PATH] = u"Quenwick_20240102030405";
    OPENFILENAMEW ofn = {};
    SaveDialog()
    {
        ofn.lStructSize = sizeof ofn;
        // The filter is description and pattern pairs, each NUL-terminated, closed by one more
        // NUL; the recorded dialog shows them joined by '|'.
        ofn.lpstrFilter = u"Config Files(*.dat)\0*.dat\0All Files (*.*)\0*.*\0";
        ofn.nFilterIndex = 1;
        ofn.lpstrFile = file;
        ofn.nMaxFile = MAX_PATH;
        ofn.lpstrInitialDir = u"C:\\Export";
        ofn.lpstrDefExt = u"dat";
        // OFN_OVERWRITEPROMPT asks before an existing file is replaced. OFN_PATHMUSTEXIST rejects
        // a path in a missing folder with a message box.
        ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    }
};

TEST_F(DialogTest, SaveDialogTakesTheTypedNameInItsFolder)
{
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Export", nullptr));
    SaveDialog s;
    // Queued answers are taken one per attempt. The typed "settings" gets lpstrDefExt appended and
    // is placed in the initial folder.
    PlatTest_PushFileDialogAnswer(u"settings");
    ASSERT_TRUE(GetSaveFileNameW(&s.ofn));
    EXPECT_EQ(std::u16string(s.file), u"C:\\Export\\settings.dat");
    // Offsets count characters. "C:\Export\" is 10 long, so the name starts at 10; "settings."
    // adds 9 more, which puts "dat" at 19.
    EXPECT_EQ(s.ofn.nFileOffset, 10);
    EXPECT_EQ(s.ofn.nFileExtension, 19);
    PLATTEST_FILE_DIALOG rec;
    ASSERT_TRUE(PlatTest_GetFileDialog(0, &rec));
    // uKind 1 marks this save dialog; the folder browser test below expects 2.
    EXPECT_EQ(rec.uKind, 1u);
    EXPECT_EQ(std::u16string(rec.szFileName), u"Quenwick_20240102030405");
    EXPECT_EQ(std::u16string(rec.szInitialDir), u"C:\\Export");
    EXPECT_EQ(std::u16string(rec.szFilter), u"Config Files(*.dat)|*.dat|All Files (*.*)|*.*");

    // Over an existing file the person is asked; "No" keeps the dialog open.
    MakeFile(u"C:\\Export\\settings.dat");
    SaveDialog again;
    PlatTest_PushFileDialogAnswer(u"settings.dat");
    PlatTest_PushFileDialogAnswer(u"C:\\Missing\\x.dat");
    // With no message box answer queued, the overwrite question is answered No and the dialog
    // stays open. The second answer names a missing folder and is refused with a message box. The
    // queue is then empty, so the dialog ends as a cancel, and CommDlgExtendedError returning 0
    // tells that apart from an error.
    EXPECT_FALSE(GetSaveFileNameW(&again.ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(PlatTest_MessageBoxCount(), 2);  // the overwrite question, then the missing folder
    PlatTest_PushMessageBoxAnswer(IDYES);
    PlatTest_PushFileDialogAnswer(u"settings.dat");
    // The queued IDYES answers the overwrite question, so the same name is now accepted.
    EXPECT_TRUE(GetSaveFileNameW(&again.ofn));
}

TEST_F(DialogTest, OpenDialogWantsAnExistingFile)
{
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Import", nullptr));
    MakeFile(u"C:\\Import\\old.dat");
    WCHAR file[MAX_PATH] = {};
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrInitialDir = u"C:\\Import";
    ofn.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    // An empty answer queue ends the dialog as a cancel.
    EXPECT_FALSE(GetOpenFileNameW(&ofn));  // nothing queued: cancelled
    PlatTest_PushFileDialogAnswer(u"new.dat");
    PlatTest_PushFileDialogAnswer(u"old.dat");
    // "new.dat" does not exist, so OFN_FILEMUSTEXIST rejects it with one message box and the
    // dialog takes the next answer.
    ASSERT_TRUE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(std::u16string(file), u"C:\\Import\\old.dat");
    EXPECT_EQ(PlatTest_MessageBoxCount(), 1);
    // A name that does not fit the caller's buffer.
    WCHAR small[8] = {};
    ofn.lpstrFile = small;
    ofn.nMaxFile = 8;
    PlatTest_PushFileDialogAnswer(u"old.dat");
    // "C:\Import\old.dat" needs 18 characters with its terminator. Only 8 are given, so the call
    // fails with FNERR_BUFFERTOOSMALL.
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), (DWORD)FNERR_BUFFERTOOSMALL);
}

// SelectStart: browse callback that selects the path passed as data once BFFM_INITIALIZED arrives.
// wParam TRUE says data is a path string.
int CALLBACK SelectStart(HWND hwnd, UINT msg, LPARAM, LPARAM data)
{
    if (msg == BFFM_INITIALIZED) SendMessageW(hwnd, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

TEST_F(DialogTest, FolderBrowserStartsAtTheCallersFolder)
{
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Logs", nullptr));
    WCHAR name[MAX_PATH] = {};
    BROWSEINFOW bi = {};
    bi.pszDisplayName = name;
    bi.ulFlags = BIF_NEWDIALOGSTYLE | BIF_EDITBOX | BIF_RETURNFSANCESTORS;
    bi.lpfn = SelectStart;
    bi.lParam = (LPARAM)u"C:\\Logs";
    // No folder answer is queued, so the browser returns nullptr as a cancel.
    EXPECT_EQ(SHBrowseForFolderW(&bi), nullptr);

    PlatTest_PushFolderDialogAnswer(u"C:\\Nowhere");
    // "C:\Nowhere" does not exist and is refused with one message box. The empty answer that
    // follows keeps the selection SelectStart made, C:\Logs.
    PlatTest_PushFolderDialogAnswer(u"");
    PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&bi);
    ASSERT_NE(pidl, nullptr);
    WCHAR path[MAX_PATH];
    ASSERT_TRUE(SHGetPathFromIDListW(pidl, path));
    EXPECT_EQ(std::u16string(path), u"C:\\Logs");
    EXPECT_EQ(std::u16string(name), u"Logs");
    // The returned item list belongs to the caller and is freed with CoTaskMemFree.
    CoTaskMemFree(pidl);
    EXPECT_EQ(PlatTest_MessageBoxCount(), 1);
    PLATTEST_FILE_DIALOG rec;
    // Index 1, because the cancelled browse above is recorded as dialog 0.
    ASSERT_TRUE(PlatTest_GetFileDialog(1, &rec));
    EXPECT_EQ(rec.uKind, 2u);
    EXPECT_EQ(std::u16string(rec.szInitialDir), u"C:\\Logs");
    EXPECT_EQ(std::u16string(rec.szResult), u"C:\\Logs");
}

// ProgramTest: adds a C:\Programs folder holding a copy of the echo test program. ReadOut reads
// the program's output file back from the host side.
class ProgramTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // The tests still start "C:\Programs\Echo.exe", so starting a program must find the file
        // even though its copy has no extension.
        ASSERT_TRUE(CreateDirectoryW(u"C:\\Programs", nullptr));
        // The built program is installed without its Windows extension.
        std::filesystem::copy_file(KW_ECHO_EXE, HostPath(u"C:\\Programs") + "/Echo");
    }
    // Returns the whole of C:\out.txt as the echo program wrote it, or an empty string if the file
    // cannot be opened.
    static std::string ReadOut()
    {
        std::ifstream in(HostPath(u"C:\\out.txt"));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(ProgramTest, StartsTheProgramWithItsCommandLine)
{
    SHELLEXECUTEINFOW e = {};
    e.cbSize = sizeof e;
    e.fMask = SEE_MASK_NOCLOSEPROCESS;
    e.lpVerb = u"runas";
    e.lpFile = u"C:\\Programs\\Echo.exe";
    // The leading space and the quoted "a  b" with its two spaces must reach the program
    // unchanged, as the expected output shows.
    e.lpParameters = u" 1 \"a  b\" C:\\out.txt";
    e.nShow = SW_SHOWDEFAULT;
    ASSERT_TRUE(ShellExecuteExW(&e));
    ASSERT_NE(e.hProcess, nullptr);
    // Waits up to 20 seconds. SEE_MASK_NOCLOSEPROCESS is what makes hProcess available to wait on.
    EXPECT_EQ(WaitForSingleObject(e.hProcess, 20000), (DWORD)WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(e.hProcess, &code));
    EXPECT_EQ(code, 7u);
    CloseHandle(e.hProcess);
    // The program writes the full command line first: its own path in quotes, then the parameters
    // with their leading space. The machine folder follows on a second line.
    EXPECT_EQ(ReadOut(), "\"C:\\Programs\\Echo.exe\"  1 \"a  b\" C:\\out.txt\n" + std::string(PlatTest_MachineFolder()) + "\n");

    // Without a handle the start is not waited for; a test can wait.
    e.fMask = 0;
    ASSERT_TRUE(ShellExecuteExW(&e));
    EXPECT_EQ(PlatTest_WaitShellExecute(1, 20000), 7);
    WCHAR verb[8], file[MAX_PATH], params[64];
    // Buffer sizes are in characters; 8 holds "runas" with its terminator.
    ASSERT_TRUE(PlatTest_GetShellExecute(1, verb, 8, file, MAX_PATH, params, 64));
    EXPECT_EQ(std::u16string(verb), u"runas");
    EXPECT_EQ(std::u16string(params), u" 1 \"a  b\" C:\\out.txt");
}

TEST_F(ProgramTest, RefusedElevationAndMissingProgramStartNothing)
{
    // Refused elevation fails only the "runas" start, with ERROR_CANCELLED. An "open" start of the
    // same program still runs and returns 7.
    PlatTest_RefuseElevation(TRUE);
    SHELLEXECUTEINFOW e = {};
    e.cbSize = sizeof e;
    e.lpVerb = u"runas";
    e.lpFile = u"C:\\Programs\\Echo.exe";
    e.lpParameters = u"C:\\out.txt";
    EXPECT_FALSE(ShellExecuteExW(&e));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_CANCELLED);
    e.lpVerb = u"open";
    EXPECT_TRUE(ShellExecuteExW(&e));  // no elevation asked
    EXPECT_EQ(PlatTest_WaitShellExecute(1, 20000), 7);

    e.lpFile = u"C:\\Programs\\Missing.exe";
    EXPECT_FALSE(ShellExecuteExW(&e));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    // hInstApp carries the SE_ERR_ code alongside the last error.
    EXPECT_EQ((UINT_PTR)e.hInstApp, (UINT_PTR)SE_ERR_FNF);
    EXPECT_EQ(PlatTest_WaitShellExecute(0, 0), -1);
}

// The child process creates the nested dialog and reports 'y' or 'n' on ready. It then blocks
// reading done, so its window exists for as long as the parent is checking.
TEST_F(DialogTest, AnotherProcessFindsAWindowByTitleAndBringsItForward)
{
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t child = fork();
    if (child == 0) {
        HWND h = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kNestedDialog), nullptr, RecordingProc, 0);
        char c = h ? 'y' : 'n';
        ssize_t w = write(ready[1], &c, 1);
        ssize_t r = read(done[0], &c, 1);
        // _exit leaves out the child's copy of process cleanup. The exit status is 0 only if both
        // pipe calls moved one byte.
        _exit(w == 1 && r == 1 ? 0 : 1);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    EXPECT_EQ(FindWindowW(nullptr, u"Media List"), nullptr);
    // The title match ignores case: "NESTED" finds the window titled "Nested", and GetWindowTextW
    // reports its 6 characters.
    HWND found = FindWindowW(nullptr, u"NESTED");
    ASSERT_NE(found, nullptr);
    WCHAR title[32];
    EXPECT_EQ(GetWindowTextW(found, title, 32), 6);
    EXPECT_TRUE(SetForegroundWindow(found));
    ASSERT_TRUE(PlatTest_GetForegroundTitle(title, 32));
    EXPECT_EQ(std::u16string(title), u"Nested");
    ASSERT_EQ(write(done[1], &c, 1), 1);
    int status = 0;
    // Blocks until the child has read from done and exited. A status of 0 means a normal exit with
    // code 0.
    waitpid(child, &status, 0);
    EXPECT_EQ(status, 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
    // Once the other process has ended its window is not found any more.
    EXPECT_EQ(FindWindowW(nullptr, u"Nested"), nullptr);
}

// Opening a folder with write access fails without FILE_FLAG_BACKUP_SEMANTICS. With the flag it
// succeeds until the folder is read-only; after that only read access is granted.
TEST_F(DialogTest, FoldersOpenWithBackupSemanticsOnly)
{
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Logs", nullptr));
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    EXPECT_EQ(CreateFileW(u"C:\\Logs", FILE_GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    HANDLE h = CreateFileW(u"C:\\Logs", FILE_GENERIC_WRITE, share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    ASSERT_TRUE(SetFileAttributesW(u"C:\\Logs", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(CreateFileW(u"C:\\Logs", FILE_GENERIC_WRITE, share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    h = CreateFileW(u"C:\\Logs", FILE_GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    SetFileAttributesW(u"C:\\Logs", FILE_ATTRIBUTE_NORMAL);
}

TEST_F(DialogTest, ReadOnlyFilesAreNotDeleted)
{
    // CREATE_NEW fails if the file already exists, so a leftover file would stop the test here.
    HANDLE h = CreateFileW(u"C:\\kept.ini", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    ASSERT_TRUE(SetFileAttributesW(u"C:\\kept.ini", FILE_ATTRIBUTE_READONLY));
    // The read-only attribute alone blocks the delete with ERROR_ACCESS_DENIED and the file stays.
    // Clearing the attribute lets DeleteFileW succeed.
    EXPECT_FALSE(DeleteFileW(u"C:\\kept.ini"));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    EXPECT_NE(GetFileAttributesW(u"C:\\kept.ini"), INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(SetFileAttributesW(u"C:\\kept.ini", FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFileW(u"C:\\kept.ini"));
}

}  // namespace
}  // namespace dlgtest
