/*
 * Tests the handle table. RegisterHandle shares ownership of a KernelObject and returns a handle,
 * LookupHandle returns shared ownership, and LookupHandleAs also checks the object's type.
 * CloseHandle succeeds once, drops the table's reference and runs OnClose after the entry is gone,
 * while an object still held elsewhere lives on. Also checks how errno values map to system error
 * codes.
 */
#include "platform/win/handle.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

struct Probe : win::KernelObject {
    // Sets the flag it points to when destroyed, so the tests can see when the last owner let go.
    explicit Probe(bool* destroyed) : destroyed(destroyed) {}
    ~Probe() override { *destroyed = true; }
    bool* destroyed;
};

// A second kind of object, used to show that a type check fails.
struct Other : win::KernelObject {};

TEST(WinHandle, CloseReleasesTheObjectOnceAndOnlyOnce) {
    bool destroyed = false;
    win::HANDLE h = win::RegisterHandle(std::make_shared<Probe>(&destroyed));
    ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(win::LookupHandleAs<Probe>(h), nullptr);
    EXPECT_EQ(win::LookupHandleAs<Other>(h), nullptr) << "a handle is not taken for an object of another kind";
    // The table held the only reference, so the first close destroys the object.
    EXPECT_EQ(win::CloseHandle(h), 1);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(win::LookupHandle(h), nullptr);
    // A second close fails with ERROR_INVALID_HANDLE.
    EXPECT_EQ(win::CloseHandle(h), 0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
    EXPECT_EQ(win::CloseHandle(win::INVALID_HANDLE_VALUE), 0);
}

TEST(WinHandle, AnObjectInUseOutlivesItsHandle) {
    bool destroyed = false;
    win::HANDLE h = win::RegisterHandle(std::make_shared<Probe>(&destroyed));
    // The looked-up pointer shares ownership, keeping the object alive after its handle is closed.
    auto held = win::LookupHandle(h);
    win::CloseHandle(h);
    EXPECT_FALSE(destroyed);
    held.reset();
    EXPECT_TRUE(destroyed);
}

struct Closing : win::KernelObject {
    void OnClose() override {
        // Counts calls and notes whether its own handle can still be found while the hook runs.
        ++closes;
        stillLookedUp = win::LookupHandle(self) != nullptr;
    }
    win::HANDLE self = nullptr;
    int closes = 0;
    bool stillLookedUp = true;
};

TEST(WinHandle, CloseRunsTheCloseHookOnceWithTheHandleAlreadyGone) {
    auto object = std::make_shared<Closing>();
    object->self = win::RegisterHandle(object);
    EXPECT_EQ(win::CloseHandle(object->self), 1);
    EXPECT_EQ(win::CloseHandle(object->self), 0);
    EXPECT_EQ(object->closes, 1);
    EXPECT_FALSE(object->stillLookedUp) << "calls that start during the hook find the handle closed";
}

TEST(WinHandle, ErrnoMapsToSystemCodes) {
    EXPECT_EQ(win::ErrorFromErrno(ENOENT), win::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(win::ErrorFromErrno(EACCES), win::ERROR_ACCESS_DENIED);
    // A blocked operation maps to a sharing violation.
    EXPECT_EQ(win::ErrorFromErrno(EWOULDBLOCK), win::ERROR_SHARING_VIOLATION);
    EXPECT_EQ(win::ErrorFromErrno(EIO), win::ERROR_GEN_FAILURE);
}

}  // namespace
