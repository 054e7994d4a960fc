// Background fills of the drawing helpers: the effect dispatch and the textured fills built in the
// 8-bit palette picture.
#include "CRVDrawManager.h"
#include "GdiScoped.h"
#include <algorithm>
#include <climits>
#include <cstring>

namespace {
// FILL_NOISE to FILL_METAL must stay contiguous, because FillEffect sends that whole range to
// FillTexture. Values outside the list get a plain fill with begin.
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
// afresh for every fill so that a repaint draws the same texture again. It can jump ahead, so a
// texture clipped to the visible part draws exactly the pixels the whole one would.
class CTextureRandom {
public:
    // Relies on unsigned arithmetic wrapping at 32 bits. From the starting seed 1 the state
    // becomes 2745024, and its upper bits give 41.
    int Next()
    {
        ++m_position;
        m_seed = m_seed * kMul + kAdd;
        return (int)((m_seed >> 16) & 0x7FFF);
    }
    // Moves on to the given place in the sequence (never back).
    void SeekTo(unsigned long long position)
    {
        // Any n steps amount to one multiply and one add, so they are composed from steps of 1, 2,
        // 4 and so on, one round per bit of n: n = 5 uses the 1-step and the 4-step. A position
        // already passed gives n = 0 and leaves the state alone.
        unsigned long long n = position > m_position ? position - m_position : 0;
        unsigned mul = 1, add = 0, stepMul = kMul, stepAdd = kAdd;
        for (; n; n >>= 1) {
            if (n & 1) {
                mul *= stepMul;
                add = add * stepMul + stepAdd;
            }
            // Doubling a step turns (m, a) into (m * m, (m + 1) * a). The addend needs the old
            // multiplier, so it is updated first.
            stepAdd = (stepMul + 1) * stepAdd;
            stepMul *= stepMul;
        }
        m_seed = mul * m_seed + add;
        if (position > m_position) m_position = position;
    }
private:
    static const unsigned kMul = 214013u;
    static const unsigned kAdd = 2531011u;
    unsigned m_seed = 1;
    unsigned long long m_position = 0;
public:
    unsigned long long Position() const { return m_position; }
};

// The visible part of a W x H texture: memory rows [r0, r1) (row 0 at the bottom) and columns [c0, c1),
// held in a picture of its own size.
struct TextureWindow {
    // The full texture size. Shading and random positions depend on it, not on the visible window.
    int W, H;
    int r0, r1, c0, c1;
    CPaletteDib* dib;
    bool Holds(int r, int c) const { return r >= r0 && r < r1 && c >= c0 && c < c1; }
    BYTE& At(int r, int c) const { return dib->At(r - r0, c - c0); }
};

// Gives a curve flat in the middle and steep at the ends: 32 gives 2, 127 gives 125 and 128 gives
// 128. The sign is kept.
int Cube(int t) { return t * t * t / 16384; }

// Channel of a palette entry between two colours, weights out of 128.
BYTE Between(int from, int to, int weightTo) { return (BYTE)((from * (128 - weightTo) + to * weightTo) / 128); }

// Index 0 is end, the middle of the range is middle and 255 is exactly begin, so higher texture
// values lean towards begin.
void BuildPalette(RGBQUAD* pal, COLORREF begin, COLORREF middle, COLORREF end)
{
    for (int i = 0; i <= 128; ++i) {
        pal[i].rgbRed = Between(GetRValue(end), GetRValue(middle), i);
        pal[i].rgbGreen = Between(GetGValue(end), GetGValue(middle), i);
        pal[i].rgbBlue = Between(GetBValue(end), GetBValue(middle), i);
        pal[i].rgbReserved = 0;
    }
    // Entry 128 is written again here, already 1/128 of the way from middle to begin.
    for (int i = 128; i < 256; ++i) {
        int j = i - 127;
        pal[i].rgbRed = Between(GetRValue(middle), GetRValue(begin), j);
        pal[i].rgbGreen = Between(GetGValue(middle), GetGValue(begin), j);
        pal[i].rgbBlue = Between(GetBValue(middle), GetBValue(begin), j);
        pal[i].rgbReserved = 0;
    }
}

// The hard-bump edges: the sides of a barrel whose width follows a parabola over the rows.
void HardBumpEdges(const TextureWindow& win, int g, CTextureRandom& rnd, int noiseDiv)
{
    const int W = win.W, H = win.H;
    const long long k = std::min(W / 6, 16);
    const long long Q = ((long long)H * H) / 4;
    // Textures narrower than 6 or lower than 2 pixels get no edges; k and Q are divisors below.
    if (Q == 0 || k == 0) return;
    // The first pass used up W * H numbers, one per pixel, so the edge noise continues after them.
    const unsigned long long base = (unsigned long long)W * (unsigned long long)H;
    for (int r = win.r0; r < win.r1; ++r) {
        const long long t = (long long)r - H / 2;
        // The edge is k pixels wide at mid-height and shrinks to nothing at top and bottom. For W
        // = 120 and H = 100, k is 16 and e is 44 at mid-height, so columns below 16 and above 104
        // are edge.
        const long long e = (t * t * k) / Q + W / 2 - k;
        rnd.SeekTo(base + (unsigned long long)r * (unsigned long long)W + (unsigned long long)win.c0);
        for (int c = win.c0; c < win.c1; ++c) {
            const long long d = -(W / 2) + (long long)c;
            BYTE& px = win.At(r, c);
            if (d > e) px = (BYTE)(g + ((long long)(W - c) * 128) / k);
            if (e + d < 0) px = (BYTE)((255 - g) - ((long long)c * 128) / k);
            // Runs for every pixel, not just the edges, so the interior receives a second layer of
            // noise.
            px = (BYTE)(px + rnd.Next() / noiseDiv - g);
        }
    }
}

void MetalStreaks(const TextureWindow& win, int S, CTextureRandom& rnd, int noiseDiv)
{
    const int W = win.W, H = win.H;
    memset(win.dib->Bits(), 0, (size_t)win.dib->RowBytes() * (size_t)win.dib->Height());
    // Scales the generator's range to about 0 to W: W = 100 gives 327 and a largest result of 100.
    // The minimum of 1 prevents division by zero for sides above 32767.
    const int divX = std::max(1, 32767 / W), divY = std::max(1, 32767 / H);
    const int divL = std::max(1, 32767 / std::min(W, H));
    for (int streak = 0; streak < 200; ++streak) {
        // The four numbers are drawn for every streak, visible or not, and in this order; skipping
        // any would shift all the later ones and change the texture with the clipping.
        int x0 = rnd.Next() / divX;
        int y0 = rnd.Next() / divY;
        int length = (rnd.Next() / divL) / 2;
        BYTE u = (BYTE)(rnd.Next() / 819);
        for (int s = 0; s < length; ++s) {
            // One streak runs down and left from (x0, y0), its partner up and right from (W - x0,
            // y0). Tops count downwards, so H - 1 - top converts them to memory rows.
            int c1 = x0 - s, top1 = y0 + s;
            if (c1 > 0 && top1 < H && c1 < W && top1 >= 0 && win.Holds(H - 1 - top1, c1)) win.At(H - 1 - top1, c1) = u;
            int c2 = (W - x0) + s, top2 = y0 - s;
            if (x0 + s < W && top2 > 0 && c2 >= 0 && c2 < W && top2 < H && win.Holds(H - 1 - top2, c2))
                win.At(H - 1 - top2, c2) = u;
        }
    }
    // Leaves room for streaks of up to 40 and the noise: with granularity 10, T is 97 and the sum
    // reaches at most 97 + 97 + 40 + 20 = 254.
    const long long T = (S - 40) / 2;
    const unsigned long long base = rnd.Position();
    for (int r = win.r0; r < win.r1; ++r) {
        rnd.SeekTo(base + (unsigned long long)r * (unsigned long long)W + (unsigned long long)win.c0);
        for (int c = win.c0; c < win.c1; ++c) {
            BYTE& px = win.At(r, c);
            px = (BYTE)(px + (r * T) / H + ((long long)(W - c) * T) / W + rnd.Next() / noiseDiv);
        }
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
        // Both halves share this edge, so an odd width leaves no gap: 101 splits into 50 and 51.
        // The centred form runs begin, end, begin; the three-colour form runs begin, middle, end.
        a.right = b.left = rect->left + (int)(((long long)rect->right - rect->left) / 2);
        FillGradient(dc, &a, begin, effect == FILL_HCGRADIENT ? end : middle, TRUE);
        FillGradient(dc, &b, effect == FILL_HCGRADIENT ? end : middle, effect == FILL_HCGRADIENT ? begin : end, TRUE);
        return;
    case FILL_VCGRADIENT:
    case FILL_3VGRADIENT:
        a.bottom = b.top = rect->top + (int)(((long long)rect->bottom - rect->top) / 2);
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

// Fills m_fillDib with palette indices for the visible part only, then draws it. The palette is
// built and blended before Draw, which fixes the section's colours.
void CRVDrawManager::FillTexture(HDC dc, int effect, const RECT* rect, COLORREF begin, COLORREF middle,
                                 COLORREF end, BYTE granularity, BYTE colouring)
{
    const long long fullW = (long long)rect->right - rect->left, fullH = (long long)rect->bottom - rect->top;
    RECT visible;
    if (fullW <= 0 || fullH <= 0 || fullW > INT_MAX || fullH > INT_MAX || !VisiblePart(dc, *rect, &visible)) return;
    TextureWindow win;
    win.W = (int)fullW;
    win.H = (int)fullH;
    win.c0 = visible.left - rect->left;
    win.c1 = visible.right - rect->left;
    // For a rectangle from 0 to 100 with 20 to 60 visible, the memory rows are 40 to 80.
    win.r0 = rect->bottom - visible.bottom; // memory rows count from the bottom
    win.r1 = rect->bottom - visible.top;
    win.dib = &m_fillDib;
    if (!m_fillDib.Create(win.c1 - win.c0, win.r1 - win.r0)) return;
    BuildPalette(m_fillDib.Palette(), begin, middle, end);
    m_fillDib.BlendPalette(begin, colouring);

    const int W = win.W, H = win.H;
    const int g = granularity;
    // Makes R run from 0 to about 2 * g: granularity 10 gives 32767 / 20 = 1638 and R up to 20.
    // Subtracting g then centres the noise on zero.
    const int noiseDiv = 32767 / std::max(2 * g, 1);
    // The range left for shading once the noise has its 2 * g, so shade plus noise stays within
    // 255.
    const int S = 255 - 2 * g;
    const int m = 128 - g;
    CTextureRandom rnd;
    if (effect == FILL_METAL) {
        MetalStreaks(win, S, rnd, noiseDiv);
    } else {
        for (int r = win.r0; r < win.r1; ++r) {
            // Ties each pixel to the number at r * W + c. Using the visible width instead would
            // change the pattern with the clipping.
            rnd.SeekTo((unsigned long long)r * (unsigned long long)W + (unsigned long long)win.c0);
            const int rowBump = Cube((int)(((long long)r * 255) / H) - 127);
            for (int c = win.c0; c < win.c1; ++c) {
                const int R = rnd.Next() / noiseDiv;
                const int colBump = Cube((int)(((long long)(W - c) * 255) / W) - 127);
                long long v = 0;
                switch (effect) {
                // The byte conversion wraps this negative value to around 128: with g = 10 it runs
                // from -138 to -118, stored as 118 to 138, noise around the middle colour.
                case FILL_NOISE: v = R - g - 128; break;
                case FILL_DIAGSHADE: v = ((long long)r * (S / 2)) / H + ((long long)(W - c) * (S / 2)) / W + R; break;
                case FILL_HSHADE: v = ((long long)r * S) / H + R; break;
                case FILL_VSHADE: v = ((long long)(W - c) * S) / W + R; break;
                case FILL_HBUMP: v = (rowBump * m) / 128 + 128 + R - g; break;
                case FILL_VBUMP: v = (colBump * m) / 128 + 128 + R - g; break;
                case FILL_SOFTBUMP: {
                    int s = ((rowBump + colBump) * m) / 128 + 128;
                    // Keeps g free at both ends, so the noise added next cannot wrap the byte.
                    if (s < g) s = g;
                    if (s > 255 - g) s = 255 - g;
                    v = s + R - g;
                    break;
                }
                case FILL_HARDBUMP: v = (rowBump * (64 - g) * 2) / 128 + 128 + R - g; break;
                }
                win.At(r, c) = (BYTE)v;
            }
        }
        // Has to follow the loop: it reworks the finished pixels and continues the random sequence
        // from there.
        if (effect == FILL_HARDBUMP) HardBumpEdges(win, g, rnd, noiseDiv);
    }
    m_fillDib.Draw(dc, visible.left, visible.top);
}
