// Text helpers of the markup renderer.
#include "MarkupText.h"
#include <climits>
#include <cstring>
#include <string>

namespace markup {
// Searches, number reading, replacement and code page conversion on CString text, with no state
// between calls. Searches treat a negative start as 0 and return -1 when nothing matches.
int FindNameStart(const CString& text, int pos)
{
    for (int i = pos < 0 ? 0 : pos; i < text.GetLength(); ++i)
        if (IsNameStart(text[i])) return i;
    return -1;
}

int FindAnyOf(const CString& text, int pos, const char* chars)
{
    for (int i = pos < 0 ? 0 : pos; i < text.GetLength(); ++i)
        if (strchr(chars, text[i])) return i;
    return -1;
}

int LeadingNumber(const char* text, bool allowSign)
{
    if (!text) return 0;
    while (*text == ' ' || *text == '\t') ++text;
    bool negative = false;
    if (allowSign && (*text == '+' || *text == '-')) negative = *text++ == '-';
    long long v = 0;
    for (; IsDigit(*text); ++text) {
        v = v * 10 + (*text - '0');
        // Checking after each digit keeps v far from 64-bit overflow. The remaining digits are
        // skipped, so "-9999999999" gives -2147483647.
        if (v > INT_MAX) {
            v = INT_MAX;
            while (IsDigit(text[1])) ++text;
        }
    }
    return (int)(negative ? -v : v);
}

CString ReplaceAll(const CString& text, const char* from, const char* to)
{
    const std::string& s = text.str();
    size_t flen = strlen(from);
    // An empty search text would match at the same place for ever, as pos would not advance.
    if (flen == 0 || s.find(from) == std::string::npos) return text;
    std::string out;
    out.reserve(s.size());
    size_t pos = 0, hit;
    while ((hit = s.find(from, pos)) != std::string::npos) {
        out.append(s, pos, hit - pos);
        out.append(to);
        pos = hit + flen;
    }
    out.append(s, pos, std::string::npos);
    return CString(out);
}
int CharacterBoundary(const CString& text, int n)
{
    const int len = text.GetLength();
    int i = 0;
    while (i < len) {
        unsigned char c = (unsigned char)text[i];
        // A lead byte at the very end has no partner and counts as one byte.
        int next = i + ((c >= 0x80 && ::IsDBCSLeadByte(c) && i + 1 < len) ? 2 : 1);
        // For a single byte followed by a double-byte character, n = 2 gives 1; with the
        // double-byte character first, n = 1 gives 2.
        if (next > n && i > 0) break;
        i = next;
        if (i >= n) break;
    }
    return i;
}

std::wstring ToWide(const CString& s)
{
    if (s.IsEmpty()) return std::wstring();
    // With an explicit length the count includes no terminator.
    int n = ::MultiByteToWideChar(CP_THREAD_ACP, 0, s, s.GetLength(), nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring w((size_t)n, L'\0');
    ::MultiByteToWideChar(CP_THREAD_ACP, 0, s, s.GetLength(), &w[0], n);
    return w;
}
} // namespace markup
