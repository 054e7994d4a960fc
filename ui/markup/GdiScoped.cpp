// GDI owners of the drawing helpers and the copies between bitmaps, DCs and 32-bit sections.
#include "GdiScoped.h"

// Moves pixels between bitmaps, device contexts and 32-bit sections through BitBlt, and finds
// which part of a rectangle a DC can show. The copies into a section first make it anew with
// Create, then select it into a CBitmapDC, whose IsValid tells whether both the DC and the
// selection worked. A section's pixels are also open to plain memory access, so GdiFlush is called
// around the blits to finish queued GDI drawing before the pixels are read.
bool CIconBitmaps::Load(HICON icon)
{
    ICONINFO info = {};
    if (!icon || !::GetIconInfo(icon, &info)) return false;
    m_mask.Attach(info.hbmMask);
    m_color.Attach(info.hbmColor);
    m_hotSpot.x = (LONG)info.xHotspot;
    m_hotSpot.y = (LONG)info.yHotspot;
    return m_mask.m_hObject != nullptr;
}

bool CDibSection32::Create(int width, int height)
{
    m_bitmap.DeleteObject();
    m_bits = nullptr;
    // Cleared before the checks, so a failed Create leaves an empty section and not the former
    // size or pixels.
    m_width = m_height = 0;
    if (width <= 0 || height <= 0) return false;
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = width;
    bmi.bmiHeader.biHeight = height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bmp = ::CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bmp) return false;
    m_bitmap.Attach(bmp);
    if (!bits) {
        m_bitmap.DeleteObject();
        return false;
    }
    m_bits = (DWORD*)bits;
    m_width = width;
    m_height = height;
    return true;
}

CBitmapDC::CBitmapDC(HBITMAP bitmap, HDC reference)
{
    if (!bitmap) return;
    CDC ref;
    ref.Attach(reference);
    if (!m_dc.CreateCompatibleDC(reference ? &ref : nullptr)) return;
    m_old = ::SelectObject(m_dc.m_hDC, bitmap);
    if (m_old == HGDI_ERROR) m_old = nullptr;
}

CBitmapDC::~CBitmapDC()
{
    // This body runs before m_dc is destroyed, and a bitmap still selected into a DC cannot be
    // deleted by its owner.
    if (m_old) ::SelectObject(m_dc.m_hDC, m_old);
}

bool CopyBitmapToSection(HBITMAP source, int cx, int cy, CDibSection32& out)
{
    if (!out.Create(cx, cy)) return false;
    CBitmapDC src(source);
    CBitmapDC dst(out.Get());
    if (!src.IsValid() || !dst.IsValid()) return false;
    ::GdiFlush();
    return ::BitBlt(dst.Get(), 0, 0, cx, cy, src.Get(), 0, 0, SRCCOPY) != FALSE && ::GdiFlush() != FALSE;
}

bool CopyDCToSection(HDC source, int x, int y, int cx, int cy, CDibSection32& out)
{
    if (!source || !out.Create(cx, cy)) return false;
    CBitmapDC dst(out.Get(), source);
    if (!dst.IsValid()) return false;
    BOOL ok = ::BitBlt(dst.Get(), 0, 0, cx, cy, source, x, y, SRCCOPY);
    ::GdiFlush();
    return ok != FALSE;
}

bool CopySectionToDC(const CDibSection32& section, HDC dest, int x, int y)
{
    if (!dest || !section.Get()) return false;
    ::GdiFlush();
    CBitmapDC src(section.Get(), dest);
    if (!src.IsValid()) return false;
    return ::BitBlt(dest, x, y, section.Width(), section.Height(), src.Get(), 0, 0, SRCCOPY) != FALSE;
}

bool VisiblePart(HDC dc, const RECT& area, RECT* visible)
{
    *visible = area;
    if (area.right <= area.left || area.bottom <= area.top) return false;
    RECT clip = {0, 0, 0, 0};
    int kind = ::GetClipBox(dc, &clip);
    if (kind == ERROR) return true;
    if (kind == NULLREGION) return false;
    // An area of (0, 0, 100, 20) under a clip box of (40, 0, 200, 200) gives (40, 0, 100, 20);
    // with no overlap IntersectRect empties visible and the result is false.
    return ::IntersectRect(visible, &area, &clip) != FALSE;
}
