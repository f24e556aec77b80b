#pragma once
// The data workspace as the rest of the program reaches it. Its windows are
// not part of this build: no window exists and opening one says so.

inline constexpr int kWorkspaceWindows = 10;
// Index of the current workspace window (0..9).
extern int g_WorkspaceWindow;
// Panel handles of the windows; below 1: the window does not exist.
extern int g_WorkspacePanels[kWorkspaceWindows];

// Opens a new workspace window; the argument is not read.
void WorkspaceDisplayPanel(void* unused);
// The folder the workspace's file dialogs start in; null keeps it.
void WorkspaceSetDefaultDirectory(const char* folder);
// Whether the current window's Watts switch is on (its spectra are then
// printed in W rather than µW); 0 while no window exists.
int WorkspaceWattsSwitchOn();
