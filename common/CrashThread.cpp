// CCrashThread: one helper thread of the crash handler or of the crash notice.
#include "CrashThread.h"

CCrashThread::CCrashThread(LPTHREAD_START_ROUTINE routine, void* arg)
    : m_thread(routine ? CreateThread(nullptr, 0, routine, arg, 0, nullptr) : nullptr)
{
}

bool CCrashThread::Wait(DWORD ms)
{
    return IsStarted() && WaitForSingleObject(m_thread.Get(), ms) == WAIT_OBJECT_0;
}
