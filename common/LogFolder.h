// The base folder of the daily log below a program folder, as both programs' start-up makes it.
#pragma once

#include "afxstr.h"

// Creates "%s\\Log" of programFolder and then "\\WiltanLog" inside it (existing folders are
// fine) and returns the latter, the folder CSimpleLog::Init takes.
CString CreateLogFolder(const char* programFolder);
