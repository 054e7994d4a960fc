// Thread wrapper whose routine is fixed at construction; started with user data, stopped by the owner.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include "CZRTCriticalSection.h"

// Ends a thread the hard way (the last resort of a bounded stop) while holding the log's lock, and
// lets go of the lock only once the thread is gone (waiting at most waitMs): the termination is
// asynchronous, and a thread that still got the lock in between would die holding it. Returns the
// termination's result; *error the system error of a failed termination.
BOOL TerminateThreadQuietly(HANDLE thread, DWORD waitMs, DWORD* error);

class CZRTThread {
public:
    typedef int (*ThreadRoutine)(void* userData);

    enum { STATUS_CREATED = 0, STATUS_RUNNING = 1, STATUS_ENDED = 2, STATUS_NOT_CREATED = 3 };

    explicit CZRTThread(ThreadRoutine routine);
    virtual ~CZRTThread();
    CZRTThread(const CZRTThread&) = delete;
    CZRTThread& operator=(const CZRTThread&) = delete;

    virtual BOOL Start(void* userData);
    virtual BOOL Stop();

    int GetThreadStatus() const { return m_status; }
    DWORD GetThreadId() const { return m_threadId; }
    // Set before Stop: lets a routine that watches this event end by itself before the
    // wrapper falls back to termination (see Stop).
    void SetStopRequest(HANDLE stopEvent, DWORD waitMs) { m_stopEvent = stopEvent; m_stopWaitMs = waitMs; }
    // The launcher's build writes no line before a termination.
    void SetLogTermination(bool on) { m_logTermination = on; }

private:
    BOOL CreateSuspended();
    int SetThreadStatus(int status);
    // Waits until a started thread is inside its routine or gone, then claims it for the hard end;
    // true when claimed. A thread in its start-up or exit may hold the loader's lock: it is never
    // ended there (the wait for its start-up is logged every few seconds), and a claimed thread that
    // reaches either end of its routine parks instead (see stThreadProc) and is ended there.
    bool ClaimForTermination();
    void ParkIfClaimed(LONG from, LONG to);
    static unsigned __stdcall stThreadProc(void* param);

    ThreadRoutine m_routine;
    void* m_userData = nullptr;
    unsigned m_threadId = 0;
    HANDLE m_thread = nullptr;
    CZRTCriticalSection* m_statusLock;  // guards the status writes
    volatile LONG m_status = STATUS_NOT_CREATED;
    enum { PHASE_STARTING = 0, PHASE_IN_ROUTINE = 1, PHASE_RETURNED = 2, PHASE_CLAIMED = 3 };
    volatile LONG m_phase = PHASE_STARTING; // written by the thread, read by Stop
    BOOL m_terminateOnStop = TRUE;
    HANDLE m_stopEvent = nullptr;
    DWORD m_stopWaitMs = 0;
    bool m_logTermination = true;
};
