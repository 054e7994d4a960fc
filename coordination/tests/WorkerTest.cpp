// Worker threads over the base class: pushes and pops, the loop, the report queue, and the stop at exit.
#include "CBaseCtrlProcess.h"
#include "CSimpleLog.h"
#include "CToastCtrlProcess.h"
#include "CZRTCriticalSection.h"
#include "TestSupport.h"
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

namespace {
// A worker whose handling can be slowed down or held, recording what it handled.
class CTestWorker : public CBaseCtrlProcess {
public:
    explicit CTestWorker(const char* name) : m_name(name), m_release(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
        m_started(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~CTestWorker() override
    {
        StopCtrlProcess();
        CloseHandle(m_release);
        CloseHandle(m_started);
    }

    int StartCtrlProcess() override { return StartThread(m_name.c_str(), &Routine); }
    bool Stop() { return StopCtrlProcess(); }

    // The first item waits this long (or, with INFINITE, until Release).
    DWORD firstItemMs = 0;
    // 0: the loop must leave the queue alone (as the event worker does while the print queue is full).
    volatile LONG ready = 1;
    void Release() { SetEvent(m_release); }
    bool WaitFirstItem(DWORD ms) { return WaitForSingleObject(m_started, ms) == WAIT_OBJECT_0; }

    std::vector<int> Handled()
    {
        CZRTCriticalAutoRelease hold(&m_lock);
        return m_handled;
    }

protected:
    void HandleEvent(int eventType, CString& data) override
    {
        bool first;
        {
            CZRTCriticalAutoRelease hold(&m_lock);
            first = m_handled.empty();
            m_handled.push_back(eventType);
        }
        EXPECT_EQ(data, CString("item"));
        if (first) {
            SetEvent(m_started);
            if (firstItemMs) WaitForSingleObject(m_release, firstItemMs);
        }
    }

    bool IsReadyForNextEvent() override { return ready != 0; }

private:
    static unsigned __stdcall Routine(void* p)
    {
        CTestWorker* self = static_cast<CTestWorker*>(p);
        self->RunEventLoop(self->m_name.c_str(), "End Thread");
        return 0;
    }

    std::string m_name;
    HANDLE m_release;
    HANDLE m_started;
    CZRTCriticalSection m_lock;  // guards m_handled
    std::vector<int> m_handled;
};

// Log text written after this marker.
class LogSince {
public:
    LogSince()
    {
        StartTestLog();
        static int n = 0;
        m_marker = "[TEST] marker " + std::to_string(++n) + "\r\n";
        LOG_INFO("%s", m_marker.substr(0, m_marker.size() - 2).c_str());
    }
    std::string Text() const
    {
        std::string all = TestLogText();
        size_t at = all.find(m_marker);
        return at == std::string::npos ? std::string() : all.substr(at + m_marker.size());
    }
    int Count(const std::string& what) const
    {
        std::string t = Text();
        int n = 0;
        for (size_t at = t.find(what); at != std::string::npos; at = t.find(what, at + 1)) ++n;
        return n;
    }
    // The lines holding any of the texts, in log order, without their time stamps.
    std::vector<std::string> Lines(const std::vector<std::string>& any) const
    {
        std::vector<std::string> out;
        std::string t = Text();
        size_t start = 0;
        while (start < t.size()) {
            size_t end = t.find("\r\n", start);
            if (end == std::string::npos) end = t.size();
            std::string line = t.substr(start, end - start);
            for (const std::string& a : any) {
                if (line.find(a) != std::string::npos) {
                    out.push_back(line.substr(line.find(']') + 1));
                    break;
                }
            }
            start = end + 2;
        }
        return out;
    }

private:
    std::string m_marker;
};

bool WaitFor(const std::function<bool()>& done, DWORD ms = 5000)
{
    for (DWORD waited = 0; waited < ms; waited += 10) {
        if (done()) return true;
        Sleep(10);
    }
    return done();
}

TEST(WorkerQueueTest, HundredAcceptedThenRefusedWithItsLine)
{
    LogSince log;
    CTestWorker w("CTestWorker::Start");
    for (int i = 0; i < 100; ++i) ASSERT_EQ(w.PushQueueCtrlData(7, "item"), 1);
    EXPECT_EQ(w.PushQueueCtrlData(7, "item"), 0);
    EXPECT_EQ(w.GetEventQueueCount(), 100);
    EXPECT_EQ(log.Count("[ERROR] [CBaseCtrlProcess::PushQueueCtrlData] Queue Put Fail... EventType [7] "
                        "Queue MaxSize [100], Current Cnt [100]"), 1);
}

TEST(WorkerQueueTest, PopGivesTheFieldsAndAnEmptyQueueLogsCountZero)
{
    LogSince log;
    CTestWorker w("CTestWorker::Start");
    w.PushQueueCtrlData(36001, "[{\"no\":\"1\"}]");
    int type = 0, value = -1;
    CString data;
    ASSERT_EQ(w.PopQueueCtrlData(&type, &data, &value), 1);
    EXPECT_EQ(type, 36001);
    EXPECT_EQ(data, CString("[{\"no\":\"1\"}]"));
    EXPECT_EQ(value, 0);
    EXPECT_EQ(w.PopQueueCtrlData(&type, &data, &value), 0);
    EXPECT_EQ(log.Count("[ERROR] [CBaseCtrlProcess::PopQueueCtrlData] QueuePrint Pop QueueData Fail Queue Count [0]"),
              1);
}

TEST(WorkerQueueTest, ReportsLandInTheReportWorkersQueueWhateverObjectTakesThem)
{
    LogSince log;
    CTestWorker other("CTestWorker::Start");
    {
        CToastCtrlProcess report;
        EXPECT_EQ(other.PushToastQueueCtrlData(1, "port open failed"), 1);
        EXPECT_EQ(CBaseCtrlProcess::PushToastReport(0, "print failed"), 1);
        EXPECT_EQ(other.GetToastQueueCount(), 0);
        ASSERT_EQ(report.GetToastQueueCount(), 2);
        int type = -1;
        CString text;
        ASSERT_EQ(report.PopToastQueueCtrlData(&type, &text), 1);
        EXPECT_EQ(type, 1);
        EXPECT_EQ(text, CString("port open failed"));
    }
    // The report worker is gone (as at exit, where it is destroyed first): reports are refused.
    EXPECT_EQ(other.PushToastQueueCtrlData(0, "late"), 0);
}

TEST(WorkerLoopTest, EveryAcceptedItemIsHandledOnceInOrder)
{
    LogSince log;
    CTestWorker w("CTestWorker::Start");
    ASSERT_EQ(w.StartCtrlProcess(), 0);
    EXPECT_EQ(w.StartCtrlProcess(), 0);
    EXPECT_EQ(log.Count("[INFO ] [CTestWorker::Start] Already Running Thread"), 1);
    std::vector<int> expected;
    for (int burst = 0; burst < 3; ++burst) {
        for (int i = 0; i < 100; ++i) {
            int id = burst * 100 + i;
            if (w.PushQueueCtrlData(id, "item")) expected.push_back(id);
        }
        ASSERT_TRUE(WaitFor([&] { return w.Handled().size() == expected.size(); })) << "burst " << burst;
    }
    EXPECT_EQ(w.Handled(), expected);
    EXPECT_EQ(expected.size(), 300u);
}

// A worker that is not ready leaves its items queued, in order, and takes them once it is; the
// queue stays full meanwhile, so producers are refused instead of items being dropped later.
TEST(WorkerLoopTest, HeldItemsStayQueuedUntilTheWorkerIsReady)
{
    CTestWorker w("CTestWorker::Start");
    w.ready = 0;
    ASSERT_EQ(w.StartCtrlProcess(), 0);
    std::vector<int> expected;
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(w.PushQueueCtrlData(i, "item"), 1);
        expected.push_back(i);
    }
    Sleep(300);  // several retry looks
    EXPECT_TRUE(w.Handled().empty());
    EXPECT_EQ(w.GetEventQueueCount(), 100);
    EXPECT_EQ(w.PushQueueCtrlData(100, "item"), 0);
    InterlockedExchange(&w.ready, 1);
    ASSERT_TRUE(WaitFor([&] { return w.Handled().size() == expected.size(); }));
    EXPECT_EQ(w.Handled(), expected);
    // And an idle worker still sees a new item and its stop request without a poll.
    ASSERT_EQ(w.PushQueueCtrlData(101, "item"), 1);
    ASSERT_TRUE(WaitFor([&] { return w.Handled().size() == expected.size() + 1; }));
    EXPECT_TRUE(w.Stop());
}

TEST(WorkerStopTest, NeverStartedWorkerLogsTheStartLineOnceAndNoEnd)
{
    LogSince log;
    {
        CTestWorker w("CTestWorker::Start");
        w.PushQueueCtrlData(1, "item");
    }
    EXPECT_EQ(log.Count("[CBaseCtrlProcess::~CBaseCtrlProcess] Destructor Thread Exit Start"), 1);
    EXPECT_EQ(log.Count("Destructor Thread Exit End"), 0);
}

// As at exit: the report, print and event workers in that order, each asked to end, waited for,
// and only then rid of what is still queued; queued items are never handled after the stop.
TEST(WorkerStopTest, WorkersStopInOrderAndQueuedItemsAreDroppedAfterTheirThreadEnded)
{
    LogSince log;
    CTestWorker* report = new CTestWorker("Report");
    CTestWorker* print = new CTestWorker("Print");
    CTestWorker* event = new CTestWorker("Event");
    for (CTestWorker* w : { event, print, report }) {
        w->firstItemMs = 300;
        ASSERT_EQ(w->StartCtrlProcess(), 0);
        w->PushQueueCtrlData(1, "item");
        ASSERT_TRUE(w->WaitFirstItem(3000));
        for (int i = 2; i <= 6; ++i) w->PushQueueCtrlData(i, "item");  // wait for the next pass
    }
    delete report;
    delete print;
    delete event;
    std::vector<std::string> expected;
    for (const char* name : { "Report", "Print", "Event" }) {
        expected.push_back("[INFO ] [CBaseCtrlProcess::~CBaseCtrlProcess] Destructor Thread Exit Start");
        expected.push_back("[INFO ] [CBaseCtrlProcess::~CBaseCtrlProcess] Destructor Thread Exit Start");
        expected.push_back(std::string("[INFO ] [") + name + "] End Thread");
        expected.push_back("[INFO ] [CBaseCtrlProcess::~CBaseCtrlProcess] Destructor Thread Exit End");
    }
    EXPECT_EQ(log.Lines({ "Destructor Thread Exit", "End Thread" }), expected);
}

TEST(WorkerStopTest, HandledBeforeStopOnlyTheItemsOfThePassInProgress)
{
    CTestWorker* w = new CTestWorker("Worker");
    w->firstItemMs = 300;
    ASSERT_EQ(w->StartCtrlProcess(), 0);
    w->PushQueueCtrlData(1, "item");
    ASSERT_TRUE(w->WaitFirstItem(3000));
    for (int i = 2; i <= 6; ++i) w->PushQueueCtrlData(i, "item");
    ASSERT_TRUE(w->Stop());
    EXPECT_EQ(w->Handled(), std::vector<int>{ 1 });
    EXPECT_EQ(w->GetEventQueueCount(), 0);
    delete w;
}

// A thread stuck in its handler is never terminated: it is left running with its queue intact.
TEST(WorkerStopTest, ThreadThatDoesNotEndIsLeftRunningWithNothingFreed)
{
    LogSince log;
    CTestWorker* w = new CTestWorker("Stuck");
    w->firstItemMs = INFINITE;
    ASSERT_EQ(w->StartCtrlProcess(), 0);
    w->PushQueueCtrlData(1, "item");
    ASSERT_TRUE(w->WaitFirstItem(3000));
    for (int i = 2; i <= 4; ++i) w->PushQueueCtrlData(i, "item");
    const int leftBefore = CBaseCtrlProcess::GetThreadsLeftRunning();
    DWORD t0 = GetTickCount();
    EXPECT_FALSE(w->Stop());
    EXPECT_GE(GetTickCount() - t0, 2900u);
    EXPECT_EQ(CBaseCtrlProcess::GetThreadsLeftRunning(), leftBefore + 1);
    EXPECT_EQ(log.Count("[WARN ] [CBaseCtrlProcess::~CBaseCtrlProcess] Thread did not end within 3000 ms"), 1);
    EXPECT_EQ(log.Count("Destructor Thread Exit End"), 0);
    EXPECT_EQ(w->GetEventQueueCount(), 3);
    // Released, the thread ends its pass and sees the exit request; only then may it be freed.
    w->Release();
    ASSERT_TRUE(WaitFor([&] { return log.Count("[INFO ] [Stuck] End Thread") == 1; }));
    EXPECT_EQ(w->Handled(), std::vector<int>{ 1 });
    Sleep(50);
    delete w;
}
}
