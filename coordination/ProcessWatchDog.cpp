// The agent watchdog: its flag, its thread object with a stop request, the start and the routine.
#include "ProcessWatchDog.h"
#include "CScopedHandle.h"
#include "CSimpleLog.h"
#include "CZRTCriticalSection.h"
#include "CZRTThread.h"
#include "KestoMessages.h"
#include "KestoProcess.h"
#include "ProcessUtil.h"
#include "afxwin.h"
#include "ProfileWrite.h"
#include <cstdlib>
#include <cstring>
#include <new>

extern CZRTCriticalSection g_WatchDogLock;

namespace {
const char kStartName[] = "CKestoOrderDlg::StartWiltanProcessWatchDogThread";
const char kThreadName[] = "CKestoOrderDlg::ThreadProcessWatchDog";
const char kGiveUpText[] = "케스토오더 실행에 문제가 발생했습니다.\r\n프로그램 종료 후 고객센터(1600-0000)로 연락주세요.";
// How long a stop waits for the routine to end by itself before the thread is terminated.
const DWORD kStopWaitMs = 3000;
// How often an open give-up box looks for a stop request.
const UINT kBoxStopPollMs = 200;
// Misses from this count on end the watchdog; the third miss sets the count to it.
const int kGiveUpCount = 99;

// guarded by g_WatchDogLock
int g_nWatchDogRun = 0;
int g_nAgentStartInProgress = 0;
bool g_bMissResetAsked = false;

// What the thread reads of the shared state before a check, in one hold of the lock; a reset asked
// for is taken by this read.
struct CWatchDogState {
    int run;
    int startInProgress;
    bool resetMisses;
};

CWatchDogState TakeWatchDogState()
{
    CZRTCriticalAutoRelease hold(&g_WatchDogLock);
    CWatchDogState state = { g_nWatchDogRun, g_nAgentStartInProgress, g_bMissResetAsked };
    g_bMissResetAsked = false;
    return state;
}

// The watchdog's thread object owns the stop event its routine waits on, so a stop never has to
// end the thread inside a lock (log, heap, profile); termination stays the last resort of Stop.
class CWatchDogThread : public CZRTThread {
public:
    CWatchDogThread() : CZRTThread(&ThreadProcessWatchDog), m_stop(CreateEventA(nullptr, TRUE, FALSE, nullptr))
    {
        if (m_stop.IsValid()) SetStopRequest(m_stop.Get(), kStopWaitMs);
    }
    // Stops while the event is still open.
    ~CWatchDogThread() override { Stop(); }

    HANDLE StopEvent() const { return m_stop.Get(); }
    bool IsReady() const { return m_stop.IsValid() && GetThreadStatus() == STATUS_CREATED; }

private:
    CScopedHandle m_stop;
};

bool StopRequested(HANDLE stop) { return stop && WaitForSingleObject(stop, 0) == WAIT_OBJECT_0; }

// One period; false when the stop request came instead.
bool WaitPeriod(const ProcessWatchDogInfo& info)
{
    if (!info.StopEvent) {
        Sleep(info.CheckTime);
        return true;
    }
    DWORD r = WaitForSingleObject(info.StopEvent, info.CheckTime);
    if (r == WAIT_OBJECT_0) return false;
    if (r == WAIT_FAILED) Sleep(info.CheckTime);
    return true;
}

// The give-up box's stop request, for the timer routine of the box's thread.
thread_local HANDLE t_boxStop = nullptr;

BOOL CALLBACK CloseDialogWindow(HWND hWnd, LPARAM)
{
    char cls[16] = {};
    GetClassNameA(hWnd, cls, sizeof cls);
    if (strcmp(cls, "#32770") == 0) PostMessageA(hWnd, WM_COMMAND, IDOK, 0);
    return TRUE;
}

void CALLBACK CloseBoxOnStop(HWND, UINT, UINT_PTR, DWORD)
{
    if (StopRequested(t_boxStop)) EnumThreadWindows(GetCurrentThreadId(), &CloseDialogWindow, 0);
}

// Shows the give-up box on this thread and waits for it; a stop request closes it. False when stopped.
bool ShowGiveUpMessage(HANDLE stop)
{
    t_boxStop = stop;
    UINT_PTR timer = stop ? SetTimer(nullptr, 0, kBoxStopPollMs, &CloseBoxOnStop) : 0;
    if (!StopRequested(stop)) AfxMessageBox(kGiveUpText, MB_OK);
    if (timer) KillTimer(nullptr, timer);
    t_boxStop = nullptr;
    return !StopRequested(stop);
}

void GiveUp(HANDLE stop)
{
    LOG_DEBUG("[%s] Some problem occured with execute Wiltan.exe.", kThreadName);
    if (!ShowGiveUpMessage(stop)) {
        LOG_DEBUG("[%s] Stop Requested, WatchDog Thread End", kThreadName);
        return;
    }
    LOG_INFO("[%s] 케스토오더 종료메세지 창 확인.", kThreadName);
    if (!PostMessageA(g_hMainWnd, WM_KESTOORDER_END, 0, 0))
        LOG_ERROR("[%s] Message [%d] Send Fail... [0x%08x]", kThreadName, WM_KESTOORDER_END, (unsigned)GetLastError());
}
}

namespace {
void SetWatchDogFlag(int& flag, int value, const char* name)
{
    {
        CZRTCriticalAutoRelease hold(&g_WatchDogLock);
        flag = value;
    }
    LOG_DEBUG("[%s] SetFlag [%d]", name, value);
}
}

void SetProcessWatchDogThreadRun(int run) { SetWatchDogFlag(g_nWatchDogRun, run, "SetProcessWatchDogThreadRun"); }

int GetProcessWatchDogThreadRun()
{
    CZRTCriticalAutoRelease hold(&g_WatchDogLock);
    return g_nWatchDogRun;
}

void SetAgentStartInProgress(int inProgress)
{
    SetWatchDogFlag(g_nAgentStartInProgress, inProgress, "SetAgentStartInProgress");
}

void ResetProcessWatchDogMisses()
{
    {
        CZRTCriticalAutoRelease hold(&g_WatchDogLock);
        g_bMissResetAsked = true;
    }
    LOG_DEBUG("[%s] Misses count from nothing again", "ResetProcessWatchDogMisses");
}

BOOL StartProcessWatchDog(CZRTThread** thread, const ProcessWatchDogInfo& values)
{
    *thread = nullptr;
    CWatchDogThread* created = new (std::nothrow) CWatchDogThread();
    if (!created) {
        LOG_ERROR("[%s] ZRTThreadProcessWatchDog NULL Pointer !!!", kStartName);
        return 0;
    }
    if (!created->IsReady()) {
        LOG_ERROR("[%s] ZRTThreadProcessWatchDog Create Fail !!! [0x%08x]", kStartName, (unsigned)GetLastError());
        delete created;
        return 0;
    }
    ProcessWatchDogInfo* record = static_cast<ProcessWatchDogInfo*>(calloc(1, sizeof(ProcessWatchDogInfo)));
    if (!record) {
        delete created;
        LOG_ERROR("[%s] ProcessWatchDogInfo NULL Pointer !!!", kStartName);
        return 0;
    }
    *record = values;
    record->StopEvent = created->StopEvent();
    // A thread that does not start leaves the record with us and no watchdog running.
    if (!created->Start(record)) {
        free(record);
        delete created;
        LOG_ERROR("[%s] ZRTThreadProcessWatchDog Start Fail !!!", kStartName);
        return 0;
    }
    *thread = created;
    SetProcessWatchDogThreadRun(1);
    return 1;
}

int ThreadProcessWatchDog(void* param)
{
    if (!param) {
        LOG_ERROR("[%s] Input Param NULL!!!", kThreadName);
        return 0;
    }
    ProcessWatchDogInfo info = *static_cast<ProcessWatchDogInfo*>(param);
    info.ProcessName[sizeof info.ProcessName - 1] = '\0';
    free(param);
    if (!info.ProcessName[0]) {
        LOG_ERROR("[%s] Check ProcessName Empty", kThreadName);
        return 0;
    }
    if (!info.NotiMessageHandle) {
        LOG_ERROR("[%s] NotiMessageHandle NULL", kThreadName);
        return 0;
    }
    if (info.CheckTime == 0) {
        LOG_ERROR("[%s] CheckTime Zero", kThreadName);
        return 0;
    }
    int (*check)(const char*) = info.ProcessCheck ? info.ProcessCheck : &IsProcessRunning;
    LOG_DEBUG("[%s] Start WatchDog ThreadID [%d] Process [%s] CheckTime [%d]", kThreadName, (int)GetCurrentThreadId(),
              info.ProcessName, (int)(info.CheckTime / 1000));

    // Misses are counted for the life of the process: a restart in between resets nothing, only a
    // login does.
    int count = 0, failures = 0, previous = -1;
    for (;;) {
        if (!WaitPeriod(info)) {
            LOG_DEBUG("[%s] Stop Requested, WatchDog Thread End", kThreadName);
            return 0;
        }
        const CWatchDogState state = TakeWatchDogState();
        if (state.resetMisses) {
            LOG_DEBUG("[%s] Logged in, execute count [%d] reset", kThreadName, count);
            count = 0;
            failures = 0;
            previous = -1;
        }
        if (state.run != 1) {
            LOG_DEBUG("[%s] GetProcessWatchDogThreadRun FALSE... Not Check WatchDogThread", kThreadName);
            continue;
        }
        if (state.startInProgress == 1) {
            LOG_DEBUG("[%s] Agent start or registration in progress... Not Check WatchDogThread", kThreadName);
            continue;
        }
        int r = check(info.ProcessName);
        // Two failed snapshots in a row count as one miss.
        if (r == -1 && ++failures >= 2) {
            r = 0;
            failures = 0;
        }
        if (r != previous)
            LOG_DEBUG("[%s] Process RunningValue Change [%d]... (0 : 프로세스 미실행 상태, 1 : 프로세스 실행중, -1,-2 : 체크 에러)",
                      kThreadName, r);
        if (r != 0) {
            if (r != -1 && r != -2) failures = 0;
            previous = r;
            continue;
        }
        LOG_DEBUG("[%s] Not Running Process [%s]", kThreadName, info.ProcessName);
        ++count;
        LOG_DEBUG("[%s] Wiltan.exe execute count : %d (100 is defined exit code).", kThreadName, count);
        if (count >= kGiveUpCount) break;
        if (count >= 3) {
            // The restart of the third miss is the day's first run.
            LOG_DEBUG("[%s] Try to run Wiltan.exe with dailyrun.", kThreadName);
            WriteProfileWhole("ORDER", "LastDate", nullptr, ProgramFilePath("Config.ini"));
            count = kGiveUpCount;
        }
        if (PostMessageA(info.NotiMessageHandle, info.message, 0, 0))
            LOG_DEBUG("[%s] Message [%d] Send Success", kThreadName, (int)info.message);
        else
            LOG_ERROR("[%s] Message [%d] Send Fail... [0x%08x]", kThreadName, (int)info.message, (unsigned)GetLastError());
        previous = 0;
        failures = 0;
    }
    GiveUp(info.StopEvent);
    return 0;
}
