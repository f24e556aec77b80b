/*
 * Reads and writes the workspace settings file as two groups of key lines: the analysis set-up
 * panel's seven values and a window's two graph wavelength limits. Each group is read by
 * ReadSettingsFile straight into its panel's controls. Saving either group rewrites the whole
 * file: the other group's existing lines are read first, then the saved group is written, followed
 * by those kept lines and the closing text, and the writer commits only when no stream error
 * occurred. The group saved last therefore comes first in the file.
 */
#include "workspace_settings.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/ui/ui.h"
#include "platform/win/regular_file.h"
#include "settings_lines.h"
#include "workspace.h"
#include "workspace_display.h"
#include "workspace_main.h"

namespace {

// Entry k matches entry k of kAnalysisLayout; the static assertion checks only that the counts
// agree.
constexpr const char* kAnalysisKeys[] = {
    "; Workspace Analysis Default Illuminant",
    "; Workspace Analysis Custom Illuminant x",
    "; Workspace Analysis Custom Illuminant y",
    "; Scan Analysis Reflectanct/Transmittance Illuminant",
    "; Apply Spectral Band Limit",
    "; Spectral Band Limit Start Wavelength",
    "; Spectral Band Limit End Wavelength",
};
constexpr const char* kGraphKeys[] = {"; Graph Low Wavelength", "; Graph High Wavelength"};

// The analysis group as written: the value's format with its gap, the kind
// the reader converts by, the control.
struct AnalysisKey {
    // Prints the value and then the key, with a gap that differs from line to line: the first
    // entry writes 5 as "5   ; Workspace Analysis Default Illuminant".
    const char* format;
    SettingKind kind;
    int control;
};
constexpr AnalysisKey kAnalysisLayout[] = {
    {"%d   %s", SettingKind::Int, ANALSETPNL_DOMINANTWLILLUMINANT},
    {"%f   %s", SettingKind::Float, ANALSETPNL_DWLCUSTILLUM_X},
    {"%f   %s", SettingKind::Float, ANALSETPNL_DWLCUSTILLUM_Y},
    {"%d %s", SettingKind::Int, ANALSETPNL_REFLECTANCTWEIGHTILL},
    {"%d    %s", SettingKind::Int, ANALSETPNL_SPECTRALBANDLIMIT},
    {"%d    %s", SettingKind::Int, ANALSETPNL_SPECTRALBANDSTARTWL},
    {"%d    %s", SettingKind::Int, ANALSETPNL_SPECTRALBANDENDWL},
};
static_assert(std::size(kAnalysisLayout) == std::size(kAnalysisKeys));
constexpr int kGraphControls[] = {WORKPNL_LOWWLDISPLAY, WORKPNL_HIGHWLDISPLAY};
static_assert(std::size(kGraphControls) == std::size(kGraphKeys));

constexpr char kClosingText[] = "Any value removed from this file will default to the program default value";
constexpr char kAnalysisHeading[] = "; ---------      Workspace Analysis      --------";

// Builds one entry per key with its kind and control; -1 when the panel is not loaded or the
// reader returns anything but 1.
int ReadGroup(int panel, std::span<const char* const> keys, auto kindOf, auto controlOf) {
    if (panel <= 0) return -1;
    std::vector<SettingsEntry> entries;
    for (size_t k = 0; k < keys.size(); ++k) entries.push_back({keys[k], kindOf(k), panel, controlOf(k)});
    return ReadSettingsFile(kWorkspaceSettingsFile, entries) == 1 ? 1 : -1;
}

// The lines of the file that the other group's reader would apply and this
// group's reader would not.
std::vector<std::string> OtherGroupLines(std::span<const char* const> own, std::span<const char* const> other) {
    std::vector<std::string> kept;
    std::FILE* file = win::OpenRegularFile(kWorkspaceSettingsFile, "rb");
    if (!file) return kept;
    std::string line;
    while (ReadSettingsLine(file, &line))
        if (MatchSettingsKey(line.c_str(), other) >= 0 && MatchSettingsKey(line.c_str(), own) < 0)
            kept.push_back(line);
    std::fclose(file);
    return kept;
}

// Writes the file anew through `body`; 1, or -1 with the old file kept.
template <typename Body>
int WriteGroup(std::span<const char* const> own, std::span<const char* const> other, Body body) {
    // Read before the writer is made, so the kept lines come from the file as it was before this
    // save.
    const std::vector<std::string> kept = OtherGroupLines(own, other);
    SettingsFileWriter writer(kWorkspaceSettingsFile);
    std::FILE* file = writer.file();
    if (!file) return -1;
    body(file);
    for (const auto& line : kept) WriteSettingsLine(file, "%s", line.c_str());
    WriteSettingsFrameTail(file, kClosingText);
    if (std::ferror(file)) return -1;
    return writer.Commit() ? 1 : -1;
}

}  // namespace

std::span<const char* const> WorkspaceAnalysisSettingsKeys() { return kAnalysisKeys; }
std::span<const char* const> WorkspaceGraphSettingsKeys() { return kGraphKeys; }

int WorkspaceLoadSettings() {
    return ReadGroup(
        g_WorkspaceAnalysisPanel, kAnalysisKeys, [](size_t k) { return kAnalysisLayout[k].kind; },
        [](size_t k) { return kAnalysisLayout[k].control; });
}

int WorkspaceSaveSettings() {
    const int panel = g_WorkspaceAnalysisPanel;
    if (panel <= 0) return -1;
    return WriteGroup(kAnalysisKeys, kGraphKeys, [panel](std::FILE* file) {
        WriteSettingsFrameHead(file, "; Workspace Software Settings", "");
        WriteSettingsLine(file, "%s", kAnalysisHeading);
        for (size_t k = 0; k < std::size(kAnalysisLayout); ++k) {
            const AnalysisKey& key = kAnalysisLayout[k];
            if (key.kind == SettingKind::Float) {
                float value = 0;
                ui::GetCtrlVal(panel, key.control, &value);
                // Float values go through as double to match the variadic "%f" format; the int
                // kinds pass as they are.
                WriteSettingsLine(file, key.format, static_cast<double>(value), kAnalysisKeys[k]);
            } else {
                int value = 0;
                ui::GetCtrlVal(panel, key.control, &value);
                WriteSettingsLine(file, key.format, value, kAnalysisKeys[k]);
            }
        }
    });
}

int WorkspaceLoadGraphSettings(int panel) {
    return ReadGroup(
        panel, kGraphKeys, [](size_t) { return SettingKind::Float; }, [](size_t k) { return kGraphControls[k]; });
}

int WorkspaceSaveGraphSettings(int panel) {
    if (panel <= 0) return -1;
    return WriteGroup(kGraphKeys, kAnalysisKeys, [panel](std::FILE* file) {
        // The graph group writes the frame line, a version line and a date line ahead of its two
        // values.
        WriteSettingsFrameLine(file);
        WriteSettingsLine(file, "%s", "");
        WriteSettingsLine(file, "; %s Workspace Version", "1.1");
        WriteSettingsDateLine(file);
        WriteSettingsLine(file, "%s", "");
        for (size_t k = 0; k < std::size(kGraphKeys); ++k) writeDoubleCtrl(file, panel, kGraphControls[k], kGraphKeys[k]);
    });
}

// Works on the current window's panel; a slot without one makes ReadGroup return -1.
int Workspace_LoadSetting() { return WorkspaceLoadGraphSettings(g_WorkspacePanels[g_WorkspaceWindow]); }
int Workspace_SaveSettings() { return WorkspaceSaveGraphSettings(g_WorkspacePanels[g_WorkspaceWindow]); }

void WorkspaceAnalysisSetup(int, int, void*, int) {
    if (g_WorkspaceAnalysisPanel > 0) ui::DisplayPanel(g_WorkspaceAnalysisPanel);
}

int WorkspaceAnalysisSetupDone(int, int, int event, void*, int, int) {
    if (event != ui::event::Commit) return 0;
    // Hides the set-up panel, saves its values, redraws the current graph and re-applies the
    // band-limit button to the current window.
    ui::HidePanel(g_WorkspaceAnalysisPanel);
    WorkspaceSaveSettings();
    WorkspaceUpdateGraph(g_WorkspaceDwlIlluminant, g_WorkspaceCustomWhiteX, g_WorkspaceCustomWhiteY, 0);
    WorkspaceRefreshControls(g_WorkspacePanels[g_WorkspaceWindow]);
    return 0;
}
