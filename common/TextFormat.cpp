// Formatters over code page 949 text; every cut lands on a character boundary.
#include "TextFormat.h"
#include <cstring>
#include <vector>

namespace {
// Code page text through UTF-16 into another code page; false when a step fails.
bool WideFromAnsi(const char* s, int len, DWORD flags, std::vector<wchar_t>& out)
{
    int n = MultiByteToWideChar(CP_ACP, flags, s, len, nullptr, 0);
    if (n <= 0) return false;
    out.resize((size_t)n);
    return MultiByteToWideChar(CP_ACP, flags, s, len, out.data(), n) == n;
}

bool WideToCodePage(UINT codePage, const std::vector<wchar_t>& w, CString& out)
{
    int n = WideCharToMultiByte(codePage, 0, w.data(), (int)w.size(), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return false;
    std::string bytes((size_t)n, '\0');
    if (WideCharToMultiByte(codePage, 0, w.data(), (int)w.size(), &bytes[0], n, nullptr, nullptr) != n) return false;
    out = CString(bytes);
    return true;
}

bool IsPlainDecimal(const CString& s)
{
    const char* p = s;
    if (*p == '-') ++p;
    if (!(*p >= '0' && *p <= '9')) return false;
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == '.') {
        ++p;
        if (!(*p >= '0' && *p <= '9')) return false;
        while (*p >= '0' && *p <= '9') ++p;
    }
    return *p == '\0';
}

CString GroupThousands(const CString& number)
{
    char decimalSep[] = ".";
    char thousandSep[] = ",";
    NUMBERFMTA fmt = {};
    fmt.NumDigits = 0;
    // Without decimals a leading zero exists only for a number below 1, which would otherwise
    // come out as nothing at all: an amount of 0 prints "0".
    fmt.LeadingZero = 1;
    fmt.Grouping = 3;
    fmt.lpDecimalSep = decimalSep;
    fmt.lpThousandSep = thousandSep;
    fmt.NegativeOrder = 1; // "-1,234"
    // Sized from the input (at most one separator per digit) instead of by a size query, which
    // Wine's ANSI call answers wrongly.
    const int size = number.GetLength() * 2 + 16;
    CString out;
    int n = GetNumberFormatA(LOCALE_USER_DEFAULT, 0, number, &fmt, out.GetBufferSetLength(size), size);
    out.ReleaseBuffer(n > 0 ? n - 1 : 0);
    return out;
}
}

int CutToCharBoundary(const char* text, int maxBytes)
{
    if (!text || maxBytes <= 0) return 0;
    const int len = (int)strnlen(text, (size_t)maxBytes + 1);
    const int limit = len < maxBytes ? len : maxBytes;
    int i = 0;
    while (i < limit) {
        int next = i + Cp949CharLength(text, i, len);
        if (next > limit) break;
        i = next;
    }
    return i;
}

CString FieldText(const char* field, size_t size)
{
    if (!field) return CString();
    const int len = (int)strnlen(field, size);
    // A lead byte whose trail byte would lie past the end is left out with it.
    int end = 0;
    while (end < len) {
        const int next = end + (IsCp949LeadByte((unsigned char)field[end]) ? 2 : 1);
        if (next > len) break;
        end = next;
    }
    return CString(field, end);
}

CString RightChars(const CString& text, int count)
{
    const char* s = text;
    const int len = text.GetLength();
    if (count <= 0) return CString();
    // Start positions of the characters, the last count of them kept in a ring.
    std::vector<int> starts((size_t)count, 0);
    int chars = 0;
    for (int i = 0; i < len; i += Cp949CharLength(s, i, len)) starts[(size_t)(chars++ % count)] = i;
    if (chars <= count) return text;
    return text.Mid(starts[(size_t)(chars % count)]);
}

CString AnsiToUtf8(const CString& text)
{
    std::vector<wchar_t> w;
    CString out;
    if (!WideFromAnsi(text, text.GetLength(), MB_ERR_INVALID_CHARS, w) || !WideToCodePage(CP_UTF8, w, out))
        return CString();
    return out;
}

std::wstring AnsiToWide(const char* text)
{
    std::vector<wchar_t> w;
    if (!text || !*text || !WideFromAnsi(text, -1, 0, w)) return std::wstring();
    return std::wstring(w.data());
}

CString BufferToString(const void* bytes, int length)
{
    // The bytes as they are: a chunk of printer data may end inside a double-byte character,
    // which a code page conversion would garble.
    CString out;
    const char* p = static_cast<const char*>(bytes);
    if (!p || length <= 0) return out;
    int segment = 0;
    for (int i = 0; i < length; ++i) {
        if (p[i] == '\0') {
            out.Append(p + segment, i - segment);
            segment = i + 1;
        }
    }
    out.Append(p + segment, length - segment);
    return out;
}

CString FormatCommaNumber(int number)
{
    CString digits;
    digits.Format("%d", number);
    return GroupThousands(digits);
}

CString FormatCommaNumberText(const CString& text)
{
    CString s(text);
    s.Remove('\r');
    s.Remove('\n');
    if (!IsPlainDecimal(s)) return CString();
    return GroupThousands(s);
}

CString FormatPhoneNumber(const CString& text)
{
    const int len = text.GetLength();
    int first = 0, second = 0;
    if (len >= 11) { first = 3; second = 7; }
    else if (len == 10) { first = 3; second = 6; }
    else return text;
    if (CutToCharBoundary(text, first) != first || CutToCharBoundary(text, second) != second) return text;
    return text.Left(first) + "-" + text.Mid(first, second - first) + "-" + text.Mid(second);
}

CString RepeatChar(char ch, int count)
{
    if (count <= 0 || count > 259) return CString();
    return CString(ch, count);
}

CString ReplaceCRLFToSpace(const CString& text)
{
    CString s(text);
    s.Replace("\r\n", " ");
    return s;
}

int GetLastCharIndex(const CString& text)
{
    const char* s = text;
    const int len = text.GetLength();
    int chars = 0;
    for (int i = 0; i < len; i += Cp949CharLength(s, i, len)) ++chars;
    return chars - 1;
}

CString CutMbcsText(const CString& text)
{
    // p: the last byte of the 9th character, or the length for a shorter text; the cut keeps
    // the bytes before p, backed off to a character boundary.
    const char* s = text;
    const int len = text.GetLength();
    int p = len;
    int chars = 0;
    for (int i = 0; i < len;) {
        int n = Cp949CharLength(s, i, len);
        if (++chars == 9) {
            p = i + n - 1;
            break;
        }
        i += n;
    }
    return text.Left(CutToCharBoundary(s, p - 1));
}
