// COwedPrintWork: intake, room, acknowledgement records, the print requests' passes per printer and
// their end, all journaled.
#include "COwedPrintWork.h"
#include "CSimpleLog.h"
#include "CjsonCtrl.h"
#include "EventTypes.h"
#include <algorithm>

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

CString Describe(int id, int eventType, const CString& data)
{
    CString text;
    text.Format("%d:%d [%s]", id, eventType, (LPCSTR)OrderNumbersOf(data));
    return text;
}
}

COwedPrintWork::COwedPrintWork() : m_wake(nullptr), m_opened(false), m_openRequests(0)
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
    CString events, requests;
    CZRTCriticalAutoRelease hold(&m_lock);
    for (const CPrintJournal::Entry& e : owed) {
        const CString text = Describe(e.id, e.eventType, e.data);
        // An event that never reached the print worker goes through the event worker again (an order
        // is acknowledged then); one with sheets printed had reached it.
        if (!e.acknowledged && e.printed.empty()) {
            m_restoredEvents.push_back(Event{e.id, e.eventType, e.data});
            events += events.IsEmpty() ? text : ", " + text;
            continue;
        }
        std::unique_ptr<COwedRequest> request(new COwedRequest);
        request->id = e.id;
        request->eventType = e.eventType;
        request->data = e.data;
        request->restored = e.printed;
        request->place.Take(&m_openRequests);
        m_incoming.push_back(std::move(request));
        requests += requests.IsEmpty() ? text : ", " + text;
    }
    // One line names everything the last run left owed: support matches it with the sheets.
    LOG_INFO("[%s] Owed from the last run, printed before new events: requests [%s] events not yet acknowledged [%s]",
             name, (LPCSTR)requests, (LPCSTR)events);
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
    if (m_restoredEvents.empty()) return false;
    Event& e = m_restoredEvents.front();
    eventType = e.eventType;
    data = e.data;
    id = e.id;
    m_restoredEvents.pop_front();
    return true;
}

bool COwedPrintWork::HasRestoredEvent()
{
    CZRTCriticalAutoRelease hold(&m_lock);
    return !m_restoredEvents.empty();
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
    request->place.Take(&m_openRequests);
    {
        CZRTCriticalAutoRelease hold(&m_lock);
        m_incoming.push_back(std::move(request));
    }
    if (m_wake) m_wake();
}

void COwedPrintWork::Drop(int id) { m_journal.Closed(id); }

std::unique_ptr<COwedRequest> COwedPrintWork::TakeRequest()
{
    CZRTCriticalAutoRelease hold(&m_lock);
    if (m_incoming.empty()) return nullptr;
    std::unique_ptr<COwedRequest> request = std::move(m_incoming.front());
    m_incoming.pop_front();
    return request;
}

void COwedPrintWork::Begin(std::unique_ptr<COwedRequest> request, ULONGLONG now)
{
    COwedRequest& r = *request;
    const size_t count = (size_t)r.orders.GetSize();
    for (COwedPrinterJob& job : r.jobs) {
        job.printed.assign(count, 0);
        job.passes = 0;
        job.nextTry = now;
        job.open = job.sheets != 0;
    }
    // What printed before the last stop is not printed again.
    for (const CPrintJournal::Printed& p : r.restored) {
        if (p.printer < 0 || p.printer >= MAX_PRINTER_COUNT || p.order < 0 || (size_t)p.order >= count) continue;
        r.jobs[p.printer].printed[(size_t)p.order] |= p.sheets;
    }
    for (int p = 0; p < MAX_PRINTER_COUNT; ++p) {
        bool owed = false;
        for (size_t k = 0; k < count; ++k) owed = owed || r.Owed(p, (int)k) != 0;
        if (!owed) r.jobs[p].open = false;
        // What comes while a printer fails joins its backlog.
        if (m_failing[p]) r.jobs[p].putOff = true;
    }
    m_active.push_back(std::move(request));
    UpdateRoom(r);
}

void COwedPrintWork::UpdateRoom(COwedRequest& request)
{
    for (const COwedPrinterJob& job : request.jobs)
        if (job.open && !job.putOff) return;
    request.place.Leave();
}

std::vector<COwedRequest*> COwedPrintWork::DueOn(int p, ULONGLONG now)
{
    std::vector<COwedRequest*> due;
    if (now < m_blockedUntil[p] || now < m_turnAt[p]) return due;
    for (const std::unique_ptr<COwedRequest>& r : m_active)
        if (r->jobs[p].open && r->jobs[p].nextTry <= now) due.push_back(r.get());
    return due;
}

void COwedPrintWork::Printed(COwedRequest& request, int p, int k, int sheets)
{
    request.jobs[p].printed[(size_t)k] |= sheets;
    // Right after the printer took the job's last byte: the only moment a kill can make it print again.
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
    for (const std::unique_ptr<COwedRequest>& r : m_active) UpdateRoom(*r);
    return givenUp;
}

std::vector<COwedRequest*> COwedPrintWork::TrimBacklog(int p, bool* reached)
{
    const char* const name = "COwedPrintWork::TrimBacklog";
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
        bool open = false;
        for (const COwedPrinterJob& job : (*it)->jobs) open = open || job.open;
        if (open) {
            ++it;
            continue;
        }
        Finish((*it)->id);
        it = m_active.erase(it);
    }
}

void COwedPrintWork::Finish(int id) { m_journal.Closed(id); }

DWORD COwedPrintWork::MsUntilDue(ULONGLONG now) const
{
    ULONGLONG next = 0;
    bool any = false;
    for (const std::unique_ptr<COwedRequest>& r : m_active) {
        for (int p = 0; p < MAX_PRINTER_COUNT; ++p) {
            if (!r->jobs[p].open) continue;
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
