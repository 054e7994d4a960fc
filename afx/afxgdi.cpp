// GDI objects and device contexts; each handle is released in exactly one place.
#include "afxwin.h"

// Puts GDI handles under C++ ownership. The Create functions of bitmaps, brushes, pens and fonts
// pass their new handle to Attach, which deletes the one held before, so an object can be created
// again. CDC records ownership in m_owned: a DC from CreateCompatibleDC is deleted, while CPaintDC
// and CClientDC attach theirs as borrowed and give it back to the window in their destructors.
void CRect::NormalizeRect()
{
    // Edges (50, 10, 20, 40) become (20, 10, 50, 40).
    if (left > right) { LONG t = left; left = right; right = t; }
    if (top > bottom) { LONG t = top; top = bottom; bottom = t; }
}

CGdiObject& CGdiObject::operator=(CGdiObject&& other) noexcept
{
    // Without this check a self-move would delete the handle it is about to take.
    if (this != &other) {
        DeleteObject();
        m_hObject = other.Detach();
    }
    return *this;
}

BOOL CGdiObject::Attach(HGDIOBJ obj)
{
    // The old handle is deleted first, so obj must not be the one already held.
    DeleteObject();
    m_hObject = obj;
    return obj != nullptr;
}

HGDIOBJ CGdiObject::Detach()
{
    HGDIOBJ obj = m_hObject;
    m_hObject = nullptr;
    return obj;
}

BOOL CGdiObject::DeleteObject()
{
    if (!m_hObject) return FALSE;
    BOOL ok = ::DeleteObject(m_hObject);
    m_hObject = nullptr;
    return ok;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height)
{
    return Attach(::CreateCompatibleBitmap(dc->m_hDC, width, height));
}

BOOL CBrush::CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }

BOOL CPen::CreatePen(int style, int width, COLORREF color) { return Attach(::CreatePen(style, width, color)); }

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                       BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                       BYTE quality, BYTE pitchAndFamily, const char* faceName)
{
    return Attach(::CreateFontA(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                                outPrecision, clipPrecision, quality, pitchAndFamily, faceName));
}

CDC::~CDC()
{
    if (m_owned) DeleteDC();
}

BOOL CDC::CreateCompatibleDC(CDC* dc)
{
    if (m_owned) DeleteDC();
    // With a null dc the memory DC is compatible with the screen.
    m_hDC = ::CreateCompatibleDC(dc ? dc->m_hDC : nullptr);
    m_owned = m_hDC != nullptr;
    return m_owned;
}

BOOL CDC::DeleteDC()
{
    // A borrowed DC is refused and stays attached.
    if (!m_hDC || !m_owned) return FALSE;
    BOOL ok = ::DeleteDC(m_hDC);
    m_hDC = nullptr;
    m_owned = false;
    return ok;
}

BOOL CDC::Attach(HDC dc)
{
    if (m_owned) DeleteDC();
    m_hDC = dc;
    m_owned = false;
    m_bPrinting = dc && ::GetDeviceCaps(dc, TECHNOLOGY) == DT_RASPRINTER;
    return dc != nullptr;
}

HDC CDC::Detach()
{
    HDC dc = m_hDC;
    m_hDC = nullptr;
    m_owned = false;
    return dc;
}

void CDC::FillSolidRect(LPCRECT rc, COLORREF color)
{
    // Opaque text output with no characters fills rc with the background colour and needs no
    // brush; the DC's own colour is then put back.
    COLORREF old = ::SetBkColor(m_hDC, color);
    ::ExtTextOutA(m_hDC, 0, 0, ETO_OPAQUE, rc, nullptr, 0, nullptr);
    ::SetBkColor(m_hDC, old);
}

CPoint CDC::SetWindowOrg(int x, int y)
{
    // The earlier origin goes back to the caller, who can restore it with a second call.
    POINT old = {};
    ::SetWindowOrgEx(m_hDC, x, y, &old);
    return CPoint(old.x, old.y);
}

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd->GetSafeHwnd()) { Attach(::BeginPaint(m_hWnd, &m_ps)); }

CPaintDC::~CPaintDC()
{
    // Once detached, the DC is out of the base destructor's reach, and EndPaint releases it
    // through m_ps.
    Detach();
    ::EndPaint(m_hWnd, &m_ps);
}

// A null wnd gives the DC of the whole screen, released later with the same null handle.
CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->GetSafeHwnd() : nullptr) { Attach(::GetDC(m_hWnd)); }

CClientDC::~CClientDC()
{
    HDC dc = Detach();
    if (dc) ::ReleaseDC(m_hWnd, dc);
}
