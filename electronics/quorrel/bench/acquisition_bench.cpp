// The library's own work per spectrum: Quorrel_GetSpectra on the simulated
// electronics with a 2048-pixel sensor at 10 ms, on a clock that jumps over
// every pause and timed wait, so that the simulator's pause for the
// integration time (and the shutter's settling) takes no real time.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>

#include "interface_table.h"

#include "platform/win/time_source.h"
#include "quorrel/quorrel_acquisition.h"
#include "quorrel/quorrel_lifecycle.h"
#include "quorrel/quorrel_parameters.h"
#include "quorrel/quorrel_raw_data.h"
#include "quorrel/quorrel_sensor_params.h"
#include "raw_data.h"
#include "simulator_device.h"

namespace {

constexpr int32_t kId = 3;

// Real time plus every pause and timed wait skipped so far. Installed only
// while the worker waits without a time limit between acquisitions.
class NoPauses : public win::TimeSource {
  public:
    NoPauses() : previous_(win::SetTimeSource(this)) {}
    ~NoPauses() override { win::SetTimeSource(previous_); }
    uint64_t FileTimeNow() override { return real_.FileTimeNow() + skipped_.load() / 100; }
    uint64_t MonotonicNanoseconds() override { return real_.MonotonicNanoseconds() + skipped_.load(); }
    std::chrono::nanoseconds RealTimeFor(uint64_t nanoseconds) override {
        skipped_ += nanoseconds;
        return std::chrono::nanoseconds(0);
    }
    void Sleep(uint32_t milliseconds) override { skipped_ += milliseconds * 1'000'000ull; }

  private:
    win::RealTimeSource real_;
    std::atomic<uint64_t> skipped_{0};
    win::TimeSource* previous_;
};

// The simulated electronics without their noise generator, whose calls of the
// process-wide random generator stand in for the hardware's conversion.
class RampOnly : public CSimulatorDevice {
  public:
    double SimulatedCounts(int pixel, int) override {
        const double time = integrationTime1;
        return time * 32000 / 500 / transferPixels * pixel + time;
    }
};

CSpectraDevice* createRampOnly() { return new RampOnly; }

void GetSpectra2048Pixels(benchmark::State& state, bool noise) {
    char base[] = "/tmp/quorrel-bench-XXXXXX";
    if (!::mkdtemp(base)) {
        state.SkipWithError("no folder");
        return;
    }
    ::setenv("XDG_CONFIG_HOME", (std::string(base) + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (std::string(base) + "/data").c_str(), 1);
    {
        if (!noise) InterfaceTable().SetDeviceCreatorForTesting(kTypeSimulator, createRampOnly);
        Quorrel_ErrorMessages(0);
        QuorrelSensorParamsEx2 sensor{};
        sensor.size = sizeof sensor;
        sensor.sensorType = 16;
        sensor.sensorLength = 2048;
        sensor.sensorRows = 1;
        sensor.sensorWord4 = 1;
        sensor.wavelengthCoefficients = {{300.0, 0.2, 0.0, 0.0, 0.0}};
        QuorrelRawDataHandle record = nullptr;
        double ms = 10.0;
        int32_t averages = 1;
        if (Quorrel_OpenOperationElectronicsDevice(1, 10, kId) != 0 ||
            Quorrel_HWConfig_ChangeSensorParamsEx2(0, &sensor, 1, kId) != 0 ||
            Quorrel_InitializeOperationElectronics(1, kId) != 0 || Quorrel_AllocRawData(&record) != 0 ||
            Quorrel_ParaSetMapping(&record, 1, kId) != 0 || Quorrel_ParaSetSensorWorkMode(1, 1, kId) != 0 ||
            Quorrel_ParaSetAverageNumber(&averages, kId) != 0) {
            QuorrelErrorRecord error{};
            Quorrel_GetErrorCode(&error);
            state.SkipWithError((std::string("the simulator did not come up: ") + error.function + " " +
                                 std::to_string(error.level) + "/" + std::to_string(error.code) + "/" +
                                 std::to_string(error.info))
                                    .c_str());
        } else {
            // 10 ms, or the shortest time of the sensor when that is longer.
            Quorrel_ParaSetIntegrationTime(&ms, kId);
            state.counters["integration_ms"] = ms;
            NoPauses clock;
            for (auto _ : state) {
                if (Quorrel_GetSpectra(0) != 0) {
                    state.SkipWithError("acquisition failed");
                    break;
                }
            }
            if (record->pixelCount != 2048) state.SkipWithError("not 2048 pixels");
        }
        Quorrel_CloseOperationElectronics(kId);
        Quorrel_FreeRawData(&record);
        Quorrel_ErrorMessages(1);
        InterfaceTable().ResetForTesting();
    }
    std::filesystem::remove_all(base);
}

void BM_GetSpectra2048Pixels(benchmark::State& state) { GetSpectra2048Pixels(state, true); }
void BM_GetSpectra2048PixelsWithoutNoise(benchmark::State& state) { GetSpectra2048Pixels(state, false); }

BENCHMARK(BM_GetSpectra2048Pixels)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetSpectra2048PixelsWithoutNoise)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
