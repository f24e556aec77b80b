// The stray-light file readers on arbitrary bytes: C matrix (text and binary),
// SDF matrix and LSF files. Counts must stay within the buffers given.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kvmath/stray_light.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = (std::filesystem::exists("/dev/shm") ? std::string("/dev/shm/stray_light_fuzz_") : std::string("/tmp/stray_light_fuzz_")) + std::to_string(::getpid());
    static const struct Remover {
        ~Remover() { std::remove(path.c_str()); }
    } remover;
    (void)remover;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);  // the empty input comes with a null pointer
        std::fclose(f);
    }
    std::vector<float> m(64);
    for (int binary = 0; binary < 2; ++binary) {
        const int n = StrayLightReadCmatrixFile(m.data(), path.c_str(), 64, binary);
        if (n < -1 || n > 64) std::abort();
    }
    std::vector<double> sdf(16);
    unsigned side = 0;
    StrayLightReadSDFMatrixFile(sdf.data(), &side, path.c_str(), 4);
    std::vector<double> lsf(32);
    int count = 0, centre = 0;
    if (StrayLightReadLSFFile(lsf.data(), &count, &centre, path.c_str(), 32) == 1 && (count < 0 || count > 32))
        std::abort();
    return 0;
}
