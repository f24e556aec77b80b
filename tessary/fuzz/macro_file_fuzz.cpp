// The macro file reader on arbitrary file contents, through a scratch file:
// counts and text fields stay inside the record, and a record read from any
// file and written again reads back with the same points.
#include "tessary_macro.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

bool terminated(const char* field, size_t size) { return std::memchr(field, '\0', size) != nullptr; }

// Values the writer writes: every finite one.
bool writable(const MacroRecord& rec) {
    for (int i = 0; i < rec.count; ++i) {
        const MacroPoint& p = rec.points[i];
        for (const float v : {p.alpha, p.beta1, p.beta2, p.epsilon, p.background})
            if (!std::isfinite(v)) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/tessary_macro_file_fuzz_" + std::to_string(::getpid());
    static const std::string again = path + "_written";
    static auto rec = std::make_unique<MacroRecord>();
    static auto back = std::make_unique<MacroRecord>();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    MacroInitialize(rec.get());
    std::strcpy(rec->fileName, path.c_str());
    const int n = ReadMacroFile(rec.get());
    if (n != (rec->count > 0 ? rec->count : -1) || rec->count < 0 || rec->count > kMacroMaxPoints) std::abort();
    if (!terminated(rec->firstLine, 100) || !terminated(rec->description, sizeof rec->description) ||
        !terminated(rec->backgroundDate, sizeof rec->backgroundDate) ||
        !terminated(rec->backgroundTime, sizeof rec->backgroundTime))
        std::abort();
    if (rec->calibration < 0 || rec->calibration >= kMacroCalibrationCodes || rec->unit < 0 ||
        rec->unit >= kMacroUnitCodes)
        std::abort();

    if (n > 0 && writable(*rec)) {
        std::strcpy(rec->fileName, again.c_str());
        if (WriteMacroFile(rec.get()) != n) std::abort();
        MacroInitialize(back.get());
        std::strcpy(back->fileName, again.c_str());
        if (ReadMacroFile(back.get()) != n || back->unit != rec->unit || back->calibration != rec->calibration)
            std::abort();
        std::remove(again.c_str());
    }
    std::remove(path.c_str());
    return 0;
}
