/*
 * Drives the data viewer window without a screen. Fill copies a Scan into a DataView record with
 * heap arrays, DataViewerShow opens or reuses the panel and fills its table from those arrays, and
 * the menu items and buttons are then operated through the scripted UI. Row and cell edits change
 * the table, not the arrays, so showing the record again restores the table. Done or Cancel frees
 * the arrays, discards the panel and clears the current view, after which the menu callbacks of
 * the closed window do nothing. Popups are scripted from SetUp, and TearDown closes the view
 * before stopping them.
 */
#include "data_view.h"

#include "dataview.h"

#include "platform/ui/controls.h"
#include "platform/ui/script.h"
#include "platform/ui/ui.h"

#include "scripted_ui.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kTable = DATAVIEW_DATALIST;

// A scan of the caller's, copied into a record as the spectroradiometer's
// data listing does.
struct Scan {
    // Wavelengths start at 380 nm in 0.5 nm steps and values are 1000 + i/8. Both are exact in
    // float for these sizes, so cells can be compared with plain equality.
    std::vector<float> wl, values;
    explicit Scan(int n) {
        for (int i = 0; i < n; ++i) {
            wl.push_back(380.0f + 0.5f * static_cast<float>(i));
            values.push_back(1000.0f + static_cast<float>(i) / 8);
        }
    }
};

// The arrays become the view's own copy. Done or Cancel releases them and sets both pointers to
// null, while the Scan itself is left unchanged.
void Fill(DataView* view, const Scan& scan, const char* title = "Scan 1") {
    DataViewInitialize(view);
    const size_t bytes = scan.wl.size() * sizeof(float);
    view->count = static_cast<int>(scan.wl.size());
    view->wavelengths = static_cast<float*>(std::malloc(bytes));
    view->values = static_cast<float*>(std::malloc(bytes));
    std::memcpy(view->wavelengths, scan.wl.data(), bytes);
    std::memcpy(view->values, scan.values.data(), bytes);
    std::strncpy(view->title, title, sizeof view->title - 1);
}

class DataViewer : public ::testing::Test {
protected:
    void SetUp() override { StartScriptedPopups(); }
    void TearDown() override {
        // Closing here releases the panel and arrays even when a test stops early on a failed
        // assertion.
        DataViewClose(&view_);
        StopScriptedPopups();
    }
    int Rows() const {
        int rows = -1;
        ui::GetNumTableRows(view_.panel, kTable, &rows);
        return rows;
    }
    double Cell(int column, int row) const {
        // -12345 stays only when the cell cannot be read.
        double v = -12345;
        ui::GetTableCellVal(view_.panel, kTable, ui::Point{column, row}, &v);
        return v;
    }
    int Bar() const { return ui::GetPanelMenuBar(view_.panel); }
    // The rectangle is top, left, height, width, counted from 1; an all-zero rectangle clears the
    // selection.
    void Select(int top, int left, int height, int width) {
        ASSERT_EQ(ui::SetTableSelection(view_.panel, kTable, ui::Rect{top, left, height, width}), 0);
    }

    DataView view_{};
};

// With two points the window opens, but the table is not filled and view_.table stays 0.
TEST_F(DataViewer, TwoPointsOpenTheWindowWithoutFillingTheTable) {
    Fill(&view_, Scan(2));
    ASSERT_EQ(DataViewerShow(&view_), 1);
    ASSERT_GT(view_.panel, 0);
    EXPECT_EQ(view_.table, 0);
    EXPECT_EQ(Rows(), 0);
    int visible = 0;
    ui::GetPanelAttribute(view_.panel, ui::Attr::Visible, &visible);
    EXPECT_EQ(visible, 1);
    EXPECT_EQ(DataViewCurrent(), &view_);
}

// Three points fill the table. The record's title becomes the table label, and every cell is a
// read-only indicator.
TEST_F(DataViewer, ThreePointsFillTheTableWithLabelsAndTitle) {
    const Scan scan(3);
    Fill(&view_, scan, "Irradiance 12:00:01");
    ASSERT_EQ(DataViewerShow(&view_), 1);
    EXPECT_EQ(view_.table, kTable);
    ASSERT_EQ(Rows(), 3);
    for (int row = 1; row <= 3; ++row) {
        EXPECT_EQ(Cell(1, row), scan.wl[row - 1]);
        EXPECT_EQ(Cell(2, row), scan.values[row - 1]);
    }
    std::string text;
    ui::GetTableColumnAttribute(view_.panel, kTable, 1, ui::Attr::LabelText, &text);
    EXPECT_EQ(text, "WL (nm)");
    ui::GetTableColumnAttribute(view_.panel, kTable, 2, ui::Attr::LabelText, &text);
    EXPECT_EQ(text, "Units");
    ui::GetCtrlAttribute(view_.panel, kTable, ui::Attr::LabelText, &text);
    EXPECT_EQ(text, "Irradiance 12:00:01");
    // Read-only cells, wavelengths with 2 decimals and values with 4.
    int mode = -1, digits = -1;
    ui::GetTableCellAttribute(view_.panel, kTable, ui::Point{2, 3}, ui::Attr::CellMode, &mode);
    EXPECT_EQ(mode, ui::kIndicator);
    ui::GetTableCellAttribute(view_.panel, kTable, ui::Point{1, 1}, ui::Attr::Precision, &digits);
    EXPECT_EQ(digits, 2);
    ui::GetTableCellAttribute(view_.panel, kTable, ui::Point{2, 1}, ui::Attr::Precision, &digits);
    EXPECT_EQ(digits, 4);

    // Showing the open record again refills the table from its arrays.
    const int panel = view_.panel;
    Select(1, 1, 1, 1);
    DataViewerRowDelete(&view_);
    EXPECT_EQ(Rows(), 2);
    ASSERT_EQ(DataViewerShow(&view_), 1);
    EXPECT_EQ(view_.panel, panel);
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(Cell(1, 1), scan.wl[0]);
}

TEST_F(DataViewer, ATitleThatFillsItsFieldIsCutThere) {
    Fill(&view_, Scan(3));
    // No terminator is left in the field, so the label must stop at DATAVIEW_TITLE_CHARS
    // characters.
    std::memset(view_.title, 'T', sizeof view_.title);
    ASSERT_EQ(DataViewerShow(&view_), 1);
    std::string text;
    ui::GetCtrlAttribute(view_.panel, kTable, ui::Attr::LabelText, &text);
    EXPECT_EQ(text, std::string(DATAVIEW_TITLE_CHARS, 'T'));
}

// Each case selects rows 2-3, columns 1-2 and answers the "New Cell Values" prompt. Values from
// -90 up to 99999.98 are accepted, and surrounding blanks are allowed. -90.5, 99999.99 and "12abc"
// raise "Invalid Value". An empty answer or button 0 changes nothing and raises no further popup.
// An accepted value goes into all four selected cells.
TEST_F(DataViewer, ChangeCellValuesAcceptsFromMinus90ToBelow99999_99) {
    Fill(&view_, Scan(5));
    ASSERT_EQ(DataViewerShow(&view_), 1);
    struct Case {
        int button;
        const char* answer;
        bool written;
        bool refused;  // "Invalid Value"
    };
    const Case cases[] = {
        {1, "-90", true, false},       {1, "-90.5", false, true}, {1, "99999.99", false, true},
        {1, "99999.98", true, false},  {1, " 12.5 ", true, false}, {1, "12abc", false, true},
        {1, "", false, false},         {0, "7", false, false},
    };
    for (const Case& c : cases) {
        // Refills the table from the arrays so one case's writes do not carry into the next.
        DataViewUpdate(&view_);
        Select(2, 1, 2, 2);
        ui::ClearPopupLog();
        ui::AppendPopupAnswer({c.button, c.answer, {}});
        // A refused value raises a second popup, which needs its own scripted answer.
        if (c.refused) ui::AppendPopupAnswer({});
        ui::ChooseMenuItem(Bar(), MNUDATVIEW_POPUPLIST_CHANGECELLS);
        ASSERT_EQ(ui::PopupLog().size(), c.refused ? 2u : 1u) << c.answer;
        EXPECT_EQ(ui::PopupLog()[0].title, "New Cell Values");
        EXPECT_EQ(ui::PopupLog()[0].text, "Enter new cell values");
        if (c.refused) {
            EXPECT_EQ(ui::PopupLog()[1].title, "Invalid Value");
            EXPECT_EQ(ui::PopupLog()[1].text, "New value is invalid");
        }
        const double expected = c.written ? std::strtod(c.answer, nullptr) : -1;
        for (int row = 2; row <= 3; ++row)
            for (int column = 1; column <= 2; ++column) {
                if (c.written)
                    EXPECT_EQ(Cell(column, row), expected) << c.answer;
                else
                    EXPECT_EQ(Cell(column, row), column == 1 ? view_.wavelengths[row - 1] : view_.values[row - 1])
                        << c.answer;
            }
        // Cells outside the block stay.
        EXPECT_EQ(Cell(1, 1), view_.wavelengths[0]);
        EXPECT_EQ(Cell(2, 4), view_.values[3]);
    }

    // Without a selection nothing is asked.
    ui::SetTableSelection(view_.panel, kTable, ui::Rect{0, 0, 0, 0});
    ui::ClearPopupLog();
    ui::ChooseMenuItem(Bar(), MNUDATVIEW_POPUPLIST_CHANGECELLS);
    EXPECT_TRUE(ui::PopupLog().empty());
}

// The selection spans rows 2-4, but only row 2 goes, leaving rows 1, 3, 4 and 5 of the scan. The
// insert then adds one blank row at 3 that reads 0, pushing the old row 3 down to 4.
TEST_F(DataViewer, DeleteRowRemovesOnlyTheFirstSelectedRow) {
    Fill(&view_, Scan(5));
    ASSERT_EQ(DataViewerShow(&view_), 1);
    Select(2, 1, 3, 2);
    ui::ChooseMenuItem(Bar(), MNUDATVIEW_POPUPLIST_DELETEROW);
    ASSERT_EQ(Rows(), 4);
    EXPECT_EQ(Cell(1, 1), view_.wavelengths[0]);
    EXPECT_EQ(Cell(1, 2), view_.wavelengths[2]);
    EXPECT_EQ(Cell(1, 4), view_.wavelengths[4]);

    // Insert Row puts one empty row before the first selected row.
    Select(3, 2, 2, 1);
    ui::ChooseMenuItem(Bar(), MNUDATVIEW_POPUPLIST_INSERTROW);
    ASSERT_EQ(Rows(), 5);
    EXPECT_EQ(Cell(1, 3), 0);
    EXPECT_EQ(Cell(1, 4), view_.wavelengths[3]);

    // Without a selection both give a negative status and leave the table.
    ui::SetTableSelection(view_.panel, kTable, ui::Rect{0, 0, 0, 0});
    EXPECT_LT(DataViewerRowDelete(&view_), 0);
    EXPECT_LT(DataViewerRowInsert(&view_), 0);
    EXPECT_EQ(Rows(), 5);
}

TEST_F(DataViewer, DoneAndCancelFreeTheCopyAndLeaveTheScan) {
    // Runs once with Done and once with Cancel; both close the window even though a cell was
    // edited.
    for (int button : {DATAVIEW_COMMANDDONE, DATAVIEW_COMMANDCANCELDATACHG}) {
        const Scan scan(4);
        Fill(&view_, scan);
        ASSERT_EQ(DataViewerShow(&view_), 1);
        const int panel = view_.panel, bar = Bar();
        Select(1, 1, 2, 2);
        ui::AppendPopupAnswer({1, "5", {}});
        ui::ChooseMenuItem(bar, MNUDATVIEW_POPUPLIST_CHANGECELLS);
        // The edit shows in the table, while the Scan keeps its values because Fill copied them.
        EXPECT_EQ(Cell(1, 1), 5);
        ASSERT_EQ(ui::OperateCtrl(panel, button, 0), 0);

        EXPECT_EQ(view_.panel, 0);
        EXPECT_EQ(view_.wavelengths, nullptr);
        EXPECT_EQ(view_.values, nullptr);
        EXPECT_EQ(DataViewCurrent(), nullptr);
        int visible = 0;
        // kErrBadPanel on the old handle shows the panel was discarded, not just hidden.
        EXPECT_EQ(ui::GetPanelAttribute(panel, ui::Attr::Visible, &visible), ui::kErrBadPanel);
        EXPECT_EQ(scan.wl, Scan(4).wl);
        EXPECT_EQ(scan.values, Scan(4).values);
        // The menu callbacks of the closed window reach nothing.
        DataViewerDeleteRow(bar, MNUDATVIEW_POPUPLIST_DELETEROW, nullptr, panel);
        DataViewerChangeCellValues(bar, MNUDATVIEW_POPUPLIST_CHANGECELLS, nullptr, panel);
        EXPECT_EQ(DataViewerDone(panel, DATAVIEW_COMMANDDONE, ui::event::Commit, nullptr, 0, 0), 0);
    }
}

// Columns are the count divided by 45 rounded up, and pages are the columns divided by 3 rounded
// up. So 136 gives 4 column pairs on 2 pages, 135 gives 3 on 1, and zero or negative gives 0 and
// 0.
TEST_F(DataViewer, PrintFormatRoundsColumnsAndPagesUp) {
    struct Case {
        int count, columns, pages;
    };
    const Case cases[] = {{100, 3, 1}, {136, 4, 2}, {45, 1, 1}, {46, 2, 1}, {135, 3, 1}, {0, 0, 0}, {-3, 0, 0}};
    for (const Case& c : cases) {
        int columns = -1, pages = -1;
        DataViewerComputePrintFormat(c.count, &columns, &pages);
        EXPECT_EQ(columns, c.columns) << c.count;
        EXPECT_EQ(pages, c.pages) << c.count;
    }
}

TEST_F(DataViewer, PrintLayoutFillsColumnPairsDownThenAcross) {
    const Scan scan(136);
    Fill(&view_, scan, "Print me");
    ASSERT_EQ(DataViewerShow(&view_), 1);
    const int dst = DATAVIEW_DATAVIEWPRINT;
    // Starting at point 0, with 45 rows per column and 3 column pairs, points fill each pair top
    // to bottom, then move right. Point 45 lands in column 3 row 1, point 134 in column 6 row 45,
    // and the return is the next index, 135.
    EXPECT_EQ(DataViewerPrepPrint(view_.panel, kTable, view_.panel, dst, 0, 45, 3), 135);
    int rows = 0, columns = 0;
    ui::GetNumTableRows(view_.panel, dst, &rows);
    ui::GetNumTableColumns(view_.panel, dst, &columns);
    EXPECT_EQ(rows, 45);
    EXPECT_EQ(columns, 6);
    for (int column = 1; column <= 6; ++column) {
        std::string label;
        ui::GetTableColumnAttribute(view_.panel, dst, column, ui::Attr::LabelText, &label);
        EXPECT_EQ(label, column % 2 ? "WL (nm)" : "Units") << column;
    }
    std::string text;
    ui::GetCtrlAttribute(view_.panel, dst, ui::Attr::LabelText, &text);
    EXPECT_EQ(text, "Print me");
    ui::GetCtrlAttribute(view_.panel, dst, ui::Attr::LabelFont, &text);
    EXPECT_EQ(text, "NISystemMetaFont");
    auto at = [&](int column, int row) {
        double v = -1;
        ui::GetTableCellVal(view_.panel, dst, ui::Point{column, row}, &v);
        return v;
    };
    EXPECT_EQ(at(1, 1), scan.wl[0]);
    EXPECT_EQ(at(2, 45), scan.values[44]);
    EXPECT_EQ(at(3, 1), scan.wl[45]);
    EXPECT_EQ(at(6, 45), scan.values[134]);

    // The second page holds the one row left and the rest of its cells stay empty.
    EXPECT_EQ(DataViewerPrepPrint(view_.panel, kTable, view_.panel, dst, 135, 45, 3), 136);
    EXPECT_EQ(at(1, 1), scan.wl[135]);
    EXPECT_EQ(at(1, 2), 0);
    EXPECT_EQ(at(3, 1), 0);
}

// The list callback returns 0 and the Print item leaves the table alone, with no popup either way.
TEST_F(DataViewer, ListCallbackAndPrintDoNothing) {
    Fill(&view_, Scan(3));
    ASSERT_EQ(DataViewerShow(&view_), 1);
    EXPECT_EQ(DataViewerList(view_.panel, kTable, ui::event::Commit, nullptr, 0, 0), 0);
    ui::ChooseMenuItem(Bar(), MNUDATVIEW_OPTIONS_PRINT);
    EXPECT_EQ(Rows(), 3);
    EXPECT_TRUE(ui::PopupLog().empty());
}

}  // namespace
