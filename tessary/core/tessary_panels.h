#pragma once
// Handles of the main program's panels, owned here. A handle of 0 or below
// means the panel is not loaded; each module stores the handles of the panels
// it loads.

enum class TessaryPanel {
  Main,             // PANEL
  Setup,            // SETUPPANEL
  Cal,              // CALPANEL and its three tab pages
  CalHeadlampPage,
  CalProcAPage,
  CalProcBPage,
  Gonio,            // GONIOPANEL
  Program,          // PROGRAMPNL, never displayed
  Detector,         // detector-head panel
  AnalysisView,     // PNLANALYS
  Status,           // STATUSPNL
  FifthAxis,        // OAP5THAXIS
  Collection,       // PNLMSRCOLL
  Debug,            // DEBUGPANEL
  ColorCorrection,  // COLORPNL
  Spectro,          // spectroradiometer panels
  SpectroSettings,  // NorvikSETPN and the pages of its tab, in tab order
  SpectroAcqPage,
  SpectroConfigPage,
  SpectroFilterPage,
  SpectroHardware,
  DefectivePixel,
  Dre,              // DREPNL
  DreCal,           // CALDRE
  Internal,         // INTPNL
  ScanInfo,         // SCANINFO
  Camera,           // CAMERPANEL
  Delay,            // DELAYPANEL
  DataDump,         // DATAPNL
  Background,       // BKGNDPNL, the one the last Review press loaded
  Data,             // DATAPANEL
  Count,
};

// Every panel of the program is loaded as a top-level panel.
inline constexpr int g_PanelParent = 0;

// TessaryPanel::Count (or any value outside the list) names no panel: its
// handle is 0, and setting it does nothing.
int GetPanelHandle(TessaryPanel panel);
void SetPanelHandle(TessaryPanel panel, int handle);
