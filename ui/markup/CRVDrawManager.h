// Pixel-level drawing of the markup renderer: colour arithmetic, pictures and icons with a transparent
// colour, effects, alpha and a drop shadow, gradient and textured fills, tiles, borders and lines.
#pragma once

#include "CPaletteDib.h"
#include "afxwin.h"

// Effect bits of the picture operations.
enum {
    RV_EFFECT_GRAY = 0x1,
    RV_EFFECT_DARKER = 0x2,
    RV_EFFECT_LIGHTER = 0x4,
    RV_EFFECT_DISABLED = 0x8,       // every opaque pixel takes the given colour
    RV_EFFECT_SHADOW_HARD = 0x100,
    RV_EFFECT_SHADOW_SOFT = 0x200,
    RV_EFFECT_INVERT = 0x8000,      // masks are built with it
};

// Border and line styles; any other value is solid.
enum {
    RV_LINE_SOLID = 1,
    RV_LINE_DASHED = 2,
    RV_LINE_DOTTED = 3,
    RV_LINE_DASHDOT = 4,
    RV_LINE_DASHDOTDOT = 5,
    RV_LINE_DOUBLE = 6,
};

class CRVDrawManager {
public:
    CRVDrawManager() = default;
    virtual ~CRVDrawManager() = default;
    CRVDrawManager(const CRVDrawManager&) = delete;
    CRVDrawManager& operator=(const CRVDrawManager&) = delete;

    static COLORREF InvertColor(COLORREF c);
    static COLORREF DarkenColor(COLORREF c, double factor);
    static COLORREF LightenColor(COLORREF c, double factor);
    static COLORREF MixColors(COLORREF a, COLORREF b, double weightA, double weightB);

    void GetBitmapSize(HBITMAP bitmap, SIZE* out);
    void GetIconSize(HICON icon, SIZE* out);
    // A new icon of width x height, or none; the caller destroys it.
    HICON StretchIcon(HICON icon, int width, int height);
    // A new 32-bit section with the effects applied, or none; the caller deletes it.
    HBITMAP CreateImageEffect(HBITMAP source, int cx, int cy, unsigned effects, BOOL useMask, COLORREF maskColour,
                              COLORREF colour);
    void AlphaBlend(HDC dest, int x, int y, int cx, int cy, HDC source);
    void DrawBitmap(HDC dc, int x, int y, int cx, int cy, HBITMAP bitmap, BOOL useMask, COLORREF maskColour,
                    unsigned effects, BOOL shadow, int shadowDx, int shadowDy, int blurX, int blurY, COLORREF colour);
    void DrawImageListItem(HDC dc, int x, int y, int cx, int cy, HBITMAP strip, int index, int cellWidth,
                           int cellHeight, BOOL useMask, COLORREF maskColour, unsigned effects, BOOL shadow,
                           int shadowDx, int shadowDy, int blurX, int blurY, COLORREF colour);
    BOOL DrawIcon(HDC dc, int x, int y, int cx, int cy, HICON icon, unsigned effects, BOOL shadow, int shadowDx,
                  int shadowDy, int blurX, int blurY, COLORREF colour);
    void DrawShadow(HDC dc, int x, int y, int cx, int cy, HBITMAP shadowPicture, BOOL soft, int blurX, int blurY);

    void FillGradient(HDC dc, const RECT* rect, COLORREF begin, COLORREF end, BOOL horizontal);
    void FillEffect(HDC dc, int effect, const RECT* rect, COLORREF begin, COLORREF middle, COLORREF end,
                    BYTE granularity, BYTE colouring);
    void TileBitmap(HDC dest, int x, int y, int width, int height, HDC source, int tileWidth, int tileHeight);
    void DrawRectBorder(HDC dc, int left, int top, int right, int bottom, COLORREF light, COLORREF dark, int style,
                        int width);
    void DrawLine(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour, int style, int width);

    int IsAlphaFound() const { return m_bAlphaFound; }

private:
    void FillTexture(HDC dc, int effect, const RECT* rect, COLORREF begin, COLORREF middle, COLORREF end,
                     BYTE granularity, BYTE colouring);
    // Draws a picture (and its shadow) once the mask, the picture and the shadow picture are made.
    void DrawPictureWithMask(HDC dc, int x, int y, int cx, int cy, HBITMAP mask, HBITMAP picture,
                             HBITMAP shadowPicture, unsigned effects, BOOL shadow, int shadowDx, int shadowDy,
                             int blurX, int blurY);

    CPaletteDib m_fillDib;
    int m_bAlphaFound = 0; // set by CreateImageEffect when a source pixel has alpha
};
