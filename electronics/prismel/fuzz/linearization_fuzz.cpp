// Linearization files from strangers: any bytes must load or fail with a code.
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "prismel/linearization.h"

namespace {

struct Setup {
    Setup() {
        char tmpl[] = "/tmp/prismel_fuzz_XXXXXX";
        if (::mkdtemp(tmpl)) {
            root = tmpl;
            ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
            ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        }
        fd = ::memfd_create("tlc", 0);
        path = "/proc/self/fd/" + std::to_string(fd);
        // The object is created once and reused for every input, so each load starts from whatever
        // the previous input left.
        lin = std::make_unique<CLinearization>();
        // The registry and data folders the object made are not left behind.
        if (!root.empty()) std::filesystem::remove_all(root);
    }
    std::string root;
    int fd;
    std::string path;
    std::unique_ptr<CLinearization> lin;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    if (setup.fd < 0) return 0;
    // Truncating each time leaves no bytes of a longer earlier input in the file.
    if (::ftruncate(setup.fd, 0) != 0) return 0;
    if (size && ::pwrite(setup.fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
    if (setup.lin->LoadFromPath(setup.path.c_str())) {
        std::vector<double> values(static_cast<size_t>(setup.lin->GetValueCount()), 1.0);
        // A loaded file must apply to exactly GetValueCount values and report non-zero info for
        // item 2.
        if (!setup.lin->Apply(values.data(), static_cast<int>(values.size()))) std::abort();
        uint32_t info = 0;
        if (!setup.lin->GetInfo(2, &info) || info == 0) std::abort();
    } else if (setup.lin->IsLoaded() || setup.lin->GetLastError() == 0) {
        std::abort();
    }
    return 0;
}
