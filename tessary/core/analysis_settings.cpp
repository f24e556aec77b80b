/*
 * Drives the analysis setup panel and its weighting-file subpanel, whose handles are kept in two
 * file-level variables that are zero while not loaded. LoadPanel loads both panels, then
 * LoadSettings fills their controls from the settings file. SaveSettings writes them back in the
 * same key order, and GetPanelSettings copies the switches into an AnalysisSelection. kKeys sets
 * which controls are saved to the file, and kSwitches sets which reach the selection. The event
 * callbacks at the end act only on commit events and always return 0.
 */
#include "analysis_settings.h"

#include "analysissettings.h"
#include "settings_lines.h"
#include "spectral_data_files.h"
#include "tessary_common.h"

#include "platform/ui/ui.h"
#include "platform/win/regular_file.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kPanelFile = "AnalysisSettings.uir";
constexpr const char* kSettingsFile = "AnalysisSettings.txt";

// 0 means the panel is not loaded; both are reset to 0 on a load failure and when the panels
// close.
int s_settingsPanel = 0;
int s_filePanel = 0;

enum class KeyKind { Int, Real, Path };

// One line of the settings file; the gap is written between value and key.
struct AnalysisKey {
    const char* key;
    KeyKind kind;
    int control;
    int nameControl;  // paths: the box of the file-name part
    // The spacing written after the value: three spaces for most switches, two for paths, and one
    // for the last six keys.
    const char* gap;
};

// This order fixes the order of the lines in the saved file. MatchSettingsKey returns an index
// into kKeyTexts that is used directly here, so both tables must keep the same order.
constexpr AnalysisKey kKeys[] = {
    {"; Scan Analysis View Date/Time", KeyKind::Int, SETANALPNL_DATETIME, 0, "   "},
    {"; Scan Analysis View CRI", KeyKind::Int, SETANALPNL_CRI, 0, "   "},
    {"; Scan Analysis View Extended CRI", KeyKind::Int, SETANALPNL_CRI_EXTENDED, 0, "   "},
    {"; Scan Analysis Extended CRI R15 Weighting File", KeyKind::Path, FILESETPNL_R15FILE_FULLPATH,
     FILESETPNL_R15FILE, "  "},
    {"; Scan Analysis Extended CRI R16 Weighting File", KeyKind::Path, FILESETPNL_R16FILE_FULLPATH,
     FILESETPNL_R16FILE, "  "},
    {"; Scan Analysis View CCT", KeyKind::Int, SETANALPNL_CCT, 0, "   "},
    {"; Scan Analysis View Duv", KeyKind::Int, SETANALPNL_DUV, 0, "   "},
    {"; Scan Analysis View Gamut Area Index", KeyKind::Int, SETANALPNL_GAMUTAREAINDEX, 0, "   "},
    {"; Scan Analysis View Color Fidelity", KeyKind::Int, SETANALPNL_COLORFIDELITY, 0, "   "},
    {"; Scan Analysis View Peak Wavelength", KeyKind::Int, SETANALPNL_PEAKWL, 0, "   "},
    {"; Scan Analysis View Centroid Wavelength", KeyKind::Int, SETANALPNL_CENTROIDWL, 0, "   "},
    {"; Scan Analysis View Dominant Wavelength", KeyKind::Int, SETANALPNL_DOMINANTWL, 0, "   "},
    {"; Scan Analysis View Color Purity", KeyKind::Int, SETANALPNL_COLORPURITY, 0, "   "},
    {"; Scan Analysis View FWHM", KeyKind::Int, SETANALPNL_FWHM, 0, "   "},
    {"; Scan Analysis View CIE 1931 2deg", KeyKind::Int, SETANALPNL_CIE1931DEG2, 0, "   "},
    {"; Scan Analysis View CIE 1931 10deg", KeyKind::Int, SETANALPNL_CIE1931DEG10, 0, "   "},
    {"; Scan Analysis View CIE 1976 UCS", KeyKind::Int, SETANALPNL_CIE1976UCS, 0, "   "},
    {"; Scan Analysis use 10 deg Observer for Luv & Lab", KeyKind::Int, SETANALPNL_LUVLABOBSERVER, 0, "   "},
    {"; Scan Analysis View CIE 1976 LUV", KeyKind::Int, SETANALPNL_CIE1976LUV, 0, "   "},
    {"; Scan Analysis View CIE 1976 LAB", KeyKind::Int, SETANALPNL_CIE1976LAB, 0, "   "},
    {"; Scan Analysis View Trist XYZ", KeyKind::Int, SETANALPNL_TRISTXYZ, 0, "   "},
    {"; Scan Analysis View Photon Flux", KeyKind::Int, SETANALPNL_PHOTONFLUX, 0, "   "},
    {"; Scan Analysis View Luminous Efficacy", KeyKind::Int, SETANALPNL_LUMINOUSEFFICACY, 0, "   "},
    {"; Scan Analysis View NVIS Scaled Radiance", KeyKind::Int, SETANALPNL_NVISSCALEDRADIANCE, 0, "   "},
    {"; Scan Analysis Dominant Wavelength Illuminant", KeyKind::Int, SETANALPNL_DOMINANTWLILLUMINANT, 0, "   "},
    {"; Scan Analysis Dominant Wavelength Custom Illuminant x", KeyKind::Real, SETANALPNL_DWLCUSTILLUM_X, 0, " "},
    {"; Scan Analysis Dominant Wavelength Custom Illuminant y", KeyKind::Real, SETANALPNL_DWLCUSTILLUM_Y, 0, " "},
    {"; Scan Analysis Reflectanct/Transmittance Illuminant", KeyKind::Int, SETANALPNL_REFLECTANCTWEIGHTILL, 0, " "},
    {"; Scan Integration Time", KeyKind::Int, SETANALPNL_INTEGRATIONTIME, 0, " "},
    {"; Scan ND Filter Position", KeyKind::Int, SETANALPNL_NDFILTERPOSITION, 0, " "},
    {"; Scan Analysis SDCM", KeyKind::Int, SETANALPNL_SDCM, 0, " "},
};
constexpr size_t kKeyCount = std::size(kKeys);

// Built at compile time from kKeys, entry for entry, so the two indexes match.
constexpr std::array<const char*, kKeyCount> kKeyTexts = [] {
    std::array<const char*, kKeyCount> texts{};
    for (size_t i = 0; i < kKeyCount; ++i) texts[i] = kKeys[i].key;
    return texts;
}();

// Path keys live on the weighting-file panel; every other key is on the main settings panel.
int panelOf(const AnalysisKey& k) { return k.kind == KeyKind::Path ? s_filePanel : s_settingsPanel; }

// The first line of a text box, or false when it has none.
bool firstLine(int panel, int control, std::string* text) {
    int lines = 0;
    // This fails both when the line count cannot be read and when the box is empty.
    if (ui::GetNumTextBoxLines(panel, control, &lines) < 0 || lines < 1) return false;
    return ui::GetTextBoxLine(panel, control, 0, text) >= 0;
}

void setPath(int pathControl, int nameControl, const char* path) {
    ui::SetCtrlVal(s_filePanel, pathControl, path);
    // The full path goes into one box and its file-name part into the other.
    ui::SetCtrlVal(s_filePanel, nameControl, __PathNameOnly(path));
}

struct SelectionField {
    int32_t AnalysisSelection::*field;
    int control;
};
// This table includes switches that kKeys lacks, such as the device under test, the power-supply
// values and temperature. Those reach the selection but are never saved to the settings file.
constexpr SelectionField kSwitches[] = {
    {&AnalysisSelection::dominantWlIlluminant, SETANALPNL_DOMINANTWLILLUMINANT},
    {&AnalysisSelection::weightingIlluminant, SETANALPNL_REFLECTANCTWEIGHTILL},
    {&AnalysisSelection::dateTime, SETANALPNL_DATETIME},
    {&AnalysisSelection::deviceUnderTest, SETANALPNL_DUT},
    {&AnalysisSelection::cri, SETANALPNL_CRI},
    {&AnalysisSelection::criExtended, SETANALPNL_CRI_EXTENDED},
    {&AnalysisSelection::cct, SETANALPNL_CCT},
    {&AnalysisSelection::duv, SETANALPNL_DUV},
    {&AnalysisSelection::peakWavelength, SETANALPNL_PEAKWL},
    {&AnalysisSelection::centroidWavelength, SETANALPNL_CENTROIDWL},
    {&AnalysisSelection::dominantWavelength, SETANALPNL_DOMINANTWL},
    {&AnalysisSelection::colorPurity, SETANALPNL_COLORPURITY},
    {&AnalysisSelection::fwhm, SETANALPNL_FWHM},
    {&AnalysisSelection::cie1931Deg2, SETANALPNL_CIE1931DEG2},
    {&AnalysisSelection::cie1931Deg10, SETANALPNL_CIE1931DEG10},
    {&AnalysisSelection::cie1976Ucs, SETANALPNL_CIE1976UCS},
    {&AnalysisSelection::observer10Deg, SETANALPNL_LUVLABOBSERVER},
    {&AnalysisSelection::cie1976Luv, SETANALPNL_CIE1976LUV},
    {&AnalysisSelection::cie1976Lab, SETANALPNL_CIE1976LAB},
    {&AnalysisSelection::tristimulusXYZ, SETANALPNL_TRISTXYZ},
    {&AnalysisSelection::photonFlux, SETANALPNL_PHOTONFLUX},
    {&AnalysisSelection::luminousEfficacy, SETANALPNL_LUMINOUSEFFICACY},
    {&AnalysisSelection::powerSupplyCurrent, SETANALPNL_CURRENT},
    {&AnalysisSelection::powerSupplyVoltage, SETANALPNL_VOLTAGE},
    {&AnalysisSelection::powerSupplyWatts, SETANALPNL_POWERSUPPLYWATTS},
    {&AnalysisSelection::powerSupplyThdV, SETANALPNL_POWERSUPPLYVTHD},
    {&AnalysisSelection::powerSupplyThdI, SETANALPNL_POWERSUPPLYITHD},
    {&AnalysisSelection::powerSupplyPowerFactor, SETANALPNL_POWERSUPPLYPF},
    {&AnalysisSelection::nvisScaledRadiance, SETANALPNL_NVISSCALEDRADIANCE},
    {&AnalysisSelection::integrationTime, SETANALPNL_INTEGRATIONTIME},
    {&AnalysisSelection::ndFilterPosition, SETANALPNL_NDFILTERPOSITION},
    {&AnalysisSelection::temperature, SETANALPNL_CHKTEMPERATURE},
    {&AnalysisSelection::integrationTimePlusDelay, SETANALPNL_CHK2400ITPLUSDELAY},
    {&AnalysisSelection::colorFidelity, SETANALPNL_COLORFIDELITY},
    {&AnalysisSelection::gamutAreaIndex, SETANALPNL_GAMUTAREAINDEX},
    {&AnalysisSelection::sdcm, SETANALPNL_SDCM},
};

void copyPath(int control, char (&dst)[ANALYSIS_WEIGHTING_PATH_CHARS]) {
    std::string text;
    // An empty path box leaves dst as the caller had it.
    if (!firstLine(s_filePanel, control, &text)) return;
    // A longer path is cut so the buffer keeps its terminating null; for example, 300 characters
    // into a 256-byte buffer keep the first 255.
    const size_t n = std::min(text.size(), sizeof dst - 1);
    std::memcpy(dst, text.data(), n);
    dst[n] = '\0';
}

// The power-supply controls in the order they are switched, with whether each is cleared.
constexpr std::pair<int, int> kPowerSupplyControls[] = {
    {SETANALPNL_PWRGROUP, 0},           {SETANALPNL_LABELPWRGROUP, 0},      {SETANALPNL_CURRENT, 1},
    {SETANALPNL_VOLTAGE, 1},            {SETANALPNL_POWERSUPPLYWATTS, 1},   {SETANALPNL_POWERSUPPLYVTHD, 1},
    {SETANALPNL_POWERSUPPLYPF, 1},      {SETANALPNL_POWERSUPPLYITHD, 1},    {SETANALPNL_CHK2400ITPLUSDELAY, 1},
    {SETANALPNL_LBLTOTALTIME, 0},       {SETANALPNL_LBLTOTALTIME2, 0},
};

int selectWeightingFile(const char* title, int pathControl, int nameControl) {
    char path[SPECTRAL_FILE_PATH_CHARS] = "";
    // Only a result of 1 from the file dialog changes the boxes; any other result leaves the
    // previous path.
    if (LoadFileSelect(__GetProjectDir_(), "", "*.csv", title, path) == 1) setPath(pathControl, nameControl, path);
    return 0;
}

void clearWeightingFile(int pathControl, int nameControl) {
    ui::ResetTextBox(s_filePanel, nameControl, "");
    ui::ResetTextBox(s_filePanel, pathControl, "");
}

bool committed(int event) { return event == ui::event::Commit; }

}  // namespace

std::span<const char* const> AnalysisSetup_SettingsKeys() { return kKeyTexts; }

// Returns -1 if the settings panel fails to load and -2 if the file panel fails; in the -2 case
// the settings panel stays loaded.
int AnalysisSetup_LoadPanel(int parent) {
    s_settingsPanel = ui::LoadPanel(parent, kPanelFile, SETANALPNL);
    if (s_settingsPanel <= 0) {
        s_settingsPanel = 0;
        ui::MessagePopup("Panel Load Error", "Error occurred loading AnalysisSettings.uir.");
        return -1;
    }
    s_filePanel = ui::LoadPanel(parent, kPanelFile, FILESETPNL);
    if (s_filePanel <= 0) {
        s_filePanel = 0;
        ui::MessagePopup("Panel Load Error", "Error occurred loading file panel in AnalysisSettings.uir.");
        return -2;
    }
    // With no parent the panel stands alone, and its close box is hidden.
    if (parent == 0) ui::SetCtrlAttribute(s_settingsPanel, SETANALPNL_CLOSEX, ui::Attr::Visible, 0);
    // Settings are read only after both panels exist, because path keys write to the file panel.
    AnalysisSetup_LoadSettings();
    return 1;
}

// A missing file returns -1 and leaves every control as it was. Lines with no known key are
// skipped, keys may come in any order, and a repeated key takes its last value.
int AnalysisSetup_LoadSettings() {
    std::FILE* file = win::OpenRegularFile(kSettingsFile, "rb");
    if (!file) return -1;
    std::string line;
    while (ReadSettingsLine(file, &line)) {
        size_t at = 0;
        const int k = MatchSettingsKey(line.c_str(), kKeyTexts, &at);
        if (k < 0) continue;
        const AnalysisKey& key = kKeys[k];
        switch (key.kind) {
            case KeyKind::Int:
                ui::SetCtrlVal(s_settingsPanel, key.control, SettingsLineInt(line.c_str()));
                break;
            case KeyKind::Real:
                ui::SetCtrlVal(s_settingsPanel, key.control, static_cast<double>(SettingsLineFloat(line.c_str())));
                break;
            case KeyKind::Path:
                // The path text is taken from the offset that MatchSettingsKey reported.
                setPath(key.control, key.nameControl, SettingsLineText(line.c_str(), at).c_str());
                break;
        }
    }
    std::fclose(file);
    return 1;
}

int AnalysisSetup_SaveSettings() {
    SettingsFileWriter writer(kSettingsFile);
    std::FILE* file = writer.file();
    if (!file) return -1;
    WriteSettingsFrameHead(file, "; Software Settings", "; SW Version");
    WriteSettingsLine(file, "%s", "");
    WriteSettingsLine(file, "%s", "; ---------  Scan Analysis To View Settings  -----------");
    for (const AnalysisKey& k : kKeys) {
        const int panel = panelOf(k);
        switch (k.kind) {
            case KeyKind::Int: {
                int value = 0;
                ui::GetCtrlVal(panel, k.control, &value);
                // A CRI switch set to 1 is written as "1   ; Scan Analysis View CRI".
                WriteSettingsLine(file, "%d%s%s", value, k.gap, k.key);
                break;
            }
            case KeyKind::Real: {
                float value = 0.0f;
                ui::GetCtrlVal(panel, k.control, &value);
                // Written with four decimals, so 0.33333 is saved as "0.3333 ; Scan Analysis
                // Dominant Wavelength Custom Illuminant x".
                WriteSettingsLine(file, "%.4f%s%s", static_cast<double>(value), k.gap, k.key);
                break;
            }
            case KeyKind::Path: {
                std::string path;
                // An empty path box writes no line, so the next load leaves that path box
                // unchanged.
                if (!firstLine(panel, k.control, &path)) break;
                // Paths longer than kSettingsTextMax are cut to that length.
                if (path.size() > static_cast<size_t>(kSettingsTextMax)) path.resize(kSettingsTextMax);
                WriteSettingsLine(file, "%s%s%s", path.c_str(), k.gap, k.key);
                break;
            }
        }
    }
    WriteSettingsFrameTail(file, "Any value removed from this file will default to the program default value");
    // Returns 1 only if the writer commits.
    return writer.Commit() ? 1 : -1;
}

int AnalysisSetup_ShowPanel() {
    // The panel is loaded on first show.
    if (s_settingsPanel <= 0) AnalysisSetup_LoadPanel(0);
    // Runs on every show, so the power-supply controls are always hidden and their switches reset
    // to 0.
    AnalysisSetup_CheckPowerSupplyOption();
    ui::DisplayPanel(s_settingsPanel);
    return 1;
}

int AnalysisSetup_HidePanel() {
    ui::HidePanel(s_settingsPanel);
    return 1;
}

int AnalysisSetup_ClosePanel() {
    if (s_settingsPanel > 0) ui::DiscardPanel(s_settingsPanel);
    if (s_filePanel > 0) ui::DiscardPanel(s_filePanel);
    // With both handles reset, the next ShowPanel loads the panels again.
    s_settingsPanel = s_filePanel = 0;
    return 1;
}

int AnalysisSetup_GetPanelSettings(AnalysisSelection* sel) {
    // Returns -1 if the settings panel is not loaded or sel is null, and leaves sel untouched.
    if (s_settingsPanel <= 0 || !sel) return -1;
    for (const SelectionField& f : kSwitches) {
        int value = 0;
        ui::GetCtrlVal(s_settingsPanel, f.control, &value);
        sel->*f.field = value;
    }
    ui::GetCtrlVal(s_settingsPanel, SETANALPNL_DWLCUSTILLUM_X, &sel->customWhiteX);
    ui::GetCtrlVal(s_settingsPanel, SETANALPNL_DWLCUSTILLUM_Y, &sel->customWhiteY);
    // A path field keeps its old content when its box is empty.
    copyPath(FILESETPNL_R15FILE_FULLPATH, sel->r15File);
    copyPath(FILESETPNL_R16FILE_FULLPATH, sel->r16File);
    return 1;
}

int returnAnalysisSetupPanelHandle() { return s_settingsPanel; }

void AnalysisSetup_EnablePowerSupplyCtrl(int control, int enable, int clear) {
    // A disabled control is both dimmed and hidden; an enabled one is undimmed and shown.
    ui::SetCtrlAttribute(s_settingsPanel, control, ui::Attr::Dimmed, enable ? 0 : 1);
    ui::SetCtrlAttribute(s_settingsPanel, control, ui::Attr::Visible, enable);
    // A value is reset to 0 only when disabling and only if clear is positive.
    if (enable == 0 && clear > 0) ui::SetCtrlVal(s_settingsPanel, control, 0);
}

void AnalysisSetup_CheckPowerSupplyOption() {
    // Every listed control is disabled, and those marked 1 are cleared to 0.
    for (const auto& [control, clear] : kPowerSupplyControls) AnalysisSetup_EnablePowerSupplyCtrl(control, 0, clear);
}

int AnalysisSetupDone(int, int, int event, void*, int, int) {
    if (!committed(event)) return 0;
    // Commit saves before hiding, so a failed save still closes the panel.
    AnalysisSetup_SaveSettings();
    AnalysisSetup_HidePanel();
    return 0;
}

int AnalysisSetupClose(int, int, int event, void*, int, int) {
    if (committed(event)) AnalysisSetup_HidePanel();
    return 0;
}

int SetR15R16File(int, int, int event, void*, int, int) {
    if (committed(event)) ui::DisplayPanel(s_filePanel);
    return 0;
}

int AnalysisFileUpdate(int, int, int event, void*, int, int) {
    // Hiding keeps the chosen paths in the controls; they reach the file only when the setup
    // panel's Done saves.
    if (committed(event)) ui::HidePanel(s_filePanel);
    return 0;
}

int R15SelectFile(int, int, int event, void*, int, int) {
    if (!committed(event)) return 0;
    // The select result, always 0, is what the callback returns.
    return selectWeightingFile("Select CRI R15 Weighting File", FILESETPNL_R15FILE_FULLPATH, FILESETPNL_R15FILE);
}

int R16SelectFile(int, int, int event, void*, int, int) {
    if (!committed(event)) return 0;
    return selectWeightingFile("Select CRI R16 Weighting File", FILESETPNL_R16FILE_FULLPATH, FILESETPNL_R16FILE);
}

int R15ClearFile(int, int, int event, void*, int, int) {
    // Both the name box and the full-path box are emptied, so the next save writes no line for
    // this path.
    if (committed(event)) clearWeightingFile(FILESETPNL_R15FILE_FULLPATH, FILESETPNL_R15FILE);
    return 0;
}

int R16ClearFile(int, int, int event, void*, int, int) {
    if (committed(event)) clearWeightingFile(FILESETPNL_R16FILE_FULLPATH, FILESETPNL_R16FILE);
    return 0;
}
