// Coefficient files from strangers: every block read must end in true or false.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "prismel/ascii_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A memory-backed file made once per process; its /proc path lets Open take a file name.
    static const int fd = ::memfd_create("coefficients", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    // Truncating on each run leaves no bytes of a longer earlier input behind.
    if (fd < 0 || ::ftruncate(fd, 0) != 0) return 0;
    if (size && ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
    CCoefficientFile file;
    if (!file.Open(path.c_str())) return 0;
    double v[5];
    // Every key with counts 1 to 5; v holds five values, enough for the largest count.
    for (int key = 0; key < 4; ++key)
        for (int count = 1; count <= 5; ++count) file.ReadBlock(key, count, v);
    double a, b, c, d, e;
    file.ReadA(&a, &b, &c);
    file.ReadCPrime5(&a, &b, &c, &d, &e);
    return 0;
}
