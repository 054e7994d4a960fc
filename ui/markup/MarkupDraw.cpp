// The drawing pass of the markup renderer: the layout of the last measuring pass placed in the
// rectangle and drawn, line by line and cell by cell, without reading the markup again.
#include "CRVHtmlDrawer.h"
#include "CSimpleLog.h"
#include "GdiScoped.h"
#include "MarkupLimits.h"
#include "MarkupText.h"
#include <climits>
#include <exception>

// Draws a finished layout from top to bottom: DrawMarkup prepares the DC and the link list,
// DrawFlow stacks blocks and tables, DrawBlock walks the lines and moves x from item to item, and
// DrawTextItem draws one run of text. The pass carries the visible rectangle, so text outside it
// is skipped while its link area is still recorded. m_hDC is set first because LayoutMarkup and
// the item methods use it. Link areas are rebuilt as the runs are placed, and an exception empties
// the list again.
void CRVHtmlDrawer::DrawMarkup(HDC dc, const RECT& rect)
{
    m_hDC = dc;
    if (!dc || m_strMarkup.IsEmpty()) return;
    if (!LayoutIsCurrent()) LayoutMarkup(); // the hovered link or the disabled colour changed
    m_linkAreas.clear();
    try {
        CSavedDC saved(dc);
        MarkupDrawPass pass;
        if (::GetClipBox(dc, &pass.visible) == ERROR) pass.visible = RECT{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
        DrawFlow(pass, m_layout.nodes, rect);
    } catch (const std::exception& e) {
        LOG_ERROR("[%s] Drawing failed: %s", "CRVHtmlDrawer::DrawMarkup", e.what());
        m_linkAreas.clear();
    }
}

int CRVHtmlDrawer::DrawFlow(const MarkupDrawPass& pass, const std::vector<LayoutNode>& nodes, RECT rect)
{
    const int top = rect.top;
    for (const LayoutNode& node : nodes) {
        // Stands for a block, and for a table node whose index is out of range; otherwise
        // DrawTable's result replaces it.
        int height = node.height;
        if (!node.isTable) DrawBlock(pass, node, rect);
        else if (node.table >= 0 && node.table < (int)m_layout.tables.size())
            height = DrawTable(pass, m_layout.tables[(size_t)node.table], rect);
        rect.top = markup::AddClamped(rect.top, height);
    }
    return rect.top - top;
}

void CRVHtmlDrawer::DrawBlock(const MarkupDrawPass& pass, const LayoutNode& node, const RECT& rect)
{
    const int freeWidth = rect.right - rect.left;
    int y = rect.top;
    for (int i = node.firstLine; i < node.firstLine + node.lineCount && i < (int)m_layout.lines.size(); ++i) {
        const LayoutLine& line = m_layout.lines[(size_t)i];
        int width = line.width;
        // With a free width of 200, a line of width 40 and percent 50 counts as 140 wide, so
        // centring starts it 30 from the left.
        if (line.percent != 0) width = markup::AddClamped(width, MulDiv(freeWidth, line.percent, 100));
        int x = rect.left;
        if (line.align == MARKUP_ALIGN_CENTER) x = rect.left + (freeWidth - width) / 2;
        else if (line.align == MARKUP_ALIGN_RIGHT) x = rect.left + freeWidth - width;
        for (const LayoutItem& item : line.items) {
            switch (item.kind) {
            case LayoutItem::TEXT:
                DrawTextItem(pass, item, line, x, y);
                x = markup::AddClamped(x, item.width);
                break;
            case LayoutItem::PICTURE:
                DrawPictureItem(pass, item, line, x, y);
                x = markup::AddClamped(x, item.width);
                break;
            case LayoutItem::TAB: x = AdvanceTab(rect.left, x, item.width); break;
            case LayoutItem::RULE: {
                // For a percent rule item.width holds the percentage: 50 in a free width of 300
                // gives 150 pixels.
                int length = item.percent ? MulDiv(freeWidth, item.width, 100) : item.width;
                int mid = y + line.height / 2;
                m_drawManager.DrawLine(m_hDC, x, mid, markup::AddClamped(x, length), mid, item.colour, RV_LINE_SOLID,
                                       item.thickness);
                x = markup::AddClamped(x, length);
                break;
            }
            default: break;
            }
        }
        y = markup::AddClamped(y, line.step);
    }
}

void CRVHtmlDrawer::DrawTextItem(const MarkupDrawPass& pass, const LayoutItem& item, const LayoutLine& line, int x,
                                 int y)
{
    int yRun = y;
    switch (item.vAlign) {
    case MARKUP_VALIGN_MIDDLE: yRun = y + (line.height - item.fontHeight) / 2; break;
    case MARKUP_VALIGN_BOTTOM: yRun = y + line.height - item.ascent; break;
    // Puts the run's baseline line.descent above the line's bottom: with height 20, ascent 12 and
    // descent 4 the run starts at y + 4 and its baseline lies at y + 16.
    case MARKUP_VALIGN_BASELINE: yRun = y + line.height - item.ascent - line.descent; break;
    default: break;
    }
    AddLinkArea(item, x, yRun, x + item.width, yRun + item.height);
    // The GDI+ engine's Draw widens its box by one em beyond layoutWidth, so the visibility test
    // covers that room too; the extra 1 makes up for the dropped fraction.
    const int drawnRight = markup::AddClamped(x, (long long)(item.layoutWidth + item.em) + 1);
    if (!pass.Shows(x, yRun - item.overline, drawnRight, yRun + item.height)) return;
    MarkupTextBox layout;
    layout.x = (float)x;
    layout.y = (float)yRun;
    layout.width = item.layoutWidth;
    layout.height = (float)item.height;
    m_pTextEngine->Draw(m_hDC, markup::ToWide(item.text), item.em, item.fontStyle, layout, item.colour);
    if (item.overline) {
        CPen pen(PS_SOLID, item.overline, item.colour);
        // Declared after the pen, so it is destroyed first and the pen is out of the DC before it
        // is deleted.
        CSelectInDC select(m_hDC, pen.m_hObject);
        ::MoveToEx(m_hDC, x, yRun, nullptr);
        ::LineTo(m_hDC, x + item.width, yRun);
    }
}

void CRVHtmlDrawer::AddLinkArea(const LayoutItem& item, int left, int top, int right, int bottom)
{
    if (!m_bLinks || item.linkKind == MARKUP_LINK_NONE) return;
    LinkArea area = {{left, top, right, bottom}, item.linkKind, item.linkIndex, item.linkTarget};
    m_linkAreas.push_back(area);
}
