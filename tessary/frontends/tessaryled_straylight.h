#pragma once
// The stray-light matrix tool: line-spread functions (LSF, raw scans of
// monochromatic lines) are previewed one at a time and turned, many at once,
// into the stray-light distribution matrix D; the tool also holds its own
// correction matrix, loaded with the system settings.
#include <cstddef>
#include <string>
#include <vector>

#include "kvmath/spectral_records.h"
#include "kvstraylight.h"

// Sizes the tool works with. lsfLength is rows + 20, the length of the
// line-spread buffers.
struct StrayToolGeometry {
    int rows;
    int columns;
    int elementCount;
    int lsfLength;
};
// The normal column, which Tovalen entry overwrites (with an lsfLength of
// 2066, two short of the Tovalen column's).
extern StrayToolGeometry g_StrayToolGeometry;
inline constexpr StrayToolGeometry kStrayToolNormalGeometry{1024, 1024, 1024 * 1024, 1044};
inline constexpr StrayToolGeometry kStrayToolTovalenGeometry{2048, 2048, 2048 * 2048, 2068};
// 1 once the tool runs for the 2048-pixel spectroradiometer.
extern int g_TovalenMode;
// The Tovalen column while g_TovalenMode is 1, else g_StrayToolGeometry: the
// sizes of the buffer allocation and the D-matrix generation.
StrayToolGeometry StrayToolFlaggedGeometry();

// The line-spread working set; each buffer holds the flagged lsfLength values.
struct StrayToolBuffers {
    std::vector<double> lsf;        // the working LSF, changed by the analysis
    std::vector<double> rawLsf;     // the LSF as read, source of each analysis
    std::vector<double> pixelAxis;  // pixel index as a real
    std::vector<double> sdfRow;     // the last SDF row
    unsigned int lsfCount = 0;      // valid values in lsf and rawLsf
    int peakPixel = 0;              // LSF maximum, or the column being generated
};
extern StrayToolBuffers g_StrayToolBuffers;

// The tool's correction matrix (elementCount floats) and its flag, 1 only
// while a whole matrix is held; the scans' stray-light steps test the flag.
extern float* g_StrayToolMatrix;
extern int g_StrayToolMatrixLoaded;

// Panel handles: -1 until loaded, g_StrayLightPanel 0 once Done discarded
// the window; below 1 means not loaded.
extern int g_StrayLightPanel;
extern int g_InterpolatePanel;

inline constexpr char kStrayLightSettingsFile[] = "StrayLightSettings.txt";
inline constexpr char kStrayLightInfoFile[] = "StrayLightInfo.txt";
inline constexpr char kStrayLightPanelFile[] = "KvStrayLight.uir";

// Opens the tool (the spectroradiometer's View > Stray Light).
void StrayLightEvaluation(int menuBar, int menuItem, void* callbackData, int panel);
// Enters Tovalen mode and opens the tool; nothing in the program calls it.
void Tovalen_StrayLightEvaluation(int menuBar, int menuItem, void* callbackData, int panel);

// Drops the held matrix, then reads a binary C matrix of exactly elementCount
// values. 1 loaded; -1 no path or one shorter than 3 characters; -2 the file
// holds another number of values or cannot be read.
int StrayLightInitialize(const char* path);

// The settings file in the program's folder into and from STRAYPANEL:
// 1 done, -1 the file could not be opened (or, writing, not replaced).
int LoadStrayLightSettings();
int SaveStrayLightSettings();
// The settings keys in the reader's order (a longer key before the keys it
// begins with).
std::vector<const char*> StrayLightSettingsKeys();

void allocatedynamicmemory();
void cleardynamicmemory();
// Removes every plot of the graph and, for count > 1 and y given, plots y
// over x as a thin solid magenta line. The plot or deletion status.
int UpdateGraph(int graph, const double* x, const double* y, int count);
// The preview: the LSF's SDF row from the panel's parameters.
void UpdateAnalysis();
// The folder the tool's dialogs start in: the first line of the default
// directory box, or the program's folder when that line has fewer than 4
// characters. Never writes more than size bytes.
void GetDirectoryToUse(char* folder, size_t size);

// One line-spread file into *spec: a path containing "csv" as a stored
// spectral file, any other as a Feathra data file converted in three steps.
// A failure shows its popup (the spectral one with the path when
// pathInLoadError) and returns false.
bool StrayToolReadLineFile(const char* path, SpectralFile* spec, bool pathInLoadError);

// The width of the synthetic test lines' two Gaussians, in pixels.
inline constexpr double kSyntheticLineSigma = 1.5;
inline constexpr double kSyntheticPedestalSigma = 40.0;

// What starts the document opener for Help > Information: 0 started,
// negative otherwise (__LaunchExecutable unless a test puts a recorder in
// its place; null restores it).
using StrayLightLauncher = int (*)(const char* program, const std::vector<std::string>& arguments);
void StrayLightSetLauncher(StrayLightLauncher launcher);

// Called between the two passes of the D-matrix generation, for tests that
// change the files read; null for none.
using StrayLightBetweenPassesHook = void (*)();
void StrayLightSetBetweenPassesHook(StrayLightBetweenPassesHook hook);

// The valid values of a spectrum read: the integer part of its point count,
// held within 0 .. limit.
unsigned int StrayToolLineCount(const SpectralFile& spec, int limit);

// Rounds a pixel position, an exact half away from zero.
int StrayToolRoundPixel(double position);
