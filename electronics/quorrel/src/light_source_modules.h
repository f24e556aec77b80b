#pragma once
// The light-source modules on the electronics' I2C bus, as the device logic
// keeps them: one object per module found, owned by the device. The module
// protocols extend these classes with their commands.
#include <cstdint>

// First kind: lamp and flash-lamp modules behind a two-byte port.
class QuorrelLampModule {
public:
    virtual ~QuorrelLampModule() = default;

    uint8_t type = 0xFF;  // 0, 2 and 4 lamp modules with shutter, 1 flash lamp, 3 without lamp switching
    uint8_t variant = 0xFF;
    uint8_t initialized = 0;
};

// Second kind: laser modules with a register controller.
class QuorrelLaserModule {
public:
    virtual ~QuorrelLaserModule() = default;

    uint8_t type = 0xFF;
    uint8_t variant = 0xFF;
    uint8_t initialized = 0;
};
