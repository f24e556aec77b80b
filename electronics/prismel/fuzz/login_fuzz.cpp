// User lists from strangers: any bytes load within the list's limit or are
// refused, and a loaded list answers a verification without reading past it.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "prismel/login.h"

namespace {

struct Setup {
    Setup() : fd(::memfd_create("users", 0)), path("/proc/self/fd/" + std::to_string(fd)) {}
    int fd;
    std::string path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    if (setup.fd < 0) return 0;
    if (::ftruncate(setup.fd, 0) != 0) return 0;
    if (size && ::pwrite(setup.fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
    CLogin login;
    if (login.LoadFile(setup.path.c_str())) {
        if (!login.loaded || login.recordCount > CLogin::kMaxRecords) std::abort();
        login.Verify("operator", "1234");
    } else if (login.loaded) {
        std::abort();
    }
    return 0;
}
