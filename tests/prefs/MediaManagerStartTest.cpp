// "Settings…" on the Basic page and "Import" on the Other page start the
// media manager program installed in the driver folder, which runs its own
// start-up on the command line the page built.
#include "SheetFixture.h"

#include <platform_test.h>
#include <shlwapi.h>

#include "MediaManagerExit.h"

namespace prefstest {
namespace {

const std::u16string kProgramFolder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3";
const WCHAR kExportFile[] = u"C:\\Users\\Tester\\Documents\\saved.dat";
// The media manager's single-instance mutex and its window title.
const WCHAR kMutexName[] = u"mutex_Dunmarrow_VexmoorSeries";
const WCHAR kListTitle[] = u"Media List";

class MediaManagerStartTest : public SheetTest {
protected:
    void SetUp() override
    {
        SheetTest::SetUp();
        // The program and its satellite where the machine tool installs them,
        // in place of the stand-in the fixture puts there.
        CopyIn(KW_MEDIA_MANAGER, kProgramFolder + u"\\KWMD37Act");
        CopyIn(KW_MEDIA_MANAGER_SATELLITE, kProgramFolder + u"\\KWMD37Act.so");
    }

    static void CopyIn(const char* source, const std::u16string& dest)
    {
        WCHAR src[MAX_PATH] = {};
        ASSERT_TRUE(PlatTest_FromHostPath(source, src, MAX_PATH)) << source;
        ASSERT_TRUE(CopyFileW(src, dest.c_str(), FALSE)) << source;
    }

    // The exit code of the one program started since the test began.
    static LONG ExitOfTheStart()
    {
        EXPECT_EQ(PlatTest_ShellExecuteCount(), 1);
        return PlatTest_WaitShellExecute(0, 60000);
    }

    static std::u16string ForegroundTitle()
    {
        WCHAR title[MAX_PATH] = {};
        return PlatTest_GetForegroundTitle(title, MAX_PATH) ? std::u16string(title) : std::u16string();
    }
};

TEST_F(MediaManagerStartTest, ImportHasTheMediaManagerReplaceTheStoredMedia)
{
    Open(kHK80);
    StoreLabelMedium(u"Shelf", 508, 254);
    ShowPage(1);
    PlatTest_PushFileDialogAnswer(kExportFile);
    ASSERT_TRUE(Click(IDC_EXPORT));
    // After the export the store changes: one medium gone, another added.
    ASSERT_EQ(SHDeleteKeyW(HKEY_LOCAL_MACHINE, (FormsKey(kPrinter) + u"\\Shelf").c_str()), ERROR_SUCCESS);
    StoreLabelMedium(u"Later", 600, 300);
    PlatTest_ClearShellExecutes();

    PlatTest_PushFileDialogAnswer(kExportFile);
    ASSERT_TRUE(Click(IDC_IMPORT));
    ASSERT_EQ(ExitOfTheStart(), 0);
    // The media manager's import put the exported store back, and the
    // medium as a form on the printer.
    EXPECT_EQ(ReadDword(FormsKey(kPrinter) + u"\\Shelf", u"mmLabelWidth"), 508);
    EXPECT_EQ(ReadDword(FormsKey(kPrinter) + u"\\Shelf", u"mmLabelLength"), 254);
    EXPECT_FALSE(KeyExists(FormsKey(kPrinter) + u"\\Later"));
    Printer printer(kPrinter);
    const std::vector<FormInfo> forms = ListForms(printer.get());
    const FormInfo* form = FindForm(forms, u"Shelf");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->size.cx, 50800);
    EXPECT_EQ(form->size.cy, 25400);
}

// A media manager that did not import (a damaged file, another media
// manager running) makes the import fail: nothing of the file is taken.
TEST_F(MediaManagerStartTest, AnImportTheMediaManagerDidNotDoIsReported)
{
    Open(kHK80);
    ShowPage(1);
    for (bool damaged : {true, false}) {
        SCOPED_TRACE(damaged ? "damaged file" : "another media manager runs");
        ASSERT_TRUE(Pick(IDC_GRAPHIC_FORMAT_LIST, u"RLE Compression"));
        PlatTest_PushFileDialogAnswer(kExportFile);
        ASSERT_TRUE(Click(IDC_EXPORT));
        ASSERT_TRUE(Pick(IDC_GRAPHIC_FORMAT_LIST, u"High Density"));
        StoreLabelMedium(u"Later", 600, 300);
        HANDLE hMutex = nullptr;
        if (damaged)
            ASSERT_TRUE(WritePrivateProfileStringW(u"COMMON", u"MediaNum", u"abc", kExportFile));
        else
            hMutex = CreateMutexW(nullptr, TRUE, kMutexName);
        PlatTest_ClearMessageBoxes();
        PlatTest_ClearShellExecutes();
        PlatTest_PushFileDialogAnswer(kExportFile);
        ASSERT_TRUE(Click(IDC_IMPORT));
        EXPECT_EQ(ExitOfTheStart(), damaged ? MEDIA_MANAGER_EXIT_IMPORT_FAILED : MEDIA_MANAGER_EXIT_RUNNING);
        EXPECT_EQ(MessageBoxes(), std::vector<std::u16string>{u"Import|The selected file can not  be imported."});
        EXPECT_EQ(Text(IDC_GRAPHIC_FORMAT_LIST), u"High Density");
        EXPECT_TRUE(KeyExists(FormsKey(kPrinter) + u"\\Later"));
        if (hMutex)
            CloseHandle(hMutex);
    }
}

TEST_F(MediaManagerStartTest, SettingsRunsTheMediaManagerForThePrinter)
{
    Open(kHK80);
    ASSERT_TRUE(Click(IDC_MEDIA_SETTINGS));
    EXPECT_EQ(ExitOfTheStart(), 0);

    // While another instance shows its list, the program started by
    // "Settings…" brings that list to the front and ends.
    HANDLE hMutex = CreateMutexW(nullptr, TRUE, kMutexName);
    ASSERT_NE(hMutex, nullptr);
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << "the program that ran has released its mutex";
    HWND hList = CreateWindowExW(0, u"STATIC", kListTitle, WS_OVERLAPPED | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(hList, nullptr);
    PlatTest_ClearShellExecutes();
    ASSERT_TRUE(Click(IDC_MEDIA_SETTINGS));
    EXPECT_EQ(ExitOfTheStart(), MEDIA_MANAGER_EXIT_RUNNING);
    EXPECT_EQ(ForegroundTitle(), kListTitle);
    DestroyWindow(hList);
    CloseHandle(hMutex);
}

// An import whose medium the printer did not have prints on that medium at
// once: the host lists the forms the printer had when the sheet opened, so
// the form the import registered goes into the settings directly; with
// preferences saved before and with none.
TEST_F(MediaManagerStartTest, ImportOfAMediumNewToThePrinterPrintsItAtOnce)
{
    for (const bool savedBefore : {false, true}) {
        SCOPED_TRACE(savedBefore ? "preferences saved before" : "preferences never saved");
        Fresh();
        CopyIn(KW_MEDIA_MANAGER, kProgramFolder + u"\\KWMD37Act");
        CopyIn(KW_MEDIA_MANAGER_SATELLITE, kProgramFolder + u"\\KWMD37Act.so");
        AddLabelPrinter(kHK80);
        StoreLabelMedium(u"Narrow 90", 900, 500);
        Open(kHK80);
        ASSERT_TRUE(Pick(IDC_MEDIA_LIST, u"Narrow 90"));
        Enter(IDC_COPIES_EDIT, u"6");
        ShowPage(1);
        PlatTest_PushFileDialogAnswer(u"C:\\Users\\Tester\\Documents\\saved.dat");
        ASSERT_TRUE(Click(IDC_EXPORT));
        sheet_.reset();
        // As on another machine: neither the medium nor its form.
        ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, (FormsKey(kPrinter) + u"\\Narrow 90").c_str()), ERROR_SUCCESS);
        ASSERT_TRUE(DeleteFormW(Printer(kPrinter).get(), const_cast<LPWSTR>(u"Narrow 90")));

        Open(kHK80);
        if (savedBefore) {
            ASSERT_TRUE(Apply());
        }
        ShowPage(1);
        PlatTest_ClearMessageBoxes();
        PlatTest_PushFileDialogAnswer(u"C:\\Users\\Tester\\Documents\\saved.dat");
        ASSERT_TRUE(Click(IDC_IMPORT));
        EXPECT_EQ(MessageBoxes(), std::vector<std::u16string>{u"Import|Settings imported."});
        ASSERT_TRUE(Apply());
        EXPECT_EQ(std::u16string(SavedPublic().dmFormName), u"Narrow 90");
        EXPECT_EQ(std::u16string(SavedBlock().Media.szMediaName), u"Narrow 90");
    }
}

}  // namespace
}  // namespace prefstest
