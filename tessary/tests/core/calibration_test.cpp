/*
 * Tests applying the headlamp, Procedure A and Procedure B calibrations to a measured value, along
 * with their validity codes. It also covers the calibration file format and its line codec,
 * start-up loading, and the calibration pages' commands. The apply and check functions take their
 * calibration inputs from controls on the calibration pages and panels, so the Calibration
 * fixture, built on StationPanels, sets those controls before each call. Codes seen here are 1 for
 * success, -1 for unusable values, -2 for an area too small and -3 for a viewing angle with no
 * cosine. Messages and file dialogs are answered from a queue filled by Expect or
 * AppendPopupAnswer and read back from the popup log.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "calibration_file.h"
#include "station_panels.h"
#include "tessary_calibration.h"

namespace {

using TP = TessaryPanel;

class Calibration : public StationPanels {
  protected:
    // The headlamp page's standard and measured values, the two sides of its ratio.
    void Headlamp(float standard, float measured) {
        Set(TP::CalHeadlampPage, THEADLAMP_CALSTDVALUE, standard);
        Set(TP::CalHeadlampPage, THEADLAMP_CALMSRDVALUE, measured);
    }
    // Procedure A's calibration distance and measured value.
    void ProcedureA(float distance, float measured) {
        Set(TP::CalProcAPage, TPROCA_CALDISTANCE, distance);
        Set(TP::CalProcAPage, TPROCA_MEASUREDVALUE, measured);
    }
    // Every numeric input of Procedure B except beta2 and epsilon.
    void ProcedureB(float distance, float measured, float area, float standard, float alpha, float beta1) {
        Set(TP::CalProcBPage, TPROCB_CALDISTANCE, distance);
        Set(TP::CalProcBPage, TPROCB_MEASUREDVALUE, measured);
        Set(TP::CalProcBPage, TPROCB_SAMPLEAREA, area);
        Set(TP::CalProcBPage, TPROCB_STANDARDVALUE, standard);
        Set(TP::CalProcBPage, TPROCB_ALPHA, alpha);
        Set(TP::CalProcBPage, TPROCB_BETA1, beta1);
    }
    // A complete Procedure B page.
    void FillProcedureB() {
        // Sets each field the Procedure B file holds, geometry from the set-up panel included, so
        // every line of a written file has a known value.
        Set(TP::CalProcBPage, TPROCB_CALDATE, "2024-03-05  11:12:13");
        Set(TP::CalProcBPage, TPROCB_CALDESCRIPTION, "Standard sheet");
        Set(TP::CalProcBPage, TPROCB_CALSTDID, "STD-7");
        Set(TP::CalProcBPage, TPROCB_MEASUREUNIT, 2);
        ProcedureB(15.0f, 0.25f, 0.01f, 150.5f, 0.2f, 5.0f);
        Set(TP::CalProcBPage, TPROCB_BETA2, 0.0f);
        Set(TP::CalProcBPage, TPROCB_EPSILON, -1.5f);
        Set(TP::Setup, SETUPPANEL_GEOMETRY, 1);
    }
    // Joins title and text so one comparison covers both.
    static std::vector<std::string> Popups() {
        std::vector<std::string> out;
        for (const auto& p : ui::PopupLog()) out.push_back(p.title + " / " + p.text);
        return out;
    }
};

// ---- application --------------------------------------------------------------

TEST_F(Calibration, HeadlampScalesByStandardOverMeasured) {
    // 3 × 200 / 50 = 12.
    Headlamp(200.0f, 50.0f);
    float result = 7.0f;
    EXPECT_EQ(CalibrationApplyHeadlamp(3.0f, &result), 1);
    EXPECT_FLOAT_EQ(result, 12.0f);
    // Unusable values leave the caller's result as it was.
    for (auto [s, m] : {std::pair{200.0f, 0.0f}, std::pair{0.0f, 50.0f}}) {
        // Either value at zero gives -1 and leaves the 7 in place.
        Headlamp(s, m);
        result = 7.0f;
        EXPECT_EQ(CalibrationApplyHeadlamp(3.0f, &result), -1);
        EXPECT_EQ(result, 7.0f);
    }
}

TEST_F(Calibration, ProcedureAByMode) {
    // Distance 10 and measured value 2 for every case.
    ProcedureA(10.0f, 2.0f);
    struct Case {
        int mode;
        float view, area, colour;
        int code;
        float result;
    };
    // The -2 row keeps 200, the value reached before the area step, while the ±90 rows end at
    // 900000.
    const Case cases[] = {
        {kUnitRI, 0, 1, 1.0f, 1, 200.0f},          // 4 / 2 * 10^2
        {kUnitRI, 0, 1, 1.2f, 1, 240.0f},          // times the colour factor
        {kUnitRA, 0, 0.5f, 1.0f, 1, 400.0f},       // per square metre
        {kUnitRL, 0, 0.5f, 1.0f, 1, 400000.0f},    // in millicandela
        {kUnitRL, 60, 0.5f, 1.0f, 1, 800000.0f},   // divided by cos 60
        {kUnitRA, 0, 1e-11f, 1.0f, -2, 200.0f},    // area too small: the value before it stays
        {kUnitRL, 90, 0.5f, 1.0f, -3, 900000.0f},  // no cosine to divide by
        {kUnitRL, -90, 0.5f, 1.0f, -3, 900000.0f},
    };
    for (const Case& c : cases) {
        float result = 0;
        // result starts at 0 each time, so any other value was written by the call.
        EXPECT_EQ(CalibrationApplyProcedureA(c.mode, c.view, c.area, c.colour, 4.0f, &result), c.code)
            << c.mode << " at " << c.view;
        EXPECT_FLOAT_EQ(result, c.result) << c.mode << " at " << c.view;
    }
    float ra = 0, rl = 0;
    CalibrationApplyProcedureA(kUnitRA, 60, 0.5f, 1.0f, 4.0f, &ra);
    CalibrationApplyProcedureA(kUnitRL, 60, 0.5f, 1.0f, 4.0f, &rl);
    // RA ignores the viewing angle, while RL scales by 1000 / cos 60, so RL is 2000 times RA:
    // 800000 against 400.
    EXPECT_FLOAT_EQ(rl, 2000.0f * ra);
}

TEST_F(Calibration, ProcedureAUnusableValuesLeaveThePreset) {
    // A measured value of zero or a distance of 0.005 is refused, and the result is set to 900000
    // rather than left at 0.
    for (auto [d, m] : {std::pair{10.0f, 0.0f}, std::pair{0.005f, 2.0f}}) {
        ProcedureA(d, m);
        float result = 0;
        EXPECT_EQ(CalibrationApplyProcedureA(kUnitRI, 0, 1, 1, 4.0f, &result), -1);
        EXPECT_EQ(result, 900000.0f);
    }
}

TEST_F(Calibration, ProcedureBByMode) {
    // Goniometer distance 30 against the calibration distance of 15 gives the factor (30 / 15)^2 =
    // 4.
    Set(TP::Gonio, GONIOPANEL_OAPDISTANCE, 30.0);
    ProcedureB(15.0f, 5.0f, 0.01f, 100.0f, 0.2f, 0.2f);  // alpha = beta1: the calibration's cos is 1
    struct Case {
        int mode;
        float view, area;
        int code;
        float result;
    };
    const Case cases[] = {
        {kUnitRI, 0, 1, 1, 240.0f},             // 100 / 5 * (30 / 15)^2 * 3
        {kUnitRA, 0, 0.02f, 1, 120.0f},         // * 0.01 / 0.02
        {kUnitRL, 0, 0.02f, 1, 120.0f},         // cos 0 on both sides
        {kUnitRL, 60, 0.02f, 1, 240.0f},        // / cos 60
        {kUnitRA, 0, 0.00005f, -2, 900000.0f},  // the sample's area too small
        {kUnitRL, 90, 0.02f, -3, 900000.0f},    // no cosine to divide by
    };
    for (const Case& c : cases) {
        float result = 0;
        // Unlike Procedure A, a too-small area here ends at 900000.
        EXPECT_EQ(CalibrationApplyProcedureB(c.mode, c.view, c.area, 3.0f, &result), c.code) << c.mode;
        // The relative tolerance of one part in a thousand absorbs float rounding in the squared
        // ratio and the cosines.
        EXPECT_NEAR(result, c.result, 1e-3f * c.result) << c.mode << " at " << c.view;
    }
    // The standard's own area too small.
    Set(TP::CalProcBPage, TPROCB_SAMPLEAREA, 0.00005f);
    float result = 0;
    // The standard's area of 0.00005, against the sample's 0.02, fails with -2 just as a small
    // sample area does.
    EXPECT_EQ(CalibrationApplyProcedureB(kUnitRA, 0, 0.02f, 3.0f, &result), -2);
}

TEST_F(Calibration, ProcedureBCalibrationGeometryCosine) {
    // Equal distances make the squared factor 1, leaving the cosines as the only difference.
    Set(TP::Gonio, GONIOPANEL_OAPDISTANCE, 15.0);
    ProcedureB(15.0f, 1.0f, 0.01f, 1.0f, 0.0f, 60.0f);  // viewing angle of the calibration 60
    float rl = 0, ra = 0;
    ASSERT_EQ(CalibrationApplyProcedureB(kUnitRL, 0, 0.01f, 1.0f, &rl), 1);
    ASSERT_EQ(CalibrationApplyProcedureB(kUnitRA, 0, 0.01f, 1.0f, &ra), 1);
    // RL picks up cos 60 = 0.5 from the calibration's geometry while RA does not; with equal
    // angles the two agreed at 120 above.
    EXPECT_NEAR(rl, 0.5f * ra, 1e-6f);
}

// The check and the application agree on Procedure B's shortest distance: a
// calibration shown as valid is one that can be applied.
TEST_F(Calibration, ProcedureBDistanceCheckedAsApplied) {
    Set(TP::Gonio, GONIOPANEL_OAPDISTANCE, 15.0);
    // Both functions refuse 0.05, and both accept 0.1 below.
    ProcedureB(0.05f, 5.0f, 0.01f, 100.0f, 0, 0);
    EXPECT_EQ(CalibrationFileValid(kCalProcedureB), -1);
    float result = 0;
    EXPECT_EQ(CalibrationApplyProcedureB(kUnitRI, 0, 1, 1, &result), -1);
    // A refused calibration writes 900000.
    EXPECT_EQ(result, 900000.0f);
    Set(TP::CalProcBPage, TPROCB_CALDISTANCE, 0.1f);
    EXPECT_EQ(CalibrationFileValid(kCalProcedureB), 1);
    EXPECT_EQ(CalibrationApplyProcedureB(kUnitRI, 0, 1, 1, &result), 1);
}

TEST_F(Calibration, ValidityCodes) {
    // Baseline: all three kinds are valid, with Procedure B's unit and the main panel's unit both
    // 1.
    Headlamp(100, 2);
    ProcedureA(10, 2);
    ProcedureB(15, 2, 0.01f, 100, 0, 0);
    Set(TP::CalProcBPage, TPROCB_MEASUREUNIT, 1);
    Set(TP::Main, PANEL_MACROUNIT, 1);
    EXPECT_EQ(CalibrationFileValid(kCalHeadlamp), 1);
    EXPECT_EQ(CalibrationFileValid(kCalProcedureA), 1);
    EXPECT_EQ(CalibrationFileValid(kCalProcedureB), 1);
    // A type with no calibration is reported valid.
    EXPECT_EQ(CalibrationFileValid(7), 1);

    Headlamp(0, 2);
    EXPECT_EQ(CalibrationFileValid(kCalHeadlamp), -1);
    Headlamp(100, 0);
    EXPECT_EQ(CalibrationFileValid(kCalHeadlamp), -1);
    // 0.005 is too short; 0.01 with measured 0 shows that the zero alone fails.
    ProcedureA(0.005f, 2);
    EXPECT_EQ(CalibrationFileValid(kCalProcedureA), -1);
    ProcedureA(0.01f, 0);
    EXPECT_EQ(CalibrationFileValid(kCalProcedureA), -1);

    // Mismatched units give -3. The later steps show the order of checks: standard 0 gives -2
    // while the units still differ, and measured 0 gives -1 while the area is still too small, so
    // -1 is checked before -2, and -2 before -3.
    Set(TP::Main, PANEL_MACROUNIT, 2);
    EXPECT_EQ(CalibrationFileValid(kCalProcedureB), -3);
    Set(TP::CalProcBPage, TPROCB_STANDARDVALUE, 0.0f);
    EXPECT_EQ(CalibrationFileValid(kCalProcedureB), -2);
    Set(TP::CalProcBPage, TPROCB_STANDARDVALUE, 100.0f);
    Set(TP::CalProcBPage, TPROCB_SAMPLEAREA, 0.00005f);
    EXPECT_EQ(CalibrationFileValid(kCalProcedureB), -2);
    Set(TP::CalProcBPage, TPROCB_MEASUREDVALUE, 0.0f);
    EXPECT_EQ(CalibrationFileValid(kCalProcedureB), -1);
}

// ---- files ---------------------------------------------------------------------

TEST_F(Calibration, ProcedureBFileLineByLine) {
    // After two fixed lines come the date, description, geometry (1), measure unit (2), sample
    // area, distance, standard ID, standard value, alpha, beta1, beta2, epsilon and measured
    // value; numbers have six decimals and every line ends in CR LF.
    FillProcedureB();
    ASSERT_EQ(CalibrationWriteFile("b.clB", kCalProcedureB), 1);
    EXPECT_EQ(ReadFile("b.clB"),
              "Tessary\r\nVer 1.3.0.23 Jun  6 2019\r\n2024-03-05  11:12:13\r\nStandard sheet\r\n1\r\n2\r\n"
              "0.010000\r\n15.000000\r\nSTD-7\r\n150.500000\r\n0.200000\r\n5.000000\r\n0.000000\r\n-1.500000\r\n"
              "0.250000\r\n");
}

TEST_F(Calibration, EachKindWrittenAndReadBack) {
    // 150 characters, more than the 99 that load back.
    const std::string longText(150, 'x');
    Set(TP::CalHeadlampPage, THEADLAMP_CALDATE, "2024-03-05  10:00:00");
    Set(TP::CalHeadlampPage, THEADLAMP_CALDESCRIPTION, longText.c_str());
    Headlamp(1234.5f, 0.004321f);
    Set(TP::CalProcAPage, TPROCA_CALSTDID, "A-1");
    ProcedureA(15.25f, 0.000123f);
    FillProcedureB();
    ASSERT_EQ(CalibrationWriteFile("h.clH", kCalHeadlamp), 1);
    ASSERT_EQ(CalibrationWriteFile("a.clA", kCalProcedureA), 1);
    ASSERT_EQ(CalibrationWriteFile("b.clB", kCalProcedureB), 1);
    // Clearing first proves the values checked below come from the files.
    for (int type : {kCalHeadlamp, kCalProcedureA, kCalProcedureB}) CalPanelClear(type);

    ASSERT_EQ(CalFileLoad("h.clH", kCalHeadlamp), 1);
    EXPECT_EQ(Text(TP::CalHeadlampPage, THEADLAMP_CALDATE), "2024-03-05  10:00:00");
    EXPECT_EQ(Text(TP::CalHeadlampPage, THEADLAMP_CALDESCRIPTION), longText.substr(0, 99));
    // Text fields never set come back as "(NONE)".
    EXPECT_EQ(Text(TP::CalHeadlampPage, THEADLAMP_CALSTDID), "(NONE)");
    EXPECT_FLOAT_EQ(Float(TP::CalHeadlampPage, THEADLAMP_CALSTDVALUE), 1234.5f);
    EXPECT_FLOAT_EQ(Float(TP::CalHeadlampPage, THEADLAMP_CALMSRDVALUE), 0.004321f);
    // The headlamp's names are the caller's to set.
    EXPECT_EQ(Lines(TP::Cal, CALPANEL_HEADLAMPCALFILE), 0);

    ASSERT_EQ(CalFileLoad("a.clA", kCalProcedureA), 1);
    EXPECT_EQ(Text(TP::CalProcAPage, TPROCA_CALDATE), "(NONE)");
    EXPECT_EQ(Text(TP::CalProcAPage, TPROCA_CALSTDID), "A-1");
    EXPECT_FLOAT_EQ(Float(TP::CalProcAPage, TPROCA_CALDISTANCE), 15.25f);
    EXPECT_FLOAT_EQ(Float(TP::CalProcAPage, TPROCA_MEASUREDVALUE), 0.000123f);
    // Loading A sets both the full and the short name, unlike the headlamp.
    EXPECT_EQ(Text(TP::Cal, CALPANEL_PROCEDUREACALFL), "a.clA");
    EXPECT_EQ(Text(TP::CalProcAPage, TPROCA_PROCEDUREACALFLSHORT), "a.clA");

    Set(TP::Setup, SETUPPANEL_GEOMETRY, 3);
    ASSERT_EQ(CalFileLoad("b.clB", kCalProcedureB), 1);
    EXPECT_EQ(Int(TP::Setup, SETUPPANEL_GEOMETRY), 3);  // the file's geometry is not restored
    EXPECT_EQ(Text(TP::CalProcBPage, TPROCB_CALSTDID), "STD-7");
    EXPECT_EQ(Int(TP::CalProcBPage, TPROCB_MEASUREUNIT), 2);
    EXPECT_FLOAT_EQ(Float(TP::CalProcBPage, TPROCB_STANDARDVALUE), 150.5f);
    EXPECT_FLOAT_EQ(Float(TP::CalProcBPage, TPROCB_BETA1), 5.0f);
    EXPECT_FLOAT_EQ(Float(TP::CalProcBPage, TPROCB_EPSILON), -1.5f);
    EXPECT_FLOAT_EQ(Float(TP::CalProcBPage, TPROCB_MEASUREDVALUE), 0.25f);
    EXPECT_EQ(Text(TP::CalProcBPage, TPROCB_PROCEDUREBCALFLSHORT), "b.clB");
}

// A file that stops part-way or holds an unusable value changes nothing: the
// page keeps the calibration it had, never a mixture of two.
TEST_F(Calibration, FailedLoadLeavesThePageAsItWas) {
    FillProcedureB();
    Set(TP::Cal, CALPANEL_PROCEDUREBCALFL, "kept.clB");
    ASSERT_EQ(CalibrationWriteFile("b.clB", kCalProcedureB), 1);
    const std::string whole = ReadFile("b.clB");
    // Ends after line 10 (the standard value).
    size_t cut = 0;
    for (int i = 0; i < 10; ++i) cut = whole.find("\r\n", cut) + 2;
    // short.clB stops after ten lines; zero.clB is the real file's first ten lines followed by
    // zeros and a measured value of 1e-10, below the limit the codec test shows.
    WriteFile("short.clB", "Tessary\r\nVer\r\n2025-01-01\r\nOther\r\n0\r\n1\r\n0.5\r\n2.0\r\nID9\r\n7.0\r\n");
    WriteFile("zero.clB", whole.substr(0, cut) + "0\r\n0\r\n0\r\n0\r\n0.0000000001\r\n");
    // A short file, a zero-value file, a missing file and a one-character name each return -1.
    for (const char* bad : {"short.clB", "zero.clB", "missing.clB", "b"}) {
        EXPECT_EQ(CalFileLoad(bad, kCalProcedureB), -1) << bad;
        EXPECT_EQ(Text(TP::CalProcBPage, TPROCB_CALDATE), "2024-03-05  11:12:13") << bad;
        EXPECT_EQ(Text(TP::CalProcBPage, TPROCB_CALDESCRIPTION), "Standard sheet") << bad;
        EXPECT_EQ(Int(TP::CalProcBPage, TPROCB_MEASUREUNIT), 2) << bad;
        EXPECT_FLOAT_EQ(Float(TP::CalProcBPage, TPROCB_SAMPLEAREA), 0.01f) << bad;
        EXPECT_FLOAT_EQ(Float(TP::CalProcBPage, TPROCB_CALDISTANCE), 15.0f) << bad;
        EXPECT_EQ(Text(TP::CalProcBPage, TPROCB_CALSTDID), "STD-7") << bad;
        EXPECT_FLOAT_EQ(Float(TP::CalProcBPage, TPROCB_STANDARDVALUE), 150.5f) << bad;
        EXPECT_EQ(Text(TP::Cal, CALPANEL_PROCEDUREBCALFL), "kept.clB") << bad;
    }
    // Type 5 is not a calibration kind and reports 1 without reading.
    EXPECT_EQ(CalFileLoad("whatever", 5), 1);  // another type reads nothing
}

TEST(CalibrationFileCodec, LinesAndLimits) {
    // Lines split on CR LF or LF, a 300-character run splits at 254 into 254 and 46, and a last
    // line with no terminator is kept; the second argument caps the count, so four lines give two.
    const auto lines = SplitCalibrationLines("a\r\nb\n" + std::string(300, 'c') + "\nlast", 15);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "a");
    EXPECT_EQ(lines[1], "b");
    EXPECT_EQ(lines[2].size(), 254u);
    EXPECT_EQ(lines[3], std::string(46, 'c'));
    EXPECT_EQ(lines[4], "last");
    EXPECT_EQ(SplitCalibrationLines("1\n2\n3\n4\n", 2).size(), 2u);

    CalibrationRecord r;
    r.standardValue = 1.0f;
    // A measured value of 1e-10 is refused, and the record keeps its standard value of 1.
    EXPECT_EQ(ParseCalibrationLines(kCalHeadlamp, {"T", "V", "d", "x", "y", "2.5", "1e-10"}, &r), -1);
    EXPECT_EQ(r.standardValue, 1.0f);
    // 1e-9 itself rounds below the limit in single precision.
    EXPECT_EQ(ParseCalibrationLines(kCalHeadlamp, {"T", "V", "d", "x", "y", "2.5", "1e-9"}, &r), -1);
    // Headlamp lines run two fixed lines, date, description, one more, standard value and measured
    // value, so the description is the fourth.
    ASSERT_EQ(ParseCalibrationLines(kCalHeadlamp, {"T", "V", "d", "x", "y", "2.5", "2e-9"}, &r), 1);
    EXPECT_FLOAT_EQ(r.standardValue, 2.5f);
    EXPECT_EQ(r.description, "x");
    // Type 3 is neither parsed nor formatted.
    EXPECT_EQ(ParseCalibrationLines(3, {"T", "V", "d", "x", "y", "2.5", "1"}, &r), -1);
    EXPECT_EQ(FormatCalibrationFile(3, r), "");
}

TEST_F(Calibration, WriteFailureIsReported) {
    // A folder cannot be opened as a file, so writing returns -1.
    std::filesystem::create_directory("taken.clA");  // a folder where the file would go
    EXPECT_EQ(CalibrationWriteFile("taken.clA", kCalProcedureA), -1);
    // An unknown type succeeds and leaves an empty file.
    EXPECT_EQ(CalibrationWriteFile("other.cl", 9), 1);
    EXPECT_EQ(ReadFile("other.cl"), "");
}

// ---- start-up and panel commands ---------------------------------------------------

TEST_F(Calibration, StartUpLoadsAThenBThenHeadlamp) {
    ProcedureA(12.0f, 3.0f);
    ASSERT_EQ(CalibrationWriteFile("good.clA", kCalProcedureA), 1);
    CalPanelClear(kCalProcedureA);
    Set(TP::Cal, CALPANEL_PROCEDUREACALFL, "good.clA");
    Set(TP::Cal, CALPANEL_PROCEDUREBCALFL, "x");   // one character: skipped
    Set(TP::Cal, CALPANEL_HEADLAMPCALFILE, "hl");  // two: tried, and fails
    Set(TP::CalHeadlampPage, THEADLAMP_HEADLAMPCALFILESHORT, "hl");
    // One queued answer for the single message the headlamp failure raises.
    Expect();
    EXPECT_EQ(LoadPhotoreceptorCalibrationFiles(), 1);
    EXPECT_FLOAT_EQ(Float(TP::CalProcAPage, TPROCA_CALDISTANCE), 12.0f);
    EXPECT_EQ(Text(TP::Cal, CALPANEL_PROCEDUREBCALFL), "x");
    ASSERT_EQ(Popups().size(), 1u);
    EXPECT_EQ(Popups()[0],
              "Error Loading Cal File / Error occured loading Headlamp calibration file. Please perform another "
              "Headlamp Calibration.");
    // The failed headlamp's full and short names are emptied.
    EXPECT_EQ(Lines(TP::Cal, CALPANEL_HEADLAMPCALFILE), 0);
    EXPECT_EQ(Lines(TP::CalHeadlampPage, THEADLAMP_HEADLAMPCALFILESHORT), 0);

    ui::ClearPopupLog();
    Set(TP::Cal, CALPANEL_PROCEDUREACALFL, "gone.clA");
    Set(TP::Cal, CALPANEL_PROCEDUREBCALFL, "gone.clB");
    // Two missing files give two messages, A then B; the headlamp names, emptied above, are not
    // tried.
    Expect();
    Expect();
    LoadPhotoreceptorCalibrationFiles();
    ASSERT_EQ(Popups().size(), 2u);
    EXPECT_NE(Popups()[0].find("Procedure A calibration file"), std::string::npos);
    EXPECT_NE(Popups()[1].find("Procedure B calibration file"), std::string::npos);
}

TEST_F(Calibration, InitializeShowsNamesAndLoadsTheHeadlamp) {
    Headlamp(10.0f, 2.0f);
    ASSERT_EQ(CalibrationWriteFile("lamp.clH", kCalHeadlamp), 1);
    CalPanelClear(kCalHeadlamp);
    Set(TP::Cal, CALPANEL_HEADLAMPCALFILE, "lamp.clH");
    Set(TP::Cal, CALPANEL_PROCEDUREACALFL, "/cal/dir/procA.clA");
    // Short names are the last path part; an empty full name gives an empty short name.
    CalPanelInitialize();
    EXPECT_FLOAT_EQ(Float(TP::CalHeadlampPage, THEADLAMP_CALSTDVALUE), 10.0f);
    EXPECT_EQ(Text(TP::CalHeadlampPage, THEADLAMP_HEADLAMPCALFILESHORT), "lamp.clH");
    EXPECT_EQ(Text(TP::CalProcAPage, TPROCA_PROCEDUREACALFLSHORT), "procA.clA");
    EXPECT_EQ(Text(TP::CalProcBPage, TPROCB_PROCEDUREBCALFLSHORT), "");

    // A headlamp file that does not load clears the headlamp page.
    Set(TP::Cal, CALPANEL_HEADLAMPCALFILE, "nothing.clH");
    CalPanelInitialize();
    EXPECT_EQ(Float(TP::CalHeadlampPage, THEADLAMP_CALSTDVALUE), 0.0f);
    EXPECT_EQ(Lines(TP::Cal, CALPANEL_HEADLAMPCALFILE), 0);
}

TEST_F(Calibration, ClearKeepsProcedureBMeasureType) {
    FillProcedureB();
    Set(TP::Cal, CALPANEL_PROCEDUREBCALFL, "some.clB");
    ui::OperateCtrl(H(TP::CalProcBPage), TPROCB_PROCEDUREBCLEARFILE, 0);
    // The measure type stays at 2 while the numbers go to 0 and the texts and names are emptied.
    EXPECT_EQ(Int(TP::CalProcBPage, TPROCB_MEASUREUNIT), 2);
    EXPECT_EQ(Float(TP::CalProcBPage, TPROCB_SAMPLEAREA), 0.0f);
    EXPECT_EQ(Float(TP::CalProcBPage, TPROCB_BETA1), 0.0f);
    EXPECT_EQ(Lines(TP::CalProcBPage, TPROCB_CALDESCRIPTION), 0);
    EXPECT_EQ(Lines(TP::Cal, CALPANEL_PROCEDUREBCALFL), 0);
}

TEST_F(Calibration, SelectLoadsTheChosenFile) {
    ProcedureA(12.0f, 3.0f);
    const std::string path = folder_.path() + "/chosen.clA";
    ASSERT_EQ(CalibrationWriteFile(path.c_str(), kCalProcedureA), 1);
    CalPanelClear(kCalProcedureA);
    Set(TP::Setup, SETUPPANEL_CALIBRATIONPATH, folder_.path().c_str());
    // Expect(path) answers the file dialog with this path.
    Expect(path);
    ui::OperateCtrl(H(TP::CalProcAPage), TPROCA_PROCEDUREASELECTFILE, 0);
    EXPECT_EQ(Text(TP::Cal, CALPANEL_PROCEDUREACALFL), path);
    EXPECT_EQ(Text(TP::CalProcAPage, TPROCA_PROCEDUREACALFLSHORT), "chosen.clA");
    EXPECT_FLOAT_EQ(Float(TP::CalProcAPage, TPROCA_CALDISTANCE), 12.0f);
    // The dialog is the only popup logged when the load succeeds.
    ASSERT_EQ(ui::PopupLog().size(), 1u);
    EXPECT_EQ(ui::PopupLog()[0].title, "Load Calibration File");

    // A file that does not load: both names emptied and the message.
    const std::string bad = folder_.path() + "/bad.clA";
    // A single line, too short to load.
    WriteFile(bad, "Tessary\r\n");
    ui::ClearPopupLog();
    Expect(bad);
    Expect();
    ui::OperateCtrl(H(TP::CalProcAPage), TPROCA_PROCEDUREASELECTFILE, 0);
    EXPECT_EQ(Lines(TP::Cal, CALPANEL_PROCEDUREACALFL), 0);
    EXPECT_EQ(Lines(TP::CalProcAPage, TPROCA_PROCEDUREACALFLSHORT), 0);
    ASSERT_EQ(Popups().size(), 2u);
    EXPECT_EQ(Popups()[1], "Error Loading Cal File / Error occured loading calibration file?");
    // The failed load leaves the page's values at 12.
    EXPECT_FLOAT_EQ(Float(TP::CalProcAPage, TPROCA_CALDISTANCE), 12.0f);

    // Cancelled: nothing changes.
    ui::ClearPopupLog();
    // A zero answer with no path cancels the dialog, so only the dialog is logged.
    ui::AppendPopupAnswer({0, "", {}});
    ui::OperateCtrl(H(TP::CalHeadlampPage), THEADLAMP_HEADLAMPSELECTFILE, 0);
    EXPECT_EQ(ui::PopupLog().size(), 1u);
}

TEST_F(Calibration, SaveWritesAndShowsTheFile) {
    Headlamp(10.0f, 2.0f);
    const std::string path = folder_.path() + "/saved.clH";
    Expect(path);
    ui::OperateCtrl(H(TP::CalHeadlampPage), THEADLAMP_HEADLAMPSAVEFIL, 0);
    ASSERT_EQ(ui::PopupLog().size(), 1u);
    EXPECT_EQ(ui::PopupLog()[0].title, "Save Headlamp Calibration File");
    EXPECT_EQ(Text(TP::Cal, CALPANEL_HEADLAMPCALFILE), path);
    EXPECT_EQ(Text(TP::CalHeadlampPage, THEADLAMP_HEADLAMPCALFILESHORT), "saved.clH");
    // The standard and measured values appear as consecutive six-decimal lines.
    EXPECT_NE(ReadFile(path).find("10.000000\r\n2.000000\r\n"), std::string::npos);

    // A file that cannot be written: the message, and the names stay.
    std::filesystem::create_directory(folder_.path() + "/dir.clH");
    ui::ClearPopupLog();
    // A folder at the chosen path cannot be written.
    Expect(folder_.path() + "/dir.clH");
    Expect();
    ui::OperateCtrl(H(TP::CalHeadlampPage), THEADLAMP_HEADLAMPSAVEFIL, 0);
    EXPECT_EQ(Popups().back(), "Save File Error / Error occured attempting to save calibration file?");
    // The names keep the previous save's path.
    EXPECT_EQ(Text(TP::Cal, CALPANEL_HEADLAMPCALFILE), path);
}

TEST_F(Calibration, MenuDimsRecalibrationWhileTheHeadIsOffLine) {
    // Opening calibration from the main menu shows the panel with the three recalibrate controls
    // dimmed.
    ui::ChooseMenuItem(ui::GetPanelMenuBar(H(TP::Main)), MAINMENU_SETUP_CALIBRATION);
    int dimmed = -1, visible = -1;
    for (auto [page, control] : {std::pair{TP::CalHeadlampPage, THEADLAMP_RECALIBRATEHEADLAMP},
                                 std::pair{TP::CalProcAPage, TPROCA_RECALIBRATEPROCEDUREA},
                                 std::pair{TP::CalProcBPage, TPROCB_PROCBRECALIBRATE}}) {
        ui::GetCtrlAttribute(H(page), control, ui::Attr::Dimmed, &dimmed);
        EXPECT_EQ(dimmed, 1);
    }
    ui::GetPanelAttribute(H(TP::Cal), ui::Attr::Visible, &visible);
    EXPECT_EQ(visible, 1);
    // Done hides the calibration panel again.
    ui::OperateCtrl(H(TP::Cal), CALPANEL_CALDONE, 0);
    ui::GetPanelAttribute(H(TP::Cal), ui::Attr::Visible, &visible);
    EXPECT_EQ(visible, 0);
}

TEST_F(Calibration, RecalibrateIsNotAvailableYet) {
    Headlamp(10.0f, 2.0f);
    Expect();
    // The commit returns 0 after its message, and the measured value is unchanged.
    EXPECT_EQ(ui::SendCtrlEvent(H(TP::CalHeadlampPage), THEADLAMP_RECALIBRATEHEADLAMP, ui::event::Commit, 0, 0), 0);
    ASSERT_EQ(Popups().size(), 1u);
    EXPECT_EQ(Popups()[0], "Not Available / The headlamp calibration procedure is not part of this build yet.");
    EXPECT_FLOAT_EQ(Float(TP::CalHeadlampPage, THEADLAMP_CALMSRDVALUE), 2.0f);
}

TEST(CalibrationNames, UnitTexts) {
    struct Case {
        int type;
        const char *full, *metric, *english;
    };
    // Types 3 and 4 read the same in both unit systems; -1 falls back to the Counts texts, like 4.
    const Case cases[] = {
        {0, "Luminous Intensity (RI)", "cd/lx", "cd/fc"},
        {1, "Retroreflection (RA)", "cd/lx*m\xB2", "cd/fc*ft\xB2"},
        {2, "Retroreflected Luminance (RL)", "mcd/m\xB2*lx", "mcd/ft\xB2*fc"},
        {3, "Illuminance", "lux", "lux"},
        {4, "Counts", "Counts", "Counts"},
        {-1, "Counts", "Counts", "Counts"},
    };
    for (const Case& c : cases) {
        char text[64];
        // UnitFullName and UnitName return the length of the text they write.
        EXPECT_EQ(UnitFullName(c.type, text), static_cast<int>(std::strlen(c.full)));
        EXPECT_STREQ(text, c.full);
        EXPECT_EQ(UnitName(c.type, 0, text), static_cast<int>(std::strlen(c.metric)));
        EXPECT_STREQ(text, c.metric);
        // The second argument picks the system: 0 matches the metric texts and 1 the English ones.
        UnitName(c.type, 1, text);
        EXPECT_STREQ(text, c.english);
    }
}

}  // namespace
