#pragma once
// The contract between the core and every device class. The core creates the
// device object that matches an interface's type, keeps one per slot and
// reaches the electronics only through these operations, always under that
// slot's lock; the worker thread calls only the thread hooks of CDeviceThread.
//
// Calling rules:
// - Unless the signature says otherwise the result is a truth value; on false
//   the operation has set the device error record (level, code, info), which
//   the core copies into its pending error. Levels 6 and 7 may stand in the
//   record after a true result (a value was replaced or limited).
// - Before each export's calls the core passes the export's name to
//   SetFunctionName; before most calls it checks IsOpen and CheckConnection,
//   before those that need initialised electronics also IsInitialized.
// - An operation a transport has nothing to do for has one of four fixed
//   bodies: true (does nothing), false (sets nothing), n/a (level 5, code 506,
//   info 819) or unsupported (level 5, code 310, info 819).
// - Channel numbers are 1-16, light-source indexes 1-6, interface ids 0-15.
// - Nothing throws: every failure is a false result and the record.
//
// The core drives a device in this order: construct -> SetFunctionName ->
// Open -> ReadConfiguration (and for a two-way multiplexer GetUlvarControlMode
// and SetUlvarDriver) -> InitializeOperationElectronics (starts the worker
// thread) -> parameter, acquisition, I/O and configuration operations ->
// DeInitializeOperationElectronics -> Close (stops and joins the worker thread)
// -> delete. A device is deleted only after a Close that succeeded.
//
// The declaration order below is the contract's order.
#include <cstdint>
#include <string>

#include "device_thread.h"
#include "quorrel/quorrel_types.h"

struct QuorrelConfiguration;
struct QuorrelRawData;
struct QuorrelI2CTemperatures;
class CDZAController;

// Every device object's own error record.
struct DeviceErrorRecord {
    int32_t level;  // 0 none; 1-5 errors; 6, 7 default or limited value; 50, 51 warnings
    int32_t code;
    int32_t info;        // detail code, or a system error + 0x1000000
    char function[50];   // the export that is running: at most 49 characters and a zero
};

class CSpectraDevice : public CDeviceThread {
public:
    ~CSpectraDevice() override = default;

    virtual DeviceErrorRecord* GetErrorRecord() = 0;
    virtual void ClearErrorRecord() = 0;
    virtual bool CheckConnection(bool forAccess) = 0;
    virtual bool IsConnected() = 0;
    virtual bool Open(int interfaceId, int type, int flags, int option1, int option2, const char* devicePath) = 0;
    virtual bool IsOpen() = 0;
    virtual bool Close() = 0;
    // Ends the requests the transport has running, from a thread that does not
    // hold the interface's slot lock (a close waiting for a stalled
    // acquisition); records no error. Transports whose requests end by
    // themselves do nothing.
    virtual void AbortPendingRequests() {}
    virtual bool InitializeOperationElectronics(int flags) = 0;
    virtual bool IsInitialized() = 0;
    virtual bool DeInitializeOperationElectronics() = 0;
    // Whether the interface takes part in acquisitions over all interfaces.
    virtual bool SetInterfaceActive(int active) = 0;
    virtual bool IsInterfaceActive() = 0;
    // 1: from the sensor description file; 2: from the front-end image; 3: both; other: either.
    virtual bool HasRevisionPixels(int source) = 0;
    virtual bool IsRevisionPixelEnabled() = 0;
    virtual std::string* GetRevisionPixelText(std::string* out) = 0;
    // Warning bits 1, 2 and 4.
    virtual bool EnableWarnings(int mask) = 0;
    virtual bool IsWarningSupported(int bit) = 0;
    virtual bool IsWarningEnabled(int mask) = 0;
    virtual bool GetSupportedWarnings(int16_t* out) = 0;
    virtual bool GetEnabledWarnings(int16_t* out) = 0;
    // out may be null.
    virtual bool ReadConfiguration(QuorrelConfiguration* out, bool rebuild, bool fromStoredImages) = 0;
    virtual bool ApplyConfiguration(const QuorrelConfiguration* config) = 0;
    virtual bool GetConfigurationFlags(int* out) = 0;
    // kind 1, 2 or 3; out receives 256 bytes.
    virtual bool GetConfigurationImage(int kind, bool reread, uint8_t* out) = 0;
    // address 160 or 164.
    virtual bool HWConfig_ChangeSensorParamsTemp(int address, int length, const uint8_t* data) = 0;
    // Five words: model and firmware of the interface.
    virtual bool GetHardwareInfo(uint16_t* words) = 0;
    // Null with code 504 when there is none.
    virtual CDZAController* HWConfig_ParaGetHWConfigurationEx2() = 0;
    // time in ms, or null; which 0 or 1. Writes the time in effect back.
    virtual bool ApplyIntegrationTime(double* time, int which) = 0;
    virtual bool ResizeTransferBuffer(int words, bool keep) = 0;
    // light 1, dark 0.
    virtual bool StartAcquisition(int light) = 0;
    // mode 0-2.
    virtual bool ApplyWorkMode(int mode, bool write) = 0;
    virtual bool SetAverageNumber(int* value) = 0;
    virtual bool ReadSpectra(int light) = 0;
    virtual bool SelectMuxChannel(int channel) = 0;
    virtual bool ParaGetIntegrationTimeLimits(double* min, double* max) = 0;
    virtual bool GetIntegrationCounterMax(int* out) = 0;
    virtual bool GetIntegrationCounterMin(int* out) = 0;
    virtual bool GetAverageNumberLimit(int mode, int* out) = 0;
    virtual bool DetermineMaxIntensity(int low, int high, int* timeOut, int* flashOut, int* result) = 0;
    virtual bool IsWorkModeSupported(int sensorMode, int flags) = 0;
    virtual bool ReservedQuery82() = 0;
    virtual bool ReservedQuery83() = 0;
    // sensorMode 0: the current one.
    virtual bool IsBurstModeSupported(int sensorMode) = 0;
    virtual bool SetUlvarDriver(bool drives) = 0;
    virtual bool HasDeviceTimeStamps() = 0;
    virtual bool ParaSetKrestaTriggerPositions(int first, int second, int third) = 0;
    virtual bool ParaGetKrestaUnitStatus(void* out) = 0;
    virtual bool ParaSetDZACoolingEnable(int interfaceId, int on) = 0;
    // mode 0-2.
    virtual bool ParaSetDZABinningMode(int interfaceId, int mode) = 0;
    virtual bool SetDZAErrorInfo(int status) = 0;
    virtual bool HasUnsignedCounts() = 0;
    virtual int GetUlvarControlMode() = 0;
    virtual bool IsDigInputAvailable(uint8_t* mask) = 0;
    virtual bool IsDigOutputAvailable(uint8_t* mask) = 0;
    virtual bool ParaSetROISettings(const void* roi) = 0;
    // id 11 or 14.
    virtual bool SetParameterDouble(int id, double value) = 0;
    virtual bool SetParameterInt(int id, int value, int reserved) = 0;
    // id 24-26.
    virtual bool SetParameterFlag(int id, int value, int reserved) = 0;
    virtual bool WriteParameters(bool flag) = 0;
    virtual bool GetParameterDouble(int id, double* out, int reserved) = 0;
    virtual bool GetParameterInt(int id, int* out, int reserved) = 0;
    virtual bool GetParameterFlag(int id, uint8_t* out, int reserved) = 0;
    virtual bool SuspendBurstMode() = 0;
    virtual bool ResumeBurstMode() = 0;
    // channel 0-16.
    virtual bool FillTimeStamps(int channel, int sequenceIndex) = 0;
    virtual bool ReservedQuery107(int a, int b) = 0;
    virtual bool Reserved108(int a, int b, int c) = 0;
    // levels 0-7.
    virtual bool IOSetDigOutputs(int levels, int mask) = 0;
    // output 1-3.
    virtual bool IOSetDigOutput(int output, bool level) = 0;
    virtual bool ParaSetInputLatchMode(int input, int mode) = 0;
    virtual bool Reserved112(int flag) = 0;
    virtual bool ParaSetInputSource(int source) = 0;
    virtual bool ParaGetInputSource(int* out) = 0;
    virtual bool IOGetDigInputs(int* out, int reserved) = 0;
    // input 1-3.
    virtual bool IOGetDigInput(int input, uint8_t* out) = 0;
    // 8-bit I2C address.
    virtual bool I2C_Probe(int address) = 0;
    virtual bool I2C_Read(int address, int mode, int offset, int length, uint8_t* out) = 0;
    virtual bool I2C_Write(int address, int mode, int offset, int length, const uint8_t* data) = 0;
    virtual bool I2C_GetTemperature(QuorrelI2CTemperatures* out, int index, int reserved) = 0;
    virtual bool I2C_SHT21_GetTH(float* temperature, float* humidity, int reserved) = 0;
    // length 256.
    virtual bool ReadDeviceIdBlock(uint8_t* out, int length, int reserved) = 0;
    virtual bool WriteDeviceIdBlock(const uint8_t* data, int length, int reserved) = 0;
    // count 1-256.
    virtual bool ParaSetSpecBuffer(int count) = 0;
    // mode 0, 1 or 2.
    virtual bool ParaSetShutterControlMode(int mode) = 0;
    virtual bool ParaSetShutterDelay(int milliseconds) = 0;
    virtual int ParaGetShutterDelay() = 0;
    // polarity 0 or 1.
    virtual bool ParaSetShutterPolarity(int polarity) = 0;
    // delay up to 0xFFFF.
    virtual bool ParaSetTriggerDelay(unsigned delay) = 0;
    virtual bool ParaSetDarkCurrCorrModeOverFirstPixel(bool on, int first, int last) = 0;
    virtual bool Reserved131(int a, int b, int c) = 0;
    // delayMs -1: the shutter delay.
    virtual bool SetShutter(bool open, bool settle, bool force, int delayMs) = 0;
    virtual bool GetShutterOutput(uint8_t* onDigitalOutput, int* output, uint8_t* onFlashOutput,
                                  uint8_t* onLightSource) = 0;
    virtual bool IsShutterClosedAtRest() = 0;
    virtual bool IsShutterExternal() = 0;
    virtual bool IsShutterDarkOnly() = 0;
    virtual bool IsShutterOutput(int output) = 0;
    // record null: every mapped record; coefficientFile may be null.
    virtual bool SetLinearization(QuorrelRawData* record, bool on, const char* coefficientFile) = 0;
    virtual bool Reserved139(int a, int b, int c, int d, int e) = 0;
    virtual double SimulatePixelValue(int pixel) = 0;
    // channel 1-16.
    virtual bool ParaSetMapping(int channel, QuorrelRawData* record) = 0;
    // channel 0: all; record may be null.
    virtual bool RemoveMapping(int channel, QuorrelRawData* record) = 0;
    virtual bool IsRecordMapped(QuorrelRawData* record) = 0;
    virtual bool AcquireDemoScan() = 0;
    // Waits for the acquisition to be done, then IsAcquisitionOk.
    virtual bool WaitForAcquisition() = 0;
    virtual bool IsAcquisitionOk() = 0;
    virtual bool HasOnlyWarning() = 0;
    virtual bool GetScanCounters(int* a, int* b) = 0;
    virtual bool IsScanBufferActive() = 0;
    virtual bool ParaGetPLDVersion(int reserved, int* out) = 0;
    virtual bool ParaGetModelNo(int reserved, int* out) = 0;
    // board 1, 2 or 3.
    virtual bool GetSerialNumber(int board, int* out) = 0;
    virtual bool HWConfig_ChangeMUXParams(int type, int comPort, int model) = 0;
    virtual bool HWConfig_GetMUXParams(int* type, int* comPort, int* model) = 0;
    // operation 0, 1 or 2.
    virtual bool HWConfig_SetRevisionPixel(int operation, int pixel) = 0;
    // flags must be 0.
    virtual bool HWConfig_EnableRevisionPixel(int flags, bool on) = 0;
    virtual bool IsConcurrentAcquisitionAllowed() = 0;
    virtual int HWConfig_GetSensorTechnology() = 0;
    virtual bool ParaLock(int reserved) = 0;
    virtual bool ParaUnlock(int reserved) = 0;
    virtual bool ScanI2CComponents() = 0;
    virtual bool DeleteI2CComponents() = 0;
    virtual bool LS_Initialize(int index, int reserved, int* result) = 0;
    virtual bool LS_CheckIndex(int index) = 0;
    virtual bool LS_IsInitialized(int index) = 0;
    virtual bool LS_OpenShutter(int index, int timeoutMs) = 0;
    virtual bool LS_CloseShutter(int index, int timeoutMs) = 0;
    // lamps 1-3.
    virtual bool LS_PowerON(int index, int lamps, int timeoutMs) = 0;
    virtual bool LS_PowerOFF(int index, int lamps, int timeoutMs) = 0;
    virtual bool LS_GetShutterPosition(int index, int* out) = 0;
    virtual bool LS_GetStatus(int index, int* out) = 0;
    virtual bool LS_GetActualTemperature(int index, int* out) = 0;
    virtual bool LS_SetTemperatureAlarm(int index, int high, int hysteresis) = 0;
    virtual bool LS_GetTemperatureAlarm(int index, int* high, int* low) = 0;
    virtual bool LS_GetRemoteStatus(int index, int* out) = 0;
    virtual bool LS_SavePowerStatus(int index) = 0;
    virtual bool LS_GetModuleInfo(int index, uint8_t* type, uint8_t* b, uint8_t* c) = 0;
    virtual bool LS_ReadFlashRate(int index, int* out) = 0;
    // count 1-254.
    virtual bool LS_SetFlashCounter(int index, int count) = 0;
    virtual bool LS_CheckResult(int moduleResult) = 0;
    // Null for a refused index.
    virtual const char* LS_GetTypeText(int index) = 0;
    virtual const char* LS_GetLampText(int index) = 0;
    virtual const char* LS_GetModelVariantText(int index) = 0;
    virtual int LS_GetCount() = 0;
    virtual bool LS_GetSTRProperty(int index, int id, int length, char* out) = 0;
    virtual bool LS_GetDBLProperty(int index, int id, double* out) = 0;
    virtual bool LS_SetDBLProperty(int index, int id, double value) = 0;
    virtual bool LS_GetLNGProperty(int index, int id, int* out) = 0;
    virtual bool LS_SetLNGProperty(int index, int id, int value) = 0;
    virtual bool ParaSet_CallBack_Acq_Status(QuorrelAcqStatusCallback callback, int userValue) = 0;
    virtual bool ApplyLinearization(bool on) = 0;
    // At most 49 characters are kept; false for an empty name.
    virtual bool SetFunctionName(const char* name) = 0;
};
