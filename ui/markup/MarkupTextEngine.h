// What the layout needs of text: the size of a run and drawing it. The program measures and draws with
// GDI+; tests lay out against a fixed-width stand-in.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <memory>
#include <string>

// Font style bits of a run as GDI+ takes them.
enum {
    MARKUP_FONT_BOLD = 1,
    MARKUP_FONT_UNDERLINE = 4,
};

struct MarkupTextBox {
    float x = 0, y = 0, width = 0, height = 0;
};

class IMarkupTextEngine {
public:
    virtual ~IMarkupTextEngine() = default;
    // Bounding box of the text at emSize pixels; all zero when it cannot be measured.
    virtual MarkupTextBox Measure(HDC dc, const std::wstring& text, float emSize, int styleBits) = 0;
    // Draws the text in the layout box in a solid colour.
    virtual void Draw(HDC dc, const std::wstring& text, float emSize, int styleBits, const MarkupTextBox& layout,
                      COLORREF colour) = 0;
};

// The GDI+ engine: "malgun gothic" (else "verdana") for drawing, "verdana" for measuring, anti-aliased.
// Where neither family exists, both take the face GDI maps the text's font to for Hangul, so that the
// text never goes undrawn for want of a family.
// Font families and the fonts of the last sizes are kept, since finding a family costs far more than
// measuring a run; the engine keeps GDI+ running while it holds them.
class CGdiPlusTextEngine : public IMarkupTextEngine {
public:
    CGdiPlusTextEngine();
    ~CGdiPlusTextEngine() override;
    CGdiPlusTextEngine(const CGdiPlusTextEngine&) = delete;
    CGdiPlusTextEngine& operator=(const CGdiPlusTextEngine&) = delete;
    MarkupTextBox Measure(HDC dc, const std::wstring& text, float emSize, int styleBits) override;
    void Draw(HDC dc, const std::wstring& text, float emSize, int styleBits, const MarkupTextBox& layout,
              COLORREF colour) override;
private:
    struct Fonts;
    Fonts& FontsOf();
    std::unique_ptr<Fonts> m_fonts; // made at the first use
};
