#pragma once
// The bins and thresholds of the nine-point binning test: five polygons in the
// CIELAB a*b* plane and the Y and uniformity thresholds. They live in
// "BinSettings.txt" of the working folder and in the set-up panel of
// "Binning_Vemor.uir", which is read at run time from the program's folder;
// the test reads the copy held in memory, taken from that panel.
#include <cstdio>
#include <span>

inline constexpr int kBinCount = 5;
inline constexpr int kBinVertices = 9;

// One set of bins and thresholds. A bin's vertex list ends at its first
// vertex whose a and b are both 0; with fewer than three vertices the bin is
// undefined.
struct BinDefinition {
  float yThreshold = 0;           // a point passes Y when its Y is not above it
  float uniformityThreshold = 0;  // a distance passes when it is not above it
  float box[kBinCount][kBinVertices][2] = {};  // (a*, b*) of vertex j of bin i
};

// ---- "BinSettings.txt" --------------------------------------------------------
// Keys of the file in writing order: the Y threshold, the uniformity
// threshold, then for bin 0-4 and vertex 0-8 the a and the b key.
std::span<const char *const> Bin_SettingsKeys();
inline constexpr int kBinKeyYThreshold = 0;
inline constexpr int kBinKeyUniformity = 1;
inline constexpr int kBinKeyFirstVertex = 2;
// The key index of a vertex value: component 0 a, 1 b.
constexpr int Bin_VertexKey(int bin, int vertex, int component) {
  return kBinKeyFirstVertex + (bin * kBinVertices + vertex) * 2 + component;
}
// The setting one line carries: its key index with *value, or -1.
int Bin_ParseSettingsLine(const char *line, float *value);
// Applies one line to a definition; the key index or -1.
int Bin_ApplySettingsLine(const char *line, BinDefinition *def);
// Every line of a settings file onto a definition (keys a line does not carry
// keep their values); the number of lines that carried a key.
int Bin_ReadSettings(std::FILE *file, BinDefinition *def);
// The whole file: the frame with the date, both thresholds and the 90 vertex values.
void Bin_WriteSettings(std::FILE *file, const BinDefinition &def);

// ---- the bins as polygons -------------------------------------------------------
// Vertices of a bin up to its first (0, 0) vertex, as (a, b) pairs; the count.
int Bin_Vertices(const BinDefinition &def, int bin, float xy[2 * kBinVertices]);
// For each bin: 1 the point lies inside, 0 outside, -1 the bin is undefined.
void Bin_PointInBins(const BinDefinition &def, float a, float b, int result[kBinCount]);

// ---- the module -----------------------------------------------------------------
// Loads the set-up panel (hidden), zeroes the bins and thresholds in memory,
// reads "BinSettings.txt" into the panel, takes the panel's values and draws
// the graph; 1, or -1 when the panel did not load.
int Bin_LoadPanel(int parent);
int Bin_ShowPanel();
int Bin_HidePanel();
// When loaded: saves the settings and discards the panel; 1. 0 when not loaded.
int Bin_ClosePanel();
// "BinSettings.txt" into the panel; 1, or -1 when the file does not open.
int Bin_LoadSettings();
// The panel's values into memory and into "BinSettings.txt"; 1, or -1 when
// the file cannot be written.
int Bin_SaveSettings();
// Panel to memory and back; -1 while the panel is not loaded.
int Bin_GetPanelSettings();
int Bin_SetPanelSettings();
// Takes the panel's values and draws every bin's outline on the graph;
// nothing while the panel is not loaded.
void Bin_RefreshGraph();
float Bin_GetYthreshold();
float Bin_GetUniformityThreshold();
// The bins held in memory.
const BinDefinition &Bin_Definition();
// For each bin of memory: -1 undefined, 1 inside, 0 outside; returns 1.
int Bin_PointInAnyPolygon(float a, float b, int result[kBinCount]);
// Colour 0xRRGGBB of bin `index`, from a table of 11.
int Bin_GraphColor(int index);
// Handle of the set-up panel, 0 while not loaded.
int Bin_PanelHandle();

// Callbacks of the set-up panel; TableCallback also serves the results table.
int BinDone(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int BinGraphCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int TableCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
