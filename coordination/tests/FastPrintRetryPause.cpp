// The flood tests' build: a failing printer is tried again after 0.5 s instead of 5 s, so that a
// thousand orders over a link that drops now and then print within the test's time.
#include "COwedPrintWork.h"

const DWORD g_dwPrintRetryPauseMs = 500;
