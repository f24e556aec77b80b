// Version-2.0 reader on arbitrary bytes: every result must leave the record's
// counts inside its arrays.
#include "files/spectral_codec.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto rec = std::make_unique<SpectralFile>();
    SpectralFileInfo info{};
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    kvmath::ParseSpectralFile2(bytes, rec.get(), &info);
    if (rec->infoCount < 0 || rec->infoCount > KV_INFO_LINES || rec->pointCount > KV_MAX_POINTS) std::abort();
    float version = 0;
    kvmath::ParseSpectralFileVersion(bytes, &version);
    return 0;
}
