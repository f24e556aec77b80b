/*
 * Keeps the five a*b* bin polygons and the two thresholds in one BinDefinition in memory, and
 * moves them between "BinSettings.txt", the set-up panel's controls and table, and the panel's
 * graph. Each setting has a flat key index, which PlaceOf turns into a panel place and ValueOf
 * into a field of a definition. Loading the file fills only the panel. s_bins is written only when
 * the panel loads, where it is zeroed, and by Bin_GetPanelSettings, which copies the panel in.
 * Saving, closing and redrawing all take the panel's values first, and Bin_SetPanelSettings is the
 * one way from memory back to the panel.
 */
#include "bin_vemor.h"

#include <array>
#include <cstring>
#include <string>

#include "Binning_Vemor.h"
#include "kvmath/binning.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui.h"
#include "platform/win/regular_file.h"
#include "settings_lines.h"
#include "tessary_language.h"

namespace {

constexpr const char kPanelFile[] = "Binning_Vemor.uir";
constexpr const char kSettingsFile[] = "BinSettings.txt";
// 2 + 5 x 9 x 2 = 92 keys: both thresholds and 90 vertex values.
constexpr int kKeyCount = kBinKeyFirstVertex + kBinCount * kBinVertices * 2;

// 0 while the panel is not loaded; the checks treat any value below 1 that way.
int s_setupPanel = 0;
BinDefinition s_bins;

// pointers hold c_str() of text, which is not changed after the constructor, so they stay valid
// for the life of the static table in Keys. Example: bin 1, vertex 2, component b is key 2 + (1 x
// 9 + 2) x 2 + 1 = 25, text ";Box 1 - Point 2 b"; bins and vertices count from 0 here but from 1
// in the table labels.
struct KeyTable {
  std::array<std::string, kKeyCount> text;
  std::array<const char *, kKeyCount> pointers;
  KeyTable() {
    text[kBinKeyYThreshold] = ";Y Threshold To Pass";
    text[kBinKeyUniformity] = ";Uniformity Threshold";
    char key[64];
    for (int bin = 0; bin < kBinCount; ++bin)
      for (int vertex = 0; vertex < kBinVertices; ++vertex)
        for (int component = 0; component < 2; ++component) {
          std::snprintf(key, sizeof key, ";Box %d - Point %d %c", bin, vertex, component == 0 ? 'a' : 'b');
          text[Bin_VertexKey(bin, vertex, component)] = key;
        }
    for (int k = 0; k < kKeyCount; ++k) pointers[k] = text[k].c_str();
  }
};

const KeyTable &Keys() {
  static const KeyTable table;
  return table;
}

// Where a key's value lives: a threshold control, or a cell of the bin table.
struct KeyPlace {
  int control;
  ui::Point cell;  // {0, 0} for the thresholds
};

// Inverse of Bin_VertexKey for keys from kBinKeyFirstVertex up; the cell is {column, row} as
// LabelSetupTable numbers them. Example: key 25 gives v 23, component 1, vertex 2, bin 1, so
// column 6 (heading "b3"), row 2 ("Bin 2").
KeyPlace PlaceOf(int key) {
  if (key == kBinKeyYThreshold) return {BINSETUP_YTHRESHOLD, {0, 0}};
  if (key == kBinKeyUniformity) return {BINSETUP_UNIFORMITY, {0, 0}};
  const int v = key - kBinKeyFirstVertex;
  const int component = v % 2;
  const int vertex = (v / 2) % kBinVertices;
  const int bin = v / 2 / kBinVertices;
  return {BINSETUP_TABLE, {2 * vertex + 1 + component, bin + 1}};
}

// Same decoding as PlaceOf; returns a reference, so it stores into a mutable definition and reads
// a const one in Bin_WriteSettings.
template <typename Definition>
auto &ValueOf(Definition &def, int key) {
  if (key == kBinKeyYThreshold) return def.yThreshold;
  if (key == kBinKeyUniformity) return def.uniformityThreshold;
  const int v = key - kBinKeyFirstVertex;
  return def.box[v / 2 / kBinVertices][(v / 2) % kBinVertices][v % 2];
}

// Column headings and row labels of the set-up table.
void LabelSetupTable(int panel) {
  char text[32];
  for (int vertex = 0; vertex < kBinVertices; ++vertex)
    for (int component = 0; component < 2; ++component) {
      // Headings a1, b1 up to a9, b9 in columns 1 to 18, each with precision 4.
      std::snprintf(text, sizeof text, "%c%d", component == 0 ? 'a' : 'b', vertex + 1);
      ui::SetTableColumnAttribute(panel, BINSETUP_TABLE, 2 * vertex + 1 + component, ui::Attr::LabelText, text);
      ui::SetTableColumnAttribute(panel, BINSETUP_TABLE, 2 * vertex + 1 + component, ui::Attr::Precision, 4);
    }
  for (int bin = 0; bin < kBinCount; ++bin) {
    std::snprintf(text, sizeof text, "Bin %d", bin + 1);
    ui::SetTableRowAttribute(panel, BINSETUP_TABLE, bin + 1, ui::Attr::LabelText, text);
  }
}

void RegisterSetupCallbacks() {
  ui::RegisterCallback("BinDone", &BinDone);
  ui::RegisterCallback("BinGraphCallback", &BinGraphCallback);
  ui::RegisterCallback("TableCallback", &TableCallback);
}

}  // namespace

std::span<const char *const> Bin_SettingsKeys() { return Keys().pointers; }

// *value is written only for a matched key and a non-null pointer; the key index comes from
// MatchSettingsKey against the 92 keys.
int Bin_ParseSettingsLine(const char *line, float *value) {
  const int key = MatchSettingsKey(line, Bin_SettingsKeys());
  if (key >= 0 && value) *value = SettingsLineFloat(line);
  return key;
}

int Bin_ApplySettingsLine(const char *line, BinDefinition *def) {
  float value = 0;
  const int key = Bin_ParseSettingsLine(line, &value);
  if (key >= 0 && def) ValueOf(*def, key) = value;
  return key;
}

// A key met on two lines counts twice, and the later value stays.
int Bin_ReadSettings(std::FILE *file, BinDefinition *def) {
  int carried = 0;
  std::string line;
  while (ReadSettingsLine(file, &line))
    if (Bin_ApplySettingsLine(line.c_str(), def) >= 0) ++carried;
  return carried;
}

// Every key is written in index order with its value formatted by %f.
void Bin_WriteSettings(std::FILE *file, const BinDefinition &def) {
  const auto keys = Bin_SettingsKeys();
  WriteSettingsFrameHead(file, "; Software Settings", "; SW Version");
  for (int key = 0; key < kKeyCount; ++key)
    WriteSettingsLine(file, "%f    %s", static_cast<double>(ValueOf(def, key)),
                      keys[key]);
  WriteSettingsFrameTail(file, "Any value removed from this file will default to the program default value");
}

// Stops at the first (0, 0) vertex, so a vertex at the origin ends the list. Example: (1, 2), (3,
// 4), (0, 0), (5, 6) gives 2 and drops (5, 6). A bin outside 0..4 gives 0 with xy untouched.
int Bin_Vertices(const BinDefinition &def, int bin, float xy[2 * kBinVertices]) {
  if (bin < 0 || bin >= kBinCount) return 0;
  int n = 0;
  for (; n < kBinVertices; ++n) {
    const float a = def.box[bin][n][0], b = def.box[bin][n][1];
    if (a == 0.0f && b == 0.0f) break;
    xy[2 * n] = a;
    xy[2 * n + 1] = b;
  }
  return n;
}

void Bin_PointInBins(const BinDefinition &def, float a, float b, int result[kBinCount]) {
  float xy[2 * kBinVertices];
  for (int bin = 0; bin < kBinCount; ++bin) {
    const int n = Bin_Vertices(def, bin, xy);
    // Fewer than three vertices mark the bin undefined with -1, without testing the point.
    result[bin] = n >= 3 ? PointInPolygon(xy, n, a, b) : -1;
  }
}

int Bin_LoadPanel(int parent) {
  RegisterSetupCallbacks();
  int handle = 0;
  if (Language_LoadUserInterface(parent, kPanelFile, BINSETUP, &handle) < 0 || handle < 1) {
    ui::MessagePopup("Panel Load Error", "Error occurred loading Binning_Vemor.uir.");
    return -1;
  }
  s_setupPanel = handle;
  LabelSetupTable(handle);
  // Zeroed so that, when the table read in Bin_GetPanelSettings fails, the boxes are zero rather
  // than kept from an earlier load.
  s_bins = BinDefinition{};
  Bin_LoadSettings();
  Bin_GetPanelSettings();
  Bin_RefreshGraph();
  return 1;
}

int Bin_ShowPanel() {
  // The panel is loaded on first show.
  if (s_setupPanel < 1) Bin_LoadPanel(0);
  ui::DisplayPanel(s_setupPanel);
  return 1;
}

int Bin_HidePanel() {
  ui::HidePanel(s_setupPanel);
  return 1;
}

int Bin_ClosePanel() {
  if (s_setupPanel < 1) return 0;
  // Saved before the discard, since saving takes the panel's values.
  Bin_SaveSettings();
  ui::DiscardPanel(s_setupPanel);
  s_setupPanel = 0;
  return 1;
}

int Bin_LoadSettings() {
  std::FILE *file = win::OpenRegularFile(kSettingsFile, "rb");
  if (!file) return -1;
  std::string line;
  while (ReadSettingsLine(file, &line)) {
    float value = 0;
    const int key = Bin_ParseSettingsLine(line.c_str(), &value);
    if (key < 0) continue;
    const KeyPlace place = PlaceOf(key);
    // Only the panel is filled; memory follows at the next Bin_GetPanelSettings. Keys missing from
    // the file leave their controls unchanged.
    if (place.control == BINSETUP_TABLE)
      ui::SetTableCellVal(s_setupPanel, place.control, place.cell, static_cast<double>(value));
    else
      ui::SetCtrlVal(s_setupPanel, place.control, static_cast<double>(value));
  }
  std::fclose(file);
  return 1;
}

int Bin_SaveSettings() {
  // With the panel not loaded this step does nothing and the memory copy is written as it stands.
  Bin_GetPanelSettings();
  SettingsFileWriter writer(kSettingsFile);
  if (!writer.file()) return -1;
  Bin_WriteSettings(writer.file(), s_bins);
  return writer.Commit() ? 1 : -1;
}

int Bin_GetPanelSettings() {
  if (s_setupPanel < 1) return -1;
  float cells[kBinCount * kBinVertices * 2];
  // Starts from the memory copy, so a failed table read keeps the previous boxes while the
  // thresholds are still read.
  BinDefinition def = s_bins;
  ui::GetCtrlVal(s_setupPanel, BINSETUP_YTHRESHOLD, &def.yThreshold);
  ui::GetCtrlVal(s_setupPanel, BINSETUP_UNIFORMITY, &def.uniformityThreshold);
  // Row-major cells match box[bin][vertex][component]: row bin + 1, column 2 x vertex + component
  // + 1 sits at offset bin x 18 + 2 x vertex + component. Example: bin 1, vertex 2, b is row 2,
  // column 6, offset 23.
  if (ui::GetTableCellRangeVals(s_setupPanel, BINSETUP_TABLE, {1, 1, kBinCount, 2 * kBinVertices}, cells,
                                ui::kRowMajor) == 0)
    std::memcpy(def.box, cells, sizeof cells);
  s_bins = def;
  return 1;
}

int Bin_SetPanelSettings() {
  if (s_setupPanel < 1) return -1;
  ui::SetCtrlVal(s_setupPanel, BINSETUP_YTHRESHOLD, static_cast<double>(s_bins.yThreshold));
  ui::SetCtrlVal(s_setupPanel, BINSETUP_UNIFORMITY, static_cast<double>(s_bins.uniformityThreshold));
  float cells[kBinCount * kBinVertices * 2];
  std::memcpy(cells, s_bins.box, sizeof cells);
  ui::SetTableCellRangeVals(s_setupPanel, BINSETUP_TABLE, {1, 1, kBinCount, 2 * kBinVertices}, cells, ui::kRowMajor);
  return 1;
}

void Bin_RefreshGraph() {
  if (s_setupPanel < 1) return;
  Bin_GetPanelSettings();
  ui::DeleteGraphPlot(s_setupPanel, BINSETUP_GRAPH, -1, ui::kDrawImmediate);
  for (int bin = 0; bin < kBinCount; ++bin) {
    float xy[2 * kBinVertices];
    const int n = Bin_Vertices(s_bins, bin, xy);
    // Bins with one or two vertices are still drawn, as a point or a line, though the test treats
    // them as undefined.
    if (n < 1) continue;
    // The outline closes on its first vertex.
    float a[kBinVertices + 1], b[kBinVertices + 1];
    // For n = 3 the plot gets 4 points, the last repeating the first.
    for (int i = 0; i < n; ++i) a[i] = xy[2 * i], b[i] = xy[2 * i + 1];
    a[n] = a[0];
    b[n] = b[0];
    ui::PlotStyle style;
    style.color = Bin_GraphColor(bin);
    style.lineStyle = ui::kSolid;
    style.lineWidth = 1;
    style.marker = ui::kNoMarker;
    ui::PlotXY(s_setupPanel, BINSETUP_GRAPH, a, b, n + 1, style);
  }
}

// These read memory, which follows the panel only after the next Bin_GetPanelSettings.
float Bin_GetYthreshold() { return s_bins.yThreshold; }
float Bin_GetUniformityThreshold() { return s_bins.uniformityThreshold; }
const BinDefinition &Bin_Definition() { return s_bins; }

int Bin_PointInAnyPolygon(float a, float b, int result[kBinCount]) {
  Bin_PointInBins(s_bins, a, b, result);
  return 1;
}

int Bin_GraphColor(int index) {
  static constexpr int kColors[11] = {0xFF0000, 0x00FF00, 0x0000FF, 0x00FFFF, 0xFF00FF, 0x800000,
                                      0x000080, 0x008000, 0x008080, 0x808080, 0x000000};
  // Reduced into the table whatever its sign.
  index %= 11;
  // Example: 12 gives 1; -3 stays -3 after % and becomes 8.
  if (index < 0) index += 11;
  return kColors[index];
}

int Bin_PanelHandle() { return s_setupPanel; }

// Saves, which takes the panel's values, then hides; the panel stays loaded.
int BinDone(int, int, int event, void *, int, int) {
  if (event == ui::event::Commit) {
    Bin_SaveSettings();
    Bin_HidePanel();
  }
  return 0;
}

int BinGraphCallback(int, int, int event, void *, int, int) {
  if (event == ui::event::Commit) Bin_RefreshGraph();
  return 0;
}

// Any commit redraws from the panel's current values.
int TableCallback(int, int, int event, void *, int, int) {
  if (event == ui::event::Commit) Bin_RefreshGraph();
  return 0;
}
