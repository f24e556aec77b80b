// Simple-format reader on arbitrary bytes.
#include "files/spectral_codec.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The record is built once and never cleared, so each parse starts from whatever the previous
    // input left in it.
    static auto rec = std::make_unique<SpectralFile>();
    kvmath::ParseSimpleSpectralFile(std::string_view(reinterpret_cast<const char*>(data), size), rec.get());
    // Any pointCount outside 0 to KV_MAX_POINTS aborts.
    if (!(rec->pointCount >= 0 && rec->pointCount <= KV_MAX_POINTS)) std::abort();
    return 0;
}
