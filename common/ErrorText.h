// Text of a Win32 or Winsock error code, as the system formats it.
#pragma once

#include "afxstr.h"

// The system's message for code without its trailing line break; "Win32 error N" when it has none.
CString GetErrorText(DWORD code);
