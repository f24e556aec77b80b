// File > Open of 100 version-2 spectral files of 1,024 points (irradiance,
// with information and analysis lines, written as a spectral macro writes
// them) into an empty window on the offscreen view, the final refresh with
// its analysis tree included. The dialog is answered by a script.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis_settings.h"
#include "analysissettings.h"
#include "kvmath/unit_types.h"
#include "platform/ui/script.h"
#include "platform/ui/ui.h"
#include "spectral_data_files.h"
#include "workspace/workspace_files.h"
#include "workspace/workspace_main.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kFiles = 100;
constexpr int kPoints = 1024;

// A warm-white lamp on 380 to 891.5 nm at 0.5 nm.
std::vector<std::string> WriteFiles(const std::string& folder) {
    std::vector<float> wl(kPoints), values(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        // Point 1023 gives 380 + 511.5 = 891.5 nm.
        wl[i] = 380.0f + 0.5f * static_cast<float>(i);
        const double l = wl[i] * 1e-9;
        // Planck's law at 3000 K, with 1.4388e-2 m·K as the second radiation constant, scaled by
        // 1e-24.
        values[i] = static_cast<float>(1e-24 / (std::pow(l, 5) * (std::exp(1.4388e-2 / (l * 3000)) - 1)));
    }
    ScanAnalysis analysis{};
    SpectralAnalysis2(wl.data(), values.data(), kPoints, 0, UNIT_IRRADIANCE, 0, 0, 0, 4, 0, &analysis);
    AnalysisSelection selection{};
    // The analysis panel must already be loaded with its switches set, as the caller does, because
    // the selection is read from it.
    AnalysisSetup_GetPanelSettings(&selection);
    // Static so the large file buffer is not on the stack; it is reused for every file.
    static SpectralFile scratch;
    std::vector<std::string> paths;
    for (int k = 0; k < kFiles; ++k) {
        paths.push_back(folder + "/point_" + std::to_string(k) + ".csv");
        // Any failed save returns an empty list, which the caller treats as a reason to skip.
        if (SaveSpectralDataToDisk(paths.back().c_str(), "SpectralScan", "", 1, &selection, wl.data(), values.data(),
                                   kPoints, "2026-12-17 12:00:00", 25.0f, 1, 10, 1, analysis, 0, 24.5f, 0.0f,
                                   &scratch) != 1)
            return {};
    }
    return paths;
}

void BM_OpenHundredSpectralFiles(benchmark::State& state) {
    // The last argument 0 keeps an QT_QPA_PLATFORM value already in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (ui::InitUserInterface(0, nullptr) != 0) return state.SkipWithError("no user interface");
    char pattern[] = "/tmp/tessary_workspace_bench_XXXXXX";
    const char* folder = mkdtemp(pattern);
    if (!folder) return state.SkipWithError("no folder");
    ui::InstallPopupScript({});
    ui::SetUnansweredPopupHandler([](const ui::PopupRecord&) {});
    AnalysisSetup_LoadPanel(0);
    // Nine analysis switches are turned on before the files are written, so their analysis lines
    // go into each file.
    for (int control : {SETANALPNL_CRI, SETANALPNL_CCT, SETANALPNL_DUV, SETANALPNL_PEAKWL, SETANALPNL_DOMINANTWL,
                        SETANALPNL_CIE1931DEG2, SETANALPNL_CIE1976UCS, SETANALPNL_TRISTXYZ, SETANALPNL_PHOTONFLUX})
        ui::SetCtrlVal(returnAnalysisSetupPanelHandle(), control, 1);
    const std::vector<std::string> paths = WriteFiles(folder);
    if (paths.empty()) return state.SkipWithError("the files were not written");
    WorkspaceDisplayPanel(nullptr);
    for (auto _ : state) {
        // Cleaning up before each open makes every iteration load into an empty window.
        WorkspaceCleanup();
        // Queues the answer to the file dialog that the open raises, selecting all 100 paths.
        ui::AppendPopupAnswer({1, {}, paths});
        WorkspaceFileOpen(0, 0, nullptr, 0);
        // Every file must appear in the current window, or the run stops.
        if (g_WorkspaceFileCount[g_WorkspaceWindow] != kFiles) return state.SkipWithError("files missing");
    }
    // With the invariant count inverted, the time per iteration is divided by 100 to give the time
    // per file.
    state.counters["per_file"] =
        benchmark::Counter(static_cast<double>(kFiles), benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
    WorkspaceShutdown();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
// Reported in wall-clock time.
BENCHMARK(BM_OpenHundredSpectralFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
