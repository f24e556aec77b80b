// The detector head's panel against the head's peer: readings with their
// corrections, background, SNR, calibration and unit text; the range, auto
// range, dark-current and background commands with their failures; the
// converter information, the help and the stored dark-current table as the
// operator sees them; the colour-correction panel.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "detector_head_fixture.h"
#include "tessary_calibration.h"
#include "tessary_measurement.h"

namespace {

using namespace detector_test;

constexpr double kLight = 1e-4;  // volts at the head's input
constexpr double kLightCounts = kLight / kVoltsPerCount;  // range- and dark-corrected mean

class DetectorPanel : public DetectorHeadOnPeers {
protected:
    void SetUp() override {
        DetectorHeadOnPeers::SetUp();
        if (HasFatalFailure()) return;
        head.SetLight(kLight);
        Set(TP::Detector, DetrixPNL_SHUTTERPOSITION, 1);
        Set(TP::Detector, DetrixPNL_SAMPLES, 2);
    }
    struct Fields {
        double mean, sigma, min, max, snr;
        std::string unit;
    };
    static Fields Shown() {
        return {Double(TP::Detector, DetrixPNL_ADCMEANREADING), Double(TP::Detector, DetrixPNL_ADCSIGMAREADING),
                Double(TP::Detector, DetrixPNL_ADCMINREADING),  Double(TP::Detector, DetrixPNL_ADCMAXREADING),
                Double(TP::Detector, DetrixPNL_SNR),            Text(TP::Detector, DetrixPNL_APPLIEDTUNITS)};
    }
    static void Switches(int rangeCorrection, int dark, int background) {
        Set(TP::Detector, DetrixPNL_ADCCORRECTEDDATA, rangeCorrection);
        Set(TP::Detector, DetrixPNL_DARKCURRENTSUBTRACT, dark);
        Set(TP::Detector, DetrixPNL_SUBTRACTBACKGROUND, background);
    }
    static void Read() { Press(TP::Detector, DetrixPNL_READADC); }
    static void DarkCurrent() { Press(TP::Detector, DetrixPNL_DODARKCURRENT); }
    static void Range(int r) {
        Set(TP::Detector, DetrixPNL_RANGE, r);
        Press(TP::Detector, DetrixPNL_RANGE);
    }
    static void Calibration(int c, int unit) {
        Set(TP::Detector, DetrixPNL_CALIBRATION, c);
        Set(TP::Detector, DetrixPNL_UNIT, unit);
    }
    // The counts the driver gives for the light at a range without corrections.
    static double RawCounts(int range) {
        return sim::DetectorHeadModel::Counts(kLight * std::pow(10.0, range) + DarkVolts(range)) + kCountOffset;
    }
};

TEST_F(DetectorPanel, ReadingsWithTheirCorrections) {
    // No corrections: the head's counts with the driver's offset.
    Read();
    Fields f = Shown();
    EXPECT_EQ(f.mean, RawCounts(3));
    EXPECT_EQ(f.min, f.mean);
    EXPECT_EQ(f.max, f.mean);
    EXPECT_EQ(f.sigma, 0);
    EXPECT_EQ(f.snr, 0);  // no background stored
    EXPECT_EQ(f.unit, "Counts");
    EXPECT_EQ(HeadHeard(), (std::vector<std::string>{"SHU O\r", "ADC\r", "SHU C\r", "SHU O\r", "ADC\r", "SHU C\r"}));

    // Range correction and dark subtraction: the light itself, whatever the range.
    DarkCurrent();
    Switches(1, 1, 0);
    for (const int range : {3, 4}) {
        Range(range);
        EXPECT_EQ(head.Range(), range);
        Read();
        EXPECT_NEAR(Shown().mean, kLightCounts, std::pow(10.0, -range)) << range;
    }
    EXPECT_TRUE(Popups().empty());
}

TEST_F(DetectorPanel, BackgroundSubtractionAndSnr) {
    DarkCurrent();
    const struct {
        int rangeCorrection;
        double background;
        double mean, snr;
        bool conflict;
    } cases[] = {
        {0, 20, kLightCounts - 20, (kLightCounts - 20) / 20, true},  // range correction switched on first
        {1, 20, kLightCounts - 20, (kLightCounts - 20) / 20, false},
        {1, 1000, 0, 0, false},  // a background above the reading
        {1, 0, kLightCounts, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.background);
        ui::ClearPopupLog();
        Switches(c.rangeCorrection, 1, 1);
        Set(TP::Detector, DetrixPNL_BACKGROUNDREADING, c.background);
        if (c.conflict) Expect();
        Read();
        if (c.conflict)
            EXPECT_EQ(Popups(), (std::vector<Popup>{{"Conflict in Measurement",
                                                     "Subtract background must have Range Correction Enabled.  "
                                                     "Range correction will be enabled."}}));
        else
            EXPECT_TRUE(Popups().empty());
        EXPECT_EQ(Int(TP::Detector, DetrixPNL_ADCCORRECTEDDATA), 1);
        const Fields f = Shown();
        EXPECT_NEAR(f.mean, c.mean, 1e-3);
        EXPECT_NEAR(f.min, c.mean, 1e-3);
        EXPECT_NEAR(f.max, c.mean, 1e-3);
        EXPECT_NEAR(f.snr, c.snr, 1e-4);
    }
}

// The calibrations of the panel's ring on a corrected reading, with the unit
// texts of both unit systems.
TEST_F(DetectorPanel, CalibratedReadingsAndUnits) {
    DarkCurrent();
    Switches(1, 1, 0);
    Set(TP::Detector, DetrixPNL_SAMPLEAREA, 0.5);
    Set(TP::CalHeadlampPage, THEADLAMP_CALSTDVALUE, 30.0);
    Set(TP::CalHeadlampPage, THEADLAMP_CALMSRDVALUE, 10.0);
    Set(TP::CalProcAPage, TPROCA_MEASUREDVALUE, 2.0);
    Set(TP::CalProcAPage, TPROCA_CALDISTANCE, 3.0);
    g_Measurement.macro.count = 0;
    Read();
    const double m = Shown().mean;
    ASSERT_NEAR(m, kLightCounts, 1e-3);

    const struct {
        int calibration, unit, english;
        double mean;
        const char* text;
    } cases[] = {
        {-1, 2, 0, m, "Counts"},
        {0, 0, 0, m * 3, "cd/lx"},
        {1, 0, 0, m / 2 * 9, "cd/lx"},
        {1, 1, 0, m / 2 * 9 / 0.5, "cd/lx*m\xB2"},
        {1, 1, 1, m / 2 * 9 / 0.5, "cd/fc*ft\xB2"},
        {1, 2, 1, m / 2 * 9 / 0.5 * 1000, "mcd/ft\xB2*fc"},  // no macro: viewing angle 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Calibration(c.calibration, c.unit);
        Set(TP::Setup, SETUPPANEL_UNITS, c.english);
        Read();
        const Fields f = Shown();
        EXPECT_NEAR(f.mean, c.mean, 1e-4 * c.mean);
        EXPECT_EQ(f.unit, c.text);
        // The headlamp scales the mean alone.
        EXPECT_NEAR(f.max, c.calibration == 0 ? m : c.mean, 1e-4 * c.mean);
        EXPECT_EQ(f.sigma, 0);
    }

    // Procedure B: viewing angle 0 whatever the macro's point.
    g_Measurement.macro.count = 1;
    g_Measurement.macro.points[0] = MacroPoint{{0, 60, 0, 0}, 0};
    Set(TP::Gonio, GONIOPANEL_OAPDISTANCE, 10.0);
    Set(TP::CalProcBPage, TPROCB_MEASUREDVALUE, 4.0);
    Set(TP::CalProcBPage, TPROCB_CALDISTANCE, 5.0);
    Set(TP::CalProcBPage, TPROCB_SAMPLEAREA, 0.2);
    Set(TP::CalProcBPage, TPROCB_STANDARDVALUE, 8.0);
    Set(TP::Setup, SETUPPANEL_UNITS, 0);
    Calibration(2, 2);
    Read();
    float atZero = 0, atSixty = 0;
    CalibrationApplyProcedureB(2, 0.0f, 0.5f, static_cast<float>(m), &atZero);
    CalibrationApplyProcedureB(2, 60.0f, 0.5f, static_cast<float>(m), &atSixty);
    EXPECT_NEAR(Shown().mean, atZero, 1e-4 * atZero);
    EXPECT_GT(std::fabs(atSixty - atZero), 1e-2 * atZero);
    EXPECT_EQ(Shown().unit, "mcd/m\xB2*lx");

    // A Procedure A calibration that cannot be applied: the unusable marker in
    // every field, shown as counts; a headlamp that cannot leaves the mean.
    Set(TP::CalProcAPage, TPROCA_MEASUREDVALUE, 0.0);
    Calibration(1, 0);
    Read();
    const Fields failed = Shown();
    for (const double v : {failed.mean, failed.sigma, failed.min, failed.max}) EXPECT_EQ(v, 900000);
    EXPECT_EQ(failed.unit, "Counts");
    Set(TP::CalHeadlampPage, THEADLAMP_CALMSRDVALUE, 0.0);
    Calibration(0, 0);
    Read();
    EXPECT_NEAR(Shown().mean, m, 1e-3);
    EXPECT_EQ(Shown().unit, "Counts");
    EXPECT_TRUE(Popups().empty());
}

// Procedure A's viewing angle is that of the macro point being measured: the
// point after the readings written, the last one once the run is complete.
TEST_F(DetectorPanel, ProcedureAViewingAngleOfTheMacroPoint) {
    DarkCurrent();
    Switches(1, 1, 0);
    Set(TP::Detector, DetrixPNL_SAMPLEAREA, 1.0);
    Set(TP::CalProcAPage, TPROCA_MEASUREDVALUE, 1.0);
    Set(TP::CalProcAPage, TPROCA_CALDISTANCE, 1.0);
    Read();
    const double m = Shown().mean;
    Calibration(1, 2);
    MacroRecord& macro = g_Measurement.macro;
    const struct {
        int count, done;
        double view;  // beta1 - alpha of the point meant
    } cases[] = {
        {3, 0, 10},  // no reading yet
        {3, 1, 20},  // a run with one reading written
        {3, 2, 30},
        {3, 3, 30},  // the run complete
        {0, 0, 0},   // a macro without points
        {kMacroMaxPoints, kMacroMaxPoints, 45},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count * 100 + c.done);
        macro.count = c.count;
        for (int i = 0; i < 3; ++i) macro.points[i] = MacroPoint{{1.0f, 11.0f + 10 * i, 0, 0}, 0};
        // Past the third point: the point after the last one holds a wild angle.
        macro.points[3] = MacroPoint{{0, 89.9f, 0, 0}, 0};
        macro.points[kMacroMaxPoints - 1] = MacroPoint{{5.0f, 50.0f, 0, 0}, 0};
        g_Measurement.pointsDone = c.done;
        Read();
        const double expected = m * 1000 / std::cos(c.view * M_PI / 180);
        EXPECT_NEAR(Shown().mean, expected, 1e-4 * expected);
    }
}

TEST_F(DetectorPanel, AFailedReadKeepsTheFields) {
    Read();
    const Fields before = Shown();
    head.SetUnanswered("ADC");
    Expect();
    Read();
    EXPECT_EQ(Popups(), (std::vector<Popup>{{"Detrix Read Error", "Error occured reading ADC?"}}));
    const Fields after = Shown();
    EXPECT_EQ(after.mean, before.mean);
    EXPECT_EQ(after.max, before.max);
    EXPECT_EQ(after.unit, before.unit);
}

TEST_F(DetectorPanel, BackgroundReading) {
    DarkCurrent();
    // Auto range and range correction are switched on for it.
    Expect();
    Press(TP::Detector, DetrixPNL_TAKEBACKGROUNDREADING);
    EXPECT_EQ(Popups(), (std::vector<Popup>{{"Background Subtract",
                                             "Range Correction and Auto Range must be enabled for background "
                                             "subtract."}}));
    EXPECT_EQ(Int(TP::Detector, DetrixPNL_ADCCORRECTEDDATA), 1);
    EXPECT_EQ(Int(TP::Detector, DetrixPNL_AUTORANGEBEFOREMSR), 1);
    const double background = Double(TP::Detector, DetrixPNL_BACKGROUNDREADING);
    // Not calibrated, dark subtraction as the panel says (off): the light and
    // the dark level of the range the auto range chose.
    const int range = Int(TP::Detector, DetrixPNL_RANGE);
    EXPECT_EQ(range, head.Range());
    EXPECT_NEAR(background, (kLight * std::pow(10.0, range) + DarkVolts(range)) / kVoltsPerCount * std::pow(10.0, -range) +
                                kCountOffset * std::pow(10.0, -range),
                std::pow(10.0, -range));
    EXPECT_TRUE(head.ShutterOpen());  // left open by the reading

    // The head silent on its readings: the background stays, and the reason is told.
    ui::ClearPopupLog();
    head.SetUnanswered("ADC");
    AcceptPopups();
    Press(TP::Detector, DetrixPNL_TAKEBACKGROUNDREADING);
    ASSERT_FALSE(Popups().empty());
    EXPECT_EQ(Popups().back(), (Popup{"Background Reading Error", "Error occured taking background reading"}));
    EXPECT_EQ(Double(TP::Detector, DetrixPNL_BACKGROUNDREADING), background);

    Press(TP::Detector, DetrixPNL_CLEARBACKGROUND);
    EXPECT_EQ(Double(TP::Detector, DetrixPNL_BACKGROUNDREADING), 0);
}

TEST_F(DetectorPanel, RangeAndAutoRangeFailures) {
    // A refused range change, then the refresh shows the range the head has.
    head.SetUnanswered("RNG 5");
    Expect();
    Range(5);
    EXPECT_EQ(Popups(), (std::vector<Popup>{{"Detrix Range Error", "Error occured attempting to change ranges"}}));
    EXPECT_EQ(Int(TP::Detector, DetrixPNL_RANGE), head.Range());
    head.SetUnanswered(std::nullopt);

    // Auto range to the light's range.
    head.SetLight(1e-5);  // 1 V at range 5, 0.1 V at range 4
    ui::ClearPopupLog();
    Press(TP::Detector, DetrixPNL_AUTORANGE);
    EXPECT_EQ(Int(TP::Detector, DetrixPNL_RANGE), 5);
    EXPECT_TRUE(Popups().empty());

    // A light no range brings between the thresholds: the ranges run out below.
    head.SetLight(1.0);
    Expect();
    Press(TP::Detector, DetrixPNL_AUTORANGE);
    EXPECT_EQ(Popups(), (std::vector<Popup>{{"Auto Range Error", "Error occured performing Auto Range (-6)"}}));
    EXPECT_EQ(Int(TP::Detector, DetrixPNL_RANGE), 5);
}

TEST_F(DetectorPanel, DarkCurrentTableAndItsFailures) {
    DarkCurrent();
    EXPECT_TRUE(Popups().empty());
    EXPECT_EQ(head.Range(), 3);  // back to the range it had
    ui::TickTimer(H(TP::Detector), DetrixPNL_CALLBACKTIMER);
    EXPECT_LT(Double(TP::Detector, DetrixPNL_DARKCURRENTAGE), 10);

    Expect();
    Press(TP::Detector, DetrixPNL_DARKCURRENTSTORED);
    ASSERT_EQ(Popups().size(), 1u);
    EXPECT_EQ(Popups()[0].first, "Stored Dark Current Values");
    EXPECT_EQ(Popups()[0].second,
              "range 3 8391124.000000\nrange 4 8391963.000000\nrange 5 8392802.000000\nrange 6 8393641.000000\n"
              "range 7 8394480.000000\nrange 8 8395318.000000\nrange 9 8396157.000000\nrange 10 8396996.000000\n");

    Press(TP::Detector, DetrixPNL_CLEARDARKCURRENT);
    ui::ClearPopupLog();
    Expect();
    Press(TP::Detector, DetrixPNL_DARKCURRENTSTORED);
    EXPECT_EQ(Popups()[0].second.substr(0, 18), "range 3 0.000000\nr");

    // One range of the accumulation refused.
    ui::ClearPopupLog();
    head.SetUnanswered("RNG 7");
    Expect();
    Press(TP::Detector, DetrixPNL_DODARKCURRENT);
    EXPECT_EQ(Popups(), (std::vector<Popup>{{"Dark Current Error", " Error occured accumulating dark current (-2)."}}));
    head.SetUnanswered(std::nullopt);

    // The single-range collection.
    Range(4);
    ui::ClearPopupLog();
    EXPECT_EQ(DetrixCollectSingleDarkCurrent(0), 1);
    head.SetUnanswered("ADC");
    Expect();
    EXPECT_EQ(DetrixCollectSingleDarkCurrent(0), -2);
    EXPECT_EQ(Popups(), (std::vector<Popup>{{"Dark Current Error", " Error occured measuring dark current (-3)."}}));
    DetrixPutOffLine();
    EXPECT_EQ(DetrixCollectSingleDarkCurrent(0), -1);
    EXPECT_EQ(g_DetectorBusy, 0);
    EXPECT_EQ(DetrixDebug(1, 2, 3, 4, 5), 5);
}

TEST_F(DetectorPanel, ConverterInformationAndHelp) {
    const int bar = ui::GetPanelMenuBar(H(TP::Detector));
    Expect();
    ui::ChooseMenuItem(bar, DetrixMENU_SETTINGS_ADCINFORMATION);
    Expect();
    ui::ChooseMenuItem(bar, DetrixMENU_HELP_BACKGROUNDDARK);
    EXPECT_EQ(Popups(),
              (std::vector<Popup>{{"ADC Information",
                                   "Voltage -10.000000 to 10.000000\r\nBits 24\r\nLSB 1.192093e-06\r\nCounts -8388608 "
                                   "to 8388607"},
                                  {"Description",
                                   "Dark Current is with the shutter closed.\r\nBackground Subtract is with shutter "
                                   "opened and sample removed."}}));
}

TEST_F(DetectorPanel, ColorCorrectionPanelShownAndHidden) {
    const auto visible = [] {
        int v = -1;
        ui::GetPanelAttribute(H(TP::ColorCorrection), ui::Attr::Visible, &v);
        return v;
    };
    EXPECT_EQ(visible(), 0);
    ui::ChooseMenuItem(ui::GetPanelMenuBar(H(TP::Detector)), DetrixMENU_SETTINGS_COLORCORRECTION);
    EXPECT_EQ(visible(), 1);
    Press(TP::ColorCorrection, COLORPNL_COLORCORRDONE);
    EXPECT_EQ(visible(), 0);
    EXPECT_TRUE(Popups().empty());
}

// Every command of the panel, its menus and the calibration pages answers for
// itself: none is a stand-in any more.
TEST_F(DetectorPanel, NothingIsNotAvailable) {
    DetrixPutOffLine();
    AcceptPopups();
    for (int i = 0; i < 20; ++i) Answer({0});
    for (const int control :
         {DetrixPNL_RANGE, DetrixPNL_AUTORANGE, DetrixPNL_CLEARDARKCURRENT, DetrixPNL_DODARKCURRENT,
          DetrixPNL_CLEARBACKGROUND, DetrixPNL_TAKEBACKGROUNDREADING, DetrixPNL_READADC, DetrixPNL_DARKCURRENTSTORED})
        Press(TP::Detector, control);
    const int bar = ui::GetPanelMenuBar(H(TP::Detector));
    for (const int item : {DetrixMENU_SETTINGS_COLORCORRECTION, DetrixMENU_SETTINGS_ADCINFORMATION,
                           DetrixMENU_HELP_BACKGROUNDDARK})
        ui::ChooseMenuItem(bar, item);
    Press(TP::ColorCorrection, COLORPNL_COLORCORRDONE);
    Press(TP::CalHeadlampPage, THEADLAMP_RECALIBRATEHEADLAMP);
    Press(TP::CalProcAPage, TPROCA_RECALIBRATEPROCEDUREA);
    Press(TP::CalProcBPage, TPROCB_PROCBRECALIBRATE);
    ASSERT_FALSE(Popups().empty());
    for (const auto& p : Popups()) EXPECT_NE(p.first, "Not Available") << p.second;
}

}  // namespace
