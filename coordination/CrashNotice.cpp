// ShowCrashNotice: report, crash log tool and message box of the main program's crash handler.
#include "CrashNotice.h"
#include "CSimpleLog.h"
#include "CToastCtrlProcess.h"
#include "CrashThread.h"
#include "ProcessUtil.h"
#include "afxwin.h"
#include "resource.h"

namespace {
const char kName[] = "CSelfDump::CbTopLevelExceptionFilter";
// Once the staff have answered the box, a report still in flight gets this long before the process ends.
const DWORD kReportWaitMs = 10000;

DWORD WINAPI SendCrashReport(void*)
{
    CString report;
    report.Format("[%s] KestoOrder App crash occured.", kName);
    if (CToastCtrlProcess::SendReportNow(0, report) == 1) LOG_INFO("[%s] Crash report sent", kName);
    else LOG_ERROR("[%s] Crash report not sent", kName);
    return 0;
}
}

void ShowCrashNotice()
{
    // Sent by a thread of its own, not queued: the report worker may be the thread that crashed.
    CCrashThread sender(&SendCrashReport, nullptr);
    if (!sender.IsStarted()) LOG_ERROR("[%s] Crash report thread not started [%lu]", kName, GetLastError());
    ExcuteProcess("Wiltan_LOG.exe", "WEEK -et \"APP CRASH\" -ed \"비정상적인 종료가 발견 됨.\"", nullptr, 1000, 1000);
    AfxMessageBox(IDS_CRASH_NOTICE, MB_OK);
    if (sender.IsStarted() && !sender.Wait(kReportWaitMs))
        LOG_WARN("[%s] Crash report still in flight, left to the process end", kName);
}
