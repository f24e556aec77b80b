#pragma once
// The USB interfaces: interface type 6, and the further models of types 9 and 12.
#include "kmdrv_device.h"

class CUSBDevice : public CKMDrvDevice {
public:
    virtual bool OpenDevicePath(const char* path);
    // Takes the transport of a device object opened on an arrived device.
    virtual bool TakeOverDevice(CKMDrvDevice* other);
    virtual bool CloseDeviceHandle();
};

class CVaskoUSB11 : public CUSBDevice {};

class CVaskoTrelm : public CVaskoUSB11 {};
