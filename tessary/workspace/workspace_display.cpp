#include "workspace_display.h"

#include "platform/ui/controls.h"
#include "platform/ui/ui.h"
#include "workspace.h"
#include "workspace_main.h"

void WorkspaceUpdateGraph(int, float, float, float) {
    const int panel = g_WorkspacePanels[g_WorkspaceWindow];
    if (panel <= 0) return;
    ui::DeleteGraphPlot(panel, WORKPNL_GRAPH, -1, ui::kDrawImmediate);
    ui::DeleteGraphAnnotation(panel, WORKPNL_GRAPH, -1);
    g_WorkspaceLastPlot = 0;
}
