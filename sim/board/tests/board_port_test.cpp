// The boards behind the device port, as the library reaches them: found by
// enumeration, opened, asked with I/O control requests, and gone.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "block_bytes.h"
#include "platform/kdriver/device_io.h"
#include "platform/kdriver/device_notify.h"
#include "platform/kdriver/runtime_folder.h"
#include "platform/kdriver/setupapi.h"
#include "platform/win/events.h"
#include "platform/win/messages.h"
#include "sim/board/board.h"
#include "sim/peer_process.h"

namespace sim::board {
namespace {

using testing::BlockBytes;
using testing::I32;
using testing::W16;

// The return value of ClassGuidOfCode is not checked, so a code it does not fill leaves the zeroed
// GUID.
win::GUID ClassOf(uint32_t code) {
    win::GUID guid{};
    kdriver::ClassGuidOfCode(code, &guid);
    return guid;
}

// Lists the device paths of one class in enumeration order, or none if the set cannot be made.
// Each entry is queried twice: first with a null buffer for the size, then into a buffer of that
// size.
std::vector<std::string> Enumerate(uint32_t classCode) {
    const win::GUID guid = ClassOf(classCode);
    win::HDEVINFO set = win::SetupDiGetClassDevsA(&guid, nullptr, nullptr, win::DIGCF_PRESENT | win::DIGCF_DEVICEINTERFACE);
    std::vector<std::string> paths;
    if (set == win::INVALID_HANDLE_VALUE) return paths;
    win::SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    for (win::DWORD i = 0; win::SetupDiEnumDeviceInterfaces(set, nullptr, &guid, i, &data); ++i) {
        win::DWORD required = 0;
        win::SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 0, &required, nullptr);
        // uint64_t storage keeps the detail record 8-byte aligned, and the extra word covers the
        // remainder that required / 8 drops.
        std::vector<uint64_t> storage(required / 8 + 1);
        auto* detail = reinterpret_cast<win::SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.data());
        // cbSize is the size of the fixed record, not of the allocation, as SetupAPI requires.
        detail->cbSize = sizeof *detail;
        if (win::SetupDiGetDeviceInterfaceDetailA(set, &data, detail, required, nullptr, nullptr))
            paths.emplace_back(detail->DevicePath);
    }
    win::SetupDiDestroyDeviceInfoList(set);
    return paths;
}

win::HANDLE Open(const std::string& path, bool overlapped) {
    // Share mode 0 asks for exclusive use, so a second open of an open path fails with
    // ERROR_ACCESS_DENIED.
    return win::CreateDeviceFileA(path.c_str(), win::GENERIC_READ | win::GENERIC_WRITE, 0, win::OPEN_EXISTING,
                                  win::FILE_ATTRIBUTE_NORMAL | (overlapped ? win::FILE_FLAG_OVERLAPPED : 0));
}

// One block request on a synchronous handle: the Windows error (0 for success).
win::DWORD Request(win::HANDLE h, uint32_t controlCode, std::vector<uint8_t>& block) {
    win::DWORD returned = 0;
    const auto size = static_cast<win::DWORD>(block.size());
    // The block is both input and output, so the answer overwrites the request in place.
    if (win::DeviceIoControl(h, controlCode, block.data(), size, block.data(), size, &returned, nullptr)) return 0;
    return win::GetLastError();
}

// The windows only exist to receive notifications; messages are taken off the queue by
// PeekMessageA, never dispatched to this procedure.
win::LRESULT IgnoreMessages(win::HWND, win::UINT, win::WPARAM, win::LPARAM) { return 0; }

// The next WM_DEVICECHANGE of the calling thread, looked for in real time
// only so that one that never comes fails the case.
bool NextDeviceChange(win::MSG* msg) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        if (win::PeekMessageA(msg, nullptr, win::WM_DEVICECHANGE, win::WM_DEVICECHANGE, win::PM_REMOVE)) return true;
        // Polls every millisecond until the deadline.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

class BoardPortTest : public ::testing::Test {
protected:
    BoardPortTest() {
        char name[] = "/tmp/board-port-XXXXXX";
        // Each case gets its own temporary folder; folder, its "kd" subfolder, is published
        // through STATION_KDRIVER_DIR, where BoardHost is expected to find it.
        base = ::mkdtemp(name);
        folder = base + "/kd";
        ::setenv("STATION_KDRIVER_DIR", folder.c_str(), 1);
        win::MSG msg;
        // Drains any messages already queued on this thread, so a case sees only the device-change
        // messages of its own actions.
        while (win::PeekMessageA(&msg, nullptr, 0, 0, win::PM_REMOVE)) {
        }
    }
    // Unsets the variable before removing the whole temporary tree.
    ~BoardPortTest() override {
        ::unsetenv("STATION_KDRIVER_DIR");
        std::filesystem::remove_all(base);
    }
    std::string base;
    std::string folder;
};

TEST_F(BoardPortTest, BoardsAreFoundOpenedAndAnswerThroughThePort) {
    BoardHost host;
    ASSERT_EQ(host.Folder(), folder);
    // Time scale 0 lets acquisitions finish without real waiting.
    host.SetTimeScale(0);
    Board* second = host.Add(DefaultBoard(6, "2", 7));
    Board* first = host.Add(DefaultBoard(6, "1", 5));
    Board* pci = host.Add(DefaultBoard(4, "slot-0"));
    ASSERT_TRUE(first && second && pci);
    // second was added before first, yet first is listed first, so enumeration order is not the
    // order of adding.
    EXPECT_EQ(Enumerate(6), (std::vector<std::string>{first->Path(), second->Path()}));
    EXPECT_EQ(Enumerate(4), std::vector<std::string>{pci->Path()});
    EXPECT_TRUE(Enumerate(9).empty());

    win::HANDLE usb = Open(first->Path(), false);
    ASSERT_NE(usb, win::INVALID_HANDLE_VALUE);
    // The first handle holds the board exclusively.
    EXPECT_EQ(Open(first->Path(), false), win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
    std::vector<uint8_t> block = BlockBytes();
    EXPECT_EQ(Request(usb, code::kIdentify, block), 0u);
    EXPECT_EQ(block[layout::kDeviceId], 5);
    block = BlockBytes().Acquisition(100, 800, 2048);
    EXPECT_EQ(Request(usb, code::kWriteParameters, block), 0u);
    EXPECT_EQ(Request(usb, code::kAcquire, block), 0u) << "a synchronous handle waits for the DONE";
    // Pixel 1126 must read above twice the dark level, in hundredths.
    EXPECT_GT(I32(block, layout::kScanData + 4 * 1126), 100 * (1000 + 1000));
    std::vector<uint8_t> bad(100);
    EXPECT_EQ(Request(usb, code::kAcquire, bad), win::ERROR_INVALID_PARAMETER);
    // An unknown code is refused with ERROR_INVALID_FUNCTION.
    EXPECT_EQ(Request(usb, 0x90002FFC, block), win::ERROR_INVALID_FUNCTION);

    // The PCI board on an overlapped handle: the acquisition pends.
    win::HANDLE board = Open(pci->Path(), true);
    ASSERT_NE(board, win::INVALID_HANDLE_VALUE);
    // The next acquisition is held until ReleaseStalled. The helper thread first waits until the
    // board has seen one acquisition, so the release cannot come before the request.
    pci->StallNext(code::kAcquire);
    std::vector<uint8_t> transfer = BlockBytes(256).Acquisition(100, 800, 512);
    win::OVERLAPPED ov{};
    ov.hEvent = win::CreateEvent(true, false);
    win::DWORD returned = 0;
    const auto size = static_cast<win::DWORD>(transfer.size());
    // A stalled acquisition sends no PENDING either: the port waits until the
    // board is told to go on.
    std::thread release([&] {
        pci->WaitForRequests(code::kAcquire, 1);
        pci->ReleaseStalled();
    });
    // The DONE follows the PENDING at once at time scale 0: the port may have
    // both before the call returns.
    if (!win::DeviceIoControl(board, code::kAcquire, transfer.data(), size, transfer.data(), size, &returned, &ov)) {
        EXPECT_EQ(win::GetLastError(), win::ERROR_IO_PENDING);
    }
    release.join();
    // With bWait true this blocks until completion. The full block comes back, and the
    // manual-reset event is left signalled.
    EXPECT_TRUE(win::GetOverlappedResult(board, &ov, &returned, true));
    EXPECT_EQ(returned, size);
    EXPECT_EQ(win::WaitForSingleObject(ov.hEvent, 0), win::WAIT_OBJECT_0);
    EXPECT_GT(I32(transfer, layout::kScanData), 100 * 1000);
    // The default class-4 board reports firmware version 1300 in every answer.
    EXPECT_EQ(W16(transfer, layout::kFirmwareVersion), 1300);

    EXPECT_TRUE(win::CloseHandle(usb));
    EXPECT_TRUE(win::CloseHandle(board));
    win::CloseHandle(ov.hEvent);
}

TEST_F(BoardPortTest, ARemovalMidAcquisitionAndThePlugBackThroughThePort) {
    BoardHost host;
    host.SetTimeScale(0);
    Board* usb = host.Add(DefaultBoard(12, "1"));
    ASSERT_NE(usb, nullptr);
    win::HWND window = win::CreateMessageWindowA("probe", IgnoreMessages, 0);
    win::DEV_BROADCAST_DEVICEINTERFACE_A filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = win::DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = ClassOf(12);
    // Notifications are filtered by the class-12 interface GUID and delivered to the window's
    // queue.
    win::HDEVNOTIFY note = win::RegisterDeviceNotificationA(window, &filter, win::DEVICE_NOTIFY_WINDOW_HANDLE);
    ASSERT_NE(note, nullptr);

    win::HANDLE h = Open(usb->Path(), false);
    ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
    // The next acquisition removes the board while the request is in flight. It fails with
    // ERROR_DEVICE_NOT_CONNECTED, later requests on the still-open handle fail the same way, and
    // the path drops out of enumeration.
    usb->RemoveDuringNext(code::kAcquire);
    std::vector<uint8_t> block = BlockBytes();
    EXPECT_EQ(Request(h, code::kAcquire, block), win::ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(Request(h, code::kIdentify, block), win::ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_TRUE(win::CloseHandle(h));
    EXPECT_TRUE(Enumerate(12).empty());

    win::MSG msg{};
    ASSERT_TRUE(NextDeviceChange(&msg));
    EXPECT_EQ(msg.wParam, win::DBT_DEVICEREMOVECOMPLETE);
    EXPECT_STREQ(reinterpret_cast<const win::DEV_BROADCAST_DEVICEINTERFACE_A*>(msg.lParam)->dbcc_name,
                 usb->Path().c_str());
    // Plug brings the board back under the same path, announced by a DBT_DEVICEARRIVAL with the
    // class GUID and path.
    ASSERT_TRUE(usb->Plug());
    ASSERT_TRUE(NextDeviceChange(&msg));
    EXPECT_EQ(msg.wParam, win::DBT_DEVICEARRIVAL);
    const auto* record = reinterpret_cast<const win::DEV_BROADCAST_DEVICEINTERFACE_A*>(msg.lParam);
    EXPECT_EQ(record->dbcc_classguid, ClassOf(12));
    EXPECT_STREQ(record->dbcc_name, usb->Path().c_str());
    // Openable at once.
    win::HANDLE again = Open(record->dbcc_name, false);
    ASSERT_NE(again, win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(Request(again, code::kIdentify, block), 0u);
    EXPECT_TRUE(win::CloseHandle(again));
    EXPECT_TRUE(win::UnregisterDeviceNotification(note));
    win::DestroyWindow(window);
}

TEST_F(BoardPortTest, TheProgramIsEnumeratedAndLeavesNoSocketAfterSigterm) {
    // BOARD_PROGRAM names the board program. Its first output line is the device path and its
    // second "ready". After a normal stop it exits with 0, and its path is gone.
    PeerProcess board(std::getenv("BOARD_PROGRAM"), {"--dir", folder, "--usb6", "1"}, PeerProcess::KeepOutput{});
    const std::string path = board.Line();
    ASSERT_EQ(board.Line(), "ready");
    EXPECT_EQ(Enumerate(6), std::vector<std::string>{path});
    win::HANDLE h = Open(path, false);
    ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
    std::vector<uint8_t> block = BlockBytes();
    EXPECT_EQ(Request(h, code::kIdentify, block), 0u);
    EXPECT_EQ(block[layout::kDeviceId], 1);
    EXPECT_TRUE(win::CloseHandle(h));
    EXPECT_EQ(board.Stop(), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(Enumerate(6).empty());
}

TEST_F(BoardPortTest, AKilledProgramEndsTheRequestWaitingOnItAndItsStaleSocketIsNoDevice) {
    // The board program holds the request code named after --stall unanswered.
    PeerProcess board(std::getenv("BOARD_PROGRAM"), {"--dir", folder, "--stall", "0x90002008", "--usb6", "1"},
                      PeerProcess::KeepOutput{});
    const std::string path = board.Line();
    ASSERT_EQ(board.Line(), "ready");
    win::HANDLE h = Open(path, false);
    ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
    win::HWND window = win::CreateMessageWindowA("probe", IgnoreMessages, 0);
    // A handle-type notification is tied to h, so the removal notice names the handle instead of a
    // path.
    win::DEV_BROADCAST_HANDLE filter{};
    filter.dbch_size = sizeof filter;
    filter.dbch_devicetype = win::DBT_DEVTYP_HANDLE;
    filter.dbch_handle = h;
    win::HDEVNOTIFY note = win::RegisterDeviceNotificationA(window, &filter, win::DEVICE_NOTIFY_WINDOW_HANDLE);
    ASSERT_NE(note, nullptr);

    // ~0u marks that the waiting request has not returned yet.
    std::atomic<win::DWORD> result{~0u};
    std::thread waiting([&] {
        std::vector<uint8_t> block = BlockBytes();
        result = Request(h, code::kAcquire, block);
    });
    // An answered request behind the stalled one shows the board holds it.
    std::vector<uint8_t> block = BlockBytes();
    EXPECT_EQ(Request(h, code::kIdentify, block), 0u);
    EXPECT_EQ(result.load(), ~0u) << "the stalled acquisition is still waiting";
    // SIGKILL ends the program without cleanup, and the request blocked on it must then end with
    // ERROR_DEVICE_NOT_CONNECTED.
    board.Stop(SIGKILL);
    waiting.join();
    EXPECT_EQ(result.load(), win::ERROR_DEVICE_NOT_CONNECTED);

    win::MSG msg{};
    ASSERT_TRUE(NextDeviceChange(&msg));
    EXPECT_EQ(msg.wParam, win::DBT_DEVICEREMOVECOMPLETE);
    const auto* record = reinterpret_cast<const win::DEV_BROADCAST_HANDLE*>(msg.lParam);
    EXPECT_EQ(record->dbch_devicetype, win::DBT_DEVTYP_HANDLE);
    EXPECT_EQ(record->dbch_handle, h);

    struct stat st;
    // lstat checks the leftover entry itself. It still exists, yet enumeration no longer lists it.
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << "a killed board leaves its socket behind";
    EXPECT_TRUE(Enumerate(6).empty());
    EXPECT_TRUE(win::UnregisterDeviceNotification(note));
    EXPECT_TRUE(win::CloseHandle(h));
    win::DestroyWindow(window);
}

}  // namespace
}  // namespace sim::board
