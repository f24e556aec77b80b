#pragma once
// Reading a stored spectrum of any version or kind into a version-2.0 record.
#include "kvmath/spectral_records.h"

namespace kvmath {

// 1 or the failing reader's result; -9999 for a version that is no number.
int ReadStoredSpectrum(const char* path, SpectralFile* record, SpectralFileInfo* info);
// A Feathra data file as a version-2.0 record: 1 or KvReadFeathraDataFile's result.
int ReadFeathraSpectrum(const char* path, SpectralFile* record);

}  // namespace kvmath
