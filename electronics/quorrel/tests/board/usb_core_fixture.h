#pragma once
// USB interfaces through the core and the exports on emulated boards: a fresh
// interface table and message queue per case, subscriber messages read on the
// case's own thread, and a clock that runs faster than real time.
#include "dev_notify.h"
#include "interface_table.h"
#include "platform/win/messages.h"
#include "platform/win/time_source.h"
#include "usb_fixture.h"

using namespace quorrel;

inline constexpr int32_t kDeviceGone = 0x1000000 + 1167;  // ERROR_DEVICE_NOT_CONNECTED

class UsbCoreTest : public UsbBoardTest {
protected:
    void SetUp() override {
        UsbBoardTest::SetUp();
        InterfaceTable().ResetForTesting();
        win::MSG msg;
        while (win::PeekMessageA(&msg, nullptr, 0, 0, win::PM_REMOVE)) {
        }
    }
    void TearDown() override {
        InterfaceTable().ResetForTesting();
        UsbBoardTest::TearDown();
    }
    static CInterfaceTable& table() { return InterfaceTable(); }
    static PendingError pending() { return table().SnapshotPendingError(); }

    // The next subscriber message on this thread's queue, looked for in real time.
    static bool NextNotification(win::MSG* msg) {
        return Eventually([&] {
            return win::PeekMessageA(msg, win::kThreadMessagesOnly, kDeviceNotifyMessage, kDeviceNotifyMessage,
                                     win::PM_REMOVE) != 0;
        });
    }
    static void* ThisThread() { return reinterpret_cast<void*>(uintptr_t{win::GetCurrentThreadId()}); }

    // What the core's acquisition does with one interface under its slot lock.
    static bool AcquireSpectrum(int id) {
        auto slot = table().LockSlot(id);
        CSpectraDevice* d = table().DeviceAt(id);
        if (!d || !d->StartAcquisition(1) || !d->WaitForAcquisition()) return false;
        d->FillTimeStamps(0, 0);
        return d->ReadSpectra(1);
    }
    static DeviceErrorRecord ErrorOf(int id) {
        auto slot = table().LockSlot(id);
        return *table().DeviceAt(id)->GetErrorRecord();
    }

    // Faster than real time: the take-over's waits of 500 to 1500 ms pass in a few dozen.
    win::FastTimeSource clock{20};
};
