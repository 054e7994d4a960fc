// Picture button: a PNG resource pre-rendered over the parent's background as normal, pressed and grey looks.
#pragma once

#include "afxwin.h"
#include <memory>

class CGdipButton : public CButton {
public:
    CGdipButton();
    ~CGdipButton() override;

    // Replaces the picture; the looks are rendered again at the next paint.
    BOOL LoadPngImage(UINT resourceId);

    int m_bFixedLook = 0; // 1: always the grey-scale look, never hover or pressed

    // One pre-rendered look: a DC holding a bitmap of the button's client size.
    struct Picture {
        CDC dc;
        CBitmap bitmap;
        HGDIOBJ oldBitmap = nullptr;
        ~Picture();
    };

protected:
    void PreSubclassWindow() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    BOOL OnEraseBkgnd(CDC* dc);
    HBRUSH CtlColor(CDC* dc, UINT ctlColor);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnSize(UINT type, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    void PreRender(CDC* paintDC);
    void RenderLooks(CDC* paintDC, bool all);
    void CaptureBackground(CDC* like, const CRect& client);

    CString m_strCaption;
    int m_nDirty = 0;
    BYTE m_captionColor[3] = { 255, 0, 0 };
    int m_nCaptionFontSize = 25;
    float m_captionRect[4] = { 0.0f, 76.0f, 131.0f, 25.0f };
    int m_bPreRendered = 0;
    std::unique_ptr<CGdiPlusBitmapResource> m_pImage;
    std::unique_ptr<Picture> m_pBackground, m_pNormal, m_pPressed, m_pGrey;
    Picture* m_pCurrent = nullptr;
};
