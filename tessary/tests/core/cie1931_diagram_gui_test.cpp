/*
 * Drives the CIE 1931 chromaticity diagram panel through a scripted user interface and checks what
 * it draws, which menu items it checks and which popups it shows. Before each test the fixture
 * starts the scripted interface, copies the background picture into place and sets the default
 * dominant-wavelength white. After each test it closes the diagram and the analysis-settings panel
 * and then stops the interface. The tests read back the canvas's recorded drawing operations, the
 * check marks of menu items 11 to 17, the click-position text and the popup log. Expected
 * positions go through Pixel, so they follow the same mapping the plotting code uses.
 */
#include "cie1931_diagram.h"

#include "analysis_settings.h"
#include "analysissettings.h"
#include "cie1931diagram.h"

#include "platform/ui/controls.h"
#include "platform/ui/script.h"
#include "platform/ui/ui.h"

#include "kvmath/cct.h"

#include "scripted_ui.h"
#include "test_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Op = ui::CanvasOperation;

constexpr int kCanvas = CIEPANEL_CIE1931DIAGRAM;
constexpr int kCanvasSize = 450;  // pixels each way, as the panel file gives them

class CIEDiagram : public ::testing::Test {
protected:
    void SetUp() override {
        StartScriptedUserInterface();
        fs::copy_file(TESSARY_CIE_PICTURE, kCIEBackgroundPicture);
        // Code 4 makes plots measure against menu item 15. Codes map to item 11 plus the code, as
        // code 6 giving item 17 in MenuWhitesDrawOnceAndLeaveTheDefault also shows.
        CIEDiagramSetDefaultDominantWL(4);
    }
    void TearDown() override {
        CIEDiagramClose();
        AnalysisSetup_ClosePanel();
        StopScriptedUserInterface();
    }

    static int Panel() { return GetCIEDiagramHandle(); }
    static int Bar() { return ui::GetPanelMenuBar(Panel()); }
    // Returns every canvas drawing operation since the last clear, in order; a failed read is
    // reported as a test failure here.
    static std::vector<Op> Ops() {
        std::vector<Op> ops;
        EXPECT_EQ(ui::GetCanvasOperations(Panel(), kCanvas, &ops), 0);
        return ops;
    }
    static std::vector<Op> OpsOf(const std::vector<Op>& ops, Op::Type type) {
        std::vector<Op> out;
        for (const Op& op : ops)
            if (op.type == type) out.push_back(op);
        return out;
    }
    // Menu items 11 to 17 form the white-point selector. The list holds the items with a check
    // mark, so an empty list means none is checked.
    static std::vector<int> Checked() {
        std::vector<int> items;
        for (int item = 11; item <= 17; ++item) {
            int on = 0;
            ui::GetMenuBarAttribute(Bar(), item, ui::Attr::Checked, &on);
            if (on) items.push_back(item);
        }
        return items;
    }
    static std::string ClickText() {
        std::string s;
        ui::GetCtrlVal(Panel(), CIEPANEL_CIEXYMOUSECLICKPOS, &s);
        return s;
    }
    static int Visible(int panel) {
        int v = -1;
        ui::GetPanelAttribute(panel, ui::Attr::Visible, &v);
        return v;
    }
    static void Show() {
        CIEDiagramShow(0, 100, 100);
        ASSERT_GT(Panel(), 0);
    }
    // Returns the last dominant-wavelength calculation, as stored by DominantWavelengthCalculate
    // or by a plot.
    static DominantWavelengthResult Results() {
        DominantWavelengthResult r{};
        DominantWavelengthGetResults(&r);
        return r;
    }
    // Pixel of a diagram point on the 450-pixel canvas.
    static ui::Point Pixel(float x, float y) {
        int px = -1, py = -1;
        CIEToGraphCoordinates(Panel(), kCanvas, x, y, &px, &py);
        return {px, py};
    }

    TestFolder folder_;
};

TEST_F(CIEDiagram, CoordinateMappingsTruncateOnEveryCanvasSize) {
    Show();
    struct Case {
        float a, b;
        int width, height;
        int cieX, cieY, ucsX, ucsY;
    };
    // (int)(c / max * pixels), rows counted from the bottom; 0.45f is just below 0.45.
    const Case cases[] = {
        {0.45f, 0.41f, 450, 450, 224, 246, 289, 187},  {0.3127f, 0.3290f, 450, 450, 156, 286, 201, 239},
        {0.0f, 0.0f, 450, 450, 0, 450, 0, 450},        {0.9f, 0.9f, 450, 450, 449, 1, 578, -128},
        {0.1f, 0.7f, 300, 200, 33, 45, 42, 1},         {0.333f, 0.5f, 301, 199, 111, 89, 143, 57},
    };
    // On 450 x 450, with a maximum of 0.9 for x and y, 0.45f / 0.9 x 450 is a hair under 225,
    // giving column 224. Likewise 0.41f gives 204, so the row is 450 - 204 = 246. The u',v'
    // mapping uses 0.7 instead: 0.45 / 0.7 x 450 = 289.3, giving column 289. Results are not
    // clamped, so 0.9 on u',v' lands at row -128.
    for (const Case& c : cases) {
        // The mapping reads the canvas's current width and height on each call, so resizing
        // between cases changes the result.
        ui::SetCtrlAttribute(Panel(), kCanvas, ui::Attr::Width, c.width);
        ui::SetCtrlAttribute(Panel(), kCanvas, ui::Attr::Height, c.height);
        int px = 0, py = 0;
        CIEToGraphCoordinates(Panel(), kCanvas, c.a, c.b, &px, &py);
        EXPECT_EQ(px, c.cieX) << c.a << ", " << c.b << " on " << c.width << " x " << c.height;
        EXPECT_EQ(py, c.cieY) << c.a << ", " << c.b << " on " << c.width << " x " << c.height;
        UCSToGraphCoordinates(Panel(), kCanvas, c.a, c.b, &px, &py);
        EXPECT_EQ(px, c.ucsX) << c.a << ", " << c.b;
        EXPECT_EQ(py, c.ucsY) << c.a << ", " << c.b;
    }

    struct Back {
        int px, py, width, height;
        float x, y, u, v;
    };
    const Back backs[] = {
        {225, 225, 450, 450, 0.45f, 0.45f, 0.35f, 0.35f},
        {0, 450, 450, 450, 0.0f, 0.0f, 0.0f, 0.0f},
        {100, 50, 300, 200, 0.3f, 0.675f, 0.7f / 3, 0.525f},
    };
    // The inverse divides the other way. On 300 x 200, column 100 is 100 / 300 x 0.9 = 0.3, and
    // row 50 is (200 - 50) / 200 x 0.9 = 0.675. With the u',v' maximum of 0.7 the same pixel gives
    // 0.7 / 3 and 0.525.
    for (const Back& b : backs) {
        ui::SetCtrlAttribute(Panel(), kCanvas, ui::Attr::Width, b.width);
        ui::SetCtrlAttribute(Panel(), kCanvas, ui::Attr::Height, b.height);
        float x = -1, y = -1;
        GraphCoordinatesToCIE(b.px, b.py, &x, &y);
        EXPECT_FLOAT_EQ(x, b.x);
        EXPECT_FLOAT_EQ(y, b.y);
        GraphCoordinatesToUCS(b.px, b.py, &x, &y);
        EXPECT_FLOAT_EQ(x, b.u);
        EXPECT_FLOAT_EQ(y, b.v);
    }
    float sx = 0, sy = 0;
    // ScaleFactor reads the size left by the last case, 300 x 200, and reports 375 and 200 pixels
    // per unit.
    ScaleFactor(&sx, &sy);
    EXPECT_FLOAT_EQ(sx, 300 / 0.8f);
    EXPECT_FLOAT_EQ(sy, 200.0f);

    // Without the diagram the inverse leaves its outputs alone.
    CIEDiagramClose();
    float x = -1, y = -1;
    GraphCoordinatesToCIE(10, 10, &x, &y);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
}

TEST_F(CIEDiagram, WhitePointsOfTheSelector) {
    struct Case {
        int item;
        bool known;
        float x, y;
    };
    const Case cases[] = {
        {11, true, 0, 0},           {12, true, 0.4476f, 0.4074f}, {13, true, 0.3484f, 0.3516f},
        {14, true, 0.3101f, 0.3161f}, {15, true, 0.3127f, 0.3290f}, {16, true, 0.3333f, 0.3333f},
        {17, false, 0, 0},          {10, false, 0, 0},
    };
    for (const Case& c : cases) {
        float x = -1, y = -1;
        // Item 11 is known but carries the zero point. Item 17 is not known here because its white
        // must be supplied. Items outside 11 to 16 are unknown.
        EXPECT_EQ(DominantWavelengthWhitePoint(c.item, &x, &y), c.known) << c.item;
        if (!c.known) continue;
        EXPECT_EQ(x, c.x) << c.item;
        EXPECT_EQ(y, c.y) << c.item;
    }

    const float sample[3] = {0.45f, 0.41f, 0};
    // With a null custom white, item 15 supplies the white point, which is stored with a zero
    // third component alongside the sample.
    EXPECT_EQ(DominantWavelengthCalculate(15, nullptr, sample), 1);
    DominantWavelengthResult r = Results();
    EXPECT_EQ(r.white[0], 0.3127f);
    EXPECT_EQ(r.white[1], 0.3290f);
    EXPECT_EQ(r.white[2], 0);
    EXPECT_EQ(r.sample[0], 0.45f);
    EXPECT_GT(r.wavelength, 575);
    EXPECT_LT(r.wavelength, 590);
    // No Illuminant, a custom white that is not given, and an unknown item are refused.
    EXPECT_LT(DominantWavelengthCalculate(11, nullptr, sample), 0);
    EXPECT_LT(DominantWavelengthCalculate(17, nullptr, sample), 0);
    EXPECT_LT(DominantWavelengthCalculate(30, nullptr, sample), 0);
    const float custom[2] = {0.31f, 0.32f};
    // Item 17 accepts the white passed in and stores it as given.
    EXPECT_EQ(DominantWavelengthCalculate(17, custom, sample), 1);
    r = Results();
    EXPECT_EQ(r.white[0], 0.31f);
    EXPECT_EQ(r.white[1], 0.32f);
}

TEST_F(CIEDiagram, PlottingDrawsThePointTheWhiteTheLineAndTheWavelength) {
    Show();
    CIEDiagramPlotCIEPoint(0.45f, 0.41f, 5, "");
    const std::vector<Op> ops = Ops();
    // Eight operations are recorded: the background; the sample drawn twice, first with pen 5 and
    // then pen 4, plus its label; the white point and its label; the grey line; and the wavelength
    // text.
    ASSERT_EQ(ops.size(), 8u);
    EXPECT_EQ(ops[0].type, Op::Bitmap);  // the background picture over the whole canvas
    EXPECT_EQ(ops[0].destination.width, kCanvasSize);
    EXPECT_EQ(ops[0].destination.height, kCanvasSize);

    const ui::Point sample = Pixel(0.45f, 0.41f), white = Pixel(0.3127f, 0.3290f);
    struct Expected {
        Op::Type type;
        ui::Point at;
        int penWidth;
        const char* text;
        int align;
    };
    // Labels are aligned centre-right on their point and show the coordinates to four decimals.
    const Expected expected[] = {
        {Op::Point, sample, 5, "", 0},
        {Op::Point, sample, 4, "", 0},
        {Op::Text, sample, 5, "0.4500, 0.4100", ui::kAlignCentreRight},
        {Op::Point, white, 4, "", 0},
        {Op::Text, white, 5, "0.3127, 0.3290", ui::kAlignCentreRight},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        const Op& op = ops[i + 1];
        const Expected& e = expected[i];
        EXPECT_EQ(op.type, e.type) << i;
        EXPECT_EQ(op.x1, e.at.x) << i;
        EXPECT_EQ(op.y1, e.at.y) << i;
        EXPECT_EQ(op.penWidth, e.penWidth) << i;
        // Every point and label here is black on a transparent fill.
        EXPECT_EQ(op.penColor, 0x000000) << i;
        EXPECT_EQ(op.fillColor, ui::kTransparent) << i;
        if (e.type != Op::Text) continue;
        EXPECT_EQ(op.text, e.text);
        EXPECT_EQ(op.font, "NIAppMetaFont");
        EXPECT_EQ(op.align, e.align);
    }

    // The grey line runs from the white point through the sample to the locus.
    const DominantWavelengthResult r = Results();
    const Op& line = ops[6];
    EXPECT_EQ(line.type, Op::Line);
    EXPECT_EQ(line.penColor, 0x808080);
    EXPECT_EQ(line.penWidth, 1);
    EXPECT_EQ(line.x1, white.x);
    EXPECT_EQ(line.y1, white.y);
    const ui::Point locus = Pixel(r.locus[0], r.locus[1]);
    EXPECT_EQ(line.x2, locus.x);
    EXPECT_EQ(line.y2, locus.y);
    // The cross product divided by the line length is the sample's perpendicular distance from the
    // line, in pixels.
    const double cross = double(line.x2 - line.x1) * (sample.y - line.y1) - double(line.y2 - line.y1) * (sample.x - line.x1);
    const double length = std::hypot(line.x2 - line.x1, line.y2 - line.y1);
    EXPECT_LT(std::fabs(cross) / length, 1.5);  // within a pixel and a half of the line
    // The line is longer than the white-to-sample distance, so it runs on past the sample towards
    // the locus.
    EXPECT_GT(std::hypot(line.x2 - line.x1, line.y2 - line.y1), std::hypot(sample.x - line.x1, sample.y - line.y1));

    // The wavelength label shows one decimal and sits bottom-centred at (300, 25).
    char wl[64];
    std::snprintf(wl, sizeof wl, "Dominant WL %.1f", r.wavelength);
    EXPECT_EQ(ops[7].type, Op::Text);
    EXPECT_EQ(ops[7].text, wl);
    EXPECT_EQ(ops[7].align, ui::kAlignBottomCentre);
    EXPECT_EQ(ops[7].x1, 300);
    EXPECT_EQ(ops[7].y1, 25);
    // Plotting checks the menu item of the default white, item 15.
    EXPECT_EQ(Checked(), std::vector<int>{15});

    // The next plot replaces this one.
    CIEDiagramPlotCIEPoint(0.3f, 0.6f, 5, "");
    // The count stays at eight, so the earlier drawing was cleared, and the first point now sits
    // at the new sample.
    EXPECT_EQ(Ops().size(), 8u);
    EXPECT_EQ(Ops()[1].x1, Pixel(0.3f, 0.6f).x);
}

TEST_F(CIEDiagram, APointBeyondTheLimitIsNotDrawnButItsWavelengthIsComputed) {
    Show();
    // The two outlying points and the call with panel handle 0 each draw nothing.
    CIEDiagramPlotPoint(Panel(), kCanvas, 0.86f, 0.1f, 5, "beyond");
    CIEDiagramPlotPoint(Panel(), kCanvas, 0.1f, 0.86f, 5, "beyond");
    CIEDiagramPlotPoint(0, kCanvas, 0.3f, 0.3f, 5, "no panel");
    EXPECT_TRUE(OpsOf(Ops(), Op::Point).empty());

    CIEDiagramPlotCIEPoint(0.86f, 0.1f, 5, "");
    // The calculation ran with the sample; the point lies off the chart, so it refuses.
    EXPECT_EQ(Results().sample[0], 0.86f);
    EXPECT_EQ(Results().sample[1], 0.1f);
    EXPECT_TRUE(OpsOf(Ops(), Op::Point).empty());
    // A refused calculation leaves the white-point selector with no check mark.
    EXPECT_TRUE(Checked().empty());
}

TEST_F(CIEDiagram, LabelsSitOnTheSideAwayFromTheEdgeAndThePenWidthComesBack) {
    Show();
    CIEPlotClear();
    // The plot draws with its own pen width and restores the 7 set here afterwards.
    ui::SetCtrlAttribute(Panel(), kCanvas, ui::Attr::PenWidth, 7);
    CIEDiagramPlotPoint(Panel(), kCanvas, 0.3f, 0.3f, 3, "");
    int width = 0;
    ui::GetCtrlAttribute(Panel(), kCanvas, ui::Attr::PenWidth, &width);
    EXPECT_EQ(width, 7);

    struct Case {
        float x;
        int align;
    };
    // The label goes bottom-left for x of 0.05 and 0.1, and centre-right for 0.5. Label text is
    // drawn with pen 5 whatever the point's width.
    for (const Case& c : {Case{0.05f, ui::kAlignBottomLeft}, Case{0.1f, ui::kAlignBottomLeft},
                          Case{0.5f, ui::kAlignCentreRight}}) {
        CIEPlotClear();
        CIEDiagramPlotPoint(Panel(), kCanvas, c.x, 0.4f, 3, "label");
        const std::vector<Op> texts = OpsOf(Ops(), Op::Text);
        ASSERT_EQ(texts.size(), 1u) << c.x;
        EXPECT_EQ(texts[0].align, c.align) << c.x;
        EXPECT_EQ(texts[0].x1, Pixel(c.x, 0.4f).x) << c.x;
        EXPECT_EQ(texts[0].penWidth, 5);
    }
    // The same on a u',v' canvas, with its own maximum.
    CIEPlotClear();
    UCSDiagramPlotPoint(Panel(), kCanvas, 0.2f, 0.5f, 2, "uv");
    const std::vector<Op> ops = Ops();
    // Three operations are recorded: the background, a single point and its label.
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(ops[1].x1, 128);  // (int)(0.2 / 0.7 x 450)
    // 0.5 / 0.7 x 450 = 321.4, cut to 321, so the row counted from the top is 129.
    EXPECT_EQ(ops[1].y1, 450 - 321);
    EXPECT_EQ(ops[2].align, ui::kAlignCentreRight);
}

TEST_F(CIEDiagram, NothingHappensWhileTheDiagramIsNotLoaded) {
    // None of these calls loads the panel or shows a popup while the diagram is absent.
    CIEDiagramPlotCIEPoint(0.45f, 0.41f, 5, "");
    CIEPlotClear();
    DomWLIlluminantSelect(0, 15, nullptr, 0);
    CIEDiagramPutText(0.5f, 0.5f, "text");
    CIEDiagramDisplayAgain();
    EXPECT_EQ(GetCIEDiagramHandle(), 0);
    EXPECT_TRUE(ui::PopupLog().empty());
}

TEST_F(CIEDiagram, DisplayAgainNeedsARememberedPlaceAndTheShownFlag) {
    Show();
    const int panel = Panel();
    ui::ChooseMenuItem(Bar(), MENUBAR_FILE_EXIT);  // hides, keeps the flag
    EXPECT_EQ(Visible(panel), 0);
    CIEDiagramDisplayAgain();
    EXPECT_EQ(Visible(panel), 0);  // no place remembered yet

    // Losing focus records the panel's current top and left. Moving the panel afterwards shows
    // that DisplayAgain restores the recorded place, 120 and 70, rather than the current one.
    ui::SetPanelAttribute(panel, ui::Attr::Top, 120);
    ui::SetPanelAttribute(panel, ui::Attr::Left, 70);
    ui::SendPanelEvent(panel, ui::event::LostFocus, 0, 0);
    ui::SetPanelAttribute(panel, ui::Attr::Top, 300);
    ui::SetPanelAttribute(panel, ui::Attr::Left, 300);
    CIEDiagramDisplayAgain();
    EXPECT_EQ(Visible(panel), 1);
    int top = 0, left = 0;
    ui::GetPanelAttribute(panel, ui::Attr::Top, &top);
    ui::GetPanelAttribute(panel, ui::Attr::Left, &left);
    EXPECT_EQ(top, 120);
    EXPECT_EQ(left, 70);

    // The close button hides and clears the flag: only CIEDiagramShow brings it back.
    ui::OperateCtrl(panel, CIEPANEL_CLOSEX, 0);
    EXPECT_EQ(Visible(panel), 0);
    CIEDiagramDisplayAgain();
    EXPECT_EQ(Visible(panel), 0);
    // Show with parent 0 reuses the same panel handle rather than loading another.
    CIEDiagramShow(0, 0, 0);
    EXPECT_EQ(Panel(), panel);
    EXPECT_EQ(Visible(panel), 1);

    // Another window's close button (the NVIS diagram's) hides that window and clears the flag.
    const int other = ui::LoadPanel(0, "CIE1931Diagram.uir", CIEPANEL);
    ASSERT_GT(other, 0);
    ui::DisplayPanel(other);
    ui::SendPanelEvent(panel, ui::event::GotFocus, 0, 0);
    // The callback is called directly for the other panel's close button while the diagram is
    // visible. Afterwards DisplayAgain no longer brings the hidden diagram back.
    CIDDiagramCloseX(other, CIEPANEL_CLOSEX, ui::event::Commit, nullptr, 0, 0);
    EXPECT_EQ(Visible(other), 0);
    EXPECT_EQ(Visible(panel), 1);
    ui::HidePanel(panel);
    CIEDiagramDisplayAgain();
    EXPECT_EQ(Visible(panel), 0);
    ui::DiscardPanel(other);
}

TEST_F(CIEDiagram, AxisLabelsAreMadeOncePerPanel) {
    auto labels = [](int panel) {
        // The value labels are the text messages whose text is a value of an axis.
        std::vector<std::pair<std::string, std::pair<int, int>>> found;
        // Control ids 1 to 2999 are scanned; a negative return means there is no such control or
        // it holds no text value.
        for (int id = 1; id < 3000; ++id) {
            std::string text;
            if (ui::GetCtrlVal(panel, id, &text) < 0 || text.size() != 3 || text[1] != '.') continue;
            int left = 0, top = 0;
            ui::GetCtrlAttribute(panel, id, ui::Attr::Left, &left);
            ui::GetCtrlAttribute(panel, id, ui::Attr::Top, &top);
            found.push_back({text, {left, top}});
        }
        return found;
    };
    Show();
    auto first = labels(Panel());
    // There are seventeen labels: 0.0 to 0.8 along x and 0.1 to 0.8 along y, each 50 pixels from
    // the next.
    ASSERT_EQ(first.size(), 17u);
    // The canvas sits at (30, 10): x values below it, 8 pixels left of their column;
    // y values beside it, 9 pixels above their row.
    EXPECT_EQ(first[0].first, "0.0");
    EXPECT_EQ(first[0].second.first, 30 + 0 - 8);
    EXPECT_EQ(first[0].second.second, 10 + 450);
    EXPECT_EQ(first[4].first, "0.4");
    EXPECT_EQ(first[4].second.first, 30 + 200 - 8);
    EXPECT_EQ(first[9].first, "0.1");
    EXPECT_EQ(first[9].second.first, 30 + 450);
    EXPECT_EQ(first[9].second.second, 10 + 450 - 50 - 9);
    EXPECT_EQ(first[16].first, "0.8");
    EXPECT_EQ(first[16].second.second, 10 + 450 - 400 - 9);

    CIEPlotClear();
    CIEDiagramPlotCIEPoint(0.45f, 0.41f, 5, "");
    // A clear followed by a plot adds no labels, and a closed and reshown panel builds exactly one
    // set.
    EXPECT_EQ(labels(Panel()), first);
    CIEDiagramClose();
    Show();
    EXPECT_EQ(labels(Panel()).size(), 17u);
}

TEST_F(CIEDiagram, BlackbodyInputDrawsThePlanckianColourWithoutClearing) {
    Show();
    CIEDiagramPlotCIEPoint(0.45f, 0.41f, 5, "");
    const size_t before = Ops().size();
    // Each rejected input (1 K, empty or not numeric) draws nothing.
    for (const char* answer : {"1", "", "abc"}) {
        ui::AppendPopupAnswer({1, answer, {}});
        ui::ChooseMenuItem(Bar(), MENUBAR_INPUTS_BLACKBODY);
        EXPECT_EQ(Ops().size(), before) << answer;
    }
    ui::AppendPopupAnswer({0, "2856", {}});  // cancelled
    ui::ChooseMenuItem(Bar(), MENUBAR_INPUTS_BLACKBODY);
    EXPECT_EQ(Ops().size(), before);

    ui::ClearPopupLog();
    ui::AppendPopupAnswer({1, "2856", {}});
    ui::ChooseMenuItem(Bar(), MENUBAR_INPUTS_BLACKBODY);
    ASSERT_EQ(ui::PopupLog().size(), 1u);
    EXPECT_EQ(ui::PopupLog()[0].title, "Blackbody Temperature");
    EXPECT_EQ(ui::PopupLog()[0].text, "Enter the Blackbody Temperature in Kelvin");
    const std::vector<Op> ops = Ops();
    ASSERT_EQ(ops.size(), before + 1);
    const Op& point = ops.back();
    EXPECT_EQ(point.type, Op::Point);
    EXPECT_EQ(point.penWidth, 5);
    // At 2856 K the Planckian colour lies within a pixel of item 12's white point, 0.4476, 0.4074.
    const ui::Point a = Pixel(0.4476f, 0.4074f);
    EXPECT_LE(std::abs(point.x1 - a.x), 1);
    EXPECT_LE(std::abs(point.y1 - a.y), 1);

    BlackbodyTempCalc calc{};
    BlackbodyGetTempCals(&calc);
    EXPECT_EQ(calc.kelvin, 2856.0f);
    EXPECT_NEAR(calc.xyz[0], 0.4476, 0.0005);
    EXPECT_NEAR(calc.xyz[1], 0.4074, 0.0005);
    // u' follows 4x / (-2x + 12y + 3), the CIE 1976 conversion from x and y.
    EXPECT_NEAR(calc.uvPrime[0], 4 * calc.xyz[0] / (-2 * calc.xyz[0] + 12 * calc.xyz[1] + 3), 1e-5);
    // The sample stays: a white chosen now is measured against it.
    ui::ChooseMenuItem(Bar(), MENUBAR_DOMWL_ILLA);
    EXPECT_EQ(Results().sample[0], 0.45f);
}

TEST_F(CIEDiagram, BlackbodyTables) {
    // Nothing fills the tables until they are initialised.
    float t = -1, a = -1, b = -1;
    BlackbodyLocusGetXYFromArray(0, 0, &t, &a, &b);
    // The getter writes zeros from the empty tables rather than leaving the -1 values in place.
    EXPECT_EQ(t, 0);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(BlackbodyLocusInitialize(), 1);
    // After initialising, the three cases below fit 500 + 125 x index kelvin: index 19 gives 2875
    // and index 99 gives 12875.
    EXPECT_EQ(BlackbodyLocusGetNumberTemperatures(), 100);
    struct Case {
        int index;
        float kelvin;
    };
    for (const Case& c : {Case{0, 500}, Case{19, 2875}, Case{99, 12875}}) {
        float xyz[3], XYZ[3], uv[2], uvPrime[2];
        ASSERT_EQ(BlackBodyToCIEUCS(c.kelvin, XYZ, xyz, uv, uvPrime), 1);
        const float expected[3][2] = {{xyz[0], xyz[1]}, {uv[0], uv[1]}, {uvPrime[0], uvPrime[1]}};
        // Kind 0 gives x, y, kind 1 gives u, v and kind 2 gives u', v'. Each must equal a fresh
        // BlackBodyToCIEUCS result at that temperature.
        for (int kind = 0; kind < 3; ++kind) {
            BlackbodyLocusGetXYFromArray(c.index, kind, &t, &a, &b);
            EXPECT_EQ(t, c.kelvin);
            EXPECT_FLOAT_EQ(a, expected[kind][0]) << c.index << " kind " << kind;
            EXPECT_FLOAT_EQ(b, expected[kind][1]) << c.index << " kind " << kind;
        }
    }
    // Indexes outside 0 to 99 leave all three outputs untouched.
    for (int index : {-1, 100}) {
        t = a = b = -7;
        BlackbodyLocusGetXYFromArray(index, 0, &t, &a, &b);
        EXPECT_EQ(t, -7);
        EXPECT_EQ(a, -7);
        EXPECT_EQ(b, -7);
    }
    // The locus drawn through the 100 points.
    Show();
    CIEPlotClear();
    DrawBlackbodyLocus();
    const std::vector<Op> lines = OpsOf(Ops(), Op::Line);
    // 99 grey segments join the 100 points, and the last one ends at the pixel of point 99.
    ASSERT_EQ(lines.size(), 99u);
    BlackbodyLocusGetXYFromArray(99, 0, &t, &a, &b);
    EXPECT_EQ(lines.back().x2, Pixel(a, b).x);
    EXPECT_EQ(lines.back().penColor, 0x808080);
}

TEST_F(CIEDiagram, ClicksShowTheirCoordinates) {
    Show();
    // Before any click the position text is two dots.
    EXPECT_EQ(ClickText(), "..");
    struct Case {
        int event, row, column;
        const char* text;
    };
    // Events carry the row first, then the column. Row 225, column 225 on 450 pixels is 225 / 450
    // x 0.9 = 0.450 each way; row 450 is the bottom edge, so y is 0.
    const Case cases[] = {
        {ui::event::LeftClick, 225, 225, "0.450, 0.450"},
        {ui::event::GotFocus, 450, 100, "0.200, 0.000"},
    };
    // A GotFocus event is handled the same way as a left click.
    for (const Case& c : cases) {
        CIEPlotClear();
        ui::SendCtrlEvent(Panel(), kCanvas, c.event, c.row, c.column);
        EXPECT_EQ(ClickText(), c.text);
        const std::vector<Op> texts = OpsOf(Ops(), Op::Text);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, c.text);
        EXPECT_EQ(texts[0].align, ui::kAlignBottomCentre);
        EXPECT_LE(std::abs(texts[0].x1 - c.column), 1);
        EXPECT_LE(std::abs(texts[0].y1 - c.row), 1);
    }
    CIEPlotClear();
    // A right click changes neither the text nor the drawing.
    ui::SendCtrlEvent(Panel(), kCanvas, ui::event::RightClick, 10, 10);
    EXPECT_EQ(ClickText(), "..");
    EXPECT_TRUE(OpsOf(Ops(), Op::Text).empty());
}

TEST_F(CIEDiagram, MenuWhitesDrawOnceAndLeaveTheDefault) {
    Show();
    CIEDiagramPlotCIEPoint(0.45f, 0.41f, 5, "");
    // The menu choice checks item 12 and uses its white for this calculation only; the next plot
    // goes back to the default, item 15.
    ui::ChooseMenuItem(Bar(), MENUBAR_DOMWL_ILLA);
    EXPECT_EQ(Checked(), std::vector<int>{12});
    EXPECT_EQ(Results().white[0], 0.4476f);
    CIEDiagramPlotCIEPoint(0.45f, 0.41f, 5, "");
    EXPECT_EQ(Checked(), std::vector<int>{15});

    // No Illuminant: refused, nothing checked and only the sample drawn.
    CIEPlotClear();
    ui::ChooseMenuItem(Bar(), MENUBAR_DOMWL_NOILL);
    EXPECT_TRUE(Checked().empty());
    EXPECT_EQ(Ops().size(), 1u);  // the background alone

    // A default code outside 0 to 6 plots against No Illuminant.
    CIEDiagramSetDefaultDominantWL(9);
    CIEDiagramPlotCIEPoint(0.45f, 0.41f, 5, "");
    EXPECT_TRUE(Checked().empty());
    EXPECT_EQ(OpsOf(Ops(), Op::Point).size(), 1u);

    // The custom white comes from the analysis settings, refused while they are not loaded.
    CIEDiagramSetDefaultDominantWL(6);
    CIEDiagramPlotCIEPoint(0.45f, 0.41f, 5, "");
    EXPECT_TRUE(Checked().empty());
    EXPECT_EQ(OpsOf(Ops(), Op::Point).size(), 1u);
    ASSERT_EQ(AnalysisSetup_LoadPanel(0), 1);
    // Once the analysis-settings panel exists, its custom X and Y become the white. Three texts
    // follow: the sample, the white at 0.3100, 0.3300, and the wavelength.
    ui::SetCtrlVal(returnAnalysisSetupPanelHandle(), SETANALPNL_DWLCUSTILLUM_X, 0.31);
    ui::SetCtrlVal(returnAnalysisSetupPanelHandle(), SETANALPNL_DWLCUSTILLUM_Y, 0.33);
    CIEDiagramPlotCIEPoint(0.45f, 0.41f, 5, "");
    EXPECT_EQ(Checked(), std::vector<int>{17});
    const std::vector<Op> texts = OpsOf(Ops(), Op::Text);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1].text, "0.3100, 0.3300");
}

TEST_F(CIEDiagram, CoordinatesInputPlotsAndGoesAway) {
    Show();
    // The first menu choice loads the input panel and makes it active. A second choice while it is
    // open keeps the same panel.
    ui::ChooseMenuItem(Bar(), MENUBAR_INPUTS_ILLUMINANT);
    const int input = ui::GetActivePanel();
    ASSERT_NE(input, Panel());
    std::string title;
    ui::GetPanelAttribute(input, ui::Attr::Title, &title);
    EXPECT_EQ(title, "CIE 1931 Coordinates Input");
    ui::ChooseMenuItem(Bar(), MENUBAR_INPUTS_ILLUMINANT);
    EXPECT_EQ(ui::GetActivePanel(), input);  // loaded once

    ui::SetCtrlVal(input, CIE1931PNL_DWLCUSTILLUM_X, 0.2);
    ui::SetCtrlVal(input, CIE1931PNL_DWLCUSTILLUM_Y, 0.6);
    // The input button plots the typed point as the sample and discards its own panel, so that
    // handle then reports a bad panel.
    ui::OperateCtrl(input, CIE1931PNL_CIEINPUT, 0);
    EXPECT_EQ(Results().sample[0], 0.2f);
    EXPECT_EQ(Results().sample[1], 0.6f);
    EXPECT_EQ(Ops()[1].x1, Pixel(0.2f, 0.6f).x);
    EXPECT_EQ(Ops()[1].penWidth, 5);
    int visible = 0;
    EXPECT_EQ(ui::GetPanelAttribute(input, ui::Attr::Visible, &visible), ui::kErrBadPanel);
    // A second use loads it again.
    ui::ChooseMenuItem(Bar(), MENUBAR_INPUTS_ILLUMINANT);
    const int again = ui::GetActivePanel();
    // The reloaded panel gets a new, larger handle, and operating its button discards it again
    // before teardown.
    EXPECT_GT(again, input);
    ui::OperateCtrl(again, CIE1931PNL_CIEINPUT, 0);
}

TEST_F(CIEDiagram, SavedPictureLeavesOutTheCloseButton) {
    Show();
    CIEDiagramPlotCIEPoint(0.45f, 0.41f, 5, "");
    const std::string path = folder_.path() + "/saved.bmp";

    ui::AppendPopupAnswer({0, "", {}});  // cancelled: nothing saved
    ui::ChooseMenuItem(Bar(), MENUBAR_FILE_SAVEPLOT);
    ASSERT_EQ(ui::PopupLog().size(), 1u);
    EXPECT_EQ(ui::PopupLog()[0].kind, ui::PopupKind::FileSelect);
    EXPECT_EQ(ui::PopupLog()[0].title, "Save CIE Diagram");

    // When the file dialog answers with a path, no further popup follows a successful save.
    ui::AppendPopupAnswer({1, "", {path}});
    ui::ChooseMenuItem(Bar(), MENUBAR_FILE_SAVEPLOT);
    EXPECT_EQ(ui::PopupLog().size(), 2u);
    int bitmap = 0;
    ASSERT_EQ(ui::GetBitmapFromFile(path.c_str(), &bitmap), 0);
    int width = 0, height = 0;
    ui::GetBitmapInfo(bitmap, &width, &height);
    EXPECT_GE(width, 540);
    int left = 0, top = 0, bwidth = 0, bheight = 0;
    ui::GetCtrlAttribute(Panel(), CIEPANEL_CLOSEX, ui::Attr::Left, &left);
    ui::GetCtrlAttribute(Panel(), CIEPANEL_CLOSEX, ui::Attr::Top, &top);
    ui::GetCtrlAttribute(Panel(), CIEPANEL_CLOSEX, ui::Attr::Width, &bwidth);
    ui::GetCtrlAttribute(Panel(), CIEPANEL_CLOSEX, ui::Attr::Height, &bheight);
    // The panel colour is sampled near the picture's bottom-left corner.
    int panelColour = -1;
    ui::GetBitmapPixel(bitmap, 5, height - 5, &panelColour);
    const int offset = height - 560;  // the menu bar, when the picture holds it
    int buttonPixels = 0;
    // Every pixel inside the close button's rectangle must equal the panel colour, so the button
    // was hidden while the picture was taken. The button is visible again afterwards.
    for (int y = top; y < top + bheight; ++y)
        for (int x = left; x < left + bwidth; ++x) {
            int rgb = -1;
            ui::GetBitmapPixel(bitmap, x, y + offset, &rgb);
            buttonPixels += rgb != panelColour;
        }
    EXPECT_EQ(buttonPixels, 0);
    ui::DiscardBitmap(bitmap);
    int visible = 0;
    ui::GetCtrlAttribute(Panel(), CIEPANEL_CLOSEX, ui::Attr::Visible, &visible);
    EXPECT_EQ(visible, 1);

    ui::ClearPopupLog();
    ui::AppendPopupAnswer({1, "", {folder_.path() + "/no such folder/saved.bmp"}});
    // This empty answer dismisses the error message that the failed save shows.
    ui::AppendPopupAnswer({});
    ui::ChooseMenuItem(Bar(), MENUBAR_FILE_SAVEPLOT);
    ASSERT_EQ(ui::PopupLog().size(), 2u);
    EXPECT_EQ(ui::PopupLog()[1].title, "Error Saving File");
    EXPECT_EQ(ui::PopupLog()[1].text, "Error occurred attempting to save file?");

    // Printing asks first; a cancelled dialog prints nothing.
    ui::ClearPopupLog();
    ui::AppendPopupAnswer({0, "", {}});
    ui::ChooseMenuItem(Bar(), MENUBAR_FILE_PRINT);
    ASSERT_EQ(ui::PopupLog().size(), 1u);
    EXPECT_EQ(ui::PopupLog()[0].kind, ui::PopupKind::PrintDialog);
    // "Print to File (PDF)" in the dialog: the diagram lands in that file.
    const std::string pdf = folder_.path() + "/diagram.pdf";
    ui::ClearPopupLog();
    ui::AppendPopupAnswer({1, "", {pdf}});
    ui::ChooseMenuItem(Bar(), MENUBAR_FILE_PRINT);
    EXPECT_EQ(ui::PopupLog().size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(pdf));
    // A print that fails says so.
    ui::ClearPopupLog();
    ui::AppendPopupAnswer({1, "", {folder_.path() + "/no such folder/diagram.pdf"}});
    // This empty answer dismisses the print error message.
    ui::AppendPopupAnswer({});
    ui::ChooseMenuItem(Bar(), MENUBAR_FILE_PRINT);
    ASSERT_EQ(ui::PopupLog().size(), 2u);
    EXPECT_EQ(ui::PopupLog()[1].title, "Print Error");
    EXPECT_EQ(ui::PopupLog()[1].text, "Error occurred attempting to print?");
}

TEST_F(CIEDiagram, RenderedDiagramShowsThePointOnThePicture) {
    Show();
    CIEDiagramPlotCIEPoint(0.45f, 0.41f, 5, "");
    int bitmap = 0;
    // The canvas's rendered bitmap holds the picture together with the drawing, so pixels can be
    // read at diagram positions.
    ASSERT_EQ(ui::GetCtrlDisplayBitmap(Panel(), kCanvas, 0, &bitmap), 0);
    const ui::Point sample = Pixel(0.45f, 0.41f);
    int rgb = -1;
    ui::GetBitmapPixel(bitmap, sample.x, sample.y, &rgb);
    EXPECT_EQ(rgb, 0x000000);
    // Beside the point lies the picture: a colour inside the locus, white outside it.
    const ui::Point green = Pixel(0.25f, 0.6f), outside = Pixel(0.7f, 0.7f);
    ui::GetBitmapPixel(bitmap, green.x, green.y, &rgb);
    // Green is judged from the 0xRRGGBB value: the green byte must exceed both red and blue.
    EXPECT_GT((rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF) << std::hex << rgb;  // more green than red
    EXPECT_GT((rgb >> 8) & 0xFF, rgb & 0xFF) << std::hex << rgb;
    // Three pixels down and right of the 0.7, 0.7 position lies outside the locus, where the
    // picture is white.
    ui::GetBitmapPixel(bitmap, outside.x + 3, outside.y + 3, &rgb);
    EXPECT_EQ(rgb, 0xFFFFFF);
    ui::DiscardBitmap(bitmap);

    // Without the picture the canvas is plain and the point is still there.
    CIEDiagramClose();
    // With the picture file removed, Show draws no bitmap and the formerly green region is plain
    // white.
    fs::remove(kCIEBackgroundPicture);
    Show();
    CIEDiagramPlotCIEPoint(0.45f, 0.41f, 5, "");
    EXPECT_TRUE(OpsOf(Ops(), Op::Bitmap).empty());
    ASSERT_EQ(ui::GetCtrlDisplayBitmap(Panel(), kCanvas, 0, &bitmap), 0);
    ui::GetBitmapPixel(bitmap, green.x, green.y, &rgb);
    EXPECT_EQ(rgb, 0xFFFFFF);
    ui::GetBitmapPixel(bitmap, sample.x, sample.y, &rgb);
    EXPECT_EQ(rgb, 0x000000);
    ui::DiscardBitmap(bitmap);
}

TEST_F(CIEDiagram, BorderOfTheSpectralLocus) {
    Show();
    CIEPlotClear();
    CIE1931DiagramAddBorder(Panel(), kCanvas, 0);
    std::vector<Op> ops = Ops();
    const std::vector<Op> lines = OpsOf(ops, Op::Line);
    ASSERT_EQ(lines.size(), 341u);  // the purple line and 340 pieces of the locus
    const std::vector<Op> labels = OpsOf(ops, Op::Text);
    std::vector<std::string> texts;
    for (const Op& op : labels) texts.push_back(op.text);
    const std::vector<std::string> expected = {"380", "480", "490", "500", "510", "520", "540",
                                               "550", "560", "570", "580", "590", "600", "700"};
    EXPECT_EQ(texts, expected);
    CIEPlotClear();
    // A last argument of 1 draws the same 341 lines without the wavelength labels.
    CIE1931DiagramAddBorder(Panel(), kCanvas, 1);
    ops = Ops();
    EXPECT_EQ(OpsOf(ops, Op::Line).size(), 341u);
    EXPECT_TRUE(OpsOf(ops, Op::Text).empty());
}

TEST_F(CIEDiagram, LoadFailureShowsItsPopup) {
    // This empty answer dismisses the load-error popup.
    ui::AppendPopupAnswer({});
    CIEDiagramShow(-5, 0, 0);  // no such parent
    EXPECT_EQ(GetCIEDiagramHandle(), 0);
    ASSERT_EQ(ui::PopupLog().size(), 1u);
    EXPECT_EQ(ui::PopupLog()[0].title, "Panel Load Error");
    EXPECT_EQ(ui::PopupLog()[0].text, "Error occurred attempting to load CIE Diagram panel??");
    // A later plot does not load the panel after the failure.
    CIEDiagramPlotCIEPoint(0.45f, 0.41f, 5, "");
    EXPECT_EQ(GetCIEDiagramHandle(), 0);
}

}  // namespace
