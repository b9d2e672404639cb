#include <gtest/gtest.h>

#include "UnitConvert.h"

namespace {

struct RoundCase {
    float value;
    int decimals;
    float expected;
};

// Results are compared exactly: each expected value is the float the rule
// produces (the kept integer divided in single precision).
TEST(RoundHalfUp, SinglePrecisionProductTruncatedThenHalfUp)
{
    const RoundCase cases[] = {
        {2.675f, 2, 2.68f},  // 2.675f * 1000 is exactly 2675 in single precision
        {1.005f, 2, 1.01f},  // likewise 1005
        {0.125f, 2, 0.13f},
        {2.345f, 2, 2.35f},
        {0.05f, 1, 0.1f},
        {0.04f, 1, 0.0f},
        {0.149f, 1, 0.1f},
        {12.25f, 0, 12.0f},
        {12.5f, 0, 13.0f},
        {-1.0f, 1, 0.0f},    // negative values give 0
        {-0.5f, 0, 0.0f},
        {1.2345f, 3, 1.235f},
        {0.0f, 2, 0.0f},
    };
    for (const RoundCase& c : cases)
        EXPECT_EQ(RoundHalfUp(c.value, c.decimals), c.expected) << c.value << " at " << c.decimals;
}

TEST(RoundHalfUp, DiffersFromDoublePrecision)
{
    // These floats lie just under a half: their product in double precision
    // keeps that (1004.99..., 2674.99...) and rounds down, while the
    // single-precision product is exactly the half and rounds up.
    const struct {
        float value;
        int decimals;
        float single;
        double dbl;
    } cases[] = {
        {1.005f, 2, 1.01f, 1.0},
        {2.675f, 2, 2.68f, 2.67},
        {1.0005f, 3, 1.001f, 1.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RoundHalfUp(c.value, c.decimals), c.single) << c.value;
        EXPECT_EQ(RoundHalfUpDouble(c.value, c.decimals), c.dbl) << c.value;
    }
}

TEST(UnitConversion, MillimetresAndInchesKeepTheSign)
{
    struct Case {
        float in;
        float mmToIn;
    };
    const Case toInches[] = {
        {25.4f, 1.0f}, {101.6f, 4.0f}, {152.4f, 6.0f}, {-1.5f, -0.06f}, {0.0f, 0.0f}, {1.4f, 0.06f},
    };
    for (const Case& c : toInches)
        EXPECT_EQ(MillimetresToInches(c.in), c.mmToIn) << c.in;

    const Case toMillimetres[] = {
        {-0.5f, -12.7f}, {4.65f, 118.1f}, {-0.04f, -1.0f}, {4.49f, 114.0f},
        {0.12f, 3.0f},   {118.11f, 3000.0f}, {1.0f, 25.4f},
    };
    for (const Case& c : toMillimetres)
        EXPECT_EQ(InchesToMillimetres(c.in), c.mmToIn) << c.in;
}

}  // namespace
