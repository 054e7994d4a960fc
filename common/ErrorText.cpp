// Error codes to text through FormatMessage.
#include "ErrorText.h"

CString GetErrorText(DWORD code)
{
    char buf[1024] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf,
                             sizeof buf - 1, nullptr);
    CString s(buf, (int)n);
    s.TrimRight();
    // A failed call gives n = 0 and so an empty text; a message of nothing but white space ends
    // here too.
    if (s.IsEmpty()) s.Format("Win32 error %lu", (unsigned long)code);
    return s;
}
