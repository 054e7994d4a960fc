// The markup renderer: an HTML-like markup with a CSS-like style sheet, measured and drawn into a DC.
// The measuring pass lays the text out once; the drawing pass draws that layout.
#pragma once

#include "CRVDrawManager.h"
#include "MarkupLayoutData.h"
#include "MarkupScanner.h"
#include "MarkupStyle.h"
#include "MarkupTextEngine.h"
#include "afxwin.h"
#include <map>
#include <vector>

// Tag ids of the tag table.
enum {
    MARKUP_TAG_NONE = 0,
    MARKUP_TAG_BOLD = 1,
    MARKUP_TAG_ITALIC = 2,
    MARKUP_TAG_UNDERLINE = 3,
    MARKUP_TAG_STRIKEOUT = 4,
    MARKUP_TAG_FONT = 5,
    MARKUP_TAG_HR = 6,
    MARKUP_TAG_BR = 7,
    MARKUP_TAG_TAB = 8,
    MARKUP_TAG_LEFT = 9,
    MARKUP_TAG_CENTER = 10,
    MARKUP_TAG_RIGHT = 11,
    MARKUP_TAG_JUSTIFY = 12,
    MARKUP_TAG_BASELINE = 13,
    MARKUP_TAG_TOP = 14,
    MARKUP_TAG_VCENTER = 15,
    MARKUP_TAG_BOTTOM = 16,
    MARKUP_TAG_BMP = 17,
    MARKUP_TAG_ICON = 18,
    MARKUP_TAG_ILST = 19,
    MARKUP_TAG_STRING = 20,
    MARKUP_TAG_NAMED_RULE = 21,
    MARKUP_TAG_SPAN = 22,
    MARKUP_TAG_LINK = 23,
};

// A drawn piece of a link: where it is, what it does and which link it belongs to.
struct LinkArea {
    RECT rect;
    int kind;       // 1 open the target, 2 send it as a message
    int index;      // the link counter at the "a" tag
    CString target;
};

// Opens the target of a link: the program asks the shell, tests record what would be opened.
class IMarkupLinkOpener {
public:
    virtual ~IMarkupLinkOpener() = default;
    virtual void Open(const CString& target) = 0;
};

// One animated picture: its frame and pace.
struct AnimationState {
    int frame = 0;
    int frameCount = 0;
    int ticks = 0;
    int ticksPerFrame = 0;
};

class CRVHtmlDrawer {
public:
    CRVHtmlDrawer();
    virtual ~CRVHtmlDrawer();
    CRVHtmlDrawer(const CRVHtmlDrawer&) = delete;
    CRVHtmlDrawer& operator=(const CRVHtmlDrawer&) = delete;

    // Style sheet.
    void PutStyleRule(const CString& selector, const CString& declarations);
    void LoadStyleSheet(const char* text); // null loads the default sheet
    void LoadDefaultStyleSheet();
    bool FindStyleRule(const CString& selector, CString* declarations) const;
    void ApplyNamedRule(const CString& selector, MarkupStyle& style);
    void ApplyDeclarations(const CString& declarations, MarkupStyle& style);
    size_t StyleRuleCount() const { return m_rules.size(); }

    // Values of declarations and attributes.
    COLORREF ParseColorValue(const CString& value, COLORREF def) const;
    COLORREF LookupColorName(const CString& name, COLORREF def) const;
    int ParseLength(const CString& value, int current, BOOL fontSizeMode) const;
    int ParseFillEffect(const CString& value, int current) const;

    // Parser. The tokeniser steps work on any text block from a position; all stay inside the text.
    void ExpandEntities();
    static void NextRunAndTag(const CString& text, int& pos, CString& run, CString& tag);
    static void SplitTag(const CString& tag, CString& name, CString& attributes);
    static bool NextAttribute(const CString& attributes, int& pos, CString& name, CString& value);
    // The tag id (0 when missing); writes the canonical name into the current style.
    int LookupTag(const CString& name, BOOL* closing);
    // Applies one tag of the tag table to the current style (simple tags leave it); a closing font
    // tag goes back to the block's base style.
    void HandleStyleTag(int id, BOOL closing, const CString& attributes, const MarkupStyle& blockStyle);
    static bool IsSimpleTag(int id);

    // Measures the markup (entities expanded, kept for drawing) and lays it out; the size in pixels.
    void MeasureMarkup(HDC dc, const CString& markup, SIZE* size);
    // Draws the layout of the last measuring pass into the rectangle.
    void DrawMarkup(HDC dc, const RECT& rect);
    // Text measuring and drawing; null restores the GDI+ engine. Not owned.
    void SetTextEngine(IMarkupTextEngine* engine) { m_pTextEngine = engine ? engine : &m_gdiPlusText; }
    const std::vector<LayoutLine>& LineRecords() const { return m_layout.lines; }
    int LineCount() const { return (int)m_layout.lines.size(); } // lines of the last measuring pass

    // Links of the last drawing pass.
    int HitTestLink(POINT pt) const;
    int TrackLinkHover(POINT pt);
    void ActivateLinkAt(POINT pt);
    const std::vector<LinkArea>& LinkAreas() const { return m_linkAreas; }
    // Only web addresses (http or https) are ever opened.
    static bool IsOpenableTarget(const CString& target);
    // Opens link targets; null restores the shell. Not owned.
    void SetLinkOpener(IMarkupLinkOpener* opener);

    // Pictures read from files, from other modules or from raw handles (the program's own
    // resources stay allowed). The toast turns them off: no markup may make the UI thread open a
    // path or load a module.
    void EnableOutsidePictures(BOOL enable) { m_bOutsidePictures = enable; }
    BOOL OutsidePicturesEnabled() const { return m_bOutsidePictures; }
    // Link areas, hover and activation; when off, an "a" tag draws only its text.
    void EnableLinks(BOOL enable);
    BOOL LinksEnabled() const { return m_bLinks; }

    // The drawing helpers of this drawer, for an owner that paints its background with them.
    CRVDrawManager& DrawManager() { return m_drawManager; }

    // Moves every animated picture on by one tick; 1 when a frame changed.
    int AdvanceAnimations();
    const std::vector<AnimationState>& Animations() const { return m_animations; }

    // Style state.
    void ResetStyle() { m_style.Reset(); }
    int SaveRestoreStyle(BOOL restore);
    void BeginStyleGdi();   // selects the style's font and colours, remembering the DC's own
    void SelectStyleFont(); // makes the DC match the current style
    void EndStyleGdi();     // gives the DC back its own font and colours

    // The DC of the pass; set by the caller before each pass.
    void SetDC(HDC dc) { m_hDC = dc; }
    HDC GetDC() const { return m_hDC; }
    void SetMarkupText(const CString& text) { m_strMarkup = text; }
    const CString& GetMarkupText() const { return m_strMarkup; }
    MarkupStyle& CurrentStyle() { return m_style; }
    const TEXTMETRICA& TextMetrics() const { return m_tm; }

    BOOL m_bEnabled = TRUE;
    COLORREF m_crDisabled;
    BOOL m_bNewLine = TRUE;   // LF becomes a break tag and TAB a tab tag
    int m_nMaxWidth = 0;      // 0: no wrapping
    int m_nTabSize = 32;
    int m_nLinkCount = -1;    // links seen in this pass
    int m_nHoverLink = -2;    // index of the link under the mouse; -2 none
    // Drop shadow of pictures ("s" in their style).
    int m_nShadowDx = 4;
    int m_nShadowDy = 4;
    int m_nShadowBlurX = 7;
    int m_nShadowBlurY = 7;
    BOOL m_bShadowGradient = TRUE;
    int m_nShadowDarkness = 50;
    COLORREF m_crShadow;
    HWND m_hRepaintWnd = nullptr;   // told (wParam: the hovered index) when the hover changes
    UINT m_nRepaintMsg = 0;
    LPARAM m_lRepaintParam = 0;
    HWND m_hLinkMsgWnd = nullptr;   // gets the target text of a message link (wParam)
    UINT m_nLinkMsg = 0;
    LPARAM m_lLinkMsgParam = 0;

private:
    struct TagInfo {
        int id;
        CString canonical;
    };

    // Measuring: the text into m_layout.
    SIZE LayoutMarkup();
    bool LayoutIsCurrent() const;
    SIZE LayoutFlow(const CString& text, const RECT& rect, int depth, std::vector<LayoutNode>& out);
    SIZE LayoutBlock(const CString& block, const RECT& rect, LayoutNode& node);
    void PlaceRun(MarkupBlockPass& pass, CString& run);
    void PlacePiece(MarkupBlockPass& pass, const CString& piece, const RunFit& fit, bool exactKnown);
    LayoutItem TextItem(const CString& piece, int width, int height);
    void HandleSimpleTag(MarkupBlockPass& pass, int id, const CString& attributes);
    void LayoutRule(MarkupBlockPass& pass, const CString& attributes);
    void StartLine(MarkupBlockPass& pass, int x);
    void EndLine(MarkupBlockPass& pass, int count);
    void AlignRunVertically(MarkupBlockPass& pass, int height);
    int AdvanceTab(int left, int x, int count) const;
    RunFit FitRun(const CString& run, int freeWidth, int firstGuess);
    CString SplitRunToFit(CString& run, bool lineEmpty, const RunFit& fit, int& freeWidth);
    int MeasureRun(const CString& text, int styleBits, float* exactWidth = nullptr, int* height = nullptr);
    float EmSize() const;
    SIZE MeasureTable(const CString& text, int start, const RECT& rect, int depth, LayoutNode& node, int* after);
    void LayoutCellContent(const CString& text, const markup::TableCellText& source, LayoutCell& cell,
                           int innerWidth, int depth);
    void ReadSpans(const CString& attributes, int* colSpan, int* rowSpan) const;
    void ApplyCellAttributes(const CString& attributes, bool table);
    BoxLook LookOfStyle() const;
    void LayoutPicture(MarkupBlockPass& pass, int id, const CString& attributes);
    void LayoutStringTag(MarkupBlockPass& pass, const CString& attributes);
    unsigned EffectLetters(const CString& letters) const;
    bool PictureAllowed(const PictureSource& p) const;

    // Drawing: m_layout into the DC.
    int DrawFlow(const MarkupDrawPass& pass, const std::vector<LayoutNode>& nodes, RECT rect);
    void DrawBlock(const MarkupDrawPass& pass, const LayoutNode& node, const RECT& rect);
    void DrawTextItem(const MarkupDrawPass& pass, const LayoutItem& item, const LayoutLine& line, int x, int y);
    void DrawPictureItem(const MarkupDrawPass& pass, const LayoutItem& item, const LayoutLine& line, int x, int y);
    int DrawTable(const MarkupDrawPass& pass, const LayoutTable& table, const RECT& rect);
    void PaintBox(const BoxLook& look, const RECT& box, bool cell);
    void PaintBackgroundPicture(const CString& spec, const RECT& box);
    void AddLinkArea(const LayoutItem& item, int left, int top, int right, int bottom);

    void OpenLinkTarget(const CString& target);
    void LoadHandCursor();
    void FreeHandCursor();
    void BuildTagTable();
    void BuildEntityTable();
    void BuildColourTable();
    void ApplyProperty(const CString& property, const CString& value, MarkupStyle& style);
    void ApplyFontTag(const CString& attributes);
    void ApplyStyleLetters(const CString& letters);
    int ParseWeight(const CString& value) const;
    // Transparent for "transparent", an empty value or a disabled drawer, else opaque in the colour.
    void ApplyBackground(const CString& value, MarkupStyle& style) const;

    BOOL m_bOutsidePictures = TRUE;
    BOOL m_bLinks = TRUE;
    std::map<CString, TagInfo> m_tags;
    std::map<CString, CString> m_entities;
    std::map<CString, COLORREF> m_colours;
    std::map<CString, CString> m_rules; // lower-cased selector -> declaration text as written

    CRVDrawManager m_drawManager;
    CString m_strMarkup;
    MarkupStyle m_style;
    std::vector<MarkupStyle> m_styleStack;
    MarkupLayoutData m_layout;

    std::vector<LinkArea> m_linkAreas;
    std::vector<AnimationState> m_animations;
    HCURSOR m_hHandCursor = nullptr;
    bool m_bOwnHandCursor = false;   // a copy of our own, destroyed; the system's is shared
    IMarkupLinkOpener* m_pLinkOpener = nullptr; // null: the shell
    HDC m_hDC = nullptr;
    CGdiPlusTextEngine m_gdiPlusText;
    IMarkupTextEngine* m_pTextEngine = &m_gdiPlusText;
    CFont m_font;                  // made from the current style
    HGDIOBJ m_hOldFont = nullptr;  // the DC's own font, selected back at the end of the pass
    int m_nOldBkMode = 0;
    COLORREF m_crOldText = 0;
    COLORREF m_crOldBk = 0;
    bool m_bGdiSaved = false;
    LOGFONTA m_logFont;
    TEXTMETRICA m_tm;
};
