/*
 * Shows a workspace file's spectrum in data panels of their own, each recorded as a View in
 * s_views. ViewData loads the panel and records the file's window slot and serial, then DataUpdate
 * fills the newest record's table from copied arrays. The popup commands edit only the table. Done
 * copies the value column back into the file found by slot and serial and then closes the panel;
 * Cancel closes without copying.
 */
#include "workspace_data_view.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/ui.h"
#include "workspace.h"
#include "workspace_main.h"

namespace {

constexpr char kPanelFile[] = "Workspace.uir";
constexpr int kCellPromptChars = 12;
// Accepted cell values: at least 0 and below the upper limit.
constexpr double kCellValueLimit = 99999.99;
// Below this many points DataUpdate leaves the table empty, though it still records the count.
constexpr int kMinimumPoints = 3;

// One open data panel: its handle, the arrays its table was filled from, and
// the file it shows (window slot and serial number).
struct View {
    int panel = 0;
    std::vector<float> wavelengths;
    std::vector<float> values;
    int count = 0;
    // These stay -1 and 0 when no file was current at opening.
    int slot = -1;
    unsigned serial = 0;
};

// The newest view is last, and that is the record DataUpdate fills; Close erases a view's entry.
std::vector<std::unique_ptr<View>> s_views;

View* Find(int panel) {
    for (auto& v : s_views)
        if (v->panel == panel) return v.get();
    return nullptr;
}

void Close(int panel) {
    ui::DiscardPanel(panel);
    std::erase_if(s_views, [&](const std::unique_ptr<View>& v) { return v->panel == panel; });
}

// Table cells count from 1, so a selection that Selection reset to zeros fails here.
bool HasCells(const ui::Rect& s) { return s.height > 0 && s.width > 0 && s.top > 0 && s.left > 0; }

// The rect is zeroed first so a failed read leaves no stale bounds; the result is true unless the
// query fails.
bool Selection(int panel, ui::Rect* s) {
    *s = ui::Rect{0, 0, 0, 0};
    return ui::GetTableSelection(panel, DATAVIEW_DATALIST, s) >= 0;
}

// The answer read as a real from its head, as the run-time's conversion
// does: a word reads 0.
double ReadReal(const std::string& text) {
    size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos) return 0.0;
    // from_chars takes no leading '+', so it is skipped: "+3" reads 3.
    if (text[at] == '+') ++at;
    double value = 0.0;
    // Parsing stops at the first character outside a number, so "12.5kg" reads 12.5; no number at
    // all, or one out of range, reads 0.
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    return error == std::errc() ? value : 0.0;
}

WorkspaceFile* CurrentFile() {
    const int w = g_WorkspaceWindow;
    const int n = g_WorkspaceCurrentFile[w];
    if (n < 1 || n > g_WorkspaceFileCount[w]) return nullptr;
    return &g_Workspace[w][n - 1];
}

}  // namespace

// The view is recorded before DataUpdate runs, because DataUpdate writes into the last record; a
// panel that fails to load records nothing.
void ViewData(int, int, void*, int) {
    const int panel = ui::LoadPanel(g_WorkspaceParentPanel, kPanelFile, DATAVIEW);
    if (panel < 0) {
        ui::MessagePopup("Panel Load Error", "Error occured loading Data Panel");
        return;
    }
    auto view = std::make_unique<View>();
    view->panel = panel;
    const WorkspaceFile* file = CurrentFile();
    if (file) {
        view->slot = g_WorkspaceWindow;
        view->serial = g_WorkspaceFileSerial[g_WorkspaceWindow][g_WorkspaceCurrentFile[g_WorkspaceWindow] - 1];
    }
    s_views.push_back(std::move(view));
    if (file) {
        // The count is clamped to 0..KV_MAX_POINTS before the arrays are read.
        const int n = std::clamp(static_cast<int>(file->spectrum.pointCount), 0, KV_MAX_POINTS);
        DataUpdate(file->spectrum.wavelength, file->spectrum.value, n);
    }
    ui::DisplayPanel(panel);
}

void DataUpdate(const float* wavelengths, const float* values, int n) {
    if (s_views.empty()) return;
    View& view = *s_views.back();
    view.count = n;
    if (n < kMinimumPoints || !wavelengths || !values) return;
    view.wavelengths.assign(wavelengths, wavelengths + n);
    view.values.assign(values, values + n);
    const int panel = view.panel;
    // The old rows go first, so a refill does not add to them.
    DataClearTable(panel);
    ui::SetWaitCursor(1);
    if (ui::InsertTableRows(panel, DATAVIEW_DATALIST, -1, n) < 0) {
        ui::SetWaitCursor(0);
        ui::MessagePopup("Table Error", "Error occured initializing Grid");
        return;
    }
    for (int column = 1; column <= 2; ++column)
        ui::SetTableColumnAttribute(panel, DATAVIEW_DATALIST, column, ui::Attr::CellType, ui::kCellNumeric);
    ui::SetTableCellRangeVals(panel, DATAVIEW_DATALIST, ui::Rect{1, 1, n, 1}, view.wavelengths.data(),
                              ui::kColumnMajor);
    ui::SetTableCellRangeVals(panel, DATAVIEW_DATALIST, ui::Rect{1, 2, n, 1}, view.values.data(), ui::kColumnMajor);
    ui::SetWaitCursor(0);
}

void DataClearTable(int panel) { ui::DeleteTableRows(panel, DATAVIEW_DATALIST, 1, -1); }

// Returns 1 in every case. Only values are read back, row r into element r-1. After row 3 of an
// 11-row table is deleted, 10 rows fill elements 0..9, element 10 keeps its old value and the
// point count stays 11.
int DataViewRetrieveChanges(int panel) {
    const View* view = Find(panel);
    if (!view) return 1;
    int rows = 0;
    ui::GetNumTableRows(panel, DATAVIEW_DATALIST, &rows);
    if (rows < 1) return 1;
    // The file the view was opened on, wherever it stands in its window now.
    const int n = WorkspaceFindFile(view->slot, view->serial);
    if (n < 1) return 1;
    WorkspaceFile& file = g_Workspace[view->slot][n - 1];
    const int taken = std::min(rows, KV_MAX_POINTS);
    ui::GetTableCellRangeVals(panel, DATAVIEW_DATALIST, ui::Rect{1, 2, taken, 1}, file.spectrum.value,
                              ui::kColumnMajor);
    return 1;
}

int WorkspaceDataList(int panel, int control, int event, void*, int eventData1, int eventData2) {
    if (event != ui::event::Commit && event != ui::event::RightClick) return 0;
    ui::Rect s{};
    if (ui::GetTableSelection(panel, control, &s) < 0) return -1;
    // The table's own popup is switched off so that only the cell-command menu appears.
    ui::SetCtrlAttribute(panel, control, ui::Attr::EnablePopupMenu, 0);
    if (!HasCells(s)) return -2;
    // The event's data are y, then x.
    ui::RunPopupMenu(ui::GetPanelMenuBar(panel), MNUDATVIEW_POPUPLIST, panel, eventData1, eventData2);
    return 0;
}

void DataChangeCellValues(int, int, void*, int panel) {
    ui::Rect s{};
    if (!Selection(panel, &s)) return;
    std::string answer;
    if (ui::PromptPopup("New Cell Values", "Enter new cell values", &answer, kCellPromptChars) < 0 || answer.empty())
        return;
    const double value = ReadReal(answer);
    // The negated test also rejects NaN; a word reads 0 and passes.
    if (!(value >= 0.0 && value < kCellValueLimit)) {
        ui::MessagePopup("Invalid Value", "New value is invalid");
        return;
    }
    // Every selected cell gets the same value: top 2, left 1, height 3, width 2 writes rows 2..4
    // of columns 1 and 2.
    for (int row = s.top; row < s.top + s.height; ++row)
        for (int column = s.left; column < s.left + s.width; ++column)
            ui::SetTableCellVal(panel, DATAVIEW_DATALIST, ui::Point{column, row}, value);
}

void DataDeleteRow(int, int, void*, int panel) {
    ui::Rect s{};
    // Only one row, at the selection's top, whatever the selection's height.
    if (Selection(panel, &s) && HasCells(s)) ui::DeleteTableRows(panel, DATAVIEW_DATALIST, s.top, 1);
}

void DataInsertRow(int, int, void*, int panel) {
    ui::Rect s{};
    if (Selection(panel, &s) && HasCells(s)) ui::InsertTableRows(panel, DATAVIEW_DATALIST, s.top, 1);
}

int DataViewDone(int panel, int, int event, void*, int, int) {
    if (event != ui::event::Commit) return 0;
    // The changes are read before Close, which discards both the panel and the record that
    // DataViewRetrieveChanges finds.
    DataViewRetrieveChanges(panel);
    Close(panel);
    WorkspaceUpdatePanel();
    return 0;
}

int DataViewCancelChange(int panel, int, int event, void*, int, int) {
    // The table edits go with the panel, and the file is untouched.
    if (event == ui::event::Commit) Close(panel);
    return 0;
}

int WorkspaceDataViewCount() { return static_cast<int>(s_views.size()); }

int WorkspaceDataViewPanel(int index) {
    // Returns 0 for an index outside the open views.
    return index >= 0 && index < WorkspaceDataViewCount() ? s_views[static_cast<size_t>(index)]->panel : 0;
}
