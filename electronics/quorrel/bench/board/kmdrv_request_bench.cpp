// The round trip of one block request (33 600 bytes each way) from a kernel
// device through the device port to an emulated board answering at once, and
// the library's overhead of one scan on a USB interface.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "../../tests/board/kernel_test_device.h"
#include "raw_data.h"
#include "usb_device.h"
#include "sim/board/board.h"

namespace {

struct BoardOnAFreshFolder {
    BoardOnAFreshFolder() {
        char runtime[] = "/tmp/qkd_bench_XXXXXX";
        folder = ::mkdtemp(runtime) ? runtime : "";
        ::setenv("STATION_KDRIVER_DIR", folder.c_str(), 1);
        host = std::make_unique<sim::board::BoardHost>(folder);
        host->SetTimeScale(0);
        host->Add(sim::board::DefaultBoard(6, "1"));
    }
    ~BoardOnAFreshFolder() {
        host.reset();
        std::filesystem::remove_all(folder);
    }
    std::string folder;
    std::unique_ptr<sim::board::BoardHost> host;
};

void BM_BlockRequestRoundTrip(benchmark::State& state, bool overlapped) {
    BoardOnAFreshFolder board;
    TestKernelDevice device(overlapped ? 4 : 6, overlapped);
    if (overlapped) board.host->Add(sim::board::DefaultBoard(4, "1"));
    if (!device.Open(1, overlapped ? 4 : 6, 0, 0, 0, "")) {
        state.SkipWithError("the device did not open");
        return;
    }
    for (auto _ : state) {
        if (!device.WriteParameters(false)) {
            state.SkipWithError("a request failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * 33600);
}

BENCHMARK_CAPTURE(BM_BlockRequestRoundTrip, synchronous, false);
BENCHMARK_CAPTURE(BM_BlockRequestRoundTrip, overlapped, true);

// One scan of a 2048-pixel sensor on a USB interface, as the core runs it:
// the start on the worker thread, the acquisition request through the port to
// a board answering at once, and the reading of the counts into a record.
// What it costs above the integration time is the library's overhead.
void BM_UsbScanOverhead(benchmark::State& state) {
    BoardOnAFreshFolder board;
    CUSBDevice device;
    QuorrelRawData* record = quorrel::NewRawRecord();
    if (!record || !device.Open(1, 6, 0, 0, 0, "") || !device.InitializeOperationElectronics(0) ||
        !device.ParaSetMapping(1, record) || !device.SetParameterDouble(11, 20.0) || !device.WriteParameters(false)) {
        state.SkipWithError("the interface did not come up");
        return;
    }
    for (auto _ : state) {
        if (!device.StartAcquisition(1) || !device.WaitForAcquisition() || !device.FillTimeStamps(0, 0) ||
            !device.ReadSpectra(1)) {
            state.SkipWithError("a scan failed");
            break;
        }
    }
    device.RemoveMapping(0, nullptr);
    device.Close();
    uint32_t error = 0;
    quorrel::ReleaseRawRecord(record, &error);
}

BENCHMARK(BM_UsbScanOverhead)->Unit(benchmark::kMicrosecond);

}  // namespace
