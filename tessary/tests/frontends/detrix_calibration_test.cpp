// The detector calibration procedures as scripted runs on the detector head's
// and the goniometer's peers: the distance check, declined prompts, the pages
// they fill and the files they save, the debug log, Procedure B's moves and
// background, and the failures of the moves and of each detector step.
#include <cmath>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "detector_head_fixture.h"
#include "tessary_calibration.h"

namespace {

using namespace detector_test;

struct Move {
    int motor;
    double target;
    bool operator==(const Move&) const = default;
};

class Procedures : public DetectorHeadOnPeers {
protected:
    void SetUp() override {
        DetectorHeadOnPeers::SetUp();
        if (HasFatalFailure()) return;
        head.SetLight(3e-5);
        Set(TP::Gonio, GONIOPANEL_OAPDISTANCE, 12.5);
        // Axis 0 (the observation-angle positioner) stays where it is: the
        // indexer's moves are those of the rotary axes.
        Set(TP::Gonio, GONIOPANEL_ALPHAMOTORENABLED, 1);
        const TP b = TP::CalProcBPage;
        Set(b, TPROCB_ALPHA, 0.5);
        Set(b, TPROCB_BETA1, 5.0);
        Set(b, TPROCB_BETA2, 2.0);
        Set(b, TPROCB_EPSILON, 3.0);
        Set(b, TPROCB_MEASUREUNIT, kUnitRL);
        Set(TP::Setup, SETUPPANEL_GEOMETRY, 0);
        g_Measurement.geometry = 0;
    }
    static int Run(int (*procedure)(int, int, int, void*, int, int), TP page, int control) {
        return procedure(H(page), control, ui::event::Commit, nullptr, 0, 0);
    }
    static int A() { return Run(CalProcedureA, TP::CalProcAPage, TPROCA_RECALIBRATEPROCEDUREA); }
    static int B() { return Run(CalProcedureB, TP::CalProcBPage, TPROCB_PROCBRECALIBRATE); }
    static int Lamp() { return Run(CalHeadlamp, TP::CalHeadlampPage, THEADLAMP_RECALIBRATEHEADLAMP); }
    static float PageValue(TP page, int control) { return static_cast<float>(Double(page, control)); }

    // The indexer's absolute moves with the motor selected before each (1..3
    // the rotary axes).
    std::vector<Move> Moves() const {
        std::vector<Move> out;
        int motor = -1;
        for (const auto& c : indexer.Commands()) {
            if (c.rfind("<", 0) == 0) motor = std::stoi(c.substr(1)) - 1;
            if (c.rfind("MOVEA=", 0) == 0) out.push_back({motor, std::stod(c.substr(6))});
        }
        return out;
    }
    static std::vector<Move> RotaryMoves(float b1, float b2, float e, int unit) {
        float motor1 = b1;
        GoniometerBetaRLCIEAngleToMotorInput(0, unit, &motor1);
        const auto at = [](int m, float angle) {
            return Move{m, std::round(IndexerGetMotorGearing(m) * angle * 1e4) / 1e4};
        };
        return {at(1, motor1), at(2, b2), at(3, e)};
    }
    static void Round(std::vector<Move>* moves) {
        for (Move& m : *moves) m.target = std::round(m.target * 1e4) / 1e4;
    }
    // The light corrected for range and dark current, in counts.
    static double Counts(double volts) { return volts / kVoltsPerCount; }
    std::vector<std::string> LogTexts(const std::string& path) const {
        std::ifstream in(path);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const size_t at = line.find(")   ");
            out.push_back(at == std::string::npos ? line : line.substr(at + 4));
        }
        return out;
    }
    static bool IsDateAndTime(const std::string& text) {
        return std::regex_match(text, std::regex(R"(\d{4}-\d{2}-\d{2}  \d{2}:\d{2}:\d{2})"));
    }
};

TEST_F(Procedures, DistanceCheckedBeforeAnyPrompt) {
    // The panel's own limits hold the box at 2 m or more; the check stands
    // behind them.
    ui::SetCtrlAttribute(H(TP::Gonio), GONIOPANEL_OAPDISTANCE, ui::Attr::MinValue, 0.0);
    for (int (*procedure)() : {&Procedures::A, &Procedures::B}) {
        ui::ClearPopupLog();
        Set(TP::Gonio, GONIOPANEL_OAPDISTANCE, 0.99);
        Expect();
        EXPECT_EQ(procedure(), -1);
        EXPECT_EQ(Popups(), (std::vector<Popup>{{"Invalid  Goniometer Distance",
                                                 "Error - Goniometer distance must be greater or equal to 1. "}}));
        // Exactly 1 goes on to the first confirmation, declined here.
        Set(TP::Gonio, GONIOPANEL_OAPDISTANCE, 1.0);
        Answer({0});
        EXPECT_EQ(procedure(), 1);
        ASSERT_EQ(Popups().size(), 2u);
        EXPECT_EQ(Popups()[1].first, procedure == &Procedures::A ? "Procedure A" : "Procedure B");
    }
    EXPECT_TRUE(HeadHeard().empty());
    EXPECT_TRUE(indexer.Commands().empty());
}

TEST_F(Procedures, ADeclinedConfirmationStopsThere) {
    const struct {
        int (*procedure)();
        std::vector<int> answers;
        bool detectorUsed;
    } cases[] = {
        {&Procedures::A, {0}, false},
        {&Procedures::Lamp, {0}, false},
        {&Procedures::B, {0}, false},
        {&Procedures::B, {1, 0}, false},
        {&Procedures::B, {1, 1, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answers.size());
        ui::ClearPopupLog();
        head.Peer().ClearRecord();
        indexer.ClearRecord();
        for (const int a : c.answers) Answer({a});
        const float before = PageValue(TP::CalProcBPage, TPROCB_MEASUREDVALUE);
        EXPECT_EQ(c.procedure(), 1);
        EXPECT_EQ(Popups().size(), c.answers.size());
        EXPECT_EQ(PageValue(TP::CalProcBPage, TPROCB_MEASUREDVALUE), before);
        if (!c.detectorUsed) {
            EXPECT_TRUE(HeadHeard().empty());
            EXPECT_TRUE(indexer.Commands().empty());
            continue;
        }
        // Declined at "Please place sample back.": the background's reading
        // and the moves home are the last the peers heard.
        EXPECT_EQ(Popups().back().second, "Please place sample back.");
        const std::vector<std::string> heard = HeadHeard();
        ASSERT_GE(heard.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(heard.end() - 2, heard.end()),
                  (std::vector<std::string>{"ADC\r", "SHU C\r"}));
        std::vector<Move> moves = Moves();
        ASSERT_EQ(moves.size(), 6u);
        Round(&moves);
        EXPECT_EQ(std::vector<Move>(moves.begin() + 3, moves.end()), RotaryMoves(90, 0, 0, kUnitRL));
    }
}

TEST_F(Procedures, ProcedureAFillsItsPageSavesAndLogs) {
    const std::string log = folder.path() + "/debug.txt";
    DebugLog_Initialize(log.c_str());
    const std::string file = folder.path() + "/station.clA";
    SetText(TP::CalProcAPage, TPROCA_CALDESCRIPTION, "Reference sheet");
    Answer({1});
    Expect();      // Calibration Complete
    Expect(file);  // the save dialog
    EXPECT_EQ(A(), 0);
    ASSERT_EQ(Popups().size(), 3u);
    EXPECT_EQ(Popups()[1], (Popup{"Calibration Complete",
                                  "Please return Detector back to OAP.  You will be prompted to Save Calibration "
                                  "Data to File."}));
    const float mean = PageValue(TP::CalProcAPage, TPROCA_MEASUREDVALUE);
    EXPECT_NEAR(mean, Counts(3e-5), 1e-4);
    EXPECT_EQ(PageValue(TP::CalProcAPage, TPROCA_CALDISTANCE), 12.5f);
    const std::string date = Text(TP::CalProcAPage, TPROCA_CALDATE);
    EXPECT_TRUE(IsDateAndTime(date)) << date;

    // The file chosen holds the calibration: cleared and loaded back.
    CalPanelClear(kCalProcedureA);
    ASSERT_EQ(CalFileLoad(file.c_str(), kCalProcedureA), 1);
    EXPECT_EQ(PageValue(TP::CalProcAPage, TPROCA_MEASUREDVALUE), mean);
    EXPECT_EQ(PageValue(TP::CalProcAPage, TPROCA_CALDISTANCE), 12.5f);
    EXPECT_EQ(Text(TP::CalProcAPage, TPROCA_CALDATE), date);

    char reading[256], storing[128];
    std::snprintf(reading, sizeof reading,
                  "DetrixReadADCStats Shutter 1 Rng Correction 1 Bkgnd Subtract 1 Mean %f  Sigma %f  Max %f  Min %f "
                  "return %d  Current Range %d",
                  static_cast<double>(mean), 0.0, static_cast<double>(mean), static_cast<double>(mean), 1,
                  head.Range());
    std::snprintf(storing, sizeof storing, "Storing Mean of %f and Distance of %f", static_cast<double>(mean), 12.5);
    const std::vector<std::string> texts = LogTexts(log);
    std::vector<std::string> ours;
    for (const auto& t : texts)
        if (t == "Entering CalProcedureA" || t == "DetrixCollectDarkCurrent" || t == "DetrixDoAutoRange" ||
            t.rfind("DetrixReadADCStats", 0) == 0 || t.rfind("Storing", 0) == 0)
            ours.push_back(t);
    // The dark-current collection logs its own name too.
    EXPECT_EQ(ours, (std::vector<std::string>{"Entering CalProcedureA", "DetrixCollectDarkCurrent",
                                              "DetrixCollectDarkCurrent", "DetrixDoAutoRange", reading, storing}));
}

TEST_F(Procedures, HeadlampFillsItsPageAndSaves) {
    const std::string log = folder.path() + "/debug.txt";
    DebugLog_Initialize(log.c_str());
    const std::string file = folder.path() + "/lamp.clH";
    Set(TP::CalHeadlampPage, THEADLAMP_CALSTDVALUE, 1500.0);
    Answer({1});
    Expect();
    Expect(file);
    EXPECT_EQ(Lamp(), 0);
    EXPECT_EQ(Popups()[0].first, "Headlamp");
    EXPECT_EQ(Popups()[1].first, "Calibration Complete");
    const float mean = PageValue(TP::CalHeadlampPage, THEADLAMP_CALMSRDVALUE);
    EXPECT_NEAR(mean, Counts(3e-5), 1e-4);
    EXPECT_TRUE(IsDateAndTime(Text(TP::CalHeadlampPage, THEADLAMP_CALDATE)));
    CalPanelClear(kCalHeadlamp);
    ASSERT_EQ(CalFileLoad(file.c_str(), kCalHeadlamp), 1);
    EXPECT_EQ(PageValue(TP::CalHeadlampPage, THEADLAMP_CALMSRDVALUE), mean);
    EXPECT_EQ(PageValue(TP::CalHeadlampPage, THEADLAMP_CALSTDVALUE), 1500.0f);

    char reading[128];
    std::snprintf(reading, sizeof reading, "DetrixReadADCStats %f %f %f %f", static_cast<double>(mean), 0.0,
                  static_cast<double>(mean), static_cast<double>(mean));
    const std::vector<std::string> texts = LogTexts(log);
    ASSERT_GE(texts.size(), 3u);
    // After its own steps: the collection's lines, then the procedure's.
    const auto at = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) - texts.begin(); };
    EXPECT_LT(at("DetrixAccumulateDarkCurrent return 1"), at("DetrixCollectDarkCurrent") + 2);
    EXPECT_EQ(texts.back(), reading);
    EXPECT_EQ(texts[texts.size() - 2], "DetrixDoAutoRange");
}

// Background at the calibration position without the sample, home, the sample
// back, the reading: m - b stored, and home at the end.
TEST_F(Procedures, ProcedureBWithBackgroundAndMoves) {
    const struct {
        int unit;
        std::vector<double> lights;  // background, then sample
        bool complete;               // "Calibration Complete" shown
    } cases[] = {
        {kUnitRL, {2e-5, 5e-5}, true},
        {kUnitRA, {2e-5, 5e-5}, false},
        {kUnitRL, {5e-5, 2e-5}, true},  // a background above the sample: negative, not clamped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit * 10 + (c.lights[0] > c.lights[1]));
        ui::ClearPopupLog();
        indexer.ClearRecord();
        Set(TP::CalProcBPage, TPROCB_MEASUREUNIT, c.unit);
        head.SetLightSeries(c.lights);
        const std::string file = folder.path() + "/b" + std::to_string(c.unit) + ".clB";
        Answer({1, 1, 1});
        if (c.complete) Expect();
        Expect(file);
        EXPECT_EQ(B(), 0);
        std::vector<std::string> titles;
        for (const auto& p : Popups()) titles.push_back(p.first);
        std::vector<std::string> expected{"Procedure B", "Procedure B", "Procedure B"};
        if (c.complete) expected.push_back("Calibration Complete");
        expected.push_back("Save Procedure B Calibration File");
        EXPECT_EQ(titles, expected);
        EXPECT_NEAR(PageValue(TP::CalProcBPage, TPROCB_MEASUREDVALUE), Counts(c.lights[1]) - Counts(c.lights[0]),
                    1e-3);
        EXPECT_EQ(PageValue(TP::CalProcBPage, TPROCB_CALDISTANCE), 12.5f);
        EXPECT_TRUE(IsDateAndTime(Text(TP::CalProcBPage, TPROCB_CALDATE)));
        std::ifstream saved(file);
        EXPECT_TRUE(saved.good());

        std::vector<Move> moves = Moves();
        Round(&moves);
        const std::vector<Move> position = RotaryMoves(5, 2, 3, c.unit);
        const std::vector<Move> home = RotaryMoves(c.unit == kUnitRL ? 90 : 0, 0, 0, c.unit);
        ASSERT_GE(moves.size(), 9u);
        EXPECT_EQ(std::vector<Move>(moves.begin(), moves.begin() + 3), position);
        EXPECT_EQ(std::vector<Move>(moves.begin() + 3, moves.begin() + 6), home);
        EXPECT_EQ(std::vector<Move>(moves.begin() + 6, moves.begin() + 9), position);
        // Home at the end: the moves of the goniometer's own homing.
        std::vector<Move> atEnd(moves.begin() + 9, moves.end());
        indexer.ClearRecord();
        Goniometer_5thAxis_AllHome(0, c.unit, 0);
        std::vector<Move> homing = Moves();
        Round(&homing);
        EXPECT_EQ(atEnd, homing);
    }
}

// The indexer silent (beta1 the only rotary axis in use here): in steps 3 and
// 5 each failed move has its own message and the procedure's, in step 7 its
// own only; the procedure completes. What the homing at the end says is not
// looked at.
TEST_F(Procedures, FailedMovesOfProcedureB) {
    Set(TP::Gonio, GONIOPANEL_BETA2MOTORENABLED, 1);
    Set(TP::Gonio, GONIOPANEL_EPSILONMOTORENABLED, 1);
    const std::vector<std::string> expected{"Procedure B",        "Procedure B",      "Motor Move Error",
                                            "Error Moving Motor", "Motor Move Error", "Error Moving Motor",
                                            "Procedure B",        "Motor Move Error", "Calibration Complete",
                                            "Save Procedure B Calibration File"};
    for (const auto& t : expected) {
        if (t == "Procedure B")
            Answer({1});
        else if (t.rfind("Save", 0) == 0)
            Expect(folder.path() + "/moves.clB");
        else
            Expect();
    }
    AcceptPopups();
    indexer.SetSilent(true);
    EXPECT_EQ(B(), 0);
    indexer.SetSilent(false);
    std::vector<std::string> titles;
    for (const auto& p : Popups()) titles.push_back(p.first);
    ASSERT_GE(titles.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(titles.begin(), titles.begin() + expected.size()), expected);
    EXPECT_EQ(Popups()[3].second, "Error occured moving motor 1 (-2)");
    for (size_t i = 7; i < titles.size(); ++i) EXPECT_NE(titles[i], "Error Moving Motor");
}

// A detector step that fails ends the procedure with -2 and leaves the page as it was.
TEST_F(Procedures, AFailingDetectorStepLeavesThePage) {
    Set(TP::CalProcAPage, TPROCA_MEASUREDVALUE, 7.0);
    SetText(TP::CalProcAPage, TPROCA_CALDATE, "2020-01-01  00:00:00");
    // How many conversions a whole Procedure A takes here: its reading is the last.
    int conversions = 0;
    head.Peer().SetHandler([&](const std::string& command) -> std::optional<sim::Reply> {
        if (command == "ADC\r") ++conversions;
        return head.Answer(command);
    });
    Answer({1});
    Expect();
    Answer({0});  // the save dialog cancelled
    ASSERT_EQ(A(), 0);
    const int whole = conversions;
    Set(TP::CalProcAPage, TPROCA_MEASUREDVALUE, 7.0);
    SetText(TP::CalProcAPage, TPROCA_CALDATE, "2020-01-01  00:00:00");

    const struct {
        const char* step;
        std::function<void()> fault;
        const char* popup;  // the step's own message, if any
    } cases[] = {
        {"D", [&] { head.SetUnanswered("RNG 7"); }, "Dark Current Error"},
        {"R",
         [&] {
             DetrixSetRange(5);
             head.SetLight(1.0);
         },
         "Auto Range Error"},
        {"M", [&] { conversions = 1 - whole; }, nullptr},
    };
    head.Peer().SetHandler([&](const std::string& command) -> std::optional<sim::Reply> {
        if (command == "ADC\r" && ++conversions > 0) return std::nullopt;
        return head.Answer(command);
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        ui::ClearPopupLog();
        conversions = -1000;
        head.SetUnanswered(std::nullopt);
        head.SetLight(3e-5);
        c.fault();
        Answer({1});
        if (c.popup) Expect();
        EXPECT_EQ(A(), -2);
        ASSERT_EQ(Popups().size(), c.popup ? 2u : 1u);
        if (c.popup) {
            EXPECT_EQ(Popups()[1].first, c.popup);
        }
        EXPECT_EQ(PageValue(TP::CalProcAPage, TPROCA_MEASUREDVALUE), 7.0f);
        EXPECT_EQ(Text(TP::CalProcAPage, TPROCA_CALDATE), "2020-01-01  00:00:00");
        EXPECT_EQ(g_DetectorBusy, 0);
    }
}

}  // namespace
