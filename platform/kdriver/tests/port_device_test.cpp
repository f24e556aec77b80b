// The device port against small test devices on sockets in a fresh run-time
// folder per case.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "platform/kdriver/device_io.h"
#include "platform/kdriver/device_notify.h"
#include "platform/kdriver/runtime_folder.h"
#include "platform/kdriver/setupapi.h"
#include "platform/win/events.h"
#include "platform/win/messages.h"
#include "platform/win/time_source.h"
#include "test_device.h"

namespace {

using kdtest::Behaviour;
using kdtest::Reply;
using kdtest::TestDevice;

constexpr win::DWORD kAnswered = 0x90002004;  // a code the devices answer at once
constexpr win::DWORD kSlow = 0x90002008;      // a code the cases make pend or stall

// Maps a class code to its GUID through ClassGuidOfCode; the class folders and notification
// filters below are all named by this GUID.
win::GUID ClassOf(uint32_t code) {
    win::GUID guid{};
    kdriver::ClassGuidOfCode(code, &guid);
    return guid;
}

// A fresh run-time folder named by STATION_KDRIVER_DIR for each case.
class KdriverPort : public ::testing::Test {
protected:
    // Each case gets a unique base from mkdtemp with the run-time folder one level below it.
    // STATION_KDRIVER_DIR names it before PrepareRuntimeFolder runs, so the port and the test
    // devices look in the same place.
    void SetUp() override {
        // mkdtemp rewrites the six X characters in place, so this must be a writable array.
        char base[] = "/tmp/kdp-XXXXXX";
        ASSERT_NE(::mkdtemp(base), nullptr);
        base_ = base;
        folder_ = base_ + "/kd";
        ::setenv("STATION_KDRIVER_DIR", folder_.c_str(), 1);
        std::string error;
        ASSERT_TRUE(kdriver::PrepareRuntimeFolder(folder_, &error)) << error;
        // Start from an empty queue: earlier cases may have left broadcasts.
        win::MSG msg;
        while (win::PeekMessageA(&msg, nullptr, 0, 0, win::PM_REMOVE)) {
        }
    }
    // Removing the base also takes the run-time folder and any sockets left in it; the error_code
    // overload keeps a failed removal from throwing.
    void TearDown() override {
        ::unsetenv("STATION_KDRIVER_DIR");
        std::error_code ignored;
        std::filesystem::remove_all(base_, ignored);
    }

    // The device lives until the returned pointer is reset or leaves scope; cases rely on this to
    // replace a device under the same name.
    std::unique_ptr<TestDevice> Device(uint32_t classCode, const std::string& instance) {
        return std::make_unique<TestDevice>(folder_, classCode, instance);
    }

    // OPEN_EXISTING is needed, since CREATE_ALWAYS is refused with ERROR_INVALID_PARAMETER; the
    // overlapped flag decides whether requests on the handle may pend.
    static win::HANDLE Open(const std::string& path, bool overlapped) {
        return win::CreateDeviceFileA(path.c_str(), win::GENERIC_READ | win::GENERIC_WRITE, 0, win::OPEN_EXISTING,
                                      win::FILE_ATTRIBUTE_NORMAL | (overlapped ? win::FILE_FLAG_OVERLAPPED : 0));
    }

    // The paths of the class's present devices, through the two-step detail query.
    static std::vector<std::string> Enumerate(uint32_t classCode, win::DWORD* error = nullptr) {
        const win::GUID guid = ClassOf(classCode);
        win::HDEVINFO set = win::SetupDiGetClassDevsA(&guid, nullptr, nullptr,
                                                      win::DIGCF_PRESENT | win::DIGCF_DEVICEINTERFACE);
        // The error is read at once, before the loop's calls overwrite it, so callers can tell a
        // refused folder from an absent one that still succeeds.
        if (error) *error = win::GetLastError();
        std::vector<std::string> paths;
        if (set == win::INVALID_HANDLE_VALUE) return paths;
        win::SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof data;
        // The loop runs until SetupDiEnumDeviceInterfaces fails, and the check after it demands
        // that this failure is ERROR_NO_MORE_ITEMS.
        for (win::DWORD i = 0; win::SetupDiEnumDeviceInterfaces(set, nullptr, &guid, i, &data); ++i) {
            win::DWORD required = 0;
            // The first pass, with no buffer, only reports the required size and must fail with
            // ERROR_INSUFFICIENT_BUFFER.
            EXPECT_FALSE(win::SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 0, &required, nullptr));
            EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);
            // Storing in 64-bit words keeps the detail struct aligned, and required / 8 + 1 words
            // always hold at least required bytes: 45 bytes gives 6 words, 48 bytes.
            std::vector<uint64_t> storage(required / 8 + 1);
            auto* detail = reinterpret_cast<win::SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.data());
            // cbSize is the fixed struct size, not the buffer size, as the detail call expects.
            detail->cbSize = sizeof *detail;
            // A buffer one byte short must still be refused, so the reported size is exact rather
            // than padded.
            EXPECT_FALSE(win::SetupDiGetDeviceInterfaceDetailA(set, &data, detail, required - 1, nullptr, nullptr));
            EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);
            EXPECT_TRUE(win::SetupDiGetDeviceInterfaceDetailA(set, &data, detail, required, nullptr, nullptr));
            paths.emplace_back(detail->DevicePath);
            // required is the offset of DevicePath plus the path and its terminating NUL, with
            // nothing beyond.
            EXPECT_EQ(paths.back().size() + 1 + offsetof(win::SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath), required);
        }
        EXPECT_EQ(win::GetLastError(), win::ERROR_NO_MORE_ITEMS);
        EXPECT_TRUE(win::SetupDiDestroyDeviceInfoList(set));
        return paths;
    }

    // The next WM_DEVICECHANGE of the calling thread, looked for in real time so
    // that a broadcast that never comes fails the case instead of hanging it.
    static bool NextDeviceChange(win::MSG* msg) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            // Only WM_DEVICECHANGE is taken off the queue; other messages stay where they are.
            if (win::PeekMessageA(msg, nullptr, win::WM_DEVICECHANGE, win::WM_DEVICECHANGE, win::PM_REMOVE))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Asks for arrivals and removals of any interface of the class, queued to the window's thread.
    // It returns nullptr on refusal, with the reason in GetLastError, as
    // ARefusedOrAbsentFolderEnumeratesNothingWithItsReason checks.
    static win::HDEVNOTIFY WatchClass(win::HWND window, uint32_t classCode) {
        win::DEV_BROADCAST_DEVICEINTERFACE_A filter{};
        filter.dbcc_size = sizeof filter;
        filter.dbcc_devicetype = win::DBT_DEVTYP_DEVICEINTERFACE;
        filter.dbcc_classguid = ClassOf(classCode);
        return win::RegisterDeviceNotificationA(window, &filter, win::DEVICE_NOTIFY_WINDOW_HANDLE);
    }

    // Asks for the events of one open handle; its removal record carries that handle and this
    // registration's HDEVNOTIFY.
    static win::HDEVNOTIFY WatchHandle(win::HWND window, win::HANDLE device) {
        win::DEV_BROADCAST_HANDLE filter{};
        filter.dbch_size = sizeof filter;
        filter.dbch_devicetype = win::DBT_DEVTYP_HANDLE;
        filter.dbch_handle = device;
        return win::RegisterDeviceNotificationA(window, &filter, win::DEVICE_NOTIFY_WINDOW_HANDLE);
    }

    std::string base_;
    std::string folder_;
};

// Window procedure for the probe windows: broadcasts are read from the queue with PeekMessageA and
// never dispatched, so it only has to return 0.
win::LRESULT IgnoreMessages(win::HWND, win::UINT, win::WPARAM, win::LPARAM) { return 0; }

// Devices are made in the order b, a, c, yet the list must come back sorted by name, with the
// class 4 device kept apart.
TEST_F(KdriverPort, EnumerationListsThePresentDevicesInNameOrderAndOnlyThose) {
    auto b = Device(6, "b");
    auto a = Device(6, "a");
    auto c = Device(6, "c-2.x");
    auto other = Device(4, "a");
    const std::string classFolder = kdriver::ClassFolder(folder_, ClassOf(6));
    // Entries that are no devices: a file named like one, a socket nobody
    // listens on, a hidden socket, a name outside the rules.
    std::ofstream(classFolder + "/file.sock") << "x";
    // The name starting with 's' is bound and closed at once, leaving a socket file nobody listens
    // on. The hidden and badly named ones bind and listen, so only their names keep them out of
    // the list.
    for (const char* name : {"stale.sock", ".hidden.sock", "bad name.sock"}) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = classFolder + "/" + name;
        std::strcpy(address.sun_path, path.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        if (name[0] != 's') ::listen(fd, 1);
        if (name[0] == 's') ::close(fd);
    }
    // Seeded with 1 so the check proves Enumerate wrote ERROR_SUCCESS rather than leaving the
    // value alone.
    win::DWORD error = 1;
    EXPECT_EQ(Enumerate(6, &error), (std::vector<std::string>{a->Path(), b->Path(), c->Path()}));
    EXPECT_EQ(error, win::ERROR_SUCCESS);
    EXPECT_EQ(Enumerate(4), std::vector<std::string>{other->Path()});
    EXPECT_TRUE(Enumerate(9).empty()) << "no class folder";
    EXPECT_EQ(a->Opens(), 0) << "the presence probe opens nothing";

    // The set holds the members of its class only; bad arguments are refused.
    const win::GUID usb = ClassOf(6), pci = ClassOf(4);
    win::HDEVINFO set = win::SetupDiGetClassDevsA(&usb, nullptr, nullptr, win::DIGCF_PRESENT | win::DIGCF_DEVICEINTERFACE);
    win::SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    // A set made for class 6 holds nothing under the class 4 GUID.
    EXPECT_FALSE(win::SetupDiEnumDeviceInterfaces(set, nullptr, &pci, 0, &data));
    EXPECT_EQ(win::GetLastError(), win::ERROR_NO_MORE_ITEMS);
    // A cbSize other than the struct's size is refused before any lookup.
    data.cbSize = 3;
    EXPECT_FALSE(win::SetupDiEnumDeviceInterfaces(set, nullptr, &usb, 0, &data));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(win::SetupDiDestroyDeviceInfoList(set));
    // A destroyed set is no longer a handle, so destroying it a second time fails.
    EXPECT_FALSE(win::SetupDiDestroyDeviceInfoList(set));
    // Without DIGCF_DEVICEINTERFACE the call is refused outright.
    EXPECT_EQ(win::SetupDiGetClassDevsA(&usb, nullptr, nullptr, win::DIGCF_PRESENT), win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
}

// Each case points STATION_KDRIVER_DIR at a folder and sets the modes of the real run-time and
// class folders. Enumeration, opening and class registration must all fail with the same reason,
// while an absent folder is no error, only an empty list.
TEST_F(KdriverPort, ARefusedOrAbsentFolderEnumeratesNothingWithItsReason) {
    auto device = Device(6, "1");
    win::HWND window = win::CreateMessageWindowA("probe", IgnoreMessages, 0);
    const std::string classFolder = kdriver::ClassFolder(folder_, ClassOf(6));
    // One path component of kMaxRuntimeFolder characters under base_ makes the folder longer than
    // kMaxRuntimeFolder.
    const std::string longFolder = base_ + "/" + std::string(kdriver::kMaxRuntimeFolder, 'l');
    struct Case {
        const char* name;
        std::string folder;
        mode_t folderMode;
        mode_t classMode;
        win::DWORD error;  // of the enumeration, the opening and the registration
    };
    const Case cases[] = {
        {"usable", folder_, 0700, 0700, win::ERROR_SUCCESS},
        {"absent folder", base_ + "/none", 0700, 0700, win::ERROR_SUCCESS},
        {"folder others can write", folder_, 0777, 0700, win::ERROR_ACCESS_DENIED},
        {"folder the group can write", folder_, 0770, 0700, win::ERROR_ACCESS_DENIED},
        {"class folder others can write", folder_, 0700, 0703, win::ERROR_ACCESS_DENIED},
        {"folder too long for socket addresses", longFolder, 0700, 0700, win::ERROR_BAD_PATHNAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("STATION_KDRIVER_DIR", c.folder.c_str(), 1);
        ::chmod(folder_.c_str(), c.folderMode);
        ::chmod(classFolder.c_str(), c.classMode);
        win::DWORD error = 1;
        const auto paths = Enumerate(6, &error);
        EXPECT_EQ(error, c.error);
        // Only the real folder with no refusal lists the device; the absent folder lists nothing
        // even though its enumeration succeeds.
        const bool usable = c.folder == folder_ && c.error == win::ERROR_SUCCESS;
        EXPECT_EQ(paths, usable ? std::vector<std::string>{device->Path()} : std::vector<std::string>{});
        // Success cases stop here, so opening and registration are tried only where a refusal is
        // expected.
        if (c.error == win::ERROR_SUCCESS) continue;
        EXPECT_EQ(Open(device->Path(), false), win::INVALID_HANDLE_VALUE);
        EXPECT_EQ(win::GetLastError(), c.error);
        // For a class folder others can write, only enumeration and opening are checked; class
        // registration is not asserted.
        if (c.name == std::string("class folder others can write")) continue;
        EXPECT_EQ(WatchClass(window, 6), nullptr);
        EXPECT_EQ(win::GetLastError(), c.error);
    }
    ::chmod(folder_.c_str(), 0700);
    ::chmod(classFolder.c_str(), 0700);
    win::DestroyWindow(window);
}

// Every path below fails with a fixed reason before the device is reached, which Opens() == 0
// confirms at the end. They cover paths outside the folder, paths with '..', entries that are not
// device sockets or lack the .sock ending, the class folder itself, and a socket in a folder that
// is not one of the driver's classes.
TEST_F(KdriverPort, OnlyDevicesOfTheRunTimeFolderOpen) {
    auto device = Device(6, "1");
    const std::string classFolder = kdriver::ClassFolder(folder_, ClassOf(6));
    std::ofstream(classFolder + "/file.sock") << "x";
    const std::string lower = folder_ + "/{36fc9e60-c465-11cf-8056-444553400000}/1.sock";
    // A device-like socket of a class the driver does not have.
    const std::string foreignClass = folder_ + "/{00000000-0000-0000-0000-000000000001}";
    ::mkdir(foreignClass.c_str(), 0700);
    std::string error;
    // A real listening socket, so only the folder it sits in sets it apart from a device.
    const int foreign = kdriver::PublishDeviceSocket(foreignClass + "/1.sock", &error);
    ASSERT_GE(foreign, 0) << error;
    struct Case {
        std::string path;
        win::DWORD creation;
        win::DWORD error;
    };
    const Case cases[] = {
        {"/tmp/elsewhere/usb/1.sock", win::OPEN_EXISTING, win::ERROR_BAD_PATHNAME},
        {folder_ + "/../kd/usb/1.sock", win::OPEN_EXISTING, win::ERROR_BAD_PATHNAME},
        {classFolder + "/../" + win::GuidToText(ClassOf(6)) + "/1.sock", win::OPEN_EXISTING, win::ERROR_BAD_PATHNAME},
        {classFolder + "/file.sock", win::OPEN_EXISTING, win::ERROR_BAD_PATHNAME},
        {classFolder + "/.1.sock", win::OPEN_EXISTING, win::ERROR_BAD_PATHNAME},
        {classFolder + "/1", win::OPEN_EXISTING, win::ERROR_BAD_PATHNAME},
        {classFolder, win::OPEN_EXISTING, win::ERROR_BAD_PATHNAME},
        {lower, win::OPEN_EXISTING, win::ERROR_BAD_PATHNAME},
        {foreignClass + "/1.sock", win::OPEN_EXISTING, win::ERROR_BAD_PATHNAME},
        {classFolder + "/2.sock", win::OPEN_EXISTING, win::ERROR_FILE_NOT_FOUND},
        {device->Path(), win::CREATE_ALWAYS, win::ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Only path and creation mode vary: a missing socket in a valid class folder is
        // ERROR_FILE_NOT_FOUND, while a path that breaks the rules is ERROR_BAD_PATHNAME.
        EXPECT_EQ(win::CreateDeviceFileA(c.path.c_str(), 0, 0, c.creation, 0), win::INVALID_HANDLE_VALUE);
        EXPECT_EQ(win::GetLastError(), c.error);
    }
    EXPECT_EQ(device->Opens(), 0);
    ::close(foreign);

    // The root user can give a socket away: one of another user is no device.
    if (::geteuid() == 0) {
        // Once the socket has another owner, opening is denied and enumeration skips it, so being
        // owned by the running user is part of being a device.
        ASSERT_EQ(::chown(device->Path().c_str(), 65534, 65534), 0);
        EXPECT_EQ(Open(device->Path(), false), win::INVALID_HANDLE_VALUE);
        EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
        EXPECT_TRUE(Enumerate(6).empty());
    }
}

// A second open of a held device is ERROR_ACCESS_DENIED. After the close, the case waits until the
// device has seen two connections end before reopening, so the reopen does not race the close;
// Opens() counts only the two successful opens.
TEST_F(KdriverPort, OneHandleHoldsADeviceAtATime) {
    auto device = Device(6, "1");
    win::HANDLE first = Open(device->Path(), false);
    ASSERT_NE(first, win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(Open(device->Path(), false), win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
    EXPECT_TRUE(win::CloseHandle(first));
    ASSERT_TRUE(device->AwaitClosedConnections(2));
    win::HANDLE again = Open(device->Path(), true);
    EXPECT_NE(again, win::INVALID_HANDLE_VALUE);
    EXPECT_TRUE(win::CloseHandle(again));
    EXPECT_EQ(device->Opens(), 2);
}

TEST_F(KdriverPort, ADeviceThatNeverAnswersTheOpeningTimesOutOnTheTimeSource) {
    // The socket below listens but never accepts, so the opening gets no answer. The time source
    // records exactly one wait of 5000 ms before Open fails with ERROR_SEM_TIMEOUT.
    win::FastTimeSource clock(1000);
    std::string error;
    const std::string classFolder = kdriver::ClassFolder(folder_, ClassOf(6));
    ASSERT_TRUE(kdriver::PrepareClassFolder(folder_, ClassOf(6), &error));
    const std::string path = classFolder + "/mute.sock";
    const int fd = kdriver::PublishDeviceSocket(path, &error);  // listens, never accepts
    ASSERT_GE(fd, 0) << error;
    EXPECT_EQ(Open(path, false), win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_SEM_TIMEOUT);
    EXPECT_EQ(clock.Waits(), std::vector<uint32_t>{5000});
    ::close(fd);
}

TEST_F(KdriverPort, ASynchronousRequestReturnsWhenDoneAndStillFillsItsOverlapped) {
    auto device = Device(6, "1");
    // kSlow pends until Release, and 0x90002010 is answered at once with ERROR_GEN_FAILURE as its
    // status.
    device->On(kSlow, {Reply::kPending, 0});
    device->On(0x90002010, {Reply::kDone, win::ERROR_GEN_FAILURE});
    win::HANDLE h = Open(device->Path(), false);
    ASSERT_NE(h, win::INVALID_HANDLE_VALUE);

    // A whole driver block in one buffer, in and out.
    std::vector<uint8_t> block(kdriver::kBlockBytes);
    // Bytes run 0, 1, 2 and wrap at 256, and the device answers with each byte plus one, as the
    // checks show: index 33599 (131 * 256 + 63) comes back as 64.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i);
    win::DWORD returned = 0;
    // In and out share one buffer, so the answer overwrites the request's bytes.
    ASSERT_TRUE(win::DeviceIoControl(h, kAnswered, block.data(), static_cast<win::DWORD>(block.size()), block.data(),
                                     static_cast<win::DWORD>(block.size()), &returned, nullptr));
    EXPECT_EQ(returned, block.size());
    EXPECT_EQ(block[0], 1);
    EXPECT_EQ(block[33599], static_cast<uint8_t>(33599 % 256 + 1));

    // A request the device declares pending is still waited for on a synchronous handle.
    win::OVERLAPPED ov{};
    // Made set, as in the overlapped case below; after the synchronous call returns, it must be
    // set again.
    ov.hEvent = win::CreateEvent(true, true);
    uint8_t in[4] = {1, 2, 3, 4}, out[8] = {};
    // Release waits for the device's second request, the kSlow one, so it cannot come before that
    // request is pending.
    std::thread release([&] {
        ASSERT_TRUE(device->AwaitRequests(2));
        device->Release();
    });
    // On a synchronous handle the call blocks through PENDING and returns TRUE only when the
    // answer comes, with 4 of the 8 output bytes.
    ASSERT_TRUE(win::DeviceIoControl(h, kSlow, in, sizeof in, out, sizeof out, &returned, &ov));
    release.join();
    EXPECT_EQ(returned, 4u);
    EXPECT_EQ(out[3], 5);
    EXPECT_EQ(win::WaitForSingleObject(ov.hEvent, 0), win::WAIT_OBJECT_0);
    win::DWORD transferred = 0;
    // The OVERLAPPED passed to a synchronous call is still filled, so GetOverlappedResult reports
    // the same count.
    EXPECT_TRUE(win::GetOverlappedResult(h, &ov, &transferred, false));
    EXPECT_EQ(transferred, 4u);

    // The device's status is the request's error; what it sent back still arrives.
    EXPECT_FALSE(win::DeviceIoControl(h, 0x90002010, in, sizeof in, out, 2, &returned, &ov));
    EXPECT_EQ(win::GetLastError(), win::ERROR_GEN_FAILURE);
    EXPECT_EQ(returned, 2u);
    EXPECT_FALSE(win::GetOverlappedResult(h, &ov, &transferred, false));
    EXPECT_EQ(win::GetLastError(), win::ERROR_GEN_FAILURE);

    // The device logs each request: the block request carries the full output length, the pending
    // one the 4 input bytes, the failed one its 2-byte output, and ids differ between requests.
    const auto requests = device->Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].controlCode, kAnswered);
    EXPECT_EQ(requests[0].outputLength, kdriver::kBlockBytes);
    EXPECT_EQ(requests[1].data, std::vector<uint8_t>(in, in + 4));
    EXPECT_EQ(requests[2].outputLength, 2u);
    EXPECT_NE(requests[0].id, requests[1].id);

    // An invalid handle is refused with ERROR_INVALID_HANDLE.
    EXPECT_FALSE(win::DeviceIoControl(win::INVALID_HANDLE_VALUE, kAnswered, in, 4, out, 4, &returned, nullptr));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
    win::CloseHandle(ov.hEvent);
    EXPECT_TRUE(win::CloseHandle(h));
}

TEST_F(KdriverPort, AnOverlappedRequestPendsThenEndsWithItsEventAndResult) {
    auto device = Device(4, "pci0");
    device->On(kSlow, {Reply::kPending, 0});
    win::HANDLE h = Open(device->Path(), true);
    ASSERT_NE(h, win::INVALID_HANDLE_VALUE);

    win::OVERLAPPED ov{};
    ov.hEvent = win::CreateEvent(true, true);  // set before: the start resets it
    uint8_t in[16] = {9}, out[16] = {};
    win::DWORD returned = 77;
    // On an overlapped handle, a pending answer makes the call return FALSE with ERROR_IO_PENDING,
    // and GetOverlappedResult without waiting then reports ERROR_IO_INCOMPLETE.
    EXPECT_FALSE(win::DeviceIoControl(h, kSlow, in, sizeof in, out, sizeof out, &returned, &ov));
    EXPECT_EQ(win::GetLastError(), win::ERROR_IO_PENDING);
    EXPECT_EQ(win::WaitForSingleObject(ov.hEvent, 0), win::WAIT_TIMEOUT) << "reset when the request started";
    win::DWORD transferred = 0;
    EXPECT_FALSE(win::GetOverlappedResult(h, &ov, &transferred, false));
    EXPECT_EQ(win::GetLastError(), win::ERROR_IO_INCOMPLETE);

    // A request the device completes at once returns TRUE beside the pending one.
    win::OVERLAPPED quick{};
    // quick has no event, so its completion shows through HasOverlappedIoCompleted; it returns
    // TRUE with 2 bytes while the first request still pends.
    EXPECT_TRUE(win::DeviceIoControl(h, kAnswered, in, 2, out + 8, 2, &returned, &quick));
    EXPECT_EQ(returned, 2u);
    EXPECT_TRUE(win::HasOverlappedIoCompleted(&quick));

    // Release lets the pending answer go: all 16 output bytes arrive, out[0] being the input 9
    // plus one.
    device->Release();
    ASSERT_EQ(win::WaitForSingleObject(ov.hEvent, win::INFINITE), win::WAIT_OBJECT_0);
    EXPECT_TRUE(win::GetOverlappedResult(h, &ov, &transferred, false));
    EXPECT_EQ(transferred, 16u);
    EXPECT_EQ(out[0], 10);

    // Waiting in GetOverlappedResult for a request another thread ends.
    win::OVERLAPPED waited{};
    // waited has no event either, so GetOverlappedResult with bWait true must block until the
    // other thread's Release ends the request.
    EXPECT_FALSE(win::DeviceIoControl(h, kSlow, in, 1, out, 1, &returned, &waited));
    std::thread release([&] { device->Release(); });
    EXPECT_TRUE(win::GetOverlappedResult(h, &waited, &transferred, true));
    EXPECT_EQ(transferred, 1u);
    release.join();

    EXPECT_FALSE(win::DeviceIoControl(h, kSlow, in, 1, out, 1, &returned, nullptr))
        << "an overlapped handle needs an OVERLAPPED";
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
    win::CloseHandle(ov.hEvent);
    EXPECT_TRUE(win::CloseHandle(h));
}

// theirs is issued from a thread that has ended before any cancel, and mine and third from this
// thread; CancelIo must end only this thread's two.
TEST_F(KdriverPort, CancelIoEndsOnlyTheCallersRequestsAndCancelIoExOneOrAll) {
    auto device = Device(4, "pci0");
    device->On(kSlow, {Reply::kPending, 0});
    win::HANDLE h = Open(device->Path(), true);
    ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
    uint8_t buffer[4][8] = {};
    win::OVERLAPPED mine{}, theirs{}, third{};
    mine.hEvent = win::CreateEvent(true, false);
    win::DWORD returned = 0;
    std::thread other([&] {
        // Issued first, this request is requests[0] in the device's log.
        EXPECT_FALSE(win::DeviceIoControl(h, kSlow, buffer[0], 8, buffer[0], 8, &returned, &theirs));
        EXPECT_EQ(win::GetLastError(), win::ERROR_IO_PENDING);
    });
    other.join();
    ASSERT_FALSE(win::DeviceIoControl(h, kSlow, buffer[1], 8, buffer[1], 8, &returned, &mine));
    ASSERT_FALSE(win::DeviceIoControl(h, kSlow, buffer[2], 8, buffer[2], 8, &returned, &third));

    EXPECT_TRUE(win::CancelIo(h));
    // Ended before CancelIo returned, without waiting for the device.
    EXPECT_EQ(win::WaitForSingleObject(mine.hEvent, 0), win::WAIT_OBJECT_0);
    win::DWORD transferred = 0;
    EXPECT_FALSE(win::GetOverlappedResult(h, &mine, &transferred, false));
    EXPECT_EQ(win::GetLastError(), win::ERROR_OPERATION_ABORTED);
    EXPECT_FALSE(win::GetOverlappedResult(h, &third, &transferred, false));
    EXPECT_EQ(win::GetLastError(), win::ERROR_OPERATION_ABORTED);
    EXPECT_FALSE(win::GetOverlappedResult(h, &theirs, &transferred, false));
    EXPECT_EQ(win::GetLastError(), win::ERROR_IO_INCOMPLETE) << "another thread's request runs on";
    EXPECT_TRUE(win::CancelIo(h)) << "nothing left of this thread's";

    // CancelIoEx with a given OVERLAPPED ends that request whatever thread issued it. Once nothing
    // is left, both the single form and the all-requests form fail with ERROR_NOT_FOUND.
    EXPECT_TRUE(win::CancelIoEx(h, &theirs));
    EXPECT_FALSE(win::GetOverlappedResult(h, &theirs, &transferred, false));
    EXPECT_EQ(win::GetLastError(), win::ERROR_OPERATION_ABORTED);
    EXPECT_FALSE(win::CancelIoEx(h, &theirs));
    EXPECT_EQ(win::GetLastError(), win::ERROR_NOT_FOUND);
    EXPECT_FALSE(win::CancelIoEx(h, nullptr));
    EXPECT_EQ(win::GetLastError(), win::ERROR_NOT_FOUND);

    // The device hears one CANCEL per request in the order they were ended: mine and third
    // (requests 1 and 2) by CancelIo, then theirs (request 0).
    ASSERT_TRUE(device->AwaitCancels(3));
    const auto requests = device->Requests();
    const auto cancels = device->Cancels();
    EXPECT_EQ(cancels, (std::vector<uint32_t>{requests[1].id, requests[2].id, requests[0].id}));

    // Late answers to the cancelled requests are dropped; the handle works on,
    // and the buffers of the cancelled requests are never written.
    device->Release();
    // From here kSlow is answered at once. Its answer, 6 plus one, arriving intact shows that the
    // late answers to the three cancelled ids were not taken as its own.
    device->On(kSlow, {Reply::kDone, 0});
    win::OVERLAPPED next{};
    uint8_t in[2] = {5, 6}, out[2] = {};
    EXPECT_TRUE(win::DeviceIoControl(h, kSlow, in, 2, out, 2, &returned, &next));
    EXPECT_EQ(out[1], 7);
    // The first byte of each cancelled request's buffer still holds 0.
    for (auto& b : buffer) EXPECT_EQ(b[0], 0);
    win::CloseHandle(mine.hEvent);
    win::CloseHandle(h);
}

TEST_F(KdriverPort, ABlockedSynchronousCallEndsByCancelFromAnotherThreadOrByClose) {
    auto device = Device(6, "1");
    // kStall: the device takes the request and never answers it.
    device->On(kSlow, {Reply::kStall, 0});
    win::HANDLE h = Open(device->Path(), false);
    ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
    uint8_t buffer[8] = {};
    win::BOOL result = 1;
    win::DWORD error = 0;
    win::OVERLAPPED ov{};
    // A synchronous call with an OVERLAPPED blocks on its own thread; the main thread waits for
    // the device to hold the request before cancelling.
    std::thread blocked([&] {
        win::DWORD returned = 0;
        result = win::DeviceIoControl(h, kSlow, buffer, 8, buffer, 8, &returned, &ov);
        error = win::GetLastError();
    });
    ASSERT_TRUE(device->AwaitRequests(1));
    // CancelIo from the main thread returns TRUE yet leaves the other thread's call running.
    EXPECT_TRUE(win::CancelIo(h));
    win::DWORD transferred = 0;
    EXPECT_FALSE(win::GetOverlappedResult(h, &ov, &transferred, false)) << "CancelIo leaves another thread's call";
    EXPECT_EQ(win::GetLastError(), win::ERROR_IO_INCOMPLETE);
    // CancelIoEx with nullptr ends every request on the handle, including the blocked call, which
    // returns FALSE with ERROR_OPERATION_ABORTED.
    EXPECT_TRUE(win::CancelIoEx(h, nullptr));
    blocked.join();
    EXPECT_FALSE(result);
    EXPECT_EQ(error, win::ERROR_OPERATION_ABORTED);
    ASSERT_TRUE(device->AwaitCancels(1));
    EXPECT_EQ(device->Cancels()[0], device->Requests()[0].id);

    // A second blocked call, this time without an OVERLAPPED, is ended by closing the handle under
    // it.
    std::thread closed([&] {
        win::DWORD returned = 0;
        result = win::DeviceIoControl(h, kSlow, buffer, 8, buffer, 8, &returned, nullptr);
        error = win::GetLastError();
    });
    ASSERT_TRUE(device->AwaitRequests(2));
    EXPECT_TRUE(win::CloseHandle(h));
    closed.join();
    EXPECT_FALSE(result);
    EXPECT_EQ(error, win::ERROR_OPERATION_ABORTED);
    EXPECT_TRUE(device->AwaitClosedConnections(1)) << "the connection is dropped";
    win::DWORD returned = 0;
    // The closed handle's value is invalid for any further request.
    EXPECT_FALSE(win::DeviceIoControl(h, kSlow, buffer, 8, buffer, 8, &returned, nullptr));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
}

TEST_F(KdriverPort, ARemovalMidRequestEndsItTellsTheHandlesRecipientsAndFailsLaterRequests) {
    auto device = Device(6, "1");
    // kUnplug: the device goes away when it receives kSlow, while one handle registration and one
    // class registration watch it from the same window.
    device->On(kSlow, {Reply::kUnplug, 0});
    win::HANDLE h = Open(device->Path(), false);
    ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
    win::HWND window = win::CreateMessageWindowA("probe", IgnoreMessages, 0);
    win::HDEVNOTIFY handleNote = WatchHandle(window, h);
    ASSERT_NE(handleNote, nullptr);
    win::HDEVNOTIFY classNote = WatchClass(window, 6);
    ASSERT_NE(classNote, nullptr);

    win::OVERLAPPED ov{};
    ov.hEvent = win::CreateEvent(true, false);
    uint8_t buffer[8] = {};
    win::DWORD returned = 0;
    // The request ends at once with ERROR_DEVICE_NOT_CONNECTED and its event set, on a synchronous
    // handle given an OVERLAPPED.
    EXPECT_FALSE(win::DeviceIoControl(h, kSlow, buffer, 8, buffer, 8, &returned, &ov));
    EXPECT_EQ(win::GetLastError(), win::ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(win::WaitForSingleObject(ov.hEvent, 0), win::WAIT_OBJECT_0);

    bool handleRemoval = false, classRemoval = false;
    // The two removal broadcasts may come in either order, so each is sorted by its header's
    // device type, and both flags must be set after two messages.
    for (int i = 0; i < 2; ++i) {
        win::MSG msg{};
        ASSERT_TRUE(NextDeviceChange(&msg));
        EXPECT_EQ(msg.hwnd, window);
        ASSERT_EQ(msg.wParam, win::DBT_DEVICEREMOVECOMPLETE);
        const auto* header = reinterpret_cast<const win::DEV_BROADCAST_HDR*>(msg.lParam);
        if (header->dbch_devicetype == win::DBT_DEVTYP_HANDLE) {
            const auto* record = reinterpret_cast<const win::DEV_BROADCAST_HANDLE*>(msg.lParam);
            EXPECT_EQ(record->dbch_handle, h);
            EXPECT_EQ(record->dbch_hdevnotify, handleNote);
            handleRemoval = true;
        } else {
            ASSERT_EQ(header->dbch_devicetype, win::DBT_DEVTYP_DEVICEINTERFACE);
            const auto* record = reinterpret_cast<const win::DEV_BROADCAST_DEVICEINTERFACE_A*>(msg.lParam);
            EXPECT_EQ(record->dbcc_classguid, ClassOf(6));
            EXPECT_STREQ(record->dbcc_name, device->Path().c_str());
            // The interface record is sized to its name: the offset of dbcc_name plus the path
            // length plus its NUL.
            EXPECT_EQ(record->dbcc_size, offsetof(win::DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name) + device->Path().size() + 1);
            classRemoval = true;
        }
    }
    EXPECT_TRUE(handleRemoval);
    EXPECT_TRUE(classRemoval);

    // After the removal, every request on the still-open handle fails with
    // ERROR_DEVICE_NOT_CONNECTED, also when read back through GetOverlappedResult.
    EXPECT_FALSE(win::DeviceIoControl(h, kAnswered, buffer, 8, buffer, 8, &returned, &ov));
    EXPECT_EQ(win::GetLastError(), win::ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_FALSE(win::GetOverlappedResult(h, &ov, &returned, false));
    EXPECT_EQ(win::GetLastError(), win::ERROR_DEVICE_NOT_CONNECTED);
    // Unregistering works once; the second time the HDEVNOTIFY is no longer valid.
    EXPECT_TRUE(win::UnregisterDeviceNotification(handleNote));
    EXPECT_FALSE(win::UnregisterDeviceNotification(handleNote));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
    EXPECT_TRUE(win::UnregisterDeviceNotification(classNote));
    EXPECT_TRUE(win::CloseHandle(h));
    win::CloseHandle(ov.hEvent);
    win::DestroyWindow(window);
}

TEST_F(KdriverPort, AnArrivalIsBroadcastWithClassAndPathAndOpensAtOnce) {
    win::HWND window = win::CreateMessageWindowA("probe", IgnoreMessages, 0);
    // The class 9 registration comes before any class 9 folder exists and must still catch the
    // arrival; the class 6 device must bring no broadcast, which the empty queue at the end
    // confirms.
    win::HDEVNOTIFY note = WatchClass(window, 9);
    ASSERT_NE(note, nullptr);
    auto other = Device(6, "1");  // another class: no broadcast for it
    auto device = Device(9, "usb9-1");  // its class folder did not exist at registration

    win::MSG msg{};
    ASSERT_TRUE(NextDeviceChange(&msg));
    EXPECT_EQ(msg.wParam, win::DBT_DEVICEARRIVAL);
    const auto* record = reinterpret_cast<const win::DEV_BROADCAST_DEVICEINTERFACE_A*>(msg.lParam);
    EXPECT_EQ(record->dbcc_devicetype, win::DBT_DEVTYP_DEVICEINTERFACE);
    EXPECT_EQ(record->dbcc_classguid, ClassOf(9));
    EXPECT_STREQ(record->dbcc_name, device->Path().c_str());
    // The path from the broadcast opens at once, with no wait after the arrival.
    win::HANDLE h = Open(record->dbcc_name, false);
    EXPECT_NE(h, win::INVALID_HANDLE_VALUE);

    // Unplugged and plugged back: a removal, then an arrival.
    device->Unplug();
    ASSERT_TRUE(NextDeviceChange(&msg));
    EXPECT_EQ(msg.wParam, win::DBT_DEVICEREMOVECOMPLETE);
    // Resetting destroys the unplugged device before a new one takes the same instance name; the
    // final peek shows this adds no broadcast of its own.
    device.reset();
    device = Device(9, "usb9-1");
    ASSERT_TRUE(NextDeviceChange(&msg));
    EXPECT_EQ(msg.wParam, win::DBT_DEVICEARRIVAL);
    // PM_NOREMOVE leaves the queue as it is; the peek only checks that no further WM_DEVICECHANGE
    // waits.
    EXPECT_FALSE(win::PeekMessageA(&msg, nullptr, win::WM_DEVICECHANGE, win::WM_DEVICECHANGE, win::PM_NOREMOVE));

    EXPECT_TRUE(win::CloseHandle(h));
    EXPECT_TRUE(win::UnregisterDeviceNotification(note));
    win::DestroyWindow(window);
}

TEST_F(KdriverPort, AQuickReplugAtTheSamePathIsARemovalAndAnArrivalForClassAndHandle) {
    win::HWND window = win::CreateMessageWindowA("probe", IgnoreMessages, 0);
    // The class registration sees the first device arrive, and that arrival is taken off the queue
    // before the rounds start.
    win::HDEVNOTIFY note = WatchClass(window, 6);
    ASSERT_NE(note, nullptr);
    auto device = Device(6, "1");
    win::MSG msg{};
    ASSERT_TRUE(NextDeviceChange(&msg));
    ASSERT_EQ(msg.wParam, win::DBT_DEVICEARRIVAL);
    // Unplugged and plugged back with no pause between, over and over: the new
    // socket often gets the old one's inode number, and the folder may be
    // looked at only once both happened.
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        // Each round opens and watches a fresh handle, so the handle removal heard belongs to this
        // round.
        win::HANDLE h = Open(device->Path(), false);
        ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
        win::HDEVNOTIFY handleNote = WatchHandle(window, h);
        ASSERT_NE(handleNote, nullptr);
        device->Unplug();
        device = Device(6, "1");
        // The class hears the removal before the arrival, and the handle its
        // removal before that arrival too: the device told its connection
        // before the new socket appeared, and a client takes the arrival for
        // a device to take over only once its old handle is gone.
        std::vector<win::WPARAM> heard;
        bool handleRemoval = false;
        // Loops until both class broadcasts and the handle removal have come, in any interleaving,
        // checking that the handle removal is heard before the second class broadcast.
        while (heard.size() < 2 || !handleRemoval) {
            ASSERT_TRUE(NextDeviceChange(&msg));
            const auto* header = reinterpret_cast<const win::DEV_BROADCAST_HDR*>(msg.lParam);
            if (header->dbch_devicetype == win::DBT_DEVTYP_HANDLE) {
                EXPECT_EQ(msg.wParam, win::DBT_DEVICEREMOVECOMPLETE);
                EXPECT_LT(heard.size(), 2u) << "the handle's removal came after the arrival";
                handleRemoval = true;
                continue;
            }
            EXPECT_STREQ(reinterpret_cast<const win::DEV_BROADCAST_DEVICEINTERFACE_A*>(msg.lParam)->dbcc_name,
                         device->Path().c_str());
            heard.push_back(msg.wParam);
        }
        EXPECT_EQ(heard, (std::vector<win::WPARAM>{win::DBT_DEVICEREMOVECOMPLETE, win::DBT_DEVICEARRIVAL}));
        EXPECT_TRUE(win::UnregisterDeviceNotification(handleNote));
        EXPECT_TRUE(win::CloseHandle(h));
    }
    // Nothing more than one removal and one arrival a round: the next broadcast
    // is that of another device.
    auto marker = Device(6, "2");
    ASSERT_TRUE(NextDeviceChange(&msg));
    EXPECT_EQ(msg.wParam, win::DBT_DEVICEARRIVAL);
    EXPECT_STREQ(reinterpret_cast<const win::DEV_BROADCAST_DEVICEINTERFACE_A*>(msg.lParam)->dbcc_name,
                 marker->Path().c_str());
    EXPECT_TRUE(win::UnregisterDeviceNotification(note));
    win::DestroyWindow(window);
}

TEST_F(KdriverPort, ADeviceThatDiesEndsItsRequestsAndItsStaleSocketIsNoDevice) {
    auto device = Device(6, "1");
    // kDie: the device stops on kSlow and leaves its socket file behind, which the port must not
    // take for a device.
    device->On(kSlow, {Reply::kDie, 0});
    win::HANDLE h = Open(device->Path(), false);
    ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
    win::HWND window = win::CreateMessageWindowA("probe", IgnoreMessages, 0);
    win::HDEVNOTIFY note = WatchClass(window, 6);
    ASSERT_NE(note, nullptr);
    uint8_t buffer[8] = {};
    win::DWORD returned = 0;
    EXPECT_FALSE(win::DeviceIoControl(h, kSlow, buffer, 8, buffer, 8, &returned, nullptr));
    EXPECT_EQ(win::GetLastError(), win::ERROR_DEVICE_NOT_CONNECTED);
    struct stat st {};
    EXPECT_EQ(::lstat(device->Path().c_str(), &st), 0) << "the socket stays behind";
    // Enumeration already skips the stale socket, before the removal broadcast is read.
    EXPECT_TRUE(Enumerate(6).empty());
    win::MSG msg{};
    ASSERT_TRUE(NextDeviceChange(&msg));
    EXPECT_EQ(msg.wParam, win::DBT_DEVICEREMOVECOMPLETE);
    // The stale socket opens as ERROR_FILE_NOT_FOUND, like an absent device, not as a timeout.
    EXPECT_EQ(Open(device->Path(), false), win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);
    win::UnregisterDeviceNotification(note);
    win::CloseHandle(h);
    win::DestroyWindow(window);
}

TEST_F(KdriverPort, EachBrokenAnswerIsAGeneralFailureAndARemoval) {
    // Four ways an answer can break the protocol, each tried on a synchronous and an overlapped
    // handle. The request fails at once with ERROR_GEN_FAILURE even where it could pend, the
    // handle hears a removal, and later requests fail with ERROR_DEVICE_NOT_CONNECTED.
    const std::pair<const char*, Reply> cases[] = {
        {"wrong magic", Reply::kWrongMagic},
        {"a DONE longer than the output", Reply::kDoneTooLong},
        {"an unknown id", Reply::kUnknownId},
        {"a frame cut off", Reply::kCutFrame},
    };
    for (const auto& [name, reply] : cases) {
        SCOPED_TRACE(name);
        for (const bool overlapped : {false, true}) {
            // A fresh device each round under the same instance name; the previous one was
            // destroyed at the end of the last round's scope.
            auto device = Device(6, "1");
            device->On(kSlow, {reply, 0});
            win::HANDLE h = Open(device->Path(), overlapped);
            ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
            win::HWND window = win::CreateMessageWindowA("probe", IgnoreMessages, 0);
            win::HDEVNOTIFY note = WatchHandle(window, h);
            win::OVERLAPPED ov{};
            uint8_t buffer[8] = {};
            win::DWORD returned = 0;
            // The output is 4 of the buffer's 8 bytes, so buffer[4] staying 0 shows that no answer
            // was copied past the output.
            EXPECT_FALSE(win::DeviceIoControl(h, kSlow, buffer, 8, buffer, 4, &returned, &ov));
            EXPECT_EQ(win::GetLastError(), win::ERROR_GEN_FAILURE);
            EXPECT_EQ(buffer[4], 0) << "nothing written past the output";
            win::MSG msg{};
            ASSERT_TRUE(NextDeviceChange(&msg));
            EXPECT_EQ(msg.wParam, win::DBT_DEVICEREMOVECOMPLETE);
            EXPECT_FALSE(win::DeviceIoControl(h, kAnswered, buffer, 8, buffer, 8, &returned, &ov));
            EXPECT_EQ(win::GetLastError(), win::ERROR_DEVICE_NOT_CONNECTED);
            win::UnregisterDeviceNotification(note);
            win::CloseHandle(h);
            win::DestroyWindow(window);
        }
    }
}

TEST_F(KdriverPort, AnswersBehindThePendingWordArriveInOrder) {
    auto device = Device(4, "pci0");
    device->On(kSlow, {Reply::kPendOutOfTurn, 0});
    win::HANDLE h = Open(device->Path(), true);
    ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
    win::OVERLAPPED ov{};
    ov.hEvent = win::CreateEvent(true, false);
    // The DONE often arrives before the calling thread wakes from the PENDING:
    // the request was declared pending all the same, every time.
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        uint8_t in[3] = {1, 2, static_cast<uint8_t>(round)}, out[3] = {};
        win::DWORD returned = 0;
        // Every round must report ERROR_IO_PENDING, then finish through the event with all 3
        // bytes, the last being round + 1.
        EXPECT_FALSE(win::DeviceIoControl(h, kSlow, in, 3, out, 3, &returned, &ov));
        EXPECT_EQ(win::GetLastError(), win::ERROR_IO_PENDING);
        ASSERT_EQ(win::WaitForSingleObject(ov.hEvent, win::INFINITE), win::WAIT_OBJECT_0);
        win::DWORD transferred = 0;
        EXPECT_TRUE(win::GetOverlappedResult(h, &ov, &transferred, true));
        EXPECT_EQ(transferred, 3u);
        EXPECT_EQ(out[2], round + 1);
    }
    win::CloseHandle(ov.hEvent);
    win::CloseHandle(h);
}

}  // namespace

TEST_F(KdriverPort, ARequestThatIsNeverAnsweredEndsWithATimeOutOnTheTimeSource) {
    // Each case sends kSlow to a device that never finishes it, under a stepped time source the
    // case moves itself. The call must fail with ERROR_SEM_TIMEOUT on either kind of handle, tell
    // the device, and leave the caller's buffer untouched.
    struct Case {
        const char* name;
        Reply reply;
        bool overlapped;
        bool stillUsable;  // a device that stopped inside a frame is dropped
    };
    const Case cases[] = {
        {"no answer on a synchronous handle", Reply::kStall, false, true},
        {"PENDING on a synchronous handle", Reply::kPending, false, true},
        {"no answer on an overlapped handle", Reply::kStall, true, true},
        {"half a header", Reply::kHalfHeader, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = Device(6, "1");
        device->On(kSlow, {c.reply, 0});
        win::HANDLE h = Open(device->Path(), c.overlapped);
        ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
        win::SteppedTimeSource clock;
        // The limit comes once the device has had the request and sent what it sends.
        std::thread stepper([&] {
            // The advance waits for the device's first request and a further 50 ms, so whatever
            // the device sends arrives before the limit passes.
            if (!device->AwaitRequests(1)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // One step of exactly kRequestTimeoutMs reaches the default request limit.
            clock.Advance(kdriver::kRequestTimeoutMs);
        });
        uint8_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        win::OVERLAPPED ov{};
        win::DWORD returned = 0;
        EXPECT_FALSE(win::DeviceIoControl(h, kSlow, buffer, 8, buffer, 8, &returned, &ov));
        EXPECT_EQ(win::GetLastError(), win::ERROR_SEM_TIMEOUT);
        stepper.join();
        EXPECT_EQ(buffer[0], 1) << "nothing was written into the caller's buffer";
        ASSERT_TRUE(device->AwaitCancels(1)) << "the device is told";
        // A device still usable answers kAnswered at once; one that stopped after half a header is
        // dropped, so its next request fails with ERROR_DEVICE_NOT_CONNECTED.
        const win::BOOL next = win::DeviceIoControl(h, kAnswered, buffer, 8, buffer, 8, &returned, &ov);
        EXPECT_EQ(next != 0, c.stillUsable);
        if (!c.stillUsable) {
            EXPECT_EQ(win::GetLastError(), win::ERROR_DEVICE_NOT_CONNECTED);
        }
        EXPECT_TRUE(win::CloseHandle(h));
    }
}

// DeviceIoControlWithin gives one request a 20000 ms limit on the time source. Once pending, it
// returns ERROR_IO_PENDING, and the port ends it at that limit with ERROR_SEM_TIMEOUT and a CANCEL
// to the device.
TEST_F(KdriverPort, ARequestWithItsOwnLimitEndsWithinItPendingOrNot) {
    auto device = Device(4, "1");
    device->On(kSlow, {Reply::kPending, 0});
    win::HANDLE h = Open(device->Path(), true);
    ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
    win::HANDLE event = win::CreateEvent(true, false);
    win::FastTimeSource clock(1000);
    uint8_t buffer[8] = {};
    win::OVERLAPPED ov{};
    ov.hEvent = event;
    win::DWORD returned = 0;
    EXPECT_FALSE(win::DeviceIoControlWithin(h, kSlow, buffer, 8, buffer, 8, &returned, &ov, 20000));
    EXPECT_EQ(win::GetLastError(), win::ERROR_IO_PENDING);
    EXPECT_EQ(win::WaitForSingleObject(event, win::INFINITE), win::WAIT_OBJECT_0) << "the port ends it at its limit";
    win::DWORD transferred = 0;
    EXPECT_FALSE(win::GetOverlappedResult(h, &ov, &transferred, false));
    EXPECT_EQ(win::GetLastError(), win::ERROR_SEM_TIMEOUT);
    EXPECT_TRUE(device->AwaitCancels(1));

    // A default request declared pending waits for its end as long as it takes.
    EXPECT_FALSE(win::DeviceIoControl(h, kSlow, buffer, 8, buffer, 8, &returned, &ov));
    EXPECT_EQ(win::GetLastError(), win::ERROR_IO_PENDING);
    // The event is still unset after a 30000 ms wait, longer than the 20000 ms limit above.
    EXPECT_EQ(win::WaitForSingleObject(event, 30000), win::WAIT_TIMEOUT);
    device->Release();
    // Only Release ends the default request, and the waiting GetOverlappedResult then succeeds.
    EXPECT_TRUE(win::GetOverlappedResult(h, &ov, &transferred, true));
    EXPECT_TRUE(win::CloseHandle(h));
    win::CloseHandle(event);
}

// The run-time folder is made exactly kMaxRuntimeFolder long, asserted as 60. Each listed class
// gets a device whose instance name is kMaxInstanceName characters, the longest socket path the
// port must serve.
TEST_F(KdriverPort, AFolderOfSixtyCharactersServesTheLongestDeviceName) {
    std::string folder = base_ + "/";
    // base_ is 15 characters and the slash one more, so the run of 'f' fills the remaining
    // kMaxRuntimeFolder - 16.
    folder += std::string(kdriver::kMaxRuntimeFolder - folder.size(), 'f');
    ASSERT_EQ(folder.size(), 60u);
    ::setenv("STATION_KDRIVER_DIR", folder.c_str(), 1);
    std::string error;
    ASSERT_TRUE(kdriver::PrepareRuntimeFolder(folder, &error)) << error;
    const std::string instance(kdriver::kMaxInstanceName, 'i');
    for (const uint32_t classCode : {4u, 6u, 9u, 11u, 12u}) {
        SCOPED_TRACE(classCode);
        TestDevice device(folder, classCode, instance);
        EXPECT_EQ(Enumerate(classCode), std::vector<std::string>{device.Path()});
        win::HANDLE h = Open(device.Path(), false);
        EXPECT_NE(h, win::INVALID_HANDLE_VALUE);
        win::CloseHandle(h);
    }
    // The default folder of the largest user id.
    EXPECT_LE(std::string("/run/user/4294967294/station/kdriver").size(), kdriver::kMaxRuntimeFolder);
}
