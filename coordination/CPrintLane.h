// One printer's lane under the print worker: its jobs go out on a thread of its own, so one printer's
// waits (connect, a printer that stops reading, a slow line) never hold the other.
#pragma once

#include "CScopedHandle.h"
#include "CZRTCriticalSection.h"
#include "PortThread.h"
#include "PrintJob.h"
#include <deque>
#include <memory>
#include <vector>

// The print worker hands the lane one job at a time; the lane's sending thread prints it and posts it
// back with its result. A job whose end may run beside the next (a LAN job's wait for the printer to
// take all of it) goes to the lane's ending thread instead, which posts it once it has ended; the
// sending thread is free for the next job meanwhile. The ending thread waits on all the open ends at
// once, so a printer that keeps each connection until our close costs each sheet one close wait, not
// the sum of the waits before it; at most MAX_OPEN_ENDS are open, and the next job waits for a free
// place beyond that. Each post wakes the print worker.
//
// The printer's lock, which the settings window's test print shares, is the sending thread's from its
// job's start until nothing of the lane is in progress; between two jobs a test page that waits for it
// gets its turn (the job comes back as a lost turn).
class CPrintLane {
public:
    // Ends a printer may have open at once (connections, sockets, a job's copy each); within what one
    // thread can wait on.
    enum { MAX_OPEN_ENDS = 48 };
    static_assert(MAX_OPEN_ENDS < MAXIMUM_WAIT_OBJECTS, "the ending thread waits on each end and its wake");

    // stop: the print worker's exit request, which ends a job's long port waits at once.
    CPrintLane(int index, void (*wake)(), const volatile LONG* stop);
    ~CPrintLane();
    CPrintLane(const CPrintLane&) = delete;
    CPrintLane& operator=(const CPrintLane&) = delete;

    // Starts its threads; false when they cannot start: the jobs are then printed on the caller's thread.
    bool Start();
    // The print worker's thread. No job of the lane is still sending bytes, and there is a place for
    // its end: the next may be handed.
    bool IsFree() const;
    void Hand(std::unique_ptr<CPrintJob> job);
    // The jobs that have ended since the last call, in the order they ended.
    std::vector<std::unique_ptr<CPrintJob>> TakeResults();
    // Once every job has come back: the threads end, within a bounded wait.
    void Stop();

private:
    static unsigned __stdcall SendRoutine(void* lane);
    static unsigned __stdcall EndRoutine(void* lane);
    void SendLoop();
    void EndLoop();
    // One step of a job's end on the ending thread; true once it has ended.
    bool StepEnd(CPrintJob& job, DWORD* waitMs, HANDLE* event);
    // On the sending thread (or the print worker's, when the threads did not start).
    void Run(std::unique_ptr<CPrintJob> job);
    // The sending thread lets the printer's lock go once nothing of the lane is in progress.
    void ReleaseWhenIdle();
    // Waits until no job of the lane is ending; true when one was.
    bool WaitForEnds();
    void Post(std::unique_ptr<CPrintJob> job);

    const int m_index;
    void (*const m_wake)();
    const volatile LONG* const m_stop;
    CScopedHandle m_sendWake;  // auto reset: a job handed, an end done, the stop
    CScopedHandle m_endWake;   // auto reset: a job to end, the stop
    CScopedHandle m_endDone;   // auto reset: an end done
    CPortThread m_sender;
    CPortThread m_ender;
    bool m_started = false;
    bool m_holdsPrinter = false;  // the thread that runs the jobs only

    // guards the fields below
    mutable CZRTCriticalSection m_lock;
    std::unique_ptr<CPrintJob> m_job;  // handed, not yet taken by the sending thread
    bool m_sending = false;            // from Hand until the job's bytes are out
    std::deque<std::unique_ptr<CPrintJob>> m_ending;  // in the order they were sent; they end side by side
    std::vector<std::unique_ptr<CPrintJob>> m_results;
    bool m_exit = false;
};
