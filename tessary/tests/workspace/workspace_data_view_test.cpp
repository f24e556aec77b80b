// The workspace's data view on headless panels: filling, the cell commands
// and their popup, Done and Cancel, and views that outlive the current file.
#include "workspace/workspace_data_view.h"
#include "workspace_fixture.h"

namespace {

using popup_test::Popup;
using popup_test::Popups;

class WorkspaceDataView : public WorkspaceTest {
protected:
    void SetUp() override {
        WorkspaceTest::SetUp();
        panel = Open();
        ASSERT_GT(panel, 0);
    }
    // Cancels every open view first, always at index 0 since each cancel takes one out of the
    // list, so no view outlives the test.
    void TearDown() override {
        while (WorkspaceDataViewCount() > 0) Cancel(WorkspaceDataViewPanel(0));
        WorkspaceTest::TearDown();
    }
    // A file of n points: wavelengths 400 + i, values i + 1.
    static WorkspaceFile& Spectrum(int n, const char* header = "spectrum") {
        WorkspaceFile& f = Add(header);
        f.spectrum.pointCount = static_cast<float>(n);
        for (int i = 0; i < n; ++i) {
            f.spectrum.wavelength[i] = 400.0f + static_cast<float>(i);
            f.spectrum.value[i] = static_cast<float>(i + 1);
        }
        return f;
    }
    // View > Data: the new view's panel.
    static int View() {
        // Opens a view on the current file; the newest view sits at the last index.
        ViewData(0, 0, nullptr, 0);
        return WorkspaceDataViewPanel(WorkspaceDataViewCount() - 1);
    }
    static int Rows(int view) {
        int rows = -1;
        ui::GetNumTableRows(view, DATAVIEW_DATALIST, &rows);
        return rows;
    }
    // Cells are addressed column first, both counted from 1: column 1 holds wavelengths and column
    // 2 values, so CellAt(view, 1, 1) reads 400.
    static double CellAt(int view, int column, int row) {
        double v = -1;
        ui::GetTableCellVal(view, DATAVIEW_DATALIST, ui::Point{column, row}, &v);
        return v;
    }
    static void Select(int view, ui::Rect s) { ui::SetTableSelection(view, DATAVIEW_DATALIST, s); }
    static void Done(int view) { ui::OperateCtrl(view, DATAVIEW_COMMANDDONE, 0); }
    static void Cancel(int view) { ui::OperateCtrl(view, DATAVIEW_COMMANDCANCELDATACHG, 0); }
    // "Change Cell Values" through the table's popup, with the answer given.
    static void Change(int view, const char* answer, bool refused = false) {
        // Queues the menu choice, then the prompt's answer, then, when the value is to be refused,
        // an acknowledgement for the Invalid Value message; the right click at 40, 30 must report
        // 0.
        ui::AppendPopupAnswer({1, "Change Cell Values", {}});
        ui::AppendPopupAnswer({1, answer, {}});
        if (refused) ui::AppendPopupAnswer({1, {}, {}});
        EXPECT_EQ(ui::SendCtrlEvent(view, DATAVIEW_DATALIST, ui::event::RightClick, 40, 30), 0);
    }
    // Picks one item from the table's popup, which needs no further answer.
    static void Choose(int view, const char* item) {
        ui::AppendPopupAnswer({1, item, {}});
        EXPECT_EQ(ui::SendCtrlEvent(view, DATAVIEW_DATALIST, ui::event::RightClick, 40, 30), 0);
    }
    int panel = 0;
};

TEST_F(WorkspaceDataView, TheTableShowsTheFileAndDoneTakesTheValuesBack) {
    WorkspaceFile& f = Spectrum(81);
    const int view = View();
    ASSERT_GT(view, 0);
    ASSERT_EQ(Rows(view), 81);
    EXPECT_EQ(CellAt(view, 1, 1), 400.0);
    EXPECT_EQ(CellAt(view, 2, 81), 81.0);

    // Three cells of the value column to 5; a wavelength edit stays in the table.
    Select(view, ui::Rect{3, 2, 3, 1});
    // Rect{3, 2, 3, 1} starts at row 3, column 2 and spans three rows and one column, so rows 3 to
    // 5 become 5.
    Change(view, "5");
    for (int row = 3; row <= 5; ++row) EXPECT_EQ(CellAt(view, 2, row), 5.0);
    Select(view, ui::Rect{1, 1, 1, 1});
    Change(view, "123");
    EXPECT_EQ(CellAt(view, 1, 1), 123.0);
    EXPECT_TRUE(Popups().empty() || Popups().back().first != "Invalid Value");
    // Marks the file saved, so the check after Done shows the edit leaves the flag alone.
    const int wasSaved = f.saved = 1;
    Done(view);
    EXPECT_EQ(WorkspaceDataViewCount(), 0);
    // Table rows 3 to 5 are file elements 2 to 4; element 5 keeps 6, and the wavelength stays 400
    // because Done takes back only the value column.
    for (int i = 2; i <= 4; ++i) EXPECT_EQ(f.spectrum.value[i], 5.0f);
    EXPECT_EQ(f.spectrum.value[5], 6.0f);
    EXPECT_EQ(f.spectrum.wavelength[0], 400.0f);
    EXPECT_EQ(f.spectrum.pointCount, 81.0f);
    EXPECT_EQ(f.saved, wasSaved);
}

TEST_F(WorkspaceDataView, ValuesOutsideTheRangeAreRefused) {
    WorkspaceFile& f = Spectrum(10);
    const int view = View();
    Select(view, ui::Rect{2, 2, 1, 1});
    struct Case {
        const char* answer;
        bool accepted;
        double value;
    };
    // Accepted answers run from 0 up to 99999.98; 99999.99 and -1 are refused. Text is read as the
    // number it begins with, so word becomes 0 and 12abc becomes 12.
    const Case cases[] = {{"99999.99", false, 0}, {"-1", false, 0}, {"0", true, 0}, {"99999.98", true, 99999.98},
                          {"word", true, 0}, {"12abc", true, 12}};
    for (const Case& c : cases) {
        // Each case starts from 7 with an empty popup log, so only its own Invalid Value message
        // counts.
        ui::SetTableCellVal(view, DATAVIEW_DATALIST, ui::Point{2, 2}, 7.0);
        ui::ClearPopupLog();
        Change(view, c.answer, !c.accepted);
        const bool refused = !Popups().empty() && Popups().back() == Popup{"Invalid Value", "New value is invalid"};
        EXPECT_EQ(refused, !c.accepted) << c.answer;
        EXPECT_DOUBLE_EQ(CellAt(view, 2, 2), c.accepted ? c.value : 7.0) << c.answer;
    }
    // Cancel at the prompt, or an empty answer, changes nothing.
    ui::SetTableCellVal(view, DATAVIEW_DATALIST, ui::Point{2, 2}, 7.0);
    ui::AppendPopupAnswer({1, "Change Cell Values", {}});
    // An answer with 0 first is the prompt's Cancel.
    ui::AppendPopupAnswer({0, "3", {}});
    ui::SendCtrlEvent(view, DATAVIEW_DATALIST, ui::event::RightClick, 40, 30);
    Change(view, "");
    EXPECT_EQ(CellAt(view, 2, 2), 7.0);
    Cancel(view);
    // Cancel writes nothing back, so element 1 keeps 2.
    EXPECT_EQ(f.spectrum.value[1], 2.0f);
}

TEST_F(WorkspaceDataView, DeletingARowShiftsTheValuesUpAndKeepsTheLast) {
    WorkspaceFile& f = Spectrum(81);
    const int view = View();
    // Selects row 10 across both columns. Deleting it drops value 10 and moves the later ones up,
    // while the file's last element keeps 81 and the count stays 81.
    Select(view, ui::Rect{10, 1, 1, 2});
    Choose(view, "Delete Row");
    EXPECT_EQ(Rows(view), 80);
    Done(view);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(f.spectrum.value[i], static_cast<float>(i + 1));
    for (int i = 9; i < 80; ++i) EXPECT_EQ(f.spectrum.value[i], static_cast<float>(i + 2)) << i;
    EXPECT_EQ(f.spectrum.value[80], 81.0f);
    EXPECT_EQ(f.spectrum.wavelength[80], 480.0f);
    EXPECT_EQ(f.spectrum.pointCount, 81.0f);

    const int again = View();
    Select(again, ui::Rect{1, 1, 1, 2});
    // Inserting at row 1 puts a zero first and shifts the rest down, giving 82 rows for an
    // 81-point file.
    Choose(again, "Insert Row");
    EXPECT_EQ(Rows(again), 82);
    Done(again);
    EXPECT_EQ(f.spectrum.value[0], 0.0f);
    EXPECT_EQ(f.spectrum.value[1], 1.0f);
    EXPECT_EQ(f.spectrum.value[81], 81.0f) << "the row pushed past the count lands in the next element";
}

TEST_F(WorkspaceDataView, TheTablesPopupNeedsASelection) {
    Spectrum(10);
    const int view = View();
    Select(view, ui::Rect{0, 0, 0, 0});
    // With nothing selected the right click returns -2 and raises no popup; a left click is still
    // handled, and the table's own popup menu stays off.
    EXPECT_EQ(ui::SendCtrlEvent(view, DATAVIEW_DATALIST, ui::event::RightClick, 40, 30), -2);
    EXPECT_EQ(ui::SendCtrlEvent(view, DATAVIEW_DATALIST, ui::event::LeftClick, 40, 30), 0);
    int own = -1;
    ui::GetCtrlAttribute(view, DATAVIEW_DATALIST, ui::Attr::EnablePopupMenu, &own);
    EXPECT_EQ(own, 0);
    EXPECT_TRUE(Popups().empty());
}

TEST_F(WorkspaceDataView, AShortFileOpensAnEmptyTableAndDoneLeavesIt) {
    WorkspaceFile& f = Spectrum(2);
    const int view = View();
    // Two points give an empty table, and Done on it changes neither value.
    EXPECT_EQ(Rows(view), 0);
    Done(view);
    EXPECT_EQ(f.spectrum.value[0], 1.0f);
    EXPECT_EQ(f.spectrum.value[1], 2.0f);
}

TEST_F(WorkspaceDataView, DoneWritesIntoTheFileTheViewWasOpenedOn) {
    WorkspaceFile& viewed = Spectrum(10, "viewed");
    const int view = View();
    WorkspaceFile& other = Spectrum(10, "other");
    // The second file is now current, yet Done must write into the first, which the view was
    // opened on.
    ASSERT_EQ(Current(), 2);
    Select(view, ui::Rect{1, 2, 2, 1});
    Change(view, "9");
    Done(view);
    EXPECT_EQ(viewed.spectrum.value[0], 9.0f);
    EXPECT_EQ(other.spectrum.value[0], 1.0f);

    // The viewed file moves down when a file before it leaves.
    Spectrum(10, "third");
    const int moved = View();
    // Removing file 1 moves third from index 3 to 2, and the view follows it.
    WorkspaceRemoveFile(1);
    Select(moved, ui::Rect{1, 2, 1, 1});
    Change(moved, "4");
    Done(moved);
    EXPECT_STREQ(File(2).spectrum.header, "third");
    EXPECT_EQ(File(2).spectrum.value[0], 4.0f);
    EXPECT_EQ(File(1).spectrum.value[0], 1.0f);

    // A file that left its window takes nothing.
    const int gone = View();
    // The view's file is removed and a new file added; Done must leave the newcomer's first value
    // at 1.
    WorkspaceRemoveFile(2);
    Spectrum(10, "newcomer");
    Select(gone, ui::Rect{1, 2, 1, 1});
    Change(gone, "8");
    Done(gone);
    EXPECT_EQ(File(2).spectrum.value[0], 1.0f);
}

TEST_F(WorkspaceDataView, TwoViewsEachWriteTheirOwnEditsAndCancelLeavesTheFile) {
    WorkspaceFile& a = Spectrum(10, "a");
    const int first = View();
    WorkspaceFile& b = Spectrum(10, "b");
    const int second = View();
    Select(first, ui::Rect{1, 2, 1, 1});
    Change(first, "11");
    Select(second, ui::Rect{1, 2, 1, 1});
    Change(second, "22");
    // Done closes only its own view, leaving the second at index 0, and writes 11 into a alone.
    Done(first);
    EXPECT_EQ(WorkspaceDataViewCount(), 1);
    EXPECT_EQ(WorkspaceDataViewPanel(0), second);
    EXPECT_EQ(a.spectrum.value[0], 11.0f);
    EXPECT_EQ(b.spectrum.value[0], 1.0f);
    Done(second);
    EXPECT_EQ(b.spectrum.value[0], 22.0f);

    const int cancelled = View();
    Select(cancelled, ui::Rect{1, 2, 1, 1});
    Change(cancelled, "33");
    // Cancel closes the view without writing, so b keeps 22.
    Cancel(cancelled);
    EXPECT_EQ(WorkspaceDataViewCount(), 0);
    EXPECT_EQ(b.spectrum.value[0], 22.0f);
}

// Options > Print goes to the report generator's data listing.
TEST_F(WorkspaceDataView, PrintGoesToTheReportGenerator) {
    Spectrum(10);
    const int view = View();
    // Two answers stand ready for whatever popups printing raises; the only check is that none is
    // titled Not Available.
    ui::AppendPopupAnswer({1, {}, {}});
    ui::AppendPopupAnswer({1, {}, {}});
    ui::ChooseMenuItem(ui::GetPanelMenuBar(view), MNUDATVIEW_OPTIONS_PRINT);
    for (const auto& popup : Popups()) EXPECT_NE(popup.first, "Not Available");
}

}  // namespace
