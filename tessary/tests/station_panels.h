#pragma once
// Every panel the system settings file and the calibrations reach, loaded
// headless into their handles as start-up loads them, in a fresh working
// folder on a clock that stands still; popups answered by the test's script.
#include <gtest/gtest.h>

#include <string>

#include "detrix_detector_interface.h"
#include "goniometer/tessary_goniometer.h"
#include "platform/ui/script.h"
#include "platform/ui/ui.h"
#include "settings_panels.h"
#include "spexar_pexa.h"
#include "spexarinterface.h"
#include "tessary_calibration.h"
#include "tessary_panels.h"
#include "tessary_userinterface.h"
#include "test_clock.h"
#include "test_folder.h"

inline std::string TestData(const char* name) { return std::string(TESSARY_TEST_DATA) + "/" + name; }

class StationPanels : public ::testing::Test {
  protected:
    void SetUp() override {
        ui::InstallPopupScript({});
        ui::SetUnansweredPopupHandler([](const ui::PopupRecord& p) {
            ADD_FAILURE() << "popup nobody answered: \"" << p.title << "\": " << p.text;
        });
        LoadPanels();
    }
    void TearDown() override {
        DiscardPanels();
        SetSendCommToFile(0);
        ui::RemovePopupScript();
        ui::SetUnansweredPopupHandler(nullptr);
    }

    // The panels as start-up leaves them before it reads the settings file.
    void LoadPanels() {
        ASSERT_TRUE(LoadSettingsPanels()) << ui::LastErrorText();
        Norvik_WavelengthCalibrationInitialize();
    }
    void DiscardPanels() {
        for (int i = 0; i < static_cast<int>(TessaryPanel::Count); ++i) {
            const auto p = static_cast<TessaryPanel>(i);
            int parent = 0;
            const int handle = GetPanelHandle(p);
            // Tab pages go with their panel.
            if (handle > 0 && ui::GetPanelAttribute(handle, ui::Attr::ParentPanel, &parent) >= 0 && parent == 0)
                ui::DiscardPanel(handle);
        }
        for (int i = 0; i < static_cast<int>(TessaryPanel::Count); ++i) SetPanelHandle(static_cast<TessaryPanel>(i), 0);
    }

    static int H(TessaryPanel p) { return GetPanelHandle(p); }
    static int Int(TessaryPanel p, int control) {
        int v = -12345;
        ui::GetCtrlVal(H(p), control, &v);
        return v;
    }
    static float Float(TessaryPanel p, int control) {
        float v = -12345;
        ui::GetCtrlVal(H(p), control, &v);
        return v;
    }
    static double Double(TessaryPanel p, int control) {
        double v = -12345;
        ui::GetCtrlVal(H(p), control, &v);
        return v;
    }
    static std::string Text(TessaryPanel p, int control) {
        int lines = 0;
        std::string s;
        if (ui::GetNumTextBoxLines(H(p), control, &lines) >= 0 && lines > 0) ui::GetTextBoxLine(H(p), control, 0, &s);
        return s;
    }
    static int Lines(TessaryPanel p, int control) {
        int lines = -1;
        ui::GetNumTextBoxLines(H(p), control, &lines);
        return lines;
    }
    static void Set(TessaryPanel p, int control, double v) { ui::SetCtrlVal(H(p), control, v); }
    static void Set(TessaryPanel p, int control, int v) { ui::SetCtrlVal(H(p), control, v); }
    static void Set(TessaryPanel p, int control, const char* v) { ui::ResetTextBox(H(p), control, v); }
    // Answers the next popup (a message: any answer; a dialog: OK with the path).
    static void Expect(const std::string& path = "") {
        ui::AppendPopupAnswer({1, "", path.empty() ? std::vector<std::string>{} : std::vector<std::string>{path}});
    }

    TestFolder folder_;
    SteppedClock clock_{2024, 3, 5, 12, 0, 0};
};
