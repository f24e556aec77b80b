#pragma once
// Base of the devices behind the electronics' kernel-mode drivers: the PCI and
// PCI Express boards and the USB interfaces. The library and the driver talk
// through one request block (driver_block.h) that goes to the driver and comes
// back with every request, copied into a transfer buffer with a tail behind it.
//
// Only one block request is ever outstanding (one buffer, one OVERLAPPED): the
// core holds the slot lock from the start of an acquisition until its spectra
// are read, and nothing else of the device runs meanwhile. Block requests come
// from the caller's thread and, for the acquisition, from the worker thread.
#include <atomic>
#include <cstdint>

#include "driver_block.h"
#include "norvik_device.h"
#include "platform/kdriver/device_io.h"
#include "platform/win/guid.h"
#include "quorrel/quorrel_temperatures.h"

// One request of the PCI boards' per-channel pool, with its own buffer and
// OVERLAPPED; issued and completed only on the worker thread.
struct QuorrelChannelRequest {
    uint32_t pending;           // 1 while the request is with the driver
    int32_t lastResult;         // result of the last issue or completion call
    uint32_t lastError;         // system error of the last failure
    uint32_t bytesTransferred;
    void* allocation;           // heap block to free; kNoAllocation when none
    uint8_t* requestBuffer;     // the 80-byte request buffer
    win::OVERLAPPED overlapped; // its event is channel event i of the worker thread
};
static_assert(offsetof(QuorrelChannelRequest, bytesTransferred) == 12);
static_assert(offsetof(QuorrelChannelRequest, allocation) == 16);

class CKMDrvDevice : public CNorvikDevice {
public:
    static constexpr int kMaxChannelRequests = 50;
    static constexpr int kTemperatureSensors = 8;
    // Longest tail the transfer buffer takes (a 256 MiB burst).
    static constexpr uint64_t kMaxTailBytes = 256ull << 20;
    // A tail is reused when it is at most this much longer than needed.
    static constexpr uint32_t kTailSlack = 256;
    inline static void* const kNoAllocation = reinterpret_cast<void*>(static_cast<intptr_t>(-1));

    CKMDrvDevice();
    ~CKMDrvDevice() override;

    // Thread hooks, on the worker thread.
    bool OnStartAcquisition() override;
    bool OnTransferComplete() override;
    bool ArmChannelEvent(int channel) override;
    bool OnChannelEvent(int channel) override;
    bool GetChannelEventCount(uint8_t* count) override;
    bool CancelPendingIo() override;

    // Device operations, in the contract's order.
    bool Open(int interfaceId, int type, int flags, int option1, int option2, const char* devicePath) override;
    bool Close() override;
    void AbortPendingRequests() override;
    bool InitializeOperationElectronics(int flags) override;
    bool DeInitializeOperationElectronics() override;
    bool EnableWarnings(int mask) override;
    bool ApplyConfiguration(const QuorrelConfiguration* config) override;
    bool GetHardwareInfo(uint16_t* words) override;
    bool ApplyIntegrationTime(double* time, int which) override;
    bool ResizeTransferBuffer(int words, bool keep) override;
    bool StartAcquisition(int light) override;
    bool ApplyWorkMode(int mode, bool write) override;
    bool ReadSpectra(int light) override;
    bool GetIntegrationCounterMax(int* out) override;
    bool GetIntegrationCounterMin(int* out) override;
    bool ReservedQuery82() override;
    bool ReservedQuery83() override;
    bool HasDeviceTimeStamps() override;
    bool ParaSetKrestaTriggerPositions(int first, int second, int third) override;
    bool ParaGetKrestaUnitStatus(void* out) override;
    bool SetParameterDouble(int id, double value) override;
    bool SetParameterInt(int id, int value, int reserved) override;
    bool SetParameterFlag(int id, int value, int reserved) override;
    bool WriteParameters(bool reinitialise) override;
    bool GetParameterInt(int id, int* out, int reserved) override;
    bool GetParameterFlag(int id, uint8_t* out, int reserved) override;
    bool SuspendBurstMode() override;
    bool ResumeBurstMode() override;
    bool ReservedQuery107(int a, int b) override;
    bool Reserved108(int a, int b, int c) override;
    bool IOSetDigOutputs(int levels, int mask) override;
    bool IOSetDigOutput(int output, bool level) override;
    bool ParaSetInputLatchMode(int latch, int restore) override;
    bool Reserved112(int flag) override;
    bool ParaSetInputSource(int source) override;
    bool ParaGetInputSource(int* out) override;
    bool IOGetDigInputs(int* out, int reserved) override;
    bool IOGetDigInput(int input, uint8_t* out) override;
    bool I2C_Read(int address, int mode, int offset, int count, uint8_t* out) override;
    bool I2C_Write(int address, int mode, int offset, int count, const uint8_t* data) override;
    bool I2C_GetTemperature(QuorrelI2CTemperatures* record, int index, int reserved) override;
    bool I2C_SHT21_GetTH(float* temperature, float* humidity, int reserved) override;
    bool ReadDeviceIdBlock(uint8_t* out, int length, int reserved) override;
    bool WriteDeviceIdBlock(const uint8_t* data, int length, int reserved) override;
    bool ParaSetSpecBuffer(int count) override;
    bool ParaSetTriggerDelay(unsigned delay) override;
    bool AcquireDemoScan() override;
    bool IsAcquisitionOk() override;
    bool GetScanCounters(int* a, int* b) override;
    bool IsScanBufferActive() override;
    bool ParaGetPLDVersion(int reserved, int* out) override;
    bool ParaGetModelNo(int reserved, int* out) override;
    bool ParaUnlock(int reserved) override;
    bool ApplyLinearization(bool on) override;
    bool ApplySensorWorkMode(int sensorMode, int flags) override;
    bool IsDataReadEnabled() override;

    // Added by this class (its slots, in order).
    // Each kernel device class compares all 16 bytes with its own device-interface class.
    virtual bool MatchesDeviceGuid(const win::GUID* guid) = 0;
    virtual bool IoControl(uint32_t code);
    virtual bool FinishOverlappedRead(uint32_t code);
    virtual bool ArmChannelInterrupt(int channel) = 0;
    virtual bool OnChannelInterrupt(int channel) = 0;
    virtual bool ConfigureChannelInterrupts(int count) = 0;
    // Kinds: 0 digital input 1-3, 1 input latch mode, 2 digital output 1-3,
    // 3 input source 0-3, 4 temperature sensors, 5 flash option, 6 the longest
    // integration times.
    virtual bool CheckIoFeature(int kind, int number) = 0;
    // Called just before (after false) and just after every block request.
    virtual bool AroundIoControl(uint32_t code, bool after) = 0;
    // The transport's last step of opening.
    virtual bool EnableRemovalNotification(int openFlags) = 0;
    // Finds the device and opens driverHandle.
    virtual bool FindAndOpenDevice(int interfaceId) = 0;
    virtual void SetDefaultParameters();

protected:
    // Allocates a zeroed transfer buffer of the block's size (a buffer left by
    // an earlier open is freed first); level 3, code 301 when none can be had.
    bool AllocateTransferBuffer();
    // Frees the transfer buffer and the channel requests' buffers; false when a
    // free failed.
    bool FreeTransferBuffers();
    uint8_t* Tail() const { return transferBuffer + quorrel::kTailOffset; }
    // The operations' common refusal.
    bool InvalidValue(int32_t info = 0);
    bool HandleValid() const;
    // The shutter-state byte follows a successful switch of an output the
    // shutter hangs on.
    void FollowShutterOutput(int output, bool level);

    // 0 standard integration clock; 8 and 64: the long-time options (divider this x 1000).
    int16_t longTimeOption = 0;
    // The divider in force when the first long-time option was chosen; 0 when none is saved.
    int16_t savedClockDivider = 0;
    // The input-select word of the last latch-mode request, sent again after a reconnection.
    uint32_t savedLatchWord = 0;
    uint8_t wholeNumberTime = 0;
    // Written by the closing thread while the worker may read it.
    std::atomic<win::HANDLE> driverHandle;
    char devicePath[256];  // 255 characters and a zero
    quorrel::QuorrelDriverBlock block;
    win::OVERLAPPED blockOverlapped;
    // 33 600 + tailLength bytes on the library heap; null when absent.
    uint8_t* transferBuffer = nullptr;
    QuorrelChannelRequest channelRequests[kMaxChannelRequests];
    uint8_t channelRequestCount = 0;
    uint32_t tailLength = 0;

    // The sensor work mode flags hold value 4 (ApplySensorWorkMode).
    uint8_t sensorFlag = 0;
    // A parameter write held back by the parameter lock, sent by ParaUnlock.
    uint8_t parameterWriteHeld = 0;
    // SetDefaultParameters resets the pixel counts only until then.
    uint8_t initialisedOnce = 0;
    // The temperature sensors' addresses, stored the first time all were read.
    int16_t knownSensorCount = -1;
    int16_t knownSensorAddresses[kTemperatureSensors] = {};

private:
    // Copies the block into the transfer buffer and issues one request.
    bool IssueBlockRequest(uint32_t code);
    // What the acquisition the block asks for can take at most: its scans of
    // integration and transfer, the external trigger's time-out when one is
    // awaited, and a margin; the driver request ends at this limit.
    uint32_t AcquisitionTimeLimitMs() const;
    // Moves the request fields of one I2C transfer into the block.
    bool PrepareI2C(int address, int mode, int offset, int count, bool write);
    void ClearI2CFields();
    // Parameters 12 and 13: the long and longest integration times, in whole
    // milliseconds on a slower counter clock.
    bool ApplyLongTimeOption(int id, int value, int reserved);
};
