#pragma once
// A stdio file that closes itself, and little-endian field codecs for the
// binary headers.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/win/regular_file.h"

namespace kvmath::binfile {

// Element and pixel blocks go to and from disk as they lie in memory.
static_assert(std::endian::native == std::endian::little);

class File {
public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() {
        if (f_) std::fclose(f_);
    }

    // A file is read only from a regular file (never a FIFO that would block).
    bool open(const char* path, const char* mode) {
        f_ = mode[0] == 'r' ? win::OpenRegularFile(path, mode) : std::fopen(path, mode);
        return f_ != nullptr;
    }
    // All of n bytes, or false.
    bool read(void* p, size_t n) { return std::fread(p, 1, n, f_) == n; }
    bool write(const void* p, size_t n) { return std::fwrite(p, 1, n, f_) == n; }
    // Bytes from the current position to the end; 0 when the length is unknown.
    uint64_t remaining() {
        const long here = std::ftell(f_);
        if (here < 0 || std::fseek(f_, 0, SEEK_END) != 0) return 0;
        const long end = std::ftell(f_);
        std::fseek(f_, here, SEEK_SET);
        return end > here ? static_cast<uint64_t>(end - here) : 0;
    }
    // Flushes and closes; false when buffered data could not be written.
    bool close() {
        const int rc = std::fclose(f_);
        f_ = nullptr;
        return rc == 0;
    }

private:
    std::FILE* f_ = nullptr;
};

inline uint32_t getU32(const unsigned char* b) {
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}
inline int32_t getI32(const unsigned char* b) { return static_cast<int32_t>(getU32(b)); }
inline void putU32(unsigned char* b, uint32_t v) {
    b[0] = static_cast<unsigned char>(v);
    b[1] = static_cast<unsigned char>(v >> 8);
    b[2] = static_cast<unsigned char>(v >> 16);
    b[3] = static_cast<unsigned char>(v >> 24);
}
inline void putI32(unsigned char* b, int32_t v) { putU32(b, static_cast<uint32_t>(v)); }

}  // namespace kvmath::binfile
