#pragma once
// The spectroradiometer's scan into the current scan record. Until the scan
// pipeline joins the program a scan answers "Not Available" and fails.
#include "spexar_pexa.h"

// 1 for a scan taken into g_ScanRecords[g_ActiveRegion]; negative on failure.
int SpectralScan(int mode, int point, int a, int logFilterInUse, int logFilterAlways, int b, int c, int d, int e,
                 int f, int g, int h, int i, int j);

// Tests put a double of the scan in its place; null restores the stand-in.
using SpectralScanFunction = int (*)(int mode, int point, int logFilterInUse, int logFilterAlways);
void SetSpectralScanForTesting(SpectralScanFunction scan);

// Saves the last scan; 1 without saving while the set-up panel's spectral
// auto-save is off. The spectroradiometer's files are not part of this build:
// otherwise "Not Available" and a negative code.
int SavePexaDataToDisk(const char* path, int format);
