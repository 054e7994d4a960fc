// A thread of the crash path: started with plain Win32 calls, waited for with a bound, never ended by force.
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
    // true when the thread has ended within ms (INFINITE waits for it); false when not started.
    bool Wait(DWORD ms);

private:
    CScopedHandle m_thread;
};
