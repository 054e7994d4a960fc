// Owners for the GDI pieces the drawing helpers create: icons, 32-bit sections and memory DCs with a
// bitmap selected into them.
#pragma once

#include "CScopedHandle.h"
#include "afxwin.h"

struct CIconTraits {
    static HICON Empty() { return nullptr; }
    static bool IsValid(HICON h) { return h != nullptr; }
    static bool Close(HICON h) { return DestroyIcon(h) != FALSE; }
};
typedef CScopedResource<HICON, CIconTraits> CIconHandle;

// The two bitmaps GetIconInfo hands out, deleted together.
class CIconBitmaps {
public:
    bool Load(HICON icon);
    HBITMAP Mask() const { return (HBITMAP)m_mask.m_hObject; }
    HBITMAP Color() const { return (HBITMAP)m_color.m_hObject; }
    POINT HotSpot() const { return m_hotSpot; }
private:
    CBitmap m_mask;
    CBitmap m_color;
    POINT m_hotSpot = {0, 0};
};

// A bottom-up 32-bit device-independent section: pixel 0xAARRGGBB, row 0 in memory is the bottom row.
class CDibSection32 {
public:
    bool Create(int width, int height);
    HBITMAP Get() const { return (HBITMAP)m_bitmap.m_hObject; }
    HBITMAP Detach() { m_bits = nullptr; return (HBITMAP)m_bitmap.Detach(); }
    DWORD* Bits() const { return m_bits; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    size_t PixelCount() const { return (size_t)m_width * (size_t)m_height; }
private:
    CBitmap m_bitmap;
    DWORD* m_bits = nullptr;
    int m_width = 0;
    int m_height = 0;
};

// A memory DC holding one bitmap; the DC's first bitmap is put back before the DC is deleted.
class CBitmapDC {
public:
    explicit CBitmapDC(HBITMAP bitmap, HDC reference = nullptr);
    ~CBitmapDC();
    CBitmapDC(const CBitmapDC&) = delete;
    CBitmapDC& operator=(const CBitmapDC&) = delete;
    bool IsValid() const { return m_dc.m_hDC != nullptr && m_old != nullptr; }
    HDC Get() const { return m_dc.m_hDC; }
private:
    CDC m_dc;
    HGDIOBJ m_old = nullptr;
};

// Selects a GDI object into a DC for one scope.
class CSelectInDC {
public:
    CSelectInDC(HDC dc, HGDIOBJ obj) : m_dc(dc), m_old(obj ? ::SelectObject(dc, obj) : nullptr) {}
    ~CSelectInDC() { if (m_old) ::SelectObject(m_dc, m_old); }
    CSelectInDC(const CSelectInDC&) = delete;
    CSelectInDC& operator=(const CSelectInDC&) = delete;
private:
    HDC m_dc;
    HGDIOBJ m_old;
};

// Saves the whole state of a DC and gives it back however the scope ends.
class CSavedDC {
public:
    explicit CSavedDC(HDC dc) : m_dc(dc), m_saved(dc ? ::SaveDC(dc) : 0) {}
    ~CSavedDC()
    {
        if (m_saved) ::RestoreDC(m_dc, m_saved);
    }
    CSavedDC(const CSavedDC&) = delete;
    CSavedDC& operator=(const CSavedDC&) = delete;
private:
    HDC m_dc;
    int m_saved;
};

// Copies the cx x cy top-left part of a bitmap into a new 32-bit section; false when anything fails.
bool CopyBitmapToSection(HBITMAP source, int cx, int cy, CDibSection32& out);
// Copies the rectangle (x, y, cx, cy) of a DC into a new 32-bit section.
bool CopyDCToSection(HDC source, int x, int y, int cx, int cy, CDibSection32& out);
// Copies a section to (x, y) of a DC.
bool CopySectionToDC(const CDibSection32& section, HDC dest, int x, int y);

// The part of area that the DC can show (its clip box); false when none of it can be seen. A DC
// without a clip box keeps the whole area.
bool VisiblePart(HDC dc, const RECT& area, RECT* visible);
