// Donaldson matrix text files from strangers: any bytes load or fail with the
// reader's code, and the counts a load leaves stay within the record.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "kvmath/donaldson.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int fd = ::memfd_create("donaldson", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    static auto matrix = std::make_unique<DonaldsonMatrix>();
    if (fd < 0) return 0;
    if (::ftruncate(fd, 0) != 0) return 0;
    if (size && ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
    *matrix = DonaldsonMatrix{};
    const int rc = Matrix_ReadText(path.c_str(), matrix.get());
    if (rc < -6 || rc > 1 || rc == 0) std::abort();
    if (rc == 1 && (matrix->excitationCount < 10 || matrix->excitationCount > DONALDSON_EXCITATION_MAX ||
                    matrix->viewingCount < 25 || matrix->viewingCount > DONALDSON_VIEWING_MAX))
        std::abort();
    return 0;
}
