// The stray-light matrix job: from a folder of measured line files to the SDF
// matrix D, the correction matrix C = (I + D)^-1 and its binary file.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "files/stored_spectrum.h"
#include "files/text_file.h"
#include "kvmath/array_math.h"
#include "kvmath/integration.h"
#include "kvmath/peaks.h"
#include "kvmath/matrix.h"
#include "kvmath/stray_light.h"
#include "numerics/stray_light_internal.h"
#include "platform/win/find_files.h"

namespace {

// Upper bound for the matrix side, row length and pixel count.
constexpr int kMaxSide = 4096;  // the spectral records hold at most this many points
// Paths taken from settings are cut to this many characters.
constexpr size_t kPathChars = 254;
// Each settings line is kept to this many characters before parsing.
constexpr size_t kSettingsLine = 255;
// Passed to StrayLightGenerateSDF for every column.
constexpr double kTailThreshold = 100.0;
// Values above this are clipped before the interpolated peak is found.
constexpr float kSaturation = 65000.0f;

// Filled from the first 23 lines of the settings file in fixed order; the flags hold 1 for any
// non-zero value.
struct Settings {
    int rows = 0;       // N
    int rowLength = 0;  // L
    int pixels = 0;     // P
    int inBandHalfWidth = 0;
    double noiseFloor = 0.0;
    int removeSpikes = 0;
    int median = 0;
    int medianWidth = 0;
    int maxLeft = 0;
    int maxRight = 0;
    int convolution = 0;
    int convolutionWidth = 0;
    int endColumns = 0;
    int cdfPercent = 0;
    int linearFit = 0;
    unsigned linearLow = 0;
    unsigned linearHigh = 0;
    int boxcar = 0;
    int boxcarWidth = 0;
    double peakThreshold = 0.0;
    std::string dPath, cPath, folder;
};

// The text of a setting line after its '=' (after the last one with `last`).
std::string_view SettingValue(std::string_view line, bool last) {
    // Without '=' the value is empty.
    const size_t eq = last ? line.rfind('=') : line.find('=');
    if (eq == std::string_view::npos) return {};
    return line.substr(eq + 1);
}

// Numbers are read as single-precision reals, integers by truncation.
float RealSetting(std::string_view line) { return static_cast<float>(kvmath::LeadingReal(SettingValue(line, false))); }
int IntSetting(std::string_view line) {
    const float v = RealSetting(line);
    // NaN or values outside the int range give 0; others truncate toward zero, so 2.9 gives 2 and
    // -2.9 gives -2.
    if (!(v > -2147483648.0f && v < 2147483648.0f)) return 0;
    return static_cast<int>(v);
}

std::string PathSetting(std::string_view line, bool last) {
    std::string p(SettingValue(line, last).substr(0, kPathChars));
    // Backslashes become slashes, so the folder and matrix paths use the separator of the listing
    // pattern.
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

// Returns false only when the file cannot be read; a file with fewer lines leaves the rest as
// empty text.
bool ReadSettings(const char* path, Settings& s) {
    std::string data;
    if (!kvmath::ReadWholeFile(path, data)) return false;
    kvmath::LineReader reader(data);
    std::vector<std::string> lines(23);
    std::string_view line;
    for (auto& l : lines) {
        if (!reader.next(line, static_cast<size_t>(-1))) break;
        l.assign(line.substr(0, kSettingsLine));
    }
    s.rows = IntSetting(lines[0]);
    s.rowLength = IntSetting(lines[1]);
    s.pixels = IntSetting(lines[2]);
    s.inBandHalfWidth = IntSetting(lines[3]);
    s.noiseFloor = RealSetting(lines[4]);
    s.removeSpikes = RealSetting(lines[5]) != 0.0f;
    s.median = RealSetting(lines[6]) != 0.0f;
    s.medianWidth = IntSetting(lines[7]);
    s.maxLeft = IntSetting(lines[8]);
    s.maxRight = IntSetting(lines[9]);
    s.convolution = RealSetting(lines[10]) != 0.0f;
    s.convolutionWidth = IntSetting(lines[11]);
    s.endColumns = IntSetting(lines[12]);
    s.cdfPercent = IntSetting(lines[13]);
    s.linearFit = RealSetting(lines[14]) != 0.0f;
    // Negative linear-fit starts are clamped to 0 before becoming unsigned.
    s.linearLow = static_cast<unsigned>(std::max(0, IntSetting(lines[15])));
    s.linearHigh = static_cast<unsigned>(std::max(0, IntSetting(lines[16])));
    s.boxcar = RealSetting(lines[17]) != 0.0f;
    s.boxcarWidth = IntSetting(lines[18]);
    s.peakThreshold = RealSetting(lines[19]);
    s.dPath = PathSetting(lines[20], false);
    s.cPath = PathSetting(lines[21], false);
    s.folder = PathSetting(lines[22], true);
    return true;
}

// The matrix side, row length and pixel count must fit a spectral record, and
// the end columns must lie inside a row.
bool SettingsInRange(const Settings& s) {
    // Checks sizes only; which files fit them is decided per file in Run.
    return s.rows >= 1 && s.rows <= kMaxSide && s.rowLength >= 1 && s.rowLength <= kMaxSide && s.pixels >= 3 &&
           s.pixels <= kMaxSide && s.endColumns <= s.rowLength;
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
    // Case folding covers ASCII letters only; an empty part matches any text.
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (part.size() > text.size()) return false;
    for (size_t i = 0; i + part.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < part.size() && lower(text[i + k]) == lower(part[k])) ++k;
        if (k == part.size()) return true;
    }
    return false;
}

struct LineFile {
    std::string path;
    std::vector<float> values;
    std::vector<std::string> info;
    double centroidPeak = 0.0;
    int peakPixel = 0;
};

// Reads a listed line file. The listing takes "*.csv" ignoring case, so the
// test for "csv" in the path ignores case too: no listed file is passed over.
bool LoadLineFile(LineFile& f, SpectralFile& record) {
    if (!ContainsNoCase(f.path, "csv")) return false;
    SpectralFileInfo info{};
    if (kvmath::ReadStoredSpectrum(f.path.c_str(), &record, &info) != 1) return false;
    const int n = static_cast<int>(record.pointCount);
    // The point count must lie between 1 and KV_MAX_POINTS.
    if (n < 1 || n > KV_MAX_POINTS) return false;
    f.values.assign(record.value, record.value + n);
    f.info.clear();
    for (int i = 0; i < record.infoCount && i < KV_INFO_LINES; ++i)
        f.info.emplace_back(kvmath::FieldText(record.info[i], KV_INFO_CHARS));
    return true;
}

void LocatePeak(LineFile& f, const Settings& s, std::string& summary) {
    std::vector<float> v = f.values;
    const float threshold = static_cast<float>(s.peakThreshold);
    // Points below the peak threshold are zeroed before any peak search.
    for (float& x : v)
        if (x < threshold) x = 0.0f;
    const int n = static_cast<int>(v.size());
    int peak = 0;
    for (int i = 1; i < n; ++i)
        if (v[i] > v[peak]) peak = i;
    // A three-point window starting one before the peak, kept inside the first pixels and the
    // data: peak 100 with 1024 pixels gives j = 99. Run passes only files whose length equals the
    // rows and at least the pixel count of 3, so the window fits.
    const int j = std::max(0, std::min(std::min(std::max(peak - 1, 0), s.pixels - 3), n - 3));
    const double window[3] = {v[j], v[j + 1], v[j + 2]};
    // The centroid is relative to the window, so j is added to give a pixel position.
    f.centroidPeak = dCentroid(window, 3) + j;
    std::vector<float> cut = v;
    for (float& x : cut) x = std::min(x, kSaturation);
    const typ_wlinfo axis{0.0f, static_cast<float>(n - 1), 1.0f};
    const float interpolated = GetInterpolatedPeakWavelength(cut.data(), &axis);
    // The interpolated position, rounded half up, is what Run matches to pixels.
    f.peakPixel = static_cast<int>(interpolated + 0.5f);
    summary += f.path;
    summary += ',';
    kvmath::AppendInt(summary, f.peakPixel);
    summary += ',';
    kvmath::AppendFixed(summary, f.centroidPeak, 6);
    summary += ',';
    kvmath::AppendFixed(summary, interpolated, 6);
    kvmath::EndLine(summary);
}

void AppendSetting(std::string& out, const char* label, long long value) {
    out += label;
    out += ' ';
    kvmath::AppendInt(out, value);
    kvmath::EndLine(out);
}

void AppendSettingReal(std::string& out, const char* label, double value, int decimals) {
    out += label;
    out += ' ';
    kvmath::AppendFixed(out, value, decimals);
    kvmath::EndLine(out);
}

// The linear-fit starts are echoed only when the fit is on.
std::string InputEcho(const Settings& s) {
    std::string o;
    AppendSetting(o, "In-Band width fixed (pixels)", static_cast<unsigned>(s.inBandHalfWidth));
    AppendSetting(o, "In-Band width Uses Linear Fit", s.linearFit);
    if (s.linearFit == 1) {
        AppendSetting(o, "In-Band width Linear Fit Low Start", s.linearLow);
        AppendSetting(o, "In-Band width Linear Fit High Start", s.linearHigh);
    }
    AppendSettingReal(o, "Noise Floor (counts)", s.noiseFloor, 0);
    AppendSetting(o, "Max Allowed Distance from Peak Left Side (pixels)", static_cast<unsigned>(s.maxLeft));
    AppendSetting(o, "Max Allowed Distance from Peak Right Side (pixels)", static_cast<unsigned>(s.maxRight));
    AppendSetting(o, "Apply Median Filter", s.median);
    AppendSetting(o, "Median Filter Width (pixels)", s.medianWidth);
    AppendSetting(o, "Apply Boxcar Filter", s.boxcar);
    AppendSetting(o, "Boxcar Filter Width", s.boxcarWidth);
    AppendSetting(o, "Apply Convolution Filter", s.convolution);
    AppendSetting(o, "Convolution Filter Width (pixels)", s.convolutionWidth);
    AppendSetting(o, "Remove Noise Spikes", s.removeSpikes);
    AppendSettingReal(o, "Peak Signal Threshold", s.peakThreshold, 6);
    AppendSettingReal(o, "CDF Noise Threshold", s.cdfPercent, 6);
    AppendSetting(o, "DMatrix - End columns to remove", s.endColumns);
    return o;
}

// In-band half-width of column q: the fixed width, or, with the linear fit on
// and a rising slope, the line from the low start at pixel 0 to the high start
// at pixel N.
int InBandHalfWidth(const Settings& s, int q) {
    if (!s.linearFit) return s.inBandHalfWidth;
    // Low 5, high 15 and 1000 rows give slope 0.01, so q = 500 yields 5 + 5 + 0.5, truncated to
    // 10.
    const double slope = (static_cast<double>(s.linearHigh) - static_cast<double>(s.linearLow)) / s.rows;
    // A flat, falling or NaN slope falls back to the fixed width.
    if (!(slope > 0.0)) return s.inBandHalfWidth;
    return static_cast<int>(s.linearLow + slope * q + 0.5);
}

// The spectrum of a line file as the column is made from it: noise percentile
// removed, per unit of integration time, isolated points dropped.
std::vector<double> PreparedSpectrum(const LineFile& f, const Settings& s) {
    std::vector<float> v = f.values;
    const int n = static_cast<int>(v.size());
    const int rows = std::min(s.rows, n);
    if (s.cdfPercent > 0) {
        std::vector<float> sorted(v.begin(), v.begin() + rows);
        QSort(sorted.data(), 0, rows - 1);
        // 100 % or more takes the largest value rather than reading past the copy.
        const long long index = std::min<long long>(static_cast<long long>(s.cdfPercent) * rows / 100, rows - 1);
        const float floor = sorted[index];
        for (int i = 0; i < rows; ++i) v[i] -= floor;
    }
    double integration = 1.0;
    for (const std::string& line : f.info) {
        if (line.find("Integration Time") == std::string::npos && line.find("Exposure Time") == std::string::npos)
            continue;
        const double t = kvmath::LeadingReal(line);
        // The last matching info line wins; a time below 0.001 counts as 1.
        integration = t < 0.001 ? 1.0 : t;
    }
    std::vector<double> spectrum(n);
    for (int i = 0; i < n; ++i) spectrum[i] = v[i] / integration;
    // Goes left to right on already cleared values: [0, 3, 0, 2, 0] loses both 3 and 2.
    for (int i = 1; i < n - 1; ++i)
        if (spectrum[i] > 0.0 && spectrum[i - 1] == 0.0 && spectrum[i + 1] == 0.0) spectrum[i] = 0.0;
    return spectrum;
}

// Return codes: -2 unreadable settings, -3 out of range, -1 no csv files, -4 no usable line file,
// -6 matrix not allocated, -5 inversion failed, -7, -8 or -9 for failed D, C or binary writes.
int Run(const char* settingsPath) {
    std::printf("%s\n", settingsPath ? settingsPath : "");
    Settings s;
    if (!ReadSettings(settingsPath, s)) return -2;
    if (!SettingsInRange(s)) return -3;

    std::string folder = s.folder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    std::vector<win::FoundFile> found;
    // The listing's result is not checked; an empty list ends the run just below.
    win::FindFiles(folder + "*.csv", found);
    std::vector<LineFile> files;
    for (const auto& entry : found)
        if (!entry.isDirectory) files.push_back(LineFile{folder + entry.name, {}, {}, 0.0, 0});
    if (files.empty()) {
        std::printf("FindFirstFile\n");
        return -1;
    }

    auto record = std::make_unique<SpectralFile>();
    std::string summary = "File,Peak Pixel,Centroid Peak,Interpolated Peak\r\n";
    // Files that cannot be read, or whose size differs from the settings', take no part.
    std::vector<LineFile> lines;
    for (LineFile& f : files) {
        if (!LoadLineFile(f, *record)) continue;
        // Besides the file length, the run requires the row length to equal the rows and the
        // pixels not to exceed them; if either fails, every file is dropped and Run returns -4.
        if (static_cast<int>(f.values.size()) != s.rows || s.rowLength != s.rows || s.pixels > s.rows) continue;
        LocatePeak(f, s, summary);
        lines.push_back(std::move(f));
    }
    // Both reports go to the current directory.
    if (!kvmath::WriteWholeFile("StrayLight_LocatePeakPixels.csv", summary)) std::printf("fpSummary not opened\n");
    kvmath::WriteWholeFile("StrayLight_Input.txt", InputEcho(s));
    if (lines.empty()) return -4;

    const int n = s.rows;
    const size_t side = static_cast<size_t>(n);
    std::string process = "pixel,closestFileIndex,closestFileIndex,SDFconversionSummary[closestFileIndex].fileName\r\n";
    std::vector<double> column(side);
    if (StrayLightInitializeMatrix(n) != 1) return -6;
    // Column q is filled only when the nearest file's peak rounds to q; with peaks at 100 and 200,
    // q = 150 is equally near both, takes the file at 100 and is skipped, its column staying zero.
    for (int q = 0; q < s.pixels; ++q) {
        size_t nearest = 0;
        long long best = -1;
        for (size_t k = 0; k < lines.size(); ++k) {
            const long long d = std::llabs(static_cast<long long>(lines[k].peakPixel) - q);
            if (best < 0 || d < best) best = d, nearest = k;  // ties keep the earlier file
        }
        const LineFile& f = lines[nearest];
        kvmath::AppendInt(process, q);
        process += ',';
        kvmath::AppendInt(process, static_cast<long long>(nearest));
        process += ',';
        process += f.path;
        process += ',';
        // A negative rounded peak falls back to the centroid.
        const double peak = f.peakPixel < 0 ? f.centroidPeak : f.peakPixel;
        if (static_cast<long long>(std::floor(peak + 0.5)) == q) {
            kvmath::AppendInt(process, q);
            kvmath::EndLine(process);
            std::vector<double> spectrum = PreparedSpectrum(f, s);
            StrayLightGenerateSDF(spectrum.data(), n, q, InBandHalfWidth(s, q), s.maxLeft, s.maxRight, s.noiseFloor,
                                  s.removeSpikes, s.median, s.medianWidth, s.boxcar, s.boxcarWidth, s.convolution,
                                  s.convolutionWidth, kTailThreshold, column.data());
            // The prepared column becomes column q of the working matrix.
            StrayLightEditMatrix(static_cast<unsigned>(q), column.data(), static_cast<unsigned>(n));
        } else {
            process += "Skipping ";
            kvmath::AppendInt(process, q);
            kvmath::EndLine(process);
        }
    }
    kvmath::WriteWholeFile("StrayLightProcess.txt", process);

    std::vector<double> d(side * side);
    StrayLightCopyMatrix(d.data());
    // Freed once copied out, since D works on its own copy from here.
    StrayLightDeleteMatrix();
    if (s.endColumns > 0) {
        const int L = s.rowLength;
        for (size_t r = 0; r < side; ++r) {
            for (int c = 0; c < s.endColumns; ++c) d[r * side + c] = 0.0;
            // With a row length of 1024 and 5 end columns, columns 0 to 4 and 1019 to 1023 are
            // zeroed in every row.
            for (int c = L - s.endColumns; c < L; ++c) d[r * side + c] = 0.0;
        }
    }
    int result = 0;
    // A failed D write is recorded but the run goes on to C.
    if (StrayLightSaveSDFMatrixFile(d.data(), n, s.dPath.c_str()) != 1) result = -7;

    std::vector<float> a(side * side), ones(side, 1.0f);
    // Index i lies on the diagonal when it is a multiple of side + 1; for side 3 these are 0, 4
    // and 8, giving I + D in single precision.
    for (size_t i = 0; i < side * side; ++i) a[i] = static_cast<float>(d[i] + (i % (side + 1) == 0 ? 1.0 : 0.0));
    std::vector<float*> rowsA(side), rowsB(side);
    for (size_t r = 0; r < side; ++r) {
        rowsA[r] = a.data() + r * side;
        // A single right-hand column of ones, one pointer per row.
        rowsB[r] = ones.data() + r;
    }
    // On success a is read back below as the correction matrix C.
    if (MatrixGaussJordan(rowsA.data(), n, rowsB.data(), 1) != 1) return -5;
    std::vector<double> c(a.begin(), a.end());
    // Smoothed at its own size: the diagonal filter of the tool works on 1024 only.
    kvmath::SmoothAlongDiagonals(c.data(), side);
    // When D also failed, its -7 is kept.
    if (StrayLightSaveSDFMatrixFile(c.data(), n, s.cPath.c_str()) != 1) return result ? result : -8;

    std::vector<float> back(side * side);
    // C is read back from its six-decimal text, so slmatrix.bin holds the values as printed.
    const int read = StrayLightReadCmatrixFile(back.data(), s.cPath.c_str(), n * n, 0);
    // -9 is set only when nothing failed before; a failed read-back writes no binary file.
    if (read > 0 && StrayLightWriteCmatrixFile(back.data(), read, "slmatrix.bin", 1) <= 0 && result == 0) result = -9;
    return result;
}

}  // namespace

// Any allocation failure during the run frees the working matrix and returns -6.
extern "C" int GenerateSDFMatrix(const char* settingsPath) {
    try {
        return Run(settingsPath);
    } catch (const std::bad_alloc&) {
        StrayLightDeleteMatrix();
        std::printf("Could not allocate memory for SDFconversionSummary\n");
        return -6;
    }
}
