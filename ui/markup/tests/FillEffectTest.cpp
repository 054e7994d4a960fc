// Gradient, two- and three-colour and textured background fills, and a gallery screenshot of them all.
#include "CRVDrawManager.h"
#include "PngShot.h"
#include <gtest/gtest.h>
#include <vector>

namespace {
const COLORREF kBlack = RGB(0, 0, 0);
const COLORREF kWhite = RGB(255, 255, 255);
// Three different channels, in a colour no fill here is given, so an untouched pixel can be told
// from one painted black or grey.
const COLORREF kGround = RGB(1, 2, 3);

// Reads the red channel only, which is enough where all three channels are equal, as in the
// half-and-half cases below.
BYTE Grey(COLORREF c) { return GetRValue(c); }

TEST(FillGradient, SixtyFourBandsLastOneShortOfTheEnd)
{
    CTestCanvas canvas(64, 64);
    CRVDrawManager dm;
    RECT rc = {0, 0, 64, 8};
    dm.FillGradient(canvas.dc(), &rc, kBlack, kWhite, TRUE);
    // At 64 pixels wide each band is one pixel, so x is also the band number: x = 32 gives 255 x
    // 32 / 64 = 127. Band 63 gives 251, so the end colour itself is not reached.
    for (int x = 0; x < 64; ++x) EXPECT_EQ(RGB(255 * x / 64, 255 * x / 64, 255 * x / 64), canvas.At(x, 4)) << x;
    EXPECT_EQ(RGB(251, 251, 251), canvas.At(63, 0));
    RECT col = {0, 0, 8, 64};
    dm.FillGradient(canvas.dc(), &col, kWhite, kBlack, FALSE);
    EXPECT_EQ(kWhite, canvas.At(3, 0));
    // The weighted sum is rounded down as a whole: (255 x 1 + 0 x 63) / 64 = 3. Taking the rounded
    // 251 away from 255 would give 4 and fail here.
    EXPECT_EQ(RGB(3, 3, 3), canvas.At(3, 63));
}

TEST(FillGradient, NarrowAndWideRectanglesKeepTheBandRule)
{
    CTestCanvas canvas(128, 8);
    CRVDrawManager dm;
    // Band i runs from 16 x i / 64 to 16 x (i + 1) / 64. Bands 0 to 2 start and end at 0, band 3
    // runs from 0 to 1, and its grey is 255 x 3 / 64 = 11.
    RECT narrow = {0, 0, 16, 4}; // most bands are empty and skipped
    dm.FillGradient(canvas.dc(), &narrow, kBlack, kWhite, TRUE);
    EXPECT_EQ(RGB(11, 11, 11), canvas.At(0, 0));     // band 3 is the first one a pixel wide
    EXPECT_EQ(RGB(251, 251, 251), canvas.At(15, 0)); // band 63
    RECT wide = {0, 4, 128, 8};
    dm.FillGradient(canvas.dc(), &wide, kBlack, kWhite, TRUE);
    EXPECT_EQ(canvas.At(2, 5), canvas.At(3, 5)); // two pixels a band
    EXPECT_EQ(RGB(3, 3, 3), canvas.At(2, 5));
}

TEST(FillEffect, SolidForZeroAndUnknownCodes)
{
    // Codes on both sides of the range 1 to 15 take the solid path, which uses the first colour
    // alone. White and black are passed too and must not show.
    for (int effect : {0, 16, 99, -1, -5}) {
        CTestCanvas canvas(20, 10, kGround);
        CRVDrawManager dm;
        RECT rc = {2, 2, 18, 8};
        dm.FillEffect(canvas.dc(), effect, &rc, RGB(10, 200, 30), kWhite, kBlack, 5, 5);
        EXPECT_EQ(RGB(10, 200, 30), canvas.At(2, 2)) << effect;
        // Right and bottom are exclusive: (17, 7) is the last painted pixel of the rectangle and
        // (18, 8) is already ground.
        EXPECT_EQ(RGB(10, 200, 30), canvas.At(17, 7)) << effect;
        EXPECT_EQ(kGround, canvas.At(1, 1)) << effect;
        EXPECT_EQ(kGround, canvas.At(18, 8)) << effect;
    }
}

// Codes 1 and 2 run one gradient over all 128 pixels; codes 3 to 6 run two, each with 64 bands
// over 64 pixels. Pixel 63 is therefore band 31 of a single gradient (255 x 31 / 64 = 123) but
// band 63 of a first half (251). Code 5 ends on (128 x 1 + 255 x 63) / 64 = 253.
TEST(FillEffect, TwoAndThreeColourHalves)
{
    const COLORREF begin = kBlack, middle = RGB(128, 128, 128), end = kWhite;
    struct {
        int effect;
        bool horizontal;
        BYTE first, lastOfFirstHalf, startOfSecondHalf, last;
    } cases[] = {
        {1, true, 0, 123, 127, 251},   // 128 wide: two pixels a band
        {2, false, 0, 123, 127, 251},
        {3, true, 0, 251, 255, 3},     // begin -> end, then end -> begin
        {4, false, 0, 251, 255, 3},
        {5, true, 0, 126, 128, 253},   // begin -> middle, then middle -> end
        {6, false, 0, 126, 128, 253},
    };
    for (const auto& c : cases) {
        CTestCanvas canvas(128, 128);
        CRVDrawManager dm;
        RECT rc = {0, 0, 128, 128};
        dm.FillEffect(canvas.dc(), c.effect, &rc, begin, middle, end, 5, 5);
        // Walks along the gradient's own axis, at a fixed place on the other one, so one set of
        // expectations serves both directions.
        auto at = [&](int i) { return Grey(c.horizontal ? canvas.At(i, 50) : canvas.At(50, i)); };
        EXPECT_EQ(c.first, at(0)) << c.effect;
        EXPECT_EQ(c.lastOfFirstHalf, at(63)) << c.effect;
        EXPECT_EQ(c.startOfSecondHalf, at(64)) << c.effect;
        EXPECT_EQ(c.last, at(127)) << c.effect;
    }
}

TEST(FillEffect, TextureWithColouringZeroUsesTheThreeColourPalette)
{
    // hshade with granularity 0: index (r x 255) / H, row 0 at the bottom; entry 0 is the end colour.
    CTestCanvas canvas(64, 64, kGround);
    CRVDrawManager dm;
    RECT rc = {0, 0, 64, 64};
    // Begin is white, middle grey and end black. Row y = 63 is r = 0 and so entry 0; y = 0 is r =
    // 63, entry 63 x 255 / 64 = 251; y = 31 is r = 32, entry 127.
    dm.FillEffect(canvas.dc(), 9, &rc, kWhite, RGB(128, 128, 128), kBlack, 0, 0);
    EXPECT_EQ(kBlack, canvas.At(10, 63));
    EXPECT_EQ(RGB(251, 251, 251), canvas.At(10, 0)); // entry 251: (128 x 4 + 255 x 124) / 128
    EXPECT_EQ(RGB(127, 127, 127), canvas.At(10, 31)); // entry 127, next to the middle colour
    // Colouring 100 blends every entry fully into the begin colour.
    dm.FillEffect(canvas.dc(), 9, &rc, RGB(0, 0, 200), RGB(128, 128, 128), kBlack, 0, 100);
    // Bottom and top were black and near white in the fill before, so the same blue at both shows
    // that the palette no longer matters.
    EXPECT_EQ(RGB(0, 0, 200), canvas.At(10, 63));
    EXPECT_EQ(RGB(0, 0, 200), canvas.At(40, 0));
}

TEST(FillEffect, EveryTextureStaysInsideItsRectangleAtAnySize)
{
    // Sides of one pixel and rectangles far longer than they are wide are where a texture's
    // neighbour lookups and divisions by a side meet their limits. Each size is run with four
    // granularities, including both ends of a BYTE.
    const SIZE sizes[] = {{1, 1}, {1, 7}, {7, 1}, {5, 3}, {2, 2}, {6, 1}, {300, 40}, {40, 300}};
    for (int effect = 7; effect <= 15; ++effect) {
        for (const SIZE& s : sizes) {
            for (BYTE g : {(BYTE)0, (BYTE)5, (BYTE)200, (BYTE)255}) {
                // Two pixels of ground on every side leave room for a write that strays over an
                // edge to show up.
                CTestCanvas canvas(s.cx + 4, s.cy + 4, kGround);
                CRVDrawManager dm;
                RECT rc = {2, 2, 2 + s.cx, 2 + s.cy};
                dm.FillEffect(canvas.dc(), effect, &rc, RGB(200, 40, 40), kWhite, RGB(40, 40, 200), g, 5);
                for (int x = 0; x < canvas.Width(); ++x) {
                    ASSERT_EQ(kGround, canvas.At(x, 1)) << effect << " " << s.cx << "x" << s.cy;
                    // The rectangle covers rows 2 to s.cy + 1, so rows 1 and s.cy + 2 are the ones
                    // touching it. They are checked over the full canvas width, corners included.
                    ASSERT_EQ(kGround, canvas.At(x, s.cy + 2)) << effect << " " << s.cx << "x" << s.cy;
                }
                ASSERT_EQ(kGround, canvas.At(1, 2));
                ASSERT_EQ(kGround, canvas.At(s.cx + 2, 2));
            }
        }
    }
    CTestCanvas canvas(4, 4, kGround);
    CRVDrawManager dm;
    // Left equals right and top equals bottom, so there is nothing to paint, not even the pixel at
    // the corner.
    RECT empty = {2, 2, 2, 2};
    dm.FillEffect(canvas.dc(), 15, &empty, kWhite, kWhite, kWhite, 5, 5);
    EXPECT_EQ(kGround, canvas.At(2, 2));
}

TEST(FillEffect, TexturesRepeatOnRepaint)
{
    CTestCanvas a(60, 30), b(60, 30);
    CRVDrawManager dm;
    RECT rc = {0, 0, 60, 30};
    // Both fills use one manager and the same arguments, so noise that moved on from call to call
    // would differ between the two canvases.
    dm.FillEffect(a.dc(), 7, &rc, RGB(200, 40, 40), kWhite, RGB(40, 40, 200), 5, 5);
    dm.FillEffect(b.dc(), 7, &rc, RGB(200, 40, 40), kWhite, RGB(40, 40, 200), 5, 5);
    int differing = 0, distinct = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x) {
            differing += a.At(x, y) != b.At(x, y);
            // Counts the pixels that differ from the top left one. Without this, two equally flat
            // fills would pass the comparison.
            distinct += a.At(x, y) != a.At(0, 0);
        }
    EXPECT_EQ(0, differing);
    EXPECT_GT(distinct, 0); // noise is not flat
}

// A fill clipped to part of the DC draws there exactly what the whole fill draws, and nothing else.
TEST(FillEffect, ClippedFillsMatchTheWholeFill)
{
    const RECT rc = {3, 4, 203, 124};
    // Lies wholly inside the fill and away from its corner, so a pattern started at the clip's
    // corner instead of the fill's would come out shifted.
    const RECT clip = {50, 30, 131, 77};
    for (int effect = 1; effect <= 15; ++effect) {
        CTestCanvas whole(210, 130, kGround), part(210, 130, kGround);
        CRVDrawManager dm;
        dm.FillEffect(whole.dc(), effect, &rc, RGB(200, 40, 40), kWhite, RGB(40, 40, 200), 5, 5);
        ::IntersectClipRect(part.dc(), clip.left, clip.top, clip.right, clip.bottom);
        dm.FillEffect(part.dc(), effect, &rc, RGB(200, 40, 40), kWhite, RGB(40, 40, 200), 5, 5);
        ::SelectClipRgn(part.dc(), nullptr);
        int wrong = 0;
        for (int y = 0; y < 130; ++y)
            for (int x = 0; x < 210; ++x) {
                POINT pt = {x, y};
                // PtInRect leaves out the right and bottom edges, just as IntersectClipRect does,
                // so both agree on which pixels belong to the clip.
                COLORREF expected = ::PtInRect(&clip, pt) ? whole.At(x, y) : kGround;
                wrong += part.At(x, y) != expected;
            }
        EXPECT_EQ(0, wrong) << "effect " << effect;
    }
}

// Fills and tiles of any size only cost what the DC can show.
TEST(FillEffect, HugeFillsAndTilesDrawOnlyTheVisiblePart)
{
    CTestCanvas canvas(64, 48, kGround);
    CRVDrawManager dm;
    // The width of 1001000000 fits an int, but multiplied by a band number such as 63 it is far
    // beyond 32 bits. Band edges therefore need wider arithmetic.
    const RECT huge = {-1000000, -1000000, 1000000000, 1000000000};
    for (int effect = 0; effect <= 15; ++effect) {
        canvas.Fill(kGround);
        dm.FillEffect(canvas.dc(), effect, &huge, RGB(200, 40, 40), kWhite, RGB(40, 40, 200), 5, 5);
        int painted = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) painted += canvas.At(x, y) != kGround;
        // More than 1536 of the 3072 pixels must differ from the ground. A texture pixel that
        // happened to come out in the ground colour would count as unpainted.
        EXPECT_GT(painted, 64 * 48 / 2) << "effect " << effect;
    }
    // A one-pixel tile over a huge area.
    CTestCanvas tile(1, 1, RGB(0, 0, 255));
    canvas.Fill(kGround);
    // One blit per tile would mean 2000000000 x 2000000000 of them, so this returns in reasonable
    // time only if the area is first cut to what is visible.
    dm.TileBitmap(canvas.dc(), -5, -5, 2000000000, 2000000000, tile.dc(), 1, 1);
    EXPECT_EQ(RGB(0, 0, 255), canvas.At(0, 0));
    EXPECT_EQ(RGB(0, 0, 255), canvas.At(63, 47));
    // A tile pattern keeps its phase where the visible part begins.
    CTestCanvas stripes(3, 1, kWhite);
    RECT first = {0, 0, 1, 1};
    CBrush black(kBlack);
    ::FillRect(stripes.dc(), &first, black);
    canvas.Fill(kGround);
    dm.TileBitmap(canvas.dc(), -301, 0, 100000, 10, stripes.dc(), 3, 1);
    // Pixel x shows tile column (x + 301) % 3, and column 0 is black. x = 0 gives 1 and is white;
    // x = 2 gives 303 % 3 = 0 and is black, as are 5, 8 and 11.
    for (int x = 0; x < 12; ++x) EXPECT_EQ((x + 301) % 3 == 0 ? kBlack : kWhite, canvas.At(x, 5)) << x;
    EXPECT_EQ(kGround, canvas.At(5, 10));
}

// All fills, pictures, icons, shadows, borders and lines on one sheet for review.
TEST(DrawHelpersGallery, SavesAScreenshot)
{
    // Indexed by effect code, so the order must follow the codes or the labels name the wrong
    // fill.
    const char* names[16] = {"solid", "hgradient", "vgradient", "hcgradient", "vcgradient", "3hgradient",
                             "3vgradient", "noise", "diagshade", "hshade", "vshade", "hbump",
                             "vbump", "softbump", "hardbump", "metal"};
    const int cellW = 150, cellH = 70;
    // 640 x 430: the 16 cells end at y = 285, the pictures start at 295 and the bordered boxes end
    // at 425.
    CTestCanvas canvas(4 * cellW + 40, 4 * cellH + 150, RGB(240, 240, 240));
    CRVDrawManager dm;
    ::SetBkMode(canvas.dc(), TRANSPARENT);
    for (int i = 0; i < 16; ++i) {
        int x = 5 + (i % 4) * cellW, y = 5 + (i / 4) * cellH;
        // Leaves 10 pixels between columns and 24 below each fill for its label.
        RECT rc = {x, y, x + cellW - 10, y + cellH - 24};
        dm.FillEffect(canvas.dc(), i, &rc, RGB(47, 118, 222), RGB(255, 255, 255), RGB(20, 40, 90), 5, 5);
        dm.DrawRectBorder(canvas.dc(), rc.left, rc.top, rc.right, rc.bottom, RGB(255, 255, 255), RGB(90, 90, 90), 1, 1);
        ::TextOutA(canvas.dc(), x, rc.bottom + 3, names[i], (int)strlen(names[i]));
    }
    int y = 5 + 4 * cellH + 10;
    CDibSection32 pic;
    ASSERT_TRUE(pic.Create(32, 32));
    for (int py = 0; py < 32; ++py)
        for (int px = 0; px < 32; ++px) {
            int dx = px - 16, dy = py - 16;
            bool inside = dx * dx + dy * dy < 196;
            // A disc of radius 14 (196 = 14 x 14) on magenta, the colour passed to DrawBitmap as
            // transparent. Magenta reads the same in DIB and COLORREF byte order. Green is at most
            // 31 x 6 = 186, so it cannot carry into the red byte.
            pic.Bits()[py * 32 + px] = inside ? (0x00DE0000u | ((DWORD)(py * 6) << 8) | 0x2F) : 0x00FF00FFu;
        }
    const unsigned effects[] = {0, 0x1, 0x2, 0x4, 0x8, 0x100, 0x200};
    const char* labels[] = {"plain", "grey", "darker", "lighter", "disabled", "shadow", "soft shadow"};
    for (int i = 0; i < 7; ++i) {
        int x = 10 + i * 85;
        // The 32 pixel picture is stretched to 48. Only the last two codes, from 0x100 up, set the
        // flag that follows the effect, and only code 0x8 gets grey instead of black as its
        // colour.
        dm.DrawBitmap(canvas.dc(), x, y, 48, 48, pic.Get(), TRUE, RGB(255, 0, 255), effects[i], effects[i] >= 0x100, 4,
                      4, 5, 5, effects[i] == 0x8 ? RGB(150, 150, 150) : RGB(0, 0, 0));
        ::TextOutA(canvas.dc(), x, y + 58, labels[i], (int)strlen(labels[i]));
    }
    int ly = y + 90;
    const int styles[] = {1, 2, 3, 4, 5, 6};
    for (int i = 0; i < 6; ++i) {
        int x = 10 + i * 100;
        dm.DrawLine(canvas.dc(), x, ly, x + 80, ly, RGB(40, 40, 40), styles[i], 1);
        dm.DrawRectBorder(canvas.dc(), x, ly + 12, x + 80, ly + 40, RGB(47, 118, 222), RGB(20, 40, 90), styles[i], 1);
    }
    std::string path = canvas.SavePng("draw_helpers");
    // Apart from creating the picture, saving the sheet is all that is checked; how it looks is
    // judged by eye.
    EXPECT_FALSE(path.empty());
    printf("screenshot: %s\n", path.c_str());
}
} // namespace
