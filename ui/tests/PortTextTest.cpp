// Port page texts to record values: port numbers, candidates, list numbers and single-line fields.
#include "PortText.h"
#include <gtest/gtest.h>

namespace {
struct NumberCase {
    const char* text;
    int expected;
};

TEST(PortText, PortNumberAfterEveryComAndLptIsRemoved)
{
    const NumberCase cases[] = {
        { "COM3", 3 }, { "LPT1", 1 }, { "COM10", 10 }, { "", 0 }, { "COM", 0 },
        { "LPTCOM7", 7 },   // both prefixes go
        { "COMCOM12", 12 }, // every occurrence goes
        { "com4", 0 },      // removal is case-sensitive, as the stored texts are upper case
        { "COM5x", 5 }, { "X9", 0 },
    };
    for (const NumberCase& c : cases) EXPECT_EQ(PortNumberOfText(c.text), c.expected) << c.text;
}

TEST(PortText, CandidatesNameComOrLptInAnyCase)
{
    EXPECT_TRUE(IsSerialPortText("COM1"));
    EXPECT_TRUE(IsSerialPortText("lpt2"));
    EXPECT_TRUE(IsSerialPortText("\\\\.\\Com9"));
    EXPECT_FALSE(IsSerialPortText("USB001"));
    EXPECT_FALSE(IsSerialPortText(""));
}

TEST(PortText, LeadingNumberOfListAndFieldTexts)
{
    const NumberCase cases[] = {
        { "4칸", 4 }, { "115200", 115200 }, { "", 0 }, { "abc", 0 }, { "999999", 999999 },
        { "99999999999999", 2147483647 }, // too long to be an int: the largest, never undefined
        { "-99999999999999", -2147483647 - 1 },
    };
    for (const NumberCase& c : cases) EXPECT_EQ(LeadingNumber(c.text), c.expected) << c.text;
    EXPECT_EQ(LeadingNumber(nullptr), 0);
}

TEST(PortText, FirstLineEndsAtAnyLineBreak)
{
    EXPECT_STREQ(FirstLine("192.168.0.7"), "192.168.0.7");
    EXPECT_STREQ(FirstLine("10.0.0.1\r\nPrinter1Use=1"), "10.0.0.1");
    EXPECT_STREQ(FirstLine("host\nmore"), "host");
    EXPECT_STREQ(FirstLine("\rhost"), "");
    EXPECT_STREQ(FirstLine(""), "");
}
}
