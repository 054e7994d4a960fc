// CGdipButton: renders its looks once per picture, then paints by copying the look of the moment.
#include "CGdipButton.h"
#include "CMyMemDC.h"
#include "TextFormat.h"
#include <gdiplus.h>

namespace {
// Luminance weights 0.3, 0.59, 0.11 for each of red, green and blue; alpha kept.
const Gdiplus::ColorMatrix kGreyMatrix = { {
    { 0.30f, 0.30f, 0.30f, 0.0f, 0.0f },
    { 0.59f, 0.59f, 0.59f, 0.0f, 0.0f },
    { 0.11f, 0.11f, 0.11f, 0.0f, 0.0f },
    { 0.0f, 0.0f, 0.0f, 1.0f, 0.0f },
    { 0.0f, 0.0f, 0.0f, 0.0f, 1.0f },
} };
}

CGdipButton::Picture::~Picture()
{
    // A bitmap cannot be deleted while a DC holds it, and the bitmap member is destroyed before
    // dc, so the original bitmap goes back first.
    if (oldBitmap) dc.SelectObject(oldBitmap);
}

CGdipButton::CGdipButton() = default;

CGdipButton::~CGdipButton() = default;

BEGIN_MESSAGE_MAP(CGdipButton, CButton)
    ON_WM_ERASEBKGND()
    ON_WM_CTLCOLOR_REFLECT()
    ON_WM_LBUTTONUP()
    ON_WM_SIZE()
END_MESSAGE_MAP()

void CGdipButton::PreSubclassWindow()
{
    // The button type is replaced as a whole, since the types are values within BS_TYPEMASK and
    // not separate flags. BS_OWNERDRAW is what makes painting arrive in DrawItem.
    LONG_PTR style = ::GetWindowLongPtrA(m_hWnd, GWL_STYLE);
    ::SetWindowLongPtrA(m_hWnd, GWL_STYLE, (style & ~(LONG_PTR)BS_TYPEMASK) | BS_OWNERDRAW);
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// A double click counts as a second click; mouse moves never reach the button (no hover look).
BOOL CGdipButton::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_LBUTTONDBLCLK) msg->message = WM_LBUTTONDOWN;
    if (msg->message == WM_MOUSEMOVE) return TRUE;
    return CButton::PreTranslateMessage(msg);
}

BOOL CGdipButton::LoadPngImage(UINT resourceId)
{
    m_pImage.reset();
    m_bPreRendered = 0;
    // Cleared together with the looks it may point into. If the load below fails, it stays null
    // and DrawItem paints nothing.
    m_pCurrent = nullptr;
    m_pNormal.reset();
    m_pPressed.reset();
    m_pGrey.reset();
    std::unique_ptr<CGdiPlusBitmapResource> image(new CGdiPlusBitmapResource());
    if (!image->Load(resourceId, "PNG")) return FALSE;
    m_pImage = std::move(image);
    return TRUE;
}

// No erasing is needed, as each look covers the whole client area with the parent's background
// included; erasing would only flicker.
BOOL CGdipButton::OnEraseBkgnd(CDC*) { return TRUE; }

// The system sends this notification ahead of the draw request, so the looks are ready when
// DrawItem picks one. The null brush leaves the colour to the parent.
HBRUSH CGdipButton::CtlColor(CDC* dc, UINT)
{
    if (m_pImage) PreRender(dc);
    return nullptr;
}

void CGdipButton::PreRender(CDC* paintDC)
{
    if (!m_bPreRendered) {
        RenderLooks(paintDC, true);
        if (!m_pCurrent) m_pCurrent = m_pNormal.get();
        m_bPreRendered = 1;
    }
    if (m_nDirty) {
        Picture* current = m_pCurrent;
        // Compared before the resets, because afterwards the pointer would refer to a deleted
        // look. A current grey look is kept, as the partial rendering does not touch it.
        bool wasNormalOrPressed = current && (current == m_pNormal.get() || current == m_pPressed.get());
        m_pNormal.reset();
        m_pPressed.reset();
        RenderLooks(paintDC, false);
        if (wasNormalOrPressed || !m_pCurrent) m_pCurrent = m_pNormal.get();
        m_nDirty = 0;
    }
}

// Copies the parent's pixels from where the button sits, with the button's screen rectangle mapped
// to the parent's client coordinates. The looks are drawn over this copy, which is kept until
// OnSize drops it.
void CGdipButton::CaptureBackground(CDC* like, const CRect& client)
{
    m_pBackground.reset(new Picture());
    Picture& bk = *m_pBackground;
    bk.dc.CreateCompatibleDC(like);
    bk.bitmap.CreateCompatibleBitmap(like, client.Width(), client.Height());
    bk.oldBitmap = bk.dc.SelectObject(&bk.bitmap);
    HWND parent = ::GetParent(m_hWnd);
    RECT rc;
    ::GetWindowRect(m_hWnd, &rc);
    ::MapWindowPoints(nullptr, parent, (POINT*)&rc, 2);
    HDC parentDC = ::GetDC(parent);
    ::BitBlt(bk.dc, 0, 0, client.Width(), client.Height(), parentDC, rc.left, rc.top, SRCCOPY);
    ::ReleaseDC(parent, parentDC);
}

// Renders the missing looks into an off-screen DC and keeps a copy of each: background, normal,
// pressed (picture and caption one pixel right and down) and, with all, the grey look.
void CGdipButton::RenderLooks(CDC* paintDC, bool all)
{
    CRect client;
    ::GetClientRect(m_hWnd, &client);
    if (client.IsRectEmpty()) return;
    // On leaving, mem copies its last content to paintDC; the look DrawItem copies afterwards
    // covers it.
    CMyMemDC mem(paintDC, client);
    if (!m_pBackground) CaptureBackground(paintDC, client);
    Gdiplus::Bitmap* image = *m_pImage;
    const int w = (int)image->GetWidth(), h = (int)image->GetHeight();
    std::wstring caption = AnsiToWide(m_strCaption);

    auto render = [&](std::unique_ptr<Picture>& slot, int offset, bool grey) {
        // A filled slot is left alone, so a caller chooses what to render anew by resetting slots
        // first.
        if (slot) return;
        // mem still holds the previous look, so each one starts from a fresh background.
        mem.BitBlt(0, 0, client.Width(), client.Height(), &m_pBackground->dc, 0, 0, SRCCOPY);
        {
            Gdiplus::Graphics g(mem.GetSafeHdc());
            g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
            if (grey) {
                Gdiplus::ImageAttributes attributes;
                // Pure red, 255, comes out as 0.30 * 255, about 76, in all three channels. The
                // grey look gets no caption.
                attributes.SetColorMatrix(&kGreyMatrix);
                g.DrawImage(image, Gdiplus::Rect(0, 0, w, h), 0, 0, w, h, Gdiplus::UnitPixel, &attributes);
            } else {
                g.DrawImage(image, offset, offset, w, h);
                if (!caption.empty()) {
                    Gdiplus::Font font(L"Verdana", (Gdiplus::REAL)m_nCaptionFontSize, Gdiplus::FontStyleBold,
                                       Gdiplus::UnitPixel);
                    Gdiplus::StringFormat format;
                    format.SetAlignment(Gdiplus::StringAlignmentCenter);
                    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
                    Gdiplus::SolidBrush brush(Gdiplus::Color(255, m_captionColor[0], m_captionColor[1], m_captionColor[2]));
                    // With the default rectangle the normal caption box is (0, 76, 131, 25) and
                    // the pressed one (1, 77, 131, 25): it moves without changing size.
                    Gdiplus::RectF box(m_captionRect[0] + offset, m_captionRect[1] + offset, m_captionRect[2],
                                       m_captionRect[3]);
                    g.DrawString(caption.c_str(), -1, &font, box, &format, &brush);
                }
            }
            // GDI+ may hold drawing back, so it is completed before the GDI copy below reads the
            // pixels.
            g.Flush(Gdiplus::FlushIntentionSync);
        }
        slot.reset(new Picture());
        slot->dc.CreateCompatibleDC(paintDC);
        slot->bitmap.CreateCompatibleBitmap(paintDC, client.Width(), client.Height());
        slot->oldBitmap = slot->dc.SelectObject(&slot->bitmap);
        slot->dc.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
    };
    render(m_pNormal, 0, false);
    render(m_pPressed, 1, false);
    if (all) render(m_pGrey, 0, true);
}

void CGdipButton::DrawItem(LPDRAWITEMSTRUCT dis)
{
    // The fixed look wins over the pressed state. A look that was not rendered is null, and then
    // nothing is drawn.
    if (m_bFixedLook) m_pCurrent = m_pGrey.get();
    else m_pCurrent = (dis->itemState & ODS_SELECTED) ? m_pPressed.get() : m_pNormal.get();
    if (!m_pCurrent) return;
    CRect client;
    ::GetClientRect(m_hWnd, &client);
    ::BitBlt(dis->hDC, 0, 0, client.Width(), client.Height(), m_pCurrent->dc, 0, 0, SRCCOPY);
}

void CGdipButton::OnLButtonUp(UINT, CPoint point)
{
    CRect client;
    ::GetClientRect(m_hWnd, &client);
    if (client.PtInRect(point)) {
        // Only a release inside the button has the normal and pressed looks rendered again, and
        // the repaint is finished before Default lets the button report its click to the parent.
        m_nDirty = 1;
        ::InvalidateRect(m_hWnd, nullptr, TRUE);
        ::UpdateWindow(m_hWnd);
    }
    Default();
}

void CGdipButton::OnSize(UINT, int, int)
{
    Default();
    if (::IsWindowVisible(m_hWnd)) {
        // The captured background belongs to the old size, so it is taken again at the next paint.
        m_pBackground.reset();
        m_nDirty = 1;
        ::InvalidateRect(m_hWnd, nullptr, TRUE);
    }
}
