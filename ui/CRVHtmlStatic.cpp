// CRVHtmlStatic: the markup static control; its text in and out, its font as the body style, the
// placement by the alignment word, the background cache and the mouse events for the links.
#include "CRVHtmlStatic.h"
#include "GdiScoped.h"
#include <algorithm>
#include <cstring>

namespace {
// Style bits that switch wrapping off and leave the measured width as it is.
const LONG kNoWrapStyle = 0x4 | 0x8;
const COLORREF kNoTextColour = (COLORREF)-1;
const BYTE kFillColouring = 5;
}

// Text and font messages are answered from this control's own fields and are not passed on, so the
// static class keeps only what it was created with.
BEGIN_MESSAGE_MAP(CRVHtmlStatic, CStatic)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_SETCURSOR()
    ON_WM_LBUTTONDOWN()
    ON_WM_ENABLE()
    ON_WM_SIZE()
    ON_MESSAGE(WM_SETTEXT, OnSetText)
    ON_MESSAGE(WM_GETTEXT, OnGetText)
    ON_MESSAGE(WM_GETTEXTLENGTH, OnGetTextLength)
    ON_MESSAGE(WM_SETFONT, OnSetFont)
    ON_MESSAGE(WM_GETFONT, OnGetFont)
    ON_MESSAGE(WM_MARKUP_REPAINT, OnMarkupRepaint)
END_MESSAGE_MAP()

CRVHtmlStatic::CRVHtmlStatic() : m_crText(::GetSysColor(COLOR_WINDOWTEXT))
{
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    m_crBackground[0] = m_crBackground[1] = m_crBackground[2] = face;
    SetDefaultLinkStyles();
}

CRVHtmlStatic::~CRVHtmlStatic() = default;

void CRVHtmlStatic::SetDefaultLinkStyles()
{
    // 0xFF0000 as a COLORREF number: the links are blue.
    CString rule;
    rule.Format("color:0x%06X; text-decoration:", 0xFF0000);
    // The rule text comes out as "color:0xFF0000; text-decoration:none"; the hover rule differs
    // only in its underline.
    m_drawer.PutStyleRule("a:link", rule + "none");
    m_drawer.PutStyleRule("a:hover", rule + "underline");
}

BOOL CRVHtmlStatic::DestroyWindow()
{
    DropBackground();
    // Has to run while the window still exists, as RedrawControl does nothing without one.
    RedrawControl();
    return CStatic::DestroyWindow();
}

LRESULT CRVHtmlStatic::CallStaticProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return m_oldProc ? ::CallWindowProcA(m_oldProc, m_hWnd, msg, wParam, lParam)
                     : ::DefWindowProcA(m_hWnd, msg, wParam, lParam);
}

void CRVHtmlStatic::PreSubclassWindow()
{
    LONG_PTR style = ::GetWindowLongPtrA(m_hWnd, GWL_STYLE);
    // Without SS_NOTIFY a static lets mouse input fall through to its parent, and the links would
    // get no clicks.
    style = (style & ~(LONG_PTR)(WS_HSCROLL | WS_VSCROLL)) | SS_NOTIFY;
    ::SetWindowLongPtrA(m_hWnd, GWL_STYLE, style);
    // A control created disabled gets no WM_ENABLE for it, so the state is read from the style.
    m_bEnabled = (style & WS_DISABLED) ? 0 : 1;
    m_drawer.m_bEnabled = m_bEnabled;
    m_drawer.m_hRepaintWnd = m_hWnd;
    m_drawer.m_nRepaintMsg = WM_MARKUP_REPAINT;
    m_drawer.m_lRepaintParam = 0;

    // The template's font and text are still the static class's own: this control's handlers
    // answer from its fields, which are empty yet.
    HFONT font = (HFONT)CallStaticProc(WM_GETFONT, 0, 0);
    if (!font) {
        // A static that was given no font answers null; the font selected in its DC stands in, and
        // the system font after that.
        HDC dc = ::GetDC(m_hWnd);
        if (dc) {
            font = (HFONT)::GetCurrentObject(dc, OBJ_FONT);
            ::ReleaseDC(m_hWnd, dc);
        }
    }
    if (!font) font = (HFONT)::GetStockObject(SYSTEM_FONT);
    SetBodyFont(font);

    int length = (int)CallStaticProc(WM_GETTEXTLENGTH, 0, 0);
    CString text;
    if (length > 0) {
        char* buf = text.GetBufferSetLength(length + 1);
        int got = (int)CallStaticProc(WM_GETTEXT, (WPARAM)(length + 1), (LPARAM)buf);
        // For a text of 5 characters the buffer holds 6 with the terminator, and at most 5 are
        // kept. A negative answer counts as empty.
        text.ReleaseBuffer(got < 0 ? 0 : std::min(got, length));
    }
    m_strMarkup = text;
    RedrawControl();
}

void CRVHtmlStatic::SetAlignment(int word)
{
    m_nAlignment = word;
    RedrawControl();
}

void CRVHtmlStatic::SetTransparent(int transparent)
{
    // A cached picture is either a copy of what lay behind or a colour fill, so it is useless only
    // when the mode really changes.
    if (m_bTransparent != transparent) DropBackground();
    m_bTransparent = transparent;
    RedrawControl();
}

void CRVHtmlStatic::SetBackgroundColors(COLORREF begin, COLORREF middle, COLORREF end)
{
    // A transparent control does not use these colours, so its cached picture stays valid; the
    // colours are stored for a later switch.
    if (!m_bTransparent) DropBackground();
    m_crBackground[0] = begin;
    m_crBackground[1] = middle;
    m_crBackground[2] = end;
    RedrawControl();
}

// The handle is remembered for WM_GETFONT in any case, but a null or unreadable font leaves the
// "body" rule as it was.
void CRVHtmlStatic::SetBodyFont(HFONT font)
{
    m_hFont = font;
    if (!font) return;
    LOGFONTA lf = {};
    if (!::GetObjectA(font, sizeof lf, &lf)) return;
    lf.lfFaceName[LF_FACESIZE - 1] = '\0';
    CString rule;
    // The height as the font holds it, usually negative: the drawer takes its length.
    rule.Format("font-size:%dpx; color:0x%06X; font-family:%s; font-weight:%d", (int)lf.lfHeight,
                (unsigned)::GetSysColor(COLOR_WINDOWTEXT), lf.lfFaceName, (int)lf.lfWeight);
    // A height of -12, weight 400, black window text and the face Arial give "font-size:-12px;
    // color:0x000000; font-family:Arial; font-weight:400", with the slant added only for an italic
    // font.
    if (lf.lfItalic) rule += "; font-style:italic";
    m_drawer.PutStyleRule("body", rule);
    RedrawControl();
}

// UpdateWindow runs OnPaint before this returns, so callers must have stored their new values
// first. Without a window it does nothing, which lets the setters be used before creation.
void CRVHtmlStatic::RedrawControl()
{
    if (!m_hWnd || !::IsWindow(m_hWnd)) return;
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    ::UpdateWindow(m_hWnd);
}

LRESULT CRVHtmlStatic::OnSetText(WPARAM, LPARAM text)
{
    DropBackground();
    m_strMarkup = text ? CString((const char*)text) : CString();
    RedrawControl();
    return TRUE;
}

LRESULT CRVHtmlStatic::OnGetText(WPARAM size, LPARAM buffer)
{
    const int length = m_strMarkup.GetLength();
    // The text is delivered whole or not at all: 5 characters need a size of at least 6, and with
    // 5 the answer is 0 and the buffer stays untouched.
    if ((int)size <= 0 || !buffer || length >= (int)size) return 0;
    memcpy((char*)buffer, (LPCSTR)m_strMarkup, (size_t)length + 1);
    return length;
}

LRESULT CRVHtmlStatic::OnGetTextLength(WPARAM, LPARAM) { return m_strMarkup.GetLength(); }

LRESULT CRVHtmlStatic::OnSetFont(WPARAM font, LPARAM)
{
    SetBodyFont((HFONT)font);
    return 0;
}

LRESULT CRVHtmlStatic::OnGetFont(WPARAM, LPARAM) { return (LRESULT)m_hFont; }

LRESULT CRVHtmlStatic::OnMarkupRepaint(WPARAM, LPARAM)
{
    // No new measuring here: the markup is drawn again at the place the last paint gave it.
    DrawContent(nullptr);
    return 1;
}

// Expects m_background to be empty, which both callers check. With an empty client area nothing is
// built.
void CRVHtmlStatic::BuildBackground(HDC paintDC, const RECT& client)
{
    const int w = client.right - client.left, h = client.bottom - client.top;
    if (w <= 0 || h <= 0) return;
    m_background.Attach(::CreateCompatibleBitmap(paintDC, w, h));
    CBitmapDC picture((HBITMAP)m_background.m_hObject, paintDC);
    if (!picture.IsValid()) {
        // Leaves no half-made picture cached, so the next paint tries again.
        DropBackground();
        return;
    }
    if (m_bTransparent) {
        ::BitBlt(picture.Get(), 0, 0, w, h, paintDC, client.left, client.top, SRCCOPY);
    } else {
        RECT box = {0, 0, w, h};
        m_fill.FillEffect(picture.Get(), m_nFillEffect, &box, m_crBackground[0], m_crBackground[1], m_crBackground[2],
                          m_nGranularity, kFillColouring);
    }
}

void CRVHtmlStatic::PlaceMarkup(HDC dc, const RECT& client)
{
    const LONG style = (LONG)::GetWindowLongPtrA(m_hWnd, GWL_STYLE);
    // Works on a copy, so the colour wrapping never shows up in the text handed out by WM_GETTEXT.
    CString text = m_strMarkup;
    if (m_crText != kNoTextColour) {
        CString open;
        open.Format("<font color=0x%06X>", (unsigned)m_crText);
        text = open + text + "</font>";
    }
    const int clientW = client.right - client.left, clientH = client.bottom - client.top;
    const int available = clientW - 2 * m_nMarginX - 1;
    m_drawer.m_nMaxWidth = (style & kNoWrapStyle) ? 0 : available;
    m_measured.cx = m_measured.cy = 0;
    m_drawer.MeasureMarkup(dc, text, &m_measured);

    int width = m_measured.cx;
    const bool centredStatic = (style & SS_CENTER) && !(style & kNoWrapStyle);
    // A wrapping centred static keeps its measured width; the others take at least the available
    // width. In a client 200 wide without margins, markup measured at 80 gets a box of 80 in the
    // first case and 199 in the second.
    if (!centredStatic) width = std::max(width, available);
    const int w = std::min(width, clientW), h = std::min((int)m_measured.cy, clientH);

    // The word 13, for example, splits into 1 for left and 12 for vertically centred. A part that
    // is 0 is taken from the static's style.
    int horizontal = m_nAlignment & ALIGN_HORIZONTAL;
    if (horizontal == 0) {
        const LONG type = style & 0x3;
        horizontal = type == SS_CENTER ? ALIGN_HCENTER : (type == SS_RIGHT ? ALIGN_RIGHT : ALIGN_LEFT);
    }
    int vertical = m_nAlignment & ALIGN_VERTICAL;
    if (vertical == 0) vertical = (style & SS_CENTERIMAGE) ? ALIGN_VCENTER : ALIGN_TOP;

    int x = client.left + m_nMarginX;
    if (horizontal == ALIGN_RIGHT) x = client.right - m_nMarginX - w;
    else if (horizontal == ALIGN_HCENTER) x = client.left + (client.right - w - client.left) / 2;
    // The margin counts for top and bottom only. Centred, a box 30 high in a client 80 high starts
    // at 25.
    int y = client.top + m_nMarginY;
    if (vertical == ALIGN_BOTTOM) y = client.bottom - m_nMarginY - h;
    else if (vertical == ALIGN_VCENTER) y = client.top + (client.bottom - h - client.top) / 2;
    // DrawContent draws into this rectangle and OnLButtonDown tests clicks against it, so it must
    // be current before either.
    m_rcText = {x, y, x + w, y + h};
}

void CRVHtmlStatic::OnPaint()
{
    CPaintDC dc(this);
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    // Must precede the drawing: a transparent background is copied from this DC, and would
    // otherwise take the markup with it.
    if (!m_background.m_hObject) BuildBackground(dc, client);
    PlaceMarkup(dc, client);
    DrawContent(dc);
}

void CRVHtmlStatic::DrawContent(HDC dc)
{
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    const int w = client.right - client.left, h = client.bottom - client.top;
    if (w <= 0 || h <= 0) return;
    HDC target = dc ? dc : ::GetDC(m_hWnd);
    if (!target) return;
    if (!m_background.m_hObject) BuildBackground(target, client);
    // Background and markup are put together off screen and reach the target in one copy, so no
    // half-drawn state is seen.
    CBitmap composed;
    composed.Attach(::CreateCompatibleBitmap(target, w, h));
    {
        CBitmapDC copy((HBITMAP)composed.m_hObject, target);
        if (copy.IsValid()) {
            CBitmapDC background((HBITMAP)m_background.m_hObject, target);
            if (background.IsValid()) ::BitBlt(copy.Get(), 0, 0, w, h, background.Get(), 0, 0, SRCCOPY);
            if (!m_strMarkup.IsEmpty()) {
                // Disabled markup is drawn twice for an engraved look: the highlight colour one
                // pixel right and down, then the shadow colour on top at the proper place.
                if (!m_bEnabled) {
                    m_drawer.m_crDisabled = ::GetSysColor(COLOR_BTNHIGHLIGHT);
                    RECT raised = m_rcText;
                    ::OffsetRect(&raised, 1, 1);
                    m_drawer.DrawMarkup(copy.Get(), raised);
                    m_drawer.m_crDisabled = ::GetSysColor(COLOR_BTNSHADOW);
                }
                m_drawer.DrawMarkup(copy.Get(), m_rcText);
            }
            ::BitBlt(target, 0, 0, w, h, copy.Get(), 0, 0, SRCCOPY);
        }
    }
    // Only a DC fetched here is released; one passed in stays the caller's.
    if (!dc) ::ReleaseDC(m_hWnd, target);
}

POINT CRVHtmlStatic::CursorInClient() const
{
    POINT pt = {0, 0};
    ::GetCursorPos(&pt);
    ::ScreenToClient(m_hWnd, &pt);
    return pt;
}

void CRVHtmlStatic::OnMouseMove(UINT, CPoint)
{
    // A tracking request ends once its leave message is sent, so every move asks for it again.
    TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, m_hWnd, 0};
    ::TrackMouseEvent(&track);
    Default();
}

// WM_MOUSELEAVE carries no position, so the cursor is asked for its present one.
void CRVHtmlStatic::OnMouseLeave() { m_drawer.TrackLinkHover(CursorInClient()); }

BOOL CRVHtmlStatic::OnSetCursor(CWnd*, UINT, UINT)
{
    // Returning TRUE without Default keeps the default handling from setting another cursor over a
    // link.
    if (m_bEnabled && m_drawer.TrackLinkHover(CursorInClient())) return TRUE;
    return (BOOL)Default();
}

void CRVHtmlStatic::OnLButtonDown(UINT, CPoint point)
{
    if (m_bEnabled && ::PtInRect(&m_rcText, point)) m_drawer.ActivateLinkAt(point);
    Default();
}

void CRVHtmlStatic::OnEnable(BOOL enable)
{
    Default();
    m_bEnabled = enable ? 1 : 0;
    // The drawer keeps its own copy of the state, which must match before the repaint.
    m_drawer.m_bEnabled = m_bEnabled;
    RedrawControl();
}

void CRVHtmlStatic::OnSize(UINT, int, int)
{
    Default();
    // The colour fill is drawn to the client's size, so the cached one no longer fits.
    if (!m_bTransparent) DropBackground();
    RedrawControl();
}
