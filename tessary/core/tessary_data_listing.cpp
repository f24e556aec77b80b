/*
 * Fills the tables that show the measurement in memory, and converts a measurement file to an IES
 * data set for the IES panel. The background table comes from g_Measurement's macro points, on a
 * new panel at each press. The data list comes from its night-spectrum block and is refilled each
 * time the data panel gains focus. Both insert rows, mark the cells numeric and then write whole
 * columns from float arrays.
 */
#include "tessary_data_listing.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "angle_systems.h"
#include "goniometer_ui.h"
#include "kvmath/ies_file.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui.h"
#include "reports/ies_file_input.h"
#include "spectral_data_files.h"
#include "tessary_common.h"
#include "tessary_measurement.h"
#include "tessary_measurement_file.h"
#include "tessary_panels.h"
#include "tessary_userinterface.h"

namespace {

constexpr const char kPanelFile[] = "Tessary UserInterface.uir";
// The columns are alpha, beta1, beta2, epsilon and background, in that order.
constexpr int kBackgroundColumns = 5;
// Wavelength and value.
constexpr int kListColumns = 2;

void TableError() { ui::MessagePopup("Table Error", "Error occured initializing Grid"); }

// Every cell of the table's first `columns` columns and `rows` rows numeric.
void NumericCells(int panel, int table, int rows, int columns) {
    ui::SetTableCellRangeAttribute(panel, table, ui::Rect{1, 1, rows, columns}, ui::Attr::CellType,
                                   static_cast<int>(ui::kCellNumeric));
}

void FillColumn(int panel, int table, int column, const float* values, int rows) {
    // Writes `rows` values down one column, starting at row 1.
    ui::SetTableCellRangeVals(panel, table, ui::Rect{1, column, rows, 1}, values, ui::kColumnMajor);
}

// Why TessaryMeasureFileToIESformat refused the record.
std::string ConversionRefusal(const MeasurementData& m, const IesFileData& ies) {
    // The checks run in this order; any refusal not caught by the first two is reported as too
    // many distinct angles.
    if (m.macro.count < 2) return "The measurement holds fewer than 2 points.";
    if (!ies.candela) return "There is no memory for the candela values.";
    return "The measurement has more distinct angles than an IES data set holds (" +
           std::to_string(IES_MAX_HORIZONTAL) + " epsilon and " + std::to_string(IES_MAX_VERTICAL) +
           " beta1 angles).";
}

}  // namespace

// ---- background table ----------------------------------------------------------

void BackgroundSubtractDisplayData(int panel, int table) {
    const MacroRecord& macro = g_Measurement.macro;
    // An empty macro leaves the table untouched.
    if (macro.count < 1) return;
    // Clamped, so no more points are read than the record's array holds.
    const int count = macro.count < kMacroMaxPoints ? macro.count : kMacroMaxPoints;
    // One float array per table column, filled from the points and then written column by column.
    std::vector<float> columns[kBackgroundColumns];
    for (auto& c : columns) c.resize(static_cast<size_t>(count));
    {
        // The wait cursor lasts only while rows are inserted; on failure nothing is filled.
        WaitCursor wait;
        if (ui::InsertTableRows(panel, table, -1, count) < 0) {
            TableError();
            return;
        }
    }
    for (int i = 0; i < count; ++i) {
        const MacroPoint& p = macro.points[i];
        columns[0][i] = p.alpha;
        columns[1][i] = p.beta1;
        columns[2][i] = p.beta2;
        columns[3][i] = p.epsilon;
        columns[4][i] = p.background;
    }
    NumericCells(panel, table, count, kBackgroundColumns);
    for (int c = 0; c < kBackgroundColumns; ++c) FillColumn(panel, table, c + 1, columns[c].data(), count);
    UpdateGeometryLabelsForTable(panel, table, 1);
}

int BackgroundViewDetail(int, int, int event, void*, int, int) {
    if (event != ui::event::Commit) return 0;
    // A new table per press; each goes with its own Done.
    const int panel = ui::LoadPanel(g_PanelParent, kPanelFile, BKGNDPNL);
    if (panel < 0) return -1;
    // The slot holds only the latest panel; older tables stay open until their own Done.
    SetPanelHandle(TessaryPanel::Background, panel);
    ui::DisplayPanel(panel);
    BackgroundSubtractDisplayData(panel, BKGNDPNL_BKGNDDATA);
    return 0;
}

int BackgroundSubtractDone(int panel, int, int event, void*, int, int) {
    if (event != ui::event::Commit) return 0;
    // Clears the slot only when it still names this panel, so closing an older table keeps the
    // newest one's handle.
    if (GetPanelHandle(TessaryPanel::Background) == panel) SetPanelHandle(TessaryPanel::Background, 0);
    ui::DiscardPanel(panel);
    return 0;
}

int BkgndPnl(int, int, void*, int, int) { return 0; }

// ---- data listing ------------------------------------------------------------------

void ClearTable(int panel) { ui::DeleteTableRows(panel, DATAPANEL_DATA, 1, -1); }

void UpdateDataList() {
    const int panel = GetPanelHandle(TessaryPanel::Data);
    const NightSpectrum& block = g_Measurement.nightSpectrum;
    const float stored = block.range[2];
    // The count is a float of the block: below 2 (or not a number) lists
    // nothing, and no more than the block's arrays hold is read.
    if (panel <= 0 || !(stored >= 2)) return;
    // A stored 12.7 lists 12 rows; a value above kNightSpectrumPoints lists kNightSpectrumPoints
    // rows.
    const int count = stored < kNightSpectrumPoints ? static_cast<int>(stored) : kNightSpectrumPoints;
    // Old rows are deleted first, so a refill replaces the list instead of adding to it.
    ClearTable(panel);
    {
        WaitCursor wait;
        if (ui::InsertTableRows(panel, DATAPANEL_DATA, -1, count) < 0) {
            TableError();
            return;
        }
    }
    NumericCells(panel, DATAPANEL_DATA, count, kListColumns);
    FillColumn(panel, DATAPANEL_DATA, 1, block.wavelength, count);
    FillColumn(panel, DATAPANEL_DATA, 2, block.value, count);
}

void LISTDATA(int, int, void*, int) {
    // One data panel, refilled whenever it becomes the active panel.
    int panel = GetPanelHandle(TessaryPanel::Data);
    if (panel <= 0) {
        panel = ui::LoadPanel(g_PanelParent, kPanelFile, DATAPANEL);
        if (panel < 0) {
            ui::MessagePopup("Panel Load Error", "Error occured loading Data Panel");
            return;
        }
        SetPanelHandle(TessaryPanel::Data, panel);
    }
    // DataPanel fills the table when the panel gains focus, not this call.
    ui::DisplayPanel(panel);
}

int Data(int, int, int, void*, int, int) { return 0; }

int DataDone(int panel, int, int event, void*, int, int) {
    // The panel is hidden, not discarded, so LISTDATA shows the same handle again.
    if (event == ui::event::Commit) ui::HidePanel(panel);
    return 0;
}

int DataPanel(int, int event, void*, int, int) {
    if (event == ui::event::GotFocus) UpdateDataList();
    return 0;
}

// ---- IES conversion ------------------------------------------------------------------

void ConvertTessaryToIesFormat(int, int, void*, int) {
    const std::string folder = TextBoxFirstLine(GetPanelHandle(TessaryPanel::Setup), SETUPPANEL_DATAPATH);
    char path[SPECTRAL_FILE_PATH_CHARS] = "";
    // Cancel or an empty path ends without a message.
    if (LoadFileSelect(folder.c_str(), "*.csv", "*.csv", "Data File", path) != 1 || path[0] == '\0') return;

    auto m = std::make_unique<MeasurementData>();
    // ReadMeasureFile takes the file's path from the record's summaryPath.
    std::snprintf(m->summaryPath, sizeof m->summaryPath, "%s", path);
    if (ReadMeasureFile(m.get()) < 1) {
        ui::MessagePopup("File Load Error", "Error occurred attempting to load file?");
        return;
    }
    auto ies = std::make_unique<IesFileData>();
    const size_t points = static_cast<size_t>(m->macro.count > 0 ? m->macro.count : 0);
    // At least one element is requested, so an empty measurement still gets an array. A null
    // result leaves candela null, which ConversionRefusal reports. The unique_ptrs do not free
    // this array.
    float* const candela = static_cast<float*>(std::calloc(points > 0 ? points : 1, sizeof(float)));
    ies->candela = candela;
    // A refused conversion is reported, not shown as an empty data set.
    if (TessaryMeasureFileToIESformat(m.get(), ies.get()) != 1) {
        MessagePopupf("IES Conversion Error", "The measurement cannot be converted to IES format. %s",
                      ConversionRefusal(*m, *ies).c_str());
        std::free(candela);
        return;
    }
    // The panel is prepared, given the data set and then shown, in that order.
    IESFile_InitializePanel(0);
    IESFile_SetIESdata(ies.get());
    IESFile_Display(1);
    // The candela array belongs to the panel's record once it took the data
    // set; without a record nobody else refers to it.
    if (IESFile_RecordAllocated() != 1) std::free(candela);
}
