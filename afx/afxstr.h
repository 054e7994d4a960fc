// Multibyte CString and CStringArray: the subset of the MFC string classes the programs use.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <string>
#include <vector>
#include <cstdarg>

// Keeps text in a std::string behind an MFC-style interface, and lists of such strings in a
// std::vector. The inline members treat a null char pointer as empty text. Reading a character
// outside the string gives '\0' and writing one there does nothing, while a bad index in the array
// throws. Code that fills a string through GetBuffer or GetBufferSetLength must call ReleaseBuffer
// before it relies on the length.
class CString {
public:
    CString() = default;
    CString(const char* s) : m_s(s ? s : "") {}
    // Copies exactly len bytes, so s needs no terminator and embedded NULs are kept; zero or a
    // negative len gives an empty string. CString("abcdef", 3) holds "abc".
    CString(const char* s, int len) : m_s(s ? std::string(s, len > 0 ? (size_t)len : 0) : std::string()) {}
    // CString('-', 3) holds "---"; a repeat of zero or less gives an empty string.
    CString(char ch, int repeat = 1) : m_s(repeat > 0 ? (size_t)repeat : 0, ch) {}
    CString(const std::string& s) : m_s(s) {}

    // Counts bytes, so a double-byte character counts as two.
    int GetLength() const { return (int)m_s.size(); }
    bool IsEmpty() const { return m_s.empty(); }
    void Empty() { m_s.clear(); }
    // The pointer belongs to the string and holds only until it is changed or destroyed. A
    // variadic call such as Format does not apply this conversion: cast the argument to LPCSTR
    // there.
    operator LPCSTR() const { return m_s.c_str(); }
    LPCSTR GetString() const { return m_s.c_str(); }
    const std::string& str() const { return m_s; }
    char GetAt(int i) const { return (i >= 0 && i < GetLength()) ? m_s[(size_t)i] : '\0'; }
    void SetAt(int i, char ch) { if (i >= 0 && i < GetLength()) m_s[(size_t)i] = ch; }
    char operator[](int i) const { return GetAt(i); }

    CString& operator=(const char* s) { m_s = s ? s : ""; return *this; }
    CString& operator=(char ch) { m_s.assign(1, ch); return *this; }
    CString& operator+=(const CString& s) { m_s += s.m_s; return *this; }
    CString& operator+=(const char* s) { if (s) m_s += s; return *this; }
    CString& operator+=(char ch) { m_s += ch; return *this; }
    // Takes counted bytes, so NULs inside the data are appended too, where += stops at the first
    // one.
    void Append(const char* s, int len) { if (s && len > 0) m_s.append(s, (size_t)len); }
    void AppendChar(char ch) { m_s += ch; }

    void Format(const char* fmt, ...);
    void FormatV(const char* fmt, va_list args);
    void AppendFormat(const char* fmt, ...);

    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Left(int count) const;
    CString Right(int count) const;
    int Find(const char* sub, int start = 0) const;
    int Find(char ch, int start = 0) const;
    int ReverseFind(char ch) const;
    int Replace(const char* from, const char* to);
    int Replace(char from, char to);
    int Remove(char ch);
    int Insert(int index, const char* s);
    int Delete(int index, int count = 1);
    CString& Trim();
    CString& TrimLeft();
    CString& TrimRight();
    CString& Trim(const char* chars);
    CString& TrimLeft(const char* chars);
    CString& TrimRight(const char* chars);
    CString& MakeUpper();
    CString& MakeLower();
    int Compare(const char* s) const { return m_s.compare(s ? s : ""); }
    // lstrcmpiA follows the user's locale while Compare goes by byte values, so the two can order
    // the same strings differently.
    int CompareNoCase(const char* s) const { return lstrcmpiA(m_s.c_str(), s ? s : ""); }
    CString Tokenize(const char* delims, int& start) const;

    // Writable buffer of at least minLength characters; ReleaseBuffer fixes the length.
    char* GetBuffer(int minLength = 0);
    char* GetBufferSetLength(int length);
    void ReleaseBuffer(int newLength = -1);

    bool LoadString(UINT id);

    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_s + b.m_s); }
    friend CString operator+(const CString& a, const char* b) { return CString(a.m_s + (b ? b : "")); }
    friend CString operator+(const char* a, const CString& b) { return CString(std::string(a ? a : "") + b.m_s); }
    friend CString operator+(const CString& a, char b) { return CString(a.m_s + b); }
    friend bool operator==(const CString& a, const CString& b) { return a.m_s == b.m_s; }
    // The exact overloads for const char* keep the comparison on the text: the implicit LPCSTR
    // conversion would otherwise bring in the built-in comparison of addresses as a rival.
    friend bool operator==(const CString& a, const char* b) { return a.m_s == (b ? b : ""); }
    friend bool operator==(const char* a, const CString& b) { return b == a; }
    friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
    friend bool operator!=(const CString& a, const char* b) { return !(a == b); }
    friend bool operator<(const CString& a, const CString& b) { return a.m_s < b.m_s; }

private:
    std::string m_s;
};

class CStringArray {
public:
    INT_PTR GetSize() const { return (INT_PTR)m_items.size(); }
    INT_PTR GetCount() const { return GetSize(); }
    bool IsEmpty() const { return m_items.empty(); }
    // Returns the index of the new element, so the first Add gives 0.
    INT_PTR Add(const CString& s) { m_items.push_back(s); return GetSize() - 1; }
    // at() checks the index: a negative one becomes a huge size_t and throws std::out_of_range,
    // like one past the end.
    const CString& GetAt(INT_PTR i) const { return m_items.at((size_t)i); }
    CString& ElementAt(INT_PTR i) { return m_items.at((size_t)i); }
    void SetAt(INT_PTR i, const CString& s) { m_items.at((size_t)i) = s; }
    const CString& operator[](INT_PTR i) const { return GetAt(i); }
    CString& operator[](INT_PTR i) { return ElementAt(i); }
    void RemoveAt(INT_PTR i, INT_PTR count = 1);
    // i must lie between 0 and GetSize(), as the iterator is not checked; i equal to GetSize()
    // adds at the end.
    void InsertAt(INT_PTR i, const CString& s) { m_items.insert(m_items.begin() + i, s); }
    void RemoveAll() { m_items.clear(); }
    void Append(const CStringArray& other) { m_items.insert(m_items.end(), other.m_items.begin(), other.m_items.end()); }
private:
    std::vector<CString> m_items;
};
