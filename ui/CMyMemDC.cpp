// CMyMemDC: a compatible DC and bitmap over the target rectangle, copied back when it goes.
#include "CMyMemDC.h"

CMyMemDC::CMyMemDC(CDC* dc, const RECT& rect) : m_pDC(dc), m_rect(rect), m_bMemDC(!dc->IsPrinting())
{
    if (m_rect.IsRectEmpty()) dc->GetClipBox(&m_rect);
    if (m_bMemDC) {
        CreateCompatibleDC(dc);
        m_bitmap.CreateCompatibleBitmap(dc, m_rect.Width(), m_rect.Height());
        m_pOldBitmap = SelectObject(&m_bitmap);
        SetWindowOrg(m_rect.left, m_rect.top);
    } else {
        Attach(dc->GetSafeHdc());
        m_bPrinting = TRUE;
    }
}

CMyMemDC::~CMyMemDC()
{
    if (m_bMemDC) {
        m_pDC->BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), this, m_rect.left, m_rect.top, SRCCOPY);
        SelectObject(m_pOldBitmap);
    } else {
        Detach();
    }
}
