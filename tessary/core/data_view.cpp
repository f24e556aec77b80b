/*
 * Backs the spectral data viewer by copying a DataView record's wavelength and value arrays into
 * the two columns of the DATAVIEW panel's table. From then on, operator edits change only the
 * table cells and never the arrays. The static pointer s_current holds the record last shown:
 * DataViewerShow sets it, DataViewClose and DataViewInitialize clear it, and the panel callbacks
 * act only on it. Row insert, row delete and block change all work from the table's current
 * selection. A separate print path copies the table into column pairs of another table and works
 * out columns and pages for a point count.
 */
#include "data_view.h"

#include "dataview.h"
#include "tessary_panels.h"

#include "platform/ui/controls.h"
#include "platform/ui/ui.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kPanelFile = "DataView.uir";
constexpr const char* kWavelengthLabel = "WL (nm)";
constexpr const char* kValueLabel = "Units";
constexpr int kWavelengthDigits = 2;
constexpr int kValueDigits = 4;
// Accepted cell values: at least the lower limit and below the upper one.
constexpr double kLowestCellValue = -90.0;
constexpr double kCellValueLimit = 99999.99;
constexpr int kCellPromptChars = 12;
// The print layout: rows of a column and column pairs of a page.
constexpr int kPrintRowsPerColumn = 45;
// With 45 rows per column, one page holds 3 × 45 = 135 points.
constexpr int kPrintColumnPairsPerPage = 3;

// Not owned here: the callbacks dereference it, so the caller's record must outlive its open
// window.
DataView* s_current = nullptr;

// Rows and columns are counted from 1, so a top or left of 0 means no selection. That is what
// selection() leaves on failure, and an empty height or width means the same.
bool hasSelection(const ui::Rect& s) { return s.top > 0 && s.left > 0 && s.height > 0 && s.width > 0; }

// The rectangle is zeroed first so that a refused or failed query reads as no selection. A record
// without a loaded window gives kErrBadPanel; otherwise the run-time's status is returned.
int selection(const DataView* view, ui::Rect* s) {
    *s = ui::Rect{0, 0, 0, 0};
    if (!view || view->panel <= 0) return ui::kErrBadPanel;
    return ui::GetTableSelection(view->panel, view->table, s);
}

// Two numeric columns, read-only to the operator.
void prepareColumns(int panel, int table) {
    int columns = 0;
    // Only the missing columns are added to make two, so a table that already has more keeps its
    // extra columns.
    ui::GetNumTableColumns(panel, table, &columns);
    if (columns < 2) ui::InsertTableColumns(panel, table, -1, 2 - columns, ui::kCellNumeric);
    ui::SetTableColumnAttribute(panel, table, 1, ui::Attr::LabelText, kWavelengthLabel);
    ui::SetTableColumnAttribute(panel, table, 2, ui::Attr::LabelText, kValueLabel);
    ui::SetTableColumnAttribute(panel, table, 1, ui::Attr::Precision, kWavelengthDigits);
    ui::SetTableColumnAttribute(panel, table, 2, ui::Attr::Precision, kValueDigits);
    // Indicator mode keeps the operator from typing into cells, so values change only through
    // calls such as DataViewerChangeBlock.
    for (int column = 1; column <= 2; ++column)
        ui::SetTableColumnAttribute(panel, table, column, ui::Attr::CellMode, ui::kIndicator);
}

// A number and nothing else but white space after it.
bool parseNumber(const std::string& text, double* value) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtod sets errno only on error, so it is cleared first. ERANGE then rejects values that
    // overflow or underflow.
    errno = 0;
    const double v = std::strtod(begin, &end);
    if (end == begin || errno == ERANGE) return false;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end) return false;
    *value = v;
    return true;
}

}  // namespace

void DataViewInitialize(DataView* view) {
    // The pointers are zeroed too, so calling this on a record whose arrays are already allocated
    // leaves nothing that frees them. s_current is cleared whichever record it named.
    if (view) std::memset(view, 0, sizeof *view);
    s_current = nullptr;
}

DataView* DataViewCurrent() { return s_current; }

int DataViewerShow(DataView* view) {
    if (!view) return -1;
    // A handle above zero is reused, so each record loads its window at most once.
    if (view->panel <= 0) {
        const int panel = ui::LoadPanel(g_PanelParent, kPanelFile, DATAVIEW);
        if (panel < 0) {
            // The handle is reset to 0 so that later calls treat the record as not loaded, and the
            // negative load code is returned.
            view->panel = 0;
            ui::MessagePopup("Data View Load Error", "Unable to Load DataView.uir?");
            return panel;
        }
        view->panel = panel;
    }
    // The table is filled before the window is displayed, and the record becomes current only
    // after both succeed.
    DataViewUpdate(view);
    ui::DisplayPanel(view->panel);
    s_current = view;
    return 1;
}

void DataViewUpdate(DataView* view) {
    // A record of two points or fewer returns before anything is cleared, so the table keeps its
    // old rows and table keeps its old value.
    if (!view || view->count <= 2) return;
    const int panel = view->panel;
    // Storing the table here is what the selection-based row and block calls later read.
    const int table = view->table = DATAVIEW_DATALIST;
    // Rows are removed but columns are kept (alsoColumns 0), and then count fresh rows are
    // appended.
    DataViewClear(panel, table, 0);
    if (ui::InsertTableRows(panel, table, -1, view->count) < 0)
        ui::MessagePopup("Table Error", "Error occured initializing Grid");
    prepareColumns(panel, table);
    // Only the rows the table could take are filled.
    int rows = 0;
    // If the insert failed, the table can hold fewer rows than count, so writing stops at the rows
    // present. For example, with count 500 and 0 rows, nothing is written.
    ui::GetNumTableRows(panel, table, &rows);
    const int n = std::min(rows, view->count);
    if (n > 0 && view->wavelengths)
        ui::SetTableCellRangeVals(panel, table, ui::Rect{1, 1, n, 1}, view->wavelengths, ui::kColumnMajor);
    if (n > 0 && view->values)
        ui::SetTableCellRangeVals(panel, table, ui::Rect{1, 2, n, 1}, view->values, ui::kColumnMajor);
    // The title may fill its field without a terminator.
    const std::string title(view->title, strnlen(view->title, sizeof view->title));
    ui::SetCtrlAttribute(panel, table, ui::Attr::LabelText, title.c_str());
}

void DataViewClose(DataView* view) {
    if (!view) return;
    std::free(view->wavelengths);
    std::free(view->values);
    // The pointers are nulled so that a second close frees nothing twice.
    view->wavelengths = nullptr;
    view->values = nullptr;
    if (view->panel > 0) ui::DiscardPanel(view->panel);
    view->panel = 0;
    // Clears the current record even when it was a different one than view.
    s_current = nullptr;
}

void DataViewClear(int panel, int table, int alsoColumns) {
    ui::DeleteTableRows(panel, table, 1, -1);
    // Only exactly 1 removes the columns as well; DataViewUpdate passes 0 to keep them.
    if (alsoColumns == 1) ui::DeleteTableColumns(panel, table, 1, -1);
}

int DataViewerRowDelete(DataView* view) {
    ui::Rect s{};
    // A negative selection status passes straight through. Only the selection's first row is
    // deleted, however many rows are selected.
    if (const int r = selection(view, &s); r < 0) return r;
    if (!hasSelection(s)) return ui::kErrIndex;
    return ui::DeleteTableRows(view->panel, view->table, s.top, 1);
}

int DataViewerRowInsert(DataView* view) {
    ui::Rect s{};
    if (const int r = selection(view, &s); r < 0) return r;
    if (!hasSelection(s)) return ui::kErrIndex;
    return ui::InsertTableRows(view->panel, view->table, s.top, 1);
}

void DataViewerChangeBlock(DataView* view) {
    ui::Rect s{};
    if (selection(view, &s) < 0 || !hasSelection(s)) return;
    std::string answer;
    // A cancelled or empty answer returns silently, with no message.
    if (ui::PromptPopup("New Cell Values", "Enter new cell values", &answer, kCellPromptChars) < 0 || answer.empty())
        return;
    double value = 0.0;
    // The accepted range is -90 up to, but not including, 99999.99. For example, -90 is accepted,
    // while -90.5 and 99999.99 are refused.
    if (!parseNumber(answer, &value) || value < kLowestCellValue || value >= kCellValueLimit) {
        ui::MessagePopup("Invalid Value", "New value is invalid");
        return;
    }
    // Points are column then row. A selection with top 3 and height 2 writes rows 3 and 4 across
    // every selected column.
    for (int row = s.top; row < s.top + s.height; ++row)
        for (int column = s.left; column < s.left + s.width; ++column)
            ui::SetTableCellVal(view->panel, view->table, ui::Point{column, row}, value);
}

// ---- callbacks ------------------------------------------------------------------

int DataViewerDone(int, int, int event, void*, int, int) {
    // Both buttons only close: nothing is copied from the table back into the arrays, which are
    // freed.
    if (event == ui::event::Commit) DataViewClose(s_current);
    return 0;
}

int DataViewerCancel(int, int, int event, void*, int, int) {
    if (event == ui::event::Commit) DataViewClose(s_current);
    return 0;
}

void DataViewerChangeCellValues(int, int, void*, int) {
    // The menu callbacks do nothing while no record is current.
    if (s_current) DataViewerChangeBlock(s_current);
}

void DataViewerDeleteRow(int, int, void*, int) {
    if (s_current) DataViewerRowDelete(s_current);
}

void DataViewerInsertRow(int, int, void*, int) {
    if (s_current) DataViewerRowInsert(s_current);
}

void DataViewerPrint(int, int, void*, int) {}

int DataViewerList(int, int, int, void*, int, int) { return 0; }

// ---- print layout -----------------------------------------------------------------

int DataViewerPrepPrint(int srcPanel, int srcTable, int dstPanel, int dstTable, int first, int rowsPerColumn,
                        int columnPairs) {
    // The destination is emptied of rows and columns before the guard, so a bad layout request
    // still clears it and returns first unchanged.
    DataViewClear(dstPanel, dstTable, 1);
    if (rowsPerColumn < 1 || columnPairs < 1) return first;
    ui::InsertTableColumns(dstPanel, dstTable, -1, 2 * columnPairs, ui::kCellNumeric);
    ui::InsertTableRows(dstPanel, dstTable, -1, rowsPerColumn);
    // Odd columns are labelled as wavelength and even columns as value, one pair per printed
    // column.
    for (int column = 1; column <= 2 * columnPairs; ++column)
        ui::SetTableColumnAttribute(dstPanel, dstTable, column, ui::Attr::LabelText,
                                    column % 2 ? kWavelengthLabel : kValueLabel);
    std::string label;
    ui::GetCtrlAttribute(srcPanel, srcTable, ui::Attr::LabelText, &label);
    ui::SetCtrlAttribute(dstPanel, dstTable, ui::Attr::LabelText, label.c_str());
    ui::SetCtrlAttribute(dstPanel, dstTable, ui::Attr::LabelFont, "NISystemMetaFont");

    int sourceRows = 0;
    ui::GetNumTableRows(srcPanel, srcTable, &sourceRows);
    // first is the number of rows already printed, so 0 starts at source row 1, and a negative
    // value counts as 0.
    int row = std::max(first, 0) + 1;
    // Fills pair by pair, top to bottom. With 45 rows, 3 pairs and first 0, source rows 1–45 go to
    // columns 1–2, rows 46–90 to columns 3–4, and rows 91–135 to columns 5–6.
    for (int pair = 0; pair < columnPairs; ++pair) {
        for (int line = 1; line <= rowsPerColumn; ++line, ++row) {
            // When the source runs out, the last row copied is returned. For example, 100 source
            // rows give 100, and an empty source with first 0 gives 0.
            if (row > sourceRows) return row - 1;
            for (int column = 1; column <= 2; ++column) {
                double value = 0.0;
                ui::GetTableCellVal(srcPanel, srcTable, ui::Point{column, row}, &value);
                ui::SetTableCellVal(dstPanel, dstTable, ui::Point{2 * pair + column, line}, value);
            }
        }
    }
    // A full page returns first plus rowsPerColumn × columnPairs, for example 0 + 135 = 135, which
    // can be passed back as first for the next page.
    return row - 1;
}

void DataViewerComputePrintFormat(int count, int* columns, int* pages) {
    // A negative count is treated as 0, and null outputs are skipped.
    const int n = std::max(count, 0);
    // Both divisions round up. For example, 100 points give (100+44)/45 = 3 columns and
    // (100+134)/135 = 1 page, while 136 points give 4 columns and 2 pages.
    if (columns) *columns = (n + kPrintRowsPerColumn - 1) / kPrintRowsPerColumn;
    const int perPage = kPrintRowsPerColumn * kPrintColumnPairsPerPage;
    if (pages) *pages = (n + perPage - 1) / perPage;
}
