// Text runs measured and drawn with GDI+: the font families of the markup, anti-aliased, in pixels.
#include "MarkupTextEngine.h"
#include "CSimpleLog.h"
#include "GdiScoped.h"
#include "afximage.h"
#include <objidl.h>
#include <gdiplus.h>
#include <string>
#include <vector>

namespace {
// A graphics object on the DC with high-quality smoothing and anti-aliased text.
void PrepareGraphics(Gdiplus::Graphics& g)
{
    g.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
}

// A font of the family in pixels, or of the generic sans-serif family when there is none.
std::unique_ptr<Gdiplus::Font> MakeFont(const Gdiplus::FontFamily* family, float emSize, int style)
{
    std::unique_ptr<Gdiplus::Font> font;
    if (family) font.reset(new Gdiplus::Font(family, emSize, style, Gdiplus::UnitPixel));
    if (!font || !font->IsAvailable())
        font.reset(new Gdiplus::Font(Gdiplus::FontFamily::GenericSansSerif(), emSize, style, Gdiplus::UnitPixel));
    return font;
}

// The face GDI realises the DC's font as when that font is asked for Hangul: GDI's font mapping
// ends at a face that exists, whatever families the system lacks. Empty when GDI gives none. name:
// the same face in the code page, for the log.
std::wstring HangulFaceOf(HDC dc, bool* holdsHangul, std::string* name)
{
    *holdsHangul = false;
    LOGFONTW lf = {};
    HGDIOBJ current = ::GetCurrentObject(dc, OBJ_FONT);
    if (!current || !::GetObjectW(current, sizeof lf, &lf)) lf = LOGFONTW();
    lf.lfCharSet = HANGUL_CHARSET;
    CFont font;
    if (!font.Attach(::CreateFontIndirectW(&lf))) return std::wstring();
    CSelectInDC selected(dc, font.m_hObject);
    WCHAR face[LF_FACESIZE] = {};
    if (::GetTextFaceW(dc, LF_FACESIZE, face) <= 0) return std::wstring();
    char ansi[LF_FACESIZE * 2] = {};
    ::GetTextFaceA(dc, (int)sizeof ansi, ansi);
    *name = ansi;
    WORD glyph = 0xFFFF;
    *holdsHangul = ::GetGlyphIndicesW(dc, L"\xAC00", 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) == 1 && glyph != 0xFFFF;
    return face;
}

} // namespace

struct CGdiPlusTextEngine::Fonts {
    CGdiplusSession session; // first made, last gone: GDI+ outlives every object below
    Gdiplus::FontFamily verdana{L"verdana"};
    Gdiplus::FontFamily malgun{L"malgun gothic"};
    // Where "malgun gothic" is missing: the face GDI maps the text's font to for Hangul, since
    // "verdana" alone draws no Hangul. Looked for once.
    std::unique_ptr<Gdiplus::FontFamily> mapped;
    bool mappedHangul = false;
    bool mappedLooked = false;
    struct Sized {
        float emSize;
        int style;
        std::unique_ptr<Gdiplus::Font> draw;    // "malgun gothic" when it exists, else as measure
        std::unique_ptr<Gdiplus::Font> measure; // "verdana" beside "malgun gothic", else the mapped face
    };
    std::vector<Sized> sized; // the last few sizes, newest last

    // The family itself rather than its name: a substituted family may report no name of its own.
    // Null: none of ours exists, and the generic sans-serif family is the last resort. Without
    // "malgun gothic" the text is measured and drawn in one face, the first that holds Hangul.
    const Gdiplus::FontFamily* Measuring(HDC dc)
    {
        if (verdana.IsAvailable() && malgun.IsAvailable()) return &verdana;
        if (!mappedLooked) LookForMapped(dc);
        if (mappedHangul) return mapped.get();
        if (verdana.IsAvailable()) return &verdana;
        return mapped.get();
    }
    const Gdiplus::FontFamily* Drawing(HDC dc) { return malgun.IsAvailable() ? &malgun : Measuring(dc); }

    void LookForMapped(HDC dc)
    {
        mappedLooked = true;
        std::string logged;
        const std::wstring face = HangulFaceOf(dc, &mappedHangul, &logged);
        if (!face.empty()) {
            mapped.reset(new Gdiplus::FontFamily(face.c_str()));
            if (!mapped->IsAvailable()) mapped.reset();
        }
        if (!mapped) mappedHangul = false;
        const char* const name = "CGdiPlusTextEngine::Fonts";
        if (malgun.IsAvailable()) {
            // Drawn in "malgun gothic" all the same; only the measure differs.
            if (mapped) LOG_WARN("[%s] No font family \"verdana\": text measured in \"%s\"", name, logged.c_str());
            else LOG_WARN("[%s] No font family \"verdana\": text measured in the generic sans-serif family", name);
            return;
        }
        const char* const missing =
            verdana.IsAvailable() ? "No font family \"malgun gothic\"" : "No font family \"malgun gothic\" or \"verdana\"";
        if (mappedHangul)
            LOG_WARN("[%s] %s: text in \"%s\"", name, missing, logged.c_str());
        else if (verdana.IsAvailable())
            LOG_ERROR("[%s] %s, and none with Hangul for \"%s\": text in \"verdana\", which has no Hangul", name,
                      missing, logged.c_str());
        else if (mapped)
            LOG_WARN("[%s] %s: text in \"%s\", which has no Hangul", name, missing, logged.c_str());
        else
            LOG_ERROR("[%s] %s, and none for \"%s\" either: text in the generic sans-serif family", name, missing,
                      logged.c_str());
    }

    const Sized& For(HDC dc, float emSize, int style)
    {
        for (const Sized& s : sized)
            if (s.emSize == emSize && s.style == style) return s;
        if (sized.size() >= 8) sized.erase(sized.begin());
        sized.push_back(
            Sized{emSize, style, MakeFont(Drawing(dc), emSize, style), MakeFont(Measuring(dc), emSize, style)});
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
    const Fonts::Sized& fonts = FontsOf().For(dc, emSize, styleBits);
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
    const Fonts::Sized& fonts = FontsOf().For(dc, emSize, styleBits);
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
