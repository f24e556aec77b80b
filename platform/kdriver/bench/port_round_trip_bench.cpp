// Round trip of one driver-block-sized request through the port to a device
// that answers at once, on a synchronous and on an overlapped handle.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <vector>

#include "platform/kdriver/device_io.h"
#include "platform/kdriver/frame_codec.h"
#include "platform/kdriver/runtime_folder.h"
#include "test_device.h"

namespace {

// Makes a unique temporary folder and points STATION_KDRIVER_DIR at a kd folder inside it, so the
// port finds the test device there; the inner block ends the device and the handle before the
// variable is unset and the folder removed.
void RoundTrip(benchmark::State& state, bool overlapped) {
    char base[] = "/tmp/kdb-XXXXXX";
    if (!::mkdtemp(base)) {
        state.SkipWithError("no folder");
        return;
    }
    const std::string folder = std::string(base) + "/kd";
    ::setenv("STATION_KDRIVER_DIR", folder.c_str(), 1);
    {
        kdtest::TestDevice device(folder, overlapped ? 4 : 6, "bench");
        win::HANDLE h = win::CreateDeviceFileA(device.Path().c_str(), 0, 0, win::OPEN_EXISTING,
                                               overlapped ? win::FILE_FLAG_OVERLAPPED : 0);
        std::vector<uint8_t> block(kdriver::kBlockBytes);
        // One OVERLAPPED serves every iteration; on the overlapped handle, a request the device
        // declares pending returns FALSE and ends the benchmark with an error.
        win::OVERLAPPED ov{};
        win::DWORD returned = 0;
        for (auto _ : state) {
            if (!win::DeviceIoControl(h, 0x90002004, block.data(), static_cast<win::DWORD>(block.size()), block.data(),
                                      static_cast<win::DWORD>(block.size()), &returned, &ov)) {
                state.SkipWithError("request failed");
                break;
            }
        }
        // Counts the block once in each direction per round trip, so 1000 iterations report
        // 67,200,000 bytes.
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * kdriver::kBlockBytes);
        win::CloseHandle(h);
    }
    ::unsetenv("STATION_KDRIVER_DIR");
    std::filesystem::remove_all(base);
}

void BM_BlockRequestSynchronous(benchmark::State& state) { RoundTrip(state, false); }
void BM_BlockRequestOverlapped(benchmark::State& state) { RoundTrip(state, true); }

// Timed in wall time rather than this thread's CPU time, so time spent waiting for the answer
// counts.
BENCHMARK(BM_BlockRequestSynchronous)->UseRealTime();
BENCHMARK(BM_BlockRequestOverlapped)->UseRealTime();

}  // namespace
