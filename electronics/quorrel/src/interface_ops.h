#pragma once
// The core operations behind the exports. Each one checks its interface
// (open, or open and initialised), holds the interface's slot lock while it
// calls one device operation or a short fixed sequence of them, and on a
// failure leaves the device's error with the interface id as the pending error.
// Ids are interface ids 1-15 unless an operation says otherwise; light-source
// operations take the module index 1-6 after the id.
#include <cstdint>
#include <string>

#include "quorrel/quorrel_types.h"

struct QuorrelConfiguration;
struct QuorrelRawData;
struct QuorrelI2CTemperatures;
union QuorrelMultParameter;
class CDZAController;

namespace quorrel {

// Device parameters by number.
constexpr int kParamIntegrationTime = 11;
constexpr int kParamIntegrationTime2 = 12;
constexpr int kParamIntegrationTime3 = 13;
constexpr int kParamIntegrationTimeForDeleting = 14;
constexpr int kParamAveragingMode = 15;  // 0 off, 1 averaging, 2 burst
constexpr int kParamAverageCount = 16;
constexpr int kParamMuxMode = 17;
constexpr int kParamMuxChannelsUsed = 18;
constexpr int kParamMuxActiveChannel = 19;
constexpr int kParamSensorWorkMode = 21;
constexpr int kParamWorkModeOption = 22;
constexpr int kParamWorkModeValue = 23;
constexpr int kParamFlashOn = 24;
constexpr int kParamFlashPolarity = 25;
constexpr int kParamFlashOption = 26;
constexpr int kParamExtTriggTimeout = 29;
constexpr int kParamBurstOption = 30;

// I2C transfer modes.
constexpr int kI2CReadByte = 32;
constexpr int kI2CReadBytes = 33;
constexpr int kI2CWriteByte = 16;
constexpr int kI2CWriteBytes = 17;
constexpr int kI2CProgram = 64;

constexpr int kImageBytes = 256;
constexpr int kHardwareInfoWords = 5;

// I2C addresses that the write and multi-byte read exports may reach: bits 1-3
// 110 or 111, or the high nibble 0xE. Others are the boards' protected area.
bool IsI2CAddressOpen(int address);

// Runs the hardware configuration dialog modally; 0.
int32_t ShowHardwareDialog();

// A stored time stamp of six words (second, minute, hour, day, month, year) from
// UTC to local time in place; false for null or a time that cannot be converted.
bool ToLocalTime(uint16_t* time);

namespace core {

// Set-and-write: each parameter is set in turn, a refusal that is only a
// warning (levels 6, 7, 50, 51) goes on with the result false, any other stops;
// then the parameters are written.
bool SetIntegrationTime(int id, double milliseconds);
bool SetIntegrationTimeForDeleting(int id, double milliseconds);
bool SetIntegrationTime2(int id, int milliseconds);
bool SetIntegrationTime3(int id, int milliseconds);
bool SetMUXMode(int id, int mode, int channelsUsed);
bool SetMUXActiveChannel(int id, int channel);
// Works on an interface that is open but not initialised.
bool SetExtTriggTimeout(int id, int milliseconds);
// A refusal that is only a warning leaves these true; write false leaves the
// parameters unwritten for a sequence that writes them itself.
bool SetAverageNumber(int id, int count, bool write);
bool SetBurstNumber(int id, int count, int option, bool write);
// IsWorkModeSupported, then parameters 21 and 22 and the write. A refused
// parameter does not stop the write, but a refusal at an error level (below 6)
// fails the call with that refusal as the pending error.
bool SetSensorWorkMode(int id, int mode, int option);
// Several parameters in one hold of the slot lock, by the record's kind (1 or
// 0, its size already checked); the values in effect are written back into
// the record. A refused time or trigger time-out that is only a warning lets
// the sequence go on but fails the call.
bool SetMultParameter(int id, QuorrelMultParameter& parameters);

// Values in effect, read back after a set.
bool ReadIntegrationTime(int id, double* milliseconds);
bool ReadIntegrationTimeForDeleting(int id, double* milliseconds);
// Parameter 11 in whole milliseconds: the long-time modes set integration time 1.
bool ReadLongIntegrationTime(int id, int* milliseconds);
bool ReadAverageNumber(int id, int* count);
bool ReadExtTriggTimeout(int id, int* milliseconds);
bool ReadMUXMode(int id, int* mode);
bool ReadMUXChannelsUsed(int id, int* channels);
bool ReadMUXActiveChannel(int id, int* channel);

bool GetIntegrationTimeLimits(int id, double* min, double* max);
bool GetAverageNumberLimit(int id, int* limit);
bool GetBurstNumberLimit(int id, int* limit);
// A null record fails without an error of its own.
bool SetROISettings(int id, const void* regions);
// Flash on (24), bit 1 of the option (26), then the write; the first failure ends it.
bool SetHardwareFlashMode(int id, int on, int option);
// Bit 0 of the polarity (25), then the write.
bool SetFlashPolarity(int id, int polarity);
// The flag read, 0 when it cannot be read.
bool GetHardwareFlashMode(int id, uint8_t* on);
bool SetInterfaceActive(int id, bool active);
bool EnableWarnings(int id, int mask);
bool IsWarningSupported(int id, int bit);
bool GetSupportedWarnings(int id, int16_t* warnings);
bool GetEnabledWarnings(int id, int16_t* warnings);
bool SetInputSource(int id, int source);
bool SetInputLatchMode(int id, int input, int mode);
bool SetKrestaTriggerPositions(int id, int first, int second, int third);
bool GetKrestaUnitStatus(int id, void* status);
bool SetDZABinningMode(int id, int mode);
bool SetDZACoolingEnable(int id, int on);
bool SetAcqStatusCallback(int id, QuorrelAcqStatusCallback callback, int userValue);
bool ParaLock(int id, int value);
bool ParaUnlock(int id, int value);

// On one interface once some interface is open; with none open at all
// {id, 5, 504, 808}.
bool SetSpecBuffer(int id, int count);
bool SetTriggerDelay(int id, unsigned delay);
bool SetDarkCurrCorrModeOverFirstPixel(int id, int on, int first, int last);
bool ScanI2CComponents(int id);
bool DeleteI2CComponents(int id);
bool LS_Initialize(int id, int index, int value, int* result);
bool LS_OpenShutter(int id, int index, int timeoutMs);
bool LS_CloseShutter(int id, int index, int timeoutMs);
bool LS_PowerON(int id, int index, int lamps, int timeoutMs);
bool LS_PowerOFF(int id, int index, int lamps, int timeoutMs);

// Id 1-15 that interface; 0 or below every open interface in ascending order,
// up to the first refusal. None open at all: {0, 5, 504, 808}.
bool SetShutterPolarity(int id, int polarity);
// On every open interface the delay first, then the mode; the first failing
// interface stops it. None open at all: {0, 5, 504, 808}.
bool SetShutterControlMode(int mode, int delayMs);

bool IOSetDigOutput(int id, int output, bool level);
bool IOSetDigOutputs(int id, int levels, int mask);
bool IOGetDigInput(int id, int input, uint8_t* level);
bool IOGetDigInputs(int id, int* levels, int value);
bool IsDigInputAvailable(int id, uint8_t* mask);
// The free outputs without the one that drives the shutter. A failing shutter
// query fails the call without a device error.
bool IsDigOutputAvailable(int id, uint8_t* mask);

bool I2CReadByte(int id, int address, int offset, uint8_t* value);
bool I2CRead(int id, int address, int offset, int length, uint8_t* data);
bool I2CWriteByte(int id, int address, int offset, uint8_t value);
bool I2CWrite(int id, int address, int offset, int length, const uint8_t* data);
bool I2CProgram(int id, int address, int offset, int length, const uint8_t* data);
// A transfer in the mode the caller names (one of the I2C transfer modes).
bool I2CReadInMode(int id, int address, int mode, int offset, int length, uint8_t* data);
bool I2CWriteInMode(int id, int address, int mode, int offset, int length, const uint8_t* data);
// The device's answer; a false answer is no error.
bool I2CProbe(int id, int address);
bool I2C_SHT21_GetTH(int id, float* temperature, float* humidity, int value);
bool I2C_GetTemperature(int id, QuorrelI2CTemperatures* temperatures, int index, int value);
bool ReadDeviceIdBlock(int id, uint8_t (&block)[kImageBytes]);
bool WriteDeviceIdBlock(int id, const uint8_t (&block)[kImageBytes]);
bool GetSerialNumber(int id, int board, int* serial);
bool GetPLDVersion(int id, int value, int* version);
bool GetModelNo(int id, int value, int* model);

bool ReadConfiguration(int id, QuorrelConfiguration* configuration);
bool GetConfigurationFlags(int id, int* flags);
bool GetConfigurationImage(int id, int kind, bool reread, uint8_t (&image)[kImageBytes]);
// Reads the image of that kind from the board again and rebuilds the configuration.
bool RereadConfigurationImage(int id, int kind);
bool ChangeSensorParamsTemp(int id, int address, const uint8_t (&image)[kImageBytes]);
// Null with the error taken, also when the check fails.
CDZAController* GetHWConfigurationEx2(int id);
// What the cooled front end's controller shows, copied under the slot lock;
// false with the error taken when the device has none or the check fails.
struct CoolingControllerState {
    bool present = false;
    bool valuesSet = false;
    uint8_t version = 0;
    uint16_t binningValue = 0;
};
bool ReadCoolingController(int id, CoolingControllerState* state);
// 0 when the check fails.
int GetSensorTechnology(int id);
bool ChangeMUXParams(int id, int type, int comPort, int model);
bool GetMUXParams(int id, int* type, int* comPort, int* model);
bool SetRevisionPixel(int id, int operation, int pixel);
bool EnableRevisionPixel(int id, int flags, bool on);
bool HasRevisionPixels(int id);
bool IsRevisionPixelEnabled(int id);
// Empty when the check or the device fails.
std::string GetRevisionPixelText(int id);
bool GetHardwareInfo(int id, uint16_t (&words)[kHardwareInfoWords]);
// False only when the check fails; the answer chooses the intensity range. A
// false answer still leaves the device's record as the pending error.
bool HasUnsignedCounts(int id, bool* unsignedCounts);
bool DetermineMaxIntensity(int id, int low, int high, int* timeOut, int* flashOut, int* result);
bool SetMapping(int id, int channel, QuorrelRawData* record);

bool LS_GetShutterPosition(int id, int index, int* position);
bool LS_GetStatus(int id, int index, int* status);
bool LS_GetActualTemperature(int id, int index, int* temperature);
bool LS_GetRemoteStatus(int id, int index, int* status);
bool LS_ReadFlashRate(int id, int index, int* rate);
bool LS_SavePowerStatus(int id, int index);
bool LS_SetTemperatureAlarm(int id, int index, int high, int low);
bool LS_GetTemperatureAlarm(int id, int index, int* high, int* low);
bool LS_GetModuleInfo(int id, int index, uint8_t* type, uint8_t* variant, uint8_t* model);
bool LS_SetFlashCounter(int id, int index, int count);
bool LS_GetSTRProperty(int id, int index, int property, int length, char* text);
bool LS_GetDBLProperty(int id, int index, int property, double* value);
bool LS_SetDBLProperty(int id, int index, int property, double value);
bool LS_GetLNGProperty(int id, int index, int property, int* value);
bool LS_SetLNGProperty(int id, int index, int property, int value);
// The module texts; null when the check fails, and no device error is taken.
const char* LS_GetTypeText(int id, int index);
const char* LS_GetLampText(int id, int index);
const char* LS_GetModelVariantText(int id, int index);
// Whether a module sits at the index, without the open check; false for a free slot.
bool LS_CheckIndex(int id, int index);
// The modules found, under the slot lock without the open check; 0 without a device.
int LS_GetCount(int id);
// Whether the device processes its scans in a buffer as they come, under the
// slot lock without the open check; false without a device.
bool IsScanBufferActive(int id);

// Linearization on the interface (no record) or on the record's interface.
bool SetLinearization(int id, QuorrelRawData* record, bool on, const char* coefficientFile);

}  // namespace core
}  // namespace quorrel
