#pragma once
// The file formats as pure codecs on bytes; the exported routines add the path
// checks and the file I/O. The fuzz targets drive these.
#include "kvmath/kv_file.h"
#include "kvmath/spectral_records.h"

#include <string>
#include <string_view>

namespace kvmath {

// Results from -3 on, as the exported readers.
int ParseSpectralFile2(std::string_view bytes, SpectralFile* record, SpectralFileInfo* info);
int ParseSpectralFileVersion(std::string_view bytes, float* version);
int ParseSpectralFile1(std::string_view bytes, SpectralFile1* record, int* firstDataLine);
void ParseSimpleSpectralFile(std::string_view bytes, SpectralFile* record);
int ParseFeathraData(std::string_view bytes, FeathraData* record);

std::string FormatSpectralFile2(SpectralFile* record);

struct KvFileAccess {
    static int Load(CKvFile& file, std::string_view bytes);
};

}  // namespace kvmath
