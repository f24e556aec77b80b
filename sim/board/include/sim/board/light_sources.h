#pragma once
// The light-source modules an emulated board can carry on its I2C bus. Lamp
// modules are a two-byte port (P0, P1) at 0x40 + 2 x position: the inputs tell
// the type, variant and lamp states, the outputs switch the lamps and the
// shutter; a temperature sensor sits at 0x9A behind each and answers only
// while its module's P0 bit 7 is written 0. Laser modules are a controller
// with numbered registers at 0x60 + 2 x position, read and written with the
// register as the transfer's offset; their words are little-endian.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace sim::board {

constexpr int kLightSourcePositions = 6;
constexpr uint8_t kLampModuleBase = 0x40;
constexpr uint8_t kLaserModuleBase = 0x60;
constexpr uint8_t kModuleSensorAddress = 0x9A;

// P1 of a lamp module: inputs in bits 0-4, outputs in bits 5-7.
namespace lamp_port {
constexpr uint8_t kLampTwoOff = 0x01;
constexpr uint8_t kLampOneOff = 0x02;
constexpr uint8_t kFault = 0x08;
constexpr uint8_t kShutterOpen = 0x10;
constexpr uint8_t kShutterOutput = 0x20;  // 1 open
constexpr uint8_t kLampOneOutput = 0x40;  // 0 on
constexpr uint8_t kLampTwoOutput = 0x80;  // 0 on
constexpr uint8_t kToSensor = 0x80;       // P0 bit 7: 0 routes the bus to the sensor
constexpr uint8_t kCounterStrobe = 0xDF;  // P0 of a flash count write
}  // namespace lamp_port

struct LampModule {
    uint8_t type = 0;        // P0 bits 0-2: 0, 2, 4 two lamps and shutter, 1 flash lamp, 3 shutter only
    uint8_t variant = 0;     // P0 bits 3-4: 0 both lamps, 1 and 2 one lamp each
    uint8_t powerClass = 1;  // P0 bits 5-6, not on flash lamps
    bool remote = false;     // flash lamps: P0 bit 6
    uint8_t flashRateCode = 0;  // flash lamps: P1 reads 255 - code
    bool lampOn[2] = {false, false};  // lamp 1, lamp 2
    bool shutterOpen = true;          // the position input
    bool fault = false;               // P1 bit 3
    bool blinking = false;            // lamp 2's status reads off and on by turns
    // Port reads after a write that changed the outputs until the lamps and
    // the shutter follow them; 0 at once, -1 never.
    int settleReads = 0;
    // The sensor's registers by number: 0 temperature (degrees Celsius),
    // 2 hysteresis and 3 over-temperature threshold; 1 does not answer.
    std::array<int8_t, 4> sensor = {25, 0, 75, 80};

    // What the module was told, for the observer.
    uint8_t p0Out = 0xFF;
    uint8_t p1Out = 0xFF;
    std::vector<std::array<uint8_t, 2>> portWrites;
    std::vector<int> flashCounts;                   // counts of the flash count writes, in order
    std::vector<std::pair<int, int>> sensorWrites;  // register, value
    int portReads = 0;

    // The module's own state.
    int pendingReads = 0;
    bool blinkPhase = false;
};

struct LaserModule {
    static constexpr uint16_t kSecurityLock = 1 << 10;  // status flag bit 10

    // Register 0: byte 0 low nibble model; byte 1 high nibble variant, low nibble kind (0 or 8).
    uint8_t model = 3;
    uint8_t variant = 1;
    uint8_t kind = 0;
    // Register 1: firmware (hundredths), date (bits 9-15 year - 2000, 5-8 month, 0-4 day), value 256, a spare word.
    uint16_t firmware = 105;
    uint16_t date = (21 << 9) | (3 << 5) | 4;
    uint16_t value256 = 7;
    uint16_t spare = 0;
    // Register 2: seconds 258 and the wavelength in nanometres.
    uint32_t seconds258 = 45000;
    float wavelength = 650.0f;
    // Register 8: bit 10 the security lock, bits 11-15 the upper bits.
    uint16_t flags = 0x1800;
    uint32_t seconds257 = 3600;  // register 9
    bool outputOn = false;       // register 16 bit 0
    // An output command switches the output (switching on only while the lock is open).
    bool outputFollows = true;
    // Register transfers (modes 17 and 33) still to be left unanswered, as by
    // a controller that is starting up; its address answers all the while,
    // so a probe finds the module.
    int unanswered = 0;
    // The register a plain read goes on from: the one last named.
    int pointer = 0;

    // What the module was told, for the observer.
    std::optional<bool> storedState;  // register 17 with byte 1 = 0x80
    std::vector<std::pair<int, std::vector<uint8_t>>> writes;  // accepted writes: register, bytes
    int transfers = 0;  // every read and write asked of it, answered or not
};

// The modules by position 0-5.
struct LightSourceModules {
    std::map<int, LampModule> lamps;
    std::map<int, LaserModule> lasers;
};

}  // namespace sim::board
