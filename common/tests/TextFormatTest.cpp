// Formatters: numbers, phone numbers, cuts of code page 949 text and code page conversions.
#include "TextFormat.h"
#include <gtest/gtest.h>
#include <climits>
#include <cstring>
#include <string>

namespace {
// "가" .. : each Korean literal below is two bytes of code page 949.
const char* const kKorean12 = "가나다라마바사아자차카타";

struct IntCase {
    int number;
    const char* expected;
};

TEST(FormatCommaNumber, GroupsThousandsWithTheSignInFront)
{
    const IntCase cases[] = {
        {0, "0"},           {7, "7"},         {999, "999"},         {1000, "1,000"},
        {1234567, "1,234,567"}, {-1234, "-1,234"}, {-999, "-999"},  {-100000, "-100,000"},
        {INT_MAX, "2,147,483,647"}, {INT_MIN, "-2,147,483,648"},
    };
    for (const IntCase& c : cases) EXPECT_STREQ(c.expected, FormatCommaNumber(c.number)) << c.number;
}

struct TextCase {
    const char* input;
    const char* expected;
};

TEST(FormatCommaNumberText, PlainDecimalNumbersOnly)
{
    const TextCase cases[] = {
        {"1234567", "1,234,567"},
        {"12345\n", "12,345"},          // a number member's styled JSON text
        {"\r\n-1234\r\n", "-1,234"},
        {"0", "0"},
        {"999", "999"},
        {"98765432109876", "98,765,432,109,876"}, // beyond 32 bits
        {"", ""},
        {"null\n", ""},
        {"\"1200\"\n", ""},              // a quoted string
        {"12a", ""},
        {" 12", ""},
        {"+12", ""},
        {"-", ""},
        {"1.2.3", ""},
        {"1,000", ""},
    };
    for (const TextCase& c : cases) EXPECT_STREQ(c.expected, FormatCommaNumberText(c.input)) << "[" << c.input << "]";
}

TEST(FormatCommaNumberText, DecimalsAreRoundedAway)
{
    EXPECT_STREQ("1,234", FormatCommaNumberText("1234.4"));
    EXPECT_STREQ("1,235", FormatCommaNumberText("1234.6"));
    EXPECT_STREQ("0", FormatCommaNumberText("0.4"));
    EXPECT_STREQ("-1", FormatCommaNumberText("-0.6"));
}

TEST(FormatPhoneNumber, GroupsByLength)
{
    const TextCase cases[] = {
        {"01012345678", "010-1234-5678"},
        {"050412345678", "050-4123-45678"}, // 12 bytes: the rest goes to the last group
        {"0212345678", "021-234-5678"},
        {"123456789", "123456789"},
        {"123", "123"},
        {"", ""},
        {"abc가나다라", "abc-가나-다라"},  // cuts at 3 and 7 fall between characters
        {"가나다라마", "가나다라마"},        // 10 bytes: a cut at 3 would split a character
        {"가나다라마a", "가나다라마a"},      // 11 bytes: a cut at 3 would split a character
        {"가a나다라마", "가a-나다-라마"},
    };
    for (const TextCase& c : cases) EXPECT_STREQ(c.expected, FormatPhoneNumber(c.input)) << c.input;
}

TEST(RepeatChar, CountsFromOneTo259)
{
    EXPECT_STREQ("", RepeatChar('-', 260));
    EXPECT_EQ(std::string(259, '-'), RepeatChar('-', 259).str());
    EXPECT_STREQ("=", RepeatChar('=', 1));
    EXPECT_STREQ("", RepeatChar('-', 0));
    EXPECT_STREQ("", RepeatChar('-', -3));
}

TEST(ReplaceCRLFToSpace, OnlyPairsAreReplaced)
{
    const TextCase cases[] = {
        {"a\r\nb", "a b"}, {"a\nb\r", "a\nb\r"}, {"\r\n\r\n", "  "}, {"a\r\r\nb", "a\r b"}, {"", ""},
        {"주문\r\n실패", "주문 실패"},
    };
    for (const TextCase& c : cases) EXPECT_STREQ(c.expected, ReplaceCRLFToSpace(c.input));
}

TEST(GetLastCharIndex, CountsDoubleByteCharactersOnce)
{
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"", -1}, {"a", 0}, {"abc", 2}, {"가", 0}, {"가a나", 2}, {"a\xB0", 1}, // a lead byte at the end stands alone
        {"\x80" "a", 1}, {"\xFF" "a", 1}, {"\x81\x41", 0}, {"\xFE\xA1", 0}, // 0x80 and 0xFF start no character
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, GetLastCharIndex(c.text)) << c.text;
}

TEST(CutMbcsText, KeepsWholeCharactersBeforeTheNinth)
{
    const TextCase cases[] = {
        {"abcdefghijkl", "abcdefg"},                 // twelve one-byte characters: seven
        {"abcdefghi", "abcdefg"},                    // exactly nine
        {"가나다라마바사아자차카타", "가나다라마바사아"}, // two-byte characters: eight
        {"가나다라마바사아b", "가나다라마바사"},     // the cut would end inside the 8th character
        {"abc", "ab"},                               // short texts lose their last byte...
        {"가나", "가"},                              // ...or their last whole character
        {"", ""},
    };
    for (const TextCase& c : cases) EXPECT_STREQ(c.expected, CutMbcsText(c.input)) << c.input;
    EXPECT_EQ(16, CutMbcsText(kKorean12).GetLength());
}

TEST(CutToCharBoundary, NeverEndsOnALeadByte)
{
    const struct {
        const char* text;
        int maxBytes;
        int expected;
    } cases[] = {
        {"가나", 3, 2}, {"가나", 4, 4}, {"가", 1, 0}, {"abc", 2, 2}, {"ab", 10, 2}, {"a가", 2, 1}, {nullptr, 5, 0}, {"abc", 0, 0},
        {"\x80" "ab", 1, 1}, {"\xFF" "ab", 1, 1}, {"\x81" "ab", 1, 0}, {"\xFE" "ab", 1, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, CutToCharBoundary(c.text, c.maxBytes)) << c.maxBytes;
}

// One lead-byte rule: 0x81 to 0xFE start a double-byte character, every other byte stands alone.
TEST(Cp949, LeadBytes)
{
    for (int b = 0; b < 256; ++b) EXPECT_EQ(b >= 0x81 && b <= 0xFE, IsCp949LeadByte((unsigned char)b)) << b;
    const struct {
        const char* text;
        int at;
        int expected;
    } cases[] = {{"가", 0, 2}, {"가", 1, 1}, {"\xB0", 0, 1}, {"a가", 0, 1}, {"\x80" "a", 0, 1}, {"\xFF" "a", 0, 1}};
    for (const auto& c : cases) EXPECT_EQ(c.expected, Cp949CharLength(c.text, c.at, (int)strlen(c.text))) << c.text;
}

TEST(RightChars, LastCharactersNeverSplitADoubleByteOne)
{
    const struct {
        const char* text;
        int count;
        const char* expected;
    } cases[] = {
        {"01012345678", 4, "5678"},
        {"5678", 4, "5678"},
        {"678", 4, "678"},
        {"", 4, ""},
        {"가123", 4, "가123"},        // four bytes from the end would start on a trail byte
        {"대기번호7", 4, "기번호7"},
        {"번호가나다", 4, "호가나다"},
        {"ab\xB0", 2, "b\xB0"},      // a lead byte at the end stands alone
        {"abc", 0, ""},
    };
    for (const auto& c : cases) EXPECT_STREQ(c.expected, RightChars(c.text, c.count)) << c.text;
}

TEST(AnsiToUtf8, ConvertsFromCodePage949)
{
    EXPECT_STREQ("abc", AnsiToUtf8("abc"));
    EXPECT_STREQ("\xEC\xBC\x80\xEC\x8A\xA4\xED\x86\xA0\xEC\x98\xA4\xEB\x8D\x94", AnsiToUtf8("케스토오더"));
    EXPECT_STREQ("", AnsiToUtf8(""));
    EXPECT_STREQ("", AnsiToUtf8("ab\xB0")); // a lead byte without its second byte does not convert
}

TEST(BufferToString, JoinsTheSegmentsBetweenNuls)
{
    const struct {
        std::string bytes;
        const char* expected;
    } cases[] = {
        {std::string("AB\0C", 4), "ABC"},
        {std::string("\0\0x", 3), "x"},
        {std::string("a\0", 2), "a"},
        {std::string("AB\0C\0\0D", 7), "ABCD"},
        {std::string("\x1b@주문서\0\x1d" "V", 11), "\x1b@주문서\x1dV"},
        // Both halves of a double-byte character ("주", C1 D6) split between two chunks stay as they are.
        {std::string("ab\xC1", 3), "ab\xC1"},
        {std::string("\xD6" "ab", 3), "\xD6" "ab"},
        {std::string(), ""},
    };
    for (const auto& c : cases) EXPECT_STREQ(c.expected, BufferToString(c.bytes.data(), (int)c.bytes.size()));
    EXPECT_STREQ("AB", BufferToString("AB\0C", 2)); // only length bytes are read
    EXPECT_STREQ("", BufferToString(nullptr, 4));
}
}
