// CExEdit: colours through the reflected control-colour notification, no window frame.
#include "CExEdit.h"

// Keeps a text colour, a background brush and a font for the edit field. CtlColor hands the
// current colours to the DC and paints the frame first, so both depend on that notification
// arriving. The colour setters only store values, which show at the next notification, while the
// font setters build and send a new font at once. The brush has to exist from construction on,
// because CtlColor returns it.
CExEdit::CExEdit() { m_brBack.CreateSolidBrush(m_crBack); }

CExEdit::~CExEdit() = default;

BEGIN_MESSAGE_MAP(CExEdit, CEdit)
    ON_WM_CTLCOLOR_REFLECT()
    ON_WM_NCPAINT()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSEHOVER()
    ON_WM_MOUSELEAVE()
    ON_CONTROL_REFLECT(EN_SETFOCUS, OnSetFocusReflect)
    ON_CONTROL_REFLECT(EN_KILLFOCUS, OnKillFocusReflect)
END_MESSAGE_MAP()

void CExEdit::SetBackColor(COLORREF color)
{
    m_crBack = color;
    // The CBrush has to give up its old handle before CreateSolidBrush can attach a new one.
    m_brBack.DeleteObject();
    m_brBack.CreateSolidBrush(color);
}

void CExEdit::SetFontHeight(int height)
{
    m_nFontHeight = height;
    CreateEditFont();
}

void CExEdit::SetFontStyle(int italic, int bold, int underline)
{
    m_bItalic = italic;
    m_bBold = bold;
    m_bUnderline = underline;
    CreateEditFont();
}

void CExEdit::CreateEditFont()
{
    std::unique_ptr<CFont> font(new CFont());
    font->CreateFont(m_nFontHeight, 0, 0, 0, m_bBold ? FW_BOLD : FW_NORMAL, (BYTE)m_bItalic, (BYTE)m_bUnderline, 0,
                     DEFAULT_CHARSET, OUT_CHARACTER_PRECIS, CLIP_CHARACTER_PRECIS, CLEARTYPE_NATURAL_QUALITY, 0,
                     m_strFaceName);
    // The control lets go of the old font before it is deleted.
    if (m_hWnd) SendMessage(WM_SETFONT, (WPARAM)font->GetSafeHandle(), TRUE);
    // Without a window no WM_SETFONT has gone out and the font is only stored here.
    m_pFont = std::move(font);
}

HBRUSH CExEdit::CtlColor(CDC* dc, UINT)
{
    PaintFrame();
    dc->SetTextColor(m_crText);
    dc->SetBkColor(m_crBack);
    dc->SetBkMode(TRANSPARENT);
    return m_brBack;
}

void CExEdit::PaintFrame()
{
    if (m_bNoFrame) return;
    CClientDC dc(this);
    CRect rc;
    ::GetClientRect(m_hWnd, &rc);
    if (m_nBorderStyle == 1) {
        dc.SetBkMode(TRANSPARENT);
        dc.FillSolidRect(&rc, RGB(255, 255, 255));
        CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
        HGDIOBJ old = dc.SelectObject(&pen);
        rc.InflateRect(1, 1);
        dc.RoundRect(&rc, CPoint(7, 7));
        // The pen must leave the DC before its destructor deletes it.
        dc.SelectObject(old);
    } else {
        rc.InflateRect(1, 1);
        dc.Rectangle(&rc);
        rc.InflateRect(1, 1);
        dc.Rectangle(&rc);
    }
}

void CExEdit::OnMouseMove(UINT, CPoint)
{
    TRACKMOUSEEVENT tme = { sizeof tme, TME_HOVER | TME_LEAVE, m_hWnd, HOVER_DEFAULT };
    ::TrackMouseEvent(&tme);
    Default();
}

void CExEdit::OnKillFocusReflect() { PostMessage(WM_USER + 1); }
