/*
 * Tests CDoubleArray and CIntArray through one typed suite covering sizing, zeroing, freeing and
 * copies, then the element each class shares for out-of-range indexes. It also tests CTimer
 * against a replaceable file-time clock counting in 100-ns units.
 */
#include "prismel/arrays.h"

#include <gtest/gtest.h>

#include "platform/win/file_time.h"
#include "prismel/timer.h"

namespace {

template <class A>
class Arrays : public ::testing::Test {};
using ArrayTypes = ::testing::Types<CDoubleArray, CIntArray>;
TYPED_TEST_SUITE(Arrays, ArrayTypes);

TYPED_TEST(Arrays, SetSizeKeepsZeroesOrReplaces) {
    TypeParam a;
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(a.data, nullptr);
    // Sizes of zero or less are refused and leave the array as it was. The same count keeps its
    // contents unless the flag asks for zeroing, and any other count gives a fresh zeroed buffer.
    EXPECT_FALSE(a.SetSize(0, true));
    EXPECT_FALSE(a.SetSize(-5, true));
    ASSERT_TRUE(a.SetSize(4, false));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a[i], 0);
    a[2] = 7;
    EXPECT_FALSE(a.SetSize(-5, false));  // refused: untouched
    EXPECT_EQ(a.GetCount(), 4);
    ASSERT_TRUE(a.SetSize(4, false));
    EXPECT_EQ(a[2], 7);
    ASSERT_TRUE(a.SetSize(4, true));
    EXPECT_EQ(a[2], 0);
    a[1] = 3;
    ASSERT_TRUE(a.SetSize(6, false));  // another size never keeps contents
    EXPECT_EQ(a.GetCount(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(a[i], 0);
    a[5] = 9;
    a.Zero();
    EXPECT_EQ(a[5], 0);
    EXPECT_EQ(a.GetCount(), 6);

    TypeParam sized(3);
    EXPECT_EQ(sized.GetCount(), 3);
    TypeParam none(-1);
    EXPECT_EQ(none.GetCount(), 0);
    none.Zero();  // nothing to do on an empty array

    // Free reports whether there was a buffer to release.
    EXPECT_TRUE(a.Free());
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_FALSE(a.Free());
}

TYPED_TEST(Arrays, CopiesOwnTheirBuffers) {
    TypeParam a(3);
    a[0] = 1;
    a[2] = 5;
    TypeParam b(a);
    ASSERT_NE(b.data, a.data);
    EXPECT_EQ(b.GetCount(), 3);
    b[0] = 2;
    EXPECT_EQ(a[0], 1);
    TypeParam c(7);
    c = a;
    EXPECT_EQ(c.GetCount(), 3);
    EXPECT_EQ(c[2], 5);
    EXPECT_NE(c.data, a.data);
    // Copying an empty array into a filled one empties it; self-assignment keeps it.
    TypeParam empty;
    c = empty;
    EXPECT_EQ(c.GetCount(), 0);
    EXPECT_EQ(c.data, nullptr);
    a = *&a;
    EXPECT_EQ(a[2], 5);
}  // every destructor frees its own buffer once

// Any index outside any object of a class reaches one element shared by that class, so a write
// through one object shows through all of them.
TEST(ArraysOutOfRange, OneSharedElementPerClass) {
    CDoubleArray d(2), other;
    CIntArray i(2);
    // Fresh process: the shared elements start at -1.
    EXPECT_EQ(d[2], -1.0);
    EXPECT_EQ(d[-1], -1.0);
    EXPECT_EQ(other[0], -1.0);
    EXPECT_EQ(i[5], -1);
    d[-1] = 7.5;
    EXPECT_EQ(other[100], 7.5);
    EXPECT_EQ(d[2], 7.5);
    EXPECT_EQ(d[0], 0.0);  // no real element changed
    EXPECT_EQ(d[1], 0.0);
    EXPECT_EQ(i[-1], -1);  // the int class has its own
}

uint64_t g_now = 0;
uint64_t fakeNow() { return g_now; }

class Timer : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test starts the fake clock at the same value, and TearDown puts the real source
        // back.
        g_now = 1'000'000'000ull;
        win::SetFileTimeSourceForTesting(fakeNow);
    }
    void TearDown() override { win::SetFileTimeSourceForTesting(nullptr); }
};

TEST_F(Timer, StoppedTimerIsAlwaysElapsed) {
    CTimer t;
    EXPECT_EQ(t.start, 0u);
    EXPECT_TRUE(t.IsElapsed(100));
    uint32_t elapsed = 12345;
    // A stopped timer reports elapsed without writing its output.
    EXPECT_TRUE(t.IsElapsed(100, &elapsed));
    EXPECT_EQ(elapsed, 12345u);
}

TEST_F(Timer, ElapsesAtTheLimitAndStops) {
    CTimer t;
    EXPECT_EQ(t.Start(), g_now);
    g_now += 2'500'000;  // 250 ms in 100-ns units
    uint32_t elapsed = 0;
    // Limits are in milliseconds: 2,500,000 ticks make 250 ms, so 251 is not reached and 250 is,
    // which also stops the timer.
    EXPECT_FALSE(t.IsElapsed(251, &elapsed));
    EXPECT_EQ(elapsed, 250u);
    EXPECT_TRUE(t.IsElapsed(250, &elapsed));
    EXPECT_EQ(t.start, 0u);
    EXPECT_TRUE(t.IsElapsed(1000));

    t.Start();
    // A limit of 0 is met at once.
    EXPECT_TRUE(t.IsElapsed(0));
    EXPECT_TRUE(t.IsElapsed(1000));

    // Large limits are compared in 64 bits.
    t.Start();
    // 0xFFFFFFFF ms is 0xFFFFFFFF * 10000 ticks, beyond 32 bits; one tick short, the limit is not
    // met.
    g_now += 0xFFFFFFFFull * 10000 - 1;
    EXPECT_FALSE(t.IsElapsed(0xFFFFFFFFu));
    g_now += 1;
    EXPECT_TRUE(t.IsElapsed(0xFFFFFFFFu));
}

TEST_F(Timer, ClockSetBackEndsTheWait) {
    CTimer t;
    t.Start();
    // A clock that moves back counts as elapsed instead of waiting longer.
    g_now -= 10'000;
    EXPECT_TRUE(t.IsElapsed(60'000));
}

TEST(TimerClock, NowIsFileTime) {
    const uint64_t now = CTimer::Now();
    // Now counts from the file-time epoch, so it lies more than fifty years past the Unix epoch in
    // those units.
    EXPECT_GT(now, win::kFileTimeUnixEpoch + 50ull * 365 * 86400 * 10'000'000);
}

}  // namespace
