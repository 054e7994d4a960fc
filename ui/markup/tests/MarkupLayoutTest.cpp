// Layout and draw pass of the markup: lines, wrapping, alignment, tabs, rules and breaks against a
// fixed-width text stand-in, and the toast's markup drawn with GDI+ for a screenshot.
#include "CRVHtmlDrawer.h"
#include "MarkupTestDriver.h"
#include "PngShot.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {
// The drawer over the fixed-width engine.
class MarkupLayout : public MarkupLayoutFixture {};

TEST_F(MarkupLayout, EmptyAndTagOnlyMarkup)
{
    SIZE s = Measure("", 0);
    EXPECT_EQ(0, s.cx);
    EXPECT_EQ(0, s.cy);
    s = Measure("<b></b>", 0);
    EXPECT_EQ(1, s.cx);
    EXPECT_EQ(1, s.cy);
    EXPECT_TRUE(drawer.GetMarkupText().IsEmpty());
}

TEST_F(MarkupLayout, OneLineAndItsHeight)
{
    SIZE s = Measure("abc", 0);
    ASSERT_EQ(1, drawer.LineCount());
    const RunBox& line = drawer.LineRecords()[0];
    EXPECT_EQ(30, line.width);
    const TEXTMETRICA& tm = drawer.TextMetrics();
    EXPECT_EQ(tm.tmAscent + (16 - tm.tmAscent > 0 ? 16 - tm.tmAscent : 0), line.height);
    EXPECT_EQ(31, s.cx);
    EXPECT_EQ(line.height + 1, s.cy);
}

TEST_F(MarkupLayout, WrapsAtBlanksAndDropsTheWrappingBlank)
{
    SIZE s = Measure("aaaa bbbb cccc dddd", 100);
    ASSERT_EQ(2, drawer.LineCount());
    EXPECT_EQ(90, drawer.LineRecords()[0].width);
    EXPECT_EQ(1, drawer.LineRecords()[0].notLast);
    EXPECT_EQ(90, drawer.LineRecords()[1].width);
    EXPECT_EQ(0, drawer.LineRecords()[1].notLast);
    EXPECT_EQ(91, s.cx);
    Draw(100);
    EXPECT_EQ((std::vector<std::wstring>{L"aaaa bbbb", L"cccc dddd"}), DrawnTexts());
    ASSERT_EQ(2u, text.drawn.size());
    EXPECT_EQ(0.0f, text.drawn[1].box.x);
    EXPECT_GT(text.drawn[1].box.y, text.drawn[0].box.y);
}

TEST_F(MarkupLayout, NoMaximumWidthNeverWraps)
{
    Measure("aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk", 0);
    EXPECT_EQ(1, drawer.LineCount());
    Draw(50);
    EXPECT_EQ(1u, text.drawn.size());
}

TEST_F(MarkupLayout, LongWordCutByCharactersOnlyAtALineStart)
{
    Measure("abcdefghij", 50);
    ASSERT_EQ(2, drawer.LineCount());
    EXPECT_EQ(50, drawer.LineRecords()[0].width);
    Measure("xy abcdefghij", 50);
    ASSERT_EQ(3, drawer.LineCount());
    EXPECT_EQ(20, drawer.LineRecords()[0].width);
    EXPECT_EQ(50, drawer.LineRecords()[1].width);
    Draw(50);
    EXPECT_EQ((std::vector<std::wstring>{L"xy", L"abcde", L"fghij"}), DrawnTexts());
    // A line one pixel wide still takes a character a line.
    Measure("abc", 1);
    EXPECT_EQ(3, drawer.LineCount());
}

TEST_F(MarkupLayout, BreaksAndTheEmptyLineHeight)
{
    Measure("a<br><br>b", 0);
    ASSERT_EQ(3, drawer.LineCount());
    EXPECT_EQ(drawer.TextMetrics().tmHeight, drawer.LineRecords()[1].height);
    Measure("a\r\nb\r\nc", 0);
    EXPECT_EQ(3, drawer.LineCount());
    SIZE one = Measure("a<br>b", 0);
    SIZE two = Measure("a<br=2>b", 0);
    SIZE spaced = Measure("a<br 2>b", 0); // the attribute text "2" loses its only character: one line
    EXPECT_EQ(one.cy, spaced.cy);
    EXPECT_GT(two.cy, one.cy);
}

TEST_F(MarkupLayout, AlignmentPlacesTheDrawnLine)
{
    struct {
        const char* markup;
        float x;
    } cases[] = {{"abc", 0}, {"<right>abc", 170}, {"<center>abc", 85}, {"<justify>abc", 0}};
    for (const auto& c : cases) {
        Measure(c.markup, 200);
        Draw(200);
        ASSERT_EQ(1u, text.drawn.size()) << c.markup;
        EXPECT_EQ(c.x, text.drawn[0].box.x) << c.markup;
    }
    Measure("<center>aaaa bbbb cccc dddd", 100); // wrapped centred lines are placed, never lost
    Draw(100);
    EXPECT_EQ((std::vector<std::wstring>{L"aaaa bbbb", L"cccc dddd"}), DrawnTexts());
    EXPECT_EQ(5.0f, text.drawn[0].box.x);
}

TEST_F(MarkupLayout, TabStops)
{
    struct {
        const char* markup;
        float x;
    } cases[] = {{"a<t>c", 32}, {"<t=2>c", 64}, {"<t 2>c", 32}, {"<t>c", 32}, {"abcd<t>c", 64}, {"a\tc", 32}};
    for (const auto& c : cases) {
        Measure(c.markup, 0);
        Draw(400);
        ASSERT_FALSE(text.drawn.empty()) << c.markup;
        EXPECT_EQ(c.x, text.drawn.back().box.x) << c.markup;
    }
}

TEST_F(MarkupLayout, FontStyleEmSizeAndColourOfRuns)
{
    Measure("<b>x</b><u>y</u><i>z</i><font size=8 color=#2F76DE>w</font>", 0);
    Draw(400);
    ASSERT_EQ(4u, text.drawn.size());
    EXPECT_EQ(MARKUP_FONT_BOLD, text.drawn[0].style);
    EXPECT_EQ(MARKUP_FONT_UNDERLINE, text.drawn[1].style);
    EXPECT_EQ(0, text.drawn[2].style); // italic does not reach the drawn text
    EXPECT_EQ(10.0f, text.drawn[0].em); // body 13 pixels at 96 dots per inch
    EXPECT_EQ(16.0f, text.drawn[3].em); // 21 pixels
    EXPECT_EQ(0x00DE762Fu, text.drawn[3].colour);
    EXPECT_EQ(0u, text.drawn[0].colour);
    EXPECT_EQ(10.0f, text.drawn[1].box.x);
}

TEST_F(MarkupLayout, RulesTakeTheirShareAndThickness)
{
    Measure("<hr width=50% size=3 color=#ff0000>", 200);
    ASSERT_EQ(1, drawer.LineCount());
    EXPECT_GE(drawer.LineRecords()[0].height, 11);
    EXPECT_EQ(50, drawer.LineRecords()[0].percent);
    canvas.Fill(RGB(255, 255, 255));
    Draw(200);
    int mid = drawer.LineRecords()[0].height / 2;
    EXPECT_EQ(RGB(255, 0, 0), canvas.At(0, mid));
    EXPECT_EQ(RGB(255, 0, 0), canvas.At(98, mid));
    EXPECT_EQ(RGB(255, 255, 255), canvas.At(110, mid));
}

TEST_F(MarkupLayout, TableCellsAndTheTextAroundThem)
{
    SIZE s = Measure("before<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>after &lt;table&gt;", 0);
    // Two columns of 10 + 2 x 2 margin, one pixel between them.
    EXPECT_EQ(131, s.cx); // "after <table>" makes the widest line
    Draw(29);
    // A literal "<" does not cut its run in two.
    EXPECT_EQ((std::vector<std::wstring>{L"before", L"a", L"b", L"c", L"after <table>"}), DrawnTexts());
    ASSERT_EQ(5u, text.drawn.size());
    EXPECT_EQ(2.0f, text.drawn[1].box.x);
    EXPECT_EQ(17.0f, text.drawn[2].box.x);
    EXPECT_EQ(2.0f, text.drawn[3].box.x);
    EXPECT_GT(text.drawn[3].box.y, text.drawn[1].box.y);
    EXPECT_GT(text.drawn[4].box.y, text.drawn[3].box.y);
}

TEST_F(MarkupLayout, TableColumnWidthsFromSpansAndFixedColumns)
{
    // A spanning cell 37 wide over two columns of 12: 13 missing, 6 each and the odd one to the first.
    Measure("<table cellpadding=1><tr><td>a</td><td>b</td></tr><tr><td colspan=2 width=35>w</td></tr></table>", 0);
    Draw(400);
    ASSERT_EQ(3u, text.drawn.size());
    EXPECT_EQ(1.0f, text.drawn[0].box.x);
    EXPECT_EQ(21.0f, text.drawn[1].box.x); // 19 + 1 between + 1 margin
    // Extra width goes to the free columns only.
    SIZE s = Measure("<table><tr><td width=30>a</td><td>b</td><td>c</td></tr></table>", 0);
    EXPECT_EQ(65, s.cx);
    Draw(164);
    ASSERT_EQ(3u, text.drawn.size());
    EXPECT_EQ(2.0f, text.drawn[0].box.x);
    EXPECT_EQ(37.0f, text.drawn[1].box.x);
    EXPECT_EQ(102.0f, text.drawn[2].box.x);
}

TEST_F(MarkupLayout, NestedTablesBordersAndBackgrounds)
{
    Measure("x<table><tr><td><table><tr><td>in</td></tr></table></td><td>out</td></tr></table>y", 0);
    Draw(400);
    EXPECT_EQ((std::vector<std::wstring>{L"x", L"in", L"out", L"y"}), DrawnTexts());
    canvas.Fill(RGB(255, 255, 255));
    SIZE s = Measure("<table border=2 bordercolor=#0000ff bgcolor=#00ff00><tr><td>a</td></tr></table>", 0);
    Draw(s.cx - 1);
    EXPECT_EQ(RGB(0, 0, 255), canvas.At(1, 5));   // the frame
    EXPECT_EQ(RGB(0, 255, 0), canvas.At(4, 5));   // the background
    EXPECT_EQ(RGB(255, 255, 255), canvas.At(s.cx + 2, 5));
    for (const char* junk : {"<table>", "<table><tr>", "<table><tr><td colspan=99999 rowspan=99999>x",
                             "<table><td>a</td></table>", "<table><tr><td><table><tr><td>", "</table><table",
                             "<table border=9 cellspacing=-5 cellpadding=-5><tr><td>a<td>b<tr><td>c"}) {
        Measure(junk, 0);
        Draw(100);
        Measure(junk, 40);
        Draw(40);
    }
}

TEST_F(MarkupLayout, TheDcGetsItsOwnStateBack)
{
    HDC dc = canvas.dc();
    HGDIOBJ font = ::GetCurrentObject(dc, OBJ_FONT);
    ::SetTextColor(dc, RGB(5, 6, 7));
    Measure("<b><font color=red>x", 0);
    Draw(400);
    EXPECT_EQ(font, ::GetCurrentObject(dc, OBJ_FONT));
    EXPECT_EQ(RGB(5, 6, 7), ::GetTextColor(dc));
}

TEST_F(MarkupLayout, OverlineIsDrawnAboveTheRun)
{
    canvas.Fill(RGB(255, 255, 255));
    Measure("<font color=#0000ff style=o>abc</font>", 0);
    Draw(400);
    ASSERT_EQ(1u, text.drawn.size());
    int top = (int)text.drawn[0].box.y;
    EXPECT_EQ(RGB(0, 0, 255), canvas.At(5, top));
    EXPECT_EQ(RGB(0, 0, 255), canvas.At(25, top));
    EXPECT_EQ(RGB(255, 255, 255), canvas.At(35, top));
}

TEST_F(MarkupLayout, NarrowLinesCutWholeDoubleByteCharacters)
{
    ASSERT_EQ(949u, ::GetACP());
    Measure("\xB0\xA1\xB3\xAA\xB4\xD9", 10); // three Hangul syllables, one a line
    EXPECT_EQ(3, drawer.LineCount());
    Draw(10);
    ASSERT_EQ(3u, text.drawn.size());
    EXPECT_EQ(std::wstring(1, (wchar_t)0xAC00), text.drawn[0].text);
    EXPECT_EQ(std::wstring(1, (wchar_t)0xB2E4), text.drawn[2].text);
}

TEST_F(MarkupLayout, HostileMarkupAlwaysEnds)
{
    const char alphabet[] = "<>/= \"'&;#abrtfonsizecolhrwidth%-+0123456789\xB0\xA1\r\n\t.,!?";
    unsigned seed = 777;
    for (int round = 0; round < 200; ++round) {
        std::string markup = RandomMarkup(seed, alphabet, 600);
        Measure(markup.c_str(), (int)(seed % 3) * 37);
        Draw(80);
    }
    std::string wide(20000, 'w');
    Measure(("<b>" + wide + " " + wide + "</b>").c_str(), 500);
    EXPECT_GT(drawer.LineCount(), 700); // 50 characters a line
}

TEST_F(MarkupLayout, LinkAreasHitTestAndHoverMessages)
{
    CMessageLog log;
    ASSERT_NE(nullptr, log.hwnd);
    drawer.m_hRepaintWnd = log.hwnd;
    drawer.m_nRepaintMsg = 32868;
    Measure("<a href=\"https://example.invalid/a\">link</a> tail<br><a msg=second>two</a>", 0);
    Draw(400);
    // The closing link tag changes nothing: " tail" still belongs to the first link.
    ASSERT_EQ(3u, drawer.LinkAreas().size());
    const RECT first = drawer.LinkAreas()[0].rect;
    EXPECT_EQ(0, first.left);
    EXPECT_EQ(40, first.right);
    EXPECT_EQ(0, drawer.LinkAreas()[1].index);
    EXPECT_EQ(1, drawer.LinkAreas()[2].index);
    EXPECT_EQ(0, drawer.HitTestLink(POINT{40, first.bottom})); // edges count as inside
    EXPECT_EQ(-1, drawer.HitTestLink(POINT{100, first.bottom + 1000}));

    const RECT second = drawer.LinkAreas()[2].rect;
    EXPECT_EQ(1, drawer.TrackLinkHover(POINT{5, first.top + 2}));
    EXPECT_EQ(1, drawer.TrackLinkHover(POINT{15, first.top + 2})); // same link: no message
    EXPECT_EQ(1, drawer.TrackLinkHover(POINT{5, second.top + 2}));
    EXPECT_EQ(0, drawer.TrackLinkHover(POINT{300, 150}));
    EXPECT_EQ(0, drawer.TrackLinkHover(POINT{301, 150}));
    ASSERT_EQ(3u, log.got.size());
    EXPECT_EQ((WPARAM)0, log.got[0].first);
    EXPECT_EQ((WPARAM)1, log.got[1].first);
    EXPECT_EQ((WPARAM)(INT_PTR)-2, log.got[2].first);

    // The hovered link takes the hover rule in the next pass.
    drawer.m_nHoverLink = 1;
    Measure("<a href=\"https://example.invalid/a\">link</a> <a msg=second>two</a>", 0);
    Draw(400);
    ASSERT_EQ(3u, text.drawn.size());
    EXPECT_EQ(0, text.drawn[0].style & MARKUP_FONT_UNDERLINE);
    EXPECT_EQ(MARKUP_FONT_UNDERLINE, text.drawn[2].style & MARKUP_FONT_UNDERLINE);
}

// Characters as wide as the em: a link that the hover rule enlarges takes more room on its line.
class CEmWideText : public CFixedWidthText {
public:
    MarkupTextBox Measure(HDC dc, const std::wstring& run, float em, int style) override
    {
        MarkupTextBox b = CFixedWidthText::Measure(dc, run, em, style);
        b.width = em * (float)run.size();
        return b;
    }
};

RECT Overlap(const RECT& a, const RECT& b)
{
    RECT r = {};
    ::IntersectRect(&r, &a, &b);
    return r;
}

// The owner repaints at once when the hover moves (as the markup static control does), and the hover
// rule lays the line out anew: the link left shrinks back to one piece, the one entered grows onto the
// next line. Whether the mouse is over a link to open is read from the new areas, not from the index
// the old ones gave.
TEST_F(MarkupLayout, HoverReadsTheAreaUnderTheMouseAfterTheRepaint)
{
    CEmWideText wide;
    drawer.SetTextEngine(&wide);
    drawer.PutStyleRule("a:hover", "font-size:200%");
    const char markup[] = "<font size=13>Z</font><a href=\"https://example.invalid/0\">aaaa b</a>"
                          "<a href=\"https://example.invalid/1\">cc</a><a msg=>dd</a>";
    // The layout with the second link hovered: "aaaa b", then "cc" and "dd" on the next line.
    drawer.m_nHoverLink = 1;
    Measure(markup, 100);
    Draw(100);
    ASSERT_EQ(3u, drawer.LinkAreas().size());
    const RECT grown = drawer.LinkAreas()[1].rect;
    EXPECT_EQ(1, drawer.LinkAreas()[1].index);
    EXPECT_TRUE(drawer.LinkAreas()[2].target.IsEmpty());
    // With the first link hovered it wraps: "aaaa", then "b", "cc" and "dd".
    drawer.m_nHoverLink = 0;
    Draw(100);
    ASSERT_EQ(4u, drawer.LinkAreas().size());
    const RECT before = drawer.LinkAreas()[2].rect;
    ASSERT_EQ(1, drawer.LinkAreas()[2].index);
    const RECT both = Overlap(before, grown);
    ASSERT_FALSE(::IsRectEmpty(&both)) << "the second link must lie under the mouse in both layouts";
    const POINT mouse = {(both.left + both.right) / 2, (both.top + both.bottom) / 2};

    CMessageLog owner;
    drawer.m_hRepaintWnd = owner.hwnd;
    drawer.m_nRepaintMsg = 32868;
    owner.onRepaint = [this] { Draw(100); };
    ::SetCursor(nullptr);
    EXPECT_EQ(1, drawer.TrackLinkHover(mouse));
    ASSERT_EQ(1u, owner.got.size());
    EXPECT_EQ((WPARAM)1, owner.got[0].first);
    EXPECT_EQ(3u, drawer.LinkAreas().size()); // the repaint rebuilt them
    EXPECT_EQ(::LoadCursorA(nullptr, MAKEINTRESOURCEA(32649)), ::GetCursor());
}

// A repaint without a new measuring pass (the control's hover repaint, its disabled look drawn twice)
// shows the hovered link and the disabled colour of the moment.
TEST_F(MarkupLayout, RepaintsWithoutMeasuringFollowTheHoverAndTheDisabledColour)
{
    Measure("<a href=\"https://example.invalid/a\">one</a> <a href=\"https://example.invalid/b\">two</a>", 0);
    Draw(400);
    ASSERT_EQ(3u, text.drawn.size());
    EXPECT_EQ(0, text.drawn[2].style & MARKUP_FONT_UNDERLINE);
    EXPECT_EQ(1, drawer.TrackLinkHover(POINT{(LONG)text.drawn[2].box.x + 2, (LONG)text.drawn[2].box.y + 2}));
    Draw(400);
    ASSERT_EQ(3u, text.drawn.size());
    EXPECT_EQ(0, text.drawn[0].style & MARKUP_FONT_UNDERLINE);
    EXPECT_EQ(MARKUP_FONT_UNDERLINE, text.drawn[2].style & MARKUP_FONT_UNDERLINE);
    EXPECT_EQ(3u, drawer.LinkAreas().size()); // a drawing pass keeps only its own areas

    drawer.m_bEnabled = FALSE;
    drawer.m_crDisabled = RGB(250, 250, 250);
    Measure("<font color=#102030>text</font>", 0);
    drawer.m_crDisabled = RGB(1, 1, 1);
    Draw(400);
    EXPECT_EQ(RGB(1, 1, 1), text.drawn.at(0).colour);
    drawer.m_crDisabled = RGB(2, 2, 2);
    Draw(400);
    EXPECT_EQ(RGB(2, 2, 2), text.drawn.at(0).colour);
}

TEST_F(MarkupLayout, MessageLinkSendsItsTarget)
{
    CMessageLog log;
    drawer.m_hLinkMsgWnd = log.hwnd;
    drawer.m_nLinkMsg = 32869;
    Measure("<a msg=reprint>again</a> <a msg=>empty</a>", 0);
    Draw(400);
    ASSERT_EQ(3u, drawer.LinkAreas().size());
    drawer.ActivateLinkAt(POINT{5, drawer.LinkAreas()[0].rect.top + 1});
    drawer.ActivateLinkAt(POINT{drawer.LinkAreas()[2].rect.left + 1, drawer.LinkAreas()[2].rect.top + 1});
    drawer.ActivateLinkAt(POINT{390, 190});
    ASSERT_EQ(1u, log.got.size());
    EXPECT_EQ("reprint", log.got[0].second);
}

// A 32-bit picture of w x h in one colour, or cells of the given colours side by side.
void FillCells(CDibSection32& pic, int cellW, int h, const std::vector<COLORREF>& colours)
{
    ASSERT_TRUE(pic.Create(cellW * (int)colours.size(), h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < pic.Width(); ++x) {
            COLORREF c = colours[(size_t)(x / cellW)];
            pic.Bits()[(size_t)y * (size_t)pic.Width() + (size_t)x] =
                ((DWORD)GetRValue(c) << 16) | ((DWORD)GetGValue(c) << 8) | GetBValue(c);
        }
}

std::string Handle(HBITMAP bmp)
{
    char text[32];
    snprintf(text, sizeof(text), "%llu", (unsigned long long)(UINT_PTR)bmp);
    return text;
}

TEST_F(MarkupLayout, PicturesArePlacedSizedAndDrawn)
{
    CDibSection32 red;
    FillCells(red, 20, 10, {RGB(255, 0, 0)});
    struct {
        std::string tag;
        int pictureWidth;
        float textX;
    } cases[] = {
        {"<bmp handle=" + Handle(red.Get()) + ">", 20, 40},
        {"<bmp handle=" + Handle(red.Get()) + " width=50% height=50%>", 10, 30},
        {"<bmp handle=" + Handle(red.Get()) + " width=30 height=12>", 30, 50},
        {"<bmp handle=" + Handle(red.Get()) + " style=s>", 20, 44}, // the shadow widens the box
        {"<bmp>", 0, 20},                                            // no source: skipped
        {"<bmp handle=0 idres=0>", 0, 20},
    };
    for (const auto& c : cases) {
        canvas.Fill(RGB(255, 255, 255));
        Measure(("ab" + c.tag + "cd").c_str(), 0);
        Draw(400);
        ASSERT_EQ(2u, text.drawn.size()) << c.tag;
        EXPECT_EQ(c.textX, text.drawn[1].box.x) << c.tag;
        if (c.pictureWidth == 0) continue;
        int lineHeight = drawer.LineRecords()[0].height;
        EXPECT_GE(lineHeight, 10) << c.tag;
        // Baseline placement: the picture ends at the baseline of the line.
        int shadow = c.tag.find("style=s") != std::string::npos ? 4 : 0; // the box holds the shadow below
        int bottom = lineHeight - drawer.LineRecords()[0].descent - 1 - shadow;
        EXPECT_EQ(RGB(255, 0, 0), canvas.At(20, bottom)) << c.tag;
        EXPECT_EQ(RGB(255, 0, 0), canvas.At(20 + c.pictureWidth - 1, bottom)) << c.tag;
        EXPECT_NE(RGB(255, 0, 0), canvas.At(20 + c.pictureWidth, bottom)) << c.tag;
    }
}

TEST_F(MarkupLayout, PictureMaskAndDisabledLook)
{
    CDibSection32 pic;
    FillCells(pic, 10, 10, {RGB(255, 0, 255), RGB(0, 0, 255)});
    const std::string markup = "<bmp handle=" + Handle(pic.Get()) + " mask=#ff00ff>";
    canvas.Fill(RGB(255, 255, 255));
    Measure(markup.c_str(), 0);
    Draw(400);
    int y = drawer.LineRecords()[0].height - drawer.LineRecords()[0].descent - 2;
    EXPECT_EQ(RGB(255, 255, 255), canvas.At(5, y)); // transparent half
    EXPECT_EQ(RGB(0, 0, 255), canvas.At(15, y));
    drawer.m_bEnabled = FALSE;
    drawer.m_crDisabled = RGB(100, 100, 100);
    canvas.Fill(RGB(255, 255, 255));
    Measure(markup.c_str(), 0);
    Draw(400);
    EXPECT_EQ(RGB(255, 255, 255), canvas.At(5, y));
    EXPECT_EQ(RGB(100, 100, 100), canvas.At(15, y));
}

TEST_F(MarkupLayout, ImageListCellsAndAnimation)
{
    CDibSection32 strip;
    FillCells(strip, 10, 10, {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)});
    auto colourAt = [&](const std::string& markup, bool measure) {
        canvas.Fill(RGB(255, 255, 255));
        if (measure) Measure(markup.c_str(), 0);
        Draw(400);
        int y = drawer.LineRecords()[0].height - drawer.LineRecords()[0].descent - 2;
        return canvas.At(5, y);
    };
    const std::string h = Handle(strip.Get());
    EXPECT_EQ(RGB(0, 255, 0), colourAt("<ilst handle=" + h + " cx=10 index=1>", true));
    EXPECT_EQ(RGB(255, 255, 255), colourAt("<ilst handle=" + h + " cx=10 index=3>", true)); // beyond the cells
    EXPECT_EQ(RGB(255, 0, 0), colourAt("<ilst handle=" + h + ">", true));                    // square cells of 10

    const std::string animated = "<ilst handle=" + h + " cx=10 index=1 speed=2>";
    EXPECT_EQ(RGB(0, 255, 0), colourAt(animated, true));
    ASSERT_EQ(1u, drawer.Animations().size());
    EXPECT_EQ(3, drawer.Animations()[0].frameCount);
    EXPECT_EQ(0, drawer.AdvanceAnimations());
    EXPECT_EQ(1, drawer.AdvanceAnimations());
    EXPECT_EQ(RGB(0, 0, 255), colourAt(animated, false));
    drawer.AdvanceAnimations();
    EXPECT_EQ(1, drawer.AdvanceAnimations());
    EXPECT_EQ(RGB(255, 0, 0), colourAt(animated, false)); // back to the first frame
}

TEST_F(MarkupLayout, StringTagWithoutItsTextIsSkipped)
{
    Measure("a<string idres=65000>b", 0);
    Draw(400);
    ASSERT_EQ(2u, text.drawn.size());
    EXPECT_EQ(10.0f, text.drawn[1].box.x);
}

// The toast's markup as the toast window writes it, drawn with GDI+ into a bitmap.
TEST(MarkupScreenshot, ToastMarkupWithGdiPlus)
{
    CGdiplusSession gdiplus;
    ASSERT_TRUE(gdiplus.IsStarted());
    CTestCanvas canvas(320, 200, RGB(255, 255, 255));
    CRVHtmlDrawer drawer;
    drawer.PutStyleRule("body", "font-size:11px; color:black; font-family:Verdana");
    // Title and body as the print worker writes them, in code page 949.
    const char* markup =
        "<b><font face=\"verdana\" size=\"10\" weight=\"900\" color=\"#2F76DE\">"
        "\xC7\xC1\xB8\xB0\xC5\xCD \xC3\xE2\xB7\xC2 \xBD\xC7\xC6\xD0</font></b><br>"
        "<font size=\"7\"><b>\xC1\xD6\xB9\xE6 \xC7\xC1\xB8\xB0\xC5\xCD</b> (COM3) \xBF\xAC\xB0\xE1\xC0\xBB "
        "\xC8\xAE\xC0\xCE\xC7\xD8 \xC1\xD6\xBC\xBC\xBF\xE4.</font><br>"
        "<font size=\"7\">Order 1024 &amp; receipt &lt;2&gt;</font><br>"
        "<font size=\"7\"><u>underlined</u> <s>struck</s> <i>italic</i> <font color=#c00000>red</font></font><br>"
        "<hr width=100% size=2 color=#2F76DE><br>"
        "<right><font size=\"4\">right aligned</font></right><br>"
        "<center><font size=\"4\">centred line that wraps when the toast is narrow enough</font></center>";
    drawer.m_nMaxWidth = 300;
    SIZE size = {};
    drawer.MeasureMarkup(canvas.dc(), markup, &size);
    EXPECT_GT(size.cx, 100);
    EXPECT_GT(size.cy, 60);
    RECT rc = {10, 10, 10 + size.cx, 10 + size.cy};
    drawer.DrawMarkup(canvas.dc(), rc);
    // Something blue was drawn on the title line and something dark below it.
    int blue = 0, dark = 0;
    for (int y = 10; y < 200; ++y)
        for (int x = 10; x < 310; ++x) {
            COLORREF c = canvas.At(x, y);
            if (y < 40 && GetBValue(c) > 150 && GetRValue(c) < 120) ++blue;
            if (y >= 40 && GetRValue(c) < 80 && GetGValue(c) < 80 && GetBValue(c) < 80) ++dark;
        }
    EXPECT_GT(blue, 30);
    EXPECT_GT(dark, 100);
    std::string path = canvas.SavePng("markup_toast");
    EXPECT_FALSE(path.empty());
}
} // namespace

namespace {
// Tables, pictures and links of the renderer drawn with GDI+, for review.
TEST(MarkupScreenshot, TablesPicturesAndLinks)
{
    CGdiplusSession gdiplus;
    CTestCanvas canvas(420, 240, RGB(255, 255, 255));
    CDibSection32 dot;
    ASSERT_TRUE(dot.Create(24, 24));
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            int dx = x - 12, dy = y - 12;
            dot.Bits()[y * 24 + x] = dx * dx + dy * dy < 110 ? 0x002F76DEu : 0x00FF00FFu;
        }
    char handle[32];
    snprintf(handle, sizeof(handle), "%llu", (unsigned long long)(UINT_PTR)dot.Get());
    CRVHtmlDrawer drawer;
    drawer.PutStyleRule("body", "font-size:13px; color:black; font-family:Verdana");
    std::string markup =
        "<h3>Printers</h3><br>"
        "<table border=1 cellpadding=4 bordercolor=#2F76DE bgcolor=#eef3fb width=400>"
        "<tr><td bgcolor=#2F76DE><font color=white><b>Name</b></font></td>"
        "<td bgcolor=#2F76DE><font color=white><b>Port</b></font></td>"
        "<td bgcolor=#2F76DE><font color=white><b>State</b></font></td></tr>"
        "<tr><td>Kitchen</td><td>COM3</td><td><bmp handle=" + std::string(handle) +
        " mask=#ff00ff width=14 height=14> ready</td></tr>"
        "<tr><td>Counter</td><td>192.168.0.20:9100</td><td bgeffect=vgradient bgcolor=#ffffff bgendcolor=#ffd0d0>"
        "<font color=#c00000>offline</font></td></tr>"
        "<tr><td colspan=3 align=center><a href=\"https://example.invalid/help\">help</a> "
        "<bmp handle=" + std::string(handle) + " mask=#ff00ff style=s></td></tr>"
        "</table>";
    SIZE size = {};
    drawer.MeasureMarkup(canvas.dc(), markup.c_str(), &size);
    RECT rc = {10, 10, 10 + size.cx, 10 + size.cy};
    drawer.DrawMarkup(canvas.dc(), rc);
    EXPECT_FALSE(drawer.LinkAreas().empty());
    EXPECT_FALSE(canvas.SavePng("markup_tables").empty());
}
} // namespace
