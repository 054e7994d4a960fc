// The markup static control on a real parent window: its text in and out, the placement of the
// measured markup by the alignment word and the style, the background cache, and the mouse events
// it passes to the drawer's links. Layout runs against a fixed-width text engine that paints each
// run as a black box, so positions and pixels can be read exactly.
#include "CRVHtmlStatic.h"
#include "GdiScoped.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {
const UINT WM_TEST_LINK = WM_APP + 5;

class CBoxText : public IMarkupTextEngine {
public:
    MarkupTextBox Measure(HDC, const std::wstring& text, float, int) override
    {
        MarkupTextBox b;
        b.width = 10.0f * (float)text.size();
        b.height = text.empty() ? 0.0f : 16.0f;
        return b;
    }
    void Draw(HDC dc, const std::wstring&, float, int, const MarkupTextBox& box, COLORREF) override
    {
        RECT r = {(LONG)box.x, (LONG)box.y, (LONG)(box.x + box.width), (LONG)(box.y + box.height)};
        ::FillRect(dc, &r, (HBRUSH)::GetStockObject(BLACK_BRUSH));
    }
};

// The boxes, with the text and the style bits of every run drawn.
class CRecordingBoxText : public CBoxText {
public:
    void Draw(HDC dc, const std::wstring& text, float em, int style, const MarkupTextBox& box, COLORREF c) override
    {
        drawn.push_back({text, style});
        CBoxText::Draw(dc, text, em, style, box, c);
    }
    std::vector<std::pair<std::wstring, int>> drawn;
};

// A plain parent that paints itself in one colour and records the targets of message links.
COLORREF g_parentColour = RGB(0, 0, 255);
std::string g_linkTarget;

LRESULT CALLBACK ParentProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_ERASEBKGND) {
        RECT rc;
        ::GetClientRect(wnd, &rc);
        HBRUSH brush = ::CreateSolidBrush(g_parentColour);
        ::FillRect((HDC)wParam, &rc, brush);
        ::DeleteObject(brush);
        return 1;
    }
    if (msg == WM_TEST_LINK) {
        g_linkTarget = (const char*)wParam;
        return 0;
    }
    return ::DefWindowProcA(wnd, msg, wParam, lParam);
}

class MarkupStatic : public ::testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = ParentProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "KestoMarkupStaticParent";
        RegisterClassA(&wc);
        g_parentColour = RGB(0, 0, 255);
        g_linkTarget.clear();
        parent = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, 20, 20, 260, 120, nullptr, nullptr,
                                 wc.hInstance, nullptr);
        ASSERT_TRUE(parent != nullptr);
        ::UpdateWindow(parent);
    }
    void TearDown() override
    {
        if (view.GetSafeHwnd()) ::DestroyWindow(view.GetSafeHwnd());
        ::DestroyWindow(parent);
    }
    // A template-like static of 200 x 60 at (10, 10), bound to the control and laid out with boxes.
    void Bind(DWORD style, const char* text = "")
    {
        HWND h = CreateWindowExA(0, "STATIC", text, WS_CHILD | WS_VISIBLE | style, 10, 10, 200, 60, parent, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        ASSERT_TRUE(h != nullptr);
        ASSERT_TRUE(view.SubclassWindow(h));
        view.GetDrawer().SetTextEngine(&boxes);
        view.RedrawControl();
    }
    // The control as DrawContent composes it, read back from a memory surface.
    COLORREF PixelAt(int x, int y)
    {
        CDibSection32 section;
        EXPECT_TRUE(section.Create(200, 60));
        CBitmapDC dc(section.Get());
        view.DrawContent(dc.Get());
        return ::GetPixel(dc.Get(), x, y);
    }
    int CountPixels(COLORREF colour)
    {
        CDibSection32 section;
        EXPECT_TRUE(section.Create(200, 60));
        CBitmapDC dc(section.Get());
        view.DrawContent(dc.Get());
        int n = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 200; ++x) n += ::GetPixel(dc.Get(), x, y) == colour;
        return n;
    }

    CGdiplusSession gdiplus;
    CBoxText boxes;
    HWND parent = nullptr;
    CRVHtmlStatic view;
};

TEST_F(MarkupStatic, TextGoesInAndOutAsMarkup)
{
    Bind(SS_LEFT, "<b>from the template</b>");
    char buf[64] = {};
    EXPECT_EQ((LRESULT)strlen("<b>from the template</b>"), view.SendMessage(WM_GETTEXT, sizeof buf, (LPARAM)buf));
    EXPECT_STREQ("<b>from the template</b>", buf);
    EXPECT_TRUE(::GetWindowLongPtrA(view, GWL_STYLE) & SS_NOTIFY);

    EXPECT_EQ(TRUE, view.SendMessage(WM_SETTEXT, 0, (LPARAM)"a<br>b"));
    EXPECT_EQ(6, view.SendMessage(WM_GETTEXTLENGTH));
    // (buffer size, result, what the buffer holds afterwards)
    struct Case { int size; LRESULT result; const char* after; } cases[] = {
        {7, 6, "a<br>b"}, {64, 6, "a<br>b"}, {6, 0, "zzzzzz"}, {1, 0, "zzzzzz"}, {0, 0, "zzzzzz"}, {-1, 0, "zzzzzz"},
    };
    for (const Case& c : cases) {
        memset(buf, 0, sizeof buf);
        memset(buf, 'z', 6);
        EXPECT_EQ(c.result, view.SendMessage(WM_GETTEXT, (WPARAM)c.size, (LPARAM)buf)) << c.size;
        EXPECT_STREQ(c.after, buf) << c.size;
    }
    EXPECT_EQ(0, view.SendMessage(WM_GETTEXT, 64, 0));
    // The system keeps the template's text: the markup never reaches it.
    WCHAR own[64] = {};
    ::InternalGetWindowText(view, own, 64);
    EXPECT_STREQ(L"<b>from the template</b>", own);
}

TEST_F(MarkupStatic, FontBecomesTheBodyStyle)
{
    Bind(SS_LEFT);
    HFONT font = ::CreateFontA(-17, 0, 0, 0, 700, TRUE, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Verdana");
    view.SendMessage(WM_SETFONT, (WPARAM)font);
    EXPECT_EQ((LRESULT)font, view.SendMessage(WM_GETFONT));
    CString rule;
    ASSERT_TRUE(view.GetDrawer().FindStyleRule("body", &rule));
    CString expected;
    expected.Format("font-size:-17px; color:0x%06X; font-family:Verdana; font-weight:700; font-style:italic",
                    (unsigned)::GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_STREQ(expected, rule);
    ::DeleteObject(font);
}

// A dialog's font leaves its weight to the system (0): the body takes it as the normal weight, so the
// toast's bold labels are bold, the first one too, and the text between them is not.
TEST_F(MarkupStatic, BoldLabelsOfTheToastBodyOnADialogFont)
{
    Bind(SS_LEFT);
    ::MoveWindow(view, 10, 10, 270, 140, TRUE); // the toast's body view
    CRecordingBoxText recording;
    view.GetDrawer().SetTextEngine(&recording);
    LOGFONTA lf = {};
    lf.lfHeight = -12;
    lf.lfWeight = FW_DONTCARE;
    strcpy(lf.lfFaceName, "MS Shell Dlg");
    HFONT font = ::CreateFontIndirectA(&lf);
    view.SendMessage(WM_SETFONT, (WPARAM)font);
    view.SetWindowText("<font face=\"verdana\" size=\"7\" color=\"#000000\">주문서 출력 실패 (주문번호 17)<br><br>"
                       "<b>주문방식 </b>픽업주문<br><b>주문메뉴 </b>김밥<br><b>주문시간 </b>09:30</font><br><br>"
                       "<font face=\"verdana\" size=\"7\" color=\"#666666\">※자동접수 시 다른 주문도 확인 필요</font>");
    // (run, bold)
    const std::pair<std::wstring, bool> expected[] = {
        {L"주문서 출력 실패 (주문번호 17)", false}, {L"주문방식", true}, {L"픽업주문", false}, {L"주문메뉴", true},
        {L"김밥", false}, {L"주문시간", true}, {L"09:30", false}, {L"※자동접수 시 다른 주문도 확인 필요", false},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(::testing::PrintToString(e.first));
        bool found = false;
        for (const auto& d : recording.drawn) {
            if (d.first.compare(0, e.first.size(), e.first) != 0) continue;
            found = true;
            EXPECT_EQ(e.second ? MARKUP_FONT_BOLD : 0, d.second & MARKUP_FONT_BOLD);
        }
        EXPECT_TRUE(found);
    }
    view.GetDrawer().SetTextEngine(nullptr);
    ::DestroyWindow(view.GetSafeHwnd());
    ::DeleteObject(font);
}

TEST_F(MarkupStatic, MarkupIsPlacedByTheWordAndTheStyle)
{
    // The client is 200 x 60 and the available width 199; "abc" measures 31 wide (30 and the one
    // pixel the measuring adds).
    const int available = 199;
    enum { LEFT, HCENTRE, RIGHT };
    enum { TOP, VCENTRE, BOTTOM };
    struct Case { DWORD style; int word; int spanWidth; int horizontal; int vertical; } cases[] = {
        {SS_LEFT, 0, 1, LEFT, TOP},
        {SS_CENTER, 0, 0, HCENTRE, TOP},
        {SS_RIGHT, 0, 1, RIGHT, TOP},
        {SS_LEFT | SS_CENTERIMAGE, 0, 1, LEFT, VCENTRE},
        {SS_LEFT, 15, 1, HCENTRE, VCENTRE},
        {SS_CENTER, 13, 0, LEFT, VCENTRE},
        {SS_CENTER, 15, 0, HCENTRE, VCENTRE},
        {SS_LEFT, 8, 1, LEFT, BOTTOM},
        {SS_LEFT, 2 | 4, 1, RIGHT, TOP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "style " << c.style << " word " << c.word);
        Bind(c.style);
        view.SetAlignment(c.word);
        view.SetWindowText("abc");
        const RECT box = view.GetTextBox();
        const int w = box.right - box.left, h = box.bottom - box.top;
        EXPECT_EQ(c.spanWidth ? available : 31, w);
        EXPECT_GT(h, 0);
        if (c.horizontal == LEFT) { EXPECT_EQ(0, box.left); }
        if (c.horizontal == HCENTRE) { EXPECT_EQ((200 - w) / 2, box.left); }
        if (c.horizontal == RIGHT) { EXPECT_EQ(200, box.right); }
        if (c.vertical == TOP) { EXPECT_EQ(0, box.top); }
        if (c.vertical == VCENTRE) { EXPECT_EQ((60 - h) / 2, box.top); }
        if (c.vertical == BOTTOM) { EXPECT_EQ(60, box.bottom); }
        ::DestroyWindow(view.GetSafeHwnd());
    }
}

TEST_F(MarkupStatic, FilledBackgroundAndEmptyMarkup)
{
    Bind(SS_LEFT);
    view.SetTransparent(0);
    view.SetBackgroundColors(RGB(255, 0, 0), RGB(255, 0, 0), RGB(255, 0, 0));
    view.SetWindowText("");
    EXPECT_EQ(200 * 60, CountPixels(RGB(255, 0, 0)));
    view.SetWindowText("abc");
    EXPECT_EQ(RGB(0, 0, 0), PixelAt(5, 8));
    EXPECT_EQ(RGB(255, 0, 0), PixelAt(5, 40));
    EXPECT_EQ(RGB(255, 0, 0), PixelAt(100, 8));
}

TEST_F(MarkupStatic, TransparentBackgroundIsTakenAtTheFirstPaint)
{
    Bind(SS_LEFT);
    EXPECT_EQ(200 * 60, CountPixels(RGB(0, 0, 255)));
    // The parent changes behind it: the control keeps what it saw at its first paint.
    g_parentColour = RGB(0, 255, 0);
    ::RedrawWindow(parent, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    EXPECT_EQ(200 * 60, CountPixels(RGB(0, 0, 255)));
    // A text change drops the picture: the next paint takes what lies behind it now.
    view.ShowWindow(SW_HIDE);
    ::UpdateWindow(parent);
    view.SetWindowText("");
    view.ShowWindow(SW_SHOW);
    ::UpdateWindow(view);
    EXPECT_EQ(200 * 60, CountPixels(RGB(0, 255, 0)));
}

TEST_F(MarkupStatic, ClicksAndCursorReachTheLinks)
{
    Bind(SS_LEFT);
    view.GetDrawer().m_hLinkMsgWnd = parent;
    view.GetDrawer().m_nLinkMsg = WM_TEST_LINK;
    view.SetWindowText("plain <a msg=\"hello\">link</a>");
    ASSERT_EQ(1u, view.GetDrawer().LinkAreas().size());
    const RECT link = view.GetDrawer().LinkAreas()[0].rect;
    const POINT on = {(link.left + link.right) / 2, (link.top + link.bottom) / 2};
    const POINT off = {5, on.y};

    view.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(off.x, off.y));
    EXPECT_EQ("", g_linkTarget);
    view.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(on.x, on.y));
    EXPECT_EQ("hello", g_linkTarget);

    // The hand cursor over the link only.
    const HCURSOR hand = ::LoadCursorA(nullptr, MAKEINTRESOURCEA(32649));
    POINT screen = on;
    ::ClientToScreen(view, &screen);
    ::SetCursorPos(screen.x, screen.y);
    EXPECT_EQ(TRUE, view.SendMessage(WM_SETCURSOR, (WPARAM)view.GetSafeHwnd(), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
    EXPECT_EQ(hand, ::GetCursor());
    screen = off;
    ::ClientToScreen(view, &screen);
    ::SetCursorPos(screen.x, screen.y);
    view.SendMessage(WM_SETCURSOR, (WPARAM)view.GetSafeHwnd(), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_NE(hand, ::GetCursor());

    // A disabled control leaves its links alone.
    g_linkTarget.clear();
    ::EnableWindow(view, FALSE);
    view.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(on.x, on.y));
    EXPECT_EQ("", g_linkTarget);
}
}
