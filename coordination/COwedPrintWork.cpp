// COwedPrintWork: intake, room, acknowledgement records, the print requests' passes per printer and
// their end, all journaled.
#include "COwedPrintWork.h"
#include "CSimpleLog.h"
#include "CjsonCtrl.h"
#include "EventTypes.h"
#include "ToastPush.h"
#include <algorithm>

LONG NextOwedRequestSerial()
{
    static volatile LONG s_last = 0;
    return InterlockedIncrement(&s_last);
}

namespace {
// The "no" of every order of an event's data, joined for a log line.
CString OrderNumbersOf(const CString& data)
{
    CjsonCtrl json;
    if (!json.SetRecvDataLocal(data, 0, 1)) return "?";
    json.JsonValue("", "", JSON_TYPE_ROOTLIST, 0);
    CStringArray orders;
    json.GetRecvArray(orders);
    CString list;
    for (INT_PTR k = 0; k < orders.GetSize(); ++k) {
        CjsonCtrl order;
        CString no;
        if (order.JsonReadData(orders[k], 0, 1)) no = order.JsonValue("", "no", JSON_TYPE_ROOT, JSON_VAL_STRING);
        if (!list.IsEmpty()) list += ", ";
        list += no.IsEmpty() ? CString("?") : no;
    }
    return list;
}

// A sales summary holds no orders: it is named as what it is.
CString WhatOf(int eventType, const CString& data)
{
    return eventType == E_EVENT_TYPE_PRINT_SALES ? CString("sales summary") : OrderNumbersOf(data);
}

CString Describe(int id, int eventType, const CString& data)
{
    CString text;
    text.Format("%d:%d [%s]", id, eventType, (LPCSTR)WhatOf(eventType, data));
    return text;
}

void Join(CString& list, const CString& text) { list += list.IsEmpty() ? text : ", " + text; }
}

int COwedRequest::Owes(int p, int k) const
{
    const COwedPrinterJob& mine = jobs[p];
    if (k < 0 || (size_t)k >= mine.printed.size() || (size_t)k >= mine.inFlight.size()) return 0;
    int owed = 0;
    for (int rest = mine.sheets & kinds & ~(mine.printed[(size_t)k] | mine.inFlight[(size_t)k]); rest != 0;
         rest &= rest - 1) {
        const int bit = rest & -rest;
        int wanted = 0, made = 0;
        for (const COwedPrinterJob& job : jobs) {
            if (job.sheets & bit) ++wanted;
            if ((size_t)k < job.printed.size() && ((job.printed[(size_t)k] | job.inFlight[(size_t)k]) & bit)) ++made;
        }
        if (made < wanted) owed |= bit;
    }
    return owed;
}

COwedPrintWork::COwedPrintWork()
    : m_wake(nullptr), m_opened(false), m_eventWake(nullptr), m_eventWorker(nullptr), m_openRequests(0),
      m_lastRunWaiting(0), m_suspectsWoken(false)
{
    for (int p = 0; p < MAX_PRINTER_COUNT; ++p) {
        m_blockedUntil[p] = 0;
        m_turnAt[p] = 0;
        m_failing[p] = false;
        m_ceilingReached[p] = false;
    }
}

COwedPrintWork::~COwedPrintWork() { Close(); }

DWORD COwedPrintWork::RetryPauseMs() { return g_dwPrintRetryPauseMs; }

void COwedPrintWork::SetPrintWorker(void (*wake)()) { m_wake = wake; }

void COwedPrintWork::SetEventWorker(void (*wake)(void* worker), void* worker)
{
    CZRTCriticalAutoRelease hold(&m_lock);
    m_eventWake = wake;
    m_eventWorker = worker;
}

bool COwedPrintWork::IsForwardedToPrint(int eventType)
{
    switch (eventType) {
    case E_EVENT_TYPE_MENU_CHANGE:
    case E_EVENT_TYPE_MENU_RESET:
    case E_EVENT_TYPE_SHOP_LOCK:
    case E_EVENT_TYPE_SHOP_UPDATE:
    case E_EVENT_TYPE_APP_END:
    case E_EVENT_TYPE_SHOW_SETTING:
    case E_EVENT_TYPE_CONFIG_UPDATE:
    case E_EVENT_TYPE_LOGOUT:
        return false;
    default:
        return true;
    }
}

bool COwedPrintWork::IsPrintingEvent(int eventType)
{
    switch (eventType) {
    case E_EVENT_TYPE_ORDER_ACCEPTED:
    case E_EVENT_TYPE_ORDER_ACCEPTED_AUTO:
    case E_EVENT_TYPE_ORDER_CANCELED:
    case E_EVENT_TYPE_PRINT_CANCEL:
    case E_EVENT_TYPE_PRINT_ORDER_SHEET:
    case E_EVENT_TYPE_PRINT_RECEIPT:
    case E_EVENT_TYPE_PRINT_CANCEL_RECEIPT:
    case E_EVENT_TYPE_PRINT_SALES:
        return true;
    default:
        return false;
    }
}

void COwedPrintWork::Open(const char* journalPath)
{
    const char* const name = "COwedPrintWork::Open";
    if (m_opened) return;
    m_opened = true;
    std::vector<CPrintJournal::Entry> owed;
    m_journal.Open(journalPath, owed);
    if (owed.empty()) return;
    CString events, requests, suspects;
    CZRTCriticalAutoRelease hold(&m_lock);
    for (const CPrintJournal::Entry& e : owed) {
        if (e.crashes >= MAX_CRASHES) {
            GiveUpCrashing(e);
            continue;
        }
        const CString text = Describe(e.id, e.eventType, e.data);
        // In hand at a crash, or killed with it: only a crash mark tells the two apart. Tried once more,
        // after everything else, so that the rest prints even if it crashes the program again.
        const bool suspect = e.crashes > 0;
        if (suspect) Join(suspects, text);
        // An event that never reached the print worker goes through the event worker again (an order
        // is acknowledged then); one with sheets printed had reached it.
        if (!e.acknowledged && e.printed.empty()) {
            (suspect ? m_suspectEvents : m_restoredEvents).push_back(Event{e.id, e.eventType, e.data});
            m_restoredEventIds[e.id] = !suspect;
            if (!suspect) {
                InterlockedIncrement(&m_lastRunWaiting);
                Join(events, text);
            }
            continue;
        }
        std::unique_ptr<COwedRequest> request(new COwedRequest);
        request->id = e.id;
        request->eventType = e.eventType;
        request->data = e.data;
        request->restored = e.printed;
        request->lastRun = true;
        if (suspect) {
            m_suspectRequests.push_back(std::move(request));
            continue;
        }
        request->turn.Take(&m_lastRunWaiting);
        m_incoming.push_back(std::move(request));
        Join(requests, text);
    }
    // One line names everything the last run left owed: support matches it with the sheets.
    if (!requests.IsEmpty() || !events.IsEmpty())
        LOG_INFO("[%s] Owed from the last run, each printer prints it ahead of new requests: requests [%s] events "
                 "not handled yet [%s]", name, (LPCSTR)requests, (LPCSTR)events);
    if (!suspects.IsEmpty())
        LOG_WARN("[%s] In hand when the last run crashed, tried again once the rest of what it left owed has had its "
                 "turn: [%s]", name, (LPCSTR)suspects);
}

void COwedPrintWork::GiveUpCrashing(const CPrintJournal::Entry& entry)
{
    const char* const name = "COwedPrintWork::Open";
    const CString what = WhatOf(entry.eventType, entry.data);
    LOG_ERROR("[%s] Request [%s] was in hand at [%d] crashes of the program, given up: it does not print", name,
              (LPCSTR)Describe(entry.id, entry.eventType, entry.data), entry.crashes);
    if (entry.eventType == E_EVENT_TYPE_PRINT_SALES)
        ToastPush(0, "[%s] 출력 중 프로그램 비정상 종료 %d회, 출력 중단 (매출 내역)", name, entry.crashes);
    else
        ToastPush(0, "[%s] 출력 중 프로그램 비정상 종료 %d회, 출력 중단 (이벤트 %d)\r\nNo : %s", name, entry.crashes,
                  entry.eventType, (LPCSTR)what);
    m_journal.Closed(entry.id);
}

void COwedPrintWork::Close() { m_journal.Close(); }

int COwedPrintWork::Take(int eventType, const CString& data)
{
    return IsPrintingEvent(eventType) ? m_journal.Taken(eventType, data) : 0;
}

void COwedPrintWork::Refused(int id) { m_journal.Closed(id); }

bool COwedPrintWork::TakeRestoredEvent(int& eventType, CString& data, int& id)
{
    CZRTCriticalAutoRelease hold(&m_lock);
    std::deque<Event>* from = &m_restoredEvents;
    if (from->empty()) {
        if (m_suspectEvents.empty() || !SuspectsMayGo()) return false;
        from = &m_suspectEvents;
        LOG_WARN("[%s] Event [%s] in hand when the last run crashed is tried again", "COwedPrintWork::TakeRestoredEvent",
                 (LPCSTR)Describe(from->front().id, from->front().eventType, from->front().data));
    }
    Event& e = from->front();
    eventType = e.eventType;
    data = e.data;
    id = e.id;
    from->pop_front();
    return true;
}

bool COwedPrintWork::HasRestoredEvent()
{
    CZRTCriticalAutoRelease hold(&m_lock);
    return !m_restoredEvents.empty() || (!m_suspectEvents.empty() && SuspectsMayGo());
}

bool COwedPrintWork::Acknowledging(int id, int eventType, const CString& data)
{
    return m_journal.Acknowledged(id, eventType, data);
}

void COwedPrintWork::Forward(int id, int eventType, const CString& data)
{
    std::unique_ptr<COwedRequest> request(new COwedRequest);
    request->id = id;
    request->eventType = eventType;
    request->data = data;
    {
        CZRTCriticalAutoRelease hold(&m_lock);
        // A restored event goes to its printers' backlogs, and carries its turn on.
        auto restored = id > 0 ? m_restoredEventIds.find(id) : m_restoredEventIds.end();
        if (restored != m_restoredEventIds.end()) {
            request->lastRun = true;
            if (restored->second) request->turn.Adopt(&m_lastRunWaiting);
            m_restoredEventIds.erase(restored);
        } else {
            request->place.Take(&m_openRequests);
        }
        m_incoming.push_back(std::move(request));
    }
    if (m_wake) m_wake();
}

void COwedPrintWork::Drop(int id) { m_journal.Closed(id); }

void COwedPrintWork::EventHandled(int id)
{
    if (id <= 0) return;
    CZRTCriticalAutoRelease hold(&m_lock);
    auto restored = m_restoredEventIds.find(id);
    if (restored == m_restoredEventIds.end()) return;
    if (restored->second) InterlockedDecrement(&m_lastRunWaiting);
    m_restoredEventIds.erase(restored);
    if (SuspectsMayGo() && !m_suspectRequests.empty() && m_wake) m_wake();
}

std::unique_ptr<COwedRequest> COwedPrintWork::TakeRequest()
{
    CZRTCriticalAutoRelease hold(&m_lock);
    std::deque<std::unique_ptr<COwedRequest>>* from = &m_incoming;
    if (from->empty()) {
        if (m_suspectRequests.empty() || !SuspectsMayGo()) return nullptr;
        from = &m_suspectRequests;
        const COwedRequest& r = *from->front();
        LOG_WARN("[%s] Request [%s] in hand when the last run crashed is tried again", "COwedPrintWork::TakeRequest",
                 (LPCSTR)Describe(r.id, r.eventType, r.data));
    }
    std::unique_ptr<COwedRequest> request = std::move(from->front());
    from->pop_front();
    return request;
}

void COwedPrintWork::Begin(std::unique_ptr<COwedRequest> request, ULONGLONG now)
{
    COwedRequest& r = *request;
    const size_t count = (size_t)r.orders.GetSize();
    r.kinds = 0;
    for (COwedPrinterJob& job : r.jobs) {
        r.kinds |= job.sheets;
        job.printed.assign(count, 0);
        job.inFlight.assign(count, 0);
        job.passes = 0;
        job.nextTry = now;
        job.open = false;
        job.givenUp = false;
    }
    // What printed before the last stop is not printed again, whatever printer prints its kind now.
    for (const CPrintJournal::Printed& p : r.restored) {
        if (p.printer < 0 || p.printer >= MAX_PRINTER_COUNT || p.order < 0 || (size_t)p.order >= count) continue;
        r.jobs[p.printer].printed[(size_t)p.order] |= p.sheets;
    }
    for (int p = 0; p < MAX_PRINTER_COUNT; ++p) {
        bool owed = false;
        for (size_t k = 0; k < count; ++k) owed = owed || r.Owes(p, (int)k) != 0;
        r.jobs[p].open = owed;
        // What comes while a printer fails joins its backlog, and so does what the last run left owed.
        if (m_failing[p] || r.lastRun || JoinsLastRunBacklog(p, r)) r.jobs[p].putOff = true;
    }
    m_active.push_back(std::move(request));
    UpdateRoom(r);
    UpdateTurn(r);
}

std::vector<COwedRequest*> COwedPrintWork::Active() const
{
    std::vector<COwedRequest*> all;
    for (const std::unique_ptr<COwedRequest>& r : m_active) all.push_back(r.get());
    return all;
}

int COwedPrintWork::Replan(COwedRequest& r, const int want[MAX_PRINTER_COUNT], std::vector<int>* closedByOrder)
{
    const size_t count = (size_t)r.orders.GetSize();
    if (closedByOrder) closedByOrder->assign(count, 0);
    for (int p = 0; p < MAX_PRINTER_COUNT; ++p) r.jobs[p].sheets = want[p] & r.kinds;
    int closed = 0;
    for (int rest = r.KeptKinds(); rest != 0; rest &= rest - 1) {
        const int bit = rest & -rest;
        std::vector<int> left(count, 0);
        bool inFlight = false;
        for (size_t k = 0; k < count; ++k) {
            bool made = false;
            for (const COwedPrinterJob& job : r.jobs) {
                if (k < job.printed.size() && (job.printed[k] & bit)) made = true;
                if (k < job.inFlight.size() && (job.inFlight[k] & bit)) inFlight = true;
            }
            if (!made) left[k] = bit;
        }
        // A job of it still out decides: printed, it is done; failed, it is planned again.
        if (inFlight) continue;
        r.kinds &= ~bit;
        for (size_t k = 0; k < count; ++k) {
            if (!left[k]) continue;
            closed |= bit;
            if (closedByOrder) (*closedByOrder)[k] |= bit;
        }
    }
    Refresh(r);
    return closed;
}

void COwedPrintWork::Refresh(COwedRequest& r)
{
    const int count = (int)r.orders.GetSize();
    for (int p = 0; p < MAX_PRINTER_COUNT; ++p) {
        COwedPrinterJob& job = r.jobs[p];
        bool owes = false;
        for (int k = 0; k < count && !job.givenUp && !owes; ++k)
            owes = r.Owes(p, k) != 0 || ((size_t)k < job.inFlight.size() && job.inFlight[(size_t)k] != 0);
        if (owes && !job.open) {
            // Moved here by a change of settings, or owed again after the other printer's job failed.
            job.open = true;
            job.tried = false;
            if (m_failing[p] || r.lastRun) job.putOff = true;
        } else if (!owes) {
            job.open = false;
        }
    }
    UpdateRoom(r);
    UpdateTurn(r);
}

void COwedPrintWork::Handed(COwedRequest& r, int p, int k, int sheets)
{
    r.jobs[p].inFlight[(size_t)k] |= sheets;
}

void COwedPrintWork::Returned(COwedRequest& r, int p, int k, int sheets, int printed)
{
    r.jobs[p].inFlight[(size_t)k] &= ~sheets;
    if (printed != 0) Printed(r, p, k, printed);
    Refresh(r);
}

bool COwedPrintWork::JoinsLastRunBacklog(int p, const COwedRequest& request) const
{
    if (!request.jobs[p].open) return false;
    bool lastRun = false;
    int count = 0;
    LONGLONG bytes = request.data.GetLength();
    for (const std::unique_ptr<COwedRequest>& r : m_active) {
        if (!r->jobs[p].open || !r->jobs[p].putOff) continue;
        lastRun = lastRun || r->lastRun;
        ++count;
        bytes += r->data.GetLength();
    }
    // Never so far that a full room behind it could reach the ceiling: new orders are not given up for
    // room on a printer that works.
    return lastRun && count + MAX_OPEN_REQUESTS < MAX_BACKLOG_REQUESTS && bytes <= MAX_BACKLOG_BYTES / 2;
}

void COwedPrintWork::UpdateRoom(COwedRequest& request)
{
    for (const COwedPrinterJob& job : request.jobs)
        if (job.open && !job.putOff) return;
    request.place.Leave();
}

void COwedPrintWork::UpdateTurn(COwedRequest& request)
{
    if (!request.turn.IsHeld()) return;
    for (const COwedPrinterJob& job : request.jobs)
        if (job.open && !job.tried) return;
    request.turn.Leave();
}

std::vector<COwedRequest*> COwedPrintWork::DueOn(int p, ULONGLONG now)
{
    std::vector<COwedRequest*> due;
    if (now < m_blockedUntil[p] || now < m_turnAt[p]) return due;
    for (const std::unique_ptr<COwedRequest>& r : m_active)
        if (r->jobs[p].open && r->jobs[p].nextTry <= now) due.push_back(r.get());
    return due;
}

// The record follows the job's end, which says the printer took all of it: a kill between the
// printer's taking of the last byte and this record (the end's wait of up to 100 ms for a reset and
// then for the printer's close, on a LAN printer) prints the sheets again at the next start, and so
// does a kill in the middle of a job, which leaves them cut short.
void COwedPrintWork::Printed(COwedRequest& request, int p, int k, int sheets)
{
    request.jobs[p].printed[(size_t)k] |= sheets;
    m_journal.PrintedSheets(request.id, p, k, sheets);
}

void COwedPrintWork::LostTurn(int p, ULONGLONG at) { m_turnAt[p] = at; }

std::vector<COwedRequest*> COwedPrintWork::EndPass(int p, const std::vector<COwedRequest*>& due, size_t failedAt,
                                                    ULONGLONG now)
{
    std::vector<COwedRequest*> givenUp;
    for (size_t i = 0; i < due.size(); ++i) {
        COwedRequest* r = due[i];
        COwedPrinterJob& job = r->jobs[p];
        // Tried, or behind the request the printer failed on: either way it had its turn on this printer.
        job.tried = true;
        bool owed = false;
        for (int k = 0; k < (int)job.printed.size(); ++k) owed = owed || r->Owed(p, k) != 0;
        if (!owed) {
            job.open = false;
            continue;
        }
        if (i > failedAt) continue;
        job.putOff = true;
        if (++job.passes >= MAX_PASSES) {
            job.open = false;
            job.givenUp = true;
            givenUp.push_back(r);
            continue;
        }
        job.nextTry = now + RetryPauseMs();
    }
    if (failedAt < due.size()) {
        // The sheets owed to one printer print in the order they were taken: while it waits out a
        // failure nothing later is tried on it either, and all it owes waits in its backlog.
        m_blockedUntil[p] = now + RetryPauseMs();
        m_failing[p] = true;
        for (const std::unique_ptr<COwedRequest>& r : m_active)
            if (r->jobs[p].open) r->jobs[p].putOff = true;
    } else if (!due.empty()) {
        m_failing[p] = false;
        m_ceilingReached[p] = false;
    }
    for (const std::unique_ptr<COwedRequest>& r : m_active) {
        UpdateRoom(*r);
        UpdateTurn(*r);
    }
    return givenUp;
}

std::vector<COwedRequest*> COwedPrintWork::TrimBacklog(int p, bool* reached)
{
    const char* const name = "COwedPrintWork::TrimBacklog";
    *reached = false;
    // The ceiling bounds what an outage piles up. A printer that works prints what it owes, however
    // much the last run left it: nothing is given up on it.
    if (!m_failing[p]) return {};
    std::vector<COwedRequest*> backlog;
    LONGLONG bytes = 0;
    for (const std::unique_ptr<COwedRequest>& r : m_active) {
        if (!r->jobs[p].open || !r->jobs[p].putOff) continue;
        backlog.push_back(r.get());
        bytes += r->data.GetLength();
    }
    std::vector<COwedRequest*> givenUp;
    size_t count = backlog.size();
    for (COwedRequest* r : backlog) {
        if (count <= (size_t)MAX_BACKLOG_REQUESTS && bytes <= (LONGLONG)MAX_BACKLOG_BYTES) break;
        r->jobs[p].open = false;
        r->jobs[p].givenUp = true;
        UpdateTurn(*r);
        givenUp.push_back(r);
        --count;
        bytes -= r->data.GetLength();
    }
    *reached = !givenUp.empty() && !m_ceilingReached[p];
    if (*reached) {
        m_ceilingReached[p] = true;
        LOG_ERROR("[%s] Printer(%d) backlog at its ceiling of [%d] requests and [%d] bytes: its oldest are given up "
                  "while it fails", name, p + 1, (int)MAX_BACKLOG_REQUESTS, (int)MAX_BACKLOG_BYTES);
    }
    return givenUp;
}

int COwedPrintWork::BacklogCount(int p) const
{
    int n = 0;
    for (const std::unique_ptr<COwedRequest>& r : m_active)
        if (r->jobs[p].open && r->jobs[p].putOff) ++n;
    return n;
}

bool COwedPrintWork::IsAnyPrinterFailing(ULONGLONG now) const
{
    for (ULONGLONG until : m_blockedUntil)
        if (now < until) return true;
    for (const std::unique_ptr<COwedRequest>& r : m_active)
        for (const COwedPrinterJob& job : r->jobs)
            if (job.open && job.passes > 0) return true;
    return false;
}

void COwedPrintWork::CloseFinished()
{
    for (auto it = m_active.begin(); it != m_active.end();) {
        bool open = (*it)->pins > 0;
        for (const COwedPrinterJob& job : (*it)->jobs) open = open || job.open;
        if (open) {
            ++it;
            continue;
        }
        Finish((*it)->id);
        it = m_active.erase(it);
    }
    // The rest of what the last run left owed has had its turn: the event worker takes what waited for it.
    CZRTCriticalAutoRelease hold(&m_lock);
    if (!m_suspectsWoken && SuspectsMayGo() && !m_suspectEvents.empty() && m_eventWake) {
        m_suspectsWoken = true;
        m_eventWake(m_eventWorker);
    }
}

void COwedPrintWork::Finish(int id) { m_journal.Closed(id); }

DWORD COwedPrintWork::MsUntilDue(ULONGLONG now, const bool* busy) const
{
    {
        CZRTCriticalAutoRelease hold(&m_lock);
        if (!m_incoming.empty() || (!m_suspectRequests.empty() && SuspectsMayGo())) return 0;
    }
    ULONGLONG next = 0;
    bool any = false;
    for (const std::unique_ptr<COwedRequest>& r : m_active) {
        for (int p = 0; p < MAX_PRINTER_COUNT; ++p) {
            if (!r->jobs[p].open || (busy && busy[p])) continue;
            ULONGLONG at = std::max(std::max(r->jobs[p].nextTry, m_blockedUntil[p]), m_turnAt[p]);
            if (!any || at < next) next = at;
            any = true;
        }
    }
    if (!any) return INFINITE;
    return next <= now ? 0 : (DWORD)std::min<ULONGLONG>(next - now, 0x7FFFFFFF);
}

CString COwedPrintWork::DescribeActive() const
{
    CString list;
    for (const std::unique_ptr<COwedRequest>& r : m_active) {
        if (!list.IsEmpty()) list += ", ";
        list += Describe(r->id, r->eventType, r->data);
    }
    return list;
}
