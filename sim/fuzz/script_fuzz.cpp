// A stranger's peer script through the parser, and the escaped notation both ways.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sim/pty_peer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto exchanges = sim::ParseScript(text, &error);
    if (!exchanges && error.rfind("line ", 0) != 0) __builtin_trap();
    if (sim::UnescapeBytes(sim::EscapeBytes(text)) != std::string(text)) __builtin_trap();
    return 0;
}
