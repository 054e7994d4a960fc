// Pictures and icons of the drawing helpers: colour effects, masks, alpha blending and drop shadows.
#include "CRVDrawManager.h"
#include "GdiScoped.h"
#include <vector>

namespace {
// Draws bitmaps, cells of a bitmap strip and icons into a DC at a given size, with optional
// recolouring, transparency and shadow. DrawImageListItem cuts out one cell and hands it to
// DrawBitmap; DrawBitmap and DrawIcon bring the source to size, have CreateImageEffect build
// recoloured copies and finish in DrawPictureWithMask, which paints the shadow before the picture.
// m_bAlphaFound ties these steps together: both entry points clear it, CreateImageEffect sets it,
// and DrawPictureWithMask reads it to choose between alpha blending and the mask. Pixel work
// happens in 32-bit sections, where red and blue sit the other way round than in a COLORREF.
const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);

// COLORREF 0x00BBGGRR to section pixel order 0x00RRGGBB (the swap is its own inverse).
DWORD SwapRedBlue(DWORD c)
{
    // RGB(255, 128, 0) is 0x000080FF and becomes 0x00FF8000. The top byte is dropped, so the
    // result always has 0 there.
    return (c & 0x0000FF00) | ((c & 0x000000FF) << 16) | ((c & 0x00FF0000) >> 16);
}

// The effects run in a fixed order and build on each other: gray first, then darker or lighter on
// the gray value. Disabled comes last and replaces whatever the others made with the flat colour.
// The top byte is cut off, so the caller has to put the alpha back.
DWORD ApplyColourEffects(DWORD p, unsigned effects, DWORD colourPx)
{
    DWORD c = p & 0x00FFFFFF;
    if (effects & RV_EFFECT_GRAY) {
        int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        // Weighted brightness, cut to a whole number: pure red gives 0.299 * 255 = 76.2, so 76 in
        // all three channels.
        DWORD v = (DWORD)(0.587 * g + 0.299 * r + 0.114 * b);
        if (v > 255) v = 255;
        c = (v << 16) | (v << 8) | v;
    }
    if (effects & RV_EFFECT_DARKER) c = CRVDrawManager::DarkenColor(c, 0.75);
    if (effects & RV_EFFECT_LIGHTER) c = CRVDrawManager::LightenColor(c, 0.25);
    if (effects & RV_EFFECT_DISABLED) c = colourPx;
    return c;
}

// Sizes a picture to cx x cy in a new 32-bit section: a plain copy when the size matches, else
// stretched with the stretch mode of the DC it is drawn on.
bool SizedCopy(HDC dc, HBITMAP bitmap, int cx, int cy, CDibSection32& out)
{
    BITMAP bm = {};
    if (!::GetObjectA(bitmap, sizeof(bm), &bm)) return false;
    if (bm.bmWidth == cx && bm.bmHeight == cy) return CopyBitmapToSection(bitmap, cx, cy, out);
    if (!out.Create(cx, cy)) return false;
    CBitmapDC src(bitmap, dc);
    CBitmapDC dst(out.Get(), dc);
    if (!src.IsValid() || !dst.IsValid()) return false;
    ::SetStretchBltMode(dst.Get(), ::GetStretchBltMode(dc));
    // GDI may batch the stretch, so it is flushed before the caller reads the section's bits
    // directly.
    BOOL ok = ::StretchBlt(dst.Get(), 0, 0, cx, cy, src.Get(), 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
    ::GdiFlush();
    return ok != FALSE;
}

// Per pixel value of a shadow: 1.0 leaves the destination, smaller values darken it.
std::vector<double> HardShadowValues(const CDibSection32& pic)
{
    std::vector<double> values(pic.PixelCount());
    // Only the blue byte counts, so the shadow picture is expected to be gray: white gives 1.0,
    // 128 gives about 0.5.
    for (size_t i = 0; i < values.size(); ++i) values[i] = (pic.Bits()[i] & 0xFF) / 255.0;
    return values;
}

// Mean of the blue bytes over a bx x by window centred on each pixel; outside the picture counts as 255.
std::vector<double> SoftShadowValues(const CDibSection32& pic, int bx, int by)
{
    int w = pic.Width(), h = pic.Height();
    // bx and by must be odd. A width of 7 gives a radius of 3 and 7 samples, but 6 would also give
    // 7 samples while the divisor still counts 6, and values would pass 1.0.
    int rx = bx / 2, ry = by / 2;
    // The window sum is split into a horizontal pass kept here and a vertical pass over these
    // sums, so a pixel costs about bx + by additions instead of bx * by.
    std::vector<long> rows((size_t)w * (size_t)h);
    for (int y = 0; y < h; ++y) {
        const DWORD* line = pic.Bits() + (size_t)y * (size_t)w;
        for (int x = 0; x < w; ++x) {
            long sum = 0;
            for (int k = x - rx; k <= x + rx; ++k) sum += (k < 0 || k >= w) ? 255 : (long)(line[k] & 0xFF);
            rows[(size_t)y * (size_t)w + (size_t)x] = sum;
        }
    }
    std::vector<double> values(rows.size());
    const double window = (double)bx * (double)by * 255.0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            long sum = 0;
            // A row outside the picture stands for bx white samples, hence 255 * bx, matching what
            // a fully white row would have summed to.
            for (int k = y - ry; k <= y + ry; ++k) sum += (k < 0 || k >= h) ? 255L * bx : rows[(size_t)k * (size_t)w + (size_t)x];
            values[(size_t)y * (size_t)w + (size_t)x] = sum / window;
        }
    }
    return values;
}
} // namespace

// Leaves the source untouched and returns a new bitmap that the caller must delete, or null when
// there is no source or the copy fails.
HBITMAP CRVDrawManager::CreateImageEffect(HBITMAP source, int cx, int cy, unsigned effects, BOOL useMask,
                                          COLORREF maskColour, COLORREF colour)
{
    CDibSection32 section;
    if (!source || !CopyBitmapToSection(source, cx, cy, section)) return nullptr;
    const DWORD maskPx = SwapRedBlue(maskColour);
    const DWORD colourPx = SwapRedBlue(colour);
    DWORD* px = section.Bits();
    for (size_t i = 0, n = section.PixelCount(); i < n; ++i) {
        DWORD p = px[i];
        // The flag is only ever set here, so it has to be cleared before the first copy of a new
        // picture is made.
        if (p & 0xFF000000) m_bAlphaFound = 1;
        // The comparison includes the top byte, and maskPx has 0 there, so a pixel with any alpha
        // is never taken as masked.
        DWORD c = (useMask && p == maskPx) ? 0 : ApplyColourEffects(p, effects, colourPx);
        // Inverting comes after the mask test, so a masked pixel turns from 0 to white. The mask
        // and shadow copies rely on this.
        if (effects & RV_EFFECT_INVERT) c = (~c) & 0x00FFFFFF;
        px[i] = (p & 0xFF000000) | c;
    }
    return section.Detach();
}

void CRVDrawManager::AlphaBlend(HDC dest, int x, int y, int cx, int cy, HDC source)
{
    CDibSection32 src, dst;
    if (!CopyDCToSection(source, 0, 0, cx, cy, src) || !CopyDCToSection(dest, x, y, cx, cy, dst)) return;
    for (size_t i = 0, n = dst.PixelCount(); i < n; ++i) {
        DWORD s = src.Bits()[i];
        // The top byte is the source's share: 128 gives about 0.502 for the source and 0.498 for
        // the destination.
        double a = (s >> 24) / 255.0;
        dst.Bits()[i] = MixColors(s, dst.Bits()[i], a, 1.0 - a);
    }
    CopySectionToDC(dst, dest, x, y);
}

void CRVDrawManager::DrawShadow(HDC dc, int x, int y, int cx, int cy, HBITMAP shadowPicture, BOOL soft, int blurX,
                                int blurY)
{
    if (!dc || !shadowPicture || cx <= 0 || cy <= 0) return;
    CDibSection32 pic;
    std::vector<double> values;
    if (soft) {
        if (blurX < 1) blurX = 1;
        if (blurY < 1) blurY = 1;
        // SoftShadowValues needs odd window sides, so 6 becomes 7.
        if (blurX % 2 == 0) ++blurX;
        if (blurY % 2 == 0) ++blurY;
        if (!pic.Create(cx, cy)) return;
        // White means no shadow, so the border around the shrunken shape, or the whole area when
        // the blur leaves no room for it, does not darken anything.
        for (size_t i = 0; i < pic.PixelCount(); ++i) pic.Bits()[i] = 0x00FFFFFF;
        SIZE size = {0, 0};
        GetBitmapSize(shadowPicture, &size);
        // The shape is shrunk so that its blurred edge stays inside cx by cy. With cx 32 and blurX
        // 7 it is 25 wide from x 3 to 27, and the blur reaches 3 pixels further on each side.
        if (cx - blurX > 0 && cy - blurY > 0) {
            CBitmapDC src(shadowPicture, dc);
            CBitmapDC dst(pic.Get(), dc);
            if (!src.IsValid() || !dst.IsValid()) return;
            ::StretchBlt(dst.Get(), blurX / 2, blurY / 2, cx - blurX, cy - blurY, src.Get(), 0, 0, size.cx, size.cy,
                         SRCCOPY);
            ::GdiFlush();
        }
        values = SoftShadowValues(pic, blurX, blurY);
    } else {
        if (!CopyBitmapToSection(shadowPicture, cx, cy, pic)) return;
        values = HardShadowValues(pic);
    }
    CDibSection32 back;
    if (!CopyDCToSection(dc, x, y, cx, cy, back)) return;
    for (size_t i = 0; i < back.PixelCount(); ++i) back.Bits()[i] = DarkenColor(back.Bits()[i], values[i]);
    CopySectionToDC(back, dc, x, y);
}

void CRVDrawManager::DrawPictureWithMask(HDC dc, int x, int y, int cx, int cy, HBITMAP mask, HBITMAP picture,
                                         HBITMAP shadowPicture, unsigned effects, BOOL shadow, int shadowDx,
                                         int shadowDy, int blurX, int blurY)
{
    if (shadow) {
        // With a hard or soft flag the shadow is painted at the offset and the picture stays in
        // place; soft wins if both are set. Without either flag no shadow is painted and the
        // picture itself moves by the offset.
        if (effects & (RV_EFFECT_SHADOW_HARD | RV_EFFECT_SHADOW_SOFT)) {
            DrawShadow(dc, x + shadowDx, y + shadowDy, cx, cy, shadowPicture,
                       (effects & RV_EFFECT_SHADOW_SOFT) ? TRUE : FALSE, blurX, blurY);
        } else {
            x += shadowDx;
            y += shadowDy;
        }
    }
    CBitmapDC pic(picture, dc);
    if (!pic.IsValid()) return;
    // A picture with alpha carries its own transparency, so the mask is not used.
    if (m_bAlphaFound) {
        AlphaBlend(dc, x, y, cx, cy, pic.Get());
        return;
    }
    CBitmapDC maskDC(mask, dc);
    if (!maskDC.IsValid()) return;
    // A one-bit mask takes the DC's colours: black for its 0 bits, white for its 1 bits.
    COLORREF oldText = ::SetTextColor(dc, kBlack);
    COLORREF oldBk = ::SetBkColor(dc, kWhite);
    ::BitBlt(dc, x, y, cx, cy, maskDC.Get(), 0, 0, SRCAND);
    ::BitBlt(dc, x, y, cx, cy, pic.Get(), 0, 0, SRCPAINT);
    ::SetBkColor(dc, oldBk);
    ::SetTextColor(dc, oldText);
}

void CRVDrawManager::DrawBitmap(HDC dc, int x, int y, int cx, int cy, HBITMAP bitmap, BOOL useMask,
                                COLORREF maskColour, unsigned effects, BOOL shadow, int shadowDx, int shadowDy,
                                int blurX, int blurY, COLORREF colour)
{
    // Must come before the CreateImageEffect calls, or alpha found in an earlier picture would
    // decide how this one is drawn.
    m_bAlphaFound = 0;
    if (!dc || !bitmap || cx <= 0 || cy <= 0) return;
    CDibSection32 copy;
    if (!SizedCopy(dc, bitmap, cx, cy, copy)) return;
    const unsigned maskEffects = RV_EFFECT_INVERT | RV_EFFECT_DISABLED;
    CBitmap mask, picture, shadowPicture;
    // Masked pixels go from 0 to white and all others from white to black. The later AND therefore
    // keeps the background under white and clears it under black, ready for the picture to be ORed
    // in.
    mask.Attach(CreateImageEffect(copy.Get(), cx, cy, maskEffects, useMask, maskColour, kWhite));
    picture.Attach(CreateImageEffect(copy.Get(), cx, cy, effects, useMask, maskColour, colour));
    if (!mask.m_hObject || !picture.m_hObject) return;
    // The colour is passed inverted because the invert effect turns it round again; masked pixels
    // end up white. If this copy fails, DrawShadow returns on the null handle and the picture is
    // still drawn.
    if (shadow && (effects & (RV_EFFECT_SHADOW_HARD | RV_EFFECT_SHADOW_SOFT)))
        shadowPicture.Attach(
            CreateImageEffect(copy.Get(), cx, cy, maskEffects, useMask, maskColour, InvertColor(colour)));
    DrawPictureWithMask(dc, x, y, cx, cy, (HBITMAP)mask.m_hObject, (HBITMAP)picture.m_hObject,
                        (HBITMAP)shadowPicture.m_hObject, effects, shadow, shadowDx, shadowDy, blurX, blurY);
}

void CRVDrawManager::DrawImageListItem(HDC dc, int x, int y, int cx, int cy, HBITMAP strip, int index,
                                       int cellWidth, int cellHeight, BOOL useMask, COLORREF maskColour,
                                       unsigned effects, BOOL shadow, int shadowDx, int shadowDy, int blurX,
                                       int blurY, COLORREF colour)
{
    if (!strip || cellWidth <= 0 || cellHeight <= 0 || index < 0) return;
    SIZE size = {0, 0};
    GetBitmapSize(strip, &size);
    // Cells are numbered row by row and partial cells at the edges do not count. A 64 x 32 strip
    // of 16 x 16 cells has 4 columns and 2 rows, so index 5 is read from (16, 16).
    int columns = size.cx / cellWidth, rows = size.cy / cellHeight;
    if (columns == 0 || rows == 0 || index >= columns * rows) return;
    CDibSection32 cell;
    if (!cell.Create(cellWidth, cellHeight)) return;
    {
        // The inner block releases these DCs before DrawBitmap uses the cell, since a bitmap can
        // be selected into only one DC at a time.
        CBitmapDC src(strip, dc);
        CBitmapDC dst(cell.Get(), dc);
        if (!src.IsValid() || !dst.IsValid()) return;
        ::BitBlt(dst.Get(), 0, 0, cellWidth, cellHeight, src.Get(), (index % columns) * cellWidth,
                 (index / columns) * cellHeight, SRCCOPY);
        ::GdiFlush();
    }
    DrawBitmap(dc, x, y, cx, cy, cell.Get(), useMask, maskColour, effects, shadow, shadowDx, shadowDy, blurX, blurY,
               colour);
}

// Returns a new icon that the caller must destroy, or null on failure or when the icon has no
// colour bitmap.
HICON CRVDrawManager::StretchIcon(HICON icon, int width, int height)
{
    CIconBitmaps parts;
    if (width <= 0 || height <= 0 || !parts.Load(icon) || !parts.Color()) return nullptr;
    BITMAP colourInfo = {}, maskInfo = {};
    if (!::GetObjectA(parts.Color(), sizeof(colourInfo), &colourInfo) ||
        !::GetObjectA(parts.Mask(), sizeof(maskInfo), &maskInfo))
        return nullptr;
    CBitmap colour, mask;
    colour.Attach(::CreateBitmap(width, height, colourInfo.bmPlanes, colourInfo.bmBitsPixel, nullptr));
    mask.Attach(::CreateBitmap(width, height, maskInfo.bmPlanes, maskInfo.bmBitsPixel, nullptr));
    if (!colour.m_hObject || !mask.m_hObject) return nullptr;
    // An icon's hot spot is its centre, so doubling it gives the size: 16 becomes 32.
    int srcW = parts.HotSpot().x * 2, srcH = parts.HotSpot().y * 2;
    {
        CBitmapDC srcColour(parts.Color()), dstColour((HBITMAP)colour.m_hObject);
        CBitmapDC srcMask(parts.Mask()), dstMask((HBITMAP)mask.m_hObject);
        if (!srcColour.IsValid() || !dstColour.IsValid() || !srcMask.IsValid() || !dstMask.IsValid()) return nullptr;
        ::SetStretchBltMode(dstColour.Get(), COLORONCOLOR);
        ::SetStretchBltMode(dstMask.Get(), COLORONCOLOR);
        if (!::StretchBlt(dstColour.Get(), 0, 0, width, height, srcColour.Get(), 0, 0, srcW, srcH, SRCCOPY) ||
            !::StretchBlt(dstMask.Get(), 0, 0, width, height, srcMask.Get(), 0, 0, srcW, srcH, SRCCOPY))
            return nullptr;
    }
    ICONINFO info = {};
    info.fIcon = TRUE;
    info.hbmMask = (HBITMAP)mask.m_hObject;
    info.hbmColor = (HBITMAP)colour.m_hObject;
    return ::CreateIconIndirect(&info); // copies both bitmaps; ours go with this scope
}

BOOL CRVDrawManager::DrawIcon(HDC dc, int x, int y, int cx, int cy, HICON icon, unsigned effects, BOOL shadow,
                              int shadowDx, int shadowDy, int blurX, int blurY, COLORREF colour)
{
    m_bAlphaFound = 0;
    if (!icon || !dc || cx <= 0 || cy <= 0) return 0;
    SIZE size = {0, 0};
    GetIconSize(icon, &size);
    // Both branches give a new icon, so the caller's handle is never the one held here.
    CIconHandle sized(size.cx == cx && size.cy == cy ? ::CopyIcon(icon) : StretchIcon(icon, cx, cy));
    CIconBitmaps parts;
    if (!sized.IsValid() || !parts.Load(sized.Get()) || !parts.Color()) return 0;
    CBitmap picture, shadowPicture;
    // A disabled icon is drawn as a flat silhouette: the mask is the source, its white pixels
    // become 0 and the rest take the colour. Otherwise black is the masked colour, so lightening
    // cannot raise the area outside the shape above 0.
    if (effects & RV_EFFECT_DISABLED)
        picture.Attach(CreateImageEffect(parts.Mask(), cx, cy, effects, TRUE, kWhite, colour));
    else
        picture.Attach(CreateImageEffect(parts.Color(), cx, cy, effects, TRUE, kBlack, colour));
    if (!picture.m_hObject) return 0;
    if (shadow && (effects & (RV_EFFECT_SHADOW_HARD | RV_EFFECT_SHADOW_SOFT)))
        shadowPicture.Attach(CreateImageEffect(parts.Mask(), cx, cy, RV_EFFECT_INVERT | RV_EFFECT_DISABLED, TRUE,
                                               kWhite, InvertColor(colour)));
    DrawPictureWithMask(dc, x, y, cx, cy, parts.Mask(), (HBITMAP)picture.m_hObject, (HBITMAP)shadowPicture.m_hObject,
                        effects, shadow, shadowDx, shadowDy, blurX, blurY);
    return 1;
}
