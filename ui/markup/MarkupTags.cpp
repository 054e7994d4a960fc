// What each tag of the tag table does to the current style.
#include "CRVHtmlDrawer.h"
#include "MarkupText.h"
#include <climits>

namespace {
// Applies one tag at a time to the drawer's current style, m_style. HandleStyleTag is the entry:
// an opening tag changes fields or applies named rules, then limits the style and selects its
// font; a closing tag resets fixed fields or takes them from the block's style. Font attributes go
// through ApplyFontTag, which hands style letters to ApplyStyleLetters and adds sizes with
// AddClamped. No stack of styles is kept, so a closing tag does not bring back what stood before
// its opening tag.
int AddClamped(int a, int b)
{
    // The sum is formed in 64 bits because int overflow is undefined; INT_MAX + 1 thus gives
    // INT_MAX.
    long long v = (long long)a + b;
    return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : (int)v);
}
} // namespace

// A sign holds for the next known letter only: "-bi" sets weight 400, then turns italic on.
// Letters without a sign switch on.
void CRVHtmlDrawer::ApplyStyleLetters(const CString& letters)
{
    bool set = true;
    for (int i = 0; i < letters.GetLength(); ++i) {
        char c = letters[i];
        if (c == '-' || c == '+') {
            set = c == '+';
            continue;
        }
        switch (c) {
        case 'b': m_style.weight = set ? 700 : 400; break;
        case 'i': m_style.italic = set; break;
        case 'u': m_style.underline = set; break;
        case 's': m_style.strikeOut = set; break;
        case 'o': m_style.overline = set; break;
        default: continue; // other characters are ignored and keep the sign
        }
        set = true;
    }
}

// Attributes act in the order written, so a later one overrides an earlier one, for instance
// "weight" after a "b" in "style". Unknown names are skipped.
void CRVHtmlDrawer::ApplyFontTag(const CString& attributes)
{
    int pos = 0;
    CString name, value;
    while (pos < attributes.GetLength() && NextAttribute(attributes, pos, name, value)) {
        if (name == "face") {
            m_style.face = value;
        } else if (name == "size") {
            // The size is a change to the current one, not an absolute value: at 12, "4" gives 16
            // and "-3" gives 9.
            m_style.fontSize = AddClamped(m_style.fontSize, markup::LeadingNumber(value, true));
        } else if (name == "color") {
            // A disabled drawer uses its disabled colour whatever the markup asks for.
            m_style.textColour = m_bEnabled ? ParseColorValue(value, m_style.textColour) : m_crDisabled;
        } else if (name == "style") {
            ApplyStyleLetters(value);
        } else if (name == "weight") {
            m_style.weight = ParseWeight(value);
        } else if (name == "bkgnd") {
            ApplyBackground(value, m_style);
        }
    }
}

void CRVHtmlDrawer::HandleStyleTag(int id, BOOL closing, const CString& attributes, const MarkupStyle& blockStyle)
{
    if (id == MARKUP_TAG_NONE || IsSimpleTag(id)) return;
    if (closing) {
        switch (id) {
        case MARKUP_TAG_BOLD: m_style.weight = 400; break;
        case MARKUP_TAG_ITALIC: m_style.italic = 0; break;
        case MARKUP_TAG_UNDERLINE: m_style.underline = 0; break;
        case MARKUP_TAG_FONT:
            // Only face, size and text colour return to the block's values; weight, italics or
            // background set by the font tag's other attributes stay.
            m_style.face = blockStyle.face;
            m_style.fontSize = blockStyle.fontSize;
            m_style.textColour = blockStyle.textColour;
            break;
        case MARKUP_TAG_LEFT:
        case MARKUP_TAG_CENTER:
        case MARKUP_TAG_RIGHT: m_style.hAlign = MARKUP_ALIGN_LEFT; break;
        default: break;
        }
        SelectStyleFont();
        return;
    }
    // A copy, so that the name given to ApplyNamedRule is not a field of the style passed along
    // with it.
    const CString canonical = m_style.tagName;
    switch (id) {
    // Bold doubles the weight up to 900: 400 becomes 800, and 700 becomes 900.
    case MARKUP_TAG_BOLD: m_style.weight = m_style.weight * 2 > 900 ? 900 : m_style.weight * 2; break;
    case MARKUP_TAG_ITALIC: m_style.italic = 1; break;
    case MARKUP_TAG_UNDERLINE: m_style.underline = 1; break;
    // Strikeout toggles on each opening tag, and its closing tag leaves the flag alone.
    case MARKUP_TAG_STRIKEOUT: m_style.strikeOut = !m_style.strikeOut; break;
    case MARKUP_TAG_FONT: ApplyFontTag(attributes); break;
    case MARKUP_TAG_LEFT: m_style.hAlign = MARKUP_ALIGN_LEFT; break;
    case MARKUP_TAG_CENTER: m_style.hAlign = MARKUP_ALIGN_CENTER; break;
    case MARKUP_TAG_RIGHT: m_style.hAlign = MARKUP_ALIGN_RIGHT; break;
    case MARKUP_TAG_JUSTIFY: m_style.hAlign = MARKUP_ALIGN_JUSTIFY; break;
    case MARKUP_TAG_BASELINE: m_style.vAlign = MARKUP_VALIGN_BASELINE; break;
    case MARKUP_TAG_TOP: m_style.vAlign = MARKUP_VALIGN_TOP; break;
    case MARKUP_TAG_VCENTER: m_style.vAlign = MARKUP_VALIGN_MIDDLE; break;
    case MARKUP_TAG_BOTTOM: m_style.vAlign = MARKUP_VALIGN_BOTTOM; break;
    case MARKUP_TAG_NAMED_RULE: ApplyNamedRule(canonical, m_style); break;
    case MARKUP_TAG_SPAN: {
        int pos = 0;
        CString name, value;
        while (pos < attributes.GetLength() && NextAttribute(attributes, pos, name, value))
            if (name == "class") ApplyNamedRule("." + value, m_style);
        break;
    }
    case MARKUP_TAG_LINK: {
        if (!m_bLinks) break; // only the text of the link is drawn
        m_style.linkKind = MARKUP_LINK_MSG;
        // The target of an earlier link must not carry over to a link without href or msg. If both
        // are given, the later one decides kind and target.
        m_style.linkTarget.Empty();
        int pos = 0;
        CString name, value;
        while (pos < attributes.GetLength() && NextAttribute(attributes, pos, name, value)) {
            if (name == "href") {
                m_style.linkKind = MARKUP_LINK_HREF;
                m_style.linkTarget = value;
            } else if (name == "msg") {
                m_style.linkKind = MARKUP_LINK_MSG;
                m_style.linkTarget = value;
            }
        }
        ++m_nLinkCount;
        // The count is raised first, so the hover number is compared with this link's own number.
        ApplyNamedRule(m_nLinkCount == m_nHoverLink ? "a:hover" : "a:link", m_style);
        break;
    }
    default: break;
    }
    m_style.Limit();
    SelectStyleFont();
}
