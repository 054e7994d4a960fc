// The escape of outside text: whatever an order field holds, spliced into markup it is drawn exactly as
// it was given, in the look of the markup around it, and adds no tag, link, picture or table.
#include "MarkupEscape.h"
#include "MarkupTestDriver.h"
#include "MarkupText.h"
#include <string>
#include <vector>

namespace {
class MarkupEscape : public MarkupLayoutFixture {};

// Hostile and awkward fields, in code page 949.
const char* const kFields[] = {
    "<table><tr><td>x</td></tr></table>",
    "<a href=\"https://example.invalid/pay\">pay here</a>",
    "<bmp file=c:\\windows\\x.bmp>",
    "<icon srcdll=shell32.dll iddll=1 handle=65537>",
    "<font color=red size=+90",
    "&lt;", "&amp;", "&copy;", "&amp;lt;", "&lt;table&gt;", "&&lt;;", "&#60;", "&nbsp;&quot;",
    "<<", "<", "<<<", "&", "a&b", "AT&T & Co", "x<", "<>", "</a>", ">",
    "</td></tr></table>after",
    "</font></b><b><i>",
    "<br><hr width=100%><t=99>",
    "<string idres=60001>",
    "\xC1\xD6\xB9\xE6 <\xBD\xC5\xB8\xDE\xB4\xBA> &\xC7\xC1\xB8\xB0\xC5\xCD", // Korean with "<" and "&"
    "\xC7\xC1\xB8\xB0\xC5\xCD&lt;",
    "2147483647 colspan=2147483647 99999999999999999999",
    "plain text",
};

// The markup around a field, as the toast and others write it.
const char* const kContexts[] = {
    "%s",
    "<b>%s</b>",
    "<font face=\"verdana\" size=\"7\" color=\"#2F76DE\">%s</font> tail",
    "<table><tr><td>%s</td><td>next</td></tr></table>",
};

std::string Splice(const char* context, const CString& field)
{
    std::string out(context);
    out.replace(out.find("%s"), 2, field.str());
    return out;
}

TEST_F(MarkupEscape, FieldsAreDrawnExactlyAsGivenInTheLookAroundThem)
{
    ASSERT_EQ(949u, ::GetACP());
    for (const char* context : kContexts) {
        // What a harmless word gets in this context.
        Measure(Splice(context, "word").c_str(), 0);
        Draw(400);
        const CFixedWidthText::Drawn reference = *Piece(L"word");
        const std::vector<std::wstring> referenceTexts = DrawnTexts();
        const int referenceLines = drawer.LineCount();
        for (const char* field : kFields) {
            SCOPED_TRACE(std::string(context) + " <- " + field);
            Measure(Splice(context, EscapeMarkupText(field)).c_str(), 0);
            Draw(400);
            // The field is drawn as one piece, exactly its text, where the word was and in its look;
            // everything else is drawn as before.
            const std::wstring expected = markup::ToWide(field);
            std::vector<std::wstring> texts = referenceTexts;
            for (auto& t : texts)
                if (t == L"word") t = expected;
            EXPECT_EQ(texts, DrawnTexts());
            const CFixedWidthText::Drawn* got = Piece(expected.c_str());
            ASSERT_NE(nullptr, got);
            EXPECT_EQ(reference.em, got->em);
            EXPECT_EQ(reference.style, got->style);
            EXPECT_EQ(reference.colour, got->colour);
            EXPECT_EQ(reference.box.x, got->box.x);
            EXPECT_EQ(reference.box.y, got->box.y);
            EXPECT_EQ(referenceLines, drawer.LineCount());
            EXPECT_TRUE(drawer.LinkAreas().empty());
        }
    }
}

TEST(MarkupEscapeText, EscapesOnlyWhatTheMarkupReads)
{
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"<b>", "<<b>"},
        {"a&b", "a&\rb"},
        {"&lt;", "&\rlt;"},
        {"<<&&", "<<<<&\r&\r"},
        {"\xC1\xD6\xB9\xE6", "\xC1\xD6\xB9\xE6"},
        {"a>b\"c'd=e", "a>b\"c'd=e"},
    };
    for (const auto& c : cases) EXPECT_STREQ(c.out, EscapeMarkupText(c.in)) << c.in;
    EXPECT_STREQ("", EscapeMarkupText(nullptr));
}

// Hostile fields in a toast's markup, escaped and drawn with GDI+, for review.
TEST(MarkupScreenshot, EscapedFieldsWithGdiPlus)
{
    CGdiplusSession gdiplus;
    CTestCanvas canvas(300, 640, RGB(255, 255, 255));
    CRVHtmlDrawer drawer;
    drawer.EnableLinks(FALSE);
    drawer.EnableOutsidePictures(FALSE);
    drawer.PutStyleRule("body", "font-size:11px; color:black; font-family:Verdana");
    std::string markup = "<b><font face=\"verdana\" size=\"10\" weight=\"900\" color=\"#2F76DE\">"
                         "\xC3\xE2\xB7\xC2 \xBD\xC7\xC6\xD0</font></b>";
    for (const char* field : kFields) markup += "<br><font size=\"7\">" + EscapeMarkupText(field).str() + "</font>";
    drawer.m_nMaxWidth = 280;
    SIZE size = {};
    drawer.MeasureMarkup(canvas.dc(), markup.c_str(), &size);
    RECT rc = {10, 5, 290, 635};
    drawer.DrawMarkup(canvas.dc(), rc);
    EXPECT_TRUE(drawer.LinkAreas().empty());
    EXPECT_FALSE(canvas.SavePng("markup_escaped_fields").empty());
}
} // namespace
