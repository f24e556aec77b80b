#pragma once
// Simulated electronics without hardware (interface type 10). Three board
// images in memory stand in for the EEPROMs, so that the common logic builds an
// ordinary configuration from them: the simulated front end 3 with an
// eight-channel multiplexer board of sensor 16 with 256 pixels. Acquisitions
// pause for the integration time and produce a ramp over the pixels with
// random noise; digital outputs are remembered and read back as inputs, and
// output 2 attenuates the signal to a tenth (the closed shutter).
#include <cstdint>

#include "norvik_device.h"
#include "prismel/arrays.h"

class CSimulatorDevice : public CNorvikDevice {
public:
    static constexpr int kBufferCount = 8;

    // Seeds the process-wide generator with the millisecond tick.
    CSimulatorDevice();
    ~CSimulatorDevice() override;

    // Worker hooks.
    bool OnStartAcquisition() override;
    bool OnTransferComplete() override;
    bool ArmChannelEvent(int channel) override;
    bool OnChannelEvent(int channel) override;
    bool GetChannelEventCount(uint8_t* count) override;
    bool CancelPendingIo() override;

    // The contract's operations with a body of this class, in the contract's order.
    bool Open(int interfaceId, int type, int flags, int option1, int option2, const char* devicePath) override;
    bool Close() override;
    bool InitializeOperationElectronics(int flags) override;
    bool DeInitializeOperationElectronics() override;
    bool EnableWarnings(int mask) override;
    bool IsWarningSupported(int bit) override;
    bool ApplyConfiguration(const QuorrelConfiguration* config) override;
    bool GetHardwareInfo(uint16_t* words) override;
    bool ResizeTransferBuffer(int count, bool keep) override;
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
    bool SetParameterDouble(int id, double value) override;
    bool SetParameterInt(int id, int value, int reserved) override;
    bool SetParameterFlag(int id, int value, int reserved) override;
    bool WriteParameters(bool flag) override;
    bool GetParameterInt(int id, int* out, int reserved) override;
    bool GetParameterFlag(int id, uint8_t* out, int reserved) override;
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
    bool Reserved131(int a, int b, int c) override;
    bool AcquireDemoScan() override;
    bool IsAcquisitionOk() override;
    bool IsScanBufferActive() override;
    bool ParaGetPLDVersion(int reserved, int* out) override;
    bool ParaGetModelNo(int reserved, int* out) override;
    bool ApplyLinearization(bool on) override;
    bool ApplySensorWorkMode(int sensorMode, int flags) override;
    bool IsDataReadEnabled() override;

    // One synthetic count of a pixel: the ramp T x 32000 / 500 / P x pixel + T
    // (T the integration time in ms, P the active pixels) plus noise 0-436,
    // times 0.1 while output 2 is on. The channel does not change it.
    virtual double SimulatedCounts(int pixel, int channel);

protected:
    // The three images as their EEPROMs would hold them, written for writing.
    void BuildSimulatedImages();

    uint8_t simulatedInterfaceImage[quorrel::kImageSize];   // served at 0xA2
    uint8_t simulatedFrontEndImage[quorrel::kImageSize];    // served at 0xA0
    uint8_t simulatedMultiplexerImage[quorrel::kImageSize];  // served at 0xA4
    CDoubleArray buffers[kBufferCount];  // one per channel slot 0-7
    uint16_t outputs = 0;                // bit n-1: digital output n
    bool attenuated = false;             // output 2 is on
    int32_t scans = 0;                   // per acquisition: the average or burst number
    int32_t clip = 0;                    // largest count
    int32_t latchInput = 0;
    // Copies of parameters 29 and 17-19 as the hardware would hold them.
    int32_t triggerTimeoutCopy = 0;
    int32_t muxMode = 0;
    int32_t muxBlocks = 0;
    int32_t muxSelection = 0;

private:
    // The image an I2C address selects, or null.
    uint8_t* ImageAt(int address);
    bool CheckTransfer(int address, int mode, int expectedMode, int length, const void* data, uint8_t** image);
};
