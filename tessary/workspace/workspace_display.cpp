/*
 * Clears the current window's graph and rebuilds the analysis tree from the current file's stored
 * analysis and instrument readings.
 */
#include "workspace_display.h"

#include <bit>

#include "platform/ui/controls.h"
#include "platform/ui/ui.h"
#include "workspace.h"
#include "workspace_analysis_tree.h"
#include "workspace_main.h"

// The parameters are not read, and nothing happens when the window has no panel.
void WorkspaceUpdateGraph(int, float, float, float) {
    const int w = g_WorkspaceWindow;
    const int panel = g_WorkspacePanels[w];
    if (panel <= 0) return;
    ui::DeleteGraphPlot(panel, WORKPNL_GRAPH, -1, ui::kDrawImmediate);
    ui::DeleteGraphAnnotation(panel, WORKPNL_GRAPH, -1);
    // No plot remains after the deletes.
    g_WorkspaceLastPlot = 0;

    const int n = g_WorkspaceCurrentFile[w];
    // With no current file the graph stays empty and the tree keeps its items.
    if (n < 1 || n > g_WorkspaceFileCount[w]) return;
    const WorkspaceFile& file = g_Workspace[w][n - 1];
    const SpectralFileInfo& i = file.info;
    // The field after the two distortions holds the power's, as a real.
    const float powerThd = std::bit_cast<float>(i.reserved);
    WorkspaceAnalysis(&file.analysis, i.integrationTimeMs, i.optometerReference, i.referenceValid, i.temperatureValid,
                      i.temperatureC, i.pulseWidthValid, i.pulseWidthMs, i.powerValid, i.currentA, i.voltageV,
                      i.powerW, i.thdValid, i.thdCurrentPercent, i.thdVoltagePercent, powerThd, i.powerFactorValid,
                      i.powerFactor);
}
