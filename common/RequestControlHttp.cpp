// Status line and Content-Length of an HTTP answer.
#include "RequestControlHttp.h"
#include <cstring>

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// Larger than any answer the programs take; keeps the number clear of overflow.
const long long kLengthLimit = 1LL << 50;
}

int ParseHttpStatus(const char* data, int length)
{
    // "HTTP/" digit "." digit blank three digits
    if (!data || length < 12 || memcmp(data, "HTTP/", 5) != 0) return -1;
    if (!IsDigit(data[5]) || data[6] != '.' || !IsDigit(data[7]) || data[8] != ' ') return -1;
    if (!IsDigit(data[9]) || !IsDigit(data[10]) || !IsDigit(data[11])) return -1;
    if (length > 12 && data[12] != ' ' && data[12] != '\r') return -1;
    int code = (data[9] - '0') * 100 + (data[10] - '0') * 10 + (data[11] - '0');
    return code >= 100 ? code : -1;
}

E_CONTENT_LENGTH FindContentLength(const CString& header, long long& length)
{
    static const char kName[] = "content-length";
    const int nameLength = (int)sizeof kName - 1;
    E_CONTENT_LENGTH result = CONTENT_LENGTH_MISSING;
    const char* text = header;
    const int size = header.GetLength();
    // Header lines start after each "\r\n"; the first line is the status line.
    for (int lineStart = header.Find("\r\n"); lineStart >= 0; lineStart = header.Find("\r\n", lineStart)) {
        lineStart += 2;
        int lineEnd = header.Find("\r\n", lineStart);
        if (lineEnd < 0) lineEnd = size;
        const char* line = text + lineStart;
        const int lineLength = lineEnd - lineStart;
        if (lineLength <= nameLength || line[nameLength] != ':' || _strnicmp(line, kName, nameLength) != 0) continue;
        if (result != CONTENT_LENGTH_MISSING) return CONTENT_LENGTH_DUPLICATE;
        int i = nameLength + 1;
        while (i < lineLength && IsBlank(line[i])) ++i;
        long long value = 0;
        int digits = 0;
        for (; i < lineLength && IsDigit(line[i]); ++i, ++digits) {
            value = value * 10 + (line[i] - '0');
            if (value > kLengthLimit) return CONTENT_LENGTH_INVALID;
        }
        while (i < lineLength && IsBlank(line[i])) ++i;
        if (digits == 0 || i != lineLength) return CONTENT_LENGTH_INVALID;
        length = value;
        result = CONTENT_LENGTH_OK;
    }
    return result;
}
