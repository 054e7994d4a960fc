// CBaseCtrlProcess: the workers' thread start, loop and stop, and their queues' push and pop.
#include "CBaseCtrlProcess.h"
#include "CSelfDump.h"
#include "CSimpleLog.h"
#include "WaitUtil.h"
#include <new>
#include <process.h>

namespace {
// Guards the report worker's registration, and with it every push onto its queue, so a report
// sent while the report worker is being destroyed at exit is refused instead of landing in freed
// nodes. Never deleted: producers may arrive after the workers' destruction.
CZRTCriticalSection* ReportWorkerLock()
{
    static CZRTCriticalSection* lock = new CZRTCriticalSection;
    return lock;
}
CBaseCtrlProcess* g_pReportWorker = nullptr;  // guarded by ReportWorkerLock()

volatile LONG g_nThreadsLeftRunning = 0;

void FreeEvent(CQueueDataInfo* item) { delete item; }
void FreeReport(CQueueToastData* item) { delete item; }
}

CBaseCtrlProcess::CBaseCtrlProcess()
    : m_exitRequest(0), m_running(0), m_exitEvent(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
      m_wakeEvent(CreateEventA(nullptr, FALSE, FALSE, nullptr)), m_stopped(false)
{
    if (!m_exitEvent.IsValid() || !m_wakeEvent.IsValid())
        LOG_ERROR("[%s] CreateEvent Fail [%d]", "CBaseCtrlProcess::CBaseCtrlProcess", (int)GetLastError());
    m_eventQueue.InitQueue();
    m_toastQueue.InitQueue();
}

CBaseCtrlProcess::~CBaseCtrlProcess()
{
    StopCtrlProcess();
}

int CBaseCtrlProcess::GetThreadsLeftRunning() { return (int)g_nThreadsLeftRunning; }

void CBaseCtrlProcess::SetReportWorker(CBaseCtrlProcess* worker)
{
    CZRTCriticalAutoRelease hold(ReportWorkerLock());
    g_pReportWorker = worker;
}

void CBaseCtrlProcess::ClearReportWorker(CBaseCtrlProcess* worker)
{
    CZRTCriticalAutoRelease hold(ReportWorkerLock());
    if (g_pReportWorker == worker) g_pReportWorker = nullptr;
}

bool CBaseCtrlProcess::WithReportWorker(void (*fn)(CBaseCtrlProcess* worker))
{
    CZRTCriticalAutoRelease hold(ReportWorkerLock());
    if (!g_pReportWorker) return false;
    fn(g_pReportWorker);
    return true;
}

int CBaseCtrlProcess::StartThread(const char* logName, unsigned (__stdcall* routine)(void*))
{
    if (m_running == 1) {
        LOG_INFO("[%s] Already Running Thread", logName);
        return 0;
    }
    m_thread.Reset();  // an earlier thread that has ended
    InterlockedExchange(&m_exitRequest, 0);
    if (m_exitEvent.IsValid()) ResetEvent(m_exitEvent.Get());
    // running is set before the thread can end, so a quick routine's "running 0" is not overwritten.
    InterlockedExchange(&m_running, 1);
    uintptr_t h = _beginthreadex(nullptr, 0, routine, this, 0, nullptr);
    if (!h) {
        InterlockedExchange(&m_running, 0);
        LOG_ERROR("[%s] CreateThread Fail [%d]", logName, (int)GetLastError());
        return START_THREAD_FAIL;
    }
    m_thread.Reset(reinterpret_cast<HANDLE>(h));
    return 0;
}

bool CBaseCtrlProcess::StopCtrlProcess()
{
    if (m_stopped) return m_running == 0;
    m_stopped = true;
    const char* const name = "CBaseCtrlProcess::~CBaseCtrlProcess";
    LOG_INFO("[%s] Destructor Thread Exit Start", name);
    if (m_running == 1 && m_thread.IsValid()) {
        LOG_INFO("[%s] Destructor Thread Exit Start", name);
        InterlockedExchange(&m_exitRequest, 1);
        WakeThread();
        // The thread is asked and waited for, never terminated: a terminated thread can leave the
        // heap or the log's lock held.
        const DWORD waitMs = StopWaitMs();
        int r = m_exitEvent.IsValid() ? WaitForEvent(m_exitEvent.Get(), waitMs) : -1;
        if (r != 0) {
            LOG_WARN("[%s] Thread did not end within %d ms [%d], left running until the process ends", name,
                     (int)waitMs, r);
            m_thread.Reset();
            // The thread still sets this event when it ends: it must stay open, or the thread
            // would signal whatever handle the number is given to next.
            m_exitEvent.Release();
            InterlockedIncrement(&g_nThreadsLeftRunning);
            return false;
        }
        LOG_INFO("[%s] Destructor Thread Exit End", name);
        // The exit event is set just before the routine returns; let it leave before its queues go.
        WaitForSingleObject(m_thread.Get(), 1000);
    }
    m_thread.Reset();
    InterlockedExchange(&m_running, 0);
    m_exitEvent.Reset();
    m_eventQueue.Drain(FreeEvent);
    m_toastQueue.Drain(FreeReport);
    m_eventQueue.DestroyQueue();
    m_toastQueue.DestroyQueue();
    return true;
}

bool CBaseCtrlProcess::WaitForLateEnd(DWORD ms) const
{
    // The exit event went with the stop's wait; the thread still clears the running flag as it ends.
    const ULONGLONG start = GetTickCountCompat();
    while (m_running != 0) {
        if (GetTickCountCompat() - start >= ms) return false;
        Sleep(50);
    }
    return true;
}

int CBaseCtrlProcess::PushQueueCtrlData(int eventType, const CString& data, int value)
{
    return PushEventItem(m_eventQueue, eventType, data, value);
}

int CBaseCtrlProcess::PushEventItem(CQueue<CQueueDataInfo*>& queue, int eventType, const CString& data, int value)
{
    const char* const name = "CBaseCtrlProcess::PushQueueCtrlData";
    CQueueDataInfo* item = nullptr;
    try {
        item = new (std::nothrow) CQueueDataInfo(eventType, data);
    } catch (...) {
        LOG_ERROR("[%s] new CQueueDataInfo Fail Push Queue Fail EventType [%d]!!!", name, eventType);
        return 0;
    }
    if (!item) {
        LOG_ERROR("[%s] new CQueueDataInfo NULL Push Queue Fail EventType [%d]!!!", name, eventType);
        return 0;
    }
    item->m_nValue = value;
    int count = 0, maxSize = 0;
    if (!queue.Push(item, &count, &maxSize)) {
        LOG_ERROR("[%s] Queue Put Fail... EventType [%d] Queue MaxSize [%d], Current Cnt [%d]", name, eventType,
                  maxSize, count);
        delete item;
        return 0;
    }
    WakeThread();
    return 1;
}

int CBaseCtrlProcess::PopQueueCtrlData(int* eventType, CString* data, int* value)
{
    return PopEventItem(m_eventQueue, eventType, data, value);
}

int CBaseCtrlProcess::PopEventItem(CQueue<CQueueDataInfo*>& queue, int* eventType, CString* data, int* value)
{
    const char* const name = "CBaseCtrlProcess::PopQueueCtrlData";
    CQueueDataInfo* item = nullptr;
    int count = 0;
    if (!queue.Pop(&item, &count)) {
        LOG_ERROR("[%s] QueuePrint Pop QueueData Fail Queue Count [%d]", name, count);
        return 0;
    }
    if (!item) {
        LOG_ERROR("[%s] QueuePrint Pop QueueData NULL Index", name);
        return 0;
    }
    if (eventType) *eventType = item->m_nEventType;
    if (data) *data = item->m_strData;
    if (value) *value = item->m_nValue;
    delete item;
    return 1;
}

int CBaseCtrlProcess::PushToastQueueCtrlData(int type, const CString& text)
{
    return PushToastReport(type, text);
}

int CBaseCtrlProcess::PushToastReport(int type, const char* text)
{
    CZRTCriticalAutoRelease hold(ReportWorkerLock());
    if (!g_pReportWorker) {
        LOG_ERROR("[%s] Queue Put Fail... no report worker", "CBaseCtrlProcess::PushToastQueueCtrlData");
        return 0;
    }
    return g_pReportWorker->PushToOwnToastQueue(type, CString(text));
}

int CBaseCtrlProcess::PushToOwnToastQueue(int type, const CString& text)
{
    const char* const name = "CBaseCtrlProcess::PushToastQueueCtrlData";
    CQueueToastData* item = nullptr;
    try {
        item = new (std::nothrow) CQueueToastData(type, text);
    } catch (...) {
        LOG_ERROR("[%s] new pQueueToastData Fail Push Queue Fail!!!", name);
        return 0;
    }
    if (!item) {
        LOG_ERROR("[%s] new pQueueToastData NULL Push Queue Fail!!!", name);
        return 0;
    }
    int count = 0, maxSize = 0;
    if (!m_toastQueue.Push(item, &count, &maxSize)) {
        LOG_ERROR("[%s] Queue Put Fail... Queue MaxSize [%d], Current Cnt [%d]", name, maxSize, count);
        delete item;
        return 0;
    }
    WakeThread();
    return 1;
}

int CBaseCtrlProcess::PopToastQueueCtrlData(int* type, CString* text)
{
    const char* const name = "CBaseCtrlProcess::PopToastQueueCtrlData";
    CQueueToastData* item = nullptr;
    int count = 0;
    if (!m_toastQueue.Pop(&item, &count)) {
        LOG_ERROR("[%s] QueuePrint Pop QueueData Fail Queue Count [%d]", name, count);
        return 0;
    }
    if (!item) {
        LOG_ERROR("[%s] QueuePrint Pop QueueData NULL Index", name);
        return 0;
    }
    if (type) *type = item->m_nType;
    if (text) *text = item->m_strText;
    delete item;
    return 1;
}

template <typename Queue, typename Ready, typename Pop, typename Handle>
void CBaseCtrlProcess::RunLoop(const Queue& queue, Ready ready, Pop pop, Handle handle, const char* typeLabel,
                               const char* logName, const char* endLine)
{
    CSelfDump::ReserveCrashStack();
    while (m_exitRequest != 1) {
        int n = queue.GetCount();
        bool held = false;
        for (int i = 0; i < n; ++i) {
            if (!ready()) {
                held = true;
                break;
            }
            int type = 0;
            CString text;
            if (!pop(&type, &text)) {
                LOG_ERROR("[%s] QueueEvent Get QueueData Fail Index [%d]", logName, i);
                continue;
            }
            // One bad item must not end the worker or hold up the items behind it.
            try {
                handle(type, text);
            } catch (...) {
                LOG_ERROR("[%s] Unknown Exception Occured !!! %s [%d]", logName, typeLabel, type);
            }
        }
        // Items pushed during the pass have raised the signal already, so the wait returns at once.
        WaitForWork(held ? (DWORD)HELD_RETRY_MS : INFINITE);
    }
    // What is still queued at the exit request goes on being handed over for a bounded time.
    const DWORD drainMs = ExitDrainMs();
    const ULONGLONG until = GetTickCountCompat() + drainMs;
    while (drainMs > 0 && queue.GetCount() > 0 && GetTickCountCompat() < until && ready()) {
        int type = 0;
        CString text;
        if (!pop(&type, &text)) break;
        try {
            handle(type, text);
        } catch (...) {
            LOG_ERROR("[%s] Unknown Exception Occured !!! %s [%d]", logName, typeLabel, type);
        }
    }
    SignalEnded(logName, endLine);
}

void CBaseCtrlProcess::RunEventLoop(const char* logName, const char* endLine)
{
    RunLoop(
        m_eventQueue, [this] { return IsReadyForNextEvent(); },
        [this](int* type, CString* data) { return PopQueueCtrlData(type, data, nullptr); },
        [this](int type, CString& data) { HandleEvent(type, data); }, "EventType", logName, endLine);
}

void CBaseCtrlProcess::RunToastLoop(const char* logName, const char* endLine)
{
    RunLoop(
        m_toastQueue, [] { return true; },
        [this](int* type, CString* text) { return PopToastQueueCtrlData(type, text); },
        [this](int type, CString& text) { HandleReport(type, text); }, "Type", logName, endLine);
}

void CBaseCtrlProcess::WakeThread()
{
    if (m_wakeEvent.IsValid()) SetEvent(m_wakeEvent.Get());
}

void CBaseCtrlProcess::WaitForWork(DWORD ms)
{
    if (m_exitRequest == 1) return;
    // Without the signal the loop falls back to looking every HELD_RETRY_MS.
    if (!m_wakeEvent.IsValid() || WaitForSingleObject(m_wakeEvent.Get(), ms) == WAIT_FAILED)
        Sleep(HELD_RETRY_MS);
}

void CBaseCtrlProcess::SignalEnded(const char* logName, const char* endLine)
{
    LOG_INFO("[%s] %s", logName, endLine);
    InterlockedExchange(&m_running, 0);
    if (m_exitEvent.IsValid()) SetEvent(m_exitEvent.Get());
}
