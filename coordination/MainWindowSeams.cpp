// The main window's links to its neighbours (see MainWindowSeams.h).
#include "MainWindowSeams.h"
#include "CEventCtrlProcess.h"
#include "CPrintCtrlProcess.h"
#include "CPrinterSetting.h"
#include "CSelfDump.h"
#include "CSimpleLog.h"
#include "CToastCtrlProcess.h"
#include "CZRTCriticalSection.h"
#include "KestoProcess.h"
#include "ToastNotifyInfo.h"
#include <cstdlib>

extern CZRTCriticalSection g_WatchDogLock;

namespace {
// guarded by g_WatchDogLock
int g_nWatchDogRun = 0;
}

// The settings window does the store's first load as it initialises; until that window exists the
// load is done here, at the same moment: before the printer check and before any worker starts.
bool CreatePrintSettingWindow(CWnd*)
{
    LOG_WARN("[%s] printer-settings window is not part of this build", "CreatePrintSettingWindow");
    g_PrinterSetting.SetConfigFilePath(ProgramFilePath("Config.ini"));
    g_PrinterSetting.ReadFilePrintInfo(1);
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

// Until the toast window exists the request is logged (title, body, seconds) and freed.
LRESULT ShowToastRequest(CWnd*, LPARAM lParam)
{
    const char* const name = "CKestoOrderDlg::Msg_TrayShowToastNotify";
    ToastNotifyInfo* toast = reinterpret_cast<ToastNotifyInfo*>(lParam);
    if (!toast) {
        LOG_ERROR("[%s] lParam NULL", name);
        return -1;
    }
    toast->title[sizeof toast->title - 1] = '\0';
    toast->body[sizeof toast->body - 1] = '\0';
    LOG_INFO("[%s] Toast not shown (toast window is not part of this build) Title [%s] Body [%s] AutoClose [%d]", name,
             toast->title, toast->body, (int)toast->autoCloseSeconds);
    LOG_ERROR("[%s] m_pTray NULL", name);
    free(toast);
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
    return g_EventCtrlProcess.PushQueueCtrlData(eventType, json) == 1;
}

// Event, print and report worker, in that order; the first that fails ends the start.
bool StartWorkers()
{
    const char* const name = "CKestoOrderDlg::KestoAgentStartProcess";
    int r = g_EventCtrlProcess.StartCtrlProcess();
    if (r != 0) {
        LOG_ERROR("[%s] Start EventCtrl Thread Fail!!! Result [%d] ", name, r);
        return false;
    }
    r = g_PrintCtrlProcess.StartCtrlProcess();
    if (r != 0) {
        LOG_ERROR("[%s] Start PrintCtrl Thread Fail!!! Result [%d] ", name, r);
        return false;
    }
    r = g_ToastCtrlProcess.StartCtrlProcess();
    if (r != 0) {
        LOG_ERROR("[%s] Start ToastCtrl Thread Fail!!! Result [%d] ", name, r);
        return false;
    }
    return true;
}

// On a new day the file's LastDate may have been deleted (the watchdog's forced day run): the
// store's own date goes back into the file.
void RestoreOrderLastDate()
{
    if (!g_PrinterSetting.GetOrderLastDate().IsEmpty()) g_PrinterSetting.WriteFileOrderLastDate();
}

void DisableCrashHandlerCustomization() { CSelfDump::DisableCustomizeFunction(); }
