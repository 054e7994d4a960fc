// Owner-drawn drop-down list with a picture face and a bold font.
#pragma once

#include "afxwin.h"

class CZRTComboBox : public CComboBox {
public:
    CZRTComboBox();
    ~CZRTComboBox() override;

    // The face picture from a "PNG" resource; nothing changes when the resource is missing.
    void LoadArrowPng(UINT resourceId);
    void SetBoldFont(int height);

protected:
    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override;
    void OnPaint();
    void OnNcPaint() {}
    void OnSelChange();
    void OnKillFocus(CWnd*);
    void OnLButtonDown(UINT, CPoint);
    DECLARE_MESSAGE_MAP()

private:
    void WithoutRedraw();

    CFont m_font;
    CImage m_imgFace;
};
