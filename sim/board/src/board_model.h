#pragma once
// The electronics and driver of one emulated board as a pure unit: every
// request is a byte buffer in, a status and a byte buffer out. The transport
// (sockets, pending answers, waits) lies around it in board.cpp.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "platform/win/handle.h"
#include "sim/board/board.h"
#include "spectrum.h"

namespace sim::board {

// The library's field values as the board reads them; needs kBlockSize bytes.
BlockFields DecodeBlock(const uint8_t* block);

// True for the codes the board knows.
bool IsKnownCode(uint32_t code);
// 0 when a request of the code may have this shape, else the Windows error:
// a block request is 33 600 bytes and a tail, a channel request 80 bytes, and
// the answer gets as much room as the request.
uint32_t CheckShape(uint32_t code, size_t inputLength, uint32_t outputLength);

struct Answer {
    uint32_t status = 0;          // Windows error of the DONE; 0 for success
    std::vector<uint8_t> output;  // the answer's bytes
};

class BoardModel {
public:
    explicit BoardModel(const BoardConfig& config);

    // Answers one request whose shape CheckShape accepted (channel requests
    // excepted: they complete through ChannelAnswer).
    Answer Handle(uint32_t code, std::vector<uint8_t> buffer);
    // A pending channel request completed by an event.
    static Answer ChannelAnswer(std::vector<uint8_t> buffer, uint32_t word1, uint32_t word2);
    // What an acquisition requested now would take on the hardware, in
    // nanoseconds: counter x divider / 8 MHz per scan, times the scans of
    // work modes 1 and 2, with the parameters it would run with.
    uint64_t AcquisitionNanoseconds(const std::vector<uint8_t>& request) const;

    BoardConfig config;
    std::map<uint8_t, uint16_t> eepromPointer;
    Image deviceIdBlock;
    uint16_t outputs = 0;
    std::optional<uint16_t> inputs;
    uint8_t latch = 0;
    bool running = true;
    std::optional<BlockFields> parameters;
    int16_t scanCounterA = 0;
    int16_t scanCounterB = 0;
    std::deque<BusTransfer> busLog;
    struct InjectedError {
        uint16_t error = 0;
        uint16_t info = 0;
        int count = 1;  // requests still to fail this way
    };
    std::map<uint32_t, InjectedError> driverErrors;
    uint16_t statusWord = 0;
    int statusCount = 0;

private:
    void LogTransfer(BusTransfer transfer);
    // The parameters an acquisition runs with: the last ones written, or the
    // request's own before the first write.
    BlockFields AcquisitionParameters(const BlockFields& request) const;
    bool ShutterClosed() const;
    bool OutputHigh(int output) const;
    bool Answers(uint8_t address) const;
    uint8_t ReadByte(uint8_t address, uint16_t offset) const;
    void WriteByte(uint8_t address, uint16_t offset, uint8_t value);

    uint16_t Acquire(const BlockFields& request, std::vector<uint8_t>& buffer, uint16_t* status);
    uint16_t I2cTransfer(const BlockFields& f, std::vector<uint8_t>& buffer);
    uint16_t ReadTemperatures(const BlockFields& f, std::vector<uint8_t>& buffer);
    uint16_t DeviceIdTransfer(const BlockFields& f, std::vector<uint8_t>& buffer);

    NoiseSource noise_;
    LightCurve light_;
    // The sensor's wavelength polynomial c0..c4 in the images the board was
    // started with: where its light falls, whatever is written later.
    double wavelengthPoly_[5] = {};
};

}  // namespace sim::board
