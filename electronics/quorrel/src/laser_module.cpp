// Laser modules: a controller with numbered registers (identification,
// information, status flags, counters, the output switch), read and written
// with the register as the transfer's offset. Words are little-endian.
#include <cstdio>
#include <cstring>

#include "interface_ops.h"
#include "light_source_modules.h"
#include "platform/win/time.h"

using namespace quorrel;

namespace {

// Register numbers sent as the transfer offset. Identification and status flags are 2 bytes,
// information and counters 8 bytes each, and 257's counter 4 bytes. Writes use 32 for 4 bytes, 240
// for a word plus a long, and 241 for a float's 4 bytes.
constexpr int kIdentification = 0;
constexpr int kInformation = 1;
constexpr int kCounters = 2;
constexpr int kStatusFlags = 8;
constexpr int kCounter257 = 9;
constexpr int kOutputStatus = 16;
constexpr int kOutputCommand = 17;
constexpr int kWrite257 = 32;
constexpr int kWriteCounters = 240;
constexpr int kWriteWavelength = 241;

// ReadStatusFlags clears this flag until powerTimer reaches kPowerMaskMs after an output
// switch-on.
constexpr uint16_t kPowerUpMaskedBit = 1 << 8;
// Second byte of the output command: SwitchOutput sends 0, and storing the output state sends this
// with the current output bit.
constexpr uint8_t kStoreStateByte = 0x80;

// Little-endian: {0x34, 0x12} gives 0x1234.
uint16_t word(const uint8_t* b) { return static_cast<uint16_t>(b[0] | b[1] << 8); }
uint32_t longWord(const uint8_t* b) { return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24; }
// putWord and putLong are the inverses of word and longWord.
void putWord(uint8_t* b, uint16_t v) {
    b[0] = static_cast<uint8_t>(v);
    b[1] = static_cast<uint8_t>(v >> 8);
}
void putLong(uint8_t* b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Attempts of a transfer with 2^n ms before attempt n.
bool withBackoff(int tries, const std::function<void(uint32_t)>& wait, const std::function<bool()>& transfer) {
    // The first attempt has no wait, so 4 tries wait 2, 4 and 8 ms, 14 ms in all; with tries 0 or
    // fewer no transfer is made.
    for (int n = 0; n < tries; ++n) {
        if (n > 0) wait(1u << n);
        if (transfer()) return true;
    }
    return false;
}

// Example: 5400 seconds gives "1.5 h".
std::string hours(int32_t seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f h", seconds / 3600.0);
    return text;
}

}  // namespace

QuorrelLaserModule::QuorrelLaserModule(ModulePause pause) : pause_(std::move(pause)) {}

void QuorrelLaserModule::Wait(uint32_t milliseconds) {
    if (pause_) pause_(milliseconds);
    else win::Sleep(milliseconds);
}

bool QuorrelLaserModule::HasAddress() const { return address > 0 && interfaceId > 0; }

// Resets attempts and counts each transfer made through withBackoff.
bool QuorrelLaserModule::Attempt(const std::function<bool()>& transfer, int tries) {
    attempts = 0;
    return withBackoff(tries, [this](uint32_t ms) { Wait(ms); }, [&] {
        ++attempts;
        return transfer();
    });
}

// Makes retries + 1 tries, so retries 0 still makes one transfer.
bool QuorrelLaserModule::ReadRegister(int reg, int count, uint8_t* out) {
    return Attempt([&] { return core::I2CReadInMode(interfaceId, address, kI2CReadBytes, reg, count, out); },
                   retries + 1);
}

bool QuorrelLaserModule::WriteRegister(int reg, int count, const uint8_t* data) {
    return Attempt([&] { return core::I2CWriteInMode(interfaceId, address, kI2CWriteBytes, reg, count, data); },
                   retries + 1);
}

// The address is kBaseAddress + 2 * position. The wait lambda uses pause by reference, and pause
// is moved into the module only after both backoff loops are done. The caller owns the module
// created with new, and Identify's result is ignored.
bool QuorrelLaserModule::ProbeLaserModule(int interfaceId, int position, QuorrelLaserModule** out, ModulePause pause) {
    if (!out || position < 0 || position >= kModulePositions) return false;
    const int address = kBaseAddress + 2 * position;
    if (!core::I2CProbe(interfaceId, address)) return false;
    const auto wait = [&pause](uint32_t ms) {
        if (pause) pause(ms);
        else win::Sleep(ms);
    };
    uint8_t bytes[2] = {};
    // The controller may need a few transfers to wake up: the status flags first, whatever they say.
    withBackoff(kProbeAttempts, wait, [&] {
        return core::I2CReadInMode(interfaceId, address, kI2CReadBytes, kStatusFlags, 2, bytes);
    });
    if (!withBackoff(kProbeAttempts, wait, [&] {
            return core::I2CReadInMode(interfaceId, address, kI2CReadBytes, kIdentification, 2, bytes);
        }))
        return false;
    // Only the low nibble of byte 1 counts: 0 or 8 is accepted, any other value rejects the
    // address.
    const int kind = bytes[1] & 0x0F;
    if (kind != 0 && kind != 8) return false;
    auto* module = new QuorrelLaserModule(std::move(pause));
    module->interfaceId = interfaceId;
    module->address = address;
    module->Identify();
    *out = module;
    return true;
}

int QuorrelLaserModule::Identify() {
    if (!HasAddress()) return kModuleNotSetUp;
    uint8_t bytes[2];
    if (!ReadRegister(kIdentification, 2, bytes)) return kModuleReadFailed;
    model = bytes[0] & 0x0F;
    variant = bytes[1] >> 4;
    const int kind = bytes[1] & 0x0F;
    // Kinds 0 and 8 give kLaserModuleType itself; any other kind is added to it.
    type = static_cast<uint8_t>(kLaserModuleType + (kind != 0 && kind != 8 ? kind : 0));
    if (const int r = ReadOutputStatus()) return r;
    // Only the first successful identification copies the output state into powerWanted.
    if (firstStatus) {
        powerWanted = outputOn;
        firstStatus = 0;
    }
    return kModuleDone;
}

// Restarts statusTimer at each read, so ReadOutputStatus and Refresh skip a reread until
// kStatusFreshMs passes. The 4-byte buffer is reused for the counter read, and statusStale clears
// only when both reads succeed.
int QuorrelLaserModule::ReadStatusFlags(uint16_t* out) {
    if (!HasAddress()) return kModuleNotSetUp;
    uint8_t bytes[4];
    if (!ReadRegister(kStatusFlags, 2, bytes)) return kModuleReadFailed;
    statusTimer.Start();
    statusFlags = word(bytes);
    // The flag settles only some time after the output was switched on.
    if (!powerTimer.IsElapsed(kPowerMaskMs)) statusFlags &= ~kPowerUpMaskedBit;
    flag0 = statusFlags & 1;
    flag7 = (statusFlags >> 7) & 1;
    flag8 = (statusFlags >> 8) & 1;
    flag9 = (statusFlags >> 9) & 1;
    securityLock = (statusFlags >> 10) & 1;
    // Bits 11-15 give five bits; securityLock blocks switching on.
    upperBits = statusFlags >> 11;
    firstClearBit = 0;
    // firstClearBit is the 1-based index of the lowest zero among the five bits, or 0 if all are
    // set. Example: upperBits 0b00011 gives 3.
    for (int i = 0; i < 5; ++i)
        if (!(upperBits & (1 << i))) {
            firstClearBit = static_cast<uint8_t>(i + 1);
            break;
        }
    if (out) *out = statusFlags;
    if (!ReadRegister(kCounter257, 4, bytes)) return kModuleReadFailed;
    seconds257 = static_cast<int32_t>(longWord(bytes));
    statusStale = 0;
    return kModuleDone;
}

int QuorrelLaserModule::ReadOutputStatus() {
    if (!HasAddress()) return kModuleNotSetUp;
    // Flags are reread first only when they are older than kStatusFreshMs.
    if (statusTimer.IsElapsed(kStatusFreshMs))
        if (const int r = ReadStatusFlags(nullptr)) return r;
    uint8_t bytes[2];
    if (!ReadRegister(kOutputStatus, 2, bytes)) return kModuleReadFailed;
    outputStatus = word(bytes);
    outputOn = outputStatus & 1;
    return kModuleDone;
}

int QuorrelLaserModule::ReadInfo() {
    if (!HasAddress()) return kModuleNotSetUp;
    uint8_t info[8], counters[8];
    // Information bytes 0-5 give three words. Counter bytes 0-3 hold seconds258, and bytes 4-7
    // hold the float's bit pattern.
    if (!ReadRegister(kInformation, 8, info) || !ReadRegister(kCounters, 8, counters)) return kModuleReadFailed;
    firmwareVersion = word(info);
    dateWord = word(info + 2);
    value256 = word(info + 4);
    seconds258 = static_cast<int32_t>(longWord(counters));
    const uint32_t bits = longWord(counters + 4);
    std::memcpy(&wavelength, &bits, sizeof wavelength);
    char text[32];
    // Firmware 123 gives "1.23".
    std::snprintf(text, sizeof text, "%d.%02d", firmwareVersion / 100, firmwareVersion % 100);
    firmwareText = text;
    // The date word packs the year since 2000 in bits 9-15, the month in bits 5-8 and the day in
    // bits 0-4.
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", (dateWord >> 9) + 2000, (dateWord >> 5) & 0x0F, dateWord & 0x1F);
    dateText = text;
    infoStale = 0;
    return kModuleDone;
}

// Flags are always reread here, and ReadOutputStatus then skips its own reread because statusTimer
// was just restarted. Being already in the wanted state returns done with no write. securityLock
// blocks only switching on.
int QuorrelLaserModule::SwitchOutput(bool on) {
    if (!HasAddress()) return kModuleNotSetUp;
    if (const int r = ReadStatusFlags(nullptr)) return r;
    if (const int r = ReadOutputStatus()) return r;
    if ((outputOn != 0) == on) return kModuleDone;
    if (on && securityLock) return kModuleSecurityLock;
    const uint8_t command[2] = {static_cast<uint8_t>(on ? 1 : 0), 0};
    if (!WriteRegister(kOutputCommand, 2, command)) return kModuleWriteFailed;
    // Starting powerTimer makes the next reads mask the power-up flag bit.
    if (on) powerTimer.Start();
    Wait(kSwitchSettleMs);
    if (const int r = ReadOutputStatus()) return r;
    // After the settle wait, an output that has not reached the wanted state is reported as
    // kModuleTimedOut.
    return (outputOn != 0) == on ? kModuleDone : kModuleTimedOut;
}

int QuorrelLaserModule::Refresh() {
    // Flags refresh when marked stale or when aged; information refreshes only when marked stale.
    if (statusStale || statusTimer.IsElapsed(kStatusFreshMs))
        if (const int r = ReadStatusFlags(nullptr)) return r;
    if (infoStale)
        if (const int r = ReadInfo()) return r;
    return kModuleDone;
}

// Formats the cached fields without any bus access. For kUpperBits the most significant bit comes
// first, so 6 gives "00110". An unknown id leaves text untouched.
int QuorrelLaserModule::Text(int id, std::string* text) {
    char buffer[40];
    switch (id) {
        case kFirmware: *text = firmwareText; return kModuleDone;
        case kDate: *text = dateText; return kModuleDone;
        case kValue256: std::snprintf(buffer, sizeof buffer, "%d", value256); break;
        case kHours257: *text = hours(seconds257); return kModuleDone;
        case kHours258: *text = hours(seconds258); return kModuleDone;
        case kUpperBits:
            for (int i = 4; i >= 0; --i) buffer[4 - i] = (upperBits >> i) & 1 ? '1' : '0';
            buffer[5] = '\0';
            break;
        case kFirstClearBit: std::snprintf(buffer, sizeof buffer, "%d", firstClearBit); break;
        case kWavelength: std::snprintf(buffer, sizeof buffer, "%.3f nm", wavelength); break;
        default: return kModuleUnknownProperty;
    }
    *text = buffer;
    return kModuleDone;
}

int QuorrelLaserModule::GetStringProperty(int id, int capacity, char* out) {
    std::string probe;
    // This first call only checks the id before any bus access.
    if (Text(id, &probe) == kModuleUnknownProperty) return kModuleUnknownProperty;
    if (!out || capacity < 1) return kModuleInvalidArgument;
    const bool flagsWereStale = statusStale || statusTimer.IsElapsed(kStatusFreshMs);
    if (const int r = Refresh()) return r;
    // These two are always served from a fresh read: if Refresh did not reread the flags, they are
    // read here.
    if ((id == kUpperBits || id == kFirstClearBit) && !flagsWereStale)
        if (const int r = ReadStatusFlags(nullptr)) return r;
    std::string text;
    Text(id, &text);
    const size_t room = static_cast<size_t>(capacity);
    // The identification texts need room for their zero; the others may fill
    // the buffer exactly. A text that does not fit is cut with its zero.
    const bool withZero = id == kFirmware || id == kDate;
    // Firmware and date need room for the zero. Firmware "1.23" with capacity 4 becomes "1.2" plus
    // a zero and returns kModuleTextCut. "1.5 h" with capacity 5 fits exactly, with no zero
    // written.
    if (text.size() + (withZero ? 1 : 0) > room) {
        std::memcpy(out, text.data(), room - 1);
        out[room - 1] = '\0';
        return kModuleTextCut;
    }
    std::memcpy(out, text.data(), text.size());
    if (text.size() < room) out[text.size()] = '\0';
    return kModuleDone;
}

// kHours257 and kHours258 return raw seconds here, not hours; kPowerWanted falls to the default
// case.
int QuorrelLaserModule::GetIntProperty(int id, int* out) {
    if (id != kFirmware && id != kValue256 && id != kHours257 && id != kHours258 && id != kUpperBits &&
        id != kFirstClearBit && id != kPowerWanted)
        return kModuleUnknownProperty;
    if (!out) return kModuleInvalidArgument;
    const bool flagsWereStale = statusStale || statusTimer.IsElapsed(kStatusFreshMs);
    if (const int r = Refresh()) return r;
    if ((id == kUpperBits || id == kFirstClearBit) && !flagsWereStale)
        if (const int r = ReadStatusFlags(nullptr)) return r;
    switch (id) {
        case kFirmware: *out = firmwareVersion; break;
        case kValue256: *out = value256; break;
        case kHours257: *out = seconds257; break;
        case kHours258: *out = seconds258; break;
        case kUpperBits: *out = upperBits; break;
        case kFirstClearBit: *out = firstClearBit; break;
        default: *out = powerWanted ? 1 : 0; break;
    }
    return kModuleDone;
}

int QuorrelLaserModule::GetDoubleProperty(int id, double* out) {
    if (id != kWavelength) return kModuleUnknownProperty;
    if (!out) return kModuleInvalidArgument;
    // wavelength changes only when the information is reread.
    if (const int r = Refresh()) return r;
    *out = wavelength;
    return kModuleDone;
}

int QuorrelLaserModule::SetIntProperty(int id, int value) {
    if (id != kValue256 && id != kHours257 && id != kHours258 && id != kStoreOutputState)
        return kModuleUnknownProperty;
    if (!HasAddress()) return kModuleNotSetUp;
    if (statusTimer.IsElapsed(kStatusFreshMs))
        if (const int r = ReadStatusFlags(nullptr)) return r;
    // value256 and seconds258 go out together in one write. The unchanged one comes from the
    // cache, reread first if stale, so it is kept. value256 is sent as 16 bits: 70000 goes out as
    // 4464.
    if (id == kValue256 || id == kHours258) {
        if (infoStale)
            if (const int r = ReadInfo()) return r;
        const int32_t newValue256 = id == kValue256 ? value : value256;
        const int32_t newSeconds258 = id == kHours258 ? value : seconds258;
        uint8_t data[6];
        putWord(data, static_cast<uint16_t>(newValue256));
        putLong(data + 2, static_cast<uint32_t>(newSeconds258));
        if (!WriteRegister(kWriteCounters, 6, data)) return kModuleWriteFailed;
        value256 = newValue256;
        seconds258 = newSeconds258;
        // Marking stale makes the next Refresh read back what the controller stored.
        infoStale = 1;
        return kModuleDone;
    }
    if (id == kHours257) {
        if (statusStale)
            if (const int r = ReadStatusFlags(nullptr)) return r;
        uint8_t data[4];
        putLong(data, static_cast<uint32_t>(value));
        if (!WriteRegister(kWrite257, 4, data)) return kModuleWriteFailed;
        seconds257 = value;
        statusStale = 1;
        return kModuleDone;
    }
    // Stores the current output bit together with kStoreStateByte.
    if (const int r = ReadOutputStatus()) return r;
    const uint8_t command[2] = {outputOn, kStoreStateByte};
    if (!WriteRegister(kOutputCommand, 2, command)) return kModuleWriteFailed;
    statusStale = 1;
    return kModuleDone;
}

int QuorrelLaserModule::SetDoubleProperty(int id, double value) {
    // Unlike the getter, an unknown id here gives kModuleInvalidArgument.
    if (id != kWavelength) return kModuleInvalidArgument;
    if (!HasAddress()) return kModuleNotSetUp;
    if (infoStale)
        if (const int r = ReadInfo()) return r;
    wavelength = static_cast<float>(value);
    uint32_t bits = 0;
    // The float's bit pattern is sent little-endian, as ReadInfo reads it back.
    std::memcpy(&bits, &wavelength, sizeof bits);
    uint8_t data[4];
    putLong(data, bits);
    if (!WriteRegister(kWriteWavelength, 4, data)) return kModuleWriteFailed;
    return kModuleDone;
}
