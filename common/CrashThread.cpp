// CCrashThread: one helper thread of the crash handler or of the crash notice; the helpers' looks at
// a thread's progress and at the heaps.
#include "CrashThread.h"

CCrashThread::CCrashThread(LPTHREAD_START_ROUTINE routine, void* arg)
    : m_thread(routine ? CreateThread(nullptr, 0, routine, arg, 0, nullptr) : nullptr)
{
}

bool CCrashThread::Wait(DWORD ms)
{
    return IsStarted() && WaitForSingleObject(m_thread.Get(), ms) == WAIT_OBJECT_0;
}

ULONGLONG CrashThreadCpuTime(HANDLE thread)
{
    FILETIME created, ended, kernel, user;
    // 0 stands for a failed read as well as for a thread that has used no time yet.
    if (!thread || !GetThreadTimes(thread, &created, &ended, &kernel, &user)) return 0;
    const ULONGLONG k = ((ULONGLONG)kernel.dwHighDateTime << 32) | kernel.dwLowDateTime;
    const ULONGLONG u = ((ULONGLONG)user.dwHighDateTime << 32) | user.dwLowDateTime;
    return k + u;
}

CCrashTurn::CCrashTurn(volatile LONG* flag, DWORD waitMs, DWORD pollMs) : m_flag(flag), m_held(false)
{
    // waited adds up the sleeps asked for, not the clock: 3000 and 5 give 601 tries, and a waitMs
    // of 0 gives one. pollMs must be above 0 for a bounded wait.
    for (DWORD waited = 0;; waited += pollMs) {
        if (InterlockedCompareExchange(m_flag, 1, 0) == 0) {
            m_held = true;
            return;
        }
        if (waited >= waitMs) return;
        Sleep(pollMs);
    }
}

CCrashTurn::~CCrashTurn()
{
    // A turn whose wait ran out must leave the flag alone, since another thread still has it.
    if (m_held) InterlockedExchange(m_flag, 0);
}

void CrashProbeHeaps()
{
    // On the stack: the heaps are what may be held.
    HANDLE heaps[128];
    DWORD count = GetProcessHeaps(sizeof heaps / sizeof heaps[0], heaps);
    if (count > sizeof heaps / sizeof heaps[0]) count = sizeof heaps / sizeof heaps[0];
    for (DWORD i = 0; i < count; ++i) {
        // Each heap is let go before the next is tried, so a probe that gets stuck on one holds no
        // other from here.
        if (HeapLock(heaps[i])) HeapUnlock(heaps[i]);
    }
}

namespace {
typedef LONG(NTAPI* LockLoaderFunction)(ULONG flags, ULONG* disposition, ULONG_PTR* cookie);
typedef LONG(NTAPI* UnlockLoaderFunction)(ULONG flags, ULONG_PTR cookie);
const ULONG kLockTryOnly = 0x2;
const ULONG kLockAcquired = 1;
LockLoaderFunction g_lockLoader = nullptr;
UnlockLoaderFunction g_unlockLoader = nullptr;

template <typename T> T SystemCall(HMODULE module, const char* name)
{
    return module ? reinterpret_cast<T>(reinterpret_cast<void (*)()>(GetProcAddress(module, name))) : nullptr;
}
}

void CCrashLoaderLock::Prepare()
{
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    g_lockLoader = SystemCall<LockLoaderFunction>(ntdll, "LdrLockLoaderLock");
    g_unlockLoader = SystemCall<UnlockLoaderFunction>(ntdll, "LdrUnlockLoaderLock");
    // Both calls or neither: Take looks only at g_lockLoader, and Release calls g_unlockLoader
    // unchecked.
    if (!g_lockLoader || !g_unlockLoader) g_lockLoader = nullptr;
}

bool CCrashLoaderLock::Take(DWORD waitMs)
{
    if (m_held) return true;
    // m_held stays false here, so Release will not call the missing unlock function.
    if (!g_lockLoader) return true;
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        ULONG disposition = 0;
        ULONG_PTR cookie = 0;
        // The status alone does not tell that the lock was taken; the disposition must say so too.
        if (g_lockLoader(kLockTryOnly, &disposition, &cookie) >= 0 && disposition == kLockAcquired) {
            m_cookie = cookie;
            m_held = true;
            return true;
        }
        // Tested after the try, so a waitMs of 0 still makes one attempt.
        if (GetTickCount64() - start >= waitMs) return false;
        Sleep(10);
    }
}

void CCrashLoaderLock::Release()
{
    if (!m_held) return;
    g_unlockLoader(0, m_cookie);
    // Cleared so that the destructor, after an explicit Release, does not give the same cookie
    // back twice.
    m_held = false;
}
