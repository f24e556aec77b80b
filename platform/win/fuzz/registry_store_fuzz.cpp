// A key's stored values file from a stranger: any bytes give values that can be
// read within the caller's buffer, or no value, and the key can still be written.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/win/registry.h"

namespace {

namespace fs = std::filesystem;

// The store lives in a folder of the run's own, removed when the run ends.
struct Store {
    Store() {
        char tmpl[] = "/tmp/registry_fuzz_XXXXXX";
        if (!::mkdtemp(tmpl)) return;
        root = tmpl;
        ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
        const uint8_t one[4] = {1, 0, 0, 0};
        if (win::RegCreateKeyEx(win::HKEY_CURRENT_USER, "Software\\Fuzz", 0, 0, &key, nullptr) != win::ERROR_SUCCESS ||
            win::RegSetValueEx(key, "seed", win::REG_DWORD, one, sizeof one) != win::ERROR_SUCCESS)
            return;
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(root, ec))
            if (entry.path().filename() == ".values") values = entry.path().string();
    }
    ~Store() {
        if (key) win::RegCloseKey(key);
        std::error_code ec;
        if (!root.empty()) fs::remove_all(root, ec);
    }
    std::string root, values;
    win::HKEY key = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Store store;
    if (store.values.empty()) return 0;
    {
        FILE* f = std::fopen(store.values.c_str(), "wb");
        if (!f) return 0;
        const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
        if (std::fclose(f) != 0 || !written) return 0;
    }
    for (const char* name : {"seed", "Value", "a", ""}) {
        win::DWORD type = 0, needed = 0;
        if (win::RegQueryValueEx(store.key, name, &type, nullptr, &needed) != win::ERROR_SUCCESS) continue;
        uint8_t buffer[64];
        win::DWORD room = sizeof buffer;
        const win::LONG rc = win::RegQueryValueEx(store.key, name, &type, buffer, &room);
        if (rc == win::ERROR_SUCCESS && (room > sizeof buffer || room != needed)) std::abort();
        if (rc != win::ERROR_SUCCESS && rc != win::ERROR_MORE_DATA) std::abort();
    }
    const uint8_t two[4] = {2, 0, 0, 0};
    if (win::RegSetValueEx(store.key, "written", win::REG_DWORD, two, sizeof two) != win::ERROR_SUCCESS) std::abort();
    return 0;
}
