// Off-screen drawing surface for one paint: everything drawn into it reaches the target DC at once.
#pragma once

#include "afxwin.h"

class CMyMemDC : public CDC {
public:
    // An empty rect stands for the target's clip box. A printer DC is drawn into directly.
    CMyMemDC(CDC* dc, const RECT& rect);
    ~CMyMemDC() override;
    CMyMemDC(const CMyMemDC&) = delete;
    CMyMemDC& operator=(const CMyMemDC&) = delete;

private:
    CBitmap m_bitmap;
    HGDIOBJ m_pOldBitmap = nullptr;
    CDC* m_pDC;
    CRect m_rect;
    BOOL m_bMemDC;
};
