// Pictures in the markup ("bmp", "icon", "ilst" with animation) and text from the string table
// ("string"): where they come from, how large they are, and how they are placed and drawn.
#include "CRVHtmlDrawer.h"
#include "GdiScoped.h"
#include "MarkupText.h"
#include <cstdlib>

namespace {
struct PictureRecord {
    int index = 0;
    int idres = 0;
    int iddll = 0;
    UINT_PTR handle = 0;
    int cx = 0, cy = 0;
    int width = 100, height = 100;
    bool widthPercent = true, heightPercent = true;
    int speed = 0;
    CString style, hotStyle;
    bool mask = false;
    COLORREF maskColour = RGB(255, 0, 255);
    CString file, srcDll;
};

// A picture loaded for one tag: deleted after drawing unless it was handed in.
class CLoadedPicture {
public:
    ~CLoadedPicture()
    {
        if (!m_owned) return;
        if (m_icon) ::DestroyIcon(m_icon);
        if (m_bitmap) ::DeleteObject(m_bitmap);
    }
    HBITMAP m_bitmap = nullptr;
    HICON m_icon = nullptr;
    bool m_owned = true;
};

HANDLE LoadFromModule(const PictureRecord& p, UINT type, int cx, int cy)
{
    const UINT flags = type == IMAGE_BITMAP ? LR_CREATEDIBSECTION : 0;
    HMODULE own = ::GetModuleHandleA(nullptr);
    if (p.idres) return ::LoadImageA(own, MAKEINTRESOURCEA(p.idres), type, cx, cy, flags);
    if (!p.file.IsEmpty()) return ::LoadImageA(nullptr, p.file, type, cx, cy, flags | LR_LOADFROMFILE);
    if (!p.iddll) return nullptr;
    if (p.srcDll.IsEmpty()) return ::LoadImageA(own, MAKEINTRESOURCEA(p.iddll), type, cx, cy, flags);
    // Resources only: nothing of the module runs.
    HMODULE module = ::LoadLibraryExA(p.srcDll, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return nullptr;
    HANDLE h = ::LoadImageA(module, MAKEINTRESOURCEA(p.iddll), type, cx, cy, flags);
    ::FreeLibrary(module);
    return h;
}

bool HasSource(const PictureRecord& p) { return p.idres || !p.file.IsEmpty() || p.iddll || p.handle; }

int Scaled(int own, int value, bool percent) { return percent ? MulDiv(own, value, 100) : value; }
} // namespace

unsigned CRVHtmlDrawer::EffectLetters(const CString& letters) const
{
    unsigned effects = 0;
    for (int i = 0; i < letters.GetLength(); ++i) {
        switch (letters[i]) {
        case 'g': effects |= RV_EFFECT_GRAY; break;
        case 'd': effects |= RV_EFFECT_DARKER; break;
        case 'l': effects |= RV_EFFECT_LIGHTER; break;
        case 's':
            if (m_nShadowDx != 0 || m_nShadowDy != 0)
                effects |= m_bShadowGradient ? RV_EFFECT_SHADOW_SOFT : RV_EFFECT_SHADOW_HARD;
            break;
        default: break;
        }
    }
    return effects;
}

int CRVHtmlDrawer::AlignImageVertically(int y, int height)
{
    if (IsMeasuring()) {
        if (height > m_line.height) m_line.height = height;
        return y;
    }
    switch (m_style.vAlign) {
    case MARKUP_VALIGN_MIDDLE: return y + (m_line.height - height) / 2;
    case MARKUP_VALIGN_BOTTOM: return y + m_line.height - height;
    case MARKUP_VALIGN_BASELINE: return y + m_line.height - m_line.descent - height;
    default: return y;
    }
}

void CRVHtmlDrawer::DrawPicture(int id, const CString& attributes, int& x, int& y, SIZE& size)
{
    PictureRecord p;
    int pos = 0;
    CString name, value;
    while (pos < attributes.GetLength() && NextAttribute(attributes, pos, name, value)) {
        if (name == "index") p.index = markup::LeadingNumber(value, true);
        else if (name == "idres") p.idres = markup::LeadingNumber(value, false);
        else if (name == "iddll") p.iddll = markup::LeadingNumber(value, false);
        else if (name == "handle") p.handle = (UINT_PTR)strtoull(value, nullptr, 0);
        else if (name == "cx") p.cx = markup::LeadingNumber(value, false);
        else if (name == "cy") p.cy = markup::LeadingNumber(value, false);
        else if (name == "speed") p.speed = markup::LeadingNumber(value, false);
        else if (name == "style") p.style = value;
        else if (name == "hotstyle") p.hotStyle = value;
        else if (name == "file") p.file = value;
        else if (name == "srcdll") p.srcDll = value;
        else if (name == "mask") {
            p.mask = true;
            p.maskColour = ParseColorValue(value, p.maskColour);
        } else if (name == "width" || name == "height") {
            bool percent = !value.IsEmpty() && value[value.GetLength() - 1] == '%';
            int v = percent ? markup::LeadingNumber(value, true) : ParseLength(value, 0, FALSE);
            if (name == "width") { p.width = v; p.widthPercent = percent; }
            else { p.height = v; p.heightPercent = percent; }
        }
    }
    if (!HasSource(p)) return; // no image list is set by any owner
    CLoadedPicture pic;
    SIZE own = {0, 0};
    int frame = p.index, cellW = 0, cellH = 0, columns = 0, rows = 0;
    if (id == MARKUP_TAG_ICON) {
        int cx = p.widthPercent ? ::GetSystemMetrics(SM_CXICON) : p.width;
        int cy = p.heightPercent ? ::GetSystemMetrics(SM_CYICON) : p.height;
        if (p.handle) {
            pic.m_icon = (HICON)p.handle;
            pic.m_owned = false;
        } else {
            pic.m_icon = (HICON)LoadFromModule(p, IMAGE_ICON, cx, cy);
        }
        if (!pic.m_icon) return;
        m_drawManager.GetIconSize(pic.m_icon, &own);
    } else {
        if (p.handle && !p.idres && p.file.IsEmpty() && !p.iddll) {
            pic.m_bitmap = (HBITMAP)p.handle;
            pic.m_owned = false;
        } else {
            pic.m_bitmap = (HBITMAP)LoadFromModule(p, IMAGE_BITMAP, 0, 0);
        }
        if (!pic.m_bitmap) return;
        m_drawManager.GetBitmapSize(pic.m_bitmap, &own);
        if (own.cx <= 0 || own.cy <= 0) return;
        if (id == MARKUP_TAG_ILST) {
            cellW = p.cx ? p.cx : p.cy;
            cellH = p.cy ? p.cy : p.cx;
            if (!cellW) cellW = cellH = own.cx < own.cy ? own.cx : own.cy;
            columns = own.cx / cellW;
            rows = own.cy / cellH;
            own.cx = cellW;
            own.cy = cellH;
            if (p.speed > 0) {
                ++m_nAnimation;
                if (IsMeasuring()) {
                    AnimationState a;
                    a.frame = p.index;
                    a.frameCount = columns * rows;
                    a.ticksPerFrame = p.speed;
                    m_animations.push_back(a);
                }
                if (m_nAnimation < (int)m_animations.size()) frame = m_animations[(size_t)m_nAnimation].frame;
            }
        }
    }
    int w = Scaled(own.cx, p.width, p.widthPercent), h = Scaled(own.cy, p.height, p.heightPercent);
    const unsigned normal = EffectLetters(p.style);
    const unsigned hover = normal | EffectLetters(p.hotStyle);
    int boxW = w, boxH = h;
    if ((normal | hover) & (RV_EFFECT_SHADOW_HARD | RV_EFFECT_SHADOW_SOFT)) {
        boxW += m_nShadowDx;
        boxH += m_nShadowDy;
    }
    if (m_nMaxWidth != 0 && boxW > m_rcPass.right - x) {
        m_line.notLast = 1;
        EndLine(x, y, 1, size);
    }
    if (IsMeasuring()) m_line.align = m_style.hAlign;
    int top = AlignImageVertically(y, boxH);
    if (!IsMeasuring() && w != 0 && h != 0) {
        AddLinkArea(x, top, x + boxW, top + boxH);
        bool hovered = m_style.linkKind != MARKUP_LINK_NONE && m_nLinkCount == m_nHoverLink;
        unsigned effects = hovered ? hover : normal;
        if (!m_bEnabled) effects = (effects & ~0xFFu) | RV_EFFECT_DISABLED;
        const BOOL shadow = (effects & (RV_EFFECT_SHADOW_HARD | RV_EFFECT_SHADOW_SOFT)) != 0;
        const COLORREF colour = m_bEnabled ? m_crShadow : m_crDisabled;
        if (pic.m_icon) {
            m_drawManager.DrawIcon(m_hDC, x, top, w, h, pic.m_icon, effects, shadow, m_nShadowDx, m_nShadowDy,
                                   m_nShadowBlurX, m_nShadowBlurY, colour);
        } else if (id == MARKUP_TAG_ILST) {
            if (frame >= 0 && frame < columns * rows)
                m_drawManager.DrawImageListItem(m_hDC, x, top, w, h, pic.m_bitmap, frame, cellW, cellH, p.mask,
                                                p.maskColour, effects, shadow, m_nShadowDx, m_nShadowDy,
                                                m_nShadowBlurX, m_nShadowBlurY, colour);
        } else {
            m_drawManager.DrawBitmap(m_hDC, x, top, w, h, pic.m_bitmap, p.mask, p.maskColour, effects, shadow,
                                     m_nShadowDx, m_nShadowDy, m_nShadowBlurX, m_nShadowBlurY, colour);
        }
    }
    x += boxW;
}

int CRVHtmlDrawer::AdvanceAnimations()
{
    int changed = 0;
    for (AnimationState& a : m_animations) {
        if (a.frameCount <= 0) continue;
        if (++a.ticks >= a.ticksPerFrame) {
            a.frame = (a.frame + 1) % a.frameCount;
            a.ticks = 0;
            changed = 1;
        }
    }
    return changed;
}

void CRVHtmlDrawer::DrawStringTag(const CString& attributes, int& x, int y)
{
    int stringId = 0;
    int pos = 0;
    CString name, value;
    while (pos < attributes.GetLength() && NextAttribute(attributes, pos, name, value))
        if (name == "idres" || name == "iddll") stringId = markup::LeadingNumber(value, false);
    CString text;
    if (!stringId || !text.LoadString((UINT)stringId) || text.IsEmpty()) return;
    LOGFONTA lf = {};
    ::GetObjectA(::GetCurrentObject(m_hDC, OBJ_FONT), sizeof(lf), &lf);
    const int dpi = ::GetDeviceCaps(m_hDC, LOGPIXELSY);
    const float em = (float)abs(MulDiv(lf.lfHeight, 72, dpi > 0 ? dpi : 96));
    const int styleBits = (lf.lfWeight == 700 ? MARKUP_FONT_BOLD : 0) | (lf.lfUnderline ? MARKUP_FONT_UNDERLINE : 0);
    const std::wstring wide = markup::ToWide(text);
    MarkupTextBox box = m_pTextEngine->Measure(m_hDC, wide, em, styleBits);
    const int w = (int)box.width, h = (int)box.height;
    const int yRun = AlignRunVertically(y, h);
    if (!IsMeasuring() && w != 0) {
        AddLinkArea(x, yRun, x + w, yRun + h);
        MarkupTextBox layout;
        layout.x = (float)x;
        layout.y = (float)yRun;
        layout.width = box.width;
        layout.height = (float)h;
        m_pTextEngine->Draw(m_hDC, wide, em, styleBits, layout, ::GetTextColor(m_hDC));
    }
    if (IsMeasuring()) m_line.align = m_style.hAlign;
    x += w;
}
