#pragma once
// The insertion boards: PCI (interface type 4) and PCI Express (type 11),
// behind the kernel-mode driver. Interface id n opens the n-th present board
// of the class for overlapped I/O, so the acquisition request stays pending
// while the worker waits. Up to 50 channel requests, each with an 80-byte
// buffer and a worker channel event of its own, report the board's
// acquisition events to the acquisition-status callback; the worker keeps
// them pending (issue, completion, callback, issue again).
#include "kmdrv_device.h"

class CPCIDevice : public CKMDrvDevice {
public:
    static constexpr int kChannelRequestBytes = 80;

    CPCIDevice();
    // The worker runs hooks of this class: it ends before the class goes.
    ~CPCIDevice() override;

    bool IsWarningSupported(int bit) override;
    bool ApplyConfiguration(const QuorrelConfiguration* config) override;
    bool IsWorkModeSupported(int mode, int flags) override;
    bool IsDigInputAvailable(uint8_t* mask) override;
    bool IsDigOutputAvailable(uint8_t* mask) override;
    bool I2C_Probe(int address) override;
    bool ApplySensorWorkMode(int mode, int flags) override;
    bool MatchesDeviceGuid(const win::GUID* guid) override;
    bool ArmChannelInterrupt(int channel) override;
    bool OnChannelInterrupt(int channel) override;
    bool ConfigureChannelInterrupts(int count) override;
    bool CheckIoFeature(int kind, int number) override;
    bool AroundIoControl(uint32_t code, bool after) override;
    bool EnableRemovalNotification(int openFlags) override;
    bool FindAndOpenDevice(int interfaceId) override;

    // Added by this class: the 80-byte buffer of channel request index.
    virtual bool AllocateChannelRequest(int index);

protected:
    // The kernel driver's class code of the board's device interface.
    virtual int ClassCode() const { return 4; }
    // The refusal of a firmware older than `first`, or true.
    bool NeedsFirmware(int first, int32_t code, int32_t info);
};

class CPCIEDevice : public CPCIDevice {
public:
    bool IsWarningSupported(int bit) override;
    bool IsWorkModeSupported(int mode, int flags) override;
    bool IsDigOutputAvailable(uint8_t* mask) override;
    bool MatchesDeviceGuid(const win::GUID* guid) override;
    bool CheckIoFeature(int kind, int number) override;

protected:
    int ClassCode() const override { return 11; }
};
