/*
 * Drives the stray-light tool through the same callbacks and globals its panel uses: the settings
 * file, the window, folders and help, opening a line scan with its preview, synthetic lines, and
 * building the D matrix from several line files. Popups are scripted: each Answer helper queues
 * the reply that the next dialog or message takes, and the fixture fails the test on any popup
 * left without one. Inputs are built with Line and Record and written as spectral or legacy files,
 * and results are read back from g_StrayToolBuffers, the panel's controls and the files the tool
 * writes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kvmath/spectral_files.h"
#include "kvmath/stray_light.h"
#include "platform/ui/controls.h"
#include "platform/ui/script.h"
#include "platform/ui/ui.h"
#include "platform/win/crt_rand.h"
#include "settings_lines.h"
#include "tessary_common.h"
#include "tessaryled_straylight.h"
#include "test_clock.h"
#include "test_folder.h"

namespace {

namespace fs = std::filesystem;
using Popup = std::pair<std::string, std::string>;

// Keeps only message popups, so the file and folder dialogs the tests answer do not shift the
// indices checked below.
std::vector<Popup> Popups() {
    std::vector<Popup> out;
    for (const auto& p : ui::PopupLog())
        if (p.kind == ui::PopupKind::Message) out.emplace_back(p.title, p.text);
    return out;
}
// A message popup the next action shows.
void AnswerMessage() { ui::AppendPopupAnswer({1, {}, {}}); }
// A file or folder dialog answered with OK and the given path; AnswerFiles answers a multi-select
// with several paths, and AnswerCancel answers 0.
void AnswerFile(const std::string& path) { ui::AppendPopupAnswer({1, {}, {path}}); }
void AnswerFiles(const std::vector<std::string>& paths) { ui::AppendPopupAnswer({1, {}, paths}); }
void AnswerCancel() { ui::AppendPopupAnswer({0, {}, {}}); }

// Splits on "\r\n" only. A trailing pair adds no empty last line because the scan jumps past it,
// so "a\r\nb\r\n" gives {"a", "b"} and empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return out;
}

// A narrow line at pixel `centre` of an n-pixel scan: 10000 counts at the
// centre, 5000 and 1000 beside it, on a pedestal of stray light.
std::vector<float> Line(int centre, int n = 1024, float pedestal = 50.0f, int pedestalHalfWidth = 20) {
    // The pedestal is laid first and the line shape over it, so Line(300) gives 50 on 280 to 320
    // and 1000, 5000, 10000, 5000, 1000 on 298 to 302; indices outside the scan are skipped.
    std::vector<float> v(static_cast<size_t>(n), 0.0f);
    for (int i = centre - pedestalHalfWidth; i <= centre + pedestalHalfWidth; ++i)
        if (i >= 0 && i < n) v[static_cast<size_t>(i)] = pedestal;
    const float shape[] = {1000.0f, 5000.0f, 10000.0f, 5000.0f, 1000.0f};
    for (int d = -2; d <= 2; ++d)
        if (centre + d >= 0 && centre + d < n) v[static_cast<size_t>(centre + d)] = shape[d + 2];
    return v;
}

std::unique_ptr<SpectralFile> Record(const std::vector<float>& values, const char* info) {
    auto s = std::make_unique<SpectralFile>();
    // Zero-fills the whole record, so fields not set here read 0 and its strings are terminated.
    std::memset(s.get(), 0, sizeof(SpectralFile));
    const size_t n = values.size();
    // The x axis is the pixel index, with wavelengths 0 to n - 1, so a peak's position equals its
    // pixel.
    s->startWavelength = 0.0f;
    s->endWavelength = static_cast<float>(n - 1);
    s->pointCount = static_cast<float>(n);
    std::snprintf(s->unitName, sizeof s->unitName, "Counts");
    std::snprintf(s->header, sizeof s->header, "Line scan");
    for (size_t i = 0; i < n; ++i) s->wavelength[i] = static_cast<float>(i), s->value[i] = values[i];
    // Given info, the record carries exactly one info line; without it, none.
    if (info) {
        s->infoCount = 1;
        std::snprintf(s->info[0], sizeof s->info[0], "%s", info);
    }
    return s;
}

// The default info line gives an integration time of 100 ms, which the D-matrix run divides the
// values by, as the hand-computed column test shows.
std::string WriteSpectral(const std::string& path, const std::vector<float>& values,
                          const char* info = "100 [Integration Time ms]") {
    auto s = Record(values, info);
    EXPECT_EQ(WriteSpectralFile2(path.c_str(), s.get()), 1) << path;
    return path;
}

// The legacy form is written without an info line, so the D-matrix run does not divide its values.
std::string WriteFeathra(const std::string& path, const std::vector<float>& values) {
    auto s = Record(values, nullptr);
    EXPECT_EQ(WriteSpectralFileInLegacyFeathra2x(path.c_str(), s.get()), 1) << path;
    return path;
}

class StrayTool : public ::testing::Test {
  protected:
    // No popup is scripted yet, and any popup left without a queued answer fails the test. Mode
    // and geometry are reset before the panels load, and the log is cleared so popups from opening
    // the tool are not counted.
    void SetUp() override {
        ui::InstallPopupScript({});
        ui::SetUnansweredPopupHandler([](const ui::PopupRecord& p) {
            ADD_FAILURE() << "popup nobody answered: \"" << p.title << "\": " << p.text;
        });
        g_TovalenMode = 0;
        g_StrayToolGeometry = kStrayToolNormalGeometry;
        StrayLightEvaluation(0, 0, nullptr, 0);
        ASSERT_GE(g_StrayLightPanel, 1);
        ASSERT_GE(g_InterpolatePanel, 1);
        ui::ClearPopupLog();
    }
    // Undoes every global the tests touch (panels, buffers, peak pixel, mode, geometry, launcher,
    // between-passes hook, popup script), so each test starts as if it were the first.
    void TearDown() override {
        if (g_StrayLightPanel >= 1) ui::DiscardPanel(g_StrayLightPanel);
        if (g_InterpolatePanel >= 1) ui::DiscardPanel(g_InterpolatePanel);
        g_StrayLightPanel = g_InterpolatePanel = -1;
        cleardynamicmemory();
        g_StrayToolBuffers.peakPixel = 0;
        g_TovalenMode = 0;
        g_StrayToolGeometry = kStrayToolNormalGeometry;
        StrayLightSetLauncher(nullptr);
        StrayLightSetBetweenPassesHook(nullptr);
        ui::RemovePopupScript();
        ui::SetUnansweredPopupHandler(nullptr);
    }
    std::string Path(const std::string& name) const { return folder_.path() + "/" + name; }
    // The settings file sits in the project folder rather than in folder_.
    std::string SettingsFile() const { return std::string(__GetProjectDir_()) + "/StrayLightSettings.txt"; }
    // Int and Real start from -12345, so a read that sets nothing shows up as a mismatch.
    static int Int(int control) {
        int v = -12345;
        ui::GetCtrlVal(g_StrayLightPanel, control, &v);
        return v;
    }
    static double Real(int control) {
        double v = -12345;
        ui::GetCtrlVal(g_StrayLightPanel, control, &v);
        return v;
    }
    static std::string Title() {
        std::string t;
        ui::GetPanelAttribute(g_StrayLightPanel, ui::Attr::Title, &t);
        return t;
    }
    static int Plots(int graph) {
        int n = -1;
        ui::GetNumGraphPlots(g_StrayLightPanel, graph, &n);
        return n;
    }
    static void Set(int control, int v) { ui::SetCtrlVal(g_StrayLightPanel, control, v); }
    static void Set(int control, double v) { ui::SetCtrlVal(g_StrayLightPanel, control, v); }
    // Queues the file dialog's answer before the open callback shows the dialog.
    static void Open(const std::string& path) {
        AnswerFile(path);
        OpenLSFFile(0, 0, nullptr, 0);
    }

    TestFolder folder_;
};

// ---- settings file ----------------------------------------------------------------

TEST_F(StrayTool, SettingsKeysAreUnambiguousAndLongerKeysComeFirst) {
    // There are 18 keys. Where one key is a prefix of another, as "LSF In-Band Width" is of "LSF
    // In-Band Width Linear Low", the longer one must come first, so a line is matched by its full
    // key before a shorter one can claim it.
    const auto keys = StrayLightSettingsKeys();
    ASSERT_EQ(keys.size(), 18u);
    EXPECT_EQ(SettingsKeyTableProblem(keys), "");
    for (size_t i = 0; i < keys.size(); ++i)
        for (size_t j = 0; j < keys.size(); ++j) {
            if (i != j && std::strncmp(keys[j], keys[i], std::strlen(keys[i])) == 0) {
                EXPECT_LT(j, i) << keys[j] << " must stand before " << keys[i];
            }
        }
}

TEST_F(StrayTool, SettingsLinesSetOnlyTheirOwnControl) {
    struct Case {
        const char* line;
        int control;
        double value;
    } cases[] = {
        {"5   ; LSF In-Band Width Linear Low", STRAYPANEL_IBWIDTH_LOW, 5},
        {"6   ; LSF In-Band Width Linear Low   (ramp start)", STRAYPANEL_IBWIDTH_LOW, 6},
        {"4   ; LSF In-Band Width", STRAYPANEL_IBWIDTH, 4},
        {"1   ; LSF Median Filter", STRAYPANEL_MEDIANFILTER, 1},
        {"7   ; LSF Median Filter Width", STRAYPANEL_MEDIANFILTERWIDTH, 7},
        {"2.5   ; LSF Noise Floor", STRAYPANEL_NOISEFLOOR, 2.5},
        {"12.25  ; LSF Signal Threshold Peak", STRAYPANEL_SIGNALTHRESHOLDPEAK, 12.25},
        {"30   ; LSF CDF", STRAYPANEL_CDFNOISETHRESHOLD, 30},
    };
    const int controls[] = {STRAYPANEL_IBWIDTH, STRAYPANEL_IBWIDTH_LOW, STRAYPANEL_IBWIDTH_HIGH,
                            STRAYPANEL_MEDIANFILTER, STRAYPANEL_MEDIANFILTERWIDTH, STRAYPANEL_NOISEFLOOR,
                            STRAYPANEL_SIGNALTHRESHOLDPEAK, STRAYPANEL_CDFNOISETHRESHOLD};
    for (const auto& c : cases) {
        // Each control is reset to its default and read back before each line, so any control a
        // line changes other than its own shows as a mismatch. The second case shows that text
        // after the key still matches its control.
        for (int control : controls) ui::DefaultCtrl(g_StrayLightPanel, control);
        std::vector<double> before;
        for (int control : controls) before.push_back(Real(control));
        WriteFile(SettingsFile(), std::string(c.line) + "\r\n");
        ASSERT_EQ(LoadStrayLightSettings(), 1);
        for (size_t i = 0; i < std::size(controls); ++i)
            EXPECT_DOUBLE_EQ(Real(controls[i]), controls[i] == c.control ? c.value : before[i]) << c.line;
    }
    // A directory that holds a key's text sets only the directory.
    WriteFile(SettingsFile(), "/data/; LSF In-Band Width   ; Default Directory\r\n");
    // The value is everything before the last semicolon, the inner semicolon and key text
    // included, so "LSF In-Band Width" inside it does not set the width, which keeps its default
    // of 9.
    ASSERT_EQ(LoadStrayLightSettings(), 1);
    EXPECT_EQ(TextBoxFirstLine(g_StrayLightPanel, STRAYPANEL_DEFAULTDIRECTORY), "/data/; LSF In-Band Width");
    EXPECT_EQ(Int(STRAYPANEL_IBWIDTH), 9);
    // A missing file leaves every control.
    fs::remove(SettingsFile());
    Set(STRAYPANEL_IBWIDTH, 3);
    // Without the file the load returns -1 and shows no popup.
    EXPECT_EQ(LoadStrayLightSettings(), -1);
    EXPECT_EQ(Int(STRAYPANEL_IBWIDTH), 3);
    EXPECT_TRUE(Popups().empty());
}

TEST_F(StrayTool, SettingsWrittenAsTheGoldenFileAndReadBack) {
    // The test clock is pinned so the saved file can be compared byte for byte with the golden
    // file.
    SteppedClock clock(2026, 3, 7, 10, 0, 0);
    ASSERT_EQ(SaveStrayLightSettings(), 1);
    EXPECT_EQ(ReadFile(SettingsFile()), ReadFile(std::string(TESSARY_TEST_DATA) + "/straylight/StrayLightSettings_defaults.txt"));
    ui::ResetTextBox(g_StrayLightPanel, STRAYPANEL_DEFAULTDIRECTORY, "/data/lines\nsecond line");
    ASSERT_EQ(SaveStrayLightSettings(), 1);
    EXPECT_EQ(ReadFile(SettingsFile()),
              ReadFile(std::string(TESSARY_TEST_DATA) + "/straylight/StrayLightSettings_directory.txt"));

    // All 18 settings through the file.
    const int ints[] = {STRAYPANEL_IBWIDTH,        STRAYPANEL_IBUSERAMP,          STRAYPANEL_IBWIDTH_LOW,
                        STRAYPANEL_IBWIDTH_HIGH,   STRAYPANEL_MAXPIXELSLEFTSIDE,  STRAYPANEL_MAXPIXELSRIGHTSIDE,
                        STRAYPANEL_MEDIANFILTER,   STRAYPANEL_MEDIANFILTERWIDTH,  STRAYPANEL_BOXCAR,
                        STRAYPANEL_BOXCARWIDTH,    STRAYPANEL_CONVOLUTIONFILTER,  STRAYPANEL_CONVFILTERWIDTH,
                        STRAYPANEL_REMOVESINGLESPIKES, STRAYPANEL_DMATRIXCOLSTOREMOVE};
    // The 14 integer settings, these 3 real ones and the directory make the 18. Each gets a
    // non-default value, is saved, is reset to its default and is then loaded back.
    const int reals[] = {STRAYPANEL_NOISEFLOOR, STRAYPANEL_SIGNALTHRESHOLDPEAK, STRAYPANEL_CDFNOISETHRESHOLD};
    const std::vector<int> intValues = {11, 1, 3, 17, 30, 31, 1, 5, 1, 4, 1, 6, 1, 12};
    const std::vector<double> realValues = {0.125, 250.5, 12.75};
    for (size_t i = 0; i < std::size(ints); ++i) Set(ints[i], intValues[i]);
    for (size_t i = 0; i < std::size(reals); ++i) Set(reals[i], realValues[i]);
    ui::ResetTextBox(g_StrayLightPanel, STRAYPANEL_DEFAULTDIRECTORY, "/data/my lines");
    ASSERT_EQ(SaveStrayLightSettings(), 1);
    for (int c : ints) ui::DefaultCtrl(g_StrayLightPanel, c);
    for (int c : reals) ui::DefaultCtrl(g_StrayLightPanel, c);
    ui::ResetTextBox(g_StrayLightPanel, STRAYPANEL_DEFAULTDIRECTORY, "");
    ASSERT_EQ(LoadStrayLightSettings(), 1);
    for (size_t i = 0; i < std::size(ints); ++i) EXPECT_EQ(Int(ints[i]), intValues[i]) << ints[i];
    for (size_t i = 0; i < std::size(reals); ++i) EXPECT_DOUBLE_EQ(Real(reals[i]), realValues[i]) << reals[i];
    EXPECT_EQ(TextBoxFirstLine(g_StrayLightPanel, STRAYPANEL_DEFAULTDIRECTORY), "/data/my lines");
}

// ---- window ------------------------------------------------------------------------

TEST_F(StrayTool, DoneDiscardsAndReopeningReloadsExitHides) {
    // Done saves the settings and discards the panel, leaving the handle 0, and opening again
    // loads the saved width of 7. Exit only hides the panel and keeps its handle.
    Set(STRAYPANEL_IBWIDTH, 7);
    ASSERT_EQ(ui::OperateCtrl(g_StrayLightPanel, STRAYPANEL_STRAYLIGHTDONE, 0) >= 0, true);
    EXPECT_EQ(g_StrayLightPanel, 0);
    ASSERT_TRUE(fs::exists(SettingsFile()));
    StrayLightEvaluation(0, 0, nullptr, 0);
    ASSERT_GE(g_StrayLightPanel, 1);
    EXPECT_EQ(Int(STRAYPANEL_IBWIDTH), 7);

    const int handle = g_StrayLightPanel;
    ExitStraylight(0, 0, nullptr, 0);
    EXPECT_EQ(g_StrayLightPanel, handle);
    int visible = -1;
    ui::GetPanelAttribute(handle, ui::Attr::Visible, &visible);
    EXPECT_EQ(visible, 0);
    EXPECT_TRUE(Popups().empty());
}

TEST_F(StrayTool, AnUnwritableSettingsFileIsReportedAndTheWindowStillCloses) {
    // A folder at the settings file's path makes the save fail. The error is reported and the
    // panel is still discarded.
    fs::create_directories(SettingsFile() + "/blocked");
    AnswerMessage();
    StrayLightDone(g_StrayLightPanel, STRAYPANEL_STRAYLIGHTDONE, ui::event::Commit, nullptr, 0, 0);
    EXPECT_EQ(g_StrayLightPanel, 0);
    ASSERT_EQ(Popups().size(), 1u);
    EXPECT_EQ(Popups()[0].first, "Error in Saving Stray Light File");
    EXPECT_EQ(Popups()[0].second,
              "Error occurred attempting to save Stray Light Settings - Possibly another application is using the "
              "file.");
}

TEST_F(StrayTool, TovalenEntryOverwritesTheNormalGeometryAndShowsItsText) {
    // Tovalen mode replaces the geometry with 2048 rows by 2048 columns, 2048 * 2048 = 4194304
    // elements and an LSF length of 2066. The flagged geometry reads 2068, and the buffers are
    // sized from that.
    Tovalen_StrayLightEvaluation(0, 0, nullptr, 0);
    EXPECT_EQ(g_TovalenMode, 1);
    EXPECT_EQ(g_StrayToolGeometry.rows, 2048);
    EXPECT_EQ(g_StrayToolGeometry.columns, 2048);
    EXPECT_EQ(g_StrayToolGeometry.elementCount, 4194304);
    EXPECT_EQ(g_StrayToolGeometry.lsfLength, 2066);
    EXPECT_EQ(StrayToolFlaggedGeometry().lsfLength, 2068);
    int visible = 0;
    ui::GetCtrlAttribute(g_StrayLightPanel, STRAYPANEL_TXTWHICHPEXA, ui::Attr::Visible, &visible);
    EXPECT_EQ(visible, 1);
    allocatedynamicmemory();
    EXPECT_EQ(g_StrayToolBuffers.lsf.size(), 2068u);
}

TEST_F(StrayTool, ToolMatrixTakesExactlyTheElementCount) {
    // Writes that many raw floats with no header.
    const auto write = [](const std::string& path, size_t values) {
        std::vector<float> m(values, 0.5f);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(m.data()), values * sizeof(float));
    };
    const size_t n = kStrayToolNormalGeometry.elementCount;
    write("exact.bin", n);
    write("short.bin", n - 1);
    write("long.bin", n + 1);
    // Only a file of exactly the element count loads. A null path and "ab" give -1, and a short,
    // long or missing file gives -2. Each failure also clears the loaded flag, which is why the
    // exact file is loaded again before the next case; the last call leaves the matrix unloaded.
    EXPECT_EQ(StrayLightInitialize("exact.bin"), 1);
    EXPECT_EQ(g_StrayToolMatrixLoaded, 1);
    const struct {
        const char* path;
        int code;
    } failures[] = {{nullptr, -1}, {"ab", -1}, {"short.bin", -2}, {"long.bin", -2}, {"missing.bin", -2}};
    for (const auto& f : failures) {
        EXPECT_EQ(StrayLightInitialize(f.path), f.code) << (f.path ? f.path : "null");
        EXPECT_EQ(g_StrayToolMatrixLoaded, 0);
        ASSERT_EQ(StrayLightInitialize("exact.bin"), 1);
    }
    StrayLightInitialize(nullptr);
}

// ---- folders and help --------------------------------------------------------------

TEST_F(StrayTool, DirectoryToUseAndTheFolderDialog) {
    // An empty box and "abc" fall back to the program folder, and a two-line box uses its first
    // line.
    const std::string program = __GetProjectDir_();
    const struct {
        const char* box;
        std::string expected;
    } cases[] = {{"", program}, {"abc", program}, {"/data/lines\nsecond", "/data/lines"}};
    for (const auto& c : cases) {
        ui::ResetTextBox(g_StrayLightPanel, STRAYPANEL_DEFAULTDIRECTORY, c.box);
        char folder[512];
        GetDirectoryToUse(folder, sizeof folder);
        EXPECT_EQ(folder, c.expected) << c.box;
    }
    // An 8-byte buffer receives 7 characters and the terminator, so "/data/lines" is cut to
    // "/data/l".
    char small[8];
    GetDirectoryToUse(small, sizeof small);
    EXPECT_EQ(std::string(small), "/data/l");

    // The folder dialog's choice goes into the box; after a cancel the box is empty.
    AnswerFile(folder_.path());
    SetDefaultDirectory(0, 0, nullptr, 0);
    EXPECT_EQ(TextBoxFirstLine(g_StrayLightPanel, STRAYPANEL_DEFAULTDIRECTORY), folder_.path());
    AnswerCancel();
    SetDefaultDirectory(0, 0, nullptr, 0);
    EXPECT_EQ(TextBoxFirstLine(g_StrayLightPanel, STRAYPANEL_DEFAULTDIRECTORY), "");
}

// Each launch is recorded as the program followed by its arguments, so a test can compare the
// whole call.
std::vector<std::vector<std::string>> g_launches;
int RecordLaunch(const char* program, const std::vector<std::string>& arguments) {
    std::vector<std::string> call{program};
    call.insert(call.end(), arguments.begin(), arguments.end());
    g_launches.push_back(call);
    return 0;
}

TEST_F(StrayTool, HelpOpensTheWorkingFoldersInformationFileByItsPath) {
    // A stub opener is put in a folder that becomes the whole PATH, so the tool finds it there.
    // The launcher is swapped for RecordLaunch, so nothing actually runs.
    const std::string bin = Path("bin");
    fs::create_directories(bin);
    WriteFile(bin + "/xdg-open", "#!/bin/sh\n");
    fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", bin.c_str(), 1);
    g_launches.clear();
    StrayLightSetLauncher(&RecordLaunch);

    // With no information file in folder_ yet, help reports an error and launches nothing.
    AnswerMessage();
    HelpInfo(0, 0, nullptr, 0);  // no information file yet
    ASSERT_EQ(Popups().size(), 1u);
    EXPECT_EQ(Popups()[0], Popup("Error Launching NotePad", "Error occured Launching Notepad to view information"));
    EXPECT_TRUE(g_launches.empty());

    WriteFile(Path("StrayLightInfo.txt"), "info\r\n");
    HelpInfo(0, 0, nullptr, 0);
    ASSERT_EQ(g_launches.size(), 1u);
    // With the file present there is exactly one launch: the opener's full path found through
    // PATH, then the information file's full path.
    EXPECT_EQ(g_launches[0], (std::vector<std::string>{bin + "/xdg-open", Path("StrayLightInfo.txt")}));
    EXPECT_EQ(ui::GetWaitCursor(), 0);
    // PATH is restored for later tests.
    setenv("PATH", oldPath.c_str(), 1);
}

// ---- opening an LSF and its preview --------------------------------------------------

TEST_F(StrayTool, OpeningLineFilesOfEachKind) {
    // A 1024-point spectral file gives a count of 1024, a peak of 300 in both the buffers and the
    // J control, the path as the title, and one plot on each graph. The pixel axis runs past the
    // scan to 1043.
    const std::string spectral = WriteSpectral(Path("line300.csv"), Line(300));
    Open(spectral);
    EXPECT_TRUE(Popups().empty());
    EXPECT_EQ(g_StrayToolBuffers.lsfCount, 1024u);
    EXPECT_EQ(g_StrayToolBuffers.peakPixel, 300);
    EXPECT_EQ(Int(STRAYPANEL_J), 300);
    EXPECT_EQ(Title(), spectral);
    EXPECT_EQ(Plots(STRAYPANEL_GRAPHLSF), 1);
    EXPECT_EQ(Plots(STRAYPANEL_GRAPHSDF), 1);
    EXPECT_DOUBLE_EQ(g_StrayToolBuffers.pixelAxis[1043], 1043.0);
    for (const int graph : {STRAYPANEL_GRAPHLSF, STRAYPANEL_GRAPHSDF}) {
        std::vector<int> handles;
        ASSERT_GE(ui::GetGraphPlotHandles(g_StrayLightPanel, graph, &handles), 0);
        ASSERT_EQ(handles.size(), 1u);
        ui::PlotData plot;
        ASSERT_GE(ui::GetPlotData(g_StrayLightPanel, graph, handles[0], &plot), 0);
        EXPECT_EQ(plot.style.color, 0xFF00FF);
        EXPECT_EQ(plot.style.lineStyle, ui::kSolid);
        EXPECT_EQ(plot.style.lineWidth, 1);
        ASSERT_EQ(plot.y.size(), 1024u);
        EXPECT_EQ(plot.x[300], 300.0);
        // The line's peak, and zero in band on the row.
        EXPECT_EQ(plot.y[300], graph == STRAYPANEL_GRAPHLSF ? 10000.0 : 0.0);
    }

    const std::string feathra = WriteFeathra(Path("line400.dat"), Line(400));
    Open(feathra);
    EXPECT_TRUE(Popups().empty());
    EXPECT_EQ(g_StrayToolBuffers.peakPixel, 400);
    EXPECT_EQ(Title(), feathra);

    // A maximum that occurs twice: the first.
    std::vector<float> twice = Line(200);
    twice[700] = 10000.0f;
    Open(WriteSpectral(Path("twice.csv"), twice));
    EXPECT_EQ(g_StrayToolBuffers.peakPixel, 200);
    // 2048 points: the buffers' 1044.
    Open(WriteSpectral(Path("long.csv"), Line(1040, 2048)));
    EXPECT_EQ(g_StrayToolBuffers.lsfCount, 1044u);
    EXPECT_EQ(g_StrayToolBuffers.peakPixel, 1040);
    // 4 points: plotted, no preview.
    Open(WriteSpectral(Path("four.csv"), {1, 5, 2, 1}));
    EXPECT_EQ(g_StrayToolBuffers.lsfCount, 4u);
    EXPECT_EQ(Plots(STRAYPANEL_GRAPHLSF), 1);
    EXPECT_EQ(Plots(STRAYPANEL_GRAPHSDF), 0);
    EXPECT_TRUE(Popups().empty());
}

TEST_F(StrayTool, AFileThatFailsLeavesTheLoadedLineAndItsPreview) {
    const std::string good = WriteSpectral(Path("line300.csv"), Line(300));
    Open(good);
    // Keeps the good file's preview row, to show that a failed open leaves it unchanged.
    const std::vector<double> sdf = g_StrayToolBuffers.sdfRow;
    WriteFile(Path("broken.csv"), "not a spectral file\r\n");
    WriteFile(Path("broken.dat"), "not a Feathra file\r\n");
    // The .csv name is read as a spectral file and the .dat name in the legacy form, each with its
    // own message; only the legacy message names the path.
    const struct {
        std::string path;
        Popup popup;
    } cases[] = {
        {Path("broken.csv"), {"LSF File Load Error", "Error occured attempting to load LSF File"}},
        {Path("broken.dat"), {"Invalid Feathra File", "Invalid Feathra File\r\n" + Path("broken.dat")}},
    };
    for (const auto& c : cases) {
        ui::ClearPopupLog();
        AnswerFile(c.path);
        AnswerMessage();
        OpenLSFFile(0, 0, nullptr, 0);
        ASSERT_EQ(Popups().size(), 1u) << c.path;
        EXPECT_EQ(Popups()[0], c.popup);
        EXPECT_EQ(Title(), good);
        EXPECT_EQ(Int(STRAYPANEL_J), 300);
        EXPECT_EQ(g_StrayToolBuffers.peakPixel, 300);
        EXPECT_EQ(g_StrayToolBuffers.lsfCount, 1024u);
        EXPECT_EQ(g_StrayToolBuffers.sdfRow, sdf);
    }
    // The next parameter change still previews the loaded line.
    ui::ClearPopupLog();
    // Changing the in-band width reruns the preview on the line still loaded, so the row again has
    // values above 0.
    ui::OperateCtrl(g_StrayLightPanel, STRAYPANEL_IBWIDTH, 3);
    EXPECT_GT(*std::max_element(g_StrayToolBuffers.sdfRow.begin(), g_StrayToolBuffers.sdfRow.end()), 0.0);
    // Cancel does nothing.
    AnswerCancel();
    OpenLSFFile(0, 0, nullptr, 0);
    EXPECT_EQ(Title(), good);
}

TEST_F(StrayTool, PreviewWidthCdfAndNoiseFloor) {
    // A flat pedestal of 50 around a line at 512 shows the in-band stretch.
    Set(STRAYPANEL_NOISEFLOOR, 0.0);
    Open(WriteSpectral(Path("line512.csv"), Line(512, 1024, 50.0f, 40)));
    // Finds the first and last zero of the preview row between 490 and 535.
    const auto zeroStretch = [] {
        const auto& row = g_StrayToolBuffers.sdfRow;
        int first = -1, last = -1;
        for (int j = 490; j < 536; ++j)
            if (row[j] == 0.0) {
                if (first < 0) first = j;
                last = j;
            }
        return std::make_pair(first, last);
    };
    // With a noise floor of 0, the fixed width of 9 gives zeros on 503 to 520, nine pixels left of
    // the peak and eight right: the in-band stretch [503, 521).
    EXPECT_EQ(zeroStretch(), std::make_pair(512 - 9, 512 + 8));
    // With the ramp on, the band width grows with the peak's pixel from the low setting to the
    // high one, giving 12 at 512 and zeros from 500 to 523. With the high end also at 4, the zeros
    // return to 503 to 520.
    Set(STRAYPANEL_IBUSERAMP, 1);
    UpdateAnalysis();
    EXPECT_EQ(zeroStretch(), std::make_pair(512 - 12, 512 + 11));  // 4 + (20 - 4) / 1024 * 512
    Set(STRAYPANEL_IBWIDTH_HIGH, 4);
    UpdateAnalysis();
    EXPECT_EQ(zeroStretch(), std::make_pair(512 - 9, 512 + 8));
    Set(STRAYPANEL_IBUSERAMP, 0);
    // Outside the distances nothing; the row sums to the out-of-band share.
    UpdateAnalysis();
    // Only pixels within 25 of the peak count, so 486 and 538 are 0. The in-band sum is 22650, and
    // [487, 537] holds 51 pixels, 33 of them out of band at 50 each, so the row sums to 1650 /
    // 22650.
    const auto& row = g_StrayToolBuffers.sdfRow;
    EXPECT_EQ(row[512 - 26], 0.0);
    EXPECT_EQ(row[512 + 26], 0.0);
    double sum = 0.0;
    for (double v : row) sum += v;
    const double inBand = 10000 + 2 * 5000 + 2 * 1000 + 13 * 50.0;  // [503, 521)
    EXPECT_NEAR(sum, (50.0 * 33) / inBand, 1e-9);                   // [487, 537] less the in-band stretch
    // The noise floor zeroes values at or below it.
    Set(STRAYPANEL_NOISEFLOOR, 50.0);
    // The pedestal is exactly 50, so every out-of-band value goes and the row is all 0.
    UpdateAnalysis();
    for (double v : g_StrayToolBuffers.sdfRow) EXPECT_EQ(v, 0.0);

    // CDF 50 on the values 0 .. 1023: sorted[512] subtracted, clamped, / 100.
    std::vector<float> ramp(1024);
    for (int i = 0; i < 1024; ++i) ramp[static_cast<size_t>(i)] = static_cast<float>(i);
    Set(STRAYPANEL_NOISEFLOOR, 0.0);
    Set(STRAYPANEL_CDFNOISETHRESHOLD, 50.0);
    Open(WriteSpectral(Path("ramp.csv"), ramp));
    // Pixel 600 becomes (600 - 512) / 100 = 0.88, pixel 100 lies below 512 and clamps to 0, and
    // the raw LSF keeps 600.
    EXPECT_DOUBLE_EQ(g_StrayToolBuffers.lsf[100], 0.0);
    EXPECT_DOUBLE_EQ(g_StrayToolBuffers.lsf[600], 0.88);
    EXPECT_DOUBLE_EQ(g_StrayToolBuffers.rawLsf[600], 600.0);

    // The log switch on both graphs.
    ui::OperateCtrl(g_StrayLightPanel, STRAYPANEL_LSFLOG, 1);
    int lsf = -1, sdf = -1;
    ui::GetCtrlAttribute(g_StrayLightPanel, STRAYPANEL_GRAPHLSF, ui::Attr::YMapMode, &lsf);
    ui::GetCtrlAttribute(g_StrayLightPanel, STRAYPANEL_GRAPHSDF, ui::Attr::YMapMode, &sdf);
    EXPECT_EQ(lsf, ui::kLog);
    EXPECT_EQ(sdf, ui::kLog);
    ui::OperateCtrl(g_StrayLightPanel, STRAYPANEL_LSFLOG, 0);
    ui::GetCtrlAttribute(g_StrayLightPanel, STRAYPANEL_GRAPHSDF, ui::Attr::YMapMode, &sdf);
    EXPECT_EQ(sdf, ui::kLinear);
}

// ---- synthetic lines ----------------------------------------------------------------

TEST_F(StrayTool, SyntheticTestLineIsFiniteAndPeaksAtTheCentre) {
    // The synthetic test line has no NaN or infinity, peaks at pixel 512 and is plotted on both
    // graphs.
    ui::OperateCtrl(g_StrayLightPanel, STRAYPANEL_LSFTEST, 0);
    const auto& lsf = g_StrayToolBuffers.lsf;
    for (double v : lsf) ASSERT_TRUE(std::isfinite(v));
    EXPECT_EQ(std::max_element(lsf.begin(), lsf.end()) - lsf.begin(), 512);
    EXPECT_EQ(Plots(STRAYPANEL_GRAPHLSF), 1);
    EXPECT_EQ(Plots(STRAYPANEL_GRAPHSDF), 1);
}

TEST_F(StrayTool, GeneratedLineFilesReadBackAndRepeatWithTheSeed) {
    // Each run reseeds the CRT generator with 100 before generating into its own folder, so the
    // two folders must hold identical files.
    const auto run = [&](const std::string& folder) {
        fs::create_directories(folder);
        win::srand(100);
        AnswerFile(folder);
        ui::OperateCtrl(g_StrayLightPanel, STRAYPANEL_LSFGENERATELINE, 0);
    };
    run(Path("a"));
    run(Path("b"));
    EXPECT_TRUE(Popups().empty());
    // The sampled names 0, 1, 512 and 1043 exist and 1044 does not. Each reads back with its own
    // pixel as centre and 1044 points, and it matches the second folder's file byte for byte.
    EXPECT_FALSE(fs::exists(Path("a/LSFFile_1044.txt")));
    for (int i : {0, 1, 512, 1043}) {
        const std::string name = "/LSFFile_" + std::to_string(i) + ".txt";
        std::vector<double> values(1100);
        int count = 0, centre = -1;
        ASSERT_EQ(StrayLightReadLSFFile(values.data(), &count, &centre, (Path("a") + name).c_str(), 1100), 1);
        EXPECT_EQ(centre, i);
        EXPECT_EQ(count, 1044);
        EXPECT_EQ(ReadFile(Path("a") + name), ReadFile(Path("b") + name));
    }
    EXPECT_EQ(ui::GetWaitCursor(), 0);
    // Cancel writes nothing; an unwritable folder stops at the first file.
    AnswerCancel();
    ui::OperateCtrl(g_StrayLightPanel, STRAYPANEL_LSFGENERATELINE, 0);
    EXPECT_TRUE(Popups().empty());
    // The single message names LSFFile_0 inside the missing folder.
    AnswerFile(Path("missing"));
    AnswerMessage();
    ui::OperateCtrl(g_StrayLightPanel, STRAYPANEL_LSFGENERATELINE, 0);
    ASSERT_EQ(Popups().size(), 1u);
    EXPECT_EQ(Popups()[0].first, "File Save Error");
    EXPECT_NE(Popups()[0].second.find(Path("missing") + "/LSFFile_0.txt"), std::string::npos);
    EXPECT_EQ(ui::GetWaitCursor(), 0);
}

// ---- the D matrix --------------------------------------------------------------------

class DMatrix : public StrayTool {
  protected:
    // Reads the matrix into 1024 x 1024 values, row-major, with row r and column c at r * 1024 +
    // c.
    std::vector<double> ReadD(const std::string& path) {
        std::vector<double> d(1024 * 1024, 0.0);
        unsigned n = 0;
        EXPECT_EQ(StrayLightReadSDFMatrixFile(d.data(), &n, path.c_str(), 1024), 1);
        return d;
    }
    // Returns, in ascending order, the columns that hold any non-zero value.
    static std::vector<int> NonZeroColumns(const std::vector<double>& d) {
        std::vector<int> out;
        for (int c = 0; c < 1024; ++c)
            for (int r = 0; r < 1024; ++r)
                if (d[static_cast<size_t>(r) * 1024 + c] != 0.0) {
                    out.push_back(c);
                    break;
                }
        return out;
    }
    // Queues the multi-select answer, then the save answer, or a cancel when save is empty. The
    // wait cursor must be off afterwards whatever happened.
    void Generate(const std::vector<std::string>& files, const std::string& save) {
        AnswerFiles(files);
        if (save.empty())
            AnswerCancel();
        else
            AnswerFile(save);
        StrayLight_GenerateSDFMatrix(0, 0, nullptr, 0);
        EXPECT_EQ(ui::GetWaitCursor(), 0);
    }
};

TEST_F(DMatrix, ColumnsOnlyWhereALinePeaksAndTheReports) {
    const std::vector<std::string> files = {WriteSpectral(Path("line100.csv"), Line(100)),
                                            WriteSpectral(Path("line200.csv"), Line(200)),
                                            WriteSpectral(Path("line300.csv"), Line(300))};
    Set(STRAYPANEL_NOISEFLOOR, 0.0);
    // Each line's own column is filled and every other column stays 0.
    Generate(files, Path("DMatrix.csv"));
    EXPECT_TRUE(Popups().empty());
    EXPECT_EQ(NonZeroColumns(ReadD(Path("DMatrix.csv"))), (std::vector<int>{100, 200, 300}));

    // The process report has a header and one row per pixel from 0 to 1043. Each pixel takes the
    // file whose peak is nearest, and a tie goes to the earlier file: pixel 150 lies 50 from both
    // 100 and 200 and takes index 0. Only the peak pixels are processed; the rest say Skipping.
    const auto process = Lines(ReadFile("StrayLightProcess.txt"));
    ASSERT_EQ(process.size(), 1045u);
    EXPECT_EQ(process[0], "pixel,closestFileIndex,closestFileIndex,SDFconversionSummary[closestFileIndex].fileName");
    for (int k = 0; k < 1044; ++k) {
        const int index = k <= 150 ? 0 : k <= 250 ? 1 : 2;
        const bool line = k == 100 || k == 200 || k == 300;
        const std::string expected = std::to_string(k) + "," + std::to_string(index) + "," + files[index] + "," +
                                     (line ? std::to_string(k) : "Skipping " + std::to_string(k));
        ASSERT_EQ(process[static_cast<size_t>(k) + 1], expected);
    }
    // After the header there is one row per file with the peak, its centroid and the interpolated
    // peak; a symmetric line gives the same pixel in all three.
    const auto located = Lines(ReadFile("StrayLight_LocatePeakPixels.csv"));
    ASSERT_EQ(located.size(), 4u);
    EXPECT_EQ(located[0], "File,Peak Pixel,Centroid Peak,Interpolated Peak");
    for (int i = 1; i <= 3; ++i) {
        const std::string pixel = std::to_string(100 * i);
        EXPECT_EQ(located[static_cast<size_t>(i)].rfind("line" + pixel + ".csv," + pixel + "," + pixel + ".000000," + pixel + ".00", 0), 0u)
            << located[static_cast<size_t>(i)];
    }
    // StrayLight_Input.txt records the settings the run used, one per line, with the noise floor
    // at the 0 set above.
    EXPECT_EQ(ReadFile("StrayLight_Input.txt"),
              "In-Band width fixed (pixels) 9\r\n"
              "In-Band width Uses Linear Fit 0\r\n"
              "Noise Floor (counts) 0\r\n"
              "Max Allowed Distance from Peak Left Side (pixels) 25\r\n"
              "Max Allowed Distance from Peak Right Side (pixels) 25\r\n"
              "Apply Median Filter 0\r\n"
              "Median Filter Width (pixels) 3\r\n"
              "Apply Boxcar Filter 0\r\n"
              "Boxcar Filter Width 2\r\n"
              "Apply Convolution Filter 0\r\n"
              "Convolution Filter Width (pixels) 5\r\n"
              "Remove Noise Spikes 0\r\n"
              "Peak Signal Threshold 100.000000\r\n"
              "CDF Noise Threshold 0.000000\r\n"
              "DMatrix - End columns to remove 15\r\n");
}

TEST_F(DMatrix, AHandComputedColumnAndTheIntegrationTimeDivisor) {
    // 1000 counts at 500, 500 beside it, a flat pedestal of 50 on 480 .. 520;
    // divided by the 100 ms of its info line.
    std::vector<float> v(1024, 0.0f);
    for (int i = 480; i <= 520; ++i) v[static_cast<size_t>(i)] = 50.0f;
    v[499] = v[501] = 500.0f;
    v[500] = 1000.0f;
    Set(STRAYPANEL_NOISEFLOOR, 0.0);
    Generate({WriteSpectral(Path("line500.csv"), v)}, Path("DMatrix.csv"));
    const auto d = ReadD(Path("DMatrix.csv"));
    // Divided by 100 ms, the values are 10 at 500, 5 beside it and 0.5 on the pedestal. The band
    // [491, 509) sums to 27.5, and each pedestal row outside it, 480 to 490 and 509 to 520, reads
    // 0.5 / 27.5.
    const double inBand = 10.0 + 2 * 5.0 + 15 * 0.5;  // [491, 509)
    for (int r = 0; r < 1024; ++r) {
        const bool pedestal = (r >= 480 && r < 491) || (r >= 509 && r <= 520);
        EXPECT_NEAR(d[static_cast<size_t>(r) * 1024 + 500], pedestal ? 0.5 / inBand : 0.0, 1e-7) << r;
    }
    // Seen through a noise floor of 1: the spectral file's pedestal of 0.5
    // goes, the Feathra file's (divisor 1.0) stays.
    Set(STRAYPANEL_NOISEFLOOR, 1.0);
    Generate({WriteSpectral(Path("line500.csv"), v)}, Path("D100.csv"));
    EXPECT_TRUE(NonZeroColumns(ReadD(Path("D100.csv"))).empty());
    Generate({WriteFeathra(Path("line500.dat"), v)}, Path("D1.csv"));
    EXPECT_EQ(NonZeroColumns(ReadD(Path("D1.csv"))), std::vector<int>{500});
    EXPECT_TRUE(Popups().empty());
}

TEST_F(DMatrix, TiesEndColumnsClippedTopsAndCancel) {
    // A clipped top of 70000 on 597 to 603 is reported at 600, the middle of the flat run.
    std::vector<float> clipped = Line(600);
    for (int i = 597; i <= 603; ++i) clipped[static_cast<size_t>(i)] = 70000.0f;
    const std::vector<std::string> files = {
        WriteSpectral(Path("line10.csv"), Line(10)), WriteSpectral(Path("line100.csv"), Line(100)),
        WriteSpectral(Path("line104.csv"), Line(104)), WriteSpectral(Path("clipped.csv"), clipped),
        WriteSpectral(Path("line1010.csv"), Line(1010))};
    Set(STRAYPANEL_NOISEFLOOR, 0.0);
    Generate(files, Path("DMatrix.csv"));
    // Columns 10 and 1010 fall among the 15 end columns on each side and are cleared, leaving 100,
    // 104 and 600. Pixel 102 lies 2 from both 100 and 104, so the tie takes the earlier file,
    // index 1; it is row 103 because of the header.
    EXPECT_EQ(NonZeroColumns(ReadD(Path("DMatrix.csv"))), (std::vector<int>{100, 104, 600}));
    const auto process = Lines(ReadFile("StrayLightProcess.txt"));
    EXPECT_EQ(process[103], "102,1," + files[1] + ",Skipping 102");
    EXPECT_NE(ReadFile("StrayLight_LocatePeakPixels.csv").find("clipped.csv,600,"), std::string::npos);
    // R = 15: columns 0 .. 14 and 1008 .. 1023.
    Generate({WriteSpectral(Path("line14.csv"), Line(14)), WriteSpectral(Path("line15.csv"), Line(15)),
              WriteSpectral(Path("line1007.csv"), Line(1007)), WriteSpectral(Path("line1008.csv"), Line(1008))},
             Path("D15.csv"));
    // Columns 15 and 1007 are the outermost ones kept.
    EXPECT_EQ(NonZeroColumns(ReadD(Path("D15.csv"))), (std::vector<int>{15, 1007}));
    // Cancel at the save writes no D.
    fs::remove(Path("DMatrix.csv"));
    Generate(files, "");
    EXPECT_FALSE(fs::exists(Path("DMatrix.csv")));
    EXPECT_TRUE(Popups().empty());
}

TEST_F(DMatrix, RampWidthFollowsEachColumn) {
    Set(STRAYPANEL_NOISEFLOOR, 0.0);
    Set(STRAYPANEL_IBUSERAMP, 1);
    Generate({WriteSpectral(Path("line100.csv"), Line(100, 1024, 50.0f, 30)),
              WriteSpectral(Path("line512.csv"), Line(512, 1024, 50.0f, 30))},
             Path("DMatrix.csv"));
    const auto d = ReadD(Path("DMatrix.csv"));
    // Measures how far the zeros reach left and right of column c within 25 rows; the 30-pixel
    // pedestal covers that whole window.
    const auto zeroStretch = [&](int c) {
        int first = -1, last = -1;
        for (int r = c - 25; r <= c + 25; ++r)
            if (d[static_cast<size_t>(r) * 1024 + c] == 0.0) {
                if (first < 0) first = r;
                last = r;
            }
        return std::make_pair(c - first, last - c);
    };
    // From the ramp 4 + 16 / 1024 * c, column 100 gets 5.5625, which gives 5 zeros left and 4
    // right, and column 512 gets 12, which gives 12 and 11.
    EXPECT_EQ(zeroStretch(100), std::make_pair(5, 4));
    EXPECT_EQ(zeroStretch(512), std::make_pair(12, 11));
}

TEST_F(DMatrix, AFileThatCannotBeReadEndsTheRunInEitherPass) {
    const std::string good = WriteSpectral(Path("line100.csv"), Line(100));
    WriteFile(Path("broken.csv"), "garbage\r\n");
    // A broken second file fails the first pass: one message naming it, and the wait cursor is off
    // again.
    AnswerFiles({good, Path("broken.csv")});
    AnswerMessage();
    StrayLight_GenerateSDFMatrix(0, 0, nullptr, 0);
    ASSERT_EQ(Popups().size(), 1u);
    EXPECT_EQ(Popups()[0], Popup("LSF File Load Error", "Error occured attempting to load LSF File\r\n" + Path("broken.csv")));
    EXPECT_EQ(ui::GetWaitCursor(), 0);

    ui::ClearPopupLog();
    // The hook lambda captures nothing, so the path to spoil is kept in a static. Between the
    // passes it overwrites the good file, so the second pass cannot read it and no matrix is
    // written.
    static std::string spoil;
    spoil = good;
    StrayLightSetBetweenPassesHook([] { WriteFile(spoil, "garbage\r\n"); });
    AnswerFiles({good});
    AnswerMessage();
    StrayLight_GenerateSDFMatrix(0, 0, nullptr, 0);
    ASSERT_EQ(Popups().size(), 1u);
    EXPECT_EQ(Popups()[0].first, "LSF File Load Error");
    EXPECT_EQ(ui::GetWaitCursor(), 0);
    EXPECT_FALSE(fs::exists(Path("DMatrix.csv")));
}

TEST_F(DMatrix, EdgeFilesStayWithinTheirValues) {
    // A peak on the last value, a 2-point file, and more end columns than the matrix has.
    std::vector<float> last(1024, 1.0f);
    // The peak sits on the last value, 1023, the two-point file peaks at its second value, and
    // 2000 end columns exceed any width.
    last[1023] = 5000.0f;
    Set(STRAYPANEL_DMATRIXCOLSTOREMOVE, 2000);
    Generate({WriteSpectral(Path("last.csv"), last), WriteSpectral(Path("two.csv"), {1.0f, 3.0f})},
             Path("DMatrix.csv"));
    // Pixel 0 is nearest the 2-point file, so D is 2 x 2, every column cleared.
    std::vector<double> d(4, 1.0);
    unsigned n = 0;
    ASSERT_EQ(StrayLightReadSDFMatrixFile(d.data(), &n, Path("DMatrix.csv").c_str(), 2), 1);
    EXPECT_EQ(d, std::vector<double>(4, 0.0));
    // The peak report still lists both files, with the one peaking on its last value first.
    const auto summary = Lines(ReadFile("StrayLight_LocatePeakPixels.csv"));
    ASSERT_EQ(summary.size(), 3u);
    EXPECT_EQ(summary[1].rfind("last.csv,", 0), 0u);
    EXPECT_TRUE(Popups().empty());
}

// A save path in a folder that does not exist gives one message that names the path.
TEST_F(DMatrix, AnUnwritableMatrixPathIsReported) {
    AnswerFiles({WriteSpectral(Path("line100.csv"), Line(100))});
    AnswerFile(Path("missing/DMatrix.csv"));
    AnswerMessage();
    StrayLight_GenerateSDFMatrix(0, 0, nullptr, 0);
    ASSERT_EQ(Popups().size(), 1u);
    EXPECT_EQ(Popups()[0], Popup("File Save Error",
                                 "Error occured attempting to save the matrix file\r\n" + Path("missing/DMatrix.csv")));
}

}  // namespace

#include "demo/spectral/lsf/demo_line_scans.h"

namespace {

TEST_F(DMatrix, DemoLineScansRegenerateAndGiveOneColumnPerLine) {
    // The shipped demo scans sit beside the test data. Regenerating them must reproduce each file
    // byte for byte, and the matrix built from them has one column at each of kDemoLinePixels.
    const std::string shipped = std::string(TESSARY_TEST_DATA) + "/../../demo/spectral/lsf";
    fs::create_directories(Path("lsf"));
    const auto names = WriteDemoLineScans(Path("lsf"));
    ASSERT_EQ(names.size(), std::size(kDemoLinePixels));
    std::vector<std::string> files;
    for (const auto& n : names) {
        EXPECT_EQ(ReadFile(Path("lsf/" + n)), ReadFile(shipped + "/" + n)) << n;
        files.push_back(Path("lsf/" + n));
    }
    Generate(files, Path("DMatrix.csv"));
    EXPECT_TRUE(Popups().empty());
    EXPECT_EQ(NonZeroColumns(ReadD(Path("DMatrix.csv"))),
              std::vector<int>(std::begin(kDemoLinePixels), std::end(kDemoLinePixels)));
}

}  // namespace
