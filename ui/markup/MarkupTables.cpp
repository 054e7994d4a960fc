// Tables of the markup: the grid of rows and cells with their spans, column widths and row heights
// from the cells' content (measuring), and backgrounds, borders and cell content (drawing).
#include "CRVHtmlDrawer.h"
#include "GdiScoped.h"
#include "MarkupLimits.h"
#include "MarkupText.h"
#include <algorithm>

namespace {
// Counts the gaps between the sizes but none at the ends: 10 and 20 with gap 3 give 33. The sum
// runs in 64 bits and is limited at the end, so many large columns cannot overflow an int.
int SpanSum(const std::vector<int>& sizes, int first, int count, int gap)
{
    long long sum = 0;
    for (int k = first; k < first + count && k < (int)sizes.size(); ++k) sum += sizes[(size_t)k];
    return markup::AddClamped(0, sum + (long long)(count - 1) * gap);
}

// Total size of the columns or rows with the spacing around and the one-pixel gaps between them.
int BoxSide(const std::vector<int>& sizes, int spacing, int frame)
{
    // Widths 50 and 30 with spacing 2 and frame 1 give 80 + 6 + 1 + 2 = 89. DrawTable places cells
    // with a gap of spacing + 1, so the two formulas have to change together.
    const long long n = (long long)sizes.size();
    return markup::AddClamped(SpanSum(sizes, 0, (int)n, 0), (n + 1) * spacing + (n > 1 ? n - 1 : 0) + 2LL * frame);
}

// Where the size at first starts: the sizes before it, each followed by gap.
int Offset(const std::vector<int>& sizes, int first, int gap)
{
    long long v = 0;
    for (int k = 0; k < first && k < (int)sizes.size(); ++k) v += sizes[(size_t)k] + (long long)gap;
    return markup::AddClamped(0, v);
}

// What one cell asks of the columns or rows it covers. The same form serves both directions, so
// Distribute works for widths and for heights.
struct Need {
    int first;
    int count;
    int size;
};

// Widens sizes for each cell by its span, span 1 first; the odd pixels go to the first spanned one.
void Distribute(std::vector<int>& sizes, const std::vector<Need>& needs)
{
    int maxSpan = 1;
    for (const Need& n : needs) maxSpan = std::max(maxSpan, n.count);
    // Short spans go first, so a wide cell only adds what its columns still lack. With columns 10
    // and 20 and a span of 2 needing 37, 7 are missing: each gets 3 and the first one more, which
    // gives 14 and 23.
    for (int span = 1; span <= maxSpan; ++span) {
        for (const Need& n : needs) {
            if (n.count != span || n.first + n.count > (int)sizes.size()) continue;
            // The gaps inside the span are not counted here, so a spanning cell is drawn wider
            // than its need by those gaps.
            int missing = n.size - SpanSum(sizes, n.first, n.count, 0);
            if (missing <= 0) continue;
            for (int k = n.first; k < n.first + n.count; ++k) sizes[(size_t)k] += missing / n.count;
            sizes[(size_t)n.first] += missing % n.count;
        }
    }
}

// Sets the DC's background mode and colour for one scope: the gaps of dashed borders take them.
class CBackgroundScope {
public:
    // The calls that set the new mode and colour return the old ones, which the destructor puts
    // back.
    CBackgroundScope(HDC dc, int mode, COLORREF colour)
        : m_dc(dc), m_mode(::SetBkMode(dc, mode)), m_colour(::SetBkColor(dc, colour)) {}
    ~CBackgroundScope()
    {
        ::SetBkColor(m_dc, m_colour);
        ::SetBkMode(m_dc, m_mode);
    }
    // A copy would restore the old values a second time, possibly after something else had set new
    // ones.
    CBackgroundScope(const CBackgroundScope&) = delete;
    CBackgroundScope& operator=(const CBackgroundScope&) = delete;
private:
    HDC m_dc;
    int m_mode;
    COLORREF m_colour;
};
} // namespace

// The one place the spans of a cell are read.
void CRVHtmlDrawer::ReadSpans(const CString& attributes, int* colSpan, int* rowSpan) const
{
    *colSpan = *rowSpan = 1;
    int pos = 0;
    CString name, value;
    while (pos < attributes.GetLength() && NextAttribute(attributes, pos, name, value)) {
        // The lower bound makes a span of 0 count as 1. The upper bounds cover a whole grid;
        // MeasureTable then cuts the span to the space left after the cell's position.
        if (name == "colspan") *colSpan = markup::Clamp(ParseLength(value, 1, FALSE), 1, MARKUP_MAX_TABLE_COLUMNS);
        else if (name == "rowspan") *rowSpan = markup::Clamp(ParseLength(value, 1, FALSE), 1, MARKUP_MAX_TABLE_ROWS);
    }
}

// Runs after ApplyNamedRule for tables, rows and cells, so an attribute overrides the style sheet.
// With table false, cellpadding, cellspacing and background are ignored.
void CRVHtmlDrawer::ApplyCellAttributes(const CString& attributes, bool table)
{
    int pos = 0;
    CString name, value;
    while (pos < attributes.GetLength() && NextAttribute(attributes, pos, name, value)) {
        // The padding attribute is kept in margin, which LayoutCellContent adds to each cell's
        // inset, and the spacing in padding, which becomes table.spacing.
        if (table && name == "cellpadding") m_style.margin = ParseLength(value, m_style.margin, FALSE);
        else if (table && name == "cellspacing") m_style.padding = ParseLength(value, m_style.padding, FALSE);
        else if (table && name == "background") m_style.bkPicture = value;
        else if (name == "border") ApplyProperty("border-width", value, m_style);
        else if (name == "borderstyle") ApplyProperty("border-style", value, m_style);
        else if (name == "bordercolor") ApplyProperty("border-color", value, m_style);
        else if (name == "bordercolorlight")
            m_style.borderLight = m_bEnabled ? ParseColorValue(value, m_style.borderLight) : m_crDisabled;
        else if (name == "bordercolordark")
            m_style.borderDark = m_bEnabled ? ParseColorValue(value, m_style.borderDark) : m_crDisabled;
        else if (name == "bgcolor" && m_bEnabled) {
            m_style.bkColour = ParseColorValue(value, m_style.bkColour);
            // PaintBox fills only when the effect is 0 or more, so a colour alone has to switch on
            // effect 0. An effect already chosen is kept.
            if (m_style.fillEffect == -1) m_style.fillEffect = 0;
        } else if (name == "bgmidcolor" && m_bEnabled) m_style.bkMiddle = ParseColorValue(value, m_style.bkMiddle);
        else if (name == "bgendcolor" && m_bEnabled) m_style.bkEnd = ParseColorValue(value, m_style.bkEnd);
        else if (name == "bgeffect") m_style.fillEffect = ParseFillEffect(value, m_style.fillEffect);
        else if (name == "align") ApplyProperty("text-align", value, m_style);
        else if (name == "valign") ApplyProperty("vertical-align", value, m_style);
        else if (name == "width") m_style.width = ParseLength(value, m_style.width, FALSE);
        else if (name == "height") m_style.height = ParseLength(value, m_style.height, FALSE);
    }
    m_style.Limit();
    // Style and width must both be set, or the border is dropped. Any style but solid is brought
    // to one pixel: a dashed border of 4 becomes 1.
    if (m_style.borderStyle == 0 || m_style.borderWidth == 0) m_style.borderStyle = m_style.borderWidth = 0;
    else if (m_style.borderStyle != RV_LINE_SOLID) m_style.borderWidth = 1;
    // Rows and cells have borders of one pixel at most, which keeps their inset in step with what
    // PaintBox draws.
    if (!table && m_style.borderWidth) m_style.borderWidth = 1;
}

// A copy is needed because m_style goes on changing with later tags and is restored long before
// the table is drawn.
BoxLook CRVHtmlDrawer::LookOfStyle() const
{
    BoxLook look;
    look.fillEffect = m_style.fillEffect;
    look.bkColour = m_style.bkColour;
    look.bkMiddle = m_style.bkMiddle;
    look.bkEnd = m_style.bkEnd;
    look.bkMode = m_style.bkMode;
    look.borderStyle = m_style.borderStyle;
    look.borderWidth = m_style.borderWidth;
    look.borderLight = m_style.borderLight;
    look.borderDark = m_style.borderDark;
    return look;
}

// Works in four steps: read the structure, give each cell its place in the grid, lay out the
// cells' content under the table, row and cell styles, then size columns and rows from the
// results. LayoutFlow can lead back here for a nested table, with a greater depth. *after is set
// on every path, so the caller can continue behind the table.
SIZE CRVHtmlDrawer::MeasureTable(const CString& text, int start, const RECT& rect, int depth, LayoutNode& node,
                                 int* after)
{
    SIZE size = {0, 0};
    node.isTable = true;
    // Stays -1 for a table that is left out; the real index is set once the table is stored.
    node.table = -1;
    if (depth >= MARKUP_MAX_TABLE_DEPTH) { // left out, with everything inside it
        markup::FindTableEnd(text, start, after);
        return size;
    }
    const markup::TableText source = markup::ReadTable(text, start, MARKUP_MAX_TABLE_ROWS, MARKUP_MAX_TABLE_COLUMNS);
    *after = source.after;

    // Each cell takes the next grid position that no span covers; spans stop at the grid's edges.
    struct Placed {
        int row, column, colSpan, rowSpan;
        const markup::TableCellText* text;
    };
    const int rows = (int)source.rows.size();
    // Marks the grid positions already taken. If the first cell of row 0 has rowspan 2, position 0
    // of row 1 is marked and that row's first cell goes to column 1.
    std::vector<std::vector<char>> covered((size_t)rows, std::vector<char>(MARKUP_MAX_TABLE_COLUMNS, 0));
    std::vector<Placed> placed;
    int columns = 0;
    for (int r = 0; r < rows; ++r) {
        int c = 0;
        for (const markup::TableCellText& cell : source.rows[(size_t)r].cells) {
            while (c < MARKUP_MAX_TABLE_COLUMNS && covered[(size_t)r][(size_t)c]) ++c;
            // The row is full, so its remaining cells are dropped.
            if (c >= MARKUP_MAX_TABLE_COLUMNS) break;
            int colSpan = 1, rowSpan = 1;
            ReadSpans(cell.attributes, &colSpan, &rowSpan);
            colSpan = std::min(colSpan, MARKUP_MAX_TABLE_COLUMNS - c);
            // A rowspan of 3 in the last row becomes 1, which also keeps the loop below inside
            // covered.
            rowSpan = std::min(rowSpan, rows - r);
            for (int rr = r; rr < r + rowSpan; ++rr)
                for (int cc = c; cc < c + colSpan; ++cc) covered[(size_t)rr][(size_t)cc] = 1;
            placed.push_back(Placed{r, c, colSpan, rowSpan, &cell});
            columns = std::max(columns, c + colSpan);
            c += colSpan;
        }
    }

    // The slot is reserved first, but the table is built in a local variable: nested tables add to
    // m_layout.tables, which can move its elements and would break a reference into it.
    const int index = (int)m_layout.tables.size();
    m_layout.tables.emplace_back(); // nested tables come after this one
    LayoutTable table;
    table.columnWidths.assign((size_t)columns, 0);
    table.columnFixed.assign((size_t)columns, 0);
    table.rowHeights.assign((size_t)rows, 0);

    m_style.tagName = "table";
    // Saves nest as table, tr, td, and each FALSE is matched by a TRUE with the same tag name.
    // tagName is set before both calls because reading content in between can change it.
    SaveRestoreStyle(FALSE);
    ApplyNamedRule("table", m_style);
    ApplyCellAttributes(source.attributes, true);
    SelectStyleFont();
    // Taken before the rows and cells change m_style.
    table.look = LookOfStyle();
    table.picture = m_style.bkPicture;
    table.hAlign = m_style.hAlign;
    table.spacing = m_style.padding;
    // A double border occupies three pixels whatever its width says: two lines and the space
    // between them.
    table.frame = m_style.borderStyle == RV_LINE_DOUBLE ? 3 : m_style.borderWidth;
    // Every cell is laid out against this full width, because column widths are known only after
    // all cells have been measured.
    const int innerWidth = markup::AddClamped(rect.right - rect.left, -2LL * table.frame);

    size_t next = 0;
    for (int r = 0; r < rows; ++r) {
        m_style.tagName = "tr";
        SaveRestoreStyle(FALSE);
        ApplyNamedRule("tr", m_style);
        ApplyCellAttributes(source.rows[(size_t)r].attributes, false);
        SelectStyleFont();
        // placed was filled row by row, so the cells of row r lie together and next never has to
        // go back.
        for (; next < placed.size() && placed[next].row == r; ++next) {
            const Placed& p = placed[next];
            LayoutCell cell;
            cell.row = p.row;
            cell.column = p.column;
            cell.colSpan = p.colSpan;
            cell.rowSpan = p.rowSpan;
            LayoutCellContent(text, *p.text, cell, innerWidth, depth);
            table.cells.push_back(std::move(cell));
        }
        m_style.tagName = "tr";
        SaveRestoreStyle(TRUE);
        SelectStyleFont();
    }

    std::vector<Need> widths, heights;
    for (const LayoutCell& cell : table.cells) {
        widths.push_back(Need{cell.column, cell.colSpan, cell.minWidth});
        heights.push_back(Need{cell.row, cell.rowSpan, cell.minHeight});
        // One cell with a width of its own fixes all the columns it spans; DrawTable then gives
        // them no spare width.
        if (cell.fixedWidth)
            for (int k = cell.column; k < cell.column + cell.colSpan; ++k) table.columnFixed[(size_t)k] = 1;
    }
    Distribute(table.columnWidths, widths);
    Distribute(table.rowHeights, heights);
    size.cx = BoxSide(table.columnWidths, table.spacing, table.frame);
    size.cy = BoxSide(table.rowHeights, table.spacing, table.frame);
    // Nested tables are in place by now, so the finished table can move into its reserved slot.
    m_layout.tables[(size_t)index] = std::move(table);
    node.table = index;
    node.height = size.cy;

    m_style.tagName = "table";
    SaveRestoreStyle(TRUE);
    SelectStyleFont();
    return size;
}

void CRVHtmlDrawer::LayoutCellContent(const CString& text, const markup::TableCellText& source, LayoutCell& cell,
                                      int innerWidth, int depth)
{
    m_style.tagName = "td";
    SaveRestoreStyle(FALSE);
    ApplyNamedRule("td", m_style);
    // Without this a width or height given to the table or row would count as the cell's own.
    m_style.width = m_style.height = 0;
    ApplyCellAttributes(source.attributes, false);
    SelectStyleFont();
    cell.requestedWidth = m_style.width;
    cell.fixedWidth = m_style.width > 0;
    cell.look = LookOfStyle();
    cell.vAlign = m_style.vAlign;
    // The space on each side between the cell's edge and its content. DrawTable shrinks the cell
    // by the same amount, so what is measured here matches what is drawn.
    cell.inset = m_style.borderWidth + m_style.margin;
    RECT content = {0, 0, innerWidth, 0};
    ::InflateRect(&content, -cell.inset, -cell.inset);
    const int length = source.contentEnd - source.contentBegin;
    SIZE s = {0, 0};
    // An empty cell keeps the size 0 and still gets its inset. The greater depth is what lets
    // MeasureTable stop deep nesting.
    if (length > 0) s = LayoutFlow(text.Mid(source.contentBegin, length), content, depth + 1, cell.content);
    cell.contentHeight = s.cy;
    // A requested width counts for the content, and the inset comes on top: content 40, request 50
    // and inset 3 give 56. Wider content wins over the request.
    cell.minWidth = markup::AddClamped(std::max((int)s.cx, cell.requestedWidth), 2LL * cell.inset);
    cell.minHeight = markup::AddClamped(std::max((int)s.cy, m_style.height), 2LL * cell.inset);
    m_style.tagName = "td";
    SaveRestoreStyle(TRUE);
    SelectStyleFont();
}

// The text has the form kind:value, such as "idres:12" or "file:" with a path. An unknown kind, or
// a picture that cannot be loaded, leaves the background unpainted.
void CRVHtmlDrawer::PaintBackgroundPicture(const CString& spec, const RECT& box)
{
    int colon = spec.Find(':');
    if (!m_bEnabled || colon < 0 || spec.GetLength() <= 5) return;
    CString kind = spec.Left(colon), value = spec.Mid(colon + 1);
    HANDLE image = nullptr;
    // Both ids refer to the program itself, so they need no permission; a file does, as in
    // PictureAllowed.
    if (kind == "idres" || kind == "iddll")
        image = ::LoadImageA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(markup::LeadingNumber(value, false)),
                             IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
    else if (kind == "file" && m_bOutsidePictures)
        image = ::LoadImageA(nullptr, value, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
    if (!image) return;
    CBitmap bitmap;
    // The CBitmap deletes the image on return. It is declared before source and so is destroyed
    // after it, because GDI does not delete a bitmap still selected into a DC.
    bitmap.Attach(image);
    SIZE size = {0, 0};
    m_drawManager.GetBitmapSize((HBITMAP)image, &size);
    CBitmapDC source((HBITMAP)image, m_hDC);
    if (source.IsValid())
        m_drawManager.TileBitmap(m_hDC, box.left, box.top, box.right - box.left, box.bottom - box.top, source.Get(),
                                 size.cx, size.cy);
}

// Background and border of a table, or of a cell (whose border swaps the colours and is one pixel).
void CRVHtmlDrawer::PaintBox(const BoxLook& look, const RECT& box, bool cell)
{
    if (look.fillEffect >= 0)
        m_drawManager.FillEffect(m_hDC, look.fillEffect, &box, look.bkColour, look.bkMiddle, look.bkEnd, 5, 0);
    if (look.borderWidth < 1 || look.borderStyle == 0) return;
    // When disabled both sides get the same colour, so swapping them for a cell makes no
    // difference.
    COLORREF light = m_bEnabled ? (cell ? look.borderDark : look.borderLight) : m_crDisabled;
    COLORREF dark = m_bEnabled ? (cell ? look.borderLight : look.borderDark) : m_crDisabled;
    CBackgroundScope background(m_hDC, look.bkMode, look.bkColour);
    m_drawManager.DrawRectBorder(m_hDC, box.left, box.top, box.right, box.bottom, light, dark, look.borderStyle,
                                 cell ? 1 : look.borderWidth);
}

int CRVHtmlDrawer::DrawTable(const MarkupDrawPass& pass, const LayoutTable& table, const RECT& rect)
{
    // Works on a copy, so the stored layout can be drawn again into another width.
    std::vector<int> widths = table.columnWidths;
    const int columns = (int)widths.size();
    const int spacing = table.spacing;
    const int available = rect.right - rect.left;
    // Width to spare goes to the columns without a fixed width, each taking its share in turn.
    int extra = available - BoxSide(widths, spacing, table.frame);
    int freeColumns = 0;
    for (int c = 0; c < columns; ++c) freeColumns += !table.columnFixed[(size_t)c];
    for (int c = 0; c < columns && extra > 0 && freeColumns > 0; ++c) {
        if (table.columnFixed[(size_t)c]) continue;
        // Dividing by the columns still waiting leaves no remainder: 10 pixels for 3 columns go
        // out as 3, 3 and 4.
        int share = extra / freeColumns--;
        widths[(size_t)c] += share;
        extra -= share;
    }
    const int boxWidth = BoxSide(widths, spacing, table.frame);
    const int boxHeight = BoxSide(table.rowHeights, spacing, table.frame);
    RECT box = rect;
    // Something is left over only when no column was free to take the extra width, so the table's
    // alignment matters just for tables whose columns are all fixed. A table wider than the space
    // starts at the left.
    int spare = available - boxWidth;
    if (spare > 0 && table.hAlign == MARKUP_ALIGN_CENTER) box.left += spare / 2;
    else if (spare > 0 && table.hAlign == MARKUP_ALIGN_RIGHT) box.left += spare;
    box.right = markup::AddClamped(box.left, boxWidth);
    box.bottom = markup::AddClamped(box.top, boxHeight);
    // A fill effect would cover the picture, so the picture is used only without one. It goes
    // first so that the border lies on top.
    if (table.look.fillEffect < 0 && !table.picture.IsEmpty()) PaintBackgroundPicture(table.picture, box);
    PaintBox(table.look, box, false);

    RECT inner = box;
    ::InflateRect(&inner, -table.frame, -table.frame);
    for (const LayoutCell& cell : table.cells) {
        RECT rc;
        // With spacing 2 and a first column of 50, the second starts 2 + 50 + 3 = 55 pixels from
        // the inner edge.
        rc.left = markup::AddClamped(inner.left, (long long)spacing + Offset(widths, cell.column, spacing + 1));
        // A spanning cell also covers the gaps between its columns: 50 and 30 with spacing 2 make
        // 83.
        rc.right = markup::AddClamped(rc.left, SpanSum(widths, cell.column, cell.colSpan, spacing + 1));
        rc.top = markup::AddClamped(inner.top, (long long)spacing + Offset(table.rowHeights, cell.row, spacing + 1));
        rc.bottom = markup::AddClamped(rc.top, SpanSum(table.rowHeights, cell.row, cell.rowSpan, spacing + 1));
        PaintBox(cell.look, rc, true);
        RECT content = rc;
        ::InflateRect(&content, -cell.inset, -cell.inset);
        // Height the content leaves unused, for instance when a neighbour made the row taller.
        // With 15 to spare, middle moves the content down by 7 and bottom by 15; top and baseline
        // leave it at the top. Content taller than the cell is not moved up.
        int room = content.bottom - content.top - cell.contentHeight;
        if (cell.vAlign == MARKUP_VALIGN_MIDDLE && room > 0) content.top += room / 2;
        else if (cell.vAlign == MARKUP_VALIGN_BOTTOM && room > 0) content.top += room;
        DrawFlow(pass, cell.content, content);
    }
    // Rows are not stretched, so this equals the height MeasureTable stored in the node.
    return boxHeight;
}
