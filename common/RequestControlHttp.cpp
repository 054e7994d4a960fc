// Status line, Content-Length and Transfer-Encoding of an HTTP answer.
#include "RequestControlHttp.h"
#include <cstring>

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// Larger than any answer the programs take; keeps the number clear of overflow.
const long long kLengthLimit = 1LL << 50;

// Calls take(value, valueLength) for each header line whose name is exactly name (lower case here,
// any case in the header), the value running from after the colon to the line's end; a false from
// take ends the walk. The first line is the status line, never a header.
template <class Take>
void ForEachHeader(const CString& header, const char* name, Take take)
{
    const int nameLength = (int)strlen(name);
    const char* text = header;
    const int size = header.GetLength();
    for (int lineStart = header.Find("\r\n"); lineStart >= 0; lineStart = header.Find("\r\n", lineStart)) {
        lineStart += 2;
        int lineEnd = header.Find("\r\n", lineStart);
        if (lineEnd < 0) lineEnd = size;
        const char* line = text + lineStart;
        const int lineLength = lineEnd - lineStart;
        if (lineLength <= nameLength || line[nameLength] != ':' || _strnicmp(line, name, nameLength) != 0) continue;
        if (!take(line + nameLength + 1, lineLength - nameLength - 1)) return;
    }
}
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
    E_CONTENT_LENGTH result = CONTENT_LENGTH_MISSING;
    ForEachHeader(header, "content-length", [&](const char* value, int valueLength) {
        if (result != CONTENT_LENGTH_MISSING) {
            result = CONTENT_LENGTH_DUPLICATE;
            return false;
        }
        int i = 0;
        while (i < valueLength && IsBlank(value[i])) ++i;
        long long number = 0;
        int digits = 0;
        for (; i < valueLength && IsDigit(value[i]); ++i, ++digits) {
            number = number * 10 + (value[i] - '0');
            if (number > kLengthLimit) {
                result = CONTENT_LENGTH_INVALID;
                return false;
            }
        }
        while (i < valueLength && IsBlank(value[i])) ++i;
        if (digits == 0 || i != valueLength) {
            result = CONTENT_LENGTH_INVALID;
            return false;
        }
        length = number;
        result = CONTENT_LENGTH_OK;
        return true;
    });
    return result;
}

bool FindTransferEncoding(const CString& header, CString& value)
{
    bool found = false;
    ForEachHeader(header, "transfer-encoding", [&](const char* text, int textLength) {
        int from = 0, to = textLength;
        while (from < to && IsBlank(text[from])) ++from;
        while (to > from && IsBlank(text[to - 1])) --to;
        value = CString(text + from, to - from);
        found = true;
        return false;
    });
    return found;
}
