// The pass over a JSON text before it is parsed: byte-order mark, nesting depth and \u escapes.
#include "JsonInput.h"
#include <winsock2.h>
#include <windows.h>
#include <cstdio>
#include <cstring>

namespace {
int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of "\uXXXX" at text[i] (the backslash), or -1 when none is there.
int EscapedUnit(const char* text, size_t length, size_t i)
{
    if (i + 6 > length || text[i] != '\\' || text[i + 1] != 'u') return -1;
    int unit = 0;
    for (size_t k = i + 2; k < i + 6; ++k) {
        int h = HexValue(text[k]);
        if (h < 0) return -1;
        unit = unit * 16 + h;
    }
    return unit;
}

// The character in the ANSI code page; "?" when it has none, or when its bytes would end the JSON
// string or escape in it.
void AppendAnsi(const wchar_t* units, int count, std::string& out)
{
    char bytes[8];
    BOOL usedDefault = FALSE;
    int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, units, count, bytes, sizeof bytes, "?", &usedDefault);
    bool fits = n > 0 && !usedDefault;
    for (int k = 0; fits && k < n; ++k) {
        const unsigned char b = (unsigned char)bytes[k];
        fits = b >= 0x20 && b != '"' && b != '\\';
    }
    if (fits) out.append(bytes, (size_t)n);
    else out += '?';
}
}

size_t JsonByteOrderMarkLength(const char* text, size_t length)
{
    return text && length >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
}

bool PrepareJsonInput(const char* text, size_t length, std::string& out, std::string& why, int maxNesting)
{
    out.clear();
    why.clear();
    if (!text) return true;
    out.reserve(length);
    enum { PLAIN, STRING, LINE_COMMENT, BLOCK_COMMENT } state = PLAIN;
    int depth = 0;
    size_t copied = JsonByteOrderMarkLength(text, length);  // text before this index is in out, or skipped
    for (size_t i = copied; i < length; ++i) {
        const char c = text[i];
        switch (state) {
        case PLAIN:
            if (c == '"') {
                state = STRING;
            } else if (c == '/' && i + 1 < length && (text[i + 1] == '/' || text[i + 1] == '*')) {
                state = text[i + 1] == '/' ? LINE_COMMENT : BLOCK_COMMENT;
                ++i;
            } else if (c == '[' || c == '{') {
                if (++depth > maxNesting) {
                    char buffer[96];
                    snprintf(buffer, sizeof buffer, "nested deeper than %d levels (at byte %llu)", maxNesting,
                             (unsigned long long)i);
                    why = buffer;
                    out.clear();
                    return false;
                }
            } else if ((c == ']' || c == '}') && depth > 0) {
                --depth;
            }
            break;
        case STRING:
            if (c == '"') {
                state = PLAIN;
            } else if (c == '\\') {
                const int unit = EscapedUnit(text, length, i);
                if (unit < 0x80 || (unit >= 0xDC00 && unit <= 0xDFFF)) {
                    ++i;  // the escaped character, whatever it is, is not the string's end
                    break;
                }
                wchar_t units[2] = { (wchar_t)unit, 0 };
                int count = 1;
                size_t end = i + 6;
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    const int low = EscapedUnit(text, length, end);
                    if (low < 0xDC00 || low > 0xDFFF) {
                        i += 5;  // a lone surrogate: the parser's to judge
                        break;
                    }
                    units[1] = (wchar_t)low;
                    count = 2;
                    end += 6;
                }
                out.append(text + copied, i - copied);
                AppendAnsi(units, count, out);
                copied = end;
                i = end - 1;
            }
            break;
        case LINE_COMMENT:
            if (c == '\n') state = PLAIN;
            break;
        case BLOCK_COMMENT:
            if (c == '*' && i + 1 < length && text[i + 1] == '/') {
                state = PLAIN;
                ++i;
            }
            break;
        }
    }
    out.append(text + copied, length - copied);
    return true;
}
