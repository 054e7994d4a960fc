// Pictures in the markup ("bmp", "icon", "ilst" with animation) and text from the string table
// ("string"): where they may come from, how large they are, and how they are placed and drawn.
#include "CRVHtmlDrawer.h"
#include "GdiScoped.h"
#include "MarkupLimits.h"
#include "MarkupText.h"
#include <cstdlib>

namespace {
// A picture loaded for one pass: deleted afterwards unless it was handed in.
class CLoadedPicture {
public:
    CLoadedPicture() = default;
    ~CLoadedPicture()
    {
        // LoadPicture clears m_owned for a handle named in the markup, so the handle outlives the
        // pass; what was loaded here is freed even when the caller returns early.
        if (!m_owned) return;
        if (m_icon) ::DestroyIcon(m_icon);
        if (m_bitmap) ::DeleteObject(m_bitmap);
    }
    // A copy would hold the same handle, and both destructors would delete it.
    CLoadedPicture(const CLoadedPicture&) = delete;
    CLoadedPicture& operator=(const CLoadedPicture&) = delete;
    HBITMAP m_bitmap = nullptr;
    HICON m_icon = nullptr;
    bool m_owned = true;
};

// Where a picture comes from, in the order the attributes are looked at.
enum PictureOrigin { ORIGIN_NONE, ORIGIN_OWN, ORIGIN_FILE, ORIGIN_MODULE, ORIGIN_HANDLE };

// The first attribute that is set wins: with idres=5 and a file name, the result is ORIGIN_OWN and
// the file is ignored. PictureAllowed and LoadPicture both ask this function, so the source that
// is checked is the source that is loaded. Changing the order in one place only would break that.
PictureOrigin OriginOf(const PictureSource& p)
{
    if (p.idres) return ORIGIN_OWN;
    if (!p.file.IsEmpty()) return ORIGIN_FILE;
    // Without srcdll the id refers to the program's own resources, so it counts as ORIGIN_OWN and
    // needs no permission for outside pictures.
    if (p.iddll) return p.srcDll.IsEmpty() ? ORIGIN_OWN : ORIGIN_MODULE;
    if (p.handle) return ORIGIN_HANDLE;
    return ORIGIN_NONE; // an "ilst" would take the drawer's image list, which no owner sets
}

HANDLE LoadImageOf(const PictureSource& p, PictureOrigin origin, UINT type, int cx, int cy)
{
    // A DIB section keeps the bitmap's own colours instead of mapping them to those of the
    // display.
    const UINT flags = type == IMAGE_BITMAP ? LR_CREATEDIBSECTION : 0;
    HMODULE own = ::GetModuleHandleA(nullptr);
    switch (origin) {
    // OriginOf gives ORIGIN_OWN for idres, or for iddll without a module; this picks the id in the
    // same order.
    case ORIGIN_OWN: return ::LoadImageA(own, MAKEINTRESOURCEA(p.idres ? p.idres : p.iddll), type, cx, cy, flags);
    case ORIGIN_FILE: return ::LoadImageA(nullptr, p.file, type, cx, cy, flags | LR_LOADFROMFILE);
    case ORIGIN_MODULE: {
        // Resources only: nothing of the module runs.
        HMODULE module = ::LoadLibraryExA(p.srcDll, nullptr, LOAD_LIBRARY_AS_DATAFILE);
        if (!module) return nullptr;
        HANDLE h = ::LoadImageA(module, MAKEINTRESOURCEA(p.iddll), type, cx, cy, flags);
        ::FreeLibrary(module);
        // The image was loaded without LR_SHARED, so it is a separate object that stays usable
        // after the module is freed.
        return h;
    }
    default: return nullptr;
    }
}

int Scaled(int own, int value, bool percent)
{
    // MulDiv rounds to the nearest pixel: 50 percent of 25 is 12.5 and gives 13. A value without a
    // percent sign replaces the picture's own size.
    int v = percent ? MulDiv(own, value, 100) : value;
    return markup::Clamp(v, 0, MARKUP_MAX_PICTURE_SIDE);
}

// Reads the attributes in the order written, so a repeated one overrides the earlier value and an
// unknown name is ignored. Nothing is loaded or checked here; fields without an attribute keep the
// defaults of PictureSource.
PictureSource ReadPicture(CRVHtmlDrawer& drawer, const CString& attributes)
{
    PictureSource p;
    int pos = 0;
    CString name, value;
    while (pos < attributes.GetLength() && CRVHtmlDrawer::NextAttribute(attributes, pos, name, value)) {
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
            p.maskColour = drawer.ParseColorValue(value, p.maskColour);
        } else if (name == "width" || name == "height") {
            bool percent = !value.IsEmpty() && value[value.GetLength() - 1] == '%';
            int v = percent ? markup::LeadingNumber(value, true) : drawer.ParseLength(value, 0, FALSE);
            // Percentages get a limit 100 times higher because they are relative: a picture one
            // pixel wide needs 100 * MARKUP_MAX_PICTURE_SIDE percent to reach the largest side.
            // Scaled limits the resulting pixels again.
            v = markup::Clamp(v, 0, percent ? 100 * MARKUP_MAX_PICTURE_SIDE : MARKUP_MAX_PICTURE_SIDE);
            if (name == "width") {
                p.width = v;
                p.widthPercent = percent;
            } else {
                p.height = v;
                p.heightPercent = percent;
            }
        }
    }
    return p;
}

// Loads the picture for one pass; false when it has no source or cannot be loaded.
bool LoadPicture(const PictureSource& p, int tag, CLoadedPicture& pic)
{
    const PictureOrigin origin = OriginOf(p);
    if (origin == ORIGIN_NONE) return false;
    if (tag == MARKUP_TAG_ICON) {
        if (origin == ORIGIN_HANDLE) {
            pic.m_icon = (HICON)p.handle;
            // The handle belongs to whoever put it in the markup, so it must not be destroyed with
            // pic.
            pic.m_owned = false;
        } else {
            // A percentage can only be applied once the icon's size is known, so the icon is
            // loaded at the system size and LayoutPicture scales from there. A plain width is
            // asked for directly; 0 makes LoadImage use the size stored in the resource.
            int cx = p.widthPercent ? ::GetSystemMetrics(SM_CXICON) : p.width;
            int cy = p.heightPercent ? ::GetSystemMetrics(SM_CYICON) : p.height;
            pic.m_icon = (HICON)LoadImageOf(p, origin, IMAGE_ICON, cx, cy);
        }
        return pic.m_icon != nullptr;
    }
    if (origin == ORIGIN_HANDLE) {
        pic.m_bitmap = (HBITMAP)p.handle;
        pic.m_owned = false;
    } else {
        // Bitmaps load at their stored size. The cell arithmetic of "ilst" counts in those pixels,
        // and stretching is left to the drawing calls.
        pic.m_bitmap = (HBITMAP)LoadImageOf(p, origin, IMAGE_BITMAP, 0, 0);
    }
    return pic.m_bitmap != nullptr;
}
} // namespace

// The program's own resources are allowed in any case; files, modules and handles need
// m_bOutsidePictures. Both layout and drawing ask before they load, so switching the flag off
// after layout also stops the drawing.
bool CRVHtmlDrawer::PictureAllowed(const PictureSource& p) const
{
    const PictureOrigin origin = OriginOf(p);
    return origin == ORIGIN_OWN || (origin != ORIGIN_NONE && m_bOutsidePictures);
}

// Each letter adds its bit, so order and repeats do not matter: "gd" and "dgg" both give
// RV_EFFECT_GRAY with RV_EFFECT_DARKER. Letters are case-sensitive and others are ignored.
unsigned CRVHtmlDrawer::EffectLetters(const CString& letters) const
{
    unsigned effects = 0;
    for (int i = 0; i < letters.GetLength(); ++i) {
        switch (letters[i]) {
        case 'g': effects |= RV_EFFECT_GRAY; break;
        case 'd': effects |= RV_EFFECT_DARKER; break;
        case 'l': effects |= RV_EFFECT_LIGHTER; break;
        case 's':
            // A shadow with no offset gets no bit, so LayoutPicture reserves no room for it
            // either.
            if (m_nShadowDx != 0 || m_nShadowDy != 0)
                effects |= m_bShadowGradient ? RV_EFFECT_SHADOW_SOFT : RV_EFFECT_SHADOW_HARD;
            break;
        default: break;
        }
    }
    return effects;
}

// Loads the picture only to learn its size; it is released on return, and DrawPictureItem loads it
// again from the PictureSource kept in the item. Every early return comes before the line is
// touched, so a refused or unloadable picture takes no room.
void CRVHtmlDrawer::LayoutPicture(MarkupBlockPass& pass, int id, const CString& attributes)
{
    LayoutItem item;
    item.kind = LayoutItem::PICTURE;
    item.pictureTag = id;
    item.picture = ReadPicture(*this, attributes);
    const PictureSource& p = item.picture;
    if (!PictureAllowed(p)) return;
    CLoadedPicture pic;
    if (!LoadPicture(p, id, pic)) return;
    SIZE own = {0, 0};
    item.frame = p.index;
    if (id == MARKUP_TAG_ICON) {
        m_drawManager.GetIconSize(pic.m_icon, &own);
    } else {
        m_drawManager.GetBitmapSize(pic.m_bitmap, &own);
        // This also guards the divisions below: the fallback cell side comes from these two
        // numbers and must not be zero.
        if (own.cx <= 0 || own.cy <= 0) return;
        if (id == MARKUP_TAG_ILST) {
            int cellW = p.cx ? p.cx : p.cy;
            int cellH = p.cy ? p.cy : p.cx;
            // With neither cx nor cy, cells are squares of the bitmap's shorter side: a 96 by 16
            // strip gives cells of 16 by 16. With just one of them, it serves for both sides.
            if (!cellW) cellW = cellH = own.cx < own.cy ? own.cx : own.cy;
            item.cellWidth = cellW;
            item.cellHeight = cellH;
            // Cells that do not fit whole are not counted: 100 by 16 pixels with cells of 16 gives
            // 6. A cell larger than the bitmap gives 0, which both drawing and AdvanceAnimations
            // pass over.
            item.cellCount = (own.cx / cellW) * (own.cy / cellH);
            // From here the picture's own size is one cell, so a width of 200% doubles the frame
            // and not the whole strip.
            own.cx = cellW;
            own.cy = cellH;
            if (p.speed > 0) {
                AnimationState a;
                a.frame = p.index;
                a.frameCount = item.cellCount;
                a.ticksPerFrame = p.speed;
                // The index is taken before the push, so it names the new entry. It stays valid
                // when the vector grows, which a pointer would not.
                item.animation = (int)m_animations.size();
                m_animations.push_back(a);
            }
        }
    }
    item.pictureWidth = Scaled(own.cx, p.width, p.widthPercent);
    item.pictureHeight = Scaled(own.cy, p.height, p.heightPercent);
    item.normalEffects = EffectLetters(p.style);
    // The hover style adds to the normal one and cannot take anything away: style "g" with
    // hotstyle "l" is grey and lighter under the mouse.
    item.hoverEffects = item.normalEffects | EffectLetters(p.hotStyle);
    item.width = item.pictureWidth;
    item.height = item.pictureHeight;
    // Room is kept even when only the hover style has a shadow, so nothing moves when the mouse
    // enters the link.
    if ((item.normalEffects | item.hoverEffects) & (RV_EFFECT_SHADOW_HARD | RV_EFFECT_SHADOW_SOFT)) {
        item.width += m_nShadowDx;
        item.height += m_nShadowDy;
    }
    // The line is ended before the picture adds its height and item; otherwise the full line would
    // be measured with a picture that no longer fits in it. A zero m_nMaxWidth switches wrapping
    // off.
    if (m_nMaxWidth != 0 && item.width > pass.rect.right - pass.x) {
        pass.line.notLast = 1;
        EndLine(pass, 1);
    }
    pass.line.align = m_style.hAlign;
    if (item.height > pass.line.height) pass.line.height = item.height;
    item.vAlign = m_style.vAlign;
    item.linkKind = m_style.linkKind;
    // DrawPictureItem compares this number with m_nHoverLink to choose between the two sets of
    // effects.
    item.linkIndex = m_nLinkCount;
    item.linkTarget = m_style.linkTarget;
    if (item.linkKind != MARKUP_LINK_NONE) m_layout.hasLinks = true;
    pass.x = markup::AddClamped(pass.x, item.width);
    pass.line.items.push_back(item);
}

void CRVHtmlDrawer::DrawPictureItem(const MarkupDrawPass& pass, const LayoutItem& item, const LayoutLine& line, int x,
                                    int y)
{
    int top = y;
    switch (item.vAlign) {
    case MARKUP_VALIGN_MIDDLE: top = y + (line.height - item.height) / 2; break;
    case MARKUP_VALIGN_BOTTOM: top = y + line.height - item.height; break;
    case MARKUP_VALIGN_BASELINE: top = y + line.height - line.descent - item.height; break;
    default: break;
    }
    const int w = item.pictureWidth, h = item.pictureHeight;
    if (w == 0 || h == 0) return;
    // Registered before the permission, visibility and loading checks, so the link keeps its area
    // even when its picture is not drawn.
    AddLinkArea(item, x, top, x + item.width, top + item.height);
    if (!PictureAllowed(item.picture) || !pass.Shows(x, top, x + item.width, top + item.height)) return;
    CLoadedPicture pic;
    if (!LoadPicture(item.picture, item.pictureTag, pic)) return;
    const PictureSource& p = item.picture;
    bool hovered = item.linkKind != MARKUP_LINK_NONE && item.linkIndex == m_nHoverLink;
    unsigned effects = hovered ? item.hoverEffects : item.normalEffects;
    // Disabling clears the low eight effect bits, whether from the normal or the hover style. The
    // shadow flag is worked out afterwards, so it follows the bits that remain.
    if (!m_bEnabled) effects = (effects & ~0xFFu) | RV_EFFECT_DISABLED;
    const BOOL shadow = (effects & (RV_EFFECT_SHADOW_HARD | RV_EFFECT_SHADOW_SOFT)) != 0;
    const COLORREF colour = m_bEnabled ? m_crShadow : m_crDisabled;
    if (pic.m_icon) {
        m_drawManager.DrawIcon(m_hDC, x, top, w, h, pic.m_icon, effects, shadow, m_nShadowDx, m_nShadowDy,
                               m_nShadowBlurX, m_nShadowBlurY, colour);
    } else if (item.pictureTag == MARKUP_TAG_ILST) {
        int frame = item.frame;
        // The running frame is read at drawing time, so an animation advances without a new
        // layout.
        if (item.animation >= 0 && item.animation < (int)m_animations.size())
            frame = m_animations[(size_t)item.animation].frame;
        // A frame outside the strip draws nothing, for instance index 9 with 6 cells.
        if (frame >= 0 && frame < item.cellCount)
            m_drawManager.DrawImageListItem(m_hDC, x, top, w, h, pic.m_bitmap, frame, item.cellWidth, item.cellHeight,
                                            p.mask, p.maskColour, effects, shadow, m_nShadowDx, m_nShadowDy,
                                            m_nShadowBlurX, m_nShadowBlurY, colour);
    } else {
        m_drawManager.DrawBitmap(m_hDC, x, top, w, h, pic.m_bitmap, p.mask, p.maskColour, effects, shadow,
                                 m_nShadowDx, m_nShadowDy, m_nShadowBlurX, m_nShadowBlurY, colour);
    }
}

// One call is one tick for all animations. With ticksPerFrame 3, a frame stays for three calls.
// The result is 1 when at least one frame changed, which tells the caller whether there is
// anything new to draw.
int CRVHtmlDrawer::AdvanceAnimations()
{
    int changed = 0;
    for (AnimationState& a : m_animations) {
        // A list without whole cells would make the modulo below divide by zero.
        if (a.frameCount <= 0) continue;
        if (++a.ticks >= a.ticksPerFrame) {
            // The modulo wraps the last frame to 0 and also brings a start index beyond the strip
            // into range: 9 with 6 frames becomes 4.
            a.frame = (a.frame + 1) % a.frameCount;
            a.ticks = 0;
            changed = 1;
        }
    }
    return changed;
}

// Lays out the string as a single run, measured whole and not wrapped. When idres and iddll both
// occur, the later one counts.
void CRVHtmlDrawer::LayoutStringTag(MarkupBlockPass& pass, const CString& attributes)
{
    int stringId = 0;
    int pos = 0;
    CString name, value;
    while (pos < attributes.GetLength() && NextAttribute(attributes, pos, name, value))
        if (name == "idres" || name == "iddll") stringId = markup::LeadingNumber(value, false);
    CString text;
    if (!stringId || !text.LoadString((UINT)stringId) || text.IsEmpty()) return;
    // The em size and weight of the font selected in the DC, bold only at exactly 700.
    const int dpi = ::GetDeviceCaps(m_hDC, LOGPIXELSY);
    // Turns the font height from pixels into points: a height of -16 at 96 dpi gives 12. The sign
    // is dropped because GDI uses a negative lfHeight for the character height. A device that
    // reports no resolution counts as 96 dpi.
    const float em = (float)abs(MulDiv(m_logFont.lfHeight, 72, dpi > 0 ? dpi : 96));
    const int styleBits =
        (m_logFont.lfWeight == 700 ? MARKUP_FONT_BOLD : 0) | (m_logFont.lfUnderline ? MARKUP_FONT_UNDERLINE : 0);
    MarkupTextBox box = m_pTextEngine->Measure(m_hDC, markup::ToWide(text), em, styleBits);
    const int w = (int)box.width, h = (int)box.height;
    AlignRunVertically(pass, h);
    pass.line.align = m_style.hAlign;
    if (w != 0) {
        LayoutItem item = TextItem(text, w, h);
        // The item carries the size and style it was measured with, since m_logFont changes with
        // later tags.
        item.em = em;
        item.fontStyle = styleBits;
        item.layoutWidth = box.width;
        pass.line.items.push_back(item);
    }
    pass.x = markup::AddClamped(pass.x, w);
}
