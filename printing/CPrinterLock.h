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
};

// Holds a printer's lock for one job or one test page.
class CPrinterLockHold {
public:
    CPrinterLockHold(int index, DWORD waitMs, const volatile LONG* cancel)
        : m_index(index), m_held(CPrinterLock::Acquire(index, waitMs, cancel))
    {
    }
    ~CPrinterLockHold()
    {
        if (m_held) CPrinterLock::Release(m_index);
    }
    CPrinterLockHold(const CPrinterLockHold&) = delete;
    CPrinterLockHold& operator=(const CPrinterLockHold&) = delete;
    bool IsHeld() const { return m_held; }

private:
    int m_index;
    bool m_held;
};
