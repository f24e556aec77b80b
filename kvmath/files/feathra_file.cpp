/*
 * Reads, writes and converts Feathra text data files, which hold one value per line: maker, format
 * and version lines, a file type, text fields, a unit code, start, end and step wavelengths, one
 * value per grid point, and, for some file types, a further block of fields. ParseFeathraData
 * fills a FeathraData record through FeathraReader, and formatFeathra produces the text again.
 * KvReadFeathraDataFile and KvSaveFeathraDataFile take the path from the record's fileName, so it
 * must be set first. The converters move spectra between FeathraData and the SpectralFile1 and
 * SpectralFile records, mapping unit codes and info lines. WriteSpectralFileInLegacyFeathra2x
 * resamples a record onto an even grid before saving it.
 */
#include "files/spectral_codec.h"
#include "files/stored_spectrum.h"
#include "files/text_file.h"
#include "kvmath/interpolation.h"
#include "kvmath/spectral_files.h"
#include "kvmath/wavelength_grid.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kvmath {

namespace {

// The parser only tests that the first two lines contain these texts, so extra text around them is
// accepted.
constexpr std::string_view kMaker = "Orvane";
constexpr std::string_view kFormat = "Feathra Software Data File";
// Used whenever no extended block supplies an exposure time.
constexpr float kDefaultExposure = 0.03f;  // s

// Every point count here goes through WLNumberPts, so the reader, the writer and the converters
// agree on the count.
int gridPoints(float start, float end, float step) { return WLNumberPts(start, end, step); }

// Reads the lines of a Feathra file; a line missing at the end reads as empty.
// The record is byte-packed: its fields are reached by name only, never through
// references or pointers, which would not be aligned.
class FeathraReader {
public:
    explicit FeathraReader(std::string_view bytes) : in_(bytes) {}
    std::string_view line() {
        std::string_view l;
        // Past the end every call yields an empty line, so a short file is not an error. The
        // remaining fields are parsed from empty text.
        if (!in_.next(l, std::string_view::npos)) return {};
        return l;
    }
    int integer() { return LeadingInt(line()); }
    float real() { return static_cast<float>(LeadingReal(line())); }
    void text(char* field, size_t size) { CopyField(field, size, line()); }

private:
    LineReader in_;
};

// The field order must match the extended block in formatFeathra line for line, or every later
// field shifts.
void readExtendedBlock(FeathraReader& in, FeathraData* r) {
    r->ext14 = in.integer();
    in.text(r->extText, sizeof r->extText);
    r->averages = in.integer();
    r->ext13 = in.integer();
    r->ext10 = in.integer();
    r->ext12 = in.integer();
    r->ext09 = in.integer();
    r->ext05 = in.real();
    r->integrationTimeCompensation = in.integer();
    r->exposureTime = in.real();
    r->ext07 = in.integer();
    r->ext06 = in.integer();
    r->ext03 = in.integer();
    r->ext04 = in.integer();
    r->ext08 = in.integer();
    r->ext01 = in.integer();
    r->ext02 = in.integer();
    // These five lines are skipped; formatFeathra writes them as empty lines.
    for (int i = 0; i < 5; ++i) in.line();
    for (int i = 0; i < 5; ++i) r->extRealsA[i] = in.real();
    for (int i = 0; i < 9; ++i) r->extRealsB[i] = in.real();
    for (int i = 0; i < 9; ++i) r->extRealsC[i] = in.real();
    for (int i = 0; i < 9; ++i) r->extInts[i] = in.integer();
    in.line();
}

int readType0Block(FeathraReader& in, FeathraData* r) {
    r->type0Rows = in.integer();
    r->type0Columns = in.integer();
    // The product is formed in 64 bits, so two large int32 counts cannot wrap. A negative count
    // gives a negative product and no elements are read.
    const long long elements = static_cast<long long>(r->type0Rows) * r->type0Columns;
    if (elements > KV_FEATHRA_BLOCK) return -5;
    for (long long i = 0; i < elements; ++i) r->type0Block[i] = in.real();
    for (int i = 0; i < 5; ++i) r->type0RealsA[i] = in.real();
    for (int i = 0; i < 5; ++i) r->type0RealsB[i] = in.real();
    r->type0IntA = in.integer();
    r->type0RealD = in.real();
    r->type0RealA = in.real();
    in.text(r->type0TextA, sizeof r->type0TextA);
    in.text(r->type0TextB, sizeof r->type0TextB);
    r->type0IntE = in.integer();
    r->type0IntF = in.integer();
    for (int i = 0; i < 6; ++i) r->type0IntsA[i] = in.integer();
    // Only indices 1 to 10 come from the file. Index 0 is copied from type0IntsA[5] two lines
    // later, so a maintainer moving these reads must keep that copy after the type0IntsA loop.
    for (int i = 1; i <= 10; ++i) r->type0IntsB[i] = in.integer();
    r->type0RealB = in.real();
    r->type0IntsB[0] = r->type0IntsA[5];
    r->type0RealC = in.real();
    r->type0IntB = in.integer();
    r->type0IntG = in.integer();
    r->type0IntH = in.integer();
    r->type0IntC = in.integer();
    r->type0IntI = in.integer();
    r->type0IntD = in.integer();
    in.line();
    return 1;
}

// This forces a terminator into the last byte and cuts the text at its first line feed. It changes
// the record itself, which is why formatFeathra takes a non-const pointer.
void cutAtLineFeed(char* field, size_t size) {
    field[size - 1] = '\0';
    if (char* lf = static_cast<char*>(std::memchr(field, '\n', strnlen(field, size)))) *lf = '\0';
}

void putLine(std::string& out, std::string_view text) {
    out += text;
    EndLine(out);
}
void putInt(std::string& out, long long v) {
    AppendInt(out, v);
    EndLine(out);
}
void putReal(std::string& out, double v, int decimals) {
    AppendFixed(out, v, decimals);
    EndLine(out);
}

std::string formatFeathra(FeathraData* r) {
    std::string out;
    putLine(out, kMaker);
    putLine(out, kFormat);
    // The version line is always written as "2.3a", whatever version was read.
    putLine(out, "2.3a");
    putInt(out, r->fileType);
    for (auto& t : r->text) {
        cutAtLineFeed(t, sizeof t);
        putLine(out, FieldText(t, sizeof t));
    }
    // Matches the line ParseFeathraData skips after the text fields.
    putLine(out, "");
    putInt(out, r->unitType);
    putReal(out, r->start, 6);
    putReal(out, r->end, 6);
    putReal(out, r->step, 6);
    // The count is clamped, so a record whose grid claims more points than value holds writes only
    // KV_MAX_POINTS values. A negative count writes none.
    const int points = std::min(gridPoints(r->start, r->end, r->step), KV_MAX_POINTS);
    for (int i = 0; i < points; ++i) putReal(out, r->value[i], 8);
    // Only file type 1 gets the extended block. Records of type 0 or 4 are written with the
    // spectrum alone, so their extra fields are not saved.
    if (r->fileType == 1) {
        putInt(out, r->ext14);
        cutAtLineFeed(r->extText, sizeof r->extText);
        putLine(out, FieldText(r->extText, sizeof r->extText));
        for (int32_t v : {r->averages, r->ext13, r->ext10, r->ext12, r->ext09}) putInt(out, v);
        putReal(out, r->ext05, 6);
        putInt(out, r->integrationTimeCompensation);
        putReal(out, r->exposureTime, 6);
        for (int32_t v : {r->ext07, r->ext06, r->ext03, r->ext04, r->ext08, r->ext01, r->ext02}) putInt(out, v);
        for (int i = 0; i < 5; ++i) putLine(out, "");
        for (int i = 0; i < 5; ++i) putReal(out, r->extRealsA[i], 6);
        for (int i = 0; i < 9; ++i) putReal(out, r->extRealsB[i], 6);
        for (int i = 0; i < 9; ++i) putReal(out, r->extRealsC[i], 6);
        for (int i = 0; i < 9; ++i) putInt(out, r->extInts[i]);
        putLine(out, "");
    }
    return out;
}

// An information line of a value and its key, the value shortened so that the
// key always fits the record's 49 characters.
void infoLine(char* slot, std::string_view value, std::string_view key) {
    // With the 49 usable characters, the key " [Timestamp]" of 12 characters leaves room for 37
    // characters of value; a longer value is cut from its end.
    const size_t room = KV_INFO_CHARS - 1 - key.size();
    std::string line(value.substr(0, std::min(value.size(), room)));
    line += key;
    CopyField(slot, KV_INFO_CHARS, line);
}

std::string fixed(double v, int decimals) {
    std::string s;
    AppendFixed(s, v, decimals);
    return s;
}

// The date and time text fields are joined with one space. ConvertSpectralFormatToFeathra splits
// such a line back at fixed columns.
std::string dateAndTime(const FeathraData* r) {
    std::string s(FieldText(r->text[3], KV_FEATHRA_TEXT_CHARS));
    s += ' ';
    s += FieldText(r->text[4], KV_FEATHRA_TEXT_CHARS);
    return s;
}

bool contains(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

bool containsAnyCase(std::string_view text, std::string_view what) {
    // The case folding covers only ASCII letters.
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    const auto same = [&](char a, char b) { return lower(a) == lower(b); };
    return std::search(text.begin(), text.end(), what.begin(), what.end(), same) != text.end();
}

}  // namespace

// Returns -2 without the maker line, -3 without the format line, -4 for more than KV_MAX_POINTS
// points, the result of readType0Block for type 0, and otherwise 1. File types other than 0, 1 and
// 4 stop after the values.
int ParseFeathraData(std::string_view bytes, FeathraData* r) {
    FeathraReader in(bytes);
    if (!contains(in.line(), kMaker)) return -2;
    if (!contains(in.line(), kFormat)) return -3;
    in.line();  // format version, not checked
    r->fileType = in.integer();
    for (auto& t : r->text) in.text(t, sizeof t);
    in.line();
    r->unitType = in.integer();
    r->start = in.real();
    r->end = in.real();
    r->step = in.real();
    const int points = gridPoints(r->start, r->end, r->step);
    // The count is checked before any value is stored, so value is never written past
    // KV_MAX_POINTS.
    if (points > KV_MAX_POINTS) return -4;
    for (int i = 0; i < points; ++i) r->value[i] = in.real();
    if (r->fileType == 0) return readType0Block(in, r);
    if (r->fileType == 1 || r->fileType == 4) readExtendedBlock(in, r);
    return 1;
}

// Returns -1 for a path that is too short or too long for fileName, or passes on the reader's
// code. Only unit codes 3, 4 and 5 get names; every other code becomes "counts".
int ReadFeathraSpectrum(const char* path, SpectralFile* record) {
    auto data = std::make_unique<FeathraData>();
    KvInitializeFeathraData(data.get());
    if (!PathLengthIn(path, 2, sizeof data->fileName - 1)) return -1;
    CopyField(data->fileName, sizeof data->fileName, path);
    if (const int r = KvReadFeathraDataFile(data.get()); r != 1) return r;
    const char* unit = "counts";
    if (data->unitType == 3) unit = "Radiant Flux";
    if (data->unitType == 4) unit = "Radiance";
    if (data->unitType == 5) unit = "Irradiance";
    CopyField(record->unitName, sizeof record->unitName, unit);
    record->startWavelength = data->start;
    record->endWavelength = data->end;
    const int n = gridPoints(data->start, data->end, data->step);  // within 4096: the reader refuses more
    record->pointCount = static_cast<float>(n);
    CopyField(record->header, sizeof record->header, FieldText(data->text[0], KV_FEATHRA_TEXT_CHARS));
    infoLine(record->info[0], dateAndTime(data.get()), " [Timestamp]");
    infoLine(record->info[1], fixed(data->exposureTime, 3), " [Exposure Time]");
    record->infoCount = 2;
    // Wavelengths are not stored in the file; each one is rebuilt as start + i x step.
    for (int i = 0; i < n; ++i) {
        record->wavelength[i] = static_cast<float>(i) * data->step + data->start;
        record->value[i] = data->value[i];
    }
    return 1;
}

int ReadStoredSpectrum(const char* path, SpectralFile* record, SpectralFileInfo* info) {
    float version = 0.0f;
    const int probe = ReadSpectralFileVersion(path, &version);
    // A file without a readable version is tried as Feathra. If that fails too, the version
    // probe's code is returned, not the Feathra reader's.
    if (probe != 1) return ReadFeathraSpectrum(path, record) == 1 ? 1 : probe;
    if (version < 2.0f) {
        auto v1 = std::make_unique<SpectralFile1>();
        std::memset(v1.get(), 0, sizeof *v1);
        if (const int r = ReadSpectralFile(path, v1.get(), nullptr); r != 1) return r;
        return FileConvertSpectralVersion1toVersion2(v1.get(), record);
    }
    // A NaN version fails both tests and falls through to -9999.
    if (version >= 2.0f) {
        SpectralFileInfo own;
        const int r = ReadSpectralFile2(path, record, &own);
        // The info is read into a local record, so a null info pointer is allowed.
        if (info) *info = own;
        return r;
    }
    return -9999;
}

}  // namespace kvmath

using namespace kvmath;

extern "C" {

// A null record returns 1 and does nothing. The defaults are set after the whole record is zeroed,
// so they survive it.
int KvInitializeFeathraData(FeathraData* r) {
    if (!r) return 1;
    std::memset(r, 0, sizeof *r);
    r->exposureTime = kDefaultExposure;
    r->type0IntsB[5] = 300;
    r->type0IntsB[6] = 300;
    return 1;
}

// A null record returns 1. How much is cleared depends on the member order of FeathraData:
// type0TextA and every field after it keep their values.
int KvInitializeFeathraDataZentrelOnly(FeathraData* r) {
    if (!r) return 1;
    // everything from the file name to the end of the extended block
    std::memset(r, 0, offsetof(FeathraData, type0TextA));
    r->exposureTime = kDefaultExposure;
    return 1;
}

int KvReadFeathraDataFile(FeathraData* r) {
    if (!r) return -1;
    const std::string path(FieldText(r->fileName, sizeof r->fileName));
    // The path must be 2 to 512 characters long. A bad path and a failed read both return -1.
    if (path.size() < 2 || path.size() > 512) return -1;
    std::string bytes;
    if (!ReadWholeFile(path.c_str(), bytes)) return -1;
    return ParseFeathraData(bytes, r);
}

int KvSaveFeathraDataFile(FeathraData* r) {
    if (!r) return -1;
    const std::string path(FieldText(r->fileName, sizeof r->fileName));
    const std::string bytes = formatFeathra(r);
    return WriteWholeFile(path.c_str(), bytes) ? 1 : -1;
}

// A null argument returns 1 without changing anything. Unlike ReadFeathraSpectrum, unit 4 is not
// mapped here and comes out as counts, and the exposure time is printed with 6 decimals instead of
// 3.
int ConvertFeathraToSpectralFormat(const FeathraData* s, SpectralFile1* d) {
    if (!s || !d) return 1;
    std::memset(d, 0, sizeof *d);
    CopyField(d->header, sizeof d->header, FieldText(s->text[0], KV_FEATHRA_TEXT_CHARS));
    const char* unit = "counts";
    if (s->unitType == 5) unit = "Irradiance";
    if (s->unitType == 3) unit = "Radiant Flux";
    CopyField(d->unitName, sizeof d->unitName, unit);
    d->startWavelength = s->start;
    d->endWavelength = s->end;
    d->stepWavelength = s->step;
    const int n = std::min(gridPoints(s->start, s->end, s->step), KV_MAX_POINTS);
    std::memcpy(d->value, s->value, sizeof(float) * static_cast<size_t>(std::max(n, 0)));
    infoLine(d->info[0], dateAndTime(s), " [Timestamp]");
    infoLine(d->info[1], fixed(s->exposureTime, 6), " [Exposure Time]");
    infoLine(d->info[2], std::to_string(s->averages), " [Averages]");
    infoLine(d->info[3], s->integrationTimeCompensation ? "True" : "False", " [Integration Time Compensation]");
    d->infoCount = 4;
    return 1;
}

// A null argument returns 1. Info lines are tested in turn and a later match overwrites an earlier
// one. Example: an "Integration Time ms" line of 30 after an "Exposure Time" line sets 0.03 s.
int ConvertSpectralFormatToFeathra(const SpectralFile1* s, FeathraData* d) {
    if (!s || !d) return 1;
    KvInitializeFeathraData(d);
    CopyField(d->text[0], KV_FEATHRA_TEXT_CHARS, FieldText(s->header, sizeof s->header));
    d->fileType = 1;
    const int lines = std::clamp<int>(s->infoCount, 0, KV_INFO_LINES);
    for (int i = 0; i < lines; ++i) {
        const std::string_view line = FieldText(s->info[i], KV_INFO_CHARS);
        if (contains(line, "Timestamp")) {
            CopyField(d->text[3], KV_FEATHRA_TEXT_CHARS, line.substr(0, 10));
            // The date is taken from the first 10 characters and the time from the 8 characters
            // starting at column 12. A line of 12 characters or fewer gives an empty time.
            CopyField(d->text[4], KV_FEATHRA_TEXT_CHARS, line.size() > 12 ? line.substr(12, 8) : std::string_view());
        }
        if (contains(line, "Exposure Time")) d->exposureTime = static_cast<float>(LeadingReal(line));
        if (contains(line, "Integration Time ms")) d->exposureTime = static_cast<float>(LeadingReal(line) / 1000.0);
        if (contains(line, "Averages")) d->averages = LeadingInt(line);
        if (contains(line, "Integration Time Compensation")) d->integrationTimeCompensation = contains(line, "True");
    }
    const std::string_view unit = FieldText(s->unitName, sizeof s->unitName);
    d->unitType = 0;
    // The last unit that matches wins, and only lower-case "counts" is recognised; an unmatched
    // name leaves 0.
    if (contains(unit, "counts")) d->unitType = 0;
    if (contains(unit, "Irradiance")) d->unitType = 5;
    if (contains(unit, "Radiant Flux")) d->unitType = 3;
    d->start = s->startWavelength;
    d->end = s->endWavelength;
    d->step = s->stepWavelength;
    const int n = std::min(gridPoints(s->startWavelength, s->endWavelength, s->stepWavelength), KV_MAX_POINTS);
    std::memcpy(d->value, s->value, sizeof(float) * static_cast<size_t>(std::max(n, 0)));
    return 1;
}

// Returns -100 for a null record, -1 for a bad path, -101 for a bad step and -102 for a bad point
// count, span or interpolation; otherwise the save result.
int WriteSpectralFileInLegacyFeathra2x(const char* path, const SpectralFile* record) {
    if (!record) return -100;
    auto data = std::make_unique<FeathraData>();
    KvInitializeFeathraData(data.get());
    // a path the record cannot hold whole is a file that cannot be created
    if (!path || std::strlen(path) >= sizeof data->fileName) return -1;
    CopyField(data->fileName, sizeof data->fileName, path);
    CopyField(data->text[0], KV_FEATHRA_TEXT_CHARS, FieldText(record->header, sizeof record->header));
    CopyField(data->text[2], KV_FEATHRA_TEXT_CHARS, "Conversion from Feathra3.x to Feathra2.x File Format");
    data->fileType = 1;
    const int lines = std::clamp<int>(record->infoCount, 0, KV_INFO_LINES);
    for (int i = 0; i < lines; ++i) {
        const std::string_view line = FieldText(record->info[i], KV_INFO_CHARS);
        if (contains(line, "[Timestamp]")) {
            CopyField(data->text[3], KV_FEATHRA_TEXT_CHARS, line);
            CopyField(data->text[4], KV_FEATHRA_TEXT_CHARS, line);
        }
        if (contains(line, "[AVERAGES]") || contains(line, "[Integration Time ms]"))
            CopyField(data->text[1], KV_FEATHRA_TEXT_CHARS, line);
        // The older software reads the text lines; the numeric fields keep the
        // values for readers of the record. The system's own files write these
        // keys in mixed case.
        if (containsAnyCase(line, "[averages]")) data->averages = LeadingInt(line);
        if (containsAnyCase(line, "[integration time ms]"))
            data->exposureTime = static_cast<float>(LeadingReal(line) / 1000.0);
    }
    static constexpr struct {
        std::string_view name;
        int type;
    } kUnits[] = {{"Counts", 1},   {"Irradiance", 5},    {"Radiant Intensity", 0}, {"Radiant Flux", 3},
                  {"Radiance", 4}, {"Transmittance", 9}, {"Reflectance", 10}};
    const std::string_view unit = FieldText(record->unitName, sizeof record->unitName);
    // Every entry is tested and the last match wins. "Radiance" cannot match "Radiant" names or
    // "Irradiance". A unit with no match keeps code 0 from the initialisation.
    for (const auto& u : kUnits)
        if (contains(unit, u.name)) data->unitType = u.type;

    // The negated test also rejects a NaN count.
    if (!(record->pointCount >= 2.0f && record->pointCount <= static_cast<float>(KV_MAX_POINTS))) return -102;
    const int nIn = static_cast<int>(record->pointCount);
    const float first = record->wavelength[0];
    const float last = record->wavelength[nIn - 1];
    // The step is taken from the first two wavelengths only. A negative, NaN or tiny step is
    // refused.
    const float step = record->wavelength[1] - first;
    if (!(step >= 0.001f)) return -101;
    // Example: wavelengths from 380 to 780 with step 1 give span 400 and n = 401 grid points. A
    // last value of 780.5 gives span 400.5, which truncates to the same 401 points ending at 780,
    // while end keeps 780.5.
    const float span = (last - first) / step;
    if (!(span >= 4.0f && span < 4096.0f)) return -102;
    // span below 4096 keeps n at 4096 or fewer.
    const int n = static_cast<int>(span) + 1;
    data->start = first;
    data->step = step;
    data->end = last;
    std::vector<float> grid(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) grid[i] = first + static_cast<float>(i) * step;
    std::vector<float> values(static_cast<size_t>(n));
    // Interpolate2 resamples the record's values onto the even grid, and it must return 1 for the
    // write to go on.
    if (Interpolate2(record->wavelength, record->value, nIn, grid.data(), values.data(), n) != 1) return -102;
    std::memcpy(data->value, values.data(), sizeof(float) * values.size());  // the record is packed
    return KvSaveFeathraDataFile(data.get());
}

// Replaces each value v in place by (a - v) x v / b, computed in double and stored as float.
// Example: kind 0 and v = 0.5 give 3.3397 x 0.5 / 2.8497, about 0.586. Returns -1 for a null array
// or a count below 1, and -2 for a kind other than 0 or 1.
int FeathraDiffuseCorrection(float* values, int count, int kind) {
    if (count < 1 || !values) return -1;
    double a, b;
    if (kind == 0) {
        a = 3.8397;
        b = 2.8497;
    } else if (kind == 1) {
        a = 5.6415;
        b = 4.6515;
    } else {
        return -2;
    }
    for (int i = 0; i < count; ++i) {
        const double v = values[i];
        values[i] = static_cast<float>((a - v) * v / b);
    }
    return 1;
}

}  // extern "C"
