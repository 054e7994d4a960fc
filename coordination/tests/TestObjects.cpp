// The process-wide objects the worker code reaches, as a test program has them.
#include "COwedPrintWork.h"
#include "CPrintCtrlProcess.h"
#include "CPrinterSetting.h"
#include "CSimpleLog.h"
#include "CWiltanDllMngr.h"
#include "CZRTCriticalSection.h"
#include "KestoProcess.h"

CSimpleLog g_Log;
// No agent library beside the test programs: every SendData gives -1.
CWiltanDllMngr g_WiltanDllMngr;
CPrinterSetting g_PrinterSetting;
// Never opened: nothing is journaled, what an event worker forwards stays owed for the test to see.
COwedPrintWork g_OwedPrintWork;
const DWORD g_dwPrintRetryPauseMs = 5000;
const DWORD g_dwPrintStopWaitMs = 20000;
const DWORD g_dwPrintLateEndWaitMs = 40000;
// Never started: what an event worker forwards stays in its queue for the test to see.
CPrintCtrlProcess g_PrintCtrlProcess;

char g_szProgramFolder[MAX_PATH];
HWND volatile g_hMainWnd = nullptr;
CZRTCriticalSection g_WatchDogLock;
