// The shutter, digital lines, shutter lock and log filter at the wire of the
// emulated board, the log-filter file, and the simulated unit's spectra.
#include <cmath>
#include <fstream>

#include "kvmath/detector.h"
#include "platform/win/crt_rand.h"
#include "spexar_fixture.h"
#include "tessary_common.h"
#include "tessary_userinterface.h"

namespace spexar_test {
namespace {

using sim::board::code::kSetOutputs;

// Helpers over SpexarTest for these tests: putting a station board on line, committing a control
// as the operator would, and writing or reading the log-filter file and its three text boxes.
class SpexarLines : public SpexarTest {
protected:
    // Adds an emulated station board and presses on/off-line, expecting 0, which a real,
    // unsimulated on-line returns in these tests. The board is returned so a test can read its
    // output lines.
    sim::board::Board* OnLine() {
        sim::board::Board* board = AddStationBoard();
        EXPECT_EQ(PressOnOffLine(), 0);
        return board;
    }
    // Sets the value before sending Commit, so the control's callback runs with the new value,
    // just as after an operator's change.
    static void Operate(int panel, int control, int value) {
        ui::SetCtrlVal(panel, control, value);
        ui::SendCtrlEvent(panel, control, ui::event::Commit, 0, 0);
    }
    // Binary mode keeps each "\r\n" as written. The stream is a temporary, so the file is flushed
    // and closed before the path is returned.
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = root_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // A version-2 spectral file of the values at 400, 401, ... nm.
    std::string SpectralFileOf(const std::string& name, const std::vector<double>& values) {
        std::string text = "2.0 [Orvane Spectral File]\r\nLog filter\r\nTransmittance (%)\r\n0\r\n400\r\n" +
                           std::to_string(values.size()) + "\r\n" + std::to_string(400 + values.size() - 1) + "\r\n";
        for (size_t i = 0; i < values.size(); ++i) {
            char line[64];
            // One point per line as wavelength, comma and value with four decimals, e.g. "401,
            // 100.5000" for the second value of the first mean case below.
            std::snprintf(line, sizeof line, "%zu, %.4f\r\n", 400 + i, values[i]);
            text += line;
        }
        return Write(name, text);
    }
    static std::string Box(int panel, int control) { return TextBoxFirstLine(panel, control); }
    // The two calibration boxes get placeholder text, so a test can tell whether a load cleared
    // them or left them.
    void FillLogFilterBoxes(const std::string& path) {
        ui::ResetTextBox(Settings(), NorvikSETPN_LOGFILEFULLPATH, path.c_str());
        ui::ResetTextBox(Cali(), NorvikSETCALI_LOGFILE, "file");
        ui::ResetTextBox(Cali(), NorvikSETCALI_LOGFILEHEADER, "header");
    }
    // True only when all three boxes are empty, the state a failed log-filter load must leave.
    static bool LogFilterBoxesEmpty() {
        return Box(Settings(), NorvikSETPN_LOGFILEFULLPATH).empty() && Box(Cali(), NorvikSETCALI_LOGFILE).empty() &&
               Box(Cali(), NorvikSETCALI_LOGFILEHEADER).empty();
    }
};

// Bit 0 of the board's outputs follows the shutter switch. Once set-outputs requests are refused,
// a commit shows one error popup and the switch keeps the operator's 1.
TEST_F(SpexarLines, TheShutterSwitchMovesOutputOneAndAFailureIsReported) {
    sim::board::Board* board = OnLine();
    Operate(Spectro(), NorvikPANEL_SHUTTER, 1);
    EXPECT_EQ(board->Outputs() & 1, 1);
    Operate(Spectro(), NorvikPANEL_SHUTTER, 0);
    EXPECT_EQ(board->Outputs() & 1, 0);
    // Arms the emulated board to refuse its set-outputs request. The answer is queued for the
    // error popup that follows, and the log is cleared so only this commit's popups are compared.
    board->SetDriverError(kSetOutputs, 77, 1, 1);
    popup_test::Answer({1});
    ui::ClearPopupLog();
    Operate(Spectro(), NorvikPANEL_SHUTTER, 1);
    EXPECT_EQ(Popups(), (std::vector<Popup>{{"Shutter Error", "Shutter command error"}}));
    EXPECT_EQ(IntVal(Spectro(), NorvikPANEL_SHUTTER), 1) << "the switch is not reset";
}

// NorvikLogFilter drives bit 1 of the outputs. The panel is read after NorvikRefreshGUI, on both
// the log-filter LED and the line-2 switch.
TEST_F(SpexarLines, LineTwoAndTheLogFilterLedFollowTheLogFilter) {
    sim::board::Board* board = OnLine();
    ASSERT_EQ(NorvikLogFilter(1), 1);
    EXPECT_EQ(board->Outputs() & 2, 2);
    NorvikRefreshGUI();
    EXPECT_EQ(IntVal(Spectro(), NorvikPANEL_LOGFILTER), 1);
    EXPECT_EQ(IntVal(Spectro(), NorvikPANEL_SHUTTERDIGPORT2), 1);
    int on = 0, off = 0;
    // The LED's on and off colours are read back and compared as exact values.
    ui::GetCtrlAttribute(Spectro(), NorvikPANEL_LOGFILTER, ui::Attr::OnColor, &on);
    ui::GetCtrlAttribute(Spectro(), NorvikPANEL_LOGFILTER, ui::Attr::OffColor, &off);
    EXPECT_EQ(on, 0x00FF00);
    EXPECT_EQ(off, 0xFF0000);
    ASSERT_EQ(NorvikLogFilter(0), 1);
    EXPECT_EQ(board->Outputs() & 2, 0);
    NorvikRefreshGUI();
    EXPECT_EQ(IntVal(Spectro(), NorvikPANEL_LOGFILTER), 0);
    // The switch of line 2 at the wire, and of line 1.
    Operate(Spectro(), NorvikPANEL_SHUTTERDIGPORT2, 1);
    // With the filter out, the line-2 switch alone sets bit 1 again and marks the scan record's
    // logFilterIn. The line-1 switch drives bit 0, the same bit the shutter switch drives.
    EXPECT_EQ(board->Outputs() & 2, 2);
    EXPECT_EQ(CurrentScan().logFilterIn, 1);
    Operate(Spectro(), NorvikPANEL_SHUTTERDIGPORT1, 1);
    EXPECT_EQ(board->Outputs() & 1, 1);
}

// Both presses commit the value 0, yet the state flips each time. The first press locks the
// shutter open in the library and leaves g_ShutterLockNext at 0; the second unlocks it and sets
// g_ShutterLockNext back to 1.
TEST_F(SpexarLines, TheLockPressedTwiceEndsUnlocked) {
    OnLine();
    const int internal = GetPanelHandle(TessaryPanel::Internal);
    Operate(internal, INTPNL_SHUTTERLOCK, 0);
    EXPECT_EQ(g_ShutterLockNext, 0);
    KvDACQUnitSettings unit{};
    KvDACQGetInternalSettings(0, &unit);
    EXPECT_EQ(unit.shutterLockedOpen, 1);
    Operate(internal, INTPNL_SHUTTERLOCK, 0);
    EXPECT_EQ(g_ShutterLockNext, 1);
    KvDACQGetInternalSettings(0, &unit);
    EXPECT_EQ(unit.shutterLockedOpen, 0);
}

// In simulation on-line returns 1. The log filter, shutter, shutter-open and lock act on the
// record and the globals, while the board receives no request at all.
TEST_F(SpexarLines, InSimulationNoRequestReachesTheBoardAndTheRecordFollows) {
    sim::board::Board* board = AddStationBoard();
    Simulate(1);
    ASSERT_EQ(PressOnOffLine(), 1);
    EXPECT_EQ(NorvikLogFilter(1), 1);
    EXPECT_EQ(CurrentScan().logFilterIn, 1);
    Operate(Spectro(), NorvikPANEL_SHUTTER, 1);
    const int internal = GetPanelHandle(TessaryPanel::Internal);
    Operate(internal, INTPNL_SHUTTEROPEN, 0);
    Operate(internal, INTPNL_SHUTTERLOCK, 0);
    EXPECT_EQ(g_ShutterLockNext, 1);
    EXPECT_EQ(NorvikLogFilter(0), 1);
    EXPECT_EQ(CurrentScan().logFilterIn, 0);
    EXPECT_TRUE(board->Requests().empty());
}

// The first case averages (99.5 + 100.5 + 100 + 100) / 4 = 100 and passes, so 100 itself is
// allowed. The cases at 100.01 and -1 fall outside and give -3 with a popup. A missing file gives
// -2 without a popup, and an empty file, having no points, is rejected like a bad mean.
TEST_F(SpexarLines, TheLogFilterFilesMeanIsChecked) {
    struct Case {
        const char* name;
        std::string path;
        int result;
        bool popup;
    } cases[] = {
        {"mean exactly 100", SpectralFileOf("hundred.dat", {99.5, 100.5, 100.0, 100.0}), 1, false},
        {"mean 100.01", SpectralFileOf("over.dat", {100.01, 100.01, 100.01, 100.01}), -3, true},
        {"negative mean", SpectralFileOf("negative.dat", {-1, -1, -1, -1}), -3, true},
        {"unreadable", root_ + "/missing.dat", -2, false},
        {"no points", Write("empty.dat", ""), -3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FillLogFilterBoxes(c.path);
        ui::ClearPopupLog();
        // An answer is queued only for the cases that show a popup.
        if (c.popup) popup_test::Answer({1});
        EXPECT_EQ(NorvikLogFilterGetData(), c.result);
        if (c.popup) {
            EXPECT_EQ(Popups(), (std::vector<Popup>{{"Log Filter Load Error",
                                                      "Log filter data is invalid.  Must be 0 to 100.0.  Log filter "
                                                      "will not be available."}}));
        } else {
            EXPECT_TRUE(Popups().empty());
        }
        // Any failed load clears all three boxes; a good one keeps them and stores the mean in the
        // scan record.
        EXPECT_EQ(LogFilterBoxesEmpty(), c.result != 1);
        if (c.result == 1) {
            EXPECT_FLOAT_EQ(CurrentScan().logFilterMeanTransmittance, 100.0f);
        }
    }
    // With an empty path the result is 0.
    ui::ResetTextBox(Settings(), NorvikSETPN_LOGFILEFULLPATH, "");
    EXPECT_EQ(NorvikLogFilterGetData(), 0);
}

// The start folder comes from the log-file box, then the calibration path, then the project
// folder. Here "/a" and "/b" are passed over, so the next one in the chain is used.
TEST_F(SpexarLines, TheLogFileDialogStartsInTheFirstFolderOfItsChainAndARefusedFileIsNotEntered) {
    const int setup = GetPanelHandle(TessaryPanel::Setup);
    // Answers the dialog with cancel and returns the text it was shown, which holds the start
    // folder; exactly one popup, the dialog itself, is expected.
    auto startFolder = [&] {
        ui::ClearPopupLog();
        ui::AppendPopupAnswer({0, {}, {}});
        NorvikLogFileSelect(0, 0, ui::event::Commit, nullptr, 0, 0);
        EXPECT_EQ(ui::PopupLog().size(), 1u);
        return ui::PopupLog().empty() ? std::string() : ui::PopupLog().back().text;
    };
    ui::ResetTextBox(Settings(), NorvikSETPN_LOGFILEFULLPATH, "/data/filters/log.dat");
    EXPECT_EQ(startFolder(), "/data/filters/log.dat");
    ui::ResetTextBox(Settings(), NorvikSETPN_LOGFILEFULLPATH, "/a");
    ui::ResetTextBox(setup, SETUPPANEL_CALIBRATIONPATH, "/calibrations");
    EXPECT_EQ(startFolder(), "/calibrations");
    ui::ResetTextBox(setup, SETUPPANEL_CALIBRATIONPATH, "/b");
    EXPECT_EQ(startFolder(), __GetProjectDir_());

    // A file that reads fills the three boxes; one that does not leaves them.
    const std::string good = SpectralFileOf("good.dat", {10, 20, 30, 40});
    // The dialog returns the good file, so the boxes get its full path, its file name and the
    // header line SpectralFileOf wrote.
    ui::AppendPopupAnswer({1, {}, {good}});
    NorvikLogFileSelect(0, 0, ui::event::Commit, nullptr, 0, 0);
    EXPECT_EQ(Box(Settings(), NorvikSETPN_LOGFILEFULLPATH), good);
    EXPECT_EQ(Box(Cali(), NorvikSETCALI_LOGFILE), "good.dat");
    EXPECT_EQ(Box(Cali(), NorvikSETCALI_LOGFILEHEADER), "Log filter");
    ui::ClearPopupLog();
    // A file cut after its header is refused. The log holds the file dialog first, so the refusal
    // popup is entry 1, and the boxes keep the good file.
    ui::AppendPopupAnswer({1, {}, {Write("cut.dat", "2.0 [Orvane Spectral File]\r\nheader\r\n")}});
    popup_test::Answer({1});
    NorvikLogFileSelect(0, 0, ui::event::Commit, nullptr, 0, 0);
    ASSERT_EQ(Popups().size(), 2u);
    EXPECT_EQ(Popups()[1], (Popup{"Invalid Log File", "File selected is not a valid file."}));
    EXPECT_EQ(Box(Settings(), NorvikSETPN_LOGFILEFULLPATH), good);
    // Clear empties the three boxes.
    LogFileClear(0, 0, ui::event::Commit, nullptr, 0, 0);
    EXPECT_TRUE(LogFilterBoxesEmpty());
}

// Each demo test starts with the simulated unit on line and the CRT generator seeded with 100, so
// the random demo spectra repeat from run to run.
class SpexarDemo : public SpexarTest {
protected:
    void SetUp() override {
        SpexarTest::SetUp();
        Simulate(1);
        ASSERT_EQ(PressOnOffLine(), 1);
        win::srand(100);
    }
    // Copies the first 1024 values of the record's spectrum.
    static std::vector<double> Spectrum() {
        return std::vector<double>(g_SensorSettings.spectrum, g_SensorSettings.spectrum + 1024);
    }
};

// With a noise level of 20 every dark value stays within 0 to 20, and with 0 the spectrum is all
// zero. The first pixel number is 1 and the last is 1024.
TEST_F(SpexarDemo, DarkScansHoldOnlyNoise) {
    ui::SetCtrlVal(Spectro(), NorvikPANEL_DEMONOISE, 20);
    ASSERT_EQ(NorvikDemoMeasure(0, 0, 1, 0, 1, 0, 0), 1);
    for (double v : Spectrum()) ASSERT_TRUE(v >= 0 && v <= 20) << v;
    EXPECT_EQ(g_SensorSettings.pixelNumbers[0], 1);
    EXPECT_EQ(g_SensorSettings.pixelNumbers[1023], 1024);
    ui::SetCtrlVal(Spectro(), NorvikPANEL_DEMONOISE, 0);
    ASSERT_EQ(NorvikDemoMeasure(0, 0, 1, 0, 1, 0, 0), 1);
    for (double v : Spectrum()) ASSERT_EQ(v, 0.0);
}

// Each active region gives a flat spectrum: regions 0, 1 and 2 read 100, 200 and 300 on every
// pixel.
TEST_F(SpexarDemo, TheFlatTestGivesOneTwoOrThreeHundredByRegion) {
    for (int region = 0; region < 3; ++region) {
        g_ActiveRegion = region;
        ASSERT_EQ(NorvikDemoMeasure(0, 0, 1, 1, 0, 0, 0), 1);
        for (double v : Spectrum()) ASSERT_EQ(v, (region + 1) * 100.0);
    }
}

// With the wavelength-calibration test control on, the spectrum equals the sample
// GetPexaWLSpectralSample returns, pixel for pixel.
TEST_F(SpexarDemo, TheSampleTestIsKvMathsSample) {
    ui::SetCtrlVal(Spectro(), NorvikPANEL_WLCALTEST, 1);
    ASSERT_EQ(NorvikDemoMeasure(0, 0, 1, 0, 0, 0, 0), 1);
    int32_t sample[1024];
    GetPexaWLSpectralSample(sample);
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(g_SensorSettings.spectrum[i], sample[i]) << i;
}

// The top allowed is int(0.85 * 65535) + 5 = int(55704.75) + 5 = 55709, and each value must also
// be a whole number. Over 400 seeded draws the demo time must stay within 15 to 1214 ms yet reach
// below 100 and above 1100.
TEST_F(SpexarDemo, OverManyDrawsTheShapesStayInRangeAndTheDemoTimeWithin15To1214) {
    ui::SetCtrlVal(Spectro(), NorvikPANEL_DEMONOISE, 5);
    const double highest = static_cast<int>(0.85 * 65535) + 5;
    double shortest = 1e9, longest = 0;
    for (int draw = 0; draw < 400; ++draw) {
        ASSERT_EQ(NorvikDemoMeasure(0, 1, 1, 0, 0, 0, 0), 1);
        shortest = std::min(shortest, g_SensorSettings.integrationTimeMs);
        longest = std::max(longest, g_SensorSettings.integrationTimeMs);
        for (double v : Spectrum()) ASSERT_TRUE(v >= 0 && v <= highest && v == std::floor(v)) << v;
    }
    EXPECT_GE(shortest, 15);
    EXPECT_LE(longest, 1214);
    EXPECT_LT(shortest, 100) << "the times spread";
    EXPECT_GT(longest, 1100);
}

// Width 4 acts as the standard deviation, so four pixels from the centre the value is 1000 *
// exp(-0.5). GaussianPulse returns the count it filled, 10, and puts the amplitude 2.0 at its
// centre index 3.
TEST_F(SpexarDemo, AGaussianOfWidthFourAtItsCentreAndTheTogglePixel) {
    ASSERT_EQ(NorvikDemoMeasureGaussian(0, 500, 1000.0, 4.0f), 1);
    EXPECT_DOUBLE_EQ(g_SensorSettings.spectrum[500], 1000.0);
    EXPECT_DOUBLE_EQ(g_SensorSettings.spectrum[504], 1000.0 * std::exp(-0.5));
    EXPECT_EQ(g_SensorSettings.spectrum[0], 0.0) << "below 1e-6";
    std::vector<double> values(10);
    EXPECT_EQ(GaussianPulse(values.data(), 10, 2.0, 1.0, 3), 10);
    EXPECT_DOUBLE_EQ(values[3], 2.0);

    // With the wavelength polynomial 380 + 0.5 p, 430 nm is pixel (430 - 380) / 0.5 = 100. 2000 nm
    // lies past the last pixel's 891.5 nm and gives 1023.
    const double poly[5] = {380, 0.5, 0, 0, 0};
    std::copy(poly, poly + 5, g_WavelengthPoly);
    g_WavelengthPolyCount = 5;
    const int nm430 = 430, nm2000 = 2000;
    EXPECT_EQ(NorviktogglePixel(&nm430), 100);
    EXPECT_EQ(NorviktogglePixel(&nm2000), 1023);
}

// The averages and the integration time come from the panel's controls; the other fields are the
// simulated unit's own values, checked as exact numbers.
TEST_F(SpexarDemo, TheSimulatedRecord) {
    ui::SetCtrlVal(Acq(), NorvikSETCONF_AVERAGES, 4);
    ui::SetCtrlVal(Spectro(), NorvikPANEL_INTEGRATIONTIME, 55.0);
    UpdateInternalSettingsForDemoMode();
    const KvDACQUnitSettings& s = g_SensorSettings;
    EXPECT_EQ(s.onLine, 1);
    EXPECT_EQ(s.interfaceId, 1);
    EXPECT_EQ(s.averages, 4);
    EXPECT_EQ(s.integrationTimeMs, 55.0);
    EXPECT_EQ(s.workMode, 3);
    EXPECT_EQ(s.configuration.interfaceType, 6);
    EXPECT_EQ(s.configuration.frontEndType, 2);
    EXPECT_EQ(s.configuration.sensorCode[0], 2);
    EXPECT_EQ(s.configuration.pixelCount[0], 1044);
    EXPECT_EQ(s.minIntegrationTimeMs, 14.0);
    EXPECT_EQ(s.maxIntegrationTimeMs, 520000.0);
    EXPECT_EQ(s.maxIntensity, 65535);
}

}  // namespace
}  // namespace spexar_test
