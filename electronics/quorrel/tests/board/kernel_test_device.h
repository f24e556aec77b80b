#pragma once
// A kernel-mode driver device of the tests: it opens the first device of its
// class code through the device port (synchronously, as the USB interfaces
// do, or for overlapped I/O, as the PCI boards do) and supplies what the real
// USB and PCI classes will: an accepting feature check, the I2C probe as a
// two-byte read, and the counter clock of 8 MHz.
#include <mutex>
#include <vector>

#include "error_codes.h"
#include "interface_table.h"
#include "kmdrv_device.h"
#include "platform/kdriver/device_io.h"
#include "platform/win/file_access.h"

class TestKernelDevice : public CKMDrvDevice {
public:
    TestKernelDevice(int code, bool overlapped) : code_(code), overlapped_(overlapped) {}
    ~TestKernelDevice() override {
        // The worker runs hooks of this class: it ends before the class goes.
        if (IsOpen()) Close();
        StopWorkerThread();
    }

    bool MatchesDeviceGuid(const win::GUID* guid) override {
        const win::GUID* own = DeviceInterfaceClass(code_);
        return guid && own && *guid == *own;
    }
    bool ArmChannelInterrupt(int) override { return NotAvailable(); }
    bool OnChannelInterrupt(int) override { return NotAvailable(); }
    bool ConfigureChannelInterrupts(int) override { return NotAvailable(); }
    bool CheckIoFeature(int kind, int number) override {
        featureChecks.push_back({kind, number});
        return featureAccepted || NotAvailable();
    }
    bool AroundIoControl(uint32_t code, bool after) override {
        std::lock_guard<std::mutex> g(aroundLock_);
        around_.push_back({code, after});
        return true;
    }
    bool EnableRemovalNotification(int) override { return true; }
    bool FindAndOpenDevice(int) override {
        driverHandle = OpenDeviceInterface(code_, 0, overlapped_ ? nullptr : devicePath, overlapped_ ? 0 : 255,
                                           overlapped_ ? static_cast<int>(win::FILE_FLAG_OVERLAPPED) : 0);
        if (HandleValid()) return true;
        return SetError(quorrel::kLevelDevice, quorrel::kCodeNoDevice,
                        quorrel::kInfoSystemError + static_cast<int32_t>(win::GetLastError()));
    }
    bool ApplyConfiguration(const QuorrelConfiguration* config) override {
        if (!CKMDrvDevice::ApplyConfiguration(config)) return false;
        counterClock = 8000000;
        return true;
    }
    bool IsWarningSupported(int bits) override { return (bits & ~7) == 0; }
    bool IsWorkModeSupported(int, int) override { return true; }
    bool IsDigInputAvailable(uint8_t* mask) override {
        *mask = 7;
        return true;
    }
    bool IsDigOutputAvailable(uint8_t* mask) override {
        *mask = 7;
        return true;
    }
    bool I2C_Probe(int address) override {
        uint8_t answer[2];
        return I2C_Read(address, quorrel::kI2CRead, 0, 2, answer);
    }

    struct Feature {
        int kind;
        int number;
        friend bool operator==(const Feature&, const Feature&) = default;
    };
    std::vector<Feature> featureChecks;
    bool featureAccepted = true;

    struct Around {
        uint32_t code;
        bool after;
    };
    std::vector<Around> AroundCalls() {
        std::lock_guard<std::mutex> g(aroundLock_);
        return around_;
    }

    // The caller's side of one acquisition, as the core runs it.
    bool Acquire(int light = 1) { return StartAcquisition(light) && WaitForAcquisition(); }

    DeviceErrorRecord& Error() { return *GetErrorRecord(); }
    using CKMDrvDevice::averages;
    using CKMDrvDevice::counterDivider;
    using CKMDrvDevice::integrationTime1;
    using CKMDrvDevice::integrationTime2;
    using CKMDrvDevice::longTimeOption;
    using CKMDrvDevice::savedClockDivider;
    using CKMDrvDevice::block;
    using CKMDrvDevice::burstCount;
    using CKMDrvDevice::configuration;
    using CKMDrvDevice::driverHandle;
    using CKMDrvDevice::HandleValid;
    using CKMDrvDevice::savedLatchWord;
    using CKMDrvDevice::shutterOpen;
    using CKMDrvDevice::tailLength;
    using CKMDrvDevice::transferBuffer;
    using CKMDrvDevice::warningsEnabled;
    using CKMDrvDevice::warningsSupported;
    using CKMDrvDevice::workMode;

private:
    const int code_;
    const bool overlapped_;
    std::mutex aroundLock_;
    std::vector<Around> around_;
};
