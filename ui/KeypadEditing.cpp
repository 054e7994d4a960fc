// ApplyKeypadEdit: byte-wise edits in place, so a secret never gets a second copy.
#include "KeypadEditing.h"
#include <cstring>

// Replaces or removes the selected bytes directly in the caller's buffer. The selection may come
// in reversed; its ends are swapped and bounded before the edit runs.
int ApplyKeypadEdit(char* text, int capacity, int selStart, int selEnd, int type, const char* insert, int* caret)
{
    int len = (int)strlen(text);
    if (selStart > selEnd) { int t = selStart; selStart = selEnd; selEnd = t; }
    if (selStart < 0) selStart = 0;
    if (selEnd > len) selEnd = len;
    if (selStart > selEnd) selStart = selEnd;
    switch (type) {
    case KEYPAD_INSERT: {
        if (!insert) return 0;
        int add = (int)strlen(insert);
        int newLen = len - (selEnd - selStart) + add;
        // Replacing [1,3) of "1234" by "9" gives 4 - 2 + 1 = 3 bytes, so capacity must be at least
        // 4.
        if (newLen + 1 > capacity) return 0;
        // The tail moves first, terminator included; copying the insert first could overwrite it.
        memmove(text + selStart + add, text + selEnd, (size_t)(len - selEnd + 1));
        memcpy(text + selStart, insert, (size_t)add);
        *caret = selStart + add;
        return 1;
    }
    case KEYPAD_BACKSPACE:
        *caret = selStart;
        if (len == 0 || selEnd <= 0) return 1;
        // Without a selection, the byte before the caret goes.
        if (selStart == selEnd) selStart = selEnd - 1;
        memmove(text + selStart, text + selEnd, (size_t)(len - selEnd + 1));
        *caret = selStart;
        return 1;
    case KEYPAD_CLEAR:
        memset(text, 0, (size_t)len);
        *caret = 0;
        return 1;
    default:
        return 0;
    }
}
