// The measuring pass of the markup renderer: the text is read once, wrapped into lines of placed
// pieces and tables of cells, and kept as the layout that the drawing pass draws.
#include "CRVHtmlDrawer.h"
#include "CSimpleLog.h"
#include "GdiScoped.h"
#include "MarkupLimits.h"
#include "MarkupText.h"
#include <exception>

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

// Ends the style's use of the DC however the pass ends.
class CStyleGdiScope {
public:
    explicit CStyleGdiScope(CRVHtmlDrawer& drawer) : m_drawer(drawer) { m_drawer.BeginStyleGdi(); }
    ~CStyleGdiScope() { m_drawer.EndStyleGdi(); }
    CStyleGdiScope(const CStyleGdiScope&) = delete;
    CStyleGdiScope& operator=(const CStyleGdiScope&) = delete;
private:
    CRVHtmlDrawer& m_drawer;
};

const char kWhiteSpace[] = " \t\r\n";
} // namespace

float CRVHtmlDrawer::EmSize() const
{
    int dpi = m_hDC ? ::GetDeviceCaps(m_hDC, LOGPIXELSY) : 96;
    return (float)abs(MulDiv(m_style.fontSize, 72, dpi > 0 ? dpi : 96));
}

int CRVHtmlDrawer::MeasureRun(const CString& text, int styleBits, float* exactWidth, int* height)
{
    const float em = EmSize();
    MarkupTextBox box;
    if (text.GetLength() <= 256) { // short runs are kept for the pass, long ones measured each time
        std::string key = text.str();
        key.append((const char*)&em, sizeof(em));
        key += (char)styleBits;
        auto it = m_layout.measured.find(key);
        if (it != m_layout.measured.end()) {
            box = it->second;
        } else {
            box = m_pTextEngine->Measure(m_hDC, markup::ToWide(text), em, styleBits);
            if (m_layout.measured.size() >= 4096) m_layout.measured.clear();
            m_layout.measured.emplace(std::move(key), box);
        }
    } else {
        box = m_pTextEngine->Measure(m_hDC, markup::ToWide(text), em, styleBits);
    }
    if (exactWidth) *exactWidth = box.width;
    if (height) *height = (int)box.height;
    return (int)box.width;
}

void CRVHtmlDrawer::MeasureMarkup(HDC dc, const CString& markup, SIZE* size)
{
    m_hDC = dc;
    if (dc) ::SetTextJustification(dc, 0, 0);
    m_animations.clear();
    try {
        m_strMarkup = markup;
        ExpandEntities();
    } catch (const std::exception& e) {
        LOG_ERROR("[%s] Markup not kept: %s", "CRVHtmlDrawer::MeasureMarkup", e.what());
        m_strMarkup.Empty();
        m_layout.Clear();
    }
    SIZE s = {0, 0};
    if (!m_strMarkup.IsEmpty()) {
        s = LayoutMarkup();
        if (s.cx == 0 && s.cy == 0) m_strMarkup.Empty();
        if (m_nMaxWidth != 0 && m_nMaxWidth < s.cx) s.cx = m_nMaxWidth;
        s.cx += 1;
        s.cy += 1;
    }
    if (size) *size = s;
}

// The measuring pass over the kept text. A failure (out of memory included) leaves no layout, so
// nothing is drawn, and the DC as it was.
SIZE CRVHtmlDrawer::LayoutMarkup()
{
    SIZE size = {0, 0};
    m_layout.Clear();
    m_linkAreas.clear();
    std::vector<AnimationState> animations;
    animations.swap(m_animations);
    if (!m_hDC) return size;
    try {
        CSavedDC saved(m_hDC);
        m_nLinkCount = -1;
        m_styleStack.clear();
        ResetStyle();
        ApplyNamedRule("body", m_style);
        CStyleGdiScope gdi(*this);
        RECT rect = {0, 0, m_nMaxWidth, 0};
        size = LayoutFlow(m_strMarkup, rect, 0, m_layout.nodes);
    } catch (const std::exception& e) {
        LOG_ERROR("[%s] Layout failed: %s", "CRVHtmlDrawer::LayoutMarkup", e.what());
        m_layout.Clear();
        m_animations.clear();
        size.cx = size.cy = 0;
    }
    // A new layout of the same pictures keeps their frames.
    if (animations.size() == m_animations.size()) m_animations = animations;
    m_layout.hoverLink = m_nHoverLink;
    m_layout.enabled = m_bEnabled;
    m_layout.disabledColour = m_crDisabled;
    return size;
}

// The layout bakes in the hovered link's look and the disabled colour; it is made again when they change.
bool CRVHtmlDrawer::LayoutIsCurrent() const
{
    if (m_layout.hasLinks && m_layout.hoverLink != m_nHoverLink) return false;
    if (m_layout.enabled != m_bEnabled) return false;
    return m_bEnabled || m_layout.disabledColour == m_crDisabled;
}

// Text blocks and tables in text order, each below the one before.
SIZE CRVHtmlDrawer::LayoutFlow(const CString& text, const RECT& rect, int depth, std::vector<LayoutNode>& out)
{
    SIZE size = {0, 0};
    int pos = 0;
    while (pos < text.GetLength()) {
        int table = markup::FindTable(text, pos);
        int blockEnd = table < 0 ? text.GetLength() : table;
        if (blockEnd > pos) {
            LayoutNode node;
            SIZE block = LayoutBlock(text.Mid(pos, blockEnd - pos), rect, node);
            out.push_back(node);
            if (block.cx > size.cx) size.cx = block.cx;
            size.cy = markup::AddClamped(size.cy, block.cy);
        }
        if (table < 0) break;
        int after = text.GetLength();
        LayoutNode node;
        SIZE t = MeasureTable(text, table, rect, depth, node, &after);
        if (node.table >= 0) out.push_back(node);
        if (t.cx > size.cx) size.cx = t.cx;
        size.cy = markup::AddClamped(size.cy, t.cy);
        pos = after > pos ? after : pos + 1;
    }
    return size;
}

SIZE CRVHtmlDrawer::LayoutBlock(const CString& block, const RECT& rect, LayoutNode& node)
{
    MarkupBlockPass pass;
    pass.rect = rect;
    pass.y = rect.top;
    pass.blockStyle = m_style;
    node.isTable = false;
    node.firstLine = (int)m_layout.lines.size();
    StartLine(pass, rect.left);
    const CString text = "<body>" + block + "</body>";
    CString run; // literal "<" and dropped ones do not cut a run in two
    int pos = 0;
    while (pos < text.GetLength()) {
        CString piece, tag;
        NextRunAndTag(text, pos, piece, tag);
        run += piece;
        if (tag.IsEmpty() && pos < text.GetLength()) continue;
        Transform(run, m_style.textTransform);
        while (!run.IsEmpty()) PlaceRun(pass, run);
        if (tag.IsEmpty()) continue;
        CString name, attributes;
        SplitTag(tag, name, attributes);
        BOOL closing = FALSE;
        int id = LookupTag(name, &closing);
        if (IsSimpleTag(id)) HandleSimpleTag(pass, id, attributes);
        else HandleStyleTag(id, closing, attributes, pass.blockStyle);
    }
    if (pass.x != pass.lineStart) {
        pass.line.notLast = 0;
        EndLine(pass, 1);
    }
    pass.size.cy = pass.y - rect.top;
    node.lineCount = (int)m_layout.lines.size() - node.firstLine;
    node.height = pass.size.cy;
    const int blockWidth = pass.size.cx;
    for (int i = node.firstLine; i < (int)m_layout.lines.size(); ++i) {
        const LayoutLine& line = m_layout.lines[(size_t)i];
        if (line.percent == 0) continue;
        int wide = line.width + MulDiv(line.percent, blockWidth, 100);
        if (wide > pass.size.cx) pass.size.cx = wide;
    }
    return pass.size;
}

LayoutItem CRVHtmlDrawer::TextItem(const CString& piece, int width, int height)
{
    LayoutItem item;
    item.kind = LayoutItem::TEXT;
    item.text = piece;
    item.width = width;
    item.height = height;
    item.vAlign = m_style.vAlign;
    item.ascent = m_tm.tmAscent;
    item.fontHeight = m_tm.tmHeight;
    item.em = EmSize();
    item.colour = m_style.textColour;
    item.linkKind = m_style.linkKind;
    item.linkIndex = m_nLinkCount;
    item.linkTarget = m_style.linkTarget;
    if (item.linkKind != MARKUP_LINK_NONE) m_layout.hasLinks = true;
    return item;
}

// Adds one drawn piece to the line: its width from the fit, its look from the current style.
void CRVHtmlDrawer::PlacePiece(MarkupBlockPass& pass, const CString& piece, const RunFit& fit, bool exactKnown)
{
    LayoutItem item = TextItem(piece, fit.width, fit.height);
    // The weight asked of the DC's font: a face without a bold of 700 realises a lighter one.
    item.fontStyle =
        (m_logFont.lfWeight >= 700 ? MARKUP_FONT_BOLD : 0) | (m_logFont.lfUnderline ? MARKUP_FONT_UNDERLINE : 0);
    // The layout box takes the measured width untruncated, so the engine never wraps inside it.
    if (exactKnown && item.fontStyle == MARKUP_FONT_BOLD) item.layoutWidth = fit.exact;
    else MeasureRun(piece, item.fontStyle, &item.layoutWidth);
    if (m_style.overline) item.overline = m_style.weight >= 700 ? 2 : 1;
    pass.line.items.push_back(item);
}

// Places the part of the run that fits on the current line; what does not fit stays in the run for
// the next line.
void CRVHtmlDrawer::PlaceRun(MarkupBlockPass& pass, CString& run)
{
    if (m_layout.full) {
        run.Empty();
        return;
    }
    const int available = pass.rect.right - pass.rect.left;
    int freeWidth = pass.rect.left + available - pass.x;
    RunFit fit;
    if (m_nMaxWidth != 0 && available != 0) {
        fit = FitRun(run, freeWidth, 2 * pass.lastFit);
    } else {
        fit.width = MeasureRun(run, MARKUP_FONT_BOLD, &fit.exact, &fit.height);
        fit.length = run.GetLength();
    }
    const int h = fit.height;
    AlignRunVertically(pass, h);
    CString piece;
    int w = fit.width;
    const bool whole = fit.length == run.GetLength();
    if (!whole) {
        pass.lastFit = fit.length;
        piece = SplitRunToFit(run, pass.x == pass.lineStart, fit, freeWidth);
        w = freeWidth;
    } else {
        piece = run;
        run.Empty();
    }
    if (w > MARKUP_MAX_BOX_SIDE) {
        // Wider than any screen: kept in parts, so that drawing it costs only the parts that show.
        w = 0;
        CString rest = piece;
        while (!rest.IsEmpty()) {
            RunFit part = FitRun(rest, MARKUP_MAX_BOX_SIDE, 2 * pass.lastFit);
            if (part.length == 0) {
                part.length = markup::CharacterBoundary(rest, 1);
                part.width = MeasureRun(rest.Left(part.length), MARKUP_FONT_BOLD, &part.exact);
            }
            PlacePiece(pass, rest.Left(part.length), part, part.length == rest.GetLength() && whole);
            rest = rest.Mid(part.length);
            w = markup::AddClamped(w, part.width);
        }
    } else if (w != 0) {
        fit.width = w;
        PlacePiece(pass, piece, fit, whole);
    }
    pass.line.align = m_style.hAlign;
    pass.line.blanks += CountBlanks(piece);
    pass.x = markup::AddClamped(pass.x, w);
    if (!run.IsEmpty()) {
        pass.line.notLast = 1;
        EndLine(pass, 1);
    }
}
