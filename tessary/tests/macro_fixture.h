/*
 * A Google Test fixture that, before each test, starts scripted popups, resets the goniometer
 * driver and gives it the OAP geometry, then reads the resulting angle range into oapLow and
 * oapHigh. It then loads and registers the set-up panel, points its macro path at the test's
 * folder, and opens the macro editor. TearDown undoes these steps in the reverse order. The
 * helpers read one attribute or count from the editor or from any panel.
 */
#pragma once
// The macro editor open on headless panels, with popups answered by a script:
// the set-up panel (angle system, macro folder) loaded and the OAP's geometry
// given to the goniometer driver, so the observation angle has a range.
#include <gtest/gtest.h>

#include <string>

#include "goniometer/tessary_goniometer.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui.h"
#include "scripted_ui.h"
#include "tessary_macro.h"
#include "tessary_panels.h"
#include "tessary_userinterface.h"
#include "test_folder.h"

inline constexpr int kMacroWhite = 0xFFFFFF;
inline constexpr int kMacroYellow = 0xFFFF00;

class MacroPanels : public ::testing::Test {
protected:
    TestFolder folder;
    int setup = 0;
    int editor = 0;
    float oapLow = 0, oapHigh = 0;

    // The order matters: the set-up panel must be registered and its macro path set before
    // MacroEdit opens the editor, which reads them.
    void SetUp() override {
        StartScriptedPopups();
        IndexerInitializeVariables();
        IndexerSetOAPVariables(0.02f, 0.5f, 15.0f);
        IndexerGetOAPMinMaxAngle(&oapLow, &oapHigh);
        setup = ui::LoadPanel(0, "Tessary UserInterface.uir", SETUPPANEL);
        ASSERT_GT(setup, 0) << ui::LastErrorText();
        SetPanelHandle(TessaryPanel::Setup, setup);
        ui::ResetTextBox(setup, SETUPPANEL_MACROPATH, folder.path().c_str());
        // MacroEdit is called directly as a callback, with no panel, control or callback data.
        MacroEdit(0, 0, nullptr, 0);
        editor = MacroEditorPanel();
        ASSERT_GT(editor, 0);
        // The log is cleared last, so each test sees only the popups it causes itself.
        ui::ClearPopupLog();
    }
    void TearDown() override {
        MacroFileExit(0, 0, nullptr, 0);
        // Exiting must close the editor; otherwise the next test's SetUp would find an editor
        // already open.
        EXPECT_EQ(MacroEditorPanel(), 0);
        ui::DiscardPanel(setup);
        SetPanelHandle(TessaryPanel::Setup, 0);
        IndexerInitializeVariables();
        StopScriptedPopups();
    }

    int EditorRows() const {
        // If the call leaves it unwritten, -1 comes back, which no real row count can be; Visible
        // and Dimmed use the same sentinel.
        int rows = -1;
        ui::GetNumTableRows(MacroEditorPanel(), MACROPNL_MACROEDITOR, &rows);
        return rows;
    }
    static int Visible(int panel) {
        int visible = -1;
        ui::GetPanelAttribute(panel, ui::Attr::Visible, &visible);
        return visible;
    }
    static int Dimmed(int panel, int control) {
        int dimmed = -1;
        ui::GetCtrlAttribute(panel, control, ui::Attr::Dimmed, &dimmed);
        return dimmed;
    }
    static std::string Label(int panel, int control) {
        std::string label;
        ui::GetCtrlAttribute(panel, control, ui::Attr::LabelText, &label);
        return label;
    }
};
