#include "workspace/workspace_main.h"

#include "not_available.h"

int g_WorkspaceWindow = 0;
int g_WorkspacePanels[kWorkspaceWindows] = {};

void WorkspaceDisplayPanel(void*) { NotAvailableMenu("The workspace"); }

// No workspace dialog exists to start in the folder.
void WorkspaceSetDefaultDirectory(const char*) {}

// No window exists, so none shows watts.
int WorkspaceWattsSwitchOn() { return 0; }
