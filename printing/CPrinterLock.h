// The one lock per printer that the print worker and the settings window's test print share: a serial
// or parallel port opens only once, so a job and a test page on the same printer take turns.
#pragma once

#include <winsock2.h>
#include <windows.h>

class CPrinterLock {
public:
    CPrinterLock() = delete;
    // Takes printer index's lock: true once held, false when waitMs passed or *cancel became 1 first.
    static bool Acquire(int index, DWORD waitMs, const volatile LONG* cancel);
    static void Release(int index);
    // Someone waits for printer index's lock (a test page): a holder that can let go between two jobs
    // gives it its turn.
    static bool IsWanted(int index);
    // True once the job this thread holds a printer for is asked to stop (its holder's cancel flag
    // became 1): a port's long waits inside the job end on it.
    static bool IsJobStopRequested();
};

// Holds a printer's lock for one job or one test page; while held, its cancel flag is the stop
// request of the ports this thread opens (CPrinterLock::IsJobStopRequested).
class CPrinterLockHold {
public:
    CPrinterLockHold(int index, DWORD waitMs, const volatile LONG* cancel);
    ~CPrinterLockHold();
    CPrinterLockHold(const CPrinterLockHold&) = delete;
    CPrinterLockHold& operator=(const CPrinterLockHold&) = delete;
    bool IsHeld() const { return m_held; }

private:
    int m_index;
    bool m_held;
    const volatile LONG* m_outerStop; // the stop flag of a hold this one is inside, given back at its end
};

// Makes stop the job stop request of the ports this thread opens while it lives, for a thread that
// prints jobs under a lock it takes by itself (a print lane): a port's long waits end on it.
class CPrinterJobStopScope {
public:
    explicit CPrinterJobStopScope(const volatile LONG* stop);
    ~CPrinterJobStopScope();
    CPrinterJobStopScope(const CPrinterJobStopScope&) = delete;
    CPrinterJobStopScope& operator=(const CPrinterJobStopScope&) = delete;

private:
    const volatile LONG* m_outerStop;
};
