// CString and CStringArray operations.
#include "afxstr.h"
#include <algorithm>
#include <cstdio>
#include <cctype>

// Implements string operations over the std::string m_s, and range removal for a string array.
// Positions and lengths count bytes, in double-byte text too. Editing functions change m_s in
// place, while Mid, Left, Right and Tokenize return new strings. To write through a raw pointer,
// call GetBuffer or GetBufferSetLength, fill the buffer, then call ReleaseBuffer to set the final
// length.
void CString::FormatV(const char* fmt, va_list args)
{
    if (!fmt) { m_s.clear(); return; }
    va_list copy;
    // The measuring pass uses up a va_list, so it works on a copy and args stays fresh for the
    // second pass.
    va_copy(copy, args);
    int n = vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n < 0) { m_s.clear(); return; }
    // One byte more for the terminator: "%d" with 1234 gives n = 4, a buffer of 5 and a final
    // length of 4.
    std::string out((size_t)n + 1, '\0');
    vsnprintf(&out[0], out.size(), fmt, args);
    out.resize((size_t)n);
    // m_s changes only now, so an argument may point into this string's own text.
    m_s.swap(out);
}

void CString::Format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    FormatV(fmt, args);
    va_end(args);
}

void CString::AppendFormat(const char* fmt, ...)
{
    // Formatted apart for the same reason: the arguments may refer to this string.
    CString more;
    va_list args;
    va_start(args, fmt);
    more.FormatV(fmt, args);
    va_end(args);
    m_s += more.m_s;
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const
{
    // A negative first becomes 0 without shortening count: Mid(-2, 3) of "abcdef" is "abc".
    if (first < 0) first = 0;
    if (count < 0) count = 0;
    if (first >= GetLength()) return CString();
    return CString(m_s.substr((size_t)first, (size_t)count));
}

CString CString::Left(int count) const { return Mid(0, count); }

CString CString::Right(int count) const
{
    if (count <= 0) return CString();
    if (count >= GetLength()) return *this;
    return CString(m_s.substr(m_s.size() - (size_t)count));
}

int CString::Find(const char* sub, int start) const
{
    // A start equal to the length is allowed here, unlike in the search for a single character, so
    // an empty sub can match at the end.
    if (!sub || start < 0 || start > GetLength()) return -1;
    size_t p = m_s.find(sub, (size_t)start);
    return p == std::string::npos ? -1 : (int)p;
}

int CString::Find(char ch, int start) const
{
    if (start < 0 || start >= GetLength()) return -1;
    size_t p = m_s.find(ch, (size_t)start);
    return p == std::string::npos ? -1 : (int)p;
}

int CString::ReverseFind(char ch) const
{
    size_t p = m_s.rfind(ch);
    return p == std::string::npos ? -1 : (int)p;
}

int CString::Replace(const char* from, const char* to)
{
    // An empty from would match at every position and the loop would not end.
    if (!from || !*from) return 0;
    std::string repl = to ? to : "";
    size_t flen = strlen(from);
    int count = 0;
    size_t pos = 0;
    while ((pos = m_s.find(from, pos)) != std::string::npos) {
        m_s.replace(pos, flen, repl);
        // The search resumes behind the inserted text, so it is not replaced again: "a" to "aa"
        // turns "aba" into "aabaa" with a count of 2.
        pos += repl.size();
        ++count;
    }
    return count;
}

int CString::Replace(char from, char to)
{
    int count = 0;
    for (char& c : m_s) if (c == from) { c = to; ++count; }
    return count;
}

int CString::Remove(char ch)
{
    size_t before = m_s.size();
    // std::remove moves the kept characters forward, and erase cuts off the leftover tail.
    m_s.erase(std::remove(m_s.begin(), m_s.end(), ch), m_s.end());
    return (int)(before - m_s.size());
}

int CString::Insert(int index, const char* s)
{
    if (index < 0) index = 0;
    if (index > GetLength()) index = GetLength();
    if (s) m_s.insert((size_t)index, s);
    return GetLength();
}

int CString::Delete(int index, int count)
{
    if (index < 0) index = 0;
    // A count that reaches past the end deletes up to the end.
    if (count > 0 && index < GetLength()) m_s.erase((size_t)index, (size_t)count);
    return GetLength();
}

// A fixed list does not depend on the locale, and bytes from 0x80 up never count as space.
static bool IsTrimSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

CString& CString::TrimLeft()
{
    size_t i = 0;
    while (i < m_s.size() && IsTrimSpace((unsigned char)m_s[i])) ++i;
    m_s.erase(0, i);
    return *this;
}

CString& CString::TrimRight()
{
    size_t n = m_s.size();
    while (n > 0 && IsTrimSpace((unsigned char)m_s[n - 1])) --n;
    m_s.resize(n);
    return *this;
}

// Trimming the right end first leaves fewer characters to shift on the left.
CString& CString::Trim() { TrimRight(); return TrimLeft(); }

CString& CString::TrimLeft(const char* chars)
{
    size_t i = m_s.find_first_not_of(chars ? chars : "");
    // With npos every character is in the set, so the whole text goes.
    m_s.erase(0, i == std::string::npos ? m_s.size() : i);
    return *this;
}

CString& CString::TrimRight(const char* chars)
{
    size_t i = m_s.find_last_not_of(chars ? chars : "");
    // i is the last character kept: "ab--" trimmed of "-" gives i = 1 and length 2.
    m_s.resize(i == std::string::npos ? 0 : i + 1);
    return *this;
}

CString& CString::Trim(const char* chars) { TrimRight(chars); return TrimLeft(chars); }

// Only ASCII letters change: the bytes of double-byte characters stay as they are.
CString& CString::MakeUpper()
{
    for (size_t i = 0; i < m_s.size(); ++i) {
        unsigned char c = (unsigned char)m_s[i];
        // The second byte of a double-byte character can have the value of an ASCII letter, so it
        // is skipped with its lead byte. The system's ANSI code page decides what a lead byte is.
        if (c >= 0x80 && IsDBCSLeadByte(c)) { ++i; continue; }
        if (c >= 'a' && c <= 'z') m_s[i] = (char)(c - 32);
    }
    return *this;
}

CString& CString::MakeLower()
{
    for (size_t i = 0; i < m_s.size(); ++i) {
        unsigned char c = (unsigned char)m_s[i];
        if (c >= 0x80 && IsDBCSLeadByte(c)) { ++i; continue; }
        if (c >= 'A' && c <= 'Z') m_s[i] = (char)(c + 32);
    }
    return *this;
}

// Returns the next token and moves start behind its delimiter; a run of delimiters yields no empty
// tokens. "a,,b" split at "," gives "a" with start 2, "b" with start 4, then an empty string with
// start -1, which ends the loop.
CString CString::Tokenize(const char* delims, int& start) const
{
    std::string d = delims ? delims : "";
    if (start < 0) return CString();
    size_t b = m_s.find_first_not_of(d, (size_t)start);
    if (b == std::string::npos) { start = -1; return CString(); }
    size_t e = m_s.find_first_of(d, b);
    if (e == std::string::npos) e = m_s.size();
    start = (int)(e < m_s.size() ? e + 1 : e);
    return CString(m_s.substr(b, e - b));
}

char* CString::GetBuffer(int minLength)
{
    // The text only grows here, padded with zero bytes. The pointer returned holds until the
    // string is next changed.
    if (minLength > GetLength()) m_s.resize((size_t)minLength);
    m_s.reserve(m_s.size() + 1);
    return &m_s[0];
}

char* CString::GetBufferSetLength(int length)
{
    m_s.resize(length > 0 ? (size_t)length : 0);
    return GetBuffer(length);
}

void CString::ReleaseBuffer(int newLength)
{
    // A negative length means measure up to the first zero byte; the bound covers a buffer filled
    // without one.
    if (newLength < 0) newLength = (int)strnlen(m_s.c_str(), m_s.size());
    if ((size_t)newLength <= m_s.size()) m_s.resize((size_t)newLength);
}

bool CString::LoadString(UINT id)
{
    char buf[4096];
    // The text comes from the program's own module, and LoadString cuts it at 4095 characters.
    int n = ::LoadStringA(GetModuleHandleA(nullptr), id, buf, (int)sizeof(buf));
    m_s.assign(buf, n > 0 ? (size_t)n : 0);
    return n > 0;
}

void CStringArray::RemoveAt(INT_PTR i, INT_PTR count)
{
    if (i < 0 || count <= 0 || (size_t)i >= m_items.size()) return;
    // The range is clipped to the array: removing 5 items from index 3 of 4 removes one.
    size_t end = std::min(m_items.size(), (size_t)(i + count));
    m_items.erase(m_items.begin() + i, m_items.begin() + (INT_PTR)end);
}
