// The print journal's lines and replay, and the owed work's passes per printer.
#include "COwedPrintWork.h"
#include "CPrintJournal.h"
#include "EventTypes.h"
#include "TestSupport.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <string>

namespace {
std::string TempJournal(const char* name)
{
    char dir[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    std::string path = std::string(dir) + name + std::to_string(GetCurrentProcessId()) + ".dat";
    DeleteFileA(path.c_str());
    return path;
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f != nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

std::string Line(char kind, int id, int a, int b, int c, const char* data)
{
    CPrintJournal::Record r = {};
    r.kind = kind;
    r.id = id;
    r.values[0] = a;
    r.values[1] = b;
    r.values[2] = c;
    r.data = data;
    return std::string((LPCSTR)CPrintJournal::FormatLine(r));
}
}

TEST(CPrintJournal, LinesRoundTripAndDamagedLinesFailTheirCheck)
{
    const std::string data = "[{\"no\":\"A\\\\1\",\r\n\"menu\":\"김밥\"}]";
    const std::string good = Line('A', 7, 36001, 0, 0, data.c_str());
    EXPECT_EQ(good.find('\n'), std::string::npos);
    CPrintJournal::Record r;
    ASSERT_TRUE(CPrintJournal::ParseLine(good.data(), (int)good.size(), r));
    EXPECT_EQ(r.kind, 'A');
    EXPECT_EQ(r.id, 7);
    EXPECT_EQ(r.values[0], 36001);
    EXPECT_EQ(std::string((LPCSTR)r.data), data);

    std::string flipped = good;
    flipped[20] ^= 1;
    // (name, line)
    const std::pair<const char*, std::string> damaged[] = {
        {"torn in the data", good.substr(0, good.size() / 2)},
        {"torn in the check", good.substr(0, good.size() - 3)},
        {"one bit flipped", flipped},
        {"empty", ""},
        {"other text", "hello world 12345678"},
        {"unknown kind", Line('X', 1, 0, 0, 0, "")},
        {"id zero", Line('C', 0, 0, 0, 0, "")},
        {"two lines run together", good.substr(0, 30) + Line('C', 2, 0, 0, 0, "")},
    };
    for (const auto& d : damaged) {
        CPrintJournal::Record out;
        EXPECT_FALSE(CPrintJournal::ParseLine(d.second.data(), (int)d.second.size(), out)) << d.first;
    }
    const std::string printed = Line('P', 3, 1, 2, 6, "");
    ASSERT_TRUE(CPrintJournal::ParseLine(printed.data(), (int)printed.size(), r));
    EXPECT_EQ(r.values[0] * 100 + r.values[1] * 10 + r.values[2], 126);
}

TEST(CPrintJournal, ReplayKeepsWhatIsOwedSkipsDamageAndStartsTheFileAgain)
{
    StartTestLog();
    const std::string path = TempJournal("kesto-journal-");
    std::string bytes;
    bytes += Line('T', 1, 36102, 0, 0, "[1]") + "\n";     // taken, not handled
    bytes += Line('A', 2, 36001, 0, 0, "[2]") + "\n";     // acknowledged, kitchen printed
    bytes += Line('P', 2, 0, 0, 1, "") + "\n";
    bytes += Line('A', 3, 36001, 0, 0, "[3]") + "\n";     // done
    bytes += Line('C', 3, 0, 0, 0, "") + "\n";
    bytes += "garbage\n";
    bytes += Line('P', 9, 0, 0, 1, "") + "\n";            // for no request
    bytes += Line('T', 4, 36001, 0, 0, "[4]") + "\n";     // taken, then acknowledged
    bytes += Line('A', 4, 36001, 0, 0, "[4b]") + "\n";
    bytes += Line('A', 5, 36001, 0, 0, "[5]").substr(0, 12);  // torn
    WriteBytes(path, bytes);

    std::vector<CPrintJournal::Entry> owed;
    {
        CPrintJournal journal;
        ASSERT_TRUE(journal.Open(path.c_str(), owed));
        ASSERT_EQ(owed.size(), 3u);
        EXPECT_EQ(owed[0].id, 1);
        EXPECT_FALSE(owed[0].acknowledged);
        EXPECT_EQ(owed[1].id, 2);
        ASSERT_EQ(owed[1].printed.size(), 1u);
        EXPECT_EQ(owed[1].printed[0].sheets, 1);
        EXPECT_EQ(owed[2].id, 4);
        EXPECT_TRUE(owed[2].acknowledged);
        EXPECT_EQ(std::string((LPCSTR)owed[2].data), "[4b]");
        // New ids go on after the largest seen on a whole line, a stray one's too.
        EXPECT_EQ(journal.Taken(36001, "[6]"), 10);
        EXPECT_TRUE(journal.Closed(1));
    }
    EXPECT_NE(TestLogText().find("[CPrintJournal::Open] Entry [6] torn or garbled"), std::string::npos);
    EXPECT_NE(TestLogText().find("[CPrintJournal::Open] Entry [10] torn or garbled (12 bytes, no line end)"),
              std::string::npos);
    // The rewritten file holds only what was owed, plus what this run wrote.
    CPrintJournal again;
    ASSERT_TRUE(again.Open(path.c_str(), owed));
    ASSERT_EQ(owed.size(), 3u);
    EXPECT_EQ(owed[0].id, 2);
    EXPECT_EQ(owed[1].id, 4);
    EXPECT_EQ(owed[2].id, 10);
    again.Close();
    DeleteFileA(path.c_str());
}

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
