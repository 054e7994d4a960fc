// Text runs measured and drawn with GDI+: the font families of the markup, anti-aliased, in pixels.
#include "MarkupTextEngine.h"
#include <objidl.h>
#include <gdiplus.h>

namespace {
// A graphics object on the DC with high-quality smoothing and anti-aliased text.
void PrepareGraphics(Gdiplus::Graphics& g)
{
    g.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
}

void DrawTextRunGdiPlus(Gdiplus::Graphics* g, const wchar_t* text, float emSize, int style,
                        const Gdiplus::RectF& layout, const Gdiplus::StringFormat* format, const Gdiplus::Brush* brush)
{
    Gdiplus::FontFamily verdana(L"verdana");
    Gdiplus::FontFamily malgun(L"malgun gothic");
    // The family itself rather than its name: a substituted family may report no name of its own.
    Gdiplus::Font font(malgun.IsAvailable() ? &malgun : &verdana, emSize, style, Gdiplus::UnitPixel);
    if (font.IsAvailable()) {
        g->DrawString(text, -1, &font, layout, format, brush);
        return;
    }
    Gdiplus::Font fallback(Gdiplus::FontFamily::GenericSansSerif(), emSize, style, Gdiplus::UnitPixel);
    g->DrawString(text, -1, &fallback, layout, format, brush);
}

Gdiplus::RectF MeasureTextRunGdiPlus(Gdiplus::Graphics* g, const wchar_t* text, float emSize, int style)
{
    Gdiplus::RectF box(0, 0, 0, 0);
    Gdiplus::FontFamily verdana(L"verdana");
    Gdiplus::Font font(&verdana, emSize, style, Gdiplus::UnitPixel);
    const Gdiplus::Font* used = &font;
    Gdiplus::Font fallback(Gdiplus::FontFamily::GenericSansSerif(), emSize, style, Gdiplus::UnitPixel);
    if (!font.IsAvailable()) used = &fallback;
    if (g->MeasureString(text, -1, used, Gdiplus::RectF(0, 0, 0, 0), &box) != Gdiplus::Ok) return Gdiplus::RectF(0, 0, 0, 0);
    return box;
}
} // namespace

MarkupTextBox CGdiPlusTextEngine::Measure(HDC dc, const std::wstring& text, float emSize, int styleBits)
{
    MarkupTextBox out;
    if (!dc || text.empty()) return out;
    Gdiplus::Graphics g(dc);
    PrepareGraphics(g);
    Gdiplus::RectF box = MeasureTextRunGdiPlus(&g, text.c_str(), emSize, styleBits);
    out.x = box.X;
    out.y = box.Y;
    out.width = box.Width;
    out.height = box.Height;
    return out;
}

void CGdiPlusTextEngine::Draw(HDC dc, const std::wstring& text, float emSize, int styleBits,
                              const MarkupTextBox& layout, COLORREF colour)
{
    if (!dc || text.empty()) return;
    Gdiplus::Graphics g(dc);
    PrepareGraphics(g);
    Gdiplus::SolidBrush brush(Gdiplus::Color(255, GetRValue(colour), GetGValue(colour), GetBValue(colour)));
    Gdiplus::StringFormat format(0, 0);
    format.SetTrimming(Gdiplus::StringTrimmingEllipsisWord);
    format.SetFormatFlags(Gdiplus::StringFormatFlagsNoClip);
    // The layout has already placed the run: GDI+ gets room to spare, since rounding in its own
    // measure can otherwise wrap or trim the last character of a run drawn in exactly its width.
    DrawTextRunGdiPlus(&g, text.c_str(), emSize, styleBits,
                       Gdiplus::RectF(layout.x, layout.y, layout.width + emSize, layout.height), &format, &brush);
}
