// CZRTComboBox: paints its closed face itself and draws its list items.
#include "CZRTComboBox.h"
#include "ResourceImage.h"
#include <gdiplus.h>

// Paints the closed face of a combo box and the rows of its list. OnPaint lays down a white
// ground, then the picture from LoadArrowPng or, without one, a frame with an arrow, and the
// window text on top. Selection changes, focus loss and mouse presses end by invalidating the
// control, which brings control back to OnPaint. SetBoldFont sends messages, so the window must
// exist before it is called.
CZRTComboBox::CZRTComboBox() = default;
CZRTComboBox::~CZRTComboBox() = default;

BEGIN_MESSAGE_MAP(CZRTComboBox, CComboBox)
    ON_WM_PAINT()
    ON_WM_NCPAINT()
    ON_CONTROL_REFLECT(CBN_SELCHANGE, OnSelChange)
    ON_WM_KILLFOCUS()
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

void CZRTComboBox::LoadArrowPng(UINT resourceId)
{
    HRSRC res = ::FindResourceA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(resourceId), "PNG");
    if (!res) return;
    // Reached only once the resource is found, so an unknown id keeps the present face.
    m_imgFace.Destroy();
    LoadResourceImage(m_imgFace, res);
}

void CZRTComboBox::SetBoldFont(int height)
{
    CFont font;
    font.CreateFont(height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, CLEARTYPE_NATURAL_QUALITY, FF_SWISS, "Verdana");
    // The control keeps this handle and not a copy, so the font has to live on in a member.
    SendMessage(WM_SETFONT, (WPARAM)font.GetSafeHandle(), TRUE);
    // The old font goes only once the control holds the new one.
    m_font = std::move(font);
}

void CZRTComboBox::OnPaint()
{
    CPaintDC dc(this);
    CRect r;
    ::GetWindowRect(m_hWnd, &r);
    r.NormalizeRect();
    // Screen coordinates become a rectangle at the origin: a window from (200,100) to (320,130)
    // gives (0,0,120,30).
    r.OffsetRect(-r.left, -r.top);
    dc.FillSolidRect(&r, RGB(255, 255, 255));
    if (!m_imgFace.IsNull()) {
        m_imgFace.Draw(dc, 0, 0);
    } else {
        CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
        HGDIOBJ oldPen = dc.SelectObject(&pen);
        HGDIOBJ oldBrush = dc.SelectStockObject(NULL_BRUSH);
        dc.Rectangle(&r);
        // Brush and pen go back before the pen's destructor runs, as GDI does not delete a
        // selected pen.
        dc.SelectObject(oldBrush);
        dc.SelectObject(oldPen);
        Gdiplus::Graphics g(dc.GetSafeHdc());
        g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        int half = r.Height() / 2;
        // A triangle pointing down: for 120 by 30 the corners are (110,13), (107,17) and (104,13).
        Gdiplus::Point arrow[3] = { Gdiplus::Point(r.right - 10, half - 2), Gdiplus::Point(r.right - 13, half + 2),
                                    Gdiplus::Point(r.right - 16, half - 2) };
        Gdiplus::Pen outline(Gdiplus::Color(255, 37, 39, 37), 2.0f);
        Gdiplus::SolidBrush fill(Gdiplus::Color(255, 0, 0, 0));
        g.DrawPolygon(&outline, arrow, 3);
        g.FillPolygon(&fill, arrow, 3);
    }
    CString text;
    GetWindowText(text);
    HGDIOBJ oldFont = dc.SelectObject((HGDIOBJ)SendMessage(WM_GETFONT));
    dc.SetBkMode(TRANSPARENT);
    // The 18 pixels kept free on the right hold the text clear of the arrow, which starts at right
    // - 16.
    CRect textRect(6, 4, r.right - 18, r.bottom - 4);
    dc.DrawText(text, &textRect, DT_SINGLELINE | DT_VCENTER);
    dc.SelectObject(oldFont);
}

void CZRTComboBox::DrawItem(LPDRAWITEMSTRUCT dis)
{
    CTempDC dc(dis->hDC);
    COLORREF text, back;
    if (dis->itemState & ODS_SELECTED) {
        // The inverted text colour, with the top byte cleared to stay a plain RGB value: black
        // 0x000000 gives white 0xFFFFFF.
        text = (~::GetSysColor(COLOR_WINDOWTEXT)) & 0x00FFFFFF;
        back = ::GetSysColor(COLOR_HIGHLIGHT);
    } else {
        text = ::GetSysColor(COLOR_WINDOWTEXT);
        back = ::GetSysColor(COLOR_WINDOW);
    }
    CRect rc(dis->rcItem);
    dc.FillSolidRect(&rc, back);
    // No item to draw, as with an empty list: the background is enough, and there is no text to
    // fetch.
    if (dis->itemID == (UINT)-1) return;
    rc.left += 3;
    CString item;
    GetLBText((int)dis->itemID, item);
    if (dis->itemState & ODS_DISABLED) text = ::GetSysColor(COLOR_GRAYTEXT);
    dc.SetTextColor(text);
    dc.SetBkMode(TRANSPARENT);
    dc.DrawText(item, &rc, DT_SINGLELINE | DT_VCENTER);
}

void CZRTComboBox::MeasureItem(LPMEASUREITEMSTRUCT mis) { mis->itemHeight = 30; }

void CZRTComboBox::OnSelChange() { ::InvalidateRect(m_hWnd, nullptr, TRUE); }

// The list opens and closes without flicker: no redraw while the default handling runs.
void CZRTComboBox::WithoutRedraw()
{
    SendMessage(WM_SETREDRAW, FALSE);
    // Default() passes on the message being handled, with its original parameters, so this works
    // only inside a message handler.
    Default();
    SendMessage(WM_SETREDRAW, TRUE);
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CZRTComboBox::OnKillFocus(CWnd*) { WithoutRedraw(); }
void CZRTComboBox::OnLButtonDown(UINT, CPoint) { WithoutRedraw(); }
