#include "platform/win/file_time.h"

#include <atomic>

#include "platform/win/time_source.h"

namespace win {
namespace {

// Real time but for the time of day, which comes from a test's function.
class FileTimeHookSource final : public RealTimeSource {
public:
    std::atomic<uint64_t (*)()> hook{nullptr};
    uint64_t FileTimeNow() override {
        auto source = hook.load();
        return source ? source() : RealTimeSource::FileTimeNow();
    }
};

FileTimeHookSource g_hookSource;

}  // namespace

uint64_t FileTimeNow() { return CurrentTimeSource().FileTimeNow(); }

void GetSystemTimeAsFileTime(FILETIME* out) {
    if (!out) return;
    const uint64_t t = FileTimeNow();
    out->dwLowDateTime = static_cast<uint32_t>(t);
    out->dwHighDateTime = static_cast<uint32_t>(t >> 32);
}

void SetFileTimeSourceForTesting(uint64_t (*source)()) {
    g_hookSource.hook.store(source);
    SetTimeSource(source ? &g_hookSource : nullptr);
}

}  // namespace win
