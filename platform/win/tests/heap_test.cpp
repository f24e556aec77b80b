/*
 * Tests the process heap. HeapSize reports exactly the size asked for, and a zeroing HeapReAlloc
 * keeps the old bytes and fills the growth with zeroes, while shrinking keeps the prefix. Foreign
 * heap handles and impossible sizes are refused with error codes, and null is handled as a special
 * case by each call.
 */
#include "platform/win/heap.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ProcessHeap, ZeroedBlocksKnowTheirSizeAndGrowWithZeroes) {
    win::HANDLE heap = win::GetProcessHeap();
    ASSERT_NE(heap, nullptr);
    auto* p = static_cast<unsigned char*>(win::HeapAlloc(heap, win::HEAP_ZERO_MEMORY, 68));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(win::HeapSize(heap, 0, p), 68u);
    for (int i = 0; i < 68; ++i) EXPECT_EQ(p[i], 0) << i;
    // Filled with a marker so that kept bytes can be told apart from newly zeroed ones.
    std::memset(p, 0xAB, 68);

    p = static_cast<unsigned char*>(win::HeapReAlloc(heap, win::HEAP_ZERO_MEMORY, p, 1000));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(win::HeapSize(heap, 0, p), 1000u);
    EXPECT_EQ(p[0], 0xAB);
    EXPECT_EQ(p[67], 0xAB);
    // Only bytes 68 to 999 are new, and all must be zero.
    for (int i = 68; i < 1000; ++i) ASSERT_EQ(p[i], 0) << i;

    p = static_cast<unsigned char*>(win::HeapReAlloc(heap, 0, p, 10));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(win::HeapSize(heap, 0, p), 10u);
    EXPECT_EQ(p[9], 0xAB);
    EXPECT_TRUE(win::HeapFree(heap, 0, p));
    // Freeing null succeeds.
    EXPECT_TRUE(win::HeapFree(heap, 0, nullptr));
}

TEST(ProcessHeap, RefusesAnotherHeapAndSizesItCannotHave) {
    win::HANDLE heap = win::GetProcessHeap();
    int other = 0;
    // Any handle other than the process heap is refused.
    EXPECT_EQ(win::HeapAlloc(&other, 0, 8), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
    EXPECT_EQ(win::HeapAlloc(heap, 0, SIZE_MAX), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_NOT_ENOUGH_MEMORY);
    void* p = win::HeapAlloc(heap, 0, 16);
    ASSERT_NE(p, nullptr);
    // A failed resize leaves the block as it was.
    EXPECT_EQ(win::HeapReAlloc(heap, 0, p, SIZE_MAX - 4), nullptr);
    EXPECT_EQ(win::HeapSize(heap, 0, p), 16u);
    // Sizing a null block gives (size_t)-1.
    EXPECT_EQ(win::HeapSize(heap, 0, nullptr), static_cast<size_t>(-1));
    // Reallocating null fails instead of allocating a new block.
    EXPECT_EQ(win::HeapReAlloc(heap, 0, nullptr, 4), nullptr);
    EXPECT_FALSE(win::HeapFree(&other, 0, p));
    EXPECT_TRUE(win::HeapFree(heap, 0, p));
}

}  // namespace
