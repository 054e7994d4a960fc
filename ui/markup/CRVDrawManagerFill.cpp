// Background fills of the drawing helpers: the effect dispatch and the textured fills built in the
// 8-bit palette picture.
#include "CRVDrawManager.h"
#include <algorithm>

namespace {
enum {
    FILL_HGRADIENT = 1,
    FILL_VGRADIENT = 2,
    FILL_HCGRADIENT = 3,
    FILL_VCGRADIENT = 4,
    FILL_3HGRADIENT = 5,
    FILL_3VGRADIENT = 6,
    FILL_NOISE = 7,
    FILL_DIAGSHADE = 8,
    FILL_HSHADE = 9,
    FILL_VSHADE = 10,
    FILL_HBUMP = 11,
    FILL_VBUMP = 12,
    FILL_SOFTBUMP = 13,
    FILL_HARDBUMP = 14,
    FILL_METAL = 15,
};

// The generator of the textures: the classic linear congruence with the range 0 to 32767, started
// afresh for every fill so that a repaint draws the same texture again.
class CTextureRandom {
public:
    int Next()
    {
        m_seed = m_seed * 214013u + 2531011u;
        return (int)((m_seed >> 16) & 0x7FFF);
    }
private:
    unsigned m_seed = 1;
};

int Cube(int t) { return t * t * t / 16384; }

// Channel of a palette entry between two colours, weights out of 128.
BYTE Between(int from, int to, int weightTo) { return (BYTE)((from * (128 - weightTo) + to * weightTo) / 128); }

void BuildPalette(RGBQUAD* pal, COLORREF begin, COLORREF middle, COLORREF end)
{
    for (int i = 0; i <= 128; ++i) {
        pal[i].rgbRed = Between(GetRValue(end), GetRValue(middle), i);
        pal[i].rgbGreen = Between(GetGValue(end), GetGValue(middle), i);
        pal[i].rgbBlue = Between(GetBValue(end), GetBValue(middle), i);
        pal[i].rgbReserved = 0;
    }
    for (int i = 128; i < 256; ++i) {
        int j = i - 127;
        pal[i].rgbRed = Between(GetRValue(middle), GetRValue(begin), j);
        pal[i].rgbGreen = Between(GetGValue(middle), GetGValue(begin), j);
        pal[i].rgbBlue = Between(GetBValue(middle), GetBValue(begin), j);
        pal[i].rgbReserved = 0;
    }
}

// The hard-bump edges: the sides of a barrel whose width follows a parabola over the rows.
void HardBumpEdges(CPaletteDib& dib, int g, CTextureRandom& rnd, int noiseDiv)
{
    const int W = dib.Width(), H = dib.Height();
    const int k = std::min(W / 6, 16);
    const int Q = (H * H) / 4;
    if (Q == 0 || k == 0) return;
    int t = -(H / 2);
    for (int r = 0; r < H; ++r, ++t) {
        int e = (t * t * k) / Q + W / 2 - k;
        for (int c = 0; c < W; ++c) {
            int d = -(W / 2) + c;
            BYTE& px = dib.At(r, c);
            if (d > e) px = (BYTE)(g + ((W - c) * 128) / k);
            if (e + d < 0) px = (BYTE)((255 - g) - (c * 128) / k);
            px = (BYTE)(px + rnd.Next() / noiseDiv - g);
        }
    }
}

void MetalStreaks(CPaletteDib& dib, int S, CTextureRandom& rnd, int noiseDiv)
{
    const int W = dib.Width(), H = dib.Height();
    memset(dib.Bits(), 0, (size_t)dib.RowBytes() * (size_t)H);
    const int divX = std::max(1, 32767 / W), divY = std::max(1, 32767 / H);
    const int divL = std::max(1, 32767 / std::min(W, H));
    for (int streak = 0; streak < 200; ++streak) {
        int x0 = rnd.Next() / divX;
        int y0 = rnd.Next() / divY;
        int length = (rnd.Next() / divL) / 2;
        BYTE u = (BYTE)(rnd.Next() / 819);
        for (int s = 0; s < length; ++s) {
            int c1 = x0 - s, top1 = y0 + s;
            if (c1 > 0 && top1 < H && c1 < W && top1 >= 0) dib.At(H - 1 - top1, c1) = u;
            int c2 = (W - x0) + s, top2 = y0 - s;
            if (x0 + s < W && top2 > 0 && c2 >= 0 && c2 < W && top2 < H) dib.At(H - 1 - top2, c2) = u;
        }
    }
    const int T = (S - 40) / 2;
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            BYTE& px = dib.At(r, c);
            px = (BYTE)(px + (r * T) / H + ((W - c) * T) / W + rnd.Next() / noiseDiv);
        }
}
} // namespace

void CRVDrawManager::FillEffect(HDC dc, int effect, const RECT* rect, COLORREF begin, COLORREF middle, COLORREF end,
                                BYTE granularity, BYTE colouring)
{
    if (!dc || !rect) return;
    RECT a = *rect, b = *rect;
    switch (effect) {
    case FILL_HGRADIENT: FillGradient(dc, rect, begin, end, TRUE); return;
    case FILL_VGRADIENT: FillGradient(dc, rect, begin, end, FALSE); return;
    case FILL_HCGRADIENT:
    case FILL_3HGRADIENT:
        a.right = b.left = rect->left + (rect->right - rect->left) / 2;
        FillGradient(dc, &a, begin, effect == FILL_HCGRADIENT ? end : middle, TRUE);
        FillGradient(dc, &b, effect == FILL_HCGRADIENT ? end : middle, effect == FILL_HCGRADIENT ? begin : end, TRUE);
        return;
    case FILL_VCGRADIENT:
    case FILL_3VGRADIENT:
        a.bottom = b.top = rect->top + (rect->bottom - rect->top) / 2;
        FillGradient(dc, &a, begin, effect == FILL_VCGRADIENT ? end : middle, FALSE);
        FillGradient(dc, &b, effect == FILL_VCGRADIENT ? end : middle, effect == FILL_VCGRADIENT ? begin : end, FALSE);
        return;
    default:
        if (effect >= FILL_NOISE && effect <= FILL_METAL) {
            FillTexture(dc, effect, rect, begin, middle, end, granularity, colouring);
            return;
        }
        CBrush brush(begin);
        if (brush.m_hObject) ::FillRect(dc, rect, brush);
    }
}

void CRVDrawManager::FillTexture(HDC dc, int effect, const RECT* rect, COLORREF begin, COLORREF middle,
                                 COLORREF end, BYTE granularity, BYTE colouring)
{
    const int W = rect->right - rect->left, H = rect->bottom - rect->top;
    if (W <= 0 || H <= 0 || !m_fillDib.Create(W, H)) return;
    BuildPalette(m_fillDib.Palette(), begin, middle, end);
    m_fillDib.BlendPalette(begin, colouring);

    const int g = granularity;
    const int noiseDiv = 32767 / std::max(2 * g, 1);
    const int S = 255 - 2 * g;
    const int m = 128 - g;
    CTextureRandom rnd;
    if (effect == FILL_METAL) {
        MetalStreaks(m_fillDib, S, rnd, noiseDiv);
    } else {
        for (int r = 0; r < H; ++r) {
            for (int c = 0; c < W; ++c) {
                const int R = rnd.Next() / noiseDiv;
                const int rowBump = Cube((r * 255) / H - 127);
                const int colBump = Cube(((W - c) * 255) / W - 127);
                int v = 0;
                switch (effect) {
                case FILL_NOISE: v = R - g - 128; break;
                case FILL_DIAGSHADE: v = (r * (S / 2)) / H + ((W - c) * (S / 2)) / W + R; break;
                case FILL_HSHADE: v = (r * S) / H + R; break;
                case FILL_VSHADE: v = ((W - c) * S) / W + R; break;
                case FILL_HBUMP: v = (rowBump * m) / 128 + 128 + R - g; break;
                case FILL_VBUMP: v = (colBump * m) / 128 + 128 + R - g; break;
                case FILL_SOFTBUMP: {
                    int s = ((rowBump + colBump) * m) / 128 + 128;
                    if (s < g) s = g;
                    if (s > 255 - g) s = 255 - g;
                    v = s + R - g;
                    break;
                }
                case FILL_HARDBUMP: v = (rowBump * (64 - g) * 2) / 128 + 128 + R - g; break;
                }
                m_fillDib.At(r, c) = (BYTE)v;
            }
        }
        if (effect == FILL_HARDBUMP) HardBumpEdges(m_fillDib, g, rnd, noiseDiv);
    }
    m_fillDib.Draw(dc, rect->left, rect->top);
}
