// Colour arithmetic of the drawing helpers: truncation, clamping, the top byte and the unchanged cases.
#include "CRVDrawManager.h"
#include <gtest/gtest.h>

namespace {
// Checks the static colour functions of CRVDrawManager against fixed results. Darkening and
// lightening share this row type and run as parameterised tests over their own tables, while
// inverting and mixing use direct checks. The name in each row is printed on failure to identify
// the case.
struct FactorCase {
    const char* name;
    COLORREF in;
    double factor;
    COLORREF expected;
};

// Two fixture classes keep the tables apart: with one class, each table would run through both the
// darken and the lighten test.
class DarkenTest : public ::testing::TestWithParam<FactorCase> {};
class LightenTest : public ::testing::TestWithParam<FactorCase> {};

TEST_P(DarkenTest, Channels)
{
    const FactorCase& c = GetParam();
    EXPECT_EQ(c.expected, CRVDrawManager::DarkenColor(c.in, c.factor)) << c.name;
}

// Products are cut, not rounded: 201 x 0.5 = 100.5 gives 100, and 255 x 0.999 = 254.745 gives 254.
INSTANTIATE_TEST_SUITE_P(Table, DarkenTest,
    ::testing::Values(
        FactorCase{"factor 1 leaves the colour, top byte too", 0x02C86403u, 1.0, 0x02C86403u},
        FactorCase{"factor above 1 leaves the colour", RGB(10, 20, 30), 3.0, RGB(10, 20, 30)},
        FactorCase{"half halves each channel, truncated", RGB(201, 101, 3), 0.5, RGB(100, 50, 1)},
        FactorCase{"below 1 drops the top byte", 0xFF808080u, 0.75, RGB(96, 96, 96)},
        FactorCase{"zero gives black", RGB(255, 255, 255), 0.0, RGB(0, 0, 0)},
        FactorCase{"a negative factor stays black, never wraps", RGB(200, 100, 50), -0.5, RGB(0, 0, 0)},
        FactorCase{"just below 1 truncates 255 to 254", RGB(255, 0, 0), 0.999, RGB(254, 0, 0)}));

TEST_P(LightenTest, Channels)
{
    const FactorCase& c = GetParam();
    EXPECT_EQ(c.expected, CRVDrawManager::LightenColor(c.in, c.factor)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Table, LightenTest,
    ::testing::Values(
        FactorCase{"a quarter clamps red at 255", RGB(240, 100, 0), 0.25, RGB(255, 125, 0)},
        FactorCase{"factor 1 doubles and clamps", RGB(100, 128, 200), 1.0, RGB(200, 255, 255)},
        FactorCase{"above 1 leaves the colour, top byte too", 0x01102030u, 1.5, 0x01102030u},
        FactorCase{"zero keeps the channels, drops the top byte", 0x05102030u, 0.0, 0x00102030u},
        FactorCase{"truncated toward zero", RGB(3, 5, 7), 0.25, RGB(3, 6, 8)},
        FactorCase{"below minus 1 stays black", RGB(100, 100, 100), -2.0, RGB(0, 0, 0)}));

TEST(ColourArithmetic, InvertFlipsChannelsAndClearsTopByte)
{
    EXPECT_EQ(RGB(255, 255, 255), CRVDrawManager::InvertColor(RGB(0, 0, 0)));
    // Each channel is taken from 255: 200, 100, 0 become 55, 155, 255.
    EXPECT_EQ(RGB(55, 155, 255), CRVDrawManager::InvertColor(0x7F0064C8u)); // RGB(200, 100, 0) with a top byte
}

// Unlike lightening, mixing does not clamp: a sum of 400 keeps its low eight bits, 400 - 256 =
// 144. The weights need not add up to 1.
TEST(ColourArithmetic, MixWeighsEachChannelAndMasksToEightBits)
{
    struct {
        COLORREF a, b;
        double wa, wb;
        COLORREF expected;
    } cases[] = {
        {RGB(200, 100, 0), RGB(0, 100, 200), 0.5, 0.5, RGB(100, 100, 100)},
        {RGB(255, 0, 0), RGB(0, 0, 255), 1.0, 0.0, RGB(255, 0, 0)},
        {RGB(10, 20, 30), RGB(1, 2, 3), 0.3, 0.7, RGB(3, 7, 11)},    // 3.7, 7.4, 11.1 truncated
        {RGB(200, 0, 0), RGB(200, 0, 0), 1.0, 1.0, RGB(144, 0, 0)},  // 400 masked to 8 bits
        {0xFF000000u, 0xFF000000u, 1.0, 1.0, RGB(0, 0, 0)},          // top bytes never reach the result
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, CRVDrawManager::MixColors(c.a, c.b, c.wa, c.wb)) << std::hex << c.a << " " << c.b;
}
} // namespace
