#pragma once
// Base of the devices behind the electronics' kernel-mode drivers.
#include "norvik_device.h"
#include "platform/win/guid.h"

class CKMDrvDevice : public CNorvikDevice {
public:
    // Each kernel device class compares against its own device-interface GUID.
    virtual bool MatchesDeviceGuid(const win::GUID* guid) = 0;
    virtual bool IoControl(int code);
    virtual bool FinishOverlappedRead(int code);
    virtual bool ArmChannelInterrupt(int channel) = 0;
    virtual bool OnChannelInterrupt(int channel) = 0;
    virtual bool ConfigureChannelInterrupts(int count) = 0;
    virtual bool CheckIoFeature(int kind, int number) = 0;
    virtual bool AroundIoControl(int code, bool after) = 0;
    virtual bool EnableRemovalNotification(int flags) = 0;
    virtual bool FindAndOpenDevice(int index) = 0;
    virtual void SetDefaultParameters();
};
