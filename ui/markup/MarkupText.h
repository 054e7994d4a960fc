// Small text helpers shared by the style-sheet reader, the value parsers and the tokeniser.
#pragma once

#include "afxstr.h"
#include <string>

namespace markup {
// A digit, an ASCII letter or a full stop: where names and selectors start.
inline bool IsNameStart(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.';
}
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Position of the first name start at or after pos, or -1.
int FindNameStart(const CString& text, int pos);
// Position of the first of the given characters at or after pos, or -1.
int FindAnyOf(const CString& text, int pos, const char* chars);
// The leading decimal number after blanks (and a sign when allowed), saturated to the int range; 0 when none.
int LeadingNumber(const char* text, bool allowSign);
// Every occurrence of from replaced by to in one linear pass.
CString ReplaceAll(const CString& text, const char* from, const char* to);
// The end of the last whole character at or before n (a double-byte character counts as one), and at
// least the end of the first character.
int CharacterBoundary(const CString& text, int n);
// Multibyte text of the thread's ANSI code page as UTF-16.
std::wstring ToWide(const CString& s);
} // namespace markup
