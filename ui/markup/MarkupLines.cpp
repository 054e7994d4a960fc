// Lines of the markup layout: starting and ending lines, vertical placement of runs, tabs, wrapping,
// and the simple tags that break lines, move to tab stops and draw rules.
#include "CRVHtmlDrawer.h"
#include "MarkupText.h"
#include <climits>

namespace {
const char kWrapChars[] = " -.,!:;)}]?";

int AddClamped(int a, long long b)
{
    long long v = a + b;
    return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : (int)v);
}

// The count of a "br" or "t" tag: 1, or the length written after its first attribute character.
int TagCount(CRVHtmlDrawer& drawer, const CString& attributes)
{
    return attributes.IsEmpty() ? 1 : drawer.ParseLength(attributes.Mid(1), 1, FALSE);
}
} // namespace

int CRVHtmlDrawer::StartLine(int x)
{
    if (IsMeasuring()) {
        m_line = RunBox();
        m_line.align = m_style.hAlign;
        m_lines.push_back(m_line);
    } else {
        if (m_nLine >= 0 && m_nLine < (int)m_lines.size()) m_line = m_lines[(size_t)m_nLine];
        const int freeWidth = m_rcPass.right - m_rcPass.left;
        if (m_line.percent != 0) m_line.width += MulDiv(freeWidth, m_line.percent, 100);
        if (m_line.align == MARKUP_ALIGN_JUSTIFY && m_line.notLast)
            ::SetTextJustification(m_hDC, freeWidth - m_line.width, m_line.blanks);
        else
            ::SetTextJustification(m_hDC, 0, 0);
        if (m_line.align == MARKUP_ALIGN_CENTER) x = m_rcPass.left + (freeWidth - m_line.width) / 2;
        else if (m_line.align == MARKUP_ALIGN_RIGHT) x = m_rcPass.left + freeWidth - m_line.width;
        m_nRemainWidth = m_line.width;
        m_nRemainBlanks = m_line.blanks;
    }
    m_nLineStartX = x;
    return x;
}

void CRVHtmlDrawer::EndLine(int& x, int& y, int count, SIZE& size)
{
    if (count < 1) count = 1;
    if (IsMeasuring()) {
        if (m_line.height == 0) m_line.height = m_tm.tmHeight;
        if (x - m_rcPass.left > size.cx) size.cx = x - m_rcPass.left;
        m_line.width = x - m_rcPass.left;
        m_line.height += m_line.descent;
        if (m_nLine >= 0 && m_nLine < (int)m_lines.size()) m_lines[(size_t)m_nLine] = m_line;
    }
    ++m_nLine;
    y = AddClamped(y, (long long)count * m_line.height);
    x = StartLine(m_rcPass.left);
}

int CRVHtmlDrawer::AlignRunVertically(int y, int height)
{
    if (IsMeasuring()) {
        if (height - m_tm.tmAscent > m_line.descent) m_line.descent = height - m_tm.tmAscent;
        if (m_tm.tmAscent > m_line.height) m_line.height = m_tm.tmAscent;
        return y;
    }
    switch (m_style.vAlign) {
    case MARKUP_VALIGN_TOP: return y;
    case MARKUP_VALIGN_MIDDLE: return y + (m_line.height - m_tm.tmHeight) / 2;
    case MARKUP_VALIGN_BOTTOM: return y + m_line.height - m_tm.tmAscent;
    case MARKUP_VALIGN_BASELINE: return y + m_line.height - m_tm.tmAscent - m_line.descent;
    default: return y;
    }
}

int CRVHtmlDrawer::AdvanceTab(int x, int count) const
{
    if (m_nTabSize <= 0) return x;
    int n = count == 0 ? 1 : count;
    int rel = x - m_rcPass.left;
    if (rel % m_nTabSize != 0) {
        x = m_rcPass.left + (rel / m_nTabSize + (rel > 0 ? 1 : 0)) * m_nTabSize;
        --n;
    }
    return AddClamped(x, (long long)n * m_nTabSize);
}

CString CRVHtmlDrawer::SplitRunToFit(CString& run, bool lineEmpty, int& freeWidth)
{
    const int len = run.GetLength();
    int cut = -1;
    for (int p = 1; p <= len;) {
        int wrap = markup::FindAnyOf(run, p, kWrapChars);
        CString candidate = wrap < 0 ? run : run.Left(wrap);
        if (MeasureRun(candidate, MARKUP_FONT_BOLD) > freeWidth) break;
        if (wrap < 0) { // the whole run fits after all
            CString piece = run;
            run.Empty();
            freeWidth = MeasureRun(piece, MARKUP_FONT_BOLD);
            return piece;
        }
        cut = wrap;
        p = wrap + 1;
    }
    if (cut >= 0) {
        CString piece = run.Left(cut + 1);
        piece.TrimRight(" \t");
        run = run.Mid(cut + 1);
        run.TrimLeft(" \t");
        freeWidth = MeasureRun(piece, MARKUP_FONT_BOLD);
        return piece;
    }
    if (!lineEmpty) {
        freeWidth = 0;
        return CString();
    }
    // A word longer than the line: the longest prefix that fits, at least one character.
    int take = 0;
    while (take < len) {
        unsigned char c = (unsigned char)run[take];
        int next = take + ((c >= 0x80 && ::IsDBCSLeadByte(c) && take + 1 < len) ? 2 : 1);
        if (take > 0 && MeasureRun(run.Left(next), MARKUP_FONT_BOLD) > freeWidth) break;
        take = next;
    }
    CString piece = run.Left(take);
    run = run.Mid(take);
    freeWidth = MeasureRun(piece, MARKUP_FONT_BOLD);
    return piece;
}

void CRVHtmlDrawer::HandleSimpleTag(int id, const CString& attributes, int& x, int& y, SIZE& size)
{
    switch (id) {
    case MARKUP_TAG_BR:
        m_line.notLast = 0;
        EndLine(x, y, TagCount(*this, attributes), size);
        break;
    case MARKUP_TAG_TAB: x = AdvanceTab(x, TagCount(*this, attributes)); break;
    case MARKUP_TAG_HR: DrawRule(attributes, x, y); break;
    case MARKUP_TAG_BMP:
    case MARKUP_TAG_ICON:
    case MARKUP_TAG_ILST: DrawPicture(id, attributes, x, y, size); break;
    case MARKUP_TAG_STRING: DrawStringTag(attributes, x, y); break;
    default: break;
    }
}

void CRVHtmlDrawer::DrawRule(const CString& attributes, int& x, int y)
{
    MarkupStyle rule = m_style;
    rule.borderWidth = 1;
    ApplyNamedRule("hr", rule);
    int width = 100;
    bool percent = true;
    COLORREF colour = rule.textColour;
    int pos = 0;
    CString name, value;
    while (pos < attributes.GetLength() && NextAttribute(attributes, pos, name, value)) {
        if (name == "width") {
            percent = !value.IsEmpty() && value[value.GetLength() - 1] == '%';
            width = percent ? markup::LeadingNumber(value, true) : ParseLength(value, width, FALSE);
        } else if (name == "size") {
            rule.borderWidth = ParseLength(value, rule.borderWidth, FALSE);
        } else if (name == "color") {
            colour = m_bEnabled ? ParseColorValue(value, colour) : m_crDisabled;
        }
    }
    const int available = m_rcPass.right - m_rcPass.left;
    int drawn = width;
    if (IsMeasuring()) {
        if (percent) {
            drawn = 1;
            m_line.percent += width;
        }
        if (rule.borderWidth + 8 > m_line.height) m_line.height = rule.borderWidth + 8;
        m_line.align = m_style.hAlign;
    } else {
        if (percent) drawn = MulDiv(available, width, 100);
        int mid = y + m_line.height / 2;
        m_drawManager.DrawLine(m_hDC, x, mid, x + drawn, mid, colour, RV_LINE_SOLID, rule.borderWidth);
    }
    x = AddClamped(x, drawn);
}
