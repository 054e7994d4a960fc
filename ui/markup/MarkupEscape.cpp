// The one escape of outside text for the markup renderer.
#include "MarkupEscape.h"

CString EscapeMarkupText(const char* text)
{
    CString out;
    if (!text) return out;
    // Trail bytes of code page 949 are 0x41 and above, so a "<" or "&" byte is always a character
    // of its own and can be escaped byte by byte.
    for (const char* p = text; *p; ++p) {
        if (*p == '<') out += "<<";
        else if (*p == '&') out += "&amp;";
        else out += *p;
    }
    return out;
}
