// Stand-ins of the NVIS window's entry points until the window joins the
// program.
#include "nvis/nvis_interface.h"

#include "not_available.h"
#include "platform/ui/ui.h"
#include "spexarinterface.h"
#include "tessary_panels.h"

int g_NvisInterfacePanel = 0;
int g_NvisScanActive = 0;
int g_NvisCalRequested = 0;
int g_NvisCalFilesPanel = 0;
int g_NvisCalFileControl = 0;
int g_NvisDreScanActive = 0;
int g_DreScanSource = 0;

void NVIS_DisplayPanel(int, int display, const char*, const float*, const float*, int, const ScanAnalysis*, int) {
    if (display != 0) NotAvailableMenu("The NVIS window");
}

void NVIS_CheckPrintButton(void) {}

void NVISProgress_GetScanTimes(float* minItMs, float* maxItMs) {
    // Without the NVIS window only the spectroradiometer's own panel holds the times.
    if (g_NvisDreScanActive == 1 || g_DreScanSource != 0) return;
    const int panel = GetPanelHandle(TessaryPanel::Dre);
    ui::GetCtrlVal(panel, DREPNL_MINIT, minItMs);
    ui::GetCtrlVal(panel, DREPNL_MAXIT, maxItMs);
}

int NVISProgress_Start(int, int) { return 0; }
