#pragma once
// Light-source modules on a device's I2C bus, for the module and light-source
// tests: lamp modules behind their two-byte port with the temperature sensor
// at 0x9A behind each, and laser modules with their registers. The device is
// the shutter tests' transport, so the shutter and the exposure search run on
// the same bus.
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "interface_ops.h"
#include "light_source_modules.h"
#include "peripheral_transport.h"
#include "ticking_time_source.h"

// One lamp module's port: P0 and P1 inputs, the outputs last written, and
// lamps and shutter that follow the outputs after `settleReads` port reads
// (-1: never).
struct FakeLamp {
    uint8_t type = 0, variant = 0, powerClass = 1;
    bool remote = false;            // flash lamps: P0 bit 6
    uint8_t flashRateCode = 0;      // flash lamps: P1 reads 255 - code
    bool lampOn[2] = {false, false};  // lamp 1, lamp 2
    bool shutterOpen = true;          // the position input, as the outputs start
    bool fault = false;
    bool blinking = false;  // the lamp 2 status toggles at every read
    int settleReads = 0;
    uint8_t p0Out = 0xFF, p1Out = 0xFF;
    int pending = 0;
    // The sensor behind the module: registers 0 temperature, 2 hysteresis, 3 high limit.
    std::array<int, 4> sensor = {23, 0, 70, 90};
    std::vector<std::array<uint8_t, 2>> portWrites;
    std::vector<std::pair<int, int>> sensorWrites;  // register, value

    uint8_t P0() const { return static_cast<uint8_t>((p0Out & 0x80) | type | variant << 3 | (type == 1 ? remote << 6 : powerClass << 5)); }
    uint8_t P1() {
        if (type == 1) return static_cast<uint8_t>(255 - flashRateCode);
        if (pending > 0 && --pending == 0) Follow();
        bool lamp2Off = !lampOn[1];
        if (blinking) lamp2Off = (blinkPhase_ ^= 1);
        return static_cast<uint8_t>((p1Out & 0xE0) | lamp2Off | !lampOn[0] << 1 | fault << 3 | shutterOpen << 4);
    }
    void Written(uint8_t p0, uint8_t p1) {
        portWrites.push_back({p0, p1});
        const bool outputsChanged = (p1 & 0xE0) != (p1Out & 0xE0);
        p0Out = p0;
        p1Out = p1;
        if (!outputsChanged || type == 1) return;
        pending = settleReads;
        if (settleReads == 0) Follow();
    }
    void Follow() {
        lampOn[0] = !(p1Out & 0x40);
        lampOn[1] = !(p1Out & 0x80);
        shutterOpen = p1Out & 0x20;
    }

private:
    bool blinkPhase_ = false;
};

// A laser module's registers; it may leave its first transfers unanswered.
struct FakeLaser {
    uint8_t model = 3, variant = 1, kind = 0;
    uint16_t firmware = 105, date = (21 << 9) | (3 << 5) | 4;
    uint16_t value256 = 7;
    uint32_t seconds258 = 45000;  // 12.5 h
    float wavelength = 650.0f;
    uint16_t flags = 0x1800 | 0x0100;  // bits 11 and 12 set: the first clear bit is bit 13
    uint32_t seconds257 = 3600;
    bool outputOn = false;
    bool outputFollows = true;  // an output command switches the output
    int unanswered = 0;
    std::vector<std::pair<int, std::vector<uint8_t>>> writes;  // register, bytes
    int reads = 0;

    bool Read(int reg, int count, uint8_t* out) {
        ++reads;
        if (unanswered > 0) {
            --unanswered;
            return false;
        }
        std::vector<uint8_t> bytes;
        auto put16 = [&](uint16_t v) { bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8)}); };
        auto put32 = [&](uint32_t v) { put16(uint16_t(v)); put16(uint16_t(v >> 16)); };
        uint32_t bits = 0;
        std::memcpy(&bits, &wavelength, 4);
        switch (reg) {
            case 0: bytes = {model, static_cast<uint8_t>(variant << 4 | kind)}; break;
            case 1: put16(firmware); put16(date); put16(value256); put16(0); break;
            case 2: put32(seconds258); put32(bits); break;
            case 8: put16(flags); break;
            case 9: put32(seconds257); break;
            case 16: put16(outputOn ? 1 : 0); break;
            default: return false;
        }
        if (static_cast<int>(bytes.size()) != count) return false;
        std::memcpy(out, bytes.data(), bytes.size());
        return true;
    }
    bool Write(int reg, int count, const uint8_t* data) {
        if (unanswered > 0) {
            --unanswered;
            return false;
        }
        writes.push_back({reg, std::vector<uint8_t>(data, data + count)});
        const auto at16 = [&](int i) { return static_cast<uint16_t>(data[i] | data[i + 1] << 8); };
        const auto at32 = [&](int i) { return static_cast<uint32_t>(at16(i) | at16(i + 2) << 16); };
        if (reg == 17 && count == 2 && data[1] == 0 && outputFollows) outputOn = data[0] == 1;
        if (reg == 32 && count == 4) seconds257 = at32(0);
        if (reg == 240 && count == 6) {
            value256 = at16(0);
            seconds258 = at32(2);
        }
        if (reg == 241 && count == 4) {
            const uint32_t bits = at32(0);
            std::memcpy(&wavelength, &bits, 4);
        }
        return true;
    }
};

class LightSourceBus : public PeripheralTransport {
public:
    static constexpr int kId = 3;
    std::map<int, FakeLamp> lamps;    // by position
    std::map<int, FakeLaser> lasers;  // by position
    // Sensor transfers while no module routes the bus to it.
    int strayedSensorTransfers = 0;
    // Reads of the lamp modules' ports, and reads still to fail by address.
    int portReads = 0;
    std::map<int, int> failReads;

    FakeLamp& Lamp(int position) { return lamps[position]; }
    // A fresh lamp module of the type and variant at the position.
    FakeLamp& LampWith(int type, int variant, int position = 0) {
        FakeLamp& lamp = lamps[position] = FakeLamp{};
        lamp.type = static_cast<uint8_t>(type);
        lamp.variant = static_cast<uint8_t>(variant);
        return lamp;
    }
    FakeLaser& Laser(int position) { return lasers[position]; }

    bool I2C_Probe(int address) override { return Target(address).first || Target(address).second; }
    bool I2C_Read(int address, int mode, int offset, int length, uint8_t* out) override {
        if (address == QuorrelLampModule::kSensorAddress) {
            FakeLamp* routed = Routed();
            if (!routed || mode != quorrel::kI2CReadBytes || length != 2 || offset > 3) return Fail();
            out[0] = static_cast<uint8_t>(routed->sensor[offset]);
            out[1] = 0;
            return true;
        }
        if (failReads[address] > 0) {
            --failReads[address];
            return Fail();
        }
        auto [lamp, laser] = Target(address);
        if (lamp && mode == quorrel::kI2CReadByte && length == 2) {
            ++portReads;
            out[0] = lamp->P0();
            out[1] = lamp->P1();
            return true;
        }
        if (laser && mode == quorrel::kI2CReadBytes && laser->Read(offset, length, out)) return true;
        return Fail();
    }
    bool I2C_Write(int address, int mode, int offset, int length, const uint8_t* data) override {
        if (address == QuorrelLampModule::kSensorAddress) {
            FakeLamp* routed = Routed();
            if (!routed || mode != quorrel::kI2CWriteBytes || length != 2 || offset > 3) return Fail();
            routed->sensor[offset] = static_cast<int8_t>(data[0]);
            routed->sensorWrites.push_back({offset, data[0]});
            return true;
        }
        auto [lamp, laser] = Target(address);
        if (lamp && mode == quorrel::kI2CWriteByte && length == 2) {
            lamp->Written(data[0], data[1]);
            return true;
        }
        if (laser && mode == quorrel::kI2CWriteBytes && laser->Write(offset, length, data)) return true;
        return Fail();
    }

    using CNorvikDevice::LampAt;
    using CNorvikDevice::LaserAt;
    using CNorvikDevice::flashLampCount;
    using CNorvikDevice::otherLampCount;
    using CNorvikDevice::secondGenerationCount;
    using CNorvikDevice::shutterStateUnknown;

private:
    std::pair<FakeLamp*, FakeLaser*> Target(int address) {
        if (address >= 0x40 && address <= 0x4A && !(address & 1) && lamps.count((address - 0x40) / 2))
            return {&lamps[(address - 0x40) / 2], nullptr};
        if (address >= 0x60 && address <= 0x6A && !(address & 1) && lasers.count((address - 0x60) / 2))
            return {nullptr, &lasers[(address - 0x60) / 2]};
        return {nullptr, nullptr};
    }
    FakeLamp* Routed() {
        for (auto& [position, lamp] : lamps)
            if (!(lamp.p0Out & 0x80)) return &lamp;
        ++strayedSensorTransfers;
        return nullptr;
    }
    bool Fail() { return SetError(quorrel::kLevelHardware, 165, 0); }
};
