#pragma once
// "WorkspaceSettings.txt" in the working folder: two groups of keys, the
// analysis set-up's seven and the window graph's displayed range. Each
// writer rewrites the whole file in its group's layout and keeps the lines
// of the other group that the file held, so either reader finds its keys
// after either writer ran. The file is replaced only when written whole.
#include <span>

inline constexpr char kWorkspaceSettingsFile[] = "WorkspaceSettings.txt";

// The analysis group into the analysis set-up panel: 1, or -1 (no control
// changed) when the file is missing or cannot be read or the panel is not
// loaded. A missing key leaves its control.
int WorkspaceLoadSettings();
// The analysis set-up panel as the analysis group: 1, or -1 (the old file
// kept) when the file cannot be written.
int WorkspaceSaveSettings();
// The graph group into / from the current window's range controls.
int Workspace_LoadSetting();
int Workspace_SaveSettings();
// The same for a given window panel.
int WorkspaceLoadGraphSettings(int panel);
int WorkspaceSaveGraphSettings(int panel);

// The two readers' key tables, in their writers' order.
std::span<const char* const> WorkspaceAnalysisSettingsKeys();
std::span<const char* const> WorkspaceGraphSettingsKeys();
