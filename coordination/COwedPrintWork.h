// What the program owes to the printers, in one place: the events taken from the agent and held for
// room, the print requests, the passes put off on a failing printer, and the journal that keeps all of
// it across a stop. The event worker and the print worker both follow its one policy.
#pragma once

#include "CPrintJournal.h"
#include "CZRTCriticalSection.h"
#include "PrintInfo.h"
#include "afxstr.h"
#include <deque>
#include <memory>
#include <vector>

// Pause after a failed pass before the printer is tried again; the program's is 5 s (its own file,
// so that a test build can shorten it).
extern const DWORD g_dwPrintRetryPauseMs;

// What one printer still owes of a request.
struct COwedPrinterJob {
    int sheets = 0;             // PRINT_TYPE bits this printer prints of the request
    std::vector<int> printed;   // by order: the bits already printed
    int passes = 0;             // failed passes so far
    ULONGLONG nextTry = 0;      // tick from which the next pass may run
    bool open = false;          // still owed on this printer
    bool putOff = false;        // in the printer's backlog: a pass failed on it, or the printer was failing
};

// One of the places in the room that new print requests need (COwedPrintWork::HasRoom). Given back
// once, when nothing of its request waits for a printer that works, and at the latest when the request
// is freed, on whatever path.
class COwedRoomPlace {
public:
    COwedRoomPlace() : m_count(nullptr) {}
    ~COwedRoomPlace() { Leave(); }
    COwedRoomPlace(const COwedRoomPlace&) = delete;
    COwedRoomPlace& operator=(const COwedRoomPlace&) = delete;

    void Take(volatile LONG* count)
    {
        Leave();
        m_count = count;
        InterlockedIncrement(m_count);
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

// One print request on its way through the print worker.
struct COwedRequest {
    int id = 0;                 // journal id; 0 when it is not journaled
    int eventType = 0;
    CString data;
    int type = 0;               // PRINT_TYPE bits asked for
    int mode = 0;               // PRINT_MODE bits
    CString caption;
    int missing = 0;            // sheets a reprint has no printer for (1 order sheet, 2 receipt)
    CStringArray orders;        // element texts; the whole data for a sales summary
    CStringArray numbers;       // the orders' "no"
    std::vector<CPrintJournal::Printed> restored;  // sheets printed before the last stop
    COwedPrinterJob jobs[MAX_PRINTER_COUNT];
    COwedRoomPlace place;

    // The sheets printer p still owes order k.
    int Owed(int p, int k) const
    {
        return jobs[p].open ? jobs[p].sheets & ~jobs[p].printed[(size_t)k] : 0;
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
class COwedPrintWork {
public:
    // Places in the room.
    enum { MAX_OPEN_REQUESTS = 100 };
    // Passes of one request on one printer.
    enum { MAX_PASSES = 4 };
    // The ceiling of one printer's backlog.
    enum { MAX_BACKLOG_REQUESTS = 500 };
    enum { MAX_BACKLOG_BYTES = 4 << 20 };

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

    // Events that lead to printing: they wait for room and are journaled from the moment they are taken.
    static bool IsPrintingEvent(int eventType);
    // Events the event worker hands on to the print worker (the others end at the event worker).
    static bool IsForwardedToPrint(int eventType);

    // Intake (the main window, before it answers the agent): the journal id of a printing event, 0 for
    // any other. Refused: the queue did not take it after all.
    int Take(int eventType, const CString& data);
    void Refused(int id);

    // Event worker.
    // Events of the last run that were taken but not acknowledged, oldest first.
    bool TakeRestoredEvent(int& eventType, CString& data, int& id);
    bool HasRestoredEvent();
    bool HasRoom() const { return m_openRequests < MAX_OPEN_REQUESTS; }
    // Before the acknowledgement leaves: the request as it will print. false when it is not recorded
    // (no journal, or the write failed); the acknowledgement goes out all the same.
    bool Acknowledging(int id, int eventType, const CString& data);
    // The event goes on to printing.
    void Forward(int id, int eventType, const CString& data);
    // The event ends here: nothing of it prints.
    void Drop(int id);

    // Print worker.
    // The oldest request not yet taken: restored ones first, then forwarded ones.
    std::unique_ptr<COwedRequest> TakeRequest();
    // A taken request the print worker has set up: its printers owe from now on.
    void Begin(std::unique_ptr<COwedRequest> request, ULONGLONG now);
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
    // Beyond its ceiling, printer p's backlog gives up its oldest requests, which are returned; reached is
    // set the first time since the printer last worked.
    std::vector<COwedRequest*> TrimBacklog(int p, bool* reached);
    // A printer waits out a failed pass, or still owes a request one of its passes failed for.
    bool IsAnyPrinterFailing(ULONGLONG now) const;
    // Requests in printer p's backlog.
    int BacklogCount(int p) const;
    // Requests nothing is owed for any more are closed (journal and room) and freed.
    void CloseFinished();
    // Milliseconds until the next pass falls due; INFINITE when nothing waits for a pass.
    DWORD MsUntilDue(ULONGLONG now) const;
    // The numbers of the requests still owed, for the log.
    CString DescribeActive() const;

    // Pause after a failed pass before the printer is tried again.
    static DWORD RetryPauseMs();

private:
    void Finish(int id);
    // The request leaves the room once nothing of it waits for a printer that works.
    static void UpdateRoom(COwedRequest& request);

    CPrintJournal m_journal;
    void (*m_wake)();
    bool m_opened;
    volatile LONG m_openRequests;  // places taken in the room

    // guards m_restoredEvents and m_incoming: the event worker fills, the print worker takes
    CZRTCriticalSection m_lock;
    struct Event {
        int id;
        int eventType;
        CString data;
    };
    std::deque<Event> m_restoredEvents;
    std::deque<std::unique_ptr<COwedRequest>> m_incoming;

    // print worker thread only
    std::deque<std::unique_ptr<COwedRequest>> m_active;
    ULONGLONG m_blockedUntil[MAX_PRINTER_COUNT];
    ULONGLONG m_turnAt[MAX_PRINTER_COUNT];      // after a lost turn: the printer's next turn
    bool m_failing[MAX_PRINTER_COUNT];          // from a pass that failed on the port to one that did not
    bool m_ceilingReached[MAX_PRINTER_COUNT];   // the backlog gave up requests since the printer last worked
};

extern COwedPrintWork g_OwedPrintWork;
