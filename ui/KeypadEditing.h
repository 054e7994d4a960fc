// The on-screen keypad's edit of a field's text: insert at the selection, backspace, clear.
#pragma once

enum {
    KEYPAD_INSERT = 0,
    KEYPAD_BACKSPACE = 1,
    KEYPAD_CLEAR = 2,
};

// Edits the zero-terminated text in its buffer of capacity bytes (terminator included) for the
// selection [selStart, selEnd) and sets *caret. 1 done; 0 for an unknown type, a missing insert text
// or an insert that does not fit. Positions count bytes.
int ApplyKeypadEdit(char* text, int capacity, int selStart, int selEnd, int type, const char* insert, int* caret);
