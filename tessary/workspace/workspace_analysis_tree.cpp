/*
 * Builds the analysis tree of the current workspace window from a ScanAnalysis record and the
 * instrument readings passed with it. WorkspaceAnalysis empties the tree, resets the item counter
 * s_itemNumber and, if the window has files, rebuilds three columns and adds rows in a fixed
 * order. Each row goes through WorkspaceAnalysisAddItem, which numbers it, and then
 * WorkspaceAnalysisInsertNumberUnits, which fills its value and units cells. The functions that
 * add rows find their panel through TreePanel, so g_WorkspaceWindow must select the intended
 * window before a build. The show and hide handlers toggle cell visibility, and the parent, child
 * and grandchild functions insert items while keeping global counters.
 */
#include "workspace_analysis_tree.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "analysissettings.h"
#include "analysis_settings.h"
#include "kvmath/unit_types.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui.h"
#include "workspace.h"
#include "workspace_main.h"

// Counts kept by the parent and child insert functions below; nothing in this file resets them,
// and WorkspaceAnalysis does not use them.
int g_WorkspaceAnalysisParentCount = 0;
int g_WorkspaceAnalysisChildCount = 0;
// For each top-level index, the insertion index of the last grandchild added under it; only
// indexes below kWorkspaceAnalysisParents are recorded.
int g_WorkspaceAnalysisLastGrandChild[kWorkspaceAnalysisParents] = {};

namespace {

// Value and units cells take kColumnColor when an item is inserted and kFilledCellColor once they
// are filled.
constexpr int kColumnColor = 0x0000A0;
constexpr int kFilledCellColor = 0x000090;
constexpr int kColumns = 3;
// Size of the value buffer; longer text is cut off by snprintf.
constexpr int kValueChars = 100;
// Values above this are shown in exponent form whatever their precision.
constexpr float kExponentAbove = 1000000.0f;
// Below its precision's threshold a value is shown in exponent form.
constexpr float kFixedThreshold[] = {0.0f, 0.0f, 0.1f, 0.01f, 0.001f, 0.0001f, 0.00001f};
// Highest precision WorkspaceAnalysisFormatNumber accepts; it is the last index of
// kFixedThreshold.
constexpr int kMaxPrecision = 6;

constexpr char kNotApplicable[] = "n/a";
constexpr char kMicroWattsPerCm2[] = "\xB5Watts/cm\xB2";
constexpr char kMicroWattsPerCm2Sr[] = "\xB5Watts/cm\xB2/sr";
constexpr char kMicroWatts[] = "\xB5Watts";

// Next item number handed out by WorkspaceAnalysisAddItem; WorkspaceAnalysis sets it back to 0
// before each build.
int s_itemNumber = 0;

// Handle of the current window's panel; callers treat 0 or less as no panel.
int TreePanel() { return g_WorkspacePanels[g_WorkspaceWindow]; }

// One value row: label, value, precision, units.
struct Row {
    const char* label;
    float value;
    // Decimals for WorkspaceAnalysisFormatNumber; outside 0 to 6 the value cell is left empty.
    int precision;
    const char* units;
};

// Inserts the item next to or under `relative`, fills its value and units and returns the number
// WorkspaceAnalysisAddItem gave it.
int AddRow(int relative, int relation, const Row& row) {
    const int item = WorkspaceAnalysisAddItem(relative, relation, row.label);
    WorkspaceAnalysisInsertNumberUnits(item, row.value, row.precision, row.units, nullptr);
    return item;
}

// Top-level rows are inserted as siblings of index 0.
int AddTop(const Row& row) { return AddRow(0, ui::kSibling, row); }
int AddLabel(int parent, const char* label) { return WorkspaceAnalysisAddItem(parent, ui::kChild, label); }
int AddTopLabel(const char* label) { return WorkspaceAnalysisAddItem(0, ui::kSibling, label); }

void AddChildren(int parent, std::initializer_list<Row> rows) {
    for (const Row& row : rows) AddRow(parent, ui::kChild, row);
}

// A top-level row whose value cell shows `value` through `format` instead of the standard
// formatting, with units "n/a"; the precision 4 passed on goes unused because the text is
// non-empty. Example: Duv -0.00312 with "%0.4f" shows "-0.0031", where the standard form would
// give exponent form for a negative value.
void AddText(const char* label, const char* format, float value) {
    char text[kValueChars];
    std::snprintf(text, sizeof text, format, static_cast<double>(value));
    const int item = WorkspaceAnalysisAddItem(0, ui::kSibling, label);
    WorkspaceAnalysisInsertNumberUnits(item, value, 4, kNotApplicable, text);
}

// A label-only child whose children are the named components of `values`.
void AddComponents(int parent, const char* label, std::initializer_list<const char*> names, const float* values) {
    // `values` must hold at least as many entries as `names`; they are read in order and shown
    // with precision 4.
    const int item = AddLabel(parent, label);
    int k = 0;
    for (const char* name : names) AddRow(item, ui::kChild, {name, values[k++], 4, kNotApplicable});
}

// True only when the analysis setup panel exists and its observer control is non-zero; with no
// panel the 2-degree Lab and Luv are shown.
bool TenDegreeLabLuv() {
    const int panel = returnAnalysisSetupPanelHandle();
    int tenDegree = 0;
    if (panel > 0) ui::GetCtrlVal(panel, SETANALPNL_LUVLABOBSERVER, &tenDegree);
    return tenDegree != 0;
}

// Colour rows for units other than counts: CCT, Duv, gamut and fidelity at the top level, then the
// CIE, CRI and dominant-wavelength groups.
void AddColourRows(const ScanAnalysis& a) {
    AddTop({"Correlated Color Temp", a.cct.cct, 4, "Kelvin"});
    AddText("Duv", "%0.4f", a.cct.signedDistance);
    AddText("Gamut Area Index", "%.1f", a.gamutRg);
    AddText("Color Fidelity", "%.1f", a.fidelityRf);

    const bool ten = TenDegreeLabLuv();
    const int cie = AddTopLabel("CIE");
    AddComponents(cie, "1931 2 Deg", {"x", "y"}, a.xyz);
    AddComponents(cie, "1931 10 Deg", {"x", "y"}, a.xyz10);
    AddComponents(cie, "UCS 1960", {"u", "v"}, a.uv);
    AddComponents(cie, "UCS 1976", {"u", "v"}, a.uvPrime);
    AddComponents(cie, "Lab", {"L*", "a*", "b*"}, ten ? a.Lab10 : a.Lab);
    AddComponents(cie, "Luv", {"L*", "u*", "v*"}, ten ? a.Luv10 : a.Luv);

    const int cri = AddTopLabel("CRI");
    AddRow(cri, ui::kChild, {"Ra", a.cri.Ra, 4, kNotApplicable});
    const int r = AddLabel(cri, "R");
    // The R rows are named 1 to CRI_SAMPLES, the sample index plus one.
    for (int k = 0; k < CRI_SAMPLES; ++k) {
        const std::string name = std::to_string(k + 1);
        AddRow(r, ui::kChild, {name.c_str(), a.cri.R[k], 4, kNotApplicable});
    }

    const int dominant = AddTopLabel("Dominant Wavelength");
    // A negative wavelength is a complementary one.
    const bool complementary = a.dominantWavelength < 0;
    // Example: -495.3 is shown as "Wl (Compl)" with 495.3 nm at one decimal.
    AddRow(dominant, ui::kChild,
           {complementary ? "Wl (Compl)" : "Wavelength", std::fabs(a.dominantWavelength), 1, "nm"});
    AddComponents(dominant, "Chromaticity Coordinates", {"x", "y"}, a.locusPoint);
}

void AddTristimulusRows(const ScanAnalysis& a) {
    const int tristimulus = AddTopLabel("Tristimulus");
    AddComponents(tristimulus, "1931 X,Y,Z", {"X", "Y", "Z"}, a.XYZ);
    AddComponents(tristimulus, "1964 X,Y,Z", {"X", "Y", "Z"}, a.XYZ10);
}

// Rows chosen by the scan's unit type; a unit not listed adds nothing here.
void AddUnitRows(const ScanAnalysis& a) {
    const float mean = a.moments.mean;
    const float deviation = a.moments.standardDeviation;
    switch (a.unitType) {
        case UNIT_COUNTS:
            AddTop({"Integrated", a.integral, 4, kNotApplicable});
            AddTop({"Mean", mean, 4, kNotApplicable});
            AddTop({"Std Dev", deviation, 4, kNotApplicable});
            break;
        case UNIT_IRRADIANCE: {
            AddTop({"Irradiance", a.irradianceIntegral, 4, kMicroWattsPerCm2});
            // The record keeps footcandle, lux, phot, milliphot.
            AddChildren(AddTopLabel("Illuminance"), {{"", a.illuminance[0], 4, "FootCandle"},
                                                     {"", a.illuminance[1], 4, "Lux"},
                                                     {"", a.illuminance[3], 4, "milliPhot"},
                                                     {"", a.illuminance[2], 4, "Phot"}});
            AddTop({"Mean", mean, 4, kMicroWattsPerCm2});
            AddTop({"Std Dev", deviation, 4, kMicroWattsPerCm2});
            AddTop({"Photons", a.photonValue, 4, "photons/cm\xB2"});
            break;
        }
        case UNIT_RADIANCE:
            AddTop({"Integrated", a.radianceIntegral, 4, kMicroWattsPerCm2Sr});
            // Of the record's luminance entries, index 5 is shown as fL and index 0 as Nit.
            AddChildren(AddTopLabel("Luminance"), {{"", a.luminance[5], 4, "fL"}, {"", a.luminance[0], 4, "Nit"}});
            // The values are already in microwatts, like the irradiance rows.
            AddTop({"Mean", mean, 4, kMicroWattsPerCm2Sr});
            AddTop({"Std Dev", deviation, 4, kMicroWattsPerCm2Sr});
            AddTop({"Photons", a.photonValue, 4, "photons/cm\xB2/sr"});
            break;
        case UNIT_RADIANT_INTENSITY:
            AddTop({"Integrated", a.integral, 4, "Watts/sr"});
            AddTop({"Photons", a.photonValue, 4, "photons/sr"});
            AddChildren(AddTopLabel("Luminuous Intensity"), {{"", a.luminousIntensity, 4, "Candelas"}});
            break;
        case UNIT_RADIANT_FLUX:
            AddTop({"Integrated", a.integral, 4, kMicroWatts});
            AddChildren(AddTopLabel("Luminance"), {{"", a.photometricTotal, 4, "lumens"}});
            // Watts shown as microwatts.
            AddTop({"Mean", mean * 1000000.0f, 4, kMicroWatts});
            AddTop({"Std Dev", deviation * 1000000.0f, 4, kMicroWatts});
            AddTop({"Photons", a.photonValue, 4, "photons"});
            break;
        default:
            break;
    }
}

// Current, voltage and power are added whenever this is called; each THD row only when THD is
// valid and its value is non-zero, and the power factor only when valid and non-zero.
void AddPowerRows(int thdValid, float currentThd, float voltageThd, float powerThd, int powerFactorValid,
                  float powerFactor, float currentA, float voltageV, float powerW) {
    const int power = AddTopLabel("Power Supply Values");
    AddChildren(power, {{"Current", currentA, 4, "Amps"}, {"Voltage", voltageV, 4, "Volts"}, {"Power", powerW, 4, "Watts"}});
    if (thdValid) {
        const Row thd[] = {{"Current THD", currentThd, 4, "%"},
                           {"Voltage THD", voltageThd, 4, "%"},
                           {"Power THD", powerThd, 4, "%"}};
        for (const Row& row : thd)
            if (row.value != 0) AddRow(power, ui::kChild, row);
    }
    if (powerFactorValid && powerFactor != 0) AddRow(power, ui::kChild, {"Power Factor", powerFactor, 4, kNotApplicable});
}

// Columns are deleted from the last down to 1, so each index is still valid when reached; column 0
// stays and is relabelled, then Value and Units become columns 1 and 2, matching kColumns.
void RebuildColumns(int panel) {
    int columns = 0;
    ui::GetNumTreeColumns(panel, WORKPNL_ANALYSISTREE, &columns);
    for (int c = columns - 1; c >= 1; --c) ui::DeleteTreeColumn(panel, WORKPNL_ANALYSISTREE, c);
    ui::SetTreeColumnAttribute(panel, WORKPNL_ANALYSISTREE, 0, ui::Attr::LabelText, "Description");
    ui::InsertTreeColumn(panel, WORKPNL_ANALYSISTREE, 1, "Value");
    ui::InsertTreeColumn(panel, WORKPNL_ANALYSISTREE, 2, "Units");
}

// Every item of a tree, from the first.
template <typename F>
void ForEachItem(int panel, int control, F f) {
    int count = 0;
    ui::GetNumTreeItems(panel, control, &count);
    for (int item = 0; item < count; ++item) f(item);
}

template <typename F>
void ForEachSelected(int panel, int control, F f) {
    // The walk starts at -1 and each call writes the next selected index into `item`; it stops
    // when the call fails or no selected item is left.
    int item = -1;
    while (ui::GetNextSelectedTreeItem(panel, control, item, &item) >= 0 && item >= 0) f(item);
}

void SetItemShown(int panel, int control, int item, int shown) {
    int columns = 0;
    ui::GetNumTreeColumns(panel, control, &columns);
    // Showing or hiding an item means setting CellVisible on every one of its columns.
    for (int c = 0; c < columns; ++c) ui::SetTreeCellAttribute(panel, control, item, c, ui::Attr::CellVisible, shown);
}

}  // namespace

// Fixed form only when the value is at most kExponentAbove and at or above its precision's
// threshold. With precision 4, 0.005 gives "0.0050", 0.00005 gives "5.0000e-05" and 2000000 gives
// "2.0000e+06". Precisions 0 and 1 have threshold 0, so any value from 0 to 1e6 stays fixed; a
// negative value is below every threshold and takes exponent form. A precision outside 0 to 6
// leaves an empty string, and a null buffer or size below 1 is left untouched.
void WorkspaceAnalysisFormatNumber(float value, int precision, char* out, int size) {
    if (!out || size < 1) return;
    out[0] = '\0';
    if (precision < 0 || precision > kMaxPrecision) return;
    const double v = value;
    const bool fixed = !(value > kExponentAbove) && value >= kFixedThreshold[precision];
    std::snprintf(out, static_cast<size_t>(size), fixed ? "%.*f" : "%.*e", precision, v);
}

// The label is inserted at `relation` to `relative` and stored with the current s_itemNumber,
// which is returned and then increased even when the insertion index is negative. Callers pass
// that number back as the item's index when filling its cells.
int WorkspaceAnalysisAddItem(int relative, int relation, const char* label) {
    const int panel = TreePanel();
    const int item = s_itemNumber;
    const int at = ui::InsertTreeItem(panel, WORKPNL_ANALYSISTREE, relation, relative, label ? label : "", item);
    if (at >= 0)
        for (int c = 1; c < kColumns; ++c)
            ui::SetTreeCellAttribute(panel, WORKPNL_ANALYSISTREE, at, c, ui::Attr::TextColor, kColumnColor);
    ++s_itemNumber;
    return item;
}

// Non-empty `text` is shown as it is; otherwise the value is formatted with `precision`. Null
// units give an empty units cell, and both cells then take kFilledCellColor.
void WorkspaceAnalysisInsertNumberUnits(int item, float value, int precision, const char* units, const char* text) {
    const int panel = TreePanel();
    char formatted[kValueChars];
    if (text && *text)
        std::snprintf(formatted, sizeof formatted, "%s", text);
    else
        WorkspaceAnalysisFormatNumber(value, precision, formatted, kValueChars);
    ui::SetTreeCellText(panel, WORKPNL_ANALYSISTREE, item, 1, formatted);
    ui::SetTreeCellText(panel, WORKPNL_ANALYSISTREE, item, 2, units ? units : "");
    for (int c = 1; c < kColumns; ++c)
        ui::SetTreeCellAttribute(panel, WORKPNL_ANALYSISTREE, item, c, ui::Attr::TextColor, kFilledCellColor);
}

void WorkspaceAnalysis(const ScanAnalysis* analysis, float integrationTimeMs, double opticalReference,
                       int referenceValid, int temperatureValid, float temperatureC, int pulseWidthValid,
                       float pulseWidthMs, int powerValid, float currentA, float voltageV, float powerW, int thdValid,
                       float currentThd, float voltageThd, float powerThd, int powerFactorValid, float powerFactor) {
    // The counter is reset before any early return, so WorkspaceAnalysisItemCount reports 0 after
    // a null record or a missing panel.
    s_itemNumber = 0;
    if (!analysis) return;
    const int panel = TreePanel();
    if (panel <= 0) return;
    // The tree is emptied before the file count check, so a window without files shows an empty
    // tree.
    ui::DeleteTreeItems(panel, WORKPNL_ANALYSISTREE);
    if (g_WorkspaceFileCount[g_WorkspaceWindow] < 1) return;
    RebuildColumns(panel);

    const ScanAnalysis& a = *analysis;
    AddTop({"Integration Time", integrationTimeMs, 4, "ms"});
    if (pulseWidthValid == 1) AddTop({"Power Supply Pulse Width", pulseWidthMs, 4, "ms"});
    if (referenceValid == 1) AddTop({"Sablometer Reference", static_cast<float>(opticalReference), 4, kNotApplicable});
    // Precision 0, so a temperature of 23.6 shows as "24".
    if (temperatureValid == 1) AddTop({"Temperature", temperatureC, 0, "(\xB0" "C)"});
    AddUnitRows(a);
    // Counts scans skip the colour and tristimulus groups; they get the unit rows and the peak
    // wavelength.
    if (a.unitType != UNIT_COUNTS) AddColourRows(a);
    AddTop({"Peak Wavelength", a.fittedPeakWavelength, 1, "nm"});
    if (a.unitType != UNIT_COUNTS) AddTristimulusRows(a);
    if (powerValid)
        AddPowerRows(thdValid, currentThd, voltageThd, powerThd, powerFactorValid, powerFactor, currentA, voltageV,
                     powerW);

    // Columns are fitted once every row is in, then each item is expanded so all groups show open.
    for (int c = 0; c < kColumns; ++c) ui::FitTreeColumnWidth(panel, WORKPNL_ANALYSISTREE, c);
    ForEachItem(panel, WORKPNL_ANALYSISTREE,
                [&](int item) { ui::SetTreeItemAttribute(panel, WORKPNL_ANALYSISTREE, item, ui::Attr::ItemExpanded, 1); });
}

// Items numbered since the last WorkspaceAnalysis; the parent, child and grandchild inserts do not
// add to it.
int WorkspaceAnalysisItemCount() { return s_itemNumber; }

// Tree callback that acts on no event and returns 0.
int AnalysisTree(int, int, int, void*, int, int) { return 0; }

// Shows every cell of every item of the current window's tree, then scrolls each selected item
// into view.
void WorkspaceTreeListShowAll(int, int, int, void*) {
    const int panel = TreePanel();
    if (panel <= 0) return;
    ForEachItem(panel, WORKPNL_ANALYSISTREE, [&](int item) { SetItemShown(panel, WORKPNL_ANALYSISTREE, item, 1); });
    ForEachSelected(panel, WORKPNL_ANALYSISTREE,
                    [&](int item) { ui::MakeTreeItemVisible(panel, WORKPNL_ANALYSISTREE, item); });
}

// Hides each selected item in the tree given by the callback's panel and control, not through
// TreePanel.
void WorkspaceTreeListHideItem(int panel, int control, int, void*) {
    ForEachSelected(panel, control, [&](int item) { SetItemShown(panel, control, item, 0); });
}

// Adds a top-level item with the caller's value, counts it and returns its insertion index.
int WorkspaceAnalysisAddParent(int itemValue, const char* label) {
    const int at = ui::InsertTreeItem(TreePanel(), WORKPNL_ANALYSISTREE, ui::kSibling, 0, label ? label : "", itemValue);
    ++g_WorkspaceAnalysisParentCount;
    return at;
}

// Adds a child with the caller's value under `parent`, counts it and returns its insertion index.
int WorkspaceAnalysisAddChild(int parent, int itemValue, const char* label) {
    const int at = ui::InsertTreeItem(TreePanel(), WORKPNL_ANALYSISTREE, ui::kChild, parent, label ? label : "", itemValue);
    ++g_WorkspaceAnalysisChildCount;
    return at;
}

// Adds a child with value 0 under `parent`, records its index for that parent when the parent is
// within kWorkspaceAnalysisParents, and counts it with the children.
void WorkspaceAnalysisAddGrandChild(int, int parent, const char* label) {
    const int at = ui::InsertTreeItem(TreePanel(), WORKPNL_ANALYSISTREE, ui::kChild, parent, label ? label : "", 0);
    if (parent >= 0 && parent < kWorkspaceAnalysisParents) g_WorkspaceAnalysisLastGrandChild[parent] = at;
    ++g_WorkspaceAnalysisChildCount;
}
