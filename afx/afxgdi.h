// GDI layer: points and rectangles, owned GDI objects, device contexts (memory, paint, client).
#pragma once

#include <winsock2.h>
#include <windows.h>

// Thin value and owner types over Win32 GDI structures and handles. CPoint, CSize and CRect add no
// data to their Win32 bases, so they can be passed where the API wants the plain struct.
// CGdiObject owns one handle, and its derived classes add the ways to create it and a typed
// conversion; CDC wraps a drawing context that it owns or borrows. To draw, select an object into
// a CDC, keep the handle that SelectObject returns, and select that one back before the object is
// destroyed, since a selected object must not be deleted.
class CWnd;

struct CPoint : POINT {
    CPoint(int px = 0, int py = 0) { x = px; y = py; }
    // Unpacks the position in a mouse message's lParam. The casts to short keep the sign: a low
    // word of 0xFFFB is -5, not 65531, as happens left of the client area during mouse capture.
    // The argument must have type LPARAM; an int picks the constructor above and sets only x.
    explicit CPoint(LPARAM lp) { x = (short)LOWORD(lp); y = (short)HIWORD(lp); }
};

struct CSize : SIZE {
    CSize(int w = 0, int h = 0) { cx = w; cy = h; }
};

struct CRect : RECT {
    CRect() { left = top = right = bottom = 0; }
    CRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
    CRect(const RECT& rc) { left = rc.left; top = rc.top; right = rc.right; bottom = rc.bottom; }
    // Negative while left is greater than right, until NormalizeRect swaps them.
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CPoint TopLeft() const { return CPoint(left, top); }
    BOOL IsRectEmpty() const { return ::IsRectEmpty(this); }
    // The right and bottom edges lie outside: (0, 0, 10, 10) contains (9, 9) but not (10, 10).
    BOOL PtInRect(POINT pt) const { return ::PtInRect(this, pt); }
    void OffsetRect(int dx, int dy) { ::OffsetRect(this, dx, dy); }
    // Moves each edge outwards, so a width grows by twice dx; negative values shrink the
    // rectangle.
    void InflateRect(int dx, int dy) { ::InflateRect(this, dx, dy); }
    void NormalizeRect();
    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }
};

// One GDI object, deleted with its owner; never copied.
class CGdiObject {
public:
    CGdiObject() = default;
    virtual ~CGdiObject() { DeleteObject(); }
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;
    // Detach empties the source, so the handle keeps a single owner.
    CGdiObject(CGdiObject&& other) noexcept : m_hObject(other.Detach()) {}
    CGdiObject& operator=(CGdiObject&& other) noexcept;

    // Null when empty. Writing it directly bypasses the deletion that Attach does for the old
    // handle.
    HGDIOBJ m_hObject = nullptr;
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    BOOL Attach(HGDIOBJ obj);
    // The caller takes over the handle and has to delete it.
    HGDIOBJ Detach();
    BOOL DeleteObject();
};

class CBitmap : public CGdiObject {
public:
    // The bitmap takes its colour format from dc. A new memory DC holds a monochrome bitmap, so
    // pass a window's DC to get colours.
    BOOL CreateCompatibleBitmap(class CDC* dc, int width, int height);
    operator HBITMAP() const { return (HBITMAP)m_hObject; }
};

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    // A constructor cannot report failure; GetSafeHandle is null then.
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    BOOL CreateSolidBrush(COLORREF color);
    operator HBRUSH() const { return (HBRUSH)m_hObject; }
};

class CPen : public CGdiObject {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    BOOL CreatePen(int style, int width, COLORREF color);
    operator HPEN() const { return (HPEN)m_hObject; }
};

class CFont : public CGdiObject {
public:
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                    BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                    BYTE pitchAndFamily, const char* faceName);
    operator HFONT() const { return (HFONT)m_hObject; }
};

// A device context; CreateCompatibleDC gives an owned memory DC, Attach a borrowed one.
class CDC {
public:
    CDC() = default;
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC m_hDC = nullptr;
    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }

    BOOL CreateCompatibleDC(CDC* dc);
    BOOL DeleteDC();
    BOOL Attach(HDC dc);
    HDC Detach();
    BOOL IsPrinting() const { return m_bPrinting; }

    HGDIOBJ SelectObject(HGDIOBJ obj) { return ::SelectObject(m_hDC, obj); }
    // obj must not be null, as its handle is read here.
    HGDIOBJ SelectObject(CGdiObject* obj) { return ::SelectObject(m_hDC, obj->m_hObject); }
    HGDIOBJ SelectStockObject(int index) { return ::SelectObject(m_hDC, ::GetStockObject(index)); }
    BOOL BitBlt(int x, int y, int w, int h, CDC* src, int xSrc, int ySrc, DWORD rop)
    {
        // A null src suits raster operations that use no source, such as PATCOPY.
        return ::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, xSrc, ySrc, rop);
    }
    BOOL BitBlt(int x, int y, int w, int h, HDC src, int xSrc, int ySrc, DWORD rop)
    {
        return ::BitBlt(m_hDC, x, y, w, h, src, xSrc, ySrc, rop);
    }
    void FillSolidRect(LPCRECT rc, COLORREF color);
    void FillRect(LPCRECT rc, HBRUSH brush) { ::FillRect(m_hDC, rc, brush); }
    // Outlines with the selected pen and fills with the selected brush.
    BOOL Rectangle(LPCRECT rc) { return ::Rectangle(m_hDC, rc->left, rc->top, rc->right, rc->bottom); }
    BOOL RoundRect(LPCRECT rc, POINT corner)
    {
        return ::RoundRect(m_hDC, rc->left, rc->top, rc->right, rc->bottom, corner.x, corner.y);
    }
    COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
    COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
    int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
    int GetClipBox(LPRECT rc) const { return ::GetClipBox(m_hDC, rc); }
    CPoint SetWindowOrg(int x, int y);
    // The length of -1 makes GDI count the characters, so text must end in a zero byte.
    int DrawText(const char* text, LPRECT rc, UINT format) { return ::DrawTextA(m_hDC, text, -1, rc, format); }

protected:
    bool m_owned = false; // created here (DeleteDC on destruction)
    // Worked out in Attach from the device's technology.
    BOOL m_bPrinting = FALSE;
};

// Borrows a DC for the length of one handler.
class CTempDC : public CDC {
public:
    explicit CTempDC(HDC dc) { Attach(dc); }
    ~CTempDC() override { Detach(); }
};

// Belongs in a WM_PAINT handler: BeginPaint marks the update region as valid, and without that
// Windows would keep sending WM_PAINT.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps{};
private:
    // Kept for the destructor, which must name the same window to EndPaint.
    HWND m_hWnd;
};

// Holds a client-area DC for as long as the object lives; suited to drawing outside WM_PAINT.
class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;
private:
    HWND m_hWnd;
};
