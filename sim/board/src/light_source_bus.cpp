// Lamp and laser modules on the board's bus, and the board's hands on them.
#include "light_source_bus.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "block_layout.h"
#include "board_model.h"

namespace sim::board {
namespace {

using namespace lamp_port;
using layout::kModeRead;
using layout::kModeReadAt;
using layout::kModeWrite;
using layout::kModeWriteAt;

// An address nobody takes: the transfer is not acknowledged.
constexpr uint16_t kUnanswered = kDriverErrorNoAcknowledge;

// Laser registers: the module's own numbers, kept apart from the library's
// on purpose, so that a wrong number on either side fails a test.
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
constexpr uint8_t kStoreState = 0x80;

// Sensor registers.
constexpr int kTemperature = 0;
constexpr int kHysteresis = 2;
constexpr int kHighLimit = 3;

int PositionOf(uint8_t address, uint8_t base) {
    // Each position takes two addresses from the base: base + 4 is position 2, and odd offsets or
    // addresses out of range give -1.
    if (address < base || address >= base + 2 * kLightSourcePositions || (address - base) % 2) return -1;
    return (address - base) / 2;
}

LampModule* LampAt(LightSourceModules& m, uint8_t address) {
    auto it = m.lamps.find(PositionOf(address, kLampModuleBase));
    return it == m.lamps.end() ? nullptr : &it->second;
}

LaserModule* LaserAt(LightSourceModules& m, uint8_t address) {
    auto it = m.lasers.find(PositionOf(address, kLaserModuleBase));
    return it == m.lasers.end() ? nullptr : &it->second;
}

// The lamp module whose P0 bit 7 routes the bus to its sensor; with two
// routed at once the one at the lower position answers.
template <typename Modules>
auto* Routed(Modules& m) {
    // The map iterates by ascending position, so this picks the lowest-positioned lamp with
    // kToSensor clear in p0Out.
    decltype(&m.lamps.begin()->second) routed = nullptr;
    for (auto& [position, lamp] : m.lamps)
        if (!routed && !(lamp.p0Out & kToSensor)) routed = &lamp;
    return routed;
}

// ---------------------------------------------------------------------------
// Lamp modules.

bool SwitchesLamps(const LampModule& lamp) { return lamp.type == 0 || lamp.type == 2 || lamp.type == 4; }

void Follow(LampModule& lamp) {
    if (SwitchesLamps(lamp)) {
        // Switching types (0, 2, 4) treat lamp outputs as active low, so a clear bit means on. The
        // shutter output is active high for every type.
        lamp.lampOn[0] = !(lamp.p1Out & kLampOneOutput);
        lamp.lampOn[1] = !(lamp.p1Out & kLampTwoOutput);
    }
    lamp.shutterOpen = (lamp.p1Out & kShutterOutput) != 0;
}

uint8_t P0(const LampModule& lamp) {
    const uint8_t upper = lamp.type == 1 ? static_cast<uint8_t>(lamp.remote ? 0x40 : 0)
                                         : static_cast<uint8_t>((lamp.powerClass & 3) << 5);
    // Type 2, variant 1, power class 3 with kToSensor clear reads 2 | 1 << 3 | 3 << 5 = 0x6A. Type
    // 1 shows the remote flag as 0x40 instead of a power class.
    return static_cast<uint8_t>((lamp.p0Out & kToSensor) | (lamp.type & 7) | (lamp.variant & 3) << 3 | upper);
}

uint8_t P1(LampModule& lamp) {
    ++lamp.portReads;
    if (lamp.type == 1) return static_cast<uint8_t>(255 - lamp.flashRateCode);
    // After an output change, the old states are reported for settleReads reads. With 2, the first
    // read counts down to 1 and the second applies Follow before building the byte.
    if (lamp.pendingReads > 0 && --lamp.pendingReads == 0) Follow(lamp);
    bool lampTwoOff = !lamp.lampOn[1];
    // A blinking lamp two flips phase on every read, so successive reads alternate whatever lampOn
    // says.
    if (lamp.blinking) lampTwoOff = (lamp.blinkPhase = !lamp.blinkPhase);
    uint8_t p1 = lamp.p1Out & (kShutterOutput | kLampOneOutput | kLampTwoOutput);
    if (lampTwoOff) p1 |= kLampTwoOff;
    if (!lamp.lampOn[0]) p1 |= kLampOneOff;
    if (lamp.fault) p1 |= kFault;
    if (lamp.shutterOpen) p1 |= kShutterOpen;
    return p1;
}

void WritePort(LampModule& lamp, const uint8_t* data, uint8_t count) {
    const uint8_t p0 = data[0];
    // A one-byte write keeps P1 as it was.
    const uint8_t p1 = count > 1 ? data[1] : lamp.p1Out;
    lamp.portWrites.push_back({p0, p1});
    // The type-1 counter strobe logs 256 - p1 flashes, with 0 standing for 256: p1 = 200 logs 56.
    if (lamp.type == 1 && p0 == kCounterStrobe && count > 1) lamp.flashCounts.push_back(p1 == 0 ? 256 : 256 - p1);
    // Compared before p1Out is overwritten. Writes that leave the three outputs alone do not
    // restart settling, and settleReads 0 follows at once.
    const bool outputsChanged = ((p1 ^ lamp.p1Out) & (kShutterOutput | kLampOneOutput | kLampTwoOutput)) != 0;
    lamp.p0Out = p0;
    lamp.p1Out = p1;
    if (!outputsChanged || lamp.type == 1) return;
    lamp.pendingReads = lamp.settleReads;
    if (lamp.settleReads == 0) Follow(lamp);
}

uint16_t LampTransfer(LampModule& lamp, uint8_t mode, uint8_t count, uint8_t* data) {
    if (count < 1 || count > 2) return kUnanswered;
    if (mode == kModeWrite) {
        WritePort(lamp, data, count);
        return 0;
    }
    if (mode != kModeRead) return kUnanswered;
    data[0] = P0(lamp);
    if (count > 1) data[1] = P1(lamp);
    return 0;
}

uint16_t SensorTransfer(LightSourceModules& m, uint8_t mode, uint8_t reg, uint8_t count, uint8_t* data) {
    LampModule* routed = Routed(m);
    // The sensor answers only through a routed lamp, using that lamp's sensor array indexed by
    // register number.
    if (!routed || count < 1 || count > 2) return kUnanswered;
    LampModule& lamp = *routed;
    if (mode == kModeReadAt && (reg == kTemperature || reg == kHysteresis || reg == kHighLimit)) {
        data[0] = static_cast<uint8_t>(lamp.sensor[reg]);
        if (count > 1) data[1] = 0;
        return 0;
    }
    // Temperature is read-only: a write to register 0 gets no acknowledge.
    if (mode == kModeWriteAt && (reg == kHysteresis || reg == kHighLimit)) {
        lamp.sensor[reg] = static_cast<int8_t>(data[0]);
        lamp.sensorWrites.push_back({reg, data[0]});
        return 0;
    }
    return kUnanswered;
}

// ---------------------------------------------------------------------------
// Laser modules.

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    // Low byte first; Word and Long read the same order back.
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v));
    Put16(out, static_cast<uint16_t>(v >> 16));
}
uint16_t Word(const uint8_t* b) { return static_cast<uint16_t>(b[0] | b[1] << 8); }
uint32_t Long(const uint8_t* b) { return static_cast<uint32_t>(Word(b)) | static_cast<uint32_t>(Word(b + 2)) << 16; }

bool ReadRegister(const LaserModule& laser, int reg, std::vector<uint8_t>& out) {
    uint32_t bits = 0;
    // The wavelength float travels as its raw 32-bit pattern in the counters register's second
    // half.
    std::memcpy(&bits, &laser.wavelength, sizeof bits);
    switch (reg) {
        case kIdentification:
            // Identification replaces out and the other registers append to it; LaserTransfer
            // passes an empty vector.
            out = {static_cast<uint8_t>(laser.model & 0x0F),
                   static_cast<uint8_t>(laser.variant << 4 | (laser.kind & 0x0F))};
            return true;
        case kInformation:
            Put16(out, laser.firmware);
            Put16(out, laser.date);
            Put16(out, laser.value256);
            Put16(out, laser.spare);
            return true;
        case kCounters:
            Put32(out, laser.seconds258);
            Put32(out, bits);
            return true;
        case kStatusFlags: Put16(out, laser.flags); return true;
        case kCounter257: Put32(out, laser.seconds257); return true;
        case kOutputStatus: Put16(out, laser.outputOn ? 1 : 0); return true;
        default: return false;
    }
}

bool WriteRegister(LaserModule& laser, int reg, uint8_t count, const uint8_t* data) {
    switch (reg) {
        case kOutputCommand:
            if (count != 2) return false;
            // The second byte picks the action: kStoreState saves data[0] as the stored state, 0
            // switches the output when outputFollows, and any other value is accepted without
            // effect.
            if (data[1] == kStoreState) {
                laser.storedState = data[0] != 0;
            } else if (data[1] == 0 && laser.outputFollows) {
                const bool on = data[0] == 1;
                // The security lock blocks switching on but not switching off.
                if (!on || !(laser.flags & LaserModule::kSecurityLock)) laser.outputOn = on;
            }
            return true;
        case kWrite257:
            if (count != 4) return false;
            laser.seconds257 = Long(data);
            return true;
        case kWriteCounters:
            if (count != 6) return false;
            laser.value256 = Word(data);
            laser.seconds258 = Long(data + 2);
            return true;
        case kWriteWavelength: {
            if (count != 4) return false;
            const uint32_t bits = Long(data);
            std::memcpy(&laser.wavelength, &bits, sizeof bits);
            return true;
        }
        default: return false;
    }
}

// Reads and writes name their register as the offset (modes 33 and 17), or
// go on from the register last named (a plain read), or name it in their
// first byte (a plain write), as a register controller on the bus does.
uint16_t LaserTransfer(LaserModule& laser, uint8_t mode, uint8_t reg, uint8_t count, uint8_t* data) {
    ++laser.transfers;
    // The unanswered counter swallows only addressed transfers; plain reads and writes leave it
    // alone.
    if ((mode == kModeReadAt || mode == kModeWriteAt) && laser.unanswered > 0) {
        --laser.unanswered;
        return kUnanswered;
    }
    if (mode == kModeReadAt || mode == kModeRead) {
        if (mode == kModeReadAt) laser.pointer = reg;
        std::vector<uint8_t> bytes;
        if (!ReadRegister(laser, laser.pointer, bytes)) return kUnanswered;
        // Reading past the register gives the idle bus.
        for (uint8_t i = 0; i < count; ++i) data[i] = i < bytes.size() ? bytes[i] : 0xFF;
        return 0;
    }
    if (mode == kModeWrite) {
        if (count < 1) return kUnanswered;
        // A one-byte plain write only moves the pointer for a later plain read. Longer ones drop
        // the register byte: {17, 1, 0} writes {1, 0} to the output command.
        laser.pointer = data[0];
        if (count == 1) return 0;
        reg = data[0];
        ++data;
        --count;
    } else if (mode != kModeWriteAt) {
        return kUnanswered;
    }
    laser.pointer = reg;
    if (!WriteRegister(laser, reg, count, data)) return kUnanswered;
    // Only accepted writes are logged, without the register byte.
    laser.writes.push_back({reg, std::vector<uint8_t>(data, data + count)});
    return 0;
}

}  // namespace

bool ClaimsLightSourceAddress(const LightSourceModules& m, uint8_t address) {
    if (address == kModuleSensorAddress) return !m.lamps.empty();
    return m.lamps.count(PositionOf(address, kLampModuleBase)) || m.lasers.count(PositionOf(address, kLaserModuleBase));
}

bool LightSourceAnswers(const LightSourceModules& m, uint8_t address) {
    if (address == kModuleSensorAddress) return Routed(m) != nullptr;
    return ClaimsLightSourceAddress(m, address);
}

uint16_t LightSourceTransfer(LightSourceModules& m, uint8_t address, uint8_t mode, uint8_t offset, uint8_t count,
                             uint8_t* data, BusTransfer* record) {
    const bool write = mode == kModeWrite || mode == kModeWriteAt;
    // The record is filled before any check so refused transfers are recorded too.
    record->address = address;
    record->mode = mode;
    record->offset = offset;
    record->count = count;
    record->write = write;
    record->data.clear();
    // The modules know the short transfers only, of the block's eight data bytes.
    if (mode != kModeWrite && mode != kModeWriteAt && mode != kModeRead && mode != kModeReadAt) return kUnanswered;
    // More than eight bytes is refused as a bad structure, before any module sees it.
    if (count > 8) return kDriverErrorBadStruct;
    uint16_t error = kUnanswered;
    if (address == kModuleSensorAddress) error = SensorTransfer(m, mode, offset, count, data);
    else if (LampModule* lamp = LampAt(m, address)) error = LampTransfer(*lamp, mode, count, data);
    else if (LaserModule* laser = LaserAt(m, address)) error = LaserTransfer(*laser, mode, offset, count, data);
    // Data is kept for successful transfers and every write. For a plain laser write this includes
    // the register byte, since LaserTransfer advanced only its own copy of the pointer.
    if (error == 0 || write) record->data.assign(data, data + count);
    return error;
}

// ---------------------------------------------------------------------------
// The board's hands on its modules.

LightSourceModules Board::LightSources() const {
    // Returns a copy taken under the lock, unaffected by later edits.
    std::lock_guard<std::mutex> g(lock_);
    return model_->config.lightSources;
}

void Board::EditLightSources(const std::function<void(LightSourceModules&)>& edit) {
    // The edit runs under the board's non-recursive mutex, so it must not call Board methods that
    // take the same lock.
    std::lock_guard<std::mutex> g(lock_);
    edit(model_->config.lightSources);
}

}  // namespace sim::board
