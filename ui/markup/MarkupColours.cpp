// The colour names of the markup (HTML names and system colours) and the colour value parser.
#include "CRVHtmlDrawer.h"
#include <cstdlib>

// Turns colour words and numbers of the markup into COLORREF values. BuildColourTable fills
// m_colours from two constant tables, one of fixed RGB values and one of system colour indexes
// resolved at that moment, and must run before these names can be found. ParseColorValue picks a
// form by the first character: '#' for hexadecimal, a digit for a raw number, anything else for a
// name handed to LookupColorName. The caller's default comes back for an empty value, a '#' value
// of the wrong length and an unknown name, while a disabled drawer answers each name lookup with
// m_crDisabled.
void CRVHtmlDrawer::BuildColourTable()
{
    static const struct {
        const char* name;
        COLORREF rgb;
    } kHtml[] = {
        {"aqua", RGB(0, 255, 255)}, {"black", RGB(0, 0, 0)}, {"blue", RGB(0, 0, 255)},
        {"brown", RGB(165, 42, 42)}, {"cyan", RGB(0, 255, 255)}, {"gold", RGB(255, 215, 0)},
        {"gray", RGB(128, 128, 128)}, {"green", RGB(0, 128, 0)}, {"magenta", RGB(255, 0, 255)},
        {"maroon", RGB(128, 0, 0)}, {"navy", RGB(0, 0, 128)}, {"olive", RGB(128, 128, 0)},
        {"orange", RGB(255, 165, 0)}, {"pink", RGB(255, 192, 203)}, {"purple", RGB(128, 0, 128)},
        {"red", RGB(255, 0, 0)}, {"silver", RGB(192, 192, 192)}, {"snow", RGB(255, 250, 250)},
        {"violet", RGB(238, 130, 238)}, {"white", RGB(255, 255, 255)}, {"yellow", RGB(255, 255, 0)},
        {"aliceblue", RGB(240, 248, 255)}, {"antiquewhite", RGB(250, 235, 215)},
        {"aquamarine", RGB(127, 255, 212)}, {"azure", RGB(240, 255, 255)}, {"beige", RGB(245, 245, 220)},
        {"bisque", RGB(255, 228, 196)}, {"blanchedalmond", RGB(255, 235, 205)},
        {"blueviolet", RGB(138, 43, 226)}, {"burlywood", RGB(222, 184, 135)},
        {"cadetblue", RGB(95, 158, 160)}, {"chartreuse", RGB(127, 255, 0)}, {"chocolate", RGB(210, 105, 30)},
        {"coral", RGB(255, 127, 80)}, {"cornflowerblue", RGB(100, 149, 237)}, {"cornsilk", RGB(255, 248, 220)},
        {"crimson", RGB(220, 20, 60)}, {"darkblue", RGB(0, 0, 139)}, {"darkcyan", RGB(0, 139, 139)},
        {"darkgoldenrod", RGB(184, 134, 11)}, {"darkgray", RGB(169, 169, 169)},
        {"darkgreen", RGB(0, 100, 0)}, {"darkkhaki", RGB(189, 183, 107)}, {"darkmagenta", RGB(139, 0, 139)},
        {"darkolivegreen", RGB(85, 107, 47)}, {"darkorange", RGB(255, 140, 0)},
        {"darkorchid", RGB(153, 50, 204)}, {"darkred", RGB(139, 0, 0)}, {"darksalmon", RGB(233, 150, 122)},
        {"darkseagreen", RGB(143, 188, 143)}, {"darkslateblue", RGB(72, 61, 139)},
        {"darkslategray", RGB(47, 79, 79)}, {"darkturquoise", RGB(0, 206, 209)},
        {"darkviolet", RGB(148, 0, 211)}, {"deeppink", RGB(255, 20, 147)}, {"deepskyblue", RGB(0, 191, 255)},
        {"dimgray", RGB(105, 105, 105)}, {"dodgerblue", RGB(30, 144, 255)}, {"firebrick", RGB(178, 34, 34)},
        {"floralwhite", RGB(255, 250, 240)}, {"forestgreen", RGB(34, 139, 34)},
        {"fuchsia", RGB(255, 0, 255)}, {"gainsboro", RGB(220, 220, 220)}, {"ghostwhite", RGB(248, 248, 255)},
        {"goldenrod", RGB(218, 165, 32)}, {"greenyellow", RGB(173, 255, 47)}, {"honeydew", RGB(240, 255, 240)},
        {"hotpink", RGB(255, 105, 180)}, {"indianred", RGB(205, 92, 92)}, {"indigo", RGB(75, 0, 130)},
        {"ivory", RGB(255, 255, 240)}, {"khaki", RGB(240, 230, 140)}, {"lavender", RGB(230, 230, 250)},
        {"lavenderblush", RGB(255, 240, 245)}, {"lawngreen", RGB(124, 252, 0)},
        {"lemonchiffon", RGB(255, 250, 205)}, {"lightblue", RGB(173, 216, 230)},
        {"lightcoral", RGB(240, 128, 128)}, {"lightcyan", RGB(224, 255, 255)},
        {"lightgoldenrodyellow", RGB(250, 250, 210)}, {"lightgreen", RGB(144, 238, 144)},
        {"lightgrey", RGB(211, 211, 211)}, {"lightpink", RGB(255, 182, 193)},
        {"lightsalmon", RGB(255, 160, 122)}, {"lightseagreen", RGB(32, 178, 170)},
        {"lightskyblue", RGB(135, 206, 250)}, {"lightslategray", RGB(119, 136, 153)},
        {"lightsteelblue", RGB(176, 196, 222)}, {"lightyellow", RGB(255, 255, 224)}, {"lime", RGB(0, 255, 0)},
        {"limegreen", RGB(50, 205, 50)}, {"linen", RGB(250, 240, 230)},
        {"mediumaquamarine", RGB(102, 205, 170)}, {"mediumblue", RGB(0, 0, 205)},
        {"mediumorchid", RGB(186, 85, 211)}, {"mediumpurple", RGB(147, 112, 219)},
        {"mediumseagreen", RGB(60, 179, 113)}, {"mediumslateblue", RGB(123, 104, 238)},
        {"mediumspringgreen", RGB(0, 250, 154)}, {"mediumturquoise", RGB(72, 209, 204)},
        {"mediumvioletred", RGB(199, 21, 133)}, {"midnightblue", RGB(25, 25, 112)},
        {"mintcream", RGB(245, 255, 250)}, {"mistyrose", RGB(255, 228, 225)}, {"moccasin", RGB(255, 228, 181)},
        {"navajowhite", RGB(255, 222, 173)}, {"oldlace", RGB(253, 245, 230)}, {"olivedrab", RGB(107, 142, 35)},
        {"orangered", RGB(255, 69, 0)}, {"orchid", RGB(218, 112, 214)}, {"palegoldenrod", RGB(238, 232, 170)},
        {"palegreen", RGB(152, 251, 152)}, {"paleturquoise", RGB(175, 238, 238)},
        {"palevioletred", RGB(219, 112, 147)}, {"papayawhip", RGB(255, 239, 213)},
        {"peachpuff", RGB(255, 218, 185)}, {"peru", RGB(205, 133, 63)}, {"plum", RGB(221, 160, 221)},
        {"powderblue", RGB(176, 224, 230)}, {"rosybrown", RGB(188, 143, 143)}, {"royalblue", RGB(65, 105, 225)},
        {"saddlebrown", RGB(139, 69, 19)}, {"salmon", RGB(250, 128, 114)}, {"sandybrown", RGB(244, 164, 96)},
        {"seagreen", RGB(46, 139, 87)}, {"seashell", RGB(255, 245, 238)}, {"sienna", RGB(160, 82, 45)},
        {"skyblue", RGB(135, 206, 235)}, {"slateblue", RGB(106, 90, 205)}, {"slategray", RGB(112, 128, 144)},
        {"springgreen", RGB(0, 255, 127)}, {"steelblue", RGB(70, 130, 180)}, {"tan", RGB(210, 180, 140)},
        {"teal", RGB(0, 128, 128)}, {"thistle", RGB(216, 191, 216)}, {"tomato", RGB(255, 99, 71)},
        {"turquoise", RGB(64, 224, 208)}, {"wheat", RGB(245, 222, 179)}, {"whitesmoke", RGB(245, 245, 245)},
        {"yellowgreen", RGB(154, 205, 50)},
    };
    // Holds indexes rather than colours, since the system's settings decide the colours at run
    // time. Some names share an index: "buttonface" and "threedface" both give COLOR_BTNFACE.
    static const struct {
        const char* name;
        int index;
    } kSystem[] = {
        {"activeborder", COLOR_ACTIVEBORDER}, {"activecaption", COLOR_ACTIVECAPTION},
        {"appworkspace", COLOR_APPWORKSPACE}, {"background", COLOR_BACKGROUND}, {"buttonface", COLOR_BTNFACE},
        {"buttonhighlight", COLOR_BTNHIGHLIGHT}, {"buttonshadow", COLOR_BTNSHADOW},
        {"buttontext", COLOR_BTNTEXT}, {"captiontext", COLOR_CAPTIONTEXT}, {"graytext", COLOR_GRAYTEXT},
        {"highlight", COLOR_HIGHLIGHT}, {"highlighttext", COLOR_HIGHLIGHTTEXT},
        {"inactiveborder", COLOR_INACTIVEBORDER}, {"inactivecaption", COLOR_INACTIVECAPTION},
        {"inactivecaptiontext", COLOR_INACTIVECAPTIONTEXT}, {"infobackground", COLOR_INFOBK},
        {"infotext", COLOR_INFOTEXT}, {"menu", COLOR_MENU}, {"menutext", COLOR_MENUTEXT},
        {"scrollbar", COLOR_SCROLLBAR}, {"threeddarkshadow", COLOR_3DDKSHADOW}, {"threedface", COLOR_BTNFACE},
        {"threedhighlight", COLOR_BTNHIGHLIGHT}, {"threedlightshadow", COLOR_3DLIGHT},
        {"threedshadow", COLOR_BTNSHADOW}, {"window", COLOR_WINDOW}, {"windowframe", COLOR_WINDOWFRAME},
        {"windowtext", COLOR_WINDOWTEXT},
    };
    for (const auto& c : kHtml) m_colours[c.name] = c.rgb;
    // GetSysColor's result is stored as a plain value, so a later change of the system colours
    // does not alter the entry by itself. Running second, this loop would also win over an HTML
    // colour of the same name.
    for (const auto& c : kSystem) m_colours[c.name] = ::GetSysColor(c.index);
}

COLORREF CRVHtmlDrawer::LookupColorName(const CString& name, COLORREF def) const
{
    // Tested before the lookup, so while the drawer is disabled even an unknown name gives
    // m_crDisabled and def is not used. A layout keeps the colours it was made with, which is why
    // LayoutIsCurrent compares m_bEnabled and m_crDisabled.
    if (!m_bEnabled) return m_crDisabled;
    auto it = m_colours.find(name);
    return it == m_colours.end() ? def : it->second;
}

COLORREF CRVHtmlDrawer::ParseColorValue(const CString& value, COLORREF def) const
{
    // Also guards the reads of value[0] below, which need at least one character.
    if (value.IsEmpty()) return def;
    if (value[0] == '#') {
        // Seven characters are the '#' and six digits, so a short form such as "#F80" gives def.
        if (value.GetLength() != 7) return def;
        // Base 16 parsing stops at the first character that is no hexadecimal digit and keeps what
        // came before it; with no digit at all the result is 0, which is black.
        unsigned long rgb = strtoul(value.GetString() + 1, nullptr, 16);
        // The text is ordered red, green, blue, but a COLORREF keeps red in its lowest byte, so
        // the parts are taken out and put together again. "#FF8000" is read as 0xFF8000, split
        // into 255, 128 and 0, and returned as 0x000080FF.
        return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    }
    // Base 0 lets the prefix choose: "0x" for hexadecimal, a leading 0 for octal, otherwise
    // decimal. The number is taken as a COLORREF with no swap of bytes, so "255" is red while
    // "#0000FF" is blue.
    if (value[0] >= '0' && value[0] <= '9') return (COLORREF)strtoul(value.GetString(), nullptr, 0);
    // Only this path reaches the disabled check; the '#' and number forms give the same colour
    // whether the drawer is enabled or not.
    return LookupColorName(value, def);
}
