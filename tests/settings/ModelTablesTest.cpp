// Model tables and class tests: lookups by the exact driver name.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "ModelTables.h"
#include "TestPrinters.h"

namespace {

// Each case pairs a driver name with its limits row and class flags. Names that differ only in
// case or by a trailing space, and the empty name, find no row (-1), and such names count as HK
// but not MV or PX.
TEST(ModelTables, LookupsByExactName)
{
    struct Case {
        const char16_t* name;
        int row;
        BOOL mv, px, hk;
    };
    const Case cases[] = {
        {kHK705D, 0, FALSE, FALSE, TRUE},
        {kHK84, 4, FALSE, FALSE, TRUE},
        {kNoModelDriver, -1, FALSE, FALSE, TRUE},
        {kMV510B, 7, TRUE, FALSE, FALSE},
        {u"quenwick mv-510b (203 dpi)", -1, FALSE, FALSE, TRUE},
        {kMV620W, 10, TRUE, FALSE, FALSE},
        {kPX120, 11, FALSE, TRUE, FALSE},
        {kPX230WR, 16, FALSE, TRUE, FALSE},
        {u"Quenwick PX-230WR (300 dpi) ", -1, FALSE, FALSE, TRUE},
        {kHK95, 18, FALSE, FALSE, TRUE},
        {u"", -1, FALSE, FALSE, TRUE},
    };
    for (const Case& c : cases) {
        std::u16string name = c.name;
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        EXPECT_EQ(FindModelLimitsRow(c.name), c.row);
        EXPECT_EQ(IsMvModel(c.name), c.mv);
        EXPECT_EQ(IsPxModel(c.name), c.px);
        EXPECT_EQ(IsHkModel(c.name), c.hk);
    }
    // A name with no row makes GetModelLimits fail, with dwDpi still 0 as initialised.
    ModelLimits limits = {};
    EXPECT_FALSE(GetModelLimits(kNoModelDriver, &limits));
    EXPECT_EQ(limits.dwDpi, 0u);
}

TEST(ModelTables, Hk84RowSpeedAndWidthRule)
{
    const char16_t* pszHk84 = kHK84;
    ModelLimits limits = {};
    ASSERT_TRUE(GetModelLimits(pszHk84, &limits));
    EXPECT_EQ(limits.dwDpi, 203u);
    EXPECT_EQ(limits.fPrintWidth, 104.0f);
    EXPECT_EQ(limits.fMaxWidth, 114.0f);
    EXPECT_EQ(limits.fMinLength, 3.0f);
    int row = FindModelLimitsRow(pszHk84);
    // The default speed is found through the row's entry in PrintSpeedDefaultIndex: 8.0 out of
    // HK-84's 13 listed speeds.
    EXPECT_EQ(PrintSpeedTable[row][PrintSpeedDefaultIndex[row]], 8.0);
    EXPECT_EQ(GetPrintSpeedCount(row), 13u);

    // The 118 mm rule: Tear widens HK-84, HK-85 and HK-86 only.
    EXPECT_EQ(GetMaxMediaWidth(pszHk84, 2, 114.0f), 118.0f);
    // The second argument is the post-print action. Action 2 widens 114 to 118 for HK-84 and
    // HK-86, action 5 keeps 114, and HK-80 keeps its 120 even with action 2.
    EXPECT_EQ(GetMaxMediaWidth(pszHk84, 5, 114.0f), 114.0f);
    EXPECT_EQ(GetMaxMediaWidth(kHK86, 2, 114.0f), 118.0f);
    EXPECT_EQ(GetMaxMediaWidth(kHK80, 2, 120.0f), 120.0f);

    // Thermal transfer: not for HK-705D and the MV models.
    EXPECT_TRUE(SupportsThermalTransfer(kHK710N));
    EXPECT_TRUE(SupportsThermalTransfer(kPX120));
    // A name of no model still counts as supporting thermal transfer.
    EXPECT_TRUE(SupportsThermalTransfer(u"Not a model"));
    EXPECT_FALSE(SupportsThermalTransfer(kHK705D));
    EXPECT_FALSE(SupportsThermalTransfer(kMV620W));
}

TEST(ModelTables, DefaultSpeedIndexIsInsideEveryList)
{
    // Each row must list at least one speed and a default index below its count; otherwise a
    // lookup like the one above would read past the row's speeds.
    for (int row = 0; row < MODEL_COUNT; ++row) {
        UINT count = GetPrintSpeedCount(row);
        EXPECT_GT(count, 0u);
        EXPECT_LT(PrintSpeedDefaultIndex[row], count) << row;
    }
    // Defaults named in the table by their speed.
    const struct {
        int row;
        double speed;
    } cases[] = {{0, 5.0}, {3, 3.0}, {5, 6.0}, {6, 3.0}, {7, 3.0}, {12, 3.0}, {13, 5.0}, {17, 6.0}, {18, 4.0}};
    // Each case names the speed expected at the row's default index.
    for (const auto& c : cases) EXPECT_EQ(PrintSpeedTable[c.row][PrintSpeedDefaultIndex[c.row]], c.speed) << c.row;
}

TEST(ModelTables, MvSpeedsInMillimetresPerSecond)
{
    int row = FindModelLimitsRow(kMV510B);
    std::string shown;
    // Speeds are stored per inch and shown in mm/s by multiplying by 25.4; for example, 1.5
    // becomes 38.10 and 4.0 becomes 101.60.
    for (UINT i = 0; i < GetPrintSpeedCount(row); ++i) {
        char szText[32];
        std::snprintf(szText, sizeof(szText), "%.2f %s|", PrintSpeedTable[row][i] * 25.4, "mm/s");
        shown += szText;
    }
    EXPECT_EQ(shown, "25.40 mm/s|38.10 mm/s|50.80 mm/s|76.20 mm/s|101.60 mm/s|");
}

TEST(ModelTables, InchLimitsFollowTheSameRows)
{
    // Both tables must list the same models in the same order with the same dpi, so a row number
    // found in one is valid in the other.
    for (int row = 0; row < MODEL_COUNT; ++row) {
        EXPECT_EQ(std::u16string(ModelLimitsTableInch[row].szModelName),
                  std::u16string(ModelLimitsTable[row].szModelName));
        EXPECT_EQ(ModelLimitsTableInch[row].Limits.dwDpi, ModelLimitsTable[row].Limits.dwDpi);
    }
    EXPECT_EQ(ModelLimitsTableInch[17].Limits.fMaxWidth, 6.8f);
    EXPECT_EQ(ModelLimitsTableInch[6].Limits.fMaxLength, 54.33f);
    // Row 4 (HK-84) has a 3 mm minimum length, which is 0.12 in.
    EXPECT_EQ(ModelLimitsTableInch[4].Limits.fMinLength, 0.12f);
}

TEST(ModelTables, ModelIdsAndLibraries)
{
    WCHAR szId[MODEL_NAME_LEN], sz32[MODEL_NAME_LEN], sz64[MODEL_NAME_LEN];
    ASSERT_TRUE(GetModelIdAndLibraries(kPX220WR, szId, sz32, sz64));
    EXPECT_EQ(std::u16string(szId), u"qwpx220tr");
    EXPECT_EQ(std::u16string(sz32), u"qwpx220trf.dll");
    EXPECT_EQ(std::u16string(sz64), u"qwpx220trf6.dll");

    // Without the resolution suffix the name is unknown: the call fails and empties all three
    // buffers.
    EXPECT_FALSE(GetModelIdAndLibraries(u"Quenwick PX-220WR", szId, sz32, sz64));
    EXPECT_EQ(szId[0], 0);
    EXPECT_EQ(sz32[0], 0);
    EXPECT_EQ(sz64[0], 0);

    // Every model of the limits table has its ids, named "<id>f.dll" and "<id>f6.dll".
    for (const ModelLimitsRow& row : ModelLimitsTable) {
        ASSERT_TRUE(GetModelIdAndLibraries(row.szModelName, szId, sz32, sz64));
        EXPECT_EQ(std::u16string(sz32), std::u16string(szId) + u"f.dll");
        EXPECT_EQ(std::u16string(sz64), std::u16string(szId) + u"f6.dll");
    }
}

TEST(ModelTables, ClassListsAndTests)
{
    UINT count = 0;
    // An unknown name gets the HK list of six actions; PX lists also have six entries and MV lists
    // have three.
    const UINT* pIds = GetPostPrintActionIds(u"No Such Model", &count);
    ASSERT_EQ(count, 6u);
    EXPECT_EQ(pIds[3], 14u);  // HK list: Rewind Printed Labels
    pIds = GetPostPrintActionIds(kPX130, &count);
    ASSERT_EQ(count, 6u);
    EXPECT_EQ(pIds[5], 17u);
    GetPostPrintActionIds(kMV610B, &count);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(GraphicFormatIds[0], 23u);
    EXPECT_EQ(GraphicFormatIds[2], 22u);

    const struct {
        const char16_t* name;
        BOOL crop;
        BOOL hk85or86;
        BOOL hk95;
    } cases[] = {
        {kHK81, TRUE, FALSE, FALSE},  {kHK85, TRUE, TRUE, FALSE},
        {kHK86, FALSE, TRUE, FALSE},  {kPX230W, TRUE, FALSE, FALSE},
        {kPX120, FALSE, FALSE, FALSE}, {kHK95, TRUE, FALSE, TRUE},
        {kHK94, FALSE, FALSE, FALSE},
    };
    // The three class tests are independent of each other. HK-95 is a crop-print model while HK-94
    // is not, and HK-86 counts as HK-85 or HK-86 without being a crop-print model.
    for (const auto& c : cases) {
        EXPECT_EQ(IsCropPrintModel(c.name), c.crop);
        EXPECT_EQ(IsHk85OrHk86Model(c.name), c.hk85or86);
        EXPECT_EQ(IsHk95Model(c.name), c.hk95);
    }
}

TEST(ModelTables, BuiltInMediaDisplayNames)
{
    // Only exact built-in display names match. Inch and millimetre forms both pass, while the bare
    // size, a lowercase x and a trailing space all fail.
    EXPECT_TRUE(IsBuiltInMediaDisplayName(u"4X6 (4.00\" X 6.00\")"));
    EXPECT_TRUE(IsBuiltInMediaDisplayName(u"6X8 (152.4 mm X 203.2 mm)"));
    EXPECT_FALSE(IsBuiltInMediaDisplayName(u"4X6"));
    EXPECT_FALSE(IsBuiltInMediaDisplayName(u"4x6 (4.00\" X 6.00\")"));
    EXPECT_FALSE(IsBuiltInMediaDisplayName(u"4X6 (101.6 mm X 152.4 mm) "));
}

}  // namespace
