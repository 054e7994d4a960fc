// The one escape of outside text for the markup renderer.
#include "MarkupEscape.h"

CString EscapeMarkupText(const char* text)
{
    CString out;
    if (!text) return out;
    // A doubled "<" is a literal "<" to every scanner of the renderer. An "&" is kept from forming
    // an entity with what follows by a CR after it: entities are expanded before CR bytes are
    // dropped, so "&lt;" in the text stays "&lt;" on the screen. Trail bytes of code page 949 are
    // 0x41 and above, so a "<" or "&" byte is always a character of its own.
    for (const char* p = text; *p; ++p) {
        if (*p == '<') out += "<<";
        else if (*p == '&') out += "&\r";
        else out += *p;
    }
    return out;
}
