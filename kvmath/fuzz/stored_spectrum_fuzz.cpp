// The stored-spectrum probe on arbitrary file contents: it picks a reader by the
// file's first lines, so the bytes go through a scratch file.
#include "files/stored_spectrum.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/kvmath_stored_spectrum_fuzz_" + std::to_string(::getpid());
    static auto rec = std::make_unique<SpectralFile>();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    SpectralFileInfo info{};
    kvmath::ReadStoredSpectrum(path.c_str(), rec.get(), &info);
    if (rec->infoCount < 0 || rec->infoCount > KV_INFO_LINES || rec->pointCount > KV_MAX_POINTS) std::abort();
    std::remove(path.c_str());
    return 0;
}
