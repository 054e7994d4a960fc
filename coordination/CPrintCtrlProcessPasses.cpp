// CPrintCtrlProcess: the print worker's loop, the planning of what is owed by today's settings, and each
// printer's passes over its lane: the jobs handed out, their results, and what a pass's end decides.
#include "CPrintCtrlProcess.h"
#include "CPrinterSetting.h"
#include "CSimpleLog.h"
#include "EventTypes.h"
#include "PrintType.h"
#include "RequestInHand.h"
#include "WaitUtil.h"
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {
// Index of r in due; due.size() when it is not there.
size_t IndexOf(const std::vector<COwedRequest*>& due, const COwedRequest* r)
{
    return (size_t)(std::find(due.begin(), due.end(), r) - due.begin());
}

void AddOnce(std::vector<COwedRequest*>& list, COwedRequest* r)
{
    if (std::find(list.begin(), list.end(), r) == list.end()) list.push_back(r);
}

// How often the stop looks whether the jobs still out have come back.
const DWORD kStopLookMs = 20;
}

void CPrintCtrlProcess::WakePrintWorker() { g_PrintCtrlProcess.WakeThread(); }

void CPrintCtrlProcess::RunPrintLoop(const char* logName)
{
    g_OwedPrintWork.SetPrintWorker(&CPrintCtrlProcess::WakePrintWorker);
    for (int p = 0; p < MAX_PRINTER_COUNT; ++p) {
        m_lanes[p].reset(new CPrintLane(p, &CPrintCtrlProcess::WakePrintWorker, &m_exitRequest));
        m_lanes[p]->Start();
    }
    while (m_exitRequest != 1) {
        bool worked = false;
        const ULONGLONG now = GetTickCountCompat();
        while (m_exitRequest != 1) {
            std::unique_ptr<COwedRequest> request = g_OwedPrintWork.TakeRequest();
            if (!request) break;
            worked = true;
            // A request lost here gives its place back as it is freed; its journal entry stays owed.
            try {
                StartRequest(std::move(request), now);
            } catch (...) {
                LOG_ERROR("[%s] Unknown Exception Occured !!! EventType", logName);
            }
        }
        if (m_exitRequest == 1) break;
        try {
            if (TakeResults(GetTickCountCompat())) worked = true;
            PRINT_INFO infos[MAX_PRINTER_COUNT];
            if (!g_PrinterSetting.GetPrintInfoForAll(infos)) {
                LOG_ERROR("[%s] GetPrintInfoForAll Error... MAX_PRINTER_COUNT", logName);
            } else if (m_exitRequest != 1) {
                if (Plan(infos, m_replanDue)) worked = true;
                for (int p = 0; p < MAX_PRINTER_COUNT; ++p)
                    if (Dispatch(p, infos[p], GetTickCountCompat())) worked = true;
            }
            // Beyond its ceiling, a failing printer's backlog gives up its oldest requests.
            for (int p = 0; p < MAX_PRINTER_COUNT; ++p) {
                if (m_passes[p].open) continue;
                bool reached = false;
                const std::vector<COwedRequest*> cut = g_OwedPrintWork.TrimBacklog(p, &reached);
                if (!cut.empty()) ReportBacklogCut(p, cut, reached);
            }
        } catch (...) {
            LOG_ERROR("[%s] Unknown Exception Occured !!! Round", logName);
        }
        if (m_exitRequest == 1) break;
        g_OwedPrintWork.CloseFinished();
        if (worked && g_OwedPrintWork.IsEmpty() && !IsAnyPassOpen()) LOG_DEBUG("[%s] Nothing owed", logName);
        // A printer in a pass is woken by its lane's results, not by what falls due on it.
        bool busy[MAX_PRINTER_COUNT];
        for (int p = 0; p < MAX_PRINTER_COUNT; ++p) busy[p] = m_passes[p].open;
        WaitForWork(g_OwedPrintWork.MsUntilDue(GetTickCountCompat(), busy));
    }
    FinishLanes();
    g_OwedPrintWork.CloseFinished();
    // Stopped between two jobs: what is left is in the journal and prints at the next start.
    if (!g_OwedPrintWork.IsEmpty())
        LOG_INFO("[%s] Stopped with requests owed, kept for the next start [%s]", logName,
                 (LPCSTR)g_OwedPrintWork.DescribeActive());
    SignalEnded(logName, "Set Exit Event");
}

void CPrintCtrlProcess::StartRequest(std::unique_ptr<COwedRequest> request, ULONGLONG now)
{
    const char* const name = "CPrintCtrlProcess::ThreadPrintCtrlProcess";
    COwedRequest* r = request.get();
    // One bad request must not end the worker or hold up the requests behind it.
    try {
        // Published for the crash handler: the set-up may ask the agent library, which may crash.
        CRequestInHand hand(r->id);
        if (PrintProcess(*r) != 0) LOG_ERROR("[%s] Print Fail... EventType [%d]", name, r->eventType);
    } catch (...) {
        LOG_ERROR("[%s] Unknown Exception Occured !!! EventType [%d]", name, r->eventType);
        for (COwedPrinterJob& job : r->jobs) job.sheets = 0;
        r->missing = 0;
        if (r->eventType == E_EVENT_TYPE_ORDER_ACCEPTED || r->eventType == E_EVENT_TYPE_ORDER_ACCEPTED_AUTO)
            ReportOrdersNotPrinted(name, r->eventType, r->data);
    }
    // Set up or not, the request joins the owed ones; one that owes nothing closes after this turn,
    // which gives its place and its journal entry back.
    g_OwedPrintWork.Begin(std::move(request), now);
    bool owed = false;
    for (const COwedPrinterJob& job : r->jobs) owed = owed || job.open;
    if (owed) return;
    // Nothing to print: a reprint's sheet without any printer counts as an open failure, and a request
    // that prints nothing on working printers counts as a clean one.
    if (r->missing != 0) {
        SayMissing(*r);
        CountOpenFailure(ORDER_NAME, r->caption, r->numbers.IsEmpty() ? nullptr : &r->numbers[0]);
    } else if (r->type != 0 && !g_OwedPrintWork.IsAnyPrinterFailing(now)) {
        m_nOpenFailCount = 0;
    }
}

// The settings store replaces both records at once, so a change is never seen half made.
bool CPrintCtrlProcess::Plan(const PRINT_INFO infos[MAX_PRINTER_COUNT], bool force)
{
    if (!force && memcmp(infos, m_planned, sizeof m_planned) == 0) return false;
    memcpy(m_planned, infos, sizeof m_planned);
    m_replanDue = false;
    bool said = false;
    for (COwedRequest* r : g_OwedPrintWork.Active()) {
        int want[MAX_PRINTER_COUNT] = {};
        WantedSheets(*r, infos, want);
        std::vector<int> byOrder;
        const int closed = g_OwedPrintWork.Replan(*r, want, &byOrder);
        if (closed == 0) continue;
        SayNoPrinter(*r, closed, byOrder);
        said = true;
    }
    return said;
}

// Jobs go out one at a time on each printer, in the order the requests were taken and each request's
// orders in theirs. A job is handed once per pass: one that failed on its data waits for the next pass.
bool CPrintCtrlProcess::Dispatch(int index, const PRINT_INFO& info, ULONGLONG now)
{
    CPrinterPass& pass = m_passes[index];
    CPrintLane& lane = *m_lanes[index];
    if (!lane.IsFree()) return false;
    bool did = false;
    if (!pass.open) {
        std::vector<COwedRequest*> due = g_OwedPrintWork.DueOn(index, now);
        if (due.empty()) return false;
        pass = CPrinterPass();
        pass.open = true;
        pass.failedAt = SIZE_MAX;
        pass.lostAt = SIZE_MAX;
        did = true;
    }
    if (!pass.stopping) {
        // What falls due while the pass runs joins it, behind what it holds.
        for (COwedRequest* r : g_OwedPrintWork.DueOn(index, now)) {
            if (IndexOf(pass.due, r) < pass.due.size()) continue;
            pass.due.push_back(r);
            ++r->pins;
        }
        // The next job, and whether another follows it in this pass.
        COwedRequest* next = nullptr;
        int order = 0, sheets = 0;
        bool more = false;
        for (size_t i = 0; i < pass.due.size() && !more; ++i) {
            COwedRequest& r = *pass.due[i];
            for (int k = 0; k < (int)r.orders.GetSize(); ++k) {
                const int owed = r.Owed(index, k);
                if (owed == 0 || pass.handed.count(std::make_pair((const COwedRequest*)&r, k))) continue;
                if (next) {
                    more = true;
                    break;
                }
                next = &r;
                order = k;
                sheets = owed;
            }
        }
        if (next) {
            COwedRequest& r = *next;
            if (pass.announced.insert(&r).second) {
                if (r.type & PRINT_TYPE_SALES)
                    LOG_INFO("[%s] 프린터(%d) 출력 요청... 영수증출력설정(%d), 요청Type(%08x) ;Type(1=주방주문서, "
                             "2=영수증, 4=배달영수증, 100=매출 내역)",
                             SALES_NAME, index + 1, (int)info.PaymentUse, r.type);
                else
                    LOG_INFO("[%s] 프린터(%d) 출력 요청... 주문서출력설정(%d) 영수증출력설정(%d), 요청Type(%08x) / "
                             "출력Type(%08x)   ;Type(1=주방주문서, 2=영수증, 4=배달영수증, 100=매출 내역)",
                             ORDER_NAME, index + 1, (int)info.OrderSheetUse, (int)info.PaymentUse, r.type,
                             r.jobs[index].sheets);
            }
            std::unique_ptr<CPrintJob> job(new CPrintJob);
            job->printer = index;
            job->info = info;
            job->request = &r;
            job->requestId = r.id;
            job->order = order;
            job->sales = (r.type & PRINT_TYPE_SALES) != 0;
            job->text = r.orders[order];
            job->number = r.numbers[order];
            job->caption = r.caption;
            job->mode = r.mode;
            job->planned = r.jobs[index].sheets;
            job->sheets = sheets;
            // The last job known of the pass may end beside a job that comes meanwhile; those already
            // waiting go one after the other, so that one failing at its end prints again before them.
            job->endApart = !more;
            pass.handed.insert(std::make_pair((const COwedRequest*)&r, order));
            g_OwedPrintWork.Handed(r, index, order, sheets);
            ++pass.inFlight;
            lane.Hand(std::move(job));
            return true;
        }
    }
    if (pass.inFlight == 0) {
        EndPrinterPass(index, now);
        return true;
    }
    return did;
}

bool CPrintCtrlProcess::TakeResults(ULONGLONG now)
{
    bool any = false;
    for (int p = 0; p < MAX_PRINTER_COUNT; ++p) {
        if (!m_lanes[p]) continue;
        for (std::unique_ptr<CPrintJob>& job : m_lanes[p]->TakeResults()) {
            any = true;
            OnResult(p, std::move(job), now);
        }
    }
    return any;
}

// A sheet counts as printed only after its job's clean end: a port that accepted the bytes proves
// nothing, a printer that resets the connection a moment later has lost them. Only a port failure (the
// open or the job's end) or a lost turn ends the pass: a job that failed on its data does not hold up
// the orders after it.
void CPrintCtrlProcess::OnResult(int index, std::unique_ptr<CPrintJob> job, ULONGLONG now)
{
    CPrinterPass& pass = m_passes[index];
    if (pass.inFlight > 0) --pass.inFlight;
    COwedRequest& r = *job->request;
    const bool lost = job->flags == CPrintJob::TURN_LOST;
    const int printed = lost || job->portFailed ? 0 : job->sent;
    g_OwedPrintWork.Returned(r, index, job->order, job->sheets, printed);
    // A kind kept for a job that was out when no printer printed it any more is closed now, for the
    // orders still owing it, whether or not this job printed it.
    if (printed != job->sheets || r.KeptKinds() != 0) m_replanDue = true;
    const size_t at = IndexOf(pass.due, &r);
    if (lost) {
        const bool first = pass.lostAt == SIZE_MAX;
        pass.lostAt = std::min(pass.lostAt, at);
        pass.stopping = true;
        // The stop, not a test page, ends the pass then.
        if (m_exitRequest == 1 || !first) return;
        g_OwedPrintWork.LostTurn(index, now + TURN_RETRY_MS);
        LOG_INFO("[%s] Printer(%d) busy with a test print, its turn comes again in [%d] ms", ORDER_NAME, index + 1,
                 (int)TURN_RETRY_MS);
        return;
    }
    pass.flags |= job->flags;
    if (job->flags != CPrintJob::DONE) AddOnce(pass.failing, &r);
    if (job->portFailed) {
        // The orders after a failed job wait for the next pass instead of a printer that just failed.
        pass.failedAt = std::min(pass.failedAt, at);
        pass.stopping = true;
    }
}

void CPrintCtrlProcess::EndPrinterPass(int index, ULONGLONG now)
{
    CPrinterPass pass = m_passes[index];
    m_passes[index] = CPrinterPass();
    // What the pass did not reach (after a lost turn) is still due, in the next pass.
    std::vector<COwedRequest*> due = pass.due;
    due.resize(std::min(pass.lostAt, due.size()));
    const size_t failedAt = std::min(pass.failedAt, due.size());
    std::vector<COwedRequest*> failing = pass.failing;
    for (size_t j = failedAt; j < due.size(); ++j) AddOnce(failing, due[j]);
    const PRINT_INFO& info = m_planned[index];
    // The pause after a failed pass counts from here, its end.
    const std::vector<COwedRequest*> lost = g_OwedPrintWork.EndPass(index, due, failedAt, now);
    for (COwedRequest* r : due) {
        const bool sales = (r->type & PRINT_TYPE_SALES) != 0;
        if (std::find(lost.begin(), lost.end(), r) != lost.end())
            ReportGivenUp(index, info, *r);
        else if (!r->jobs[index].open)
            LOG_DEBUG("[%s] Printer(%d) Success. Delete Try List", sales ? SALES_NAME : ORDER_NAME, index + 1);
    }
    // A requested sheet without any printer: the agent shows the pop-up, once a pass for each request,
    // and the pass counts as an open failure without a toast for that request.
    int flags = pass.flags;
    for (COwedRequest* r : due) {
        if (r->missing == 0) continue;
        flags |= CPrintJob::OPEN_FAIL;
        SayMissing(*r);
        AddOnce(failing, r);
    }
    ShowPassOutcome(index, flags, failing, lost, now);
    for (COwedRequest* r : pass.due) --r->pins;
}

// A failing pass (a data, layout or port failure) shows one toast and counts one open failure when a
// port failed; a clean pass resets the count once no printer is failing. The passes of a failing
// printer are put off, never waited out here, so the other printer and later requests go on meanwhile.
// Both printers failing on the same requests in the same retry cycle show one toast and count one open
// failure, as one round of both did: a printer's failing pass shows none when the other's, failing on one
// of its requests too, showed one less than a retry pause before (a summary's give-up is always said).
void CPrintCtrlProcess::ShowPassOutcome(int index, int flags, const std::vector<COwedRequest*>& failing,
                                        const std::vector<COwedRequest*>& givenUp, ULONGLONG now)
{
    if (!(flags & CPrintJob::PRINT_FAIL) || failing.empty()) {
        // Clean only while no printer waits out a failure: another printer's clean pass meanwhile
        // does not end the failing one's count.
        if (!g_OwedPrintWork.IsAnyPrinterFailing(now)) m_nOpenFailCount = 0;
        return;
    }
    const int other = MAX_PRINTER_COUNT - 1 - index;
    bool shared = false;
    for (const COwedRequest* r : failing)
        shared = shared ||
                 std::find(m_shownFor[other].begin(), m_shownFor[other].end(), r->serial) != m_shownFor[other].end();
    auto sameCycle = [&](ULONGLONG at) { return shared && at != 0 && now - at < COwedPrintWork::RetryPauseMs(); };
    m_shownFor[index].clear();
    for (const COwedRequest* r : failing) m_shownFor[index].push_back(r->serial);
    const COwedRequest& first = *failing.front();
    const bool sales = (first.type & PRINT_TYPE_SALES) != 0;
    if ((flags & 0x2) && !sameCycle(m_countedAt[other])) {
        m_countedAt[index] = now;
        CountOpenFailure(sales ? SALES_NAME : ORDER_NAME, first.caption,
                         sales || first.numbers.IsEmpty() ? nullptr : &first.numbers[0]);
    }
    // The toast tells of the first order still owed, not of one that has printed.
    for (COwedRequest* r : failing) {
        if (r->missing != 0) continue;
        const bool salesGivenUp = (r->type & PRINT_TYPE_SALES) &&
                                  std::find(givenUp.begin(), givenUp.end(), r) != givenUp.end();
        if (sameCycle(m_toastedAt[other]) && !salesGivenUp) break;
        m_toastedAt[index] = now;
        if (r->type & PRINT_TYPE_SALES) {
            ShowPrintFailToast(r->type, CString(), salesGivenUp);
        } else {
            const int count = (int)r->orders.GetSize();
            int k = 0;
            while (k + 1 < count && !r->Owes(0, k) && !r->Owes(1, k)) ++k;
            ShowPrintFailToast(r->type, count > 0 ? r->orders[k] : CString());
        }
        break;
    }
}

// Stopped between two jobs: the jobs out finish as planned and what they printed is recorded; no pass
// is counted, and the journal holds what is left for the next start.
void CPrintCtrlProcess::FinishLanes()
{
    for (CPrinterPass& pass : m_passes) pass.stopping = true;
    for (;;) {
        TakeResults(GetTickCountCompat());
        bool out = false;
        for (const CPrinterPass& pass : m_passes) out = out || pass.inFlight > 0;
        if (!out) break;
        Sleep(kStopLookMs);
    }
    for (int p = 0; p < MAX_PRINTER_COUNT; ++p) {
        if (m_lanes[p]) m_lanes[p]->Stop();
        for (COwedRequest* r : m_passes[p].due) --r->pins;
        m_passes[p] = CPrinterPass();
    }
}

bool CPrintCtrlProcess::IsAnyPassOpen() const
{
    for (const CPrinterPass& pass : m_passes)
        if (pass.open) return true;
    return false;
}
