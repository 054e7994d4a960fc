// Texts bound for "Config.ini": what would end a line, a key or a section name is refused.
#include "ProfileText.h"
#include <gtest/gtest.h>
#include <string>

namespace {
struct ProfileCase {
    std::string section, key, value;
    const char* reason;  // nullptr: taken
};

TEST(IsProfileText, RefusesWhatWouldEndALineAKeyOrASection)
{
    const ProfileCase cases[] = {
        { "PRINTER", "PrintCnt", "3", nullptr },
        { "STORE", "Name", "케스토 [본점] a=b; c", nullptr },  // "=", "[", "]" and ";" inside a value are text
        { "PRINT", "NULL", "", nullptr },                    // the push's form for deleting a section
        { "X[Y", "K]", "v", nullptr },
        { "PRINTER", "PrintCnt", "a\r\n[POS]\r\nVestrim=999", "value holds CR, LF or NUL" },
        { "PRINTER", "PrintCnt", "a\nb", "value holds CR, LF or NUL" },
        { "PRINTER", "PrintCnt", "a\rb", "value holds CR, LF or NUL" },
        { "PRINTER", "PrintCnt", std::string("a\0b", 3), "value holds CR, LF or NUL" },
        { "PRINTER", std::string("Print\0Cnt", 9), "1", "key holds CR, LF or NUL" },
        { "PRINTER", "A\r\nB", "1", "key holds CR, LF or NUL" },
        { "PRI\nNTER", "K", "1", "section holds CR, LF or NUL" },
        { std::string("P\0", 2), "K", "1", "section holds CR, LF or NUL" },
        { "PRINTER", "K=V", "1", "key holds \"=\"" },
        { "PRINTER", "[POS]", "1", "key begins with \"[\"" },
        { "X]Y", "K", "1", "section holds \"]\"" },
    };
    for (const ProfileCase& c : cases) {
        CString reason;
        const bool taken = IsProfileText(CString(c.section), CString(c.key), CString(c.value), reason);
        SCOPED_TRACE(c.section + " / " + c.key + " / " + c.value);
        EXPECT_EQ(taken, c.reason == nullptr);
        EXPECT_STREQ(reason, c.reason ? c.reason : "");
    }
}
}
