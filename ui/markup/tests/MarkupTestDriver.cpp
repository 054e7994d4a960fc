// Test helpers of the markup renderer.
#include "MarkupTestDriver.h"
#include "TestSupport.h"
#include <gtest/gtest.h>
#include <cstring>

// Feeds markup through the drawer's tokeniser, tag lookup and style handling, and records each
// non-empty run with the style in force, so parsing can be checked without drawing. Around that
// sit a text engine with computed sizes, a window that logs what it is sent, and a pair for DC
// checks: one puts a DC in a distinctive state, the other snapshots a DC and names what differs.
// The driver's single drawer and memory DC serve all its Parse calls, and the DC must exist before
// a parse begins.
CMarkupTestDriver::CMarkupTestDriver() : m_dc(::CreateCompatibleDC(nullptr)) { m_drawer.SetDC(m_dc); }

CMarkupTestDriver::~CMarkupTestDriver()
{
    // Parse leaves its BeginStyleGdi open, so the matching end comes here, while the DC still
    // exists.
    m_drawer.EndStyleGdi();
    // The drawer is a member and is destroyed after this body, so it must let go of the DC before
    // DeleteDC.
    m_drawer.SetDC(nullptr);
    ::DeleteDC(m_dc);
}

std::vector<StyledRun> CMarkupTestDriver::Parse(const char* markup)
{
    m_drawer.SetMarkupText(markup);
    // Entities are expanded before GetMarkupText is read below, so the tokeniser works on the
    // expanded text.
    m_drawer.ExpandEntities();
    m_drawer.ResetStyle();
    m_drawer.ApplyNamedRule("body", m_drawer.CurrentStyle());
    m_drawer.m_nLinkCount = -1;
    m_drawer.BeginStyleGdi();
    // A copy taken after the body rule. It stays fixed while CurrentStyle changes from tag to tag,
    // and HandleStyleTag gets it as the style of the block.
    const MarkupStyle blockStyle = m_drawer.CurrentStyle();
    std::vector<StyledRun> runs;
    const CString text = m_drawer.GetMarkupText();
    int pos = 0;
    while (pos < text.GetLength()) {
        int before = pos;
        CString run, tag;
        CRVHtmlDrawer::NextRunAndTag(text, pos, run, tag);
        // EXPECT_GT reports but does not stop, so the break on the next line is what prevents an
        // endless loop.
        EXPECT_GT(pos, before) << "the tokeniser must always move on";
        if (pos <= before) break;
        // The run stands before its tag, so it is stored before that tag is handled and keeps the
        // earlier style.
        if (!run.IsEmpty()) runs.push_back(StyledRun{run.str(), m_drawer.CurrentStyle()});
        if (tag.IsEmpty()) continue;
        CString name, attributes;
        CRVHtmlDrawer::SplitTag(tag, name, attributes);
        BOOL closing = FALSE;
        // LookupTag also writes the canonical name into CurrentStyle, so it is more than a query.
        int id = m_drawer.LookupTag(name, &closing);
        m_drawer.HandleStyleTag(id, closing, attributes, blockStyle);
    }
    return runs;
}

// The result points into the caller's vector and lasts until that vector changes. A miss is a
// non-fatal failure, so the caller must test for null before using the pointer.
const StyledRun* CMarkupTestDriver::Find(const std::vector<StyledRun>& runs, const char* text)
{
    for (const StyledRun& r : runs)
        if (r.text == text) return &r;
    ADD_FAILURE() << "no run \"" << text << "\"";
    return nullptr;
}

// The length comes from the seed before it moves: seed 25 with maxLength 10 gives 5 characters,
// and maxLength itself is not reached. Both maxLength and the alphabet's length are divisors, so
// neither may be zero.
std::string RandomMarkup(unsigned& seed, const char* alphabet, unsigned maxLength)
{
    const size_t letters = strlen(alphabet);
    std::string text;
    unsigned len = seed % maxLength;
    for (unsigned i = 0; i < len; ++i) {
        // Unsigned arithmetic wraps by definition, so the same starting seed repeats the same
        // text.
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the upper ones choose
        // the letter.
        text += alphabet[(seed >> 16) % letters];
    }
    return text;
}

// Sizes depend on the character count alone, not on installed fonts: "abc" measures 30 by 16,
// empty text 0 by 0.
MarkupTextBox CFixedWidthText::Measure(HDC, const std::wstring& text, float, int)
{
    MarkupTextBox b;
    b.width = 10.0f * (float)text.size();
    b.height = text.empty() ? 0.0f : 16.0f;
    return b;
}

void CFixedWidthText::Draw(HDC, const std::wstring& text, float em, int style, const MarkupTextBox& box,
                           COLORREF colour)
{
    drawn.push_back(Drawn{text, box, em, style, colour});
}

CMessageLog::CMessageLog()
{
    // A second log in the same process fails to register the class again; the result is ignored
    // because the existing class serves.
    WNDCLASSA wc = {};
    wc.lpfnWndProc = Proc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = "KestoMarkupMessageLog";
    ::RegisterClassA(&wc);
    hwnd = ::CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, (LONG_PTR)this);
}

CMessageLog::~CMessageLog() { ::DestroyWindow(hwnd); }

LRESULT CALLBACK CMessageLog::Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    // Null for messages sent during CreateWindowExA, because the constructor stores the pointer
    // afterwards.
    CMessageLog* self = (CMessageLog*)::GetWindowLongPtrA(h, GWLP_USERDATA);
    // For 32869 wp is a pointer to text in this process. The text is copied at once, so the log
    // does not depend on the sender's buffer after the call.
    if (self && (msg == 32868 || msg == 32869))
        self->got.push_back({wp, msg == 32869 ? std::string((const char*)wp) : std::string()});
    // The message is logged before the callback runs, so messages the callback causes come later
    // in the log.
    if (self && msg == 32868 && self->onRepaint) self->onRepaint();
    return ::DefWindowProcA(h, msg, wp, lp);
}

namespace {
// Returns the handle as well, so the font can be created and selected within one member
// initialiser.
HGDIOBJ NewTestFont(CFont& font)
{
    LOGFONTA lf = {};
    lf.lfHeight = 15;
    strcpy(lf.lfFaceName, "Arial");
    font.Attach(::CreateFontIndirectA(&lf));
    return font.m_hObject;
}
}

// The font, pen and brush are declared before the three selections, so they exist when selected
// and are destroyed after the selections end. The colours, modes and position set in the body are
// not put back.
CDcOfItsOwn::CDcOfItsOwn(HDC dc)
    : m_pen(PS_DOT, 1, RGB(9, 9, 9)), m_brush(RGB(7, 8, 9)), m_selectedFont(dc, NewTestFont(m_font)),
      m_selectedPen(dc, m_pen.m_hObject), m_selectedBrush(dc, m_brush.m_hObject)
{
    ::SetTextColor(dc, RGB(1, 2, 3));
    ::SetBkColor(dc, RGB(4, 5, 6));
    ::SetBkMode(dc, OPAQUE);
    ::SetStretchBltMode(dc, HALFTONE);
    ::MoveToEx(dc, 5, 6, nullptr);
}

DcState DcState::Of(HDC dc)
{
    // Zeroed first, so a field whose getter fails compares equal in two snapshots.
    DcState s = {};
    // Objects are compared by handle: an equal font under another handle counts as a difference.
    s.font = ::GetCurrentObject(dc, OBJ_FONT);
    s.pen = ::GetCurrentObject(dc, OBJ_PEN);
    s.brush = ::GetCurrentObject(dc, OBJ_BRUSH);
    s.bitmap = ::GetCurrentObject(dc, OBJ_BITMAP);
    s.palette = ::GetCurrentObject(dc, OBJ_PAL);
    s.text = ::GetTextColor(dc);
    s.back = ::GetBkColor(dc);
    s.bkMode = ::GetBkMode(dc);
    s.textAlign = (int)::GetTextAlign(dc);
    s.rop2 = ::GetROP2(dc);
    s.stretchMode = ::GetStretchBltMode(dc);
    s.mapMode = ::GetMapMode(dc);
    s.polyFill = ::GetPolyFillMode(dc);
    s.graphicsMode = ::GetGraphicsMode(dc);
    s.charExtra = ::GetTextCharacterExtra(dc);
    ::GetCurrentPositionEx(dc, &s.position);
    ::GetBrushOrgEx(dc, &s.brushOrigin);
    ::GetViewportOrgEx(dc, &s.viewportOrigin);
    ::GetWindowOrgEx(dc, &s.windowOrigin);
    ::GetClipBox(dc, &s.clip);
    return s;
}

std::string DcState::Difference(const DcState& o) const
{
    std::string d;
    auto check = [&](bool same, const char* name) {
        // Names are joined by commas, so a changed font and pen give "font, pen".
        if (!same) d += std::string(d.empty() ? "" : ", ") + name;
    };
    check(font == o.font, "font");
    check(pen == o.pen, "pen");
    check(brush == o.brush, "brush");
    check(bitmap == o.bitmap, "bitmap");
    check(palette == o.palette, "palette");
    check(text == o.text, "text colour");
    check(back == o.back, "background colour");
    check(bkMode == o.bkMode, "background mode");
    check(textAlign == o.textAlign, "text alignment");
    check(rop2 == o.rop2, "drawing mode");
    check(stretchMode == o.stretchMode, "stretch mode");
    check(mapMode == o.mapMode, "mapping mode");
    check(polyFill == o.polyFill, "fill mode");
    check(graphicsMode == o.graphicsMode, "graphics mode");
    check(charExtra == o.charExtra, "character spacing");
    check(position.x == o.position.x && position.y == o.position.y, "current position");
    check(brushOrigin.x == o.brushOrigin.x && brushOrigin.y == o.brushOrigin.y, "brush origin");
    check(viewportOrigin.x == o.viewportOrigin.x && viewportOrigin.y == o.viewportOrigin.y, "viewport origin");
    check(windowOrigin.x == o.windowOrigin.x && windowOrigin.y == o.windowOrigin.y, "window origin");
    // Compares the bounding rectangle of the clipping, not the shape of the region.
    check(::EqualRect(&clip, &o.clip) != FALSE, "clip box");
    return d;
}

// A picture file of w x h pixels in one colour.
bool WriteBitmapFile(const CString& path, int w, int h, COLORREF colour)
{
    // Bitmap rows are padded to a multiple of four bytes: w = 5 needs 15 and takes 16, w = 4 takes
    // exactly 12.
    const int rowBytes = ((w * 3 + 3) / 4) * 4;
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof(info);
    info.biWidth = w;
    info.biHeight = h;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biSizeImage = (DWORD)(rowBytes * h);
    file.bfType = 0x4D42;
    // 24-bit pixels need no colour table, so they follow the two headers directly.
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = file.bfOffBits + info.biSizeImage;
    std::string bytes((const char*)&file, sizeof(file));
    bytes.append((const char*)&info, sizeof(info));
    std::string row((size_t)rowBytes, '\0');
    for (int x = 0; x < w; ++x) {
        // The format stores blue, green, red, the reverse of a COLORREF's byte order. Padding
        // bytes keep their zero.
        row[(size_t)x * 3] = (char)GetBValue(colour);
        row[(size_t)x * 3 + 1] = (char)GetGValue(colour);
        row[(size_t)x * 3 + 2] = (char)GetRValue(colour);
    }
    // A positive height means bottom-up rows, which makes no difference here as the rows are
    // identical.
    for (int y = 0; y < h; ++y) bytes += row;
    return WriteWholeFile(path, bytes);
}
