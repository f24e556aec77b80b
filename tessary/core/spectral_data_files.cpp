/*
 * Reads and writes spectral scan records (SpectralFile) and builds their file names and file
 * dialogs. ReadSpectralFileIn picks a reader by format and by the version found in the file,
 * trying the Feathra reader and then the simple reader when no version can be read.
 * SaveSpectralDataToDisk fills a record from wavelength and value arrays plus the analysis, adding
 * information lines through InfoLines and the kUnitLines and kResultLines tables, then writes it
 * in version 2.0 form. Paths left empty are generated from a prefix, the time and a folder,
 * falling back to the program's folder.
 */
#include "spectral_data_files.h"

#include "tessary_common.h"

#include "kvmath/array_math.h"
#include "kvmath/spectral_files.h"
#include "kvmath/unit_types.h"
#include "kvmath/wavelength_grid.h"

#include "platform/ui/ui.h"
#include "platform/win/locale.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

// Path buffers from the record and from kMaxPathName are used interchangeably, so their sizes must
// agree.
static_assert(SPECTRAL_FILE_PATH_CHARS == kMaxPathName);

constexpr int kMaxInfoLines = 40;
constexpr const char* kDefaultPrefix = "SpectralScan";

// A null text counts as empty; the length never exceeds size.
size_t boundedLength(const char* text, size_t size) { return text ? strnlen(text, size) : 0; }

void copyText(char* dst, size_t size, std::string_view text) {
    // Cuts to size - 1 characters and always terminates, so size must be at least 1.
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(dst, text.data(), n);
    dst[n] = '\0';
}

// A file-name part: path separators become "_".
std::string fileNamePart(const char* text) {
    std::string part = text ? text : "";
    std::replace_if(part.begin(), part.end(), [](char c) { return c == '/' || c == '\\'; }, '_');
    return part;
}

// Refuses rather than cuts: a folder, separator and name that would not fit give -1 and an empty
// path.
int joinPath(const std::string& folder, const char* name, char* pathOut) {
    // A path cut to fit its buffer would name another file.
    if (folder.size() + 1 + std::strlen(name) >= SPECTRAL_FILE_PATH_CHARS) {
        pathOut[0] = '\0';
        return -1;
    }
    return __MakePathname(folder.c_str(), name, pathOut);
}

// Folder of a generated name: the caller's when it holds at least `minimum`
// characters, else the program's folder.
std::string folderOrProgram(const char* folder, size_t minimum) {
    // Used with a minimum of 3 for dialogs and for SaveSpectralDataToDisk, and 2 for
    // SaveSpectralScanToDisk2; a null or shorter folder selects the program's folder.
    return boundedLength(folder, SPECTRAL_FILE_PATH_CHARS) >= minimum ? std::string(folder) : std::string(__GetProjectDir_());
}

const char* prefixOrDefault(const char* prefix) {
    // A null, empty or one-character prefix is replaced by "SpectralScan".
    return boundedLength(prefix, 2) >= 2 ? prefix : kDefaultPrefix;
}

bool hasPath(const char* path) { return path && *path; }

int fileSelect(const char* folder, const char* defaultName, const char* fileTypes, const char* title, bool save,
               char* pathOut) {
    ui::FileSelectOptions options;
    options.startFolder = folder ? folder : "";
    options.defaultName = defaultName ? defaultName : "";
    options.patterns = fileTypes ? fileTypes : "";
    // Dialog titles are cut to 49 characters.
    options.title = std::string(title ? title : "").substr(0, 49);
    options.save = save;
    options.allowNewFolders = true;
    std::string path;
    const int r = ui::FileSelectPopup(options, &path);
    // Any result other than an existing or new file is reported as none selected, and pathOut is
    // left unchanged.
    if (r != ui::kExistingFile && r != ui::kNewFile) return ui::kNoneSelected;
    if (pathOut) copyText(pathOut, SPECTRAL_FILE_PATH_CHARS, path);
    return r;
}

// Information lines of one record, each cut to its 49 characters, at most 40.
class InfoLines {
public:
    explicit InfoLines(SpectralFile* out) : out_(out) {}
    __attribute__((format(printf, 2, 3))) void add(const char* format, ...) {
        // Lines past the fortieth are dropped without notice; count() then stays at 40.
        if (count_ >= kMaxInfoLines) return;
        va_list args;
        va_start(args, format);
        // Each line is cut to fit KV_INFO_CHARS.
        std::vsnprintf(out_->info[count_], KV_INFO_CHARS, format, args);
        va_end(args);
        ++count_;
    }
    int count() const { return count_; }

private:
    SpectralFile* out_;
    int count_ = 0;
};

const char* flagText(int flag) { return flag == 1 ? "True" : "False"; }

float floatAt(const ScanAnalysis& a, size_t offset) {
    float v;
    // Reads a float at a byte offset into ScanAnalysis; memcpy avoids alignment and aliasing
    // problems with the raw offset.
    std::memcpy(&v, reinterpret_cast<const char*>(&a) + offset, sizeof v);
    return v;
}

// The two lines of the integrated quantity and its photometric value.
struct UnitLines {
    int unitType;
    size_t radiometric;
    size_t photometric;
    const char* photometricFormat;
};
// Chosen by the analysis unit type; each row gives the offsets of the integrated value and of its
// photometric value, and the line format for the latter.
constexpr UnitLines kUnitLines[] = {
    {UNIT_IRRADIANCE, offsetof(ScanAnalysis, irradianceIntegral), offsetof(ScanAnalysis, illuminance) + 4,
     "%f   Lux"},
    {UNIT_RADIANCE, offsetof(ScanAnalysis, radianceIntegral), offsetof(ScanAnalysis, luminance) + 5 * sizeof(float),
     "%f   fL"},
    {UNIT_RADIANT_FLUX, offsetof(ScanAnalysis, integral), offsetof(ScanAnalysis, photometricTotal), "%f   Lumens"},
    {UNIT_RADIANT_INTENSITY, offsetof(ScanAnalysis, integral), offsetof(ScanAnalysis, luminousIntensity),
     "%f   Candelas"},
};

// One analysis line per switch; `observer10` picks the 10-degree form where there is one.
struct ResultLine {
    // The AnalysisSelection switch that enables the row; a row with a null format marks the CRI
    // block.
    int32_t AnalysisSelection::*on;
    const char* format;
    size_t values;
    int count;
    const char* format10 = nullptr;
    size_t values10 = 0;
};
#define SA(field) offsetof(ScanAnalysis, field)
const ResultLine kResultLines[] = {
    {&AnalysisSelection::tristimulusXYZ, "%.4f,%.4f,%.4f, Tristimulus (X.Y.Z)", SA(XYZ), 3},
    {&AnalysisSelection::cie1931Deg2, "%.4f,%.4f,CIE1931-2\xB0 (x.y)", SA(xyz), 2},
    {&AnalysisSelection::cie1931Deg10, "%.4f,%.4f,CIE1931-10\xB0 (x.y)", SA(xyz10), 2},
    {&AnalysisSelection::cie1976Ucs, "%.4f,%.4f, (u'.v')", SA(uvPrime), 2},
    {&AnalysisSelection::cie1976Luv, "%.4f,%.4f,%.4f,L*u*v*", SA(Luv), 3, "%.4f,%.4f,%.4f,L*u*v*(10))", SA(Luv10)},
    {&AnalysisSelection::cie1976Lab, "%.4f,%.4f,%.4f,L*a*b*)", SA(Lab), 3, "%.4f,%.4f,%.4f,L*a*b*(10))", SA(Lab10)},
    {&AnalysisSelection::peakWavelength, "%.1f, Peak Wavelength", SA(fittedPeakWavelength), 1},
    {&AnalysisSelection::dominantWavelength, "%.1f, Dominant Wavelength", SA(dominantWavelength), 1},
    {&AnalysisSelection::cct, "%.1f, CCT", SA(cct.cct), 1},
    {&AnalysisSelection::duv, "%6.4f, Duv", SA(cct.signedDistance), 1},
    {&AnalysisSelection::gamutAreaIndex, "%.1f, Gamut Area Index", SA(gamutRg), 1},
    {&AnalysisSelection::colorFidelity, "%.1f, Fidelity Index", SA(fidelityRf), 1},
    {&AnalysisSelection::cri, nullptr, 0, 0},  // the CRI block
    {&AnalysisSelection::colorPurity, "%.4f, Color Purity", SA(purity), 1},
    {&AnalysisSelection::fwhm, "%.4f, FWHM", SA(fwhm), 1},
};
#undef SA

void addResultLines(InfoLines& lines, const AnalysisSelection& sel, const ScanAnalysis& a) {
    for (const ResultLine& row : kResultLines) {
        if (!(sel.*row.on)) continue;
        if (!row.format) {
            lines.add("%.4f, CRI Ra", a.cri.Ra);
            // The CRI block writes Ra, then R1 to R14, or R1 to R16 when criExtended is set.
            const int last = sel.criExtended ? 16 : 14;
            for (int k = 1; k <= last; ++k) lines.add("%.4f, CRI R%d", a.cri.R[k - 1], k);
            continue;
        }
        // The 10-degree form is used only when the row has one and observer10Deg is set.
        const bool ten = row.format10 && sel.observer10Deg;
        const size_t at = ten ? row.values10 : row.values;
        float v[3] = {};
        for (int k = 0; k < row.count; ++k) v[k] = floatAt(a, at + static_cast<size_t>(k) * sizeof(float));
        // The formats are this table's own; each takes as many values as its row counts.
        lines.add(ten ? row.format10 : row.format, v[0], v[1], v[2]);
    }
}

}  // namespace

extern "C" {

int GenerateFileName(const char* prefix, const char* folder, const char* extension, char* nameOut, char* pathOut) {
    int year, month, day, hour, minute, second;
    __GetSystemDate(&month, &day, &year);
    __GetSystemTime(&hour, &minute, &second);
    const double seconds = GetCurrentSystemTime();
    // The fraction of the current second: 12.345 seconds gives 345; it is written unpadded.
    const int milliseconds = static_cast<int>((seconds - std::floor(seconds)) * 1000.0);
    const std::string part = fileNamePart(prefix);
    // The name reads prefix_YYYYMMDD_HHMMSS_ms.ext, with separators in the prefix replaced by "_"
    // so it stays in the folder given.
    std::snprintf(nameOut, SPECTRAL_FILE_NAME_CHARS, "%s_%d%02d%02d_%02d%02d%02d_%d.%s", part.c_str(), year, month,
                  day, hour, minute, second, milliseconds,
                  extension ? extension : "");
    const int status = joinPath(folder ? folder : "", nameOut, pathOut);
    // When the path cannot be built, the name is also cleared, so callers see both empty together.
    if (status != 0) nameOut[0] = '\0';
    return status;
}

int LoadFileSelect(const char* folder, const char* fileSpec, const char* fileTypes, const char* title,
                   char* pathOut) {
    // Returns the dialog's code as is, unlike SaveFileSelect, which returns 1 or 0.
    return fileSelect(folder, fileSpec, fileTypes, title, false, pathOut);
}

int SaveFileSelect(const char* folder, const char* defaultName, const char* fileTypes, const char* title,
                   char* pathOut) {
    const std::string start = folderOrProgram(folder, 3);
    return fileSelect(start.c_str(), defaultName, fileTypes, title, true, pathOut) != ui::kNoneSelected ? 1 : 0;
}

int ReadFeathraFileIn(const char* path, SpectralFile* spec) {
    if (!spec) return -1;
    // Cleared first, so a short file keeps nothing of an earlier one.
    std::memset(spec, 0, sizeof *spec);
    auto data = std::make_unique<FeathraData>();
    KvInitializeFeathraData(data.get());
    // A path cut to fit the record would name another file.
    if (boundedLength(path, sizeof data->fileName) >= sizeof data->fileName) return -1;
    copyText(data->fileName, sizeof data->fileName, path ? path : "");
    if (const int r = KvReadFeathraDataFile(data.get()); r != 1) return r;

    const char* unit = "counts";
    // Unit types other than 3, 4 and 5 are labelled "counts".
    if (data->unitType == 3) unit = "Radiant Flux";
    if (data->unitType == 4) unit = "Radiance";
    if (data->unitType == 5) unit = "Irradiance";
    copyText(spec->unitName, sizeof spec->unitName, unit);
    spec->startWavelength = data->start;
    spec->endWavelength = data->end;
    const typ_wlinfo range{data->start, data->end, data->step};
    // The point count derived from start, end and step is held to 0..KV_MAX_POINTS so the copy
    // below stays within the record's arrays.
    const int n = std::clamp(WLNumPts(&range), 0, KV_MAX_POINTS);
    spec->pointCount = static_cast<float>(n);
    const auto text = [&](int k) {
        return std::string_view(data->text[k], strnlen(data->text[k], KV_FEATHRA_TEXT_CHARS));
    };
    copyText(spec->header, sizeof spec->header, text(0));
    {
        // Numbers in the information lines are written with "." whatever the locale; the guard
        // ends with this block.
        win::NumericLocaleGuard numbers;
        InfoLines lines(spec);
        lines.add("%.*s %.*s [Timestamp]", static_cast<int>(text(3).size()), text(3).data(),
                  static_cast<int>(text(4).size()), text(4).data());
        lines.add("%.3f [Exposure Time]", data->exposureTime);
        spec->infoCount = lines.count();
    }
    for (int i = 0; i < n; ++i) {
        // Wavelengths are rebuilt from start and step, not taken from the file.
        spec->wavelength[i] = data->start + static_cast<float>(i) * data->step;
        spec->value[i] = data->value[i];
    }
    return 1;
}

int ReadSpectralFileIn(const char* path, SpectralFile* spec, SpectralFileInfo* info, int format) {
    // Format 1 goes straight to the version 3 reader; everything else is detected from the file.
    if (format == 1) return ReadSpectralFile3(path, spec);
    float version = 0.0f;
    if (ReadSpectralFileVersion(path, &version) != 1) {
        // No readable version: the Feathra reader is tried first, then the simple reader.
        if (ReadFeathraFileIn(path, spec) == 1) return 1;
        return ReadSimpleSpectralFileIn(path, spec);
    }
    if (version < 2.0f) {
        auto v1 = std::make_unique<SpectralFile1>();
        std::memset(v1.get(), 0, sizeof *v1);
        if (const int r = ReadSpectralFile(path, v1.get(), nullptr); r != 1) return r;
        // Version 1 files are read into their own record and converted; info is left untouched on
        // this path.
        return FileConvertSpectralVersion1toVersion2(v1.get(), spec);
    }
    if (version >= 2.0f) {
        SpectralFileInfo own{};
        const int r = ReadSpectralFile2(path, spec, &own);
        if (info) *info = own;
        return r;
    }
    // Reached only when the version is NaN, which fails both comparisons.
    return -9999;
}

int ReadSpectralFileInPrompt(const char* folder, const char* fileSpec, const char* title, SpectralFile* spec,
                             SpectralFileInfo* info) {
    if (!spec || !info) return 0;
    // Both records are cleared before the dialog, so a cancelled dialog returns 0 with empty
    // records.
    std::memset(spec, 0, sizeof *spec);
    std::memset(info, 0, sizeof *info);
    const std::string start = folderOrProgram(folder, 3);
    char path[SPECTRAL_FILE_PATH_CHARS] = "";
    // fileSpec serves as both the default name and the file pattern; only an existing file is
    // read.
    if (fileSelect(start.c_str(), fileSpec, fileSpec, title, false, path) != ui::kExistingFile) return 0;
    return ReadSpectralFileIn(path, spec, info, 0);
}

int SaveSpectralScanToDisk2(const char* path, const char* prefix, const char* folder, SpectralFile spec, int format) {
    // Format 0 writes version 2, format 1 version 3; any other format returns -1 without writing.
    if (format != 0 && format != 1) return -1;
    char generated[SPECTRAL_FILE_PATH_CHARS] = "";
    if (!hasPath(path)) {
        char name[SPECTRAL_FILE_NAME_CHARS];
        const std::string where = folderOrProgram(folder, 2);
        if (GenerateFileName(prefixOrDefault(prefix), where.c_str(), "csv", name, generated) != 0) return -1;
        path = generated;
    }
    return format == 0 ? WriteSpectralFile2(path, &spec) : WriteSpectralFile3(path, &spec);
}

int SaveSpectralDataToDisk(const char* path, const char* prefix, const char* folder, int format,
                           const AnalysisSelection* selection, const float* wl, const float* values, int count,
                           const char* timestamp, float integrationTimeMs, int integrationTimeCompensated,
                           int averages, int backgroundSubtracted, ScanAnalysis analysis, int doNotWrite,
                           float temperatureC, float pulseWidthMs, SpectralFile* out) {
    // The record holds 4096 points: a longer scan is refused, not written past its arrays.
    if (count < 3 || count > KV_MAX_POINTS || !wl || !values) return -999;
    if (!out) return 0;
    std::memset(out, 0, sizeof *out);

    char generated[SPECTRAL_FILE_PATH_CHARS] = "";
    if (!hasPath(path)) {
        char name[SPECTRAL_FILE_NAME_CHARS];
        const std::string where = folderOrProgram(folder, 3);
        // A failed name only stops the function when the record is to be written; with doNotWrite
        // the record is still filled.
        if (GenerateFileName(prefixOrDefault(prefix), where.c_str(), "csv", name, generated) != 0 && !doNotWrite)
            return -1;
        path = generated;
    }

    out->startWavelength = wl[0];
    out->endWavelength = wl[count - 1];
    out->pointCount = static_cast<float>(count);
    std::memcpy(out->wavelength, wl, sizeof(float) * static_cast<size_t>(count));
    std::memcpy(out->value, values, sizeof(float) * static_cast<size_t>(count));

    const int unit = analysis.unitType;
    const char* known = GetIntegratedUnitName(unit);
    const std::string unitName = known ? known : "";
    // The version-2.0 writer turns the line end into two blanks in the file.
    copyText(out->unitName, sizeof out->unitName, unitName + "\r\n");
    copyText(out->header, sizeof out->header, "Spectral Scan");

    win::NumericLocaleGuard numbers;
    InfoLines lines(out);
    lines.add("%s [Timestamp]", timestamp ? timestamp : "");
    // Adds the two integrated lines only for the one row matching the unit type; units with no row
    // get neither.
    for (const UnitLines& u : kUnitLines) {
        if (u.unitType != unit) continue;
        lines.add("%f   %s", floatAt(analysis, u.radiometric), unitName.c_str());
        lines.add(u.photometricFormat, floatAt(analysis, u.photometric));
    }
    lines.add("%.3f [Integration Time ms]", integrationTimeMs);
    lines.add("%s [Integration Time Compensation]", flagText(integrationTimeCompensated));
    if (pulseWidthMs > 0.0f) lines.add("%f [Power Supply Pulse Width ms]", pulseWidthMs);
    lines.add("%d [Averages]", averages);
    lines.add("%s [Background Subtract]", flagText(backgroundSubtracted));
    if (selection && selection->temperature) lines.add("%.2f [Temperature (\xB0" "C)]", temperatureC);
    // The analysis lines are added only for format 1 with a unit other than counts and a selection
    // given.
    if (format == 1 && unit != UNIT_COUNTS && selection) addResultLines(lines, *selection, analysis);
    out->infoCount = lines.count();

    if (doNotWrite) return 1;
    // The record is written in version 2.0 form whatever the format; the locale guard is still
    // held during the write.
    return WriteSpectralFile2(path, out);
}

}  // extern "C"
