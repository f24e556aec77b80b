// Angle systems: the conversion table against the retroreflection functions,
// the angle labels per system on a control and on a table column, and the
// angle limits with the observation-angle positioner's range.
#include <cmath>
#include <limits>

#include "angle_systems.h"
#include "goniometer_fixture.h"
#include "platform/ui/controls.h"
#include "goniometer_test.h"
#include "kvmath/retroreflection.h"
#include "tessary_goniometer.h"

namespace {

using gonio_test::Popup;
using gonio_test::Popups;

using RetroConversion = int (*)(float, float, float, float, float*, float*, float*, float*);

// One row of the expected behaviour of TransformGeometricalSystem for a source and a target
// system, each numbered 0 to 3.
struct Pair {
    int from, to;
    RetroConversion library;  // null: copied or refused
    int code;                 // the result when the library fails, or of the copy or refusal
};

// Lists all sixteen ordered pairs. Same-system pairs expect 1 with a copy. The pairs 1->3, 2->3
// and 3->1 have no library function and expect their own negative code. Every library pair has a
// distinct negative code, -1 to -12 in row order.
const Pair kPairs[] = {
    {0, 0, nullptr, 1},
    {0, 1, RETRO_CIE_TO_INTRINSIC, -1},
    {0, 2, RETRO_CIE_TO_APPLICATION, -2},
    {0, 3, RETRO_CIE_TO_ROADMARK, -3},
    {1, 0, RETRO_INTRINSIC_TO_CIE, -4},
    {1, 1, nullptr, 1},
    {1, 2, RETRO_INTRINSIC_TO_APPLICATION, -5},
    {1, 3, nullptr, -6},
    {2, 0, RETRO_APPLICATION_TO_CIE, -7},
    {2, 1, RETRO_APPLICATION_TO_INTRINSIC, -8},
    {2, 2, nullptr, 1},
    {2, 3, nullptr, -9},
    {3, 0, RETRO_ROADMARK_TO_CIE, -10},
    {3, 1, nullptr, -11},
    {3, 2, RETRO_ROADMARK_TO_APPLICATION, -12},
    {3, 3, nullptr, 1},
};

// Compares with exact equality, so a conversion must match the library bit for bit; `what` names
// the kind of check in a failure message.
void ExpectAngles(const float* actual, const float* expected, const char* what) {
    for (int k = 0; k < 4; ++k) EXPECT_EQ(actual[k], expected[k]) << what << " angle " << k;
}

// For each of the sixteen pairs, a pair with a library function must return 1 and give exactly
// what that function gives for the same input. Any other pair must return its table code and leave
// the input angles in the output unchanged.
TEST(TransformGeometricalSystem, EverySixteenPairs) {
    const float in[4] = {0.33f, 10, 20, 30};
    for (const Pair& p : kPairs) {
        SCOPED_TRACE(testing::Message() << p.from << " -> " << p.to);
        // Filled with -1 so that an output the transform never wrote fails the copy check.
        float out[4] = {-1, -1, -1, -1};
        const int result = TransformGeometricalSystem(p.from, p.to, in, out);
        if (p.library) {
            float expected[4];
            // Stops the test if the library itself rejects this input, so a later mismatch can
            // only come from the transform.
            ASSERT_EQ(p.library(in[0], in[1], in[2], in[3], &expected[0], &expected[1], &expected[2], &expected[3]), 1);
            EXPECT_EQ(result, 1);
            ExpectAngles(out, expected, "converted");
        } else {
            EXPECT_EQ(result, p.code);
            ExpectAngles(out, in, "copied");
        }
    }
}

// A NaN second angle is expected to make each library conversion fail; the transform must then
// return that pair's code, e.g. 0 -> 2 gives -2. The output is not checked.
TEST(TransformGeometricalSystem, ALibraryFailureGivesTheCodeOfItsPair) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float in[4] = {0.5f, nan, 20, 30};
    for (const Pair& p : kPairs) {
        // Copies and refusals do not depend on the angle values, so only library pairs are tried.
        if (!p.library) continue;
        float out[4];
        EXPECT_EQ(TransformGeometricalSystem(p.from, p.to, in, out), p.code) << p.from << " -> " << p.to;
    }
}

// Indices outside 0 to 3, negative ones included, return 1 and copy on either side, unlike the
// refused pairs inside the four systems.
TEST(TransformGeometricalSystem, SystemsOutsideTheFourAreCopied) {
    const float in[4] = {1, 2, 3, 4};
    for (const auto& [from, to] : {std::pair{4, 0}, {0, 4}, {-1, 2}, {3, 7}}) {
        float out[4] = {};
        EXPECT_EQ(TransformGeometricalSystem(from, to, in, out), 1);
        ExpectAngles(out, in, "copied");
    }
}

// ---- labels -----------------------------------------------------------------------

struct Label {
    // Snapshot of a label's text and style. Only ControlLabel fills `fits`, so it stays 0 for
    // table columns.
    std::string text, font;
    int size = 0, color = 0, bold = 0, fits = 0;
};

// Adds a table panel, loaded from the test UI file, to the program panels of the base fixture.
class GeometryLabels : public gonio_test::ProgramPanels {
protected:
    void SetUp() override {
        ProgramPanels::SetUp();
        // When the base set-up failed fatally, no table is loaded and tablePanel stays 0.
        if (HasFatalFailure()) return;
        tablePanel = ui::LoadPanel(0, "GoniometerTest.uir", TABLEPNL);
        ASSERT_GT(tablePanel, 0) << ui::LastErrorText();
    }
    void TearDown() override {
        ui::DiscardPanel(tablePanel);
        ProgramPanels::TearDown();
    }
    // Reads six label attributes of a control on the main panel. The return values are ignored, so
    // a failed read leaves a field at its default.
    Label ControlLabel(int control) const {
        Label l;
        ui::GetCtrlAttribute(main, control, ui::Attr::LabelText, &l.text);
        ui::GetCtrlAttribute(main, control, ui::Attr::LabelFont, &l.font);
        ui::GetCtrlAttribute(main, control, ui::Attr::LabelPointSize, &l.size);
        ui::GetCtrlAttribute(main, control, ui::Attr::LabelColor, &l.color);
        ui::GetCtrlAttribute(main, control, ui::Attr::LabelBold, &l.bold);
        ui::GetCtrlAttribute(main, control, ui::Attr::LabelSizeToText, &l.fits);
        return l;
    }
    // Reads five label attributes of one column of the angle table. The tests use columns 1 to 4
    // for the angles and column 5 for the background.
    Label ColumnLabel(int column) const {
        Label l;
        ui::GetTableColumnAttribute(tablePanel, TABLEPNL_ANGLES, column, ui::Attr::LabelText, &l.text);
        ui::GetTableColumnAttribute(tablePanel, TABLEPNL_ANGLES, column, ui::Attr::LabelFont, &l.font);
        ui::GetTableColumnAttribute(tablePanel, TABLEPNL_ANGLES, column, ui::Attr::LabelPointSize, &l.size);
        ui::GetTableColumnAttribute(tablePanel, TABLEPNL_ANGLES, column, ui::Attr::LabelColor, &l.color);
        ui::GetTableColumnAttribute(tablePanel, TABLEPNL_ANGLES, column, ui::Attr::LabelBold, &l.bold);
        return l;
    }
    // Hands the four axis controls over in axis order 0 to 3, the same order as `boxes`.
    void LabelMainPanel() {
        UpdateGeometryLabels(main, PANEL_GONIOMETERAXIS0, PANEL_GONIOMETERAXIS1, PANEL_GONIOMETERAXIS2,
                             PANEL_GONIOMETERAXIS3);
    }
    const int boxes[4] = {PANEL_GONIOMETERAXIS0, PANEL_GONIOMETERAXIS1, PANEL_GONIOMETERAXIS2, PANEL_GONIOMETERAXIS3};
    int tablePanel = 0;
};

// For each system, the angle control k and table column k+1 must get the same text and font. The
// style is 18 point, colour 0xFF0000 and bold in every system.
TEST_F(GeometryLabels, EachSystemOnControlsAndTableColumns) {
    struct Case {
        int system;
        const char* font;
        const char* texts[4];
    };
    // The Symbol font draws a, b, e, g, w as Greek letters; 0xB0 is the degree sign.
    const Case cases[] = {
        {0, "Symbol", {"a\xB0", "b1\xB0", "b2\xB0", "e\xB0"}},
        {1, "Symbol", {"a\xB0", "b\xB0", "g\xB0", "w\xB0"}},
        {2, "Symbol", {"a\xB0", "b\xB0", "e\xB0", "w\xB0"}},
        {3, "Arial", {"a\xB0", "b\xB0", "e\xB0", "d\xB0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        // The labelling functions read the system from the set-up panel's geometry control, so it
        // is set before they run.
        ASSERT_EQ(ui::SetCtrlVal(setup, SETUPPANEL_GEOMETRY, c.system), 0);
        LabelMainPanel();
        // The last argument 0 leaves the background column alone; the next test shows 1 writing
        // it.
        UpdateGeometryLabelsForTable(tablePanel, TABLEPNL_ANGLES, 0);
        for (int k = 0; k < 4; ++k) {
            const Label control = ControlLabel(boxes[k]);
            EXPECT_EQ(control.text, c.texts[k]);
            EXPECT_EQ(control.font, c.font);
            EXPECT_EQ(control.size, 18);
            EXPECT_EQ(control.color, 0xFF0000);
            EXPECT_EQ(control.bold, 1);
            EXPECT_EQ(control.fits, 1);
            const Label column = ColumnLabel(k + 1);
            EXPECT_EQ(column.text, c.texts[k]);
            EXPECT_EQ(column.font, c.font);
            EXPECT_EQ(column.size, 18);
            EXPECT_EQ(column.color, 0xFF0000);
            EXPECT_EQ(column.bold, 1);
        }
    }
}

TEST_F(GeometryLabels, BackgroundColumnAndPanelsNotLoaded) {
    // Column 5 is seeded so that the flag-0 call can be seen to leave it as it is.
    ui::SetTableColumnAttribute(tablePanel, TABLEPNL_ANGLES, 5, ui::Attr::LabelText, "before");
    UpdateGeometryLabelsForTable(tablePanel, TABLEPNL_ANGLES, 0);
    EXPECT_EQ(ColumnLabel(5).text, "before");
    // With flag 1 the background column gets "Bkgnd" in Arial, not the Symbol font of the angle
    // labels.
    UpdateGeometryLabelsForTable(tablePanel, TABLEPNL_ANGLES, 1);
    const Label background = ColumnLabel(5);
    EXPECT_EQ(background.text, "Bkgnd");
    EXPECT_EQ(background.font, "Arial");
    EXPECT_EQ(background.size, 18);
    EXPECT_EQ(background.color, 0xFF0000);

    // A table column's label is not sized to its text: its width stays.
    int width = 0, widthAfter = 0;
    ui::GetTableColumnAttribute(tablePanel, TABLEPNL_ANGLES, 1, ui::Attr::ColumnWidth, &width);
    UpdateGeometryLabelsCIEForTable(tablePanel, TABLEPNL_ANGLES, 1, 1, "a much longer column label than before");
    ui::GetTableColumnAttribute(tablePanel, TABLEPNL_ANGLES, 1, ui::Attr::ColumnWidth, &widthAfter);
    EXPECT_EQ(widthAfter, width);

    // Without the set-up panel nothing is labelled.
    ui::SetCtrlAttribute(main, PANEL_GONIOMETERAXIS2, ui::Attr::LabelText, "kept");
    ui::SetTableColumnAttribute(tablePanel, TABLEPNL_ANGLES, 2, ui::Attr::LabelText, "kept");
    // A set-up handle of 0 turns labelling into a no-op. The real handle is restored straight
    // after the calls, so the checks and teardown see it again.
    SetPanelHandle(TessaryPanel::Setup, 0);
    LabelMainPanel();
    UpdateGeometryLabelsForTable(tablePanel, TABLEPNL_ANGLES, 1);
    SetPanelHandle(TessaryPanel::Setup, setup);
    EXPECT_EQ(ControlLabel(PANEL_GONIOMETERAXIS2).text, "kept");
    EXPECT_EQ(ColumnLabel(2).text, "kept");
    // Nor on a panel that is not loaded.
    UpdateGeometryLabelsCIE(0, PANEL_GONIOMETERAXIS2, 1, "x");
    UpdateGeometryLabelsCIEForTable(-1, TABLEPNL_ANGLES, 2, 1, "x");
    EXPECT_EQ(ControlLabel(PANEL_GONIOMETERAXIS2).text, "kept");
    EXPECT_EQ(ColumnLabel(2).text, "kept");
}

// ---- limits --------------------------------------------------------------------------

class AngleLimits : public gonio_test::ProgramPanels {
protected:
    void SetUp() override {
        ProgramPanels::SetUp();
        if (HasFatalFailure()) return;
        // The box's own range would not take a distance this short.
        ui::SetCtrlAttribute(gonio, GONIOPANEL_OAPDISTANCE, ui::Attr::MinValue, 0.0);
    }
    // Writes the OAP distance into the goniometer panel, then recomputes the min/max of all four
    // axis controls from it.
    void SetLimits(float distance) {
        ui::SetCtrlVal(gonio, GONIOPANEL_OAPDISTANCE, static_cast<double>(distance));
        GoniometerSetMinMaxAngles(main, PANEL_GONIOMETERAXIS0, PANEL_GONIOMETERAXIS1, PANEL_GONIOMETERAXIS2,
                                  PANEL_GONIOMETERAXIS3);
    }
    // Reads a control's range as doubles, so it can be compared with exact pairs.
    std::pair<double, double> Range(int control) const {
        double low = 0, high = 0;
        ui::GetCtrlAttribute(main, control, ui::Attr::MinValue, &low);
        ui::GetCtrlAttribute(main, control, ui::Attr::MaxValue, &high);
        return {low, high};
    }
};

// 0.05 m is rejected and 0.0501 m accepted. Rejection gives one popup, answered by the queued 1,
// and the axis-0 limits, range and text all become zero.
TEST_F(AngleLimits, AnOAPDistanceOfFiveCentimetresIsInvalid) {
    gonio_test::Answer({1});
    SetLimits(0.05f);
    EXPECT_EQ(Popups(), (std::vector<Popup>{{"OAP Setup Invalid",
                                             "Goniometer Setup for OAP is invalid.  Please update OAP settings."}}));
    EXPECT_EQ(Range(PANEL_GONIOMETERAXIS0), std::make_pair(0.0, 0.0));
    EXPECT_EQ(GonioMinAngles()[0], 0.0f);
    EXPECT_EQ(GonioMaxAngles()[0], 0.0f);
    EXPECT_EQ(Text(main, PANEL_GONIO_MIN_MAX_0), "0.000 to 0.000");

    // Clears the log so that the next check sees only popups from the second call.
    ui::ClearPopupLog();
    SetLimits(0.0501f);
    EXPECT_TRUE(Popups().empty());
    float low = 0, high = 0;
    IndexerGetOAPMinMaxAngle(&low, &high);
    EXPECT_GT(GonioMaxAngles()[0], 0.0f);
    // With a valid distance, the axis-0 maximum follows the indexer's own OAP maximum to within
    // 0.001.
    EXPECT_NEAR(GonioMaxAngles()[0], high, 0.001f) << "the driver's range of its own geometry";
}

TEST_F(AngleLimits, TheOAPRangeIsTruncatedAndShownWithoutTheOffset) {
    // The driver's geometry gives 0.00049 to 12.3456 degrees at 15 m.
    const float r = 15;
    const double toRadians = 3.14159265358979323846 / 180;
    // Each length is r·tan(angle) at r = 15, so the indexer's angle range comes back as 0.00049 to
    // 12.3456 degrees.
    IndexerSetOAPVariables(static_cast<float>(r * std::tan(0.00049 * toRadians)),
                           static_cast<float>(r * std::tan(12.3456 * toRadians)), r);
    float low = 0, high = 0;
    IndexerGetOAPMinMaxAngle(&low, &high);
    // Confirms that the indexer gives back those angles before the truncation below depends on
    // them.
    ASSERT_NEAR(low, 0.00049f, 1e-6f);
    ASSERT_NEAR(high, 12.3456f, 1e-4f);
    // Traced: 12.3456 truncates to 12.345 and 0.00049 to 0. The stored limits stay 0 and 12.345.
    // The axis-0 box range and text subtract the 2° offset: -2.000 to 10.345.
    ui::SetCtrlVal(gonio, GONIOPANEL_OAPOFFSETANGLEDEG, 2.0);
    ui::SetCtrlVal(setup, SETUPPANEL_GEOMETRY, 1);
    SetLimits(15);

    EXPECT_TRUE(Popups().empty());
    EXPECT_EQ(GonioMinAngles()[0], 0.0f);
    EXPECT_EQ(GonioMaxAngles()[0], 12.345f);
    // 12.345f - 2 is worked out in float before widening, to match the stored float exactly.
    EXPECT_EQ(Range(PANEL_GONIOMETERAXIS0), std::make_pair(-2.0, static_cast<double>(12.345f - 2)));
    EXPECT_EQ(Text(main, PANEL_GONIO_MIN_MAX_0), "-2.000 to 10.345");

    float mins[4], maxs[4];
    // System 1 is selected above. Axes 1 to 3 must match the library's limits for it exactly,
    // while axis 0 comes from the OAP range, so the loop starts at 1.
    ASSERT_EQ(RETRO_GEOMETRICAL_ANGLE_LIMITS(1, mins, maxs, 0), 1);
    const int boxes[4] = {PANEL_GONIOMETERAXIS0, PANEL_GONIOMETERAXIS1, PANEL_GONIOMETERAXIS2, PANEL_GONIOMETERAXIS3};
    const int texts[4] = {PANEL_GONIO_MIN_MAX_0, PANEL_GONIO_MIN_MAX_1, PANEL_GONIO_MIN_MAX_2, PANEL_GONIO_MIN_MAX_3};
    for (int k = 1; k < 4; ++k) {
        EXPECT_EQ(GonioMinAngles()[k], mins[k]);
        EXPECT_EQ(GonioMaxAngles()[k], maxs[k]);
        EXPECT_EQ(Range(boxes[k]), std::make_pair(static_cast<double>(mins[k]), static_cast<double>(maxs[k])));
        char expected[64];
        // Builds the expected text with the same "%4.3f to %4.3f" form, from the library limits
        // widened to double.
        std::snprintf(expected, sizeof expected, "%4.3f to %4.3f", static_cast<double>(mins[k]),
                      static_cast<double>(maxs[k]));
        EXPECT_EQ(Text(main, texts[k]), expected);
    }
}

}  // namespace
