#pragma once
// Line settings to and from a termios record, apart from any device (a
// pseudo-terminal forces 8 data bits without parity, so the framing is checked
// here rather than through one).
#include <termios.h>

#include "platform/serial/port.h"

namespace serial {

// Baud 0 when the speed is not one of the termios constants.
void DecodeTermios(const termios& t, LineSettings* line, FlowControl* flow);
// False for settings a line cannot have.
bool EncodeTermios(const LineSettings& line, const FlowControl& flow, termios* t);
bool HasSpeedConstant(uint32_t baud);

}  // namespace serial
