// The program's reader of stored spectral files on arbitrary file contents: it
// picks a reader by the file's first lines, so the bytes go through a scratch file.
#include "spectral_data_files.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/tessary_spectral_file_in_fuzz_" + std::to_string(::getpid());
    static auto spec = std::make_unique<SpectralFile>();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    std::memset(spec.get(), 0, sizeof *spec);
    SpectralFileInfo info{};
    const int r = ReadSpectralFileIn(path.c_str(), spec.get(), (size & 1) ? &info : nullptr, 0);
    if (r == 1 && (spec->infoCount < 0 || spec->infoCount > KV_INFO_LINES || !(spec->pointCount >= 0) ||
                   spec->pointCount > KV_MAX_POINTS))
        std::abort();
    if (spec->unitName[sizeof spec->unitName - 1] != '\0' || spec->header[sizeof spec->header - 1] != '\0') std::abort();
    std::remove(path.c_str());
    return 0;
}
