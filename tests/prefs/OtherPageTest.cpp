// The Other page: its state per model class, the recording folder and its
// checks at apply, export and import with their messages and the media
// manager's command line, and the License dialog.
#include "SheetFixture.h"

#include <platform_test.h>

#include "Presets.h"
#include "UiPages.h"
#include "TestPrinters.h"

namespace prefstest {
namespace {

using Texts = std::vector<std::u16string>;

const std::u16string kDocuments = u"C:\\Users\\Tester\\Documents";

class OtherPageTest : public SheetTest {
protected:
    // Opens the sheet and switches to page index 1, which the first test confirms is titled
    // "Other". The optional prepare callback edits the public DEVMODEW and the OEMDEV block before
    // the sheet shows them, so a test can start from saved settings the controls could not
    // produce.
    void OpenOther(const WCHAR* driver, const std::function<void(DEVMODEW*, OEMDEV*)>& prepare = nullptr)
    {
        Open(driver, prepare);
        ShowPage(1);
    }
    // Reads the record of the most recent file or folder dialog, at index count − 1. The record is
    // zeroed first, so a failed lookup leaves empty fields rather than stack garbage, and the
    // EXPECT marks the test failed.
    static PLATTEST_FILE_DIALOG LastFileDialog()
    {
        PLATTEST_FILE_DIALOG info = {};
        EXPECT_TRUE(PlatTest_GetFileDialog(PlatTest_FileDialogCount() - 1, &info));
        return info;
    }
    // Any attribute answer, file or folder, counts as existing. Only INVALID_FILE_ATTRIBUTES means
    // absent.
    static bool Exists(const WCHAR* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }
};

// Each model starts on its own class's graphic format: the HK80 and PX120 on "Uncompressed 8-bit",
// the MV510B on "High Density". All three share the same three-entry list, millimetres, and the
// Documents folder. The four recording controls stay disabled until the recording box is ticked,
// which sets byRecordPrinterCode to 1.
TEST_F(OtherPageTest, StartsFromTheModelsClassAndTheDocumentsFolder)
{
    const struct {
        const WCHAR* driver;
        const char16_t* format;
    } cases[] = {{kHK80, u"Uncompressed 8-bit"}, {kPX120, u"Uncompressed 8-bit"}, {kMV510B, u"High Density"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.driver));
        // Each case clears the stored state first, so one model's saved settings cannot decide the
        // next model's defaults.
        Fresh();
        OpenOther(c.driver);
        EXPECT_EQ(Text(Page()), u"Other");
        EXPECT_EQ(Items(IDC_GRAPHIC_FORMAT_LIST), (Texts{u"High Density", u"RLE Compression", u"Uncompressed 8-bit"}));
        EXPECT_EQ(Text(IDC_GRAPHIC_FORMAT_LIST), std::u16string(c.format));
        EXPECT_EQ(Info(Item(IDC_UNIT_MM)).nCheck, BST_CHECKED);
        EXPECT_EQ(Text(IDC_LOG_DIRECTORY), kDocuments);
        for (int id : {IDC_OVERWRITE_FILES, IDC_DIRECTORY_LABEL, IDC_LOG_DIRECTORY, IDC_BROWSE_DIRECTORY})
            EXPECT_FALSE(Enabled(id)) << id;
        // A single click turns recording on. The loop below then expects every control tied to it
        // to be enabled.
        Click(IDC_RECORD_PRINTER_CODE);
        for (int id : {IDC_OVERWRITE_FILES, IDC_DIRECTORY_LABEL, IDC_LOG_DIRECTORY, IDC_BROWSE_DIRECTORY})
            EXPECT_TRUE(Enabled(id)) << id;
        EXPECT_EQ(Block()->byRecordPrinterCode, 1);
    }
}

// Only folders that still exist are kept. The log and import folders point nowhere and fall back
// to Documents. The export folder is created first, so it survives. The log folder's fallback also
// reaches szDirectoryText, the text the edit control shows.
TEST_F(OtherPageTest, FoldersThatAreGoneFallBackToTheDocumentsFolder)
{
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Exports", nullptr));
    OpenOther(kHK80, [](DEVMODEW*, OEMDEV* p) {
        wcscpy_s(p->szLogDirectory, u"C:\\Deleted\\Logs");
        wcscpy_s(p->szExportDirectory, u"C:\\Exports");
        wcscpy_s(p->szImportDirectory, u"C:\\Nowhere");
    });
    EXPECT_EQ(Text(IDC_LOG_DIRECTORY), kDocuments);
    EXPECT_EQ(std::u16string(Block()->szLogDirectory), kDocuments);
    EXPECT_EQ(std::u16string(Block()->szDirectoryText), kDocuments);
    EXPECT_EQ(std::u16string(Block()->szExportDirectory), u"C:\\Exports");
    EXPECT_EQ(std::u16string(Block()->szImportDirectory), kDocuments);
}

// Without USERPROFILE there is no Documents folder to build. The default stays empty rather than
// shrinking to a drive root, and the log edit shows nothing.
TEST_F(OtherPageTest, NoUserProfileGivesNoDocumentsFolder)
{
    unsetenv("USERPROFILE");
    OpenOther(kHK80);
    EXPECT_EQ(Block()->szDefaultDirectory[0], 0) << "not the root of a drive";
    EXPECT_EQ(Text(IDC_LOG_DIRECTORY), u"");
}

// A case pairs a typed log folder with the recording flag and the one message Apply must show. A
// null message means the typed folder is kept silently.
struct FolderCase {
    const char16_t* typed;
    bool recording;
    const char16_t* message;  // nullptr: kept without a message
};

// Apply checks the log folder only while recording is on. An existing folder is kept. An empty
// text, a path naming a file, or a missing folder gives the "Invalid folder location" message. A
// read-only folder gives "Access denied". With recording off, even a missing folder passes
// unchecked.
TEST_F(OtherPageTest, ApplyChecksTheRecordingFolder)
{
    const FolderCase cases[] = {
        {u"C:\\Logs", true, nullptr},
        {u"", true, u"Directory|Invalid folder location. Type a valid folder path."},
        {u"C:\\Logs\\job.prn", true, u"Directory|Invalid folder location. Type a valid folder path."},
        {u"C:\\Missing", true, u"Directory|Invalid folder location. Type a valid folder path."},
        {u"C:\\Locked", true, u"Directory|Access denied. Select another folder."},
        {u"C:\\Missing", false, nullptr},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(Narrow(c.typed) + (c.recording ? " recording" : ""));
        Fresh();
        // Every pass rebuilds the same layout: C:\Logs holding a file job.prn, and a read-only
        // C:\Locked. This way the file-path and access cases have something real to hit.
        ASSERT_TRUE(CreateDirectoryW(u"C:\\Logs", nullptr));
        ASSERT_TRUE(CreateDirectoryW(u"C:\\Locked", nullptr));
        ASSERT_TRUE(SetFileAttributesW(u"C:\\Locked", FILE_ATTRIBUTE_READONLY));
        HANDLE h = CreateFileW(u"C:\\Logs\\job.prn", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        CloseHandle(h);
        OpenOther(kHK80, [&](DEVMODEW*, OEMDEV* p) { p->byRecordPrinterCode = c.recording; });
        if (c.recording) {
            // An empty text is typed as erasing all.
            Enter(IDC_LOG_DIRECTORY, c.typed[0] ? c.typed : u"\b");
        } else {
            // With recording off the edit control is disabled and cannot be typed into, so the
            // text goes straight into the block.
            Block()->byRecordPrinterCode = 0;
            wcscpy_s(Block()->szDirectoryText, c.typed);
        }
        ASSERT_TRUE(Apply());
        // Traced: {"C:\\Missing", true, message} keeps Documents, {"C:\\Logs", true, nullptr}
        // keeps "C:\\Logs", and {"C:\\Missing", false, nullptr} keeps Documents, because the
        // unchecked text is never taken.
        const std::u16string kept = c.message ? kDocuments : std::u16string(c.recording ? c.typed : kDocuments);
        EXPECT_EQ(std::u16string(Block()->szLogDirectory), kept);
        EXPECT_EQ(Text(IDC_LOG_DIRECTORY), kept);
        EXPECT_EQ(MessageBoxes(), c.message ? Texts{c.message} : Texts{});
        SetFileAttributesW(u"C:\\Locked", FILE_ATTRIBUTE_NORMAL);
    }
}

// The log folder edit holds at most 100 characters. "C:\" plus 97 letters fills it exactly, so the
// extra "b" must be refused.
TEST_F(OtherPageTest, FolderTextIsLimitedTo100Characters)
{
    OpenOther(kHK80, [](DEVMODEW*, OEMDEV* p) { p->byRecordPrinterCode = 1; });
    HWND edit = Item(IDC_LOG_DIRECTORY);
    const std::u16string hundred = u"C:\\" + std::u16string(97, u'a');
    // Passing TRUE types over the whole text and FALSE adds to it, as the checks in these tests
    // rely on.
    ASSERT_TRUE(PlatTest_TypeText(edit, hundred.c_str(), TRUE));
    PlatTest_TypeText(edit, u"b", FALSE);
    EXPECT_EQ(Text(edit), hundred);
}

// The folder browser starts at the current log folder, Documents by default. The chosen folder
// goes into the edit, szLogDirectory and szDirectoryText together. A null answer stands for a
// cancelled browser.
TEST_F(OtherPageTest, BrowsingStartsAtTheLogFolder)
{
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Logs", nullptr));
    OpenOther(kHK80, [](DEVMODEW*, OEMDEV* p) { p->byRecordPrinterCode = 1; });
    PlatTest_PushFolderDialogAnswer(u"C:\\Logs");
    ASSERT_TRUE(Click(IDC_BROWSE_DIRECTORY));
    EXPECT_EQ(std::u16string(LastFileDialog().szInitialDir), kDocuments);
    EXPECT_EQ(Text(IDC_LOG_DIRECTORY), u"C:\\Logs");
    EXPECT_EQ(std::u16string(Block()->szLogDirectory), u"C:\\Logs");
    EXPECT_EQ(std::u16string(Block()->szDirectoryText), u"C:\\Logs");
    // A cancelled browser changes nothing.
    PlatTest_PushFolderDialogAnswer(nullptr);
    ASSERT_TRUE(Click(IDC_BROWSE_DIRECTORY));
    EXPECT_EQ(std::u16string(Block()->szLogDirectory), u"C:\\Logs");
}

// The chosen format and unit are stored as list indices: "RLE Compression" is 1 and inches is 1.
// The Basic page follows the unit at once, both in its unit label and in how the medium size is
// written, e.g. 4.00" X 6.00".
TEST_F(OtherPageTest, FormatAndUnitAreStoredAndReachTheBasicPage)
{
    OpenOther(kHK80);
    ASSERT_TRUE(Pick(IDC_GRAPHIC_FORMAT_LIST, u"RLE Compression"));
    ASSERT_TRUE(Click(IDC_UNIT_INCH));
    Click(IDC_RECORD_PRINTER_CODE);
    Click(IDC_OVERWRITE_FILES);
    EXPECT_EQ(Block()->byGraphicFormat, 1);
    EXPECT_EQ(Block()->byUnit, 1);
    EXPECT_EQ(Block()->byOverwriteFilesWithSameName, 1);
    ShowPage(0);
    EXPECT_EQ(Text(IDC_STOP_POSITION_UNIT), u"inch");
    EXPECT_EQ(Text(IDC_MEDIA_LIST), u"4X6 (4.00\" X 6.00\")");
}

// The SYSTEMTIME fields run year, month, day of week, day, hour, minute, second, milliseconds.
// That makes 7 March 2024 09:05:02, and the offered name is the driver name plus
// "_20240307090502". The answer "printer" has no extension, so ".dat" is added.
TEST_F(OtherPageTest, ExportOffersTheDriverAndTimeAndAddsTheExtension)
{
    const SYSTEMTIME when = {2024, 3, 0, 7, 9, 5, 2, 0};
    PlatTest_SetLocalTime(&when);
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Exports", nullptr));
    OpenOther(kHK80);
    PlatTest_PushFileDialogAnswer(u"C:\\Exports\\printer");
    ASSERT_TRUE(Click(IDC_EXPORT));
    // Clears the fixed time set above, so later code in this test sees the platform clock again.
    PlatTest_SetLocalTime(nullptr);
    const PLATTEST_FILE_DIALOG dialog = LastFileDialog();
    EXPECT_EQ(dialog.uKind, 1u);
    EXPECT_EQ(std::u16string(dialog.szFileName), kHK80 + std::u16string(u"_20240307090502"));
    EXPECT_EQ(std::u16string(dialog.szInitialDir), kDocuments);
    EXPECT_EQ(std::u16string(dialog.szDefExt), u"dat");
    EXPECT_EQ(std::u16string(dialog.szFilter), u"Config Files(*.dat)|*.dat|All Files (*.*)|*.*");
    EXPECT_EQ(dialog.nFilterIndex, 1u);
    EXPECT_EQ(dialog.dwFlags & OFN_FILEMUSTEXIST, 0u) << "an export makes a new file";
    EXPECT_TRUE(Exists(u"C:\\Exports\\printer.dat"));
    EXPECT_EQ(MessageBoxes(), Texts{u"Export|Settings exported."});
    // Only the icon bits of the first message box are compared, so other style flags may vary.
    UINT style = 0;
    PlatTest_GetMessageBox(0, nullptr, 0, nullptr, 0, &style);
    EXPECT_EQ(style & MB_ICONMASK, static_cast<UINT>(MB_ICONASTERISK));
    // The next export starts where the last one went.
    PlatTest_PushFileDialogAnswer(nullptr);
    // A cancelled dialog still records where it started. That shows the export folder was
    // remembered from the previous export.
    ASSERT_TRUE(Click(IDC_EXPORT));
    EXPECT_EQ(std::u16string(LastFileDialog().szInitialDir), u"C:\\Exports");
}

// The bare name "old.dat" resolves in the dialog's starting folder, Documents, where the read-only
// file was made. The first box is the overwrite question, answered Yes. The second box reports
// that writing was refused.
TEST_F(OtherPageTest, ExportOverAReadOnlyFileIsRefused)
{
    HANDLE h = CreateFileW(u"C:\\Users\\Tester\\Documents\\old.dat", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    CloseHandle(h);
    ASSERT_TRUE(SetFileAttributesW(u"C:\\Users\\Tester\\Documents\\old.dat", FILE_ATTRIBUTE_READONLY));
    OpenOther(kHK80);
    PlatTest_PushFileDialogAnswer(u"old.dat");
    PlatTest_PushMessageBoxAnswer(IDYES);  // overwrite it
    ASSERT_TRUE(Click(IDC_EXPORT));
    const Texts boxes = MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], u"Export|Access denied. Select another folder.");
    SetFileAttributesW(u"C:\\Users\\Tester\\Documents\\old.dat", FILE_ATTRIBUTE_NORMAL);
}

// The import must ask for an existing path and file. It then starts the media manager once,
// elevated through "runas", from the driver folder, with mode 1, the quoted file, the quoted
// driver name and the quoted printer name "Label". The page then takes the exported format and
// copies back. The import folder stays Documents.
TEST_F(OtherPageTest, ImportStartsTheMediaManagerAndRestoresTheSettings)
{
    OpenOther(kHK80);
    ASSERT_TRUE(Pick(IDC_GRAPHIC_FORMAT_LIST, u"RLE Compression"));
    Block()->nCopies = 4;
    PlatTest_PushFileDialogAnswer(u"C:\\Users\\Tester\\Documents\\saved.dat");
    ASSERT_TRUE(Click(IDC_EXPORT));
    Pick(IDC_GRAPHIC_FORMAT_LIST, u"High Density");
    Block()->nCopies = 1;

    PlatTest_ClearMessageBoxes();
    PlatTest_PushFileDialogAnswer(u"C:\\Users\\Tester\\Documents\\saved.dat");
    ASSERT_TRUE(Click(IDC_IMPORT));
    const PLATTEST_FILE_DIALOG dialog = LastFileDialog();
    EXPECT_EQ(dialog.uKind, 0u);
    EXPECT_EQ(dialog.dwFlags, static_cast<DWORD>(OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST));
    ASSERT_EQ(PlatTest_ShellExecuteCount(), 1);
    // The buffer sizes match the lengths passed next, so a longer verb, path or command line would
    // fail the lookup rather than overflow.
    WCHAR verb[16], file[MAX_PATH], params[1024];
    ASSERT_TRUE(PlatTest_GetShellExecute(0, verb, 16, file, MAX_PATH, params, 1024));
    EXPECT_EQ(std::u16string(verb), u"runas");
    EXPECT_EQ(std::u16string(file), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\KWMD37Act.exe");
    EXPECT_EQ(std::u16string(params),
              u" 1 \"C:\\Users\\Tester\\Documents\\saved.dat\" \"" + std::u16string(kHK80) + u"\" \"Label\"");
    EXPECT_EQ(MessageBoxes(), Texts{u"Import|Settings imported."});
    EXPECT_EQ(Block()->byGraphicFormat, 1);
    EXPECT_EQ(Text(IDC_GRAPHIC_FORMAT_LIST), u"RLE Compression");
    EXPECT_EQ(Block()->nCopies, 4u);
    EXPECT_EQ(std::u16string(Block()->szImportDirectory), kDocuments);
}

// After an import every page shows the imported settings, and neither the
// Basic page's controls nor the form and copies it left for the host are
// written over them.
TEST_F(OtherPageTest, ImportReachesTheBasicPageAndTheHost)
{
    // The exported settings are a custom medium, "Tear", 6 copies and a stop position of 7.6. The
    // Basic page then changes all four before the import. After Apply, each of them must come
    // back, both in the OEMDEV block and in the form name and copies of the public DEVMODE.
    AddLabelPrinter(kHK80);
    StoreLabelMedium(u"Narrow 90", 900, 500);
    Open(kHK80);
    ASSERT_TRUE(Pick(IDC_MEDIA_LIST, u"Narrow 90"));
    ASSERT_TRUE(Pick(IDC_POST_PRINT_LIST, u"Tear"));
    Enter(IDC_COPIES_EDIT, u"6");
    // The stop position is kept in tenths, so 7.6 typed here is stored as nFeedOffset 76.
    Enter(IDC_STOP_POSITION_EDIT, u"7.6");
    ShowPage(1);
    PlatTest_PushFileDialogAnswer(u"C:\\Users\\Tester\\Documents\\saved.dat");
    ASSERT_TRUE(Click(IDC_EXPORT));
    ShowPage(0);
    ASSERT_TRUE(Pick(IDC_MEDIA_LIST, u"4X6 (101.6 mm X 152.4 mm)"));
    ASSERT_TRUE(Pick(IDC_POST_PRINT_LIST, u"Use Current Printer Settings"));
    Enter(IDC_COPIES_EDIT, u"1");
    Enter(IDC_STOP_POSITION_EDIT, u"0");
    ShowPage(1);

    PlatTest_ClearMessageBoxes();
    PlatTest_PushFileDialogAnswer(u"C:\\Users\\Tester\\Documents\\saved.dat");
    ASSERT_TRUE(Click(IDC_IMPORT));
    EXPECT_EQ(MessageBoxes(), Texts{u"Import|Settings imported."});
    ASSERT_TRUE(Apply());
    const OEMDEV saved = SavedBlock();
    EXPECT_EQ(std::u16string(saved.Media.szMediaName), u"Narrow 90");
    EXPECT_EQ(saved.byPostPrintAction, 2);
    EXPECT_EQ(saved.nCopies, 6u);
    EXPECT_EQ(saved.nFeedOffset, 76);
    EXPECT_EQ(std::u16string(SavedPublic().dmFormName), u"Narrow 90");
    EXPECT_EQ(SavedPublic().dmCopies, 6);
    ShowPage(0);
    EXPECT_EQ(Text(IDC_MEDIA_LIST), u"Narrow 90");
    EXPECT_EQ(Text(IDC_POST_PRINT_LIST), u"Tear");
    EXPECT_EQ(Text(IDC_COPIES_EDIT), u"6");
    EXPECT_EQ(Text(IDC_STOP_POSITION_EDIT), u"7.6");

    // On a printer where the media manager stores the imported medium only
    // after the page took the import, the medium is still the one applied.
    sheet_.reset();
    ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, (FormsKey(kPrinter) + u"\\Narrow 90").c_str()), ERROR_SUCCESS);
    Open(kHK80);
    ASSERT_TRUE(Pick(IDC_MEDIA_LIST, u"4X4 (101.6 mm X 101.6 mm)"));
    ShowPage(1);
    PlatTest_PushFileDialogAnswer(u"C:\\Users\\Tester\\Documents\\saved.dat");
    ASSERT_TRUE(Click(IDC_IMPORT));
    // The medium's key is stored only after the import click has finished. Apply must still
    // resolve the imported name rather than the 4X4 picked before.
    StoreLabelMedium(u"Narrow 90", 900, 500);
    ASSERT_TRUE(Apply());
    EXPECT_EQ(std::u16string(SavedBlock().Media.szMediaName), u"Narrow 90");
}

// Values a file holds that no control can hold take the field's default;
// the rest of the file is imported.
TEST_F(OtherPageTest, ImportedValuesOutOfRangeTakeTheirDefaults)
{
    // The PX-120's export is overwritten with one bad value per key, using the key names exactly
    // as the file uses them. Traced results: Unit 7 → 0, Copies 0 → 1, GrahicFormat 9 → 2,
    // Darkness 99 → 7, ScaleX 5 → 1000, Brightness −21 → 0, PrintSpeed 30 → 255. In-range values
    // stay, such as ScaleY 1500, Contract −20 and Collated 1. CropPrint falls to 0 because this
    // model has no crop print.
    const std::u16string file = kDocuments + u"\\bad.dat";
    OpenOther(kPX120);
    PlatTest_PushFileDialogAnswer(file.c_str());
    ASSERT_TRUE(Click(IDC_EXPORT));
    const struct {
        const char16_t* section;
        const char16_t* key;
        const char16_t* value;
    } bad[] = {
        {u"COMMON", u"Unit", u"7"},          {u"COMMON", u"Copies", u"0"},
        {u"COMMON", u"GrahicFormat", u"9"},  {u"COMMON", u"Collated", u"1"},
        {u"PRESET", u"CropPrint", u"1"},     {u"PRESET", u"Darkness", u"99"},
        {u"PRESET", u"ScaleX", u"5"},        {u"PRESET", u"ScaleY", u"1500"},
        {u"PRESET", u"LabelPaperSize", u"Bogus"}, {u"PRESET", u"PostPrintAction", u"40"},
        {u"PRESET", u"FeedOffset", u"300"},  {u"PRESET", u"Brightness", u"-21"},
        {u"PRESET", u"Contract", u"-20"},    {u"PRESET", u"PrintSpeed", u"30"},
    };
    for (const auto& b : bad)
        ASSERT_TRUE(WritePrivateProfileStringW(b.section, b.key, b.value, file.c_str()));
    PlatTest_ClearMessageBoxes();
    PlatTest_PushFileDialogAnswer(file.c_str());
    ASSERT_TRUE(Click(IDC_IMPORT));
    EXPECT_EQ(MessageBoxes(), Texts{u"Import|Settings imported."});
    const OEMDEV* p = Block();
    EXPECT_EQ(p->byUnit, 0);
    EXPECT_EQ(p->nCopies, 1u);
    EXPECT_EQ(p->byGraphicFormat, 2);
    EXPECT_EQ(p->byCollated, 1) << "a value in range is imported";
    EXPECT_EQ(p->byCropPrint, 0) << "the PX-120 has no crop print";
    EXPECT_EQ(p->byDarkness, 7);
    EXPECT_EQ(p->dwScaleX, 1000u);
    EXPECT_EQ(p->dwScaleY, 1500u);
    EXPECT_EQ(std::u16string(p->szLabelPaperSize), u"4X6");
    EXPECT_EQ(p->byPostPrintAction, 0);
    EXPECT_EQ(p->nFeedOffset, 0);
    EXPECT_EQ(p->nBrightness, 0);
    EXPECT_EQ(p->nContrast, -20);
    EXPECT_EQ(p->byPrintSpeed, 255);
}

// When elevation is refused, the media manager never runs. The page reports the write failure, and
// the OEMDEV block must match its snapshot byte for byte.
TEST_F(OtherPageTest, RefusedElevationImportsNothing)
{
    OpenOther(kHK80);
    PlatTest_PushFileDialogAnswer(u"C:\\Users\\Tester\\Documents\\saved.dat");
    ASSERT_TRUE(Click(IDC_EXPORT));
    Pick(IDC_GRAPHIC_FORMAT_LIST, u"High Density");
    PlatTest_ClearMessageBoxes();
    const OEMDEV before = *Block();
    PlatTest_RefuseElevation(TRUE);
    PlatTest_PushFileDialogAnswer(u"C:\\Users\\Tester\\Documents\\saved.dat");
    ASSERT_TRUE(Click(IDC_IMPORT));
    EXPECT_EQ(MessageBoxes(), Texts{u"Import|The file cannot be saved.\nMake sure that it is possible to write to the "
                                    u"specified folder."});
    EXPECT_EQ(std::memcmp(&before, Block(), sizeof(OEMDEV)), 0);
}

// The file's DriverName is rewritten to another model's driver. Only that key differs from a good
// export, so the refusal comes from the name check alone.
TEST_F(OtherPageTest, AnotherDriversExportIsNotImported)
{
    OpenOther(kHK80);
    PlatTest_PushFileDialogAnswer(u"C:\\Users\\Tester\\Documents\\saved.dat");
    ASSERT_TRUE(Click(IDC_EXPORT));
    ASSERT_TRUE(WritePrivateProfileStringW(u"COMMON", u"DriverName", kHK81,
                                           u"C:\\Users\\Tester\\Documents\\saved.dat"));
    PlatTest_ClearMessageBoxes();
    PlatTest_PushFileDialogAnswer(u"C:\\Users\\Tester\\Documents\\saved.dat");
    ASSERT_TRUE(Click(IDC_IMPORT));
    EXPECT_EQ(MessageBoxes(), Texts{u"Import|The selected file can not  be imported."});
}

// The import start (mode 1) rejects a quote in either the file or the printer name. The media-only
// start (mode 0) has no file argument, so a quoted file does not stop it. A quoted printer name,
// or one of 1100 characters, stops both starts.
TEST_F(OtherPageTest, MediaManagerCommandLinesRefuseQuotes)
{
    const std::u16string tooLong(1100, u'p');
    const struct {
        const WCHAR* file;
        const WCHAR* printer;
        bool started;       // mode 1
        bool mediaStarted;  // mode 0 (no file)
    } cases[] = {
        {u"C:\\a.dat", u"Label", true, true},
        {u"C:\\a\".dat", u"Label", false, true},
        {u"C:\\a.dat", u"Dock \"2\"", false, false},
        {u"C:\\a.dat", tooLong.c_str(), false, false},
    };
    for (const auto& c : cases) {
        PlatTest_ClearShellExecutes();
        EXPECT_EQ(StartMediaManagerForImport(c.file, kHK80, c.printer) != FALSE, c.started) << Narrow(c.printer);
        // A refused start must not reach ShellExecute at all, so nothing is launched with a
        // partial command line.
        EXPECT_EQ(PlatTest_ShellExecuteCount(), c.started ? 1 : 0);
        PlatTest_ClearShellExecutes();
        EXPECT_EQ(StartMediaManagerForMedia(kHK80, c.printer, 1, 0) != FALSE, c.mediaStarted);
    }
}

// The License dialog shows the MIT licence text in a read-only edit subclassed with
// LicenseEditProc. A read-only edit asks its parent for colours through WM_CTLCOLORSTATIC, and the
// dialog answers with the stock white brush. A scroll message checks that repainting still works.
// Closing with OK ends the dialog with result 1.
TEST_F(OtherPageTest, LicenseShowsItsTextBlackOnWhite)
{
    OpenOther(kHK80);
    // The callback runs inside the modal dialog that the Click below opens, so it must press OK
    // itself for Click to return.
    OnNextDialog([](HWND dlg) {
        HWND edit = GetDlgItem(dlg, IDC_LICENSE_TEXT);
        const std::u16string text = SheetTest::Text(edit);
        EXPECT_NE(text.find(u"MIT License"), std::u16string::npos);
        EXPECT_NE(text.find(u"THE SOFTWARE IS PROVIDED \"AS IS\""), std::u16string::npos);
        EXPECT_TRUE(GetWindowLongPtrW(edit, GWL_STYLE) & ES_READONLY);
        EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(edit, GWLP_WNDPROC)), LicenseEditProc);
        EXPECT_EQ(SendMessageW(dlg, WM_CTLCOLORSTATIC, 0, reinterpret_cast<LPARAM>(edit)),
                  reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH)));
        SendMessageW(edit, WM_VSCROLL, SB_LINEDOWN, 0);  // repaints, still works
        PlatTest_Click(GetDlgItem(dlg, IDC_LICENSE_OK));
    });
    ASSERT_TRUE(Click(IDC_LICENSE));
    INT_PTR result = 0;
    WCHAR caption[64];
    ASSERT_TRUE(PlatTest_GetDialog(0, nullptr, caption, 64, &result));
    EXPECT_EQ(std::u16string(caption), u"License");
    EXPECT_EQ(result, 1);
}

}  // namespace
}  // namespace prefstest
