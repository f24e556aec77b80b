#pragma once
// A file in memory that a fuzz target fills with each input and hands to a
// reader by its path, so the runs never touch the disk.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

class MemoryFile {
public:
    explicit MemoryFile(const char* name) : fd_(::memfd_create(name, 0)), path_("/proc/self/fd/" + std::to_string(fd_)) {}
    ~MemoryFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    const char* path() const { return path_.c_str(); }
    // Replaces the contents with the input; false when the file could not be
    // made or written (the run then has nothing to read).
    bool Hold(const uint8_t* data, size_t size) {
        if (fd_ < 0 || ::ftruncate(fd_, 0) != 0) return false;
        return size == 0 || ::pwrite(fd_, data, size, 0) == static_cast<ssize_t>(size);
    }

private:
    int fd_;
    std::string path_;
};

}  // namespace fuzz
