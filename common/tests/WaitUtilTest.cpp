// Waiting with the message pump: results, messages dispatched meanwhile, WM_QUIT kept, no spinning.
#include "WaitUtil.h"
#include "CScopedHandle.h"
#include "CSimpleLog.h"
#include "TestSupport.h"
#include <gtest/gtest.h>
#include <process.h>
#include <atomic>
#include <string>

namespace {
std::atomic<int> g_received{0};

LRESULT CALLBACK CountingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_APP + 1) {
        ++g_received;
        // A handler that takes a while, as a window's does on a busy machine.
        if (wp) Sleep((DWORD)wp);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

// A message-only window of the test thread that counts WM_APP + 1.
class CCountingWindow {
public:
    CCountingWindow()
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = &CountingProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "KestoWaitTestWindow";
        RegisterClassA(&wc);
        m_hwnd = CreateWindowA("KestoWaitTestWindow", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        g_received = 0;
    }
    ~CCountingWindow() { DestroyWindow(m_hwnd); }
    HWND Get() const { return m_hwnd; }

private:
    HWND m_hwnd;
};

struct PosterArgs {
    HWND target;
    int count;
    DWORD every;
};

unsigned __stdcall Poster(void* p)
{
    PosterArgs* a = static_cast<PosterArgs*>(p);
    for (int i = 0; i < a->count; ++i) {
        Sleep(a->every);
        PostMessageA(a->target, WM_APP + 1, 0, 0);
    }
    return 0;
}

unsigned __stdcall SetLater(void* p)
{
    Sleep(100);
    SetEvent(static_cast<HANDLE>(p));
    return 0;
}

ULONGLONG ThreadCpuMs()
{
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    auto ms = [](const FILETIME& f) { return ((ULONGLONG)f.dwHighDateTime << 32 | f.dwLowDateTime) / 10000; };
    return ms(kernel) + ms(user);
}

TEST(WaitForEvent, ResultsBySignalState)
{
    CScopedHandle never(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    ULONGLONG start = GetTickCountCompat();
    EXPECT_EQ(258, WaitForEvent(never.Get(), 200));
    EXPECT_GE(GetTickCountCompat() - start, 190u);

    CScopedHandle set(CreateEventA(nullptr, TRUE, TRUE, nullptr));
    EXPECT_EQ(0, WaitForEvent(set.Get(), 3000));
    EXPECT_EQ(0, WaitForEvent(set.Get(), 0));
    EXPECT_EQ(258, WaitForEvent(never.Get(), 0));

    CScopedHandle later(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    CScopedHandle setter(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &SetLater, later.Get(), 0, nullptr)));
    EXPECT_EQ(0, WaitForEvent(later.Get(), 10000));
    WaitForSingleObject(setter.Get(), 10000);
}

TEST(WaitForEvent, NullHandleFailsAndLogs)
{
    StartTestLog();
    EXPECT_EQ(-1, WaitForEvent(nullptr, 100));
    EXPECT_NE(std::string::npos, TestLogText().find("[ERROR] [WaitForEvent] Input handle NULL\r\n"));
}

TEST(WaitForEvent, ClosedHandleFails)
{
    HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    CloseHandle(e);
    EXPECT_EQ(-1, WaitForEvent(e, 100));
}

unsigned __stdcall TakeMutexAndEnd(void* p)
{
    return WaitForSingleObject(static_cast<HANDLE>(p), 0) == WAIT_OBJECT_0 ? 0 : 1;
}

unsigned __stdcall TryMutex(void* p)
{
    HANDLE m = static_cast<HANDLE>(p);
    if (WaitForSingleObject(m, 0) != WAIT_OBJECT_0) return 1;
    ReleaseMutex(m);
    return 0;
}

DWORD RunToEnd(unsigned(__stdcall* routine)(void*), HANDLE m)
{
    CScopedHandle t(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, routine, m, 0, nullptr)));
    WaitForSingleObject(t.Get(), 10000);
    DWORD code = 99;
    GetExitCodeThread(t.Get(), &code);
    return code;
}

// A mutex whose holder ended without releasing it is taken, once: after one release another thread
// can take it.
TEST(WaitForEvent, TakesAnAbandonedMutexOnce)
{
    CScopedHandle m(CreateMutexA(nullptr, FALSE, nullptr));
    ASSERT_EQ(0u, RunToEnd(&TakeMutexAndEnd, m.Get()));
    EXPECT_EQ(0, WaitForEvent(m.Get(), 1000));
    ReleaseMutex(m.Get());
    EXPECT_EQ(0u, RunToEnd(&TryMutex, m.Get()));
}

TEST(WaitForEvent, DispatchesTheThreadsMessagesMeanwhile)
{
    CCountingWindow window;
    ASSERT_TRUE(window.Get());
    PostMessageA(window.Get(), WM_APP + 1, 0, 0);
    PostMessageA(window.Get(), WM_APP + 1, 0, 0);
    // Messages keep arriving all through the wait: it still ends, and nothing waits undispatched.
    PosterArgs args = {window.Get(), 40, 10};
    CScopedHandle poster(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &Poster, &args, 0, nullptr)));
    CScopedHandle never(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    const ULONGLONG start = GetTickCountCompat();
    EXPECT_EQ(258, WaitForEvent(never.Get(), 200));
    const ULONGLONG took = GetTickCountCompat() - start;
    EXPECT_GE(took, 190u);
    EXPECT_LT(took, 2000u);
    WaitForSingleObject(poster.Get(), 10000);
    EXPECT_EQ(258, WaitForEvent(never.Get(), 50));
    EXPECT_EQ(42, g_received.load());
}

// A wait whose time ran out in a long handler leaves the rest queued: the next wait dispatches it, though
// nothing new arrives meanwhile.
TEST(WaitForEvent, DispatchesWhatAnEarlierWaitLeftQueued)
{
    CCountingWindow window;
    CScopedHandle never(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    PostMessageA(window.Get(), WM_APP + 1, 100, 0);
    PostMessageA(window.Get(), WM_APP + 1, 0, 0);
    EXPECT_EQ(258, WaitForEvent(never.Get(), 50));
    EXPECT_EQ(1, g_received.load());
    EXPECT_EQ(258, WaitForEvent(never.Get(), 300));
    EXPECT_EQ(2, g_received.load());
}

TEST(SleepWithMessagePump, PausesAndDispatches)
{
    CCountingWindow window;
    PostMessageA(window.Get(), WM_APP + 1, 0, 0);
    PosterArgs args = {window.Get(), 3, 30};
    CScopedHandle poster(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &Poster, &args, 0, nullptr)));
    const ULONGLONG start = GetTickCountCompat();
    SleepWithMessagePump(300);
    EXPECT_GE(GetTickCountCompat() - start, 290u);
    WaitForSingleObject(poster.Get(), 10000);
    EXPECT_EQ(4, g_received.load());
    SleepWithMessagePump(0);
}

// The thread's own message loop must still see a quit that arrived during the wait.
TEST(MessagePump, QuitIsKeptForTheThreadsLoop)
{
    CScopedHandle never(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    for (int which = 0; which < 2; ++which) {
        PostQuitMessage(7 + which);
        if (which == 0) EXPECT_EQ(258, WaitForEvent(never.Get(), 100));
        else SleepWithMessagePump(100);
        MSG msg;
        ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << which;
        EXPECT_EQ((UINT)WM_QUIT, msg.message);
        EXPECT_EQ((WPARAM)(7 + which), msg.wParam);
    }
}

// Both waits block in the system between messages instead of polling.
TEST(MessagePump, WaitsWithoutSpinning)
{
    CScopedHandle never(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    const ULONGLONG cpuBefore = ThreadCpuMs();
    SleepWithMessagePump(400);
    EXPECT_EQ(258, WaitForEvent(never.Get(), 400));
    EXPECT_LT(ThreadCpuMs() - cpuBefore, 200u);
}

// Wine's tick count is the one the server publishes as it runs, so on a busy machine it can stand
// still past a short sleep: the test waits for it to move, and reads it between two system reads.
TEST(GetTickCountCompat, FollowsTheSystemTickCount)
{
    const ULONGLONG a = GetTickCountCompat();
    EXPECT_GT(a, 0u);
    ULONGLONG b = a;
    for (int i = 0; i < 500 && b < a + 15; ++i) {
        Sleep(20);
        b = GetTickCountCompat();
    }
    EXPECT_GE(b, a + 15);
    const ULONGLONG before = GetTickCount64();
    const ULONGLONG now = GetTickCountCompat();
    const ULONGLONG after = GetTickCount64();
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}
}
