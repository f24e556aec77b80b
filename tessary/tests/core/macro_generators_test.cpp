// The macro generators on headless panels: lists of values and their checks,
// the cartesian product from four lists, the series from start, end and step,
// the counts the panels propose against what they build, and the grid shown
// in the editor.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "macro_fixture.h"
#include "tessary_macro_generators.h"

namespace {

// An infinite series end, which the linear panel must refuse.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int kWhite = kMacroWhite;
constexpr int kYellow = kMacroYellow;
// The control ids of the four lists and the four series, indexed 0 to 3 so that the helpers can
// loop over them.
const int kVectorBoxes[4] = {PNLLINMATX_VECTOR0, PNLLINMATX_VECTOR1, PNLLINMATX_VECTOR2, PNLLINMATX_VECTOR3};
const int kStart[4] = {PNLLINVECT_LINVECT0_START, PNLLINVECT_LINVECT1_START, PNLLINVECT_LINVECT2_START,
                       PNLLINVECT_LINVECT3_START};
const int kEnd[4] = {PNLLINVECT_LINVECT0_END, PNLLINVECT_LINVECT1_END, PNLLINVECT_LINVECT2_END,
                     PNLLINVECT_LINVECT3_END};
const int kStep[4] = {PNLLINVECT_LINVECT0_STEP, PNLLINVECT_LINVECT1_STEP, PNLLINVECT_LINVECT2_STEP,
                      PNLLINVECT_LINVECT3_STEP};

// "0,1,...,n-1": 100 characters for n = 37.
std::string Counting(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        if (i) out += ',';
        out += std::to_string(i);
    }
    return out;
}

// 25 ones and 26 empty items in 76 characters: 51 values.
std::string FiftyOneValues() {
    std::string out;
    for (int i = 0; i < 25; ++i) out += "1,";
    return out + std::string(26, ',');
}

// TearDown commits a cancel on the linear panel before the base teardown. A cancel leaves
// MacroLinearPanel at 0, so no linear panel from a test is left open.
class MacroGenerators : public MacroPanels {
protected:
    void TearDown() override {
        CreateLinearCancel(MacroLinearPanel(), PNLLINVECT_CREATELINEARCANCEL, ui::event::Commit, nullptr, 0, 0);
        MacroPanels::TearDown();
    }

    // The vector panel, opened from the editor's menu, with four lists.
    int Vectors(const std::vector<std::string>& lists) {
        // The menu callback shows the vector panel. Lists not given are set to "0", and the update
        // recomputes each list's count and the proposed length.
        MenuCreateMatrixFromVector(0, 0, nullptr, MacroEditorPanel());
        const int panel = MacroVectorPanel();
        for (int k = 0; k < 4; ++k)
            ui::ResetTextBox(panel, kVectorBoxes[k], k < static_cast<int>(lists.size()) ? lists[k].c_str() : "0");
        UpdateMatrixVectorPanel();
        return panel;
    }
    static double Number(int panel, int control) {
        // Starts at -1, a value no count or length takes, so a read that fills nothing shows up.
        double v = -1;
        ui::GetCtrlVal(panel, control, &v);
        return v;
    }
    static int Colour(int panel, int control) {
        int colour = -1;
        ui::GetCtrlAttribute(panel, control, ui::Attr::TextBgColor, &colour);
        return colour;
    }
    // The linear panel, opened from the editor's menu, with the four series.
    int Linear(const float series[4][3]) {
        // The series are set as doubles, which hold the floats exactly. Nothing here updates the
        // proposal; the cases read it after GetLinearMatrixData.
        CreateMatrixFromLinearInput(0, 0, nullptr, MacroEditorPanel());
        const int panel = MacroLinearPanel();
        for (int k = 0; k < 4; ++k) {
            ui::SetCtrlVal(panel, kStart[k], static_cast<double>(series[k][0]));
            ui::SetCtrlVal(panel, kEnd[k], static_cast<double>(series[k][1]));
            ui::SetCtrlVal(panel, kStep[k], static_cast<double>(series[k][2]));
        }
        return panel;
    }
};

TEST_F(MacroGenerators, ListsAreSplitAtCommasAndChecked) {
    struct Case {
        const char* name;
        std::string text;  // empty: the box has no line
        int result;
        int count;
        std::vector<float> values;  // the first ones
    };
    // 50 ones joined by 49 commas.
    std::string fifty;  // "1,1,...,1": 99 characters
    for (int i = 0; i < 50; ++i) fifty += i ? ",1" : "1";
    // MacroLineGet returns 1 for a valid line, -1 for an empty box and -2 for a refused one. For
    // "51 values" the 50 values before the refusal stay counted. Counting(38) is 103 characters,
    // where 100 still fit.
    const Case cases[] = {
        {"an empty item is 0", "1,,2", 1, 3, {1, 0, 2}},
        {"a trailing comma adds nothing", "1,2,", 1, 2, {1, 2}},
        {"one value", "5", 1, 1, {5}},
        {"blanks, decimals, signs and a value read as far as it goes", " 0.2, 4.323,-7,3x", 1, 4, {0.2f, 4.323f, -7, 3}},
        {"values in any order", "9,1,5", 1, 3, {9, 1, 5}},
        {"an empty box", "", -1, 0, {}},
        {"50 values", fifty, 1, 50, {1, 1}},
        {"51 values", FiftyOneValues(), -2, 50, {1}},
        {"a line of 100 characters", Counting(37), 1, 37, {0, 1}},
        {"a line longer than its buffer is refused, not cut", Counting(38), -2, 0, {}},
        {"nan is no value", "1,nan,2", -2, 0, {}},
        {"nor is an infinity", "0,-inf", -2, 0, {}},
        {"nor a number beyond a float", "1e39", -2, 0, {}},
    };
    const int panel = Vectors({"1", "1", "1", "1"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::ResetTextBox(panel, PNLLINMATX_VECTOR1, c.text.c_str());
        EXPECT_EQ(MacroLineGet(1, PNLLINMATX_VECTOR1), c.result);
        // Only a valid line is white; both an empty box and a refused line turn yellow.
        EXPECT_EQ(Colour(panel, PNLLINMATX_VECTOR1), c.result == 1 ? kWhite : kYellow);
        if (c.result == -1) continue;
        EXPECT_EQ(VectorCount(1), c.count);
        for (size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(VectorValue(1, static_cast<int>(i)), c.values[i]) << i;
    }
    // Counting(37) had put 36 at this index; after the later refused lines it reads 0.
    EXPECT_EQ(VectorValue(1, 36), 0) << "beyond the count";
    // Only the first line counts; an empty box keeps the count it had.
    ui::ResetTextBox(panel, PNLLINMATX_VECTOR1, "3,4\n5,6,7");
    EXPECT_EQ(MacroLineGet(1, PNLLINMATX_VECTOR1), 1);
    EXPECT_EQ(VectorCount(1), 2);
    ui::ResetTextBox(panel, PNLLINMATX_VECTOR1, "");
    EXPECT_EQ(MacroLineGet(1, PNLLINMATX_VECTOR1), -1);
    EXPECT_EQ(VectorCount(1), 2);
}

TEST_F(MacroGenerators, FourListsGiveTheirCartesianProductFirstAngleSlowest) {
    const MacroRecord* rec = MacroGeneratorRecord();
    // What loading the grid resets in the editor.
    ui::SetCtrlVal(MacroEditorPanel(), MACROPNL_MACROUNIT, 2);
    ui::SetCtrlVal(MacroEditorPanel(), MACROPNL_CALIBRATION, 1);
    ui::ResetTextBox(MacroEditorPanel(), MACROPNL_MACRODESCRIPTION, "typed");

    // Each list has two values, so 2·2·2·2 = 16 points. Point 1 differs from point 0 only in the
    // last angle, and point 15 takes the second value of every list.
    const int panel = Vectors({"0,1", "2,3", "4,5", "6,7"});
    EXPECT_EQ(Number(panel, PNLLINMATX_PROPOSEDMACROLENGTH), 16);
    EXPECT_EQ(Number(panel, PNLLINMATX_MAXALLOWEDMACROLENGTH), 60000);
    std::string count;
    ui::GetCtrlVal(panel, PNLLINMATX_LINELENGTH2, &count);
    EXPECT_EQ(count, "2");
    EXPECT_EQ(Dimmed(panel, PNLLINMATX_CREATE), 0);
    EXPECT_EQ(Label(panel, PNLLINMATX_VECTOR3), "e\xB0");

    // Creating fills the record, hides the panel, shows 16 rows, and resets the editor's unit and
    // calibration to 0 and its description to no lines.
    ASSERT_EQ(ui::OperateCtrl(panel, PNLLINMATX_CREATE, 0), 0);
    ASSERT_EQ(rec->count, 16);
    const float expected[3][4] = {{0, 2, 4, 6}, {0, 2, 4, 7}, {1, 3, 5, 7}};
    const int index[3] = {0, 1, 15};
    for (int i = 0; i < 3; ++i) {
        const MacroPoint& p = rec->points[index[i]];
        EXPECT_EQ((std::vector<float>{p.alpha, p.beta1, p.beta2, p.epsilon}),
                  std::vector<float>(expected[i], expected[i] + 4))
            << index[i];
    }
    EXPECT_EQ(Visible(panel), 0);
    EXPECT_EQ(EditorRows(), 16);
    int unit = -1, calibration = -1, lines = -1;
    ui::GetCtrlVal(MacroEditorPanel(), MACROPNL_MACROUNIT, &unit);
    ui::GetCtrlVal(MacroEditorPanel(), MACROPNL_CALIBRATION, &calibration);
    ui::GetNumTextBoxLines(MacroEditorPanel(), MACROPNL_MACRODESCRIPTION, &lines);
    EXPECT_EQ(unit, 0);
    EXPECT_EQ(calibration, 0);
    EXPECT_EQ(lines, 0);

    // The panel is kept with its lists; opening it again clears only the counts.
    EXPECT_EQ(Vectors({"0,1", "2,3", "4,5", "6,7"}), panel);
}

TEST_F(MacroGenerators, CreateIsEnabledForAProductOf1To60000) {
    struct Case {
        std::vector<int> counts;
        int product;
        int dimmed;
    };
    // The products are 20·20·15·10 = 60000 at the limit, one more list item giving 66000 above it,
    // and 1 as the smallest.
    const Case cases[] = {
        {{20, 20, 15, 10}, 60000, 0},
        {{20, 20, 15, 11}, 66000, 1},
        {{1, 1, 1, 1}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product);
        std::vector<std::string> lists;
        for (int n : c.counts) lists.push_back(Counting(n));
        const int panel = Vectors(lists);
        EXPECT_EQ(Number(panel, PNLLINMATX_PROPOSEDMACROLENGTH), c.product);
        EXPECT_EQ(Dimmed(panel, PNLLINMATX_CREATE), c.dimmed);
    }
    // An empty list is marked and builds nothing.
    const int panel = Vectors({"1,2", "", "3", "4"});
    EXPECT_EQ(Colour(panel, PNLLINMATX_VECTOR1), kYellow);
    // With one list empty, no grid is built and the result is 0.
    EXPECT_EQ(MacroMatrixFromVector(), 0);

    // 60,000 points are built and shown.
    Vectors({Counting(20), Counting(20), Counting(15), Counting(10)});
    ASSERT_EQ(ui::OperateCtrl(MacroVectorPanel(), PNLLINMATX_CREATE, 0), 0);
    EXPECT_EQ(MacroGeneratorRecord()->count, 60000);
    EXPECT_EQ(EditorRows(), 60000);
}

TEST_F(MacroGenerators, AnInvalidListBuildsNothingAndKeepsThePanelOpen) {
    Vectors({"0,1", "2,3", "4,5", "6,7"});
    // A valid build returns 1 and leaves 16 points. The 51-value list then returns 0.
    ASSERT_EQ(MacroMatrixFromVector(), 1);
    const int panel = Vectors({"0,1", FiftyOneValues(), "4,5", "6,7"});
    EXPECT_EQ(MacroMatrixFromVector(), 0);
    // Committing Create with the bad list keeps the 16-point grid and the open panel. Only the bad
    // list's box turns yellow.
    CreateMatrixFromVector(panel, PNLLINMATX_CREATE, ui::event::Commit, nullptr, 0, 0);
    EXPECT_EQ(MacroGeneratorRecord()->count, 16) << "the last grid stays";
    EXPECT_EQ(Visible(panel), 1);
    EXPECT_EQ(Colour(panel, PNLLINMATX_VECTOR1), kYellow);
    EXPECT_EQ(Colour(panel, PNLLINMATX_VECTOR0), kWhite);
    EXPECT_EQ(bValidEntriesInVectorLines(), 1);

    ASSERT_EQ(ui::OperateCtrl(panel, PNLLINMATX_CANCEL, 0), 0);
    EXPECT_EQ(Visible(panel), 0);
}

TEST_F(MacroGenerators, LinearInputsProposeAndBuildTheSameSeries) {
    struct Case {
        const char* name;
        float series[4][3];
        int result;
        double proposed;
        int dimmed;
        float lastAlpha;  // of the built grid
    };
    // The count is (end − start) / step + 1: 0 to 10 step 2 gives 6, and 0 to 1 step 0.1 still
    // gives 11 despite the float step. A step below 0.0001 gives -2, and a start above its end or
    // an infinite end gives -1. 300·200 = 60000 is allowed; 300·201 = 60300 dims Create.
    const Case cases[] = {
        {"alpha 0 to 10 step 2", {{0, 10, 2}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, 1, 6, 0, 10},
        {"0 to 1 step 0.1 ends at 1", {{0, 1, 0.1f}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, 1, 11, 0, 1},
        {"a negative end counts", {{-10, -5, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, 1, 6, 0, -5},
        {"a step of 0.0001", {{0, 0, 0.0001f}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, 1, 1, 0, 0},
        {"a step of 0.00009", {{0, 0, 0.00009f}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, -2, 0, 1, 0},
        {"a start above its end", {{0, 0, 1}, {5, 4, 1}, {0, 0, 1}, {0, 0, 1}}, -1, 0, 1, 0},
        {"an end that is infinite", {{0, kInf, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, -1, 0, 1, 0},
        {"60,000 points", {{0, 299, 1}, {0, 199, 1}, {0, 0, 1}, {0, 0, 1}}, 1, 60000, 0, 299},
        {"60,300 points", {{0, 299, 1}, {0, 200, 1}, {0, 0, 1}, {0, 0, 1}}, 1, 60300, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int panel = Linear(c.series);
        float start[4], end[4], step[4];
        EXPECT_EQ(GetLinearMatrixData(start, end, step), c.result);
        EXPECT_EQ(Number(panel, PNLLINVECT_PROPOSEDMACROLENGTH), c.proposed);
        EXPECT_EQ(Number(panel, PNLLINVECT_MAXALLOWEDMACROLENGTH), 60000);
        EXPECT_EQ(Dimmed(panel, PNLLINVECT_CREATELINEARMATRIX), c.dimmed);
        // GenerateLinearMatrix returns 1 or -1 and is checked even when Create is dimmed. The grid
        // it built is checked only when Create is enabled.
        EXPECT_EQ(GenerateLinearMatrix(), c.result == 1 ? 1 : -1);
        if (c.dimmed) continue;
        const MacroRecord* rec = MacroGeneratorRecord();
        EXPECT_EQ(rec->count, static_cast<int>(c.proposed));
        EXPECT_EQ(rec->points[rec->count - 1].alpha, c.lastAlpha);
        // Creating discards the linear panel and puts the grid's rows in the editor.
        ASSERT_EQ(ui::OperateCtrl(panel, PNLLINVECT_CREATELINEARMATRIX, 0), 0);
        EXPECT_EQ(MacroLinearPanel(), 0) << "the panel is discarded";
        EXPECT_EQ(EditorRows(), rec->count);
    }
}

TEST_F(MacroGenerators, TheLinearPanelStartsFromTheOAPRangeEachTime) {
    CreateMatrixFromLinearInput(0, 0, nullptr, MacroEditorPanel());
    const int first = MacroLinearPanel();
    ASSERT_GT(first, 0);
    // Every opening starts alpha at the oapLow to oapHigh range.
    EXPECT_EQ(Number(first, PNLLINVECT_LINVECT0_START), static_cast<double>(oapLow));
    EXPECT_EQ(Number(first, PNLLINVECT_LINVECT0_END), static_cast<double>(oapHigh));
    EXPECT_EQ(Dimmed(first, PNLLINVECT_CREATELINEARMATRIX), 0);
    EXPECT_EQ(Label(first, PNLLINVECT_LINVECT1_START), "b1\xB0");

    // A typed value updates the proposal on commit.
    ASSERT_EQ(ui::OperateCtrl(first, PNLLINVECT_LINVECT1_END, 9.0), 0);
    // Beta1 from 0 to 9 step 1 is 10 values, so the proposal becomes 10 times the alpha series
    // count.
    EXPECT_EQ(Number(first, PNLLINVECT_PROPOSEDMACROLENGTH), 10 * LinearSeriesCount(oapLow, oapHigh, 1));
    // A step of 0.00001 is below 0.0001, so Create is dimmed.
    ASSERT_EQ(ui::OperateCtrl(first, PNLLINVECT_LINVECT1_STEP, 0.00001), 0);
    EXPECT_EQ(Dimmed(first, PNLLINVECT_CREATELINEARMATRIX), 1);

    // Chosen again, the menu item shows one panel, from the file's values.
    CreateMatrixFromLinearInput(0, 0, nullptr, MacroEditorPanel());
    const int second = MacroLinearPanel();
    int visible = 0;
    // Asking the first handle for an attribute fails once the panel is discarded. The new panel
    // shows beta1 end 0 again, not the 9 typed before.
    EXPECT_LT(ui::GetPanelAttribute(first, ui::Attr::Visible, &visible), 0) << "the first one is discarded";
    EXPECT_EQ(Number(second, PNLLINVECT_LINVECT1_END), 0);
    ASSERT_EQ(ui::OperateCtrl(second, PNLLINVECT_CREATELINEARCANCEL, 0), 0);
    EXPECT_EQ(MacroLinearPanel(), 0);
}

}  // namespace
