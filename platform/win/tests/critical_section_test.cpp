/*
 * Checks that CriticalSection is recursive: the holding thread may enter again, and other threads
 * are kept out until every Enter and TryEnter has been matched by a Leave.
 */
#include "platform/win/critical_section.h"

#include <gtest/gtest.h>

#include <future>

namespace {

bool enteredElsewhere(win::CriticalSection& cs) {
    // Runs on a separate thread because the holder's own TryEnter would succeed; on success it
    // leaves at once so nothing stays held.
    return std::async(std::launch::async, [&cs] {
               if (!cs.TryEnter()) return false;
               cs.Leave();
               return true;
           })
        .get();
}

TEST(CriticalSection, TheHolderEntersAgainOthersWaitUntilEveryEnterIsLeft) {
    win::CriticalSection cs(4000);
    cs.Enter();
    EXPECT_TRUE(cs.TryEnter());
    {
        // Third level of entry; lock_guard leaves it at the end of the block, which leaves two.
        std::lock_guard<win::CriticalSection> again(cs);
        EXPECT_FALSE(enteredElsewhere(cs));
    }
    cs.Leave();
    EXPECT_FALSE(enteredElsewhere(cs));
    cs.Leave();
    EXPECT_TRUE(enteredElsewhere(cs));
}

}  // namespace
