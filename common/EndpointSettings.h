// Outside addresses of the programs: "KestoEndpoints.ini" beside the executable, one section per endpoint.
#pragma once

#include "afxstr.h"

// The value of key in section of "KestoEndpoints.ini" in the program folder (ANSI code page),
// trimmed; "" when the file, the section or the key is missing.
CString GetEndpointSetting(const char* section, const char* key);
