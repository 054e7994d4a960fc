// Text and number formatters for logs, printed sheets and dialogs. Multibyte text is code page
// 949: a lead byte (0x81 to 0xFE) starts a two-byte character, and no cut ever splits one.
#pragma once

#include "afxstr.h"
#include <string>

// The one lead-byte rule of the programs' multibyte text.
inline bool IsCp949LeadByte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
// Bytes (1 or 2) of the character that starts at index i of a text of len bytes; a lead byte at the
// very end stands alone.
inline int Cp949CharLength(const char* text, int i, int len)
{
    return (i + 1 < len && IsCp949LeadByte((unsigned char)text[i])) ? 2 : 1;
}

// The text decoded from the system code page and encoded as UTF-8; "" when it does not convert.
CString AnsiToUtf8(const CString& text);
// Text of the ANSI code page as UTF-16 for wide-only interfaces (GDI+, the spooler); "" when it does not convert.
std::wstring AnsiToWide(const char* text);
// The bytes between the NUL bytes of a buffer, joined unconverted (for logging printer bytes).
CString BufferToString(const void* bytes, int length);
// 1234567 -> "1,234,567", -1234 -> "-1,234".
CString FormatCommaNumber(int number);
// The same for a number held as text, after line breaks are removed; "" for anything else.
CString FormatCommaNumberText(const CString& text);
// 11 or more bytes: 3-4-rest; 10 bytes: 3-3-4; shorter texts, and texts whose cuts would split a
// double-byte character, unchanged.
CString FormatPhoneNumber(const CString& text);
// count copies of ch; "" when count is below 1 or above 259.
CString RepeatChar(char ch, int count);
// Every "\r\n" replaced by one blank.
CString ReplaceCRLFToSpace(const CString& text);
// Number of characters minus one (-1 for the empty text).
int GetLastCharIndex(const CString& text);
// Shortens a long menu name before "..." goes after it: 7 one-byte or 8 two-byte characters.
CString CutMbcsText(const CString& text);
// The last count characters of text (all of it when it has no more).
CString RightChars(const CString& text, int count);
// Length of the longest leading part of text, at most maxBytes bytes, that ends on a character
// boundary.
int CutToCharBoundary(const char* text, int maxBytes);
// The text of a fixed record field of size bytes: up to its terminator or, for a field filled to
// the brim, its end; never ends inside a double-byte character.
CString FieldText(const char* field, size_t size);
