// The fast-retry test build: a failing printer is tried again after 0.5 s instead of 5 s, so that a
// thousand orders over a link that drops now and then print within the test's time; and the stop waits
// 1 s for the job in progress instead of 20 s, so that a test can see a job outlast the stop's wait
// (and end within the 15 s given to it after that).
#include "COwedPrintWork.h"
#include "CPrintCtrlProcess.h"

const DWORD g_dwPrintRetryPauseMs = 500;
const DWORD g_dwPrintStopWaitMs = 1000;
const DWORD g_dwPrintLateEndWaitMs = 15000;
