// A stranger's two-dimensional array file through the header, block and text readers.
#include "kvmath/image_files.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// One in-memory file reached through its /proc path, rewritten for each input.
struct MemFile {
    int fd = memfd_create("array_file_fuzz", 0);
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    void set(const uint8_t* data, size_t size) {
        if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) __builtin_trap();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MemFile file;
    file.set(data, size);
    CFileRoutines2d routines;
    tHeader h{};
    const int header = routines.GetHeader(file.path.c_str(), &h);
    std::vector<unsigned char> buffer(4096);
    const int planes = routines.ReadBinary(file.path.c_str(), &h, buffer.data(), buffer.size());
    if (planes > 0 && header != 1) __builtin_trap();  // a block is read only under a good header
    routines.BinaryToText(file.path.c_str(), "/dev/null", ',');
    return 0;
}
