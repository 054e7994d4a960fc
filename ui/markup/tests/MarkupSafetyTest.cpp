// The renderer on hostile markup: spans and counts inside the grid, nested tables with their own grid,
// limits on sizes and counts, a failing pass that gives the DC back, and the switches that keep links
// and outside pictures away.
#include "MarkupTestDriver.h"
#include "TestSupport.h"
#include <algorithm>
#include <new>
#include <string>
#include <vector>

namespace {
class MarkupSafety : public MarkupLayoutFixture {
public:
    using MarkupLayoutFixture::drawer;
    using MarkupLayoutFixture::text;
    SIZE measured = {0, 0};
};

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST_F(MarkupSafety, SpansAndCountsStayInsideTheGrid)
{
    struct {
        std::string markup;
        int cells; // cells laid out, a line each
    } cases[] = {
        // A span of the largest int covers the grid's 64 columns; the next cell has no room left.
        {"<table><tr><td colspan=2147483647>a</td><td>b</td></tr></table>", 1},
        {"<table><tr><td colspan=99999999999999999999999999>a</td><td>b</td></tr></table>", 1},
        {"<table><tr><td rowspan=2147483647>a</td><td>b</td></tr><tr><td>c</td></tr></table>", 3},
        {"<table><tr><td colspan=-5 rowspan=0>a</td><td colspan=x>b</td></tr></table>", 2},
        {"<table><tr><td colspan=2147483647 rowspan=2147483647>a" + Repeat("<tr><td>b", 3) + "</table>", 1},
        {"<table><tr>" + Repeat("<td>x</td>", 100) + "</tr></table>", 64},
        {"<table>" + Repeat("<tr><td>y</td></tr>", 300) + "</table>", 256},
    };
    for (const auto& c : cases) {
        SIZE s = Measure(c.markup.c_str(), 0);
        Draw(400);
        EXPECT_EQ(c.cells, drawer.LineCount()) << c.markup.substr(0, 80);
        EXPECT_LT(s.cx, 3200) << c.markup.substr(0, 80);
        for (const auto& d : text.drawn) // inside the table, widened to the drawing width
            EXPECT_LT(d.box.x, (float)std::max<LONG>(s.cx, 400)) << c.markup.substr(0, 80);
        Measure(c.markup.c_str(), 120); // wrapped and drawn narrow too
        Draw(120);
    }
    // A cell under a row span moves on to the next free column.
    Measure("<table><tr><td rowspan=2147483647>a</td><td>b</td></tr><tr><td>c</td></tr></table>", 0);
    Draw(400);
    ASSERT_EQ(3u, text.drawn.size());
    EXPECT_EQ(text.drawn[1].box.x, text.drawn[2].box.x);
    EXPECT_GT(text.drawn[2].box.y, text.drawn[1].box.y);
}

TEST_F(MarkupSafety, NestedTablesKeepTheirGridAndTextAfterThemGoesBelow)
{
    Measure("<table><tr><td>top<table><tr><td>n1</td><td>n2</td><td>n3</td></tr></table>below</td>"
            "<td>right</td></tr></table>after",
            0);
    Draw(400);
    ASSERT_EQ((std::vector<std::wstring>{L"top", L"n1", L"n2", L"n3", L"below", L"right", L"after"}), DrawnTexts());
    const auto* top = Piece(L"top");
    const auto* n1 = Piece(L"n1");
    const auto* n2 = Piece(L"n2");
    const auto* n3 = Piece(L"n3");
    const auto* below = Piece(L"below");
    const auto* right = Piece(L"right");
    const auto* after = Piece(L"after");
    EXPECT_GE(n1->box.y, top->box.y + 16);      // the nested table starts below the text before it
    EXPECT_GT(n2->box.x, n1->box.x + 20);       // its own three columns
    EXPECT_GT(n3->box.x, n2->box.x + 20);
    EXPECT_GE(below->box.y, n1->box.y + 16);    // text after it goes below it
    EXPECT_GT(right->box.x, n3->box.x + 20);    // the outer second column is right of the nested table
    EXPECT_EQ(top->box.y, right->box.y);
    EXPECT_GE(after->box.y, below->box.y + 16); // and text after the outer table below all of it

    // What is not a table tag to the tokeniser is not one to any scanner either.
    struct {
        const char* markup;
        std::vector<std::wstring> drawn;
    } cases[] = {
        {"<table><tr><td>a<<table>b</td><td>c</td></tr></table>d", {L"a<table>b", L"c", L"d"}},
        {"<table><tr><td><font face=\"<table>\">x</font></td><td>y</td></tr></table>z", {L"\">x", L"y", L"z"}},
        {"<table><tr><td>a&lt;/td&gt;b</td><td>c</td></tr></table>d", {L"a</td>b", L"c", L"d"}},
        {"<table></table>after", {L"after"}},
        {"<table><tr><td>a</td></tr></table><<table>b", {L"a", L"<table>b"}},
        {"x<table", {L"x"}}, // an unclosed tag runs into the closing tag its block is wrapped in
    };
    for (const auto& c : cases) {
        Measure(c.markup, 0);
        Draw(400);
        EXPECT_EQ(c.drawn, DrawnTexts()) << c.markup;
    }
}

TEST_F(MarkupSafety, TablesDeeperThanTheLimitAreLeftOut)
{
    std::string markup = "outer";
    for (int i = 0; i < 12; ++i) markup += "<table><tr><td>level" + std::to_string(i);
    markup += "deepest";
    for (int i = 0; i < 12; ++i) markup += "</td></tr></table>";
    markup += "end";
    Measure(markup.c_str(), 0);
    Draw(400);
    std::vector<std::wstring> drawn = DrawnTexts();
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(L"outer", drawn.front());
    EXPECT_EQ(L"end", drawn.back());
    EXPECT_EQ(L"level7", drawn[drawn.size() - 2]); // eight levels, the rest left out
    // A thousand levels neither exhaust the stack nor take long.
    markup = Repeat("<table><tr><td>", 1000) + "x" + Repeat("</td></tr></table>", 1000) + "y";
    Measure(markup.c_str(), 0);
    Draw(400);
    EXPECT_EQ(L"y", DrawnTexts().back());
}

TEST_F(MarkupSafety, SizesWeightsAndCountsHaveLimits)
{
    CDibSection32 picture;
    ASSERT_TRUE(picture.Create(8, 8));
    const std::string handle = std::to_string((unsigned long long)(UINT_PTR)picture.Get());
    struct Case {
        std::string markup;
        void (*check)(MarkupSafety& t);
    };
    const Case cases[] = {
        {"<font size=+100000>x", [](MarkupSafety& t) { EXPECT_EQ(375.0f, t.text.drawn.at(0).em); }}, // 500 px
        {"<font size=99999999999999999999999999999>x", [](MarkupSafety& t) { EXPECT_EQ(375.0f, t.text.drawn.at(0).em); }},
        {"<font size=-100000>x", [](MarkupSafety& t) { EXPECT_EQ(1.0f, t.text.drawn.at(0).em); }},       // 1 px
        {"<font weight=99999>x", [](MarkupSafety& t) { EXPECT_EQ(MARKUP_FONT_BOLD, t.text.drawn.at(0).style); }},
        {"a<br=1000000>b",
         [](MarkupSafety& t) { EXPECT_EQ(100 * t.drawer.LineRecords().at(0).height, t.drawer.LineRecords()[0].step); }},
        {"<font size=+100000>" + std::string(2000, '7'), // a line wider than any screen is kept in parts
         [](MarkupSafety& t) {
             ASSERT_EQ(1, t.drawer.LineCount());
             const LayoutLine& line = t.drawer.LineRecords()[0];
             EXPECT_EQ(20000, line.width);
             EXPECT_EQ(5u, line.items.size());
             for (const LayoutItem& item : line.items) EXPECT_LE(item.width, 4096);
             EXPECT_EQ(1u, t.text.drawn.size()); // only the part on the canvas is drawn
         }},
        {Repeat("a<br>", 5000), [](MarkupSafety& t) { EXPECT_EQ(1000, t.drawer.LineCount()); }}, // the rest is left out
        {"<t=1000000>x", [](MarkupSafety& t) { EXPECT_EQ(3200 + 10, t.drawer.LineRecords().at(0).width); }}, // 100 stops
        {"<hr size=100000 width=100000>",
         [](MarkupSafety& t) {
             EXPECT_EQ(72, t.drawer.LineRecords().at(0).height); // thickness 64
             EXPECT_EQ(4096, t.drawer.LineRecords()[0].width);
         }},
        {"<table cellpadding=100000 cellspacing=100000><tr><td width=100000 height=100000>x</td></tr></table>",
         [](MarkupSafety& t) {
             // A cell of at most 4096 pixels, padding and spacing of 256 each.
             EXPECT_EQ(2.0f * 256, t.text.drawn.at(0).box.x);
             EXPECT_EQ(4096 + 4 * 256 + 1, t.measured.cx);
             EXPECT_EQ(4096 + 4 * 256 + 1, t.measured.cy);
         }},
        {"<bmp width=100000 height=100000 handle=" + std::string("HANDLE") + ">x",
         [](MarkupSafety& t) { EXPECT_EQ(1024 + 10, t.drawer.LineRecords().at(0).width); }},
        {"<bmp width=1000000% height=1000000% handle=" + std::string("HANDLE") + ">x",
         [](MarkupSafety& t) { EXPECT_EQ(1024 + 10, t.drawer.LineRecords().at(0).width); }},
    };
    for (const Case& c : cases) {
        std::string markup = c.markup;
        size_t at = markup.find("HANDLE");
        if (at != std::string::npos) markup.replace(at, 6, handle);
        SCOPED_TRACE(markup);
        measured = Measure(markup.c_str(), 0);
        Draw(400);
        c.check(*this);
    }
}


TEST_F(MarkupSafety, OnlyWhatTheDcShowsReachesTheEngine)
{
    std::string markup;
    for (int i = 0; i < 200; ++i) markup += "<a href=\"https://example.invalid/" + std::to_string(i) + "\">line</a><br>";
    Measure(markup.c_str(), 0);
    ASSERT_EQ(200, drawer.LineCount());
    const int lineHeight = drawer.LineRecords()[0].step;
    Draw(400);
    EXPECT_EQ(200u, drawer.LinkAreas().size()); // every piece is placed and linked
    EXPECT_EQ((size_t)((1000 + lineHeight - 1) / lineHeight), text.drawn.size()); // those on the canvas are drawn
    const int saved = ::SaveDC(canvas.dc());
    ::IntersectClipRect(canvas.dc(), 0, 3 * lineHeight, 400, 5 * lineHeight);
    Draw(400);
    ::RestoreDC(canvas.dc(), saved);
    ASSERT_EQ(2u, text.drawn.size());
    EXPECT_EQ((float)(3 * lineHeight), text.drawn[0].box.y);
    EXPECT_EQ(200u, drawer.LinkAreas().size());
}

// Fails with an out-of-memory exception at the n-th call to measure or draw.
class CFailingText : public CFixedWidthText {
public:
    MarkupTextBox Measure(HDC dc, const std::wstring& t, float em, int style) override
    {
        Count();
        return CFixedWidthText::Measure(dc, t, em, style);
    }
    void Draw(HDC dc, const std::wstring& t, float em, int style, const MarkupTextBox& box, COLORREF c) override
    {
        Count();
        CFixedWidthText::Draw(dc, t, em, style, box, c);
    }
    int failAt = -1;
    int calls = 0;
private:
    void Count()
    {
        if (++calls == failAt) throw std::bad_alloc();
    }
};

TEST(MarkupFailure, AFailingPassGivesTheDcBackAndDrawsNothing)
{
    StartTestLog();
    CTestCanvas canvas(300, 200);
    HDC dc = canvas.dc();
    // The DC in a state of its own, so that any change shows.
    CDcOfItsOwn own(dc);
    ASSERT_TRUE(own.IsReady());
    const DcState before = DcState::Of(dc);

    CFailingText engine;
    CRVHtmlDrawer drawer;
    drawer.SetTextEngine(&engine);
    drawer.m_nMaxWidth = 120;
    const char* markup = "<b>bold</b> words that wrap<br><hr size=2><a href=\"https://example.invalid\">link</a>"
                         "<table border=1 bgcolor=#ff0000><tr><td>cell<table><tr><td>in</td></tr></table></td>"
                         "<td bgeffect=noise>two</td></tr></table><u>end</u>";
    RECT rc = {0, 0, 300, 200};
    SIZE size = {};
    drawer.MeasureMarkup(dc, markup, &size);
    drawer.DrawMarkup(dc, rc);
    const int calls = engine.calls;
    const size_t drawn = engine.drawn.size();
    ASSERT_GT(calls, 10);
    for (int n = 1; n <= calls; ++n) {
        engine.failAt = n;
        engine.calls = 0;
        engine.drawn.clear();
        EXPECT_NO_THROW(drawer.MeasureMarkup(dc, markup, &size)) << n;
        EXPECT_EQ("", before.Difference(DcState::Of(dc))) << "after measuring, failing at call " << n;
        EXPECT_NO_THROW(drawer.DrawMarkup(dc, rc)) << n;
        EXPECT_EQ("", before.Difference(DcState::Of(dc))) << "after drawing, failing at call " << n;
        if (n <= calls - (int)drawn) { // a failed layout draws nothing
            EXPECT_TRUE(engine.drawn.empty()) << n;
        }
    }
    EXPECT_NE(std::string::npos, TestLogText().find("[CRVHtmlDrawer::LayoutMarkup] Layout failed"));
    EXPECT_NE(std::string::npos, TestLogText().find("[CRVHtmlDrawer::DrawMarkup] Drawing failed"));
    // The drawer is whole afterwards.
    engine.failAt = -1;
    engine.drawn.clear();
    drawer.MeasureMarkup(dc, markup, &size);
    drawer.DrawMarkup(dc, rc);
    EXPECT_EQ(drawn, engine.drawn.size());
}

TEST_F(MarkupSafety, LinksSwitchedOffDrawOnlyTheirText)
{
    CMessageLog log;
    CRecordingOpener opener;
    drawer.SetLinkOpener(&opener);
    drawer.m_hRepaintWnd = drawer.m_hLinkMsgWnd = log.hwnd;
    drawer.m_nRepaintMsg = 32868;
    drawer.m_nLinkMsg = 32869;
    const char* markup = "<a href=\"https://example.invalid/a\">go</a> <a msg=reprint>two</a> plain";
    Measure(markup, 0);
    Draw(400);
    ASSERT_EQ(4u, drawer.LinkAreas().size()); // on: "go", " ", "two" and " plain", still the second link
    const COLORREF linkColour = Piece(L"go")->colour;

    drawer.EnableLinks(FALSE);
    EXPECT_TRUE(drawer.LinkAreas().empty());
    Measure(markup, 0);
    Draw(400);
    EXPECT_TRUE(drawer.LinkAreas().empty());
    ASSERT_EQ((std::vector<std::wstring>{L"go", L" ", L"two", L" plain"}), DrawnTexts());
    for (const auto& d : text.drawn) { // the body's look, not the link's
        EXPECT_NE(linkColour, d.colour);
        EXPECT_EQ(0, d.style & MARKUP_FONT_UNDERLINE);
    }
    const POINT onGo = {5, (LONG)text.drawn[0].box.y + 2};
    EXPECT_EQ(0, drawer.TrackLinkHover(onGo));
    drawer.ActivateLinkAt(onGo);
    drawer.ActivateLinkAt(POINT{35, onGo.y});
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_TRUE(log.got.empty());

    drawer.EnableLinks(TRUE);
    Measure(markup, 0);
    Draw(400);
    drawer.ActivateLinkAt(POINT{5, (LONG)Piece(L"go")->box.y + 2});
    EXPECT_EQ((std::vector<std::string>{"https://example.invalid/a"}), opener.opened);
}

TEST(MarkupLinkTargets, OnlyWebAddressesAreOpened)
{
    struct {
        const char* target;
        bool opened;
    } cases[] = {
        {"https://example.invalid/help", true},   {"http://example.invalid", true},
        {"HTTPS://EXAMPLE.INVALID/x?a=1&b=2", true}, {"https://\xC1\xD6\xB9\xE6.invalid", true},
        {"file:///c:/windows/system32/calc.exe", false}, {"c:\\windows\\notepad.exe", false},
        {"\\\\server\\share\\setup.exe", false}, {"notepad", false},
        {"javascript:alert(1)", false},            {"mailto:shop@example.invalid", false},
        {"ftp://example.invalid", false},          {"httpsx://example.invalid", false},
        {"https://", false},                       {"https:///etc/passwd", false},
        {"https:\\\\server", false},           {" https://example.invalid", false},
        {"https://a\" && calc \"", false},        {"https://a\r\nb", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.opened, CRVHtmlDrawer::IsOpenableTarget(c.target)) << c.target;

    // A click on a link opens only what passes, through the opener.
    CTestCanvas canvas(400, 200);
    CFixedWidthText engine;
    CRecordingOpener opener;
    CRVHtmlDrawer drawer;
    drawer.SetTextEngine(&engine);
    drawer.SetLinkOpener(&opener);
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        CString target(c.target);
        if (target.Find('"') >= 0 || target.Find('\r') >= 0 || target.IsEmpty()) continue; // not writable in a tag
        std::string markup = std::string("<a href=\"") + c.target + "\">link</a>";
        SIZE size;
        drawer.MeasureMarkup(canvas.dc(), markup.c_str(), &size);
        drawer.DrawMarkup(canvas.dc(), RECT{0, 0, 400, 200});
        ASSERT_FALSE(drawer.LinkAreas().empty()) << c.target;
        drawer.ActivateLinkAt(POINT{5, drawer.LinkAreas()[0].rect.top + 1});
        if (c.opened) expected.push_back(c.target);
    }
    EXPECT_EQ(expected, opener.opened);
}

TEST_F(MarkupSafety, OutsidePicturesSwitchedOffAreNeitherLoadedNorPlaced)
{
    CScratchFolder folder;
    const CString file = folder.File("red.bmp");
    ASSERT_TRUE(WriteBitmapFile(file, 30, 10, RGB(255, 0, 0)));
    CDibSection32 blue;
    ASSERT_TRUE(blue.Create(20, 10));
    for (size_t i = 0; i < blue.PixelCount(); ++i) blue.Bits()[i] = 0x000000FF;
    const std::string handle = std::to_string((unsigned long long)(UINT_PTR)blue.Get());
    const int iconSide = ::GetSystemMetrics(SM_CXICON);
    struct {
        std::string tag;
        int width;     // how far the picture moves the text after it
        bool outside;  // gone when outside pictures are off
    } cases[] = {
        {"<bmp file=\"" + std::string(file) + "\">", 30, true},
        {"<bmp srcdll=comctl32.dll iddll=120>", 240, true}, // a toolbar strip of the platform's library
        {"<bmp handle=" + handle + ">", 20, true},
        {"<icon handle=" + std::to_string((unsigned long long)(UINT_PTR)::LoadIconA(nullptr, IDI_APPLICATION)) + ">",
         iconSide, true},
        {"<icon idres=601>", iconSide, false}, // the program's own pictures stay
        {"<bmp idres=601 file=\"" + std::string(file) + "\">", 0, false}, // its own resource comes first
    };
    for (BOOL outside : {TRUE, FALSE}) {
        drawer.EnableOutsidePictures(outside);
        for (const auto& c : cases) {
            Measure(("a" + c.tag + "b").c_str(), 0);
            Draw(400);
            ASSERT_EQ(2u, text.drawn.size()) << c.tag;
            const int expected = outside || !c.outside ? c.width : 0;
            EXPECT_EQ((float)(10 + expected), text.drawn[1].box.x) << c.tag << (outside ? " on" : " off");
        }
    }
    // A table's background picture from a file.
    const std::string table = "<table background=\"file:" + std::string(file) + "\" width=60 height=40><tr><td>x</td></tr></table>";
    for (BOOL outside : {TRUE, FALSE}) {
        drawer.EnableOutsidePictures(outside);
        canvas.Fill(RGB(255, 255, 255));
        Measure(table.c_str(), 0);
        Draw(400);
        EXPECT_EQ(outside ? RGB(255, 0, 0) : RGB(255, 255, 255), canvas.At(40, 5)) << (outside ? "on" : "off");
    }
}

TEST_F(MarkupSafety, TheProgramsOwnTextsStayAvailable)
{
    drawer.EnableOutsidePictures(FALSE);
    Measure("<string idres=60001>!", 0);
    Draw(400);
    EXPECT_EQ((std::vector<std::wstring>{L"Kitchen printer", L"!"}), DrawnTexts());
}
} // namespace
