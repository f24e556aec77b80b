#pragma once
// The controller of a cooled front end (front-end type 11) on a board's I2C
// bus at 0x74. It speaks one byte per transfer: a select byte chooses the
// register the next read gives, every other byte is a code (rows, binning
// factor, pixel count, start, control). A board carries one when its config
// holds it; the test keeps the same object to set faults and to see the codes
// it received.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace sim::board {

constexpr uint8_t kCooledControllerAddress = 0x74;

struct CooledControllerFaults {
    bool silent = false;        // no answer on the bus from the first write on
    bool readyClear = false;    // bit 3 of the A byte clear
    bool jumperEnabled = false; // bit 0 of the A byte
    bool coolingFault = false;  // bit 1 of the A byte
    uint8_t errorBits = 0;      // bits 1 and 2 of the B byte
    uint8_t errorByte = 0;      // the error register
};

class CooledController {
public:
    explicit CooledController(uint8_t version = 0x38, bool coolingAvailable = true);

    // One transfer of `count` bytes: the driver error, 0 when it went through.
    uint16_t Transfer(bool write, const uint8_t* in, uint8_t* out, size_t count);

    void SetFaults(const CooledControllerFaults& faults);
    void SetVersion(uint8_t version);
    void SetCoolingAvailable(bool available);

    // The code bytes received, in order (select bytes left out).
    std::vector<uint8_t> Codes() const;
    // Every byte written, select bytes included.
    std::vector<uint8_t> Writes() const;
    void ClearLog();
    bool CoolingOn() const;

private:
    uint8_t Register(uint8_t select) const;

    mutable std::mutex lock_;
    uint8_t version_;
    bool coolingAvailable_;
    bool coolingOn_ = false;
    uint8_t statusBits_ = 0;  // bits 0 and 2 of the status byte, as the last control byte left them
    CooledControllerFaults faults_;
    uint8_t selected_ = 0;
    std::vector<uint8_t> codes_;
    std::vector<uint8_t> writes_;
};

}  // namespace sim::board
