// Opening, dropping and saving workspace files on headless panels: every
// stored kind the reader knows and bad ones, a full window, the three Save As
// formats read back, cancelled and failed saves.
#include <cmath>
#include <filesystem>
#include <memory>

#include "analysis_settings.h"
#include "analysissettings.h"
#include "kvmath/spectral_files.h"
#include "kvmath/unit_types.h"
#include "spectral_data_files.h"
#include "workspace/workspace_files.h"
#include "workspace_fixture.h"

namespace {

using popup_test::Popup;

// The message popups since the log was cleared, without the file dialogs.
std::vector<Popup> Popups() {
    // Only Message-kind entries are kept, so the file dialogs each command opens never show up in
    // the lists the tests compare against kInvalid, kFull or kSaveError.
    std::vector<Popup> out;
    for (const auto& p : ui::PopupLog())
        if (p.kind == ui::PopupKind::Message) out.emplace_back(p.title, p.text);
    return out;
}

const std::string kData = TESSARY_TEST_DATA;
const Popup kInvalid{"Invalid Data File", "File selected is not a valid data file."};
const Popup kFull{"Error Adding File", "Unable to Add another File to Workspace"};
const Popup kSaveError{"File Save Error", "Error occured attempting to save spectral scan data"};

// The answer 1 with a path list accepts the file dialog. Answers are queued before the command
// runs and are consumed in order, so the dialog's answer must come before any acknowledgements.
void ChooseFiles(std::vector<std::string> paths) { ui::AppendPopupAnswer({1, {}, std::move(paths)}); }
// The answer 0 with no paths stands for a cancelled dialog.
void Cancel() { ui::AppendPopupAnswer({0, {}, {}}); }
// Queues one plain OK per message popup the command is expected to raise. A missing answer would
// leave a message with nothing to answer it.
void Acknowledge(int n) {
    for (int i = 0; i < n; ++i) ui::AppendPopupAnswer({1, {}, {}});
}

// An earlier-software data file: fileType 1 carries the extended block with
// the exposure time, 0 does not.
void WriteFeathra(const std::string& path, int unitType, int fileType, float exposure, float start = 400,
                  float end = 700, float step = 10) {
    // KvInitializeFeathraData runs before any field is set, so every field this helper leaves
    // alone keeps the initializer's value.
    auto r = std::make_unique<FeathraData>();
    KvInitializeFeathraData(r.get());
    // KvSaveFeathraDataFile takes only the record, so the record carries its own destination in
    // fileName.
    std::snprintf(r->fileName, sizeof r->fileName, "%s", path.c_str());
    // text[0] becomes the spectrum header ("Lamp 3" for unit 3), and text[3] with text[4] become
    // the timestamp info line "03/04/2025 09:08:07 [Timestamp]" that the unit-type test checks.
    std::snprintf(r->text[0], sizeof r->text[0], "Lamp %d", unitType);
    std::snprintf(r->text[3], sizeof r->text[3], "03/04/2025");
    std::snprintf(r->text[4], sizeof r->text[4], "09:08:07");
    r->fileType = fileType;
    r->unitType = unitType;
    r->start = start;
    r->end = end;
    r->step = step;
    // Every slot up to KV_MAX_POINTS is filled, not only the grid. On the default 400 to 700 nm
    // grid at 10 nm, point 30 (700 nm) gets 1 + 0.5 * 30 = 16.
    for (int i = 0; i < KV_MAX_POINTS; ++i) r->value[i] = 1.0f + 0.5f * static_cast<float>(i);
    r->exposureTime = exposure;
    // An ASSERT inside a void helper returns only from the helper. A failed write therefore lets
    // the calling test run on, and it fails later when the file is opened.
    ASSERT_EQ(KvSaveFeathraDataFile(r.get()), 1);
}

std::string Info(const WorkspaceFile& f, int line) {
    // strnlen caps the length at KV_INFO_CHARS, so an info line that fills its buffer without a
    // terminator is not read past its end.
    return std::string(f.spectrum.info[line], strnlen(f.spectrum.info[line], KV_INFO_CHARS));
}

class WorkspaceFiles : public WorkspaceTest {
protected:
    void SetUp() override {
        // Scripted popups are started by the base SetUp before the window opens. Every test here
        // starts with one workspace window, and its panel handle is kept in panel.
        WorkspaceTest::SetUp();
        panel = WorkspaceTest::Open();
        ASSERT_GT(panel, 0);
    }
    void TearDown() override {
        // Closes the analysis setup panel that the Save As test loads. This runs before the base
        // TearDown shuts the workspace down and stops the scripted popups.
        AnalysisSetup_ClosePanel();
        WorkspaceTest::TearDown();
    }
    std::string In(const std::string& name) const { return folder.path() + "/" + name; }
    // The dialog's answer, then an acknowledgement for each message expected.
    void OpenFiles(std::vector<std::string> paths, int messages = 0) {
        ChooseFiles(std::move(paths));
        Acknowledge(messages);
        WorkspaceFileOpen(0, 0, nullptr, 0);
    }
    void OpenFeathra(std::vector<std::string> paths, int messages = 0) {
        ChooseFiles(std::move(paths));
        Acknowledge(messages);
        WorkspaceFileOpenFeathra(0, 0, nullptr, 0);
    }
    // Files are numbered from 1, so the file at position Count() is the last one.
    WorkspaceFile& Last() { return File(Count()); }
    int panel = 0;
};

TEST_F(WorkspaceFiles, OpenReadsEveryKindAndTheReaderDecidesTheAnalysis) {
    WriteFeathra(In("flux.dat"), 3, 1, 0.25f);
    // The simple text file is copied under a .csv name into the per-test folder, which starts
    // empty, so copy_file finds no existing target.
    std::filesystem::copy_file(kData + "/simple.txt", In("simple.csv"));
    // Four kinds go through one File > Open dialog: a version-1 .spc, a version-2 .spc, a data
    // file written above with unit type 3, and a simple text file.
    OpenFiles({kData + "/version1.spc", kData + "/workspace_irradiance.spc", In("flux.dat"), In("simple.csv")});
    EXPECT_TRUE(Popups().empty());
    ASSERT_EQ(Count(), 4);

    const WorkspaceFile& v1 = File(1);
    EXPECT_STREQ(v1.spectrum.unitName, "Counts");
    // pointCount is stored as a float, hence the comparison with 4.0f.
    EXPECT_EQ(v1.spectrum.pointCount, 4.0f);
    EXPECT_EQ(v1.spectrum.value[3], 4.0f);
    EXPECT_EQ(v1.analysis.unitType, UNIT_COUNTS);
    EXPECT_EQ(v1.saved, 1);
    EXPECT_EQ(std::string(v1.path), kData + "/version1.spc");

    // Version 2: the info decoded, analysed by its unit.
    const WorkspaceFile& v2 = File(2);
    EXPECT_EQ(v2.spectrum.pointCount, 81.0f);
    EXPECT_EQ(v2.info.unitType, UNIT_IRRADIANCE);
    EXPECT_EQ(v2.analysis.unitType, UNIT_IRRADIANCE);
    EXPECT_TRUE(std::string(v2.info.timestamp).starts_with("2026-12-16 10:11:12")) << v2.info.timestamp;
    EXPECT_EQ(v2.info.averages, 25);
    EXPECT_FLOAT_EQ(v2.info.temperatureC, 31.5f);
    EXPECT_EQ(v2.info.temperatureValid, 1);
    EXPECT_GT(v2.analysis.cct.cct, 2900.0f);
    EXPECT_LT(v2.analysis.cct.cct, 3100.0f);
    // Both flags start at -1, so a call that wrote nothing would fail both checks. flags[0]
    // follows the integration-time-compensation line and flags[1] the background-subtract line.
    int flags[2] = {-1, -1};
    parseDataSupplemental(&v2.spectrum, flags);
    EXPECT_EQ(flags[0], 1);
    EXPECT_EQ(flags[1], 1);

    // The data file through File > Open: read, but analysed as counts.
    const WorkspaceFile& dat = File(3);
    // The record keeps the unit name of unit type 3, yet the analysis runs as counts. Only the
    // unit type stored in a version-2 file (see File(2)) reaches the analysis.
    EXPECT_STREQ(dat.spectrum.unitName, "Radiant Flux");
    EXPECT_EQ(dat.analysis.unitType, UNIT_COUNTS);
    EXPECT_EQ(File(4).spectrum.pointCount, 4.0f);
    EXPECT_EQ(File(4).analysis.unitType, UNIT_COUNTS);

    // The window shows the last file.
    EXPECT_EQ(Current(), 4);
    // The list holds one entry per file.
    EXPECT_EQ(ListEntries(panel).size(), 4u);
    EXPECT_EQ(Title(panel), "simple.csv") << "a simple file has no header: the file's name stands";
}

TEST_F(WorkspaceFiles, FilesTheReaderRefusesAreReportedWithItsStatusAndLeave) {
    const std::string v2 = ReadFile(kData + "/workspace_irradiance.spc");
    // Keeping only the first half of a valid version-2 file's bytes cuts it off before the data
    // lines.
    WriteFile(In("truncated.spc"), v2.substr(0, v2.size() / 2));
    // A good file is opened first, so the check below can show that refused files leave both Count
    // and Current where they were.
    OpenFiles({kData + "/workspace_irradiance.spc"});
    ASSERT_EQ(Count(), 1);

    // Two acknowledgements are queued, one for each refused file's message.
    OpenFiles({In("truncated.spc"), kData + "/garbage.bin"}, 2);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Current(), 1);
    const std::vector<Popup> popups = Popups();
    ASSERT_EQ(popups.size(), 2u);
    for (const Popup& p : popups) {
        EXPECT_EQ(p.first, "Invalid Data File");
        EXPECT_TRUE(p.second.starts_with("File selected is not a valid data file (")) << p.second;
    }
    // The version-2 reader's own code for a missing data line.
    EXPECT_EQ(popups[0].second, "File selected is not a valid data file (-15).");
    // A file of no known kind reads as a simple file of no points.
    EXPECT_EQ(popups[1].second, "File selected is not a valid data file (-14).");

    // The simple-format command says no status.
    ui::ClearPopupLog();
    // The simple-format open of the same file shows the fixed kInvalid text, with no status in
    // brackets.
    ChooseFiles({kData + "/garbage.bin"});
    Acknowledge(1);
    WorkspaceFileOpenSimpleSpectral(0, 0, nullptr, 0);
    EXPECT_EQ(Popups(), (std::vector<Popup>{kInvalid}));
    EXPECT_EQ(Count(), 1);

    // No acknowledgement is queued: a cancelled dialog reads nothing and shows no message.
    Cancel();
    WorkspaceFileOpen(0, 0, nullptr, 0);
    EXPECT_EQ(Count(), 1);
}

TEST_F(WorkspaceFiles, FeathraDataFilesByUnitTypeWithTheirGridAndInfoLines) {
    struct Case {
        int unitType;
        const char* unitName;
    };
    // Unit types 9 and 0 both read as lower-case "counts", unlike the "Counts" of the version-1
    // file. The exposure written is 0.125 * (unit + 1): for example 0.500 for unit 3 and 1.250 for
    // unit 9.
    const Case cases[] = {{3, "Radiant Flux"}, {4, "Radiance"}, {5, "Irradiance"}, {9, "counts"}, {0, "counts"}};
    std::vector<std::string> paths;
    for (const Case& c : cases) {
        paths.push_back(In("unit" + std::to_string(c.unitType) + ".dat"));
        WriteFeathra(paths.back(), c.unitType, 1, 0.125f * static_cast<float>(c.unitType + 1));
    }
    OpenFeathra(paths);
    EXPECT_TRUE(Popups().empty());
    ASSERT_EQ(Count(), 5);
    for (int i = 0; i < 5; ++i) {
        const WorkspaceFile& f = File(i + 1);
        SCOPED_TRACE(cases[i].unitType);
        EXPECT_STREQ(f.spectrum.unitName, cases[i].unitName);
        EXPECT_EQ(f.spectrum.startWavelength, 400.0f);
        EXPECT_EQ(f.spectrum.endWavelength, 700.0f);
        // 400 to 700 nm at 10 nm gives (700 - 400) / 10 + 1 = 31 points. The last index, 30, lies
        // at 700 nm.
        EXPECT_EQ(f.spectrum.pointCount, 31.0f);
        EXPECT_EQ(f.spectrum.wavelength[30], 700.0f);
        EXPECT_EQ(f.spectrum.value[30], 16.0f);
        EXPECT_EQ(std::string(f.spectrum.header), "Lamp " + std::to_string(cases[i].unitType));
        ASSERT_EQ(f.spectrum.infoCount, 2);
        EXPECT_EQ(Info(f, 0), "03/04/2025 09:08:07 [Timestamp]");
        char exposure[32];
        std::snprintf(exposure, sizeof exposure, "%.3f [Exposure Time]", 0.125 * (cases[i].unitType + 1));
        EXPECT_EQ(Info(f, 1), exposure);
        // The data-file command analyses every file as unit 0, even one written as irradiance
        // (unit 5).
        EXPECT_EQ(f.analysis.unitType, 0);
        EXPECT_EQ(f.saved, 1);
        EXPECT_EQ(std::string(f.path), paths[i]);
    }
}

TEST_F(WorkspaceFiles, EachFeathraFileTakesOnlyItsOwnExposureTime) {
    WriteFeathra(In("extended.dat"), 5, 1, 0.5f);
    // The plain file is written with 0.5 as well, but with fileType 0 that value never reaches the
    // file. It is opened second, so a value carried over from the extended file would show as
    // 0.500.
    WriteFeathra(In("plain.dat"), 5, 0, 0.5f);
    OpenFeathra({In("extended.dat"), In("plain.dat")});
    ASSERT_EQ(Count(), 2);
    EXPECT_EQ(Info(File(1), 1), "0.500 [Exposure Time]");
    // The default of a record without the extended block, not the file before's.
    EXPECT_EQ(Info(File(2), 1), "0.030 [Exposure Time]");
}

TEST_F(WorkspaceFiles, AFeathraGridBeyondTheRecordFillsNothing) {
    // 0 to 5000 nm at 1 nm: 5001 points, more than a record holds.
    WriteFeathra(In("wide.dat"), 5, 1, 0.5f, 0, 5000, 1);
    WriteFeathra(In("good.dat"), 5, 1, 0.5f);
    WriteFile(In("garbage.dat"), ReadFile(kData + "/garbage.bin"));
    // Two acknowledgements are queued, for the too-wide grid and for the garbage bytes. The good
    // file between them still loads.
    OpenFeathra({In("wide.dat"), In("good.dat"), In("garbage.dat")}, 2);
    EXPECT_EQ(Popups(), (std::vector<Popup>{kInvalid, kInvalid}));
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(std::string(File(1).path), In("good.dat"));
    // The record after the kept one was reserved and cleared, never filled.
    EXPECT_EQ(g_Workspace[g_WorkspaceWindow][1].spectrum.pointCount, 0.0f);
}

TEST_F(WorkspaceFiles, AFullWindowEndsTheOpenAtOnce) {
    // 248 cleared records plus the two .spc files that still fit make 250, the window's limit.
    for (int i = 0; i < 248; ++i) ASSERT_EQ(WorkspaceAddFile(0), 1);
    std::vector<std::string> five;
    for (int i = 0; i < 5; ++i) {
        five.push_back(In("f" + std::to_string(i) + ".spc"));
        std::filesystem::copy_file(kData + "/workspace_irradiance.spc", five.back());
    }
    // One acknowledgement is enough: the third file brings kFull, and the fourth and fifth are
    // never tried.
    OpenFiles(five, 1);
    EXPECT_EQ(Popups(), (std::vector<Popup>{kFull}));
    EXPECT_EQ(Count(), 250);
    // The two files that fit take positions 249 and 250, in the order they were chosen.
    EXPECT_EQ(std::string(File(249).path), five[0]);
    EXPECT_EQ(std::string(File(250).path), five[1]);

    // The data-file command also stops on the full window. Its last message is kFull rather than
    // kInvalid, although the file chosen is a .spc copy.
    OpenFeathra({five[2]}, 1);
    EXPECT_EQ(Count(), 250);
    EXPECT_EQ(Popups().back(), kFull);
}

TEST_F(WorkspaceFiles, DroppedFilesLoadAndBadOnesAreRefused) {
    // A drop has no dialog, so the only answer queued is the acknowledgement for the garbage file.
    Acknowledge(1);
    ui::DropFiles(panel, {kData + "/workspace_irradiance.spc", kData + "/garbage.bin"});
    EXPECT_EQ(Popups(), (std::vector<Popup>{kInvalid}));
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(File(1).info.unitType, UNIT_IRRADIANCE);
    // The title comes from the version-2 file's header.
    EXPECT_EQ(Title(panel), "Lamp irradiance at 50 cm");
}

TEST_F(WorkspaceFiles, FilesDroppedOnAWindowThatIsNotCurrentLandThere) {
    const int first = panel;
    // The second Open makes slot 1 current, so the drop on the first panel must find its own slot,
    // 0, rather than use the current window.
    const int second = WorkspaceTest::Open();
    ASSERT_EQ(g_WorkspaceWindow, 1);
    ui::DropFiles(first, {kData + "/workspace_irradiance.spc"});
    EXPECT_EQ(Count(0), 1);
    EXPECT_EQ(Count(1), 0);
    EXPECT_EQ(Title(first), "Lamp irradiance at 50 cm");
    EXPECT_EQ(Title(second), "Workspace");
}

TEST_F(WorkspaceFiles, SavedAsSpectralFileReadsBackTheSame) {
    // The analysis settings panel decides which analysis columns Save As writes. CCT and peak
    // wavelength are switched on and the other two off, as the text search below confirms.
    ASSERT_EQ(AnalysisSetup_LoadPanel(0), 1);
    const int settings = returnAnalysisSetupPanelHandle();
    ui::SetCtrlVal(settings, SETANALPNL_CCT, 1);
    ui::SetCtrlVal(settings, SETANALPNL_PEAKWL, 1);
    ui::SetCtrlVal(settings, SETANALPNL_DOMINANTWL, 0);
    ui::SetCtrlVal(settings, SETANALPNL_CRI, 0);
    OpenFiles({kData + "/workspace_irradiance.spc"});
    ASSERT_EQ(Count(), 1);
    // before is a copy by value, so it keeps the record as it was read while File(1) changes.
    const WorkspaceFile before = File(1);
    // Clearing saved lets the test see that the save sets it back to 1.
    File(1).saved = 0;

    const std::string saved = In("saved.csv");
    ChooseFiles({saved});
    FileSave(0, 0, nullptr, 0);
    EXPECT_TRUE(Popups().empty());
    // This Save As adopts the new path, unlike the simple and data-file formats in the next test.
    EXPECT_EQ(std::string(File(1).path), saved);
    EXPECT_EQ(File(1).saved, 1);
    EXPECT_EQ(Title(panel), "Lamp irradiance at 50 cm");

    OpenFiles({saved});
    ASSERT_EQ(Count(), 2);
    const WorkspaceFile& again = File(2);
    EXPECT_EQ(again.spectrum.pointCount, before.spectrum.pointCount);
    for (int i = 0; i < 81; ++i) {
        EXPECT_FLOAT_EQ(again.spectrum.wavelength[i], before.spectrum.wavelength[i]);
        // The tolerance is relative: one millionth of each value.
        EXPECT_NEAR(again.spectrum.value[i], before.spectrum.value[i], 1e-6 * before.spectrum.value[i]);
    }
    EXPECT_EQ(again.info.unitType, UNIT_IRRADIANCE);
    EXPECT_TRUE(std::string(again.info.timestamp).starts_with(before.info.timestamp));
    EXPECT_FLOAT_EQ(again.info.integrationTimeMs, 12.5f);
    const std::string text = ReadFile(saved);
    EXPECT_NE(text.find(", CCT"), std::string::npos);
    EXPECT_NE(text.find(", Peak Wavelength"), std::string::npos);
    EXPECT_EQ(text.find(", Dominant Wavelength"), std::string::npos);
    EXPECT_EQ(text.find(", CRI Ra"), std::string::npos);
    int flags[2] = {0, 0};
    parseDataSupplemental(&again.spectrum, flags);
    EXPECT_EQ(flags[0], 1);
    // The background-subtract flag read from the original file reappears after a write and a
    // reread, so the save writes the supplemental lines.
    EXPECT_EQ(flags[1], 1) << "the background subtraction survives the save";
}

TEST_F(WorkspaceFiles, TheSimpleAndFeathraFormatsReadBackAndLeaveThePath) {
    OpenFiles({kData + "/workspace_irradiance.spc"});
    ASSERT_EQ(Count(), 1);
    const std::string original = File(1).path;
    File(1).saved = 0;
    ChooseFiles({In("simple.csv")});
    FileSaveSimpleSpectral(0, 0, nullptr, 0);
    EXPECT_EQ(File(1).saved, 1);
    // The simple format marks the file saved but keeps the path it was opened from.
    EXPECT_EQ(std::string(File(1).path), original);

    File(1).saved = 0;
    ChooseFiles({In("legacy.dat")});
    // The data-file format also sets saved and leaves the path as it was.
    FileSaveFeathra2X(0, 0, nullptr, 0);
    EXPECT_EQ(File(1).saved, 1);
    EXPECT_EQ(std::string(File(1).path), original);
    EXPECT_TRUE(Popups().empty());

    OpenFiles({In("simple.csv")});
    OpenFeathra({In("legacy.dat")});
    ASSERT_EQ(Count(), 3);
    const WorkspaceFile& first = File(1);
    const WorkspaceFile& simple = File(2);
    const WorkspaceFile& legacy = File(3);
    ASSERT_EQ(simple.spectrum.pointCount, 81.0f);
    ASSERT_EQ(legacy.spectrum.pointCount, 81.0f);
    EXPECT_STREQ(legacy.spectrum.unitName, "Irradiance");
    for (int i = 0; i < 81; ++i) {
        EXPECT_FLOAT_EQ(simple.spectrum.wavelength[i], first.spectrum.wavelength[i]);
        // Values read back from the simple format may differ by one part in 10^5, and from the
        // data-file format by one part in 10^4.
        EXPECT_NEAR(simple.spectrum.value[i], first.spectrum.value[i], 1e-5 * first.spectrum.value[i]);
        // The uniform grid of the first step: 5 nm from 380.
        EXPECT_NEAR(legacy.spectrum.wavelength[i], 380.0f + 5.0f * static_cast<float>(i), 1e-3);
        EXPECT_NEAR(legacy.spectrum.value[i], first.spectrum.value[i], 1e-4 * first.spectrum.value[i]);
    }
}

TEST_F(WorkspaceFiles, CancelledAndFailedSavesChangeNothing) {
    OpenFiles({kData + "/workspace_irradiance.spc"});
    ASSERT_EQ(Count(), 1);
    File(1).saved = 0;
    // Redrawing after clearing saved gives the title its trailing "*".
    WorkspaceUpdatePanel();
    const std::string path = File(1).path;
    EXPECT_EQ(Title(panel), "Lamp irradiance at 50 cm*");
    using Command = void (*)(int, int, void*, int);
    // Each of the three save commands is called through the callback signature they share.
    for (Command save : {Command{FileSave}, Command{FileSaveSimpleSpectral}, Command{FileSaveFeathra2X}}) {
        Cancel();
        // A cancelled dialog leaves saved, the path and the marked title untouched, and shows no
        // message.
        save(0, 0, nullptr, 0);
        EXPECT_EQ(File(1).saved, 0);
        EXPECT_EQ(std::string(File(1).path), path);
        EXPECT_EQ(Title(panel), "Lamp irradiance at 50 cm*");
    }
    EXPECT_TRUE(Popups().empty());

    // A folder that does not exist cannot be written.
    for (Command save : {Command{FileSave}, Command{FileSaveSimpleSpectral}, Command{FileSaveFeathra2X}}) {
        // The log is cleared each round, so each command must raise exactly one kSaveError.
        ui::ClearPopupLog();
        // The subfolder "missing" is never created, so the write fails.
        ChooseFiles({In("missing/out.csv")});
        Acknowledge(1);
        save(0, 0, nullptr, 0);
        EXPECT_EQ(Popups(), (std::vector<Popup>{kSaveError}));
        EXPECT_EQ(File(1).saved, 0);
        EXPECT_EQ(std::string(File(1).path), path);
    }
}

TEST(WorkspaceSupplementalFlagsTest, LinesAreReadWhateverTheirCase) {
    auto spec = std::make_unique<SpectralFile>();
    // The last two lines both name background subtract, with different case and different values.
    // The later "true" decides flags[1].
    const char* lines[] = {"TRUE [Integration Time Compensation]", "False [Background Subtract]",
                           "true [background subtract]"};
    spec->infoCount = 3;
    for (int i = 0; i < 3; ++i) std::snprintf(spec->info[i], KV_INFO_CHARS, "%s", lines[i]);
    // Both flags start at 7, so 1 can only come from the lines that were read.
    int flags[2] = {7, 7};
    parseDataSupplemental(spec.get(), flags);
    EXPECT_EQ(flags[0], 1);
    EXPECT_EQ(flags[1], 1);
    // With infoCount 2 the third line is not read. flags[1] drops from 1 to 0, so each call writes
    // both flags afresh.
    spec->infoCount = 2;
    parseDataSupplemental(spec.get(), flags);
    EXPECT_EQ(flags[1], 0);
    flags[0] = flags[1] = 7;
    // A null spectrum sets both flags to 0.
    parseDataSupplemental(nullptr, flags);
    EXPECT_EQ(flags[0], 0);
    EXPECT_EQ(flags[1], 0);
    // A null flags array is only called; nothing is checked afterwards.
    parseDataSupplemental(spec.get(), nullptr);
}

}  // namespace
