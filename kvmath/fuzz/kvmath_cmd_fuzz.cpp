// Command lines from arbitrary bytes, with a small report buffer: the report
// must end inside the capacity. Commands run in a folder of their own that
// holds spectral input files under the names the commands take by default, so
// the commands that read files see content; the folder goes when the run ends.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "kvmath/kvmath_cmd.h"

namespace {

namespace fs = std::filesystem;

// A two-column spectrum from 380 to 930 nm, peaked at `peak`.
void WriteSpectrum(const fs::path& path, double peak) {
    std::ofstream out(path, std::ios::binary);
    for (int wl = 380; wl <= 930; wl += 5) {
        const double d = (wl - peak) / 40.0;
        out << wl << "," << 1.0 / (1.0 + d * d) << "\r\n";
    }
}

struct Folder {
    Folder() {
        char tmpl[] = "/tmp/kvmath_cmd_fuzz_XXXXXX";
        if (!::mkdtemp(tmpl)) return;
        root = tmpl;
        WriteSpectrum(root / "nvisa.csv", 550);
        WriteSpectrum(root / "ina.csv", 530);
        WriteSpectrum(root / "inb.csv", 560);
        fs::create_directories(root / "SLinterpolateinput");
        WriteSpectrum(root / "SLinterpolateinput" / "500.0.csv", 500);
        std::error_code ec;
        fs::current_path(root, ec);
    }
    ~Folder() {
        std::error_code ec;
        if (root.empty()) return;
        fs::current_path(root.parent_path(), ec);
        fs::remove_all(root, ec);
    }
    fs::path root;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Folder folder;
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
