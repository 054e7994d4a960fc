// Tables of the markup: the grid of rows and cells with their spans, column widths and row heights
// from the cells' content, and drawing of backgrounds, borders and cell content (nested tables too).
#include "CRVHtmlDrawer.h"
#include "MarkupText.h"
#include <algorithm>

namespace {
struct Part {
    int begin;
    int end;
};

bool TagAt(const CString& text, int i, const char* name)
{
    return text[i] == '<' && text.Mid(i + 1, (int)strlen(name)) == name;
}

// The rows ("tr") or cells ("td") of one level between from and to; nested tables are passed over.
std::vector<Part> FindParts(const CString& text, int from, int to, const char* open, const char* close)
{
    std::vector<Part> parts;
    for (int i = from; i < to; ++i) {
        if (i > 0 && TagAt(text, i, "table")) {
            i = markup::FindTableEnd(text, i);
            continue;
        }
        if (!TagAt(text, i, open)) continue;
        Part p = {i, to};
        for (int k = i + 1; k < to; ++k) {
            if (TagAt(text, k, "table")) {
                k = markup::FindTableEnd(text, k);
                continue;
            }
            if (TagAt(text, k, close) || TagAt(text, k, open)) {
                p.end = k;
                break;
            }
        }
        parts.push_back(p);
        i = p.end - 1;
    }
    return parts;
}

// The attribute text of the tag that opens part, and where its content starts.
CString OpeningAttributes(const CString& text, const Part& part, const char* name, int* contentStart)
{
    int gt = text.Find('>', part.begin);
    if (gt < 0 || gt > part.end) gt = part.end;
    *contentStart = gt < part.end ? gt + 1 : part.end;
    int start = part.begin + 1 + (int)strlen(name);
    return start < gt ? text.Mid(start, gt - start).TrimLeft(" ") : CString();
}

int SpanSum(const std::vector<int>& sizes, int first, int count, int gap)
{
    int sum = 0;
    for (int k = first; k < first + count && k < (int)sizes.size(); ++k) sum += sizes[(size_t)k];
    return sum + (count - 1) * gap;
}

// Widens sizes for each cell by its span, span 1 first; the odd pixels go to the first spanned one.
void Distribute(std::vector<int>& sizes, const std::vector<std::pair<int, std::pair<int, int>>>& cells)
{
    int maxSpan = 1;
    for (const auto& c : cells) maxSpan = std::max(maxSpan, c.second.first);
    for (int span = 1; span <= maxSpan; ++span) {
        for (const auto& c : cells) {
            int first = c.first, count = c.second.first, need = c.second.second;
            if (count != span || first + count > (int)sizes.size()) continue;
            int missing = need - SpanSum(sizes, first, count, 0);
            if (missing <= 0) continue;
            for (int k = first; k < first + count; ++k) sizes[(size_t)k] += missing / count;
            sizes[(size_t)first] += missing % count;
        }
    }
}
} // namespace

void CRVHtmlDrawer::ApplyCellAttributes(const CString& attributes, bool table, int* colSpan, int* rowSpan)
{
    int pos = 0;
    CString name, value;
    while (pos < attributes.GetLength() && NextAttribute(attributes, pos, name, value)) {
        if (table && name == "cellpadding") m_style.margin = ParseLength(value, m_style.margin, FALSE);
        else if (table && name == "cellspacing") m_style.padding = ParseLength(value, m_style.padding, FALSE);
        else if (table && name == "background") m_style.bkPicture = value;
        else if (name == "rowspan" && rowSpan) *rowSpan = std::max(1, ParseLength(value, 1, FALSE));
        else if (name == "colspan" && colSpan) *colSpan = std::max(1, ParseLength(value, 1, FALSE));
        else if (name == "border") ApplyProperty("border-width", value, m_style);
        else if (name == "borderstyle") ApplyProperty("border-style", value, m_style);
        else if (name == "bordercolor") ApplyProperty("border-color", value, m_style);
        else if (name == "bordercolorlight")
            m_style.borderLight = m_bEnabled ? ParseColorValue(value, m_style.borderLight) : m_crDisabled;
        else if (name == "bordercolordark")
            m_style.borderDark = m_bEnabled ? ParseColorValue(value, m_style.borderDark) : m_crDisabled;
        else if (name == "bgcolor" && m_bEnabled) {
            m_style.bkColour = ParseColorValue(value, m_style.bkColour);
            if (m_style.fillEffect == -1) m_style.fillEffect = 0;
        } else if (name == "bgmidcolor" && m_bEnabled) m_style.bkMiddle = ParseColorValue(value, m_style.bkMiddle);
        else if (name == "bgendcolor" && m_bEnabled) m_style.bkEnd = ParseColorValue(value, m_style.bkEnd);
        else if (name == "bgeffect") m_style.fillEffect = ParseFillEffect(value, m_style.fillEffect);
        else if (name == "align") ApplyProperty("text-align", value, m_style);
        else if (name == "valign") ApplyProperty("vertical-align", value, m_style);
        else if (name == "width") m_style.width = ParseLength(value, m_style.width, FALSE);
        else if (name == "height") m_style.height = ParseLength(value, m_style.height, FALSE);
    }
    if (m_style.borderStyle == 0 || m_style.borderWidth == 0) m_style.borderStyle = m_style.borderWidth = 0;
    else if (m_style.borderStyle != RV_LINE_SOLID) m_style.borderWidth = 1;
    if (!table && m_style.borderWidth) m_style.borderWidth = 1;
}

void CRVHtmlDrawer::PaintBackgroundPicture(const RECT& box)
{
    const CString& spec = m_style.bkPicture;
    int colon = spec.Find(':');
    if (!m_bEnabled || colon < 0 || spec.GetLength() <= 5) return;
    CString kind = spec.Left(colon), value = spec.Mid(colon + 1);
    HANDLE image = nullptr;
    if (kind == "idres" || kind == "iddll")
        image = ::LoadImageA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(markup::LeadingNumber(value, false)),
                             IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
    else if (kind == "file")
        image = ::LoadImageA(nullptr, value, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
    if (!image) return;
    CBitmap bitmap;
    bitmap.Attach(image);
    SIZE size = {0, 0};
    m_drawManager.GetBitmapSize((HBITMAP)image, &size);
    CDC source;
    CDC ref;
    ref.Attach(m_hDC);
    if (source.CreateCompatibleDC(&ref)) {
        HGDIOBJ old = ::SelectObject(source.m_hDC, image);
        m_drawManager.TileBitmap(m_hDC, box.left, box.top, box.right - box.left, box.bottom - box.top, source.m_hDC,
                                 size.cx, size.cy);
        ::SelectObject(source.m_hDC, old);
    }
}

SIZE CRVHtmlDrawer::RenderTable(const CString& table, RECT rect)
{
    ++m_nTable;
    SIZE size = {0, 0};
    const int len = table.GetLength();
    std::vector<Part> rows = FindParts(table, 0, len, "tr", "/tr");
    if (IsMeasuring()) {
        TableGrid grid;
        std::vector<std::vector<int>> covered;
        int columns = 0;
        for (size_t r = 0; r < rows.size(); ++r) {
            if (covered.size() <= r) covered.resize(r + 1);
            grid.rows.emplace_back();
            int c = 0;
            for (const Part& cell : FindParts(table, rows[r].begin + 1, rows[r].end, "td", "/td")) {
                int start = 0, colSpan = 1, rowSpan = 1;
                CString attrs = OpeningAttributes(table, cell, "td", &start);
                int p = 0;
                CString name, value;
                while (p < attrs.GetLength() && NextAttribute(attrs, p, name, value)) {
                    if (name == "colspan") colSpan = std::max(1, std::min(ParseLength(value, 1, FALSE), 1000));
                    if (name == "rowspan") rowSpan = std::max(1, std::min(ParseLength(value, 1, FALSE), 1000));
                }
                while (c < (int)covered[r].size() && covered[r][(size_t)c]) ++c;
                for (int rr = (int)r; rr < (int)r + rowSpan && rr < (int)rows.size(); ++rr) {
                    if (covered.size() <= (size_t)rr) covered.resize((size_t)rr + 1);
                    if ((int)covered[(size_t)rr].size() < c + colSpan) covered[(size_t)rr].resize((size_t)(c + colSpan), 0);
                    for (int cc = c; cc < c + colSpan; ++cc) covered[(size_t)rr][(size_t)cc] = 1;
                }
                columns = std::max(columns, c + colSpan);
                c += colSpan;
            }
        }
        for (auto& row : grid.rows) row.assign((size_t)columns, TableCell());
        grid.columnWidths.assign((size_t)columns, 0);
        grid.columnFixed.assign((size_t)columns, 0);
        grid.rowHeights.assign(rows.size(), 0);
        m_tables.push_back(grid);
    }
    if (m_nTable >= (int)m_tables.size()) return size;
    TableGrid grid = m_tables[(size_t)m_nTable];
    const int columns = (int)grid.columnWidths.size();

    m_style.tagName = "table";
    SaveRestoreStyle(FALSE);
    ApplyNamedRule("table", m_style);
    int start = 0;
    ApplyCellAttributes(OpeningAttributes(table, Part{0, len}, "table", &start), true, nullptr, nullptr);
    SelectStyleFont();
    const int spacing = m_style.padding;
    const int frame = m_style.borderStyle == RV_LINE_DOUBLE ? 3 : m_style.borderWidth;

    auto boxSize = [&]() {
        SIZE s;
        s.cx = SpanSum(grid.columnWidths, 0, columns, 0) + (columns + 1) * spacing + std::max(columns - 1, 0) + 2 * frame;
        s.cy = SpanSum(grid.rowHeights, 0, (int)grid.rowHeights.size(), 0) + ((int)grid.rowHeights.size() + 1) * spacing +
               std::max((int)grid.rowHeights.size() - 1, 0) + 2 * frame;
        return s;
    };
    RECT box = rect;
    if (!IsMeasuring()) {
        SIZE s = boxSize();
        int extra = (rect.right - rect.left) - s.cx;
        int freeColumns = 0;
        for (int c = 0; c < columns; ++c) freeColumns += !grid.columnFixed[(size_t)c];
        for (int c = 0; c < columns && extra > 0 && freeColumns > 0; ++c) {
            if (grid.columnFixed[(size_t)c]) continue;
            int share = extra / freeColumns--;
            grid.columnWidths[(size_t)c] += share;
            extra -= share;
        }
        s = boxSize();
        int spare = (rect.right - rect.left) - s.cx;
        if (spare > 0 && m_style.hAlign == MARKUP_ALIGN_CENTER) box.left += spare / 2;
        else if (spare > 0 && m_style.hAlign == MARKUP_ALIGN_RIGHT) box.left += spare;
        box.right = box.left + s.cx;
        box.bottom = box.top + s.cy;
        if (m_style.fillEffect >= 0)
            m_drawManager.FillEffect(m_hDC, m_style.fillEffect, &box, m_style.bkColour, m_style.bkMiddle, m_style.bkEnd, 5, 0);
        else if (!m_style.bkPicture.IsEmpty())
            PaintBackgroundPicture(box);
        if (m_style.borderWidth >= 1 && m_style.borderStyle != 0) {
            COLORREF light = m_bEnabled ? m_style.borderLight : m_crDisabled;
            COLORREF dark = m_bEnabled ? m_style.borderDark : m_crDisabled;
            m_drawManager.DrawRectBorder(m_hDC, box.left, box.top, box.right, box.bottom, light, dark,
                                         m_style.borderStyle, m_style.borderWidth);
        }
    }
    RECT inner = box;
    ::InflateRect(&inner, -frame, -frame);
    for (size_t r = 0; r < rows.size() && r < grid.rows.size(); ++r)
        RenderRow(table.Mid(rows[r].begin, rows[r].end - rows[r].begin), grid, (int)r, inner);

    if (IsMeasuring()) {
        std::vector<std::pair<int, std::pair<int, int>>> widths, heights;
        for (size_t r = 0; r < grid.rows.size(); ++r)
            for (size_t c = 0; c < grid.rows[r].size(); ++c) {
                const TableCell& cell = grid.rows[r][c];
                if (cell.colSpan < 0) continue;
                widths.push_back({(int)c, {cell.colSpan, cell.minWidth}});
                heights.push_back({(int)r, {cell.rowSpan, cell.minHeight}});
                if (cell.fixedWidth)
                    for (int k = (int)c; k < (int)c + cell.colSpan && k < columns; ++k) grid.columnFixed[(size_t)k] = 1;
            }
        Distribute(grid.columnWidths, widths);
        Distribute(grid.rowHeights, heights);
        size = boxSize();
    } else {
        size.cx = box.right - box.left;
        size.cy = box.bottom - box.top;
    }
    m_tables[(size_t)m_nTable] = grid;
    m_style.tagName = "table";
    SaveRestoreStyle(TRUE);
    SelectStyleFont();
    return size;
}

void CRVHtmlDrawer::RenderRow(const CString& row, TableGrid& grid, int r, const RECT& inner)
{
    m_style.tagName = "tr";
    SaveRestoreStyle(FALSE);
    ApplyNamedRule("tr", m_style);
    int start = 0;
    ApplyCellAttributes(OpeningAttributes(row, Part{0, row.GetLength()}, "tr", &start), false, nullptr, nullptr);
    SelectStyleFont();
    const int spacing = m_style.padding;
    std::vector<TableCell>& cells = grid.rows[(size_t)r];
    int c = 0;
    for (const Part& part : FindParts(row, 1, row.GetLength(), "td", "/td")) {
        while (c < (int)cells.size() && cells[(size_t)c].colSpan < 0) ++c;
        if (c >= (int)cells.size()) break;
        TableCell& record = cells[(size_t)c];
        RECT rc = {0, 0, inner.right - inner.left, 0};
        if (!IsMeasuring()) {
            rc.left = inner.left + spacing;
            for (int k = 0; k < c; ++k) rc.left += grid.columnWidths[(size_t)k] + spacing + 1;
            rc.right = rc.left + SpanSum(grid.columnWidths, c, record.colSpan, spacing + 1);
            rc.top = inner.top + spacing;
            for (int k = 0; k < r; ++k) rc.top += grid.rowHeights[(size_t)k] + spacing + 1;
            rc.bottom = rc.top + SpanSum(grid.rowHeights, r, record.rowSpan, spacing + 1);
        }
        RenderCell(row.Mid(part.begin, part.end - part.begin), record, rc);
        if (IsMeasuring()) {
            for (int rr = r; rr < r + record.rowSpan && rr < (int)grid.rows.size(); ++rr)
                for (int cc = c; cc < c + record.colSpan && cc < (int)grid.rows[(size_t)rr].size(); ++cc)
                    if (rr != r || cc != c) grid.rows[(size_t)rr][(size_t)cc].colSpan = grid.rows[(size_t)rr][(size_t)cc].rowSpan = -1;
        }
        c += std::max(record.colSpan, 1);
    }
    m_style.tagName = "tr";
    SaveRestoreStyle(TRUE);
    SelectStyleFont();
}

void CRVHtmlDrawer::RenderCell(const CString& cell, TableCell& record, RECT rect)
{
    m_style.tagName = "td";
    SaveRestoreStyle(FALSE);
    ApplyNamedRule("td", m_style);
    m_style.width = m_style.height = 0;
    int start = 0, colSpan = 1, rowSpan = 1;
    ApplyCellAttributes(OpeningAttributes(cell, Part{0, cell.GetLength()}, "td", &start), false, &colSpan, &rowSpan);
    SelectStyleFont();
    if (IsMeasuring()) {
        record.colSpan = colSpan;
        record.rowSpan = rowSpan;
        record.requestedWidth = m_style.width;
        record.fixedWidth = m_style.width > 0;
    } else {
        if (m_style.fillEffect >= 0)
            m_drawManager.FillEffect(m_hDC, m_style.fillEffect, &rect, m_style.bkColour, m_style.bkMiddle, m_style.bkEnd, 5, 0);
        if (m_style.borderWidth >= 1 && m_style.borderStyle != 0) {
            COLORREF light = m_bEnabled ? m_style.borderDark : m_crDisabled;
            COLORREF dark = m_bEnabled ? m_style.borderLight : m_crDisabled;
            m_drawManager.DrawRectBorder(m_hDC, rect.left, rect.top, rect.right, rect.bottom, light, dark,
                                         m_style.borderStyle, 1);
        }
    }
    const int inset = m_style.borderWidth + m_style.margin;
    RECT content = rect;
    ::InflateRect(&content, -inset, -inset);
    if (!IsMeasuring()) {
        int room = content.bottom - content.top - record.contentHeight;
        if (m_style.vAlign == MARKUP_VALIGN_MIDDLE && room > 0) content.top += room / 2;
        else if (m_style.vAlign == MARKUP_VALIGN_BOTTOM && room > 0) content.top += room;
    }
    int width = 0, height = 0;
    const int len = cell.GetLength();
    int pos = start;
    while (pos < len) {
        int close = cell.Find("</td", pos);
        int nested = markup::FindTable(cell, pos);
        int stop = close < 0 ? len : close;
        SIZE piece = {0, 0};
        if (nested >= 0 && nested < stop) {
            if (nested > pos) {
                piece = RenderTextBlock(cell.Mid(pos, nested - pos), content);
                width = std::max(width, (int)piece.cx);
                height += piece.cy;
                content.top += piece.cy;
            }
            int end = markup::FindTableEnd(cell, nested);
            piece = RenderTable(cell.Mid(nested, end - nested), content);
            pos = end;
        } else {
            if (stop > pos) piece = RenderTextBlock(cell.Mid(pos, stop - pos), content);
            pos = len;
        }
        width = std::max(width, (int)piece.cx);
        height += piece.cy;
        content.top += piece.cy;
    }
    if (IsMeasuring()) {
        record.contentHeight = height;
        record.minWidth = std::max(width, record.requestedWidth) + 2 * inset;
        record.minHeight = std::max(height, m_style.height) + 2 * inset;
    }
    m_style.tagName = "td";
    SaveRestoreStyle(TRUE);
    SelectStyleFont();
}
