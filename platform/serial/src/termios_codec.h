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
// A serial line as a COM port starts: no translation, no echo, no line editing
// and no software flow control either way; the framing and rate stay.
void MakeRawKeepingFraming(termios* t);
// What a pseudo-terminal holds of `asked`: it carries 8 data bits without
// parity whatever is set (the framing asked for goes to its framing record).
termios PseudoTerminalForm(const termios& asked);
// True when the line holds what was asked: rate, framing, flow control and the
// raw-mode flags.
bool HoldsSettings(const termios& asked, const termios& held);

}  // namespace serial
