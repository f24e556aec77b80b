#pragma once
// Workspace windows on panels of the model: a fresh working folder per test,
// popups answered by a script, and every window and shared panel gone again
// afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/script.h"
#include "platform/ui/ui.h"
#include "popup_answers.h"
#include "scripted_ui.h"
#include "test_folder.h"
#include "workspace.h"
#include "workspace/workspace_main.h"

class WorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartScriptedPopups();
        ui::ClearPopupLog();
    }
    void TearDown() override {
        WorkspaceShutdown();
        for (int* shared : {&g_WorkspaceAnalysisPanel, &g_WorkspaceStrayLightPanel}) {
            if (*shared > 0) ui::DiscardPanel(*shared);
            *shared = 0;
        }
        StopScriptedPopups();
    }
    // View > Workspace: a new window, current.
    int Open() {
        WorkspaceDisplayPanel(nullptr);
        return g_WorkspacePanels[g_WorkspaceWindow];
    }
    // A file in the current window with a header and a path.
    static WorkspaceFile& Add(const char* header, const char* path = "") {
        EXPECT_EQ(WorkspaceAddFile(0), 1);
        WorkspaceFile& f = File(g_WorkspaceCurrentFile[g_WorkspaceWindow]);
        std::snprintf(f.spectrum.header, sizeof f.spectrum.header, "%s", header);
        std::snprintf(f.path, sizeof f.path, "%s", path);
        f.saved = 1;
        return f;
    }
    // File n (from 1) of a slot, the current one by default.
    static WorkspaceFile& File(int n, int slot = -1) { return g_Workspace[slot < 0 ? g_WorkspaceWindow : slot][n - 1]; }
    static int Count(int slot = -1) { return g_WorkspaceFileCount[slot < 0 ? g_WorkspaceWindow : slot]; }
    static int Current(int slot = -1) { return g_WorkspaceCurrentFile[slot < 0 ? g_WorkspaceWindow : slot]; }
    static std::string Title(int panel) {
        std::string title;
        ui::GetPanelAttribute(panel, ui::Attr::Title, &title);
        return title;
    }
    static std::vector<std::string> ListEntries(int panel) {
        int n = 0;
        ui::GetNumListItems(panel, WORKPNL_DESCRIPTIONS, &n);
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) {
            std::string label;
            ui::GetLabelFromIndex(panel, WORKPNL_DESCRIPTIONS, i, &label);
            out.push_back(label);
        }
        return out;
    }

    TestFolder folder;
};
