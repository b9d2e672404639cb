// Preset files and the settings export file: formats, the preset list and
// its limits, export and import.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Presets.h"
#include "UiControls.h"
#include "UiTestSupport.h"

namespace {

using namespace uitest;

class PresetFilesTest : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        setenv("PROGRAMDATA", "C:\\ProgramData", 1);
        CreateDirectoryW(u"C:\\ProgramData", nullptr);
        heap_ = HeapCreate(0, 0, 0);
        ASSERT_TRUE(CreatePresetFolder(kPX120));
        ASSERT_TRUE(GetPresetFolder(kPX120, folder_));
    }
    void TearDown() override
    {
        HeapDestroy(heap_);
        MachineTest::TearDown();
    }
    static std::string Bytes(const WCHAR* path)
    {
        char host[4096];
        EXPECT_TRUE(PlatTest_ToHostPath(path, host, sizeof host));
        std::ifstream in(host, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static std::string Utf16(const std::u16string& s) { return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2); }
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
    ASSERT_TRUE(WritePresetFile(folder_, u"My  preset ", &written));
    const std::string bytes = Bytes(PresetPath(u"My  preset ").c_str());
    EXPECT_EQ(bytes.compare(0, 2, "\xFF\xFE"), 0);
    EXPECT_NE(bytes.find(Utf16(u"PrintPresetName=My\u00FF\u00FFpreset\u00FF\r\n")), std::string::npos);
    EXPECT_NE(bytes.find(Utf16(u"[COMMON]\r\nDriverName=Quenwick\u00FFPX-120\u00FF(203\u00FFdpi)\r\n[PRESET]\r\n")),
              std::string::npos);
    EXPECT_NE(bytes.find(Utf16(u"FeedOffset=-125\r\n")), std::string::npos);

    PresetRecord read = {};
    ASSERT_TRUE(ReadPresetFile(folder_, u"My  preset ", &read));
    EXPECT_EQ(std::u16string(read.szPresetName), u"My  preset ");
    EXPECT_EQ(memcmp(&read, &written, sizeof read), 0);
}

TEST_F(PresetFilesTest, MissingKeysReadTheirDefaults)
{
    ASSERT_TRUE(CreateUnicodeIniFile(PresetPath(u"Sparse").c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(u"PRESET", u"PrintSpeed", u"300", PresetPath(u"Sparse").c_str()));
    PresetRecord r = {};
    ASSERT_TRUE(ReadPresetFile(folder_, u"Sparse", &r));
    EXPECT_EQ(r.byPrintSpeed, 44);  // only the low byte of 300
    EXPECT_EQ(r.nBrightness, 20);
    EXPECT_EQ(r.dwCutInterval, 1u);
    EXPECT_EQ(r.byUseCurrentPrinter, 1);
    EXPECT_EQ(r.byDarkness, 7);
    EXPECT_EQ(r.byAlgorizationMode, 2);
    EXPECT_EQ(r.dwScaleX, 1000u);
    EXPECT_EQ(std::u16string(r.szPresetName), u"");  // the section names none
    EXPECT_FALSE(ReadPresetFile(folder_, u"Missing", &r));
}

TEST_F(PresetFilesTest, ListHoldsAHundredPresetsAndTheCountStopsPastIt)
{
    PresetRecord r = SamplePreset();
    for (int i = 0; i < 120; ++i) {
        WCHAR name[16];
        swprintf_s(name, 16, u"P%03d", i);
        ASSERT_TRUE(WritePresetFile(folder_, name, &r));
    }
    NameList list = {};
    ASSERT_TRUE(FindIniFile(folder_, &list, u"Current Settings"));
    EXPECT_EQ(list.dwCount, 101u);
    EXPECT_EQ(std::u16string(list.ppszNames[0]), u"Current Settings");
    std::u16string listed(list.ppszNames[1]);
    FreeNameList(&list);
    DWORD count = 0;
    ASSERT_TRUE(CountPresetFiles(folder_, &count));
    EXPECT_EQ(count, 102u);

    EXPECT_TRUE(PresetExists(heap_, folder_, u"CURRENT SETTINGS"));
    listed[0] = u'p';  // names are compared ignoring case
    EXPECT_TRUE(PresetExists(heap_, folder_, listed.c_str()));
    EXPECT_FALSE(PresetExists(heap_, folder_, u"Other"));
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
    ASSERT_TRUE(SetFileAttributesW(PresetPath(u"Kept").c_str(), FILE_ATTRIBUTE_READONLY));
    r.nBrightness = 9;
    EXPECT_FALSE(WritePresetFile(folder_, u"Kept", &r));
    EXPECT_EQ(Bytes(PresetPath(u"Kept").c_str()), before);
    SetFileAttributesW(PresetPath(u"Kept").c_str(), FILE_ATTRIBUTE_NORMAL);
    DWORD count = 0;
    CountPresetFiles(folder_, &count);
    EXPECT_EQ(count, 1u);  // no file left behind

    for (const WCHAR* bad : {u"..\\..\\evil", u"a/b", u"", u"this name is longer than thirty-five"}) {
        EXPECT_FALSE(WritePresetFile(folder_, bad, &r));
        EXPECT_FALSE(ReadPresetFile(folder_, bad, &r));
    }
    WCHAR path[MAX_PATH];
    EXPECT_FALSE(GetPresetFolder(u"..\\..\\Windows", path));
    EXPECT_FALSE(WritePresetFile(u"C:\\ProgramData\\Quenwick\\Nobody", u"X", &r));
}

class SettingsFileTest : public PresetFilesTest {
protected:
    void SetUp() override
    {
        PresetFilesTest::SetUp();
        ASSERT_TRUE(AddPrinter(u"Shipping", kPX120));
        StoreMedium(u"Shipping", u"Wide label", StoredMedium{0, 2, 1016, 508, 10, 10, 0, 0, 0, 30, 0, 30, 0});
        ASSERT_TRUE(CreateDirectoryW(u"C:\\Exports", nullptr));
        memset(&block_, 0, sizeof block_);
        wcscpy_s(block_.szDriverName, kPX120);
        PresetRecord r = SamplePreset();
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
    OEMDEV block_;
    const WCHAR* file_ = u"C:\\Exports\\settings.dat";
};

TEST_F(SettingsFileTest, ExportThenImportRestoresEverySetting)
{
    ASSERT_TRUE(ExportSettings(file_, heap_, &block_));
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
    DeleteAllPresetFiles(heap_, kPX120);
    ASSERT_TRUE(ImportSettings(file_, heap_, &changed));
    EXPECT_EQ(memcmp(&changed, &expected, sizeof changed), 0);
    PresetRecord weekly = {};
    ASSERT_TRUE(ReadPresetFile(folder_, u"Weekly run", &weekly));
    EXPECT_EQ(weekly.nBrightness, 11);
    DWORD count = 0;
    CountPresetFiles(folder_, &count);
    EXPECT_EQ(count, 2u);
}

TEST_F(SettingsFileTest, ImportOfAnotherDriverChangesNothing)
{
    ASSERT_TRUE(ExportSettings(file_, heap_, &block_));
    ASSERT_TRUE(WriteIniString(file_, u"COMMON", u"DriverName", u"Quenwick px-120 (203 dpi)"));
    OEMDEV other;
    memset(&other, 0x5A, sizeof other);
    wcscpy_s(other.szDriverName, kPX120);
    const OEMDEV before = other;
    EXPECT_FALSE(ImportSettings(file_, heap_, &other));
    EXPECT_EQ(memcmp(&other, &before, sizeof other), 0);
    DWORD count = 0;
    CountPresetFiles(folder_, &count);
    EXPECT_EQ(count, 2u);
    EXPECT_FALSE(ImportSettings(u"C:\\Exports\\missing.dat", heap_, &other));
}

TEST_F(SettingsFileTest, ImportSkipsNamesThatCannotBePresets)
{
    ASSERT_TRUE(ExportSettings(file_, heap_, &block_));
    ASSERT_TRUE(WriteIniString(file_, u"PRESET", u"PrintPresetName", u"..\\..\\Windows\\evil"));
    ASSERT_TRUE(WriteIniString(file_, u"PRESET_1", u"PrintPresetName", u"..\\..\\Windows\\evil"));
    ASSERT_TRUE(WriteIniString(file_, u"PRESET_2", u"PrintPresetName", u"current settings"));
    ASSERT_TRUE(WriteIniInt(file_, u"COMMON", u"PresetNum", 2147483647));
    OEMDEV imported;
    memset(&imported, 0, sizeof imported);
    wcscpy_s(imported.szDriverName, kPX120);
    ASSERT_TRUE(ImportSettings(file_, heap_, &imported));
    EXPECT_EQ(std::u16string(imported.szPrintPresetName), u"Current Settings");
    DWORD count = 9;
    CountPresetFiles(folder_, &count);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(GetFileAttributesW(u"C:\\Windows\\evil.ini"), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
