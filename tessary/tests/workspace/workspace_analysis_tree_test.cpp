// The analysis tree on headless panels: the number formatter as a table,
// golden dumps of the tree for every unit type and both observers, the rows
// that depend on validity flags, and the two context-menu items.
#include <cstdlib>
#include <fstream>

#include "analysis_settings.h"
#include "analysissettings.h"
#include "kvmath/unit_types.h"
#include "workspace/workspace_analysis_tree.h"
#include "workspace/workspace_display.h"
#include "workspace_fixture.h"

namespace {

// Folder of the golden dumps, fixed at build time by the TESSARY_WORKSPACE_TEST_DATA macro.
const std::string kGolden = TESSARY_WORKSPACE_TEST_DATA;

// Formats into a 100-byte buffer, so a result has room for up to 99 characters and its terminator.
std::string Format(float value, int precision) {
    char text[100];
    WorkspaceAnalysisFormatNumber(value, precision, text, sizeof text);
    return text;
}

// The table pins where fixed notation gives way to exponent form. That happens above one million,
// for the negative values here, and below ten to the power of one minus the precision, so at
// precision 4 the value 0.001 stays fixed while 0.0009 becomes 9.0000e-04. Zero stays fixed, and
// precisions of 7 or -1 give empty text.
TEST(WorkspaceAnalysisNumbers, PrecisionAndThresholdRules) {
    struct Case {
        float value;
        int precision;
        const char* text;
    };
    const Case cases[] = {
        {1000000.0f, 4, "1000000.0000"}, {1000001.0f, 4, "1.0000e+06"}, {0.001f, 4, "0.0010"},
        {0.0009f, 4, "9.0000e-04"},      {-2.0f, 4, "-2.0000e+00"},     {-5.0f, 0, "-5e+00"},
        {0.0f, 0, "0"},                  {0.0f, 1, "0.0"},              {0.05f, 2, "5.00e-02"},
        {0.1f, 2, "0.10"},               {0.01f, 3, "0.010"},           {0.0001f, 5, "0.00010"},
        {0.00001f, 6, "0.000010"},       {0.000009f, 6, "9.000000e-06"}, {3.14159f, 7, ""},
        {3.14159f, -1, ""},              {25.4f, 0, "25"},
    };
    for (const Case& c : cases) EXPECT_EQ(Format(c.value, c.precision), c.text) << c.value << " / " << c.precision;
    // The cell holds at most 99 characters.
    char small[8];
    // Eight bytes leave room for seven characters, so the fixed text of 123456 at precision 4 is
    // cut to 123456. rather than written past the buffer.
    WorkspaceAnalysisFormatNumber(123456.0f, 4, small, sizeof small);
    EXPECT_STREQ(small, "123456.");
}

// A record whose every value differs, so a row that shows the wrong field
// shows it in the dump.
ScanAnalysis Distinct(int unitType) {
    // Value-initialised first, so any bytes past the last whole float stay zero.
    ScanAnalysis a{};
    float* f = reinterpret_cast<float*>(&a);
    const int n = static_cast<int>(sizeof a / sizeof(float));
    // Every float-sized slot gets 0.5 + 1.25 k, e.g. 0.5, 1.75 and 3.0 for the first three, so no
    // two slots match.
    for (int k = 0; k < n; ++k) f[k] = 0.5f + 1.25f * static_cast<float>(k);
    // The integer fields and flags are set afterwards, since the loop left float bit patterns in
    // them.
    a.valid = 1;
    a.unitType = unitType;
    a.cri.dcFlag1 = a.cri.dcFlag2 = a.cri.highCctFlag = 0;
    a.dominantWavelength = 571.25f;
    a.moments.mean = 0.000123f;
    a.moments.standardDeviation = 0.0000456f;
    return a;
}

class WorkspaceAnalysisTree : public WorkspaceTest {
protected:
    // The workspace panel opens first, then the analysis setup panel whose observer control the
    // golden test sets before each build; TearDown closes them in reverse order.
    void SetUp() override {
        WorkspaceTest::SetUp();
        panel = Open();
        ASSERT_GT(panel, 0);
        ASSERT_EQ(AnalysisSetup_LoadPanel(0), 1);
    }
    void TearDown() override {
        AnalysisSetup_ClosePanel();
        WorkspaceTest::TearDown();
    }
    // Each item: its level by indentation, label, value and unit.
    std::string Dump() const {
        int count = 0;
        ui::GetNumTreeItems(panel, WORKPNL_ANALYSISTREE, &count);
        std::string out;
        for (int item = 0; item < count; ++item) {
            int level = 0;
            // Counts parents by walking up until the call fails or yields a negative index; a
            // grandchild climbs two steps, giving level 2 and four leading spaces.
            for (int p = item; ui::GetTreeItemParent(panel, WORKPNL_ANALYSISTREE, p, &p) == 0 && p >= 0;) ++level;
            std::string cells[3];
            for (int c = 0; c < 3; ++c) ui::GetTreeCellText(panel, WORKPNL_ANALYSISTREE, item, c, &cells[c]);
            out += std::string(2 * static_cast<size_t>(level), ' ') + cells[0] + " | " + cells[1] + " | " + cells[2] + "\n";
        }
        return out;
    }
    // Only the flags and readings come from the file info; the other arguments are fixed, so a
    // dump changes only with the record and the info.
    void Build(const ScanAnalysis& a, const SpectralFileInfo& i) const {
        WorkspaceAnalysis(&a, 12.5f, 0.875, i.referenceValid, i.temperatureValid, i.temperatureC, i.pulseWidthValid,
                          i.pulseWidthMs, i.powerValid, i.currentA, i.voltageV, i.powerW, i.thdValid,
                          i.thdCurrentPercent, i.thdVoltagePercent, 0, i.powerFactorValid, i.powerFactor);
    }
    std::vector<std::string> Labels() const {
        int count = 0;
        ui::GetNumTreeItems(panel, WORKPNL_ANALYSISTREE, &count);
        std::vector<std::string> out(static_cast<size_t>(count));
        for (int item = 0; item < count; ++item)
            ui::GetTreeCellText(panel, WORKPNL_ANALYSISTREE, item, 0, &out[static_cast<size_t>(item)]);
        return out;
    }
    // Returns the first item with that exact label, or -1 when none has it.
    int Find(const std::string& label) const {
        const auto labels = Labels();
        for (size_t i = 0; i < labels.size(); ++i)
            if (labels[i] == label) return static_cast<int>(i);
        return -1;
    }
    std::string Cell(int item, int column) const {
        std::string text;
        ui::GetTreeCellText(panel, WORKPNL_ANALYSISTREE, item, column, &text);
        return text;
    }
    int panel = 0;
};

// With TESSARY_WRITE_GOLDEN set in the environment the dump replaces the golden file and nothing
// is checked; otherwise the dump must equal the file byte for byte.
void ExpectGolden(const std::string& dump, const std::string& name) {
    const std::string path = kGolden + "/" + name;
    if (std::getenv("TESSARY_WRITE_GOLDEN")) {
        std::ofstream(path, std::ios::binary) << dump;
        return;
    }
    EXPECT_EQ(dump, ReadFile(path)) << path;
}

TEST_F(WorkspaceAnalysisTree, GoldenTreesOfEveryUnitTypeAndBothObservers) {
    WorkspaceFile& f = Add("analysed");
    f.info.temperatureValid = 1;
    f.info.temperatureC = 31.5f;
    f.info.pulseWidthValid = 1;
    f.info.pulseWidthMs = 2.5f;
    f.info.referenceValid = 1;
    // Walks every unit type from UNIT_COUNTS through UNIT_REFLECTANCE, each with the 2° and 10°
    // observer, into files named like tree_unit<unit>_10deg.txt.
    for (int unit = UNIT_COUNTS; unit <= UNIT_REFLECTANCE; ++unit) {
        for (int tenDegree : {0, 1}) {
            // Counts are dumped only with the 2° observer.
            if (tenDegree && unit == UNIT_COUNTS) continue;
            ui::SetCtrlVal(returnAnalysisSetupPanelHandle(), SETANALPNL_LUVLABOBSERVER, tenDegree);
            Build(Distinct(unit), f.info);
            ExpectGolden(Dump(), "tree_unit" + std::to_string(unit) + (tenDegree ? "_10deg" : "_2deg") + ".txt");
        }
    }
}

TEST_F(WorkspaceAnalysisTree, ComplementaryWavelengthAndPowerSupplyRows) {
    WorkspaceFile& f = Add("analysed");
    ScanAnalysis a = Distinct(UNIT_IRRADIANCE);
    // A negative dominant wavelength must show as a Wl (Compl) row with the magnitude, 495.3 nm,
    // and no Wavelength row.
    a.dominantWavelength = -495.3f;
    f.info.powerValid = 1;
    f.info.currentA = 1.5f;
    f.info.voltageV = 12.0f;
    f.info.powerW = 18.0f;
    f.info.thdValid = 1;
    f.info.powerFactorValid = 1;
    // With the THD and power-factor flags set but no distortion percentage and a power factor of
    // zero, only the four power-supply rows close the tree.
    f.info.powerFactor = 0;
    Build(a, f.info);
    const int wl = Find("Wl (Compl)");
    ASSERT_GE(wl, 0);
    EXPECT_EQ(Cell(wl, 1), "495.3");
    EXPECT_EQ(Cell(wl, 2), "nm");
    EXPECT_EQ(Find("Wavelength"), -1);
    const auto labels = Labels();
    const std::vector<std::string> tail(labels.end() - 4, labels.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Power Supply Values", "Current", "Voltage", "Power"}));

    // One distortion given, and a power factor.
    f.info.thdVoltagePercent = 3.25f;
    f.info.powerFactor = 0.95f;
    Build(a, f.info);
    const auto more = Labels();
    EXPECT_EQ(std::vector<std::string>(more.end() - 6, more.end()),
              (std::vector<std::string>{"Power Supply Values", "Current", "Voltage", "Power", "Voltage THD",
                                        "Power Factor"}));
    // Without the THD flag no distortion row.
    f.info.thdValid = 0;
    Build(a, f.info);
    EXPECT_EQ(Find("Voltage THD"), -1);
}

TEST_F(WorkspaceAnalysisTree, TheGraphRefreshBuildsTheCurrentFilesTree) {
    WorkspaceFile& f = Add("analysed");
    f.analysis = Distinct(UNIT_COUNTS);
    f.info.integrationTimeMs = 40;
    // WorkspaceUpdatePanel builds the tree from the current file's own analysis; a counts record
    // gives five rows, and the integration time shows with four decimals, as 40.0000.
    WorkspaceUpdatePanel();
    EXPECT_EQ(Labels(), (std::vector<std::string>{"Integration Time", "Integrated", "Mean", "Std Dev",
                                                  "Peak Wavelength"}));
    EXPECT_EQ(Cell(0, 1), "40.0000");
    EXPECT_EQ(WorkspaceAnalysisItemCount(), 5);
    int color = 0;
    // The value cell of the first row must carry text colour 0x000090.
    ui::GetTreeCellAttribute(panel, WORKPNL_ANALYSISTREE, 0, 1, ui::Attr::TextColor, &color);
    EXPECT_EQ(color, 0x000090);
    std::string title;
    ui::GetTreeColumnAttribute(panel, WORKPNL_ANALYSISTREE, 0, ui::Attr::LabelText, &title);
    EXPECT_EQ(title, "Description");
    int columns = 0;
    ui::GetNumTreeColumns(panel, WORKPNL_ANALYSISTREE, &columns);
    EXPECT_EQ(columns, 3);

    // The file leaves: the tree empties; a null analysis leaves the tree.
    WorkspaceRemoveFile(1);
    WorkspaceUpdatePanel();
    EXPECT_TRUE(Labels().empty());
    Add("again").analysis = Distinct(UNIT_COUNTS);
    WorkspaceUpdatePanel();
    WorkspaceAnalysis(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(Labels().size(), 5u);
    // After WorkspaceCleanup even a valid record adds no rows.
    WorkspaceCleanup();
    const ScanAnalysis a = Distinct(UNIT_COUNTS);
    WorkspaceAnalysis(&a, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(Labels().empty());
}

TEST_F(WorkspaceAnalysisTree, HideItemAndShowAllOnSelectedItems) {
    Add("analysed").analysis = Distinct(UNIT_COUNTS);
    WorkspaceUpdatePanel();
    const int mean = Find("Mean");
    const int integrated = Find("Integrated");
    for (int item : {mean, integrated})
        ui::SetTreeItemAttribute(panel, WORKPNL_ANALYSISTREE, item, ui::Attr::ItemSelected, 1);
    // Hides every cell of each selected item; items not selected keep showing.
    WorkspaceTreeListHideItem(panel, WORKPNL_ANALYSISTREE, 0, nullptr);
    auto shown = [&](int item, int column) {
        int v = -1;
        ui::GetTreeCellAttribute(panel, WORKPNL_ANALYSISTREE, item, column, ui::Attr::CellVisible, &v);
        return v;
    };
    for (int item : {mean, integrated})
        for (int c = 0; c < 3; ++c) EXPECT_EQ(shown(item, c), 0) << item << "/" << c;
    EXPECT_EQ(shown(Find("Std Dev"), 0), 1);

    WorkspaceTreeListShowAll(panel, WORKPNL_ANALYSISTREE, 0, nullptr);
    for (int item : {mean, integrated})
        for (int c = 0; c < 3; ++c) EXPECT_EQ(shown(item, c), 1);
}

TEST_F(WorkspaceAnalysisTree, TheRoutinesNothingCallsKeepTheirCounters) {
    Add("analysed");
    // The counters are globals, so they are zeroed before the calls they are checked against.
    g_WorkspaceAnalysisParentCount = g_WorkspaceAnalysisChildCount = 0;
    const int parent = WorkspaceAnalysisAddParent(7, "parent");
    const int child = WorkspaceAnalysisAddChild(parent, 8, "child");
    WorkspaceAnalysisAddGrandChild(0, child, "grandchild");
    WorkspaceAnalysisAddGrandChild(0, child, "second grandchild");
    EXPECT_EQ(g_WorkspaceAnalysisParentCount, 1);
    // Grandchildren count as children: one child plus two grandchildren gives 3, while the parent
    // counter stays at 1.
    EXPECT_EQ(g_WorkspaceAnalysisChildCount, 3);
    // Items are appended in order, so the second grandchild lands two items after its child and is
    // the one recorded for it.
    EXPECT_EQ(g_WorkspaceAnalysisLastGrandChild[child], child + 2);
    int value = 0;
    ui::GetTreeItemAttribute(panel, WORKPNL_ANALYSISTREE, child, ui::Attr::ItemValue, &value);
    EXPECT_EQ(value, 8);
    // A parent beyond the table is not recorded.
    const int before = g_WorkspaceAnalysisLastGrandChild[kWorkspaceAnalysisParents - 1];
    // The check reads only the table's last slot, which must be unchanged by the call.
    WorkspaceAnalysisAddGrandChild(0, kWorkspaceAnalysisParents + 5, "nowhere");
    EXPECT_EQ(g_WorkspaceAnalysisLastGrandChild[kWorkspaceAnalysisParents - 1], before);
}

}  // namespace
