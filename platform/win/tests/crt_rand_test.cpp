/*
 * Checks that win::rand gives the classic sequence for seed 1, that reseeding restarts the
 * sequence, and that every value lies between 0 and kRandMax.
 */
#include "platform/win/crt_rand.h"

#include <gtest/gtest.h>

TEST(WinRand, ClassicSequenceFromSeedOne) {
    win::srand(1);
    // The first values of the original compiler's generator seeded with 1.
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    for (int v : expected) EXPECT_EQ(win::rand(), v);
}

TEST(WinRand, SeedRestartsTheSequenceAndStaysInRange) {
    win::srand(12345);
    const int a = win::rand(), b = win::rand();
    win::srand(12345);
    EXPECT_EQ(win::rand(), a);
    EXPECT_EQ(win::rand(), b);
    // Ten thousand draws after reseeding must all stay within range.
    for (int i = 0; i < 10000; ++i) {
        const int v = win::rand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, win::kRandMax);
    }
}
