#pragma once
// The light-source modules' side of the board's I2C bus as a pure unit: one
// transfer in, the driver error out (0 when the module took it).
#include <cstdint>

#include "sim/board/board.h"
#include "sim/board/light_sources.h"

namespace sim::board {

// True when the address belongs to the modules: a module's own address, or
// the sensor address while any lamp module is fitted. Transfers to such an
// address go to LightSourceTransfer and nowhere else.
bool ClaimsLightSourceAddress(const LightSourceModules& modules, uint8_t address);
// What a probe of the address finds: a fitted module, or the sensor behind
// the lamp module that routes the bus to it.
bool LightSourceAnswers(const LightSourceModules& modules, uint8_t address);
// One transfer of `count` bytes at `data` (the block's eight data bytes: read
// into, written from); the modules answer the short modes 16, 17, 32 and 33
// only. Fills the transfer's record but for its driver error, and returns
// that error.
uint16_t LightSourceTransfer(LightSourceModules& modules, uint8_t address, uint8_t mode, uint8_t offset,
                             uint8_t count, uint8_t* data, BusTransfer* record);

}  // namespace sim::board
