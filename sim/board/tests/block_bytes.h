/*
 * Builds a zeroed request block, plus an optional zeroed tail, through chained setters that write
 * fields with the layout helpers, and reads words back out of answers. Acquisition and I2c fill
 * the fields that one kind of request needs; every other field stays zero unless set.
 */
#pragma once
// A request block as bytes, for tests that hand the board what the library
// would send.
#include <cstdint>
#include <cstring>
#include <vector>

#include "block_layout.h"

namespace sim::board::testing {

class BlockBytes {
public:
    // The tail lengthens the request past the block, e.g. BlockBytes(10) holds kBlockSize + 10
    // bytes.
    explicit BlockBytes(size_t tail = 0) : bytes_(layout::kBlockSize + tail, 0) {}
    BlockBytes& U8(size_t at, uint8_t v) {
        layout::Put8(bytes_.data(), at, v);
        return *this;
    }
    BlockBytes& U16(size_t at, uint16_t v) {
        layout::Put16(bytes_.data(), at, v);
        return *this;
    }
    BlockBytes& U32(size_t at, uint32_t v) {
        layout::Put32(bytes_.data(), at, v);
        return *this;
    }
    BlockBytes& Bytes(size_t at, const std::vector<uint8_t>& v) {
        // An empty vector writes nothing, so its data pointer never reaches memcpy.
        if (!v.empty()) std::memcpy(bytes_.data() + at, v.data(), v.size());
        return *this;
    }
    // A one-scan acquisition of `pixels` values at the counter and divider.
    BlockBytes& Acquisition(uint16_t counter, uint16_t divider, int32_t pixels) {
        U16(layout::kIntegrationCounter, counter);
        U16(layout::kClockDivider, divider);
        U16(layout::kScanCount, 1);
        U16(layout::kBurstRepeat, 1);
        // A negative pixel count goes in as its two's-complement bit pattern.
        return U32(layout::kSpectrumPixels, static_cast<uint32_t>(pixels));
    }
    BlockBytes& I2c(uint8_t address, uint8_t mode, uint8_t offset, uint8_t count) {
        U8(layout::kI2cAddress, address);
        U8(layout::kI2cMode, mode);
        U8(layout::kI2cOffset, offset);
        return U8(layout::kI2cCount, count);
    }
    const std::vector<uint8_t>& Get() const { return bytes_; }
    // Unlike Get, the conversion hands out a copy, so a builder can be passed straight to a call
    // that takes a vector.
    operator std::vector<uint8_t>() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

inline uint16_t W16(const std::vector<uint8_t>& b, size_t at) { return layout::Get16(b.data(), at); }
inline uint32_t W32(const std::vector<uint8_t>& b, size_t at) { return layout::Get32(b.data(), at); }
// I32 and I16 read the same bits as W32 and W16, only as signed values.
inline int32_t I32(const std::vector<uint8_t>& b, size_t at) { return static_cast<int32_t>(W32(b, at)); }
inline int16_t I16(const std::vector<uint8_t>& b, size_t at) { return static_cast<int16_t>(W16(b, at)); }

}  // namespace sim::board::testing
