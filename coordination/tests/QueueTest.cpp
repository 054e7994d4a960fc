// The bounded ring queue against a plain deque: capacity, order across the ring's wrap, drain, close.
#include "CQueue.h"
#include <gtest/gtest.h>
#include <deque>
#include <vector>

namespace {
// Replays scripted rounds of pushes and pops on the queue and on a deque capped at 100 items,
// comparing return values and item order as it goes and the held count after each round. Two
// further tests drain a queue that was partly emptied and refilled, and use one after it was
// destroyed. InitQueue comes before the first push in each test.
typedef CQueue<int*> IntQueue;

// Item pointers are only carried, never followed: distinct fake addresses are enough.
int* Item(int n) { return reinterpret_cast<int*>((intptr_t)(n + 1) * 16); }

struct Round {
    int pushes;
    int pops;
};

struct Script {
    const char* name;
    std::vector<Round> rounds;
};

class QueueScriptTest : public ::testing::TestWithParam<Script> {};

TEST_P(QueueScriptTest, BehavesLikeABoundedFifo)
{
    IntQueue q;
    ASSERT_TRUE(q.InitQueue());
    std::deque<int*> model;
    int next = 0;
    for (const Round& r : GetParam().rounds) {
        for (int i = 0; i < r.pushes; ++i) {
            int count = -1, maxSize = -1;
            int accepted = q.Push(Item(next), &count, &maxSize);
            EXPECT_EQ(maxSize, 100);
            if (model.size() < 100) {
                EXPECT_EQ(accepted, 1) << "push " << next;
                model.push_back(Item(next));
            } else {
                EXPECT_EQ(accepted, 0) << "push " << next << " on a full queue";
                EXPECT_EQ(count, 100);
            }
            // A refused item uses up its number too, so one that slipped into a full queue would
            // show up as a wrong pointer when popped.
            ++next;
        }
        for (int i = 0; i < r.pops; ++i) {
            int* got = nullptr;
            int count = -1;
            int ok = q.Pop(&got, &count);
            if (model.empty()) {
                EXPECT_EQ(ok, 0);
                EXPECT_EQ(count, 0);
            } else {
                ASSERT_EQ(ok, 1);
                EXPECT_EQ(got, model.front());
                model.pop_front();
            }
        }
        EXPECT_EQ(q.GetCount(), (int)model.size());
    }
}

// WrapsAroundTheRing holds 20 after its first round, and 80 more pushes fill it to exactly 100.
// The many small rounds gain 7 each, so 63 are held after nine; the tenth fills it to 100, and the
// last 30 of its 130 pops meet an empty queue.
INSTANTIATE_TEST_SUITE_P(Scripts, QueueScriptTest,
    ::testing::Values(
        Script{ "FullThenOneMore", { { 101, 0 } } },
        Script{ "FullEmptyFullAgain", { { 100, 100 }, { 100, 100 }, { 0, 1 } } },
        Script{ "WrapsAroundTheRing", { { 70, 50 }, { 80, 0 }, { 0, 100 } } },
        Script{ "ManySmallRoundsWrapSeveralTimes", { { 37, 30 }, { 37, 30 }, { 37, 30 }, { 37, 30 }, { 37, 30 },
                                                     { 37, 30 }, { 37, 30 }, { 37, 30 }, { 37, 30 }, { 37, 130 } } },
        Script{ "PopOnEmpty", { { 0, 3 } } },
        Script{ "FullAfterWrapRefuses", { { 90, 90 }, { 120, 120 } } }),
    [](const ::testing::TestParamInfo<Script>& info) { return std::string(info.param.name); });

TEST(QueueTest, DrainHandsOutOldestFirstAndLeavesAnEmptyQueue)
{
    IntQueue q;
    q.InitQueue();
    for (int i = 0; i < 60; ++i) q.Push(Item(i));
    for (int i = 0; i < 55; ++i) { int* p; q.Pop(&p); }
    for (int i = 60; i < 100; ++i) q.Push(Item(i));  // 45 held, across the wrap
    std::vector<int*> drained;
    q.Drain([&](int* p) { drained.push_back(p); });
    ASSERT_EQ(drained.size(), 45u);
    // The 55 pops took items 0 to 54, so 55 to 59 come out first, then 60 to 99.
    for (int i = 0; i < 45; ++i) EXPECT_EQ(drained[i], Item(55 + i));
    EXPECT_EQ(q.GetCount(), 0);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(q.Push(Item(i)), 1);
    EXPECT_EQ(q.Push(Item(100)), 0);
}

TEST(QueueTest, DestroyedQueueRefusesPushAndPop)
{
    IntQueue q;
    q.InitQueue();
    // With an item held at destruction, a Pop that still reached it would return 1.
    q.Push(Item(1));
    q.DestroyQueue();
    int* p = nullptr;
    EXPECT_EQ(q.Push(Item(2)), 0);
    EXPECT_EQ(q.Pop(&p), 0);
    q.DestroyQueue();  // twice is harmless
}
}
