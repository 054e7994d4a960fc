// The main window's links to its neighbours (see MainWindowSeams.h).
#include "MainWindowSeams.h"
#include "CDlgPrintSetting.h"
#include "CDlgRegisterPos.h"
#include "CEventCtrlProcess.h"
#include "COwedPrintWork.h"
#include "CPrintCtrlProcess.h"
#include "CPrinterSetting.h"
#include "CSelfDump.h"
#include "CSimpleLog.h"
#include "CToastCtrlProcess.h"
#include "CWiltanDllMngr.h"
#include "CjsonCtrl.h"
#include "FileUtil.h"
#include "MessageBoxUtil.h"
#include "CZRTCriticalSection.h"
#include "KestoMessages.h"
#include "KestoProcess.h"
#include "PrintSettingRes.h"
#include "ProcessWatchDog.h"
#include "ShopNumbering.h"
#include "CToastDialog.h"
#include "ToastRequests.h"
#include "resource.h"
#include <memory>
#include <new>

namespace {
const char kPrintJournalFile[] = "PrintJournal.dat";

// The hidden printer-settings window; GDI+ runs for as long as it lives.
std::unique_ptr<CGdiplusSession> g_pPrintSettingGdiplus;
std::unique_ptr<CDlgPrintSetting> g_pPrintSetting;
}

// The window does the store's first load and publication as it initialises: before the printer
// check and before any worker starts.
bool CreatePrintSettingWindow(CWnd* owner)
{
    g_pPrintSettingGdiplus.reset(new (std::nothrow) CGdiplusSession());
    g_pPrintSetting.reset(new (std::nothrow) CDlgPrintSetting(nullptr));
    if (!g_pPrintSetting) return false;
    if (!g_pPrintSetting->Create(IDD_PRINT_SETTING, owner))
        LOG_ERROR("[%s] Create PrintSetting Dlg Fail... WinError [%d]", "CKestoOrderDlg::OnInitDialog", (int)GetLastError());
    return true;
}

void DestroyPrintSettingWindow()
{
    if (g_pPrintSetting) {
        g_pPrintSetting->DestroyWindow();
        g_pPrintSetting.reset();
    }
    g_pPrintSettingGdiplus.reset();
}

bool ShowPrintSettingWindow(CWnd*)
{
    if (!g_pPrintSetting) return false;
    g_pPrintSetting->ShowSettingDialog(TRUE);
    return true;
}

void EndPrintSettingForProgramEnd()
{
    if (g_pPrintSetting) g_pPrintSetting->EndForProgramEnd();
}

bool SavePrintSettingChangesBeforeEnd() { return !g_pPrintSetting || g_pPrintSetting->SaveChangesBeforeEnd(); }

int CheckPrintersAtStart(CWnd*) { return g_pPrintSetting ? g_pPrintSetting->IsIncludeInValidPrinterToMemory() : 0; }

// Shown on its own thread: the start goes on while the box is open.
void ShowPrinterCheckFailure(CWnd* owner)
{
    ShowMessageBoxFunction(owner ? owner->GetSafeHwnd() : nullptr, GetResourceString(IDS_PRINTER_CHECK_FAIL));
}

// The record is this handler's from the post on: freed on every path, once the toast is shown or
// the request refused.
LRESULT ShowToastRequest(CWnd*, LPARAM lParam)
{
    const char* const name = "CKestoOrderDlg::Msg_TrayShowToastNotify";
    CToastRequest toast(reinterpret_cast<ToastNotifyInfo*>(lParam));
    if (!toast) {
        LOG_ERROR("[%s] lParam NULL", name);
        return -1;
    }
    if (!IsTrayIconCreated()) {
        LOG_ERROR("[%s] m_pTray NULL", name);
        return -1;
    }
    ShowToastDialog(toast.get());
    return 0;
}

void CloseToastWindow(CWnd* owner)
{
    CloseToastRequests(owner ? owner->GetSafeHwnd() : nullptr);
    CloseToastDialog();
}

namespace {
// The registration window reaches the agent library through the binder and its rebinding rule.
class CBinderRegisterAgent : public IRegisterShopAgent {
public:
    void SetData(const char* key, const char* value) override { g_WiltanDllMngr.Call_SetData(key, value); }
    int RegisterShopEx() override { return g_WiltanDllMngr.Call_RegisterShopEx(); }
};
}

int RunRegisterPosWindow(CWnd* owner, const char* registerNumber, const char* posId)
{
    CGdiplusSession gdiplus;
    CBinderRegisterAgent agent;
    CDlgRegisterPos dlg(owner, registerNumber, posId);
    dlg.m_hRequestWnd = owner ? owner->GetSafeHwnd() : nullptr;
    dlg.m_pAgent = &agent;
    INT_PTR r = dlg.DoModal();
    // A window that could not be made registered nothing: the same as a cancel.
    if (r == -1) {
        LOG_ERROR("[%s] Registration window not created. WinError [%d]", "RunRegisterPosWindow", (int)GetLastError());
        return IDCANCEL;
    }
    return (int)r;
}

int RunRegisterShopSilent(CWnd* owner, const char* registerNumber, const char* posId)
{
    CBinderRegisterAgent agent;
    CDlgRegisterPos dlg(owner, registerNumber, posId);
    dlg.m_hRequestWnd = owner ? owner->GetSafeHwnd() : nullptr;
    dlg.m_pAgent = &agent;
    return dlg.RunRegisterShop(registerNumber, posId, FALSE);
}

// The agent program, checked every g_uWatchDogCheckTime; each miss goes to the main window as WM_WILTAN_RUN.
BOOL StartWiltanProcessWatchDogThread(CZRTThread** thread)
{
    ProcessWatchDogInfo values = {};
    lstrcpynA(values.ProcessName, "Wiltan.exe", sizeof values.ProcessName);
    values.CheckTime = g_uWatchDogCheckTime;
    values.NotiMessageHandle = g_hMainWnd;
    values.message = WM_WILTAN_RUN;
    return StartProcessWatchDog(thread, values);
}

bool PushAgentEvent(int eventType, const CString& json)
{
    return g_EventCtrlProcess.PushAgentEvent(eventType, json) == 1;
}

// Before the agent can send its first event, so that every event taken is journaled.
void OpenPrintJournal() { g_OwedPrintWork.Open(ProgramFilePath(kPrintJournalFile)); }

// Event, print and report worker, in that order; the first that fails ends the start. What the
// journal holds from the last run is owed before the first event is taken.
bool StartWorkers()
{
    const char* const name = "CKestoOrderDlg::KestoAgentStartProcess";
    OpenPrintJournal();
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

// The session ends with the process: nothing new is taken once the event worker has stopped, and the
// print worker stops between two orders, so no job is cut in two and the journal is complete on disk.
// A print worker still in its job after the stop's wait may yet end it well: the journal stays open for
// that job's records for as long as the process lives.
bool StopWorkersForSessionEnd()
{
    g_EventCtrlProcess.StopWorker();
    if (g_PrintCtrlProcess.StopWorker()) {
        g_OwedPrintWork.Close();
        return true;
    }
    LOG_WARN("[%s] Print worker still in its job, the journal stays open for it", "StopWorkersForSessionEnd");
    return false;
}

// The same, then the report worker last, so the reports of the stop still go out. A job that outlasted
// the stop's wait is given a while longer before the process ends, so that its record reaches the
// journal and it does not print again at the next start.
void StopWorkers()
{
    const char* const name = "StopWorkers";
    if (!StopWorkersForSessionEnd()) {
        if (g_PrintCtrlProcess.WaitForLateEnd(g_dwPrintLateEndWaitMs)) {
            g_OwedPrintWork.Close();
            LOG_INFO("[%s] Print worker ended its job after the stop's wait, journal closed", name);
        } else {
            LOG_ERROR("[%s] Print worker still in its job after [%d] ms more: what it prints now may print again "
                      "at the next start", name, (int)g_dwPrintLateEndWaitMs);
        }
    }
    g_ToastCtrlProcess.StopWorker();
}

// The file's LastDate may have been deleted (the watchdog's forced day run): the store's own date
// goes back into the file.
void RestoreOrderLastDate() { g_PrinterSetting.RestoreFileOrderLastDate(); }

void KeepShopOfWaitNumbers() { KeepShopOfNumbering(ProgramFilePath("Config.ini")); }

void ReloadPrintSettings()
{
    if (g_pPrintSetting) g_pPrintSetting->ReloadFromFile();
    else LOG_ERROR("[%s] PrintSetting Dlg NULL", "CKestoOrderDlg::Msg_ConfigPushed");
}

bool NoPrinterPrints(const char* name)
{
    PRINT_INFO records[MAX_PRINTER_COUNT] = {};
    if (!g_PrinterSetting.GetPrintInfoForAll(records)) return false;
    for (const PRINT_INFO& r : records)
        if (r.OrderSheetUse == 1 || r.PaymentUse == 1) return false;
    LOG_WARN("[%s] 출력 설정된 프린터 없음... 주문서, 영수증이 출력되지 않습니다. 주문서출력설정(%d:%d) 영수증출력설정(%d:%d)",
             name, records[0].OrderSheetUse, records[1].OrderSheetUse, records[0].PaymentUse, records[1].PaymentUse);
    return true;
}

// The print worker's message for an order sheet without a printer, as a "SHOW_POPUP" job.
void ShowNoPrinterMessage(const char* name)
{
    CjsonCtrl json;
    json.SetSendData("message", "주문서 프린터 설정을 확인해주세요.", JSON_SET_STRING);
    json.SetSendData("type", "", JSON_SET_STRING);
    int r = g_WiltanDllMngr.Call_RequestJob("SHOW_POPUP", json.GetSendData());
    if (r != 1) LOG_ERROR("[%s] NOTIFY_MESSAGE RequestJob Fail... Error [%d]", name, r);
}

void DisableCrashHandlerCustomization() { CSelfDump::DisableCustomizeFunction(); }

bool IsProgramCrashing() { return CSelfDump::IsCrashing() != FALSE; }
