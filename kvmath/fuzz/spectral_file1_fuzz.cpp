// Version-1.0 and simple-format readers on arbitrary bytes.
#include "files/spectral_codec.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto v1 = std::make_unique<SpectralFile1>();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Its address goes to the parser, but its value is never checked afterwards.
    int first = 0;
    kvmath::ParseSpectralFile1(bytes, v1.get(), &first);
    // The record persists uncleared across inputs, and an infoCount outside 0 to KV_INFO_LINES
    // aborts.
    if (v1->infoCount < 0 || v1->infoCount > KV_INFO_LINES) std::abort();
    return 0;
}
