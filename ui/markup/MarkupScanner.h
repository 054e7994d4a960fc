// The one reader of where tags are in the markup, as the tokeniser reads them, and of the structure
// of tables (rows and cells) built on it. Every scanner of the renderer goes through here, so a
// doubled "<" is a literal "<" to all of them and a "<" inside a tag starts nothing.
#pragma once

#include "afxstr.h"
#include <vector>

namespace markup {
// What the "<" at position i is.
enum LessThan {
    LT_LITERAL_PAIR, // "<<": one literal "<"
    LT_LITERAL_LAST, // the last character: a literal "<"
    LT_UNCLOSED,     // no ">" follows: the "<" is dropped and the rest is text
    LT_TAG,          // a tag up to the next ">"
};
// For LT_TAG, *tagEnd is the position after the ">".
LessThan ClassifyLessThan(const CString& text, int i, int* tagEnd);
// The "<" of the next tag at or after pos (pos must not fall inside a "<<" pair), or -1; *tagEnd
// is the position after its ">".
int FindNextTag(const CString& text, int pos, int* tagEnd);
// Whether the text of the tag whose "<" is at lt starts with name ("table", "/td"...).
bool TagStartsWith(const CString& text, int lt, const char* name);
// The "<" of the next table tag at or after pos, or -1.
int FindTable(const CString& text, int pos);
// The "<" of the closing tag that matches the table opened at start (nested tables counted), or the
// text's length; *after is the position after that closing tag.
int FindTableEnd(const CString& text, int start, int* after);

// One cell of a table as written: its tag's attributes and where its content lies.
struct TableCellText {
    CString attributes;
    int contentBegin = 0;
    int contentEnd = 0;
};
struct TableRowText {
    CString attributes;
    std::vector<TableCellText> cells;
};
// One table as written: rows of cells, found once, nested tables left inside their cells.
struct TableText {
    CString attributes;
    std::vector<TableRowText> rows;
    int after = 0; // position after the table's closing tag (or the text's length)
};
// Reads the table whose tag starts at start (a table tag); at most maxRows rows of maxCells cells.
TableText ReadTable(const CString& text, int start, int maxRows, int maxCells);
} // namespace markup
