// Base of the event, print and report workers: one thread, its exit request and exit event, two bounded queues.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include "CQueue.h"
#include "CScopedHandle.h"
#include "CQueueDataInfo.h"
#include "afxstr.h"

class CBaseCtrlProcess {
public:
    // How long a stop waits for the thread to end before leaving it to the process end.
    enum { STOP_WAIT_MS = 3000 };
    // Result of StartCtrlProcess when the thread cannot be created.
    enum { START_THREAD_FAIL = 1444 };
    // Pause before a worker that held back its queue (see IsReadyForNextEvent) looks again.
    enum { HELD_RETRY_MS = 100 };

    CBaseCtrlProcess();
    virtual ~CBaseCtrlProcess();
    CBaseCtrlProcess(const CBaseCtrlProcess&) = delete;
    CBaseCtrlProcess& operator=(const CBaseCtrlProcess&) = delete;

    // 0 started or already running, 1444 thread creation failed.
    virtual int StartCtrlProcess() = 0;

    // Event queue of this object: 1 queued, 0 refused (the item is freed). value travels with the
    // item (the event's journal id).
    int PushQueueCtrlData(int eventType, const CString& data, int value = 0);
    int PopQueueCtrlData(int* eventType, CString* data, int* value);
    // Report queue of the one report worker, whichever object it is called on.
    int PushToastQueueCtrlData(int type, const CString& text);
    // The same as a plain function, for the common library's report hook.
    static int PushToastReport(int type, const char* text);
    // Report queue of this object.
    int PopToastQueueCtrlData(int* type, CString* text);

    int GetEventQueueCount() const { return m_eventQueue.GetCount(); }
    // 1 from a successful start until the thread routine ends.
    bool IsThreadRunning() const { return m_running == 1; }
    // Room for one more item in the event queue, as its only consumer or producer sees it.
    bool HasEventQueueRoom() const { return m_eventQueue.GetCount() < CQueue<CQueueDataInfo*>::MAX_QUEUE_SIZE; }
    int GetToastQueueCount() const { return m_toastQueue.GetCount(); }

    // Workers whose thread did not end within the stop wait and were left to the process end.
    static int GetThreadsLeftRunning();

    // The stop of StopCtrlProcess for the main window's ordered stop; idempotent.
    bool StopWorker() { return StopCtrlProcess(); }
    // After a stop that left the thread running: waits up to ms more for it to end. true once it has
    // ended (or the stop had seen it end); it is still counted as left running.
    bool WaitForLateEnd(DWORD ms) const;

protected:
    // Starts routine(this) on a new thread; logName names the worker's StartCtrlProcess.
    int StartThread(const char* logName, unsigned (__stdcall* routine)(void*));

    // Stops the thread (exit request, bounded wait), then frees what is still queued. Runs first in
    // every worker's destruction, before the worker frees anything its thread may use; idempotent.
    // false when the thread was left running: nothing of the worker may be freed then.
    bool StopCtrlProcess();

    // The loop every worker runs until the exit request: each pass pops what was queued when it
    // began, hands each item over, then sleeps. Ends with the end line and the exit event.
    void RunEventLoop(const char* logName, const char* endLine);
    void RunToastLoop(const char* logName, const char* endLine);
    virtual void HandleEvent(int eventType, CString& data) {}
    virtual void HandleReport(int type, const CString& text) {}
    // false leaves the next event (and those behind it) queued and ends the pass; the loop looks
    // again after HELD_RETRY_MS.
    virtual bool IsReadyForNextEvent() { return true; }
    // Wakes the thread from its wait between passes (a push or the exit request).
    void WakeThread();
    // How long a stop waits for this worker's thread.
    virtual DWORD StopWaitMs() const { return STOP_WAIT_MS; }
    // After the exit request the loop still hands over what is queued, for at most this long.
    virtual DWORD ExitDrainMs() const { return 0; }
    // Between passes: until the next push or the exit request, or at most ms.
    void WaitForWork(DWORD ms);
    // The end of a worker's loop: the end line, running 0 and the exit event.
    void SignalEnded(const char* logName, const char* endLine);
    // Push and pop of a queue of event items (the event queue or a worker's own second queue).
    int PushEventItem(CQueue<CQueueDataInfo*>& queue, int eventType, const CString& data, int value);
    static int PopEventItem(CQueue<CQueueDataInfo*>& queue, int* eventType, CString* data, int* value);

    // The report worker registers itself here while it lives, so reports find its queue.
    static void SetReportWorker(CBaseCtrlProcess* worker);
    static void ClearReportWorker(CBaseCtrlProcess* worker);
    // Runs fn on the registered report worker under the registration lock; false when there is none.
    static bool WithReportWorker(void (*fn)(CBaseCtrlProcess* worker));

    volatile LONG m_exitRequest;

private:
    // The loop behind RunEventLoop and RunToastLoop: ready() says whether the next item may be
    // taken now, pop(&type, &text) takes it from queue, handle(type, text) hands it over;
    // typeLabel names the type in the exception line.
    template <typename Queue, typename Ready, typename Pop, typename Handle>
    void RunLoop(const Queue& queue, Ready ready, Pop pop, Handle handle, const char* typeLabel,
                 const char* logName, const char* endLine);
    int PushToOwnToastQueue(int type, const CString& text);

    volatile LONG m_running;
    CScopedHandle m_thread;
    CScopedHandle m_exitEvent;  // manual reset; set by the thread as it ends
    CScopedHandle m_wakeEvent;  // auto reset; set by every push and by the exit request
    bool m_stopped;
    CQueue<CQueueDataInfo*> m_eventQueue;
    CQueue<CQueueToastData*> m_toastQueue;
};
