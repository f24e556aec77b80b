// User lists from strangers: any bytes load within the list's limit or are
// refused, and a loaded list answers a verification without reading past it.
#include <cstdint>
#include <cstdlib>

#include "fuzz/memory_file.h"
#include "prismel/login.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MemoryFile file("users");
    if (!file.Hold(data, size)) return 0;
    CLogin login;
    if (login.LoadFile(file.path())) {
        if (!login.loaded || login.recordCount > CLogin::kMaxRecords) std::abort();
        login.Verify("operator", "1234");
    } else if (login.loaded) {
        std::abort();
    }
    return 0;
}
