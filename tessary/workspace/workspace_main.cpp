/*
 * Keeps up to ten workspace windows, each a slot with a panel handle, a file count and a
 * current-file number that index the fixed array of file records. Opening a window takes the
 * lowest free slot and loads the shared analysis and stray-light panels once; closing one clears
 * its slot and makes the lowest open slot current. WorkspaceAddFile and WorkspaceRemoveFile change
 * the current slot's count and current file, and callers then call WorkspaceUpdatePanel to rebuild
 * its list, title and graph. Panel callbacks switch the current slot on focus or click, copy a
 * file from one window to another by a click in one and a release in the other, and load dropped
 * files. The active region's scan record can be copied into a new record and analysed.
 */
#include "workspace_main.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "kvmath/unit_types.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui.h"
#include "spectral_scan.h"
#include "tessary_common.h"
#include "workspace.h"
#include "workspace_analysis_tree.h"
#include "workspace_display.h"
#include "workspace_files.h"
#include "workspace_settings.h"

// Static storage, so every count, current number and handle starts at 0, meaning no windows and no
// files before WorkspaceInitialize runs.
WorkspaceFile g_Workspace[kWorkspaceWindows][kWorkspaceMaxFiles];
int g_WorkspacePanels[kWorkspaceWindows] = {};
int g_WorkspaceFileCount[kWorkspaceWindows] = {};
int g_WorkspaceCurrentFile[kWorkspaceWindows] = {};

int g_WorkspaceWindow = 0;
int g_WorkspaceWindowCount = 0;
int g_WorkspaceParentPanel = 0;
int g_WorkspaceAnalysisPanel = 0;
int g_WorkspaceStrayLightPanel = 0;
int g_WorkspaceHeaderPanel = 0;
int g_WorkspacePropertiesPanel = 0;
int g_WorkspaceDwlIlluminant = 0;
float g_WorkspaceCustomWhiteX = 0;
float g_WorkspaceCustomWhiteY = 0;
char g_WorkspaceDefaultDirectory[kWorkspacePathChars] = "";
int g_WorkspaceLastPlot = 0;
int g_WorkspaceDragSourcePanel = 0;
int g_WorkspaceDragSourceWindow = 0;
int g_WorkspaceWindowMessageData[kWorkspaceWindows] = {};
// Used in turn by WorkspaceGraphColor, so the twelfth file of a window gets the first colour
// again.
const int WorkspaceGraphColors[kWorkspaceGraphColorCount] = {0xFF0000, 0x000000, 0x0000FF, 0xFF00FF,
                                                             0x800000, 0x000080, 0x008000, 0x008080,
                                                             0x808080, 0x00FF00, 0x00FFFF};

namespace {

constexpr char kPanelFile[] = "Workspace.uir";
constexpr char kMissingPanel[] = "Missing Panel";
// The only panel message whose data word WorkspacePnlMsgCallback keeps.
constexpr int kMessageDataEvent = 1004;

// Commands that need a file, and those that need two.
constexpr int kNeedOneFile[] = {
    WORKMENU_WSFILEMENU_SAVE,           WORKMENU_WSFILEMENU_PRINT,      WORKMENU_VIEW_DATA,
    WORKMENU_VIEW_NVISANALYSIS,         WORKMENU_VIEW_PROPERTIES,       WORKMENU_FUNCTIONS_EXTENDWL,
    WORKMENU_FUNCTIONS_INTERPOLATE,     WORKMENU_FUNCTIONS_INTEGRATE,   WORKMENU_FUNCTIONS_SMOOTHING,
    WORKMENU_FUNCTIONS_THRESHOLD,       WORKMENU_FUNCTIONS_STRAYLIGHT,
};
// WorkspaceRefreshControls dims these while a window holds fewer than two files, and the
// kNeedOneFile commands while it holds none.
constexpr int kNeedTwoFiles[] = {WORKMENU_FUNCTIONS_APPEND, WORKMENU_FUNCTIONS_TWOFILE,
                                 WORKMENU_FUNCTIONS_MULTIFILE};

// 0 while the current slot holds no window; callers test for a positive handle before using it.
int CurrentPanel() { return g_WorkspacePanels[g_WorkspaceWindow]; }

// The file WorkspaceAddFile has just reserved in the current window.
WorkspaceFile& NewestFile() { return g_Workspace[g_WorkspaceWindow][g_WorkspaceFileCount[g_WorkspaceWindow] - 1]; }

// The current record of a slot; null while the slot holds no current file.
WorkspaceFile* CurrentRecord(int slot) {
    if (slot < 0 || slot >= kWorkspaceWindows) return nullptr;
    const int n = g_WorkspaceCurrentFile[slot];
    // The current number counts from 1, so 0 (no current file) gives null, as does a number left
    // above a count that has since dropped.
    if (n < 1 || n > g_WorkspaceFileCount[slot]) return nullptr;
    return &g_Workspace[slot][n - 1];
}

// A slot is free when its handle is not positive; -1 when all ten are taken, which
// WorkspaceDisplayPanel takes as "show the current window again".
int LowestFreeSlot() {
    for (int i = 0; i < kWorkspaceWindows; ++i)
        if (g_WorkspacePanels[i] <= 0) return i;
    return -1;
}

int LowestOpenSlot() {
    for (int i = 0; i < kWorkspaceWindows; ++i)
        if (g_WorkspacePanels[i] > 0) return i;
    // Falls back to 0 when no slot is open, so g_WorkspaceWindow stays a valid index after the
    // last window closes.
    return 0;
}

// A fixed-size text field of a record as a string (the field may be full).
template <size_t N>
std::string Field(const char (&text)[N]) {
    // strnlen stops at N, so a field filled to the end with no terminator gives all N characters
    // without reading past it.
    return std::string(text, strnlen(text, N));
}

template <size_t N>
void CopyField(char (&out)[N], const std::string& text) {
    // Truncates to N - 1 characters and always terminates: with N = 4, "abcdef" is stored as
    // "abc".
    const size_t n = std::min(text.size(), N - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// Panel 0 is the "no pending drag" mark that LeftClickUp tests.
void ForgetDragSource() {
    g_WorkspaceDragSourcePanel = 0;
    g_WorkspaceDragSourceWindow = 0;
}

// Copies the remembered source window's current file into a new file of
// the current window. Nothing when that window was closed or emptied since
// the click.
void CopyFromDragSource() {
    const int source = g_WorkspaceDragSourceWindow;
    // The handle saved at click time must still sit in that slot, so a window closed and replaced
    // in the same slot by one with a different handle stops the copy.
    if (source < 0 || source >= kWorkspaceWindows || g_WorkspacePanels[source] != g_WorkspaceDragSourcePanel) return;
    const WorkspaceFile* from = CurrentRecord(source);
    if (!from) return;
    // The source slot differs from the current one (a release in the clicked panel forgets the
    // drag instead), so `from` does not point at the record WorkspaceAddFile clears here; a full
    // window of 250 files makes it fail.
    if (WorkspaceAddFile(0) == 0) {
        ui::MessagePopup("Error Adding File", "Unable to Add another File to Workspace");
        return;
    }
    WorkspaceFile& to = NewestFile();
    // The colour comes from the source and replaces the one chosen by position; activePanel keeps
    // the value WorkspaceAddFile set and bandApplied stays 0.
    std::memcpy(to.path, from->path, sizeof to.path);
    to.color = from->color;
    to.spectrum = from->spectrum;
    to.info = from->info;
    to.analysis = from->analysis;
    to.saved = from->saved;
}

void RedrawCurrentGraph() {
    // Every redraw takes the shared illuminant and custom white point read from the analysis
    // set-up.
    WorkspaceUpdateGraph(g_WorkspaceDwlIlluminant, g_WorkspaceCustomWhiteX, g_WorkspaceCustomWhiteY, 0);
}

}  // namespace

void WorkspaceDisplayPanel(void*) {
    const int slot = LowestFreeSlot();
    // With no free slot nothing is loaded and the code below shows the current window again; the
    // window count grows only for a new slot.
    if (slot >= 0) {
        const int panel = ui::LoadPanel(g_WorkspaceParentPanel, kPanelFile, WORKPNL);
        if (panel < 0) {
            ui::MessagePopup(kMissingPanel, "Workspace.uir panel missing?");
            return;
        }
        g_WorkspacePanels[slot] = panel;
        g_WorkspaceFileCount[slot] = 0;
        g_WorkspaceCurrentFile[slot] = 0;
        ui::EnableDragAndDrop(panel);
        g_WorkspaceWindow = slot;
        ++g_WorkspaceWindowCount;
    }
    const int panel = CurrentPanel();
    // The analysis panel is loaded once for all windows and must exist before its controls are
    // read further down; WorkspaceLoadSettings fills those controls from the settings file.
    if (g_WorkspaceAnalysisPanel == 0) {
        const int analysis = ui::LoadPanel(g_WorkspaceParentPanel, kPanelFile, ANALSETPNL);
        if (analysis < 0) {
            ui::MessagePopup(kMissingPanel, "Workspace.uir panel missing?");
            return;
        }
        g_WorkspaceAnalysisPanel = analysis;
        WorkspaceLoadSettings();
        // Only the first window's tree gets these items.
        ui::InsertCtrlMenuSeparator(panel, WORKPNL_ANALYSISTREE);
        ui::NewCtrlMenuItem(panel, WORKPNL_ANALYSISTREE, "Show All", WorkspaceTreeListShowAll, nullptr);
        ui::NewCtrlMenuItem(panel, WORKPNL_ANALYSISTREE, "Hide Item", WorkspaceTreeListHideItem, nullptr);
    }
    if (g_WorkspaceStrayLightPanel == 0) {
        const int strayLight = ui::LoadPanel(g_WorkspaceParentPanel, kPanelFile, WKSLREGION);
        if (strayLight < 0) {
            ui::MessagePopup(kMissingPanel, "Stray Light Region panel is missing.");
            return;
        }
        g_WorkspaceStrayLightPanel = strayLight;
    }
    // The tree is emptied each time the window is shown, including a window shown again.
    ui::DeleteTreeItems(panel, WORKPNL_ANALYSISTREE);
    ui::DisplayPanel(panel);
    WorkspaceRefreshControls(panel);
    // These globals are refreshed from the set-up panel only here, when a window is opened or
    // shown again.
    ui::GetCtrlVal(g_WorkspaceAnalysisPanel, ANALSETPNL_DOMINANTWLILLUMINANT, &g_WorkspaceDwlIlluminant);
    ui::GetCtrlVal(g_WorkspaceAnalysisPanel, ANALSETPNL_DWLCUSTILLUM_X, &g_WorkspaceCustomWhiteX);
    ui::GetCtrlVal(g_WorkspaceAnalysisPanel, ANALSETPNL_DWLCUSTILLUM_Y, &g_WorkspaceCustomWhiteY);
    ui::EnableDragAndDrop(panel);
    // Reads the graph wavelength limits into the current window, which by now is the new one when
    // a slot was taken.
    Workspace_LoadSetting();
}

int WorkspaceAddFile(int mode) {
    const int w = g_WorkspaceWindow;
    int& count = g_WorkspaceFileCount[w];
    if (count >= kWorkspaceMaxFiles) return 0;
    // Read before the count grows, so it names the file current before this one, which mode 1
    // copies from.
    const int source = g_WorkspaceCurrentFile[w];
    ++count;
    g_WorkspaceCurrentFile[w] = count;
    WorkspaceFile& file = g_Workspace[w][count - 1];
    // Clears whatever an earlier, since-removed file left in this record.
    std::memset(&file, 0, sizeof file);
    // The derivative takes everything from the file it derives from, which
    // need not be the last one.
    if (mode == 1 && count > 1 && source >= 1 && source < count) {
        const WorkspaceFile& from = g_Workspace[w][source - 1];
        std::string header = Field(from.spectrum.header);
        // An empty header stays empty rather than becoming " - Modified".
        if (!header.empty()) header += " - Modified";
        CopyField(file.spectrum.header, header);
        std::memcpy(file.spectrum.unitName, from.spectrum.unitName, sizeof file.spectrum.unitName);
        file.analysis.unitType = from.analysis.unitType;
        file.spectrum.infoCount = from.spectrum.infoCount;
        std::memcpy(file.spectrum.info, from.spectrum.info, sizeof file.spectrum.info);
    }
    file.activePanel = ui::GetActivePanel();
    WorkspaceRefreshControls(CurrentPanel());
    // Colour by 0-based position: index 11 wraps round to the first colour.
    file.color = WorkspaceGraphColor(count - 1);
    return 1;
}

int WorkspaceRemoveFile(int n) {
    const int w = g_WorkspaceWindow;
    int& count = g_WorkspaceFileCount[w];
    if (n < 1 || n > count) return 0;
    // Later records move down one place: with five files, removing file 2 moves files 3 to 5 into
    // places 2 to 4.
    for (int k = n; k < count; ++k) g_Workspace[w][k - 1] = g_Workspace[w][k];
    --count;
    // The last file becomes current; removing the only file leaves 0, meaning no current file.
    g_WorkspaceCurrentFile[w] = count;
    WorkspaceRefreshControls(CurrentPanel());
    return 1;
}

int WorkspaceGraphColor(int index) {
    if (index < 0) index = 0;
    while (index > kWorkspaceGraphColorCount - 1) index -= kWorkspaceGraphColorCount;
    return WorkspaceGraphColors[index];
}

void WorkspaceRefreshControls(int panel) {
    if (panel <= 0) return;
    int bandLimit = 0;
    // Without the analysis panel, bandLimit stays 0, so the band button is dimmed and hidden.
    if (g_WorkspaceAnalysisPanel > 0)
        ui::GetCtrlVal(g_WorkspaceAnalysisPanel, ANALSETPNL_SPECTRALBANDLIMIT, &bandLimit);
    ui::SetCtrlAttribute(panel, WORKPNL_APPLYSPECTRALBAND, ui::Attr::Dimmed, bandLimit ? 0 : 1);
    ui::SetCtrlAttribute(panel, WORKPNL_APPLYSPECTRALBAND, ui::Attr::Visible, bandLimit ? 1 : 0);

    const int count = g_WorkspaceFileCount[g_WorkspaceWindow];
    char info[32];
    // Text "slot,count", for example "2,5"; written to the current window's panel, and the count
    // used here and below is always the current window's, whichever panel is passed.
    std::snprintf(info, sizeof info, "%d,%d", g_WorkspaceWindow, count);
    if (CurrentPanel() > 0) ui::SetCtrlVal(CurrentPanel(), WORKPNL_PNLINFO, info);

    const int menuBar = ui::GetPanelMenuBar(panel);
    // A command needing one file is dimmed at count 0; one needing two is dimmed at counts 0 and
    // 1.
    for (const int item : kNeedOneFile) ui::SetMenuBarAttribute(menuBar, item, ui::Attr::Dimmed, count < 1 ? 1 : 0);
    for (const int item : kNeedTwoFiles) ui::SetMenuBarAttribute(menuBar, item, ui::Attr::Dimmed, count < 2 ? 1 : 0);
    ui::SetCtrlAttribute(panel, WORKPNL_MATHPERFORM, ui::Attr::Dimmed, count < 1 ? 1 : 0);
}

void WorkspaceUpdatePanel() {
    const int panel = CurrentPanel();
    if (panel <= 0) return;
    const int w = g_WorkspaceWindow;
    ui::ClearListCtrl(panel, WORKPNL_DESCRIPTIONS);
    const int count = g_WorkspaceFileCount[w];
    const WorkspaceFile* current = CurrentRecord(w);
    // An empty window shows no tree, a redrawn graph and the "No Files Loaded" title.
    if (count < 1 || !current) {
        ui::DeleteTreeItems(panel, WORKPNL_ANALYSISTREE);
        RedrawCurrentGraph();
        ui::SetPanelAttribute(panel, ui::Attr::Title, "No Files Loaded");
        return;
    }
    // Title falls back from the header to what __PathNameOnly gives for the path, then "(none)";
    // an unsaved file adds "*".
    std::string title = Field(current->spectrum.header);
    if (title.empty()) title = __PathNameOnly(Field(current->path).c_str());
    if (title.empty()) title = "(none)";
    if (current->saved == 0) title += "*";
    ui::SetPanelAttribute(panel, ui::Attr::Title, title.c_str());

    for (int i = 0; i < count; ++i) {
        const WorkspaceFile& file = g_Workspace[w][i];
        std::string label = __PathNameOnly(Field(file.path).c_str());
        const std::string header = Field(file.spectrum.header);
        // List label prefers the path's name; a file made in memory shows its header after "No
        // filename - ".
        if (label.empty()) label = header.empty() ? "(none)" : "No filename - " + header;
        // Each item's value is the file number from 1; the selection set below is 0-based.
        ui::InsertListItem(panel, WORKPNL_DESCRIPTIONS, -1, label.c_str(), i + 1);
    }
    ui::SetCtrlIndex(panel, WORKPNL_DESCRIPTIONS, g_WorkspaceCurrentFile[w] - 1);
    RedrawCurrentGraph();
}

int WorkspacePanelIDtoIndex(int panel) {
    for (int i = 0; i < kWorkspaceWindows; ++i)
        if (g_WorkspacePanels[i] > 0 && g_WorkspacePanels[i] == panel) return i;
    return kWorkspaceWindows;
}

void WorkspaceClosePanel(int panel) {
    const int slot = WorkspacePanelIDtoIndex(panel);
    if (slot >= kWorkspaceWindows) return;
    // The closing window's graph limits are saved before its panel is discarded.
    WorkspaceSaveGraphSettings(panel);
    g_WorkspaceFileCount[slot] = 0;
    g_WorkspaceCurrentFile[slot] = 0;
    ui::DisableDragAndDrop(panel);
    ui::DiscardPanel(panel);
    g_WorkspacePanels[slot] = 0;
    // Only a drag started in this window is forgotten; one started in another window stays
    // pending.
    if (g_WorkspaceDragSourcePanel == panel) ForgetDragSource();
    g_WorkspaceWindow = LowestOpenSlot();
    // Guarded so the count never drops below 0.
    if (g_WorkspaceWindowCount > 0) --g_WorkspaceWindowCount;
    if (g_WorkspaceAnalysisPanel > 0) ui::HidePanel(g_WorkspaceAnalysisPanel);
}

void WorkspaceHidePanel() {
    if (CurrentPanel() > 0) ui::HidePanel(CurrentPanel());
    if (g_WorkspaceAnalysisPanel > 0) ui::HidePanel(g_WorkspaceAnalysisPanel);
    WorkspaceCleanup();
    // The hidden window's list and title already say it is empty when it is
    // shown again.
    WorkspaceUpdatePanel();
}

// Records are not cleared; their contents stay until WorkspaceAddFile reserves them again.
void WorkspaceCleanup() {
    g_WorkspaceFileCount[g_WorkspaceWindow] = 0;
    g_WorkspaceCurrentFile[g_WorkspaceWindow] = 0;
}

void WorkspaceShutdown() {
    for (int i = 0; i < kWorkspaceWindows; ++i) {
        // Every slot is emptied, its files dropped and the current slot reset to 0.
        if (g_WorkspacePanels[i] > 0) ui::DiscardPanel(g_WorkspacePanels[i]);
        g_WorkspacePanels[i] = 0;
        g_WorkspaceFileCount[i] = 0;
        g_WorkspaceCurrentFile[i] = 0;
    }
    g_WorkspaceWindow = 0;
    g_WorkspaceWindowCount = 0;
    ForgetDragSource();
}

void WorkspaceInitialize(int parentPanel) {
    g_WorkspaceParentPanel = parentPanel;
    // Only the current slot's counters are cleared; other slots and panel handles are untouched.
    WorkspaceCleanup();
    g_WorkspaceDwlIlluminant = 0;
    g_WorkspaceCustomWhiteX = 0;
    g_WorkspaceCustomWhiteY = 0;
    std::memset(g_WorkspaceWindowMessageData, 0, sizeof g_WorkspaceWindowMessageData);
}

void WorkspaceSetDefaultDirectory(const char* folder) {
    if (!folder) return;
    // A folder longer than 511 characters is cut to fit the buffer.
    CopyField(g_WorkspaceDefaultDirectory, folder);
}

void pexatoWorkspaceData() {
    int weighting = 0;
    // Reflectance weighting from the analysis set-up; 0 while that panel is not loaded.
    if (g_WorkspaceAnalysisPanel > 0)
        ui::GetCtrlVal(g_WorkspaceAnalysisPanel, ANALSETPNL_REFLECTANCTWEIGHTILL, &weighting);
    if (WorkspaceAddFile(0) == 0) {
        ui::MessagePopup("Workspace Error", "Error adding file to Workspace window.");
        return;
    }
    WorkspaceFile& file = NewestFile();
    // An active region outside the scan records falls back to record 0.
    const int region = g_ActiveRegion >= 0 && g_ActiveRegion < kScanRecords ? g_ActiveRegion : 0;
    const ScanRecord& scan = g_ScanRecords[region];
    SpectralFile& spectrum = file.spectrum;
    // Start and end to whole nanometres; the arrays keep the scan's own wavelengths.
    spectrum.startWavelength = std::trunc(scan.startWl);
    spectrum.endWavelength = std::trunc(scan.endWl);
    float points = std::trunc(scan.pointCount);
    // NaN fails the comparison and, like a negative count, becomes 0; the count is capped at
    // KV_MAX_POINTS, so 1024.7 becomes 1024 points.
    if (!(points >= 0)) points = 0;
    if (points > KV_MAX_POINTS) points = KV_MAX_POINTS;
    spectrum.pointCount = points;
    const int n = static_cast<int>(points);
    std::memcpy(spectrum.wavelength, scan.wavelength, sizeof(float) * n);
    std::memcpy(spectrum.value, scan.value, sizeof(float) * n);
    const std::string timestamp = Field(scan.timestamp);
    // The header becomes "Spectral Scan " and the scan's timestamp.
    CopyField(spectrum.header, "Spectral Scan " + timestamp);
    const int unitType = scan.analysis.unitType;
    const char* unitName = GetUnitName(unitType);
    CopyField(spectrum.unitName, unitName ? unitName : "");
    file.info.unitType = unitType;
    file.info.averages = scan.averages;
    file.info.integrationTimeMs = static_cast<float>(scan.integrationTimeMs);
    file.info.optometerReference = static_cast<double>(scan.optometerReference);
    file.info.referenceValid = scan.referenceValid;
    CopyField(file.info.timestamp, timestamp);
    file.analysis.unitType = unitType;
    // A new scan counts as saved, so the title shows no "*".
    file.saved = 1;
    // The analysis runs on the n copied points and writes its results into the record's analysis;
    // WorkspaceUpdatePanel must run afterwards to show the file.
    SpectralAnalysis2(spectrum.wavelength, spectrum.value, n, 0, unitType, 0, 0, 0, weighting, 0, &file.analysis);
}

int RetrieveLastScanData(int, int, int event, void*, int, int) {
    if (event != ui::event::Commit) return 0;
    pexatoWorkspaceData();
    WorkspaceUpdatePanel();
    return 0;
}

bool WorkspaceTakesEveryScan() {
    const int panel = CurrentPanel();
    if (panel < 1) return false;
    int always = 0;
    ui::GetCtrlVal(panel, WORKPNL_ALWAYSGETDATA, &always);
    // Only the value 1 counts as on.
    return always == 1;
}

// ---- Callbacks of the window panel and its menu ----

int WorkspacePanelCallback(int panel, int event, void*, int, int) {
    const int slot = WorkspacePanelIDtoIndex(panel);
    if (slot >= kWorkspaceWindows) return 0;
    switch (event) {
        case ui::event::LeftClick:
            // A click remembers this window as a possible copy source; the copy happens on release
            // in a different window.
            g_WorkspaceDragSourcePanel = panel;
            g_WorkspaceDragSourceWindow = slot;
            break;
        case ui::event::GotFocus:
            g_WorkspaceWindow = slot;
            break;
        case ui::event::LeftClickUp:
            g_WorkspaceWindow = slot;
            if (g_WorkspaceDragSourcePanel == 0) break;
            // Releasing in the same window cancels the pending copy.
            if (g_WorkspaceDragSourcePanel == panel)
                ForgetDragSource();
            else
                CopyFromDragSource();
            break;
        case ui::event::FilesDropped:
            WorkspaceLoadDragDropFiles();
            WorkspaceUpdatePanel();
            break;
        default:
            break;
    }
    return 0;
}

int Descriptions(int panel, int control, int event, void*, int, int) {
    if (event != ui::event::Commit) return 0;
    int index = -1;
    ui::GetCtrlIndex(panel, control, &index);
    // The list index is 0-based; -1 from an empty list or an index past the count is ignored.
    if (index >= 0 && index < g_WorkspaceFileCount[g_WorkspaceWindow]) {
        g_WorkspaceCurrentFile[g_WorkspaceWindow] = index + 1;
        WorkspaceUpdatePanel();
    }
    return 0;
}

int RemoveFileFromWorkspace(int, int, int event, void*, int, int) {
    if (event != ui::event::Commit) return 0;
    // With no current file WorkspaceRemoveFile refuses number 0 and changes nothing, but the list
    // is still rebuilt.
    WorkspaceRemoveFile(g_WorkspaceCurrentFile[g_WorkspaceWindow]);
    WorkspaceUpdatePanel();
    return 0;
}

int CloseX(int panel, int, int event, void*, int, int) {
    // Closes the window that owns the button, not necessarily the current one.
    if (event == ui::event::Commit) WorkspaceClosePanel(panel);
    return 0;
}

void WorkspaceFileExit(int, int, void*, int) { WorkspaceHidePanel(); }

int MathAction(int panel, int, int event, void*, int, int) {
    // Moves focus from the action to its value and, once a file exists, on to the perform button.
    if (event == ui::event::Commit) ui::SetActiveCtrl(panel, WORKPNL_MATHACTIONVALUE);
    return 0;
}

int MathValue(int panel, int, int event, void*, int, int) {
    if (event == ui::event::Commit && g_WorkspaceFileCount[g_WorkspaceWindow] >= 1)
        ui::SetActiveCtrl(panel, WORKPNL_MATHPERFORM);
    return 0;
}

void WorkspaceHelpContents(int, int, void*, int) {}

int CIEDiagramDisplay(int, int, int, void*, int, int eventData2) { return eventData2; }

int WorkspacePnlMsgCallback(int, int message, unsigned* wParam, unsigned*, void*) {
    if (message == kMessageDataEvent && wParam)
        g_WorkspaceWindowMessageData[g_WorkspaceWindow] = static_cast<int>(*wParam);
    return 0;
}

int SendMessageToSecondCB(int, int, unsigned*, unsigned*, void*) { return 0; }
