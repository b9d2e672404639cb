// Import of the media sections of a settings export file: the file is
// written with the settings files' own value forms, as the UI plug-in's
// export writes it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "ImportMedia.h"
#include "IniValues.h"
#include "MediaStore.h"
#include "PelbrookFixture.h"

namespace {

const WCHAR kFile[] = u"C:\\Export\\settings.dat";

struct Section {
    const WCHAR* name;
    int type;
    float width, length, right, left, top, bottom;
    int sensor;
    float gap, gapOffset, mark, markOffset;
};

class ImportTest : public PelbrookTest {
protected:
    void SetUp() override
    {
        PelbrookTest::SetUp();
        AddPrinter(u"P", kHK94);
        AddPrinter(u"Q", kHK94);
        AddPrinter(u"R", kPX120);
        ASSERT_TRUE(CreateDirectoryW(u"C:\\Export", nullptr));
        // What the printers held before the import.
        Store(u"P", u"4X6", {0, 0, 1016, 1524, 0, 0, 0, 0, 1, 30, 0, 30, 0});
        Store(u"Q", u"Old", {0, 0, 500, 500, 0, 0, 0, 0, 0, 30, 0, 30, 0});
        Store(u"R", u"Kept", {0, 0, 500, 500, 0, 0, 0, 0, 0, 30, 0, 30, 0});
    }

    static void WriteFile(const WCHAR* driver, const WCHAR* mediaNum, const std::vector<Section>& sections)
    {
        NewExportFile(kFile, driver);
        if (mediaNum)
            SetKey(kFile, u"COMMON", u"MediaNum", mediaNum);
        int i = 0;
        for (const Section& s : sections) {
            WCHAR section[32];
            swprintf_s(section, 32, u"MEDIA_%d", ++i);
            WriteIniString(kFile, section, u"MediaName", s.name);
            WriteIniByte(kFile, section, u"MediaType", static_cast<BYTE>(s.type));
            WriteIniByte(kFile, section, u"MediaMethod", 1);
            WriteIniFloat(kFile, section, u"MediaWidth", s.width);
            WriteIniFloat(kFile, section, u"MediaLength", s.length);
            WriteIniFloat(kFile, section, u"MarginRight", s.right);
            WriteIniFloat(kFile, section, u"MarginLeft", s.left);
            WriteIniFloat(kFile, section, u"MarginTop", s.top);
            WriteIniFloat(kFile, section, u"MarginBottom", s.bottom);
            WriteIniByte(kFile, section, u"MediaSensorSetting", static_cast<BYTE>(s.sensor));
            WriteIniFloat(kFile, section, u"GapHeight", s.gap);
            WriteIniFloat(kFile, section, u"GapOffset", s.gapOffset);
            WriteIniFloat(kFile, section, u"MarkHeight", s.mark);
            WriteIniFloat(kFile, section, u"MarkOffset", s.markOffset);
        }
    }

    static std::vector<std::u16string> Names(const std::u16string& printer) { return StoredNames(printer); }

    // The stores of P, Q and R as they were before the import.
    void ExpectUnchanged()
    {
        EXPECT_EQ(Names(u"P"), std::vector<std::u16string>{u"4X6"});
        EXPECT_EQ(Names(u"Q"), std::vector<std::u16string>{u"Old"});
        EXPECT_EQ(Names(u"R"), std::vector<std::u16string>{u"Kept"});
    }
};

const Section kA = {u"Alpha", 0, 101.6f, 50.8f, 1.4f, 1.4f, 0, 0, 1, 3.0f, 0, 3.0f, 0};
const Section kB = {u"Beta", 2, 60.0f, 40.0f, 0, 0, 5.0f, 0, 0, 3.0f, -1.5f, 3.0f, 0};
const Section kC = {u"Gamma", 3, 60.0f, 40.0f, 0, 0, 5.0f, 2.0f, 0, 3.0f, 0, 3.0f, 0};
const Section kD = {u"Delta", 0, 20.0f, 20.0f, 0, 0, 0, 0, 0, 3.0f, 0, 3.0f, 0};

TEST_F(ImportTest, MediaReplaceTheDriversStoreAndBecomeFormsOnTheNamedPrinter)
{
    WriteFile(kHK94, u"3", {kA, kB, kC, kD});
    ASSERT_TRUE(ImportMediaSettings(kFile, kHK94, u"P"));
    // Registry order is sorted by name.
    const std::vector<std::u16string> imported = {u"Alpha", u"Beta", u"Gamma"};
    EXPECT_EQ(Names(u"P"), imported);
    EXPECT_EQ(Names(u"Q"), imported);
    EXPECT_EQ(Names(u"R"), std::vector<std::u16string>{u"Kept"});

    const StoredValues alpha = {0, 1, 1016, 508, 14, 14, 0, 0, 1, 30, 0, 30, 0};
    EXPECT_EQ(*Stored(u"Q", u"Alpha"), alpha);
    // Type 2 stores no top margin; the gap offset keeps its sign.
    const StoredValues beta = {2, 1, 600, 400, 0, 0, 0, 0, 0, 30, static_cast<DWORD>(-15), 30, 0};
    EXPECT_EQ(*Stored(u"P", u"Beta"), beta);
    EXPECT_EQ((*Stored(u"P", u"Gamma"))[6], 50u);
    EXPECT_EQ((*Stored(u"P", u"Gamma"))[7], 20u);

    const auto formsP = Forms(u"P");
    for (const auto& name : imported)
        EXPECT_TRUE(formsP.count(name)) << Narrow(name);
    EXPECT_EQ(formsP.at(u"Alpha").right, 101600 - 1400);
    EXPECT_FALSE(formsP.count(u"Delta"));
    for (const auto& name : imported)
        EXPECT_FALSE(Forms(u"Q").count(name)) << Narrow(name);
}

TEST_F(ImportTest, MediaCountsAndNames)
{
    struct Case {
        const char* what;
        const WCHAR* mediaNum;
        std::vector<std::u16string> stored;
    };
    const Case cases[] = {
        {"count 0: everything of the driver goes", u"0", {}},
        {"count 1", u"1", {u"Alpha"}},
        {"count 2", u"2", {u"Alpha", u"Beta"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(kHK94, c.mediaNum, {kA, kB});
        ASSERT_TRUE(ImportMediaSettings(kFile, kHK94, u"P"));
        EXPECT_EQ(Names(u"P"), c.stored);
        EXPECT_EQ(Names(u"Q"), c.stored);
        EXPECT_EQ(Names(u"R"), std::vector<std::u16string>{u"Kept"});
        DeleteFileW(kFile);
    }
}

TEST_F(ImportTest, RefusedFilesChangeNothing)
{
    struct Case {
        const char* what;
        const WCHAR* driverInFile;
        const WCHAR* mediaNum;
        const WCHAR* file;
        const WCHAR* driver;
        const WCHAR* printer;
    };
    const Case cases[] = {
        {"driver name in other letter case", kHK94OtherCase, u"1", kFile, kHK94, u"P"},
        {"another driver", kPX120, u"1", kFile, kHK94, u"P"},
        {"no such file", kHK94, u"1", u"C:\\Export\\missing.dat", kHK94, u"P"},
        {"empty printer name", kHK94, u"1", kFile, kHK94, u""},
        {"empty file name", kHK94, u"1", u"", kHK94, u"P"},
        {"count 256 would delete everything and import nothing", kHK94, u"256", kFile, kHK94, u"P"},
        {"count 257 would import one of them", kHK94, u"257", kFile, kHK94, u"P"},
        {"negative count", kHK94, u"-1", kFile, kHK94, u"P"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(c.driverInFile, c.mediaNum, {kA});
        EXPECT_FALSE(ImportMediaSettings(c.file, c.driver, c.printer));
        ExpectUnchanged();
        EXPECT_FALSE(Forms(u"P").count(u"Alpha"));
        DeleteFileW(kFile);
    }

    // A path longer than the buffer is refused: cut to 259 characters it
    // would name another file, which here is a valid export file.
    const std::u16string cut = u"C:\\Export\\" + std::u16string(249, u'a');
    ASSERT_EQ(cut.size(), 259u);
    WriteFile(kHK94, u"1", {kA});
    ASSERT_TRUE(MoveFileW(kFile, cut.c_str()));
    EXPECT_FALSE(ImportMediaSettings((cut + u".dat").c_str(), kHK94, u"P"));
    ExpectUnchanged();
}

// A file that does not read completely is refused whole: the driver's media
// stay as they were and no form is registered.
TEST_F(ImportTest, DamagedFilesChangeNothing)
{
    struct Case {
        const char* what;
        const WCHAR* mediaNum;
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"count that is no number", u"abc", [] {}},
        {"empty count", u"", [] {}},
        {"count with a sign", u"+2", [] {}},
        {"no count", nullptr, [] {}},
        {"no preset count", u"2", [] { WritePrivateProfileStringW(u"COMMON", u"PresetNum", nullptr, kFile); }},
        {"file cut inside COMMON", u"2",
         [] {
             for (const WCHAR* key : {u"Copies", u"Collated", u"PresetNum", u"MediaNum"})
                 WritePrivateProfileStringW(u"COMMON", key, nullptr, kFile);
         }},
        {"current settings cut short", u"2", [] { WritePrivateProfileStringW(u"PRESET", u"ScaleY", nullptr, kFile); }},
        {"a width that is no number", u"2", [] { SetKey(kFile, u"MEDIA_2", u"MediaWidth", u"abc"); }},
        {"a type that is no number", u"2", [] { SetKey(kFile, u"MEDIA_1", u"MediaType", u"die-cut"); }},
        {"a name too long to print", u"2", [] { WriteIniString(kFile, u"MEDIA_2", u"MediaName", u"A medium name of forty characters long."); }},
        {"an empty name", u"2", [] { SetKey(kFile, u"MEDIA_2", u"MediaName", u""); }},
        {"a name that would name another key", u"2", [] { SetKey(kFile, u"MEDIA_2", u"MediaName", u"..\\..\\Escape"); }},
        {"count above the sections", u"3", [] {}},
        {"file cut inside the last section", u"2",
         [] {
             for (const WCHAR* key : {u"MarginTop", u"MarginBottom", u"MediaSensorSetting", u"GapHeight",
                                      u"GapOffset", u"MarkHeight", u"MarkOffset"})
                 WritePrivateProfileStringW(u"MEDIA_2", key, nullptr, kFile);
         }},
        {"file cut before the last section", u"2", [] { WritePrivateProfileStringW(u"MEDIA_2", nullptr, nullptr, kFile); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(kHK94, c.mediaNum, {kA, kB});
        c.damage();
        EXPECT_FALSE(ImportMediaSettings(kFile, kHK94, u"P"));
        ExpectUnchanged();
        EXPECT_FALSE(Forms(u"P").count(u"Alpha"));
        DeleteFileW(kFile);
    }
}

// A name whose spooler form is a system paper size is skipped whole: no
// record and no form; the other media are imported.
TEST_F(ImportTest, NamesTheSpoolerRefusesAreSkippedWhole)
{
    WriteFile(kHK94, u"3", {kA, kA, kB});
    SetKey(kFile, u"MEDIA_1", u"MediaName", u"letter");
    SetKey(kFile, u"MEDIA_2", u"MediaName", u"A4");
    ASSERT_TRUE(ImportMediaSettings(kFile, kHK94, u"P"));
    EXPECT_EQ(Names(u"P"), std::vector<std::u16string>{u"Beta"});
    EXPECT_EQ(Names(u"Q"), std::vector<std::u16string>{u"Beta"});
    const auto forms = Forms(u"P");
    EXPECT_EQ(forms.at(u"Letter").cx, 215900);
    EXPECT_EQ(forms.at(u"A4").cx, 210000);
    EXPECT_TRUE(forms.count(u"Beta"));
}

// Every value is brought into the model's limits (HK-94: width 50.8 to
// 172.7 mm, length 10 to 3000 mm, print width 168 mm) before the record and
// the form are made.
TEST_F(ImportTest, ValuesAreBroughtIntoTheModelsLimits)
{
    struct Case {
        const char* what;
        std::vector<std::pair<const WCHAR*, const WCHAR*>> keys;
        StoredValues stored;
        FormSeen form;
    };
    const Case cases[] = {
        {"a medium within the limits",
         {},
         {0, 1, 1016, 508, 14, 14, 0, 0, 1, 30, 0, 30, 0},
         {101600, 50800, 1400, 0, 100200, 50800}},
        {"a huge width and a negative right margin",
         {{u"MediaWidth", u"3000000"}, {u"MarginRight", u"-1"}, {u"MarginLeft", u"0"}},
         {0, 1, 1727, 508, 24, 24, 0, 0, 1, 30, 0, 30, 0},
         {172700, 50800, 2400, 0, 170300, 50800}},
        {"negative and huge lengths",
         {{u"MediaWidth", u"-20"}, {u"MediaLength", u"-5"}, {u"GapHeight", u"-3"}, {u"GapOffset", u"-1e30"},
          {u"MarkHeight", u"5000"}, {u"MarkOffset", u"-2"}},
         {0, 1, 508, 100, 14, 14, 0, 0, 1, 0, static_cast<DWORD>(-25397), 10160, 0},
         {50800, 10000, 1400, 0, 49400, 10000}},
        {"margins wider than the label",
         {{u"MarginLeft", u"500"}, {u"MarginRight", u"1e9"}},
         {0, 1, 1016, 508, 1006, 1006, 0, 0, 1, 30, 0, 30, 0},
         {101600, 50800, 100600, 0, 1000, 50800}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(kHK94, u"1", {kA});
        for (const auto& [key, value] : c.keys)
            SetKey(kFile, u"MEDIA_1", key, value);
        ASSERT_TRUE(ImportMediaSettings(kFile, kHK94, u"P"));
        const auto stored = Stored(u"Q", u"Alpha");
        ASSERT_TRUE(stored);
        EXPECT_EQ(*stored, c.stored);
        const FormSeen form = Forms(u"P").at(u"Alpha");
        const auto values = [](const FormSeen& f) { return std::array<LONG, 6>{f.cx, f.cy, f.left, f.top, f.right, f.bottom}; };
        EXPECT_EQ(values(form), values(c.form));
        DeleteFileW(kFile);
    }
}

TEST_F(ImportTest, SectionsFromOutsideAreTakenSafely)
{
    WriteFile(kHK94, u"4", {kA, kD, kA, kA});
    // Spaces stored as U+00FF come back as spaces; a name holding U+00FF
    // itself comes back whole.
    SetKey(kFile, u"MEDIA_1", u"MediaName", u"Two\u00FF\u00FFwords");
    WriteIniString(kFile, u"MEDIA_3", u"MediaName", u"Ha\u00FF label");
    // Numbers that are no finite single-precision lengths.
    SetKey(kFile, u"MEDIA_2", u"MediaWidth", u"1e999");
    SetKey(kFile, u"MEDIA_2", u"MediaLength", u"1e300");
    SetKey(kFile, u"MEDIA_2", u"GapOffset", u"-1e300");
    SetKey(kFile, u"MEDIA_2", u"MarginLeft", u"-0");
    SetKey(kFile, u"MEDIA_4", u"MediaName", u"Six");
    ASSERT_TRUE(ImportMediaSettings(kFile, kHK94, u"P"));
    EXPECT_EQ(Names(u"P"), (std::vector<std::u16string>{u"Delta", u"Ha\u00FF label", u"Six", u"Two  words"}));
    EXPECT_TRUE(Forms(u"P").count(u"Ha\u00FF label"));
    const auto delta = Stored(u"P", u"Delta");
    ASSERT_TRUE(delta);
    // A text that is no finite number reads 0, one beyond the
    // single-precision range the largest length of its sign; both are then
    // brought into the model's limits.
    EXPECT_EQ((*delta)[2], 508u);
    EXPECT_EQ((*delta)[3], 30000u);
    EXPECT_EQ((*delta)[5], 0u);
    EXPECT_EQ((*delta)[10], static_cast<DWORD>(-25397));
}

TEST_F(ImportTest, ReadingAMissingSectionGivesAnEmptyItem)
{
    WriteFile(kHK94, u"1", {kA});
    MediaItem item;
    item.strMediaName = u"previous";
    item.fMediaWidth = 5.0f;
    ReadMediaSection(kFile, u"MEDIA_7", item);
    EXPECT_TRUE(item.strMediaName.IsEmpty());
    EXPECT_EQ(item.fMediaWidth, 0.0f);
    ReadMediaSection(kFile, u"MEDIA_1", item);
    EXPECT_EQ(std::u16string(item.strMediaName), u"Alpha");
    EXPECT_EQ(item.fMarginLeft, 1.4f);
    EXPECT_EQ(item.byMediaMethod, 1);
}

}  // namespace

namespace {

// A media manager killed at any moment of an import leaves every printer of
// the driver with all its old media or all the new ones, each record whole,
// and a store that later imports and deletes work on.
TEST_F(ImportTest, AKilledImportLeavesTheOldMediaOrTheNew)
{
    std::vector<std::u16string> names;
    std::vector<Section> sections;
    for (int i = 0; i < 40; ++i) {
        WCHAR name[16];
        swprintf_s(name, 16, u"Kill%02d", i);
        names.push_back(name);
    }
    for (const std::u16string& name : names) {
        Section s = kA;
        s.name = name.c_str();
        sections.push_back(s);
    }
    WriteFile(kHK94, u"40", sections);
    const auto oneImport = [] {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(ImportMediaSettings(kFile, kHK94, u"P"));
        return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    };
    const long long full = oneImport();
    const auto restore = [] {
        ASSERT_TRUE(DeleteAllDriverMedia(kHK94));
        Store(u"P", u"4X6", {0, 0, 1016, 1524, 0, 0, 0, 0, 1, 30, 0, 30, 0});
        Store(u"Q", u"Old", {0, 0, 500, 500, 0, 0, 0, 0, 0, 30, 0, 30, 0});
    };
    restore();

    // Kills from the start to past the end of an import: each row a share of
    // the time one import took, and a fixed small step beside it, so that
    // the kills do not all fall on the same boundaries of the import's work
    // and a failing row can be run again as it was.
    const struct {
        double fraction, jitter;
    } kills[] = {{0.0, 0.03},  {0.05, 0.07}, {0.1, 0.01}, {0.2, 0.09}, {0.3, 0.04}, {0.4, 0.08}, {0.5, 0.02},
                 {0.6, 0.06},  {0.7, 0.10},  {0.8, 0.05}, {0.9, 0.03}, {1.0, 0.07}, {1.2, 0.01}, {1.5, 0.09}};
    for (const auto& row : kills) {
        const long long delay = static_cast<long long>((row.fraction + row.jitter) * full);
        SCOPED_TRACE("killed after " + std::to_string(delay) + " us of an import of " + std::to_string(full) +
                     " (row " + std::to_string(row.fraction) + " + " + std::to_string(row.jitter) + ")");
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) _exit(ImportMediaSettings(kFile, kHK94, u"P") ? 0 : 1);
        usleep(static_cast<useconds_t>(delay));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;

        const std::vector<std::u16string> p = Names(u"P"), q = Names(u"Q");
        const bool imported = p == names;
        EXPECT_TRUE(imported || p == std::vector<std::u16string>{u"4X6"}) << p.size() << " media on P";
        EXPECT_TRUE(imported ? q == names : q == std::vector<std::u16string>{u"Old"}) << q.size() << " media on Q";
        for (const auto& printer : {u"P", u"Q"})
            for (const std::u16string& name : Names(printer))
                EXPECT_TRUE(Stored(printer, name).has_value()) << Narrow(name) << " is not whole";
        EXPECT_EQ(Names(u"R"), std::vector<std::u16string>{u"Kept"});

        // The store takes the next import and a delete.
        oneImport();
        EXPECT_EQ(Names(u"Q"), names);
        EXPECT_TRUE(DeleteMediaOnAllPrinters(kHK94, u"Kill00"));
        EXPECT_FALSE(Stored(u"P", u"Kill00").has_value());
        restore();
    }
}

}  // namespace
