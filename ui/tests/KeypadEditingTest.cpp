// The keypad's edits of a field: insertion over the selection, backspace, clear.
#include "KeypadEditing.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

namespace {
// One row is a single call: the text and selection before it, then the return value, text and
// caret expected after it.
struct EditCase {
    const char* text;
    int selStart, selEnd, type;
    const char* insert;
    int result;
    const char* expected;
    int caret;
};

// Selection ends are offsets between characters: 1 to 4 in "12345" spans "234", so inserting "9"
// gives "195" with the caret at 1 + 1 = 2.
const EditCase kCases[] = {
    { "12345", 3, 3, KEYPAD_BACKSPACE, nullptr, 1, "1245", 2 },  // caret after "3"
    { "12345", 1, 4, KEYPAD_INSERT, "9", 1, "195", 2 },          // "234" selected
    { "12345", 1, 4, KEYPAD_BACKSPACE, nullptr, 1, "15", 1 },    // a selection goes whole
    { "12345", 4, 1, KEYPAD_BACKSPACE, nullptr, 1, "15", 1 },    // reversed selection
    { "12345", 0, 0, KEYPAD_BACKSPACE, nullptr, 1, "12345", 0 }, // nothing before the caret
    { "", 0, 0, KEYPAD_BACKSPACE, nullptr, 1, "", 0 },
    { "12", 2, 2, KEYPAD_INSERT, "3", 1, "123", 3 },
    { "12", 9, 9, KEYPAD_INSERT, "3", 1, "123", 3 },             // positions past the end are clamped
    { "", 0, 0, KEYPAD_INSERT, "7", 1, "7", 1 },
    { "12345", 2, 2, KEYPAD_CLEAR, nullptr, 1, "", 0 },
    { "12345", 2, 2, KEYPAD_INSERT, nullptr, 0, "12345", -1 },   // insert without text
    { "12345", 2, 2, 3, "1", 0, "12345", -1 },                   // unknown type
};

TEST(KeypadEditing, EditsFollowSelectionAndCaret)
{
    for (const EditCase& c : kCases) {
        char buf[64] = {};
        strcpy(buf, c.text);
        // Rows with result 0 expect this -1 back: a refused edit must not move the caret.
        int caret = -1;
        EXPECT_EQ(ApplyKeypadEdit(buf, sizeof buf, c.selStart, c.selEnd, c.type, c.insert, &caret), c.result)
            << c.text << " type " << c.type;
        EXPECT_STREQ(buf, c.expected) << c.text << " type " << c.type;
        EXPECT_EQ(caret, c.caret) << c.text << " type " << c.type;
    }
}

TEST(KeypadEditing, InsertThatDoesNotFitLeavesTheTextAlone)
{
    // Three digits and the terminator fill all four bytes.
    char buf[4] = "123";
    int caret = -1;
    EXPECT_EQ(ApplyKeypadEdit(buf, sizeof buf, 3, 3, KEYPAD_INSERT, "4", &caret), 0);
    EXPECT_STREQ(buf, "123");
    // Room is judged on the text after replacement: with all three digits selected, "4" needs only
    // two bytes.
    EXPECT_EQ(ApplyKeypadEdit(buf, sizeof buf, 0, 3, KEYPAD_INSERT, "4", &caret), 1);
    EXPECT_STREQ(buf, "4");
}

TEST(KeypadEditing, ClearLeavesNoByteOfTheOldText)
{
    char buf[16] = "secret";
    int caret = -1;
    ASSERT_EQ(ApplyKeypadEdit(buf, sizeof buf, 6, 6, KEYPAD_CLEAR, nullptr, &caret), 1);
    // Checks all 16 bytes, since EXPECT_STREQ would stop at the first terminator and miss a
    // leftover "ecret".
    for (char ch : buf) EXPECT_EQ(ch, '\0');
}
}
