// Workspace windows on the offscreen view: opened from the main menu's
// handler, operated as the operator would, dropped files, closing.
#include "tessary_userinterface.h"
#include "workspace_fixture.h"

namespace {

class WorkspaceWindows : public WorkspaceTest {
protected:
    void SetUp() override {
        ASSERT_EQ(ui::InitUserInterface(0, nullptr), 0);
        WorkspaceTest::SetUp();
    }
};

TEST_F(WorkspaceWindows, TheOperatorWorksTwoWindowsOnTheView) {
    WorkspaceCallback(0, 0, nullptr, 0);  // View > Workspace
    const int a = g_WorkspacePanels[0];
    ASSERT_GT(a, 0);
    Add("first");
    WorkspaceUpdatePanel();
    EXPECT_EQ(Title(a), "first");
    WorkspaceCallback(0, 0, nullptr, 0);
    const int b = g_WorkspacePanels[1];
    ASSERT_GT(b, 0);
    EXPECT_EQ(Title(b), "Workspace");

    // A dropped file that does not read leaves the window; the window is
    // redrawn.
    popup_test::Answer({1});
    ASSERT_EQ(ui::DropFiles(b, {"/data/one.csv"}), 0);
    EXPECT_EQ(popup_test::Popups().back(),
              (popup_test::Popup{"Invalid Data File", "File selected is not a valid data file."}));
    EXPECT_EQ(Count(1), 0);
    EXPECT_EQ(Title(b), "No Files Loaded");

    // The operator turns "Always Get Data" on and closes the other window.
    ui::OperateCtrl(b, WORKPNL_ALWAYSGETDATA, 1);
    EXPECT_TRUE(WorkspaceTakesEveryScan());
    g_WorkspaceWindow = 1;
    ui::OperateCtrl(a, WORKPNL_CLOSEX, 0);
    EXPECT_EQ(g_WorkspacePanels[0], 0);
    EXPECT_EQ(g_WorkspaceWindow, 1);
    EXPECT_EQ(g_WorkspaceWindowCount, 1);
    EXPECT_TRUE(WorkspaceTakesEveryScan());
    WorkspaceCallback(0, 0, nullptr, 0);
    EXPECT_GT(g_WorkspacePanels[0], 0);
    EXPECT_EQ(g_WorkspaceWindow, 0);
}

}  // namespace
