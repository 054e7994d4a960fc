// The agent watchdog run on a short period with a scripted process check: the miss rules, the flag,
// the give-up box and the stop by request.
#include "CSimpleLog.h"
#include "CZRTCriticalSection.h"
#include "CZRTThread.h"
#include "KestoMessages.h"
#include "KestoProcess.h"
#include "ProcessWatchDog.h"
#include "TestSupport.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {
const UINT kPeriodMs = 20;
const char kGiveUpText[] = "케스토오더 실행에 문제가 발생했습니다.\r\n프로그램 종료 후 고객센터(1600-0000)로 연락주세요.";

// The process check the watchdog is given: the script's results in order, then "running".
class CScriptedCheck {
public:
    static CScriptedCheck* s_current;

    explicit CScriptedCheck(std::vector<int> results)
        : m_results(std::move(results)), m_done(CreateEventA(nullptr, TRUE, FALSE, nullptr))
    {
        s_current = this;
    }
    ~CScriptedCheck()
    {
        s_current = nullptr;
        CloseHandle(m_done);
    }
    static int Check(const char* name)
    {
        EXPECT_STREQ(name, "Wiltan.exe");
        return s_current->Next();
    }
    int Calls()
    {
        CZRTCriticalAutoRelease hold(&m_lock);
        return m_calls;
    }
    HANDLE Done() const { return m_done; }

private:
    int Next()
    {
        CZRTCriticalAutoRelease hold(&m_lock);
        size_t at = (size_t)m_calls++;
        if (at < m_results.size()) return m_results[at];
        SetEvent(m_done);
        return 1;
    }

    std::vector<int> m_results;
    HANDLE m_done;
    CZRTCriticalSection m_lock;  // guards m_calls
    int m_calls = 0;
};
CScriptedCheck* CScriptedCheck::s_current = nullptr;

// The main window as the watchdog sees it: a window of the test thread recording, in order, each
// restart request with whether Config.ini still held [ORDER] LastDate then, the give-up box and the end.
class CMainWindowStandIn {
public:
    CMainWindowStandIn()
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = &Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "WatchDogTestMain";
        RegisterClassA(&wc);
        m_hWnd = CreateWindowA(wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, (LONG_PTR)this);
        g_hMainWnd = m_hWnd;
    }
    ~CMainWindowStandIn()
    {
        g_hMainWnd = nullptr;
        DestroyWindow(m_hWnd);
    }
    HWND Handle() const { return m_hWnd; }

    // Pumps messages until done() holds or ms pass; an open give-up box of the watchdog thread is
    // recorded and, when answer is set, closed with OK.
    bool PumpUntil(const std::function<bool()>& done, DWORD ms, DWORD boxThread = 0, bool answer = true)
    {
        DWORD start = GetTickCount();
        while (!done()) {
            if (GetTickCount() - start > ms) return false;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
            Dispatch();
            if (boxThread) LookForBox(boxThread, answer);
        }
        return true;
    }

    std::vector<std::string> events;
    std::string boxText;

private:
    static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
    {
        CMainWindowStandIn* self = (CMainWindowStandIn*)GetWindowLongPtrA(h, GWLP_USERDATA);
        if (self && msg == WM_WILTAN_RUN) {
            char date[32] = {};
            GetPrivateProfileStringA("ORDER", "LastDate", "", date, sizeof date, ProgramFilePath("Config.ini"));
            self->events.push_back(date[0] ? "run" : "run without LastDate");
            return 0;
        }
        if (self && msg == WM_KESTOORDER_END) {
            self->events.push_back("end");
            return 0;
        }
        return DefWindowProcA(h, msg, wp, lp);
    }

    struct BoxSearch {
        HWND box;
    };
    static BOOL CALLBACK FindBox(HWND h, LPARAM lp)
    {
        char cls[16] = {};
        GetClassNameA(h, cls, sizeof cls);
        if (strcmp(cls, "#32770") == 0 && IsWindowVisible(h)) {
            reinterpret_cast<BoxSearch*>(lp)->box = h;
            return FALSE;
        }
        return TRUE;
    }
    static void Dispatch()
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    void LookForBox(DWORD thread, bool answer)
    {
        BoxSearch search = { nullptr };
        EnumThreadWindows(thread, &FindBox, (LPARAM)&search);
        if (!search.box || search.box == m_lastBox) return;
        // What was posted before the box is recorded before it.
        Dispatch();
        m_lastBox = search.box;
        char text[512] = {};
        GetDlgItemTextA(search.box, 0xFFFF, text, sizeof text);
        boxText = text;
        events.push_back("box");
        if (answer) PostMessageA(search.box, WM_COMMAND, IDOK, 0);
    }

    HWND m_hWnd = nullptr;
    HWND m_lastBox = nullptr;
};

// The log written since the object was made.
class CLogSince {
public:
    CLogSince()
    {
        StartTestLog();
        m_start = TestLogText().size();
    }
    std::string Text() const { return TestLogText().substr(m_start); }
    bool Has(const std::string& what) const { return Text().find(what) != std::string::npos; }

private:
    size_t m_start;
};

class WatchDogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        lstrcpynA(g_szProgramFolder, m_folder.Path(), MAX_PATH);
        WritePrivateProfileStringA("ORDER", "LastDate", "20260101", ProgramFilePath("Config.ini"));
    }
    void TearDown() override
    {
        SetAgentStartInProgress(0);
        if (m_thread) {
            SetProcessWatchDogThreadRun(0);
            m_thread->Stop();
            delete m_thread;
        }
        g_szProgramFolder[0] = '\0';
    }

    void Start(CScriptedCheck& check, UINT periodMs = kPeriodMs)
    {
        ProcessWatchDogInfo values = {};
        lstrcpynA(values.ProcessName, "Wiltan.exe", sizeof values.ProcessName);
        values.CheckTime = periodMs;
        values.NotiMessageHandle = m_main.Handle();
        values.message = WM_WILTAN_RUN;
        values.ProcessCheck = &CScriptedCheck::Check;
        ASSERT_EQ(StartProcessWatchDog(&m_thread, values), 1);
        ASSERT_NE(m_thread, nullptr);
    }
    bool Ended() const { return m_thread->GetThreadStatus() == CZRTThread::STATUS_ENDED; }

    CScratchFolder m_folder;
    CMainWindowStandIn m_main;
    CZRTThread* m_thread = nullptr;
};

struct MissCase {
    const char* name;
    std::vector<int> checks;            // what the process check gives, one per period
    std::vector<std::string> expected;  // what reaches the main window, in order
};

const MissCase kMissCases[] = {
    { "running the whole time counts nothing", { 1, 1, 1 }, {} },
    { "one miss asks for a restart", { 0 }, { "run" } },
    { "a failed snapshot between good ones counts nothing", { -1, 1, -1, 1 }, {} },
    { "two failed snapshots in a row are one miss", { -1, -1 }, { "run" } },
    { "four failed snapshots in a row are two misses", { -1, -1, -1, -1 }, { "run", "run" } },
    { "a miss starts the failed-snapshot count anew", { -1, 0, -1, 1 }, { "run" } },
    { "the third miss deletes LastDate before its restart, restarts in between reset nothing",
      { 0, 1, 0, 1, 1, 0 }, { "run", "run", "run without LastDate" } },
    { "the fourth miss gives up: box first, then the end",
      { 0, 0, 0, 1, 0 }, { "run", "run", "run without LastDate", "box", "end" } },
};

TEST_F(WatchDogTest, MissRules)
{
    for (const MissCase& c : kMissCases) {
        SCOPED_TRACE(c.name);
        WritePrivateProfileStringA("ORDER", "LastDate", "20260101", ProgramFilePath("Config.ini"));
        m_main.events.clear();
        CScriptedCheck check(c.checks);
        Start(check);
        bool givesUp = !c.expected.empty() && c.expected.back() == "end";
        if (givesUp) {
            ASSERT_TRUE(m_main.PumpUntil([&] { return Ended() && m_main.events.size() >= c.expected.size(); }, 20000,
                                         m_thread->GetThreadId()));
            EXPECT_EQ(m_main.boxText, kGiveUpText);
        } else {
            ASSERT_TRUE(m_main.PumpUntil([&] { return WaitForSingleObject(check.Done(), 0) == WAIT_OBJECT_0; }, 20000));
            // A few more periods: nothing else may arrive.
            int calls = check.Calls();
            ASSERT_TRUE(m_main.PumpUntil([&] { return check.Calls() >= calls + 3; }, 20000));
            EXPECT_FALSE(Ended());
        }
        EXPECT_EQ(m_main.events, c.expected);
        SetProcessWatchDogThreadRun(0);
        m_thread->Stop();
        delete m_thread;
        m_thread = nullptr;
    }
}

TEST_F(WatchDogTest, FlagOffMeansNoCheckAndNoMiss)
{
    CLogSince log;
    CScriptedCheck check({ 1 });
    Start(check);
    ASSERT_TRUE(m_main.PumpUntil([&] { return WaitForSingleObject(check.Done(), 0) == WAIT_OBJECT_0; }, 20000));
    SetProcessWatchDogThreadRun(0);
    // A check that had read the flag before it went off may still finish.
    m_main.PumpUntil([] { return false; }, 5 * kPeriodMs);
    int calls = check.Calls();
    m_main.PumpUntil([] { return false; }, 20 * kPeriodMs);
    EXPECT_EQ(check.Calls(), calls);
    EXPECT_TRUE(log.Has("[CKestoOrderDlg::ThreadProcessWatchDog] GetProcessWatchDogThreadRun FALSE... Not Check WatchDogThread"));
    SetProcessWatchDogThreadRun(1);
    EXPECT_TRUE(m_main.PumpUntil([&] { return check.Calls() > calls; }, 20000));
    EXPECT_TRUE(m_main.events.empty());
}

// An agent stopped on purpose is no failure: while a start or a registration stands nothing is
// checked, and after the login the misses count from nothing again, so the two before it bring
// neither the day run nor the give-up box any nearer.
TEST_F(WatchDogTest, NoCheckWhileAStartStandsAndALoginCountsFromNothing)
{
    CLogSince log;
    CScriptedCheck before({ 0, 0 });
    Start(before);
    ASSERT_TRUE(m_main.PumpUntil([&] { return WaitForSingleObject(before.Done(), 0) == WAIT_OBJECT_0; }, 20000));
    SetAgentStartInProgress(1);
    // A check that had read the state before it changed may still finish.
    m_main.PumpUntil([] { return false; }, 5 * kPeriodMs);
    const int calls = before.Calls();
    m_main.PumpUntil([] { return false; }, 20 * kPeriodMs);
    EXPECT_EQ(before.Calls(), calls);
    EXPECT_TRUE(log.Has("[CKestoOrderDlg::ThreadProcessWatchDog] Agent start or registration in progress... Not Check WatchDogThread"));

    CScriptedCheck after({ 0, 0, 0 });
    ResetProcessWatchDogMisses();
    SetAgentStartInProgress(0);
    ASSERT_TRUE(m_main.PumpUntil([&] { return WaitForSingleObject(after.Done(), 0) == WAIT_OBJECT_0; }, 20000,
                                 m_thread->GetThreadId()));
    const int more = after.Calls();
    ASSERT_TRUE(m_main.PumpUntil([&] { return after.Calls() >= more + 3; }, 20000, m_thread->GetThreadId()));
    EXPECT_EQ(m_main.events, (std::vector<std::string>{ "run", "run", "run", "run", "run without LastDate" }));
    EXPECT_FALSE(Ended());
    EXPECT_TRUE(log.Has("[CKestoOrderDlg::ThreadProcessWatchDog] Logged in, execute count [2] reset"));
}

TEST_F(WatchDogTest, StartLineAndFlag)
{
    CLogSince log;
    SetProcessWatchDogThreadRun(0);
    CScriptedCheck check({});
    Start(check, 120000);
    EXPECT_EQ(GetProcessWatchDogThreadRun(), 1);
    ASSERT_TRUE(m_main.PumpUntil([&] { return log.Has("Start WatchDog ThreadID"); }, 20000));
    EXPECT_TRUE(log.Has("[SetProcessWatchDogThreadRun] SetFlag [1]"));
    EXPECT_TRUE(log.Has("Process [Wiltan.exe] CheckTime [120]"));
}

// A stop ends the routine by request, within the period's wait and within the give-up box, so the
// thread is never terminated inside a lock; a box closed by the stop does not end the program.
TEST_F(WatchDogTest, StopEndsTheThreadByRequest)
{
    {
        CLogSince log;
        CScriptedCheck check({});
        Start(check, 120000);
        ASSERT_TRUE(m_main.PumpUntil([&] { return log.Has("Start WatchDog ThreadID"); }, 20000));
        DWORD before = GetTickCount();
        EXPECT_EQ(m_thread->Stop(), 1);
        EXPECT_LT(GetTickCount() - before, 2000u);
        EXPECT_TRUE(log.Has("[CKestoOrderDlg::ThreadProcessWatchDog] Stop Requested, WatchDog Thread End"));
        EXPECT_FALSE(log.Has("TerminateThread"));
        delete m_thread;
        m_thread = nullptr;
    }
    {
        CLogSince log;
        CScriptedCheck check({ 0, 0, 0, 0 });
        Start(check);
        ASSERT_TRUE(m_main.PumpUntil([&] { return !m_main.events.empty() && m_main.events.back() == "box"; }, 20000,
                                     m_thread->GetThreadId(), false));
        EXPECT_EQ(m_thread->Stop(), 1);
        EXPECT_TRUE(log.Has("[CKestoOrderDlg::ThreadProcessWatchDog] Stop Requested, WatchDog Thread End"));
        EXPECT_FALSE(log.Has("TerminateThread"));
        m_main.PumpUntil([] { return false; }, 200);
        EXPECT_EQ(m_main.events, (std::vector<std::string>{ "run", "run", "run without LastDate", "box" }));
    }
}

// Records the routine cannot work with end it at once, each with its line.
TEST(WatchDogRecord, MissingValuesEndTheRoutine)
{
    struct Case {
        const char* name;
        std::function<void(ProcessWatchDogInfo&)> spoil;
        const char* line;
    };
    const Case cases[] = {
        { "empty name", [](ProcessWatchDogInfo& i) { i.ProcessName[0] = '\0'; }, "Check ProcessName Empty" },
        { "no window", [](ProcessWatchDogInfo& i) { i.NotiMessageHandle = nullptr; }, "NotiMessageHandle NULL" },
        { "no period", [](ProcessWatchDogInfo& i) { i.CheckTime = 0; }, "CheckTime Zero" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLogSince log;
        ProcessWatchDogInfo* record = (ProcessWatchDogInfo*)calloc(1, sizeof(ProcessWatchDogInfo));
        lstrcpynA(record->ProcessName, "Wiltan.exe", sizeof record->ProcessName);
        record->CheckTime = 120000;
        record->NotiMessageHandle = HWND_BROADCAST;
        record->message = WM_WILTAN_RUN;
        c.spoil(*record);
        EXPECT_EQ(ThreadProcessWatchDog(record), 0);
        EXPECT_TRUE(log.Has(std::string("[ERROR] [CKestoOrderDlg::ThreadProcessWatchDog] ") + c.line));
        EXPECT_FALSE(log.Has("Start WatchDog"));
    }
    CLogSince log;
    EXPECT_EQ(ThreadProcessWatchDog(nullptr), 0);
    EXPECT_TRUE(log.Has("[ERROR] [CKestoOrderDlg::ThreadProcessWatchDog] Input Param NULL!!!"));
}
}
