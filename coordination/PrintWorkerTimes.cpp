// The shipped program's pause between two passes of a failing printer, and how long its stop waits
// for the print worker's job in progress (which ends within the ports' own time-outs), and then at the
// program's end for a job that outlasted that wait.
#include "COwedPrintWork.h"
#include "CPrintCtrlProcess.h"

const DWORD g_dwPrintRetryPauseMs = 5000;
const DWORD g_dwPrintStopWaitMs = 20000;
const DWORD g_dwPrintLateEndWaitMs = 40000;
