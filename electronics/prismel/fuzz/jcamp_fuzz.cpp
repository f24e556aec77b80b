// JCAMP-DX files from strangers: any bytes must read or fail with a code.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "prismel/jcamp.h"

namespace {

struct Setup {
    Setup() {
        fd = ::memfd_create("jdx", 0);
        path = "/proc/self/fd/" + std::to_string(fd);
    }
    int fd;
    std::string path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    if (setup.fd < 0) return 0;
    if (::ftruncate(setup.fd, 0) != 0) return 0;
    if (size && ::pwrite(setup.fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
    CJCAMPImport reader;
    if (!reader.OpenForReading(setup.path.c_str())) {
        // A refused open must leave a non-zero error code.
        if (reader.GetLastError() == 0) std::abort();
        return 0;
    }
    CJCAMPDataSet set(true);
    if (reader.Read(&set, 0)) {
        // A successful read must give at least one point, both arrays and a title.
        if (set.pointCount < 1 || !set.x || !set.y || !set.title) std::abort();
        volatile double sum = 0;
        // Reads every x and y so that arrays shorter than pointCount are read past; NaN y values
        // are left out of the sum.
        for (int i = 0; i < set.pointCount; ++i) sum = sum + set.x[i] + (std::isnan(set.y[i]) ? 0 : set.y[i]);
    } else if (reader.GetLastError() == 0) {
        std::abort();
    }
    reader.Close();
    return 0;
}
