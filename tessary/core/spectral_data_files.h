#pragma once
// The program's layer over the spectral file formats: unique names for new
// data files, the load and save dialogs, one reader for every stored kind of
// spectral file and the writer of a scan with its information lines and the
// analysis results chosen in the analysis settings.
#include "analysis_settings.h"
#include "scan_analysis.h"

#include "kvmath/spectral_records.h"

extern "C" {

#define SPECTRAL_FILE_NAME_CHARS 256
// Size of every path buffer these functions fill.
#define SPECTRAL_FILE_PATH_CHARS 512

// "<prefix>_<yyyymmdd>_<hhmmss>_<ms>.<extension>" in nameOut and joined to the
// folder in pathOut. A "/" or "\" in the prefix becomes "_", so the name stays
// in its folder. 0, or a negative code (both outputs empty) when the path does
// not fit its buffer.
int GenerateFileName(const char* prefix, const char* folder, const char* extension, char* nameOut, char* pathOut);
// The file dialog with a Select button: 0 nothing chosen, 1 an existing
// file, 2 a new name.
int LoadFileSelect(const char* folder, const char* fileSpec, const char* fileTypes, const char* title,
                   char* pathOut);
// The file dialog with a Save button, started in `folder`, or in the
// program's folder when that holds fewer than 3 characters (the caller's text
// is not changed). 1 a name was chosen, existing or new; 0 otherwise.
int SaveFileSelect(const char* folder, const char* defaultName, const char* fileTypes, const char* title,
                   char* pathOut);
// Any stored spectral file into `spec`: version 1.0 and 2.0, the earlier
// Feathra software's data file and the simple format; format 1 asks for the
// version-3 reader, which reads nothing. `info` may be null. 1, or the failing
// reader's code; -9999 for a version number that is not a number.
int ReadSpectralFileIn(const char* path, SpectralFile* spec, SpectralFileInfo* info, int format);
// The load dialog, then ReadSpectralFileIn of the chosen file; 0 when nothing
// was chosen or either record is missing.
int ReadSpectralFileInPrompt(const char* folder, const char* fileSpec, const char* title, SpectralFile* spec,
                             SpectralFileInfo* info);
// An earlier-software data file into a cleared `spec`; 1 or the data-file reader's error.
int ReadFeathraFileIn(const char* path, SpectralFile* spec);
// Writes a prepared record: format 0 a version-2.0 file, 1 the simple format;
// any other -1 without writing. Without a path the name is generated in
// `folder` (the program's folder when that holds fewer than 2 characters).
// 1, or -1 when the file cannot be written.
int SaveSpectralScanToDisk2(const char* path, const char* prefix, const char* folder, SpectralFile spec, int format);
// Fills `out` from a scan and, unless doNotWrite, writes it as a version-2.0
// file. 1 or the writer's result; 0 without `out`; -999 for fewer than 3 (or
// more than 4096) points. `selection` may be null.
int SaveSpectralDataToDisk(const char* path, const char* prefix, const char* folder, int format,
                           const AnalysisSelection* selection, const float* wl, const float* values, int count,
                           const char* timestamp, float integrationTimeMs, int integrationTimeCompensated,
                           int averages, int backgroundSubtracted, ScanAnalysis analysis, int doNotWrite,
                           float temperatureC, float pulseWidthMs, SpectralFile* out);

}  // extern "C"
