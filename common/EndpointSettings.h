// Outside addresses the programs use, from "KestoEndpoints.ini" beside the executable.
#pragma once

#include "afxstr.h"

// The value of key in section of "KestoEndpoints.ini" in the program folder (ANSI code page);
// "" when the file, the section or the key is missing.
CString GetEndpointSetting(const char* section, const char* key);
