#pragma once
// The spectroradiometer module's own shorthands for its panels, shared by
// its files, and the wait cursor and formatted popups of goniometer_ui.h.
#include "goniometer_ui.h"
#include "platform/ui/ui.h"
#include "tessary_panels.h"

inline int SpectroPanel() { return GetPanelHandle(TessaryPanel::Spectro); }
inline int SettingsPanel() { return GetPanelHandle(TessaryPanel::SpectroSettings); }
inline int AcqPage() { return GetPanelHandle(TessaryPanel::SpectroAcqPage); }
inline int CaliPage() { return GetPanelHandle(TessaryPanel::SpectroConfigPage); }
inline int FilterPage() { return GetPanelHandle(TessaryPanel::SpectroFilterPage); }
