// CZRTThread: suspended creation, start, stop (request first, termination last) and the thread entry.
#include "CZRTThread.h"
#include "CSelfDump.h"
#include "CSimpleLog.h"
#include <process.h>

namespace {
const DWORD kTerminatedWaitMs = 5000; // for a terminated thread to be gone
const DWORD kPhaseWaitMs = 5000;      // between the log lines of a wait for a thread in its start-up
const DWORD kPhasePollMs = 5;

// Takes the log's own lock around a termination, so a thread is never ended while it writes a line.
class CLogQuiet {
public:
    CLogQuiet() { g_Log.Lock(); }
    ~CLogQuiet() { g_Log.Unlock(); }
    CLogQuiet(const CLogQuiet&) = delete;
    CLogQuiet& operator=(const CLogQuiet&) = delete;
};
}

BOOL TerminateThreadQuietly(HANDLE thread, DWORD waitMs, DWORD* error)
{
    if (error) *error = 0;
    CLogQuiet quiet;
    if (!TerminateThread(thread, (DWORD)-1)) {
        if (error) *error = GetLastError();
        return FALSE;
    }
    WaitForSingleObject(thread, waitMs);
    return TRUE;
}

CZRTThread::CZRTThread(ThreadRoutine routine) : m_routine(routine), m_statusLock(new CZRTCriticalSection)
{
    try {
        if (m_routine && CreateSuspended()) m_status = STATUS_CREATED;
    } catch (...) {
        g_Log.Print(LOG_LEVEL_ERROR, "[CZRTThread] Unknown Exception Occured !!!");
    }
}

CZRTThread::~CZRTThread()
{
    try {
        Stop();
        delete m_statusLock;
        m_statusLock = nullptr;
    } catch (...) {
        g_Log.Print(LOG_LEVEL_ERROR, "[~CZRTThread()] Unknown Exception Occured !!!");
    }
}

BOOL CZRTThread::CreateSuspended()
{
    InterlockedExchange(&m_phase, PHASE_STARTING);
    uintptr_t h = _beginthreadex(nullptr, 0, &CZRTThread::stThreadProc, this, CREATE_SUSPENDED, &m_threadId);
    m_thread = reinterpret_cast<HANDLE>(h);
    return m_thread != nullptr;
}

int CZRTThread::SetThreadStatus(int status)
{
    try {
        CZRTCriticalAutoRelease hold(m_statusLock);
        m_status = status;
        return 1;
    } catch (...) {
        g_Log.Print(LOG_LEVEL_ERROR, "[SetThreadStatus()] Unknown Exception Occured !!!");
        return 0;
    }
}

BOOL CZRTThread::Start(void* userData)
{
    try {
        if (m_status == STATUS_ENDED) {
            if (m_thread) { CloseHandle(m_thread); m_thread = nullptr; }
            if (!CreateSuspended()) return 0;
            SetThreadStatus(STATUS_CREATED);
        }
        if (m_status != STATUS_CREATED || !m_thread) return 0;
        m_userData = userData;
        // Running from here on, not only once the new thread gets scheduled: a second Start in
        // between must be refused instead of resuming the thread again with other user data.
        SetThreadStatus(STATUS_RUNNING);
        if (ResumeThread(m_thread) == (DWORD)-1) {
            SetThreadStatus(STATUS_CREATED);
            return 0;
        }
        return 1;
    } catch (...) {
        g_Log.Print(LOG_LEVEL_ERROR, "[Start()] Unknown Exception Occured !!!");
        return 0;
    }
}

BOOL CZRTThread::Stop()
{
    try {
        if (!m_thread) return 0;
        const bool running = m_status == STATUS_RUNNING;
        if (running && m_terminateOnStop) {
            // A routine that watches the stop event gets the chance to end by itself first.
            if (m_stopEvent) {
                SetEvent(m_stopEvent);
                WaitForSingleObject(m_thread, m_stopWaitMs);
            }
            if (ClaimForTermination()) {
                if (m_logTermination)
                    g_Log.Print(LOG_LEVEL_DEBUG, "[%s] TerminateThread !!! [%d]", "CZRTThread::Stop", (int)m_threadId);
                DWORD error = 0;
                if (!TerminateThreadQuietly(m_thread, kTerminatedWaitMs, &error)) return 0;
            } else {
                // Past its routine: it ends by itself.
                WaitForSingleObject(m_thread, kTerminatedWaitMs);
            }
        }
        if (running || m_status == STATUS_CREATED) {
            if (!CloseHandle(m_thread)) return 0;
            m_thread = nullptr;
            SetThreadStatus(STATUS_ENDED);
            return 1;
        }
        CloseHandle(m_thread);
        m_thread = nullptr;
        return 0;
    } catch (...) {
        g_Log.Print(LOG_LEVEL_ERROR, "[Stop()] Unknown Exception Occured !!!");
        return 0;
    }
}

bool CZRTThread::ClaimForTermination()
{
    const DWORD start = GetTickCount();
    DWORD lastLine = 0;
    for (;;) {
        if (WaitForSingleObject(m_thread, 0) == WAIT_OBJECT_0) return false;
        const LONG phase = m_phase;
        if (phase == PHASE_IN_ROUTINE)
            return InterlockedCompareExchange(&m_phase, PHASE_CLAIMED, phase) == phase;
        if (phase != PHASE_STARTING) return false;
        // A thread still in its start-up may hold the loader's lock: ending it there would keep every
        // later thread (and library load) of the process from starting. It is never ended there; the
        // wait goes on until it reaches its routine or ends, and the log says what is waited for.
        const DWORD waited = GetTickCount() - start;
        if (waited >= lastLine + kPhaseWaitMs) {
            lastLine = waited;
            if (m_logTermination)
                g_Log.Print(LOG_LEVEL_WARN, "[%s] Thread [%d] still in its start-up after %u ms, waiting for it to "
                            "reach its routine before it is stopped", "CZRTThread::Stop", (int)m_threadId,
                            (unsigned)waited);
        }
        Sleep(kPhasePollMs);
    }
}

void CZRTThread::ParkIfClaimed(LONG from, LONG to)
{
    if (InterlockedCompareExchange(&m_phase, to, from) != PHASE_CLAIMED) return;
    for (;;) Sleep(INFINITE); // Stop ends this thread here, where it holds no lock
}

unsigned __stdcall CZRTThread::stThreadProc(void* param)
{
    CZRTThread* self = static_cast<CZRTThread*>(param);
    CSelfDump::ReserveCrashStack();
    try {
        // Running already: Start set it before resuming this thread.
        int r = 0;
        self->ParkIfClaimed(PHASE_STARTING, PHASE_IN_ROUTINE);
        try {
            r = self->m_routine(self->m_userData);
        } catch (...) {
            r = 0; // the routine's own exception ends it quietly
        }
        self->ParkIfClaimed(PHASE_IN_ROUTINE, PHASE_RETURNED);
        if (r != -1) self->SetThreadStatus(STATUS_ENDED);
    } catch (...) {
        g_Log.Print(LOG_LEVEL_ERROR, "[stThreadProc()] Unknown Exception Occured !!!");
    }
    return 0;
}
