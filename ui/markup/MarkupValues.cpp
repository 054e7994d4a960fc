// Lengths and fill-effect words of the markup: units against the drawer's DC, HTML font sizes.
#include "CRVHtmlDrawer.h"
#include "MarkupText.h"
#include <climits>
#include <cstdlib>

namespace {
// Turns length and fill-effect words into ints. ParseFillEffect tries its names first and leaves
// the rest to ParseLength, which returns the current value for empty text and clamps products made
// in 64 bits.
int ClampToInt(long long v)
{
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return (int)v;
}

// The index is the value ParseFillEffect returns, so the order matters, and its loop bound of 16
// must match the table.
const char* const kFillEffects[] = {"solid", "hgradient", "vgradient", "hcgradient", "vcgradient", "3hgradient",
                                    "3vgradient", "noise", "diagshade", "hshade", "vshade", "hbump",
                                    "vbump", "softbump", "hardbump", "metal"};
const int kHtmlFontSizes[7] = {8, 10, 12, 14, 18, 24, 36};
} // namespace

int CRVHtmlDrawer::ParseLength(const CString& value, int current, BOOL fontSizeMode) const
{
    if (value.IsEmpty()) return current;
    // Percentages keep their sign and scale the current value: "150%" of 12 is 18.
    if (value[value.GetLength() - 1] == '%')
        return MulDiv(current, markup::LeadingNumber(value, true), 100);
    CString v(value);
    // For other forms the sign is dropped, so "+5px" gives 5.
    if (v[0] == '+' || v[0] == '-') v = v.Mid(1);
    long long number = markup::LeadingNumber(v, false);
    CString unit = v.GetLength() >= 2 ? v.Right(2) : CString();
    if (unit == "px") return ClampToInt(number);
    if (unit == "ex") {
        SIZE x = {0, 0};
        if (m_hDC) ::GetTextExtentPoint32A(m_hDC, "x", 1, &x);
        return ClampToInt(number * x.cy);
    }
    if (unit == "em") {
        TEXTMETRICA tm = {};
        if (m_hDC) ::GetTextMetricsA(m_hDC, &tm);
        return ClampToInt(number * tm.tmHeight);
    }
    if (unit == "in" || unit == "cm" || unit == "mm" || unit == "pt" || unit == "pc") {
        // Multiplying before dividing keeps precision: at 96 dots per inch "12pt" is 12 x 96 / 72
        // = 16. Without a DC the result is 0.
        long long dots = number * (m_hDC ? ::GetDeviceCaps(m_hDC, LOGPIXELSY) : 0);
        if (unit == "cm") return ClampToInt((long long)(dots / 2.54));
        if (unit == "mm") return ClampToInt((long long)(dots / 25.4));
        if (unit == "pt") return ClampToInt(dots / 72);
        if (unit == "pc") return ClampToInt(dots / 6);
        return ClampToInt(dots);
    }
    // Base 0 also accepts hexadecimal and octal: "0x10" is 16 and "010" is 8.
    unsigned long plain = strtoul(v, nullptr, 0);
    // In font size mode "3" selects 12, while "8" stays 8.
    if (fontSizeMode && plain >= 1 && plain <= 7) return kHtmlFontSizes[plain - 1];
    return plain > (unsigned long)INT_MAX ? INT_MAX : (int)plain;
}

int CRVHtmlDrawer::ParseFillEffect(const CString& value, int current) const
{
    if (value.IsEmpty()) return current;
    if (value == "transparent") return -1;
    for (int i = 0; i < 16; ++i)
        if (value == kFillEffects[i]) return i;
    return ParseLength(value, current, FALSE);
}
