/*
 * Simulates the cooled front end's controller as a byte-wide register device guarded by one mutex.
 * A written byte either selects one of seven registers (0x9F to 0xFF in steps of 0x10) or is
 * logged as a code. Codes 0x40-0x47 also set the status bits and cooling. A read returns the
 * selected register for every byte. Setters inject faults, version and cooling availability, and
 * Codes, Writes and ClearLog expose the write logs.
 */
#include "sim/board/cooled_controller.h"

#include "sim/board/board.h"

namespace sim::board {
namespace {

bool isSelect(uint8_t byte) { return (byte & 0x0F) == 0x0F && byte >= 0x9F; }
bool isControl(uint8_t byte) { return (byte & 0xF8) == 0x40; }

}  // namespace

CooledController::CooledController(uint8_t version, bool coolingAvailable)
    : version_(version), coolingAvailable_(coolingAvailable) {}

uint8_t CooledController::Register(uint8_t select) const {
    // The nibble registers carry set high bits, which the reader must drop.
    switch (select) {
        // Bits 0 and 2 come from the last control code and bit 1 from coolingOn_. After writing
        // 0x47 with cooling available, this register reads 0x07.
        case 0x9F: return static_cast<uint8_t>(statusBits_ | (coolingOn_ ? 0x02 : 0));
        case 0xAF:
            return static_cast<uint8_t>((faults_.jumperEnabled ? 0x01 : 0) | (faults_.coolingFault ? 0x02 : 0) |
                                        (coolingAvailable_ ? 0x04 : 0) | (faults_.readyClear ? 0 : 0x08));
        case 0xBF: return static_cast<uint8_t>(faults_.errorBits & 0x06);
        // 0xDF and 0xCF give errorByte's high and low nibble, and 0xEF and 0xFF give the
        // version's, each under a fixed high nibble. Version 0x23 therefore reads back as 0x52 and
        // 0x63.
        case 0xDF: return static_cast<uint8_t>(0xF0 | faults_.errorByte >> 4);
        case 0xCF: return static_cast<uint8_t>(0xA0 | (faults_.errorByte & 0x0F));
        case 0xEF: return static_cast<uint8_t>(0x50 | version_ >> 4);
        case 0xFF: return static_cast<uint8_t>(0x60 | (version_ & 0x0F));
        default: return 0xFF;
    }
}

uint16_t CooledController::Transfer(bool write, const uint8_t* in, uint8_t* out, size_t count) {
    std::lock_guard<std::mutex> hold(lock_);
    // A silent controller fails the whole transfer before anything is read or logged.
    if (faults_.silent) return kDriverErrorNoAcknowledge;
    for (size_t i = 0; i < count; ++i) {
        if (!write) {
            out[i] = Register(selected_);
            continue;
        }
        const uint8_t byte = in[i];
        writes_.push_back(byte);
        // Select bytes go only to writes_, not to codes_, and change what later reads return.
        if (isSelect(byte)) {
            selected_ = byte;
            continue;
        }
        codes_.push_back(byte);
        if (isControl(byte)) {
            statusBits_ = static_cast<uint8_t>(byte & 0x05);
            // Without cooling available, a control code leaves coolingOn_ unchanged but still sets
            // statusBits_.
            if (coolingAvailable_) coolingOn_ = (byte & 0x02) != 0;
        }
    }
    return 0;
}

void CooledController::SetFaults(const CooledControllerFaults& faults) {
    std::lock_guard<std::mutex> hold(lock_);
    faults_ = faults;
}

void CooledController::SetVersion(uint8_t version) {
    std::lock_guard<std::mutex> hold(lock_);
    version_ = version;
}

void CooledController::SetCoolingAvailable(bool available) {
    std::lock_guard<std::mutex> hold(lock_);
    coolingAvailable_ = available;
}

std::vector<uint8_t> CooledController::Codes() const {
    std::lock_guard<std::mutex> hold(lock_);
    return codes_;
}

std::vector<uint8_t> CooledController::Writes() const {
    std::lock_guard<std::mutex> hold(lock_);
    return writes_;
}

void CooledController::ClearLog() {
    std::lock_guard<std::mutex> hold(lock_);
    codes_.clear();
    writes_.clear();
}

bool CooledController::CoolingOn() const {
    std::lock_guard<std::mutex> hold(lock_);
    return coolingOn_;
}

}  // namespace sim::board
