// The media manager's number rules and model limits: half-up rounding in
// single and double precision, the inch conversion, the user's decimal
// separator, the limits of a run with the tear rule, and the model tests.
#include <gtest/gtest.h>

#include <cmath>

#include "ModelRules.h"
#include "PelbrookFixture.h"
#include "TestPrinters.h"

namespace {

// Expected values are the floats and doubles the rule produces; they are
// compared exactly.
TEST(RoundHalfUp, SingleAndDoublePrecisionDifferWhereTheProductDoes)
{
    struct Case {
        double value;
        int decimals;
        float single;
        double dbl;
    };
    // 2.675 at two decimals gives 2.68 in both precisions, even though the nearest double lies
    // just below 2.675. Negative inputs clamp to 0 instead of rounding toward zero.
    const Case cases[] = {
        {1.005, 2, 1.01f, 1.0},      // 1005 in single precision, 1004.99... in double
        {4.35, 1, 4.4f, 4.3},        // 435 against 434.99...
        {0.0045, 3, 0.004f, 0.005},  // three decimals (times 10000): 44.99... in single precision, 45 in double
        {0.0215, 3, 0.022f, 0.021},
        {2.675, 2, 2.68f, 2.68},
        {1.2345, 3, 1.235f, 1.235},
        {2.345, 2, 2.35f, 2.35},
        {0.149, 1, 0.1f, 0.1},
        {0.05, 1, 0.1f, 0.1},
        {0.04, 1, 0.0f, 0.0},
        {12.25, 0, 12.0f, 12.0},
        {12.5, 0, 13.0f, 13.0},
        {-0.5, 0, 0.0f, 0.0},       // negative values give 0
        {-2.0, 2, 0.0f, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " at " << c.decimals);
        // The float column casts the same value first, so single-precision products are what get
        // rounded.
        EXPECT_EQ(RoundHalfUp(static_cast<float>(c.value), c.decimals), c.single);
        EXPECT_EQ(RoundHalfUpDouble(c.value, c.decimals), c.dbl);
    }
}

// 429496730 is 4294967295 read as tenths, 429496729.5, rounded half up. At two decimals the same
// ceiling is divided by 100.
TEST(RoundHalfUp, ValuesBeyondTheCountSaturateAndNaNGivesZero)
{
    // The largest 32-bit count rounds up without wrapping round to 0.
    EXPECT_EQ(RoundHalfUp(1e30f, 0), 429496730.0f);
    EXPECT_EQ(RoundHalfUpDouble(1e300, 0), 429496730.0);
    EXPECT_EQ(RoundHalfUp(INFINITY, 2), 429496730.0f / 100.0f);
    // NaN falls to 0, the same as a negative value.
    EXPECT_EQ(RoundHalfUp(NAN, 1), 0.0f);
    EXPECT_EQ(RoundHalfUpDouble(NAN, 1), 0.0);
}

// The results show rounding to one decimal of a millimetre: 4.65 in is 118.11 mm, giving 118.1.
// Unlike RoundHalfUp, the sign is kept, so -0.04 in is -1.016 mm, giving -1.0.
TEST(UnitConversion, InchesToMillimetresKeepsTheSign)
{
    const std::pair<float, float> cases[] = {
        {4.49f, 114.0f}, {0.12f, 3.0f}, {118.11f, 3000.0f}, {4.65f, 118.1f}, {-0.04f, -1.0f}, {4.41f, 112.0f},
        {0.08f, 2.0f},
    };
    for (const auto& [inches, mm] : cases)
        EXPECT_EQ(InchesToMillimetres(inches), mm) << inches;
}

TEST_F(PelbrookTest, DecimalSeparatorOfTheUser)
{
    PlatTest_SetLocale(u",", -1);
    EXPECT_EQ(std::u16string(ToLocaleDecimal(u"101.6")), u"101,6");
    EXPECT_EQ(std::u16string(FromLocaleDecimal(u"101,6")), u"101.6");
    // Only the separator is swapped; points already present stay, and the text is not checked to
    // be a number.
    EXPECT_EQ(std::u16string(FromLocaleDecimal(u"1,2.3")), u"1.2.3");
    EXPECT_EQ(std::u16string(ToLocaleDecimal(u"")), u"");
    // A shared text is not changed behind its other holders' backs.
    const CString original(u"2.5");
    const CString local = ToLocaleDecimal(original);
    EXPECT_EQ(std::u16string(original), u"2.5");
    EXPECT_EQ(std::u16string(local), u"2,5");

    // Only the first character of a longer separator counts; a point leaves
    // the text alone.
    PlatTest_SetLocale(u"'.", -1);
    EXPECT_EQ(std::u16string(ToLocaleDecimal(u"3.7")), u"3'7");
    PlatTest_SetLocale(u".", -1);
    EXPECT_EQ(std::u16string(ToLocaleDecimal(u"3.7")), u"3.7");
    EXPECT_EQ(std::u16string(FromLocaleDecimal(u"3,7")), u"3,7");
}

// Builds the arguments the editor receives, with the model row looked up from the driver name.
MediaManagerArgs ArgsFor(const WCHAR* driver, BYTE action, BYTE unit)
{
    MediaManagerArgs args;
    args.strDriverName = driver;
    args.byModelIndex = static_cast<BYTE>(FindModelLimitsRow(driver));
    args.byPostPrintAction = action;
    args.byUnit = unit;
    return args;
}

// Action 2 raises HK84 to HK86 from 114 to 118 mm, while actions 3 and 5 keep 114. In inches the
// limit is shown converted (4.65 in), but the reference stays in millimetres. PX120 and HK80 are
// not widened.
TEST(EditorLimits, TheTearRuleWidensHk84To86Only)
{
    struct Case {
        const WCHAR* driver;
        BYTE action;
        BYTE unit;
        float maxWidth;
        float reference;
    };
    const Case cases[] = {
        {kHK85, 2, 1, 4.65f, 118.0f},
        {kHK85, 3, 1, 4.49f, 114.0f},
        {kHK84, 2, 0, 118.0f, 118.0f},
        {kHK86, 2, 0, 118.0f, 118.0f},
        {kHK84, 5, 0, 114.0f, 114.0f},
        {kPX120, 2, 1, 4.41f, 112.0f},
        {kHK80, 2, 0, 120.0f, 120.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << Narrow(c.driver) << " action " << int(c.action) << " unit " << int(c.unit));
        // Zeroed so a field the loader leaves unset cannot pass by chance.
        EditorLimits limits = {};
        LoadEditorLimits(ArgsFor(c.driver, c.action, c.unit), &limits);
        EXPECT_EQ(limits.Limits.fMaxWidth, c.maxWidth);
        EXPECT_EQ(limits.fReferenceMaxWidth, c.reference);
        EXPECT_EQ(std::u16string(limits.szModelName), std::u16string(c.driver));
    }
}

TEST(EditorLimits, RowsComeFromTheUnitsTable)
{
    const BYTE row = static_cast<BYTE>(FindModelLimitsRow(kMV510B));
    WCHAR name[MODEL_NAME_LEN] = {};
    DWORD dpi = 0;
    float print = 0, minW = 0, maxW = 0, minL = 0, maxL = 0;
    // The first argument selects the unit: 1 gives inches and 0 millimetres, as maxW 2.28 against
    // 58 and minL 1.0 against 25.4 show.
    GetModelLimits(1, row, name, &dpi, &print, &minW, &maxW, &minL, &maxL);
    EXPECT_EQ(std::u16string(name), kMV510B);
    EXPECT_EQ(dpi, 203u);
    EXPECT_EQ(print, 1.89f);
    EXPECT_EQ(minW, 0.2f);
    EXPECT_EQ(maxW, 2.28f);
    EXPECT_EQ(minL, 1.0f);
    EXPECT_EQ(maxL, 110.0f);
    GetModelLimits(0, row, name, &dpi, &print, &minW, &maxW, &minL, &maxL);
    EXPECT_EQ(maxW, 58.0f);
    EXPECT_EQ(minL, 25.4f);
}

TEST(ModelTests, ThermalTransferWideModelsAndBuiltInTexts)
{
    EXPECT_TRUE(SupportsThermalTransfer(kHK710N));
    EXPECT_FALSE(SupportsThermalTransfer(kHK705D));
    EXPECT_FALSE(SupportsThermalTransfer(kMV510B));
    EXPECT_FALSE(SupportsThermalTransfer(kMV620W));
    // A name outside the known models counts as supporting thermal transfer.
    EXPECT_TRUE(SupportsThermalTransfer(u"Some Other Printer"));
    EXPECT_TRUE(IsWideModel(kHK94));
    EXPECT_TRUE(IsWideModel(kHK95));
    // Model names are compared exactly, so a lowercase spelling is not wide.
    EXPECT_FALSE(IsWideModel(u"quenwick hk-94 (203 dpi)"));
    EXPECT_FALSE(IsWideModel(kHK84));

    // Inches are shown with two decimals and millimetres with one. An unknown or lowercase name
    // gives nullptr.
    EXPECT_EQ(std::u16string(GetBuiltInMediaDisplayName(u"4X6", 1)), u"4X6 (4.00\" X 6.00\")");
    EXPECT_EQ(std::u16string(GetBuiltInMediaDisplayName(u"2X4", 0)), u"2X4 (50.8 mm X 101.6 mm)");
    EXPECT_EQ(std::u16string(GetBuiltInMediaDisplayName(u"6X8", 0)), u"6X8 (152.4 mm X 203.2 mm)");
    EXPECT_EQ(GetBuiltInMediaDisplayName(u"4x6", 0), nullptr);
    EXPECT_TRUE(IsBuiltInMediaDisplayName(GetBuiltInMediaDisplayName(u"4X4", 1)));
}

}  // namespace
