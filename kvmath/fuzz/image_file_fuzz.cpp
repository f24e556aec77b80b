// A stranger's image file through the header and pixel readers and the text export.
#include "kvmath/image_files.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct MemFile {
    int fd = memfd_create("image_file_fuzz", 0);
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    void set(const uint8_t* data, size_t size) {
        if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) __builtin_trap();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MemFile file;
    file.set(data, size);
    CimageFile images;
    typ_imgHeader h{};
    images.ReadHeader(file.path.c_str(), &h);
    const uint16_t maxFrames = size > 0 ? data[size - 1] : 1;

    std::vector<unsigned char> buffer(4096);
    if (images.ReadFile(file.path.c_str(), maxFrames, buffer.data(), buffer.size(), &h) == 1 &&
        images.BytesNeeded(&h) > buffer.size())
        __builtin_trap();

    void* pixels = nullptr;
    if (images.ReadFile(file.path.c_str(), maxFrames, &pixels, &h) == 1) {
        // The pixels handed out are exactly what the header now describes, so the
        // export may read them.
        images.WriteTextFile("/dev/null", pixels, &h);
        std::free(pixels);
    }
    return 0;
}
