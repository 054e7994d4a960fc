// Tag positions and table structure of the markup, read the way the tokeniser reads tags.
#include "MarkupScanner.h"
#include <cstring>

namespace markup {
// Expects a "<" at i and does not check it. *tagEnd is written for LT_TAG only: in "a<b>c" with i
// = 1 it becomes 4, and in the other cases it keeps its old value.
LessThan ClassifyLessThan(const CString& text, int i, int* tagEnd)
{
    const int len = text.GetLength();
    if (i + 1 >= len) return LT_LITERAL_LAST;
    // Tested before the search for ">", so "<<b>" is a literal "<" followed by the text "b>" and
    // not a tag.
    if (text[i + 1] == '<') return LT_LITERAL_PAIR;
    int gt = text.Find('>', i + 1);
    if (gt < 0) return LT_UNCLOSED;
    if (tagEnd) *tagEnd = gt + 1;
    return LT_TAG;
}

int FindNextTag(const CString& text, int pos, int* tagEnd)
{
    const int len = text.GetLength();
    for (int i = pos < 0 ? 0 : pos; i < len; ++i) {
        if (text[i] != '<') continue;
        switch (ClassifyLessThan(text, i, tagEnd)) {
        case LT_TAG: return i;
        // Together with the loop's own step this passes both characters, so the second "<" of a
        // pair is not taken for the start of a tag.
        case LT_LITERAL_PAIR: ++i; break;
        default: return -1; // no ">" after this one, so none after any later "<" either
        }
    }
    return -1;
}

bool TagStartsWith(const CString& text, int lt, const char* name)
{
    const int n = (int)strlen(name);
    if (lt + 1 + n > text.GetLength()) return false;
    return strncmp(text.GetString() + lt + 1, name, (size_t)n) == 0;
}

int FindTable(const CString& text, int pos)
{
    int end = 0;
    // Resuming at end, after the ">", keeps a "<" inside a tag's attributes from being read as
    // another tag.
    for (int lt = FindNextTag(text, pos, &end); lt >= 0; lt = FindNextTag(text, end, &end))
        if (TagStartsWith(text, lt, "table")) return lt;
    return -1;
}

int FindTableEnd(const CString& text, int start, int* after)
{
    int end = text.GetLength();
    // When no tag starts here the scan begins at the end of the text, finds nothing and returns
    // the text's length.
    if (ClassifyLessThan(text, start, &end) != LT_TAG) end = text.GetLength();
    // The table at start is already open. For "<table><table></table></table>" the depth goes 1,
    // 2, 1, 0, so the result is 22 and *after is 30.
    int depth = 1;
    for (int lt = FindNextTag(text, end, &end); lt >= 0; lt = FindNextTag(text, end, &end)) {
        if (TagStartsWith(text, lt, "table")) ++depth;
        else if (TagStartsWith(text, lt, "/table") && --depth == 0) {
            if (after) *after = end;
            return lt;
        }
    }
    if (after) *after = text.GetLength();
    return text.GetLength();
}

namespace {
// The attribute text of the tag at lt..end after its name, leading blanks removed.
CString TagAttributes(const CString& text, int lt, int end, const char* name)
{
    // For "<td width=5>" at 0, from is 3 and to is 11, which leaves "width=5" once the blank is
    // trimmed. A bare "<td>" has from equal to to and gives an empty text.
    int from = lt + 1 + (int)strlen(name);
    int to = end - 1; // the ">"
    if (from >= to) return CString();
    CString attributes = text.Mid(from, to - from);
    attributes.TrimLeft(" ");
    return attributes;
}
} // namespace

TableText ReadTable(const CString& text, int start, int maxRows, int maxCells)
{
    TableText table;
    int end = text.GetLength();
    if (ClassifyLessThan(text, start, &end) != LT_TAG) {
        table.after = text.GetLength();
        return table;
    }
    table.attributes = TagAttributes(text, start, end, "table");
    // Both point into growing vectors, so each is dropped before an element is added to the vector
    // it points into.
    TableRowText* row = nullptr;
    TableCellText* cell = nullptr;
    auto closeCell = [&](int at) {
        if (cell) cell->contentEnd = at;
        cell = nullptr;
    };
    table.after = text.GetLength();
    int lt = FindNextTag(text, end, &end);
    for (; lt >= 0; lt = FindNextTag(text, end, &end)) {
        if (TagStartsWith(text, lt, "table")) {
            FindTableEnd(text, lt, &end); // a nested table stays inside its cell
        } else if (TagStartsWith(text, lt, "/table")) {
            table.after = end;
            break;
        } else if (TagStartsWith(text, lt, "tr")) {
            // A new row ends the open cell, so markup without "/td" and "/tr" is still read.
            closeCell(lt);
            row = nullptr;
            if ((int)table.rows.size() >= maxRows) continue; // its cells are left out too
            table.rows.emplace_back();
            row = &table.rows.back();
            row->attributes = TagAttributes(text, lt, end, "tr");
        } else if (TagStartsWith(text, lt, "/tr")) {
            closeCell(lt);
            row = nullptr;
        } else if (TagStartsWith(text, lt, "td")) {
            closeCell(lt);
            // A cell outside a row or beyond the limit leaves cell null, so its content belongs to
            // no cell.
            if (!row || (int)row->cells.size() >= maxCells) continue;
            row->cells.emplace_back();
            cell = &row->cells.back();
            cell->attributes = TagAttributes(text, lt, end, "td");
            cell->contentBegin = end;
            cell->contentEnd = end;
        } else if (TagStartsWith(text, lt, "/td")) {
            closeCell(lt);
        }
    }
    // After "/table" lt is that tag's position; without one it is -1 and the last cell runs to the
    // end of the text.
    closeCell(lt >= 0 ? lt : text.GetLength());
    return table;
}
} // namespace markup
