// Test helpers of the markup renderer: the parser driver that walks a text block as the text-block pass
// does and records each run with its style, a fixed-width text engine, a window that records the
// drawer's messages, and a snapshot of a DC's state.
#pragma once

#include "CRVHtmlDrawer.h"
#include "GdiScoped.h"
#include "PngShot.h"
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Pseudo-random text of up to maxLength characters of the alphabet; seed moves on.
std::string RandomMarkup(unsigned& seed, const char* alphabet, unsigned maxLength);

struct StyledRun {
    std::string text;
    MarkupStyle style;
};

class CMarkupTestDriver {
public:
    CMarkupTestDriver();
    ~CMarkupTestDriver();
    CRVHtmlDrawer& drawer() { return m_drawer; }
    HDC dc() const { return m_dc; }
    // Expands entities, resets the style with the body rule and reads the whole text block.
    std::vector<StyledRun> Parse(const char* markup);
    // The run whose text is exactly text (the first one); fails the test when absent.
    const StyledRun* Find(const std::vector<StyledRun>& runs, const char* text);
private:
    CRVHtmlDrawer m_drawer;
    HDC m_dc;
};

// Every character 10 pixels wide and every run 16 high; drawing is recorded.
class CFixedWidthText : public IMarkupTextEngine {
public:
    struct Drawn {
        std::wstring text;
        MarkupTextBox box;
        float em;
        int style;
        COLORREF colour;
    };
    MarkupTextBox Measure(HDC, const std::wstring& text, float, int) override;
    void Draw(HDC, const std::wstring& text, float em, int style, const MarkupTextBox& box, COLORREF colour) override;
    std::vector<Drawn> drawn;
};

// A window of this thread that records the messages the drawer sends it (32868 hover, 32869 message links).
// With onRepaint set it also repaints on the hover message, before it answers, as a control does.
class CMessageLog {
public:
    CMessageLog();
    ~CMessageLog();
    HWND hwnd;
    std::vector<std::pair<WPARAM, std::string>> got;
    std::function<void()> onRepaint;
private:
    static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
};

// Records the link targets the drawer would open.
class CRecordingOpener : public IMarkupLinkOpener {
public:
    void Open(const CString& target) override { opened.push_back(target.str()); }
    std::vector<std::string> opened;
};

// What a pass must give back to the DC it ran on: selected objects, colours, modes and positions.
struct DcState {
    static DcState Of(HDC dc);
    // The names of the parts that differ, empty when none.
    std::string Difference(const DcState& other) const;
    HGDIOBJ font, pen, brush, bitmap, palette;
    COLORREF text, back;
    int bkMode, textAlign, rop2, stretchMode, mapMode, polyFill, graphicsMode, charExtra;
    POINT position, brushOrigin, viewportOrigin, windowOrigin;
    RECT clip;
};

// A DC put in a state of its own (a font, pen and brush selected, colours, background mode, stretch
// mode and pen position set), so that any change a pass leaves behind shows in DcState. The objects
// stay selected while this lives.
class CDcOfItsOwn {
public:
    explicit CDcOfItsOwn(HDC dc);
    CDcOfItsOwn(const CDcOfItsOwn&) = delete;
    CDcOfItsOwn& operator=(const CDcOfItsOwn&) = delete;
    bool IsReady() const { return m_font.m_hObject != nullptr; }

private:
    CFont m_font;
    CPen m_pen;
    CBrush m_brush;
    CSelectInDC m_selectedFont, m_selectedPen, m_selectedBrush;
};

// A drawer over the fixed-width engine and a canvas large enough to show what the tests lay out (only
// what a DC can show reaches the engine).
class MarkupLayoutFixture : public ::testing::Test {
protected:
    MarkupLayoutFixture() : canvas(1600, 1000) { drawer.SetTextEngine(&text); }
    SIZE Measure(const char* markup, int maxWidth)
    {
        drawer.m_nMaxWidth = maxWidth;
        SIZE s = {-1, -1};
        drawer.MeasureMarkup(canvas.dc(), markup, &s);
        return s;
    }
    void Draw(int width)
    {
        text.drawn.clear();
        RECT rc = {0, 0, width, 200};
        drawer.DrawMarkup(canvas.dc(), rc);
    }
    std::vector<std::wstring> DrawnTexts() const
    {
        std::vector<std::wstring> out;
        for (const auto& d : text.drawn) out.push_back(d.text);
        return out;
    }
    // The drawn piece whose text is exactly this one; null (and a failure) when there is none.
    const CFixedWidthText::Drawn* Piece(const wchar_t* piece) const
    {
        for (const auto& d : text.drawn)
            if (d.text == piece) return &d;
        ADD_FAILURE() << "nothing drawn as " << ::testing::PrintToString(std::wstring(piece));
        return nullptr;
    }
    CTestCanvas canvas;
    CFixedWidthText text;
    CRVHtmlDrawer drawer;
};

// A 24-bit picture file of w x h pixels in one colour.
bool WriteBitmapFile(const CString& path, int w, int h, COLORREF colour);
