// Threads of the crash path: made with plain Win32 calls, waited for with a bound, never ended by force.
#pragma once

#include "CScopedHandle.h"

// Not a CZRTThread: a forced stop takes the log's lock, which the crashed thread may hold for good.
// A thread still running when its owner stops waiting is left to the process end that follows a
// crash; so whatever its routine reads must not live on the owner's stack.
class CCrashThread {
public:
    // A null routine starts nothing.
    CCrashThread(LPTHREAD_START_ROUTINE routine, void* arg);
    CCrashThread(const CCrashThread&) = delete;
    CCrashThread& operator=(const CCrashThread&) = delete;

    bool IsStarted() const { return m_thread.IsValid(); }
    HANDLE Handle() const { return m_thread.Get(); }
    // true when the thread has ended within ms (INFINITE waits for it); false when not started.
    bool Wait(DWORD ms);

private:
    CScopedHandle m_thread;
};

// The processor time a thread has used so far (100 ns units), 0 when it cannot be read: a thread
// whose count stands still is waiting, not working. Allocates nothing.
ULONGLONG CrashThreadCpuTime(HANDLE thread);

// Locks and unlocks every heap of the process, one after the other: returns only while no thread
// holds one for good, as a thread that crashed inside HeapAlloc does. A helper that has come through
// it can allocate; one that has not is held up by the crashed thread.
void CrashProbeHeaps();

// The loader's lock, taken only when it comes free within a short wait. The dump library takes it,
// and a thread may hold it for good: a library start that hangs, or a thread whose start waits for a
// heap the crashed thread holds. A dump tried then would never end.
class CCrashLoaderLock {
public:
    // At start-up: finds the system's calls for it.
    static void Prepare();

    CCrashLoaderLock() : m_cookie(0), m_held(false) {}
    ~CCrashLoaderLock() { Release(); }
    CCrashLoaderLock(const CCrashLoaderLock&) = delete;
    CCrashLoaderLock& operator=(const CCrashLoaderLock&) = delete;

    // true once held; also true, holding nothing, when the system has no such calls (nothing can be
    // told then). false when another thread held it for all of waitMs.
    bool Take(DWORD waitMs);
    void Release();

private:
    ULONG_PTR m_cookie;
    bool m_held;
};

// One thread at a time on a piece of the crash path (the record, its file's buffers): the flag is
// taken with a wait of at most waitMs, since the thread that has it may be held up for good by a lock
// the crashed thread holds. IsHeld is false when the wait ran out.
class CCrashTurn {
public:
    CCrashTurn(volatile LONG* flag, DWORD waitMs, DWORD pollMs);
    ~CCrashTurn();
    CCrashTurn(const CCrashTurn&) = delete;
    CCrashTurn& operator=(const CCrashTurn&) = delete;
    bool IsHeld() const { return m_held; }

private:
    volatile LONG* m_flag;
    bool m_held;
};
