// CPrintLane: a printer's sending and ending threads, their hand-over of jobs and results, and the
// printer's lock between jobs.
#include "CPrintLane.h"
#include "CPrinterLock.h"
#include "CSelfDump.h"
#include "CSimpleLog.h"
#include "RequestInHand.h"

namespace {
const char* const kName = "CPrintLane";
// The lane stops once every job has come back, so its threads end at once; this bounds a thread that
// is stuck all the same.
const DWORD kStopJoinMs = 5000;
// How often a wait for the lane's ending jobs looks again (each end wakes it too).
const DWORD kEndLookMs = 200;

// A job whose printing or end threw: it failed, and its printer is let go.
void FailThrown(CPrintJob& job)
{
    job.ending.reset();
    job.flags |= CPrintJob::PRINT_FAIL;
    job.portFailed = true;
}
}

CPrintLane::CPrintLane(int index, void (*wake)(), const volatile LONG* stop)
    : m_index(index), m_wake(wake), m_stop(stop), m_sendWake(CreateEventA(nullptr, FALSE, FALSE, nullptr)),
      m_endWake(CreateEventA(nullptr, FALSE, FALSE, nullptr)), m_endDone(CreateEventA(nullptr, FALSE, FALSE, nullptr))
{
}

CPrintLane::~CPrintLane() { Stop(); }

bool CPrintLane::Start()
{
    if (m_started) return true;
    if (!m_sendWake.IsValid() || !m_endWake.IsValid() || !m_endDone.IsValid() || !m_sender.Start(&SendRoutine, this)) {
        LOG_ERROR("[%s] Printer(%d) lane not started [%d]: its jobs go out on the print worker's thread", kName,
                  m_index + 1, (int)GetLastError());
        return false;
    }
    if (!m_ender.Start(&EndRoutine, this)) {
        LOG_ERROR("[%s] Printer(%d) lane's ending thread not started [%d]: its jobs end where they are sent", kName,
                  m_index + 1, (int)GetLastError());
    }
    m_started = true;
    return true;
}

bool CPrintLane::IsFree() const
{
    CZRTCriticalAutoRelease hold(&m_lock);
    return !m_sending && m_ending.size() < MAX_OPEN_ENDS;
}

void CPrintLane::Hand(std::unique_ptr<CPrintJob> job)
{
    if (!m_started) {
        // Without its threads the job goes out here, and ends here.
        job->endApart = false;
        {
            CZRTCriticalAutoRelease hold(&m_lock);
            m_sending = true;
        }
        CPrinterJobStopScope stop(m_stop);
        Run(std::move(job));
        ReleaseWhenIdle();
        return;
    }
    if (!m_ender.IsStarted()) job->endApart = false;
    {
        CZRTCriticalAutoRelease hold(&m_lock);
        m_job = std::move(job);
        m_sending = true;
    }
    SetEvent(m_sendWake.Get());
}

std::vector<std::unique_ptr<CPrintJob>> CPrintLane::TakeResults()
{
    CZRTCriticalAutoRelease hold(&m_lock);
    std::vector<std::unique_ptr<CPrintJob>> results;
    results.swap(m_results);
    return results;
}

void CPrintLane::Stop()
{
    if (!m_started) return;
    m_started = false;
    {
        CZRTCriticalAutoRelease hold(&m_lock);
        m_exit = true;
    }
    SetEvent(m_sendWake.Get());
    SetEvent(m_endWake.Get());
    if (!m_sender.Join(kStopJoinMs, false) || !m_ender.Join(kStopJoinMs, false))
        LOG_WARN("[%s] Printer(%d) lane did not end within [%d] ms", kName, m_index + 1, (int)kStopJoinMs);
}

unsigned __stdcall CPrintLane::SendRoutine(void* lane)
{
    CSelfDump::ReserveCrashStack();
    static_cast<CPrintLane*>(lane)->SendLoop();
    return 0;
}

unsigned __stdcall CPrintLane::EndRoutine(void* lane)
{
    CSelfDump::ReserveCrashStack();
    static_cast<CPrintLane*>(lane)->EndLoop();
    return 0;
}

void CPrintLane::SendLoop()
{
    CPrinterJobStopScope stop(m_stop);
    for (;;) {
        WaitForSingleObject(m_sendWake.Get(), INFINITE);
        std::unique_ptr<CPrintJob> job;
        bool exit = false;
        {
            CZRTCriticalAutoRelease hold(&m_lock);
            job = std::move(m_job);
            exit = m_exit;
        }
        if (job) Run(std::move(job));
        ReleaseWhenIdle();
        if (exit && !job) break;
    }
    if (m_holdsPrinter) CPrinterLock::Release(m_index);
    m_holdsPrinter = false;
}

void CPrintLane::Run(std::unique_ptr<CPrintJob> job)
{
    CRequestInHand hand(job->requestId);
    // A test page waiting for the printer takes its turn before this job; the print worker never waits
    // for it.
    if (CPrinterLock::IsWanted(m_index) ||
        (!m_holdsPrinter && !(m_holdsPrinter = CPrinterLock::Acquire(m_index, 0, nullptr)))) {
        job->flags = CPrintJob::TURN_LOST;
        Post(std::move(job));
        return;
    }
    try {
        RunPrintJob(*job, [this] { return WaitForEnds(); });
    } catch (...) {
        LOG_ERROR("[%s] Printer(%d) Unknown Exception Occured !!! Request [%d]", kName, m_index + 1, job->requestId);
        FailThrown(*job);
    }
    if (!job->ending) {
        Post(std::move(job));
        return;
    }
    {
        CZRTCriticalAutoRelease hold(&m_lock);
        m_ending.push_back(std::move(job));
        m_sending = false;
    }
    SetEvent(m_endWake.Get());
    if (m_wake) m_wake();
}

void CPrintLane::Post(std::unique_ptr<CPrintJob> job)
{
    {
        CZRTCriticalAutoRelease hold(&m_lock);
        m_results.push_back(std::move(job));
        m_sending = false;
    }
    if (m_wake) m_wake();
}

void CPrintLane::ReleaseWhenIdle()
{
    if (!m_holdsPrinter) return;
    {
        CZRTCriticalAutoRelease hold(&m_lock);
        if (m_job || !m_ending.empty()) return;
    }
    CPrinterLock::Release(m_index);
    m_holdsPrinter = false;
}

bool CPrintLane::WaitForEnds()
{
    bool any = false;
    for (;;) {
        {
            CZRTCriticalAutoRelease hold(&m_lock);
            if (m_ending.empty()) return any;
        }
        any = true;
        WaitForSingleObject(m_endDone.Get(), kEndLookMs);
    }
}

void CPrintLane::EndLoop()
{
    CPrinterJobStopScope stop(m_stop);
    for (;;) {
        std::vector<CPrintJob*> open;
        {
            CZRTCriticalAutoRelease hold(&m_lock);
            if (m_exit && m_ending.empty()) break;
            for (const std::unique_ptr<CPrintJob>& job : m_ending) open.push_back(job.get());
        }
        // Every open end takes its step, and the thread waits for the first of them that is due.
        HANDLE wakes[MAX_OPEN_ENDS + 1];
        DWORD count = 0;
        wakes[count++] = m_endWake.Get();
        DWORD waitMs = INFINITE;
        bool ended = false;
        for (CPrintJob* job : open) {
            DWORD jobWaitMs = 0;
            HANDLE event = nullptr;
            if (!StepEnd(*job, &jobWaitMs, &event)) {
                if (event && count < sizeof wakes / sizeof wakes[0]) wakes[count++] = event;
                if (jobWaitMs < waitMs) waitMs = jobWaitMs;
                continue;
            }
            CZRTCriticalAutoRelease hold(&m_lock);
            for (auto it = m_ending.begin(); it != m_ending.end(); ++it) {
                if (it->get() != job) continue;
                m_results.push_back(std::move(*it));
                m_ending.erase(it);
                break;
            }
            ended = true;
        }
        if (ended) {
            SetEvent(m_endDone.Get());
            // The sending thread may let the printer's lock go now, and the print worker hand a job into
            // the place freed.
            SetEvent(m_sendWake.Get());
            if (m_wake) m_wake();
            continue;
        }
        WaitForMultipleObjects(count, wakes, FALSE, waitMs);
    }
}

bool CPrintLane::StepEnd(CPrintJob& job, DWORD* waitMs, HANDLE* event)
{
    CRequestInHand hand(job.requestId);
    try {
        return StepPrintJobEnd(job, waitMs, event);
    } catch (...) {
        LOG_ERROR("[%s] Printer(%d) Unknown Exception Occured !!! End of request [%d]", kName, m_index + 1,
                  job.requestId);
        FailThrown(job);
        return true;
    }
}
