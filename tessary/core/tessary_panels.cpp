/*
 * Keeps one handle per TessaryPanel in a zero-initialised array; Known guards both accessors, so
 * an out-of-range panel reads 0 and writes nothing.
 */
#include "tessary_panels.h"

namespace {
int g_PanelHandles[static_cast<int>(TessaryPanel::Count)];
}  // namespace

namespace {
bool Known(TessaryPanel panel) {
  return static_cast<int>(panel) >= 0 && panel < TessaryPanel::Count;
}
}  // namespace

int GetPanelHandle(TessaryPanel panel) { return Known(panel) ? g_PanelHandles[static_cast<int>(panel)] : 0; }

void SetPanelHandle(TessaryPanel panel, int handle) {
  if (Known(panel)) g_PanelHandles[static_cast<int>(panel)] = handle;
}
