#pragma once
// A pseudo-terminal always carries 8 data bits without parity, whatever its
// driver side sets, so a simulated instrument on its other side could not tell
// the framing the driver chose. Port::SetSettings therefore also records the
// framing in a pseudo-terminal's window-size record (the horizontal pixel
// field, which a serial line never uses), and the peer reads it back from
// there. Real serial devices are not touched. Header-only, for the peer's side.
#include <cstdint>

#include "platform/serial/port.h"

namespace serial {

// The record: mark | data bits << 8 | parity << 4 | stop bits (the enums' values).
inline constexpr uint16_t kFramingRecordMark = 0xF000;

constexpr uint16_t EncodeFramingRecord(const LineSettings& line) {
    return static_cast<uint16_t>(kFramingRecordMark | (line.dataBits & 0xF) << 8 | static_cast<int>(line.parity) << 4 |
                                 static_cast<int>(line.stopBits));
}

// False, with the line untouched, when the field holds no record.
constexpr bool DecodeFramingRecord(uint16_t field, LineSettings* line) {
    if ((field & 0xF000) != kFramingRecordMark) return false;
    const int dataBits = (field >> 8) & 0xF, parity = (field >> 4) & 0xF, stopBits = field & 0xF;
    if (dataBits < 5 || dataBits > 8 || parity > static_cast<int>(Parity::Space) ||
        stopBits > static_cast<int>(StopBits::Two))
        return false;
    line->dataBits = dataBits;
    line->parity = static_cast<Parity>(parity);
    line->stopBits = static_cast<StopBits>(stopBits);
    return true;
}

}  // namespace serial
