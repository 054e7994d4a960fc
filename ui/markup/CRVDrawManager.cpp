// Colour arithmetic, sizes, gradients, tiles, borders and lines of the drawing helpers.
#include "CRVDrawManager.h"
#include "GdiScoped.h"
#include <algorithm>
#include <climits>
#include <memory>

namespace {
// A channel after a real-valued factor: truncated toward zero, kept inside a byte.
int ScaleChannel(int channel, double factor)
{
    double v = channel * factor;
    if (v <= 0.0) return 0;
    if (v >= 255.0) return 255;
    return (int)v;
}

// RV_LINE_DOUBLE maps to a solid pen; the callers draw its second line themselves. GDI draws the
// dashed styles as solid when the pen is wider than one pixel.
int PenStyleOf(int style)
{
    switch (style) {
    case RV_LINE_DASHED: return PS_DASH;
    case RV_LINE_DOTTED: return PS_DOT;
    case RV_LINE_DASHDOT: return PS_DASHDOT;
    case RV_LINE_DASHDOTDOT: return PS_DASHDOTDOT;
    default: return PS_SOLID;
    }
}

// LineTo leaves out its end point, so the last corner is left to whichever line starts there.
void Polyline3(HDC dc, int x1, int y1, int x2, int y2, int x3, int y3)
{
    ::MoveToEx(dc, x1, y1, nullptr);
    ::LineTo(dc, x2, y2);
    ::LineTo(dc, x3, y3);
}
} // namespace

COLORREF CRVDrawManager::InvertColor(COLORREF c)
{
    return RGB(255 - GetRValue(c), 255 - GetGValue(c), 255 - GetBValue(c));
}

// The negated test also returns the colour unchanged for a NaN factor. At 0.5 a channel of 200
// becomes 100; a negative factor gives black.
COLORREF CRVDrawManager::DarkenColor(COLORREF c, double factor)
{
    if (!(factor < 1.0)) return c;
    return RGB(ScaleChannel(GetRValue(c), factor), ScaleChannel(GetGValue(c), factor),
               ScaleChannel(GetBValue(c), factor));
}

// Multiplies by 1 + factor, so at 0.5 a channel of 100 becomes 150, 200 stops at 255 and 0 stays
// 0: black cannot be lightened. Factors above 1 return the colour unchanged.
COLORREF CRVDrawManager::LightenColor(COLORREF c, double factor)
{
    if (!(factor <= 1.0)) return c;
    return RGB(ScaleChannel(GetRValue(c), 1.0 + factor), ScaleChannel(GetGValue(c), 1.0 + factor),
               ScaleChannel(GetBValue(c), 1.0 + factor));
}

// Non-negative weights that total at most 1 keep each sum within a byte: 200 and 100 at 0.5 each
// give 150.
COLORREF CRVDrawManager::MixColors(COLORREF a, COLORREF b, double weightA, double weightB)
{
    int r = (int)(GetRValue(a) * weightA + GetRValue(b) * weightB) & 0xFF;
    int g = (int)(GetGValue(a) * weightA + GetGValue(b) * weightB) & 0xFF;
    int bl = (int)(GetBValue(a) * weightA + GetBValue(b) * weightB) & 0xFF;
    return RGB(r, g, bl);
}

void CRVDrawManager::GetBitmapSize(HBITMAP bitmap, SIZE* out)
{
    if (!out) return;
    out->cx = out->cy = 0;
    BITMAP bm = {};
    if (bitmap && ::GetObjectA(bitmap, sizeof(bm), &bm)) {
        out->cx = bm.bmWidth;
        out->cy = bm.bmHeight;
    }
}

void CRVDrawManager::GetIconSize(HICON icon, SIZE* out)
{
    if (!out) return;
    out->cx = out->cy = 0;
    CIconBitmaps bitmaps;
    if (!bitmaps.Load(icon)) return;
    // An icon's hot spot is its centre, so (16, 16) stands for a 32 x 32 icon.
    out->cx = bitmaps.HotSpot().x * 2;
    out->cy = bitmaps.HotSpot().y * 2;
}

// Paints 64 solid bands from begin towards end. Band edges and colours come from the whole
// rectangle, and clipping is applied afterwards, so a partial repaint matches what is already on
// screen.
void CRVDrawManager::FillGradient(HDC dc, const RECT* rect, COLORREF begin, COLORREF end, BOOL horizontal)
{
    RECT visible;
    if (!dc || !rect || !VisiblePart(dc, *rect, &visible)) return;
    const int bands = 64;
    const long long span = horizontal ? (long long)rect->right - rect->left : (long long)rect->bottom - rect->top;
    const long long origin = horizontal ? rect->left : rect->top;
    for (int k = 0; k < bands; ++k) {
        RECT band = *rect;
        int from = (int)(origin + (k * span) / bands);
        int to = (int)(origin + ((k + 1) * span) / bands);
        // With a span below 64 pixels some bands round to no width and are skipped; their
        // neighbours still meet without gaps.
        if (from == to) continue;
        if (horizontal) {
            band.left = from;
            band.right = to;
        } else {
            band.top = from;
            band.bottom = to;
        }
        RECT shown;
        if (!::IntersectRect(&shown, &band, &visible)) continue;
        // Band 0 is exactly begin, while the last band still holds 1/64 of it. From 0 to 255, band
        // 32 gives 255 * 32 / 64 = 127.
        COLORREF c = RGB((GetRValue(begin) * (bands - k) + GetRValue(end) * k) / bands,
                         (GetGValue(begin) * (bands - k) + GetGValue(end) * k) / bands,
                         (GetBValue(begin) * (bands - k) + GetBValue(end) * k) / bands);
        CBrush brush(c);
        if (brush.m_hObject) ::FillRect(dc, &shown, brush);
    }
}

void CRVDrawManager::TileBitmap(HDC dest, int x, int y, int width, int height, HDC source, int tileWidth,
                                int tileHeight)
{
    if (!dest || !source || tileWidth < 1 || tileHeight < 1 || width <= 0 || height <= 0) return;
    // The far edges saturate at INT_MAX instead of overflowing.
    const RECT area = {x, y, (int)std::min<long long>((long long)x + width, INT_MAX),
                       (int)std::min<long long>((long long)y + height, INT_MAX)};
    RECT visible;
    if (!VisiblePart(dest, area, &visible)) return;
    // A small tile is first repeated into a larger one, so the area takes few copies.
    HDC tile = source;
    // The source tile stays in use if the larger bitmap or its DC cannot be made; the result is
    // the same, with more copies.
    int tw = tileWidth, th = tileHeight;
    CBitmap bigBitmap;
    // Declared after bigBitmap, so it is destroyed first and the DC is gone before its bitmap is
    // deleted.
    std::unique_ptr<CBitmapDC> big;
    const int kMinSide = 64;
    if (tw < kMinSide || th < kMinSide) {
        // Each side becomes the smallest whole multiple of the tile that reaches 64, so the
        // pattern still joins at the edges: 10 gives 10 * (73 / 10) = 70.
        const int bw = tw * ((kMinSide + tw - 1) / tw), bh = th * ((kMinSide + th - 1) / th);
        if (bigBitmap.Attach(::CreateCompatibleBitmap(dest, bw, bh))) {
            big.reset(new CBitmapDC((HBITMAP)bigBitmap.m_hObject, dest));
            if (big->IsValid()) {
                ::BitBlt(big->Get(), 0, 0, tw, th, source, 0, 0, SRCCOPY);
                // Each pass copies the part already filled, doubling it: for 10 to 70 the copies
                // start at 10, 20 and 40, and the last is cut to 30.
                for (int w = tw; w < bw; w *= 2) ::BitBlt(big->Get(), w, 0, std::min(w, bw - w), th, big->Get(), 0, 0, SRCCOPY);
                for (int h = th; h < bh; h *= 2) ::BitBlt(big->Get(), 0, h, bw, std::min(h, bh - h), big->Get(), 0, 0, SRCCOPY);
                tile = big->Get();
                tw = bw;
                th = bh;
            }
        }
    }
    // Starts at the last tile boundary at or before the visible edge, keeping the pattern anchored
    // at x: with x = 5, tw = 70 and visible.left = 200 the first tile is at 145.
    const int firstX = x + (int)(((long long)visible.left - x) / tw * tw);
    const int firstY = y + (int)(((long long)visible.top - y) / th * th);
    // The 64-bit counters can step past the far edge without overflowing near INT_MAX.
    for (long long ty = firstY; ty < visible.bottom; ty += th) {
        int h = (int)std::min<long long>(th, area.bottom - ty);
        for (long long tx = firstX; tx < visible.right; tx += tw) {
            int w = (int)std::min<long long>(tw, area.right - tx);
            ::BitBlt(dest, (int)tx, (int)ty, w, h, tile, 0, 0, SRCCOPY);
        }
    }
}

void CRVDrawManager::DrawRectBorder(HDC dc, int left, int top, int right, int bottom, COLORREF light, COLORREF dark,
                                    int style, int width)
{
    if (!dc || width < 1) return;
    CPen lightPen(PenStyleOf(style), width, light);
    if (!lightPen.m_hObject) return;
    // GDI centres a wide pen on its path, so the path moves inwards by half the width to keep the
    // border inside the rectangle.
    int b = width / 2;
    left += b;
    top += b;
    right -= b;
    bottom -= b;
    // An offset of twice the width leaves a gap as wide as one line between the two lines of a
    // double border.
    int in = 2 * width;
    {
        CSelectInDC sel(dc, lightPen.m_hObject);
        Polyline3(dc, left, bottom, left, top, right, top);
        if (style == RV_LINE_DOUBLE) Polyline3(dc, left + in, bottom - in, left + in, top + in, right - in, top + in);
    }
    CPen darkPen;
    // The light pen also serves the right and bottom sides when both colours are equal or the dark
    // pen cannot be made. Both pens are declared before the selection below, so they outlive it.
    HGDIOBJ pen = lightPen.m_hObject;
    if (dark != light && darkPen.CreatePen(PenStyleOf(style), width, dark)) pen = darkPen.m_hObject;
    CSelectInDC sel(dc, pen);
    Polyline3(dc, right, top, right, bottom, left, bottom);
    if (style == RV_LINE_DOUBLE) Polyline3(dc, right - in, top + in, right - in, bottom - in, left + in, bottom - in);
}

void CRVDrawManager::DrawLine(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour, int style, int width)
{
    if (!dc || width < 1) return;
    CPen pen(PenStyleOf(style), width, colour);
    if (!pen.m_hObject) return;
    CSelectInDC sel(dc, pen.m_hObject);
    ::MoveToEx(dc, x1, y1, nullptr);
    ::LineTo(dc, x2, y2);
    if (style != RV_LINE_DOUBLE) return;
    // The second line lies below a line that runs across, and right of one that runs down.
    int dy = (x1 != x2) ? 2 * width : 0;
    int dx = (y1 != y2) ? 2 * width : 0;
    ::MoveToEx(dc, x1 + dx, y1 + dy, nullptr);
    ::LineTo(dc, x2 + dx, y2 + dy);
}
