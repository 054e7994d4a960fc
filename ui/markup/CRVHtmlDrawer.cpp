// The markup renderer's construction: tag and entity tables, the style defaults and the style stack.
#include "CRVHtmlDrawer.h"
#include "MarkupLimits.h"

// Sets up the markup renderer and keeps its style state. The constructor fills the tag, entity and
// colour tables and loads the default style sheet. The tag table gives each tag an id and a
// canonical name, and SaveRestoreStyle uses the name held in the current style to pair a closing
// tag with the style saved for its opening tag. MarkupStyle can be reset to its defaults, keeping
// its box size, and have its numbers forced into fixed ranges.
void MarkupStyle::Reset()
{
    // The assignment below overwrites every field, so the box size is set aside first and put back
    // afterwards.
    int keepWidth = width, keepHeight = height;
    *this = MarkupStyle();
    width = keepWidth;
    height = keepHeight;
}

// Forces these numbers into their allowed ranges, so a negative margin, for example, becomes 0.
// Fields not listed here are left as they are.
void MarkupStyle::Limit()
{
    using markup::Clamp;
    fontSize = Clamp(fontSize, MARKUP_MIN_FONT_SIZE, MARKUP_MAX_FONT_SIZE);
    weight = Clamp(weight, 0, MARKUP_MAX_WEIGHT);
    borderWidth = Clamp(borderWidth, 0, MARKUP_MAX_BORDER);
    width = Clamp(width, 0, MARKUP_MAX_BOX_SIDE);
    height = Clamp(height, 0, MARKUP_MAX_BOX_SIDE);
    margin = Clamp(margin, 0, MARKUP_MAX_SPACING);
    padding = Clamp(padding, 0, MARKUP_MAX_SPACING);
}

CRVHtmlDrawer::CRVHtmlDrawer()
    : m_crDisabled(::GetSysColor(COLOR_BTNSHADOW)),
      m_crShadow(RGB(MulDiv(255, 50, 100), MulDiv(255, 50, 100), MulDiv(255, 50, 100)))
{
    // These two structs have no initialiser in the class, so they would hold random bytes until a
    // font is first selected.
    memset(&m_logFont, 0, sizeof(m_logFont));
    memset(&m_tm, 0, sizeof(m_tm));
    BuildTagTable();
    BuildEntityTable();
    BuildColourTable();
    LoadHandCursor();
    LoadStyleSheet(nullptr);
    m_bEnabled = TRUE;
    m_crDisabled = ::GetSysColor(COLOR_BTNSHADOW);
}

CRVHtmlDrawer::~CRVHtmlDrawer()
{
    // Has to run while m_font still exists: members are destroyed after this body, and a font
    // should not be deleted while it is selected into a DC.
    EndStyleGdi();
    FreeHandCursor();
}

// Tags that share a canonical name can close each other: "em" and "i" are both "italic". Tags that
// stand alone have an empty name, and a null entry uses its own name, so "h1" is closed only by
// "h1".
void CRVHtmlDrawer::BuildTagTable()
{
    static const struct {
        const char* name;
        int id;
        const char* canonical; // null: the tag name itself
    } kTags[] = {
        {"b", MARKUP_TAG_BOLD, "bold"},
        {"i", MARKUP_TAG_ITALIC, "italic"},
        {"em", MARKUP_TAG_ITALIC, "italic"},
        {"u", MARKUP_TAG_UNDERLINE, "underline"},
        {"s", MARKUP_TAG_STRIKEOUT, "strikeout"},
        {"strike", MARKUP_TAG_STRIKEOUT, "strikeout"},
        {"font", MARKUP_TAG_FONT, "font"},
        {"hr", MARKUP_TAG_HR, ""},
        {"br", MARKUP_TAG_BR, ""},
        {"\n", MARKUP_TAG_BR, ""},
        {"t", MARKUP_TAG_TAB, ""},
        {"\t", MARKUP_TAG_TAB, ""},
        {"left", MARKUP_TAG_LEFT, "left"},
        {"center", MARKUP_TAG_CENTER, "center"},
        {"right", MARKUP_TAG_RIGHT, "right"},
        {"justify", MARKUP_TAG_JUSTIFY, "justify"},
        {"baseline", MARKUP_TAG_BASELINE, "baseline"},
        {"top", MARKUP_TAG_TOP, "top"},
        {"vcenter", MARKUP_TAG_VCENTER, "vcenter"},
        {"middle", MARKUP_TAG_VCENTER, "vcenter"},
        {"bottom", MARKUP_TAG_BOTTOM, "bottom"},
        {"bmp", MARKUP_TAG_BMP, ""},
        {"icon", MARKUP_TAG_ICON, ""},
        {"ilst", MARKUP_TAG_ILST, ""},
        {"string", MARKUP_TAG_STRING, ""},
        {"body", MARKUP_TAG_NAMED_RULE, nullptr},
        {"h1", MARKUP_TAG_NAMED_RULE, nullptr},
        {"h2", MARKUP_TAG_NAMED_RULE, nullptr},
        {"h3", MARKUP_TAG_NAMED_RULE, nullptr},
        {"h4", MARKUP_TAG_NAMED_RULE, nullptr},
        {"h5", MARKUP_TAG_NAMED_RULE, nullptr},
        {"h6", MARKUP_TAG_NAMED_RULE, nullptr},
        {"code", MARKUP_TAG_NAMED_RULE, nullptr},
        {"pre", MARKUP_TAG_NAMED_RULE, nullptr},
        {"big", MARKUP_TAG_NAMED_RULE, nullptr},
        {"small", MARKUP_TAG_NAMED_RULE, nullptr},
        {"sub", MARKUP_TAG_NAMED_RULE, nullptr},
        {"sup", MARKUP_TAG_NAMED_RULE, nullptr},
        {"span", MARKUP_TAG_SPAN, "span"},
        {"a", MARKUP_TAG_LINK, "link"},
    };
    for (const auto& t : kTags) m_tags[t.name] = TagInfo{t.id, t.canonical ? t.canonical : t.name};
}

namespace {
// The text of one character in the thread's code page (949 here), or empty when it has none.
CString CharacterText(wchar_t c)
{
    char bytes[8] = {};
    BOOL usedDefault = FALSE;
    // Without WC_NO_BEST_FIT_CHARS a missing character could quietly turn into a lookalike; with
    // it, usedDefault reports the miss and the result is empty.
    int n = ::WideCharToMultiByte(CP_THREAD_ACP, WC_NO_BEST_FIT_CHARS, &c, 1, bytes, (int)sizeof(bytes), nullptr,
                                  &usedDefault);
    return n > 0 && !usedDefault ? CString(bytes, n) : CString();
}
} // namespace

void CRVHtmlDrawer::BuildEntityTable()
{
    // Characters outside ASCII become the code page's text of the same character, whole, so that
    // no single byte can pair with the next one. Code page 949 has no copyright, pound or bullet
    // sign: the circled small c, the full-width pound and the middle dot stand in for them.
    static const struct {
        const char* entity;
        const char* ascii;  // null: a character
        wchar_t character;
        wchar_t standIn;
    } kEntities[] = {
        {"&amp;", "&", 0, 0},         {"&bull;", nullptr, 0x2022, 0x00B7}, {"&copy;", nullptr, 0x00A9, 0x24D2},
        {"&euro;", nullptr, 0x20AC, 0}, {"&gt;", ">", 0, 0},              {"&iquest;", nullptr, 0x00BF, 0},
        {"&lt;", "<<", 0, 0},         {"&nbsp;", " ", 0, 0},              {"&para;", nullptr, 0x00B6, 0},
        {"&pound;", nullptr, 0x00A3, 0xFFE1}, {"&quot;", "\"", 0, 0},     {"&reg;", nullptr, 0x00AE, 0},
        {"&trade;", nullptr, 0x2122, 0},
    };
    for (const auto& e : kEntities) {
        CString text = e.ascii ? CString(e.ascii) : CharacterText(e.character);
        if (text.IsEmpty() && e.standIn) text = CharacterText(e.standIn);
        m_entities[e.entity] = text.IsEmpty() ? CString("?") : text;
    }
}

// The range test relies on the enum order, picture and string tags being 17 to 20. These are the
// same tags that have an empty canonical name in the table.
bool CRVHtmlDrawer::IsSimpleTag(int id)
{
    return id == MARKUP_TAG_HR || id == MARKUP_TAG_BR || id == MARKUP_TAG_TAB ||
           (id >= MARKUP_TAG_BMP && id <= MARKUP_TAG_STRING);
}

// The tag's canonical name must already be in m_style.tagName, both when saving and when
// restoring. Saving always returns 1; restoring returns 1 only if a style was taken back.
int CRVHtmlDrawer::SaveRestoreStyle(BOOL restore)
{
    if (!restore) {
        m_styleStack.push_back(m_style);
        return 1;
    }
    int result = 0;
    // Only the top entry is compared. For bold, italic, then a closing bold, the top is "italic",
    // so nothing is popped and the style stays; a closing italic after that still finds its entry.
    if (!m_styleStack.empty() && m_styleStack.back().tagName == m_style.tagName) {
        m_style = m_styleStack.back();
        m_styleStack.pop_back();
        result = 1;
    }
    // Cleared whether or not a style was restored, so an old name cannot match a later closing
    // tag.
    m_style.tagName.Empty();
    return result;
}
