// Reading and wiping the text of edit controls that may hold a password.
#include "SecureText.h"
#include <cstring>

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
