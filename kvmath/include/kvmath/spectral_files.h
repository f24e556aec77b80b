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

KVMATH_END_C
