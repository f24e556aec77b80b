#pragma once
// The spectroradiometer's scan and the scan records it fills, with the fields
// the measurement engine reads. Until the spectroradiometer's front-end exists
// a scan answers "Not Available" and fails.
#include "scan_analysis.h"

inline constexpr int kScanRecordPoints = 4096;
inline constexpr int kScanRegions = 8;

struct ScanRecord {
    char timestamp[50];  // "date time"
    float wavelength[kScanRecordPoints];
    float value[kScanRecordPoints];
    float startWl;
    float endWl;
    float pointCount;  // a float, as the region stores it
    double integrationTimeMs;
    int averages;
    int logFilterInUse;
    int logFilterAlways;
    float optometerReference;
    int referenceValid;
    ScanAnalysis analysis;
};

extern ScanRecord g_ScanRecords[kScanRegions];
extern int g_ActiveRegion;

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
