// ShowCrashNotice: report, crash log tool and message box of the main program's crash handler.
#include "CrashNotice.h"
#include "CSelfDump.h"
#include "CSimpleLog.h"
#include "CToastCtrlProcess.h"
#include "CrashThread.h"
#include "FileUtil.h"
#include "ProcessUtil.h"
#include "afxwin.h"
#include "resource.h"

namespace {
const char kName[] = "CSelfDump::CbTopLevelExceptionFilter";
// Once the staff have answered the box, a report still in flight gets this long before the process ends.
const DWORD kReportWaitMs = 10000;
// How long the sender has, after the crash log tool's start, to come through the heaps; a sender
// that has not is held up by the crashed thread, which then sends the report itself.
const DWORD kSenderReadyMs = 2000;
const DWORD kPollMs = 20;

// String 121. Plain storage: the application object readies the notice while the program's
// static objects are still being made.
char g_text[1024];
HANDLE g_sendWake = nullptr;     // the notice has begun
HANDLE g_sendDone = nullptr;     // the sender has ended its part
volatile LONG g_senderReady = 0;  // the sender came through the heaps
volatile LONG g_reportTaken = 0;  // a thread has taken the report, which goes out once

bool Take(volatile LONG* taken) { return InterlockedCompareExchange(taken, 1, 0) == 0; }

void SendCrashReport()
{
    CString report;
    report.Format("[%s] KestoOrder App crash occured.", kName);
    if (CToastCtrlProcess::SendReportNow(0, report) == 1) LOG_INFO("[%s] Crash report sent", kName);
    else LOG_ERROR("[%s] Crash report not sent", kName);
}

// Sends the report from a thread of its own, not from the queue: the report worker may be the
// thread that crashed.
DWORD WINAPI Sender(void*)
{
    WaitForSingleObject(g_sendWake, INFINITE);
    CrashProbeHeaps();
    InterlockedExchange(&g_senderReady, 1);
    if (Take(&g_reportTaken)) SendCrashReport();
    SetEvent(g_sendDone);
    return 0;
}
}

void InstallCrashNotice()
{
    lstrcpynA(g_text, GetResourceString(IDS_CRASH_NOTICE), sizeof g_text);
    if (!g_sendWake) {
        g_sendWake = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        g_sendDone = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        // Waits for the crash for the life of the process. A fault on it is one of the crash path's.
        DWORD id = 0;
        if (HANDLE t = g_sendWake && g_sendDone ? CreateThread(nullptr, 0, &Sender, nullptr, 0, &id) : nullptr) {
            CSelfDump::AddCrashPathThread(id);
            CloseHandle(t);
        }
        else if (g_sendWake) {
            CloseHandle(g_sendWake);
            g_sendWake = nullptr;
        }
    }
    CSelfDump::SetCrashNotice(&ShowCrashNotice);
}

void ShowCrashNotice()
{
    const bool sender = g_sendWake && SetEvent(g_sendWake);
    if (!sender) LOG_ERROR("[%s] Crash report thread not started", kName);
    ExcuteProcess("Wiltan_LOG.exe", "WEEK -et \"APP CRASH\" -ed \"비정상적인 종료가 발견 됨.\"", nullptr, 1000, 1000);
    for (DWORD waited = 0; sender && !g_senderReady && waited < kSenderReadyMs; waited += kPollMs) Sleep(kPollMs);
    // A sender still held up waits for a heap this thread holds: the report goes out from here.
    if (!g_senderReady && Take(&g_reportTaken)) SendCrashReport();
    CWinApp* app = AfxGetApp();
    CSelfDump::ShowNoticeBox(g_text, app && app->m_pszAppName ? app->m_pszAppName : "", MB_OK);
    if (sender && g_senderReady && WaitForSingleObject(g_sendDone, kReportWaitMs) != WAIT_OBJECT_0)
        LOG_WARN("[%s] Crash report still in flight, left to the process end", kName);
}
