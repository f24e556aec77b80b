/*
 * Tests the fixed table of 32 timeout slots: slots are handed out in order, and each carries a
 * generation that changes when the slot is given back and taken again. With the worker started, an
 * armed slot calls its callback once with the token it was set with. A slot that is cancelled,
 * given back or re-armed before its deadline does not fire for the earlier setting. Callbacks
 * write into atomics, which the test thread polls through WaitFor.
 */
#include "timeout_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using linqo::CLinqoTimeoutManager;

namespace {
struct Calls {
    std::atomic<int> count{0};
    std::atomic<uint32_t> token{0};
};
// Records the last token and counts the calls; the third argument is unused.
void Count(void* context, uint32_t token, uint32_t) {
    auto* c = static_cast<Calls*>(context);
    c->token = token;
    ++c->count;
}
void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
// Polls once per millisecond for up to ms tries and returns whether want was reached, so a
// callback that never fires fails the check instead of hanging the test.
bool WaitFor(const std::atomic<int>& v, int want, int ms) {
    for (int i = 0; i < ms && v.load() < want; ++i) Sleep(1);
    return v.load() >= want;
}
}  // namespace

TEST(LinqoTimeouts, SlotTableAndGenerations) {
    CLinqoTimeoutManager m;
    Calls calls;
    int slots[32];
    for (int i = 0; i < 32; ++i) EXPECT_EQ(slots[i] = m.TakeSlot(&Count, &calls), i);
    // All 32 slots are taken, so the 33rd request gets -1.
    EXPECT_EQ(m.TakeSlot(&Count, &calls), -1);
    // Slot 5 starts at generation 6 << 16, and taking it again after a give-back raises it by 1;
    // IsCurrent accepts only the latest value.
    EXPECT_EQ(m.Generation(5), 6u << 16);
    EXPECT_TRUE(m.GiveBack(5));
    EXPECT_FALSE(m.GiveBack(5));
    EXPECT_EQ(m.TakeSlot(&Count, &calls), 5);
    EXPECT_EQ(m.Generation(5), (6u << 16) + 1);
    EXPECT_TRUE(m.IsCurrent(5, (6u << 16) + 1));
    EXPECT_FALSE(m.IsCurrent(5, 6u << 16));
    // The two indexes just outside 0..31.
    for (int bad : {-1, 32}) {
        EXPECT_FALSE(m.Set(bad, 10, 0));
        EXPECT_FALSE(m.Cancel(bad));
        EXPECT_FALSE(m.GiveBack(bad));
        EXPECT_FALSE(m.IsCurrent(bad, 0));
    }
}

TEST(LinqoTimeouts, ExpiryCancelAndGiveBack) {
    CLinqoTimeoutManager m;
    m.Start();
    Calls a, b, c;
    const int sa = m.TakeSlot(&Count, &a);
    const int sb = m.TakeSlot(&Count, &b);
    const int sc = m.TakeSlot(&Count, &c);
    ASSERT_TRUE(m.Set(sa, 20, 77));
    ASSERT_TRUE(m.Set(sb, 150, 1));
    ASSERT_TRUE(m.Set(sc, 20, 1));
    EXPECT_TRUE(m.GiveBack(sc));  // given back before it fires
    Sleep(40);
    EXPECT_TRUE(m.Cancel(sb));    // cancelled before it fires
    EXPECT_TRUE(WaitFor(a.count, 1, 1000));
    EXPECT_EQ(a.token.load(), 77u);
    // Re-arming replaces the earlier deadline.
    ASSERT_TRUE(m.Set(sa, 500, 78));
    ASSERT_TRUE(m.Set(sa, 10, 79));
    EXPECT_TRUE(WaitFor(a.count, 2, 1000));
    EXPECT_EQ(a.token.load(), 79u);
    // By now the 150 ms deadline of the cancelled slot has passed, so a zero count for b shows
    // that the cancel held.
    Sleep(200);
    EXPECT_EQ(a.count.load(), 2);
    EXPECT_EQ(b.count.load(), 0);
    EXPECT_EQ(c.count.load(), 0);
    m.Stop();
}
