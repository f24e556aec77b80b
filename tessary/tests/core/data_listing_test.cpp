// The views of the measurement record on headless panels: the background
// table of the Review button, the listing of the stored spectrum block and the
// conversion of a summary file into an IES data set.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "station_panels.h"
#include "tessary_data_listing.h"
#include "tessary_measurement_file.h"

namespace {

using TP = TessaryPanel;

// Fixture that zeroes the global measurement record before each test, so every test starts with no
// macro points and an empty spectrum block. Panels the tests open are collected in opened_ and
// discarded in TearDown. The Background and Data handles are cleared so the next test starts
// without them.
class MeasurementViews : public StationPanels {
protected:
    void SetUp() override {
        StationPanels::SetUp();
        std::memset(&g_Measurement, 0, sizeof g_Measurement);
    }
    void TearDown() override {
        for (const int panel : opened_) ui::DiscardPanel(panel);
        SetPanelHandle(TP::Background, 0);
        SetPanelHandle(TP::Data, 0);
        StationPanels::TearDown();
    }
    // Review pressed: the panel it loaded.
    int Review() {
        // Presses the background-view button through its callback. Each press loads a fresh panel
        // and points the Background handle at it, so the handle read afterwards must differ from
        // the one before.
        const int before = H(TP::Background);
        EXPECT_EQ(BackgroundViewDetail(H(TP::Main), PANEL_BACKGROUNDVIEW, ui::event::Commit, nullptr, 0, 0), 0);
        const int panel = H(TP::Background);
        EXPECT_GT(panel, 0);
        EXPECT_NE(panel, before) << "a new table per press";
        // Recorded so TearDown discards the panel if the test does not close it itself.
        opened_.push_back(panel);
        return panel;
    }
    static int Rows(int panel, int table) {
        int rows = -1;
        ui::GetNumTableRows(panel, table, &rows);
        return rows;
    }
    // Reads one column from top to bottom. Table rows are numbered from 1, hence r + 1.
    static std::vector<double> Column(int panel, int table, int column) {
        std::vector<double> out(static_cast<size_t>(Rows(panel, table)));
        for (size_t r = 0; r < out.size(); ++r)
            ui::GetTableCellVal(panel, table, ui::Point{column, static_cast<int>(r) + 1}, &out[r]);
        return out;
    }
    static std::string Label(int panel, int table, int column) {
        std::string s;
        ui::GetTableColumnAttribute(panel, table, column, ui::Attr::LabelText, &s);
        return s;
    }
    std::vector<int> opened_;
};

// A zero macro count gives no rows, but the table still has its five columns.
TEST_F(MeasurementViews, ReviewWithoutAMacroShowsAnEmptyTable) {
    const int panel = Review();
    EXPECT_EQ(Rows(panel, BKGNDPNL_BKGNDDATA), 0);
    int columns = 0;
    ui::GetNumTableColumns(panel, BKGNDPNL_BKGNDDATA, &columns);
    EXPECT_EQ(columns, 5);
}

TEST_F(MeasurementViews, ReviewListsEachPointsBackgroundAndDoneDiscardsItsOwnPanel) {
    // Column 5 shows each point's background, column 1 the point's first setting and column 4 its
    // fourth. Values are copied when the button is pressed, so changing the macro later affects
    // only tables made after the change.
    MacroRecord& macro = g_Measurement.macro;
    macro.count = 3;
    macro.points[0] = MacroPoint{{0.2f, 5, 0, 0}, 1.5f};
    macro.points[1] = MacroPoint{{0.33f, 10, 2, 90}, 2.25f};
    macro.points[2] = MacroPoint{{1.0f, 15, 4, 180}, 0.125f};
    const int first = Review();
    EXPECT_EQ(Column(first, BKGNDPNL_BKGNDDATA, 5), (std::vector<double>{1.5, 2.25, 0.125}));
    // The expected values are floats widened to double; 0.33f is not exactly 0.33, so the table
    // must hold the widened single-precision value.
    EXPECT_EQ(Column(first, BKGNDPNL_BKGNDDATA, 1), (std::vector<double>{0.2f, 0.33f, 1.0f}))
        << "single-precision values";
    EXPECT_EQ(Column(first, BKGNDPNL_BKGNDDATA, 4), (std::vector<double>{0, 90, 180}));
    EXPECT_EQ(Label(first, BKGNDPNL_BKGNDDATA, 5), "Bkgnd");
    EXPECT_FALSE(Label(first, BKGNDPNL_BKGNDDATA, 1).empty());

    // A new background in the macro shows in the next table only.
    macro.points[0].background = 7.0f;
    const int second = Review();
    EXPECT_EQ(Column(second, BKGNDPNL_BKGNDDATA, 5)[0], 7.0);
    EXPECT_EQ(Column(first, BKGNDPNL_BKGNDDATA, 5)[0], 1.5);

    // Done on the first panel discards only that panel. The Background handle keeps pointing at
    // the second panel, which stays filled.
    EXPECT_EQ(ui::SendCtrlEvent(first, BKGNDPNL_COMMANDDONE, ui::event::Commit, 0, 0), 0);
    // Dropped from opened_ because the panel is already discarded and must not be discarded twice.
    opened_.erase(opened_.begin());
    int rows = 0;
    EXPECT_LT(ui::GetNumTableRows(first, BKGNDPNL_BKGNDDATA, &rows), 0) << "the first panel is gone";
    EXPECT_EQ(H(TP::Background), second);
    EXPECT_EQ(Rows(second, BKGNDPNL_BKGNDDATA), 3) << "the other table stays";
}

// The row count comes from range[2] of the spectrum block, read as a float. The values 1, NaN and
// negative counts give no rows, a fraction is cut down (3.7 gives 3), and anything above 4096 is
// held at 4096.
TEST_F(MeasurementViews, TheDataListingShowsTheBlockUpToItsSize) {
    LISTDATA(0, 0, nullptr, 0);
    const int panel = H(TP::Data);
    ASSERT_GT(panel, 0);
    NightSpectrum& block = g_Measurement.nightSpectrum;
    for (int i = 0; i < kNightSpectrumPoints; ++i) {
        block.wavelength[i] = 380.0f + 0.1f * static_cast<float>(i);
        block.value[i] = 0.5f * static_cast<float>(i);
    }
    struct Case {
        float count;
        int rows;
    };
    const Case cases[] = {
        {1, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {-5, 0},
        {3.7f, 3},
        {4096, 4096},
        {1e9f, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // Cleared between cases so rows left from the previous case cannot pass for the current
        // one.
        ClearTable(panel);
        block.range[2] = c.count;
        // The listing is rebuilt on each GotFocus event of the data panel.
        EXPECT_EQ(DataPanel(panel, ui::event::GotFocus, nullptr, 0, 0), 0);
        ASSERT_EQ(Rows(panel, DATAPANEL_DATA), c.rows);
        if (c.rows == 0) continue;
        double wl = 0, value = 0;
        // Checks the last row, where row n holds element n - 1 of the block.
        ui::GetTableCellVal(panel, DATAPANEL_DATA, ui::Point{1, c.rows}, &wl);
        ui::GetTableCellVal(panel, DATAPANEL_DATA, ui::Point{2, c.rows}, &value);
        EXPECT_EQ(wl, static_cast<double>(block.wavelength[c.rows - 1]));
        EXPECT_EQ(value, static_cast<double>(block.value[c.rows - 1]));
    }
    // A second listing replaces the first; Done hides the panel, the next call shows the same one.
    block.range[2] = 2;
    DataPanel(panel, ui::event::GotFocus, nullptr, 0, 0);
    EXPECT_EQ(Rows(panel, DATAPANEL_DATA), 2);
    ui::SendCtrlEvent(panel, DATAPANEL_COMMANDDONE, ui::event::Commit, 0, 0);
    int visible = 1;
    ui::GetPanelAttribute(panel, ui::Attr::Visible, &visible);
    EXPECT_EQ(visible, 0);
    // Done only hid the panel, so LISTDATA shows the same handle again instead of loading another.
    // The panel is then handed to TearDown.
    LISTDATA(0, 0, nullptr, 0);
    EXPECT_EQ(H(TP::Data), panel);
    opened_.push_back(panel);
}

// Builds summary files on disk with WriteMeasureFile, so the conversion reads them as it would
// read a saved measurement. Each point's reading is 10 plus its index, and both the macro count
// and the count of points done are set to the number of pairs.
class IesExport : public MeasurementViews {
protected:
    // A detector-head summary file whose points are (beta1, epsilon) pairs.
    std::string Summary(const char* name, const std::vector<std::pair<float, float>>& angles) {
        auto m = std::make_unique<MeasurementData>();
        m->sensor = 0;
        m->macro.count = m->pointsDone = static_cast<int>(angles.size());
        for (size_t i = 0; i < angles.size(); ++i) {
            m->macro.points[i] = MacroPoint{{0.2f, angles[i].first, 0, angles[i].second}, 0};
            m->readings[i].reading = 10.0f + static_cast<float>(i);
        }
        const std::string path = folder_.path() + "/" + name;
        std::snprintf(m->summaryPath, sizeof m->summaryPath, "%s", path.c_str());
        EXPECT_GT(WriteMeasureFile(m.get()), 0);
        return path;
    }
    static std::vector<std::string> Titles() {
        std::vector<std::string> out;
        for (const auto& p : ui::PopupLog()) out.push_back(p.title);
        return out;
    }
};

// Each case scripts every popup the conversion will raise. The first popup is the "Data File"
// selection, answered with the path or cancelled with button 0, and each later popup gets a
// default answer. Titles are then compared in order, and a refused case's last popup must name its
// reason. 501 points on distinct epsilons give too many angles, one point is too few, and the 2 by
// 2 grid converts and ends at "Not Available".
TEST_F(IesExport, ARefusedConversionIsReportedWithItsReason) {
    std::vector<std::pair<float, float>> many;
    for (int i = 0; i < 501; ++i) many.emplace_back(5.0f, 0.5f * static_cast<float>(i));
    const std::string tooMany = Summary("many.csv", many);
    const std::string single = Summary("single.csv", {{5.0f, 0.0f}});
    const std::string grid = Summary("grid.csv", {{5, 0}, {10, 0}, {5, 90}, {10, 90}});
    const std::string garbled = folder_.path() + "/garbled.csv";
    std::FILE* f = std::fopen(garbled.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("not a summary\n", f);
    std::fclose(f);
    struct Case {
        const char* name;
        std::string path;  // empty: the selection cancelled
        std::vector<std::string> popups;
        const char* reason;
    };
    const Case cases[] = {
        {"cancelled", "", {"Data File"}, nullptr},
        {"unreadable", garbled, {"Data File", "File Load Error"}, nullptr},
        {"too many angles", tooMany, {"Data File", "IES Conversion Error"}, "more distinct angles"},
        {"one point", single, {"Data File", "IES Conversion Error"}, "fewer than 2 points"},
        {"converted", grid, {"Data File", "Not Available"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::ClearPopupLog();
        if (c.path.empty())
            ui::AppendPopupAnswer({0, "", {}});
        else
            Expect(c.path);
        for (size_t i = 1; i < c.popups.size(); ++i) Expect();
        ConvertTessaryToIesFormat(0, 0, nullptr, 0);
        EXPECT_EQ(Titles(), c.popups);
        if (c.reason) {
            ASSERT_FALSE(ui::PopupLog().empty());
            EXPECT_NE(ui::PopupLog().back().text.find(c.reason), std::string::npos) << ui::PopupLog().back().text;
        }
    }
}

}  // namespace
