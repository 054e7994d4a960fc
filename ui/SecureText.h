// Text that may hold a secret: a fixed buffer that is never reallocated and is zeroed when it goes.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <vector>

class CSecureText {
public:
    explicit CSecureText(size_t capacity) : m_buf(capacity + 1, '\0') {}
    ~CSecureText() { Wipe(); }
    CSecureText(const CSecureText&) = delete;
    CSecureText& operator=(const CSecureText&) = delete;

    char* Data() { return m_buf.data(); }
    const char* Get() const { return m_buf.data(); }
    operator const char*() const { return m_buf.data(); }
    int Capacity() const { return (int)m_buf.size() - 1; }
    bool IsEmpty() const { return m_buf[0] == '\0'; }
    void Wipe() { SecureZeroMemory(m_buf.data(), m_buf.size()); }
    // Blanks (space, tab, line breaks) around the text go, in place: no copy of it is made.
    void TrimBlanks();
    // True for a text of blanks only, or none.
    bool IsBlank() const;

private:
    std::vector<char> m_buf;
};

// The whole text of a window, read without any other copy.
void ReadWindowText(HWND wnd, CSecureText& text);
// Overwrites an edit control's text in place, then empties it and its undo buffer.
void WipeEditText(HWND edit);
