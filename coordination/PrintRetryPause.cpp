// The shipped program's pause between two passes of a failing printer.
#include "COwedPrintWork.h"

const DWORD g_dwPrintRetryPauseMs = 5000;
