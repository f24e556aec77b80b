// The workspace's model on headless panels: files, colours, list and title,
// command dimming, windows and their slots, copying by mouse, the scan
// hand-over.
#include <cmath>

#include "kvmath/unit_types.h"
#include "spectral_scan.h"
#include "workspace_fixture.h"

namespace {

using popup_test::Popup;
using popup_test::Popups;

int Dimmed(int panel, int control) {
    // Each helper returns -1 if the attribute read leaves v unwritten.
    int v = -1;
    ui::GetCtrlAttribute(panel, control, ui::Attr::Dimmed, &v);
    return v;
}
int Visible(int panel, int control) {
    int v = -1;
    ui::GetCtrlAttribute(panel, control, ui::Attr::Visible, &v);
    return v;
}
int MenuDimmed(int panel, int item) {
    int v = -1;
    ui::GetMenuBarAttribute(ui::GetPanelMenuBar(panel), item, ui::Attr::Dimmed, &v);
    return v;
}
// "w" and the slot: the header of every file of that slot.
std::string SlotHeader(int slot) {
    // Eight bytes hold "w", up to six digits and the terminator; the slots used here need one
    // digit.
    char text[8];
    std::snprintf(text, sizeof text, "w%d", slot);
    return text;
}
std::string Text(int panel, int control) {
    std::string s;
    ui::GetCtrlVal(panel, control, &s);
    return s;
}

TEST_F(WorkspaceTest, AFullWindowRefusesTheNextFileAndKeepsItsFiles) {
    Open();
    // This fills exactly kWorkspaceMaxFiles files, 250, and then sets the current file to 7 to
    // show that a refused add leaves it alone.
    for (int i = 1; i <= kWorkspaceMaxFiles; ++i) Add(("File " + std::to_string(i)).c_str());
    ASSERT_EQ(Count(), 250);
    g_WorkspaceCurrentFile[g_WorkspaceWindow] = 7;
    // Both a cleared add (mode 0) and a copying add (mode 1) return 0 on a full window. The empty
    // popup log shows that WorkspaceAddFile raises no message itself.
    EXPECT_EQ(WorkspaceAddFile(0), 0);
    EXPECT_EQ(WorkspaceAddFile(1), 0);
    EXPECT_EQ(Count(), 250);
    EXPECT_EQ(Current(), 7);
    for (int i = 1; i <= kWorkspaceMaxFiles; ++i)
        ASSERT_STREQ(File(i).spectrum.header, ("File " + std::to_string(i)).c_str()) << i;
    EXPECT_TRUE(Popups().empty());
}

TEST_F(WorkspaceTest, FilesTakeTheElevenColoursInTurn) {
    Open();
    const int expected[] = {0xFF0000, 0x000000, 0x0000FF, 0xFF00FF, 0x800000, 0x000080,
                            0x008000, 0x008080, 0x808080, 0x00FF00, 0x00FFFF, 0xFF0000};
    // The twelfth file wraps around to the first colour, so the cycle is eleven long.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(Add("f").color, expected[i]) << "file " << i + 1;
    // 22 and 32 taken modulo 11 give 0 and 10, the first and the eleventh colour of the list.
    EXPECT_EQ(WorkspaceGraphColor(22), 0xFF0000);
    EXPECT_EQ(WorkspaceGraphColor(32), 0x00FFFF);
}

TEST_F(WorkspaceTest, RemovingMovesTheLaterFilesDownAndOutOfRangeChangesNothing) {
    Open();
    Add("one");
    Add("two");
    Add("three");
    g_WorkspaceCurrentFile[g_WorkspaceWindow] = 1;
    // 0, one past the count and negative numbers are all refused with 0, leaving the count and the
    // current file unchanged.
    for (const int n : {0, 4, -1}) {
        EXPECT_EQ(WorkspaceRemoveFile(n), 0) << n;
        EXPECT_EQ(Count(), 3);
        EXPECT_EQ(Current(), 1);
    }
    EXPECT_EQ(WorkspaceRemoveFile(2), 1);
    ASSERT_EQ(Count(), 2);
    EXPECT_STREQ(File(1).spectrum.header, "one");
    EXPECT_STREQ(File(2).spectrum.header, "three");
    // Three files with file 1 current: after removing file 2, the current file is 2, the new last
    // position, which now holds "three".
    EXPECT_EQ(Current(), 2);
}

TEST_F(WorkspaceTest, ADerivedFileTakesEverythingFromTheFileItDerivesFrom) {
    Open();
    WorkspaceFile& source = Add("Lamp irradiance", "/data/lamp.csv");
    std::snprintf(source.spectrum.unitName, sizeof source.spectrum.unitName, "%s", "Irradiance (uW/cm2/nm)");
    source.analysis.unitType = 1;
    source.spectrum.infoCount = 2;
    std::snprintf(source.spectrum.info[0], KV_INFO_CHARS, "%s", "2026-12-17 10:00:00 [Timestamp]");
    std::snprintf(source.spectrum.info[1], KV_INFO_CHARS, "%s", "100.0 [Integration Time ms]");
    WorkspaceFile& last = Add("Counts file");
    std::snprintf(last.spectrum.unitName, sizeof last.spectrum.unitName, "%s", "Counts");
    last.analysis.unitType = 0;
    last.spectrum.infoCount = 1;
    std::snprintf(last.spectrum.info[0], KV_INFO_CHARS, "%s", "other [Averages]");

    // The current file is set to 1, not to the last file, so the copy shows that mode 1 copies the
    // current file.
    g_WorkspaceCurrentFile[g_WorkspaceWindow] = 1;
    ASSERT_EQ(WorkspaceAddFile(1), 1);
    const WorkspaceFile& derived = File(3);
    EXPECT_EQ(Current(), 3);
    // The copy gets " - Modified" appended to its header, loses its path and starts unsaved, but
    // keeps the unit name, the analysis unit type and the info lines.
    EXPECT_STREQ(derived.spectrum.header, "Lamp irradiance - Modified");
    EXPECT_STREQ(derived.spectrum.unitName, "Irradiance (uW/cm2/nm)");
    EXPECT_EQ(derived.analysis.unitType, 1);
    ASSERT_EQ(derived.spectrum.infoCount, 2);
    EXPECT_STREQ(derived.spectrum.info[1], "100.0 [Integration Time ms]");
    EXPECT_STREQ(derived.path, "");
    EXPECT_EQ(derived.saved, 0);

    // An empty header stays empty; mode 0 is a cleared record.
    File(3).spectrum.header[0] = '\0';
    ASSERT_EQ(WorkspaceAddFile(1), 1);
    EXPECT_STREQ(File(4).spectrum.header, "");
    // Mode 0 gives a record with no unit name and no info lines.
    ASSERT_EQ(WorkspaceAddFile(0), 1);
    EXPECT_STREQ(File(5).spectrum.unitName, "");
    EXPECT_EQ(File(5).spectrum.infoCount, 0);
}

TEST_F(WorkspaceTest, TheTitleAndTheListNameEachFile) {
    const int panel = Open();
    WorkspaceUpdatePanel();
    EXPECT_EQ(Title(panel), "No Files Loaded");
    EXPECT_TRUE(ListEntries(panel).empty());

    const struct {
        const char* header;
        const char* path;
        int saved;
        const char* title;  // while it is the current file
        const char* entry;
    } cases[] = {
        {"Spectral Scan 12/17/2026 10:00:00", "", 1, "Spectral Scan 12/17/2026 10:00:00",
         "No filename - Spectral Scan 12/17/2026 10:00:00"},
        {"", "/data/lamps/halogen.csv", 1, "halogen.csv", "halogen.csv"},
        {"Reference", "C:\\Feathra\\ref.spc", 0, "Reference*", "ref.spc"},
        {"", "", 1, "(none)", "(none)"},
        {"", "", 0, "(none)*", "(none)"},
    };
    // Each file is added with its path and then given its saved flag.
    for (const auto& c : cases) Add(c.header, c.path).saved = c.saved;
    std::vector<std::string> entries;
    for (const auto& c : cases) entries.push_back(c.entry);
    // The title prefers the header and falls back to the file name of the path, with either
    // separator, then to "(none)". A trailing "*" marks an unsaved file. The list entry prefers
    // the file name, and "Reference" shows "ref.spc".
    for (int n = 1; n <= 5; ++n) {
        g_WorkspaceCurrentFile[g_WorkspaceWindow] = n;
        WorkspaceUpdatePanel();
        EXPECT_EQ(Title(panel), cases[n - 1].title) << n;
        EXPECT_EQ(ListEntries(panel), entries);
        int index = -1, value = -1;
        ui::GetCtrlIndex(panel, WORKPNL_DESCRIPTIONS, &index);
        ui::GetValueFromIndex(panel, WORKPNL_DESCRIPTIONS, index, &value);
        // The list selects index n - 1, whose value is the file number n.
        EXPECT_EQ(index, n - 1);
        EXPECT_EQ(value, n);
    }

    // Choosing an entry makes its file current; Remove File drops it.
    ui::SetCtrlIndex(panel, WORKPNL_DESCRIPTIONS, 2);
    ui::SendCtrlEvent(panel, WORKPNL_DESCRIPTIONS, ui::event::Commit, 0, 0);
    EXPECT_EQ(Current(), 3);
    EXPECT_EQ(Title(panel), "Reference*");
    // Removing the current file 3 of 5 leaves 4 files with file 4 current, the new last one, as in
    // the removal test above.
    ui::SendCtrlEvent(panel, WORKPNL_REMOVEFILE, ui::event::Commit, 0, 0);
    EXPECT_EQ(Count(), 4);
    EXPECT_EQ(Current(), 4);
    EXPECT_EQ(ListEntries(panel).size(), 4u);
}

TEST_F(WorkspaceTest, CommandsFollowTheFileCountAndTheBandLimit) {
    const int panel = Open();
    const int analysis = g_WorkspaceAnalysisPanel;
    const int oneFile[] = {WORKMENU_WSFILEMENU_SAVE,       WORKMENU_WSFILEMENU_PRINT,     WORKMENU_VIEW_DATA,
                           WORKMENU_VIEW_NVISANALYSIS,     WORKMENU_VIEW_PROPERTIES,      WORKMENU_FUNCTIONS_EXTENDWL,
                           WORKMENU_FUNCTIONS_INTERPOLATE, WORKMENU_FUNCTIONS_INTEGRATE,  WORKMENU_FUNCTIONS_SMOOTHING,
                           WORKMENU_FUNCTIONS_THRESHOLD,   WORKMENU_FUNCTIONS_STRAYLIGHT};
    const int twoFiles[] = {WORKMENU_FUNCTIONS_APPEND, WORKMENU_FUNCTIONS_TWOFILE, WORKMENU_FUNCTIONS_MULTIFILE};
    const int always[] = {WORKMENU_WSFILEMENU_OPEN, WORKMENU_WSFILEMENU_NEW, WORKMENU_WSFILEMENU_LOAD,
                          WORKMENU_VIEW_ANALYSISSETUP, WORKMENU_VIEW_CIEDIAGRAM, WORKMENU_VIEW_HEADERINFO,
                          WORKMENU_EXCEL_SENDDATA, WORKMENU_WSFILEMENU_EXIT};
    for (int files = 0; files <= 2; ++files) {
        if (files > 0) Add("f");
        WorkspaceRefreshControls(panel);
        // oneFile items are dimmed while there are no files, and twoFiles items while there are
        // fewer than two. The always items stay enabled.
        for (const int item : oneFile) EXPECT_EQ(MenuDimmed(panel, item), files < 1) << files << " " << item;
        for (const int item : twoFiles) EXPECT_EQ(MenuDimmed(panel, item), files < 2) << files << " " << item;
        for (const int item : always) EXPECT_EQ(MenuDimmed(panel, item), 0) << files << " " << item;
        EXPECT_EQ(Dimmed(panel, WORKPNL_MATHPERFORM), files < 1);
        // PNLINFO reads "slot,count", so this first window shows "0,0", then "0,1", then "0,2".
        EXPECT_EQ(Text(panel, WORKPNL_PNLINFO), "0," + std::to_string(files));
    }
    for (const int band : {1, 0}) {
        // The band-limit box lives on the shared analysis panel. It shows the apply button and
        // enables it when set, and hides and dims it when cleared.
        ui::SetCtrlVal(analysis, ANALSETPNL_SPECTRALBANDLIMIT, band);
        WorkspaceRefreshControls(panel);
        EXPECT_EQ(Visible(panel, WORKPNL_APPLYSPECTRALBAND), band);
        EXPECT_EQ(Dimmed(panel, WORKPNL_APPLYSPECTRALBAND), 1 - band);
    }
    // The slot of the window, counted from 0.
    Open();
    Add("g");
    // The second window takes slot 1 and holds one file: "1,1".
    EXPECT_EQ(Text(g_WorkspacePanels[1], WORKPNL_PNLINFO), "1,1");
}

TEST_F(WorkspaceTest, TenWindowsAtMostAndTheEleventhShowsTheCurrentAgain) {
    for (int i = 0; i < kWorkspaceWindows; ++i) {
        const int panel = Open();
        EXPECT_GT(panel, 0);
        EXPECT_EQ(g_WorkspaceWindow, i);
    }
    EXPECT_EQ(g_WorkspaceWindowCount, 10);
    int handles[kWorkspaceWindows];
    std::memcpy(handles, g_WorkspacePanels, sizeof handles);
    // Slot 4 is made current and hidden, so the eleventh Open can be checked to show that same
    // window again.
    g_WorkspaceWindow = 4;
    ui::HidePanel(handles[4]);
    Open();
    EXPECT_EQ(g_WorkspaceWindowCount, 10);
    EXPECT_EQ(g_WorkspaceWindow, 4);
    // No handle changes and the count stays 10: no panel is created.
    EXPECT_EQ(std::memcmp(handles, g_WorkspacePanels, sizeof handles), 0);
    int visible = 0;
    ui::GetPanelAttribute(handles[4], ui::Attr::Visible, &visible);
    EXPECT_EQ(visible, 1);
    EXPECT_TRUE(Popups().empty());
}

TEST_F(WorkspaceTest, ClosingAWindowKeepsTheOthersInTheirSlots) {
    for (int i = 0; i < 5; ++i) {
        Open();
        for (int f = 0; f <= i; ++f) Add(SlotHeader(i).c_str());
    }
    const int closed = g_WorkspacePanels[3];
    // The current window is slot 1, yet after the close it becomes slot 0, so the choice depends
    // on which slots are open, not only on the window that closed.
    g_WorkspaceWindow = 1;  // not the one that closes
    ui::SendCtrlEvent(closed, WORKPNL_CLOSEX, ui::event::Commit, 0, 0);
    EXPECT_EQ(g_WorkspacePanels[3], 0);
    EXPECT_EQ(g_WorkspaceWindowCount, 4);
    for (int i : {0, 1, 2, 4}) {
        EXPECT_GT(g_WorkspacePanels[i], 0);
        EXPECT_NE(g_WorkspacePanels[i], closed);
        EXPECT_EQ(Count(i), i + 1) << i;
        EXPECT_EQ(File(1, i).spectrum.header, SlotHeader(i));
    }
    EXPECT_EQ(Count(3), 0);
    // A closed handle maps to 10, one past the last slot, the same as a panel that is no window.
    EXPECT_EQ(WorkspacePanelIDtoIndex(closed), 10);
    EXPECT_EQ(g_WorkspaceWindow, 0);  // the lowest open slot

    // The free slot is taken again.
    Open();
    EXPECT_EQ(g_WorkspaceWindow, 3);
    EXPECT_GT(g_WorkspacePanels[3], 0);
    EXPECT_EQ(Count(), 0);

    // Closing the current window: the lowest open slot becomes current.
    g_WorkspaceWindow = 0;
    WorkspaceClosePanel(g_WorkspacePanels[0]);
    EXPECT_EQ(g_WorkspaceWindow, 1);
    // An event of a panel that is no window changes nothing.
    EXPECT_EQ(WorkspacePanelCallback(closed, ui::event::GotFocus, nullptr, 0, 0), 0);
    EXPECT_EQ(g_WorkspaceWindow, 1);
    // Closing a stale handle does not lower the count.
    WorkspaceClosePanel(closed);
    EXPECT_EQ(g_WorkspaceWindowCount, 4);
    // Slots 1 to 9 are closed in turn, including empty slots whose handle is 0. The count ends at
    // 0, slot 0 is current and every handle is 0.
    for (int i = 1; i < kWorkspaceWindows; ++i) WorkspaceClosePanel(g_WorkspacePanels[i]);
    EXPECT_EQ(g_WorkspaceWindowCount, 0);
    EXPECT_EQ(g_WorkspaceWindow, 0);
    for (int i = 0; i < kWorkspaceWindows; ++i) EXPECT_EQ(g_WorkspacePanels[i], 0);
}

TEST_F(WorkspaceTest, ExitHidesAndEmptiesTheWindowWhichShowsEmptyAgain) {
    // The tenth Open leaves slot 9 current, so both files go there.
    for (int i = 0; i < kWorkspaceWindows; ++i) Open();
    const int panel = g_WorkspacePanels[9];
    Add("kept until exit");
    Add("second");
    WorkspaceUpdatePanel();
    ui::DisplayPanel(g_WorkspaceAnalysisPanel);
    // Exit hides the window and the shared analysis panel, but keeps the panel handle in its slot
    // while emptying its files and its current file.
    ui::ChooseMenuItem(ui::GetPanelMenuBar(panel), WORKMENU_WSFILEMENU_EXIT);
    int visible = -1;
    ui::GetPanelAttribute(panel, ui::Attr::Visible, &visible);
    EXPECT_EQ(visible, 0);
    ui::GetPanelAttribute(g_WorkspaceAnalysisPanel, ui::Attr::Visible, &visible);
    EXPECT_EQ(visible, 0);
    EXPECT_EQ(g_WorkspacePanels[9], panel);
    EXPECT_EQ(Count(9), 0);
    EXPECT_EQ(Current(9), 0);
    Open();  // all ten open: the current window again
    ui::GetPanelAttribute(panel, ui::Attr::Visible, &visible);
    EXPECT_EQ(visible, 1);
    EXPECT_EQ(Title(panel), "No Files Loaded");
    EXPECT_TRUE(ListEntries(panel).empty());
    EXPECT_EQ(Text(panel, WORKPNL_PNLINFO), "9,0");
}

TEST_F(WorkspaceTest, OnlyTheFirstWindowsTreeGetsShowAllAndHideItem) {
    const int first = Open();
    const int second = Open();
    // The menu item is chosen by its label. On the first window's tree the run returns a positive
    // value.
    ui::AppendPopupAnswer({1, "Show All", {}});
    EXPECT_GT(ui::RunCtrlMenu(first, WORKPNL_ANALYSISTREE, 0, 0), 0);
    EXPECT_EQ(Popups().size(), 1u) << "the item runs without a popup of its own";
    ui::ClearPopupLog();
    ui::AppendPopupAnswer({1, "Show All", {}});
    // The same answer on the second window's tree finds no such item, and the run returns 0.
    EXPECT_EQ(ui::RunCtrlMenu(second, WORKPNL_ANALYSISTREE, 0, 0), 0);
}

// Two windows A and B; a file in A copied by mouse into B.
class MouseCopy : public WorkspaceTest {
protected:
    void SetUp() override {
        WorkspaceTest::SetUp();
        a = Open();
        WorkspaceFile& f = Add("Source scan", "/data/source.csv");
        // Distinct values in the colour, a data point, the info block and the analysis show that
        // the copy takes the whole record. saved is cleared so the copy can be checked to keep it.
        f.color = 0x123456;
        f.spectrum.pointCount = 3;
        f.spectrum.value[2] = 42.5f;
        f.info.averages = 7;
        f.analysis.irradianceIntegral = 15.5f;
        f.saved = 0;
        b = Open();
        // B, slot 1, already holds a file, so the copy lands at position 2.
        Add("B's own");
    }
    // Both events come at the same point (10, 10); only the panel differs.
    void Click(int panel) { ui::SendPanelEvent(panel, ui::event::LeftClick, 10, 10); }
    void Release(int panel) { ui::SendPanelEvent(panel, ui::event::LeftClickUp, 10, 10); }
    int a = 0, b = 0;
};

TEST_F(MouseCopy, ClickOnOneWindowReleaseOnAnotherCopiesTheCurrentFileWhole) {
    ui::SendPanelEvent(a, ui::event::GotFocus, 0, 0);
    EXPECT_EQ(g_WorkspaceWindow, 0);
    Click(a);
    Release(b);
    // The release makes B's slot current, and the copy becomes B's current file.
    EXPECT_EQ(g_WorkspaceWindow, 1);
    ASSERT_EQ(Count(1), 2);
    const WorkspaceFile& copy = File(2, 1);
    const WorkspaceFile& source = File(1, 0);
    EXPECT_STREQ(copy.path, "/data/source.csv");
    EXPECT_STREQ(copy.spectrum.header, "Source scan");
    EXPECT_EQ(copy.color, 0x123456);
    // The spectrum and info blocks are compared byte by byte with the source's.
    EXPECT_EQ(std::memcmp(&copy.spectrum, &source.spectrum, sizeof copy.spectrum), 0);
    EXPECT_EQ(std::memcmp(&copy.info, &source.info, sizeof copy.info), 0);
    EXPECT_EQ(copy.analysis.irradianceIntegral, 15.5f);
    EXPECT_EQ(copy.saved, 0);
    EXPECT_EQ(Current(1), 2);
    EXPECT_EQ(Count(0), 1);
    // The source stays remembered until the next click.
    Release(b);
    // A second release without a new click copies the same source again.
    EXPECT_EQ(Count(1), 3);
}

TEST_F(MouseCopy, ReleaseOnTheSameWindowCopiesNothingAndForgetsTheSource) {
    Click(a);
    Release(a);
    EXPECT_EQ(Count(0), 1);
    // A release on the source window clears the remembered source.
    EXPECT_EQ(g_WorkspaceDragSourcePanel, 0);
    Release(b);
    EXPECT_EQ(Count(1), 1);
    // A release still makes its window current, even when nothing is copied.
    EXPECT_EQ(g_WorkspaceWindow, 1);
}

TEST_F(MouseCopy, AFullTargetSaysSoAndASourceClosedMeanwhileCopiesNothing) {
    while (Count(1) < kWorkspaceMaxFiles) Add("filler");
    // One acknowledgement is queued for the full-target message.
    popup_test::Answer({1});
    Click(a);
    Release(b);
    EXPECT_EQ(Popups(), (std::vector<Popup>{{"Error Adding File", "Unable to Add another File to Workspace"}}));
    EXPECT_EQ(Count(1), kWorkspaceMaxFiles);

    // Removing a file frees one position, so the next refusals cannot come from a full target.
    WorkspaceRemoveFile(1);
    Click(a);
    WorkspaceClosePanel(a);
    const int reopened = Open();  // slot 0 again, empty
    EXPECT_EQ(g_WorkspaceWindow, 0);
    // The window now in slot 0 is empty, so nothing is copied and B keeps 249 files.
    Release(b);
    EXPECT_EQ(Count(1), kWorkspaceMaxFiles - 1);
    // A source window emptied since the click has no current file either.
    g_WorkspaceWindow = 0;
    Add("new source");
    Click(reopened);
    // Slot 0 is set current again before WorkspaceCleanup, which this test relies on to empty the
    // source window after the click.
    g_WorkspaceWindow = 0;
    WorkspaceCleanup();
    Release(b);
    EXPECT_EQ(Count(1), kWorkspaceMaxFiles - 1);
}

// The spectroradiometer's current scan record, as a scan leaves it.
void FillScan(float start, int points, const char* timestamp) {
    ScanRecord& r = g_ScanRecords[g_ActiveRegion];
    // Zeroing the whole record first means every field not set below reads as 0.
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.timestamp, sizeof r.timestamp, "%s", timestamp);
    for (int i = 0; i < points; ++i) {
        // Wavelengths step 0.4 nm from start. For 380.37 and 1024 points the last is 380.37 + 0.4
        // * 1023, about 789.57.
        r.wavelength[i] = start + 0.4f * static_cast<float>(i);
        r.value[i] = 1.0f + 0.001f * static_cast<float>(i);
    }
    r.startWl = start;
    // The end wavelength is the last point actually written.
    r.endWl = r.wavelength[points - 1];
    r.pointCount = static_cast<float>(points);
    r.integrationTimeMs = 125.5;
    r.averages = 3;
    r.optometerReference = 0.25f;
    r.referenceValid = 1;
    r.analysis.unitType = 1;
}

TEST_F(WorkspaceTest, TheLastScanBecomesAFileOfTheCurrentWindow) {
    const int panel = Open();
    FillScan(380.37f, 1024, "12/17/2026 10:15:02");
    // A ValueChanged event returns 0 and adds nothing; only Commit retrieves the scan.
    EXPECT_EQ(RetrieveLastScanData(panel, WORKPNL_RETRIVESCAN, ui::event::ValueChanged, nullptr, 0, 0), 0);
    EXPECT_EQ(Count(), 0);
    ui::SendCtrlEvent(panel, WORKPNL_RETRIVESCAN, ui::event::Commit, 0, 0);
    ASSERT_EQ(Count(), 1);
    const WorkspaceFile& f = File(1);
    const ScanRecord& scan = g_ScanRecords[g_ActiveRegion];
    EXPECT_STREQ(f.spectrum.header, "Spectral Scan 12/17/2026 10:15:02");
    // The start wavelength is truncated, 380.37 becoming 380, and so is the end. The point
    // wavelengths stay exact.
    EXPECT_EQ(f.spectrum.startWavelength, 380.0f);
    EXPECT_EQ(f.spectrum.endWavelength, std::trunc(scan.endWl));
    EXPECT_EQ(f.spectrum.wavelength[0], 380.37f);
    EXPECT_EQ(f.spectrum.wavelength[1023], scan.wavelength[1023]);
    EXPECT_EQ(f.spectrum.pointCount, 1024.0f);
    EXPECT_STREQ(f.spectrum.unitName, GetUnitName(1));
    EXPECT_EQ(f.info.unitType, 1);
    EXPECT_EQ(f.info.averages, 3);
    EXPECT_EQ(f.info.integrationTimeMs, 125.5f);
    EXPECT_EQ(f.info.optometerReference, 0.25);
    EXPECT_EQ(f.info.referenceValid, 1);
    EXPECT_STREQ(f.info.timestamp, "12/17/2026 10:15:02");
    EXPECT_EQ(f.saved, 1);
    EXPECT_EQ(f.analysis.unitType, 1);
    EXPECT_EQ(Title(panel), "Spectral Scan 12/17/2026 10:15:02");

    // A unit type the library does not name gives an empty unit name.
    g_ScanRecords[g_ActiveRegion].analysis.unitType = 9;
    // Called directly with control 0, a Commit still adds the file.
    RetrieveLastScanData(panel, 0, ui::event::Commit, nullptr, 0, 0);
    EXPECT_STREQ(File(2).spectrum.unitName, "");

    // A full window.
    while (Count() < kWorkspaceMaxFiles) Add("filler");
    // One acknowledgement for the error message. A full window here gives "Workspace Error", not
    // the kFull text that opens and copies show.
    popup_test::Answer({1});
    RetrieveLastScanData(panel, 0, ui::event::Commit, nullptr, 0, 0);
    EXPECT_EQ(Popups(), (std::vector<Popup>{{"Workspace Error", "Error adding file to Workspace window."}}));
    EXPECT_EQ(Count(), kWorkspaceMaxFiles);
}

TEST_F(WorkspaceTest, EveryScanIsTakenOnlyWhileTheCurrentWindowAsksForIt) {
    EXPECT_FALSE(WorkspaceTakesEveryScan());
    const int first = Open();
    // A window whose box is not set does not take scans.
    EXPECT_FALSE(WorkspaceTakesEveryScan());
    ui::SetCtrlVal(first, WORKPNL_ALWAYSGETDATA, 1);
    EXPECT_TRUE(WorkspaceTakesEveryScan());
    Open();
    // The new window becomes current and its box is clear, so the answer is false, though slot 0's
    // box stays set.
    EXPECT_FALSE(WorkspaceTakesEveryScan());
    WorkspaceClosePanel(g_WorkspacePanels[1]);
    // Closing slot 1 makes slot 0 current again, and its box turns the answer back to true.
    EXPECT_TRUE(WorkspaceTakesEveryScan());
}

TEST_F(WorkspaceTest, SmallCallbacks) {
    const int panel = Open();
    ui::SendCtrlEvent(panel, WORKPNL_MATHACTION, ui::event::Commit, 0, 0);
    EXPECT_EQ(ui::GetActiveCtrl(panel), WORKPNL_MATHACTIONVALUE);
    ui::SendCtrlEvent(panel, WORKPNL_MATHACTIONVALUE, ui::event::Commit, 0, 0);
    // With no file yet, committing the value leaves focus where it was. Once a file exists, it
    // moves on to the perform button.
    EXPECT_EQ(ui::GetActiveCtrl(panel), WORKPNL_MATHACTIONVALUE);  // no file yet
    Add("f");
    ui::SendCtrlEvent(panel, WORKPNL_MATHACTIONVALUE, ui::event::Commit, 0, 0);
    EXPECT_EQ(ui::GetActiveCtrl(panel), WORKPNL_MATHPERFORM);
    // In this case the callback returns 77, its last argument.
    EXPECT_EQ(CIEDiagramDisplay(panel, 0, ui::event::Commit, nullptr, 5, 77), 77);
    unsigned word = 0x1234;
    g_WorkspaceWindow = 0;
    // With slot 0 current, message 1004 stores the word in slot 0's entry.
    EXPECT_EQ(WorkspacePnlMsgCallback(panel, 1004, &word, nullptr, nullptr), 0);
    EXPECT_EQ(g_WorkspaceWindowMessageData[0], 0x1234);
    EXPECT_EQ(WorkspacePnlMsgCallback(panel, 1003, &word, nullptr, nullptr), 0);
    EXPECT_EQ(SendMessageToSecondCB(panel, 1004, &word, nullptr, nullptr), 0);
    WorkspaceSetDefaultDirectory("/data/spectra");
    // A null directory leaves the previous default in place.
    WorkspaceSetDefaultDirectory(nullptr);
    EXPECT_STREQ(g_WorkspaceDefaultDirectory, "/data/spectra");

    // Later commands answer "Not Available" and change nothing.
    popup_test::Answer({1, 1});
    ui::ChooseMenuItem(ui::GetPanelMenuBar(panel), WORKMENU_FUNCTIONS_EXTENDWL);
    ui::SendCtrlEvent(panel, WORKPNL_MATHPERFORM, ui::event::Commit, 0, 0);
    ASSERT_EQ(Popups().size(), 2u);
    EXPECT_EQ(Popups()[0].first, "Not Available");
    EXPECT_EQ(Count(), 1);
}

}  // namespace
