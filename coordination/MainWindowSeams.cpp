// The main window's links to its neighbours (see MainWindowSeams.h).
#include "MainWindowSeams.h"
#include "CSimpleLog.h"
#include "CZRTCriticalSection.h"
#include "KestoProcess.h"

extern CZRTCriticalSection g_WatchDogLock;

namespace {
// guarded by g_WatchDogLock
int g_nWatchDogRun = 0;
}

bool CreatePrintSettingWindow(CWnd*)
{
    LOG_WARN("[%s] printer-settings window is not part of this build", "CreatePrintSettingWindow");
    return true;
}

void DestroyPrintSettingWindow() {}

bool ShowPrintSettingWindow(CWnd*) { return false; }

int CheckPrintersAtStart(CWnd*)
{
    LOG_WARN("[%s] printer check is not part of this build", "CheckPrintersAtStart");
    return 0;
}

void ShowPrinterCheckFailure(CWnd*) {}

void CreateTrayIcon(CWnd*) { LOG_WARN("[%s] tray icon is not part of this build", "CreateTrayIcon"); }
void DestroyTrayIcon() {}
LRESULT OnTrayNotify(CWnd*, WPARAM, LPARAM) { return 0; }

LRESULT ShowToastRequest(CWnd*, LPARAM lParam)
{
    LOG_ERROR("[%s] m_pTray NULL", "CKestoOrderDlg::Msg_TrayShowToastNotify");
    free(reinterpret_cast<void*>(lParam));
    return -1;
}

int RunRegisterPosWindow(CWnd*, const char*, const char*)
{
    LOG_ERROR("[%s] registration window is not part of this build", "RunRegisterPosWindow");
    return IDCANCEL;
}

int RunRegisterShopSilent(CWnd*, const char*, const char*)
{
    LOG_ERROR("[%s] registration is not part of this build", "RunRegisterShopSilent");
    return -1;
}

BOOL StartWiltanProcessWatchDogThread(CZRTThread**)
{
    LOG_WARN("[%s] agent watchdog is not part of this build", "StartWiltanProcessWatchDogThread");
    return TRUE;
}

void SetProcessWatchDogThreadRun(int run)
{
    CZRTCriticalAutoRelease hold(&g_WatchDogLock);
    g_nWatchDogRun = run;
}

bool PushAgentEvent(int eventType, const CString& json)
{
    LOG_WARN("[%s] no event worker in this build, event [%d] dropped", "PushAgentEvent", eventType);
    return false;
}

bool StartWorkers() { return true; }

void RestoreOrderLastDate() {}

void DisableCrashHandlerCustomization() {}
