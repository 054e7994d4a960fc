// What the program owes to the printers, in one place: the events taken from the agent and held for
// room, the print requests, the passes put off on a failing printer, and the journal that keeps all of
// it across a stop. The event worker and the print worker both follow its one policy.
#pragma once

#include "CPrintJournal.h"
#include "CZRTCriticalSection.h"
#include "PrintInfo.h"
#include "afxstr.h"
#include <deque>
#include <map>
#include <memory>
#include <vector>

// Pause after a failed pass before the printer is tried again; the program's is 5 s (its own file,
// so that a test build can shorten it).
extern const DWORD g_dwPrintRetryPauseMs;

// One printer's part of a request: the kinds of sheet it prints of it now (planned again from each
// day's settings), what it printed, and its passes.
struct COwedPrinterJob {
    int sheets = 0;             // PRINT_TYPE bits this printer prints of the request now
    std::vector<int> printed;   // by order: the bits this printer printed
    std::vector<int> inFlight;  // by order: the bits of a job of this printer whose result has not come
    int passes = 0;             // failed passes so far
    ULONGLONG nextTry = 0;      // tick from which the next pass may run
    bool open = false;          // this printer owes something of the request, or prints it now
    bool givenUp = false;       // out of passes, or beyond its backlog's ceiling: it owes nothing more
    bool putOff = false;        // in the printer's backlog: a pass failed on it, the printer was failing
                                // or had a backlog, or it is owed from the last run
    bool tried = false;         // a pass on this printer got to it
};

// One count a request holds: a place in the room that new print requests need (COwedPrintWork::HasRoom),
// given back once nothing of its request waits for a printer that works; or its being owed from the
// last run without its turn yet. Given back once, and at the latest when the request is freed, on
// whatever path.
class COwedCountHold {
public:
    COwedCountHold() : m_count(nullptr) {}
    ~COwedCountHold() { Leave(); }
    COwedCountHold(const COwedCountHold&) = delete;
    COwedCountHold& operator=(const COwedCountHold&) = delete;

    void Take(volatile LONG* count)
    {
        Leave();
        m_count = count;
        InterlockedIncrement(m_count);
    }
    // Holds what the caller already counted.
    void Adopt(volatile LONG* count)
    {
        Leave();
        m_count = count;
    }
    void Leave()
    {
        if (m_count) InterlockedDecrement(m_count);
        m_count = nullptr;
    }
    bool IsHeld() const { return m_count != nullptr; }

private:
    volatile LONG* m_count;
};

// A number of its own for each request of the run: a freed request's address may come again.
LONG NextOwedRequestSerial();

// One print request on its way through the print worker. What it owes is its orders' kinds of sheet,
// not a printer slot: a kind is printed as many times as printers print it now (once, or on both
// printers when both print it), and a printing counts whatever printer made it.
struct COwedRequest {
    const LONG serial = NextOwedRequestSerial();
    int id = 0;                 // journal id; 0 when it is not journaled
    int eventType = 0;
    CString data;
    int type = 0;               // PRINT_TYPE bits asked for
    int mode = 0;               // PRINT_MODE bits
    CString caption;
    int missing = 0;            // sheets a reprint has no printer for (1 order sheet, 2 receipt)
    int kinds = 0;              // PRINT_TYPE bits still owed to some order (set by Begin)
    CStringArray orders;        // element texts; the whole data for a sales summary
    CStringArray numbers;       // the orders' "no"
    std::vector<CPrintJournal::Printed> restored;  // sheets printed before the last stop
    COwedPrinterJob jobs[MAX_PRINTER_COUNT];
    bool lastRun = false;       // owed from the last run: it waits in its printers' backlogs
    int pins = 0;               // passes that hold it: it is not freed meanwhile (print worker only)
    COwedCountHold place;
    COwedCountHold turn;        // from the last run, until every printer it owes has had a pass at it

    // The kinds printer p owes order k: those it prints now, has not printed itself, and that fewer
    // printers have printed (or are printing) than print them now; whether or not it gave up.
    int Owes(int p, int k) const;
    // The same while printer p has the request open; 0 once it owes nothing or gave up.
    int Owed(int p, int k) const { return jobs[p].open ? Owes(p, k) : 0; }
    // The kinds no printer prints any more that the request still holds, kept for a job of them that
    // was out at the last plan: the next plan closes them for the orders still owing them.
    int KeptKinds() const
    {
        int planned = 0;
        for (const COwedPrinterJob& job : jobs) planned |= job.sheets;
        return kinds & ~planned;
    }
};

// Room and backlogs: a request takes a place in the room from its intake until no printer that works
// owes it anything; an event that would need a place beyond MAX_OPEN_REQUESTS waits. What a failing
// printer owes (every request it owes once a pass on it failed, and what comes while it fails) waits in
// its backlog instead, outside the room, so the other printer goes on taking and printing new orders
// however long the outage lasts. A backlog keeps at most MAX_BACKLOG_REQUESTS requests and
// MAX_BACKLOG_BYTES of their data; beyond either its oldest are given up. So at most
// MAX_OPEN_REQUESTS + MAX_PRINTER_COUNT * MAX_BACKLOG_REQUESTS requests are held in memory and in the
// journal, which is written again with only those once it has grown past twice their size.
//
// What the last run left owed takes no place in the room: it waits in its printers' backlogs, and a
// new request for a printer that still prints it joins it there, behind the older ones, so the room
// holds only what prints promptly. A request that a worker had in hand when the program crashed
// is tried again only once the rest of what the last run left owed has had its turn; one that was in
// hand at MAX_CRASHES crashes is given up at the start.
class COwedPrintWork {
public:
    // Places in the room.
    enum { MAX_OPEN_REQUESTS = 100 };
    // Passes of one request on one printer.
    enum { MAX_PASSES = 4 };
    // The ceiling of one printer's backlog.
    enum { MAX_BACKLOG_REQUESTS = 500 };
    enum { MAX_BACKLOG_BYTES = 4 << 20 };
    // Crashes with a request in hand after which it is given up.
    enum { MAX_CRASHES = 2 };

    COwedPrintWork();
    ~COwedPrintWork();
    COwedPrintWork(const COwedPrintWork&) = delete;
    COwedPrintWork& operator=(const COwedPrintWork&) = delete;

    // Once, before the workers start: reads the journal in the program folder; what it still owes
    // goes ahead of every new event, named in one log line. Later calls do nothing.
    void Open(const char* journalPath);
    // At the end of the run, after the workers have stopped.
    void Close();
    // The print worker to wake when a request arrives.
    void SetPrintWorker(void (*wake)());
    // The event worker to wake when a restored event that waited for its turn may go (null: none).
    void SetEventWorker(void (*wake)(void* worker), void* worker);
    // The crash recorder, on the crashed thread: the journal's crash mark of request id.
    void MarkCrashed(int id) { m_journal.MarkCrashed(id); }

    // Events that lead to printing: they wait for room and are journaled from the moment they are taken.
    static bool IsPrintingEvent(int eventType);
    // Events the event worker hands on to the print worker (the others end at the event worker).
    static bool IsForwardedToPrint(int eventType);

    // Intake (the main window, before it answers the agent): the journal id of a printing event, 0 for
    // any other. Refused: the queue did not take it after all.
    int Take(int eventType, const CString& data);
    void Refused(int id);

    // Event worker.
    // Events of the last run that were taken but not acknowledged, oldest first; they take no place in
    // the room. One in hand at the last run's crash only once the rest has had its turn.
    bool TakeRestoredEvent(int& eventType, CString& data, int& id);
    bool HasRestoredEvent();
    bool HasRoom() const { return m_openRequests < MAX_OPEN_REQUESTS; }
    int PlacesTaken() const { return (int)m_openRequests; }
    // Before the acknowledgement leaves: the request as it will print. false when it is not recorded
    // (no journal, or the write failed); the acknowledgement goes out all the same.
    bool Acknowledging(int id, int eventType, const CString& data);
    // The event goes on to printing.
    void Forward(int id, int eventType, const CString& data);
    // The event ends here: nothing of it prints.
    void Drop(int id);
    // After each event, whatever became of it: a restored event that was not forwarded has had its turn.
    void EventHandled(int id);

    // Print worker.
    // The oldest request not yet taken: restored ones first, then forwarded ones, then one in hand at
    // the last run's crash once the rest of what that run left owed has had its turn.
    std::unique_ptr<COwedRequest> TakeRequest();
    // A taken request the print worker has set up (each printer's sheets, as today's settings print
    // them): its printers owe from now on.
    void Begin(std::unique_ptr<COwedRequest> request, ULONGLONG now);
    // The requests owed, in the order they were taken.
    std::vector<COwedRequest*> Active() const;
    // The request planned again: want[p] the PRINT_TYPE bits printer p prints of it by today's
    // settings. A kind no printer prints any more is closed; the bits of it that some order still owed
    // are returned, with those orders' bits in *closedByOrder (by order).
    int Replan(COwedRequest& request, const int want[MAX_PRINTER_COUNT], std::vector<int>* closedByOrder);
    // A job of printer p for order k of the request is handed out with sheets: they count as being
    // printed until Returned, which records what printed (0: nothing) in the journal.
    void Handed(COwedRequest& request, int p, int k, int sheets);
    void Returned(COwedRequest& request, int p, int k, int sheets, int printed);
    bool IsEmpty() const { return m_active.empty(); }
    // The requests printer p owes that may be tried now, in the order they were taken; empty while the
    // printer waits out a failed pass.
    std::vector<COwedRequest*> DueOn(int p, ULONGLONG now);
    // Sheets of order k printed on printer p.
    void Printed(COwedRequest& request, int p, int k, int sheets);
    // Printer p lost its turn to a test page on it: nothing it owes is due before at, in the order they
    // were taken, and no pass is counted.
    void LostTurn(int p, ULONGLONG at);
    // After a pass on printer p over due: requests done on p leave it, those it tried and still owe
    // wait for the next pass, and those out of passes are given up and returned. failedAt: the index
    // in due of the request the port failed on (due.size() when it did not); the requests after it were
    // not tried, so the pass does not count for them, but they wait out the pause with the printer.
    std::vector<COwedRequest*> EndPass(int p, const std::vector<COwedRequest*>& due, size_t failedAt,
                                       ULONGLONG now);
    // Beyond its ceiling, a failing printer p's backlog gives up its oldest requests, which are returned;
    // reached is set the first time since the printer last worked. A printer that works gives up nothing.
    std::vector<COwedRequest*> TrimBacklog(int p, bool* reached);
    // A printer waits out a failed pass, or still owes a request one of its passes failed for.
    bool IsAnyPrinterFailing(ULONGLONG now) const;
    // Requests in printer p's backlog.
    int BacklogCount(int p) const;
    // Requests nothing is owed for any more are closed (journal and room) and freed.
    void CloseFinished();
    // Milliseconds until the next pass falls due, 0 when a request waits to be taken; INFINITE when
    // nothing waits. busy[p]: printer p is in a pass, whose results wake the print worker.
    DWORD MsUntilDue(ULONGLONG now, const bool* busy = nullptr) const;
    // The numbers of the requests still owed, for the log.
    CString DescribeActive() const;

    // Pause after a failed pass before the printer is tried again.
    static DWORD RetryPauseMs();

private:
    struct Event {
        int id;
        int eventType;
        CString data;
    };

    void Finish(int id);
    // The request leaves the room once nothing of it waits for a printer that works.
    static void UpdateRoom(COwedRequest& request);
    // Which printers have the request open, after what it owes changed; a printer that now owes it
    // and did not joins it as a new request would.
    void Refresh(COwedRequest& request);
    // A request of the last run has had its turn once every printer it owes has had a pass at it.
    static void UpdateTurn(COwedRequest& request);
    // A new request waits behind what printer p still owes of the last run, in its backlog, as long as
    // that backlog is far from its ceiling; beyond that it takes its place in the room.
    bool JoinsLastRunBacklog(int p, const COwedRequest& request) const;
    // Under m_lock: what was in hand at the last run's crash may be tried now.
    bool SuspectsMayGo() const { return m_lastRunWaiting == 0; }
    // In Open: a request or event in hand at MAX_CRASHES crashes is named, reported and closed.
    void GiveUpCrashing(const CPrintJournal::Entry& entry);

    CPrintJournal m_journal;
    void (*m_wake)();
    bool m_opened;
    void (*m_eventWake)(void*);      // with m_eventWorker, under m_lock
    void* m_eventWorker;
    volatile LONG m_openRequests;    // places taken in the room
    volatile LONG m_lastRunWaiting;  // requests and events of the last run without their turn yet

    // guards the queues below: the event worker fills, the print worker takes
    mutable CZRTCriticalSection m_lock;
    std::deque<Event> m_restoredEvents;
    std::deque<std::unique_ptr<COwedRequest>> m_incoming;
    // in hand at the last run's crash: they wait for the rest of what it left owed
    std::deque<Event> m_suspectEvents;
    std::deque<std::unique_ptr<COwedRequest>> m_suspectRequests;
    // restored events not yet handled by the event worker: true when it holds a count of m_lastRunWaiting
    std::map<int, bool> m_restoredEventIds;
    bool m_suspectsWoken;            // the event worker was woken for its waiting events

    // print worker thread only
    std::deque<std::unique_ptr<COwedRequest>> m_active;
    ULONGLONG m_blockedUntil[MAX_PRINTER_COUNT];
    ULONGLONG m_turnAt[MAX_PRINTER_COUNT];      // after a lost turn: the printer's next turn
    bool m_failing[MAX_PRINTER_COUNT];          // from a pass that failed on the port to one that did not
    bool m_ceilingReached[MAX_PRINTER_COUNT];   // the backlog gave up requests since the printer last worked
};

extern COwedPrintWork g_OwedPrintWork;
