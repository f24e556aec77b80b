// The macro editor: a four-column table of angles, a description, the unit and
// calibration rings and a menu bar, over the editor's record. The panel is a
// view of g_MacroEditor between New, Open or a load and Save; edits in the
// table reach the record only on Save. There is one editor panel at a time.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "angle_systems.h"
#include "goniometer/tessary_goniometer.h"
#include "goniometer_ui.h"
#include "kvmath/retroreflection.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui.h"
#include "spectral_data_files.h"
#include "tessary_macro.h"
#include "tessary_measurement.h"
#include "tessary_panels.h"
#include "tessary_userinterface.h"

namespace {

// Every table call in this file goes to this handle. openEditor loads the panel when the handle is
// 0 or below, and closeEditor discards it and sets it back to 0.
int g_MacroEditorPanel = 0;
// MacroFileNew discards any earlier popup before loading a new one, so at most one new-macro popup
// is held here at a time.
int g_MacroNewPanel = 0;

constexpr const char kPanelFile[] = "Tessary UserInterface.uir";
constexpr int kTable = MACROPNL_MACROEDITOR;
constexpr int kWhite = 0xFFFFFF;
constexpr int kYellow = 0xFFFF00;
// Answers of the two prompts: a cell value as long as "-123.456789"; a row count.
constexpr int kCellPromptChars = 12;
// Room for three digits. MacroAppendRows also rejects any answer above kMostRowsAppended (99).
constexpr int kRowsPromptChars = 4;
constexpr int kMostRowsAppended = 99;

MacroRecord& editorRecord() { return *MacroEditorRecord(); }

int setupPanel() { return GetPanelHandle(TessaryPanel::Setup); }

// Loops over points use this, so a stray count stays within the array: -5 gives 0, and 70000 gives
// 60000.
int clampedCount(const MacroRecord* rec) { return std::clamp<int>(rec->count, 0, kMacroMaxPoints); }

// Line 0 of a text box, empty when it has none.
std::string firstLine(int panel, int control) {
    int lines = 0;
    std::string line;
    if (ui::GetNumTextBoxLines(panel, control, &lines) >= 0 && lines > 0) ui::GetTextBoxLine(panel, control, 0, &line);
    return line;
}

// The field need not hold a terminator; strnlen stops at size bytes.
std::string boundedText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// A path the record cannot hold whole would name another file.
bool setFileName(MacroRecord* rec, const char* path) {
    // A path of 520 or more characters leaves no room for the terminator, so it is refused and the
    // record keeps its old name. A 519-character path fits.
    const size_t n = strnlen(path, sizeof rec->fileName);
    if (n >= sizeof rec->fileName) return false;
    std::memcpy(rec->fileName, path, n + 1);
    return true;
}

// Gives -1 when the count cannot be read. In MacroTableSetMinMax, std::min then gives -1, which
// takes the early return, and MacroTableValid's loop does not run.
int tableRows() {
    int rows = 0;
    if (ui::GetNumTableRows(g_MacroEditorPanel, kTable, &rows) < 0) return -1;
    return rows;
}

// The rect is zeroed first, so a failed call leaves an empty selection. Callers act only when this
// returns true.
bool tableSelection(ui::Rect* s) {
    *s = ui::Rect{0, 0, 0, 0};
    return ui::GetTableSelection(g_MacroEditorPanel, kTable, s) >= 0;
}

// Trailing blanks and tabs are allowed, anything else is not: "12.5 " parses and "12.5x" fails. A
// value outside float range sets ERANGE and is refused.
bool parseValue(const std::string& text, float* value) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const float v = std::strtof(begin, &end);
    if (end == begin || errno == ERANGE) return false;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end) return false;
    *value = v;
    return true;
}

// Rows 1..rows of one column get the numeric range [low, high].
void setColumnRange(int column, int rows, float low, float high) {
    // This test also fails for a NaN bound, and the cells then keep their earlier range.
    if (!(low <= high)) return;
    // Rect is top, left, height, width: rows 1..rows of a single column.
    const ui::Rect cells{1, column, rows, 1};
    ui::SetTableCellRangeAttribute(g_MacroEditorPanel, kTable, cells, ui::Attr::MinValue, static_cast<double>(low));
    ui::SetTableCellRangeAttribute(g_MacroEditorPanel, kTable, cells, ui::Attr::MaxValue, static_cast<double>(high));
}

// Loads the editor when none is open; false when it cannot be loaded.
bool openEditor() {
    if (g_MacroEditorPanel <= 0) {
        const int panel = ui::LoadPanel(g_PanelParent, kPanelFile, MACROPNL);
        if (panel < 0) {
            ui::MessagePopup("Panel Load Error", "Error occured loading Macro Editor Panel");
            return false;
        }
        g_MacroEditorPanel = panel;
    }
    // Headings are refreshed each time the editor is shown, including when it was already loaded.
    MacroHeadingUpdate();
    ui::DisplayPanel(g_MacroEditorPanel);
    return true;
}

void closeEditor() {
    // The handle is zeroed in either case, so the next openEditor loads a fresh panel.
    if (g_MacroEditorPanel > 0) ui::DiscardPanel(g_MacroEditorPanel);
    g_MacroEditorPanel = 0;
}

void closeNewMacro() {
    if (g_MacroNewPanel > 0) ui::DiscardPanel(g_MacroNewPanel);
    g_MacroNewPanel = 0;
}

void showLengthMaximum() {
    MessagePopupf("Macro Length Maximum", "Maximum Macro length allowed is %d", kMacroMaxPoints);
}

}  // namespace

int MacroEditorPanel() { return g_MacroEditorPanel; }
int MacroNewPanel() { return g_MacroNewPanel; }

void MacroEdit(int, int, void*, int) { openEditor(); }

void MacroFileLoadExternal(const char* path) {
    // The editor is shown even for a null or empty path. A path too long for the record leaves the
    // record and table as they were.
    if (!openEditor() || !path || !*path) return;
    if (!setFileName(&editorRecord(), path)) return;
    // The table is reloaded from the record whatever the read returns. A file that cannot be
    // opened leaves the record's earlier points in place.
    ReadMacroFile(&editorRecord());
    MacroTableLoad(&editorRecord());
    ui::SetPanelAttribute(g_MacroEditorPanel, ui::Attr::Title, path);
}

void MacroHeadingUpdate() { UpdateGeometryLabelsForTable(g_MacroEditorPanel, kTable, 0); }

void MacroTableLoad(MacroRecord* rec) {
    if (!rec || g_MacroEditorPanel <= 0) return;
    WaitCursor wait;
    MacroHeadingUpdate();
    // Rows must be in place before MacroTableSetMinMax, which limits its ranges to min(count,
    // table rows).
    MacroTableUpdateTable(rec);
    ui::SetCtrlVal(g_MacroEditorPanel, MACROPNL_MACROUNIT, static_cast<int>(rec->unit));
    ui::SetCtrlVal(g_MacroEditorPanel, MACROPNL_CALIBRATION, static_cast<int>(rec->calibration));
    ui::ResetTextBox(g_MacroEditorPanel, MACROPNL_MACRODESCRIPTION,
                     boundedText(rec->description, sizeof rec->description).c_str());
    MacroTableSetMinMax(rec);
}

void MacroTableUpdateTable(MacroRecord* rec) {
    if (!rec) return;
    const int count = clampedCount(rec);
    // At least one row's worth is allocated, so an empty macro still gets a buffer. Each row has
    // four floats in row-major order, matching Rect{1, 1, count, 4}. If allocation fails, the
    // table is left untouched.
    std::unique_ptr<float[]> values(new (std::nothrow) float[static_cast<size_t>(std::max(count, 1)) * 4]);
    if (!values) return;
    for (int i = 0; i < count; ++i) {
        const MacroPoint& p = rec->points[i];
        float* row = &values[static_cast<size_t>(i) * 4];
        row[0] = p.alpha, row[1] = p.beta1, row[2] = p.beta2, row[3] = p.epsilon;
    }
    // Rows from 1 onward are deleted, then count rows are appended, so the table ends with exactly
    // count rows.
    ui::DeleteTableRows(g_MacroEditorPanel, kTable, 1, -1);
    ui::InsertTableRows(g_MacroEditorPanel, kTable, -1, count);
    if (count > 0)
        ui::SetTableCellRangeVals(g_MacroEditorPanel, kTable, ui::Rect{1, 1, count, 4}, values.get(), ui::kRowMajor);
}

void MacroTableSetMinMax(MacroRecord* rec) {
    if (!rec) return;
    const int rows = std::min(clampedCount(rec), tableRows());
    if (rows <= 0) return;
    // The observation angle as the OAP reaches it (true angles, untruncated).
    float low = 0, high = 0;
    // Column 1 (alpha) takes the range the OAP reaches. Columns 2 to 4 take entries 1 to 3 of the
    // geometry limits, and entry 0 is unused.
    IndexerGetOAPMinMaxAngle(&low, &high);
    setColumnRange(1, rows, low, high);
    int geometry = 0;
    ui::GetCtrlVal(setupPanel(), SETUPPANEL_GEOMETRY, &geometry);
    float mins[4] = {}, maxs[4] = {};
    // When the limits cannot be had, columns 2 to 4 keep whatever ranges they had.
    if (RETRO_GEOMETRICAL_ANGLE_LIMITS(geometry, mins, maxs, 0) != 1) return;
    for (int k = 1; k < 4; ++k) setColumnRange(k + 1, rows, mins[k], maxs[k]);
}

int MacroTableReFormat(MacroRecord* rec) {
    if (!rec) return -1;
    WaitCursor wait;
    const int rows = tableRows();
    // The checks come before count is changed, so -1, -2 and -4 leave the record untouched. A -3
    // comes after count is set, leaving the later points as they were.
    if (rows < 0) return -1;
    if (rows == 0) return -2;
    if (rows > kMacroMaxPoints) return -4;
    rec->count = rows;
    for (int i = 0; i < rows; ++i) {
        float v[4];
        if (ui::GetTableCellRangeVals(g_MacroEditorPanel, kTable, ui::Rect{i + 1, 1, 1, 4}, v, ui::kRowMajor) < 0)
            return -3;
        MacroPoint& p = rec->points[i];
        // Only the four angles are taken; backgrounds, unit, calibration and description stay as
        // they are here.
        p.alpha = v[0], p.beta1 = v[1], p.beta2 = v[2], p.epsilon = v[3];
    }
    return 1;
}

int MacroTableValid() {
    const int rows = tableRows();
    for (int row = 1; row <= rows; ++row) MacroCellValid(row);
    return 1;
}

int MacroCellValid(int row) {
    float angles[4] = {};
    // Failing reads leave the zeroed angles to be checked.
    ui::GetTableCellRangeVals(g_MacroEditorPanel, kTable, ui::Rect{row, 1, 1, 4}, angles, ui::kRowMajor);
    int valid[4];
    ValidAngle(angles, valid);
    // The whole row is painted white first, so a cell corrected since the last check loses its
    // yellow.
    ui::SetTableCellRangeAttribute(g_MacroEditorPanel, kTable, ui::Rect{row, 1, 1, 4}, ui::Attr::TextBgColor, kWhite);
    for (int k = 0; k < 4; ++k)
        if (!valid[k])
            ui::SetTableCellAttribute(g_MacroEditorPanel, kTable, ui::Point{k + 1, row}, ui::Attr::TextBgColor, kYellow);
    return 1;
}

// ---- menu items ---------------------------------------------------------------------

void MacroFileNew(int, int, void*, int) {
    closeNewMacro();
    const int panel = ui::LoadPanel(g_PanelParent, kPanelFile, MACRONEW);
    if (panel < 0) {
        ui::MessagePopup("Panel Load Error", "Error occured attempting to load panel??");
        return;
    }
    g_MacroNewPanel = panel;
    ui::InstallPopup(panel);
}

void MacroFileOpen(int, int, void*, int) {
    const std::string folder = firstLine(setupPanel(), SETUPPANEL_MACROPATH);
    char path[SPECTRAL_FILE_PATH_CHARS] = "";
    LoadFileSelect(folder.c_str(), "*.csv", "*.csv", "Macro", path);
    if (!path[0] || !setFileName(&editorRecord(), path)) return;
    // A read reaching 60000 points may have stopped before the file's end, hence the warning. The
    // table is still loaded.
    if (ReadMacroFile(&editorRecord()) >= kMacroMaxPoints) showLengthMaximum();
    ui::SetPanelAttribute(g_MacroEditorPanel, ui::Attr::Title, path);
    MacroTableLoad(&editorRecord());
}

void MacroFileSave(int, int, void*, int) {
    MacroRecord& rec = editorRecord();
    // The table reaches the record before the file dialog. A cancelled dialog therefore still
    // leaves the table's rows in the record.
    const int reformat = MacroTableReFormat(&rec);
    if (reformat == -4) {
        showLengthMaximum();
        return;
    }
    if (reformat < 1) {
        ui::MessagePopup("Reformat Error", "Error occured retrieving data from table?");
        return;
    }
    const std::string folder = firstLine(setupPanel(), SETUPPANEL_MACROPATH);
    const std::string current = boundedText(rec.fileName, sizeof rec.fileName);
    char path[SPECTRAL_FILE_PATH_CHARS] = "";
    SaveFileSelect(folder.c_str(), current.empty() ? "*.csv" : current.c_str(), "*.csv", "Save Macro File", path);
    if (!path[0]) return;
    if (!setFileName(&rec, path)) {
        ui::MessagePopup("File Write Error", "Error occured attempting to write macro file");
        return;
    }
    int unit = 0, calibration = 0;
    ui::GetCtrlVal(g_MacroEditorPanel, MACROPNL_MACROUNIT, &unit);
    ui::GetCtrlVal(g_MacroEditorPanel, MACROPNL_CALIBRATION, &calibration);
    rec.unit = unit;
    rec.calibration = calibration;
    const std::string description = firstLine(g_MacroEditorPanel, MACROPNL_MACRODESCRIPTION);
    // The description is cut to 255 characters plus its terminator.
    const size_t n = std::min(description.size(), sizeof rec.description - 1);
    std::memcpy(rec.description, description.data(), n);
    rec.description[n] = '\0';
    // A macro saved from the editor carries no background values, date or time.
    MacroBackgroundClear(&rec);
    // MacroTableReFormat guarantees at least one row here, so success always gives a count above
    // 0.
    if (WriteMacroFile(&rec) > 0)
        ui::SetPanelAttribute(g_MacroEditorPanel, ui::Attr::Title, path);
    else
        ui::MessagePopup("File Write Error", "Error occured attempting to write macro file");
}

void MacroFileExit(int, int, void*, int) { closeEditor(); }

void RunValidateMacro(int, int, void*, int) { MacroTableValid(); }

// ---- the table's popup list ------------------------------------------------------------

void ChangeCellValues(int, int, void*, int) {
    ui::Rect s;
    // Nothing happens without a selection of at least one cell.
    if (!tableSelection(&s) || s.height <= 0 || s.width <= 0) return;
    std::string answer;
    if (ui::PromptPopup("New Cell Values", "Enter new cell values", &answer, kCellPromptChars) < 0 || answer.empty())
        return;
    // Only the top-left cell's range is asked; the other cells take the value
    // into their own ranges.
    float value = 0;
    double low = 0, high = 0;
    ui::GetTableCellAttribute(g_MacroEditorPanel, kTable, ui::Point{s.left, s.top}, ui::Attr::MinValue, &low);
    ui::GetTableCellAttribute(g_MacroEditorPanel, kTable, ui::Point{s.left, s.top}, ui::Attr::MaxValue, &high);
    // The value is checked against the top-left cell's range, for example 0..90: "95" is refused.
    if (!parseValue(answer, &value) || value < low || value > high) {
        ui::MessagePopup("Invalid Value", "New value is invalid");
        return;
    }
    // Every cell of the selection, row by row, takes the same value.
    for (int row = s.top; row < s.top + s.height; ++row)
        for (int column = s.left; column < s.left + s.width; ++column)
            ui::SetTableCellVal(g_MacroEditorPanel, kTable, ui::Point{column, row}, static_cast<double>(value));
}

void DeleteRow(int, int, void*, int) {
    ui::Rect s;
    // Only the selection's top row goes, however many rows are selected.
    if (tableSelection(&s)) ui::DeleteTableRows(g_MacroEditorPanel, kTable, s.top, 1);
}

void DeleteRows(int, int, void*, int) {
    ui::Rect s;
    if (tableSelection(&s)) ui::DeleteTableRows(g_MacroEditorPanel, kTable, s.top, s.height);
}

void InsertRow(int, int, void*, int) {
    ui::Rect s;
    // The row is inserted at the selection's top and never takes the table past 60000 rows.
    if (!tableSelection(&s) || tableRows() >= kMacroMaxPoints) return;
    ui::InsertTableRows(g_MacroEditorPanel, kTable, s.top, 1);
}

// ---- controls ---------------------------------------------------------------------------

int MacroTable(int panel, int control, int event, void*, int eventData1, int eventData2) {
    // Only a commit or a right-click opens the popup list. A failed selection read gives -1, and
    // an empty selection gives -2.
    if (event != ui::event::Commit && event != ui::event::RightClick) return 0;
    ui::Rect s{0, 0, 0, 0};
    if (ui::GetTableSelection(panel, control, &s) < 0) return -1;
    if (s.height == 0 || s.width == 0) return -2;
    // Mouse events give y, x.
    ui::RunPopupMenu(ui::GetPanelMenuBar(panel), MENUMACRO_POPUPLIST, panel, eventData1, eventData2);
    return 0;
}

// The rings are read only when the macro is saved.
int MacroUnit(int, int, int, void*, int, int) { return 0; }

int MacroCalibration(int, int, int, void*, int, int) { return 0; }

int MacroAppendRows(int, int, int event, void*, int, int) {
    if (event != ui::event::Commit) return 0;
    std::string answer;
    if (ui::PromptPopup("Rows to Insert", "Number of Rows to Append to end?", &answer, kRowsPromptChars) < 0) return 0;
    // atoi gives 0 for text that is not a number, which is then refused along with anything above
    // 99.
    const int rows = std::atoi(answer.c_str());
    if (rows < 1 || rows > kMostRowsAppended) return 0;
    // The append is cut to the room left: with 59950 rows, asking for 99 appends 50.
    const int room = kMacroMaxPoints - tableRows();
    if (room > 0) ui::InsertTableRows(g_MacroEditorPanel, kTable, -1, std::min(rows, room));
    return 0;
}

int MacroDone(int, int, int event, void*, int, int) {
    // Table edits not yet saved go with the panel, since they reach the record only on Save.
    if (event == ui::event::Commit) closeEditor();
    return 0;
}

int MacroNewCreate(int, int, int event, void*, int, int) {
    if (event != ui::event::Commit) return 0;
    MacroRecord& rec = editorRecord();
    // The record is zeroed throughout, so the new macro starts with no file name, description or
    // backgrounds.
    MacroInitialize(&rec);
    int size = 0;
    ui::GetCtrlVal(g_MacroNewPanel, MACRONEW_MACROSIZE, &size);
    rec.count = std::clamp(size, 0, kMacroMaxPoints);
    // The size is read before the popup is discarded, since discarding zeroes its handle.
    closeNewMacro();
    float low = 0, high = 0;
    IndexerGetOAPMinMaxAngle(&low, &high);
    // Every row starts at the lowest angle the OAP reaches, with the other three angles 0.
    for (int i = 0; i < rec.count; ++i) rec.points[i].alpha = low;
    MacroTableLoad(&rec);
    return 0;
}

int MacroNewCancel(int, int, int event, void*, int, int) {
    // Cancelling leaves the editor's record untouched.
    if (event == ui::event::Commit) closeNewMacro();
    return 0;
}
