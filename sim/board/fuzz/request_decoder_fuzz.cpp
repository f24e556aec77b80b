// What the port sends a board is outside input to the board: whatever frames
// arrive, the board decodes and answers them inside the request's bytes.
// The first byte picks the control code and the tail length; the bytes after
// it patch the block's parameter fields and its I2C and tail region, so short
// inputs reach every request handler. The whole input also goes through the
// frame decoder as a stream, and each request it yields is answered.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "block_layout.h"
#include "board_model.h"
#include "platform/kdriver/frame_codec.h"

using namespace sim::board;

namespace {

const uint32_t kCodes[] = {
    code::kDeinitialize, code::kWriteParameters, code::kAcquire,        code::kSetOutputs,
    code::kGetInputs,    code::kI2cTransfer,     code::kSetLatchMode,   code::kOpenRequest,
    code::kReadTemperatures, code::kReadHumidity, code::kChannelRequest, code::kI2cProbe,
    code::kDeviceIdBlock, code::kIdentify,       0x90002FFC,            0,
};

void Serve(BoardModel& model, uint32_t c, std::vector<uint8_t> request, uint32_t outputLength) {
    if (CheckShape(c, request.size(), outputLength) != 0) return;
    if (c == code::kChannelRequest) {
        BoardModel::ChannelAnswer(std::move(request), 1, 2);
        return;
    }
    (void)model.AcquisitionNanoseconds(request);
    const size_t size = request.size();
    const sim::board::Answer a = model.Handle(c, std::move(request));
    if (a.output.size() != size) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BoardModel model(DefaultBoard(6, "fuzz"));
    model.config.temperatureSensors = {{0x90, 100}, {0x92, 200}, {0x94, 300}};
    // Lamp modules of two kinds, one routing the bus to its sensor, and a laser.
    model.config.lightSources.lamps[0].type = 1;
    model.config.lightSources.lamps[2].p0Out = 0x7F;
    model.config.lightSources.lamps[2].settleReads = 2;
    model.config.lightSources.lasers[1].unanswered = 1;
    if (size > 0) {
        const uint32_t c = kCodes[data[0] & 15];
        const size_t tail = static_cast<size_t>(data[0] >> 4) * 64;
        std::vector<uint8_t> block(layout::kBlockSize + tail, 0);
        const uint8_t* rest = data + 1;
        size_t left = size - 1;
        // The parameter words, then the I2C fields and everything after them.
        const size_t head = std::min<size_t>(left, layout::kScanData);
        std::memcpy(block.data(), rest, head);
        rest += head;
        left -= head;
        const size_t fromI2c = std::min(left, block.size() - layout::kChannelPixels);
        std::memcpy(block.data() + layout::kChannelPixels, rest, fromI2c);
        // Twice, so that the parameter write before an acquisition is kept.
        Serve(model, code::kWriteParameters, block, static_cast<uint32_t>(block.size()));
        Serve(model, c, block, static_cast<uint32_t>(block.size()));
    }
    kdriver::FrameDecoder decoder(kdriver::Direction::kToDevice);
    decoder.Feed(data, size);
    kdriver::Frame frame;
    while (decoder.Next(&frame) == kdriver::FrameDecoder::Result::kFrame)
        if (frame.kind == kdriver::FrameKind::kIoctl) Serve(model, frame.controlCode, std::move(frame.data), frame.outputLength);
    return 0;
}
