#pragma once
// The USB interfaces: interface type 6 (CUSBDevice), and the further models
// of types 9 (CVaskoUSB11) and 12 (CVaskoTrelm). A USB interface is found by
// enumerating its device-interface class and chosen by the interface id
// stored in the electronics; its handle is synchronous, so every request,
// the acquisition included, returns when the board has finished it. An
// interface unplugged and plugged back is taken over again by the object
// that held it (the core's arrival and removal handlers).
#include "kmdrv_device.h"

class CDevNotifyThread;

class CUSBDevice : public CKMDrvDevice {
public:
    CUSBDevice();
    ~CUSBDevice() override;

    bool CheckConnection(bool forAccess) override;
    bool IsConnected() override;
    bool Close() override;
    bool InitializeOperationElectronics(int flags) override;
    bool IsWarningSupported(int bits) override;
    bool ApplyConfiguration(const QuorrelConfiguration* config) override;
    bool IsWorkModeSupported(int mode, int flags) override;
    bool IsDigInputAvailable(uint8_t* mask) override;
    bool IsDigOutputAvailable(uint8_t* mask) override;
    bool I2C_Probe(int address) override;
    bool ReadDeviceIdBlock(uint8_t* out, int length, int offset) override;
    bool WriteDeviceIdBlock(const uint8_t* data, int length, int offset) override;
    bool ParaSetTriggerDelay(unsigned delay) override;
    bool ApplySensorWorkMode(int mode, int flags) override;
    bool MatchesDeviceGuid(const win::GUID* guid) override;
    bool ArmChannelInterrupt(int channel) override;
    bool OnChannelInterrupt(int channel) override;
    bool ConfigureChannelInterrupts(int count) override;
    bool CheckIoFeature(int kind, int number) override;
    bool AroundIoControl(uint32_t code, bool after) override;
    bool EnableRemovalNotification(int openFlags) override;
    bool FindAndOpenDevice(int interfaceId) override;

    // Opens the device at a path that arrived (a temporary object of the
    // slot's class does this) and asks it for its interface id.
    virtual bool OpenDevicePath(const char* path);
    // Takes over the driver handle of the temporary object that opened the
    // arrived device, and brings the electronics back to their parameters.
    virtual bool TakeOverDevice(CUSBDevice* other);
    // The device went: its handle is closed, the object stays open but not connected.
    virtual bool CloseDeviceHandle();

    // The core hands the notification service over before Open (null: none runs).
    void SetNotificationService(CDevNotifyThread* service) { notificationService = service; }
    // The driver handle, by which a removal names the device.
    win::HANDLE DriverHandle() const { return driverHandle; }

    // The device-interface class code of the class (6, 9 or 12).
    virtual int ClassCode() const { return 6; }

protected:
    // The hardware word's model number is 2 or more.
    bool IsModel2() const { return (block.hardwareWord >> 12) >= 2; }
    // Refusal with level 5 and the code and info; false.
    bool Refuse(int32_t code, int32_t info);
    // The I2C probe request; true when it went through and a device acknowledged.
    bool ProbeRequest(int address);
    // Marks the block flags for the sensor work mode flags that lack value 2.
    void MarkSensorFlags(int flags);
    void ClearI2CWord();

    // The re-initialisation of a re-attached device failed: access is refused.
    uint8_t removedFlag = 0;
    // An I2C request runs with the sensor work mode switched to 3.
    uint8_t workModeSwitched = 0;
    int32_t savedSensorWorkMode = 0;
    CDevNotifyThread* notificationService = nullptr;

private:
    // The device-id block's request in mode 130 (write) or 132 (read).
    bool DeviceIdRequest(uint8_t mode, int length, int offset);
};

class CVaskoUSB11 : public CUSBDevice {
public:
    bool InitializeOperationElectronics(int flags) override;
    bool IsWorkModeSupported(int mode, int flags) override;
    bool IsDigInputAvailable(uint8_t* mask) override;
    bool IsDigOutputAvailable(uint8_t* mask) override;
    bool I2C_Probe(int address) override;
    bool I2C_SHT21_GetTH(float* temperature, float* humidity, int reserved) override;
    bool ParaSetTriggerDelay(unsigned delay) override;
    bool ApplySensorWorkMode(int mode, int flags) override;
    bool CheckIoFeature(int kind, int number) override;
    int ClassCode() const override { return 9; }
};

class CVaskoTrelm : public CVaskoUSB11 {
public:
    bool ApplyConfiguration(const QuorrelConfiguration* config) override;
    int ClassCode() const override { return 12; }
};
