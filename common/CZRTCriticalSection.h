// A Win32 critical section behind Lock/Unlock, and the scoped holder that releases it.
#pragma once

#include <winsock2.h>
#include <windows.h>

class CZRTCriticalSection {
public:
    CZRTCriticalSection() { InitializeCriticalSection(&m_cs); }
    virtual ~CZRTCriticalSection() { DeleteCriticalSection(&m_cs); }
    CZRTCriticalSection(const CZRTCriticalSection&) = delete;
    CZRTCriticalSection& operator=(const CZRTCriticalSection&) = delete;

    virtual void Lock() { EnterCriticalSection(&m_cs); }
    virtual void Unlock() { LeaveCriticalSection(&m_cs); }
    // Taken only when it is free or already this thread's; never waits.
    bool TryLock() { return TryEnterCriticalSection(&m_cs) != FALSE; }
    // The calling thread holds it: only that thread can change the answer.
    bool IsHeldByCaller() const
    {
        return m_cs.RecursionCount > 0 && (DWORD)(ULONG_PTR)m_cs.OwningThread == GetCurrentThreadId();
    }

private:
    CRITICAL_SECTION m_cs;
};

class CZRTCriticalAutoRelease {
public:
    explicit CZRTCriticalAutoRelease(CZRTCriticalSection* section) : m_section(section), m_count(0)
    {
        if (m_section) { m_section->Lock(); m_count = 1; }
    }
    virtual ~CZRTCriticalAutoRelease()
    {
        if (!m_section) return;
        while (m_count-- > 0) m_section->Unlock();
    }
    CZRTCriticalAutoRelease(const CZRTCriticalAutoRelease&) = delete;
    CZRTCriticalAutoRelease& operator=(const CZRTCriticalAutoRelease&) = delete;

private:
    CZRTCriticalSection* m_section;
    int m_count;
};
