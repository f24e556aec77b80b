// One block request through the device port to an emulated board at time
// scale 0, and back: the transport's own cost per request.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <vector>

#include "block_layout.h"
#include "platform/kdriver/device_io.h"
#include "sim/board/board.h"

namespace {

using namespace sim::board;

// Points the device port and the BoardHost at a fresh temporary folder through
// STATION_KDRIVER_DIR; it must be set before BoardHost is built, since an empty folder argument
// takes the port's run-time folder.
void RoundTrip(benchmark::State& state, uint32_t controlCode, size_t tail) {
    char name[] = "/tmp/board-bench-XXXXXX";
    const std::string base = ::mkdtemp(name);
    const std::string folder = base + "/kd";
    ::setenv("STATION_KDRIVER_DIR", folder.c_str(), 1);
    {
        BoardHost host;
        // Scale 0 answers acquisitions at once, so the timing holds only the transport's cost.
        host.SetTimeScale(0);
        Board* board = host.Add(DefaultBoard(6, "1"));
        win::HANDLE h = win::CreateDeviceFileA(board->Path().c_str(), win::GENERIC_READ | win::GENERIC_WRITE, 0,
                                               win::OPEN_EXISTING, win::FILE_ATTRIBUTE_NORMAL);
        std::vector<uint8_t> block(layout::kBlockSize + tail, 0);
        layout::Put16(block.data(), layout::kIntegrationCounter, 100);
        layout::Put16(block.data(), layout::kClockDivider, 800);
        layout::Put32(block.data(), layout::kSpectrumPixels, 2048);
        const auto size = static_cast<win::DWORD>(block.size());
        win::DWORD returned = 0;
        // The board acquires with its last parameter write: 100 x 800 / 8 MHz gives 10 ms per scan
        // at scale 1, nothing here.
        win::DeviceIoControl(h, code::kWriteParameters, block.data(), size, block.data(), size, &returned, nullptr);
        for (auto _ : state) {
            if (!win::DeviceIoControl(h, controlCode, block.data(), size, block.data(), size, &returned, nullptr)) {
                state.SkipWithError("request failed");
                break;
            }
            // Keeps the request log from growing over the iterations.
            board->ClearRequests();
        }
        // Each request moves the block twice, in and back.
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * size);
        win::CloseHandle(h);
    }
    ::unsetenv("STATION_KDRIVER_DIR");
    // Runs after the host's scope closes, so its sockets are gone before the folder is removed.
    std::filesystem::remove_all(base);
}

void BM_ParameterWrite(benchmark::State& state) { RoundTrip(state, code::kWriteParameters, 0); }
void BM_Acquisition2048(benchmark::State& state) { RoundTrip(state, code::kAcquire, 0); }

BENCHMARK(BM_ParameterWrite)->UseRealTime();
BENCHMARK(BM_Acquisition2048)->UseRealTime();

}  // namespace
