// The laid-out markup: what the measuring pass builds (lines with their pieces, tables with their cells)
// and the drawing pass draws without reading the markup again.
#pragma once

#include "MarkupStyle.h"
#include "MarkupTextEngine.h"
#include "afxwin.h"
#include <string>
#include <unordered_map>
#include <vector>

// One laid-out line: filled by the measuring pass, read by the drawing pass.
struct RunBox {
    int width = 0;    // x at the end of the line minus the left edge
    int height = 0;   // largest ascent, then ascent + descent
    int descent = 0;  // largest run height below the ascent
    int percent = 0;  // percentage widths of rules on the line
    int align = 0;    // horizontal alignment of the last run
    int blanks = 0;   // blank characters of the line's runs
    int notLast = 0;  // 1 when the line ended by wrapping
};

// Where a picture comes from and how it is sized, from its tag's attributes.
struct PictureSource {
    int index = 0;
    int idres = 0;
    int iddll = 0;
    UINT_PTR handle = 0;
    int cx = 0, cy = 0;              // cells of a cut "ilst" bitmap
    int width = 100, height = 100;   // drawn size: a percentage of its own or pixels
    bool widthPercent = true, heightPercent = true;
    int speed = 0;
    CString style, hotStyle;
    bool mask = false;
    COLORREF maskColour = RGB(255, 0, 255);
    CString file, srcDll;
};

// One piece of a line, in text order. Positions are worked out when the line is drawn.
struct LayoutItem {
    enum Kind { TEXT, PICTURE, RULE, TAB };
    int kind = TEXT;
    int width = 0;      // advance of text and pictures; length (pixels or percent) of a rule; count of a tab
    int height = 0;     // the run's height, or the picture's box height
    int vAlign = MARKUP_VALIGN_BASELINE;
    int ascent = 0;     // of the GDI font at the piece
    int fontHeight = 0;
    // Text: drawn with the engine in the run's own layout width.
    CString text;
    float em = 0;
    int fontStyle = 0;
    float layoutWidth = 0;
    COLORREF colour = 0;
    int overline = 0;   // pen width of the line above the run, 0 for none
    // The link the piece belongs to.
    int linkKind = MARKUP_LINK_NONE;
    int linkIndex = -1;
    CString linkTarget;
    // Rule.
    bool percent = false;
    int thickness = 0;
    // Picture: loaded again when drawn.
    int pictureTag = 0;
    PictureSource picture;
    int pictureWidth = 0, pictureHeight = 0; // without the shadow
    unsigned normalEffects = 0, hoverEffects = 0;
    int animation = -1;
    int frame = 0;
    int cellWidth = 0, cellHeight = 0, cellCount = 0;
};

struct LayoutLine : RunBox {
    int step = 0; // how far the next line starts below this one
    std::vector<LayoutItem> items;
};

// A text block (its lines) or a table, in text order.
struct LayoutNode {
    bool isTable = false;
    int firstLine = 0, lineCount = 0;
    int table = -1;
    int height = 0;
};

// Background and border of a table or cell.
struct BoxLook {
    int fillEffect = -1;
    COLORREF bkColour = 0xFFFFFF, bkMiddle = 0xFFFFFF, bkEnd = 0xFFFFFF;
    int bkMode = TRANSPARENT; // gaps of dashed borders
    int borderStyle = 0;
    int borderWidth = 0;
    COLORREF borderLight = 0, borderDark = 0;
};

struct LayoutCell {
    int row = 0, column = 0;
    int colSpan = 1, rowSpan = 1;
    int requestedWidth = 0;
    int fixedWidth = 0;
    int minWidth = 0, minHeight = 0;
    int contentHeight = 0;
    BoxLook look;
    int vAlign = MARKUP_VALIGN_BASELINE;
    int inset = 0; // border and margin
    std::vector<LayoutNode> content;
};

struct LayoutTable {
    std::vector<int> columnWidths;
    std::vector<int> rowHeights;
    std::vector<int> columnFixed;
    BoxLook look;
    CString picture;
    int hAlign = 0;
    int spacing = 0;
    int frame = 0;
    std::vector<LayoutCell> cells; // in text order
};

// The whole laid-out text and what it was laid out with.
struct MarkupLayoutData {
    std::vector<LayoutLine> lines;
    std::vector<LayoutTable> tables;
    std::vector<LayoutNode> nodes;
    bool hasLinks = false;
    bool full = false; // the line limit was reached: the rest of the text is left out
    int hoverLink = -2;
    BOOL enabled = TRUE;
    COLORREF disabledColour = 0;
    // Runs measured in this pass: wrapping measures the same parts of a run again and again.
    std::unordered_map<std::string, MarkupTextBox> measured;
    void Clear()
    {
        lines.clear();
        tables.clear();
        nodes.clear();
        measured.clear();
        hasLinks = false;
        full = false;
    }
};

// How much of a run fits on a line: its first length bytes, width pixels wide (exact before truncation).
struct RunFit {
    int length = 0;
    int width = 0;
    float exact = 0;
    int height = 0;
};

// State of the measuring pass over one text block, handed to every step of it.
struct MarkupBlockPass {
    RECT rect = {0, 0, 0, 0};   // the block's left edge and available width
    MarkupStyle blockStyle;     // the style at its start, restored in part by a closing font tag
    LayoutLine line;            // the line being built; it becomes line number lines.size()
    int lineStart = 0;          // x where that line started
    int lastFit = 32;           // bytes of a run that fitted the last line wrapped
    int x = 0, y = 0;
    SIZE size = {0, 0};
};

// State of one drawing pass, handed to every step of it.
struct MarkupDrawPass {
    RECT visible = {0, 0, 0, 0}; // what the DC can show: pieces outside it are placed but not drawn
    bool Shows(int left, int top, int right, int bottom) const
    {
        return right > visible.left && left < visible.right && bottom > visible.top && top < visible.bottom;
    }
};
