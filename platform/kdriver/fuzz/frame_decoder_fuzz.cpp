// A stranger's bytes through the frame decoder of either side: frames come out
// whole and re-encode to the bytes they came from, or the stream is malformed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/kdriver/frame_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const auto direction = (data[0] & 1) ? kdriver::Direction::kToPort : kdriver::Direction::kToDevice;
    // The second byte sets the chunk size, so frames arrive in pieces.
    const size_t chunk = 1 + data[1];
    data += 2;
    size -= 2;
    kdriver::FrameDecoder decoder(direction);
    size_t consumed = 0;
    size_t fed = 0;
    kdriver::Frame frame;
    while (fed < size) {
        const size_t n = size - fed < chunk ? size - fed : chunk;
        decoder.Feed(data + fed, n);
        fed += n;
        for (;;) {
            const auto result = decoder.Next(&frame);
            if (result == kdriver::FrameDecoder::Result::kMalformed) {
                if (decoder.Problem().empty() || decoder.InsideFrame()) __builtin_trap();
                return 0;
            }
            if (result == kdriver::FrameDecoder::Result::kNeedMore) break;
            const std::vector<uint8_t> again = kdriver::EncodeFrame(frame);
            if (consumed + again.size() > fed || std::memcmp(again.data(), data + consumed, again.size()) != 0)
                __builtin_trap();
            consumed += again.size();
        }
    }
    if (decoder.InsideFrame() != (consumed < size)) __builtin_trap();
    return 0;
}
