#pragma once
// The spectral file formats: version 2.0 and 1.0, the simple format, CSV scans,
// the binary block of counts, and the earlier Feathra software's data file.
#include "kvmath/kvmath_api.h"
#include "kvmath/spectral_records.h"

KVMATH_BEGIN_C

// Version 2.0. The writers blank CR and LF in the record's texts and cut its
// information lines to 49 characters, in the caller's record.
KVMATH_API int WriteSpectralFile2(const char* path, SpectralFile* record);
// 1; -1 path length not 2..512; -2 cannot open; -3 no first line; -4 no tag;
// -5 version below 2; -6 header; -7 unit line missing or over 49 characters;
// -8 information count missing, negative or above 50; -9 information line missing
// or empty; -10 start; -11 point count; -12 end; -13 start not below end;
// -14 point count outside 2..4096; -15 data line missing or without a comma.
KVMATH_API int ReadSpectralFile2(const char* path, SpectralFile* record, SpectralFileInfo* info);
KVMATH_API int ReadSpectralFileVersion(const char* path, float* version);
// Reads through CKvFile: its results, and -15 for more than 4096 points, -16 for
// more than 50 information lines (the record is then untouched).
KVMATH_API int KvReadSpectralFile(const char* path, SpectralFile* record, SpectralFileInfo* info);

// Version 1.0: a uniform grid, values only.
KVMATH_API int WriteSpectralFile(const char* path, SpectralFile1* record);
// 1; -1 path length not 2..512; -2 cannot open; -3 no first line; -4 no tag;
// -5 version below 1; -6 header; -7 unit line missing or over 49 characters;
// -8 information count missing, negative or above 50; -9 information line
// missing or empty; -10 start; -11 step; -12 end; -13 start not below end or
// step below 0.01; -14 grid of fewer than 2 or more than 4096 points; -15 a value
// line missing. firstDataLine (optional) receives the line number of the first value.
KVMATH_API int ReadSpectralFile(const char* path, SpectralFile1* record, int* firstDataLine);

// The simple format: "wavelength, value" a line. Reading stops at a line shorter
// than 3 characters or without a comma, at the end, or after 4096 points.
KVMATH_API int ReadSimpleSpectralFileIn(const char* path, SpectralFile* record);
KVMATH_API int WriteSpectralFile3(const char* path, const SpectralFile* record);

// CIE 1931 2-degree and CIE 1964 10-degree chromaticity of a spectrum, for the CSV rows.
typedef struct SpectralChromaticity {
    float x1931;
    float y1931;
    float x1964;
    float y1964;
} SpectralChromaticity;

// One CSV row per spectrum; a new file starts with the heading of wavelengths.
KVMATH_API int WriteSpectralFile2X(const char* path, const SpectralFile* record, const SpectralChromaticity* colour,
                                   int append);
// A block of 16-bit counts (clamped to 0..65535, NaN as 0) with a 16-byte header.
// 1; -1 no memory (or a negative shape); -2 the file cannot be created.
KVMATH_API int WriteDASBin(const char* path, const float* values, int rows, int columns);

KVMATH_API int FileConvertSpectralVersion1toVersion2(const SpectralFile1* source, SpectralFile* destination);
KVMATH_API int FileConvertSpectralVersion2toVersion1(const SpectralFile* source, SpectralFile1* destination);
KVMATH_API int KvCalcLimits(const float* values, int count, float* minimum, float* maximum);

// Placeholders kept for callers: nothing is read or written, the result is 0.
KVMATH_API int ReadBinarySpectralFile(const char* path, SpectralFile* record);
KVMATH_API int ReadSpectralFile3(const char* path, SpectralFile* record);
KVMATH_API int WriteDataArrayToFile(const char* path, SpectralFile* record);

// The earlier Feathra software's data file.
KVMATH_API int KvInitializeFeathraData(FeathraData* record);
// Clears all but the type-0 block.
KVMATH_API int KvInitializeFeathraDataZentrelOnly(FeathraData* record);
// Reads the file named by record->fileName. 1; -1 path length not 2..512 or the
// file cannot be opened; -2 no maker line; -3 no format line; -4 a grid of more
// than 4096 points; -5 a type-0 block of more than 125 elements. Lines missing
// at the end read as empty lines.
KVMATH_API int KvReadFeathraDataFile(FeathraData* record);
// Writes the file named by record->fileName, cutting the texts at their first
// LF in the record. 1; -1 the file cannot be created.
KVMATH_API int KvSaveFeathraDataFile(FeathraData* record);
KVMATH_API int ConvertFeathraToSpectralFormat(const FeathraData* source, SpectralFile1* destination);
KVMATH_API int ConvertSpectralFormatToFeathra(const SpectralFile1* source, FeathraData* destination);
// Resamples the record onto the uniform grid of its first step and saves it as
// a Feathra file, with the exposure time and averages of its information lines.
// KvSaveFeathraDataFile's result; -100 null record; -101 first
// step below 0.001; -102 a grid of fewer than 5 or more than 4096 points, or the
// resampling failed.
KVMATH_API int WriteSpectralFileInLegacyFeathra2x(const char* path, const SpectralFile* record);
// Reflectance correction of kind 0 or 1. 1; -1 count < 1; -2 another kind.
KVMATH_API int FeathraDiffuseCorrection(float* values, int count, int kind);

KVMATH_END_C
