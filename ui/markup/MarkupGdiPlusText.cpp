// Text runs measured and drawn with GDI+: the font families of the markup, anti-aliased, in pixels.
#include "MarkupTextEngine.h"
#include "afximage.h"
#include <objidl.h>
#include <gdiplus.h>
#include <vector>

namespace {
// A graphics object on the DC with high-quality smoothing and anti-aliased text.
void PrepareGraphics(Gdiplus::Graphics& g)
{
    g.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
}

// A font of the family in pixels, or of the generic sans-serif family when the name cannot be resolved.
std::unique_ptr<Gdiplus::Font> MakeFont(const Gdiplus::FontFamily* family, float emSize, int style)
{
    std::unique_ptr<Gdiplus::Font> font(new Gdiplus::Font(family, emSize, style, Gdiplus::UnitPixel));
    if (!font->IsAvailable())
        font.reset(new Gdiplus::Font(Gdiplus::FontFamily::GenericSansSerif(), emSize, style, Gdiplus::UnitPixel));
    return font;
}
} // namespace

struct CGdiPlusTextEngine::Fonts {
    CGdiplusSession session; // first made, last gone: GDI+ outlives every object below
    Gdiplus::FontFamily verdana{L"verdana"};
    Gdiplus::FontFamily malgun{L"malgun gothic"};
    struct Sized {
        float emSize;
        int style;
        std::unique_ptr<Gdiplus::Font> draw;    // "malgun gothic" when it exists, else "verdana"
        std::unique_ptr<Gdiplus::Font> measure; // "verdana"
    };
    std::vector<Sized> sized; // the last few sizes, newest last

    const Sized& For(float emSize, int style)
    {
        for (const Sized& s : sized)
            if (s.emSize == emSize && s.style == style) return s;
        if (sized.size() >= 8) sized.erase(sized.begin());
        // The family itself rather than its name: a substituted family may report no name of its own.
        sized.push_back(Sized{emSize, style, MakeFont(malgun.IsAvailable() ? &malgun : &verdana, emSize, style),
                              MakeFont(&verdana, emSize, style)});
        return sized.back();
    }
};

CGdiPlusTextEngine::CGdiPlusTextEngine() = default;
CGdiPlusTextEngine::~CGdiPlusTextEngine() = default;

CGdiPlusTextEngine::Fonts& CGdiPlusTextEngine::FontsOf()
{
    if (!m_fonts) m_fonts.reset(new Fonts());
    return *m_fonts;
}

MarkupTextBox CGdiPlusTextEngine::Measure(HDC dc, const std::wstring& text, float emSize, int styleBits)
{
    MarkupTextBox out;
    if (!dc || text.empty()) return out;
    const Fonts::Sized& fonts = FontsOf().For(emSize, styleBits);
    Gdiplus::Graphics g(dc);
    PrepareGraphics(g);
    Gdiplus::RectF box(0, 0, 0, 0);
    if (g.MeasureString(text.c_str(), -1, fonts.measure.get(), Gdiplus::RectF(0, 0, 0, 0), &box) != Gdiplus::Ok)
        return out;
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
    const Fonts::Sized& fonts = FontsOf().For(emSize, styleBits);
    Gdiplus::Graphics g(dc);
    PrepareGraphics(g);
    Gdiplus::SolidBrush brush(Gdiplus::Color(255, GetRValue(colour), GetGValue(colour), GetBValue(colour)));
    Gdiplus::StringFormat format(0, 0);
    format.SetTrimming(Gdiplus::StringTrimmingEllipsisWord);
    format.SetFormatFlags(Gdiplus::StringFormatFlagsNoClip);
    // The layout has already placed the run: GDI+ gets room to spare, since rounding in its own
    // measure can otherwise wrap or trim the last character of a run drawn in exactly its width.
    g.DrawString(text.c_str(), -1, fonts.draw.get(),
                 Gdiplus::RectF(layout.x, layout.y, layout.width + emSize, layout.height), &format, &brush);
}
