/*
 * Splits one connection's byte stream into frames. Feed first gathers the 16-byte header into a
 * buffer from FrameAllocator and checks it, then reads the total length and grows the buffer when
 * needed. It hands each complete frame to the sink. The framer keeps current_, expected_, errors_
 * and stopped_ between calls, so a frame may span any number of reads. Standard-size buffers
 * return to a shared, bounded free list when their last FramePtr is dropped.
 */
#include "framer.h"

#include <algorithm>
#include <cstring>

#include "protocol.h"

namespace linqo {

FrameAllocator::FrameAllocator(size_t standardSize, size_t keep)
    : standardSize_(standardSize), pool_(std::make_shared<Pool>()) {
    pool_->keep = keep;
}

// Only requests that fit the standard size may reuse a pooled buffer. Larger ones get a fresh
// buffer of exactly the request, e.g. minimum 5000 with standard 4096 gives 5000 bytes, which the
// deleter later frees instead of pooling.
FramePtr FrameAllocator::Allocate(size_t minimum) {
    std::unique_ptr<FrameBuffer> buffer;
    if (minimum <= standardSize_) {
        std::lock_guard<std::mutex> guard(pool_->lock);
        if (!pool_->free.empty()) {
            buffer = std::move(pool_->free.back());
            pool_->free.pop_back();
        }
    }
    if (!buffer) {
        buffer = std::make_unique<FrameBuffer>();
        buffer->bytes.resize(std::max(minimum, standardSize_));
    }
    // Pooled buffers keep their old length, number and mark, so all three are reset before reuse.
    buffer->used = 0;
    buffer->number = 0;
    buffer->unusable = false;
    // The deleter holds only a weak reference, so a buffer that outlives the allocator is simply
    // freed. A non-standard capacity or a full free list also frees it.
    std::weak_ptr<Pool> weak = pool_;
    const size_t standard = standardSize_;
    return FramePtr(buffer.release(), [weak, standard](FrameBuffer* b) {
        std::unique_ptr<FrameBuffer> owned(b);
        if (owned->capacity() != standard) return;
        if (auto pool = weak.lock()) {
            std::lock_guard<std::mutex> guard(pool->lock);
            if (pool->free.size() < pool->keep) pool->free.push_back(std::move(owned));
        }
    });
}

Framer::Framer(FrameAllocator& allocator, uint32_t maxFrameBytes)
    : allocator_(allocator), maxFrame_(maxFrameBytes) {}

// The caller must have made room: nothing here checks the capacity of current_.
void Framer::Copy(const uint8_t* read, size_t length, size_t& pos, size_t want) {
    const size_t n = std::min(want, length - pos);
    if (n == 0) return;
    std::memcpy(current_->bytes.data() + current_->used, read + pos, n);
    current_->used += n;
    pos += n;
}

// A partial frame goes to the sink marked unusable. Resetting expected_ and dropping current_
// makes the next Feed start a new frame.
void Framer::FramingError(uint32_t error, FrameSink& sink) {
    if (current_) {
        FramePtr rejected = std::move(current_);
        rejected->unusable = true;
        sink.OnInvalidFrame(std::move(rejected));
    }
    expected_ = 0;
    sink.OnFramingError(error);
    ++errors_;
}

bool Framer::Feed(const uint8_t* read, size_t length, FrameSink& sink) {
    // A stopped framer drops every read.
    if (stopped_) return false;
    size_t pos = 0;
    while (pos < length) {
        // A box that restarts sends a fresh header: it replaces an unfinished frame.
        // The new header is gathered and checked again below, size limit included.
        if (pos == 0 && current_ && ValidateHeader(read, length) == 0) {
            current_->used = 0;
            expected_ = 0;
        }
        if (!current_) {
            current_ = allocator_.Allocate();
            current_->number = nextNumber_++;
            expected_ = 0;
            Copy(read, length, pos, kHeaderBytes);
        }
        if (expected_ == 0) {
            // The header is checked as soon as it is whole, also when its last
            // bytes end the read: a header-only reply must not wait for more data.
            if (current_->used < kHeaderBytes) Copy(read, length, pos, kHeaderBytes - current_->used);
            // With the header still partial, pos now equals length, so the loop ends and the next
            // Feed finishes the header.
            if (current_->used < kHeaderBytes) continue;
            const uint8_t* h = current_->data();
            if (ValidateHeader(h, current_->used) != 0) {
                FramingError(kBadHeader, sink);
                break;
            }
            const uint32_t total = ReadTotalLength(h, current_->used);
            if (total > maxFrame_) {
                FramingError(kFrameTooLong, sink);
                break;
            }
            expected_ = total;
        }
        // Example: a total of 10000 with a 4096-byte standard buffer allocates 10000 bytes and
        // carries over the header bytes and the frame number.
        if (expected_ > current_->capacity()) {
            FramePtr bigger = allocator_.Allocate(expected_);
            std::memcpy(bigger->bytes.data(), current_->data(), current_->used);
            bigger->used = current_->used;
            bigger->number = current_->number;
            current_ = std::move(bigger);
        }
        Copy(read, length, pos, expected_ - current_->used);
        if (current_->used == expected_) {
            FramePtr whole = std::move(current_);
            expected_ = 0;
            sink.OnFrame(std::move(whole));
            // Only a complete frame clears the run of errors; each error path breaks out, so one
            // Feed adds at most one error.
            errors_ = 0;
        }
    }
    // The framer stops after more than 25 consecutive errors and never restarts, so every later
    // Feed returns false.
    if (errors_ > kMaxConsecutiveErrors) stopped_ = true;
    return !stopped_;
}

}  // namespace linqo
