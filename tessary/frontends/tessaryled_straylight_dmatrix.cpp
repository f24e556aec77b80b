// The D matrix from a set of line-spread files: for every pixel the line
// whose peak lies nearest; a line peaking exactly on the pixel becomes the
// pixel's column.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "kvmath/array_math.h"
#include "kvmath/integration.h"
#include "kvmath/peaks.h"
#include "kvmath/stray_light.h"
#include "platform/ui/ui.h"
#include "platform/win/locale.h"
#include "tessary_common.h"
#include "tessaryled_straylight.h"

namespace {

// Values at or above this many counts are clipped before the peak search, so
// a saturated line's flat top is centred.
constexpr float kClipCounts = 65000.0f;
// Passed unchanged as the smoothing threshold argument of StrayLightGenerateSDF for every column
// this generation writes.
constexpr double kSmoothingThreshold = 100.0;
// Below this the integration time read is taken as missing.
constexpr double kMinimumDivisor = 0.001;

// Set by StrayLightSetBetweenPassesHook and called once, after the peak-locating pass and the
// input report and before any file is read again for the columns.
StrayLightBetweenPassesHook g_BetweenPasses = nullptr;

// One record per selected file, filled by the first pass. The second pass finds, for each pixel,
// the record whose peakPixel lies nearest.
struct SDFconversionSummary {
    std::string fileName;  // the full path, kept whole
    double centroidPeak;
    int peakPixel;
};

// A report file written anew in the working folder, lines ended with CR LF.
class ReportFile {
   public:
    // Binary mode writes the explicit CR LF endings without translation. A failed open leaves
    // file_ null, and every Print is then silently dropped.
    explicit ReportFile(const char* name) : file_(std::fopen(name, "wb")) {}
    ~ReportFile() { Close(); }
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;
    bool open() const { return file_ != nullptr; }
    // Can be called more than once; the destructor calls it again harmlessly.
    void Close() {
        if (file_) std::fclose(file_);
        file_ = nullptr;
    }
    // The format attribute lets the compiler check the arguments against the format string.
    __attribute__((format(printf, 2, 3))) void Print(const char* format, ...) {
        if (!file_) return;
        va_list args;
        va_start(args, format);
        std::vfprintf(file_, format, args);
        va_end(args);
    }

   private:
    std::FILE* file_;
};

// Reads from g_StrayLightPanel, so the panel must be loaded when the parameters are read.
int Int(int control) {
    int v = 0;
    ui::GetCtrlVal(g_StrayLightPanel, control, &v);
    return v;
}
double Real(int control) {
    double v = 0.0;
    ui::GetCtrlVal(g_StrayLightPanel, control, &v);
    return v;
}

// Filled by positional aggregate initialisation, so the field order must match the control order
// in ReadParameters. It is read once per generation, so both passes and the input report use the
// same values.
struct Parameters {
    int width, ramp, low, high, left, right;
    double noiseFloor, signalThreshold, cdf;
    int spikes, median, medianWidth, boxcar, boxcarWidth, smoothing, smoothingWidth, endColumns;
};

Parameters ReadParameters() {
    return {Int(STRAYPANEL_IBWIDTH),          Int(STRAYPANEL_IBUSERAMP),
            Int(STRAYPANEL_IBWIDTH_LOW),      Int(STRAYPANEL_IBWIDTH_HIGH),
            Int(STRAYPANEL_MAXPIXELSLEFTSIDE), Int(STRAYPANEL_MAXPIXELSRIGHTSIDE),
            Real(STRAYPANEL_NOISEFLOOR),      Real(STRAYPANEL_SIGNALTHRESHOLDPEAK),
            Real(STRAYPANEL_CDFNOISETHRESHOLD), Int(STRAYPANEL_REMOVESINGLESPIKES),
            Int(STRAYPANEL_MEDIANFILTER),     Int(STRAYPANEL_MEDIANFILTERWIDTH),
            Int(STRAYPANEL_BOXCAR),           Int(STRAYPANEL_BOXCARWIDTH),
            Int(STRAYPANEL_CONVOLUTIONFILTER), Int(STRAYPANEL_CONVFILTERWIDTH),
            Int(STRAYPANEL_DMATRIXCOLSTOREMOVE)};
}

// The in-band width of column k: the ramp's value at the column's pixel, or
// the fixed width when the ramp is off or does not rise.
int ColumnWidth(const Parameters& p, int rows, int k) {
    // Example: low 5, high 15, rows 1024 gives slope 10/1024. Column 512 gets 5 + 5 = 10. Column
    // 1043 gets 5 + int(10.19) = 15, because k runs to lsfLength - 1, past rows. If high is not
    // above low, the fixed width is used.
    if (!p.ramp) return p.width;
    const double slope = static_cast<double>(p.high - p.low) / rows;
    return slope > 0.0 ? p.low + static_cast<int>(slope * k) : p.width;
}

// The leading number of the last information line naming the integration
// or exposure time; 1.0 when there is none or it is below kMinimumDivisor.
double IntegrationDivisor(const SpectralFile& spec) {
    // The count is clamped so a bad infoCount cannot index outside info.
    const int lines = std::clamp(static_cast<int>(spec.infoCount), 0, KV_INFO_LINES);
    double divisor = 1.0;
    for (int i = 0; i < lines; ++i) {
        char line[KV_INFO_CHARS + 1];
        // The line is copied and terminated because a stored info line may fill all KV_INFO_CHARS
        // without a terminator.
        std::memcpy(line, spec.info[i], KV_INFO_CHARS);
        line[KV_INFO_CHARS] = '\0';
        if (!std::strstr(line, "Integration Time") && !std::strstr(line, "Exposure Time")) continue;
        // strtod parses only a number at the start of the line. A later matching line replaces an
        // earlier value, and one without a leading number gives 0, which then falls back to 1.0.
        divisor = std::strtod(line, nullptr);
    }
    return std::isfinite(divisor) && divisor >= kMinimumDivisor ? divisor : 1.0;
}

// Returns a pointer into path just after its last slash or backslash, so the result lives only as
// long as path.
const char* NameOnly(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

// One line file as the second pass uses it: its values with the CDF offset
// subtracted, then divided by the integration time, isolated values removed.
struct ColumnSource {
    // lsf always has lsfLength entries; those past count stay zero.
    std::vector<double> lsf;
    unsigned int count = 0;
};

bool LoadColumnSource(const char* path, SpectralFile* spec, const Parameters& p, const StrayToolGeometry& g,
                      ColumnSource* out) {
    // The record is zeroed first, so entries the read does not fill stay 0 and are counted by the
    // CDF sort.
    std::memset(spec, 0, sizeof(SpectralFile));
    if (!StrayToolReadLineFile(path, spec, true)) return false;
    // rows is capped at KV_MAX_POINTS so the sort copies only from inside value.
    const int rows = std::min(g.rows, KV_MAX_POINTS);
    if (p.cdf > 0.0 && rows > 0) {
        std::vector<float> sorted(spec->value, spec->value + rows);
        QSort(sorted.data(), 0, rows - 1);
        // Example: cdf 5 with 1024 rows gives at = 51.2, so index 51, the 52nd smallest value. A
        // cdf of 100 or more takes the largest value.
        const double at = p.cdf / 100.0 * rows;
        const int index = at >= rows ? rows - 1 : std::max(0, static_cast<int>(at));
        const float o = sorted[static_cast<size_t>(index)];
        // The offset is subtracted from all rows values, and results below zero are kept.
        for (int v = 0; v < rows; ++v) spec->value[v] -= o;
    }
    const double divisor = IntegrationDivisor(*spec);
    // The count is limited to lsfLength so the copy below stays inside out->lsf.
    out->count = StrayToolLineCount(*spec, g.lsfLength);
    out->lsf.assign(static_cast<size_t>(g.lsfLength), 0.0);
    for (unsigned int v = 0; v < out->count; ++v) out->lsf[v] = spec->value[v] / divisor;
    // A positive value between two exact zeros is cleared. The first and last values are never
    // tested, and isolated negative values are kept.
    for (unsigned int v = 1; v + 1 < out->count; ++v)
        if (out->lsf[v] > 0.0 && out->lsf[v - 1] == 0.0 && out->lsf[v + 1] == 0.0) out->lsf[v] = 0.0;
    return true;
}

// Clears the end columns of an n x n matrix: r at the low end, r + 1 at the
// high end, never a column outside the matrix.
void ClearEndColumns(std::vector<double>& m, int n, int r) {
    if (r <= 0 || n <= 0) return;
    // Example: n 1024, r 3 clears columns 0 to 2 and 1020 to 1023, four at the high end. If r is n
    // or more, every column is cleared.
    const int lowEnd = std::min(r, n);
    const int highStart = std::max(0, n - r - 1);
    for (int row = 0; row < n; ++row) {
        double* line = m.data() + static_cast<size_t>(row) * n;
        std::fill(line, line + lowEnd, 0.0);
        std::fill(line + highStart, line + n, 0.0);
    }
}

// Saves beside the target and renames over it, so a failed write leaves an
// earlier matrix of that name whole.
bool SaveMatrixBeside(const std::vector<double>& m, int n, const std::string& path) {
    // The temporary file is named after the target, so it lands in the same folder as the target.
    const std::string temp = path + ".partial";
    if (StrayLightSaveSDFMatrixFile(m.data(), static_cast<unsigned>(n), temp.c_str()) != 1) {
        // A partial or failed write is removed so no .partial file is left behind.
        std::remove(temp.c_str());
        return false;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

// Passing null turns the hook off.
void StrayLightSetBetweenPassesHook(StrayLightBetweenPassesHook hook) { g_BetweenPasses = hook; }

// Runs in two passes. The first reads every selected file, finds its peak pixel and writes
// StrayLight_LocatePeakPixels.csv. The second walks pixels 0 to lsfLength - 1 and picks the file
// whose peak is nearest each pixel. It writes an SDF row into the working matrix only where the
// pixel equals that file's line. The matrix is then copied, its end columns are cleared, and it is
// saved where the user chooses.
void StrayLight_GenerateSDFMatrix(int, int, void*, int) {
    char start[kMaxPathName];
    GetDirectoryToUse(start, sizeof start);
    ui::FileSelectOptions options;
    options.startFolder = start;
    options.defaultName = "*.csv;*.dat";
    options.patterns = "*.csv;*.dat";
    options.title = "Spectral Orvane Format Files/Feathra with Monochromatic Measurements";
    options.buttonLabel = "Load";
    std::vector<std::string> files;
    // If the user cancels or selects nothing, the function returns before anything is allocated.
    if (ui::MultiFileSelectPopup(options, &files) != 1 || files.empty()) return;

    allocatedynamicmemory();
    ui::SetWaitCursor(1);
    // Every ending below releases the working matrix; the cursor is restored
    // once, before the save dialog or at an early end.
    struct Release {
        bool cursor = true;
        ~Release() {
            StrayLightDeleteMatrix();
            if (cursor) ui::SetWaitCursor(0);
        }
    } release;

    win::NumericLocaleGuard numbers;
    const StrayToolGeometry g = StrayToolFlaggedGeometry();
    const Parameters p = ReadParameters();
    StrayToolBuffers& b = g_StrayToolBuffers;

    std::vector<SDFconversionSummary> summary;
    // A failed summary resize also resets spec, so the single null check below reports either
    // allocation failure.
    std::unique_ptr<SpectralFile> spec(new (std::nothrow) SpectralFile);
    try {
        summary.resize(files.size());
    } catch (const std::bad_alloc&) {
        spec.reset();
    }
    if (!spec) {
        ui::MessagePopup("Memory Allocation Error", "Unable to allocate memory");
        return;
    }
    // If the summary file cannot be opened, the user is warned but the run continues; its Print
    // calls then write nothing.
    ReportFile fpSummary("StrayLight_LocatePeakPixels.csv");
    if (fpSummary.open())
        fpSummary.Print("File,Peak Pixel,Centroid Peak,Interpolated Peak\r\n");
    else
        ui::MessagePopup("fpSummary", "fpSummary not opened");

    // The buffer is sized to at least rows, so the peak interpolation over 0 to rows - 1 stays
    // inside it. Entries past the values read are zero.
    std::vector<float> clipped(static_cast<size_t>(std::max(g.lsfLength, g.rows)), 0.0f);
    // A pixel axis of 0 to rows - 1 in steps of 1, so the interpolated peak comes back in pixel
    // units.
    const typ_wlinfo range{0.0f, static_cast<float>(g.rows - 1), 1.0f};
    for (size_t i = 0; i < files.size(); ++i) {
        std::memset(spec.get(), 0, sizeof(SpectralFile));
        // Any unreadable file ends the whole generation; the read has already shown its popup.
        if (!StrayToolReadLineFile(files[i].c_str(), spec.get(), true)) return;
        b.lsfCount = StrayToolLineCount(*spec, static_cast<int>(b.lsf.size()));
        std::fill(b.lsf.begin(), b.lsf.end(), 0.0);
        int peak = 0;
        for (unsigned int v = 0; v < b.lsfCount; ++v) {
            b.lsf[v] = spec->value[v];
            // The comparison is strictly greater, so the earliest of equal maxima is taken as the
            // peak.
            if (b.lsf[v] > b.lsf[static_cast<size_t>(peak)]) peak = static_cast<int>(v);
        }
        std::fill(clipped.begin(), clipped.end(), 0.0f);
        for (unsigned int v = 0; v < b.lsfCount; ++v) clipped[v] = std::min(spec->value[v], kClipCounts);
        // The centroid's three values lie within those read.
        const int values = std::min(3, static_cast<int>(b.lsfCount));
        int from = std::max(0, peak - 1);
        // Example: with 1044 values, a peak at 0 gives from 0, and a peak at 1043 gives from 1041.
        // The three values therefore never run past the count.
        if (from + values > static_cast<int>(b.lsfCount)) from = static_cast<int>(b.lsfCount) - values;
        // The centroid uses the unclipped values, while the interpolation below uses the clipped
        // ones.
        const double centroid = values > 0 ? from + dCentroid(b.lsf.data() + from, values) : 0.0;
        const double interpolated = GetInterpolatedPeakWavelength(clipped.data(), &range);
        SDFconversionSummary& rec = summary[i];
        rec.fileName = files[i];
        rec.centroidPeak = centroid;
        // The column position comes from the interpolated peak, rounded with an exact half going
        // away from zero.
        rec.peakPixel = StrayToolRoundPixel(interpolated);
        fpSummary.Print("%s,%d,%f,%f\r\n", NameOnly(rec.fileName.c_str()), rec.peakPixel, centroid, interpolated);
    }
    // The path list is released here; the records already hold each full path.
    files.clear();
    fpSummary.Close();

    {
        ReportFile input("StrayLight_Input.txt");
        input.Print("In-Band width fixed (pixels) %u\r\n", static_cast<unsigned>(p.width));
        input.Print("In-Band width Uses Linear Fit %d\r\n", p.ramp);
        if (p.ramp) {
            input.Print("In-Band width Linear Fit Low Start %u\r\n", static_cast<unsigned>(p.low));
            input.Print("In-Band width Linear Fit High Start %u\r\n", static_cast<unsigned>(p.high));
        }
        input.Print("Noise Floor (counts) %.0f\r\n", p.noiseFloor);
        input.Print("Max Allowed Distance from Peak Left Side (pixels) %u\r\n", static_cast<unsigned>(p.left));
        input.Print("Max Allowed Distance from Peak Right Side (pixels) %u\r\n", static_cast<unsigned>(p.right));
        input.Print("Apply Median Filter %d\r\n", p.median);
        input.Print("Median Filter Width (pixels) %d\r\n", p.medianWidth);
        input.Print("Apply Boxcar Filter %d\r\n", p.boxcar);
        input.Print("Boxcar Filter Width %d\r\n", p.boxcarWidth);
        input.Print("Apply Convolution Filter %d\r\n", p.smoothing);
        input.Print("Convolution Filter Width (pixels) %d\r\n", p.smoothingWidth);
        input.Print("Remove Noise Spikes %d\r\n", p.spikes);
        input.Print("Peak Signal Threshold %f\r\n", p.signalThreshold);
        input.Print("CDF Noise Threshold %f\r\n", p.cdf);
        input.Print("DMatrix - End columns to remove %d\r\n", p.endColumns);
    }
    // Runs after the first pass has closed its report.
    if (g_BetweenPasses) g_BetweenPasses();

    ReportFile process("StrayLightProcess.txt");
    process.Print("pixel,closestFileIndex,closestFileIndex,SDFconversionSummary[closestFileIndex].fileName\r\n");
    // The parsed files of this run: each is read once, on first use, and
    // gives the same values at every later pixel.
    std::vector<std::unique_ptr<ColumnSource>> sources(summary.size());
    int n = 0;
    // Example of the nearest search: with peaks at 100 and 110, pixel 105 is 5 from both. The
    // strict < keeps the first file. If two files share a peak, only the first is ever used.
    for (int k = 0; k < g.lsfLength; ++k) {
        size_t closest = 0;
        long long best = -1;
        for (size_t i = 0; i < summary.size(); ++i) {
            const long long d = std::llabs(static_cast<long long>(summary[i].peakPixel) - k);
            if (best < 0 || d < best) best = d, closest = i;
        }
        const SDFconversionSummary& rec = summary[closest];
        process.Print("%d,%d,%s,", k, static_cast<int>(closest), rec.fileName.c_str());
        if (!sources[closest]) {
            auto source = std::make_unique<ColumnSource>();
            // A file that fails to load here ends the run, and Release frees the matrix.
            if (!LoadColumnSource(rec.fileName.c_str(), spec.get(), p, g, source.get())) return;
            sources[closest] = std::move(source);
        }
        const ColumnSource& src = *sources[closest];
        // A negative peak pixel falls back to the rounded centroid.
        const int line = rec.peakPixel >= 0 ? rec.peakPixel : StrayToolRoundPixel(rec.centroidPeak);
        std::copy(src.lsf.begin(), src.lsf.end(), b.lsf.begin());
        b.lsfCount = src.count;
        if (k == 0) {
            // The matrix is sized from the value count of the file nearest pixel 0, and n keeps
            // that size for the copy and the save.
            if (StrayLightInitializeMatrix(static_cast<int>(src.count)) != 1) {
                ui::MessagePopup("Memory Allocation Error", "Unable to allocate memory");
                return;
            }
            n = static_cast<int>(src.count);
        }
        // peakPixel is reused to hold the column being generated.
        b.peakPixel = k;
        // Only a pixel that equals its nearest file's line gets a row written. Every other pixel's
        // column is left as StrayLightInitializeMatrix left it.
        if (k == line) {
            process.Print("%d\r\n", k);
            std::fill(b.sdfRow.begin(), b.sdfRow.end(), 0.0);
            StrayLightGenerateSDF(b.lsf.data(), static_cast<int>(src.count), k, ColumnWidth(p, g.rows, k), p.left,
                                  p.right, p.noiseFloor, p.spikes, p.median, p.medianWidth, p.boxcar, p.boxcarWidth,
                                  p.smoothing, p.smoothingWidth, kSmoothingThreshold, b.sdfRow.data());
            // The SDF row is stored at column k of the working matrix.
            StrayLightEditMatrix(static_cast<unsigned>(k), b.sdfRow.data(), src.count);
        } else {
            process.Print("Skipping %d\r\n", k);
        }
    }
    process.Close();
    sources.clear();
    ui::SetWaitCursor(0);
    // The cursor has already been restored, so Release must not restore it a second time.
    release.cursor = false;

    char folder[kMaxPathName];
    GetDirectoryToUse(folder, sizeof folder);
    ui::FileSelectOptions save;
    save.startFolder = folder;
    save.defaultName = "DMatrix.csv";
    save.patterns = "*.csv";
    save.title = "Save D Matrix";
    save.save = true;
    save.buttonLabel = "Save";
    std::string path;
    // On cancel, an empty path, or a zero-size matrix, the function returns without saving, and
    // Release still deletes the matrix.
    if (ui::FileSelectPopup(save, &path) == ui::kNoneSelected || path.empty() || n <= 0) return;

    std::vector<double> copy;
    try {
        copy.assign(static_cast<size_t>(n) * static_cast<size_t>(n), 0.0);
    } catch (const std::bad_alloc&) {
        ui::MessagePopup("Memory Allocation Error", "Unable to allocate memory");
        return;
    }
    // End columns are cleared only in this copy, not in the working matrix.
    StrayLightCopyMatrix(copy.data());
    ClearEndColumns(copy, n, p.endColumns);
    // A failed save reports the path; the temporary file has already been removed.
    if (!SaveMatrixBeside(copy, n, path)) {
        const std::string text = "Error occured attempting to save the matrix file\r\n" + path;
        ui::MessagePopup("File Save Error", text.c_str());
    }
}
