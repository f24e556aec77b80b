#include "tessary_panels.h"

namespace {
int g_PanelHandles[static_cast<int>(TessaryPanel::Count)];
}  // namespace

int GetPanelHandle(TessaryPanel panel) { return g_PanelHandles[static_cast<int>(panel)]; }

void SetPanelHandle(TessaryPanel panel, int handle) { g_PanelHandles[static_cast<int>(panel)] = handle; }
