// The two passes of the markup renderer: measuring lays the text out into line records, drawing walks
// the same text again and places each run by them.
#include "CRVHtmlDrawer.h"
#include "GdiScoped.h"
#include "MarkupText.h"
#include <climits>

namespace {
int CountBlanks(const CString& s)
{
    int n = 0;
    for (int i = 0; i < s.GetLength(); ++i) n += s[i] == ' ';
    return n;
}

void Transform(CString& run, int transform)
{
    if (transform == 1) run.MakeUpper();
    if (transform == 2 || transform == 3) run.MakeLower();
    if (transform != 3) return;
    for (int i = 0; i < run.GetLength(); ++i) {
        char c = run[i];
        if (c >= 'a' && c <= 'z' && (i == 0 || run[i - 1] == ' ')) run.SetAt(i, (char)(c - 32));
    }
}

const char kWhiteSpace[] = " \t\r\n";
} // namespace

float CRVHtmlDrawer::EmSize() const
{
    int dpi = m_hDC ? ::GetDeviceCaps(m_hDC, LOGPIXELSY) : 96;
    return (float)abs(MulDiv(m_style.fontSize, 72, dpi > 0 ? dpi : 96));
}

int CRVHtmlDrawer::MeasureRun(const CString& text, int styleBits, int* height)
{
    MarkupTextBox box = m_pTextEngine->Measure(m_hDC, markup::ToWide(text), EmSize(), styleBits);
    if (height) *height = (int)box.height;
    return (int)box.width;
}

void CRVHtmlDrawer::MeasureMarkup(HDC dc, const CString& markup, SIZE* size)
{
    m_hDC = dc;
    if (dc) ::SetTextJustification(dc, 0, 0);
    m_strMarkup = markup;
    ExpandEntities();
    SIZE s = {0, 0};
    if (!m_strMarkup.IsEmpty()) {
        m_nPass = 1;
        m_tables.clear();
        RECT rc = {0, 0, m_nMaxWidth, 0};
        RenderMarkup(s, rc);
        if (s.cx == 0 && s.cy == 0) m_strMarkup.Empty();
        if (m_nMaxWidth != 0 && m_nMaxWidth < s.cx) s.cx = m_nMaxWidth;
        s.cx += 1;
        s.cy += 1;
    }
    if (size) *size = s;
}

void CRVHtmlDrawer::DrawMarkup(HDC dc, const RECT& rect)
{
    m_hDC = dc;
    m_nPass = 0;
    SIZE s = {0, 0};
    RenderMarkup(s, rect);
}

void CRVHtmlDrawer::RenderMarkup(SIZE& size, RECT rect)
{
    if (!m_hDC) return;
    if (IsMeasuring()) {
        m_lines.clear();
        m_linkAreas.clear();
        m_animations.clear();
    }
    m_nAnimation = -1;
    m_nTable = -1;
    m_nLine = 0;
    m_nLinkCount = -1;
    m_styleStack.clear();
    ResetStyle();
    ApplyNamedRule("body", m_style);
    BeginStyleGdi();
    const CString& text = m_strMarkup;
    int pos = 0;
    while (pos < text.GetLength()) {
        int table = markup::FindTable(text, pos);
        int blockEnd = table < 0 ? text.GetLength() : table;
        if (blockEnd > pos) {
            SIZE block = RenderTextBlock(text.Mid(pos, blockEnd - pos), rect);
            if (block.cx > size.cx) size.cx = block.cx;
            size.cy += block.cy;
            if (!IsMeasuring()) rect.top += block.cy;
        }
        if (table < 0) break;
        int end = markup::FindTableEnd(text, table);
        SIZE t = RenderTable(text.Mid(table, end - table), rect);
        if (t.cx > size.cx) size.cx = t.cx;
        size.cy += t.cy;
        if (!IsMeasuring()) rect.top += t.cy;
        pos = end;
    }
    EndStyleGdi();
}

SIZE CRVHtmlDrawer::RenderTextBlock(const CString& block, const RECT& rect)
{
    SIZE size = {0, 0};
    const CString text = "<body>" + block + "</body>";
    m_rcPass = rect;
    int y = rect.top;
    m_blockStyle = m_style;
    const int firstLine = m_nLine;
    int x = StartLine(rect.left);
    m_nRemainWidth = m_line.width;
    m_nRemainBlanks = m_line.blanks;
    int pos = 0;
    while (pos < text.GetLength()) {
        CString run, tag;
        NextRunAndTag(text, pos, run, tag);
        Transform(run, m_style.textTransform);
        while (!run.IsEmpty()) PlaceRun(run, x, y, size);
        if (tag.IsEmpty()) continue;
        CString name, attributes;
        SplitTag(tag, name, attributes);
        BOOL closing = FALSE;
        int id = LookupTag(name, &closing);
        if (IsSimpleTag(id)) HandleSimpleTag(id, attributes, x, y, size);
        else HandleStyleTag(id, closing, attributes);
    }
    if (x != m_nLineStartX) {
        m_line.notLast = 0;
        EndLine(x, y, 1, size);
    }
    ::SetTextJustification(m_hDC, 0, 0);
    size.cy = y - rect.top;
    if (IsMeasuring()) {
        const int blockWidth = size.cx;
        for (int i = firstLine; i < m_nLine && i < (int)m_lines.size(); ++i) {
            const RunBox& line = m_lines[(size_t)i];
            if (line.percent == 0) continue;
            int wide = line.width + MulDiv(line.percent, blockWidth, 100);
            if (wide > size.cx) size.cx = wide;
        }
    }
    return size;
}

// Places the part of the run that fits on the current line; what does not fit stays in the run for
// the next line.
void CRVHtmlDrawer::PlaceRun(CString& run, int& x, int& y, SIZE& size)
{
    ::SetTextJustification(m_hDC, 0, 0);
    int h = 0;
    int w = MeasureRun(run, MARKUP_FONT_BOLD, &h);
    const int yRun = AlignRunVertically(y, h);
    const int available = m_rcPass.right - m_rcPass.left;
    int freeWidth = m_rcPass.left + available - x;
    CString piece;
    if (m_nMaxWidth != 0 && w > freeWidth && available != 0) {
        piece = SplitRunToFit(run, x == m_nLineStartX, freeWidth);
        w = freeWidth;
    } else {
        piece = run;
        run.Empty();
    }
    if (!IsMeasuring() && w != 0) {
        if (m_nRemainWidth == w && !piece.IsEmpty() && piece[piece.GetLength() - 1] == ' ') {
            piece.TrimRight(kWhiteSpace);
            m_nRemainBlanks = CountBlanks(piece);
            m_nRemainWidth -= w - MeasureRun(piece, MARKUP_FONT_BOLD);
        }
        const int lineFree = m_rcPass.left + available - x;
        if (m_line.align == MARKUP_ALIGN_JUSTIFY && m_line.notLast)
            ::SetTextJustification(m_hDC, lineFree - m_nRemainWidth, m_nRemainBlanks);
        m_nRemainWidth -= w;
        w = MeasureRun(piece, MARKUP_FONT_BOLD, &h);
        AddLinkArea(x, yRun, x + w, yRun + h);
        // The weight asked of the DC's font: a face without a bold of 700 realises a lighter one.
        LOGFONTA lf = {};
        ::GetObjectA(::GetCurrentObject(m_hDC, OBJ_FONT), sizeof(lf), &lf);
        int styleBits = (lf.lfWeight >= 700 ? MARKUP_FONT_BOLD : 0) | (lf.lfUnderline ? MARKUP_FONT_UNDERLINE : 0);
        MarkupTextBox layout;
        layout.x = (float)x;
        layout.y = (float)yRun;
        // The layout box takes the measured width untruncated, so GDI+ never wraps inside it.
        layout.width = m_pTextEngine->Measure(m_hDC, markup::ToWide(piece), EmSize(), styleBits).width;
        layout.height = (float)h;
        m_pTextEngine->Draw(m_hDC, markup::ToWide(piece), EmSize(), styleBits, layout, ::GetTextColor(m_hDC));
        m_nRemainBlanks -= CountBlanks(piece);
        if (m_style.overline) {
            CPen pen(PS_SOLID, m_style.weight >= 700 ? 2 : 1, m_style.textColour);
            CSelectInDC select(m_hDC, pen.m_hObject);
            ::MoveToEx(m_hDC, x, yRun, nullptr);
            ::LineTo(m_hDC, x + w, yRun);
        }
    }
    if (IsMeasuring()) {
        m_line.align = m_style.hAlign;
        m_line.blanks += CountBlanks(piece);
    }
    x += w;
    if (!run.IsEmpty()) {
        m_line.notLast = 1;
        EndLine(x, y, 1, size);
    }
}
