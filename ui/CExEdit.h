// Edit field with its own colours, font and frame; takes its own focus notifications.
#pragma once

#include "afxwin.h"
#include <memory>

// Holds the values behind the edit field's look and the GDI objects made from them. The setters
// turn the font and background values into m_pFont and m_brBack, while the public frame fields are
// plain switches read whenever the frame is painted, so changing one repaints nothing by itself.
class CExEdit : public CEdit {
public:
    CExEdit();
    ~CExEdit() override;

    void SetBackColor(COLORREF color);
    void SetTextColor(COLORREF color) { m_crText = color; }
    void SetFontHeight(int height);
    void SetFontStyle(int italic, int bold, int underline);
    void CreateEditFont();

    int m_bNoFrame = 0;     // 1: the frame is not painted
    int m_nBorderStyle = 0; // 1: rounded frame

    COLORREF GetBackColor() const { return m_crBack; }
    COLORREF GetTextColor() const { return m_crText; }

protected:
    HBRUSH CtlColor(CDC* dc, UINT ctlColor);
    void OnNcPaint() {}
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseHover(UINT, CPoint) {}
    void OnMouseLeave() {}
    void OnSetFocusReflect() {}
    void OnKillFocusReflect();
    DECLARE_MESSAGE_MAP()

private:
    void PaintFrame();

    int m_nFontHeight = 200;
    COLORREF m_crText = RGB(0, 0, 0);
    COLORREF m_crBack = RGB(152, 228, 231);
    int m_bItalic = 0;
    int m_bBold = 0;
    int m_bUnderline = 0;
    CString m_strFaceName = "Verdana";
    CBrush m_brBack;
    // Owned here: WM_SETFONT leaves ownership with the sender.
    std::unique_ptr<CFont> m_pFont;
};
