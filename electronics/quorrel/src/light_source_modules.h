#pragma once
// The light-source modules on the electronics' I2C bus, one object per module
// found, owned by the device. Lamp modules are a two-byte port (P0, P1) with a
// temperature sensor behind it; laser modules a controller with numbered
// registers. Every bus transfer is one of the interface's I2C operations
// under its slot lock, so a transfer fails as the interface does; every
// command answers one of the result codes below.
#include <cstdint>
#include <functional>
#include <string>

#include "prismel/timer.h"

namespace quorrel {

// Module result codes.
constexpr int kModuleDone = 0;
constexpr int kModuleNotSetUp = 1;  // no address or interface
constexpr int kModuleReadFailed = 2;
constexpr int kModuleWriteFailed = 3;
constexpr int kModuleTimedOut = 4;  // the requested state was not reached in time
constexpr int kModuleInvalidArgument = 5;
constexpr int kModuleFault = 6;            // the lamp module's fault bit
constexpr int kModuleNoSuchCommand = 7;    // not for this module type
constexpr int kModuleLocalOnly = 8;        // flash counter outside remote mode
constexpr int kModuleUnknownProperty = 10;
constexpr int kModuleTextCut = 11;         // the text did not fit the caller's buffer
constexpr int kModuleSecurityLock = 12;    // the laser's lock refuses the output

constexpr int kModulePositions = 6;
constexpr uint8_t kLaserModuleType = 16;

// How a module pauses: the device's own pause, which a closing device ends early.
using ModulePause = std::function<void(uint32_t milliseconds)>;

}  // namespace quorrel

// First kind: lamp and flash-lamp modules behind a two-byte port at 0x40 + 2 x position.
class QuorrelLampModule {
public:
    static constexpr int kBaseAddress = 0x40;
    static constexpr int kSensorAddress = 0x9A;
    static constexpr uint32_t kSamplingMs = 56;
    static constexpr uint32_t kSwitchOnPollMs = 800;
    static constexpr uint32_t kSwitchOffPollMs = 500;
    static constexpr uint32_t kLampTwoSettleMs = 2000;
    static constexpr uint32_t kShutterPollMs = 200;
    static constexpr uint32_t kSensorSettleMs = 30;
    static constexpr uint32_t kSavePowerMs = 30;

    explicit QuorrelLampModule(quorrel::ModulePause pause = nullptr);
    virtual ~QuorrelLampModule() = default;

    // A lamp module that answers at the position, identified; false when none does.
    static bool ProbeLampModule(int interfaceId, int position, QuorrelLampModule** out,
                                quorrel::ModulePause pause = nullptr);

    int Identify();
    int ReadStatus();
    int RestorePort();
    // sel: bit 0 lamp 1, bit 1 lamp 2; 0 the lamps the variant has.
    int PowerOn(int sel, int timeoutMs);
    int PowerOff(int sel, int timeoutMs);
    int OpenShutter(int timeoutMs);
    int CloseShutter(int timeoutMs);
    int GetStatusWord(int* out);
    int GetShutterPosition(int* out);  // 1 open
    int ReadTemperature(int* out);     // degrees Celsius
    int ReadAlarmHigh(int* out);
    int ReadAlarmHysteresis(int* out);
    int WriteAlarmHigh(int value);
    int WriteAlarmHysteresis(int value);
    int ReadFlashRate(int* out);
    int SetFlashCounter(int count);
    int SavePowerStatus();

    uint8_t flashCounter = 1;
    int32_t interfaceId = -1;
    int32_t address = -1;
    uint8_t type = 0xFF;  // 0, 2 and 4 lamp modules with two lamps and shutter, 1 flash lamp, 3 without lamp switching
    uint8_t variant = 0xFF;  // 0 both lamps, 1 and 2 one lamp each
    uint8_t powerClass = 0xFF;
    uint8_t remoteMode = 0;
    uint8_t flashRateCode = 0;
    uint16_t status = 0xFFFF;  // P1 of the last status read
    uint8_t p0Image = 0xFF;
    uint8_t p1Image = 0x1F;
    uint8_t alarmHigh = 80;        // degrees Celsius
    uint8_t alarmHysteresis = 75;  // degrees Celsius
    CTimer timer;
    uint16_t retries = 2;
    uint16_t attempts = 0;
    uint8_t counterSet = 0;
    uint8_t stateSynced = 0;
    uint8_t initialized = 0;

private:
    bool HasAddress() const;
    bool HasShutter() const;     // types 0, 2, 3, 4
    bool SwitchesLamps() const;  // types 0, 2, 4
    bool HasAlarm() const;       // types 0, 2
    // One transfer of the port's two bytes, up to `retries` attempts.
    bool WritePort(uint8_t p0, uint8_t p1);
    bool ReadPort(uint8_t* bytes);
    int WriteOutputs();
    // The sensor behind the module, reached while P0 bit 7 is 0.
    int SensorRead(int reg, int* out);
    int SensorWrite(int reg, int value);
    int SensorAccess(const std::function<bool()>& transfer);
    int Switch(bool on, int sel, int timeoutMs);
    int MoveShutter(bool open, int timeoutMs);
    void Wait(uint32_t milliseconds);

    quorrel::ModulePause pause_;
};

// Second kind: laser modules with a register controller at 0x60 + 2 x position.
class QuorrelLaserModule {
public:
    static constexpr int kBaseAddress = 0x60;
    static constexpr uint32_t kStatusFreshMs = 4000;
    static constexpr uint32_t kPowerMaskMs = 2000;
    static constexpr uint32_t kSwitchSettleMs = 10;
    static constexpr int kProbeAttempts = 9;

    // Property ids.
    static constexpr int kFirmware = 0;
    static constexpr int kDate = 1;
    static constexpr int kValue256 = 256;
    static constexpr int kHours257 = 257;
    static constexpr int kHours258 = 258;
    static constexpr int kUpperBits = 259;
    static constexpr int kFirstClearBit = 260;
    static constexpr int kStoreOutputState = 261;
    static constexpr int kPowerWanted = 262;
    static constexpr int kWavelength = 0x10000;

    explicit QuorrelLaserModule(quorrel::ModulePause pause = nullptr);
    virtual ~QuorrelLaserModule() = default;

    static bool ProbeLaserModule(int interfaceId, int position, QuorrelLaserModule** out,
                                 quorrel::ModulePause pause = nullptr);

    int Identify();
    int ReadStatusFlags(uint16_t* out);
    int ReadOutputStatus();
    int ReadInfo();
    int SwitchOutput(bool on);
    int GetStringProperty(int id, int capacity, char* out);
    int GetIntProperty(int id, int* out);
    int GetDoubleProperty(int id, double* out);
    int SetIntProperty(int id, int value);
    int SetDoubleProperty(int id, double value);

    int32_t interfaceId = -1;
    int32_t address = -1;
    uint8_t type = 0xFF;
    uint8_t variant = 0xFF;
    uint8_t model = 0xFF;
    uint16_t firmwareVersion = 255;  // hundredths
    std::string firmwareText;
    uint16_t dateWord = 0xFFFF;  // bits 9-15 year - 2000, 5-8 month, 0-4 day
    std::string dateText;
    int32_t value256 = 0;
    int32_t seconds258 = 0;
    int32_t seconds257 = 0;
    float wavelength = 0.0f;  // nm
    int32_t outputStatus = -1;
    uint16_t statusFlags = 0;
    uint8_t flag0 = 0;
    uint8_t flag7 = 0;
    uint8_t flag8 = 0;
    uint8_t flag9 = 0;
    uint8_t securityLock = 0;
    uint8_t firstClearBit = 0;  // 1-5 among bits 11-15, 0 when all are set
    uint16_t upperBits = 0x1F;
    uint8_t outputOn = 1;
    uint8_t powerWanted = 1;
    uint8_t initialized = 0;
    uint8_t firstStatus = 1;
    uint8_t statusStale = 1;
    uint8_t infoStale = 1;
    uint16_t retries = 9;
    uint16_t attempts = 0;
    CTimer statusTimer;
    CTimer powerTimer;

private:
    bool HasAddress() const;
    // Up to retries + 1 attempts, 2^n ms before attempt n.
    bool ReadRegister(int reg, int count, uint8_t* out);
    bool WriteRegister(int reg, int count, const uint8_t* data);
    bool Attempt(const std::function<bool()>& transfer, int tries);
    // The status flags and the information registers as fresh as a read needs them.
    int Refresh();
    int Text(int id, std::string* text);
    void Wait(uint32_t milliseconds);

    quorrel::ModulePause pause_;
};
