// The macro editor on headless panels, popups answered by a script: new
// macros, opening and saving files, row editing through the table's popup
// list, cell values against the cells' ranges, validation colours, and the
// one editor panel every way of opening it shows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "macro_fixture.h"
#include "platform/ui/script.h"
#include "tessary_measurement.h"

namespace {

constexpr int kTable = MACROPNL_MACROEDITOR;
// Background colours that validation paints on valid and out-of-range cells.
constexpr int kWhite = kMacroWhite;
constexpr int kYellow = kMacroYellow;

using Popup = std::pair<std::string, std::string>;

// Keeps only message popups as (title, text) pairs, leaving out file dialogs and prompts.
std::vector<Popup> Popups() {
    std::vector<Popup> out;
    for (const auto& p : ui::PopupLog())
        if (p.kind == ui::PopupKind::Message) out.emplace_back(p.title, p.text);
    return out;
}

// Button 1 accepts, while 0 is used below for a cancelled prompt or list.
ui::PopupAnswer Reply(const std::string& text, int button = 1) { return {button, text, {}}; }
// A message popup takes an answer of its own.
const ui::PopupAnswer kSeen{1, {}, {}};

void Answer(const std::string& text, int button = 1) { ui::AppendPopupAnswer(Reply(text, button)); }
// The path goes in the answer's third field, the one a file dialog reads.
void AnswerPath(const std::string& path) { ui::AppendPopupAnswer({1, {}, {path}}); }
void AnswerMessage() { ui::AppendPopupAnswer(kSeen); }

class MacroEditor : public MacroPanels {
protected:
    std::string Path(const std::string& name) const { return folder.path() + "/" + name; }
    int Rows() const { return EditorRows(); }
    double Cell(int column, int row) const {
        // Starts at a value no test expects, so an unread cell cannot pass by chance.
        double v = -12345;
        ui::GetTableCellVal(editor, kTable, ui::Point{column, row}, &v);
        return v;
    }
    void SetCell(int column, int row, double value) const {
        // The ASSERT only leaves this helper, so the calling test goes on after a failure.
        ASSERT_EQ(ui::SetTableCellVal(editor, kTable, ui::Point{column, row}, value), 0);
    }
    std::pair<double, double> Range(int column, int row) const {
        double low = 0, high = 0;
        ui::GetTableCellAttribute(editor, kTable, ui::Point{column, row}, ui::Attr::MinValue, &low);
        ui::GetTableCellAttribute(editor, kTable, ui::Point{column, row}, ui::Attr::MaxValue, &high);
        return {low, high};
    }
    int Colour(int column, int row) const {
        int colour = -1;
        ui::GetTableCellAttribute(editor, kTable, ui::Point{column, row}, ui::Attr::TextBgColor, &colour);
        return colour;
    }
    std::string Title() const {
        std::string title;
        ui::GetPanelAttribute(editor, ui::Attr::Title, &title);
        return title;
    }
    // Arguments are top, left, height, width: Select(2, 1, 1, 4) is all four columns of row 2.
    void Select(int top, int left, int height, int width) const {
        ASSERT_EQ(ui::SetTableSelection(editor, kTable, ui::Rect{top, left, height, width}), 0);
    }
    // A new macro of n points through File > New.
    void NewMacro(int points) {
        MacroFileNew(0, 0, nullptr, editor);
        const int popup = MacroNewPanel();
        ASSERT_GT(popup, 0);
        // The New popup must be the active, modal panel before its size is set.
        ASSERT_EQ(ui::GetActivePanel(), popup) << "a modal popup";
        ui::SetCtrlVal(popup, MACRONEW_MACROSIZE, points);
        ASSERT_EQ(ui::OperateCtrl(popup, MACRONEW_MACRONEWCREATE, 0), 0);
    }
    // An item of the table's popup list, chosen after a right click, and the
    // answers of the popups it shows.
    int PopupList(const std::string& item, const std::vector<ui::PopupAnswer>& then = {}) {
        Answer(item);
        for (const ui::PopupAnswer& a : then) ui::AppendPopupAnswer(a);
        return ui::SendCtrlEvent(editor, kTable, ui::event::RightClick, 40, 60);
    }
    int AppendRows(const std::string& answer) {
        Answer(answer);
        return ui::OperateCtrl(editor, MACROPNL_APPENDROWS, 0);
    }
    void WriteMacro(const std::string& path, int points, float background) const {
        // Allocated on the heap; each point has alpha 1, beta1 equal to its index, beta2 -2,
        // epsilon 45 and the given background. The write must report every point.
        auto rec = std::make_unique<MacroRecord>();
        MacroInitialize(rec.get());
        std::strcpy(rec->fileName, path.c_str());
        std::strcpy(rec->description, "Measured");
        std::strcpy(rec->backgroundDate, "2024-01-15\n");
        std::strcpy(rec->backgroundTime, "10:11:12");
        rec->count = points;
        rec->unit = 2;
        rec->calibration = 1;
        for (int i = 0; i < points; ++i)
            rec->points[i] = MacroPoint{{1.0f, static_cast<float>(i), -2, 45}, background};
        ASSERT_EQ(WriteMacroFile(rec.get()), points);
    }
};

TEST_F(MacroEditor, ANewMacroOf25PointsStartsAtTheOAPMinimum) {
    // Unit and description are changed first so the checks below show that New resets them to 0
    // and empty.
    ui::SetCtrlVal(editor, MACROPNL_MACROUNIT, 3);
    ui::ResetTextBox(editor, MACROPNL_MACRODESCRIPTION, "old");
    MacroFileNew(0, 0, nullptr, editor);
    const int popup = MacroNewPanel();
    ASSERT_GT(popup, 0);
    int size = 0;
    ui::GetCtrlVal(popup, MACRONEW_MACROSIZE, &size);
    EXPECT_EQ(size, 25);
    ASSERT_EQ(ui::OperateCtrl(popup, MACRONEW_MACRONEWCREATE, 0), 0);
    // After Create, the New popup handle is gone and MacroNewPanel returns 0.
    EXPECT_EQ(MacroNewPanel(), 0);
    EXPECT_LT(ui::GetPanelAttribute(popup, ui::Attr::Visible, &size), 0) << "the popup is discarded";

    ASSERT_EQ(Rows(), 25);
    // The first and last rows start with alpha at oapLow and the other angles at 0.
    for (int row : {1, 25}) {
        EXPECT_EQ(Cell(1, row), static_cast<double>(oapLow));
        for (int column = 2; column <= 4; ++column) EXPECT_EQ(Cell(column, row), 0);
    }
    const MacroRecord* rec = MacroEditorRecord();
    EXPECT_EQ(rec->count, 25);
    EXPECT_EQ(rec->fileName[0], '\0');
    int unit = -1;
    ui::GetCtrlVal(editor, MACROPNL_MACROUNIT, &unit);
    EXPECT_EQ(unit, 0);
    int lines = -1;
    ui::GetNumTextBoxLines(editor, MACROPNL_MACRODESCRIPTION, &lines);
    EXPECT_EQ(lines, 0);

    // alpha over the OAP's untruncated range, the others over the system's limits.
    EXPECT_EQ(Range(1, 25), std::make_pair(static_cast<double>(oapLow), static_cast<double>(oapHigh)));
    EXPECT_EQ(Range(2, 1), std::make_pair(-100.0, 100.0));
    EXPECT_EQ(Range(3, 1), std::make_pair(-90.0, 90.0));
    // Epsilon's lower bound is the float -179.999 widened to double, hence the cast.
    EXPECT_EQ(Range(4, 1), std::make_pair(static_cast<double>(-179.999f), 180.0));
    std::string label;
    ui::GetTableColumnAttribute(editor, kTable, 2, ui::Attr::LabelText, &label);
    EXPECT_EQ(label, "b1\xB0");

    // Cancelling a second New leaves the 25 rows and shows no message.
    MacroFileNew(0, 0, nullptr, editor);
    ASSERT_EQ(ui::OperateCtrl(MacroNewPanel(), MACRONEW_MACRONEWCANCEL, 0), 0);
    EXPECT_EQ(MacroNewPanel(), 0);
    EXPECT_EQ(Rows(), 25);
    EXPECT_TRUE(Popups().empty());
}

TEST_F(MacroEditor, TheNewMacroLengthStaysWithinARecord) {
    MacroFileNew(0, 0, nullptr, editor);
    const int popup = MacroNewPanel();
    double low = 0, high = 0;
    ui::GetCtrlAttribute(popup, MACRONEW_MACROSIZE, ui::Attr::MinValue, &low);
    ui::GetCtrlAttribute(popup, MACRONEW_MACROSIZE, ui::Attr::MaxValue, &high);
    // The size control runs from 1 to kMacroMaxPoints, so 70000 creates a macro of kMacroMaxPoints
    // rows.
    EXPECT_EQ(low, 1);
    EXPECT_EQ(high, kMacroMaxPoints);
    ui::SetCtrlVal(popup, MACRONEW_MACROSIZE, 70000);
    ASSERT_EQ(ui::OperateCtrl(popup, MACRONEW_MACRONEWCREATE, 0), 0);
    EXPECT_EQ(Rows(), kMacroMaxPoints);
    EXPECT_EQ(MacroEditorRecord()->count, kMacroMaxPoints);
}

TEST_F(MacroEditor, AppendsOneTo99RowsAndNeverBeyondARecord) {
    NewMacro(25);
    // 25 + 99 gives 124; 100, 0, a negative number, non-numeric text, an empty answer and a
    // cancelled prompt each leave 124.
    EXPECT_EQ(AppendRows("99"), 0);
    EXPECT_EQ(Rows(), 124);
    for (const char* refused : {"100", "0", "-5", "many", ""}) {
        SCOPED_TRACE(refused);
        AppendRows(refused);
        EXPECT_EQ(Rows(), 124);
    }
    Answer("", 0);
    ui::OperateCtrl(editor, MACROPNL_APPENDROWS, 0);
    EXPECT_EQ(Rows(), 124);
    // Appended rows are empty and have no ranges of their own.
    EXPECT_EQ(Cell(1, 124), 0);
    // An appended row's maximum is 1e300, meaning it has no range of its own.
    EXPECT_EQ(Range(1, 124).second, 1e300);

    // Ten short of the maximum, 99 more stops at kMacroMaxPoints, and Insert Row on a full macro
    // adds nothing.
    NewMacro(kMacroMaxPoints - 10);
    AppendRows("99");
    EXPECT_EQ(Rows(), kMacroMaxPoints);
    Select(5, 1, 1, 1);
    PopupList("Insert Row");
    EXPECT_EQ(Rows(), kMacroMaxPoints);
}

TEST_F(MacroEditor, TheCellPromptChangesTheSelectionWithinTheTopLeftCellsRange) {
    NewMacro(4);
    Select(1, 1, 1, 1);
    PopupList("Insert Row");  // row 1 has no ranges; rows 2 to 5 have the macro's

    // Rows 2 to 3 by columns 2 to 3; the value is stored as a float, hence 12.345f.
    Select(2, 2, 2, 2);  // beta1 and beta2 of rows 2 and 3
    PopupList("Change Cell Values", {Reply("12.345")});
    for (int row : {2, 3})
        for (int column : {2, 3}) EXPECT_EQ(Cell(column, row), static_cast<double>(12.345f)) << row << column;

    // Out of the top-left cell's range: nothing changes.
    Select(2, 1, 2, 2);
    PopupList("Change Cell Values", {Reply("12.345"), kSeen});
    EXPECT_EQ(Popups(), (std::vector<Popup>{{"Invalid Value", "New value is invalid"}}));
    EXPECT_EQ(Cell(1, 2), static_cast<double>(oapLow));
    EXPECT_EQ(Cell(2, 2), static_cast<double>(12.345f));

    // Only the top-left cell's range is asked: the cells below it take the
    // value as it is, beyond their own ranges (Validate marks them).
    ui::ClearPopupLog();
    // Rows 1 to 3 of beta1; row 1 has no range, so 150 is taken and written to rows 2 and 3 as
    // well, while row 4 keeps 0.
    Select(1, 2, 3, 1);
    PopupList("Change Cell Values", {Reply("150")});
    EXPECT_TRUE(Popups().empty());
    EXPECT_EQ(Cell(2, 1), 150);
    EXPECT_EQ(Cell(2, 2), 150) << "beyond beta1's maximum of 100";
    EXPECT_EQ(Cell(2, 3), 150);
    EXPECT_EQ(Cell(2, 4), 0);

    // No number, no answer, a cancelled prompt.
    Select(4, 2, 1, 1);
    // "1,5" is not a number and shows one popup; an empty answer and a cancelled prompt change
    // nothing.
    PopupList("Change Cell Values", {Reply("1,5"), kSeen});
    EXPECT_EQ(Popups().size(), 1u);
    PopupList("Change Cell Values", {Reply("")});
    PopupList("Change Cell Values", {Reply("7", 0)});
    EXPECT_EQ(Cell(2, 4), 0);
}

TEST_F(MacroEditor, ThePopupListDeletesAndInsertsRows) {
    NewMacro(6);
    // Beta1 holds the row number, so every shift below can be traced.
    for (int row = 1; row <= 6; ++row) SetCell(2, row, row);

    EXPECT_EQ(ui::SendCtrlEvent(editor, kTable, ui::event::RightClick, 40, 60), -2) << "no selection";
    Select(2, 1, 1, 4);
    // Deleting row 2 removes the value 2; then deleting rows 2 to 3 leaves 1, 5, 6; then an insert
    // at row 2 gives 1, 0, 5, 6.
    EXPECT_EQ(PopupList("Delete Row"), 0);
    EXPECT_EQ(Rows(), 5);
    EXPECT_EQ(Cell(2, 2), 3);

    Select(2, 2, 2, 1);
    PopupList("Delete Rows");
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(Cell(2, 1), 1);
    EXPECT_EQ(Cell(2, 2), 5);
    EXPECT_EQ(Cell(2, 3), 6);

    Select(2, 1, 1, 1);
    PopupList("Insert Row");
    EXPECT_EQ(Rows(), 4);
    EXPECT_EQ(Cell(2, 2), 0) << "an empty row before the selection";
    EXPECT_EQ(Cell(2, 3), 5);

    // Nothing chosen from the list changes nothing.
    PopupList("");
    EXPECT_EQ(Rows(), 4);
    EXPECT_TRUE(Popups().empty());
}

TEST_F(MacroEditor, ValidationPaintsOutOfRangeAnglesYellowAndStopsNothing) {
    NewMacro(2);
    AppendRows("2");
    // Rows 3 and 4 are appended and have no ranges, yet are still checked. Row 3 marks alpha and
    // beta2; beta1 sits exactly on its bound and stays white. Row 4 marks only epsilon.
    SetCell(1, 3, oapHigh + 1);  // alpha beyond the OAP
    SetCell(2, 3, 100);          // beta1 on its bound
    SetCell(3, 3, -90.5);        // beta2 below its range
    SetCell(1, 4, oapLow);
    SetCell(4, 4, 181);  // epsilon above its range
    RunValidateMacro(0, 0, nullptr, editor);
    const int expected[4][4] = {{kWhite, kWhite, kWhite, kWhite},
                                {kWhite, kWhite, kWhite, kWhite},
                                {kYellow, kWhite, kYellow, kWhite},
                                {kWhite, kWhite, kWhite, kYellow}};
    for (int row = 1; row <= 4; ++row)
        for (int column = 1; column <= 4; ++column)
            EXPECT_EQ(Colour(column, row), expected[row - 1][column - 1]) << "row " << row << " column " << column;

    // Each run repaints, so a cell put back in range turns white again.
    SetCell(4, 4, 0);
    RunValidateMacro(0, 0, nullptr, editor);
    EXPECT_EQ(Colour(4, 4), kWhite);

    // The road-marking system has other ranges.
    ui::SetCtrlVal(setup, SETUPPANEL_GEOMETRY, 3);
    SetCell(3, 4, -100);
    RunValidateMacro(0, 0, nullptr, editor);
    EXPECT_EQ(Colour(3, 4), kWhite);
    EXPECT_EQ(Colour(3, 3), kWhite);

    // A yellow macro is still saved.
    AnswerPath(Path("yellow.csv"));
    MacroFileSave(0, 0, nullptr, editor);
    EXPECT_EQ(ReadFile(Path("yellow.csv")).substr(0, 9), "Tessary\r\n");
}

TEST_F(MacroEditor, ValidAngleTakesTheBoundsOfEachAxis) {
    struct Case {
        float angles[4];
        int valid[4];
    };
    // Bounds are inclusive, and a value one float step outside fails; NaN fails every check, and
    // the 0 in beta2's column is valid. Epsilon accepts -179.999 but not -180.
    const float nan = std::nanf("");
    const Case cases[] = {
        {{oapLow, -100, -90, -179.999f}, {1, 1, 1, 1}},
        {{oapHigh, 100, 90, 180}, {1, 1, 1, 1}},
        {{std::nextafter(oapLow, 0.0f), -100.01f, -90.01f, -180}, {0, 0, 0, 0}},
        {{std::nextafter(oapHigh, 2.0f), 100.01f, 90.01f, 180.01f}, {0, 0, 0, 0}},
        {{nan, nan, 0, nan}, {0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        int valid[4] = {7, 7, 7, 7};
        ValidAngle(c.angles, valid);
        EXPECT_EQ(std::vector<int>(valid, valid + 4), std::vector<int>(c.valid, c.valid + 4)) << c.angles[0];
    }
    // The road-marking system's own ranges.
    ui::SetCtrlVal(setup, SETUPPANEL_GEOMETRY, 3);
    int valid[4];
    // Geometry 3 accepts beta1 at -179.999 and beta2 at 179.999.
    const float roadMarking[4] = {oapLow, -179.999f, 179.999f, 180};
    ValidAngle(roadMarking, valid);
    EXPECT_EQ(std::vector<int>(valid, valid + 4), (std::vector<int>{1, 1, 1, 1}));
}

TEST_F(MacroEditor, OpenShowsTheFileAndSaveWritesItWithoutBackgrounds) {
    WriteMacro(Path("measured.csv"), 3, 0.75f);
    AnswerPath(Path("measured.csv"));
    // Open sets the title to the path and takes unit and calibration from the file; the record
    // keeps the 0.75 background although the table shows only four angles.
    MacroFileOpen(0, 0, nullptr, editor);
    EXPECT_EQ(Title(), Path("measured.csv"));
    ASSERT_EQ(Rows(), 3);
    EXPECT_EQ(Cell(2, 3), 2);
    EXPECT_EQ(Cell(3, 1), -2);
    int unit = -1, calibration = -1;
    ui::GetCtrlVal(editor, MACROPNL_MACROUNIT, &unit);
    ui::GetCtrlVal(editor, MACROPNL_CALIBRATION, &calibration);
    EXPECT_EQ(unit, 2);
    EXPECT_EQ(calibration, 1);
    std::string line;
    ui::GetTextBoxLine(editor, MACROPNL_MACRODESCRIPTION, 0, &line);
    EXPECT_EQ(line, "Measured");
    EXPECT_EQ(MacroEditorRecord()->points[0].background, 0.75f);

    SetCell(4, 2, -30);
    ui::SetCtrlVal(editor, MACROPNL_MACROUNIT, 3);
    ui::ResetTextBox(editor, MACROPNL_MACRODESCRIPTION, "Edited\nsecond line");
    AnswerPath(Path("saved.csv"));
    MacroFileSave(0, 0, nullptr, editor);
    EXPECT_TRUE(Popups().empty());
    EXPECT_EQ(Title(), Path("saved.csv"));
    // Only the description's first line is written, and every point's last value is 0 although the
    // opened file held 0.75.
    EXPECT_EQ(ReadFile(Path("saved.csv")),
              "Tessary\r\nEdited\r\n\r\n\r\n1\r\n3\r\n"
              "1.000000, 0.000000, -2.000000, 45.000000, 0.000000\r\n"
              "1.000000, 1.000000, -2.000000, -30.000000, 0.000000\r\n"
              "1.000000, 2.000000, -2.000000, 45.000000, 0.000000\r\n");
    EXPECT_STREQ(MacroEditorRecord()->fileName, Path("saved.csv").c_str());

    // The dialog starts in the macro folder; a cancelled one writes nothing.
    ui::AppendPopupAnswer({0, {}, {}});
    MacroFileSave(0, 0, nullptr, editor);
    ASSERT_FALSE(ui::PopupLog().empty());
    EXPECT_EQ(ui::PopupLog().back().title, "Save Macro File");
    EXPECT_EQ(ui::PopupLog().back().text, folder.path());

    // A description longer than its field is cut at 255 characters.
    ui::ResetTextBox(editor, MACROPNL_MACRODESCRIPTION, std::string(300, 'x').c_str());
    AnswerPath(Path("long.csv"));
    MacroFileSave(0, 0, nullptr, editor);
    EXPECT_EQ(std::string(MacroEditorRecord()->description), std::string(255, 'x'));
}

// The cells' ranges mark angles (Validate), they never change them: a file's
// angles outside them are shown and saved as they were read, and so is an
// angle the operator puts there.
TEST_F(MacroEditor, AnglesOutsideTheCellRangesAreKeptAsReadOrTyped) {
    // Asserted so that an alpha of 0.05 lies below the OAP range; the first point's first two
    // values are replaced in the file text.
    ASSERT_GT(oapLow, 0.05f);
    WriteMacro(Path("low.csv"), 2, 0);
    std::string text = ReadFile(Path("low.csv"));
    const std::string first = "1.000000, 0.000000";
    text.replace(text.find(first), first.size(), "0.050000, 95.000000");
    WriteFile(Path("low.csv"), text);
    AnswerPath(Path("low.csv"));
    MacroFileOpen(0, 0, nullptr, editor);
    EXPECT_EQ(Cell(1, 1), static_cast<double>(0.05f));
    EXPECT_EQ(Cell(2, 1), 95);
    SetCell(1, 2, 5);
    EXPECT_EQ(Cell(1, 2), 5);
    AnswerPath(Path("saved.csv"));
    MacroFileSave(0, 0, nullptr, editor);
    EXPECT_TRUE(Popups().empty());
    const std::string saved = ReadFile(Path("saved.csv"));
    EXPECT_NE(saved.find("0.050000, 95.000000, -2.000000, 45.000000"), std::string::npos) << saved;
    EXPECT_NE(saved.find("5.000000, 1.000000, -2.000000, 45.000000"), std::string::npos) << saved;
}

TEST_F(MacroEditor, SaveRefusesTablesItCannotWrite) {
    // An empty table.
    NewMacro(1);
    Select(1, 1, 1, 1);
    PopupList("Delete Row");
    AnswerMessage();
    MacroFileSave(0, 0, nullptr, editor);
    EXPECT_EQ(Popups(), (std::vector<Popup>{{"Reformat Error", "Error occured retrieving data from table?"}}));

    // More rows than a macro holds: nothing is asked, nothing written.
    ui::ClearPopupLog();
    NewMacro(kMacroMaxPoints);
    // One row added directly through the ui layer goes past kMacroMaxPoints; Save shows only the
    // length message and the record's count is unchanged.
    ASSERT_EQ(ui::InsertTableRows(editor, kTable, -1, 1), 0);
    AnswerMessage();
    MacroFileSave(0, 0, nullptr, editor);
    EXPECT_EQ(Popups(), (std::vector<Popup>{{"Macro Length Maximum", "Maximum Macro length allowed is 60000"}}));
    EXPECT_EQ(ui::PopupLog().size(), 1u) << "no file dialog";
    EXPECT_EQ(MacroEditorRecord()->count, kMacroMaxPoints);

    // A file that cannot be created.
    ui::ClearPopupLog();
    NewMacro(2);
    // The folder does not exist, so the write fails after the record has already taken the new
    // name.
    AnswerPath(Path("no such folder/m.csv"));
    AnswerMessage();
    MacroFileSave(0, 0, nullptr, editor);
    EXPECT_EQ(Popups(), (std::vector<Popup>{{"File Write Error", "Error occured attempting to write macro file"}}));
    EXPECT_STREQ(MacroEditorRecord()->fileName, Path("no such folder/m.csv").c_str()) << "the record keeps the name";
}

TEST_F(MacroEditor, AFileOf60001PointsOpensAs60000WithTheLengthMessage) {
    // Six header lines, then kMacroMaxPoints + 1 point lines since the loop includes its end
    // value.
    std::string bytes = "Tessary\nbig\n\n\n0\n0\n";
    for (int i = 0; i <= kMacroMaxPoints; ++i) bytes += "1, 2, 3, 4, 0\n";
    WriteFile(Path("big.csv"), bytes);
    AnswerPath(Path("big.csv"));
    AnswerMessage();
    MacroFileOpen(0, 0, nullptr, editor);
    EXPECT_EQ(Popups(), (std::vector<Popup>{{"Macro Length Maximum", "Maximum Macro length allowed is 60000"}}));
    EXPECT_EQ(Rows(), kMacroMaxPoints);
    // The last row kept after cutting the file still gets alpha's OAP range.
    EXPECT_EQ(Range(1, kMacroMaxPoints).second, static_cast<double>(oapHigh));

    // A cancelled dialog leaves the editor as it was.
    ui::AppendPopupAnswer({0, {}, {}});
    MacroFileOpen(0, 0, nullptr, editor);
    EXPECT_EQ(Rows(), kMacroMaxPoints);
}

TEST_F(MacroEditor, EveryWayOfOpeningShowsTheOneEditor) {
    // Edit shows the fixture's one editor panel.
    MacroEdit(0, 0, nullptr, 0);
    EXPECT_EQ(MacroEditorPanel(), editor);
    EXPECT_EQ(Visible(editor), 1);

    WriteMacro(Path("external.csv"), 4, 0);
    // Loading an external file fills that same panel, not a new one.
    MacroFileLoadExternal(Path("external.csv").c_str());
    EXPECT_EQ(MacroEditorPanel(), editor);
    EXPECT_EQ(Rows(), 4);
    EXPECT_EQ(Title(), Path("external.csv"));

    // Edits in the one editor are what Save writes.
    SetCell(2, 1, 42);
    AnswerPath(Path("external.csv"));
    MacroFileSave(0, 0, nullptr, editor);
    // Reading the saved file into a fresh record shows the edited beta1 of 42.
    auto back = std::make_unique<MacroRecord>();
    std::strcpy(back->fileName, Path("external.csv").c_str());
    EXPECT_EQ(ReadMacroFile(back.get()), 4);
    EXPECT_EQ(back->points[0].beta1, 42);

    // A path the record cannot hold is not taken: nothing else is read.
    const std::string tooLong = Path(std::string(600, 'm') + ".csv");
    MacroFileLoadExternal(tooLong.c_str());
    EXPECT_STREQ(MacroEditorRecord()->fileName, Path("external.csv").c_str());
    EXPECT_EQ(Rows(), 4);

    // Done discards it; the next Edit loads it again.
    ASSERT_EQ(ui::OperateCtrl(editor, MACROPNL_MACROEDITDONE, 0), 0);
    EXPECT_EQ(MacroEditorPanel(), 0);
    MacroFileLoadExternal(Path("external.csv").c_str());
    editor = MacroEditorPanel();
    ASSERT_GT(editor, 0);
    EXPECT_EQ(Rows(), 4);
    EXPECT_TRUE(Popups().empty());
}

}  // namespace
