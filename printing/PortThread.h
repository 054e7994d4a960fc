// The ports' helper threads: started and joined by their owner, with bounded waits.
#pragma once

#include "CScopedHandle.h"

class CPortThread {
public:
    typedef unsigned(__stdcall* Routine)(void* param);

    CPortThread() = default;
    // An owner always joins first; a thread still running here is ended the hard way.
    ~CPortThread();
    CPortThread(const CPortThread&) = delete;
    CPortThread& operator=(const CPortThread&) = delete;

    bool Start(Routine routine, void* param);
    bool IsStarted() const { return m_thread.IsValid(); }
    bool IsRunning() const;
    // Waits at most ms for the routine to return; true when it has (the handle is then closed).
    // pumpMessages keeps the caller's window messages flowing (a port may run on the UI thread).
    bool Join(DWORD ms, bool pumpMessages);
    // Last resort once a bounded Join failed: cancels the thread's blocking I/O, then terminates it
    // (holding the log's lock, so it never dies in the middle of a line) and waits for its end.
    // Returns the termination's result, *error the system error of a failed termination.
    BOOL Terminate(DWORD* error);
    DWORD GetThreadId() const { return m_threadId; }

private:
    CScopedHandle m_thread;
    DWORD m_threadId = 0;
};
