// The measurement summary file: its header for both sensors byte for byte,
// the rows, the file name, the reader with its bounds, the IES conversion and
// the File menu's Save and Open.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "reports/feathra_excel.h"
#include "station_panels.h"
#include "tessary_measurement_file.h"

namespace {

using TP = TessaryPanel;

// One point of a macro with its result.
struct Point {
    // alpha, beta1, beta2 and epsilon are copied in this order into a macro point's angles by
    // Fill; value is the detector reading or the spectral irradiance integral, depending on the
    // run.
    float alpha, beta1, beta2, epsilon, value;
};

// Each test starts from a zeroed global g_Measurement and the default spreadsheet launcher.
// Panels, the test folder, Set, Expect, ReadFile and WriteFile come from StationPanels.
class SummaryFile : public StationPanels {
protected:
    void SetUp() override {
        StationPanels::SetUp();
        // memset treats the record as plain bytes. Each test therefore starts with sensor 0,
        // calibration 0, no points and empty paths unless it sets them.
        std::memset(&g_Measurement, 0, sizeof g_Measurement);
        // Resetting here and in TearDown keeps a launcher that FileMenuSaveAndOpen installs over
        // test-local statics from reaching any other test.
        ExcelSetLauncher(nullptr);
    }
    void TearDown() override {
        ExcelSetLauncher(nullptr);
        StationPanels::TearDown();
    }

    // A detector-head run with Procedure A, colour Blue, in RA.
    static void DetectorRun(MeasurementData* m, const std::vector<Point>& points) {
        // Sensor 0 gives the detector-head layout: a 14-line header with Sample Area, Measurement
        // Unit and Color Correction lines, and one value column per row. In the golden file,
        // calibration 1 prints as Procedure A, colour 2 as Blue and unit 1 as Retroreflection
        // (RA). Only the macro path's file name is written.
        m->sensor = 0;
        std::strcpy(m->startDateTime, "03-05-2024 12:00:00");
        m->calibrationInUse = 1;
        m->colour = 2;
        m->sampleArea = 0.25f;
        m->measurementUnit = 1;
        std::strcpy(m->macro.fileName, "/data/macros/grid.csv");
        Fill(m, points, false);
    }
    static void SpectralRun(MeasurementData* m, const std::vector<Point>& points) {
        // Sensor 1 gives the 13-line spectral header. The calibration file name is taken from the
        // record, not from a panel. calibrationInUse is left at the 0 from SetUp, which prints as
        // Headlamp.
        m->sensor = 1;
        std::strcpy(m->startDateTime, "03-05-2024 12:00:00");
        std::strcpy(m->calibrationFile, "/cal/spectral.cal");
        std::strcpy(m->macro.fileName, "/data/macros/grid.csv");
        Fill(m, points, true);
    }
    // The writer emits rows up to pointsDone, so count and pointsDone are both set to the number
    // of points.
    static void Fill(MeasurementData* m, const std::vector<Point>& points, bool spectral) {
        m->macro.count = static_cast<int>(points.size());
        m->pointsDone = m->macro.count;
        for (size_t i = 0; i < points.size(); ++i) {
            const Point& p = points[i];
            m->macro.points[i] = MacroPoint{{p.alpha, p.beta1, p.beta2, p.epsilon}, 0};
            // Detector values go to readings[i]; spectral values go to analysis[i], which also
            // feeds the extra columns.
            if (!spectral) {
                m->readings[i].reading = p.value;
                continue;
            }
            ScanAnalysis& a = m->analysis[i];
            // With unitType 1 the writer fills the irradiance column from irradianceIntegral.
            // SpectroradiometerFileGolden later sets another type and gets 0 there.
            a.unitType = 1;
            a.irradianceIntegral = p.value;
            // Lux, candelas, x and y are the same for every point, so only the irradiance column
            // differs between rows.
            a.illuminance[1] = 12.5f;
            a.luminousIntensity = 12.5f;
            a.xyz[0] = 0.3127f;
            a.xyz[1] = 0.329f;
        }
    }
    // Only the first line of the two-line description reaches the header. Geometry 1 prints as
    // Intrinsic and units 0 as Metric. The Procedure A file name and the Blue factor 0.85 (printed
    // 0.850000) show up only when the record selects them.
    void PanelsForHeader() {
        Set(TP::Main, PANEL_MSRDESCRIPTION, "Retro sheet\nsecond line");
        Set(TP::Setup, SETUPPANEL_GEOMETRY, 1);
        Set(TP::Setup, SETUPPANEL_UNITS, 0);
        Set(TP::Gonio, GONIOPANEL_OAPDISTANCE, 15.0);
        Set(TP::CalProcAPage, TPROCA_PROCEDUREACALFLSHORT, "cal_a.clA");
        Set(TP::ColorCorrection, COLORPNL_COLORCORR_BLUE, 0.85);
    }
    // snprintf cuts a path that is too long to the buffer size and always ends it with a NUL.
    std::string Summary(const char* name) {
        const std::string path = folder_.path() + "/" + name;
        std::snprintf(g_Measurement.summaryPath, sizeof g_Measurement.summaryPath, "%s", path.c_str());
        return path;
    }
    // Splits only on CR LF. For example, "a\r\nb\r\n" gives {"a","b"}. "a\r\nb" gives {"a"} and
    // fails the check, because start stops at 3 while the size is 4.
    static std::vector<std::string> Lines(const std::string& bytes) {
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
            lines.push_back(bytes.substr(start, end - start));
        EXPECT_EQ(start, bytes.size()) << "a line without CR LF";
        return lines;
    }

    UtcZone utc_;
};

// The first point has a negative epsilon and a large value, the second a fractional angle and a
// small value. Together they pin the formats: four decimals for angles and six for values.
const std::vector<Point> kTwoPoints = {{0.2f, 5, 0, -90, 1234.5f}, {0.33f, 30, 0, 0, 0.25f}};

TEST_F(SummaryFile, DetectorHeadFileGolden) {
    PanelsForHeader();
    DetectorRun(&g_Measurement, kTwoPoints);
    const std::string path = Summary("detector.csv");
    // WriteMeasureFile returns the number of rows it wrote, here 2, after the 14 header lines.
    EXPECT_EQ(WriteMeasureFile(&g_Measurement), 2);
    EXPECT_EQ(ReadFile(path),
              "Tessary\r\n"
              "Ver 1.3.0.23 Jun  6 2019\r\n"
              "03-05-2024 12:00:00\r\n"
              "Retro sheet\r\n"
              "Intrinsic\r\n"
              "Metric\r\n"
              "OAP Distance,15.0000\r\n"
              "Sample Area,0.25000\r\n"
              "Calibration,Procedure A\r\n"
              "Calibration File, cal_a.clA\r\n"
              "Macro File, grid.csv\r\n"
              "Measurement Unit, Retroreflection (RA)\r\n"
              "Color Correction, Blue, 0.850000\r\n"
              "alpha,beta1,beta2,epsilon,cd/lx*m\xB2\r\n"
              "0.2000,5.0000,0.0000,-90.0000,1234.500000\r\n"
              "0.3300,30.0000,0.0000,0.0000,0.250000\r\n");
}

TEST_F(SummaryFile, SpectroradiometerFileGolden) {
    PanelsForHeader();
    // Geometry 0 prints as CIE Goniometer and units 1 as English. In the spectral header, blank
    // lines stand where the detector header has Sample Area and Measurement Unit/Color Correction.
    Set(TP::Setup, SETUPPANEL_GEOMETRY, 0);
    Set(TP::Setup, SETUPPANEL_UNITS, 1);
    SpectralRun(&g_Measurement, kTwoPoints);
    const std::string path = Summary("spectral.csv");
    EXPECT_EQ(WriteMeasureFile(&g_Measurement), 2);
    EXPECT_EQ(ReadFile(path),
              "Tessary\r\n"
              "Ver 1.3.0.23 Jun  6 2019\r\n"
              "03-05-2024 12:00:00\r\n"
              "Retro sheet\r\n"
              "CIE Goniometer\r\n"
              "English\r\n"
              "OAP Distance,15.0000\r\n"
              "\r\n"
              "Calibration,Headlamp\r\n"
              "Calibration File, spectral.cal\r\n"
              "Macro File, grid.csv\r\n"
              "\r\n"
              "alpha,beta1,beta2,epsilon,irradiance,lux,candelas,x,y\r\n"
              "0.2000,5.0000,0.0000,-90.0000,1234.500000,12.500000,12.500000,0.3127,0.3290\r\n"
              "0.3300,30.0000,0.0000,0.0000,0.250000,12.500000,12.500000,0.3127,0.3290\r\n");

    // Spectra not analysed as irradiance carry 0 in that column.
    g_Measurement.analysis[0].unitType = 4;
    // The whole file is rewritten rather than appended to: 13 header lines plus 2 rows gives 15.
    EXPECT_EQ(WriteMeasureFile(&g_Measurement), 2);
    const auto lines = Lines(ReadFile(path));
    ASSERT_EQ(lines.size(), 15u);
    // Only analysis[0] changed, yet both rows lose their irradiance value. The column is therefore
    // not decided row by row.
    EXPECT_EQ(lines[13], "0.2000,5.0000,0.0000,-90.0000,0.000000,12.500000,12.500000,0.3127,0.3290");
    EXPECT_EQ(lines[14], "0.3300,30.0000,0.0000,0.0000,0.000000,12.500000,12.500000,0.3127,0.3290");
}

// The lines that change with the calibration, the colour and codes outside their tables.
TEST_F(SummaryFile, HeaderLinesByCalibrationAndCodes) {
    PanelsForHeader();
    Set(TP::CalHeadlampPage, THEADLAMP_HEADLAMPCALFILESHORT, "lamp.clh");
    Set(TP::CalProcBPage, TPROCB_PROCEDUREBCALFLSHORT, "cal_b.clB");
    const struct {
        int calibration, colour;
        const char *calibrationLine, *fileLine, *colourLine;
    } cases[] = {
        {0, 2, "Calibration,Headlamp", "Calibration File, lamp.clh", "Color Correction, None"},
        {1, 0, "Calibration,Procedure A", "Calibration File, cal_a.clA", "Color Correction, None, 1.000000"},
        {1, 9, "Calibration,Procedure A", "Calibration File, cal_a.clA", "Color Correction, , 1.000000"},
        {2, 2, "Calibration,Procedure B", "Calibration File, cal_b.clB", "Color Correction, None"},
        {3, 2, "Calibration,", "Calibration File, (None)", "Color Correction, None"},
        {-1, 2, "Calibration,", "Calibration File, (None)", "Color Correction, None"},
    };
    const std::string path = Summary("header.csv");
    for (const auto& c : cases) {
        // DetectorRun with no points restores every field before the case overrides two of them.
        // The header writer recreates the file each time, so it stays at 14 lines.
        DetectorRun(&g_Measurement, {});
        g_Measurement.calibrationInUse = c.calibration;
        g_Measurement.colour = c.colour;
        // The second argument is passed as nullptr in every call here. The call returns 1 on
        // success and -1 when the file cannot be written.
        ASSERT_EQ(WriteMeasureFileHeader(&g_Measurement, nullptr), 1);
        const auto lines = Lines(ReadFile(path));
        ASSERT_EQ(lines.size(), 14u) << c.calibration;
        EXPECT_EQ(lines[8], c.calibrationLine);
        EXPECT_EQ(lines[9], c.fileLine);
        EXPECT_EQ(lines[12], c.colourLine) << c.calibration << " " << c.colour;
    }
    // Angle system, units and measurement unit outside their tables: empty names.
    Set(TP::Setup, SETUPPANEL_GEOMETRY, 7);
    DetectorRun(&g_Measurement, {});
    // A measurement unit code outside the table falls back to Counts, both on the unit line and as
    // the value column's heading.
    g_Measurement.measurementUnit = 9;
    ASSERT_EQ(WriteMeasureFileHeader(&g_Measurement, nullptr), 1);
    const auto lines = Lines(ReadFile(path));
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[11], "Measurement Unit, Counts");
    EXPECT_EQ(lines[13], "alpha,beta1,beta2,epsilon,Counts");
    // An empty description is an empty line; a long one is cut to 1000 characters.
    Set(TP::Main, PANEL_MSRDESCRIPTION, "");
    WriteMeasureFileHeader(&g_Measurement, nullptr);
    EXPECT_EQ(Lines(ReadFile(path))[3], "");
    Set(TP::Main, PANEL_MSRDESCRIPTION, std::string(1500, 'd').c_str());
    WriteMeasureFileHeader(&g_Measurement, nullptr);
    EXPECT_EQ(Lines(ReadFile(path))[3], std::string(1000, 'd'));
}

// A prefix shorter than two characters gives "Macro Scan_…". A longer prefix gives
// "<prefix>_MacroSummary_…", cut to 50 characters, with '/' turned into '_'. An empty data path or
// the relative "x" falls back to the program folder. The data folder is used as given even though
// it does not exist yet.
TEST_F(SummaryFile, NewFileNames) {
    const std::string program = folder_.Program();
    const std::string data = folder_.path() + "/data";
    const struct {
        std::string prefix, dataPath, expected;
    } cases[] = {
        {"", "", program + "/Macro Scan_20240305_120000_0.csv"},
        {"A", data, data + "/Macro Scan_20240305_120000_0.csv"},
        {"AB", data, data + "/AB_MacroSummary_20240305_120000_0.csv"},
        {std::string(60, 'p'), data, data + "/" + std::string(50, 'p') + "_MacroSummary_20240305_120000_0.csv"},
        {"run/7", "x", program + "/run_7_MacroSummary_20240305_120000_0.csv"},
    };
    for (const auto& c : cases) {
        Set(TP::Main, PANEL_FILESAVEPREFIX, c.prefix.c_str());
        Set(TP::Setup, SETUPPANEL_DATAPATH, c.dataPath.c_str());
        EXPECT_EQ(std::string(GetMeasurementFilename()), c.expected) << c.prefix;
    }
    // A new run's header goes to a new name in the data folder.
    std::filesystem::create_directory(data);
    Set(TP::Setup, SETUPPANEL_DATAPATH, data.c_str());
    Set(TP::Main, PANEL_FILESAVEPREFIX, "Sheet");
    // The name is chosen as above, stored in summaryPath and given a 14-line header. The folder
    // must exist by now, so it is created first.
    EXPECT_EQ(MeasurementCreateFileHeader(), 1);
    EXPECT_EQ(std::string(g_Measurement.summaryPath), data + "/Sheet_MacroSummary_20240305_120000_0.csv");
    EXPECT_EQ(Lines(ReadFile(g_Measurement.summaryPath)).size(), 14u);
}

// Rows are appended in call order, so point 1 comes before point 0. An index outside 0 to
// pointsDone - 1 (here -1, 2 and 60000) returns -1 and adds nothing: 14 header lines plus 2 rows.
TEST_F(SummaryFile, RowsAppendOnlyWithinTheRun) {
    PanelsForHeader();
    DetectorRun(&g_Measurement, kTwoPoints);
    const std::string path = Summary("rows.csv");
    ASSERT_EQ(WriteMeasureFileHeader(&g_Measurement, nullptr), 1);
    EXPECT_EQ(WriteMeasureFileAddMeasurement(&g_Measurement, 1, nullptr), 1);
    EXPECT_EQ(WriteMeasureFileAddMeasurement(&g_Measurement, 0, nullptr), 1);
    for (const int row : {-1, 2, 60000}) EXPECT_EQ(WriteMeasureFileAddMeasurement(&g_Measurement, row, nullptr), -1);
    const auto lines = Lines(ReadFile(path));
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[14], "0.3300,30.0000,0.0000,0.0000,0.250000");
    EXPECT_EQ(lines[15], "0.2000,5.0000,0.0000,-90.0000,1234.500000");

    // A relative name and a path in a missing folder both fail, and each of the three writers
    // reports -1.
    std::strcpy(g_Measurement.summaryPath, "x");
    EXPECT_EQ(WriteMeasureFileAddMeasurement(&g_Measurement, 0, nullptr), -1);
    const std::string missing = folder_.path() + "/no/such/folder.csv";
    std::strcpy(g_Measurement.summaryPath, missing.c_str());
    EXPECT_EQ(WriteMeasureFileAddMeasurement(&g_Measurement, 0, nullptr), -1);
    EXPECT_EQ(WriteMeasureFileHeader(&g_Measurement, nullptr), -1);
    EXPECT_EQ(WriteMeasureFile(&g_Measurement), -1);
}

// The reader works out the sensor from the file itself. The preset sensor is deliberately the
// wrong one and gets overwritten.
TEST_F(SummaryFile, WrittenFilesReadBack) {
    PanelsForHeader();
    const std::vector<Point> points = {{0.2f, 5, 0, -90, 1234.5f}, {0.33f, 30, 1.5f, 45, 0.25f}, {2, -10, 0, 180, 7}};
    for (const bool spectral : {false, true}) {
        std::memset(&g_Measurement, 0, sizeof g_Measurement);
        if (spectral)
            SpectralRun(&g_Measurement, points);
        else
            DetectorRun(&g_Measurement, points);
        const std::string path = Summary(spectral ? "back_s.csv" : "back_d.csv");
        ASSERT_EQ(WriteMeasureFile(&g_Measurement), 3);

        auto m = std::make_unique<MeasurementData>();
        std::snprintf(m->summaryPath, sizeof m->summaryPath, "%s", path.c_str());
        m->sensor = spectral ? 0 : 1;
        // ReadMeasureFile returns the number of rows read and sets pointsDone to it.
        ASSERT_EQ(ReadMeasureFile(m.get()), 3) << spectral;
        EXPECT_EQ(m->sensor, spectral ? 1 : 0);
        EXPECT_EQ(m->pointsDone, 3);
        // The date line keeps a trailing LF but not its CR.
        EXPECT_STREQ(m->startDateTime, "03-05-2024 12:00:00\n");
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(m->macro.points[i].alpha, points[i].alpha);
            EXPECT_FLOAT_EQ(m->macro.points[i].beta1, points[i].beta1);
            EXPECT_FLOAT_EQ(m->macro.points[i].beta2, points[i].beta2);
            EXPECT_FLOAT_EQ(m->macro.points[i].epsilon, points[i].epsilon);
            // A detector-head file's readings land where the IES conversion reads them.
            EXPECT_FLOAT_EQ(m->analysis[i].irradianceIntegral, points[i].value);
            // Only a spectral file has a lux column. A detector file leaves illuminance[1] at
            // zero.
            EXPECT_FLOAT_EQ(m->analysis[i].illuminance[1], spectral ? 12.5f : 0.0f);
        }
    }
}

// A full disk, as a limit on the size of the files a child process writes:
// every writer reports the failure, and the file already there stays as it
// was (File > Save replaces it only with a whole new file).
TEST_F(SummaryFile, WritesThatFailAreReportedAndKeepTheFileThere) {
    PanelsForHeader();
    DetectorRun(&g_Measurement, kTwoPoints);
    const std::string path = Summary("full.csv");
    const std::string before = "an earlier summary\r\n";
    const long limit = static_cast<long>(before.size());
    // A plain function pointer takes only captureless lambdas, so the cases reach the record
    // through the global.
    struct Case {
        const char* name;
        int (*write)();
    };
    const Case cases[] = {
        {"the whole file", [] { return WriteMeasureFile(&g_Measurement); }},
        {"the header", [] { return WriteMeasureFileHeader(&g_Measurement, nullptr); }},
        {"a row", [] { return WriteMeasureFileAddMeasurement(&g_Measurement, 1, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The earlier content is restored before each case, so each writer is checked against the
        // same file.
        WriteFile(path, before);
        EXPECT_EQ(InChildProcess(c.write, {.fileBytes = limit}), -1);
        EXPECT_EQ(ReadFile(path), before);
    }
    // File > Save tells the operator.
    Expect(path);
    Expect();
    const int shown = InChildProcess(
        [] {
            ui::ChooseMenuItem(ui::GetPanelMenuBar(H(TP::Main)), MAINMENU_FILE_SAVEFILE);
            const auto& log = ui::PopupLog();
            return static_cast<int>(log.size() == 2 && log[1].title == "File Write Error" &&
                                    log[1].text == "Error occured attempting to write measurement file");
        },
        {.fileBytes = limit});
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(ReadFile(path), before);
    // No "full.csv.*" file may remain beside the original after the failed save.
    for (const auto& e : std::filesystem::directory_iterator(folder_.path()))
        EXPECT_FALSE(e.path().filename().string().starts_with("full.csv.")) << "a temporary file left: " << e.path();
}

// The reader's fixtures: a file's header cut short, a file with more rows than
// the record holds, lines that are not rows, and LF line ends.
class SummaryReader : public SummaryFile {
protected:
    // Returns the first `lines` of a 14-line detector header, each ended with CR LF.
    static std::string DetectorHeader(int lines) {
        std::string text;
        const char* header[] = {"Tessary", "Ver 1.3.0.23 Jun  6 2019", "03-05-2024 12:00:00", "d", "CIE Goniometer",
                                "Metric", "OAP Distance,15.0000", "Sample Area,1.00000", "Calibration,Headlamp",
                                "Calibration File, a.clh", "Macro File, m.csv", "Measurement Unit, x",
                                "Color Correction, None", "alpha,beta1,beta2,epsilon,cd/lx"};
        for (int i = 0; i < lines; ++i) text += std::string(header[i]) + "\r\n";
        return text;
    }
    // Writes the bytes to read.csv and reads them into a fresh record. The record stays in m_ so
    // the test can inspect it.
    int Read(const std::string& bytes) {
        const std::string path = folder_.path() + "/read.csv";
        WriteFile(path, bytes);
        m_ = std::make_unique<MeasurementData>();
        std::snprintf(m_->summaryPath, sizeof m_->summaryPath, "%s", path.c_str());
        return ReadMeasureFile(m_.get());
    }
    std::unique_ptr<MeasurementData> m_;
};

TEST_F(SummaryReader, AHeaderCutShortOrAMissingFileIsRefused) {
    // Any header with fewer than 14 lines is refused with -1. A complete header with no rows gives
    // 0.
    for (int lines = 0; lines < 14; ++lines) EXPECT_EQ(Read(DetectorHeader(lines)), -1) << lines;
    EXPECT_EQ(Read(DetectorHeader(14)), 0);
    // A spectroradiometer header has 13 lines.
    std::string spectral = DetectorHeader(13);
    // The text is removed but its CR LF stays, leaving the eighth line empty. With that line
    // empty, the reader takes the file as spectral and expects 13 header lines.
    spectral.replace(spectral.find("Sample Area,1.00000"), 19, "");
    // With the Color Correction line cut off, the row falls on the 13th line and is consumed as
    // the column header, so 0 rows are read.
    EXPECT_EQ(Read(spectral.substr(0, spectral.rfind("Color")) + "1,2,3,4,5,6,7,8,9\r\n"), 0);
    EXPECT_EQ(Read(spectral + "1,2,3,4,5,6,7,8,9\r\n"), 1);
    EXPECT_EQ(m_->sensor, 1);
    // An empty path and a file that does not exist are both refused.
    std::memset(m_->summaryPath, 0, sizeof m_->summaryPath);
    EXPECT_EQ(ReadMeasureFile(m_.get()), -1);
    std::strcpy(m_->summaryPath, "/no/such/file.csv");
    EXPECT_EQ(ReadMeasureFile(m_.get()), -1);
    // A FIFO would block the reader until some process wrote to it.
    const std::string fifo = folder_.path() + "/fifo.csv";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::snprintf(m_->summaryPath, sizeof m_->summaryPath, "%s", fifo.c_str());
    // The reader is expected to return -1 for a FIFO. It runs in a child process so that a blocked
    // read stays out of the test process.
    EXPECT_EQ(InChildProcess([this] { return ReadMeasureFile(m_.get()); }), -1);
}

TEST_F(SummaryReader, LinesThatAreNotRowsAreSkipped) {
    // Only lines with at least five numeric fields count as rows. Headings, text, the four-field
    // line and the empty line are skipped. A sixth field goes to illuminance[1], even in a
    // detector file.
    const std::string rows = "1,2,3,4,5\r\n"
                             "Alpha,Beta\r\n"
                             "garbage\r\n"
                             "9,8,7,6\r\n"
                             "\r\n"
                             "5,6,7,8,9,10\r\n";
    ASSERT_EQ(Read(DetectorHeader(14) + rows), 2);
    EXPECT_EQ(m_->sensor, 0);
    EXPECT_EQ(m_->macro.count, 2);
    EXPECT_FLOAT_EQ(m_->macro.points[1].alpha, 5);
    EXPECT_FLOAT_EQ(m_->analysis[1].irradianceIntegral, 9);
    EXPECT_FLOAT_EQ(m_->analysis[1].illuminance[1], 10);

    // LF line ends read alike.
    std::string lf = DetectorHeader(14) + rows;
    // Erasing the CR of each CR LF leaves LF line ends.
    for (size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
    EXPECT_EQ(Read(lf), 2);
    EXPECT_FLOAT_EQ(m_->macro.points[0].epsilon, 4);
}

TEST_F(SummaryReader, StopsAtTheRecordsSixtyThousandRows) {
    std::string text = DetectorHeader(14);
    // Reserves about 14 bytes per row for the 60001 generated rows.
    text.reserve(text.size() + 60001 * 14);
    for (int i = 0; i < 60001; ++i) text += std::to_string(i) + ",1,2,3,4\r\n";
    // The record holds 60000 points, so the 60001st row is not read.
    ASSERT_EQ(Read(text), 60000);
    EXPECT_EQ(m_->pointsDone, 60000);
    EXPECT_FLOAT_EQ(m_->macro.points[59999].alpha, 59999);
}

TEST(SummaryOrder, CompareHorizIsAThreeWayOrder) {
    // Only the first two floats are compared: a and b differ only in the third and compare equal.
    // The first value decides before the second, so a sorts after d despite a's smaller second
    // value.
    const float a[3] = {1, 2, 9}, b[3] = {1, 2, 3}, c[3] = {1, 3, 0}, d[3] = {0, 7, 0};
    EXPECT_EQ(compareHoriz(a, b), 0);
    EXPECT_EQ(compareHoriz(a, a), 0);
    EXPECT_LT(compareHoriz(a, c), 0);
    EXPECT_GT(compareHoriz(c, a), 0);
    EXPECT_GT(compareHoriz(a, d), 0);
    EXPECT_LT(compareHoriz(d, a), 0);
    const float x = 1, y = 2;
    // compareFloat returns exactly -1, 0 or 1, not just any sign.
    EXPECT_EQ(compareFloat(&x, &y), -1);
    EXPECT_EQ(compareFloat(&y, &x), 1);
    EXPECT_EQ(compareFloat(&x, &x), 0);
}

// Each test gets a fresh record and IES block. The candela buffer belongs to the fixture, and
// ies_->candela points into it, so it must stay alive while the converter runs.
class IesConversion : public ::testing::Test {
protected:
    void SetUp() override {
        m_ = std::make_unique<MeasurementData>();
        ies_ = std::make_unique<IesFileData>();
    }
    void Points(const std::vector<Point>& points) {
        m_->macro.count = static_cast<int>(points.size());
        for (size_t i = 0; i < points.size(); ++i) {
            m_->macro.points[i] = MacroPoint{{points[i].alpha, points[i].beta1, 0, points[i].epsilon}, 0};
            m_->analysis[i].irradianceIntegral = points[i].value;
        }
        // -1 marks candela slots the converter has not written. Assigning again may reallocate the
        // buffer, so the pointer is set after it.
        candela_.assign(points.size(), -1.0f);
        ies_->candela = candela_.data();
    }
    // Copies count floats starting at first.
    std::vector<float> Angles(const float* first, int count) const {
        std::vector<float> out(count);
        std::memcpy(out.data(), first, count * sizeof(float));
        return out;
    }
    std::unique_ptr<MeasurementData> m_;
    std::unique_ptr<IesFileData> ies_;
    std::vector<float> candela_;
};

TEST_F(IesConversion, AGridOfThreeByFour) {
    // beta1 in {10, 20, 30} (vertical), epsilon in {-90, 0, 90, 180} (horizontal),
    // measured in an order of their own; value = 100 epsilon-index + beta1.
    const float betas[3] = {10, 20, 30}, epsilons[4] = {-90, 0, 90, 180};
    std::vector<Point> points;
    // The points are fed in shuffled order, so the test checks that the converter sorts them.
    for (const int b : {2, 0, 1})
        for (const int e : {3, 1, 0, 2}) points.push_back({0.2f, betas[b], 0, epsilons[e], 100.0f * e + betas[b]});
    Points(points);
    ASSERT_EQ(TessaryMeasureFileToIESformat(m_.get(), ies_.get()), 1);
    const int vertical = ies_->verticalCount, horizontal = ies_->horizontalCount;
    EXPECT_EQ(vertical, 3);
    EXPECT_EQ(horizontal, 4);
    // Reads the floats stored at the vertical member's byte offset inside IesFileData.
    EXPECT_EQ(Angles(reinterpret_cast<const float*>(reinterpret_cast<const char*>(ies_.get()) +
                                                    offsetof(IesFileData, vertical)),
                     3),
              (std::vector<float>{10, 20, 30}));
    EXPECT_EQ(Angles(reinterpret_cast<const float*>(reinterpret_cast<const char*>(ies_.get()) +
                                                    offsetof(IesFileData, horizontal)),
                     4),
              (std::vector<float>{-90, 0, 90, 180}));
    // Distinct beta1 values become vertical angles and distinct epsilon values horizontal angles,
    // both ascending. Candela values run with the vertical angle changing fastest. For example,
    // entry 4 is epsilon index 1 (0°) with beta1 20: 100·1 + 20 = 120.
    EXPECT_EQ(candela_, (std::vector<float>{10, 20, 30, 110, 120, 130, 210, 220, 230, 310, 320, 330}));
}

TEST_F(IesConversion, RefusesTooFewPointsAndTooManyAngles) {
    // A single point is refused with 0.
    Points({{0, 10, 0, 0, 1}});
    EXPECT_EQ(TessaryMeasureFileToIESformat(m_.get(), ies_.get()), 0);

    std::vector<Point> points;
    // 501 distinct epsilon values with one beta1. The converter refuses that with 0 and leaves
    // horizontalCount and candela untouched. At 500 it accepts.
    for (int i = 0; i < 501; ++i) points.push_back({0, 5, 0, static_cast<float>(i) * 0.5f, 1});
    Points(points);
    ies_->horizontalCount = 7;
    EXPECT_EQ(TessaryMeasureFileToIESformat(m_.get(), ies_.get()), 0);
    EXPECT_EQ(static_cast<int>(ies_->horizontalCount), 7);
    EXPECT_EQ(candela_[0], -1.0f);
    points.pop_back();
    Points(points);
    EXPECT_EQ(TessaryMeasureFileToIESformat(m_.get(), ies_.get()), 1);
    EXPECT_EQ(static_cast<int>(ies_->horizontalCount), 500);

    // A null candela pointer is refused.
    ies_->candela = nullptr;
    EXPECT_EQ(TessaryMeasureFileToIESformat(m_.get(), ies_.get()), 0);
}

// File > Save writes the record under the chosen name; File > Open Data File
// in Excel hands the chosen file to the desktop's opener.
TEST_F(SummaryFile, FileMenuSaveAndOpen) {
    PanelsForHeader();
    DetectorRun(&g_Measurement, {});
    g_Measurement.pointsDone = 0;
    const int menu = ui::GetPanelMenuBar(H(TP::Main));
    const std::string path = folder_.path() + "/saved.csv";
    Expect(path);
    ui::ChooseMenuItem(menu, MAINMENU_FILE_SAVEFILE);
    EXPECT_STREQ(g_Measurement.summaryPath, path.c_str());
    EXPECT_EQ(Lines(ReadFile(path)).size(), 14u);  // nothing measured: the header alone

    // A cancelled dialog keeps the earlier summaryPath.
    ui::AppendPopupAnswer({0, "", {}});  // cancelled
    ui::ChooseMenuItem(menu, MAINMENU_FILE_SAVEFILE);
    EXPECT_STREQ(g_Measurement.summaryPath, path.c_str());

    Expect(folder_.path() + "/no/such/folder/x.csv");
    Expect();
    ui::ChooseMenuItem(menu, MAINMENU_FILE_SAVEFILE);
    // Popups so far: the first dialog, the cancelled one, the third dialog and its write error, so
    // the error is at index 3.
    ASSERT_EQ(ui::PopupLog().size(), 4u);
    EXPECT_EQ(ui::PopupLog()[3].title, "File Write Error");
    EXPECT_EQ(ui::PopupLog()[3].text, "Error occured attempting to write measurement file");

    // The launcher is a captureless lambda, so it can reach only statics. Clearing them keeps
    // calls from a repeated run out of this one.
    static std::vector<std::vector<std::string>> launched;
    static int launchResult = 0;
    launched.clear();
    ExcelSetLauncher([](const char* program, const std::vector<std::string>& args) {
        std::vector<std::string> call{program};
        call.insert(call.end(), args.begin(), args.end());
        launched.push_back(call);
        return launchResult;
    });
    Expect(path);
    ui::ChooseMenuItem(menu, MAINMENU_FILE_OPENMSRFILE);
    ASSERT_EQ(launched.size(), 1u);
    // The opener is called once with the chosen file as its only argument.
    EXPECT_EQ(launched[0], (std::vector<std::string>{"/usr/bin/xdg-open", path}));

    // The opener's -2 result makes ExcelOpenShowData return -1 and show a popup naming the file.
    // After the Open dialog, that popup is at index 5.
    launchResult = -2;  // the opener is missing
    Expect();
    EXPECT_EQ(ExcelOpenShowData(path.c_str()), -1);
    launchResult = 0;
    ASSERT_EQ(ui::PopupLog().size(), 6u);
    EXPECT_EQ(ui::PopupLog()[5].title, "Spreadsheet Not Available");
    EXPECT_NE(ui::PopupLog()[5].text.find(path), std::string::npos);
    EXPECT_EQ(ExcelOpenShowData(path.c_str()), 1);
}

}  // namespace
