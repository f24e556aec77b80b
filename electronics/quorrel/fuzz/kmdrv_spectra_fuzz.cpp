// What the driver returns is outside input: whatever block and tail come back,
// over whatever multiplexer layout the library allows, the kernel device's
// reader ends in true or false and never reads outside the block or the tail.
#include <cstdint>
#include <cstring>

#include "kmdrv_reader_device.h"
#include "raw_data.h"

using namespace quorrel;

namespace {

struct Control {
    uint8_t light;
    uint8_t kind;
    uint8_t mode;
    uint8_t channels;
    uint8_t workMode;
    uint8_t flags;
    uint16_t spectrumPixels;
    uint16_t burstRepeat;
    uint16_t scanCount;
    uint16_t tailWords;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Control c{};
    std::memcpy(&c, data, std::min(size, sizeof c));
    const uint8_t* rest = data + std::min(size, sizeof c);
    size_t left = size - std::min(size, sizeof c);

    win::FastTimeSource clock(1000);
    ReaderDevice device;
    device.Serve(kInterfaceEepromAddress, ImageBuilder::Interface(6).Seal());
    device.Serve(kFrontEndEepromAddress, ImageBuilder::FrontEnd(3, 2, {16, 2048, 1, 1}).Seal());
    if (!device.Configure()) return 0;

    static const int kKinds[] = {0, 4, 5, 6};
    QuorrelMuxControl& mux = device.muxControl;
    if (mux.Configure(kKinds[c.kind % 4], 0)) {
        mux.mode = c.mode % 2 + 1;
        mux.channelsUsed = mux.activeChannel = 1 + c.channels % mux.channelCount;
        mux.SetSelectedChannel(1 + c.channels / 16 % mux.channelCount);
    }
    device.workMode = c.workMode % 3;
    device.frontEndType = c.flags & 1 ? 9 : 3;
    device.sensorReversed = (c.flags & 2) != 0;
    device.darkFirstPixelOn = (c.flags & 4) != 0;
    device.darkLastPixel = 9;
    device.ResizeTransferBuffer(c.tailWords % 40000, false);

    // The driver's answer: the block and the tail as they came back.
    const size_t blockBytes = std::min(left, sizeof device.block.scanData);
    std::memcpy(device.block.scanData, rest, blockBytes);
    rest += blockBytes;
    left -= blockBytes;
    std::memcpy(device.transferBuffer + kTailOffset, rest, std::min<size_t>(left, device.tailLength));
    if (c.flags & 8) device.block.flags |= kFlagMultiRow;
    device.block.spectrumPixels = c.spectrumPixels % 9000;
    device.block.burstRepeat = c.burstRepeat % 8;
    device.block.scanCount = c.scanCount % 64;

    QuorrelRawData* records[16] = {};
    for (int i = 0; i < 16; ++i) {
        records[i] = NewRawRecord();
        if (records[i]) {
            records[i]->darkCorrectionMode = (c.flags >> 4) & 1;
            device.ParaSetMapping(i + 1, records[i]);
        }
    }
    device.ReadSpectra(c.light % 3);
    device.RemoveMapping(0, nullptr);
    uint32_t error = 0;
    for (QuorrelRawData* record : records)
        if (record) ReleaseRawRecord(record, &error);
    return 0;
}
