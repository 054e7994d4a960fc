// CPrinterLock: one mutex per printer, made once and kept for the life of the process.
#include "CPrinterLock.h"
#include "CSimpleLog.h"
#include "PrintInfo.h"
#include "WaitUtil.h"
#include <algorithm>

namespace {
const DWORD kCancelLookMs = 50;

// The cancel flag of the printer hold this thread is in, or null: a job runs on one thread from its
// port's open to its close.
thread_local const volatile LONG* t_jobStop = nullptr;

// Never closed: a worker may still hold or wait for a lock while the process ends.
HANDLE LockOf(int index)
{
    static HANDLE locks[MAX_PRINTER_COUNT] = {CreateMutexA(nullptr, FALSE, nullptr),
                                              CreateMutexA(nullptr, FALSE, nullptr)};
    return index >= 0 && index < MAX_PRINTER_COUNT ? locks[index] : nullptr;
}

// Users waiting for each printer's lock beyond their first look.
volatile LONG g_waiting[MAX_PRINTER_COUNT];

// Counts the caller among a lock's waiters from its first wait to its return.
class CWaiting {
public:
    ~CWaiting()
    {
        if (m_count) InterlockedDecrement(m_count);
    }
    void Begin(int index)
    {
        if (m_count) return;
        m_count = &g_waiting[index];
        InterlockedIncrement(m_count);
    }

private:
    volatile LONG* m_count = nullptr;
};
}

bool CPrinterLock::Acquire(int index, DWORD waitMs, const volatile LONG* cancel)
{
    HANDLE lock = LockOf(index);
    if (!lock) {
        LOG_ERROR("[%s] No lock for printer index [%d]", "CPrinterLock::Acquire", index);
        return false;
    }
    const ULONGLONG start = GetTickCountCompat();
    CWaiting waiting;
    for (bool logged = false;; logged = true) {
        if (cancel && *cancel == 1) return false;
        const ULONGLONG waited = GetTickCountCompat() - start;
        DWORD slice = kCancelLookMs;
        if (waitMs != INFINITE) slice = waited >= waitMs ? 0 : (DWORD)std::min<ULONGLONG>(slice, waitMs - waited);
        DWORD r = WaitForSingleObject(lock, slice);
        // An abandoned lock's holder has gone: the printer is free.
        if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED) return true;
        if (r == WAIT_FAILED) {
            LOG_ERROR("[%s] Wait Fail [%d]", "CPrinterLock::Acquire", (int)GetLastError());
            return false;
        }
        if (waitMs != INFINITE && GetTickCountCompat() - start >= waitMs) return false;
        waiting.Begin(index);
        if (!logged) LOG_INFO("[%s] Printer(%d) in use, waiting for its turn", "CPrinterLock::Acquire", index + 1);
    }
}

bool CPrinterLock::IsWanted(int index)
{
    return index >= 0 && index < MAX_PRINTER_COUNT && g_waiting[index] > 0;
}

void CPrinterLock::Release(int index)
{
    if (HANDLE lock = LockOf(index)) ReleaseMutex(lock);
}

bool CPrinterLock::IsJobStopRequested()
{
    return t_jobStop && *t_jobStop == 1;
}

CPrinterLockHold::CPrinterLockHold(int index, DWORD waitMs, const volatile LONG* cancel)
    : m_index(index), m_held(CPrinterLock::Acquire(index, waitMs, cancel)), m_outerStop(t_jobStop)
{
    if (m_held && cancel) t_jobStop = cancel;
}

CPrinterLockHold::~CPrinterLockHold()
{
    t_jobStop = m_outerStop;
    if (m_held) CPrinterLock::Release(m_index);
}

CPrinterJobStopScope::CPrinterJobStopScope(const volatile LONG* stop) : m_outerStop(t_jobStop)
{
    t_jobStop = stop;
}

CPrinterJobStopScope::~CPrinterJobStopScope()
{
    t_jobStop = m_outerStop;
}
