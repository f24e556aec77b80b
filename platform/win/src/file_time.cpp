#include "platform/win/file_time.h"

#include <atomic>
#include <chrono>

namespace win {
namespace {

std::atomic<uint64_t (*)()> override{nullptr};

}  // namespace

uint64_t FileTimeNow() {
    if (auto source = override.load()) return source();
    const auto since1970 = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
    return kFileTimeUnixEpoch + static_cast<uint64_t>(since1970 / 100);
}

void GetSystemTimeAsFileTime(FILETIME* out) {
    if (!out) return;
    const uint64_t t = FileTimeNow();
    out->dwLowDateTime = static_cast<uint32_t>(t);
    out->dwHighDateTime = static_cast<uint32_t>(t >> 32);
}

void SetFileTimeSourceForTesting(uint64_t (*source)()) { override.store(source); }

}  // namespace win
