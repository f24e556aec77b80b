// Command lines from arbitrary bytes, with a small report buffer: the report
// must end inside the capacity. Commands that touch files run in a folder of
// their own, where none of their inputs exist.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "kvmath/kvmath_cmd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool inFolder = [] {
        const auto dir = std::filesystem::temp_directory_path() / ("kvmath_cmd_fuzz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
        return true;
    }();
    (void)inFolder;
    std::string command(reinterpret_cast<const char*>(data), size);
    command = command.c_str();
    char out[80 + 8];
    std::memset(out, '#', sizeof out);
    const int capacity = size ? 1 + data[0] % 80 : 80;
    KvMathCmd(command.c_str(), out, capacity);
    if (std::strlen(out) >= static_cast<size_t>(capacity)) std::abort();
    for (size_t i = capacity; i < sizeof out; ++i)
        if (out[i] != '#') std::abort();
    return 0;
}
