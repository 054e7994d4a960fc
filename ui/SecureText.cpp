// Reading and wiping the text of edit controls that may hold a password.
#include "SecureText.h"
#include <cstring>

namespace {
bool IsBlankChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
}

void CSecureText::TrimBlanks()
{
    char* text = m_buf.data();
    size_t end = strlen(text), start = 0;
    while (start < end && IsBlankChar(text[start])) ++start;
    while (end > start && IsBlankChar(text[end - 1])) --end;
    memmove(text, text + start, end - start);
    // What stood after the kept text, moved or cut, leaves no trace.
    SecureZeroMemory(text + (end - start), m_buf.size() - (end - start));
}

bool CSecureText::IsBlank() const
{
    for (const char* p = m_buf.data(); *p; ++p)
        if (!IsBlankChar(*p)) return false;
    return true;
}

void ReadWindowText(HWND wnd, CSecureText& text)
{
    text.Wipe();
    ::GetWindowTextA(wnd, text.Data(), text.Capacity() + 1);
}

void WipeEditText(HWND edit)
{
    int n = ::GetWindowTextLengthA(edit);
    if (n > 0) {
        // Same-length filler first: the control rewrites its own buffer in place.
        CSecureText filler((size_t)n);
        memset(filler.Data(), '*', (size_t)n);
        ::SendMessageA(edit, EM_SETSEL, 0, -1);
        ::SendMessageA(edit, EM_REPLACESEL, FALSE, (LPARAM)filler.Get());
        if (HLOCAL h = (HLOCAL)::SendMessageA(edit, EM_GETHANDLE, 0, 0)) {
            if (void* p = ::LocalLock(h)) {
                SecureZeroMemory(p, ::LocalSize(h));
                ::LocalUnlock(h);
            }
        }
    }
    ::SetWindowTextA(edit, "");
    ::SendMessageA(edit, EM_EMPTYUNDOBUFFER, 0, 0);
}
