// Lines of the measuring pass: starting and ending lines, the line metrics of runs, tabs, wrapping,
// and the simple tags that break lines, move to tab stops and lay out rules.
#include "CRVHtmlDrawer.h"
#include "MarkupLimits.h"
#include "MarkupText.h"
#include <cstring>
#include <vector>

namespace {
const char kWrapChars[] = " -.,!:;)}]?";
const char kWhiteSpace[] = " \t\r\n";

// The count of a "br" or "t" tag: 1, or the length written after its first attribute character.
int TagCount(CRVHtmlDrawer& drawer, const CString& attributes, int most)
{
    int count = attributes.IsEmpty() ? 1 : drawer.ParseLength(attributes.Mid(1), 1, FALSE);
    return markup::Clamp(count, 0, most);
}
} // namespace

void CRVHtmlDrawer::StartLine(MarkupBlockPass& pass, int x)
{
    pass.line = LayoutLine();
    pass.line.align = m_style.hAlign;
    pass.x = pass.lineStart = x;
}

void CRVHtmlDrawer::EndLine(MarkupBlockPass& pass, int count)
{
    count = markup::Clamp(count, 1, MARKUP_MAX_BREAK_COUNT);
    if (m_layout.lines.size() >= MARKUP_MAX_LINES) { // the rest of the text is left out
        m_layout.full = true;
        StartLine(pass, pass.rect.left);
        return;
    }
    LayoutLine& line = pass.line;
    if (line.height == 0) line.height = m_tm.tmHeight;
    const int width = pass.x - pass.rect.left;
    if (width > pass.size.cx) pass.size.cx = width;
    line.width = width;
    line.height = markup::AddClamped(line.height, line.descent);
    line.step = markup::AddClamped(0, (long long)count * line.height);
    // The last piece of a line is drawn without the blanks it ends with.
    if (!line.items.empty() && line.items.back().kind == LayoutItem::TEXT) {
        LayoutItem& last = line.items.back();
        const int n = last.text.GetLength();
        if (n > 0 && last.text[n - 1] == ' ') {
            last.text.TrimRight(kWhiteSpace);
            last.width = MeasureRun(last.text, MARKUP_FONT_BOLD);
            MeasureRun(last.text, last.fontStyle, &last.layoutWidth);
        }
    }
    m_layout.lines.push_back(std::move(line));
    pass.y = markup::AddClamped(pass.y, m_layout.lines.back().step);
    StartLine(pass, pass.rect.left);
}

void CRVHtmlDrawer::AlignRunVertically(MarkupBlockPass& pass, int height)
{
    if (height - m_tm.tmAscent > pass.line.descent) pass.line.descent = height - m_tm.tmAscent;
    if (m_tm.tmAscent > pass.line.height) pass.line.height = m_tm.tmAscent;
}

int CRVHtmlDrawer::AdvanceTab(int left, int x, int count) const
{
    if (m_nTabSize <= 0) return x;
    int n = count == 0 ? 1 : count;
    int rel = x - left;
    if (rel % m_nTabSize != 0) {
        x = markup::AddClamped(left, (long long)(rel / m_nTabSize + (rel > 0 ? 1 : 0)) * m_nTabSize);
        --n;
    }
    return markup::AddClamped(x, (long long)n * m_nTabSize);
}

// The longest prefix of the run, ending on a whole character, that is at most freeWidth wide. From a
// first guess, a part twice as long is measured each time until one is too wide, then the end is found
// by halving, so a run far longer than the line costs a few measures of about a line.
RunFit CRVHtmlDrawer::FitRun(const CString& run, int freeWidth, int firstGuess)
{
    RunFit fit;
    const int len = run.GetLength();
    int tooWide = -1;
    for (long long n = markup::Clamp(firstGuess, 2, 64);; n *= 2) {
        const int cut = markup::CharacterBoundary(run, n < len ? (int)n : len);
        float exact = 0;
        int height = 0;
        const int w = MeasureRun(run.Left(cut), MARKUP_FONT_BOLD, &exact, &height);
        if (height) fit.height = height;
        if (w > freeWidth) {
            tooWide = cut;
            break;
        }
        fit.length = cut;
        fit.width = w;
        fit.exact = exact;
        if (cut == len) return fit;
    }
    // Character ends between the longest part that fits and the shortest one that does not.
    std::vector<int> ends;
    for (int i = 0; i < tooWide;) {
        unsigned char c = (unsigned char)run[i];
        i += (c >= 0x80 && ::IsDBCSLeadByte(c) && i + 1 < len) ? 2 : 1;
        if (i > fit.length && i < tooWide) ends.push_back(i);
    }
    size_t lo = 0, hi = ends.size(); // ends[0, lo) fit, ends[hi, size) do not
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        float exact = 0;
        const int w = MeasureRun(run.Left(ends[mid]), MARKUP_FONT_BOLD, &exact);
        if (w <= freeWidth) {
            fit.length = ends[mid];
            fit.width = w;
            fit.exact = exact;
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return fit;
}

CString CRVHtmlDrawer::SplitRunToFit(CString& run, bool lineEmpty, const RunFit& fit, int& freeWidth)
{
    // The last wrap character whose text before it fits (one at the start does not count).
    int cut = -1;
    for (int i = fit.length < run.GetLength() ? fit.length : run.GetLength() - 1; i >= 1; --i) {
        if (run[i] != '\0' && strchr(kWrapChars, run[i])) {
            cut = i;
            break;
        }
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
    int take = fit.length;
    freeWidth = fit.width;
    if (take == 0) {
        take = markup::CharacterBoundary(run, 1);
        freeWidth = MeasureRun(run.Left(take), MARKUP_FONT_BOLD);
    }
    CString piece = run.Left(take);
    run = run.Mid(take);
    return piece;
}

void CRVHtmlDrawer::HandleSimpleTag(MarkupBlockPass& pass, int id, const CString& attributes)
{
    switch (id) {
    case MARKUP_TAG_BR:
        pass.line.notLast = 0;
        EndLine(pass, TagCount(*this, attributes, MARKUP_MAX_BREAK_COUNT));
        break;
    case MARKUP_TAG_TAB: {
        LayoutItem tab;
        tab.kind = LayoutItem::TAB;
        tab.width = TagCount(*this, attributes, MARKUP_MAX_TAB_COUNT);
        pass.line.items.push_back(tab);
        pass.x = AdvanceTab(pass.rect.left, pass.x, tab.width);
        break;
    }
    case MARKUP_TAG_HR: LayoutRule(pass, attributes); break;
    case MARKUP_TAG_BMP:
    case MARKUP_TAG_ICON:
    case MARKUP_TAG_ILST: LayoutPicture(pass, id, attributes); break;
    case MARKUP_TAG_STRING: LayoutStringTag(pass, attributes); break;
    default: break;
    }
}

void CRVHtmlDrawer::LayoutRule(MarkupBlockPass& pass, const CString& attributes)
{
    MarkupStyle rule = m_style;
    rule.borderWidth = 1;
    ApplyNamedRule("hr", rule);
    LayoutItem item;
    item.kind = LayoutItem::RULE;
    item.width = 100;
    item.percent = true;
    item.colour = rule.textColour;
    int pos = 0;
    CString name, value;
    while (pos < attributes.GetLength() && NextAttribute(attributes, pos, name, value)) {
        if (name == "width") {
            item.percent = !value.IsEmpty() && value[value.GetLength() - 1] == '%';
            item.width = item.percent ? markup::LeadingNumber(value, true) : ParseLength(value, item.width, FALSE);
        } else if (name == "size") {
            rule.borderWidth = ParseLength(value, rule.borderWidth, FALSE);
        } else if (name == "color") {
            item.colour = m_bEnabled ? ParseColorValue(value, item.colour) : m_crDisabled;
        }
    }
    item.width = markup::Clamp(item.width, 0, item.percent ? 100 : MARKUP_MAX_BOX_SIDE);
    item.thickness = markup::Clamp(rule.borderWidth, 0, MARKUP_MAX_BORDER);
    if (item.percent) pass.line.percent = markup::Clamp(pass.line.percent + item.width, 0, 100 * 100);
    if (item.thickness + 8 > pass.line.height) pass.line.height = item.thickness + 8;
    pass.line.align = m_style.hAlign;
    pass.line.items.push_back(item);
    pass.x = markup::AddClamped(pass.x, item.percent ? 1 : item.width);
}
