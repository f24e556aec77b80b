/*
 * Exposes CKMDrvDevice's protected state to tests through using-declarations. Each driver-facing
 * virtual is stubbed: calls that need hardware route to NotAvailable(), while capability and
 * control hooks answer true. With no device found or opened, only behaviour that sends no request
 * to a driver can be exercised.
 */
#pragma once
// A kernel-mode driver device without a driver behind it: the block and the
// transfer buffer as the library keeps them, for the cases that send nothing.
#include "error_codes.h"
#include "kmdrv_device.h"

class BlockDevice : public CKMDrvDevice {
public:
    // Stops the worker thread in the derived destructor, before CKMDrvDevice's destructor runs.
    ~BlockDevice() override { StopWorkerThread(); }

    bool MatchesDeviceGuid(const win::GUID*) override { return false; }
    bool ArmChannelInterrupt(int) override { return NotAvailable(); }
    bool OnChannelInterrupt(int) override { return NotAvailable(); }
    bool ConfigureChannelInterrupts(int) override { return NotAvailable(); }
    // featureAccepted lets a test make feature checks pass, or route them to NotAvailable().
    bool CheckIoFeature(int, int) override { return featureAccepted || NotAvailable(); }
    bool AroundIoControl(uint32_t, bool) override { return true; }
    bool EnableRemovalNotification(int) override { return true; }
    bool FindAndOpenDevice(int) override { return NotAvailable(); }
    bool IsWarningSupported(int) override { return true; }
    bool IsWorkModeSupported(int, int) override { return true; }
    bool IsDigInputAvailable(uint8_t*) override { return NotAvailable(); }
    bool IsDigOutputAvailable(uint8_t*) override { return NotAvailable(); }
    bool I2C_Probe(int) override { return NotAvailable(); }

    // Starts true, so feature checks pass unless a test clears it.
    bool featureAccepted = true;

    using CKMDrvDevice::AllocateTransferBuffer;
    using CKMDrvDevice::block;
    using CKMDrvDevice::flashMode;
    using CKMDrvDevice::parametersLocked;
    using CKMDrvDevice::sensorFlag;
    using CKMDrvDevice::sensorWorkMode;
    using CKMDrvDevice::tailLength;
    using CKMDrvDevice::transferBuffer;

    // Reference form of GetErrorRecord() for assertions; it relies on the record pointer not being
    // null.
    DeviceErrorRecord& Error() { return *GetErrorRecord(); }
};
