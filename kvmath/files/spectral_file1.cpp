/*
 * Reads and writes version-1.0 spectral text files: a tag line, a header, a unit, a count with
 * information lines, then start, step, end and one value per grid point. It also handles plain
 * "wavelength, value" text, an appendable comma-separated colour table and a 16-bit binary image.
 * Parsing works on bytes in ParseSpectralFile1 and ParseSimpleSpectralFile. The exported readers
 * add only a path-length check and a whole-file read. Conversions map between version-1 records,
 * which keep a step, and version-2 records, which keep explicit wavelengths and a float point
 * count.
 */
#include "files/spectral_codec.h"
#include "files/text_file.h"
#include "kvmath/spectral_files.h"
#include "kvmath/wavelength_grid.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

namespace kvmath {

namespace {

// Searched for anywhere on the first line, which must also begin with a version number of at least
// 1.0.
constexpr std::string_view kTag = "[Orvane Spectral File]";
constexpr size_t kUnitChars = 49;
// The smallest step the reader accepts.
constexpr float kMinStep = 0.01f;

int gridPoints(const SpectralFile1* r) {
    const typ_wlinfo g{r->startWavelength, r->endWavelength, r->stepWavelength};
    return WLNumPts(&g);
}

}  // namespace

int ParseSpectralFile1(std::string_view bytes, SpectralFile1* record, int* firstDataLine) {
    LineReader in(bytes);
    std::string_view line;
    // The count is reset first, so a parse that fails early leaves 0 information lines.
    record->infoCount = 0;
    if (!in.next(line)) return -3;
    if (line.find(kTag) == std::string_view::npos) return -4;
    // Written as a negated test, so a NaN version is rejected as well.
    if (!(LeadingReal(line) >= 1.0)) return -5;
    if (!in.next(line)) return -6;
    CopyField(record->header, sizeof record->header, line);
    if (!in.next(line, kUnitChars)) return -7;
    CopyField(record->unitName, sizeof record->unitName, line);
    if (!in.next(line)) return -8;
    const int count = LeadingInt(line);
    if (count < 0 || count > KV_INFO_LINES) return -8;
    record->infoCount = count;
    for (int i = 0; i < count; ++i) {
        if (!in.next(line) || line.empty()) return -9;
        CopyField(record->info[i], KV_INFO_CHARS, line);  // cut to 49 like the other readers
    }
    if (!in.next(line)) return -10;
    record->startWavelength = static_cast<float>(LeadingReal(line));
    if (!in.next(line)) return -11;
    record->stepWavelength = static_cast<float>(LeadingReal(line));
    if (!in.next(line)) return -12;
    record->endWavelength = static_cast<float>(LeadingReal(line));
    // The start must lie below the end and the step must be at least kMinStep; NaN fails both
    // tests.
    if (!(record->startWavelength < record->endWavelength) || !(record->stepWavelength >= kMinStep)) return -13;
    const int points = gridPoints(record);
    if (points < 2 || points > KV_MAX_POINTS) return -14;
    if (firstDataLine) *firstDataLine = count + 8;
    for (int i = 0; i < points; ++i) {
        if (!in.next(line)) return -15;
        // If the file ends early, the values read so far stay in the record and -15 is returned.
        record->value[i] = static_cast<float>(LeadingReal(line));
    }
    return 1;
}

void ParseSimpleSpectralFile(std::string_view bytes, SpectralFile* record) {
    LineReader in(bytes);
    std::string_view line;
    int n = 0;
    // Reading stops at the first line that is shorter than 3 characters or has no comma, or once
    // KV_MAX_POINTS points are stored.
    while (n < KV_MAX_POINTS && in.next(line) && line.size() >= 3) {
        const size_t comma = line.find(',');
        if (comma == std::string_view::npos) break;
        record->wavelength[n] = static_cast<float>(LeadingReal(line));
        record->value[n] = static_cast<float>(LeadingReal(line.substr(comma + 1)));
        ++n;
    }
    // An empty input gives 0 points and a range of 0 to 0.
    record->pointCount = static_cast<float>(n);
    record->startWavelength = n > 0 ? record->wavelength[0] : 0.0f;
    record->endWavelength = n > 0 ? record->wavelength[n - 1] : 0.0f;
}

}  // namespace kvmath

using namespace kvmath;

namespace {

// Points of a version-2.0 record that lie in its arrays.
int recordPoints(const SpectralFile* r) {
    int n = 0;
    while (n < KV_MAX_POINTS && static_cast<float>(n) < r->pointCount) ++n;
    return n;
}

void putLE32(std::string& out, uint32_t v) {
    // Low byte first, matching the little-endian image header.
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

extern "C" {

int WriteSpectralFile(const char* path, SpectralFile1* record) {
    if (!record) return -1;
    std::string out;
    // The record's text fields are cleaned in place before they are written.
    AppendSpectralHead(out, "1.0 [Orvane Spectral File]", record);
    for (float v : {record->startWavelength, record->stepWavelength, record->endWavelength}) {
        AppendFixed(out, v, 8);
        EndLine(out);
    }
    // The number of values written follows the grid, not a stored count.
    const int points = std::min(gridPoints(record), KV_MAX_POINTS);
    for (int i = 0; i < points; ++i) {
        AppendScientific(out, record->value[i], 8);
        EndLine(out);
    }
    return WriteWholeFile(path, out) ? 1 : -1;
}

int ReadSpectralFile(const char* path, SpectralFile1* record, int* firstDataLine) {
    // -1 for a null record or a path that PathLengthIn rejects, -2 for a failed read; otherwise
    // the parser's result.
    if (!record || !PathLengthIn(path, 2, 512)) return -1;
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) return -2;
    return ParseSpectralFile1(bytes, record, firstDataLine);
}

int ReadSimpleSpectralFileIn(const char* path, SpectralFile* record) {
    if (!record || !PathLengthIn(path, 2, 512)) return -1;
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) return -2;
    ParseSimpleSpectralFile(bytes, record);
    return 1;
}

// Writes the same "wavelength, value" layout that ParseSimpleSpectralFile reads.
int WriteSpectralFile3(const char* path, const SpectralFile* record) {
    if (!record) return -1;
    std::string out;
    const int n = recordPoints(record);
    for (int i = 0; i < n; ++i) {
        AppendFixed(out, record->wavelength[i], 6);
        out += ", ";
        AppendScientific(out, record->value[i], 8);
        EndLine(out);
    }
    return WriteWholeFile(path, out) ? 1 : -1;
}

int WriteSpectralFile2X(const char* path, const SpectralFile* record, const SpectralChromaticity* colour,
                        int append) {
    if (!record || !colour) return -1;
    const bool exists = FileExists(path);
    const int n = recordPoints(record);
    std::string out;
    // The header row of wavelengths is written only when the file does not exist yet.
    if (!exists) {
        out += "Date,Header,Units,CIE1931_2deg_x,CIE1931y_2deg_y,CIE1931_10deg_x,CIE1931_10deg_y,";
        for (int i = 0; i < n; ++i) {
            AppendFixed(out, record->wavelength[i], 6);
            out += ',';
        }
        EndLine(out);
    }
    out += "DATE,HEADER,UNIT,";
    for (float c : {colour->x1931, colour->y1931, colour->x1964, colour->y1964}) {
        AppendFixed(out, c, 4);
        out += ',';
    }
    for (int i = 0; i < n; ++i) {
        AppendScientific(out, record->value[i], 8);
        out += ',';
    }
    EndLine(out);
    // Appends only when the file already exists and append is nonzero.
    return WriteWholeFile(path, out, exists && append != 0) ? 1 : -1;
}

int WriteDASBin(const char* path, const float* values, int rows, int columns) {
    if (rows < 0 || columns < 0 || (rows * static_cast<long long>(columns) > 0 && !values)) return -1;
    const long long count = static_cast<long long>(rows) * columns;
    std::string out;
    try {
        out.reserve(16 + 2 * static_cast<size_t>(count));
    } catch (const std::exception&) {
        return -1;
    }
    // Same field order as the image header: width, height, 1 frame, 16 bits per pixel.
    putLE32(out, static_cast<uint32_t>(columns));
    putLE32(out, static_cast<uint32_t>(rows));
    putLE32(out, 1);
    putLE32(out, 16);
    for (long long i = 0; i < count; ++i) {
        const float v = values[i];
        // A saturated pixel stays the brightest: counts are clamped to 0..65535, NaN is 0.
        const uint16_t e = v >= 65535.0f ? 65535 : (v > 0.0f ? static_cast<uint16_t>(v) : 0);
        out += static_cast<char>(e & 0xFF);
        out += static_cast<char>(e >> 8);
    }
    return WriteWholeFile(path, out) ? 1 : -2;
}

int FileConvertSpectralVersion1toVersion2(const SpectralFile1* source, SpectralFile* destination) {
    if (!source || !destination) return -1;
    destination->infoCount = source->infoCount;
    // The text fields are copied before the count check, so they arrive even when -1 is returned.
    std::memcpy(destination->info, source->info, sizeof destination->info);
    std::memcpy(destination->unitName, source->unitName, sizeof destination->unitName);
    std::memcpy(destination->header, source->header, sizeof destination->header);
    destination->startWavelength = source->startWavelength;
    destination->endWavelength = source->endWavelength;
    const int n = gridPoints(source);
    // a count beyond the arrays is never stored
    destination->pointCount = n <= KV_MAX_POINTS ? static_cast<float>(n) : 0.0f;
    if (n < 3 || n > KV_MAX_POINTS) return -1;
    for (int i = 0; i < n; ++i) {
        // The wavelengths are rebuilt from the grid as start + i·step.
        destination->wavelength[i] = static_cast<float>(i) * source->stepWavelength + source->startWavelength;
        destination->value[i] = source->value[i];
    }
    return 1;
}

int FileConvertSpectralVersion2toVersion1(const SpectralFile* source, SpectralFile1* destination) {
    if (!source || !destination) return -1;
    destination->infoCount = source->infoCount;
    std::memcpy(destination->info, source->info, sizeof destination->info);
    std::memcpy(destination->unitName, source->unitName, sizeof destination->unitName);
    std::memcpy(destination->header, source->header, sizeof destination->header);
    if (!(source->pointCount >= 3.0f && source->pointCount <= static_cast<float>(KV_MAX_POINTS))) return -1;
    // Truncates toward zero, so a count of 10.7 gives 10 points.
    const int n = static_cast<int>(source->pointCount);
    destination->startWavelength = source->startWavelength;
    destination->endWavelength = source->endWavelength;
    // The step is derived from the start, the end and the point count by WLStepSize.
    destination->stepWavelength = WLStepSize(source->startWavelength, source->endWavelength, n);
    std::memcpy(destination->value, source->value, sizeof(float) * static_cast<size_t>(n));
    return 1;
}

int KvCalcLimits(const float* values, int count, float* minimum, float* maximum) {
    // -1 for an empty or missing array, or for missing outputs.
    if (count <= 0 || !values || !minimum || !maximum) return -1;
    float lo = values[0], hi = values[0];
    for (int i = 1; i < count; ++i) {
        if (values[i] < lo) lo = values[i];
        if (values[i] > hi) hi = values[i];
    }
    *minimum = lo;
    *maximum = hi;
    return 1;
}

// These three routines return 0 and touch nothing.
int ReadBinarySpectralFile(const char*, SpectralFile*) { return 0; }
int ReadSpectralFile3(const char*, SpectralFile*) { return 0; }
int WriteDataArrayToFile(const char*, SpectralFile*) { return 0; }

}  // extern "C"
