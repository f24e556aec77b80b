/*
 * Exercises the system-settings file from both sides: SaveSystemSettings writes every panel value
 * to kFile, and LoadSystemSettings reads that file back into the panels and module values,
 * returning 1 on success and -1 when the file is missing or refused. The fixture builds on
 * StationPanels for panel access and adds helpers that write a few key lines, save, and search the
 * saved text line by line. Most checks compare a saved file with another after WithoutDate removes
 * the line that changes on each save. Other tests cover single keys: limits, precision, empty and
 * long texts, files named by keys, and paths that are directories, FIFOs or symlinks.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "kvmath/detector.h"
#include "settings_lines.h"
#include "station_panels.h"
#include "tessaryled_straylight.h"
#include "tessary_loadsystemsettings.h"

namespace {

using TP = TessaryPanel;
namespace fs = std::filesystem;

// A relative name, so every load and save in these tests works on the file in the current
// directory.
constexpr const char kFile[] = "TessarySettings.txt";

// Splits only on CRLF, so a lone LF stays inside a line; a final CRLF adds no empty element
// ("a\r\nb\r\n" gives "a","b"), an empty text gives no lines, and "a\r\n\r\nb" keeps the empty
// middle line.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            out.push_back(text.substr(at));
            break;
        }
        out.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return out;
}

// The file without its date line (the fourth), which says when it was written.
std::string WithoutDate(const std::string& text) {
    // Joins the remaining lines with CRLF after each one, so the result always ends in CRLF even
    // if the input did not.
    auto lines = SplitLines(text);
    if (lines.size() > 3) lines.erase(lines.begin() + 3);
    std::string out;
    for (const auto& l : lines) out += l + "\r\n";
    return out;
}

// Fixture whose helpers write a settings text, save the panels, or check the saved text; inherited
// helpers such as Set, Int and Text reach the panel controls.
class SystemSettings : public StationPanels {
  protected:
    // The files the fixture's calibration and stray-light keys name.
    void MakeNamedFiles() {
        // The key lines in the golden file name these three spectral files and the stray-light
        // matrix, so they must exist before loading or the load raises popups.
        fs::create_directory("cal");
        for (const char* name : {"cal/SpexarLow.spc", "cal/SpexarHigh.spc", "cal/SpexarLog.spc"})
            fs::copy_file(TestData("version2.spc"), name);
        WriteMatrix("cal/StrayLight.bin", kStrayToolNormalGeometry.elementCount);
    }
    // Writes `values` floats, all zero except 1.0 at index i*1025 = i*1024 + i, the diagonal of a
    // 1024-wide matrix (i = 2 gives index 2050, row 2 column 2). The bound i*1025 < values keeps a
    // shorter matrix within its buffer.
    static void WriteMatrix(const char* path, int values) {
        std::vector<float> m(static_cast<size_t>(values), 0.0f);
        for (int i = 0; i < 1024 && i * 1025 < values; ++i) m[static_cast<size_t>(i) * 1025] = 1.0f;
        // Writes values*4 bytes, four per float; the stream is a temporary, so the file is closed
        // and complete before any load reads it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(m.data()), values * 4);
    }
    // A file of the given lines, read into the panels.
    static int LoadLines(const std::string& text) {
        WriteFile(kFile, text);
        return LoadSystemSettings();
    }
    // Uses EXPECT rather than ASSERT because ASSERT cannot return from a function that returns a
    // value; the file is read even after a failed save.
    static std::string Saved() {
        EXPECT_EQ(SaveSystemSettings(), 1);
        return ReadFile(kFile);
    }
    // Needs an exact whole-line match, so the spaces padding a value before its semicolon must
    // match too.
    static bool WrittenLine(const std::string& file, const std::string& line) {
        for (const auto& l : SplitLines(file))
            if (l == line) return true;
        return false;
    }
};

// First in the file: the scan-processing values still hold their start value.
TEST_F(SystemSettings, MissingFileChangesNothing) {
    // The defaults come from a save before any load, so the later comparison shows that a failed
    // load (-1) changed no control.
    const std::string defaults = WithoutDate(Saved());
    fs::remove(kFile);
    EXPECT_EQ(LoadSystemSettings(), -1);
    EXPECT_EQ(WithoutDate(Saved()), defaults);
    EXPECT_EQ(RetrieveClipZerosFlag(), 0);
    EXPECT_EQ(RetrieveNVISDistributeNegatives(), 0);
    int enabled = -1;
    float low = -1, high = -1, factor = -1;
    retrieveScaleWlRegionVariables(&enabled, &low, &high, &factor);
    EXPECT_EQ(enabled, 0);
    EXPECT_EQ(low, 0.0f);
    EXPECT_EQ(high, 0.0f);
    EXPECT_EQ(factor, 0.0f);
}

TEST_F(SystemSettings, GoldenFileRoundTrips) {
    // Without these files the golden keys would point at nothing and the load would raise popups,
    // failing the empty-log check.
    MakeNamedFiles();
    const std::string golden = ReadFile(TestData("TessarySettings.txt"));
    WriteFile(kFile, golden);
    ASSERT_EQ(LoadSystemSettings(), 1);
    EXPECT_TRUE(ui::PopupLog().empty());
    const std::string written = Saved();
    EXPECT_EQ(WithoutDate(written), WithoutDate(golden));

    // Every key once, each on a line of its own.
    const auto lines = SplitLines(written);
    for (const char* key : SystemSettingsKeys()) {
        int count = 0;
        // Counts lines ending in the key, so a key written twice, or whose text sits at the end of
        // another line, shows up as a count other than 1.
        for (const auto& l : lines) count += l.ends_with(key);
        EXPECT_EQ(count, 1) << key;
    }
    EXPECT_EQ(SystemSettingsKeys().size(), 161u);
    // An empty string means the key-table check found no problem.
    EXPECT_EQ(SettingsKeyTableProblem(SystemSettingsKeys()), "");

    // What the file set, seen on the panels and in the module values.
    EXPECT_EQ(Text(TP::Main, PANEL_MSRDESCRIPTION), "Sheet 3, lot 41 (white)");
    EXPECT_EQ(Int(TP::Detector, DetrixPNL_CALIBRATION), 1);
    EXPECT_EQ(Int(TP::DefectivePixel, DEFPIXPNL_PIXEL_2), 207);
    EXPECT_FLOAT_EQ(Float(TP::ColorCorrection, COLORPNL_COLORCORR_BLUE), 0.85f);
    EXPECT_FLOAT_EQ(Float(TP::Gonio, GONIOPANEL_BETA1RLOFFSET), -2.5f);
    EXPECT_EQ(Text(TP::SpectroConfigPage, NorvikSETCALI_CALFILE), "SpexarLow.spc");
    EXPECT_EQ(Text(TP::SpectroSettings, NorvikSETPN_CALFILE_2), "SpexarHigh.spc");
    EXPECT_EQ(Text(TP::SpectroConfigPage, NorvikSETCALI_LOGFILEHEADER), "Spectral Scan");
    EXPECT_EQ(Text(TP::SpectroConfigPage, NorvikSETCALI_STRAYLIGHTFILE), "StrayLight.bin");
    // The stray-light matrix loads because the named file exists with exactly elementCount floats.
    EXPECT_EQ(g_StrayToolMatrixLoaded, 1);
    EXPECT_EQ(RetrieveClipZerosFlag(), 1);
    int enabled = 0;
    float low = 0, high = 0, factor = 0;
    retrieveScaleWlRegionVariables(&enabled, &low, &high, &factor);
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(low, 600.5f);
    EXPECT_EQ(high, 930.25f);
    EXPECT_EQ(factor, 1.25f);

    // A second load of the written file changes no control.
    ASSERT_EQ(LoadSystemSettings(), 1);
    EXPECT_EQ(WithoutDate(Saved()), WithoutDate(golden));
}

TEST_F(SystemSettings, FrameAndSections) {
    const auto lines = SplitLines(Saved());
    ASSERT_GT(lines.size(), 10u);
    // Line indexes are fixed, so any added or removed line near the top of the saved file moves
    // these and fails here.
    EXPECT_EQ(lines[2], "; Tessary Software Settings");
    EXPECT_EQ(lines[3], "; 3/5/2024");
    EXPECT_EQ(lines[5], "Ver 1.3.0.23 Jun  6 2019 ; SW Version");
    EXPECT_EQ(lines[lines.size() - 3],
              "Any value removed from this file will be defaulted to the program default value");
    std::vector<std::string> sections;
    // Starts at 1 because each check also reads the line before; a section header is a dashed line
    // after a blank line without "DO NOT".
    for (size_t i = 1; i < lines.size(); ++i)
        if (lines[i].starts_with("; ---------") && lines[i - 1].empty() && lines[i].find("DO NOT") == std::string::npos)
            sections.push_back(lines[i]);
    const std::vector<std::string> expected = {"; ---------      Tessary Front Panel      --------",
                                               "; ---------   Tessary Default Settings    --------",
                                               "; ---------    Calibration - Headlamp     --------",
                                               "; ---------    Calibration - Procedure A   --------",
                                               "; ---------    Calibration - Procedure B   --------",
                                               "; ---------     Detrix Panel Settings    --------",
                                               "; ---------Detrix Color Correction Values--------",
                                               "; ---------        NVIS Setup           --------",
                                               "; ---------        Spexar Setup           --------",
                                               "; ---------     Spexar Measurement Collection   --------",
                                               "; ---------     Spexar Defective Pixels   --------",
                                               "; ---------    Goniometer Settings    -----------"};
    EXPECT_EQ(sections, expected);
}

// The offset is kept only within ±5 inclusive; anything beyond reads as 0 (5.0001 → 0, -6 → 0,
// -5.0000 → -5).
TEST_F(SystemSettings, RlHomeOffsetBeyondFiveDegreesIsZero) {
    const struct {
        const char* value;
        float expected;
    } cases[] = {{"5.0000", 5.0f}, {"-5.0000", -5.0f}, {"5.0001", 0.0f}, {"-6", 0.0f}, {"4.25", 4.25f}};
    for (const auto& c : cases) {
        // Resetting to 1.0 before each load shows that an out-of-range value is written as 0, not
        // just left alone.
        Set(TP::Gonio, GONIOPANEL_BETA1RLOFFSET, 1.0);
        LoadLines(std::string(c.value) + "   ; Goniometer Setup Beta 1 RL Home Offset\r\n");
        EXPECT_EQ(Float(TP::Gonio, GONIOPANEL_BETA1RLOFFSET), c.expected) << c.value;
    }
}

TEST_F(SystemSettings, ThreeKeysKeepDoublePrecision) {
    // These lines end in a bare LF, so the loader also accepts lines without CR.
    LoadLines(
        "123.456789012     ; Spexar Display Wavelength Low\n"
        "876.543210987     ; Spexar Display Wavelength High\n"
        "12.3456789012     ; Spexar Current Integration Time\n"
        "23.456789012   ; Goniometer Setup OAP Distance\n"
        "0.123456789012    ; Spexar Maximum Residual Background\n");
    EXPECT_EQ(Double(TP::Spectro, NorvikPANEL_LOWWLDISPLAY), 123.456789012);
    EXPECT_EQ(Double(TP::Spectro, NorvikPANEL_HIGHWLDISPLAY), 876.543210987);
    EXPECT_EQ(Double(TP::Spectro, NorvikPANEL_LASTINTTIMESAVED), 12.3456789012);
    // This value and the residual background pass through float, so the expected value is the
    // float rounding widened back to double; the first three keep all their digits.
    EXPECT_EQ(Double(TP::Gonio, GONIOPANEL_OAPDISTANCE), static_cast<double>(23.456789012f));
    EXPECT_EQ(Double(TP::SpectroAcqPage, NorvikSETCONF_MAXIMUMRESIDUALBKGND), static_cast<double>(0.123456789012f));
}

TEST_F(SystemSettings, IntegrationTimeIsSavedFromTheCurrentOne) {
    // The saver writes the current integration time under this key with six decimals and also
    // copies it into the last-saved control.
    Set(TP::Spectro, NorvikPANEL_INTEGRATIONTIME, 250.5);
    const std::string file = Saved();
    EXPECT_TRUE(WrittenLine(file, "250.500000     ; Spexar Current Integration Time"));
    EXPECT_EQ(Double(TP::Spectro, NorvikPANEL_LASTINTTIMESAVED), 250.5);
}

TEST_F(SystemSettings, WavelengthPolynomial) {
    // Start-up's defaults of the sensor interface: 1024 pixels.
    KvDACQInitSettings();
    // The active length sets the last pixel, n - 1, at which the end wavelength is computed below.
    const int n = KvDACQGetArrayActiveLength();
    struct Case {
        const char* value;
        int count;
        double coefficients[5];
    };
    const Case cases[] = {
        {"3.512340e+02,5.000000e-01,-2.500000e-05,1.000000e-09,0.000000e+00", 5, {351.234, 0.5, -2.5e-5, 1e-9, 0}},
        {"", 1, {0, 0, 0, 0, 0}},
        {"412.5", 1, {412.5, 0, 0, 0, 0}},
        {"1,2,3", 3, {1, 2, 3, 0, 0}},
        // More values than the polynomial holds: the first five.
        {"1,2,3,4,5,6,7", 5, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        LoadLines(std::string(c.value) + "    ; Spexar Wavelength Polynomial Coefficients\r\n");
        EXPECT_EQ(g_WavelengthPolyCount, c.count) << c.value;
        int rows = 0;
        ui::GetNumTableRows(H(TP::SpectroConfigPage), NorvikSETCALI_WLCALTABLE, &rows);
        // The table always holds five rows, whatever count the value gave.
        EXPECT_EQ(rows, 5) << c.value;
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(g_WavelengthPoly[i], c.coefficients[i]) << c.value << " " << i;
            double cell = -1;
            ui::GetTableCellVal(H(TP::SpectroConfigPage), NorvikSETCALI_WLCALTABLE, ui::Point{1, i + 1}, &cell);
            EXPECT_EQ(cell, c.coefficients[i]) << c.value << " " << i;
        }
        // The polynomial degree is count - 1; start and end are its wavelengths at pixels 0 and n
        // - 1, rounded to float as the controls hold them.
        const float first = static_cast<float>(WavelengthForPixelFromPolyCal(c.coefficients, c.count - 1, 0));
        const float last = static_cast<float>(WavelengthForPixelFromPolyCal(c.coefficients, c.count - 1, n - 1));
        EXPECT_EQ(Float(TP::SpectroConfigPage, NorvikSETCALI_Norvik_WLCAL_START), first) << c.value;
        EXPECT_EQ(Float(TP::SpectroConfigPage, NorvikSETCALI_Norvik_WLCAL_END), last) << c.value;
    }
    // A single coefficient is the wavelength of every pixel.
    LoadLines("412.5    ; Spexar Wavelength Polynomial Coefficients\r\n");
    EXPECT_EQ(Float(TP::SpectroConfigPage, NorvikSETCALI_Norvik_WLCAL_START), 412.5f);
    EXPECT_EQ(Float(TP::SpectroConfigPage, NorvikSETCALI_Norvik_WLCAL_END), 412.5f);

    // Written from the table: five values, or nothing when the table is empty.
    EXPECT_TRUE(WrittenLine(Saved(),
                            "4.125000e+02,0.000000e+00,0.000000e+00,0.000000e+00,0.000000e+00    ; Spexar Wavelength "
                            "Polynomial Coefficients"));
    // After the rows are removed the saved value is empty, and the save also resets the global
    // count to 0.
    ui::DeleteTableRows(H(TP::SpectroConfigPage), NorvikSETCALI_WLCALTABLE, 1, -1);
    EXPECT_TRUE(WrittenLine(Saved(), "    ; Spexar Wavelength Polynomial Coefficients"));
    EXPECT_EQ(g_WavelengthPolyCount, 0);
}

TEST_F(SystemSettings, EmptyTexts) {
    Set(TP::Setup, SETUPPANEL_DATAPATH, "");
    Set(TP::Main, PANEL_MSRDESCRIPTION, "");
    const std::string file = Saved();
    // An empty data path is left out of the file completely, while an empty description is still
    // written with an empty value.
    EXPECT_EQ(file.find("; Tessary Default Settings Data Path"), std::string::npos);
    EXPECT_TRUE(WrittenLine(file, "   ; Tessary Front Panel Measurement Description"));

    // The next start: the data path keeps its panel default, the description is one blank.
    DiscardPanels();
    LoadPanels();
    Set(TP::Setup, SETUPPANEL_DATAPATH, "default folder");
    ASSERT_EQ(LoadSystemSettings(), 1);
    EXPECT_EQ(Text(TP::Setup, SETUPPANEL_DATAPATH), "default folder");
    // The description comes back as a single blank, not empty.
    EXPECT_EQ(Text(TP::Main, PANEL_MSRDESCRIPTION), " ");
}

TEST_F(SystemSettings, LongTextsAreCutSoTheyReadBackWhole) {
    const std::string longText(1500, 'd');
    Set(TP::Main, PANEL_MSRDESCRIPTION, longText.c_str());
    const std::string file = Saved();
    ASSERT_EQ(LoadSystemSettings(), 1);
    // A 1500-character description is written cut so that 1023 characters come back from the load.
    EXPECT_EQ(Text(TP::Main, PANEL_MSRDESCRIPTION), longText.substr(0, 1023));
    // The color control read after the long description still holds 0, so the load kept the keys
    // that follow.
    EXPECT_EQ(Int(TP::Main, PANEL_COLOR), 0);
}

TEST_F(SystemSettings, ColourFactorsAreWrittenLimited) {
    // Widening the control limits shows that the saver limits the factors itself: 2.0 is written
    // as 1.5 and 0.2 as 0.5, while blue keeps 1.0.
    ui::SetCtrlAttribute(H(TP::ColorCorrection), COLORPNL_COLORCORR_RED, ui::Attr::MaxValue, 5.0);
    ui::SetCtrlAttribute(H(TP::ColorCorrection), COLORPNL_COLORCORR_WHITE, ui::Attr::MinValue, 0.0);
    Set(TP::ColorCorrection, COLORPNL_COLORCORR_RED, 2.0);
    Set(TP::ColorCorrection, COLORPNL_COLORCORR_WHITE, 0.2);
    const std::string file = Saved();
    EXPECT_TRUE(WrittenLine(file, "1.5000  ; Detrix Color Correction (Red)"));
    EXPECT_TRUE(WrittenLine(file, "0.5000  ; Detrix Color Correction (White)"));
    EXPECT_TRUE(WrittenLine(file, "1.0000  ; Detrix Color Correction (Blue)"));
}

TEST_F(SystemSettings, SpectralCalibrationFiles) {
    fs::copy_file(TestData("version2.spc"), "low.spc");
    // The "before" text shows that a too-short name leaves the control untouched.
    Set(TP::SpectroConfigPage, NorvikSETCALI_CALFILE, "before");
    // Five characters: neither read nor shown.
    LoadLines("a.spc    ; Spexar Calibration File\r\n");
    EXPECT_TRUE(ui::PopupLog().empty());
    EXPECT_EQ(Text(TP::SpectroConfigPage, NorvikSETCALI_CALFILE), "before");
    EXPECT_EQ(Lines(TP::SpectroSettings, NorvikSETPN_CALFILEFULLPATH), 0);

    LoadLines("low.spc    ; Spexar Log Calibration File\r\n");
    EXPECT_EQ(Text(TP::SpectroSettings, NorvikSETPN_LOGFILEFULLPATH), "low.spc");
    EXPECT_EQ(Text(TP::SpectroConfigPage, NorvikSETCALI_LOGFILE), "low.spc");
    // The header text comes from inside the spectral file that was read, not from the key line.
    EXPECT_EQ(Text(TP::SpectroConfigPage, NorvikSETCALI_LOGFILEHEADER), "Spectral Scan");

    // Not a spectral file that reads: the message, the three boxes empty, reading goes on.
    Expect();
    // The second line shows that reading goes on after the failed file: the detector samples still
    // become 7.
    LoadLines("missing.spc    ; Spexar Log Calibration File\r\n7   ; Detrix Samples\r\n");
    ASSERT_EQ(ui::PopupLog().size(), 1u);
    EXPECT_EQ(ui::PopupLog()[0].title, "Invalid Calibration File");
    EXPECT_EQ(Text(TP::SpectroSettings, NorvikSETPN_LOGFILEFULLPATH), "");
    EXPECT_EQ(Text(TP::SpectroConfigPage, NorvikSETCALI_LOGFILE), "");
    EXPECT_EQ(Text(TP::SpectroConfigPage, NorvikSETCALI_LOGFILEHEADER), "");
    EXPECT_EQ(Int(TP::Detector, DetrixPNL_SAMPLES), 7);
}

TEST_F(SystemSettings, StrayLightFile) {
    // One element short of elementCount, so the size check rejects the file.
    WriteMatrix("short.bin", kStrayToolNormalGeometry.elementCount - 1);
    Expect();
    LoadLines("short.bin    ; Spexar Stray Light Compensation File\r\n");
    ASSERT_EQ(ui::PopupLog().size(), 1u);
    EXPECT_EQ(ui::PopupLog()[0].title, "Error Loading Stray Light File");
    EXPECT_EQ(ui::PopupLog()[0].text, "Error occured loading Stray Light File");
    EXPECT_EQ(Lines(TP::SpectroSettings, NorvikSETPN_STRAYFILEFULLPATH), 0);
    EXPECT_EQ(Lines(TP::SpectroConfigPage, NorvikSETCALI_STRAYLIGHTFILE), 0);
    EXPECT_EQ(g_StrayToolMatrixLoaded, 0);

    // Three characters are not loaded, only shown.
    LoadLines("abc    ; Spexar Stray Light Compensation File\r\n");
    EXPECT_EQ(Text(TP::SpectroSettings, NorvikSETPN_STRAYFILEFULLPATH), "abc");
    EXPECT_EQ(ui::PopupLog().size(), 1u);
}

TEST_F(SystemSettings, DebugKeySwitchesTheCommandDump) {
    // Demo mode lets GetCom answer without a device, and the dump file shows whether the command
    // dump is on.
    IndexerSetDemoMode(1);
    char reply[64];
    const std::string dump = folder_.path() + "/temp/TessaryDump.txt";
    // Inside a description it is text, not the key.
    LoadLines("see ; Debug notes   ; Tessary Front Panel Measurement Description\r\n");
    EXPECT_EQ(Text(TP::Main, PANEL_MSRDESCRIPTION), "see ; Debug notes");
    GetCom(reply, 1, sizeof reply);
    EXPECT_EQ(ReadFile(dump).find("Demo Read"), std::string::npos);
    // An operator's own line switches it on; it is never written.
    LoadLines("; Debug\r\n");
    GetCom(reply, 1, sizeof reply);
    EXPECT_NE(ReadFile(dump).find("Demo Read"), std::string::npos);
    EXPECT_EQ(Saved().find("; Debug\r\n"), std::string::npos);
    // Demo mode is switched off again so later tests start outside it.
    IndexerSetDemoMode(0);
}

TEST_F(SystemSettings, SettingControlsRunsNoCallback) {
    // The detector panel's COM port and the spectroradiometer's device ID both
    // have neighbours with callbacks; a stand-in would show a popup if called.
    LoadLines("3   ; Detrix Calibration\r\n4    ; Spexar Device ID\r\n777    ; Spexar Measurement Condition\r\n");
    EXPECT_TRUE(ui::PopupLog().empty());
    EXPECT_EQ(Int(TP::SpectroAcqPage, NorvikSETCONF_DEVICE_ID), 4);
    EXPECT_EQ(Int(TP::SpectroAcqPage, NorvikSETCONF_MEASUREMENTCONDITION), 777);
}

// The settings file where a folder or a FIFO stands is refused, and what
// stands there stays.
TEST_F(SystemSettings, FileThatCannotBeCreated) {
    // Save returns -1 for a directory and later for a FIFO, and in both cases the object at the
    // path is left as it was.
    fs::create_directory(kFile);
    EXPECT_EQ(SaveSystemSettings(), -1);
    EXPECT_TRUE(fs::is_directory(kFile));
    fs::remove(kFile);
    ASSERT_EQ(mkfifo(kFile, 0600), 0);
    EXPECT_EQ(SaveSystemSettings(), -1);
    EXPECT_EQ(fs::status(kFile).type(), fs::file_type::fifo);
}

// An operator's settings file that links to a shared set-up is saved through
// the link: the shared file is rewritten, the link stays.
TEST_F(SystemSettings, ALinkedSettingsFileIsSavedThroughItsLink) {
    // The link target lies in its own folder, so any extra file the save left there would show in
    // the entry count.
    fs::create_directory("shared");
    WriteFile("shared/station.txt", "1   ; Detrix Calibration\r\n");
    fs::create_symlink("shared/station.txt", kFile);
    ASSERT_EQ(LoadSystemSettings(), 1);
    EXPECT_EQ(Int(TP::Detector, DetrixPNL_CALIBRATION), 1);
    Set(TP::Detector, DetrixPNL_CALIBRATION, 2);
    EXPECT_EQ(SaveSystemSettings(), 1);
    EXPECT_TRUE(fs::is_symlink(kFile));
    EXPECT_TRUE(WrittenLine(ReadFile("shared/station.txt"), "2   ; Detrix Calibration"));
    // Exactly one entry means the save rewrote the target in place and left no extra file beside
    // it.
    EXPECT_EQ(std::distance(fs::directory_iterator("shared"), fs::directory_iterator()), 1);
}

// A FIFO named as a stored file would block its reader until some process
// wrote to it: the settings file and every file it names read as missing
// ones, so start-up goes on (the step runs in a child that a hang would end).
TEST_F(SystemSettings, StoredFilesThatAreFifosReadAsMissing) {
    fs::create_directory("cal");
    // The settings file itself and the three files its keys name later are all FIFOs.
    for (const char* name : {kFile, "cal/lamp.clH", "cal/SpexarLow.spc", "cal/StrayLight.bin"})
        ASSERT_EQ(mkfifo(name, 0600), 0) << name;
    const std::vector<std::string> popups = {"Invalid Calibration File", "Error Loading Stray Light File",
                                             "Error Loading Cal File"};
    // Three popups are expected, and they must come in this order.
    for (size_t i = 0; i < popups.size(); ++i) Expect();
    const int steps = InChildProcess([&] {
        int done = 0;
        // Each step sets its own bit, so the child returns 15 only if all four pass: the FIFO
        // settings file reads as missing, the rewritten file loads despite the FIFO names, the
        // photoreceptor calibration still returns 1, and the popups match in order.
        if (LoadSystemSettings() == -1) done |= 1;
        fs::remove(kFile);
        WriteFile(kFile,
                  "cal/lamp.clH   ; Headlamp Calibration File\r\n"
                  "cal/SpexarLow.spc    ; Spexar Calibration File\r\n"
                  "cal/StrayLight.bin    ; Spexar Stray Light Compensation File\r\n");
        if (LoadSystemSettings() == 1) done |= 2;
        if (LoadPhotoreceptorCalibrationFiles() == 1) done |= 4;
        std::vector<std::string> shown;
        for (const auto& p : ui::PopupLog()) shown.push_back(p.title);
        if (shown == popups) done |= 8;
        return done;
    });
    EXPECT_EQ(steps, 15);
}

}  // namespace
