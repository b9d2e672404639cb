// Preset files and the settings export file: formats, the preset list and
// its limits, export and import.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "MediaStore.h"
#include "Presets.h"
#include "SettingsFile.h"
#include "UiControls.h"
#include "UiTestSupport.h"

namespace {

using namespace uitest;

// Gives each test a ProgramData folder, a private heap and a created preset folder for one model.
// This folder_ hides the base fixture's member of the same name, so code that needs the machine
// folder writes MachineTest::folder_.
class PresetFilesTest : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        // The variable and the folder are both in place before any preset function runs in SetUp.
        setenv("PROGRAMDATA", "C:\\ProgramData", 1);
        CreateDirectoryW(u"C:\\ProgramData", nullptr);
        // Heap passed to PresetExists, DeleteAllPresetFiles, and the export and import calls; it
        // is destroyed in TearDown before the machine is.
        heap_ = HeapCreate(0, 0, 0);
        ASSERT_TRUE(CreatePresetFolder(kPX120));
        // Writes the model's folder path into this fixture's folder_, which every preset call
        // below uses.
        ASSERT_TRUE(GetPresetFolder(kPX120, folder_));
    }
    void TearDown() override
    {
        HeapDestroy(heap_);
        MachineTest::TearDown();
    }
    // Reads a file's raw bytes through its host path; a file that cannot be opened reads as an
    // empty string.
    static std::string Bytes(const WCHAR* path)
    {
        char host[4096];
        EXPECT_TRUE(PlatTest_ToHostPath(path, host, sizeof host));
        std::ifstream in(host, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Reinterprets UTF-16 code units as bytes in the host's order, so expected text can be
    // searched for in the bytes read back; on a little-endian host, u"A" gives the bytes 41 00.
    static std::string Utf16(const std::u16string& s) { return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2); }
    // Every field is set away from its default, with several negative values, so a round trip that
    // drops a field or a sign changes the bytes that are compared.
    static PresetRecord SamplePreset()
    {
        PresetRecord r = {};
        wcscpy_s(r.szDriverName, kPX120);
        wcscpy_s(r.szMediaName, u"Shipping label");
        wcscpy_s(r.szLabelPaperSize, u"4X6");
        r.byUseCurrentPrinter = 0;
        r.byPrintSpeed = 3;
        r.byDarkness = 12;
        r.byPostPrintAction = 5;
        r.byOccurrence = 3;
        r.dwCutInterval = 40;
        r.nFeedOffset = -125;
        r.byAlgorizationMode = 1;
        r.nBrightness = -5;
        r.nContrast = 7;
        r.nPositionAdjustmentOffsetH = -30;
        r.nPositionAdjustmentOffsetV = 45;
        r.byMirrorImage = 1;
        r.byNegative = 1;
        r.by180Rotation = 1;
        r.byTrimTapeAfterData = 1;
        r.byCropPrint = 1;
        r.byCropPrintMode = 1;
        r.dwScaleX = 1500;
        r.dwScaleY = 800;
        return r;
    }
    std::u16string PresetPath(const std::u16string& name) { return std::u16string(folder_) + u"\\" + name + u".ini"; }
    HANDLE heap_ = nullptr;
    WCHAR folder_[MAX_PATH] = {};
};

TEST_F(PresetFilesTest, PresetRoundTripKeepsEverySpaceAndSign)
{
    PresetRecord written = SamplePreset();
    // The name has a doubled inner space and a trailing space, which the plain form cannot keep as
    // written.
    ASSERT_TRUE(WritePresetFile(folder_, u"My  preset ", &written));
    const std::string bytes = Bytes(PresetPath(u"My  preset ").c_str());
    // The file starts with the UTF-16 little-endian byte order mark.
    EXPECT_EQ(bytes.compare(0, 2, "\xFF\xFE"), 0);
    // Each space is stored as U+00FF, so "My  preset " is written as My, two U+00FF, preset and
    // one U+00FF.
    EXPECT_NE(bytes.find(Utf16(u"PrintPresetName=My\u00FF\u00FFpreset\u00FF\r\n")), std::string::npos);
    EXPECT_NE(bytes.find(Utf16(u"[COMMON]\r\nDriverName=Quenwick\u00FFPX-120\u00FF(203\u00FFdpi)\r\n[PRESET]\r\n")),
              std::string::npos);
    EXPECT_NE(bytes.find(Utf16(u"FeedOffset=-125\r\n")), std::string::npos);

    PresetRecord read = {};
    ASSERT_TRUE(ReadPresetFile(folder_, u"My  preset ", &read));
    EXPECT_EQ(std::u16string(read.szPresetName), u"My  preset ");
    // written never had a name set, so an equal compare expects WritePresetFile to have put the
    // name into the record it was given.
    EXPECT_EQ(memcmp(&read, &written, sizeof read), 0);
}

// Every text comes back as it was written, also those the plain form (spaces
// stored as U+00FF) cannot carry; a text it carries is written as before,
// and a whole text that no longer matches its plain key is not taken.
TEST_F(PresetFilesTest, StringsComeBackWhole)
{
    // Scratch file outside the preset folder, so no preset count is affected.
    const WCHAR* file = u"C:\\ProgramData\\strings.ini";
    ASSERT_TRUE(CreateUnicodeIniFile(file));
    // U+00FF itself, leading, trailing and doubled spaces, quotes and tabs are the texts the plain
    // form cannot carry unchanged; "plain" is the text it can.
    const std::u16string texts[] = {
        u"Ha\u00FF label", u"\u00FF", u"\u00FF\u00FF end ", u"  two  spaces ", u"\"quoted\"", u"'single'",
        u"\tTabbed\t", u"plain",
    };
    for (const std::u16string& text : texts) {
        SCOPED_TRACE(Narrow(text));
        ASSERT_TRUE(WriteIniString(file, u"S", u"Name", text.c_str()));
        WCHAR read[MAX_PATH] = {};
        // The return value is the length of the text in characters, e.g. 5 for "plain".
        EXPECT_EQ(ReadIniString(file, u"S", u"Name", read), text.size());
        EXPECT_EQ(std::u16string(read), text);
    }
    // A text the plain form carries leaves the file as it always was.
    const std::string bytes = Bytes(file);
    EXPECT_NE(bytes.find(Utf16(u"[S]\r\nName=plain\r\n")), std::string::npos);
    // A text the plain form carries adds no second key next to the plain one.
    EXPECT_EQ(bytes.find(Utf16(u"NameExact")), std::string::npos);

    // Readers of the plain key alone read the plain form; a plain key written
    // over by such a writer is read as it is.
    ASSERT_TRUE(WriteIniString(file, u"S", u"Name", u"Ha\u00FF label"));
    WCHAR plain[MAX_PATH] = {};
    GetPrivateProfileStringW(u"S", u"Name", u"", plain, MAX_PATH, file);
    // The space becomes U+00FF, and the U+00FF that was already in the text stays, so two of them
    // stand in a row.
    EXPECT_EQ(std::u16string(plain), u"Ha\u00FF\u00FFlabel");
    // A writer that knows only the plain key overwrites it; the exact text no longer matches, so
    // ReadIniString takes the plain key and turns each U+00FF back into a space.
    ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"Name", u"Other\u00FFname", file));
    WCHAR read[MAX_PATH] = {};
    ReadIniString(file, u"S", u"Name", read);
    EXPECT_EQ(std::u16string(read), u"Other name");
}

TEST_F(PresetFilesTest, MissingKeysReadTheirDefaults)
{
    // The file holds PrintSpeed alone, so every other field must come from its own default.
    ASSERT_TRUE(CreateUnicodeIniFile(PresetPath(u"Sparse").c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(u"PRESET", u"PrintSpeed", u"300", PresetPath(u"Sparse").c_str()));
    PresetRecord r = {};
    ASSERT_TRUE(ReadPresetFile(folder_, u"Sparse", &r));
    // 300 is over a byte: 300 - 256 = 44.
    EXPECT_EQ(r.byPrintSpeed, 44);  // only the low byte of 300
    // Missing keys give their own defaults rather than zero, e.g. 20 for brightness and 1000 for
    // the scale.
    EXPECT_EQ(r.nBrightness, 20);
    EXPECT_EQ(r.dwCutInterval, 1u);
    EXPECT_EQ(r.byUseCurrentPrinter, 1);
    EXPECT_EQ(r.byDarkness, 7);
    EXPECT_EQ(r.byAlgorizationMode, 2);
    EXPECT_EQ(r.dwScaleX, 1000u);
    EXPECT_EQ(std::u16string(r.szPresetName), u"");  // the section names none
    // A preset without a file is not read.
    EXPECT_FALSE(ReadPresetFile(folder_, u"Missing", &r));
}

TEST_F(PresetFilesTest, ListHoldsAHundredPresetsAndTheCountStopsPastIt)
{
    PresetRecord r = SamplePreset();
    // Writes 120 presets named P000 to P119, since %03d pads to three digits.
    for (int i = 0; i < 120; ++i) {
        WCHAR name[16];
        swprintf_s(name, 16, u"P%03d", i);
        ASSERT_TRUE(WritePresetFile(folder_, name, &r));
    }
    NameList list = {};
    // The name passed in is put first, ahead of the names of the files found.
    ASSERT_TRUE(FindIniFile(folder_, &list, u"Current Settings"));
    // 101 is the first name plus 100 files: the list stops at a hundred although 120 files exist.
    EXPECT_EQ(list.dwCount, 101u);
    EXPECT_EQ(std::u16string(list.ppszNames[0]), u"Current Settings");
    std::u16string listed(list.ppszNames[1]);
    FreeNameList(&list);
    DWORD count = 0;
    ASSERT_TRUE(CountPresetFiles(folder_, &count));
    // The count goes past the hundred the list holds and stops at 102, short of the 120 files.
    EXPECT_EQ(count, 102u);

    // Case is ignored for the fixed first name as well.
    EXPECT_TRUE(PresetExists(heap_, folder_, u"CURRENT SETTINGS"));
    listed[0] = u'p';  // names are compared ignoring case
    EXPECT_TRUE(PresetExists(heap_, folder_, listed.c_str()));
    EXPECT_FALSE(PresetExists(heap_, folder_, u"Other"));
    // A folder that does not exist finds nothing, not even the fixed first name.
    EXPECT_FALSE(PresetExists(heap_, u"C:\\ProgramData\\Quenwick\\Nobody", u"Current Settings"));

    // Deleting all presets removes every file, not just the hundred listed.
    DeleteAllPresetFiles(heap_, kPX120);
    ASSERT_TRUE(CountPresetFiles(folder_, &count));
    EXPECT_EQ(count, 0u);
}

TEST_F(PresetFilesTest, FailedWriteKeepsTheOldPresetAndBadNamesAreRefused)
{
    PresetRecord r = SamplePreset();
    ASSERT_TRUE(WritePresetFile(folder_, u"Kept", &r));
    const std::string before = Bytes(PresetPath(u"Kept").c_str());
    // Read-only makes the next write of this preset fail.
    ASSERT_TRUE(SetFileAttributesW(PresetPath(u"Kept").c_str(), FILE_ATTRIBUTE_READONLY));
    r.nBrightness = 9;
    EXPECT_FALSE(WritePresetFile(folder_, u"Kept", &r));
    // The old bytes are still there after the failure, so a write does not cut the old file before
    // its new content is complete.
    EXPECT_EQ(Bytes(PresetPath(u"Kept").c_str()), before);
    SetFileAttributesW(PresetPath(u"Kept").c_str(), FILE_ATTRIBUTE_NORMAL);
    DWORD count = 0;
    CountPresetFiles(folder_, &count);
    EXPECT_EQ(count, 1u);  // no file left behind

    // Parent-folder steps, a slash, an empty name and a 36-character name are refused both for
    // writing and for reading.
    for (const WCHAR* bad : {u"..\\..\\evil", u"a/b", u"", u"this name is longer than thirty-five"}) {
        EXPECT_FALSE(WritePresetFile(folder_, bad, &r));
        EXPECT_FALSE(ReadPresetFile(folder_, bad, &r));
    }
    WCHAR path[MAX_PATH];
    // A model name with parent-folder steps yields no folder.
    EXPECT_FALSE(GetPresetFolder(u"..\\..\\Windows", path));
    // Writing into a folder that does not exist fails instead of creating it.
    EXPECT_FALSE(WritePresetFile(u"C:\\ProgramData\\Quenwick\\Nobody", u"X", &r));
}

// Declared here and defined in the next anonymous-namespace block of this file, so the fixture
// below can call it.
std::vector<std::pair<std::u16string, std::string>> PresetFiles(const WCHAR* folder);

// Adds a printer of the model with one stored medium, an export folder, a filled settings block,
// and two preset files that differ only in brightness.
class SettingsFileTest : public PresetFilesTest {
protected:
    void SetUp() override
    {
        PresetFilesTest::SetUp();
        ASSERT_TRUE(AddPrinter(u"Shipping", kPX120));
        // The third value, 1016, is exported below as a MediaWidth of 101.6.
        StoreMedium(u"Shipping", u"Wide label", StoredMedium{0, 2, 1016, 508, 10, 10, 0, 0, 0, 30, 0, 30, 0});
        ASSERT_TRUE(CreateDirectoryW(u"C:\\Exports", nullptr));
        // Zeroed byte by byte, so the memcmp compares later see no leftover bytes.
        memset(&block_, 0, sizeof block_);
        wcscpy_s(block_.szDriverName, kPX120);
        PresetRecord r = SamplePreset();
        // The sample preset's fields are copied into the block first; the fields that only the
        // block holds are set after.
        PresetToSettings(&block_, &r);
        wcscpy_s(block_.szPrintPresetName, u"Daily");
        wcscpy_s(block_.szLogDirectory, u"C:\\Logs");
        block_.byGraphicFormat = 1;
        block_.byUnit = 1;
        block_.byRecordPrinterCode = 1;
        block_.byOverwriteFilesWithSameName = 1;
        block_.nCopies = 3;
        block_.byCollated = 1;
        ASSERT_TRUE(WritePresetFile(folder_, u"Daily", &r));
        r.nBrightness = 11;
        ASSERT_TRUE(WritePresetFile(folder_, u"Weekly run", &r));
    }
    // The file is refused and neither the block of another printer of the
    // driver nor the preset files change.
    void ExpectImportRefusedAndNothingChanged()
    {
        const auto presetsBefore = PresetFiles(folder_);
        OEMDEV other;
        // Filled with 0x5A, so any byte the import writes, even a zero, shows up in the compare.
        memset(&other, 0x5A, sizeof other);
        // The block names the same driver as the export, so a refusal can only come from the
        // file's content.
        wcscpy_s(other.szDriverName, kPX120);
        const OEMDEV before = other;
        EXPECT_FALSE(ImportSettings(file_, heap_, &other));
        EXPECT_EQ(memcmp(&other, &before, sizeof other), 0);
        EXPECT_EQ(PresetFiles(folder_), presetsBefore);
    }
    OEMDEV block_;
    const WCHAR* file_ = u"C:\\Exports\\settings.dat";
};

TEST_F(SettingsFileTest, ExportThenImportRestoresEverySetting)
{
    ASSERT_TRUE(ExportSettings(file_, heap_, &block_));
    // Two presets, Daily and Weekly run, and one medium are counted in COMMON.
    EXPECT_EQ((INT)GetPrivateProfileIntW(u"COMMON", u"PresetNum", -1, file_), 2);
    EXPECT_EQ((INT)GetPrivateProfileIntW(u"COMMON", u"MediaNum", -1, file_), 1);
    WCHAR text[MAX_PATH];
    ReadIniString(file_, u"MEDIA_1", u"MediaName", text);
    EXPECT_EQ(std::u16string(text), u"Wide label");
    GetPrivateProfileStringW(u"MEDIA_1", u"MediaWidth", u"", text, MAX_PATH, file_);
    EXPECT_EQ(std::u16string(text), u"101.6");

    OEMDEV expected = block_;
    expected.byCropPrint = 0;  // the PX-120 has no crop print: an import keeps it off
    OEMDEV changed;
    memset(&changed, 0, sizeof changed);
    wcscpy_s(changed.szDriverName, kPX120);
    // Presets are removed before the import, so any preset file afterwards can only have come from
    // the file.
    DeleteAllPresetFiles(heap_, kPX120);
    ASSERT_TRUE(ImportSettings(file_, heap_, &changed));
    EXPECT_EQ(memcmp(&changed, &expected, sizeof changed), 0);
    PresetRecord weekly = {};
    ASSERT_TRUE(ReadPresetFile(folder_, u"Weekly run", &weekly));
    EXPECT_EQ(weekly.nBrightness, 11);
    DWORD count = 0;
    CountPresetFiles(folder_, &count);
    // Both presets are written back, and no other preset file appears.
    EXPECT_EQ(count, 2u);
}

TEST_F(SettingsFileTest, ImportOfAnotherDriverChangesNothing)
{
    ASSERT_TRUE(ExportSettings(file_, heap_, &block_));
    // Only the letter case of the driver name differs, and that alone is enough to refuse the
    // file.
    ASSERT_TRUE(WriteIniString(file_, u"COMMON", u"DriverName", u"Quenwick px-120 (203 dpi)"));
    ExpectImportRefusedAndNothingChanged();
    DWORD count = 0;
    CountPresetFiles(folder_, &count);
    EXPECT_EQ(count, 2u);
    OEMDEV other = block_;
    // A file that does not exist is refused as well.
    EXPECT_FALSE(ImportSettings(u"C:\\Exports\\missing.dat", heap_, &other));
}

TEST_F(SettingsFileTest, ImportSkipsNamesThatCannotBePresets)
{
    ASSERT_TRUE(ExportSettings(file_, heap_, &block_));
    // Both the block's own preset name and one preset section carry a name with parent-folder
    // steps.
    ASSERT_TRUE(WriteIniString(file_, u"PRESET", u"PrintPresetName", u"..\\..\\Windows\\evil"));
    ASSERT_TRUE(WriteIniString(file_, u"PRESET_1", u"PrintPresetName", u"..\\..\\Windows\\evil"));
    ASSERT_TRUE(WriteIniString(file_, u"PRESET_2", u"PrintPresetName", u"current settings"));
    OEMDEV imported;
    memset(&imported, 0, sizeof imported);
    wcscpy_s(imported.szDriverName, kPX120);
    ASSERT_TRUE(ImportSettings(file_, heap_, &imported));
    // A block preset name that cannot be a preset falls back to "Current Settings".
    EXPECT_EQ(std::u16string(imported.szPrintPresetName), u"Current Settings");
    // Starts at 9, so a result of 0 shows the count was actually written.
    DWORD count = 9;
    CountPresetFiles(folder_, &count);
    // No preset is created: the name with parent-folder steps is skipped, and so is the fixed name
    // written in other case.
    EXPECT_EQ(count, 0u);
    // Nothing is written outside the preset folder.
    EXPECT_EQ(GetFileAttributesW(u"C:\\Windows\\evil.ini"), INVALID_FILE_ATTRIBUTES);
}

}  // namespace

namespace {

// The preset files of the folder: name and content.
std::vector<std::pair<std::u16string, std::string>> PresetFiles(const WCHAR* folder)
{
    std::vector<std::pair<std::u16string, std::string>> files;
    WIN32_FIND_DATAW data;
    const std::u16string pattern = std::u16string(folder) + u"\\*.ini";
    // Only .ini files are matched; when none are found, the list is returned empty.
    HANDLE h = FindFirstFileW(pattern.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return files;
    do {
        const std::u16string path = std::u16string(folder) + u"\\" + data.cFileName;
        char host[4096];
        EXPECT_TRUE(PlatTest_ToHostPath(path.c_str(), host, sizeof host));
        std::ifstream in(host, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        files.emplace_back(data.cFileName, bytes.str());
    } while (FindNextFileW(h, &data));
    FindClose(h);
    // Sorted by name, so two snapshots of the same folder compare equal whatever order the search
    // returns.
    std::sort(files.begin(), files.end());
    return files;
}

// A file that does not read completely, or holds what no export writes, is
// refused before anything changes: the block and every preset stay.
TEST_F(SettingsFileTest, DamagedFilesAreRefusedAndChangeNothing)
{
    // Builds a damage step that writes one key of the export file, or deletes it when the value is
    // null; the step copies section, key and value, so they must outlive the cases array.
    const auto setKey = [this](const WCHAR* section, const WCHAR* key, const WCHAR* value) {
        return [=, this] { ASSERT_TRUE(WritePrivateProfileStringW(section, key, value, file_)); };
    };
    // One character over the medium-name limit.
    const std::u16string longName(MEDIA_NAME_MAX_CHARS + 1, u'n');
    struct Case {
        const char* what;
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"preset count that is no number", setKey(u"COMMON", u"PresetNum", u"abc")},
        {"empty preset count", setKey(u"COMMON", u"PresetNum", u"")},
        {"no preset count", setKey(u"COMMON", u"PresetNum", nullptr)},
        {"no media count", setKey(u"COMMON", u"MediaNum", nullptr)},
        {"media count that is no number", setKey(u"COMMON", u"MediaNum", u"1x")},
        {"preset count above the sections", setKey(u"COMMON", u"PresetNum", u"3")},
        {"more presets than a list holds", setKey(u"COMMON", u"PresetNum", u"101")},
        {"media count of 256", setKey(u"COMMON", u"MediaNum", u"256")},
        {"file cut inside COMMON",
         [this] {
             // Deletes the later COMMON keys and every preset and medium section, so the file
             // reads as if it ended partway through COMMON.
             for (const WCHAR* key : {u"Copies", u"Collated", u"PresetNum", u"MediaNum"})
                 WritePrivateProfileStringW(u"COMMON", key, nullptr, file_);
             for (const WCHAR* section : {u"PRESET", u"PRESET_1", u"PRESET_2", u"MEDIA_1"})
                 WritePrivateProfileStringW(section, nullptr, nullptr, file_);
         }},
        {"copies that are no number", setKey(u"COMMON", u"Copies", u"abc")},
        {"a preset missing a key", setKey(u"PRESET_2", u"Brightness", nullptr)},
        {"a feed offset that is no integer", setKey(u"PRESET", u"FeedOffset", u"1.5")},
        {"a number beyond 32 bits", setKey(u"PRESET_1", u"ScaleX", u"4294967296")},
        {"a width that is no number", setKey(u"MEDIA_1", u"MediaWidth", u"abc")},
        {"a medium missing a key", setKey(u"MEDIA_1", u"MarkOffset", nullptr)},
        {"a name too long to print", setKey(u"MEDIA_1", u"MediaName", longName.c_str())},
        {"an empty medium name", setKey(u"MEDIA_1", u"MediaName", u"")},
    };
    // Both presets must exist before the cases run, because each case checks that they are left
    // unchanged.
    ASSERT_EQ(PresetFiles(folder_).size(), 2u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh export for each case keeps the damage from one case out of the next.
        DeleteFileW(file_);
        ASSERT_TRUE(ExportSettings(file_, heap_, &block_));
        c.damage();
        ExpectImportRefusedAndNothingChanged();
    }

    // A whole file that holds no preset empties the list.
    DeleteFileW(file_);
    ASSERT_TRUE(ExportSettings(file_, heap_, &block_));
    // The returned step is called at once: a count of 0 makes the import drop every preset.
    setKey(u"COMMON", u"PresetNum", u"0")();
    OEMDEV imported;
    memset(&imported, 0, sizeof imported);
    wcscpy_s(imported.szDriverName, kPX120);
    // The import succeeds, and all presets are gone although the preset sections are still in the
    // file.
    EXPECT_TRUE(ImportSettings(file_, heap_, &imported));
    EXPECT_TRUE(PresetFiles(folder_).empty());
}

// Every export tells how many presets it holds, also without a preset folder.
TEST_F(SettingsFileTest, ExportWithoutPresetFolderCountsNoPreset)
{
    DeleteAllPresetFiles(heap_, kPX120);
    // The folder itself is removed, not only its files.
    ASSERT_TRUE(RemoveDirectoryW(folder_));
    ASSERT_TRUE(ExportSettings(file_, heap_, &block_));
    WCHAR text[MAX_PATH];
    ASSERT_TRUE(ReadIniKeyText(file_, u"COMMON", u"PresetNum", text));
    // The key is written as "0" and not left out.
    EXPECT_EQ(std::u16string(text), u"0");
    INT presets = -1, media = -1;
    // The file passes the check with no preset and with the one stored medium.
    EXPECT_TRUE(CheckSettingsExportFile(file_, kPX120, &presets, &media));
    EXPECT_EQ(presets, 0);
    EXPECT_EQ(media, 1);
}

// Runs fn in a child process that is killed before its nth change of a file
// or folder; true when it was killed, false when it ran to its end.
bool RunKilledAt(int nth, const std::string& machine, const std::function<bool()>& fn)
{
    // The child runs on its own copy of the test's memory; only the files it changes are seen by
    // the parent.
    const pid_t pid = fork();
    if (pid == 0) {
        // The child points the platform layer at the same machine folder, so its changes land
        // where the parent reads.
        PlatTest_SetMachineFolder(machine.c_str());
        PlatTest_KillAtFileChange(nth);
        const bool ok = fn();
        // Turned off after fn returns, so the end of the child cannot be counted as a file change.
        PlatTest_KillAtFileChange(0);
        // _exit skips the exit handlers and destructors the child copied from the parent, such as
        // the test framework's.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    // Any end other than a kill or a clean exit, including a failed export, is reported with its
    // status.
    EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
    return WIFSIGNALED(status);
}

// An export killed at any step leaves the earlier export whole, or the new
// one whole: never a cut file.
TEST_F(SettingsFileTest, AKilledExportLeavesTheEarlierFileOrTheNewOne)
{
    ASSERT_TRUE(ExportSettings(file_, heap_, &block_));
    const std::string earlier = Bytes(file_);
    // The new export: other settings, one more medium.
    block_.nCopies = 9;
    StoreMedium(u"Shipping", u"Second label", StoredMedium{0, 2, 800, 400, 0, 0, 0, 0, 0, 30, 0, 30, 0});
    const WCHAR* reference = u"C:\\Exports\\reference.dat";
    // The reference starts as the earlier file and is exported over, so it holds exactly what a
    // whole new export over the earlier file gives.
    ASSERT_TRUE(CopyFileW(file_, reference, FALSE));
    ASSERT_TRUE(ExportSettings(reference, heap_, &block_));
    const std::string whole = Bytes(reference);
    ASSERT_NE(whole, earlier);

    int killed = 0;
    // Kills the child before change 1, 2, 3 and so on, until a run ends without a kill; 999 is the
    // upper bound.
    for (int nth = 1; nth < 1000; ++nth) {
        SCOPED_TRACE("killed before change " + std::to_string(nth));
        {
            std::ofstream out;  // the earlier export back in place
            char host[4096];
            ASSERT_TRUE(PlatTest_ToHostPath(file_, host, sizeof host));
            out.open(host, std::ios::binary | std::ios::trunc);
            out << earlier;
        }
        // Copies made here are captured by reference; each child works on its own copy after fork.
        OEMDEV block = block_;
        HANDLE heap = heap_;
        const WCHAR* file = file_;
        const bool wasKilled = RunKilledAt(nth, MachineTest::folder_, [&] { return ExportSettings(file, heap, &block) != FALSE; });
        const std::string now = Bytes(file_);
        EXPECT_TRUE(now == earlier || now == whole) << now.size() << " bytes";
        if (!wasKilled) {
            // A run that was not killed must leave exactly the new file.
            EXPECT_EQ(now, whole);
            break;
        }
        ++killed;
    }
    EXPECT_GT(killed, 20) << "an export makes many changes";
}

}  // namespace

namespace {

// An import killed at any step leaves the driver's presets as they were or
// as the file holds them, once the folder is next asked for, and nothing
// beside the folder.
TEST_F(SettingsFileTest, AKilledImportReplacesThePresetsWholeOrNotAtAll)
{
    ASSERT_TRUE(ExportSettings(file_, heap_, &block_));
    // The file names two of the presets Alpha and Beta, so an imported folder differs from the one
    // it replaces.
    ASSERT_TRUE(WriteIniString(file_, u"PRESET_1", u"PrintPresetName", u"Alpha"));
    ASSERT_TRUE(WriteIniString(file_, u"PRESET_2", u"PrintPresetName", u"Beta"));
    const auto before = PresetFiles(folder_);
    char host[4096];
    ASSERT_TRUE(PlatTest_ToHostPath(folder_, host, sizeof host));
    const std::string hostFolder = host;
    // The preset folder is asked for first, as after each killed run below, and then wiped and
    // filled with the earlier files.
    const auto restore = [&] {
        WCHAR folder[MAX_PATH];
        ASSERT_TRUE(GetPresetFolder(kPX120, folder));
        std::filesystem::remove_all(hostFolder);
        std::filesystem::create_directory(hostFolder);
        for (const auto& [name, bytes] : before) {
            std::ofstream out(hostFolder + "/" + Narrow(name), std::ios::binary);
            out << bytes;
        }
    };
    OEMDEV imported = block_;
    // A first full import fixes what the folder looks like after a complete run.
    ASSERT_TRUE(ImportSettings(file_, heap_, &imported));
    const auto after = PresetFiles(folder_);
    ASSERT_EQ(after.size(), 2u);
    // Sorted by name, so Alpha comes first.
    ASSERT_EQ(after[0].first, u"Alpha.ini");

    int killed = 0;
    for (int nth = 1; nth < 1000; ++nth) {
        SCOPED_TRACE("killed before change " + std::to_string(nth));
        restore();
        OEMDEV block = block_;
        HANDLE heap = heap_;
        const WCHAR* file = file_;
        const bool wasKilled =
            RunKilledAt(nth, MachineTest::folder_, [&] { return ImportSettings(file, heap, &block) != FALSE; });
        WCHAR folder[MAX_PATH];
        // This ask is the point from which the folder must be whole again.
        ASSERT_TRUE(GetPresetFolder(kPX120, folder));
        const auto now = PresetFiles(folder_);
        EXPECT_TRUE(now == before || now == after) << now.size() << " presets";
        // After that ask, neither a .new nor an .old folder is left beside the preset folder.
        EXPECT_FALSE(std::filesystem::exists(hostFolder + ".new"));
        EXPECT_FALSE(std::filesystem::exists(hostFolder + ".old"));
        if (!wasKilled) {
            EXPECT_EQ(now, after);
            break;
        }
        ++killed;
    }
    EXPECT_GT(killed, 5);
}

}  // namespace
