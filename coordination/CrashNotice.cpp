// ShowCrashNotice: report, crash log tool and message box of the main program's crash handler.
#include "CrashNotice.h"
#include "CBaseCtrlProcess.h"
#include "CSimpleLog.h"
#include "ProcessUtil.h"
#include "afxwin.h"
#include "resource.h"

void ShowCrashNotice()
{
    const char* const name = "CSelfDump::CbTopLevelExceptionFilter";
    CString report;
    report.Format("[%s] KestoOrder App crash occured.", name);
    if (CBaseCtrlProcess::PushToastReport(0, report) != 1) LOG_ERROR("[%s] ToastCtrlProcess Push Data FAIL!!", name);
    ExcuteProcess("Wiltan_LOG.exe", "WEEK -et \"APP CRASH\" -ed \"비정상적인 종료가 발견 됨.\"", nullptr, 1000, 1000);
    AfxMessageBox(IDS_CRASH_NOTICE, MB_OK);
}
