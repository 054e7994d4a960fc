// The owed work: the passes per printer, the room and the failing printers' backlogs.
#include "COwedPrintWork.h"
#include "EventTypes.h"
#include "RequestInHand.h"
#include "TestSupport.h"
#include "ToastPush.h"
#include <gtest/gtest.h>
#include <string>

namespace {
std::unique_ptr<COwedRequest> Request(int id, int sheets0, int sheets1, int orders = 1)
{
    std::unique_ptr<COwedRequest> r(new COwedRequest);
    r->id = id;
    r->type = 1;
    for (int k = 0; k < orders; ++k) {
        r->orders.Add("{}");
        r->numbers.Add("N");
    }
    r->jobs[0].sheets = sheets0;
    r->jobs[1].sheets = sheets1;
    return r;
}
}

// A printer that fails at once (at the first request it owes) is tried again after the pause; each pass
// counts for the request it failed on, not for those behind it, so each request gets its four passes.
TEST(COwedPrintWork, AFailingPrinterIsPutOffAndEachRequestGivenUpAfterItsFourPassesWhileTheOtherPrints)
{
    COwedPrintWork owed;
    const DWORD pause = COwedPrintWork::RetryPauseMs();
    ULONGLONG now = 1000;
    owed.Begin(Request(1, 2, 1), now);
    owed.Begin(Request(2, 2, 1), now);
    // Printer 1 prints both at once; printer 0 fails on the first it owes, every time.
    std::vector<COwedRequest*> due1 = owed.DueOn(1, now);
    ASSERT_EQ(due1.size(), 2u);
    for (COwedRequest* r : due1) owed.Printed(*r, 1, 0, 1);
    EXPECT_TRUE(owed.EndPass(1, due1, due1.size(), now).empty());
    for (int id = 1; id <= 2; ++id) {
        for (int pass = 1; pass <= COwedPrintWork::MAX_PASSES; ++pass) {
            std::vector<COwedRequest*> due0 = owed.DueOn(0, now);
            ASSERT_EQ(due0.size(), (size_t)(3 - id)) << id << " " << pass;
            ASSERT_EQ(due0[0]->id, id);
            if (id == 1) {
                EXPECT_EQ(due0[1]->jobs[0].passes, 0) << pass;
            }
            std::vector<COwedRequest*> lost = owed.EndPass(0, due0, 0, now);
            if (pass == COwedPrintWork::MAX_PASSES) {
                ASSERT_EQ(lost.size(), 1u);
                EXPECT_EQ(lost[0]->id, id);
            } else {
                EXPECT_TRUE(lost.empty()) << pass;
            }
            // Nothing is tried on it before the pause is over, and the wait says when.
            EXPECT_TRUE(owed.DueOn(0, now + 1).empty());
            if (id == 1 || pass < COwedPrintWork::MAX_PASSES) {
                EXPECT_EQ(owed.MsUntilDue(now), pause);
            }
            now += pause;
        }
    }
    owed.CloseFinished();
    EXPECT_TRUE(owed.IsEmpty());
    EXPECT_EQ(owed.MsUntilDue(now), INFINITE);
}

// A port failure in the middle of a pass: the requests before it printed, the one it failed on owes a
// pass, and the ones after it were not tried and owe none.
TEST(COwedPrintWork, APortFailureCountsOnlyForTheRequestItHappenedOn)
{
    COwedPrintWork owed;
    for (int id = 1; id <= 3; ++id) owed.Begin(Request(id, 1, 0), 0);
    std::vector<COwedRequest*> due = owed.DueOn(0, 0);
    ASSERT_EQ(due.size(), 3u);
    owed.Printed(*due[0], 0, 0, 1);
    EXPECT_TRUE(owed.EndPass(0, due, 1, 0).empty());
    EXPECT_FALSE(due[0]->jobs[0].open);
    EXPECT_EQ(due[1]->jobs[0].passes, 1);
    EXPECT_EQ(due[2]->jobs[0].passes, 0);
    owed.CloseFinished();
    due = owed.DueOn(0, COwedPrintWork::RetryPauseMs());
    ASSERT_EQ(due.size(), 2u);
    EXPECT_EQ(due[0]->id, 2);
    EXPECT_EQ(due[1]->id, 3);
}

TEST(COwedPrintWork, ARequestTakenDuringAPauseWaitsBehindTheOlderOnes)
{
    COwedPrintWork owed;
    const DWORD pause = COwedPrintWork::RetryPauseMs();
    owed.Begin(Request(1, 1, 0), 0);
    std::vector<COwedRequest*> due = owed.DueOn(0, 0);
    owed.EndPass(0, due, 0, 0);
    owed.Begin(Request(2, 1, 0), 100);
    // The printer is back before the pause ends: the later request still waits for the older one.
    EXPECT_TRUE(owed.DueOn(0, 100).empty());
    due = owed.DueOn(0, pause);
    ASSERT_EQ(due.size(), 2u);
    EXPECT_EQ(due[0]->id, 1);
    EXPECT_EQ(due[1]->id, 2);
    for (COwedRequest* r : due) owed.Printed(*r, 0, 0, 1);
    EXPECT_TRUE(owed.EndPass(0, due, due.size(), pause).empty());
    owed.CloseFinished();
    EXPECT_TRUE(owed.IsEmpty());
}

// A printer that lost its turn to a test page: nothing it owes is due until its next turn, a request
// taken meanwhile still prints after the older ones, no pass counts, the printer is not failing and
// nothing joins its backlog; the other printer is not held.
TEST(COwedPrintWork, ALostTurnPutsThePrinterOffWithoutAPass)
{
    COwedPrintWork owed;
    owed.Begin(Request(1, 1, 2), 0);
    owed.LostTurn(0, 200);
    owed.Begin(Request(2, 1, 0), 100);
    EXPECT_TRUE(owed.DueOn(0, 0).empty());
    EXPECT_TRUE(owed.DueOn(0, 199).empty());
    EXPECT_EQ(owed.MsUntilDue(100), 0u) << "printer 1 owes request 1 now";
    std::vector<COwedRequest*> other = owed.DueOn(1, 100);
    ASSERT_EQ(other.size(), 1u);
    owed.Printed(*other[0], 1, 0, 2);
    owed.EndPass(1, other, other.size(), 100);
    EXPECT_EQ(owed.MsUntilDue(100), 100u);
    EXPECT_FALSE(owed.IsAnyPrinterFailing(100));
    std::vector<COwedRequest*> due = owed.DueOn(0, 200);
    ASSERT_EQ(due.size(), 2u);
    EXPECT_EQ(due[0]->id, 1);
    EXPECT_EQ(due[1]->id, 2);
    for (COwedRequest* r : due) {
        EXPECT_EQ(r->jobs[0].passes, 0);
        EXPECT_FALSE(r->jobs[0].putOff);
    }
    for (COwedRequest* r : due) owed.Printed(*r, 0, 0, 1);
    EXPECT_TRUE(owed.EndPass(0, due, due.size(), 200).empty());
    owed.CloseFinished();
    EXPECT_TRUE(owed.IsEmpty());
}

TEST(COwedPrintWork, WhatPrintedBeforeTheStopIsNotOwedAgain)
{
    COwedPrintWork owed;
    std::unique_ptr<COwedRequest> r = Request(1, 1, 6, 2);
    r->restored.push_back(CPrintJournal::Printed{0, 0, 1});
    r->restored.push_back(CPrintJournal::Printed{0, 1, 1});
    r->restored.push_back(CPrintJournal::Printed{1, 1, 6});
    r->restored.push_back(CPrintJournal::Printed{5, 9, 1});  // no such printer or order: ignored
    COwedRequest* seen = r.get();
    owed.Begin(std::move(r), 0);
    EXPECT_TRUE(owed.DueOn(0, 0).empty());
    std::vector<COwedRequest*> due = owed.DueOn(1, 0);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(seen->Owed(1, 0), 6);
    EXPECT_EQ(seen->Owed(1, 1), 0);
}

TEST(COwedPrintWork, OnlyPrintingEventsWaitForRoomAndAreJournaled)
{
    const int printing[] = {E_EVENT_TYPE_ORDER_ACCEPTED, E_EVENT_TYPE_ORDER_ACCEPTED_AUTO, E_EVENT_TYPE_ORDER_CANCELED,
                            E_EVENT_TYPE_PRINT_CANCEL, E_EVENT_TYPE_PRINT_ORDER_SHEET, E_EVENT_TYPE_PRINT_RECEIPT,
                            E_EVENT_TYPE_PRINT_CANCEL_RECEIPT, E_EVENT_TYPE_PRINT_SALES};
    const int control[] = {E_EVENT_TYPE_MENU_CHANGE, E_EVENT_TYPE_MENU_RESET, E_EVENT_TYPE_SHOP_LOCK,
                           E_EVENT_TYPE_SHOP_UPDATE, E_EVENT_TYPE_APP_END, E_EVENT_TYPE_SHOW_SETTING,
                           E_EVENT_TYPE_CONFIG_UPDATE, E_EVENT_TYPE_LOGOUT};
    for (int e : printing) {
        EXPECT_TRUE(COwedPrintWork::IsPrintingEvent(e)) << e;
        EXPECT_TRUE(COwedPrintWork::IsForwardedToPrint(e)) << e;
    }
    for (int e : control) {
        EXPECT_FALSE(COwedPrintWork::IsPrintingEvent(e)) << e;
        EXPECT_FALSE(COwedPrintWork::IsForwardedToPrint(e)) << e;
    }
    // A completed order is acknowledged and forwarded, but prints nothing: it is not journaled.
    EXPECT_FALSE(COwedPrintWork::IsPrintingEvent(E_EVENT_TYPE_ORDER_COMPLETED));
    EXPECT_TRUE(COwedPrintWork::IsForwardedToPrint(E_EVENT_TYPE_ORDER_COMPLETED));
}

namespace {
// An accepted order taken in, as the event worker hands it on, and set up: printer 0 prints its
// receipt (2), printer 1 its kitchen sheet (1).
COwedRequest* TakeOrder(COwedPrintWork& owed, int id, ULONGLONG now, const CString& data = "[]")
{
    owed.Forward(id, E_EVENT_TYPE_ORDER_ACCEPTED, data);
    std::unique_ptr<COwedRequest> r = owed.TakeRequest();
    COwedRequest* seen = r.get();
    r->type = 7;
    r->orders.Add("{}");
    r->numbers.Add("N");
    r->jobs[0].sheets = 2;
    r->jobs[1].sheets = 1;
    owed.Begin(std::move(r), now);
    return seen;
}

// Printer p prints everything it owes that is due.
void PrintAllOn(COwedPrintWork& owed, int p, ULONGLONG now)
{
    std::vector<COwedRequest*> due = owed.DueOn(p, now);
    for (COwedRequest* r : due) owed.Printed(*r, p, 0, r->jobs[p].sheets);
    owed.EndPass(p, due, due.size(), now);
}

// Printer p fails on the first request it owes.
void FailOn(COwedPrintWork& owed, int p, ULONGLONG now)
{
    std::vector<COwedRequest*> due = owed.DueOn(p, now);
    ASSERT_FALSE(due.empty());
    owed.EndPass(p, due, 0, now);
}
}

// Printer 0 refuses every connection, printer 1 prints: what only printer 0 still owes waits in its
// backlog, outside the room, so new orders are taken however long it stays down, and it prints its
// backlog oldest first once it is back.
TEST(COwedPrintWork, WhatOnlyAFailingPrinterOwesLeavesTheRoomToNewOrders)
{
    COwedPrintWork owed;
    const DWORD pause = COwedPrintWork::RetryPauseMs();
    ULONGLONG now = 1000;
    int id = 0;
    while (id < COwedPrintWork::MAX_OPEN_REQUESTS) TakeOrder(owed, ++id, now);
    EXPECT_FALSE(owed.HasRoom());
    FailOn(owed, 0, now);
    EXPECT_FALSE(owed.HasRoom());  // printer 1 still owes them all
    PrintAllOn(owed, 1, now);
    EXPECT_TRUE(owed.HasRoom());
    EXPECT_EQ(owed.BacklogCount(0), COwedPrintWork::MAX_OPEN_REQUESTS);
    // While it fails, a new order takes a place only until printer 1 has printed it.
    for (int round = 0; round < 2; ++round) {
        for (int k = 0; k < COwedPrintWork::MAX_OPEN_REQUESTS; ++k) TakeOrder(owed, ++id, now);
        EXPECT_FALSE(owed.HasRoom()) << round;
        PrintAllOn(owed, 1, now);
        EXPECT_TRUE(owed.HasRoom()) << round;
        now += pause;
        FailOn(owed, 0, now);
    }
    owed.CloseFinished();
    EXPECT_EQ(owed.BacklogCount(0), id);
    // Back: the whole backlog, oldest first, with none given up (each failed pass counted for the first,
    // which has one left).
    now += pause;
    std::vector<COwedRequest*> due = owed.DueOn(0, now);
    ASSERT_EQ(due.size(), (size_t)id);
    for (size_t i = 0; i < due.size(); ++i) ASSERT_EQ(due[i]->id, (int)i + 1);
    EXPECT_EQ(due[0]->jobs[0].passes, 3);
    EXPECT_EQ(due[1]->jobs[0].passes, 0);
    PrintAllOn(owed, 0, now);
    owed.CloseFinished();
    EXPECT_TRUE(owed.IsEmpty());
    // A printer that works again is no longer failing: what it owes holds a place until it prints.
    for (int k = 0; k < COwedPrintWork::MAX_OPEN_REQUESTS; ++k) TakeOrder(owed, ++id, now);
    PrintAllOn(owed, 1, now);
    EXPECT_FALSE(owed.HasRoom());
    EXPECT_EQ(owed.BacklogCount(0), 0);
}

// A failing printer's backlog is bounded by a count and by the bytes of its requests: beyond either its
// oldest requests are given up, and that the ceiling was reached is said once while the printer fails.
TEST(COwedPrintWork, AFailingPrintersBacklogGivesUpItsOldestBeyondItsCeiling)
{
    StartTestLog();
    const CString big('x', 1 << 20);
    // (name, requests, data of each, given up)
    const struct {
        const char* name;
        int requests;
        CString data;
        int givenUp;
    } cases[] = {
        {"count", COwedPrintWork::MAX_BACKLOG_REQUESTS + 3, "[]", 3},
        {"bytes", 6, big, 6 - (int)(COwedPrintWork::MAX_BACKLOG_BYTES / big.GetLength())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t logBefore = TestLogText().size();
        COwedPrintWork owed;
        ULONGLONG now = 1000;
        int id = 0;
        TakeOrder(owed, ++id, now, c.data);
        FailOn(owed, 0, now);
        while (id < c.requests) TakeOrder(owed, ++id, now, c.data);
        PrintAllOn(owed, 1, now);
        bool reached = false;
        std::vector<COwedRequest*> cut = owed.TrimBacklog(0, &reached);
        EXPECT_TRUE(reached);
        ASSERT_EQ(cut.size(), (size_t)c.givenUp);
        for (int k = 0; k < c.givenUp; ++k) EXPECT_EQ(cut[(size_t)k]->id, k + 1);
        EXPECT_EQ(owed.BacklogCount(0), c.requests - c.givenUp);
        EXPECT_TRUE(owed.TrimBacklog(0, &reached).empty());
        // One more while it still fails: the oldest goes, without a second word of the ceiling.
        TakeOrder(owed, ++id, now, c.data);
        cut = owed.TrimBacklog(0, &reached);
        EXPECT_FALSE(reached);
        ASSERT_EQ(cut.size(), 1u);
        EXPECT_EQ(cut[0]->id, c.givenUp + 1);
        const std::string log = TestLogText().substr(logBefore);
        const std::string said = "[COwedPrintWork::TrimBacklog] Printer(1) backlog at its ceiling";
        size_t lines = 0;
        for (size_t at = log.find(said); at != std::string::npos; at = log.find(said, at + 1)) ++lines;
        EXPECT_EQ(lines, 1u);
        // Given up on printer 0, printed on printer 1: nothing more owed, closed.
        owed.CloseFinished();
        EXPECT_EQ(owed.BacklogCount(0), c.requests - c.givenUp);
        // After the printer has worked, a new outage that reaches the ceiling says so again.
        now += COwedPrintWork::RetryPauseMs();
        PrintAllOn(owed, 0, now);
        PrintAllOn(owed, 1, now);
        owed.CloseFinished();
        EXPECT_TRUE(owed.IsEmpty());
        TakeOrder(owed, ++id, now, c.data);
        FailOn(owed, 0, now);
        while (owed.BacklogCount(0) <= c.requests - c.givenUp) TakeOrder(owed, ++id, now, c.data);
        EXPECT_FALSE(owed.TrimBacklog(0, &reached).empty());
        EXPECT_TRUE(reached);
    }
}

// A place in the room is given back on every path, also by a request that never got to its passes
// (an exception while it was set up): the room does not shrink for the rest of the run.
TEST(COwedPrintWork, ARequestGivesItsPlaceBackOnEveryPath)
{
    COwedPrintWork owed;
    for (int id = 1; id <= COwedPrintWork::MAX_OPEN_REQUESTS; ++id) owed.Forward(id, E_EVENT_TYPE_ORDER_ACCEPTED, "[]");
    EXPECT_FALSE(owed.HasRoom());
    owed.TakeRequest().reset();
    EXPECT_TRUE(owed.HasRoom());
    owed.Forward(101, E_EVENT_TYPE_ORDER_ACCEPTED, "[]");
    EXPECT_FALSE(owed.HasRoom());
    // Set up with nothing to print.
    owed.Begin(owed.TakeRequest(), 0);
    EXPECT_TRUE(owed.HasRoom());
    owed.CloseFinished();
    EXPECT_TRUE(owed.IsEmpty());
    while (owed.TakeRequest()) {
    }
    // Every place is back: the room holds exactly a hundred again.
    for (int id = 102; id < 102 + COwedPrintWork::MAX_OPEN_REQUESTS; ++id) {
        EXPECT_TRUE(owed.HasRoom()) << id;
        owed.Forward(id, E_EVENT_TYPE_ORDER_ACCEPTED, "[]");
    }
    EXPECT_FALSE(owed.HasRoom());
}

namespace {
// A request taken by the print worker, set up to print one order: sheets0 on printer 0, sheets1 on 1.
COwedRequest* Ready(COwedPrintWork& owed, std::unique_ptr<COwedRequest> r, int sheets0, int sheets1, ULONGLONG now)
{
    COwedRequest* seen = r.get();
    r->type = 7;
    r->orders.Add("{}");
    r->numbers.Add("N");
    r->jobs[0].sheets = sheets0;
    r->jobs[1].sheets = sheets1;
    owed.Begin(std::move(r), now);
    return seen;
}

std::vector<int> Ids(const std::vector<COwedRequest*>& requests)
{
    std::vector<int> ids;
    for (const COwedRequest* r : requests) ids.push_back(r->id);
    return ids;
}

std::vector<std::string>& Reports()
{
    static std::vector<std::string> texts;
    return texts;
}

int CatchReport(int, const char* text)
{
    Reports().push_back(text);
    return 1;
}

// A last run that acknowledged count orders and printed none of them, as a power cut leaves its journal.
void LeaveOwedOrders(const CString& path, int count)
{
    CPrintJournal last;
    std::vector<CPrintJournal::Entry> none;
    ASSERT_TRUE(last.Open(path, none));
    for (int k = 0; k < count; ++k)
        last.Acknowledged(last.Taken(E_EVENT_TYPE_ORDER_ACCEPTED, "[]"), E_EVENT_TYPE_ORDER_ACCEPTED, "[]");
}
}

// What the last run left owed waits in its printers' backlogs: it takes no place in the room however
// much it is, and a new request for a printer with a backlog joins it behind the older ones, so the room
// holds only what prints promptly. Once the backlog is printed, the room counts new requests again.
TEST(COwedPrintWork, WhatTheLastRunLeftTakesNoPlaceAndNewRequestsJoinTheBacklogBehindIt)
{
    CScratchFolder folder;
    const CString path = folder.File("PrintJournal.dat");
    const int kOwed = 150;
    ASSERT_NO_FATAL_FAILURE(LeaveOwedOrders(path, kOwed));
    COwedPrintWork owed;
    owed.Open(path);
    ULONGLONG now = 1000;
    std::vector<int> expected;
    while (std::unique_ptr<COwedRequest> r = owed.TakeRequest()) {
        expected.push_back(r->id);
        Ready(owed, std::move(r), 1, 0, now);
    }
    ASSERT_EQ(expected.size(), (size_t)kOwed);
    EXPECT_EQ(owed.PlacesTaken(), 0);
    // New requests: for printer 0, which still owes the old ones, and for printer 1, which owes nothing.
    owed.Forward(500, E_EVENT_TYPE_ORDER_ACCEPTED, "[]");
    owed.Forward(501, E_EVENT_TYPE_ORDER_ACCEPTED, "[]");
    EXPECT_EQ(owed.PlacesTaken(), 2);
    Ready(owed, owed.TakeRequest(), 1, 0, now);
    Ready(owed, owed.TakeRequest(), 0, 1, now);
    EXPECT_EQ(owed.PlacesTaken(), 1);
    expected.push_back(500);
    EXPECT_EQ(Ids(owed.DueOn(0, now)), expected);
    PrintAllOn(owed, 1, now);
    EXPECT_EQ(owed.PlacesTaken(), 0);
    PrintAllOn(owed, 0, now);
    owed.CloseFinished();
    EXPECT_TRUE(owed.IsEmpty());
    owed.Forward(502, E_EVENT_TYPE_ORDER_ACCEPTED, "[]");
    Ready(owed, owed.TakeRequest(), 1, 0, now);
    EXPECT_EQ(owed.PlacesTaken(), 1);
    owed.Close();
}

// A run can leave one printer owing more than its backlog's ceiling (a full backlog, and a full room
// behind it). At the next start none of it is given up while that printer works; only a printer that
// fails in this run gives up its oldest beyond the ceiling, as in any outage.
TEST(COwedPrintWork, WhatTheLastRunLeftBeyondTheCeilingIsGivenUpOnlyOnceItsPrinterFails)
{
    CScratchFolder folder;
    const CString path = folder.File("PrintJournal.dat");
    const int kBeyond = 20;
    const int kOwed = COwedPrintWork::MAX_BACKLOG_REQUESTS + kBeyond;
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "printer fails" : "printer works");
        ASSERT_NO_FATAL_FAILURE(LeaveOwedOrders(path, kOwed));
        COwedPrintWork owed;
        owed.Open(path);
        ULONGLONG now = 1000;
        int first = 0;
        while (std::unique_ptr<COwedRequest> r = owed.TakeRequest()) {
            if (!first) first = r->id;
            Ready(owed, std::move(r), 1, 0, now);
        }
        bool reached = true;
        EXPECT_TRUE(owed.TrimBacklog(0, &reached).empty());
        EXPECT_FALSE(reached);
        if (fails) {
            FailOn(owed, 0, now);
            const std::vector<COwedRequest*> cut = owed.TrimBacklog(0, &reached);
            EXPECT_TRUE(reached);
            ASSERT_EQ(cut.size(), (size_t)kBeyond);
            EXPECT_EQ(cut[0]->id, first);
            owed.CloseFinished();
            now += COwedPrintWork::RetryPauseMs();
        }
        const std::vector<COwedRequest*> due = owed.DueOn(0, now);
        EXPECT_EQ(due.size(), (size_t)(fails ? COwedPrintWork::MAX_BACKLOG_REQUESTS : kOwed));
        PrintAllOn(owed, 0, now);
        owed.CloseFinished();
        EXPECT_TRUE(owed.IsEmpty());
        owed.Close();
    }
}

// The last run crashed with requests in hand. One in hand at one crash (a request, or an event never
// acknowledged) is tried again only once everything else that run left owed has had its turn on its
// printers, even a turn that failed; one in hand at two crashes is given up at the start, named at ERROR
// and in a report, and closed. A sales summary is named as one.
TEST(COwedPrintWork, WhatWasInHandAtACrashGoesLastAndAtTwoCrashesIsGivenUp)
{
    StartTestLog();
    const size_t logBefore = TestLogText().size();
    Reports().clear();
    SetToastPushHandler(&CatchReport);
    CScratchFolder folder;
    const CString path = folder.File("PrintJournal.dat");
    const int accepted = E_EVENT_TYPE_ORDER_ACCEPTED;
    const CString order = "[{\"no\":\"C1\"}]", twiceOrder = "[{\"no\":\"T2\"}]";
    int plain = 0, sales = 0, crashed = 0, twice = 0, taken = 0, dropped = 0;
    {
        CPrintJournal last;
        std::vector<CPrintJournal::Entry> none;
        ASSERT_TRUE(last.Open(path, none));
        plain = last.Taken(accepted, order);
        last.Acknowledged(plain, accepted, order);
        sales = last.Taken(E_EVENT_TYPE_PRINT_SALES, "[{\"total\":1},{\"total\":2}]");
        last.MarkCrashed(sales);
        crashed = last.Taken(accepted, order);
        last.Acknowledged(crashed, accepted, order);
        last.MarkCrashed(crashed);
        twice = last.Taken(accepted, twiceOrder);
        last.Acknowledged(twice, accepted, twiceOrder);
        last.MarkCrashed(twice);
        last.MarkCrashed(twice);
        taken = last.Taken(accepted, order);
        dropped = last.Taken(E_EVENT_TYPE_ORDER_CANCELED, order);
    }
    COwedPrintWork owed;
    owed.Open(path);
    const std::string log = TestLogText().substr(logBefore);
    EXPECT_NE(log.find("[ERROR] [COwedPrintWork::Open] Request [" + std::to_string(twice) +
                       ":36001 [T2]] was in hand at [2] crashes of the program, given up"),
              std::string::npos);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_NE(Reports()[0].find("No : T2"), std::string::npos);
    EXPECT_NE(log.find(std::to_string(sales) + ":36105 [sales summary]"), std::string::npos);
    EXPECT_EQ(log.find("root is empty"), std::string::npos);
    SetToastPushHandler(nullptr);

    // The event worker: the events never acknowledged, but not the one in hand at the crash.
    int type = 0, id = 0;
    CString data;
    ASSERT_TRUE(owed.TakeRestoredEvent(type, data, id));
    EXPECT_EQ(id, taken);
    owed.Forward(id, type, data);
    owed.EventHandled(id);
    ASSERT_TRUE(owed.TakeRestoredEvent(type, data, id));
    EXPECT_EQ(id, dropped);
    owed.Drop(id);
    owed.EventHandled(id);
    EXPECT_FALSE(owed.HasRestoredEvent());
    // The print worker: what was owed, but not the request in hand at the crash.
    const ULONGLONG now = 1000;
    std::vector<int> ids;
    while (std::unique_ptr<COwedRequest> r = owed.TakeRequest()) {
        ids.push_back(r->id);
        Ready(owed, std::move(r), 1, 0, now);
    }
    EXPECT_EQ(ids, (std::vector<int>{plain, taken}));
    EXPECT_EQ(owed.PlacesTaken(), 0);
    EXPECT_FALSE(owed.HasRestoredEvent());
    // Their turn: the printer fails on the first, which is a turn for both.
    FailOn(owed, 0, now);
    EXPECT_EQ(owed.MsUntilDue(now), 0u);
    std::unique_ptr<COwedRequest> again = owed.TakeRequest();
    ASSERT_TRUE(again != nullptr);
    EXPECT_EQ(again->id, crashed);
    EXPECT_TRUE(again->lastRun);
    ASSERT_TRUE(owed.HasRestoredEvent());
    ASSERT_TRUE(owed.TakeRestoredEvent(type, data, id));
    EXPECT_EQ(id, sales);
    owed.Close();
    // The request given up is closed in the journal.
    CPrintJournal next;
    std::vector<CPrintJournal::Entry> left;
    next.Open(path, left);
    for (const CPrintJournal::Entry& e : left) EXPECT_NE(e.id, twice);
    EXPECT_EQ(left.size(), 4u);
}

namespace {
// A kind of sheet printed on a printer for an order.
struct Printing {
    int printer;
    int order;
    int sheets;
};

bool IsDueOn(COwedPrintWork& owed, int p, const COwedRequest* r, ULONGLONG now)
{
    for (const COwedRequest* due : owed.DueOn(p, now))
        if (due == r) return true;
    return false;
}
}

// What a request owes is its orders' kinds of sheet (1 kitchen sheet, 2 receipt, 4 delivery receipt),
// given to whatever printer prints them now: a kind printed once, on any printer and in any run, is not
// printed again, unless two printers print it now (each prints its own). A kind no printer prints any
// more is closed for the orders still owing it, and stays closed.
TEST(COwedPrintWork, WhatIsOwedIsTheOrdersKindsWhateverPrinterPrintsThemNow)
{
    const struct {
        const char* name;
        int sheets0, sheets1;             // what each printer prints at the set-up
        std::vector<Printing> restored;   // printed before the last stop
        std::vector<Printing> printed;    // printed in this run before the change of settings
        int want0, want1;                 // what each printer prints after it
        int owes0[2], owes1[2];           // by order, after it
        int closed;
        int closedByOrder[2];
    } cases[] = {
        {"printers swapped across a restart", 2, 1, {{0, 0, 1}, {0, 1, 1}}, {}, 2, 1, {2, 2}, {0, 0}, 0, {0, 0}},
        {"a restart without a change", 1, 2, {{0, 0, 1}, {1, 1, 2}}, {}, 1, 2, {0, 1}, {2, 0}, 0, {0, 0}},
        {"printers swapped while running", 1, 2, {}, {{0, 0, 1}}, 2, 1, {2, 2}, {0, 1}, 0, {0, 0}},
        {"kitchen moved off a printer that is down", 1, 2, {}, {{1, 0, 2}, {1, 1, 2}}, 0, 3, {0, 0}, {1, 1}, 0, {0, 0}},
        {"receipts with their delivery receipts moved", 1, 6, {}, {{0, 0, 1}}, 7, 0, {6, 7}, {0, 0}, 0, {0, 0}},
        {"both printers print kitchen sheets", 1, 3, {}, {{0, 0, 1}, {1, 1, 3}}, 1, 3, {0, 1}, {3, 0}, 0, {0, 0}},
        {"kitchen sheets printed by nobody any more", 1, 2, {}, {{0, 0, 1}}, 0, 2, {0, 0}, {2, 2}, 1, {0, 1}},
        {"nothing printed by anybody any more", 1, 2, {}, {{1, 0, 2}}, 0, 0, {0, 0}, {0, 0}, 3, {1, 3}},
        {"a kind printed everywhere it is owed", 1, 2, {}, {{0, 0, 1}, {0, 1, 1}}, 0, 2, {0, 0}, {2, 2}, 0, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        COwedPrintWork owed;
        std::unique_ptr<COwedRequest> made = Request(1, c.sheets0, c.sheets1, 2);
        for (const Printing& p : c.restored) made->restored.push_back(CPrintJournal::Printed{p.printer, p.order, p.sheets});
        COwedRequest* r = made.get();
        owed.Begin(std::move(made), 0);
        for (const Printing& p : c.printed) owed.Printed(*r, p.printer, p.order, p.sheets);
        const int want[MAX_PRINTER_COUNT] = {c.want0, c.want1};
        std::vector<int> byOrder;
        EXPECT_EQ(owed.Replan(*r, want, &byOrder), c.closed);
        EXPECT_EQ(byOrder, std::vector<int>(c.closedByOrder, c.closedByOrder + 2));
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(r->Owed(0, k), c.owes0[k]) << "order " << k;
            EXPECT_EQ(r->Owed(1, k), c.owes1[k]) << "order " << k;
        }
        // A printer is due exactly when it owes something.
        EXPECT_EQ(IsDueOn(owed, 0, r, 0), (c.owes0[0] | c.owes0[1]) != 0);
        EXPECT_EQ(IsDueOn(owed, 1, r, 0), (c.owes1[0] | c.owes1[1]) != 0);
        // The settings back as they were: a kind closed stays closed, nothing printed is owed again.
        const int before[MAX_PRINTER_COUNT] = {c.sheets0, c.sheets1};
        EXPECT_EQ(owed.Replan(*r, before, nullptr), 0);
        for (int k = 0; k < 2; ++k)
            for (int p = 0; p < MAX_PRINTER_COUNT; ++p) EXPECT_EQ(r->Owed(p, k) & c.closed, 0) << p << " " << k;
        // Once each printer has printed what it owes, the request closes.
        for (int p = 0; p < MAX_PRINTER_COUNT; ++p)
            for (int k = 0; k < 2; ++k)
                if (int sheets = r->Owed(p, k)) owed.Printed(*r, p, k, sheets);
        for (int p = 0; p < MAX_PRINTER_COUNT; ++p) {
            std::vector<COwedRequest*> due = owed.DueOn(p, 0);
            owed.EndPass(p, due, due.size(), 0);
        }
        owed.CloseFinished();
        EXPECT_TRUE(owed.IsEmpty());
    }
}

// A job handed out holds its kinds until its result: the printer the shop moves them to meanwhile
// owes them only if the job did not print them, and a kind no printer prints any more is not closed
// while a job of it is out.
TEST(COwedPrintWork, AJobOutHoldsItsKindsUntilItsResultComes)
{
    const struct {
        const char* name;
        int want0, want1;  // after the change, while printer 0's kitchen job is out
        int printed;       // what the job printed
        int owes1Meanwhile, owes1After;
        int closedAfter;   // by the next plan once the job is back
    } cases[] = {
        {"moved, and the job printed", 0, 3, 1, 2, 2, 0},
        {"moved, and the job failed", 0, 3, 0, 2, 3, 0},
        {"printed by nobody, and the job printed", 0, 2, 1, 2, 2, 0},
        {"printed by nobody, and the job failed", 0, 2, 0, 2, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        COwedPrintWork owed;
        std::unique_ptr<COwedRequest> made = Request(1, 1, 2);
        COwedRequest* r = made.get();
        owed.Begin(std::move(made), 0);
        owed.Handed(*r, 0, 0, 1);
        EXPECT_EQ(r->Owed(0, 0), 0);
        const int want[MAX_PRINTER_COUNT] = {c.want0, c.want1};
        EXPECT_EQ(owed.Replan(*r, want, nullptr), 0);
        EXPECT_EQ(r->Owed(1, 0), c.owes1Meanwhile);
        // The printer of the job out stays in the request until its result comes.
        EXPECT_TRUE(r->jobs[0].open);
        owed.Returned(*r, 0, 0, 1, c.printed);
        EXPECT_EQ(r->Owed(0, 0), 0);
        EXPECT_EQ(r->Owed(1, 0), c.owes1After);
        EXPECT_FALSE(r->jobs[0].open);
        std::vector<int> byOrder;
        EXPECT_EQ(owed.Replan(*r, want, &byOrder), c.closedAfter);
        EXPECT_EQ(byOrder, std::vector<int>(1, c.closedAfter));
    }
}

// A kind no printer prints any more, kept for a job of it that was out, is still held once that job has
// printed its own order: the other orders still owe it, and the next plan closes it for them (the print
// worker plans again whenever a request holds such a kind).
TEST(COwedPrintWork, AKindKeptForAJobOutIsClosedForTheOtherOrdersEvenWhenTheJobPrinted)
{
    COwedPrintWork owed;
    std::unique_ptr<COwedRequest> made = Request(1, 1, 2, 2);
    COwedRequest* r = made.get();
    owed.Begin(std::move(made), 0);
    EXPECT_EQ(r->KeptKinds(), 0);
    owed.Handed(*r, 0, 0, 1);
    const int want[MAX_PRINTER_COUNT] = {0, 2};
    EXPECT_EQ(owed.Replan(*r, want, nullptr), 0);
    EXPECT_EQ(r->KeptKinds(), 1);
    owed.Returned(*r, 0, 0, 1, 1);
    EXPECT_EQ(r->KeptKinds(), 1);
    std::vector<int> byOrder;
    EXPECT_EQ(owed.Replan(*r, want, &byOrder), 1);
    EXPECT_EQ(byOrder, (std::vector<int>{0, 1}));
    EXPECT_EQ(r->KeptKinds(), 0);
}

// A printer that gave a request up owes it nothing more, whatever it prints later; a kind it gave up that
// the shop moves to the other printer is owed there.
TEST(COwedPrintWork, AKindGivenUpOnOnePrinterIsOwedOnTheOtherItMovesTo)
{
    COwedPrintWork owed;
    ULONGLONG now = 0;
    std::unique_ptr<COwedRequest> made = Request(1, 1, 2);
    COwedRequest* r = made.get();
    owed.Begin(std::move(made), now);
    owed.Printed(*r, 1, 0, 2);
    for (int pass = 0; pass < COwedPrintWork::MAX_PASSES; ++pass) {
        std::vector<COwedRequest*> due = owed.DueOn(0, now);
        ASSERT_EQ(due.size(), 1u) << pass;
        std::vector<COwedRequest*> lost = owed.EndPass(0, due, 0, now);
        EXPECT_EQ(lost.size(), pass + 1 == COwedPrintWork::MAX_PASSES ? 1u : 0u);
        now += COwedPrintWork::RetryPauseMs();
    }
    EXPECT_TRUE(r->jobs[0].givenUp);
    EXPECT_EQ(r->Owes(0, 0), 1);  // still unprinted: what a report names
    EXPECT_EQ(r->Owed(0, 0), 0);
    // Planned again as it was: printer 0 does not take it up again.
    const int same[MAX_PRINTER_COUNT] = {1, 2};
    EXPECT_EQ(owed.Replan(*r, same, nullptr), 0);
    EXPECT_FALSE(r->jobs[0].open);
    // Moved to printer 1: owed there, at once.
    const int moved[MAX_PRINTER_COUNT] = {0, 3};
    EXPECT_EQ(owed.Replan(*r, moved, nullptr), 0);
    EXPECT_EQ(r->Owed(1, 0), 1);
    EXPECT_TRUE(IsDueOn(owed, 1, r, now));
    owed.Printed(*r, 1, 0, 1);
    std::vector<COwedRequest*> due = owed.DueOn(1, now);
    owed.EndPass(1, due, due.size(), now);
    owed.CloseFinished();
    EXPECT_TRUE(owed.IsEmpty());
}

// A request a pass holds is not freed, even once nothing is owed of it.
TEST(COwedPrintWork, ARequestAPassHoldsIsNotFreed)
{
    COwedPrintWork owed;
    std::unique_ptr<COwedRequest> made = Request(1, 1, 0);
    COwedRequest* r = made.get();
    owed.Begin(std::move(made), 0);
    ++r->pins;
    owed.Printed(*r, 0, 0, 1);
    std::vector<COwedRequest*> due = owed.DueOn(0, 0);
    owed.EndPass(0, due, due.size(), 0);
    owed.CloseFinished();
    EXPECT_FALSE(owed.IsEmpty());
    --r->pins;
    owed.CloseFinished();
    EXPECT_TRUE(owed.IsEmpty());
}

DWORD WINAPI InHandOfOtherThread(void* param)
{
    CRequestInHand hand(9);
    *static_cast<int*>(param) = CRequestInHand::Of(GetCurrentThreadId());
    return 0;
}

// What a thread has in hand is its own, and an inner hold gives the outer one back at its end.
TEST(CRequestInHand, EachThreadPublishesItsOwnRequestAndNestedOnesGiveTheOuterBack)
{
    const DWORD self = GetCurrentThreadId();
    EXPECT_EQ(CRequestInHand::Of(self), 0);
    {
        CRequestInHand outer(5);
        EXPECT_EQ(CRequestInHand::Of(self), 5);
        {
            CRequestInHand inner(7);
            EXPECT_EQ(CRequestInHand::Of(self), 7);
            int other = 0;
            HANDLE thread = CreateThread(nullptr, 0, &InHandOfOtherThread, &other, 0, nullptr);
            ASSERT_TRUE(thread != nullptr);
            WaitForSingleObject(thread, 10000);
            CloseHandle(thread);
            EXPECT_EQ(other, 9);
            EXPECT_EQ(CRequestInHand::Of(self), 7);
        }
        EXPECT_EQ(CRequestInHand::Of(self), 5);
    }
    EXPECT_EQ(CRequestInHand::Of(self), 0);
}
