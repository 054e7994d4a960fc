// The markup renderer's construction: tag and entity tables, the style defaults and the style stack.
#include "CRVHtmlDrawer.h"

void MarkupStyle::Reset()
{
    int keepWidth = width, keepHeight = height;
    *this = MarkupStyle();
    width = keepWidth;
    height = keepHeight;
}

CRVHtmlDrawer::CRVHtmlDrawer()
    : m_crDisabled(::GetSysColor(COLOR_BTNSHADOW)),
      m_crShadow(RGB(MulDiv(255, 50, 100), MulDiv(255, 50, 100), MulDiv(255, 50, 100)))
{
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
    EndStyleGdi();
    FreeHandCursor();
}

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

void CRVHtmlDrawer::BuildEntityTable()
{
    static const struct {
        const char* entity;
        const char* bytes;
    } kEntities[] = {
        {"&amp;", "&"},     {"&bull;", "\x95"},  {"&copy;", "\xA9"}, {"&euro;", "\x88"}, {"&gt;", ">"},
        {"&iquest;", "\xBF"}, {"&lt;", "<<"},    {"&nbsp;", " "},    {"&para;", "\xB6"}, {"&pound;", "\xA3"},
        {"&quot;", "\""},   {"&reg;", "\xAE"},   {"&trade;", "\x99"},
    };
    for (const auto& e : kEntities) m_entities[e.entity] = e.bytes;
}

bool CRVHtmlDrawer::IsSimpleTag(int id)
{
    return id == MARKUP_TAG_HR || id == MARKUP_TAG_BR || id == MARKUP_TAG_TAB ||
           (id >= MARKUP_TAG_BMP && id <= MARKUP_TAG_STRING);
}

int CRVHtmlDrawer::SaveRestoreStyle(BOOL restore)
{
    if (!restore) {
        m_styleStack.push_back(m_style);
        return 1;
    }
    int result = 0;
    if (!m_styleStack.empty() && m_styleStack.back().tagName == m_style.tagName) {
        m_style = m_styleStack.back();
        m_styleStack.pop_back();
        result = 1;
    }
    m_style.tagName.Empty();
    return result;
}
