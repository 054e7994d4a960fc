// The style record of the markup renderer: what the tags and the style sheet change, and what becomes
// the font and colours of the device context.
#pragma once

#include "afxwin.h"

struct MarkupStyle {
    CString tagName;            // canonical name of the last tag read; emptied at every tag
    int fontSize = 12;          // GDI font height in pixels
    int weight = 400;
    int italic = 0;
    int underline = 0;
    int strikeOut = 0;
    int overline = 0;           // drawn as a line above the run
    CString face = "Verdana";
    COLORREF textColour = 0x000000;
    COLORREF bkColour = 0xFFFFFF;       // also the first colour of a background effect
    COLORREF borderLight = 0x000000;
    COLORREF borderDark = 0x000000;
    COLORREF bkMiddle = 0xFFFFFF;
    COLORREF bkEnd = 0xFFFFFF;
    int bkMode = TRANSPARENT;           // 1 transparent, 2 opaque
    int fillEffect = -1;                // -1 none, 0 to 15 the fill effects
    CString bkPicture;
    int hAlign = 0;                     // 0 left, 1 centre, 2 right, 3 justify
    int vAlign = 3;                     // 0 top, 1 middle, 2 bottom, 3 baseline
    int borderStyle = 0;                // 0 none, 1 solid, 2 dashed, 3 dotted, 6 double
    int borderWidth = 0;
    int width = 0;                      // of a table or cell; set by the table code before use
    int height = 0;
    int textTransform = 0;              // 0 none, 1 upper, 2 lower, 3 capitalise
    int margin = 2;
    int padding = 0;
    int linkKind = 0;                   // 0 none, 1 a target to open, 2 a message to send
    CString linkTarget;

    // The defaults of every pass; width and height are left to the table code.
    void Reset();
    // Brings sizes, weights and spacings inside the renderer's limits, whatever the markup asked.
    void Limit();
};

// Alignment, link and transform codes of the style.
enum {
    MARKUP_ALIGN_LEFT = 0,
    MARKUP_ALIGN_CENTER = 1,
    MARKUP_ALIGN_RIGHT = 2,
    MARKUP_ALIGN_JUSTIFY = 3,
    MARKUP_VALIGN_TOP = 0,
    MARKUP_VALIGN_MIDDLE = 1,
    MARKUP_VALIGN_BOTTOM = 2,
    MARKUP_VALIGN_BASELINE = 3,
    MARKUP_LINK_NONE = 0,
    MARKUP_LINK_HREF = 1,
    MARKUP_LINK_MSG = 2,
};
