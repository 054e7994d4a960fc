// CZRTThread start/stop rules, the scoped lock holder, and termination that keeps the log whole.
#include "CZRTThread.h"
#include "CScopedHandle.h"
#include "CSimpleLog.h"
#include "TestSupport.h"
#include <gtest/gtest.h>
#include <process.h>
#include <atomic>
#include <regex>
#include <stdexcept>
#include <string>

namespace {
// What one run of a routine saw; events are manual-reset.
struct RunRecord {
    CScopedHandle entered{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    CScopedHandle release{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    std::atomic<int> runs{0};
};

int BlockingRoutine(void* user)
{
    RunRecord* r = static_cast<RunRecord*>(user);
    ++r->runs;
    SetEvent(r->entered.Get());
    WaitForSingleObject(r->release.Get(), INFINITE);
    return 0;
}

int QuickRoutine(void* user)
{
    RunRecord* r = static_cast<RunRecord*>(user);
    ++r->runs;
    SetEvent(r->entered.Get());
    return 0;
}

int ThrowingRoutine(void* user)
{
    SetEvent(static_cast<RunRecord*>(user)->entered.Get());
    throw std::runtime_error("routine failure");
}

int MinusOneRoutine(void* user)
{
    SetEvent(static_cast<RunRecord*>(user)->entered.Get());
    return -1;
}

bool WaitForStatus(const CZRTThread& t, int status, DWORD ms = 10000)
{
    for (DWORD waited = 0; waited < ms; waited += 5) {
        if (t.GetThreadStatus() == status) return true;
        Sleep(5);
    }
    return t.GetThreadStatus() == status;
}

// A handle of our own on the wrapper's thread, to see it end.
CScopedHandle OpenWorker(const CZRTThread& t)
{
    return CScopedHandle(OpenThread(SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, t.GetThreadId()));
}

TEST(CZRTThread, StartTwiceIsRefusedAndLeavesTheRunningThreadAlone)
{
    RunRecord first, second;
    CZRTThread t(&BlockingRoutine);
    EXPECT_EQ(CZRTThread::STATUS_CREATED, t.GetThreadStatus());
    ASSERT_TRUE(t.Start(&first));
    EXPECT_FALSE(t.Start(&second)); // at once, before the new thread may have been scheduled
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(first.entered.Get(), 10000));
    EXPECT_FALSE(t.Start(&second));
    SetEvent(first.release.Get());
    ASSERT_TRUE(WaitForStatus(t, CZRTThread::STATUS_ENDED));
    EXPECT_EQ(1, first.runs.load());
    EXPECT_EQ(0, second.runs.load());
}

TEST(CZRTThread, StartAfterTheRoutineEndedRunsItAgainWithNewUserData)
{
    RunRecord first, second;
    CZRTThread t(&QuickRoutine);
    ASSERT_TRUE(t.Start(&first));
    ASSERT_TRUE(WaitForStatus(t, CZRTThread::STATUS_ENDED));
    const DWORD firstId = t.GetThreadId();
    ASSERT_TRUE(t.Start(&second));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(second.entered.Get(), 10000));
    ASSERT_TRUE(WaitForStatus(t, CZRTThread::STATUS_ENDED));
    EXPECT_EQ(1, first.runs.load());
    EXPECT_EQ(1, second.runs.load());
    EXPECT_NE(firstId, t.GetThreadId());
}

TEST(CZRTThread, StopAfterTheRoutineEnded)
{
    RunRecord run, again;
    CZRTThread t(&QuickRoutine);
    ASSERT_TRUE(t.Start(&run));
    ASSERT_TRUE(WaitForStatus(t, CZRTThread::STATUS_ENDED));
    EXPECT_FALSE(t.Stop()); // closes the handle
    EXPECT_FALSE(t.Stop()); // nothing left to close
    EXPECT_EQ(CZRTThread::STATUS_ENDED, t.GetThreadStatus());
    ASSERT_TRUE(t.Start(&again)); // a stopped wrapper can start anew
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(again.entered.Get(), 10000));
}

TEST(CZRTThread, StopWhileRunningTerminates)
{
    StartTestLog();
    RunRecord run;
    CZRTThread t(&BlockingRoutine);
    ASSERT_TRUE(t.Start(&run));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(run.entered.Get(), 10000));
    CScopedHandle worker = OpenWorker(t);
    ASSERT_TRUE(worker.IsValid());
    EXPECT_TRUE(t.Stop());
    EXPECT_EQ(CZRTThread::STATUS_ENDED, t.GetThreadStatus());
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(worker.Get(), 10000));
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(worker.Get(), &code));
    EXPECT_EQ(0xFFFFFFFFu, code);
    char line[96];
    snprintf(line, sizeof line, "[DEBUG] [CZRTThread::Stop] TerminateThread !!! [%d]\r\n", (int)t.GetThreadId());
    EXPECT_NE(std::string::npos, TestLogText().find(line));
    EXPECT_FALSE(t.Stop());
}

TEST(CZRTThread, StopOfANeverStartedThread)
{
    RunRecord run;
    CZRTThread t(&BlockingRoutine);
    EXPECT_TRUE(t.Stop());
    EXPECT_EQ(CZRTThread::STATUS_ENDED, t.GetThreadStatus());
    Sleep(50);
    EXPECT_EQ(0, run.runs.load());
}

TEST(CZRTThread, RoutineThatThrowsEndsQuietly)
{
    StartTestLog();
    const std::string before = TestLogText();
    RunRecord run;
    CZRTThread t(&ThrowingRoutine);
    ASSERT_TRUE(t.Start(&run));
    ASSERT_TRUE(WaitForStatus(t, CZRTThread::STATUS_ENDED));
    CScopedHandle worker = OpenWorker(t);
    if (worker.IsValid()) WaitForSingleObject(worker.Get(), 10000);
    EXPECT_EQ(before, TestLogText());
}

TEST(CZRTThread, RoutineReturningMinusOneLeavesStatusRunning)
{
    RunRecord run;
    CZRTThread t(&MinusOneRoutine);
    ASSERT_TRUE(t.Start(&run));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(run.entered.Get(), 10000));
    CScopedHandle worker = OpenWorker(t);
    ASSERT_TRUE(worker.IsValid());
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(worker.Get(), 10000));
    EXPECT_EQ(CZRTThread::STATUS_RUNNING, t.GetThreadStatus());
    EXPECT_TRUE(t.Stop());
    EXPECT_EQ(CZRTThread::STATUS_ENDED, t.GetThreadStatus());
}

TEST(CZRTThread, WithoutARoutineNothingIsCreated)
{
    CZRTThread t(nullptr);
    EXPECT_EQ(CZRTThread::STATUS_NOT_CREATED, t.GetThreadStatus());
    EXPECT_FALSE(t.Start(nullptr));
    EXPECT_FALSE(t.Stop());
}

TEST(CZRTThread, DestructorStopsARunningThread)
{
    RunRecord run;
    CScopedHandle worker;
    {
        CZRTThread t(&BlockingRoutine);
        ASSERT_TRUE(t.Start(&run));
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(run.entered.Get(), 10000));
        worker = OpenWorker(t);
    }
    ASSERT_TRUE(worker.IsValid());
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(worker.Get(), 10000));
}

int SpinningLogger(void* user)
{
    SetEvent(static_cast<RunRecord*>(user)->entered.Get());
    const std::string body(300, 'w');
    for (int i = 0;; ++i) LOG_DEBUG("[%s] %d %s", "Spinner", i, body.c_str());
}

unsigned __stdcall LogOneLine(void*)
{
    LOG_INFO("[%s] after the stop", "LogOneLine");
    return 0;
}

// A routine stopped while it logs as fast as it can: no half line in the file, and the log's
// lock is free for everybody else afterwards.
TEST(CZRTThread, TerminationNeverCutsALogLine)
{
    StartTestLog();
    for (int round = 0; round < 5; ++round) {
        RunRecord run;
        CZRTThread t(&SpinningLogger);
        ASSERT_TRUE(t.Start(&run));
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(run.entered.Get(), 10000));
        Sleep(20 + 10 * round);
        EXPECT_TRUE(t.Stop());
        CScopedHandle other(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &LogOneLine, nullptr, 0, nullptr)));
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(other.Get(), 10000)) << "the log's lock was left held";
    }
    const std::string text = TestLogText();
    const std::regex whole(R"(\[\d\d:\d\d:\d\d\.\d{3}\]\[DEBUG\] \[Spinner\] \d+ w{300})");
    size_t start = 0;
    int spinnerLines = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        ASSERT_NE(std::string::npos, end) << "unterminated last line";
        const std::string line = text.substr(start, end - start);
        if (line.find("Spinner") != std::string::npos) {
            ASSERT_TRUE(std::regex_match(line, whole)) << line.substr(0, 80);
            ++spinnerLines;
        }
        start = end + 2;
    }
    EXPECT_GT(spinnerLines, 0);
    EXPECT_NE(std::string::npos, text.find("[LogOneLine] after the stop"));
}

// Stops that come right after the start or right after the routine returned (the thread is in its
// start-up or on its way out, holding the loader's lock) or while it runs, many times: every thread
// ends, and new threads still start.
TEST(CZRTThread, StopsAtTheRoutinesEndLeaveThreadsStartable)
{
    StartTestLog();
    for (int round = 0; round < 100; ++round) {
        RunRecord run;
        CZRTThread t(round % 2 ? &QuickRoutine : &BlockingRoutine);
        ASSERT_TRUE(t.Start(&run));
        // Every third stop comes right after the start, before the routine may have begun.
        if (round % 3) {
            ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(run.entered.Get(), 10000)) << "round " << round;
        }
        CScopedHandle worker = OpenWorker(t);
        t.Stop();
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(worker.Get(), 10000)) << "round " << round;
    }
    RunRecord last;
    CZRTThread t(&QuickRoutine);
    ASSERT_TRUE(t.Start(&last));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(last.entered.Get(), 10000)) << "new threads no longer start";
}

// A thread whose start-up takes longer than the wrapper's phase wait: the program's thread-attach
// callback (run under the loader's lock, as a library's thread attach is) sleeps for the chosen thread.
std::atomic<DWORD> g_slowStartThread{0};
HANDLE g_slowStartEntered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
HANDLE g_slowStartLeft = CreateEventA(nullptr, TRUE, FALSE, nullptr);
const DWORD kSlowStartMs = 7000;

void NTAPI SlowStartCallback(PVOID, DWORD reason, PVOID)
{
    if (reason != DLL_THREAD_ATTACH || g_slowStartThread.load() == 0 || GetCurrentThreadId() != g_slowStartThread)
        return;
    SetEvent(g_slowStartEntered);
    Sleep(kSlowStartMs);
    SetEvent(g_slowStartLeft);
}
extern "C" {
__attribute__((section(".CRT$XLF"), used)) PIMAGE_TLS_CALLBACK g_slowStartCallback = SlowStartCallback;
}

// A stop while the thread is still in its start-up never ends it there (it may hold the loader's
// lock): the stop waits, says so in the log, and threads still start afterwards.
TEST(CZRTThread, AStopDuringTheStartUpWaitsForItInsteadOfEndingIt)
{
    StartTestLog();
    RunRecord run;
    CZRTThread t(&BlockingRoutine);
    g_slowStartThread = t.GetThreadId();
    ASSERT_TRUE(t.Start(&run));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(g_slowStartEntered, 10000)) << "no thread-attach callback";
    CScopedHandle worker = OpenWorker(t);
    t.Stop();
    g_slowStartThread = 0;
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(g_slowStartLeft, 0)) << "ended inside its start-up";
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(worker.Get(), 10000));
    char line[160];
    snprintf(line, sizeof line, "[WARN ] [CZRTThread::Stop] Thread [%d] still in its start-up after ",
             (int)t.GetThreadId());
    EXPECT_NE(std::string::npos, TestLogText().find(line)) << TestLogText();
    RunRecord last;
    CZRTThread next(&QuickRoutine);
    ASSERT_TRUE(next.Start(&last));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(last.entered.Get(), 10000)) << "new threads no longer start";
}

// Counts the calls that reach the section.
class CCountingSection : public CZRTCriticalSection {
public:
    void Lock() override { ++locks; CZRTCriticalSection::Lock(); }
    void Unlock() override { ++unlocks; CZRTCriticalSection::Unlock(); }
    int locks = 0;
    int unlocks = 0;
};

TEST(CZRTCriticalAutoRelease, LocksOnceAndUnlocksAtScopeEnd)
{
    CCountingSection section;
    {
        CZRTCriticalAutoRelease hold(&section);
        EXPECT_EQ(1, section.locks);
        EXPECT_EQ(0, section.unlocks);
        CZRTCriticalAutoRelease again(&section); // re-entrant for its owner
        EXPECT_EQ(2, section.locks);
    }
    EXPECT_EQ(2, section.unlocks);
    { CZRTCriticalAutoRelease none(nullptr); } // neither locks nor unlocks anything
    EXPECT_EQ(2, section.locks);
    EXPECT_EQ(2, section.unlocks);
}
}
