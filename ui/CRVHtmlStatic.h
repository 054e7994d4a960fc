// Markup static control: a static that shows its window text as markup through its own renderer,
// placed in its client area by an alignment word over a cached background.
#pragma once

#include "CRVDrawManager.h"
#include "CRVHtmlDrawer.h"
#include "afxwin.h"

class CRVHtmlStatic : public CStatic {
public:
    // Sent by the drawer when the hovered link changes: repaint from the last layout.
    enum { WM_MARKUP_REPAINT = WM_APP + 100 };
    // Alignment word: bits 0-1 horizontal, bits 2-3 vertical; 0 in either takes it from the style.
    enum {
        ALIGN_LEFT = 1, ALIGN_RIGHT = 2, ALIGN_HCENTER = 3, ALIGN_HORIZONTAL = 3,
        ALIGN_TOP = 4, ALIGN_BOTTOM = 8, ALIGN_VCENTER = 12, ALIGN_VERTICAL = 12,
    };

    CRVHtmlStatic();
    ~CRVHtmlStatic() override;

    // Drops the background picture and repaints before the window goes.
    BOOL DestroyWindow() override;

    void SetAlignment(int word);
    void SetTransparent(int transparent);
    void SetBackgroundColors(COLORREF begin, COLORREF middle, COLORREF end);
    // The font's size, colour, face, weight and slant become the style of "body".
    void SetBodyFont(HFONT font);
    // Invalidates the whole control and paints it at once.
    void RedrawControl();
    // Composes the background and the markup of the last measuring into dc (the control's own DC
    // when null).
    void DrawContent(HDC dc);

    // The renderer, for its settings (pictures from outside, links).
    CRVHtmlDrawer& GetDrawer() { return m_drawer; }
    // Where the measured markup was placed at the last paint, in client pixels.
    const RECT& GetTextBox() const { return m_rcText; }

protected:
    void PreSubclassWindow() override;
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnEnable(BOOL enable);
    void OnSize(UINT type, int cx, int cy);
    LRESULT OnSetText(WPARAM, LPARAM text);
    LRESULT OnGetText(WPARAM size, LPARAM buffer);
    LRESULT OnGetTextLength(WPARAM, LPARAM);
    LRESULT OnSetFont(WPARAM font, LPARAM);
    LRESULT OnGetFont(WPARAM, LPARAM);
    LRESULT OnMarkupRepaint(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void SetDefaultLinkStyles();
    void DropBackground() { m_background.DeleteObject(); }
    void BuildBackground(HDC paintDC, const RECT& client);
    // Lays the markup out for the paint DC and places it by the alignment word.
    void PlaceMarkup(HDC dc, const RECT& client);
    // What the window procedure of the static class answers, bypassing this control's handlers.
    LRESULT CallStaticProc(UINT msg, WPARAM wParam, LPARAM lParam);
    POINT CursorInClient() const;

    CBitmap m_background;        // cached background of the client area
    int m_nMarginX = 0;
    int m_nMarginY = 0;
    RECT m_rcText = {0, 0, 0, 0};
    SIZE m_measured = {0, 0};
    CRVHtmlDrawer m_drawer;
    int m_nAlignment = 0;
    CString m_strMarkup;
    int m_bEnabled = 1;
    HFONT m_hFont = nullptr;     // the font last given by WM_SETFONT; not owned
    COLORREF m_crText;           // wrapped around the whole markup; (COLORREF)-1: no wrapping
    COLORREF m_crBackground[3];  // begin, middle and end of the background fill
    int m_bTransparent = 1;      // 1: the background is what lay behind the control
    int m_nFillEffect = 0;
    BYTE m_nGranularity = 5;
    CRVDrawManager m_fill;       // draws the background fill
};
