// The main program's process-wide objects, in construction order; they are destroyed in reverse,
// so the workers stop before the settings store they read, and the log closes last but two.
#include "CEventCtrlProcess.h"
#include "CKestoOrderApp.h"
#include "COwedPrintWork.h"
#include "CPrintCtrlProcess.h"
#include "CPrinterSetting.h"
#include "CSelfDump.h"
#include "CSimpleLog.h"
#include "CToastCtrlProcess.h"
#include "CWiltanDllMngr.h"
#include "CZRTCriticalSection.h"
#include "KestoProcess.h"
#include "ToastPush.h"
#include <cstdio>

CKestoOrderApp theApp;
UINT g_uTaskbarCreatedMsg = RegisterWindowMessageA("TaskbarCreated");
CZRTCriticalSection g_WatchDogLock;
CSimpleLog g_Log;
CWiltanDllMngr g_WiltanDllMngr;
CPrinterSetting g_PrinterSetting;
COwedPrintWork g_OwedPrintWork;

namespace {
// Destroyed right after the last worker. A worker whose thread did not end within its stop wait
// was left running with everything of it allocated; the settings store, the journal, the agent library
// and the log it may still use must not be torn down under it, so the process ends here instead.
struct CWorkerStopGuard {
    ~CWorkerStopGuard()
    {
        int left = CBaseCtrlProcess::GetThreadsLeftRunning();
        if (left == 0) return;
        LOG_ERROR("[%s] %d worker thread(s) still running, process ends without further cleanup",
                  "CWorkerStopGuard", left);
        // A worker that crashed is one left running: its crash ends the process, not this.
        CSelfDump::AwaitCrashInProgress();
        TerminateProcess(GetCurrentProcess(), 0);
    }
} g_WorkerStopGuard;
}

CEventCtrlProcess g_EventCtrlProcess;
CPrintCtrlProcess g_PrintCtrlProcess;
CToastCtrlProcess g_ToastCtrlProcess;

namespace {
// Reports from the common library (ToastPush) go to the report worker's queue while it exists.
struct CToastPushHook {
    CToastPushHook() { SetToastPushHandler(&CBaseCtrlProcess::PushToastReport); }
    ~CToastPushHook() { SetToastPushHandler(nullptr); }
} g_ToastPushHook;
}

char g_szProgramFolder[MAX_PATH];
HWND volatile g_hMainWnd = nullptr;
