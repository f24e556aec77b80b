#pragma once
// Cuts the byte stream of one box connection into whole frames. Pure: the reads
// go in, frames, rejected frames and framing errors come out through a sink.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace linqo {

// A reference-counted buffer with a used length, a number and an unusable mark.
struct FrameBuffer {
    std::vector<uint8_t> bytes;  // size() is the capacity
    size_t used = 0;
    uint32_t number = 0;
    bool unusable = false;

    size_t capacity() const { return bytes.size(); }
    const uint8_t* data() const { return bytes.data(); }
};
using FramePtr = std::shared_ptr<FrameBuffer>;

// Hands out buffers of at least a given size; buffers of the standard size go
// back to a free list of bounded length when their last reference is dropped.
class FrameAllocator {
public:
    FrameAllocator(size_t standardSize, size_t keep);
    FramePtr Allocate(size_t minimum = 0);
    size_t StandardSize() const { return standardSize_; }

private:
    struct Pool {
        std::mutex lock;
        std::vector<std::unique_ptr<FrameBuffer>> free;
        size_t keep = 0;
    };
    size_t standardSize_;
    std::shared_ptr<Pool> pool_;
};

class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void OnFrame(FramePtr frame) = 0;
    virtual void OnInvalidFrame(FramePtr frame) = 0;
    virtual void OnFramingError(uint32_t error) = 0;  // 1 too long, 2 bad header
};

class Framer {
public:
    static constexpr uint32_t kFrameTooLong = 1;
    static constexpr uint32_t kBadHeader = 2;
    static constexpr int kMaxConsecutiveErrors = 25;

    Framer(FrameAllocator& allocator, uint32_t maxFrameBytes);

    // Processes one read. Returns false once the connection has had more than 25
    // framing errors in a row; later reads are ignored.
    bool Feed(const uint8_t* read, size_t length, FrameSink& sink);

    bool ReadingStopped() const { return stopped_; }
    int ErrorCount() const { return errors_; }

private:
    void Copy(const uint8_t* read, size_t length, size_t& pos, size_t want);
    void FramingError(uint32_t error, FrameSink& sink);

    FrameAllocator& allocator_;
    uint32_t maxFrame_;
    FramePtr current_;
    uint32_t expected_ = 0;  // 0 while the header of the current frame is incomplete
    uint32_t nextNumber_ = 1;
    int errors_ = 0;
    bool stopped_ = false;
};

}  // namespace linqo
