#pragma once
// Common logic of the electronics, shared by every transport class. Operations
// whose bodies come with later work answer n/a (level 5, code 506, info 819)
// until then: never a silent success.
#include <cstdint>
#include <functional>

#include "integration_time.h"
#include "prismel/arrays.h"
#include "eeprom_image.h"
#include "mux_control.h"
#include "quorrel/quorrel_configuration.h"
#include "sensor_description.h"
#include "spectra_device.h"

class QuorrelLampModule;
class QuorrelLaserModule;

class CNorvikDevice : public CSpectraDevice {
public:
    // A generous bound on the end of the worker thread once it was asked to stop.
    static constexpr uint32_t kWorkerStopTimeoutMs = 30000;

    CNorvikDevice();
    ~CNorvikDevice() override;

    // The contract's operations this class provides, in the contract's order.
    DeviceErrorRecord* GetErrorRecord() override;
    void ClearErrorRecord() override;
    bool CheckConnection(bool forAccess) override;
    bool IsConnected() override;
    bool Open(int interfaceId, int type, int flags, int option1, int option2, const char* devicePath) override;
    bool IsOpen() override;
    bool InitializeOperationElectronics(int flags) override;
    bool IsInitialized() override;
    bool SetInterfaceActive(int active) override;
    bool IsInterfaceActive() override;
    bool HasRevisionPixels(int source) override;
    bool IsRevisionPixelEnabled() override;
    std::string* GetRevisionPixelText(std::string* out) override;
    bool IsWarningEnabled(int mask) override;
    bool GetSupportedWarnings(int16_t* out) override;
    bool GetEnabledWarnings(int16_t* out) override;
    bool ReadConfiguration(QuorrelConfiguration* out, bool rebuild, bool fromStoredImages) override;
    bool ApplyConfiguration(const QuorrelConfiguration* config) override;
    bool GetConfigurationFlags(int* out) override;
    bool GetConfigurationImage(int kind, bool reread, uint8_t* out) override;
    bool HWConfig_ChangeSensorParamsTemp(int address, int length, const uint8_t* data) override;
    CDZAController* HWConfig_ParaGetHWConfigurationEx2() override;
    bool ApplyIntegrationTime(double* time, int which) override;
    bool StartAcquisition(int light) override;
    bool SetAverageNumber(int* value) override;
    bool SelectMuxChannel(int channel) override;
    bool ParaGetIntegrationTimeLimits(double* min, double* max) override;
    bool GetAverageNumberLimit(int mode, int* out) override;
    bool DetermineMaxIntensity(int low, int high, int* timeOut, int* flashOut, int* result) override;
    bool IsBurstModeSupported(int sensorMode) override;
    bool SetUlvarDriver(bool drives) override;
    bool ParaSetDZACoolingEnable(int interfaceId, int on) override;
    bool ParaSetDZABinningMode(int interfaceId, int mode) override;
    bool SetDZAErrorInfo(int status) override;
    bool HasUnsignedCounts() override;
    int GetUlvarControlMode() override;
    bool ParaSetROISettings(const void* roi) override;
    bool SetParameterDouble(int id, double value) override;
    bool SetParameterInt(int id, int value, int reserved) override;
    bool SetParameterFlag(int id, int value, int reserved) override;
    bool GetParameterDouble(int id, double* out, int reserved) override;
    bool GetParameterInt(int id, int* out, int reserved) override;
    bool GetParameterFlag(int id, uint8_t* out, int reserved) override;
    bool SuspendBurstMode() override;
    bool ResumeBurstMode() override;
    bool FillTimeStamps(int channel, int sequenceIndex) override;
    bool ReservedQuery107(int a, int b) override;
    bool IOSetDigOutput(int output, bool level) override;
    bool ParaSetSpecBuffer(int count) override;
    bool ParaSetShutterControlMode(int mode) override;
    bool ParaSetShutterDelay(int milliseconds) override;
    int ParaGetShutterDelay() override;
    bool ParaSetShutterPolarity(int polarity) override;
    bool ParaSetTriggerDelay(unsigned delay) override;
    bool ParaSetDarkCurrCorrModeOverFirstPixel(bool on, int first, int last) override;
    bool Reserved131(int a, int b, int c) override;
    bool SetShutter(bool open, bool settle, bool force, int delayMs) override;
    bool GetShutterOutput(uint8_t* onDigitalOutput, int* output, uint8_t* onFlashOutput, uint8_t* onLightSource) override;
    bool IsShutterClosedAtRest() override;
    bool IsShutterExternal() override;
    bool IsShutterDarkOnly() override;
    bool IsShutterOutput(int output) override;
    bool SetLinearization(QuorrelRawData* record, bool on, const char* coefficientFile) override;
    bool Reserved139(int a, int b, int c, int d, int e) override;
    double SimulatePixelValue(int pixel) override;
    bool ParaSetMapping(int channel, QuorrelRawData* record) override;
    bool RemoveMapping(int channel, QuorrelRawData* record) override;
    bool IsRecordMapped(QuorrelRawData* record) override;
    bool WaitForAcquisition() override;
    bool HasOnlyWarning() override;
    bool GetScanCounters(int* a, int* b) override;
    bool GetSerialNumber(int board, int* out) override;
    bool HWConfig_ChangeMUXParams(int type, int comPort, int model) override;
    bool HWConfig_GetMUXParams(int* type, int* comPort, int* model) override;
    bool HWConfig_SetRevisionPixel(int operation, int pixel) override;
    bool HWConfig_EnableRevisionPixel(int flags, bool on) override;
    bool IsConcurrentAcquisitionAllowed() override;
    int HWConfig_GetSensorTechnology() override;
    bool ParaLock(int reserved) override;
    bool ParaUnlock(int reserved) override;
    bool ScanI2CComponents() override;
    bool DeleteI2CComponents() override;
    bool LS_Initialize(int index, int reserved, int* result) override;
    bool LS_CheckIndex(int index) override;
    bool LS_IsInitialized(int index) override;
    bool LS_OpenShutter(int index, int timeoutMs) override;
    bool LS_CloseShutter(int index, int timeoutMs) override;
    bool LS_PowerON(int index, int lamps, int timeoutMs) override;
    bool LS_PowerOFF(int index, int lamps, int timeoutMs) override;
    bool LS_GetShutterPosition(int index, int* out) override;
    bool LS_GetStatus(int index, int* out) override;
    bool LS_GetActualTemperature(int index, int* out) override;
    bool LS_SetTemperatureAlarm(int index, int high, int hysteresis) override;
    bool LS_GetTemperatureAlarm(int index, int* high, int* low) override;
    bool LS_GetRemoteStatus(int index, int* out) override;
    bool LS_SavePowerStatus(int index) override;
    bool LS_GetModuleInfo(int index, uint8_t* type, uint8_t* b, uint8_t* c) override;
    bool LS_ReadFlashRate(int index, int* out) override;
    bool LS_SetFlashCounter(int index, int count) override;
    bool LS_CheckResult(int moduleResult) override;
    const char* LS_GetTypeText(int index) override;
    const char* LS_GetLampText(int index) override;
    const char* LS_GetModelVariantText(int index) override;
    int LS_GetCount() override;
    bool LS_GetSTRProperty(int index, int id, int length, char* out) override;
    bool LS_GetDBLProperty(int index, int id, double* out) override;
    bool LS_SetDBLProperty(int index, int id, double value) override;
    bool LS_GetLNGProperty(int index, int id, int* out) override;
    bool LS_SetLNGProperty(int index, int id, int value) override;
    bool ParaSet_CallBack_Acq_Status(QuorrelAcqStatusCallback callback, int userValue) override;
    bool SetFunctionName(const char* name) override;

    // Added by this class.
    // Writes a sensor work mode into the hardware parameters.
    virtual bool ApplySensorWorkMode(int sensorMode, int flags) = 0;
    // Work mode and transfer buffer size before a start; light 1, dark 0.
    virtual bool PrepareTransfer(int light);
    // Whether the acquisition moves pixel data at all.
    virtual bool IsDataReadEnabled() = 0;
    // Rewrites the parameters after a shutter move for the sensor modes that need it.
    virtual bool RefreshAfterShutter();
    virtual int GetInterfaceId();

    // Helpers of the transports' readers.
    static constexpr int kChannelCount = 16;
    // channel 1-16, or 0 for every channel.
    void ResetRecordStatistics(int channel);
    // index 0-15: the readers reverse each scan's pixels.
    bool IsChannelReversed(int index);
    // pixel in readout order when mirrored is set.
    bool IsRevisionPixel(int pixel, bool mirrored);
    // Revision-pixel correction: mode 0 nothing, 1 replaces raw value first + pixel
    // of the record of channel index 0-15 by its neighbours that are no revision pixels.
    bool CorrectRevisionPixel(int index, int first, int pixel, int mode);
    // array 0 dark current, 1 raw data; scan is 1-based.
    bool LinearizeRecordData(QuorrelRawData* record, int array, int count, int scan);
    QuorrelRawData* MappedRecord(int channel) const;

    // How a transport's reader fills the record mapped to one channel slot.
    struct RecordFill {
        int slot;           // channel index 0-15
        int pixels;         // values per scan
        double fullScale;   // counts of 100 %
        bool mirror;        // reverse the scans of a channel whose sensor delivers its pixels reversed
        bool linearize;     // run the record's linearization on each spectrum scan
        bool linearizeFailureAtLevel4;  // a failed linearization is recorded at level 4
        bool deviceSubtractedDark;      // the hardware has already taken the dark current off
        // Revision pixels counted in readout order for the statistics and in
        // spectrum order for their correction (CorrectRevisionPixel), as the
        // kernel devices count them; otherwise both in the order the values come.
        bool revisionInReadoutOrder = false;
        // The first-pixel dark level goes into the dark array from the first scan only.
        bool firstPixelDarkOfFirstScan = false;
        // A dark spectrum gets the revision-pixel correction too.
        bool correctDarkRevisionPixels = true;
    };
    // One scan (1-based, of `scans`) of a spectrum into the record: sizes the raw
    // and pixel-number arrays at scan 1, takes the values sample(j) with the
    // slot's channel fields and the statistics (revision pixels left out), then
    // orientation, linearization, dark-current handling and revision pixels.
    bool FillSpectrumScan(QuorrelRawData& record, const RecordFill& fill, int scan, int scans,
                          const std::function<double(int)>& sample);
    // A dark spectrum into the record: the previous dark current kept, the new
    // values, pixel numbers, orientation, linearization and revision pixels; the
    // dark-subtracted flag cleared.
    bool FillDarkScan(QuorrelRawData& record, const RecordFill& fill, const std::function<double(int)>& sample);
    // What every read leaves in a record, read or passed over.
    void SetRecordCounts(QuorrelRawData& record, bool light, int pixels, int scans, int averageNumber,
                         uint64_t timeBase);

protected:
    // Parameters 11 and 14 of a device that keeps the asked time itself: the
    // time is stored, applied to the device, then handed to the common logic.
    bool StoreAndSetIntegrationTime(int id, double value);
    // Sets the device error record; returns false for the caller to pass on.
    bool SetError(int32_t level, int32_t code, int32_t info);
    bool NotAvailable();
    bool Unsupported();
    // Asks the worker thread to end, cancels the transport's pending I/O and
    // joins the thread. A thread that does not end within kWorkerStopTimeoutMs
    // fails the call (level 3, code 302) and is left running, so that the
    // object is never deleted under it. True at once when there is no thread.
    bool StopWorkerThread();

    // The parameter table's rules (parameters 15, 21, 29, 30 and the multiplexer's 17-20).
    bool SetWorkMode(int mode);
    bool SetSensorWorkMode(int mode);
    bool SetTriggerTimeout(int milliseconds);
    bool SetSubScans(int count);
    bool SetMuxParameter(int id, int value);
    int GetMuxParameter(int id);
    // The configuration record's sensor code, pixel count, rows and fourth word of channel index 0-15.
    void TakeChannelFields(int index, QuorrelRawData& record);
    // Statistics reset of the records a light acquisition fills.
    void ResetFilledRecordStatistics();
    // How many channels' data one scan of the transfer carries.
    int TransferChannelFactor();
    // Conversion of integration time 1 or 2 once the readout inputs are known.
    bool ConvertTime(double* time, int which, const quorrel::ReadoutInputs& readout);
    // Replaces value first + pixel of a scan of count values by its nearest
    // neighbours in the scan that are no revision pixels.
    static void ReplaceRevisionPixel(CDoubleArray& values, int first, int count, int pixel,
                                     const std::function<bool(int)>& isRevision);
    bool LoadRecordLinearization(QuorrelRawData* record, bool on, const char* coefficientFile);
    // The acquisition's start time plus the offset of scan m, as stamps of record entries.
    void StampRecord(QuorrelRawData& record);
    // Marks in `marked` (index 0-15) the channels an acquisition fills.
    void MarkFilledChannels(bool (&marked)[kChannelCount], int sequenceIndex);
    // Reads the library's registry values for this interface; never fails, but
    // leaves a missing key or value in the error record.
    void ReadRegistryParameters();
    // Deletes the light-source modules, the serial multiplexer driver and the
    // cooled front end's controller.
    void DeletePeripherals();
    // The cooled front end's controller, made when it is first needed (null
    // with code 201 when it cannot be).
    CDZAController* CoolingController();
    // Level 4 and the controller's status as code 514 with its info; false.
    bool ControllerFailed(int status);
    // Channel 0's sensor code, rows, pixel count and fourth word.
    bool HandSensorValuesOver(CDZAController& controller);
    // This interface drives the shared two-way multiplexer, which then takes
    // digital output 2 and leaves output 1 to the shutter.
    bool OnUlvarLine() const;
    int ShutterDigitalOutput() const;
    // The flash output carries the shutter.
    bool ShutterOnFlashOutput() const;
    // The light-source modules at an index 1-6 (null where there is none of the kind).
    QuorrelLampModule* LampAt(int index) const;
    QuorrelLaserModule* LaserAt(int index) const;
    // The index is valid and holds a module, initialised when asked.
    bool CheckModule(int index, bool needsInitialized);
    QuorrelLampModule* LampFor(int index, bool (*types)(uint8_t type));
    QuorrelLaserModule* LaserFor(int index);
    bool MoveModuleShutter(int index, bool open, int timeoutMs);
    bool SwitchModulePower(int index, bool on, int lamps, int timeoutMs);
    // The initialised lamp module at index 1, which then carries the shutter.
    QuorrelLampModule* ShutterLamp() const;

    int32_t interfaceId = 0;
    uint8_t isOpen = 0;
    uint8_t isInitialized = 0;
    uint8_t interfaceActive = 0;
    uint8_t parametersLocked = 0;

    // Acquisition parameters.
    double integrationTime1 = 0.0;  // ms, parameter 11: the acquisition time
    double integrationTime2 = 0.0;  // ms, parameter 14: the deleting time of clearing scans
    uint32_t integrationCount1 = 0;
    uint32_t integrationCount2 = 0;
    uint8_t time1Limited = 0;
    uint8_t time2Limited = 0;
    double minIntegrationTime = 0.0;  // ms, limits of the last conversion
    double maxIntegrationTime = 0.0;
    int32_t sensorWorkMode = 3;
    int32_t triggerTimeout = 60000;  // ms
    uint8_t triggerTimeoutLimited = 0;
    uint8_t flashMode = 0;
    int32_t averages = 1;
    int32_t burstCount = 1;
    int32_t subScans = 1;
    uint8_t averagesLimited = 0;
    uint8_t burstSuspended = 0;
    int32_t workMode = 0;  // 0 single scan, 1 hardware averaging, 2 burst
    uint16_t maxAverages = 100;
    // Counter values the transport's ApplyConfiguration sets.
    uint16_t counterDivider = 0;
    int32_t counterClock = 0;  // Hz
    int32_t readoutPixels = 0;
    int32_t minimumCount = 0;
    uint16_t extraMinimumTime = 0;  // us
    uint16_t warningsSupported = 0;
    uint16_t warningsEnabled = 0;
    QuorrelAcqStatusCallback statusCallback = nullptr;
    int32_t statusUserValue = 0;
    uint16_t scanCounter = 0;
    uint64_t acquisitionStartTime = 0;  // file time, UTC
    uint64_t createdTime;               // file time, UTC: the base of the scan microseconds

    // Raw-data records of channels 1-16, owned by the client.
    QuorrelRawData* mappedRecords[kChannelCount] = {};
    uint8_t linearizationOn = 0;
    uint8_t darkFirstPixelOn = 0;
    int32_t darkFirstPixel = 0;
    int32_t darkLastPixel = 0;

    // Pixels per scan in the transfer buffer, set by the transports' ApplyConfiguration.
    int32_t transferPixels = 0;

    // The boards' images as last read and normalised, and the record built from them.
    uint8_t interfaceImage[quorrel::kImageSize];
    uint8_t frontEndImage[quorrel::kImageSize];
    uint8_t multiplexerImage[quorrel::kImageSize];
    QuorrelConfiguration configuration;
    int32_t configurationFlags = 0;
    uint8_t configurationValid = 0;
    uint8_t configurationApplied = 0;
    uint16_t revisionPixels[quorrel::kSensorRevisionPixelCount];
    uint8_t revisionFromFile = 0;
    uint8_t revisionFromEeprom = 0;
    uint8_t revisionEnabled = 0;
    // What the sensor description file gave, for the sensor code 128.
    uint8_t sensorDescriptionLoaded = 0;
    uint16_t sensorTechnology = 0;
    double sensorParameters[quorrel::kSensorParameterCount] = {};
    bool sensorReversed = false;
    // Clock data of the integration-time arithmetic: Hz, Hz and a divider.
    uint32_t pixelClock = 0;
    uint32_t baseClock = 0;
    int32_t clockDivider = 0;
    // The types ApplyConfiguration took over.
    int32_t frontEndType = 0;
    int32_t multiplexerType = 0;
    QuorrelMuxControl muxControl;

    // Registry values.
    uint32_t ulvarDelay = 200;      // ms
    uint32_t ulvarControlMode = 0;  // bit 0: another interface drives the switch; bit 1: toggle mode
    char sensorDescriptionFile[256] = "";
    int32_t serialMuxDelay = 25;  // ms
    uint8_t demoMode = 0;
    uint8_t serialMuxComMode = 1;  // 1: read the multiplexer's reply after each command

    // Peripherals: light-source modules by index 1-6 (at [index - 1]), the
    // multiplexer channel last switched to and the cooled front end's controller.
    static constexpr int kLightSourceSlots = 6;
    QuorrelLampModule* lightSources1[kLightSourceSlots] = {};
    QuorrelLaserModule* lightSources2[kLightSourceSlots] = {};
    uint8_t lightSourceCount = 0;
    uint8_t flashLampCount = 0;
    uint8_t otherLampCount = 0;
    uint8_t secondGenerationCount = 0;
    uint16_t currentMuxChannel = 0;
    uint8_t ulvarToggle = 0;
    CDZAController* coolingController = nullptr;

    // Shutter.
    uint8_t shutterClosedAtRest = 0;  // control mode 1
    uint8_t shutterDarkOnly = 0;      // control mode 2
    uint8_t shutterOpen = 1;
    uint8_t shutterStateUnknown = 1;  // until the first completed SetShutter
    uint8_t shutterPolarity = 0;      // level of the shutter output that means open
    int32_t shutterDelay = 500;       // ms of settling after a move
    uint8_t shutterOnFlash = 0;       // the flash output was last driven as the shutter

private:
    // Reads one board's EEPROM into its stored image unless fromStored, then
    // checks its kind and checksum and normalises it; a failure is level 4,
    // code 303 with the board's info.
    bool LoadImage(int address, uint16_t kind, int32_t info, bool fromStored, uint8_t* image);
    bool TakeSerialMultiplexer();
    bool TakeSensorDescription();
    void FillChannelsFrom(const uint8_t* block, int first, int end);
    // Writes the front-end image's revision record into a fresh copy of the board's EEPROM.
    bool WriteRevisionRecord();
    bool CheckRevisionFrontEnd();

    DeviceErrorRecord errorRecord_{};
};
