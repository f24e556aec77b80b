#pragma once
// The Ethernet interface box (interface type 7), through the Linqo library.
// Every hardware step is a request to the box: an operation queues one or more
// requests on the library's CLinqoDevice, waits for the answer with
// WaitBoxCompletion, which alone turns box outcomes into the device error
// record, and keeps the library's image of the box configuration in config.
//
// The box is outside input: its answers (status words, scan descriptions,
// per-scan information, pixel data) are checked before they are used. It is
// reached over plain TCP at the address the caller gives and accepted on the
// interface id it reports, which is all its protocol has.
#include <cstdint>
#include <vector>

#include "linqo/linqo.h"
#include "norvik_device.h"

class CLinqo : public CNorvikDevice {
public:
    // Mode commands a connection wait sends for a box that refuses the
    // connection (0x10021) before the refusal stands.
    static constexpr int kMaxModeCommands = 3;
    // Attempts of one acquisition while the box asks for a retry.
    static constexpr int kAcquisitionAttempts = 5;
    // Added to a record's time offset (100 ns units) when the box's scan counter wraps.
    static constexpr uint64_t kCounterWrapOffset = ((1ull << 40) - 1) * 10;

    CLinqo();
    ~CLinqo() override;

    // The library's manager; the core hands it over before Open. Not owned.
    void SetCommManager(CLinqoCommManager* commManager) { manager = commManager; }

    // Worker hooks.
    bool OnStartAcquisition() override;
    bool OnTransferComplete() override;
    bool ArmChannelEvent(int channel) override;
    bool OnChannelEvent(int channel) override;
    bool GetChannelEventCount(uint8_t* count) override;
    bool CancelPendingIo() override;

    // The contract's operations with a body of this class, in the contract's order.
    bool Open(int interfaceId, int type, int flags, int address, int modeValue, const char* devicePath) override;
    bool Close() override;
    bool InitializeOperationElectronics(int flags) override;
    bool DeInitializeOperationElectronics() override;
    bool EnableWarnings(int mask) override;
    bool IsWarningSupported(int bit) override;
    bool ApplyConfiguration(const QuorrelConfiguration* config) override;
    bool GetHardwareInfo(uint16_t* words) override;
    bool ApplyIntegrationTime(double* time, int which) override;
    bool ResizeTransferBuffer(int bytes, bool flag) override;
    bool StartAcquisition(int light) override;
    bool ApplyWorkMode(int mode, bool write) override;
    bool ReadSpectra(int light) override;
    bool GetIntegrationCounterMax(int* out) override;
    bool GetIntegrationCounterMin(int* out) override;
    bool IsWorkModeSupported(int sensorMode, int flags) override;
    bool ReservedQuery82() override;
    bool ReservedQuery83() override;
    bool HasDeviceTimeStamps() override;
    bool ParaSetKrestaTriggerPositions(int first, int second, int third) override;
    bool ParaGetKrestaUnitStatus(void* out) override;
    bool IsDigInputAvailable(uint8_t* mask) override;
    bool IsDigOutputAvailable(uint8_t* mask) override;
    bool ParaSetROISettings(const void* roi) override;
    bool SetParameterDouble(int id, double value) override;
    bool SetParameterInt(int id, int value, int reserved) override;
    bool SetParameterFlag(int id, int value, int reserved) override;
    bool WriteParameters(bool flag) override;
    bool GetParameterInt(int id, int* out, int reserved) override;
    bool GetParameterFlag(int id, uint8_t* out, int reserved) override;
    bool SuspendBurstMode() override;
    bool ResumeBurstMode() override;
    bool Reserved108(int a, int b, int c) override;
    bool IOSetDigOutputs(int levels, int mask) override;
    bool IOSetDigOutput(int output, bool level) override;
    bool ParaSetInputLatchMode(int input, int mode) override;
    bool Reserved112(int flag) override;
    bool ParaSetInputSource(int source) override;
    bool ParaGetInputSource(int* out) override;
    bool IOGetDigInputs(int* out, int mask) override;
    bool IOGetDigInput(int input, uint8_t* out) override;
    bool I2C_Probe(int address) override;
    bool I2C_Read(int address, int mode, int offset, int length, uint8_t* out) override;
    bool I2C_Write(int address, int mode, int offset, int length, const uint8_t* data) override;
    bool I2C_GetTemperature(QuorrelI2CTemperatures* out, int index, int reserved) override;
    bool I2C_SHT21_GetTH(float* temperature, float* humidity, int reserved) override;
    bool ReadDeviceIdBlock(uint8_t* out, int length, int reserved) override;
    bool WriteDeviceIdBlock(const uint8_t* data, int length, int reserved) override;
    bool ParaSetSpecBuffer(int count) override;
    bool ParaSetTriggerDelay(unsigned delay) override;
    bool Reserved131(int a, int b, int c) override;
    bool ParaSetMapping(int channel, QuorrelRawData* record) override;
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

    // Added by this class: the library's defaults of the box configuration.
    virtual bool ResetBoxConfiguration();

    // The one place where box outcomes become errors. wait: wait for the
    // pending request first. 0 success, 1 a warning was recorded, 2 the box
    // asks for the acquisition again, -1 an error was recorded.
    int WaitBoxCompletion(bool wait);
    // Offset of pixel j in the packed data of the two pixel ranges of the
    // last scan-buffer description; -1 when j lies in neither range.
    int PackedPixelOffset(int j) const;

protected:
    // A request the box device refused to queue: 3/303 with its code.
    bool Refused();
    // The box device exists (the interface is open): else 5/504/0.
    bool HasBox();
    // Reads the box's device information into deviceInfo and learns whether
    // the box has the record stream.
    bool ReadDeviceInformation();
    // Sizes the I2C buffer to hold at least `bytes`, keeping it when it has at
    // most 256 bytes to spare.
    bool SizeI2CBuffer(int bytes);
    // One I2C request of the record, with the box switched to work mode 3 for
    // it in the sensor work modes that stream.
    bool RunI2CTransfer(bool read, uint8_t* out, int length);
    bool I2CTransferInWorkMode3(bool read, uint8_t* out, int length);
    // Sends the input-mode record and waits.
    bool SendInputMode();
    // Where the reader takes the values of one scan of a slot.
    struct SampleSource {
        const uint8_t* pixels;  // null in demo mode
        int format;
        bool packed;
        bool unsignedCounts;
    };
    double SampleAt(const SampleSource& source, int64_t index, int j);
    // The reader's check of the description against the data it describes:
    // every index the read will take lies in the pixel data.
    bool CheckReadIndices(int scans, int pixels, int first, int end, int stride, int blocks, bool packed);
    int FirstSampleOf(int slot) const;
    // The record's per-scan entries and time base from the box's entries.
    bool StampFromBox(QuorrelRawData& record, const LinqoScanInfo* entries, int scans, uint64_t timeBase);

    CLinqoCommManager* manager = nullptr;
    CLinqoDevice* box = nullptr;
    uint32_t address = 0;  // IPv4, host byte order
    uint32_t latchInput = 0;
    // Per-scan information of demo acquisitions, one entry per scan.
    std::vector<LinqoScanInfo> demoScanInfo;
    LinqoI2CRequest i2c{};
    std::vector<uint8_t> i2cBuffer;
    LinqoDeviceInfo deviceInfo{};
    // The short form sent to a box without the record stream: its first 52 bytes.
    LinqoScanConfiguration shortConfig{};
    LinqoScanConfiguration config{};
    LinqoInputModeRecord inputMode{};
    LinqoScanBufferInfo scanBufferInfo{};
    uint16_t outputs = 0;  // bit n-1: digital output n
    uint16_t inputs = 0;
    uint32_t modeValue = 0;
    bool recordStream = false;
    bool boxDarkFlag = false;
    uint16_t lastLight = 1;
    uint8_t lastDarkMask = 255;  // 255: not known yet
    // The sensor work mode's flags ask for the work-mode output.
    bool workModeOutput = false;
    // The worker's acquisition hook ended with an error (not a warning).
    bool acquisitionFailed = false;
};
