#pragma once
// The system settings file "TessarySettings.txt" in the working folder: the
// station's whole set-up between runs, read once at start-up into the panels
// and written once at exit from them. One table drives reader and writer.
#include <span>

// 1 read; -1 the file cannot be opened or names no regular file (a FIFO, a
// device): nothing changed.
int LoadSystemSettings(void);
// 1 written; -1 the file cannot be created (the old file stays).
int SaveSystemSettings(void);

// Values for the processing of spectroradiometer scans that no panel shows:
// 0 until the file sets them.
int RetrieveClipZerosFlag(void);
int RetrieveNVISDistributeNegatives(void);
void retrieveScaleWlRegionVariables(int* enabled, float* minimum, float* maximum, float* factor);

// The keys the file is written with, in file order.
std::span<const char* const> SystemSettingsKeys(void);
