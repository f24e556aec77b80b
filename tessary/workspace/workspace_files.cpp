#include "workspace_files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "analysis_settings.h"
#include "kvmath/spectral_files.h"
#include "platform/ui/ui.h"
#include "spectral_data_files.h"
#include "tessary_common.h"
#include "workspace.h"
#include "workspace_main.h"

int WorkspaceSupplementalFlags[2] = {0, 0};

namespace {

constexpr char kAddTitle[] = "Error Adding File";
constexpr char kAddText[] = "Unable to Add another File to Workspace";
constexpr char kInvalidTitle[] = "Invalid Data File";
constexpr char kInvalidText[] = "File selected is not a valid data file.";
constexpr char kSaveErrorTitle[] = "File Save Error";
constexpr char kSaveErrorText[] = "Error occured attempting to save spectral scan data";
// The open dialog offers calibration files first; the operator may pick any.
constexpr char kOpenTypes[] = "*.cal";
constexpr char kOpenTitle[] = "Select File(s)";
// The status of a read that left fewer than 2 points, as the version-2
// reader reports a point count outside its range: the simple reader takes
// any readable file, one of no known kind included, as a file of no points.
constexpr int kTooFewPoints = -14;
// The folder of the open dialog only when it names more than a drive letter.
constexpr size_t kMinimumFolderChars = 3;

int CurrentPanel() { return g_WorkspacePanels[g_WorkspaceWindow]; }

WorkspaceFile* CurrentFile() {
    const int w = g_WorkspaceWindow;
    const int n = g_WorkspaceCurrentFile[w];
    if (n < 1 || n > g_WorkspaceFileCount[w]) return nullptr;
    return &g_Workspace[w][n - 1];
}

int WeightingIlluminant() {
    int weighting = 0;
    if (g_WorkspaceAnalysisPanel > 0)
        ui::GetCtrlVal(g_WorkspaceAnalysisPanel, ANALSETPNL_REFLECTANCTWEIGHTILL, &weighting);
    return weighting;
}

void CopyPath(char (&out)[kWorkspacePathChars], const std::string& text) {
    const size_t n = std::min(text.size(), sizeof out - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

void Analyse(WorkspaceFile& file, int unitType, int weighting) {
    SpectralAnalysis2(file.spectrum.wavelength, file.spectrum.value, static_cast<int>(file.spectrum.pointCount), 0,
                      unitType, 0, 0, 0, weighting, 0, &file.analysis);
}

// The record is now the loaded file: its path, the window's title, saved.
void TakePath(WorkspaceFile& file, const char* path) {
    CopyPath(file.path, path);
    if (CurrentPanel() > 0) ui::SetPanelAttribute(CurrentPanel(), ui::Attr::Title, __PathNameOnly(file.path));
    file.saved = 1;
}

// A file that did not read leaves the window again.
void DropUnreadable(const std::string& message) {
    ui::MessagePopup(kInvalidTitle, message.c_str());
    if (WorkspaceFile* file = CurrentFile()) file->spectrum.header[0] = '\0';
    WorkspaceRemoveFile(g_WorkspaceCurrentFile[g_WorkspaceWindow]);
}

// The multiple-file dialog of the Open commands; empty on cancel.
std::vector<std::string> ChooseFiles(const std::string& folder) {
    ui::FileSelectOptions options;
    options.startFolder = folder;
    options.defaultName = "";
    options.patterns = kOpenTypes;
    options.title = kOpenTitle;
    std::vector<std::string> paths;
    if (ui::MultiFileSelectPopup(options, &paths) <= 0) return {};
    return paths;
}

// Opens every path with WorkspaceFileLoad; `withStatus` names the reader's
// status in the message. Ends at once when the window fills up.
void OpenFiles(const std::vector<std::string>& paths, bool withStatus) {
    for (const std::string& path : paths) {
        if (WorkspaceAddFile(0) == 0) {
            ui::MessagePopup(kAddTitle, kAddText);
            return;
        }
        const int status = WorkspaceFileLoad(path.c_str());
        if (status == 1) continue;
        char message[96];
        std::snprintf(message, sizeof message, "File selected is not a valid data file (%d).", status);
        DropUnreadable(withStatus ? message : kInvalidText);
    }
    WorkspaceUpdatePanel();
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Save dialog of the Save As commands, started in the program's folder.
bool ChooseSavePath(const std::string& defaultName, const char* types, const char* title, char* path) {
    char folder[kWorkspacePathChars] = "";
    return SaveFileSelect(folder, defaultName.c_str(), types, title, path) == 1;
}

std::string GeneratedName(const char* prefix, const char* extension) {
    char name[SPECTRAL_FILE_NAME_CHARS] = "";
    char path[SPECTRAL_FILE_PATH_CHARS] = "";
    GenerateFileName(prefix, "", extension, name, path);
    return path;
}

std::string PathOf(const WorkspaceFile& file) { return std::string(file.path, strnlen(file.path, sizeof file.path)); }

}  // namespace

void parseDataSupplemental(const SpectralFile* spec, int flags[2]) {
    if (!flags) return;
    flags[0] = flags[1] = 0;
    if (!spec) return;
    const int lines = std::clamp(static_cast<int>(spec->infoCount), 0, KV_INFO_LINES);
    for (int i = 0; i < lines; ++i) {
        std::string line(spec->info[i], strnlen(spec->info[i], KV_INFO_CHARS));
        for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (Contains(line, "[integration time compensation]"))
            flags[0] = Contains(line, "true") ? 1 : 0;
        else if (Contains(line, "[background subtract]"))
            flags[1] = Contains(line, "true") ? 1 : 0;
    }
}

int WorkspaceFileLoad(const char* path) {
    const int weighting = WeightingIlluminant();
    WorkspaceFile* file = CurrentFile();
    if (!file) return 0;
    const int status = ReadSpectralFileIn(path, &file->spectrum, &file->info, 0);
    if (status != 1) return status;
    if (!(file->spectrum.pointCount >= 2)) return kTooFewPoints;
    file->analysis.unitType = file->info.unitType;
    Analyse(*file, file->analysis.unitType, weighting);
    TakePath(*file, path);
    return status;
}

int WorkspaceLoadDragDropFiles() {
    const int panel = CurrentPanel();
    if (panel <= 0) return 1;
    for (const std::string& path : ui::DroppedFiles(panel)) {
        if (WorkspaceAddFile(0) == 0) {
            ui::MessagePopup(kAddTitle, kAddText);
            return -1;
        }
        if (WorkspaceFileLoad(path.c_str()) != 1) DropUnreadable(kInvalidText);
    }
    return 1;
}

void WorkspaceFileOpen(int, int, void*, int) {
    const bool ownFolder = strnlen(g_WorkspaceDefaultDirectory, kWorkspacePathChars) >= kMinimumFolderChars;
    const std::vector<std::string> paths =
        ChooseFiles(ownFolder ? std::string(g_WorkspaceDefaultDirectory) : std::string(__GetProjectDir_()));
    if (paths.empty()) return;
    OpenFiles(paths, true);
}

void WorkspaceFileOpenSimpleSpectral(int, int, void*, int) {
    const std::vector<std::string> paths = ChooseFiles(__GetProjectDir_());
    if (paths.empty()) return;
    OpenFiles(paths, false);
}

void WorkspaceFileOpenFeathra(int, int, void*, int) {
    const int weighting = WeightingIlluminant();
    const std::vector<std::string> paths = ChooseFiles(__GetProjectDir_());
    if (paths.empty()) return;
    for (const std::string& path : paths) {
        if (WorkspaceAddFile(0) == 0) {
            ui::MessagePopup(kAddTitle, kAddText);
            return;
        }
        WorkspaceFile* file = CurrentFile();
        // Each file is read into a record of its own, and the spectrum is
        // filled only from a file that read: a refused file (a grid beyond
        // the record's arrays among them) leaves nothing behind, and a file
        // without the extended block takes no exposure time from another.
        if (!file || ReadFeathraFileIn(path.c_str(), &file->spectrum) != 1) {
            DropUnreadable(kInvalidText);
            continue;
        }
        // Analysed as counts: the record's unit type is not taken from the data file.
        Analyse(*file, 0, weighting);
        TakePath(*file, path.c_str());
    }
    WorkspaceUpdatePanel();
}

void FileSave(int, int, void*, int) {
    WorkspaceFile* file = CurrentFile();
    std::string name = g_WorkspaceFileCount[g_WorkspaceWindow] > 0 && file ? PathOf(*file) : "";
    if (!file || name.empty()) name = GeneratedName("SpectralScan", "csv");
    if (name.size() < 2) name = ".csv";
    char path[SPECTRAL_FILE_PATH_CHARS] = "";
    if (!ChooseSavePath(name, "*.csv", "Save Spectral File", path)) return;
    if (!file) return;
    AnalysisSelection selection{};
    AnalysisSetup_GetPanelSettings(&selection);
    parseDataSupplemental(&file->spectrum, WorkspaceSupplementalFlags);
    auto scratch = std::make_unique<SpectralFile>();
    const SpectralFileInfo& info = file->info;
    const int status = SaveSpectralDataToDisk(
        path, "SpectralScan", "", 1, &selection, file->spectrum.wavelength, file->spectrum.value,
        static_cast<int>(file->spectrum.pointCount), info.timestamp, info.integrationTimeMs,
        WorkspaceSupplementalFlags[0], info.averages, WorkspaceSupplementalFlags[1], file->analysis, 0,
        info.temperatureC, info.pulseWidthMs, scratch.get());
    if (status == 1) {
        CopyPath(file->path, path);
        file->saved = 1;
    } else {
        ui::MessagePopup(kSaveErrorTitle, kSaveErrorText);
    }
    WorkspaceUpdatePanel();
}

void FileSaveSimpleSpectral(int, int, void*, int) {
    char path[SPECTRAL_FILE_PATH_CHARS] = "";
    if (!ChooseSavePath(GeneratedName("SpectralScan", "csv"), "*.csv", "Save File in Simple Spectral Format", path))
        return;
    WorkspaceFile* file = CurrentFile();
    if (!file) return;
    if (SaveSpectralScanToDisk2(path, "SpectralScan ", "", file->spectrum, 1) == 1)
        file->saved = 1;
    else
        ui::MessagePopup(kSaveErrorTitle, kSaveErrorText);
    WorkspaceUpdatePanel();
}

void FileSaveFeathra2X(int, int, void*, int) {
    WorkspaceFile* file = CurrentFile();
    std::string name = file ? PathOf(*file) : "";
    if (name.empty()) name = GeneratedName("Spectral", "dat");
    char path[SPECTRAL_FILE_PATH_CHARS] = "";
    if (!ChooseSavePath(name, "*.dat", "Save Spectral File", path)) return;
    if (!file) return;
    if (WriteSpectralFileInLegacyFeathra2x(path, &file->spectrum) == 1)
        file->saved = 1;
    else
        ui::MessagePopup(kSaveErrorTitle, kSaveErrorText);
    WorkspaceUpdatePanel();
}
