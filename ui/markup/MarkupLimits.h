// Limits that keep any markup cheap to lay out and draw: sizes, counts and nesting the renderer accepts.
#pragma once

enum {
    MARKUP_MIN_FONT_SIZE = 1,      // pixels
    MARKUP_MAX_FONT_SIZE = 500,
    MARKUP_MAX_WEIGHT = 1000,
    MARKUP_MAX_BREAK_COUNT = 100,  // lines one "br" may end
    MARKUP_MAX_TAB_COUNT = 100,    // tab stops one "t" may move on
    MARKUP_MAX_PICTURE_SIDE = 1024, // drawn width or height of a picture
    MARKUP_MAX_BOX_SIDE = 4096,    // requested width or height of a table or cell, and a rule's length
    MARKUP_MAX_SPACING = 256,      // margin, padding, cell spacing and padding
    MARKUP_MAX_BORDER = 64,        // border width and rule thickness
    MARKUP_MAX_TABLE_COLUMNS = 64,
    MARKUP_MAX_TABLE_ROWS = 256,
    MARKUP_MAX_TABLE_DEPTH = 8,    // tables inside tables; deeper ones are left out
    MARKUP_MAX_LINES = 1000,       // lines of one text; the rest of it is left out
};

namespace markup {
inline int Clamp(int v, int low, int high) { return v < low ? low : (v > high ? high : v); }
// a + b kept inside the int range.
inline int AddClamped(int a, long long b)
{
    long long v = (long long)a + b;
    return v > 2147483647LL ? 2147483647 : (v < -2147483647LL - 1 ? (int)(-2147483647LL - 1) : (int)v);
}
} // namespace markup
