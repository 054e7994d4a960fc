// Message-pumping waits: blocked in MsgWaitForMultipleObjects between messages, never spinning.
#include "WaitUtil.h"
#include "CSimpleLog.h"

namespace {
typedef ULONGLONG(WINAPI* TickCount64Fn)();

struct TickSource {
    bool kernel32 = false;
    TickCount64Fn tick64 = nullptr;
    TickSource()
    {
        // Mapped into every process: looked up, never loaded (a load by bare name could find another file).
        HMODULE k = GetModuleHandleA("kernel32.dll");
        kernel32 = k != nullptr;
        if (k) tick64 = reinterpret_cast<TickCount64Fn>(GetProcAddress(k, "GetTickCount64"));
    }
};

// The messages of the calling thread during one wait. A WM_QUIT is not dispatched: it is posted
// again when the wait ends, so the thread's own message loop still sees it.
class CMessagePump {
public:
    CMessagePump(ULONGLONG start, DWORD ms, MessageFilter filter = nullptr) : m_start(start), m_ms(ms), m_filter(filter) {}
    ~CMessagePump()
    {
        if (m_quit) PostQuitMessage(m_exitCode);
    }
    CMessagePump(const CMessagePump&) = delete;
    CMessagePump& operator=(const CMessagePump&) = delete;

    bool TimeIsUp() const { return m_ms != INFINITE && Passed() >= m_ms; }
    DWORD Remaining() const { return m_ms == INFINITE ? INFINITE : (DWORD)(m_ms - Passed()); }
    // After the quit has been taken off the queue, further waits watch only the handles.
    DWORD WakeMask() const { return m_quit ? 0 : QS_ALLINPUT; }

    // Dispatches what is waiting until the queue is empty or the time is up (a window that never
    // validates itself would otherwise keep the loop here for good).
    void DispatchWaiting()
    {
        MSG msg;
        while (!m_quit && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                m_quit = true;
                m_exitCode = (int)msg.wParam;
                break;
            }
            if (!m_filter || !m_filter(&msg)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            if (TimeIsUp()) break;
        }
    }

private:
    ULONGLONG Passed() const { return GetTickCountCompat() - m_start; }
    ULONGLONG m_start;
    DWORD m_ms;
    MessageFilter m_filter;
    bool m_quit = false;
    int m_exitCode = 0;
};
}

ULONGLONG GetTickCountCompat()
{
    static const TickSource source;
    if (source.tick64) return source.tick64();
    if (!source.kernel32) return 0;
    return GetTickCount();
}

int WaitForEvent(HANDLE handle, DWORD ms) { return WaitForEventFiltered(handle, ms, nullptr); }

int WaitForEventFiltered(HANDLE handle, DWORD ms, MessageFilter filter)
{
    CMessagePump pump(GetTickCountCompat(), ms, filter);
    if (!handle) {
        LOG_ERROR("[%s] Input handle NULL", "WaitForEvent");
        return -1;
    }
    for (;;) {
        // Input already seen wakes it too: a dispatch that ended on the time limit, here or in an earlier
        // wait, leaves messages queued that would otherwise wait for the next new one.
        DWORD r = MsgWaitForMultipleObjectsEx(1, &handle, pump.TimeIsUp() ? 0 : pump.Remaining(), pump.WakeMask(),
                                              MWMO_INPUTAVAILABLE);
        // An abandoned mutex is taken as well: waiting on for it again would take it a second time.
        if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED_0) return 0;
        if (r == WAIT_FAILED) return -1;
        if (r == WAIT_OBJECT_0 + 1) pump.DispatchWaiting();
        if (pump.TimeIsUp()) return WAIT_TIMEOUT;
    }
}

void SleepWithMessagePump(DWORD ms)
{
    CMessagePump pump(GetTickCountCompat(), ms);
    for (;;) {
        pump.DispatchWaiting();
        if (pump.TimeIsUp()) return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, pump.Remaining(), pump.WakeMask());
    }
}
