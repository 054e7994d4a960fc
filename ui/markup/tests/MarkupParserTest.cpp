// The markup parser: entities, the tokeniser, attributes, what tags do to the style, the style stack,
// the DC's font, and hostile markup that must neither crash nor read past its end.
#include "MarkupTestDriver.h"
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {
// Checks the markup parser layer by layer: entities are expanded, text is cut into runs and tags,
// tags are split into attributes, and then each test looks at the style a piece of text ends up
// with. The lower layers are called directly on CRVHtmlDrawer, while the style tests hand whole
// markup to CMarkupTestDriver::Parse and look up a StyledRun by its text. State lives in the
// drawer, so a style rule or hover link must be set before Parse, and the DC's font is read after
// it. Two tests compare bytes of code page 949 and assert that page before relying on it.
typedef std::vector<std::pair<std::string, std::string>> Tokens;

// Collects one run and tag pair per call until pos reaches the end. NextRunAndTag has to move pos
// forward every time, even for "<>", or this loop would never end. An empty text gives no pairs at
// all.
Tokens Tokenise(const char* text)
{
    Tokens out;
    CString t(text);
    int pos = 0;
    while (pos < t.GetLength()) {
        CString run, tag;
        CRVHtmlDrawer::NextRunAndTag(t, pos, run, tag);
        out.push_back({run.str(), tag.str()});
    }
    return out;
}

// A literal "<" leaves expansion as "<<", the form the tokeniser reads back as text, so an escaped
// tag cannot turn into a real one. The order shows in "&amp;lt;": the ampersand is expanded first,
// the resulting "&lt;" is then found in its turn, and "<<" comes out. "&amp;amp;" stops at "&amp;"
// because a name already dealt with is not searched again.
TEST(MarkupEntities, ExpandedOnceInNameOrder)
{
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"&lt;b&gt;", "<<b>"},          {"&amp;lt;", "<<"},            {"&amp;amp;", "&amp;"},
        {"a&nbsp;b", "a b"},            {"&quot;x&quot;", "\"x\""},
        // Characters outside ASCII are whole characters of code page 949; it has no copyright,
        // pound or bullet sign, so the circled c, the full-width pound and the middle dot stand in.
        {"&euro;&trade;", "\xA2\xE6\xA2\xE2"}, {"&copy;A", "\xA8\xCF" "A"}, {"&reg;b", "\xA2\xE7" "b"},
        {"&pound;&bull;", "\xA1\xCC\xA1\xA4"}, {"&para;&iquest;", "\xA2\xD2\xA2\xAF"},
        {"&foo; &AMP;", "&foo; &AMP;"}, {"a\r\nb\r\n", "a<br>b<br>"},  {"a\tb", "a<t>b"},
        {"&lt", "&lt"},                 {"", ""},
    };
    ASSERT_EQ(949u, ::GetACP());
    CRVHtmlDrawer drawer;
    for (const auto& c : cases) {
        drawer.SetMarkupText(c.in);
        drawer.ExpandEntities();
        EXPECT_STREQ(c.out, drawer.GetMarkupText()) << c.in;
    }
    // With m_bNewLine off, line breaks and tabs vanish instead of becoming <br> and <t>, so the
    // two letters end up side by side.
    drawer.m_bNewLine = FALSE;
    drawer.SetMarkupText("a\r\n\tb");
    drawer.ExpandEntities();
    EXPECT_STREQ("ab", drawer.GetMarkupText());
}

TEST(MarkupTokeniser, RunsAndTags)
{
    // A doubled "<" ends the run and leaves one "<" in it, with an empty tag. So "<<<b>" is read
    // as the text "<" from the first two characters, and the third opens the tag b.
    struct {
        const char* in;
        Tokens expected;
    } cases[] = {
        {"Hello <b>world</b>!", {{"Hello ", "b"}, {"world", "/b"}, {"!", ""}}},
        {"a<<b", {{"a<", ""}, {"b", ""}}},
        {"x<", {{"x<", ""}}},
        {"a<b", {{"a", ""}, {"b", ""}}},            // no ">": the "<" is dropped
        {"<font face='x' size=3>", {{"", "font face='x' size=3"}}},
        {"<>", {{"", ""}}},
        {"<<<b>", {{"<", ""}, {"", "b"}}},
        {"a>b", {{"a>b", ""}}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, Tokenise(c.in)) << c.in;
}

TEST(MarkupTokeniser, TagSplitAndAttributes)
{
    // The name ends at the first blank or "=". Blanks after it are dropped but the "=" stays with
    // the attributes, which is why "br=2" and "br 2" leave different remainders.
    struct {
        const char* tag;
        const char* name;
        const char* attributes;
    } splits[] = {{"font face=x", "font", "face=x"}, {"br=2", "br", "=2"}, {"br 2", "br", "2"}, {"b", "b", ""},
                  {"font    size=1", "font", "size=1"}, {"", "", ""}};
    for (const auto& s : splits) {
        CString name, attrs;
        CRVHtmlDrawer::SplitTag(s.tag, name, attrs);
        EXPECT_STREQ(s.name, name) << s.tag;
        EXPECT_STREQ(s.attributes, attrs) << s.tag;
    }
    // Quotes of either kind are stripped and an unclosed one takes the rest of the text. In "a =
    // 'it''s'" the second quote closes the value "it"; the quote after it is passed over, and s'
    // remains as a name without a value.
    struct {
        const char* attributes;
        Tokens expected;
    } cases[] = {
        {"face='verdana'  size=\"10\" weight=900 color=#2F76DE",
         {{"face", "verdana"}, {"size", "10"}, {"weight", "900"}, {"color", "#2F76DE"}}},
        {"disabled", {{"disabled", ""}}},
        {"a = 'it''s'", {{"a", "it"}, {"s'", ""}}},  // a name runs to a blank or "="
        {"a='unterminated", {{"a", "unterminated"}}},
        {"x=", {{"x", ""}}},
        {"=== ", {}},
        {"Face=\"Mixed Case\"", {{"Face", "Mixed Case"}}},
    };
    for (const auto& c : cases) {
        Tokens got;
        CString attrs(c.attributes), name, value;
        int pos = 0;
        // Both conditions matter: "=== " still has characters left when NextAttribute returns
        // false, because it holds no name.
        while (pos < attrs.GetLength() && CRVHtmlDrawer::NextAttribute(attrs, pos, name, value))
            got.push_back({name.str(), value.str()});
        EXPECT_EQ(c.expected, got) << c.attributes;
    }
}

// Markup of the toast window: base size 11 from the control's font.
TEST(MarkupStyleTags, ToastMarkupPath)
{
    CMarkupTestDriver driver;
    driver.drawer().PutStyleRule("body", "font-size:11px; color:black; font-family:Verdana");
    auto runs = driver.Parse("<b><font face=\"verdana\" size=\"10\" weight=\"900\" color=\"#2F76DE\">주문</font>"
                             " 실패</b> 끝<br><font size=\"7\">두번째 <b>줄</b> 끝</font>");
    const StyledRun* title = driver.Find(runs, "주문");
    ASSERT_NE(nullptr, title);
    // A font size is added to the current size, not looked up in a scale: 11 + 10 = 21 here, and
    // 11 + 7 = 18 for the second font tag below.
    EXPECT_EQ(21, title->style.fontSize);
    EXPECT_EQ(900, title->style.weight);
    // A COLORREF keeps red in the lowest byte, so #2F76DE reads backwards as 0x00DE762F.
    EXPECT_EQ(0x00DE762Fu, title->style.textColour);
    EXPECT_STREQ("verdana", title->style.face);
    const StyledRun* after = driver.Find(runs, " 실패");
    ASSERT_NE(nullptr, after);
    EXPECT_EQ(11, after->style.fontSize);      // back to the block's size and colour
    EXPECT_EQ(0u, after->style.textColour);
    EXPECT_EQ(900, after->style.weight);       // the weight stays until the closing bold tag
    EXPECT_EQ(400, driver.Find(runs, " 끝")->style.weight);
    EXPECT_EQ(18, driver.Find(runs, "두번째 ")->style.fontSize);
    // A plain bold tag gives 800, not the 700 that weight=bold gives, and leaves the font size
    // alone.
    EXPECT_EQ(800, driver.Find(runs, "줄")->style.weight);
    EXPECT_EQ(18, driver.Find(runs, "줄")->style.fontSize);
}

TEST(MarkupStyleTags, EdgeCases)
{
    CMarkupTestDriver driver;
    // The escaped tag expands to "<<b>x", so the text comes out as two runs, "<" and "b>x", both
    // in the normal weight. Tag names are matched by case, so <B> changes nothing. Nested bold
    // tags reach 900, and the first closing tag goes straight back to 400 although the outer one
    // is still open.
    auto runs = driver.Parse("&lt;b&gt;x<B>caps</B><b><b>nine</b>four</b>");
    ASSERT_GE(runs.size(), 1u);
    EXPECT_EQ("<", runs[0].text);
    EXPECT_EQ("b>x", runs[1].text);
    EXPECT_EQ(400, runs[1].style.weight);
    EXPECT_EQ(400, driver.Find(runs, "caps")->style.weight);
    EXPECT_EQ(900, driver.Find(runs, "nine")->style.weight);
    EXPECT_EQ(400, driver.Find(runs, "four")->style.weight);

    // Sizes add up with or without a plus sign: 13 + 4 + 4 = 21 for "a". A closing font tag
    // returns to the block's size, so "b" gets 13 and not the 17 of the font tag still open around
    // it.
    runs = driver.Parse("<font size=4><font size=+4>a</font>b</font>c");
    EXPECT_EQ(13 + 8, driver.Find(runs, "a")->style.fontSize);
    EXPECT_EQ(13, driver.Find(runs, "b")->style.fontSize);
    EXPECT_EQ(13, driver.Find(runs, "c")->style.fontSize);

    // The opening tag toggles strike-out and the closing tag leaves it as it is. Hence "b" is
    // still struck out, and the second <s> switches it off for "c".
    runs = driver.Parse("<s>a</s>b<s>c");
    EXPECT_EQ(1, driver.Find(runs, "a")->style.strikeOut);
    EXPECT_EQ(1, driver.Find(runs, "b")->style.strikeOut);
    EXPECT_EQ(0, driver.Find(runs, "c")->style.strikeOut);

    // A value that cannot be read leaves the style as it was: "Red" keeps the black text and
    // size=x adds nothing to 13.
    runs = driver.Parse("<font color='#FF0000' weight=bold>red</font><font color=Red>same</font>"
                        "<font color=navy size=x>navy</font>");
    EXPECT_EQ(RGB(255, 0, 0), driver.Find(runs, "red")->style.textColour);
    EXPECT_EQ(700, driver.Find(runs, "red")->style.weight);
    EXPECT_EQ(0u, driver.Find(runs, "same")->style.textColour); // names are exact in attributes
    EXPECT_EQ(RGB(0, 0, 128), driver.Find(runs, "navy")->style.textColour);
    EXPECT_EQ(13, driver.Find(runs, "navy")->style.fontSize);

    // Expansion rewrites the drawer's own markup text, so GetMarkupText after Parse returns the
    // expanded form, not the input.
    runs = driver.Parse("one\r\ntwo\r\nthree");
    ASSERT_EQ(3u, runs.size());
    EXPECT_STREQ("one<br>two<br>three", driver.drawer().GetMarkupText());
}

TEST(MarkupStyleTags, OtherTagsOfTheTable)
{
    CMarkupTestDriver driver;
    // In the style letters a minus switches off only the letter right after it: b sets bold, -i
    // removes the italic of the enclosing tag, and u and o are switched on. The alignment tags are
    // left open, so each one has to replace the value set by the one before.
    auto runs = driver.Parse("<i><font style='b-iuo'>letters</font></i><u>u</u>n"
                             "<center>c</center>l<right>r<justify>j"
                             "<top>t<vcenter>m<bottom>b<baseline>x"
                             "<span class=crv-comment>green</span><h1>head</h1>"
                             "<font bkgnd=#ff0000>bk</font><font bkgnd=transparent>tr");
    const StyledRun* letters = driver.Find(runs, "letters");
    EXPECT_EQ(700, letters->style.weight);
    EXPECT_EQ(0, letters->style.italic);
    EXPECT_EQ(1, letters->style.underline);
    EXPECT_EQ(1, letters->style.overline);
    EXPECT_EQ(1, driver.Find(runs, "u")->style.underline);
    EXPECT_EQ(0, driver.Find(runs, "n")->style.underline);
    EXPECT_EQ(1, driver.Find(runs, "c")->style.hAlign);
    EXPECT_EQ(0, driver.Find(runs, "l")->style.hAlign);
    EXPECT_EQ(2, driver.Find(runs, "r")->style.hAlign);
    EXPECT_EQ(3, driver.Find(runs, "j")->style.hAlign);
    EXPECT_EQ(0, driver.Find(runs, "t")->style.vAlign);
    EXPECT_EQ(1, driver.Find(runs, "m")->style.vAlign);
    EXPECT_EQ(2, driver.Find(runs, "b")->style.vAlign);
    EXPECT_EQ(3, driver.Find(runs, "x")->style.vAlign);
    EXPECT_EQ(RGB(0, 128, 0), driver.Find(runs, "green")->style.textColour);
    EXPECT_EQ(1, driver.Find(runs, "green")->style.italic);
    EXPECT_EQ(18, driver.Find(runs, "head")->style.fontSize);
    EXPECT_EQ(OPAQUE, driver.Find(runs, "bk")->style.bkMode);
    EXPECT_EQ(RGB(255, 0, 0), driver.Find(runs, "bk")->style.bkColour);
    EXPECT_EQ(TRANSPARENT, driver.Find(runs, "tr")->style.bkMode);
}

TEST(MarkupStyleTags, LinksCountAndTakeTheHoverRule)
{
    CMarkupTestDriver driver;
    // Links are numbered from zero, so 1 means the second. It must be set before Parse, since the
    // underline goes into the style while the link tag is handled.
    driver.drawer().m_nHoverLink = 1;
    auto runs = driver.Parse("<a href=\"https://example.invalid/x\">first</a> <a msg=42>second</a><a>third</a>");
    const StyledRun* first = driver.Find(runs, "first");
    EXPECT_EQ(MARKUP_LINK_HREF, first->style.linkKind);
    EXPECT_STREQ("https://example.invalid/x", first->style.linkTarget);
    EXPECT_EQ(RGB(0, 0, 255), first->style.textColour);
    EXPECT_EQ(0, first->style.underline);
    const StyledRun* second = driver.Find(runs, "second");
    EXPECT_EQ(MARKUP_LINK_MSG, second->style.linkKind);
    EXPECT_STREQ("42", second->style.linkTarget);
    EXPECT_EQ(1, second->style.underline); // the hovered one
    // A link without href or msg is still of the message kind, but its target is empty rather than
    // the 42 of the link before.
    EXPECT_EQ(MARKUP_LINK_MSG, driver.Find(runs, "third")->style.linkKind);
    EXPECT_TRUE(driver.Find(runs, "third")->style.linkTarget.IsEmpty());
    EXPECT_EQ(2, driver.drawer().m_nLinkCount);
}

// TRUE restores and FALSE saves. The tag name in the current style serves as the argument of a
// restore, so it has to be set before each one.
TEST(MarkupStyleStack, RestoresOnlyTheMatchingTag)
{
    CRVHtmlDrawer drawer;
    EXPECT_EQ(0, drawer.SaveRestoreStyle(TRUE)); // empty stack
    drawer.CurrentStyle().tagName = "table";
    drawer.CurrentStyle().fontSize = 20;
    EXPECT_EQ(1, drawer.SaveRestoreStyle(FALSE));
    drawer.CurrentStyle().fontSize = 30;
    drawer.CurrentStyle().tagName = "td";
    // "td" does not match the saved "table": the style keeps its size of 30 and the saved entry
    // stays on the stack, but the tag name is cleared. That is why the name is set again before
    // the next restore, which succeeds.
    EXPECT_EQ(0, drawer.SaveRestoreStyle(TRUE));
    EXPECT_EQ(30, drawer.CurrentStyle().fontSize);
    EXPECT_TRUE(drawer.CurrentStyle().tagName.IsEmpty());
    drawer.CurrentStyle().tagName = "table";
    EXPECT_EQ(1, drawer.SaveRestoreStyle(TRUE));
    EXPECT_EQ(20, drawer.CurrentStyle().fontSize);
    EXPECT_TRUE(drawer.CurrentStyle().tagName.IsEmpty());
    EXPECT_EQ(0, drawer.SaveRestoreStyle(TRUE)); // popped
}

TEST(MarkupStyleFont, TheDcFollowsTheStyleAndGetsItsOwnBack)
{
    CMarkupTestDriver driver;
    HDC dc = driver.dc();
    // Taken before Parse, which selects the style's font into the DC; afterwards this handle could
    // no longer be read from there.
    HGDIOBJ ownFont = ::GetCurrentObject(dc, OBJ_FONT);
    ::SetTextColor(dc, RGB(1, 1, 1));
    ::SetBkMode(dc, OPAQUE);
    // The tags stay open so that nothing after "x" changes the style before the DC is read. The
    // height of 23 below is the base size 13 plus 10.
    driver.Parse("<b><font face=Arial size=10 color=#102030>x");
    LOGFONTA lf = {};
    ASSERT_NE(0, ::GetObjectA(::GetCurrentObject(dc, OBJ_FONT), sizeof(lf), &lf));
    EXPECT_EQ(23, lf.lfHeight);
    EXPECT_EQ(800, lf.lfWeight);
    EXPECT_EQ(DEFAULT_CHARSET, lf.lfCharSet);
    EXPECT_STREQ("Arial", lf.lfFaceName);
    EXPECT_EQ(RGB(0x10, 0x20, 0x30), ::GetTextColor(dc));
    EXPECT_EQ(TRANSPARENT, ::GetBkMode(dc));
    EXPECT_GT(driver.drawer().TextMetrics().tmHeight, 0);
    driver.drawer().EndStyleGdi();
    EXPECT_EQ(ownFont, ::GetCurrentObject(dc, OBJ_FONT));
    EXPECT_EQ(RGB(1, 1, 1), ::GetTextColor(dc));
    EXPECT_EQ(OPAQUE, ::GetBkMode(dc));
}

TEST(MarkupStyleFont, LongFaceNamesAreCutWholeCharacters)
{
    CMarkupTestDriver driver;
    // A LOGFONTA face name holds 32 bytes including the closing zero, so 31 of these 40 letters
    // fit.
    std::string ascii(40, 'f');
    driver.Parse(("<font face=" + ascii + ">x").c_str());
    LOGFONTA lf = {};
    ::GetObjectA(::GetCurrentObject(driver.dc(), OBJ_FONT), sizeof(lf), &lf);
    EXPECT_EQ(std::string(31, 'f'), lf.lfFaceName);
    ASSERT_EQ(949u, ::GetACP());
    std::string korean;
    // Sixteen characters of two bytes make 32 bytes. Cutting at 31 would leave half a character at
    // the end, so only 15 whole ones, 30 bytes, are kept.
    for (int i = 0; i < 16; ++i) korean += "\xB0\xA1"; // the first Hangul syllable in code page 949
    driver.Parse(("<font face=" + korean + ">x").c_str());
    ::GetObjectA(::GetCurrentObject(driver.dc(), OBJ_FONT), sizeof(lf), &lf);
    EXPECT_EQ(korean.substr(0, 30), lf.lfFaceName);
}

TEST(MarkupHostileInput, NeverCrashesNorStalls)
{
    CMarkupTestDriver driver;
    std::string deep;
    // Each round adds one pixel, which without a limit would give 13 + 5000. No text stands
    // between the tags, so a single run is expected.
    for (int i = 0; i < 5000; ++i) deep += "<font size=1><b><s>";
    auto runs = driver.Parse((deep + "deep").c_str());
    ASSERT_EQ(1u, runs.size());
    EXPECT_EQ(500, runs[0].style.fontSize); // font sizes stop at 500 pixels
    // The first addition still fits a 32-bit int, but a second one on top of it would pass
    // 2147483647. The limit therefore has to take effect before the sum can overflow.
    runs = driver.Parse("<font size=2000000000><font size=2000000000>big</font>");
    EXPECT_EQ(500, runs[0].style.fontSize); // neither wrapped nor beyond the limit
    runs = driver.Parse("<font size=-2000000000>small</font>");
    EXPECT_EQ(1, runs[0].style.fontSize);
    std::string longRun(1 << 20, 'x');
    runs = driver.Parse(("<b>" + longRun + "</b>").c_str());
    ASSERT_EQ(1u, runs.size());
    EXPECT_EQ(longRun.size(), runs[0].text.size());

    // Each lone line feed grows into the four bytes of <br>, so one million characters (1 << 20)
    // become 4 << 20.
    std::string lines(1 << 20, '\n');
    driver.Parse(lines.c_str());
    EXPECT_EQ((size_t)(4 << 20), (size_t)driver.drawer().GetMarkupText().GetLength());

    // These end inside a tag, a quote, an attribute or an entity. Nothing is compared; the test is
    // that every call returns.
    const char* truncated[] = {"<", "<<", "<font", "<font face='x", "<font face=\"", "<font size=", "<b",
                               "</", "x<font color=#", "&", "&lt", "<a href='", "<span class=", "<font style=-"};
    for (const char* t : truncated) driver.Parse(t);

    // Pseudo-random bytes biased toward the markup's own characters.
    const char alphabet[] = "<>/=\"' &;#bfontsizecolrweightspanhref-+0123456789\x95\xB0\xA1\r\n\t";
    unsigned seed = 12345;
    // The same text goes through the parser, the declaration reader and the style sheet loader.
    // One drawer serves all rounds, so whatever rules an earlier round loaded are in place for the
    // later ones.
    for (int round = 0; round < 300; ++round) {
        std::string text = RandomMarkup(seed, alphabet, 400);
        driver.Parse(text.c_str());
        driver.drawer().ApplyDeclarations(text.c_str(), driver.drawer().CurrentStyle());
        driver.drawer().LoadStyleSheet(text.c_str());
    }
}
} // namespace
