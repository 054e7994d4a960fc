// The style sheet of the markup renderer: the rule store, its reader, the declaration reader and the
// property table.
#include "CRVHtmlDrawer.h"
#include "MarkupText.h"

using markup::FindAnyOf;
using markup::FindNameStart;

namespace {
// Joined into one text and read by LoadStyleSheet like a sheet handed in, so each entry has to
// keep the same form: a selector, then declarations in braces.
const char* const kDefaultRules[] = {
    "body {font-size: 10pt; color:black; font-family:Verdana}",
    "p {font-size: 10pt; color:black; font-family:Verdana; font-weight:bold}",
    "h1 {font-size: 14pt; color:black; font-family:Verdana; font-weight:bold}",
    "h2 {font-size: 13pt; color:#ff9900; font-family:Verdana; font-weight:bold}",
    "h3 {font-size: 12pt; color:#ff9900; font-family:Arial; font-weight:bold}",
    "h4 {font-size: 10pt; color:black; font-family:Verdana; font-weight:bold}",
    "h5 {font-size: 9pt; color:#ff9900; font-family:Verdana; font-weight:bold}",
    "h6 {font-size: 65%; color:#626262; font-family:Verdana; font-weight:normal}",
    "pre {font-size: 9pt; font-family:\"Courier\"; background-color:#fbedbb}",
    "code {color:#990000; font-family:Arial}",
    "a:link {text-decoration:none; color:blue}",
    "a:hover {text-decoration:underline; color:blue}",
    "sub {font-size:65%; vertical-align:bottom}",
    "sup {font-size:65%; vertical-align:top}",
    "big {font-size:125%}",
    "small {font-size:75%}",
    ".crv-comment {color:green; font-style:italic}",
};

// Keyword table of one property: the word (empty: an empty value) and its code.
struct Keyword {
    const char* word;
    int code;
};

// Sets *field to the code of the value's keyword; an unknown value leaves it. True when one matched.
template <size_t N>
bool ApplyKeyword(const CString& value, const Keyword (&words)[N], int* field)
{
    // The comparison is exact and the tables are in lower case, which fits because
    // ApplyDeclarations lowers its text first.
    for (const Keyword& k : words) {
        if (value == k.word) {
            *field = k.code;
            return true;
        }
    }
    return false;
}

// The empty word stands for a property written without a value: "font-style:;" sets italic back to
// 0, while an unknown word changes nothing.
const Keyword kFontStyle[] = {{"", 0}, {"normal", 0}, {"italic", 1}, {"oblique", 1}};
const Keyword kTextAlign[] = {{"", 0}, {"left", 0}, {"center", 1}, {"right", 2}};
const Keyword kTextTransform[] = {{"", 0}, {"none", 0}, {"uppercase", 1}, {"lowercase", 2}, {"capitalize", 3}};
const Keyword kVerticalAlign[] = {{"", 3}, {"baseline", 3}, {"middle", 1}, {"vcenter", 1}, {"top", 0}, {"bottom", 2}};
const Keyword kBorderStyle[] = {{"", 0}, {"none", 0}, {"solid", 1}, {"dashed", 2}, {"dotted", 3}, {"double", 6}};
} // namespace

// Selectors are stored in lower case, so "H1" and "h1" are one rule. A later rule replaces the
// earlier one whole; their declarations are not merged.
void CRVHtmlDrawer::PutStyleRule(const CString& selector, const CString& declarations)
{
    CString key(selector);
    key.MakeLower();
    m_rules[key] = declarations;
}

// Pass null for declarations to ask only whether the rule exists. On a miss *declarations is left
// as it was.
bool CRVHtmlDrawer::FindStyleRule(const CString& selector, CString* declarations) const
{
    CString key(selector);
    key.MakeLower();
    auto it = m_rules.find(key);
    if (it == m_rules.end()) return false;
    if (declarations) *declarations = it->second;
    return true;
}

// Without such a rule the style stays exactly as it is, so callers can name a tag without checking
// first.
void CRVHtmlDrawer::ApplyNamedRule(const CString& selector, MarkupStyle& style)
{
    CString declarations;
    if (FindStyleRule(selector, &declarations)) ApplyDeclarations(declarations, style);
}

void CRVHtmlDrawer::LoadDefaultStyleSheet()
{
    CString sheet;
    for (const char* rule : kDefaultRules) {
        sheet += rule;
        sheet += "\r\n";
    }
    // The sheet passed here is not null, so the call does not come back to the defaults.
    LoadStyleSheet(sheet);
}

// Null loads the defaults, while an empty text leaves the drawer with no rules at all. The old
// rules are cleared in both cases, so a sheet replaces the earlier one and does not add to it.
void CRVHtmlDrawer::LoadStyleSheet(const char* text)
{
    if (!text) {
        LoadDefaultStyleSheet();
        return;
    }
    m_rules.clear();
    CString sheet(text);
    int pos = 0;
    while (pos < sheet.GetLength()) {
        int start = FindNameStart(sheet, pos);
        if (start < 0) break;
        // The selector ends at the first blank or brace. In "h1 {color:red}" it is "h1", and the
        // search for "{" then continues from the blank.
        int end = FindAnyOf(sheet, start, " {");
        if (end < 0) break;
        pos = end; // the brace (when the selector ended at one) is found again below
        CString selector = sheet.Mid(start, end - start);
        if (selector.IsEmpty()) {
            // Steps past the character so that the loop moves on.
            pos = end + 1;
            continue;
        }
        int open = sheet.Find('{', pos);
        if (open < 0) continue;
        int close = sheet.Find('}', open + 1);
        // An empty or unclosed block stores no rule; reading goes on just after its brace.
        if (close < 0 || close == open + 1) {
            pos = open + 1;
            continue;
        }
        PutStyleRule(selector, sheet.Mid(open + 1, close - open - 1));
        pos = close + 1;
    }
}

// Applies the declarations in order, so a later one overrides an earlier one for the same
// property. For "color:red; margin:4" the first round takes "color" and "red" and continues after
// the semicolon. The style is changed in place, and what the text does not mention keeps its
// value.
void CRVHtmlDrawer::ApplyDeclarations(const CString& declarations, MarkupStyle& style)
{
    CString text(declarations);
    // Property names and keywords are compared in lower case. Font names are lowered too, which
    // does no harm because Windows matches them without regard to case.
    text.MakeLower();
    const int len = text.GetLength();
    int pos = 0;
    while (pos < len) {
        int start = FindNameStart(text, pos);
        if (start < 0) break;
        int end = FindAnyOf(text, start, " :");
        if (end < 0) break;
        CString property = text.Mid(start, end - start);
        pos = end;
        while (pos < len && text[pos] == ' ') ++pos;
        CString value;
        // A property without a colon is still applied, with an empty value; for most keyword
        // properties that means the default.
        if (pos < len && text[pos] == ':') {
            ++pos;
            while (pos < len && text[pos] == ' ') ++pos;
            // Quotes let a value contain a semicolon. They are not part of the value:
            // font-family:"Courier" gives courier.
            if (pos < len && text[pos] == '"') {
                int quote = text.Find('"', pos + 1);
                if (quote < 0) {
                    // With no closing quote the value stays empty and the rest of the text is
                    // dropped.
                    pos = len;
                } else {
                    value = text.Mid(pos + 1, quote - pos - 1);
                    pos = quote + 1;
                }
            } else {
                int semi = text.Find(';', pos);
                int stop = semi < 0 ? len : semi;
                value = text.Mid(pos, stop - pos);
                pos = semi < 0 ? len : semi + 1;
            }
        }
        ApplyProperty(property, value, style);
    }
    // Limits are applied once, after all declarations, because ApplyProperty does not apply them
    // itself.
    style.Limit();
}

void CRVHtmlDrawer::ApplyBackground(const CString& value, MarkupStyle& style) const
{
    // A disabled drawer paints no text background whatever the sheet says. bkColour keeps its
    // value, since only the mode decides whether it shows.
    if (value.IsEmpty() || value == "transparent" || !m_bEnabled) {
        style.bkMode = TRANSPARENT;
        return;
    }
    style.bkMode = OPAQUE;
    style.bkColour = ParseColorValue(value, style.bkColour);
}

int CRVHtmlDrawer::ParseWeight(const CString& value) const
{
    if (value.IsEmpty() || value == "normal") return 400;
    if (value == "bold") return 700;
    // The relative words are fixed weights here and do not depend on the weight in force.
    if (value == "bolder") return 900;
    if (value == "lighter") return 100;
    // 0 (a font's "don't care", as a dialog's font gives it to the body rule) and no number at all
    // are the normal weight, which a bold tag can double.
    const int weight = markup::LeadingNumber(value, false);
    return weight != 0 ? weight : 400;
}

// Serves the style sheet and also ApplyCellAttributes, which maps its attributes to these property
// names. An unknown property is ignored. Callers run style.Limit() afterwards.
void CRVHtmlDrawer::ApplyProperty(const CString& property, const CString& value, MarkupStyle& style)
{
    if (property == "font-size") {
        style.fontSize = ParseLength(value, style.fontSize, TRUE);
    } else if (property == "font-family") {
        if (!value.IsEmpty()) style.face = value;
    } else if (property == "font-style") {
        ApplyKeyword(value, kFontStyle, &style.italic);
    } else if (property == "font-weight") {
        style.weight = ParseWeight(value);
    } else if (property == "text-align") {
        ApplyKeyword(value, kTextAlign, &style.hAlign);
    } else if (property == "text-transform") {
        ApplyKeyword(value, kTextTransform, &style.textTransform);
    } else if (property == "color") {
        // When disabled, all text takes m_crDisabled and the value is not looked at.
        style.textColour = m_bEnabled ? ParseColorValue(value, style.textColour) : m_crDisabled;
    } else if (property == "background-color") {
        ApplyBackground(value, style);
    } else if (property == "text-decoration") {
        // Words work from left to right and add up: "underline line-through" sets both. Only
        // "none" clears, so a decoration set by an earlier rule stays until that word or an empty
        // value comes.
        CString words = value.IsEmpty() ? CString("none") : value;
        int pos = 0;
        while (pos < words.GetLength()) {
            int end = FindAnyOf(words, pos, " ,");
            if (end < 0) end = words.GetLength();
            CString word = words.Mid(pos, end - pos);
            pos = end + 1;
            if (word == "none") style.underline = style.strikeOut = style.overline = 0;
            else if (word == "underline") style.underline = 1;
            else if (word == "line-through") style.strikeOut = 1;
            else if (word == "overline") style.overline = 1;
        }
    } else if (property == "vertical-align") {
        ApplyKeyword(value, kVerticalAlign, &style.vAlign);
    } else if (property == "border-color") {
        COLORREF c = m_bEnabled ? ParseColorValue(value, style.borderLight) : m_crDisabled;
        // One colour fills both sides of the border; the separate light and dark attributes of
        // tables can set them apart afterwards.
        style.borderLight = style.borderDark = c;
    } else if (property == "border-width" || property == "size") {
        // The words scale the current width: 4 becomes 3 for thin and 5 for thick, and "medium"
        // keeps it. A width of 0 stays 0.
        if (value == "thin") style.borderWidth = MulDiv(style.borderWidth, 75, 100);
        else if (value == "thick") style.borderWidth = MulDiv(style.borderWidth, 125, 100);
        else if (value != "medium") style.borderWidth = ParseLength(value, style.borderWidth, FALSE);
        // Width and style are kept in step: no width means no border, and a width without a style
        // gets a solid one.
        if (style.borderWidth == 0) style.borderStyle = 0;
        else if (style.borderStyle == 0) style.borderStyle = 1;
    } else if (property == "border-style") {
        ApplyKeyword(value, kBorderStyle, &style.borderStyle);
        // The other direction of the same rule: a style without a width would not show, so it gets
        // one pixel.
        if (style.borderStyle != 0 && style.borderWidth == 0) style.borderWidth = 1;
    } else if (property == "margin") {
        style.margin = ParseLength(value, style.margin, FALSE);
    } else if (property == "padding") {
        style.padding = ParseLength(value, style.padding, FALSE);
    }
}
