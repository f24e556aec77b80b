// The measurement engine's own work per macro point: ExecuteMacro over a long
// detector-head macro on the offscreen view, with the panels loaded and the
// main panel shown, while every instrument answers at once. The goniometer's
// and the detector head's driver exports are stubbed here, in this program
// only; the pauses the engine asks for take no time on a clock that stands
// still. The counter per_point is the time of one point.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "detector/detrix.h"
#include "goniometer/tessary_goniometer.h"
#include "platform/ui/script.h"
#include "platform/ui/ui.h"
#include "platform/win/time_source.h"
#include "settings_panels.h"
#include "tessary_measurement.h"
#include "tessary_measurement_engine.h"
#include "tessary_measurement_file.h"
#include "tessary_panels.h"
#include "tessary_userinterface.h"

// ---- the driver exports, answered at once ----------------------------------------
namespace {
// Shared positions of the stubbed motors. PositionOf masks the motor number with 3, so any number
// maps to one of four slots; for example, motor 5 uses slot 1.
float g_Position[4];
float& PositionOf(int motor) { return g_Position[motor & 3]; }
}  // namespace

// Every stub returns 1 and does no other work, so each driver call finishes at once.
int IndexerMovePreIssueCommand(int, float) { return 1; }
// The position stored here is what both position getters return afterwards.
int IndexerMove(int motor, float position) {
    PositionOf(motor) = position;
    return 1;
}
float IndexerGetAbsPos(int motor) { return PositionOf(motor); }
float IndexerGetLastCorrectedAbsPosition(int motor) { return PositionOf(motor); }
float IndexerGetMotorGearing(int) { return 1.0f; }
// Fixed limits of 0.1 to 2.0 for every call.
int IndexerGetOAPMinMaxAngle(float* minDeg, float* maxDeg) {
    *minDeg = 0.1f;
    *maxDeg = 2.0f;
    return 1;
}
float IndexerOAPDistanceToMove(float angleDeg) { return angleDeg; }
// This move writes slot 0, the same slot that motor 0 reads.
int IndexerMoveOAP2(float offset) {
    PositionOf(0) = offset;
    return 1;
}
int IndexerSetOutput(int, int, int) { return 1; }
int OAP5thAxisGetOnLine(void) { return 1; }
int OAP5thAxisMoveLinearDistance(float) { return 1; }
float OAP5thAxisLinearDispCalc(float distance, float angleDeg) { return distance * angleDeg; }
// Both message stubs leave an empty string in the caller's buffer.
void OAP5thAxisLastComSentMessage(char* buffer) { buffer[0] = '\0'; }
void OAP5thAxisLastComReceivedMessage(char* buffer) { buffer[0] = '\0'; }

// Auto-ranging and the range query both return 5, so the range never changes between points.
int DetrixAutoRange(int) { return 5; }
int DetrixGetRange(void) { return 5; }
float DetrixGetGainCorrection(int) { return 1.0f; }
// Fixed statistics for every read: mean 1000, spread 1, max 1001, min 999.
int DetrixReadADCStats(int, int, int, int, float* mean, float* sd, float* max, float* min) {
    *mean = 1000.0f;
    *sd = 1.0f;
    *max = 1001.0f;
    *min = 999.0f;
    return 1;
}

namespace {

constexpr int kPoints = 1000;

// Runs once per process, through the static in the benchmark. It loads the interface and panels,
// sets the panel values the engine reads, and fills the macro with kPoints points.
bool Prepare(std::string* error) {
    const auto fail = [error](const char* why) {
        *error = why;
        return false;
    };
    // The last argument 0 keeps an QT_QPA_PLATFORM value already in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (ui::InitUserInterface(0, nullptr) != 0) return fail("no user interface");
    // No popup is expected: each would be logged and taken as its default.
    ui::InstallPopupScript({});
    // Unanswered popups are ignored here; the benchmark loop checks the popup log instead.
    ui::SetUnansweredPopupHandler([](const ui::PopupRecord&) {});
    if (!LoadSettingsPanels()) return fail("the panels did not load");
    const int main = GetPanelHandle(TessaryPanel::Main);
    const int setup = GetPanelHandle(TessaryPanel::Setup);
    ui::SetCtrlVal(setup, SETUPPANEL_SENSOR, 0);
    // Both power delays are zero, so the engine has no delay from these settings to wait out.
    ui::SetCtrlVal(setup, SETUPPANEL_DELAYAFTERPOWERAPPLY, 0);
    ui::SetCtrlVal(setup, SETUPPANEL_DELAYAFTERPOWEROFF, 0);
    ui::SetCtrlVal(main, PANEL_APPLYPOWERTOUUT, 1);
    ui::SetCtrlVal(main, PANEL_MEASUREDELAY_SEC, 0.0);
    // Fixed calibration values on the headlamp page.
    ui::SetCtrlVal(GetPanelHandle(TessaryPanel::CalHeadlampPage), THEADLAMP_CALSTDVALUE, 2.0);
    ui::SetCtrlVal(GetPanelHandle(TessaryPanel::CalHeadlampPage), THEADLAMP_CALMSRDVALUE, 4.0);
    ui::DisplayPanel(main);

    InitializeMeasurementVariables(&g_Measurement);
    MeasurementData& m = g_Measurement;
    m.sensor = 0;
    m.macro.count = kPoints;
    for (int i = 0; i < kPoints; ++i) {
        const float f = static_cast<float>(i);
        // The first coordinate runs from 0.2 to 1.199 and the second from 0 to 49.95. The fourth
        // is i mod 360; for example, point 725 gives 5.
        m.macro.points[i] = MacroPoint{{0.2f + 0.001f * f, f * 0.05f, 0, static_cast<float>(i % 360)}, 0};
    }
    return true;
}

void BM_ExecuteMacroPerPoint(benchmark::State& state) {
    static std::string error;
    // The static makes Prepare run once for both arguments; if it fails, every run skips with the
    // same message.
    static const bool ready = Prepare(&error);
    if (!ready) {
        state.SkipWithError(error.c_str());
        return;
    }
    win::SteppedTimeSource clock;
    // The benchmark argument is 0 or 1 and is passed on to ExecuteMacro as the summary-saving
    // flag.
    const int saveSummary = static_cast<int>(state.range(0));
    // mkdtemp replaces the XXXXXX in place, so this array then holds the folder's real name for
    // the cleanup.
    char folder[] = "/tmp/engine-bench-XXXXXX";
    if (saveSummary == 1) {
        if (!mkdtemp(folder)) {
            state.SkipWithError("no temporary folder");
            return;
        }
        std::snprintf(g_Measurement.summaryPath, sizeof g_Measurement.summaryPath, "%s/summary.csv", folder);
        // The header is written once, before the timed loop.
        WriteMeasureFileHeader(&g_Measurement, nullptr);
    }
    // The log is cleared so that only popups raised by these runs count as failures.
    ui::ClearPopupLog();
    for (auto _ : state) {
        // The run state is reset each time so that every iteration executes the whole macro from
        // point 0.
        g_Measurement.running = 1;
        g_Measurement.stopRequest = 0;
        g_Measurement.pointsDone = 0;
        const int rc = ExecuteMacro(0, 0, 1, 1, 0, 1, 0, 0, 1.0f, saveSummary, 0, "");
        // Any popup fails the run, even when ExecuteMacro returned 1; the title of the first popup
        // becomes the skip message.
        if (rc != 1 || !ui::PopupLog().empty()) {
            state.SkipWithError(ui::PopupLog().empty() ? "the macro failed" : ui::PopupLog().front().title.c_str());
            break;
        }
    }
    // An iteration-invariant rate of kPoints, inverted, gives the time per point. For example, 50
    // ms per iteration over 1000 points is 50 µs per point.
    state.counters["per_point"] = benchmark::Counter(
        kPoints, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    if (saveSummary == 1) {
        std::remove(g_Measurement.summaryPath);
        // The summary path is emptied so later code does not see the path of the deleted file.
        g_Measurement.summaryPath[0] = '\0';
        rmdir(folder);
    }
}
// Registered twice: once without writing the summary and once with it.
BENCHMARK(BM_ExecuteMacroPerPoint)->ArgName("summary")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
