#pragma once
// The file formats as pure codecs on bytes; the exported routines add the path
// checks and the file I/O. The fuzz targets drive these.
#include "files/text_file.h"
#include "kvmath/kv_file.h"
#include "kvmath/spectral_records.h"

#include <algorithm>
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

// The lines both versions begin with: the tag line, header, unit name, the count
// and the information lines. CR and LF become blanks and information lines are
// cut to 49 characters in the caller's record, as they are written.
template <class Record>
void AppendSpectralHead(std::string& out, std::string_view tagLine, Record* record) {
    CleanField(record->header, sizeof record->header);
    CleanField(record->unitName, sizeof record->unitName);
    const int lines = std::clamp<int>(record->infoCount, 0, KV_INFO_LINES);
    out += tagLine;
    EndLine(out);
    out += FieldText(record->header, sizeof record->header);
    EndLine(out);
    out += FieldText(record->unitName, sizeof record->unitName);
    EndLine(out);
    AppendInt(out, lines);
    EndLine(out);
    for (int i = 0; i < lines; ++i) {
        CleanField(record->info[i], KV_INFO_CHARS);
        out += FieldText(record->info[i], KV_INFO_CHARS);
        EndLine(out);
    }
}

struct KvFileAccess {
    static int Load(CKvFile& file, std::string_view bytes);
};

}  // namespace kvmath
