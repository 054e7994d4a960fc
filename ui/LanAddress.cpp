// Whether a LAN printer's address can be used by a connection, before it is saved.
#include "LanAddress.h"
#include <cstring>

namespace {
// A name's longest label and whole length (RFC 1035).
const size_t kMaxLabel = 63, kMaxName = 253;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Four decimal parts of 0-255. A part with a leading zero is refused: the system reads it as octal
// ("010" is 8), so the printer reached would not be the one typed. "127.1" is refused too, though the
// system fills in the zeros: a part left out is more often a typo than a short form.
bool IsDottedQuad(const char* text)
{
    int parts = 0;
    for (const char* p = text;; ++p) {
        const char* start = p;
        int value = 0;
        for (; IsDigit(*p); ++p)
            if (p - start < 4) value = value * 10 + (*p - '0');  // a longer part is refused below
        const size_t digits = (size_t)(p - start);
        if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && *start == '0')) return false;
        ++parts;
        if (*p == '\0') return parts == 4;
        if (*p != '.' || parts == 4) return false;
    }
}

// Labels of letters, digits and hyphens between single dots, none beginning or ending with a hyphen.
// A last label of digits only is no name (no top-level domain is all digits): it is a mistyped address,
// such as "192.168.O.1".
bool IsHostName(const char* text)
{
    if (strlen(text) > kMaxName) return false;
    bool lastAllDigits = false;
    for (const char* p = text;; ++p) {
        const char* start = p;
        bool allDigits = true;
        while (IsLetter(*p) || IsDigit(*p) || *p == '-') allDigits &= IsDigit(*p++);
        const size_t length = (size_t)(p - start);
        if (length == 0 || length > kMaxLabel || *start == '-' || p[-1] == '-') return false;
        lastAllDigits = allDigits;
        if (*p == '\0') return !lastAllDigits;
        if (*p != '.') return false;
    }
}
}

bool IsUsableLanAddress(const char* text)
{
    if (!text || !*text) return false;
    // Digits and dots only is the dotted form, never a name.
    if (strspn(text, "0123456789.") == strlen(text)) return IsDottedQuad(text);
    return IsHostName(text);
}
