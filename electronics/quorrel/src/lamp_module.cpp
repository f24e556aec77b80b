// Lamp modules: the port P0/P1 carries the module's type and lamp states in
// and the lamp and shutter switches out; a temperature sensor with an alarm
// sits behind it, reached while P0 bit 7 is 0.
#include "interface_ops.h"
#include "light_source_modules.h"
#include "platform/win/time.h"

using namespace quorrel;

namespace {

// Every write of P1 ORs these in, so bits 0-4 always go out as 1 whatever p1Image holds; only bits
// 5-7 carry commands.
constexpr uint8_t kInputBits = 0x1F;
// P1 inputs.
constexpr uint8_t kLampTwoOff = 0x01;
constexpr uint8_t kLampOneOff = 0x02;
// ReadStatus clears this bit for type 4, so for that type Switch never reports kModuleFault.
constexpr uint8_t kFaultBit = 0x08;
constexpr uint8_t kShutterOpenInput = 0x10;
// P1 outputs: 1 open, and 0 switches a lamp on.
constexpr uint8_t kShutterOutput = 0x20;
// Switch maps sel bit 0 to this bit and sel bit 1 to kLampTwoOutput; for types other than 4 it
// reads lamp states back from these two bits as (status >> 6) & 3.
constexpr uint8_t kLampOneOutput = 0x40;
constexpr uint8_t kLampTwoOutput = 0x80;
// P0 bit 7 at 0 routes the bus to the sensor behind the module.
constexpr uint8_t kToSensor = 0x7F;
// SavePowerStatus drives this P0 bit low for kSavePowerMs and then high again.
constexpr uint8_t kSavePowerBit = 0x02;
// P0 value that SetFlashCounter writes along with the counter byte in P1; it differs from 0xFF
// only in bit 5.
constexpr uint8_t kCounterStrobe = 0xDF;
// Read only for type 1: P0 bit 6 set gives remoteMode 1.
constexpr uint8_t kRemoteBit = 0x40;

// Sensor register numbers, passed as the transfer offset; SensorRead keeps only the first of the
// two bytes read.
constexpr int kTemperatureRegister = 0;
constexpr int kHysteresisRegister = 2;
constexpr int kHighRegister = 3;

// Flash rates of the codes 249-255; other codes give code + 1.
constexpr int kTopFlashRates[] = {250, 300, 400, 500, 600, 800, 1000};

// Types 0, 2, 3 and 4 have a shutter; type 1 instead reports a flash rate code and a remote bit;
// types 5-7 are rejected by Identify.
bool isLampType(uint8_t type) { return type == 0 || type == 2 || type == 3 || type == 4; }

}  // namespace

// An empty pause makes Wait fall back to win::Sleep; a supplied one lets callers replace the real
// delay.
QuorrelLampModule::QuorrelLampModule(ModulePause pause) : pause_(std::move(pause)) {}

void QuorrelLampModule::Wait(uint32_t milliseconds) {
    if (pause_) pause_(milliseconds);
    else win::Sleep(milliseconds);
}

// Every public command checks this first and returns kModuleNotSetUp when either value is 0 or
// negative.
bool QuorrelLampModule::HasAddress() const { return address > 0 && interfaceId > 0; }
// Capabilities by type: shutter for 0, 2, 3 and 4, lamp switching for 0, 2 and 4, alarm for 0 and
// 2; ReadTemperature accepts 0, 2 and 3.
bool QuorrelLampModule::HasShutter() const { return isLampType(type); }
bool QuorrelLampModule::SwitchesLamps() const { return type == 0 || type == 2 || type == 4; }
bool QuorrelLampModule::HasAlarm() const { return type == 0 || type == 2; }

// Makes up to retries attempts and leaves their count in attempts; with retries at 0 or below
// nothing is sent and false is returned.
bool QuorrelLampModule::WritePort(uint8_t p0, uint8_t p1) {
    const uint8_t bytes[2] = {p0, p1};
    for (attempts = 0; attempts < retries; ++attempts)
        if (core::I2CWriteInMode(interfaceId, address, kI2CWriteByte, 0, 2, bytes)) return true;
    return false;
}

bool QuorrelLampModule::ReadPort(uint8_t* bytes) {
    for (attempts = 0; attempts < retries; ++attempts)
        if (core::I2CReadInMode(interfaceId, address, kI2CReadByte, 0, 2, bytes)) return true;
    return false;
}

// Sends the current P0 and P1 images. Callers treat any nonzero result as failure.
int QuorrelLampModule::WriteOutputs() {
    return WritePort(p0Image, p1Image | kInputBits) ? kModuleDone : kModuleWriteFailed;
}

// The address is kBaseAddress + 2 * position, so position 3 gives kBaseAddress + 6. The module is
// created only after the address answers a probe and one two-byte read; the caller owns the object
// allocated with new.
bool QuorrelLampModule::ProbeLampModule(int interfaceId, int position, QuorrelLampModule** out, ModulePause pause) {
    if (!out || position < 0 || position >= kModulePositions) return false;
    const int address = kBaseAddress + 2 * position;
    if (!core::I2CProbe(interfaceId, address)) return false;
    uint8_t bytes[2];
    if (!core::I2CReadInMode(interfaceId, address, kI2CReadByte, 0, 2, bytes)) return false;
    auto* module = new QuorrelLampModule(std::move(pause));
    module->interfaceId = interfaceId;
    module->address = address;
    // The result is ignored, so a module is returned even when identification fails.
    module->Identify();
    *out = module;
    return true;
}

// Samples the port until kSamplingMs passes, two full blink cycles of P1 bit 0 are seen, or a read
// shows a non-lamp type or a variant above 1. Type 1 is then handled on its own; lamp types get
// their outputs reconciled, their first lamp sync and, where fitted, their alarm thresholds
// rewritten.
int QuorrelLampModule::Identify() {
    if (!HasAddress()) return kModuleNotSetUp;
    // Once a flash counter has been written with P0 at kCounterStrobe, the port is set back to all
    // ones before it is sampled.
    if (counterSet && !WritePort(0xFF, 0xFF)) return kModuleWriteFailed;

    // Sample the port: a lamp whose status blinks shows both levels of P1 bit 0.
    uint8_t p0 = 0xFF, p1 = 0xFF;
    // failuresInRow resets on each good read. It is tested before the increment, so with retries 3
    // the fifth failure in a row returns kModuleReadFailed.
    int failuresInRow = 0, cycles = 0;
    bool seenLow = false, seenHigh = false;
    timer.Start();
    for (;;) {
        uint8_t bytes[2];
        if (core::I2CReadInMode(interfaceId, address, kI2CReadByte, 0, 2, bytes)) {
            p0 = bytes[0];
            p1 = bytes[1];
            type = p0 & 0x07;
            variant = (p0 >> 3) & 0x03;
            failuresInRow = 0;
            // Type 1, types 5-7 and variants 2-3 stop sampling at once, because the blink test
            // applies only to lamp modules.
            if (!isLampType(type) || variant > 1) break;
            (p1 & kLampTwoOff ? seenHigh : seenLow) = true;
            if (seenLow && seenHigh) {
                seenLow = seenHigh = false;
                if (++cycles == 2) break;
            }
        } else if (failuresInRow++ > retries) {
            return kModuleReadFailed;
        }
        if (timer.IsElapsed(kSamplingMs)) break;
    }
    // A bit seen toggling through two cycles is taken as lamp 2 on, so its off bit is cleared.
    if (cycles == 2) p1 &= ~kLampTwoOff;
    // Type comes from three bits, so 5-7 are possible and are rejected here.
    if (type > 4) return kModuleInvalidArgument;

    if (type == 1) {
        remoteMode = (p0 & kRemoteBit) ? 1 : 0;
        // Example: p1 0x05 gives code 250. In remote mode the stored flashCounter is written to
        // the module again.
        flashRateCode = static_cast<uint8_t>(255 - p1);
        return remoteMode ? SetFlashCounter(flashCounter) : kModuleDone;
    }

    // Bits 5-6 of P0.
    powerClass = (p0 >> 5) & 0x03;
    uint8_t outputs = p1;
    // Outputs that disagree with the lamps are taken from the lamps' states.
    if (((p1 & kLampOneOutput) && !(p1 & kLampOneOff)) || ((p1 & kLampTwoOutput) && !(p1 & kLampTwoOff))) {
        outputs = p1 & kInputBits;
        if (p1 & kLampTwoOff) outputs |= kLampTwoOutput;
        if (p1 & kLampOneOff) outputs |= kLampOneOutput;
        if (p1 & kShutterOpenInput) outputs |= kShutterOutput;
    }
    p1Image = outputs | kInputBits;
    // This runs only on the first Identify and pushes the lamps' current states through Switch
    // with timeout 0: on is 1 for lamp 1, 2 for lamp 2 and 3 for both. Because stateSynced is
    // still 0, Switch skips the lamp 2 wait. Results are ignored; type 3 simply gets
    // kModuleNoSuchCommand.
    if (!stateSynced) {
        const int on = ((p1 & kLampOneOff) ? 0 : 1) + ((p1 & kLampTwoOff) ? 0 : 2);
        if (on == 0) PowerOff(3, 0);
        else PowerOn(on, 0);
        stateSynced = 1;
    }
    if (!HasAlarm()) return kModuleDone;
    // Both thresholds are written even if the first write fails.
    const int high = WriteAlarmHigh(alarmHigh);
    const int hysteresis = WriteAlarmHysteresis(alarmHysteresis);
    return high != kModuleDone || hysteresis != kModuleDone ? kModuleWriteFailed : kModuleDone;
}

// Writes P0 as 0xFF, keeping bit 7 high so the bus stays on the module port rather than the
// sensor, then reads P1 into status.
int QuorrelLampModule::ReadStatus() {
    if (!HasAddress()) return kModuleNotSetUp;
    if (!HasShutter()) return kModuleNoSuchCommand;
    if (!WritePort(0xFF, p1Image | kInputBits)) return kModuleWriteFailed;
    uint8_t bytes[2];
    if (!ReadPort(bytes)) return kModuleReadFailed;
    status = bytes[1];
    if (type == 4) status &= ~kFaultBit;
    return kModuleDone;
}

// Re-sends the stored images, for instance after something else has changed the port.
int QuorrelLampModule::RestorePort() {
    if (!HasAddress()) return kModuleNotSetUp;
    if (!HasShutter()) return kModuleNoSuchCommand;
    return WriteOutputs();
}

int QuorrelLampModule::PowerOn(int sel, int timeoutMs) { return Switch(true, sel, timeoutMs); }
int QuorrelLampModule::PowerOff(int sel, int timeoutMs) { return Switch(false, sel, timeoutMs); }

// sel uses bit 0 for lamp 1 and bit 1 for lamp 2; only those two bits count. When timeoutMs is 0
// the method returns right after the write and read-back, without checking the lamp inputs.
int QuorrelLampModule::Switch(bool on, int sel, int timeoutMs) {
    if (!HasAddress()) return kModuleNotSetUp;
    if (!SwitchesLamps()) return kModuleNoSuchCommand;
    sel &= 3;
    if (sel == 0) {
        // For sel 0: variant 0 selects both lamps, 1 selects lamp 2, 2 selects lamp 1, and 3
        // selects both but turns switching off into a no-op.
        static constexpr int kByVariant[] = {3, 2, 1, 3};
        if (variant == 3 && !on) return kModuleDone;
        sel = kByVariant[variant & 3];
    } else if ((sel == 1 && variant != 0 && variant != 2) || (sel == 2 && variant != 0 && variant != 1) ||
               (sel == 3 && variant != 0)) {
        return kModuleInvalidArgument;
    }

    if (ReadStatus()) return kModuleReadFailed;
    // The lamps that are off, bit 0 lamp 1 and bit 1 lamp 2.
    const int off = type == 4 ? ((status & kLampOneOff) ? 1 : 0) | ((status & kLampTwoOff) ? 2 : 0)
                              : (status >> 6) & 3;
    // The full two-bit pattern is compared, so the unselected lamp counts too. Switching lamp 1 on
    // needs off == 2; if lamp 2 is also off (off 3), a write is made. The write only touches the
    // selected bits.
    const int target = on ? (~sel & 3) : sel;
    if (off != target) {
        const uint8_t bits = ((sel & 1) ? kLampOneOutput : 0) | ((sel & 2) ? kLampTwoOutput : 0);
        if (on) p1Image &= ~bits;
        else p1Image |= bits;
        p1Image |= kInputBits;
        if (!WritePort(p0Image, p1Image)) return kModuleWriteFailed;
        // Lamp 2 takes its time to come up.
        if (on && type != 4 && (sel & 2) && stateSynced) Wait(kLampTwoSettleMs);
        if (ReadStatus()) return kModuleReadFailed;
    }
    if (timeoutMs == 0) return kModuleDone;

    const uint8_t selectedOff = ((sel & 1) ? kLampOneOff : 0) | ((sel & 2) ? kLampTwoOff : 0);
    // Switching on is done when every selected lamp reports on. Switching off is done as soon as
    // any selected lamp reports off.
    const auto done = [&] { return on ? (status & selectedOff) == 0 : (status & selectedOff) != 0; };
    if (status & kFaultBit) return kModuleFault;
    if (done()) return kModuleDone;
    timer.Start();
    for (;;) {
        // Polling on and polling off use different periods.
        Wait(on ? kSwitchOnPollMs : kSwitchOffPollMs);
        if (ReadStatus()) return kModuleReadFailed;
        if ((status & kFaultBit) && type != 4) return kModuleFault;
        if (done()) return kModuleDone;
        if (timer.IsElapsed(static_cast<uint32_t>(timeoutMs))) return kModuleTimedOut;
    }
}

int QuorrelLampModule::OpenShutter(int timeoutMs) { return MoveShutter(true, timeoutMs); }
int QuorrelLampModule::CloseShutter(int timeoutMs) { return MoveShutter(false, timeoutMs); }

// The commanded shutter bit is compared with the wanted state, and the port is written only when
// they differ. With timeoutMs 0 the method returns right after.
int QuorrelLampModule::MoveShutter(bool open, int timeoutMs) {
    if (!HasAddress()) return kModuleNotSetUp;
    if (!HasShutter()) return kModuleNoSuchCommand;
    if (ReadStatus()) return kModuleReadFailed;
    if (open != ((status & kShutterOutput) != 0)) {
        if (open) p1Image |= kShutterOutput;
        else p1Image &= ~kShutterOutput;
        if (WriteOutputs()) return kModuleWriteFailed;
    }
    if (timeoutMs == 0) return kModuleDone;
    // Type 4 waits one poll period and reports done without checking the position.
    if (type == 4) {
        Wait(kShutterPollMs);
        return kModuleDone;
    }
    int position = 0;
    if (GetShutterPosition(&position)) return kModuleReadFailed;
    if (position == (open ? 1 : 0)) return kModuleDone;
    timer.Start();
    for (;;) {
        Wait(kShutterPollMs);
        if (GetShutterPosition(&position)) return kModuleReadFailed;
        if (position == (open ? 1 : 0)) return kModuleDone;
        if (timer.IsElapsed(static_cast<uint32_t>(timeoutMs))) return kModuleTimedOut;
    }
}

int QuorrelLampModule::GetStatusWord(int* out) {
    if (!HasAddress()) return kModuleNotSetUp;
    if (HasShutter()) {
        if (ReadStatus()) return kModuleReadFailed;
    } else {
        // Non-shutter types get no port read: status is 256 in remote mode, a bit outside any port
        // byte, and 0 otherwise.
        status = remoteMode ? 256 : 0;
    }
    if (out) *out = status;
    return kModuleDone;
}

int QuorrelLampModule::GetShutterPosition(int* out) {
    if (!HasAddress()) return kModuleNotSetUp;
    if (!HasShutter()) return kModuleNoSuchCommand;
    if (ReadStatus()) return kModuleReadFailed;
    // Type 4 reports its commanded shutter bit; other types report the open input.
    if (out) *out = (status & (type == 4 ? kShutterOutput : kShutterOpenInput)) ? 1 : 0;
    return kModuleDone;
}

// P0 0x7F routes the bus to the sensor while the lamp outputs are kept. The transfer is tried up
// to retries times, and the port images are restored even when it failed. A failed restore is
// reported as kModuleWriteFailed ahead of the transfer result.
int QuorrelLampModule::SensorAccess(const std::function<bool()>& transfer) {
    if (!WritePort(kToSensor, p1Image | kInputBits)) return kModuleWriteFailed;
    Wait(kSensorSettleMs);
    bool done = false;
    for (attempts = 0; attempts < retries && !done; ++attempts) done = transfer();
    if (WriteOutputs()) return kModuleWriteFailed;
    Wait(kSensorSettleMs);
    return done ? kModuleDone : kModuleReadFailed;
}

int QuorrelLampModule::SensorRead(int reg, int* out) {
    uint8_t bytes[2] = {};
    const int r = SensorAccess(
        [&] { return core::I2CReadInMode(interfaceId, kSensorAddress, kI2CReadBytes, reg, 2, bytes); });
    // Only the first byte is used, read as signed: 0xFB gives -5.
    if (r == kModuleDone && out) *out = static_cast<int8_t>(bytes[0]);
    return r;
}

int QuorrelLampModule::SensorWrite(int reg, int value) {
    // Only the low byte is written, so 300 becomes 44; the second byte is 0.
    const uint8_t bytes[2] = {static_cast<uint8_t>(value), 0};
    return SensorAccess(
        [&] { return core::I2CWriteInMode(interfaceId, kSensorAddress, kI2CWriteBytes, reg, 2, bytes); });
}

int QuorrelLampModule::ReadTemperature(int* out) {
    if (!HasAddress()) return kModuleNotSetUp;
    if (type != 0 && type != 2 && type != 3) return kModuleNoSuchCommand;
    return SensorRead(kTemperatureRegister, out);
}

int QuorrelLampModule::ReadAlarmHigh(int* out) {
    if (!HasAddress()) return kModuleNotSetUp;
    if (!HasAlarm()) return kModuleNoSuchCommand;
    return SensorRead(kHighRegister, out);
}

int QuorrelLampModule::ReadAlarmHysteresis(int* out) {
    if (!HasAddress()) return kModuleNotSetUp;
    if (!HasAlarm()) return kModuleNoSuchCommand;
    return SensorRead(kHysteresisRegister, out);
}

int QuorrelLampModule::WriteAlarmHigh(int value) {
    if (!HasAddress()) return kModuleNotSetUp;
    if (!HasAlarm()) return kModuleNoSuchCommand;
    return SensorWrite(kHighRegister, value);
}

int QuorrelLampModule::WriteAlarmHysteresis(int value) {
    if (!HasAddress()) return kModuleNotSetUp;
    if (!HasAlarm()) return kModuleNoSuchCommand;
    return SensorWrite(kHysteresisRegister, value);
}

int QuorrelLampModule::ReadFlashRate(int* out) {
    if (!HasAddress()) return kModuleNotSetUp;
    if (type != 1) return kModuleNoSuchCommand;
    if (!out) return kModuleInvalidArgument;
    // Re-identifies on every call so the code is current. Identify for type 1 can return the
    // SetFlashCounter result.
    if (const int r = Identify()) return r;
    *out = flashRateCode >= 249 ? kTopFlashRates[flashRateCode - 249] : flashRateCode + 1;
    return kModuleDone;
}

int QuorrelLampModule::SetFlashCounter(int count) {
    if (!HasAddress()) return kModuleNotSetUp;
    if (type != 1) return kModuleNoSuchCommand;
    if (!remoteMode) return kModuleLocalOnly;
    // Count 10 is written as 246, and count 0 as 0 after the cast.
    const bool written = WritePort(kCounterStrobe, static_cast<uint8_t>(256 - count));
    // Set even when the write fails, so the next Identify first rewrites the port as all ones;
    // flashCounter changes only on success.
    counterSet = 1;
    if (!written) return kModuleWriteFailed;
    flashCounter = static_cast<uint8_t>(count);
    return kModuleDone;
}

int QuorrelLampModule::SavePowerStatus() {
    if (!HasAddress()) return kModuleNotSetUp;
    if (type != 2) return kModuleNoSuchCommand;
    p0Image &= ~kSavePowerBit;
    const bool first = WritePort(p0Image, p1Image | kInputBits);
    Wait(kSavePowerMs);
    p0Image |= kSavePowerBit;
    // The second write is made even if the first failed, so the bit is never left low on purpose.
    const bool second = WritePort(p0Image, p1Image | kInputBits);
    return first && second ? kModuleDone : kModuleWriteFailed;
}
