/*
 * Runs the stray-light evaluation window: it loads the panel, keeps its controls in a settings
 * file in the project folder, reads a line-spread file, and previews the row StrayLightGenerateSDF
 * derives from it. OpenLSFFile rebuilds the shared buffers through allocatedynamicmemory and keeps
 * the file's values in rawLsf. UpdateAnalysis then copies them to lsf, applies the CDF offset,
 * hands the panel's filter settings to the generator and plots the row; every filter control
 * reruns it. Closing the window frees the buffers and saves the settings before the panel goes.
 * StrayLightInitialize loads the correction matrix on its own.
 */
#include "tessaryled_straylight.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "goniometer_ui.h"
#include "kvmath/array_math.h"
#include "kvmath/spectral_files.h"
#include "kvmath/stray_light.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui.h"
#include "settings_lines.h"
#include "spectral_data_files.h"
#include "tessary_common.h"
#include "tessary_panels.h"

// Tovalen_StrayLightEvaluation overwrites this and nothing here restores it, so later normal
// sessions keep that geometry.
StrayToolGeometry g_StrayToolGeometry = kStrayToolNormalGeometry;
// Set to 1 by the Tovalen entry and never cleared here. It selects the Tovalen geometry for buffer
// sizes and shows the TXTWHICHPEXA label.
int g_TovalenMode = 0;
StrayToolBuffers g_StrayToolBuffers;
// An owned array from new[]. StrayLightInitialize deletes it first, and the loaded flag becomes 1
// only after a read of the full element count.
float* g_StrayToolMatrix = nullptr;
int g_StrayToolMatrixLoaded = 0;
// The handle is -1 before the first load, 0 after StrayLightDone, and the panel's handle while
// loaded. Every test is >= 1 or < 1, so -1 and 0 both mean not loaded.
int g_StrayLightPanel = -1;
int g_InterpolatePanel = -1;

namespace {

constexpr int kMagenta = 0xFF00FF;
// The preview and the generation hand StrayLightGenerateSDF this threshold
// for the low-value smoothing, in counts.
constexpr double kSmoothingThreshold = 100.0;

// When set, HelpInfo launches through this instead of __LaunchExecutable.
StrayLightLauncher g_Launcher = nullptr;

std::string SettingsPath() { return std::string(__GetProjectDir_()) + "/" + kStrayLightSettingsFile; }

void Popup(const char* title, const std::string& text) { ui::MessagePopup(title, text.c_str()); }

// Reads from g_StrayLightPanel, so that panel must be loaded; v starts at 0.
int PanelInt(int control) {
    int v = 0;
    ui::GetCtrlVal(g_StrayLightPanel, control, &v);
    return v;
}
double PanelDouble(int control) {
    double v = 0.0;
    ui::GetCtrlVal(g_StrayLightPanel, control, &v);
    return v;
}

// Loads STRAYPANEL when it is not loaded; false after its popup.
bool EnsureStrayPanel(int parent, const char* title, const char* text) {
    // Any handle of 1 or more counts as loaded, so the panel loads once and again only after
    // StrayLightDone resets the handle.
    if (g_StrayLightPanel >= 1) return true;
    const int handle = ui::LoadPanel(parent, kStrayLightPanelFile, STRAYPANEL);
    if (handle < 0) {
        ui::MessagePopup(title, text);
        return false;
    }
    g_StrayLightPanel = handle;
    return true;
}

}  // namespace

// Only allocatedynamicmemory sizes buffers from this. UpdateAnalysis and the readers use
// g_StrayToolGeometry, so they also clamp lengths to the buffer size.
StrayToolGeometry StrayToolFlaggedGeometry() {
    return g_TovalenMode == 1 ? kStrayToolTovalenGeometry : g_StrayToolGeometry;
}

// Returns -1 for NaN, infinity or anything beyond ±1e9, which keeps lround inside int. Halves
// round away from zero, so 2.5 gives 3. Any value above -1.5 and at most -0.5 also rounds to -1.
int StrayToolRoundPixel(double position) {
    if (!std::isfinite(position) || position > 1e9 || position < -1e9) return -1;
    return static_cast<int>(std::lround(position));
}

void StrayLightSetLauncher(StrayLightLauncher launcher) { g_Launcher = launcher; }

// ---- the tool's correction matrix ------------------------------------------

int StrayLightInitialize(const char* path) {
    g_StrayToolMatrixLoaded = 0;
    delete[] g_StrayToolMatrix;
    g_StrayToolMatrix = nullptr;
    if (!path || std::strlen(path) < 3) return -1;
    const int count = g_StrayToolGeometry.elementCount;
    // One value more than the matrix holds, so that a larger file is told
    // apart from one of the right size instead of being read as its start.
    std::unique_ptr<float[]> matrix(new (std::nothrow) float[static_cast<size_t>(count) + 1]);
    if (!matrix) return -2;
    const int read = StrayLightReadCmatrixFile(matrix.get(), path, count + 1, 1);
    if (read != count) return -2;
    // Ownership passes to g_StrayToolMatrix only on success; on failure the unique_ptr frees the
    // buffer.
    g_StrayToolMatrix = matrix.release();
    g_StrayToolMatrixLoaded = 1;
    return 1;
}

// ---- window -------------------------------------------------------------------

void StrayLightEvaluation(int, int, void*, int) {
    // Each panel loads once. A failed interpolation load stops before the window is shown, though
    // the stray panel stays loaded. The settings file is read after display and overwrites the
    // controls.
    if (!EnsureStrayPanel(g_PanelParent, "Panel Load Error", "KvStrayLight.uir was unable to load.")) return;
    if (g_InterpolatePanel < 1) {
        const int handle = ui::LoadPanel(g_PanelParent, kStrayLightPanelFile, INTERPLATE);
        if (handle < 0) {
            ui::MessagePopup("Panel Load Error", "Error occured attempting to load interpolation panel");
            return;
        }
        g_InterpolatePanel = handle;
    }
    ui::DisplayPanel(g_StrayLightPanel);
    LoadStrayLightSettings();
}

// The mode is set before anything loads, so LoadStrayLightSettings shows the label. The geometry
// is replaced only after the panel is up and the settings have been read.
void Tovalen_StrayLightEvaluation(int, int, void*, int) {
    g_TovalenMode = 1;
    if (!EnsureStrayPanel(0, "Stray Light Panel Missing", "KvStrayLight.uir was unable to load?")) return;
    ui::DisplayPanel(g_StrayLightPanel);
    LoadStrayLightSettings();
    g_StrayToolGeometry = {2048, 2048, 2048 * 2048, 2066};
}

int StrayPanelLoad(int, int, void*, int, int) { return 0; }

namespace {
void SaveSettingsOnClose() {
    if (SaveStrayLightSettings() != 1)
        ui::MessagePopup("Error in Saving Stray Light File",
                         "Error occurred attempting to save Stray Light Settings - Possibly another application is "
                         "using the file.");
}
}  // namespace

// Saving must come before the discard, because SaveStrayLightSettings reads the controls and
// returns -1 without a panel. Setting the handle to 0 makes the next entry reload the panel.
int StrayLightDone(int, int, int event, void*, int, int) {
    if (event != ui::event::Commit) return 0;
    cleardynamicmemory();
    SaveSettingsOnClose();
    if (g_StrayLightPanel >= 1) ui::DiscardPanel(g_StrayLightPanel);
    g_StrayLightPanel = 0;
    return 0;
}

// Hides the panel instead of discarding it, so the handle stays valid. The next entry shows the
// same panel and reloads the settings file into it.
void ExitStraylight(int, int, void*, int) {
    cleardynamicmemory();
    SaveSettingsOnClose();
    if (g_StrayLightPanel >= 1) ui::HidePanel(g_StrayLightPanel);
}

// ---- settings file ------------------------------------------------------------

namespace {
// One settings line: the text that follows the value, the kind of value, and the stray-panel
// control it fills.
struct StraySetting {
    const char* key;
    SettingKind kind;
    int control;
};
// Every key stands before the keys that are its beginning, so a line with a
// note after a longer key is never taken for the shorter one.
constexpr StraySetting kStraySettings[] = {
    {"; LSF In-Band Width Linear Low", SettingKind::Int, STRAYPANEL_IBWIDTH_LOW},
    {"; LSF In-Band Width Linear High", SettingKind::Int, STRAYPANEL_IBWIDTH_HIGH},
    {"; LSF In-Band Width", SettingKind::Int, STRAYPANEL_IBWIDTH},
    {"; LSF In-Band Use Linear Width", SettingKind::Int, STRAYPANEL_IBUSERAMP},
    {"; LSF Remove Single Spikes", SettingKind::Int, STRAYPANEL_REMOVESINGLESPIKES},
    {"; LSF Median Filter Width", SettingKind::Int, STRAYPANEL_MEDIANFILTERWIDTH},
    {"; LSF Median Filter", SettingKind::Int, STRAYPANEL_MEDIANFILTER},
    {"; LSF Apply Box Car", SettingKind::Int, STRAYPANEL_BOXCAR},
    {"; LSF Box Car Width", SettingKind::Int, STRAYPANEL_BOXCARWIDTH},
    {"; LSF Convolution Filter", SettingKind::Int, STRAYPANEL_CONVOLUTIONFILTER},
    {"; LSF Width Convolution Filter", SettingKind::Int, STRAYPANEL_CONVFILTERWIDTH},
    {"; LSF Max Allowed Distance (Left)", SettingKind::Int, STRAYPANEL_MAXPIXELSLEFTSIDE},
    {"; LSF Max Allowed Distance (Right)", SettingKind::Int, STRAYPANEL_MAXPIXELSRIGHTSIDE},
    {"; LSF Noise Floor", SettingKind::Double, STRAYPANEL_NOISEFLOOR},
    {"; LSF CDF", SettingKind::Double, STRAYPANEL_CDFNOISETHRESHOLD},
    {"; LSF Signal Threshold Peak", SettingKind::Double, STRAYPANEL_SIGNALTHRESHOLDPEAK},
    {"; Dmatrix Columns to Remove", SettingKind::Int, STRAYPANEL_DMATRIXCOLSTOREMOVE},
    {"; Default Directory", SettingKind::Text, STRAYPANEL_DEFAULTDIRECTORY},
};
}  // namespace

std::vector<const char*> StrayLightSettingsKeys() {
    std::vector<const char*> keys;
    for (const auto& s : kStraySettings) keys.push_back(s.key);
    return keys;
}

// Returns -1 when no panel is loaded; otherwise 1 only when ReadSettingsFile returns 1. The label
// shows only in Tovalen mode.
int LoadStrayLightSettings() {
    if (g_StrayLightPanel < 1) return -1;
    ui::SetCtrlAttribute(g_StrayLightPanel, STRAYPANEL_TXTWHICHPEXA, ui::Attr::Visible, g_TovalenMode == 1 ? 1 : 0);
    std::vector<SettingsEntry> entries;
    for (const auto& s : kStraySettings) entries.push_back({s.key, s.kind, g_StrayLightPanel, s.control});
    return ReadSettingsFile(SettingsPath().c_str(), entries) == 1 ? 1 : -1;
}

// Each line is a value followed by the key text after a semicolon, the same text kStraySettings
// holds. The noise floor gets 15 decimals while the other doubles get the 6 of %f. So a floor of
// 0.0000001 survives a save, but a CDF of that size is written as 0.000000.
int SaveStrayLightSettings() {
    if (g_StrayLightPanel < 1) return -1;
    SettingsFileWriter writer(SettingsPath().c_str());
    std::FILE* f = writer.file();
    if (!f) return -1;
    const auto intLine = [&](int control, const char* format) { WriteSettingsLine(f, format, PanelInt(control)); };
    WriteSettingsFrameLine(f);
    WriteSettingsLine(f, "%s", "");
    WriteSettingsLine(f, "%s", "; Stray Light Settings");
    WriteSettingsDateLine(f);
    WriteSettingsLine(f, "%s", "");
    WriteSettingsLine(f, "%s", "");
    WriteSettingsLine(f, "%s", "; ----------------      Stray Light    ----------------");
    intLine(STRAYPANEL_IBWIDTH, "%d   ; LSF In-Band Width");
    intLine(STRAYPANEL_IBUSERAMP, "%d   ; LSF In-Band Use Linear Width");
    intLine(STRAYPANEL_IBWIDTH_LOW, "%d   ; LSF In-Band Width Linear Low");
    intLine(STRAYPANEL_IBWIDTH_HIGH, "%d   ; LSF In-Band Width Linear High");
    intLine(STRAYPANEL_REMOVESINGLESPIKES, "%d   ; LSF Remove Single Spikes");
    intLine(STRAYPANEL_MEDIANFILTER, "%d   ; LSF Median Filter");
    intLine(STRAYPANEL_MEDIANFILTERWIDTH, "%d   ; LSF Median Filter Width");
    intLine(STRAYPANEL_BOXCAR, "%d   ; LSF Apply Box Car");
    intLine(STRAYPANEL_BOXCARWIDTH, "%d   ; LSF Box Car Width");
    intLine(STRAYPANEL_CONVOLUTIONFILTER, "%d   ; LSF Convolution Filter");
    intLine(STRAYPANEL_CONVFILTERWIDTH, "%d   ; LSF Width Convolution Filter");
    intLine(STRAYPANEL_MAXPIXELSLEFTSIDE, "%d   ; LSF Max Allowed Distance (Left)");
    intLine(STRAYPANEL_MAXPIXELSRIGHTSIDE, "%d   ; LSF Max Allowed Distance (Right)");
    WriteSettingsLine(f, "%.15f   ; LSF Noise Floor", PanelDouble(STRAYPANEL_NOISEFLOOR));
    WriteSettingsLine(f, "%f   ; LSF CDF", PanelDouble(STRAYPANEL_CDFNOISETHRESHOLD));
    WriteSettingsLine(f, "%f  ; LSF Signal Threshold Peak", PanelDouble(STRAYPANEL_SIGNALTHRESHOLDPEAK));
    WriteSettingsLine(f, "%i  ; Dmatrix Columns to Remove", PanelInt(STRAYPANEL_DMATRIXCOLSTOREMOVE));
    // The default directory is written only when its box holds a line, so an empty box leaves that
    // key out of the file.
    int lines = 0;
    if (ui::GetNumTextBoxLines(g_StrayLightPanel, STRAYPANEL_DEFAULTDIRECTORY, &lines) >= 0 && lines > 0)
        WriteSettingsLine(f, "%s  ; Default Directory",
                          TextBoxFirstLine(g_StrayLightPanel, STRAYPANEL_DEFAULTDIRECTORY).c_str());
    WriteSettingsFrameTail(f, "Any value removed from this file will default to the program default value");
    return writer.Commit() ? 1 : -1;
}

// ---- working set and graphs ---------------------------------------------------

void allocatedynamicmemory() {
    cleardynamicmemory();
    const size_t n = static_cast<size_t>(StrayToolFlaggedGeometry().lsfLength);
    g_StrayToolBuffers.lsf.assign(n, 0.0);
    g_StrayToolBuffers.rawLsf.assign(n, 0.0);
    g_StrayToolBuffers.pixelAxis.assign(n, 0.0);
    g_StrayToolBuffers.sdfRow.assign(n, 0.0);
}

// Swapping with an empty vector releases the capacity, which clear() would keep.
void cleardynamicmemory() {
    // The count and peak stay: the generation's width rule reads the peak
    // left by the LSF opened or the run before.
    std::vector<double>().swap(g_StrayToolBuffers.lsf);
    std::vector<double>().swap(g_StrayToolBuffers.rawLsf);
    std::vector<double>().swap(g_StrayToolBuffers.pixelAxis);
    std::vector<double>().swap(g_StrayToolBuffers.sdfRow);
    // With lsfCount at 0, UpdateAnalysis does nothing until a line file is read again; peakPixel
    // keeps its value.
    g_StrayToolBuffers.lsfCount = 0;
}

// Always removes every plot on the graph first. It draws only when given both arrays and at least
// 2 points, so a null array or a count of 0 just empties the graph.
int UpdateGraph(int graph, const double* x, const double* y, int count) {
    int status = ui::DeleteGraphPlot(g_StrayLightPanel, graph, -1, 1);
    if (count > 1 && y && x) {
        ui::PlotStyle style;
        style.color = kMagenta;
        style.lineStyle = ui::kSolid;
        style.lineWidth = 1;
        status = ui::PlotXY(g_StrayLightPanel, graph, x, y, count, style);
    }
    return status;
}

void UpdateAnalysis() {
    StrayToolBuffers& b = g_StrayToolBuffers;
    // Without a panel, buffers, or at least 5 line points, the SDF graph is left as it was.
    if (g_StrayLightPanel < 1 || b.lsfCount < 5 || b.lsf.empty()) return;
    const int rows = g_StrayToolGeometry.rows;
    const size_t length = std::min(b.lsf.size(), static_cast<size_t>(g_StrayToolGeometry.lsfLength));
    const int count = static_cast<int>(std::min<size_t>(b.lsfCount, length));

    // The width is IBWIDTH unless the ramp is on and rises; then width = low + (high - low) / rows
    // * peak. Example: low 4, high 12, rows 2048 and peak 1024 give 4 + 4 = 8. A high at or below
    // low keeps IBWIDTH.
    int width = PanelInt(STRAYPANEL_IBWIDTH);
    if (PanelInt(STRAYPANEL_IBUSERAMP)) {
        const int low = PanelInt(STRAYPANEL_IBWIDTH_LOW);
        const double slope = static_cast<double>(PanelInt(STRAYPANEL_IBWIDTH_HIGH) - low) / rows;
        if (slope > 0.0) width = low + static_cast<int>(slope * b.peakPixel);
    }
    // Restarts lsf from the untouched rawLsf, so the offset and filters of earlier runs never
    // stack.
    std::copy(b.rawLsf.begin(), b.rawLsf.begin() + static_cast<std::ptrdiff_t>(length), b.lsf.begin());

    // The threshold is a percentage of rows. The value at that rank among the first cdfRows points
    // is subtracted, the result clipped at 0 and divided by 100. Example: rows 2048 and t 10 give
    // rank 204.8, so index 204. A rank past the end takes the largest value, and points past
    // cdfRows keep their values.
    const double t = PanelDouble(STRAYPANEL_CDFNOISETHRESHOLD);
    const int cdfRows = static_cast<int>(std::min<size_t>(static_cast<size_t>(rows), length));
    if (t > 0.0 && cdfRows > 0) {
        std::vector<float> sorted(b.lsf.begin(), b.lsf.begin() + cdfRows);
        QSort(sorted.data(), 0, cdfRows - 1);
        const double at = t / 100.0 * rows;
        const int index = at >= cdfRows ? cdfRows - 1 : std::max(0, static_cast<int>(at));
        const double o = sorted[static_cast<size_t>(index)];
        for (int v = 0; v < cdfRows; ++v) b.lsf[v] = std::max(0.0, b.lsf[v] - o) / 100.0;
    }
    // Only count points go in, the smaller of lsfCount and the buffer length, and the row lands in
    // sdfRow.
    StrayLightGenerateSDF(b.lsf.data(), count, b.peakPixel, width, PanelInt(STRAYPANEL_MAXPIXELSLEFTSIDE),
                          PanelInt(STRAYPANEL_MAXPIXELSRIGHTSIDE), PanelDouble(STRAYPANEL_NOISEFLOOR),
                          PanelInt(STRAYPANEL_REMOVESINGLESPIKES), PanelInt(STRAYPANEL_MEDIANFILTER),
                          PanelInt(STRAYPANEL_MEDIANFILTERWIDTH), PanelInt(STRAYPANEL_BOXCAR),
                          PanelInt(STRAYPANEL_BOXCARWIDTH), PanelInt(STRAYPANEL_CONVOLUTIONFILTER),
                          PanelInt(STRAYPANEL_CONVFILTERWIDTH), kSmoothingThreshold, b.sdfRow.data());
    UpdateGraph(STRAYPANEL_GRAPHSDF, b.pixelAxis.data(), b.sdfRow.data(), count);
}

// Uses the first line of the default-directory box when the panel is loaded and that line has at
// least 4 characters, else the project folder. snprintf truncates to size.
void GetDirectoryToUse(char* folder, size_t size) {
    if (!folder || size == 0) return;
    std::string line;
    if (g_StrayLightPanel >= 1) line = TextBoxFirstLine(g_StrayLightPanel, STRAYPANEL_DEFAULTDIRECTORY);
    if (line.size() < 4) line = __GetProjectDir_();
    std::snprintf(folder, size, "%s", line.c_str());
}

// ---- line-spread files -----------------------------------------------------------

bool StrayToolReadLineFile(const char* path, SpectralFile* spec, bool pathInLoadError) {
    if (!path || !spec) return false;
    if (std::strstr(path, "csv")) {
        // A text without a single data line reads as an empty spectrum: no line.
        if (ReadSpectralFileIn(path, spec, nullptr, 0) == 1 && spec->pointCount >= 2.0f) return true;
        if (pathInLoadError)
            Popup("LSF File Load Error", std::string("Error occured attempting to load LSF File\r\n") + path);
        else
            ui::MessagePopup("LSF File Load Error", "Error occured attempting to load LSF File");
        return false;
    }
    auto feathra = std::make_unique<FeathraData>();
    auto version1 = std::make_unique<SpectralFile1>();
    std::memset(feathra.get(), 0, sizeof(FeathraData));
    std::memset(version1.get(), 0, sizeof(SpectralFile1));
    std::snprintf(feathra->fileName, sizeof feathra->fileName, "%s", path);
    const char* failure = nullptr;
    if (KvReadFeathraDataFile(feathra.get()) != 1)
        failure = "Invalid Feathra File\r\n";
    else if (ConvertFeathraToSpectralFormat(feathra.get(), version1.get()) != 1)
        failure = "Failed to convert File?\r\n";
    else if (FileConvertSpectralVersion1toVersion2(version1.get(), spec) != 1)
        failure = "Failed to convert Feathra File to Spectral File?\r\n";
    if (!failure) return true;
    Popup("Invalid Feathra File", std::string(failure) + path);
    return false;
}

// Returns 0 for a count that is not positive, NaN included. Otherwise the count is truncated and
// capped at the smaller of limit and KV_MAX_POINTS, so 3.7 points count as 3.
unsigned int StrayToolLineCount(const SpectralFile& spec, int limit) {
    const float n = spec.pointCount;
    if (!(n > 0.0f)) return 0;
    const int cap = std::min(limit, KV_MAX_POINTS);
    return n >= static_cast<float>(cap) ? static_cast<unsigned>(cap) : static_cast<unsigned>(n);
}

namespace {
// The index of the first largest of n values; 0 for none.
int FirstLargest(const double* v, unsigned int n) {
    int peak = 0;
    for (unsigned int i = 1; i < n; ++i)
        if (v[i] > v[peak]) peak = static_cast<int>(i);
    return peak;
}
}  // namespace

// Goes on only with an existing file chosen. The buffers are rebuilt, the values fill lsf and
// rawLsf, the first largest value's index becomes the peak shown in J, and the preview runs.
void OpenLSFFile(int, int, void*, int) {
    char start[kMaxPathName];
    GetDirectoryToUse(start, sizeof start);
    ui::FileSelectOptions options;
    options.startFolder = start;
    options.defaultName = "*.csv";
    options.patterns = "*.csv;*.dat";
    options.title = "LSF Data File";
    options.buttonLabel = "Load";
    std::string path;
    if (ui::FileSelectPopup(options, &path) != ui::kExistingFile) return;
    // Read first: a file that fails leaves the loaded LSF and all it shows.
    auto spec = std::make_unique<SpectralFile>();
    std::memset(spec.get(), 0, sizeof(SpectralFile));
    if (!StrayToolReadLineFile(path.c_str(), spec.get(), false)) return;

    allocatedynamicmemory();
    StrayToolBuffers& b = g_StrayToolBuffers;
    const int limit = std::min(g_StrayToolGeometry.lsfLength, static_cast<int>(b.lsf.size()));
    b.lsfCount = StrayToolLineCount(*spec, limit);
    // rawLsf is the copy UpdateAnalysis restores lsf from on every rerun.
    for (unsigned int i = 0; i < b.lsfCount; ++i) b.lsf[i] = b.rawLsf[i] = spec->value[i];
    b.peakPixel = FirstLargest(b.lsf.data(), b.lsfCount);
    ui::SetCtrlVal(g_StrayLightPanel, STRAYPANEL_J, b.peakPixel);
    for (size_t i = 0; i < b.pixelAxis.size(); ++i) b.pixelAxis[i] = static_cast<double>(i);
    UpdateGraph(STRAYPANEL_GRAPHLSF, b.pixelAxis.data(), b.lsf.data(), static_cast<int>(b.lsfCount));
    // The row of the line before is not this line's preview.
    UpdateGraph(STRAYPANEL_GRAPHSDF, nullptr, nullptr, 0);
    UpdateAnalysis();
    ui::SetPanelAttribute(g_StrayLightPanel, ui::Attr::Title, path.c_str());
}

// ---- folders and help ---------------------------------------------------------------

void SetDefaultDirectory(int, int, void*, int) {
    char start[kMaxPathName];
    GetDirectoryToUse(start, sizeof start);
    std::string folder;
    // A cancel empties the box, so the dialogs then start in the program's folder.
    if (ui::DirSelectPopup(start, "Select Default File Directory", true, true, &folder) != 1) folder.clear();
    ui::ResetTextBox(g_StrayLightPanel, STRAYPANEL_DEFAULTDIRECTORY, folder.c_str());
}

// The help file is looked for in the current working directory, not the project folder. It is
// opened only when it is a regular file and an opener is known. Only a launch result of 0 avoids
// the popup, including the -1 left when nothing was launched.
void HelpInfo(int, int, void*, int) {
    WaitCursor wait;
    char cwd[kMaxPathName];
    std::string file;
    if (getcwd(cwd, sizeof cwd)) file = std::string(cwd) + "/" + kStrayLightInfoFile;
    struct stat st {};
    const std::string opener = DocumentOpener();
    int started = -1;
    if (!file.empty() && stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !opener.empty())
        started = g_Launcher ? g_Launcher(opener.c_str(), {file}) : __LaunchExecutable(opener.c_str(), {file});
    if (started != 0)
        ui::MessagePopup("Error Launching NotePad", "Error occured Launching Notepad to view information");
}

// ---- synthetic lines ------------------------------------------------------------------

int LSFTest(int, int, int event, void*, int, int) {
    if (event != ui::event::Commit) return 0;
    allocatedynamicmemory();
    StrayToolBuffers& b = g_StrayToolBuffers;
    const int n = static_cast<int>(b.lsf.size());
    const int length = std::min(g_StrayToolGeometry.lsfLength, n);
    for (int i = 0; i < length; ++i) b.pixelAxis[i] = i;
    StrayLightGenerateSyntheticLSF(b.lsf.data(), length, 512, kSyntheticLineSigma, kSyntheticPedestalSigma);
    StrayLightGenerateSDF(b.lsf.data(), length, 512, 2, 0, 0, 0.0, 0, 0, 0, 0, 0, 0, 0, 0.0, b.sdfRow.data());
    UpdateGraph(STRAYPANEL_GRAPHLSF, b.pixelAxis.data(), b.lsf.data(), length);
    UpdateGraph(STRAYPANEL_GRAPHSDF, b.pixelAxis.data(), b.sdfRow.data(), length);
    return 0;
}

// Writes one synthetic line per pixel, peaked at that pixel, as LSFFile_i.txt, so an lsfLength of
// 2066 gives LSFFile_0.txt to LSFFile_2065.txt. The first failed save stops the loop and names its
// path.
int LSFGenerateLine(int, int, int event, void*, int, int) {
    if (event != ui::event::Commit) return 0;
    std::string folder;
    if (ui::DirSelectPopup(__GetProjectDir_(), "Select Stray Light Directory to Place Files", true, true, &folder) !=
        1)
        return 0;
    std::string failed;
    {
        // The wait cursor lives only in this block, so it is gone before any popup.
        WaitCursor wait;
        allocatedynamicmemory();
        StrayToolBuffers& b = g_StrayToolBuffers;
        const int length = std::min(g_StrayToolGeometry.lsfLength, static_cast<int>(b.lsf.size()));
        for (int i = 0; i < length; ++i) {
            StrayLightGenerateSyntheticLSF(b.lsf.data(), length, i, kSyntheticLineSigma, kSyntheticPedestalSigma);
            char name[64];
            std::snprintf(name, sizeof name, "LSFFile_%d.txt", i);
            const std::string path = folder + "/" + name;
            b.pixelAxis[i] = i;
            if (StrayLightSaveLSFFile(b.lsf.data(), static_cast<unsigned>(length), i, path.c_str()) != 1) {
                failed = path;
                break;
            }
        }
    }
    if (!failed.empty()) {
        Popup("File Save Error", "Error occured attempting to save the LSF file\r\n" + failed);
        return 0;
    }
    StrayToolBuffers& b = g_StrayToolBuffers;
    const int length = std::min(g_StrayToolGeometry.lsfLength, static_cast<int>(b.lsf.size()));
    // The LSF graph shows the last line written, peaked at length - 1.
    UpdateGraph(STRAYPANEL_GRAPHLSF, b.pixelAxis.data(), b.lsf.data(), length);
    UpdateGraph(STRAYPANEL_GRAPHSDF, b.pixelAxis.data(), b.sdfRow.data(), length);
    return 0;
}

// ---- controls that only refresh the preview -------------------------------------------

int LSFLog(int, int, int event, void*, int, int) {
    if (event != ui::event::Commit) return 0;
    // One checkbox switches the y scale of both graphs together.
    const int mode = PanelInt(STRAYPANEL_LSFLOG) ? ui::kLog : ui::kLinear;
    ui::SetCtrlAttribute(g_StrayLightPanel, STRAYPANEL_GRAPHLSF, ui::Attr::YMapMode, mode);
    ui::SetCtrlAttribute(g_StrayLightPanel, STRAYPANEL_GRAPHSDF, ui::Attr::YMapMode, mode);
    return 0;
}
int GraphLSF(int, int, int, void*, int, int) { return 0; }
int GraphSDF(int, int, int, void*, int, int) { return 0; }

// Each expansion is a callback that reruns UpdateAnalysis on commit. That rereads every control,
// so any one change redraws the preview from all current values.
#define STRAY_PREVIEW_CALLBACK(name)                      \
    int name(int, int, int event, void*, int, int) {      \
        if (event == ui::event::Commit) UpdateAnalysis(); \
        return 0;                                         \
    }
STRAY_PREVIEW_CALLBACK(IBWidth)
STRAY_PREVIEW_CALLBACK(IBBandwidthLinearRamp)
STRAY_PREVIEW_CALLBACK(IBrampLow)
STRAY_PREVIEW_CALLBACK(IBrampHigh)
STRAY_PREVIEW_CALLBACK(MaxAllowedDistanceFromPixel)
STRAY_PREVIEW_CALLBACK(ApplyMedianFilter)
STRAY_PREVIEW_CALLBACK(MedianFilterWidth)
STRAY_PREVIEW_CALLBACK(BoxCarFilter)
STRAY_PREVIEW_CALLBACK(BoxCardWidth)
STRAY_PREVIEW_CALLBACK(ConvolutionFilter)
STRAY_PREVIEW_CALLBACK(ConvolutionFilterWidth)
STRAY_PREVIEW_CALLBACK(NoiseFloor)
STRAY_PREVIEW_CALLBACK(SignalThresholdPeak)
STRAY_PREVIEW_CALLBACK(CDFNoiseThresholdChange)
STRAY_PREVIEW_CALLBACK(RemoveNoiseSpikes)
#undef STRAY_PREVIEW_CALLBACK

namespace {
// Bound by name only: no menu item or control names it.
struct RegisterTovalenEntry {
    // Being a namespace-scope object, this registers the callback once, during static
    // initialization.
    RegisterTovalenEntry() { ui::RegisterCallback("Tovalen_StrayLightEvaluation", &Tovalen_StrayLightEvaluation); }
} g_RegisterTovalenEntry;
}  // namespace
