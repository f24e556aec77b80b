// Framing throughput: reads of 8192 bytes carrying back-to-back frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "framer.h"
#include "protocol.h"

namespace {

struct Discard : linqo::FrameSink {
    size_t frames = 0;
    void OnFrame(linqo::FramePtr) override { ++frames; }
    void OnInvalidFrame(linqo::FramePtr) override {}
    void OnFramingError(uint32_t) override {}
};

// Each benchmark argument is the total size of every frame in the stream, header included: 68,
// 4152 or 40000 bytes.
void BM_FramerReads(benchmark::State& state) {
    const uint32_t frameBytes = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> stream;
    // The stream holds whole frames and is at least 1 MiB long, so it may run past that. With
    // 40000-byte frames it takes 27 frames, or 1,080,000 bytes.
    while (stream.size() < (1u << 20)) {
        std::vector<uint8_t> f(frameBytes, 0x5A);
        linqo::WriteHeader(f.data(), linqo::kCmdScanData, frameBytes);
        // HandleFrame reads byte 3 as the frame kind, so it is cleared after WriteHeader.
        f[3] = 0;
        stream.insert(stream.end(), f.begin(), f.end());
    }
    linqo::FrameAllocator allocator(16384, 25);
    for (auto _ : state) {
        // Each iteration gets a new framer, so no partial frame carries over between iterations.
        // The allocator is shared by all of them.
        linqo::Framer framer(allocator, linqo::kMaxFrameBytes);
        Discard sink;
        // Frames are fed in 8192-byte reads, so they straddle read boundaries. The last read is
        // shorter: 1,080,000 - 131 x 8192 = 6,848 bytes.
        for (size_t pos = 0; pos < stream.size(); pos += 8192) {
            const size_t n = std::min<size_t>(8192, stream.size() - pos);
            framer.Feed(stream.data() + pos, n, sink);
        }
        benchmark::DoNotOptimize(sink.frames);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
}
BENCHMARK(BM_FramerReads)->Arg(68)->Arg(4152)->Arg(40000);

}  // namespace
