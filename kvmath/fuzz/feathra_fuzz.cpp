// Feathra data-file reader on arbitrary bytes.
#include "files/spectral_codec.h"
#include "kvmath/spectral_files.h"

#include <cstdint>
#include <memory>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One record is built once and reused for every input, so each parse runs on it after
    // KvInitializeFeathraData.
    static auto rec = std::make_unique<FeathraData>();
    KvInitializeFeathraData(rec.get());
    // Nothing the parse returns is checked.
    kvmath::ParseFeathraData(std::string_view(reinterpret_cast<const char*>(data), size), rec.get());
    return 0;
}
