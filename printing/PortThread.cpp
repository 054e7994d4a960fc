// CPortThread: start, bounded join and the last-resort end of a port's helper thread.
#include "PortThread.h"
#include "CSimpleLog.h"
#include "CZRTThread.h"
#include "WaitUtil.h"
#include <process.h>

namespace {
const DWORD kCancelGraceMs = 500;   // a thread whose blocking call was cancelled ends within this
const DWORD kTerminateWaitMs = 1000;
}

// A thread that has already returned is not terminated; only its handle is closed, by the member.
CPortThread::~CPortThread()
{
    if (IsRunning()) {
        DWORD error = 0;
        Terminate(&error);
    }
}

bool CPortThread::Start(Routine routine, void* param)
{
    // A finished thread still blocks a new start until Join has released its handle.
    if (m_thread.IsValid() || !routine) return false;
    unsigned id = 0;
    uintptr_t h = _beginthreadex(nullptr, 0, routine, param, 0, &id);
    if (!h) return false;
    m_thread.Reset(reinterpret_cast<HANDLE>(h));
    m_threadId = id;
    return true;
}

bool CPortThread::IsRunning() const
{
    return m_thread.IsValid() && WaitForSingleObject(m_thread.Get(), 0) == WAIT_TIMEOUT;
}

bool CPortThread::Join(DWORD ms, bool pumpMessages)
{
    if (!m_thread.IsValid()) return true;
    // The two waits report success differently, hence the separate comparisons.
    const bool ended = pumpMessages ? WaitForEvent(m_thread.Get(), ms) == 0
                                    : WaitForSingleObject(m_thread.Get(), ms) == WAIT_OBJECT_0;
    if (!ended) return false;
    m_thread.Reset();
    m_threadId = 0;
    return true;
}

BOOL CPortThread::Terminate(DWORD* error)
{
    if (error) *error = 0;
    if (!m_thread.IsValid()) return TRUE;
    // Cancelling lets a thread stuck in blocking I/O return by itself within 500 ms; termination
    // follows only if it does not.
    CancelSynchronousIo(m_thread.Get());
    if (Join(kCancelGraceMs, false)) return TRUE;
    BOOL ended = TerminateThreadQuietly(m_thread.Get(), kTerminateWaitMs, error);
    // Releases the handle and id. If termination failed, both are kept and IsStarted stays true.
    if (ended) Join(kTerminateWaitMs, false);
    return ended;
}
