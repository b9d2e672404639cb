// The capability queries: every capability number with and without a
// DEVMODE, the scaling to the DEVMODE's resolution, the edge flag, and the
// constants of every build.
#include <platform_test.h>

#include "ModelInfoFixture.h"
#include "TestPrinters.h"

namespace {

// The qwhk94tf build with the "6" name suffix; EveryBuildCarriesItsModelBlock shows that both
// names serve the same build.
const std::string kHK94Library = "qwhk94tf6";
// Query's result when a capability gives no answer: all bits set.
const DWORD kNone = 0xFFFFFFFF;

class CapabilityTest : public ModelInfoTest {
protected:
    // One printer with two stored media, each added as a form, so the DEVMODE queries below report
    // two records.
    void SetUp() override
    {
        ModelInfoTest::SetUp();
        AddPrinter(u"Labels", kHK94);
        StoreMedium(u"Labels", u"Ship", Medium(0, 1016, 1524, 14, 14));
        StoreMedium(u"Labels", u"Small", Medium(0, 508, 1016));
        AddForm(u"Labels", u"Ship");
        AddForm(u"Labels", u"Small");
    }
};

TEST_F(CapabilityTest, EveryCapabilityAnswersWithAndWithoutADevMode)
{
    struct Case {
        WORD wCapability;
        DWORD withoutDevMode;
        DWORD withDevMode;
    };
    // Only 0x116 and 0x10D answer without a DEVMODE; 0x102, 0x200, 0x115 and 0 give no answer
    // either way.
    const Case cases[] = {
        {0x116, 0x4F43, 0x4F43},         {0x10D, 0x34810033, 0x34810033}, {0x101, kNone, 2},
        {0x117, kNone, 2},               {0x10E, kNone, 0},               {0x10F, kNone, 0},
        {0x112, kNone, 0},               {0x113, kNone, 0},               {0x114, kNone, 1},
        {0x118, kNone, 0x203},           {0x102, kNone, kNone},           {0x200, kNone, kNone},
        {0x115, kNone, kNone},           {0, kNone, kNone},
    };
    ModelLibrary library(BuiltLibrary(kHK94Library));
    ASSERT_TRUE(library.Loaded());
    // 203 matches the model's own resolution, so no scaling applies in the table above.
    const std::vector<BYTE> devMode = MakeDevMode(203, 203);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "capability 0x" << std::hex << c.wCapability);
        EXPECT_EQ(library.Query(c.wCapability, nullptr, nullptr), c.withoutDevMode);
        EXPECT_EQ(library.Query(c.wCapability, nullptr, &devMode), c.withDevMode);
    }
}

TEST_F(CapabilityTest, OutputsAreWrittenOnlyWhereTheCapabilityHasRecords)
{
    ModelLibrary library(BuiltLibrary(kHK94Library));
    ASSERT_TRUE(library.Loaded());
    const std::vector<BYTE> devMode = MakeDevMode(203, 203, true);

    // Two 20-byte margin records are written as zeros for these media; the 8 trailing bytes keep
    // the 0xCD fill, proving the writes stop at count times 20.
    std::vector<BYTE> margins(2 * 20 + 8, 0xCD);
    EXPECT_EQ(library.Query(0x117, margins.data(), &devMode), 2u);
    for (size_t i = 0; i < margins.size(); ++i) EXPECT_EQ(margins[i], i < 40 ? 0 : 0xCD) << "margin byte " << i;

    // These capabilities return a value but must leave a given output buffer untouched.
    for (WORD wCapability : {0x10E, 0x10F, 0x112, 0x114, 0x118, 0x116, 0x10D}) {
        std::vector<BYTE> untouched(64, 0xCD);
        library.Query(wCapability, untouched.data(), &devMode);
        EXPECT_EQ(untouched, std::vector<BYTE>(64, 0xCD)) << "capability 0x" << std::hex << wCapability;
    }
    // Without a DEVMODE the paper records are not written either.
    std::vector<BYTE> papers(138, 0xCD);
    EXPECT_EQ(library.Query(0x101, papers.data(), nullptr), kNone);
    EXPECT_EQ(papers, std::vector<BYTE>(138, 0xCD));
}

// Doubling by dmPrintQuality (horizontal) and dmYResolution (vertical) at
// twice the model's resolution; halving only vertically at exactly half.
TEST_F(CapabilityTest, DotValuesScaleWithTheDevModeResolution)
{
    struct Case {
        short printQuality, yResolution;
        // Offsets read below: width 112, left 116, printable width 118, length 2 and printable
        // length 8 in dots; 114 and 4 in tenths.
        uint16_t widthDots, leftDots, printableWidthDots, lengthDots, printableLengthDots;
    };
    // 406 x 203 doubles only the horizontal values (807 to 1614, 7 to 14, 783 to 1566). 101 and
    // 102 are not exactly half of 203, and 600 is neither double nor half, so all stay unscaled.
    const Case cases[] = {
        {203, 203, 807, 7, 783, 1214, 1214},
        {406, 203, 1614, 14, 1566, 1214, 1214},
        {203, 406, 807, 7, 783, 2428, 2428},
        {406, 406, 1614, 14, 1566, 2428, 2428},
        {101, 101, 807, 7, 783, 1214, 1214},  // 203 has no whole half
        {102, 102, 807, 7, 783, 1214, 1214},
        {600, 600, 807, 7, 783, 1214, 1214},
    };
    ModelLibrary library(BuiltLibrary(kHK94Library));
    ASSERT_TRUE(library.Loaded());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.printQuality << " x " << c.yResolution);
        DWORD dwCount = 0;
        std::vector<BYTE> p = library.Papers(MakeDevMode(c.printQuality, c.yResolution), &dwCount);
        ASSERT_EQ(dwCount, 2u);
        // The record is found by name, so the order of the two papers does not matter.
        const long at = FindPaper(p, dwCount, "Ship");
        ASSERT_GE(at, 0);
        const size_t o = static_cast<size_t>(at);
        EXPECT_EQ(U16(p, o + 112), c.widthDots);
        EXPECT_EQ(U16(p, o + 116), c.leftDots);
        EXPECT_EQ(U16(p, o + 118), c.printableWidthDots);
        EXPECT_EQ(U16(p, o + 2), c.lengthDots);
        EXPECT_EQ(U16(p, o + 8), c.printableLengthDots);
        // tenths never scale
        EXPECT_EQ(U16(p, o + 114), 1016);
        EXPECT_EQ(U16(p, o + 4), 1524);
    }
}

// A 3 m medium doubled: 23976 dots become 47952, beyond a signed 16-bit value.
TEST_F(ModelInfoTest, LongMediumDoublesWithoutWrapping)
{
    AddPrinter(u"Labels", kHK94);
    StoreMedium(u"Labels", u"Roll", Medium(3, 1016, 30000));
    AddForm(u"Labels", u"Roll");
    ModelLibrary library(BuiltLibrary(kHK94Library));
    ASSERT_TRUE(library.Loaded());
    for (short y : {203, 406}) {
        DWORD dwCount = 0;
        std::vector<BYTE> p = library.Papers(MakeDevMode(203, y), &dwCount);
        ASSERT_EQ(dwCount, 1u);
        // U16 reads unsigned, so 47952 compares as stored; the length in tenths stays 30000 at
        // either resolution.
        EXPECT_EQ(U16(p, 2), y == 203 ? 23976 : 47952);
        EXPECT_EQ(U16(p, 8), y == 203 ? 23976 : 47952);
        EXPECT_EQ(U16(p, 4), 30000);
    }
}

TEST_F(ModelInfoTest, AThreeHundredDpiBlockHalvesVerticalValuesAtHalfItsResolution)
{
    AddPrinter(u"Wide", kHK95);
    StoreMedium(u"Wide", u"Ship", Medium(0, 1016, 1524));
    AddForm(u"Wide", u"Ship");
    ModelLibrary library(Block300Library());
    ASSERT_TRUE(library.Loaded());
    struct Case {
        short printQuality, yResolution;
        uint16_t widthDots, lengthDots;
    };
    // 101 mm and 152 mm at 300 dpi: 1192 and 1795 dots.
    for (const Case& c : {Case{300, 300, 1192, 1795}, Case{150, 150, 1192, 897}, Case{600, 600, 2384, 3590}}) {
        SCOPED_TRACE(testing::Message() << c.printQuality << " x " << c.yResolution);
        DWORD dwCount = 0;
        std::vector<BYTE> p = library.Papers(MakeDevMode(c.printQuality, c.yResolution), &dwCount);
        ASSERT_EQ(dwCount, 1u);
        EXPECT_EQ(U16(p, 112), c.widthDots);
        EXPECT_EQ(U16(p, 2), c.lengthDots);
        EXPECT_EQ(U16(p, 8), c.lengthDots);
    }
}

// The edge flag is read from the driver's private part only when the DEVMODE
// carries enough private bytes to hold it.
TEST_F(CapabilityTest, EdgeFlagNeedsItsPrivateBytes)
{
    ModelLibrary library(BuiltLibrary(kHK94Library));
    ASSERT_TRUE(library.Loaded());
    struct Case {
        WORD driverExtra;
        bool edge;
        uint16_t leftOrRight;
    };
    // With 32 or 26 private bytes, the set flag raises the left value from 7 to 17; with 25 or 0
    // bytes it is ignored, so 26 is the smallest size that still reads it.
    for (const Case& c : {Case{32, false, 7}, Case{32, true, 17}, Case{26, true, 17}, Case{25, true, 7},
                          Case{0, true, 7}}) {
        SCOPED_TRACE(testing::Message() << "dmDriverExtra " << c.driverExtra << (c.edge ? " flag set" : ""));
        DWORD dwCount = 0;
        std::vector<BYTE> p = library.Papers(MakeDevMode(203, 203, c.edge, c.driverExtra), &dwCount);
        const long at = FindPaper(p, dwCount, "Ship");
        ASSERT_GE(at, 0);
        EXPECT_EQ(U16(p, static_cast<size_t>(at) + 116), c.leftOrRight);
    }
}

// Each build answers with its own model block and serves only the printers
// of its own driver, under both library names.
TEST_F(ModelInfoTest, EveryBuildCarriesItsModelBlock)
{
    struct Build {
        const char* name;
        const WCHAR* driver;
        DWORD code, flags, flags2;
    };
    const Build builds[] = {
        {"qwhk94tf", kHK94, 0x4F43, 0x34810033, 0x203},
        {"qwpx220trf", kPX220WR, 0x3543, 0x34810033, 0x203},
        {"qwmv620tf", kMV620W, 0x4143, 0x30810023, 0x3},
        {"qwhk84tf", kHK84, 0x4843, 0x34810033, 0x203},
        {"qwhk710tf", kHK710N, 0x4E43, 0x34810033, 0x203},
    };
    const std::vector<BYTE> devMode = MakeDevMode(203, 203);
    for (const Build& b : builds) {
        // The reset clears the previous build's printers so that each build is checked on its own.
        PlatTest_ResetMachine();
        // With only another driver's printer installed, both library names must refuse to load.
        AddPrinter(u"Other", kPX120);
        for (const std::string& file : {std::string(b.name) + "6", std::string(b.name)}) {
            SCOPED_TRACE(file);
            ModelLibrary refused(BuiltLibrary(file));
            EXPECT_FALSE(refused.Loaded());
        }
        AddPrinter(u"Mine", b.driver);
        for (const std::string& file : {std::string(b.name) + "6", std::string(b.name)}) {
            SCOPED_TRACE(file);
            ModelLibrary library(BuiltLibrary(file));
            ASSERT_TRUE(library.Loaded());
            // Each build answers with its own values; 0x118 needs a DEVMODE, and 0x114 answers 1
            // in every build.
            EXPECT_EQ(library.Query(0x116, nullptr, nullptr), b.code);
            EXPECT_EQ(library.Query(0x10D, nullptr, nullptr), b.flags);
            EXPECT_EQ(library.Query(0x118, nullptr, &devMode), b.flags2);
            EXPECT_EQ(library.Query(0x114, nullptr, &devMode), 1u);
        }
    }
}

}  // namespace
