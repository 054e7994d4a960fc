// Pictures, icons, shadows, tiles, borders and lines drawn into memory surfaces and read back.
#include "CRVDrawManager.h"
#include "PngShot.h"
#include <gtest/gtest.h>

namespace {
// Draws small pictures, icons, tiles and lines through CRVDrawManager and CPaletteDib into memory
// canvases and compares single pixels. Each test builds its source, fills a canvas with a colour
// that makes untouched pixels visible, draws, and reads back with At. Sample points lie just
// inside and outside the expected edges, so changing a size or an offset means working them out
// again.
const COLORREF kMagenta = RGB(255, 0, 255);
const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kGreen = RGB(0, 255, 0);
const COLORREF kBlue = RGB(0, 0, 255);
const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);

// COLORREF holds red in the low byte while a 32-bit DIB pixel holds blue there, so the channels
// are reordered: RGB(255, 0, 0) becomes 0x00FF0000.
DWORD Px(COLORREF c, BYTE alpha = 0)
{
    return ((DWORD)alpha << 24) | ((DWORD)GetRValue(c) << 16) | ((DWORD)GetGValue(c) << 8) | GetBValue(c);
}

// An 8 x 8 picture: a magenta (transparent) ground with a red 4 x 4 square at (2, 2).
void MakeSquarePicture(CDibSection32& pic, COLORREF square = kRed)
{
    // A failure here ends only this helper, not the test that called it.
    ASSERT_TRUE(pic.Create(8, 8));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
            // Rows are stored bottom up, so the top row y = 0 starts at index 56.
            pic.Bits()[(7 - y) * 8 + x] = Px(inside ? square : kMagenta);
        }
}

TEST(DrawBitmap, MaskColourShowsTheGroundAndKeepsThePicture)
{
    CDibSection32 pic;
    MakeSquarePicture(pic);
    CTestCanvas canvas(16, 16, kBlue);
    CRVDrawManager dm;
    // Drawn at (4, 4), the square at 2..5 of the picture lands on 6..9 of the canvas.
    dm.DrawBitmap(canvas.dc(), 4, 4, 8, 8, pic.Get(), TRUE, kMagenta, 0, FALSE, 0, 0, 0, 0, 0);
    EXPECT_EQ(kBlue, canvas.At(4, 4));   // transparent corner
    EXPECT_EQ(kRed, canvas.At(6, 6));    // square
    EXPECT_EQ(kRed, canvas.At(9, 9));
    EXPECT_EQ(kBlue, canvas.At(10, 10)); // transparent again
    EXPECT_EQ(kBlue, canvas.At(0, 0));   // outside untouched
    // MakeSquarePicture leaves every alpha byte 0, so the picture must count as one without alpha.
    EXPECT_EQ(0, dm.IsAlphaFound());
}

TEST(DrawBitmap, EffectsTable)
{
    struct {
        unsigned effects;
        COLORREF colour;
        COLORREF expected;
    } cases[] = {
        {0x1, 0, RGB(76, 76, 76)},         // grey: trunc(0.299 x 255)
        {0x2, 0, RGB(191, 0, 0)},          // darker: 255 x 0.75
        {0x4, 0, RGB(255, 0, 0)},          // lighter clamps at 255
        {0x8, kGreen, kGreen},             // disabled look: flat silhouette in the colour
        {0x1 | 0x2, 0, RGB(57, 57, 57)},   // grey, then darker
        {0x8000, 0, RGB(0, 255, 255)},     // inverted
    };
    for (const auto& c : cases) {
        CDibSection32 pic;
        MakeSquarePicture(pic);
        CTestCanvas canvas(8, 8, kBlue);
        CRVDrawManager dm;
        dm.DrawBitmap(canvas.dc(), 0, 0, 8, 8, pic.Get(), TRUE, kMagenta, c.effects, FALSE, 0, 0, 0, 0, c.colour);
        // (3, 3) lies in the square, so it shows the effect on red; the corner below tells whether
        // the mask colour still works together with the effect.
        EXPECT_EQ(c.expected, canvas.At(3, 3)) << "effects " << std::hex << c.effects;
        if (c.effects != 0x8000) {
            EXPECT_EQ(kBlue, canvas.At(0, 0)) << "effects " << std::hex << c.effects;
        }
    }
}

TEST(DrawBitmap, StretchedToTheRequestedSize)
{
    CDibSection32 pic;
    MakeSquarePicture(pic);
    CTestCanvas canvas(16, 16, kBlue);
    CRVDrawManager dm;
    // Doubling the size moves the square from 2..5 to 4..11, which puts 5 and 11 inside and 2 and
    // 13 outside.
    dm.DrawBitmap(canvas.dc(), 0, 0, 16, 16, pic.Get(), TRUE, kMagenta, 0, FALSE, 0, 0, 0, 0, 0);
    EXPECT_EQ(kBlue, canvas.At(2, 2));
    EXPECT_EQ(kRed, canvas.At(5, 5));
    EXPECT_EQ(kRed, canvas.At(11, 11));
    EXPECT_EQ(kBlue, canvas.At(13, 13));
}

TEST(DrawBitmap, ShadowWithoutShadowBitsMovesThePicture)
{
    CDibSection32 pic;
    MakeSquarePicture(pic);
    CTestCanvas canvas(16, 16, kBlue);
    CRVDrawManager dm;
    // Shadow is on but the effects are 0, so the offset of 3 applies to the picture itself: the
    // square moves from 2..5 to 5..8.
    dm.DrawBitmap(canvas.dc(), 0, 0, 8, 8, pic.Get(), TRUE, kMagenta, 0, TRUE, 3, 3, 0, 0, 0);
    EXPECT_EQ(kBlue, canvas.At(2, 2));
    EXPECT_EQ(kRed, canvas.At(5, 5));
    EXPECT_EQ(kRed, canvas.At(8, 8));
}

TEST(DrawBitmap, HardShadowDarkensBehindTheOffsetPicture)
{
    CDibSection32 pic;
    MakeSquarePicture(pic);
    CTestCanvas canvas(16, 16, kWhite);
    CRVDrawManager dm;
    // With 0x100 the square stays at 2..5 and its shadow falls 2 further on, at 4..7, so (7, 7)
    // shows shadow alone.
    dm.DrawBitmap(canvas.dc(), 0, 0, 8, 8, pic.Get(), TRUE, kMagenta, 0x100, TRUE, 2, 2, 0, 0, kBlack);
    EXPECT_EQ(kRed, canvas.At(3, 3));   // the picture stays at (0, 0)
    EXPECT_EQ(kBlack, canvas.At(7, 7)); // the square's shadow at (4..7, 4..7), outside the picture's square
    EXPECT_EQ(kWhite, canvas.At(9, 9)); // beyond the shadow
    EXPECT_EQ(kWhite, canvas.At(1, 1)); // transparent part casts none
}

TEST(DrawBitmap, SoftShadowFadesAtItsEdges)
{
    CDibSection32 pic;
    ASSERT_TRUE(pic.Create(20, 20));
    for (size_t i = 0; i < pic.PixelCount(); ++i) pic.Bits()[i] = Px(kRed);
    CTestCanvas canvas(40, 40, kWhite);
    CRVDrawManager dm;
    // The picture covers 0..19, so all points sampled below lie beyond it and show only shadow or
    // ground.
    dm.DrawBitmap(canvas.dc(), 0, 0, 20, 20, pic.Get(), TRUE, kMagenta, 0x200, TRUE, 10, 10, 4, 4, kBlack);
    // The shadow picture is stretched to (12..26) and blurred over 5 x 5 pixels.
    BYTE inner = GetRValue(canvas.At(24, 24));
    // The blur reaches 2 pixels each way. At 24 it takes in 22..26, all shadow; at 27 it takes in
    // 25..29, partly shadow; at 29 it starts at 27, past the shadow.
    BYTE edge = GetRValue(canvas.At(27, 27));
    EXPECT_EQ(0, inner);
    EXPECT_GT(edge, inner);
    EXPECT_LT(edge, 255);
    EXPECT_EQ(kWhite, canvas.At(29, 29));
    EXPECT_EQ(kWhite, canvas.At(35, 35));
}

TEST(DrawBitmap, AlphaPictureIsBlended)
{
    CDibSection32 pic;
    ASSERT_TRUE(pic.Create(4, 4));
    // The colour is stored at full strength, not multiplied by its alpha.
    for (size_t i = 0; i < pic.PixelCount(); ++i) pic.Bits()[i] = Px(kRed, 128);
    CTestCanvas canvas(4, 4, kWhite);
    CRVDrawManager dm;
    dm.DrawBitmap(canvas.dc(), 0, 0, 4, 4, pic.Get(), FALSE, 0, 0, FALSE, 0, 0, 0, 0, 0);
    EXPECT_EQ(1, dm.IsAlphaFound());
    COLORREF c = canvas.At(1, 1);
    // Alpha 128 leaves 127/255 of the white ground, so green and blue come to about 127 while red
    // stays near 255. The tolerance of 1 allows for rounding.
    EXPECT_GE(GetRValue(c), 254);
    EXPECT_NEAR(GetGValue(c), 127, 1);
    EXPECT_NEAR(GetBValue(c), 127, 1);
}

TEST(DrawBitmap, MissingBitmapDrawsNothing)
{
    CTestCanvas canvas(4, 4, kBlue);
    CRVDrawManager dm;
    dm.DrawBitmap(canvas.dc(), 0, 0, 4, 4, nullptr, FALSE, 0, 0, FALSE, 0, 0, 0, 0, 0);
    EXPECT_EQ(kBlue, canvas.At(1, 1));
    // A missing bitmap must also give no effect bitmap, so callers have to expect null.
    EXPECT_EQ(nullptr, dm.CreateImageEffect(nullptr, 4, 4, 0, FALSE, 0, 0));
}

TEST(DrawImageListItem, DrawsTheIndexedCellOrNothing)
{
    // A strip of 3 x 2 cells of 4 x 4: row 0 red, green, blue; row 1 white, black, magenta.
    const COLORREF cells[6] = {kRed, kGreen, kBlue, kWhite, kBlack, kMagenta};
    CDibSection32 strip;
    ASSERT_TRUE(strip.Create(12, 8));
    // Cells are numbered row by row: pixel (5, 6) lies in column 1 of row 1, cell 1 x 3 + 1 = 4,
    // which is black.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x) strip.Bits()[(7 - y) * 12 + x] = Px(cells[(y / 4) * 3 + x / 4]);
    // Valid indexes run from 0 to 5, so 6 and -1 lie just outside. The ground colour occurs in no
    // cell, which makes an unwanted drawing show.
    struct {
        int index;
        COLORREF expected;
    } cases[] = {{0, kRed}, {1, kGreen}, {2, kBlue}, {3, kWhite}, {4, kBlack}, {6, RGB(1, 2, 3)}, {-1, RGB(1, 2, 3)}};
    for (const auto& c : cases) {
        CTestCanvas canvas(4, 4, RGB(1, 2, 3));
        CRVDrawManager dm;
        dm.DrawImageListItem(canvas.dc(), 0, 0, 4, 4, strip.Get(), c.index, 4, 4, FALSE, 0, 0, FALSE, 0, 0, 0, 0, 0);
        EXPECT_EQ(c.expected, canvas.At(2, 2)) << "index " << c.index;
    }
    CTestCanvas canvas(4, 4, RGB(1, 2, 3));
    CRVDrawManager dm;
    dm.DrawImageListItem(canvas.dc(), 0, 0, 4, 4, strip.Get(), 0, 0, 4, FALSE, 0, 0, FALSE, 0, 0, 0, 0, 0);
    // The strip is 12 wide, so a cell width of 13 leaves 12 / 13 = 0 columns.
    dm.DrawImageListItem(canvas.dc(), 0, 0, 4, 4, strip.Get(), 0, 13, 4, FALSE, 0, 0, FALSE, 0, 0, 0, 0, 0);
    EXPECT_EQ(RGB(1, 2, 3), canvas.At(2, 2)); // zero cell width, or no whole column
}

// A 16 x 16 icon: a green disc-like square (4..11) on a transparent ground.
HICON MakeIcon()
{
    CTestCanvas colour(16, 16, kBlack);
    // Right and bottom are exclusive in a RECT, so the square covers 4..11.
    RECT rc = {4, 4, 12, 12};
    CBrush green(kGreen);
    ::FillRect(colour.dc(), &rc, green);
    CBitmap mask;
    // In an icon mask a 1 bit lets the ground through and a 0 bit shows the icon's colour, hence
    // white all over and black in the square.
    mask.Attach(::CreateBitmap(16, 16, 1, 1, nullptr));
    {
        // The inner block ends the DC's life before the mask is handed to CreateIconIndirect.
        CBitmapDC m((HBITMAP)mask.m_hObject);
        RECT all = {0, 0, 16, 16};
        ::FillRect(m.Get(), &all, (HBRUSH)::GetStockObject(WHITE_BRUSH));
        ::FillRect(m.Get(), &rc, (HBRUSH)::GetStockObject(BLACK_BRUSH));
    }
    CDibSection32 colourCopy;
    if (!CopyDCToSection(colour.dc(), 0, 0, 16, 16, colourCopy)) return nullptr;
    ICONINFO info = {};
    info.fIcon = TRUE;
    info.hbmMask = (HBITMAP)mask.m_hObject;
    info.hbmColor = colourCopy.Get();
    // The system copies both bitmaps, so the local ones may go when this function returns. The
    // caller owns the icon and must destroy it.
    return ::CreateIconIndirect(&info);
}

TEST(DrawIcon, SizeFromTheHotSpotAndDrawnAtOwnAndStretchedSize)
{
    CIconHandle icon(MakeIcon());
    ASSERT_TRUE(icon.IsValid());
    CRVDrawManager dm;
    SIZE size = {0, 0};
    dm.GetIconSize(icon.Get(), &size);
    EXPECT_EQ(16, size.cx);
    EXPECT_EQ(16, size.cy);

    CTestCanvas canvas(64, 32, kBlue);
    EXPECT_NE(0, dm.DrawIcon(canvas.dc(), 0, 0, 16, 16, icon.Get(), 0, FALSE, 0, 0, 0, 0, 0));
    EXPECT_EQ(kBlue, canvas.At(1, 1));
    EXPECT_EQ(kGreen, canvas.At(8, 8));
    // At double size the square covers 8..23, offset by 32 on the canvas: 10 and 21 fall inside, 4
    // and 27 outside.
    EXPECT_NE(0, dm.DrawIcon(canvas.dc(), 32, 0, 32, 32, icon.Get(), 0, FALSE, 0, 0, 0, 0, 0));
    EXPECT_EQ(kBlue, canvas.At(32 + 4, 4));
    EXPECT_EQ(kGreen, canvas.At(32 + 10, 10));
    EXPECT_EQ(kGreen, canvas.At(32 + 21, 21));
    EXPECT_EQ(kBlue, canvas.At(32 + 27, 27));

    // StretchIcon hands back an icon of its own, which the handle object takes.
    CIconHandle big(dm.StretchIcon(icon.Get(), 32, 32));
    ASSERT_TRUE(big.IsValid());
    dm.GetIconSize(big.Get(), &size);
    EXPECT_EQ(32, size.cx);
}

TEST(DrawIcon, DisabledLookIsASilhouetteAndNoIconGivesZero)
{
    CIconHandle icon(MakeIcon());
    ASSERT_TRUE(icon.IsValid());
    CRVDrawManager dm;
    CTestCanvas canvas(16, 16, kWhite);
    // A DC whose own colours are not black and white must not tint the mask.
    ::SetBkColor(canvas.dc(), kBlue);
    ::SetTextColor(canvas.dc(), kRed);
    // 0x8 replaces the icon's green with the given grey, while its transparent part must still
    // show the white ground.
    EXPECT_NE(0, dm.DrawIcon(canvas.dc(), 0, 0, 16, 16, icon.Get(), 0x8, FALSE, 0, 0, 0, 0, RGB(128, 128, 128)));
    EXPECT_EQ(RGB(128, 128, 128), canvas.At(8, 8));
    EXPECT_EQ(kWhite, canvas.At(1, 1));
    // The text colour set before the call must still be there after it.
    EXPECT_EQ(kRed, ::GetTextColor(canvas.dc()));
    EXPECT_EQ(0, dm.DrawIcon(canvas.dc(), 0, 0, 16, 16, nullptr, 0, FALSE, 0, 0, 0, 0, 0));
}

TEST(TileBitmap, RepeatsFromTheOriginAndCutsAtTheEdges)
{
    // Only the tile's top left pixel is red, so red pixels on the canvas mark where each tile
    // starts.
    CTestCanvas tile(3, 3, kGreen);
    RECT corner = {0, 0, 1, 1};
    CBrush red(kRed);
    ::FillRect(tile.dc(), &corner, red);
    CTestCanvas canvas(12, 12, kBlue);
    CRVDrawManager dm;
    // The area covers 1..8 and tiles start at 1, 4 and 7. The last one has room for two of its
    // three columns, so 8 is still green.
    dm.TileBitmap(canvas.dc(), 1, 1, 8, 8, tile.dc(), 3, 3);
    EXPECT_EQ(kRed, canvas.At(1, 1));
    EXPECT_EQ(kRed, canvas.At(4, 1));
    EXPECT_EQ(kRed, canvas.At(7, 7));
    EXPECT_EQ(kGreen, canvas.At(8, 8));  // last tile cut at x = 9
    EXPECT_EQ(kBlue, canvas.At(9, 9));   // area ends here
    EXPECT_EQ(kBlue, canvas.At(0, 0));
    // A tile width of 0 must draw nothing, not loop or divide by zero.
    dm.TileBitmap(canvas.dc(), 10, 10, 2, 2, tile.dc(), 0, 3);
    EXPECT_EQ(kBlue, canvas.At(10, 10));
}

TEST(DrawLine, DoubleStyleDrawsTwoLinesTwiceTheWidthApart)
{
    CTestCanvas canvas(32, 32, kWhite);
    CRVDrawManager dm;
    // Style 6 is the double line. With width 1 the second line lies 2 x 1 further on, at y = 12,
    // leaving y = 11 free.
    dm.DrawLine(canvas.dc(), 2, 10, 20, 10, kBlack, 6, 1);
    EXPECT_EQ(kBlack, canvas.At(10, 10));
    EXPECT_EQ(kWhite, canvas.At(10, 11));
    EXPECT_EQ(kBlack, canvas.At(10, 12));
    dm.DrawLine(canvas.dc(), 25, 2, 25, 20, kRed, 6, 1); // vertical: the second one to the right
    EXPECT_EQ(kRed, canvas.At(25, 10));
    EXPECT_EQ(kWhite, canvas.At(26, 10));
    EXPECT_EQ(kRed, canvas.At(27, 10));
    dm.DrawLine(canvas.dc(), 2, 25, 20, 25, kBlack, 1, 0); // width 0 draws nothing
    EXPECT_EQ(kWhite, canvas.At(10, 25));
}

TEST(DrawRectBorder, LightTopLeftDarkBottomRight)
{
    CTestCanvas canvas(32, 32, kWhite);
    CRVDrawManager dm;
    // Right and bottom are inclusive here, unlike in a RECT: the dark lines lie on 20 itself.
    dm.DrawRectBorder(canvas.dc(), 2, 2, 20, 20, kGreen, kRed, 1, 1);
    EXPECT_EQ(kGreen, canvas.At(2, 10));
    EXPECT_EQ(kGreen, canvas.At(10, 2));
    EXPECT_EQ(kRed, canvas.At(20, 10));
    EXPECT_EQ(kRed, canvas.At(10, 20));
    EXPECT_EQ(kWhite, canvas.At(10, 10));
    dm.DrawRectBorder(canvas.dc(), 22, 22, 31, 31, kGreen, kRed, 6, 1); // double: inner line 2 further in
    EXPECT_EQ(kGreen, canvas.At(22, 27));
    EXPECT_EQ(kWhite, canvas.At(23, 27));
    EXPECT_EQ(kGreen, canvas.At(24, 27));
}

TEST(PaletteDib, SizesAndEmptyPictures)
{
    CPaletteDib dib;
    ASSERT_NE(nullptr, dib.Create(3, 2));
    // One byte per pixel, with rows padded to a multiple of 4: 3 becomes 4, and 33 becomes 36.
    EXPECT_EQ(4, dib.RowBytes());
    ASSERT_NE(nullptr, dib.Create(33, 1));
    EXPECT_EQ(36, dib.RowBytes());
    CTestCanvas canvas(4, 4);
    // A picture without width can be created, but drawing it returns 0; a negative width is
    // refused at Create.
    ASSERT_NE(nullptr, dib.Create(0, 5));
    EXPECT_EQ(0, dib.Draw(canvas.dc(), 0, 0));
    EXPECT_EQ(nullptr, dib.Create(-1, 5));
    EXPECT_EQ(nullptr, dib.Create(100000, 100000)); // refused, not allocated
}

TEST(PaletteDib, BlendCapsThePercent)
{
    CPaletteDib dib;
    ASSERT_NE(nullptr, dib.Create(2, 2));
    RGBQUAD* pal = dib.Palette();
    // RGBQUAD lists blue first, so this is blue 200, green 100, red 0.
    for (int i = 0; i < 256; ++i) pal[i] = RGBQUAD{200, 100, 0, 0};
    // Green has nothing to gain from the mixed colour and falls to half: 100 x 0.5 = 50.
    dib.BlendPalette(RGB(0, 0, 100), 50); // blue 100 mixed half into blue 200
    EXPECT_EQ(150, pal[7].rgbBlue);
    EXPECT_EQ(50, pal[7].rgbGreen);
    // 150 percent acts as 100, so the new colour fully replaces all the entries checked here.
    dib.BlendPalette(RGB(10, 20, 30), 150);
    EXPECT_EQ(30, pal[0].rgbBlue);
    EXPECT_EQ(20, pal[255].rgbGreen);
    EXPECT_EQ(10, pal[128].rgbRed);
    // Two rows of 2 pixels, each padded to 4 bytes, make 8 bytes; all point at palette entry 5.
    memset(dib.Bits(), 5, 8);
    CTestCanvas canvas(4, 4, kBlack);
    EXPECT_NE(0, dib.Draw(canvas.dc(), 1, 1));
    // At (1, 1) the 2 x 2 picture covers 1..2, so (3, 3) must keep the ground.
    EXPECT_EQ(RGB(10, 20, 30), canvas.At(2, 2));
    EXPECT_EQ(kBlack, canvas.At(3, 3));
}
} // namespace
