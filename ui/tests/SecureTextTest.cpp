// A login field's text as the login takes it: blanks around it go in place, and blanks only are none.
#include "SecureText.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

namespace {
struct TrimCase {
    const char* typed;
    const char* trimmed;
    bool blank;
};

TEST(SecureText, BlanksAroundGoAndBlanksOnlyAreNone)
{
    const TrimCase cases[] = {
        { "POS01", "POS01", false }, { "  POS01 ", "POS01", false }, { "\t1234567890\r\n", "1234567890", false },
        { "   ", "", true }, { "\t \v\f", "", true }, { "", "", true }, { "12 34", "12 34", false },
        { " a b ", "a b", false }, { "x", "x", false }, { " 가맹점 ", "가맹점", false },
    };
    for (const TrimCase& c : cases) {
        CSecureText text(strlen(c.typed));
        memcpy(text.Data(), c.typed, strlen(c.typed));
        EXPECT_EQ(text.IsBlank(), c.blank) << "[" << c.typed << "]";
        text.TrimBlanks();
        EXPECT_STREQ(text.Get(), c.trimmed) << "[" << c.typed << "]";
        EXPECT_EQ(text.IsEmpty(), !*c.trimmed) << "[" << c.typed << "]";
        // Nothing of the typed text is left behind the trimmed one.
        const std::string rest(text.Get() + strlen(text.Get()), text.Get() + text.Capacity() + 1);
        EXPECT_EQ(rest, std::string(rest.size(), '\0')) << "[" << c.typed << "]";
    }
}
}
