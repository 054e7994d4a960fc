// The markup's tag, colour and entity vocabularies, its value parsers and its style sheet.
#include "MarkupTestDriver.h"
#include <gtest/gtest.h>

namespace {
// Checks the drawer's lookups and value parsers against tables of input and expected result, then
// the style sheet and the declarations that use such values. Most tests walk a local table and
// print the failing input. Tests that convert lengths use the driver, whose drawer has a DC; the
// others make do with a bare drawer. This fallback colour is neither black nor one of the expected
// colours, so a returned default cannot pass for a match.
const COLORREF kDefault = RGB(1, 2, 3);

// Names match by exact case, and several may share an id, as "h3" and "sup" share 21. The
// canonical name is an output, not a further input: "b" yields "bold", yet "bold" itself is
// unknown. A leading slash sets closing even when the name after it is unknown or empty.
TEST(MarkupTags, LookupIsExactAndMarksClosingTags)
{
    struct {
        const char* name;
        int id;
        const char* canonical;
        BOOL closing;
    } cases[] = {
        {"b", 1, "bold", FALSE},        {"/b", 1, "bold", TRUE},       {"B", 0, "", FALSE},
        {"em", 2, "italic", FALSE},     {"strike", 4, "strikeout", FALSE}, {"font", 5, "font", FALSE},
        {"hr", 6, "", FALSE},           {"\n", 7, "", FALSE},          {"/br", 7, "", TRUE},
        {"\t", 8, "", FALSE},           {"middle", 15, "vcenter", FALSE}, {"bmp", 17, "", FALSE},
        {"string", 20, "", FALSE},      {"h3", 21, "h3", FALSE},       {"sup", 21, "sup", FALSE},
        {"span", 22, "span", FALSE},    {"a", 23, "link", FALSE},      {"table", 0, "", FALSE},
        {"/table", 0, "", TRUE},        {"", 0, "", FALSE},            {"/", 0, "", TRUE},
        {"p", 0, "", FALSE},            {"bold", 0, "", FALSE},
    };
    CRVHtmlDrawer drawer;
    for (const auto& c : cases) {
        // One drawer serves all cases, so a leftover name is planted to prove that the lookup
        // overwrites it, with an empty string where there is no canonical name.
        drawer.CurrentStyle().tagName = "stale";
        // Neither TRUE nor FALSE, so a lookup that leaves closing unwritten fails the comparison.
        BOOL closing = 2;
        EXPECT_EQ(c.id, drawer.LookupTag(c.name, &closing)) << c.name;
        EXPECT_EQ(c.closing, closing) << c.name;
        EXPECT_STREQ(c.canonical, drawer.CurrentStyle().tagName) << c.name;
    }
    EXPECT_TRUE(CRVHtmlDrawer::IsSimpleTag(7));
    EXPECT_FALSE(CRVHtmlDrawer::IsSimpleTag(5));
}

// Near spellings are no aliases: "gray" and "lightgrey" are known, "grey" and "lightgray" give the
// fallback. System colours differ between machines, so their expected values are read at run time.
TEST(MarkupColours, NamesAreExactAndSystemNamesSampled)
{
    CRVHtmlDrawer drawer;
    struct {
        const char* name;
        COLORREF expected;
    } cases[] = {
        {"red", RGB(255, 0, 0)},      {"Red", kDefault},        {"gray", RGB(128, 128, 128)},
        {"grey", kDefault},           {"lightgrey", RGB(211, 211, 211)}, {"lightgray", kDefault},
        {"yellowgreen", RGB(154, 205, 50)}, {"aliceblue", RGB(240, 248, 255)}, {"green", RGB(0, 128, 0)},
        {"buttonface", ::GetSysColor(COLOR_BTNFACE)}, {"threedface", ::GetSysColor(COLOR_BTNFACE)},
        {"infobackground", ::GetSysColor(COLOR_INFOBK)}, {"windowtext", ::GetSysColor(COLOR_WINDOWTEXT)},
        {"", kDefault},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, drawer.LookupColorName(c.name, kDefault)) << c.name;
}

// The # form needs exactly six digits in red, green, blue order and is swapped into a COLORREF, so
// #2F76DE becomes 0x00DE762F. The 0x form is taken as the COLORREF itself, unswapped, and a
// leading zero means octal: "010" is 8. In "#12GG56" reading stops at 0x12, which lands in the
// lowest place, blue.
TEST(MarkupColours, ValueForms)
{
    CRVHtmlDrawer drawer;
    struct {
        const char* value;
        COLORREF expected;
    } cases[] = {
        {"#2F76DE", 0x00DE762Fu},  {"#2f76de", 0x00DE762Fu}, {"#2F76D", kDefault}, {"#2F76DE0", kDefault},
        {"#", kDefault},           {"#12GG56", RGB(0, 0, 0x12)}, // a bad digit ends the number
        {"0x000000", 0},           {"0x2F76DE", 0x2F76DEu},  {"255", 255},       {"010", 8},
        {"", kDefault},            {"nosuch", kDefault},    {"navy", RGB(0, 0, 128)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, drawer.ParseColorValue(c.value, kDefault)) << c.value;
    // Set after the table, because from here on a colour name no longer gives its own colour or
    // the fallback, even when it is unknown.
    drawer.m_bEnabled = FALSE;
    drawer.m_crDisabled = RGB(9, 9, 9);
    EXPECT_EQ(RGB(9, 9, 9), drawer.ParseColorValue("navy", kDefault));
    EXPECT_EQ(RGB(9, 9, 9), drawer.ParseColorValue("nosuch", kDefault));
    EXPECT_EQ(0x00DE762Fu, drawer.ParseColorValue("#2F76DE", kDefault)); // only names give the disabled colour
}

// Percentages are rounded, so 50% of 7 is 4, while units are cut: 14pt is 14 * 96 / 72 = 18.67 and
// gives 18. As a font size, a bare 1 to 7 is a step on a scale (3 gives 12, 7 gives 36) and 8 or
// more is taken as it is. An empty value keeps the current length, an unreadable one gives 0, and
// a huge one stops at the largest int.
TEST(MarkupLengths, UnitsAtNinetySixDotsPerInch)
{
    CMarkupTestDriver driver;
    // The inch, point and metric expectations hold at this resolution alone, so the test ends here
    // on any other.
    ASSERT_EQ(96, ::GetDeviceCaps(driver.dc(), LOGPIXELSY));
    CRVHtmlDrawer& d = driver.drawer();
    // Comes before the metrics are read, so that they describe the font that is in the DC while
    // ParseLength works.
    d.BeginStyleGdi();
    TEXTMETRICA tm = {};
    ::GetTextMetricsA(driver.dc(), &tm);
    // The cy of a text extent is the line height of the font, not the height of the letter, and
    // "3ex" is expected to be three times that.
    SIZE x = {};
    ::GetTextExtentPoint32A(driver.dc(), "x", 1, &x);
    struct {
        const char* value;
        int current;
        BOOL fontSize;
        int expected;
    } cases[] = {
        {"-11px", 5, TRUE, 11},  {"+2", 5, FALSE, 2},    {"125%", 12, TRUE, 15},  {"50%", 7, FALSE, 4},
        {"-50%", 10, FALSE, -5}, {"3", 5, TRUE, 12},     {"3", 5, FALSE, 3},      {"7", 5, TRUE, 36},
        {"8", 5, TRUE, 8},       {"1", 5, TRUE, 8},      {"10pt", 0, TRUE, 13},   {"14pt", 0, TRUE, 18},
        {"9pt", 0, TRUE, 12},    {"1in", 0, FALSE, 96},  {"2.54cm", 0, FALSE, 75}, {"100mm", 0, FALSE, 377},
        {"6pc", 0, FALSE, 96},   {"", 42, FALSE, 42},    {"0x10", 0, FALSE, 16},  {"12", 0, TRUE, 12},
        {"2em", 0, FALSE, 2 * (int)tm.tmHeight},          {"3ex", 0, FALSE, 3 * (int)x.cy},
        {"abc", 9, FALSE, 0},    {"99999999999999pt", 0, FALSE, 2147483647},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, d.ParseLength(c.value, c.current, c.fontSize)) << c.value;
    d.EndStyleGdi();
}

// The fallback 4 is used for an empty value alone. A word that is not recognised, here "Metal"
// with its capital, gives 0, and a number is passed through.
TEST(MarkupLengths, FillEffectWords)
{
    CRVHtmlDrawer drawer;
    struct {
        const char* value;
        int expected;
    } cases[] = {{"transparent", -1}, {"solid", 0},  {"hgradient", 1}, {"3vgradient", 6}, {"noise", 7},
                 {"metal", 15},       {"", 4},       {"12", 12},       {"Metal", 0}};
    for (const auto& c : cases) EXPECT_EQ(c.expected, drawer.ParseFillEffect(c.value, 4)) << c.value;
}

TEST(MarkupStyleSheet, DefaultSheetHasItsSeventeenRules)
{
    CRVHtmlDrawer drawer;
    // The count together with the seventeen distinct selectors below shows that the sheet holds no
    // further rule.
    EXPECT_EQ(17u, drawer.StyleRuleCount());
    const char* selectors[] = {"body", "p",   "h1",  "h2",  "h3",     "h4",      "h5",  "h6",          "pre",
                               "code", "a:link", "a:hover", "sub", "sup", "big", "small", ".crv-comment"};
    for (const char* s : selectors) EXPECT_TRUE(drawer.FindStyleRule(s, nullptr)) << s;
    CString decl;
    // Selectors are found whatever their case, unlike tag and colour names.
    ASSERT_TRUE(drawer.FindStyleRule("BODY", &decl));
    EXPECT_STREQ("font-size: 10pt; color:black; font-family:Verdana", decl);
}

// A rule is laid over the style it is given, so Reset separates the steps; otherwise one rule's
// values would show up in the next check. The body's 10pt becomes 10 * 96 / 72 = 13 pixels, and
// the face name is stored in lower case.
TEST(MarkupStyleSheet, DefaultRulesGiveTheirStyles)
{
    CMarkupTestDriver driver;
    CRVHtmlDrawer& d = driver.drawer();
    MarkupStyle s;
    d.ApplyNamedRule("body", s);
    EXPECT_EQ(13, s.fontSize);
    EXPECT_STREQ("verdana", s.face);
    s.Reset();
    d.ApplyNamedRule("pre", s);
    EXPECT_EQ(12, s.fontSize);
    EXPECT_STREQ("courier", s.face);
    EXPECT_EQ(OPAQUE, s.bkMode);
    EXPECT_EQ(RGB(0xfb, 0xed, 0xbb), s.bkColour);
    s.Reset();
    d.ApplyNamedRule("h2", s);
    EXPECT_EQ(RGB(0xff, 0x99, 0x00), s.textColour);
    EXPECT_EQ(700, s.weight);
    s.Reset();
    d.ApplyNamedRule("big", s);
    EXPECT_EQ(15, s.fontSize);
    s.Reset();
    d.ApplyNamedRule("nosuch", s);
    EXPECT_EQ(12, s.fontSize); // an absent rule changes nothing
}

// Four of the six rules are kept. Blanks between the braces are enough for ".Cls", while "empty"
// with nothing between them is dropped, and so is "bad", which has no closing brace.
TEST(MarkupStyleSheet, ReaderStoresWellFormedRulesOnly)
{
    CRVHtmlDrawer drawer;
    drawer.LoadStyleSheet("P{color:red}\r\n  H1 {font-size:20px}\r\n.Cls {  }\r\nempty {}\r\n"
                          "a:hover{color:blue}\r\nbad {color:red\r\n");
    EXPECT_EQ(4u, drawer.StyleRuleCount());
    CString decl;
    ASSERT_TRUE(drawer.FindStyleRule("p", &decl));
    EXPECT_STREQ("color:red", decl);
    ASSERT_TRUE(drawer.FindStyleRule("h1", &decl));
    EXPECT_STREQ("font-size:20px", decl);
    EXPECT_TRUE(drawer.FindStyleRule(".cls", nullptr));
    EXPECT_TRUE(drawer.FindStyleRule("a:hover", nullptr));
    EXPECT_FALSE(drawer.FindStyleRule("empty", nullptr));
    EXPECT_FALSE(drawer.FindStyleRule("bad", nullptr));
    EXPECT_FALSE(drawer.FindStyleRule("body", nullptr)); // the sheet was emptied first

    drawer.PutStyleRule("BODY", "font-size: 11px");
    ASSERT_TRUE(drawer.FindStyleRule("body", &decl));
    EXPECT_STREQ("font-size: 11px", decl);
    // A selector that differs in case replaces the stored rule, so the lookup finds the newer
    // text.
    drawer.PutStyleRule("body", "font-size: 12px");
    ASSERT_TRUE(drawer.FindStyleRule("body", &decl));
    EXPECT_STREQ("font-size: 12px", decl);

    // Mainly shows that the reader comes to an end on broken input. The bound is 2 because "x { }
    // y { z }" can hold two rules.
    for (const char* junk : {"", "{}", "}{", "a", "a ", "a {", "{{{{", "x { } y { z }", "...:::---"}) {
        drawer.LoadStyleSheet(junk);
        EXPECT_LE(drawer.StyleRuleCount(), 2u) << junk;
    }
    // A null sheet loads the default one again, in contrast to the empty string above.
    drawer.LoadStyleSheet(nullptr);
    EXPECT_EQ(17u, drawer.StyleRuleCount());
}

// Each case starts from a fresh style, so a property it does not name keeps its initial value:
// size 12, face "Verdana", weight 400, text colour 0.
TEST(MarkupDeclarations, PropertyTable)
{
    struct Case {
        const char* declarations;
        // The checks capture nothing, so they convert to plain function pointers and fit in a
        // static table.
        void (*check)(const MarkupStyle&);
    };
    // Declarations act from left to right, so a later "none" clears earlier decorations. Border
    // width and style imply each other: either alone switches the other on, and width 0 switches
    // the style off. An unrecognised value leaves the property as it was, as "justify" leaves
    // right alignment. An unclosed quote swallows what follows, so its color:red has no effect.
    static const Case cases[] = {
        {"font-size: -11px", [](const MarkupStyle& s) { EXPECT_EQ(11, s.fontSize); }},
        {"font-size:125%", [](const MarkupStyle& s) { EXPECT_EQ(15, s.fontSize); }},
        {"font-size:3", [](const MarkupStyle& s) { EXPECT_EQ(12, s.fontSize); }},
        {"margin:3", [](const MarkupStyle& s) { EXPECT_EQ(3, s.margin); }},
        {"padding : 2px", [](const MarkupStyle& s) { EXPECT_EQ(2, s.padding); }},
        {"background-color:transparent",
         [](const MarkupStyle& s) { EXPECT_EQ(TRANSPARENT, s.bkMode); EXPECT_EQ(0xFFFFFFu, s.bkColour); }},
        {"background-color:#ff0000",
         [](const MarkupStyle& s) { EXPECT_EQ(OPAQUE, s.bkMode); EXPECT_EQ(RGB(255, 0, 0), s.bkColour); }},
        {"text-decoration: underline overline",
         [](const MarkupStyle& s) { EXPECT_EQ(1, s.underline); EXPECT_EQ(1, s.overline); EXPECT_EQ(0, s.strikeOut); }},
        {"text-decoration:underline,line-through; text-decoration:none",
         [](const MarkupStyle& s) { EXPECT_EQ(0, s.underline + s.overline + s.strikeOut); }},
        {"text-decoration:line-through",
         [](const MarkupStyle& s) { EXPECT_EQ(1, s.strikeOut); }},
        {"border-width:4; border-width:thin",
         [](const MarkupStyle& s) { EXPECT_EQ(3, s.borderWidth); EXPECT_EQ(1, s.borderStyle); }},
        {"size:4; border-width:thick", [](const MarkupStyle& s) { EXPECT_EQ(5, s.borderWidth); }},
        {"border-style:solid", [](const MarkupStyle& s) { EXPECT_EQ(1, s.borderStyle); EXPECT_EQ(1, s.borderWidth); }},
        {"border-style:double; border-width:0",
         [](const MarkupStyle& s) { EXPECT_EQ(0, s.borderStyle); EXPECT_EQ(0, s.borderWidth); }},
        {"border-color:#102030",
         [](const MarkupStyle& s) { EXPECT_EQ(RGB(0x10, 0x20, 0x30), s.borderLight); EXPECT_EQ(s.borderLight, s.borderDark); }},
        {"color:Red", [](const MarkupStyle& s) { EXPECT_EQ(RGB(255, 0, 0), s.textColour); }},
        {"font-family:\"Courier New\"; color:navy",
         [](const MarkupStyle& s) { EXPECT_STREQ("courier new", s.face); EXPECT_EQ(RGB(0, 0, 128), s.textColour); }},
        {"font-family:", [](const MarkupStyle& s) { EXPECT_STREQ("Verdana", s.face); }},
        {"font-family:\"unterminated; color:red",
         [](const MarkupStyle& s) { EXPECT_STREQ("Verdana", s.face); EXPECT_EQ(0u, s.textColour); }},
        {"font-weight:bolder", [](const MarkupStyle& s) { EXPECT_EQ(900, s.weight); }},
        {"font-weight:550", [](const MarkupStyle& s) { EXPECT_EQ(550, s.weight); }},
        {"font-weight:heavy", [](const MarkupStyle& s) { EXPECT_EQ(400, s.weight); }},
        {"font-weight:0", [](const MarkupStyle& s) { EXPECT_EQ(400, s.weight); }},
        {"font-weight:lighter", [](const MarkupStyle& s) { EXPECT_EQ(100, s.weight); }},
        {"font-style:oblique", [](const MarkupStyle& s) { EXPECT_EQ(1, s.italic); }},
        {"text-align:center", [](const MarkupStyle& s) { EXPECT_EQ(1, s.hAlign); }},
        {"text-align:right; text-align:justify", [](const MarkupStyle& s) { EXPECT_EQ(2, s.hAlign); }},
        {"vertical-align:middle", [](const MarkupStyle& s) { EXPECT_EQ(1, s.vAlign); }},
        {"vertical-align:top; vertical-align:", [](const MarkupStyle& s) { EXPECT_EQ(3, s.vAlign); }},
        {"text-transform:capitalize", [](const MarkupStyle& s) { EXPECT_EQ(3, s.textTransform); }},
        {"unknown:5; color:blue", [](const MarkupStyle& s) { EXPECT_EQ(RGB(0, 0, 255), s.textColour); }},
        {"color", [](const MarkupStyle& s) { EXPECT_EQ(0u, s.textColour); }},
        {";;;:::", [](const MarkupStyle& s) { EXPECT_EQ(12, s.fontSize); }},
    };
    CMarkupTestDriver driver;
    // Stays open for the whole table; the driver's destructor ends it.
    driver.drawer().BeginStyleGdi();
    for (const Case& c : cases) {
        MarkupStyle s;
        driver.drawer().ApplyDeclarations(c.declarations, s);
        // The checks carry no message of their own, so this names the failing declaration.
        SCOPED_TRACE(c.declarations);
        c.check(s);
    }
}

// A # colour is replaced here, although ParseColorValue alone lets that form through on a disabled
// drawer. The background is not recoloured but becomes transparent.
TEST(MarkupDeclarations, DisabledDrawerGivesTheDisabledColour)
{
    CRVHtmlDrawer drawer;
    drawer.m_bEnabled = FALSE;
    drawer.m_crDisabled = RGB(7, 7, 7);
    MarkupStyle s;
    drawer.ApplyDeclarations("color:#ff0000; border-color:red; background-color:#00ff00", s);
    EXPECT_EQ(RGB(7, 7, 7), s.textColour);
    EXPECT_EQ(RGB(7, 7, 7), s.borderLight);
    EXPECT_EQ(TRANSPARENT, s.bkMode);
}
} // namespace
