/*
 * Writes and reads the measurement summary CSV for the global measurement record, and turns a
 * record into an IES photometric structure. WriteHeader builds a header whose lines depend on the
 * sensor: 0 is the detector head, any other value is the spectral instrument. It takes the
 * description, geometry, units, distance and calibration from UI panels, and WriteRow formats one
 * point. The record's summary path is shared state: MeasurementCreateFileHeader or SaveMeasureFile
 * sets it, and then the header writer, row appender, whole-file writer and ReadMeasureFile all use
 * it. ReadMeasureFile finds the data by counting header lines, so the line layout written by
 * WriteHeader must stay as it is.
 */
#include "tessary_measurement_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "detrix_detector.h"
#include "goniometer_ui.h"
#include "platform/ui/ui.h"
#include "platform/win/locale.h"
#include "platform/win/regular_file.h"
#include "reports/feathra_excel.h"
#include "settings_lines.h"
#include "spectral_data_files.h"
#include "tessary_calibration.h"
#include "tessary_common.h"
#include "tessary_panels.h"
#include "tessary_userinterface.h"
#include "tessary_version.h"

namespace {

// Names by code: a value outside a table gives an empty name.
constexpr char kGeometryNames[][25] = {"CIE Goniometer", "Intrinsic", "Application", "Road Marking"};
constexpr char kUnitsNames[][15] = {"Metric", "English"};
constexpr char kCalibrationNames[][25] = {"Headlamp", "Procedure A", "Procedure B"};

// N is the table's row count, so a code of 4 for geometry, or any negative code, gives "" and not
// a read past the table.
template <size_t N, size_t W>
const char* NameOf(const char (&table)[N][W], int code) {
    return code >= 0 && static_cast<size_t>(code) < N ? table[code] : "";
}

constexpr int kDescriptionChars = 1000;
constexpr const char kSpectralColumns[] = "alpha,beta1,beta2,epsilon,irradiance,lux,candelas,x,y";

// The short-name box of each calibration page, by calibrationInUse.
struct CalibrationShortName {
    TessaryPanel page;
    int control;
};
// Rows follow calibrationInUse 0, 1, 2, the same order as kCalibrationNames.
constexpr CalibrationShortName kCalibrationShortNames[] = {
    {TessaryPanel::CalHeadlampPage, THEADLAMP_HEADLAMPCALFILESHORT},
    {TessaryPanel::CalProcAPage, TPROCA_PROCEDUREACALFLSHORT},
    {TessaryPanel::CalProcBPage, TPROCB_PROCEDUREBCALFLSHORT},
};

int IntOf(TessaryPanel panel, int control) {
    int value = 0;
    ui::GetCtrlVal(GetPanelHandle(panel), control, &value);
    return value;
}

// strnlen bounds the copy to size, so a buffer filled with no terminator still yields at most size
// characters.
std::string FileNamePart(const char* path, size_t size) {
    char name[kMaxFileName];
    FileNameFromFullPath(std::string(path, strnlen(path, size)).c_str(), name);
    return name;
}

// A negative pointsDone gives zero rows, and a count above kMeasurementMaxPoints is capped at the
// array size.
int ClampedPoints(const MeasurementData* m) { return std::clamp(m->pointsDone, 0, kMeasurementMaxPoints); }

// Line layout: 1 name, 2 version, 3 start time, 4 description, 5 geometry, 6 units, 7 OAP
// distance, 8 sample area or empty, 9 calibration, 10 calibration file, 11 macro file. Then the
// detector writes unit, colour correction and its column line (12 to 14), and the spectral
// instrument writes an empty line and the column line (12 to 13). ReadMeasureFile depends on these
// counts.
void WriteHeader(const MeasurementData* m, std::FILE* f) {
    const bool detector = m->sensor == 0;
    WriteSettingsLine(f, "%s", kProgramName);
    WriteSettingsLine(f, "%s", kProgramVersionText);
    WriteSettingsLine(f, "%s", std::string(m->startDateTime, strnlen(m->startDateTime, kStartDateTimeChars)).c_str());
    const std::string description = TextBoxFirstLine(GetPanelHandle(TessaryPanel::Main), PANEL_MSRDESCRIPTION);
    WriteSettingsLine(f, "%s", description.substr(0, kDescriptionChars).c_str());
    WriteSettingsLine(f, "%s", NameOf(kGeometryNames, IntOf(TessaryPanel::Setup, SETUPPANEL_GEOMETRY)));
    const int units = IntOf(TessaryPanel::Setup, SETUPPANEL_UNITS);
    WriteSettingsLine(f, "%s", NameOf(kUnitsNames, units));
    float distance = 0;
    ui::GetCtrlVal(GetPanelHandle(TessaryPanel::Gonio), GONIOPANEL_OAPDISTANCE, &distance);
    WriteSettingsLine(f, "OAP Distance,%.4f", static_cast<double>(distance));
    if (detector)
        WriteSettingsLine(f, "Sample Area,%.5f", static_cast<double>(m->sampleArea));
    else
        WriteSettingsLine(f, "%s", "");
    WriteSettingsLine(f, "Calibration,%s", NameOf(kCalibrationNames, m->calibrationInUse));
    if (detector) {
        // The box as it stands: a calibration reloaded at start-up may leave it empty.
        std::string shortName = "(None)";
        if (m->calibrationInUse >= 0 && m->calibrationInUse < static_cast<int>(std::size(kCalibrationShortNames))) {
            const CalibrationShortName& box = kCalibrationShortNames[m->calibrationInUse];
            shortName = TextBoxFirstLine(GetPanelHandle(box.page), box.control);
        }
        WriteSettingsLine(f, "Calibration File, %s", shortName.c_str());
    } else {
        WriteSettingsLine(f, "Calibration File, %s",
                          FileNamePart(m->calibrationFile, sizeof m->calibrationFile).c_str());
    }
    WriteSettingsLine(f, "Macro File, %s", FileNamePart(m->macro.fileName, sizeof m->macro.fileName).c_str());
    if (!detector) {
        WriteSettingsLine(f, "%s", "");
        WriteSettingsLine(f, "%s", kSpectralColumns);
        return;
    }
    char text[64] = "";
    UnitFullName(m->measurementUnit, text);
    WriteSettingsLine(f, "Measurement Unit, %s", text);
    // A colour factor is written only for calibration code 1, Procedure A; the other codes write
    // "None".
    if (m->calibrationInUse == 1) {
        char colour[32] = "";
        const float factor = ColorCorrectionGetValue(m->colour, colour);
        WriteSettingsLine(f, "Color Correction, %s, %.6f", colour, static_cast<double>(factor));
    } else {
        WriteSettingsLine(f, "%s", "Color Correction, None");
    }
    char unit[64] = "";
    UnitName(m->measurementUnit, units, unit);
    WriteSettingsLine(f, "alpha,beta1,beta2,epsilon,%s", unit);
}

void WriteRow(const MeasurementData* m, int row, std::FILE* f) {
    const MacroPoint& p = m->macro.points[row];
    const double a = p.alpha, b1 = p.beta1, b2 = p.beta2, e = p.epsilon;
    if (m->sensor == 0) {
        WriteSettingsLine(f, "%.4f,%.4f,%.4f,%.4f,%f", a, b1, b2, e, static_cast<double>(m->readings[row].reading));
        return;
    }
    const ScanAnalysis& s = m->analysis[row];
    // The unit type of row 0 decides for every row: when it is 1, the irradiance integral is
    // written, otherwise 0.
    const float irradiance = m->analysis[0].unitType == 1 ? s.irradianceIntegral : 0.0f;
    // illuminance[1] fills the lux column and xyz[0], xyz[1] fill x and y.
    WriteSettingsLine(f, "%.4f,%.4f,%.4f,%.4f,%f,%f,%f,%.4f,%.4f", a, b1, b2, e, static_cast<double>(irradiance),
                      static_cast<double>(s.illuminance[1]), static_cast<double>(s.luminousIntensity),
                      static_cast<double>(s.xyz[0]), static_cast<double>(s.xyz[1]));
}

std::string SummaryPath(const MeasurementData* m) {
    return std::string(m->summaryPath, strnlen(m->summaryPath, sizeof m->summaryPath));
}

// snprintf truncates to the buffer and always terminates it, and a null path stores an empty one.
void SetSummaryPath(MeasurementData* m, const char* path) {
    std::snprintf(m->summaryPath, sizeof m->summaryPath, "%s", path ? path : "");
}

}  // namespace

// Returns a static buffer, so the next call overwrites what an earlier caller holds. A prefix of
// "AB" gives base "AB_MacroSummary", while "A" or an empty prefix gives "Macro Scan". A data
// folder shorter than 2 characters falls back to the project directory. If GenerateFileName
// returns nonzero, the path comes back empty.
const char* GetMeasurementFilename() {
    static char path[SPECTRAL_FILE_PATH_CHARS];
    const std::string prefix =
        TextBoxFirstLine(GetPanelHandle(TessaryPanel::Main), PANEL_FILESAVEPREFIX).substr(0, kSummaryPrefixChars);
    const std::string base = prefix.size() > 1 ? prefix + "_MacroSummary" : "Macro Scan";
    std::string folder = TextBoxFirstLine(GetPanelHandle(TessaryPanel::Setup), SETUPPANEL_DATAPATH);
    if (folder.size() < 2) {
        char dir[kMaxPathName] = "";
        __GetProjectDir(dir);
        folder = dir;
    }
    char name[SPECTRAL_FILE_NAME_CHARS];
    if (GenerateFileName(base.c_str(), folder.c_str(), "csv", name, path) != 0) path[0] = '\0';
    return path;
}

// Stores a fresh summary path in g_Measurement first, so that later row appends go to the same
// file.
int MeasurementCreateFileHeader() {
    SetSummaryPath(&g_Measurement, GetMeasurementFilename());
    return WriteMeasureFileHeader(&g_Measurement, nullptr);
}

// Returns 1 on success and -1 otherwise. A given stream is written but not closed, and only its
// error flag is checked. Without one, the header goes through a SettingsFileWriter, and the result
// follows its Commit.
int WriteMeasureFileHeader(MeasurementData* m, std::FILE* file) {
    if (!m) return -1;
    if (file) {
        WriteHeader(m, file);
        return std::ferror(file) ? -1 : 1;
    }
    const std::string path = SummaryPath(m);
    SettingsFileWriter writer(path.c_str());
    if (!writer.file()) return -1;
    WriteHeader(m, writer.file());
    return writer.Commit() ? 1 : -1;
}

// The row must lie below the clamped pointsDone, and a path shorter than 2 characters is refused.
// The row is appended in binary mode, and it succeeds only if the stream shows no error and fclose
// returns 0.
int WriteMeasureFileAddMeasurement(MeasurementData* m, int row, std::FILE* file) {
    if (!m || row < 0 || row >= ClampedPoints(m)) return -1;
    if (file) {
        WriteRow(m, row, file);
        return std::ferror(file) ? -1 : 1;
    }
    const std::string path = SummaryPath(m);
    if (path.size() < 2) return -1;
    std::FILE* f = win::OpenRegularFile(path.c_str(), "ab");
    if (!f) return -1;
    WriteRow(m, row, f);
    const bool failed = std::ferror(f) != 0;
    return std::fclose(f) == 0 && !failed ? 1 : -1;
}

// Writes the header and every clamped row in one writer, and returns the row count only when
// Commit succeeds, else -1.
int WriteMeasureFile(MeasurementData* m) {
    if (!m) return -1;
    const std::string path = SummaryPath(m);
    SettingsFileWriter writer(path.c_str());
    if (!writer.file()) return -1;
    WriteHeader(m, writer.file());
    const int rows = ClampedPoints(m);
    for (int i = 0; i < rows; ++i) WriteRow(m, i, writer.file());
    return writer.Commit() ? rows : -1;
}

// An empty path means the dialog gave no file. The chosen path replaces the record's summary path
// before writing, so later appends also go there.
void SaveMeasureFile(int, int, void*, int) {
    const std::string folder = TextBoxFirstLine(GetPanelHandle(TessaryPanel::Setup), SETUPPANEL_DATAPATH);
    char path[SPECTRAL_FILE_PATH_CHARS] = "";
    SaveFileSelect(folder.c_str(), "*.csv", "*.csv", "Save Measure File", path);
    if (path[0] == '\0') return;
    SetSummaryPath(&g_Measurement, path);
    int written = 0;
    {
        WaitCursor wait;
        written = WriteMeasureFile(&g_Measurement);
    }
    if (written < 0) ui::MessagePopup("File Write Error", "Error occured attempting to write measurement file");
}

void OpenMeasureFile(int, int, void*, int) {
    const std::string folder = TextBoxFirstLine(GetPanelHandle(TessaryPanel::Setup), SETUPPANEL_DATAPATH);
    char path[SPECTRAL_FILE_PATH_CHARS] = "";
    // Opens the file only when the dialog returns 1 with a non-empty path.
    if (LoadFileSelect(folder.c_str(), "*.csv", "*.csv", "Data File", path) == 1 && path[0] != '\0')
        ExcelOpenShowData(path);
}

// Returns the number of rows loaded, or -1 if the file can't be opened or its header is short.
int ReadMeasureFile(MeasurementData* m) {
    if (!m) return -1;
    const std::string path = SummaryPath(m);
    std::FILE* f = path.empty() ? nullptr : win::OpenRegularFile(path.c_str(), "rb");
    if (!f) return -1;
    std::string line;
    const auto next = [&] { return ReadSettingsLine(f, &line); };
    const auto skip = [&](int lines) {
        for (int i = 0; i < lines; ++i)
            if (!next()) return false;
        return true;
    };
    // Lines 1 and 2; line 3 the start; 4 to 7; line 8 tells the sensor.
    bool header = skip(2) && next();
    // The start time is stored with a newline added.
    if (header) std::snprintf(m->startDateTime, sizeof m->startDateTime, "%s\n", line.c_str());
    header = header && skip(4) && next();
    if (header) m->sensor = line.find("Sample Area") != std::string::npos ? 0 : 1;
    // Lines 9 to 11, then the sensor's remaining header lines.
    header = header && skip(3) && skip(m->sensor == 0 ? 3 : 2);
    if (!header) {
        std::fclose(f);
        return -1;
    }
    win::NumericLocaleGuard numbers;
    // Both counts restart at zero, so a read replaces the points already held.
    m->pointsDone = 0;
    m->macro.count = 0;
    // Stops at kSummaryMaxRows. Rows with fewer than 5 numbers are skipped. The fifth value goes
    // to irradianceIntegral for either sensor, and a sixth goes to illuminance[1] only when it is
    // present.
    while (m->macro.count < kSummaryMaxRows && next()) {
        if (line.find("Alpha") != std::string::npos) continue;
        float v[6] = {};
        const int read = std::sscanf(line.c_str(), "%f,%f,%f,%f,%f,%f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
        if (read < 5) continue;
        const int n = m->macro.count;
        MacroPoint& p = m->macro.points[n];
        p.alpha = v[0];
        p.beta1 = v[1];
        p.beta2 = v[2];
        p.epsilon = v[3];
        m->analysis[n].irradianceIntegral = v[4];
        if (read == 6) m->analysis[n].illuminance[1] = v[5];
        ++m->pointsDone;
        ++m->macro.count;
    }
    std::fclose(f);
    return m->macro.count;
}

int compareFloat(const void* a, const void* b) {
    const float x = *static_cast<const float*>(a), y = *static_cast<const float*>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// A three-way order, so that a sort may rely on it: equal keys compare equal.
int compareHoriz(const void* a, const void* b) {
    const float* x = static_cast<const float*>(a);
    const float* y = static_cast<const float*>(b);
    if (const int first = compareFloat(&x[0], &y[0]); first != 0) return first;
    return compareFloat(&x[1], &y[1]);
}

// Returns 1 when the IES record is filled, and 0 when the record is refused for a null argument,
// fewer than 2 points, no candela array, or too many distinct angles.
int TessaryMeasureFileToIESformat(MeasurementData* m, IesFileData* ies) {
    if (!m || !ies) return 0;
    const int count = std::min(m->macro.count, kMeasurementMaxPoints);
    float* const candela = ies->candela;
    if (count < 2 || !candela) return 0;
    struct Triple {
        float epsilon, beta1, value;
    };
    // qsort moves whole elements of sizeof(Triple), so the struct must be exactly three floats
    // with no padding.
    static_assert(sizeof(Triple) == 3 * sizeof(float));
    std::vector<Triple> triples(count);
    std::vector<float> vertical(count), horizontal(count);
    for (int i = 0; i < count; ++i) {
        const MacroPoint& p = m->macro.points[i];
        triples[i] = {p.epsilon, p.beta1, m->analysis[i].irradianceIntegral};
        vertical[i] = p.beta1;
        horizontal[i] = p.epsilon;
    }
    std::qsort(vertical.data(), vertical.size(), sizeof(float), compareFloat);
    std::qsort(horizontal.data(), horizontal.size(), sizeof(float), compareFloat);
    // Candela values come out ordered by epsilon, then by beta1. For points (eps, beta1) = (10,5),
    // (0,5), (0,0), the order is (0,0), (0,5), (10,5), with horizontal angles {0,10} and vertical
    // angles {0,5}.
    std::qsort(triples.data(), triples.size(), sizeof(Triple), compareHoriz);
    // The distinct values of a sorted list, each taken when above the last.
    const auto distinct = [](const std::vector<float>& sorted) {
        // front() needs a non-empty list, which count >= 2 guarantees.
        std::vector<float> out{sorted.front()};
        for (const float v : sorted)
            if (v > out.back()) out.push_back(v);
        return out;
    };
    const std::vector<float> verticalAngles = distinct(vertical);
    const std::vector<float> horizontalAngles = distinct(horizontal);
    // More angles than the record's arrays hold: refused, nothing written.
    if (horizontalAngles.size() > IES_MAX_HORIZONTAL || verticalAngles.size() > IES_MAX_VERTICAL) return 0;
    ies->verticalCount = static_cast<int32_t>(verticalAngles.size());
    ies->horizontalCount = static_cast<int32_t>(horizontalAngles.size());
    // The record is byte-packed: its arrays are copied, not addressed as floats.
    std::memcpy(reinterpret_cast<char*>(ies) + offsetof(IesFileData, vertical), verticalAngles.data(),
                verticalAngles.size() * sizeof(float));
    std::memcpy(reinterpret_cast<char*>(ies) + offsetof(IesFileData, horizontal), horizontalAngles.data(),
                horizontalAngles.size() * sizeof(float));
    // One candela value is written per point, in the sorted triple order, not per pair of distinct
    // angles.
    for (int i = 0; i < count; ++i) candela[i] = triples[i].value;
    return 1;
}
