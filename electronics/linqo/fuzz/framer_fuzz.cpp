// Feeds arbitrary reads to the framer and the reply decoders: the first byte of
// each chunk header gives the read length, so one input covers many cut patterns.
#include <cstddef>
#include <cstdint>

#include "framer.h"
#include "protocol.h"

namespace {

struct Checker : linqo::FrameSink {
    void OnFrame(linqo::FramePtr f) override {
        // Every decoder must stay inside the frame it is given.
        const uint8_t* p = f->data();
        const size_t n = f->used;
        if (linqo::ValidateHeader(p, n) != 0 || linqo::ReadTotalLength(p, n) != n) __builtin_trap();
        linqo::ReadDetails(p, n);
        LinqoDeviceInfo info{};
        linqo::DecodeDeviceInfo(p, n, &info);
        linqo::ScanHead head;
        if (linqo::ReadScanHead(p, n, &head)) linqo::ScanRecordsFit(head, n);
    }
    void OnInvalidFrame(linqo::FramePtr f) override {
        if (!f->unusable) __builtin_trap();
    }
    void OnFramingError(uint32_t e) override {
        if (e != 1 && e != 2) __builtin_trap();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Small limit so that long announced frames stay cheap.
    linqo::FrameAllocator allocator(256, 4);
    linqo::Framer framer(allocator, 4096);
    Checker sink;
    size_t pos = 0;
    while (pos < size) {
        const size_t chunk = 1 + data[pos] % 64;
        ++pos;
        const size_t n = chunk < size - pos ? chunk : size - pos;
        framer.Feed(data + pos, n, sink);
        pos += n;
    }
    return 0;
}
