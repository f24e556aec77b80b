/*
 * Reads and writes the version-2.0 spectral text file in two ways: into the fixed-size
 * SpectralFile record with its SpectralFileInfo, and into the growable vectors of CKvFile. Both
 * readers expect the same line order: a tag line whose leading number is the version, a header, a
 * unit name, a count followed by that many information lines, the start wavelength, the point
 * count, the end wavelength, and then one wavelength-comma-value line per point.
 * ParseSpectralFile2 applies the record's limits while it reads. KvFileAccess::Load sizes its
 * vectors by what it reads, and KvReadSpectralFile applies the record's limits afterwards. The C
 * entry points load a whole file into memory, pass the bytes to these parsers, and return 1 or a
 * negative code for the first step that failed.
 */
#include "files/spectral_codec.h"
#include "files/text_file.h"
#include "kvmath/kv_file.h"
#include "kvmath/spectral_files.h"
#include "kvmath/unit_types.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace kvmath {

namespace {

constexpr std::string_view kTag = "[Orvane Spectral File]";
constexpr size_t kUnitChars = 49;
// Each information slot holds this many characters plus a terminator, so the last byte of a
// KV_INFO_CHARS slot is always the nul.
constexpr size_t kInfoChars = KV_INFO_CHARS - 1;

// What an information line of the version-2.0 file tells, by its key in lower
// case; the first key of the table that occurs in the line wins.
enum class InfoKey {
    Timestamp, Averages, IntegrationTime, Reference, Temperature, PulseWidth, Current, Voltage, Power, ThdCurrent,
    ThdVoltage, PowerFactor
};
struct InfoKeyText {
    std::string_view text;
    InfoKey key;
};
// Keys are in lower case because the line is lowered before the search, and they are scanned in
// this order.
constexpr InfoKeyText kInfoKeys[] = {
    {"[timestamp]", InfoKey::Timestamp},
    {"[averages]", InfoKey::Averages},
    {"[integration time ms]", InfoKey::IntegrationTime},
    {"[integration time]", InfoKey::IntegrationTime},
    {"[sablometer reference]", InfoKey::Reference},
    {"[temperature (\xB0" "c)]", InfoKey::Temperature},
    {"[power supply pulse width ms]", InfoKey::PulseWidth},
    {"[current (a)]", InfoKey::Current},
    {"[voltage (v)]", InfoKey::Voltage},
    {"[power (w)]", InfoKey::Power},
    {"[thd-i (%)]", InfoKey::ThdCurrent},
    {"[thd-v (%)]", InfoKey::ThdVoltage},
    {"[power factor]", InfoKey::PowerFactor},
};

// Only A to Z change; every other byte, including any above 127, passes through as it is, so keys
// holding such bytes must match them exactly.
std::string lowerAscii(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Fills one field of info from one information line. The number that starts the line is the value,
// and the key after it picks the field: a line of 12.5 followed by the temperature key sets
// temperatureC to 12.5 and temperatureValid to 1. A line with no known key changes nothing. A
// value that does not parse stores 0 and still marks the field valid.
void decodeInfoLine(std::string_view line, SpectralFileInfo* info) {
    const std::string lower = lowerAscii(line);
    for (const auto& k : kInfoKeys) {
        const size_t at = lower.find(k.text);
        if (at == std::string::npos) continue;
        const float real = static_cast<float>(LeadingReal(lower));
        switch (k.key) {
            case InfoKey::Timestamp:
                // the text before the key, in lower case, keeping the blank before it
                CopyField(info->timestamp, sizeof info->timestamp,
                          std::string_view(lower).substr(0, std::min(at, kInfoChars)));
                break;
            // The integer parse stops at a point, so a line starting 16.9 gives 16 averages.
            case InfoKey::Averages: info->averages = LeadingInt(lower); break;
            case InfoKey::IntegrationTime: info->integrationTimeMs = real; break;
            case InfoKey::Reference:
                info->optometerReference = LeadingReal(lower);
                info->referenceValid = 1;
                break;
            case InfoKey::Temperature:
                info->temperatureC = real;
                info->temperatureValid = 1;
                break;
            case InfoKey::PulseWidth:
                info->pulseWidthMs = real;
                info->pulseWidthValid = 1;
                break;
            // Current, voltage and power share one flag, so any one of them sets powerValid.
            case InfoKey::Current: info->currentA = real; info->powerValid = 1; break;
            case InfoKey::Voltage: info->voltageV = real; info->powerValid = 1; break;
            case InfoKey::Power: info->powerW = real; info->powerValid = 1; break;
            case InfoKey::ThdCurrent: info->thdCurrentPercent = real; info->thdValid = 1; break;
            case InfoKey::ThdVoltage: info->thdVoltagePercent = real; info->thdValid = 1; break;
            case InfoKey::PowerFactor:
                info->powerFactor = real;
                info->powerFactorValid = 1;
                break;
        }
        // Only the first key of the table found in the line is applied, even if later keys also
        // occur.
        return;
    }
}

// The tag line of either version: -3 no line, -4 no tag; the version otherwise.
int readTag(LineReader& in, float& version) {
    // The tag may stand anywhere in the first line. The version is whatever number starts that
    // line, so 2.0 before the tag gives 2.0, and a tag with no leading number gives 0.
    std::string_view line;
    if (!in.next(line)) return -3;
    if (line.find(kTag) == std::string_view::npos) return -4;
    version = static_cast<float>(LeadingReal(line));
    return 1;
}

// A data line: the number at its start and the number after its first comma.
bool parseDataLine(std::string_view line, double& wl, double& value) {
    // A line without a comma is refused. Text after the second number is ignored, and a part that
    // is not a number reads as 0 instead of failing.
    const size_t comma = line.find(',');
    if (comma == std::string_view::npos) return false;
    wl = LeadingReal(line);
    value = LeadingReal(line.substr(comma + 1));
    return true;
}

}  // namespace

// Only the first line is read, so a file with a good tag line and a broken body still reports its
// version. version is written only on success and may be null.
int ParseSpectralFileVersion(std::string_view bytes, float* version) {
    LineReader in(bytes);
    float v = 0.0f;
    const int r = readTag(in, v);
    if (r != 1) return r;
    if (version) *version = v;
    return 1;
}

int ParseSpectralFile2(std::string_view bytes, SpectralFile* record, SpectralFileInfo* info) {
    LineReader in(bytes);
    std::string_view line;
    // Cleared first so that a failure before the count line leaves no information lines claimed.
    record->infoCount = 0;
    float version = 0.0f;
    if (const int r = readTag(in, version); r != 1) return r;
    // The negated test refuses a NaN version as well as a low one.
    if (!(version >= 2.0f)) return -5;

    if (!in.next(line)) return -6;
    CopyField(record->header, sizeof record->header, line);
    // Header lines over kMaxLine fail at -6; the unit line has the tighter limit of 49 characters.
    if (!in.next(line, kUnitChars)) return -7;
    CopyField(record->unitName, sizeof record->unitName, line);
    // The reference defaults to 1.0 and the temperature to unset; a later information line can
    // overwrite either.
    if (info) {
        info->unitType = ConvertUnitNameToNumber(record->unitName);
        info->optometerReference = 1.0;
        info->temperatureValid = 0;
        info->temperatureC = 0.0f;
    }

    if (!in.next(line)) return -8;
    // A count outside the record's 50 slots is refused and never stored.
    const int count = LeadingInt(line);
    if (count < 0 || count > KV_INFO_LINES) return -8;
    record->infoCount = count;
    for (int i = 0; i < count; ++i) {
        if (!in.next(line) || line.empty()) return -9;
        // first 49 characters, blank-filled to 49
        char* slot = record->info[i];
        std::memset(slot, ' ', kInfoChars);
        std::memcpy(slot, line.data(), std::min(line.size(), kInfoChars));
        slot[kInfoChars] = '\0';
        // decodeInfoLine sees the whole line, not the 49-character slot copy.
        if (info) decodeInfoLine(line, info);
    }

    // Every version from 2 on carries the grid and the data.
    if (!in.next(line)) return -10;
    // The grid lines come as start, count, end. The range and count are checked only after all
    // three are read, so a missing end line reports -12 before a bad count is seen.
    record->startWavelength = static_cast<float>(LeadingReal(line));
    if (!in.next(line)) return -11;
    const int points = LeadingInt(line);
    if (!in.next(line)) return -12;
    record->endWavelength = static_cast<float>(LeadingReal(line));
    if (!(record->startWavelength < record->endWavelength)) return -13;
    // A count of 1, or one above KV_MAX_POINTS, gives -14 after the range check.
    if (points < 2 || points > KV_MAX_POINTS) return -14;
    record->pointCount = static_cast<float>(points);
    for (int i = 0; i < points; ++i) {
        double wl = 0.0, value = 0.0;
        // The wavelengths on the data lines are stored as read; they are not checked against the
        // start, end or count.
        if (!in.next(line) || !parseDataLine(line, wl, value)) return -15;
        record->wavelength[i] = static_cast<float>(wl);
        record->value[i] = static_cast<float>(value);
    }
    return 1;
}

// Writes the record in the layout ParseSpectralFile2 reads, with CR LF line ends;
// AppendSpectralHead writes the leading lines, and the grid and data lines are written here.
std::string FormatSpectralFile2(SpectralFile* record) {
    std::string out;
    out.reserve(64 * 1024);
    AppendSpectralHead(out, "2.0 [Orvane Spectral File]", record);
    // Start and end get 8 decimals and the count none, e.g. 380.00000000, 91, 830.00000000.
    AppendFixed(out, record->startWavelength, 8);
    EndLine(out);
    AppendFixed(out, record->pointCount, 0);
    EndLine(out);
    AppendFixed(out, record->endWavelength, 8);
    EndLine(out);
    // The float count is compared directly, so 91.0 writes indices 0 to 90; KV_MAX_POINTS caps the
    // loop whatever the count holds.
    for (int i = 0; i < KV_MAX_POINTS && static_cast<float>(i) < record->pointCount; ++i) {
        AppendFixed(out, record->wavelength[i], 6);
        out += ", ";
        // Scientific form with 8 decimals: 1.25 is written 1.25000000e+00.
        AppendScientific(out, record->value[i], 8);
        EndLine(out);
    }
    return out;
}

// Fills a CKvFile from the same layout with no fixed limits. Information lines go whole into
// additionalInfo and are searched for three keys with exact case, unlike decodeInfoLine. The start
// and end wavelength lines are read and discarded, since the vectors carry every wavelength.
int KvFileAccess::Load(CKvFile& f, std::string_view bytes) {
    LineReader in(bytes);
    std::string_view line;
    float version = 0.0f;
    if (const int r = readTag(in, version); r != 1) return r;
    if (!(version >= 2.0f)) return -5;
    if (!in.next(line)) return -6;
    f.header = line;
    if (!in.next(line)) return -7;
    f.unitName = line;
    if (!in.next(line)) return -8;
    const int count = LeadingInt(line);
    if (count < 0) return -8;
    // additionalInfoCount takes the declared count even when a later line is missing and -9 is
    // returned.
    f.additionalInfoCount = static_cast<uint32_t>(count);
    // Sized by what is read, not by the count: a false count cannot claim memory.
    for (int i = 0; i < count; ++i) {
        if (!in.next(line)) return -9;
        const std::string text(line);
        // Every key is tried on every line, so a line holding two keys sets both fields.
        if (auto s = f.ParseInfoLine(text, "[Timestamp]"); !s.empty()) f.timeStamp = s;
        if (auto s = f.ParseInfoLine(text, "[AVERAGES]"); !s.empty())
            f.averages = static_cast<uint32_t>(LeadingInt(s));
        if (auto s = f.ParseInfoLine(text, "[Integration Time ms]"); !s.empty())
            f.integrationTime_ms = LeadingReal(s);
        f.additionalInfo.push_back(text);
    }
    if (!in.next(line)) return -10;
    if (!in.next(line)) return -11;
    const int points = LeadingInt(line);
    // dataLength keeps the declared count, with a negative count stored as 0, before the count is
    // checked.
    f.dataLength = points < 0 ? 0u : static_cast<uint32_t>(points);
    if (!in.next(line)) return -12;
    if (points < 2) return -13;
    // Example: 100 points declared with 60 lines left gives 60 slots, 60 lines read, and the
    // result -14.
    const size_t available = std::min<size_t>(static_cast<size_t>(points), in.linesLeft());
    f.wavelength.assign(available, 0.0);
    f.spectral.assign(available, 0.0);
    for (size_t i = 0; i < available; ++i) {
        // No length limit here, unlike the information lines. The result can be ignored because
        // available never exceeds the lines left.
        in.next(line, std::string_view::npos);
        // a real, a comma and a real; what does not parse stays 0.0
        double wl = 0.0, value = 0.0;
        std::string_view rest;
        if (ParseReal(line, wl, rest)) {
            f.wavelength[i] = wl;
            if (!rest.empty() && rest[0] == ',' && ParseReal(rest.substr(1), value, rest)) f.spectral[i] = value;
        }
    }
    // On -14 the vectors keep the lines that were read.
    return available == static_cast<size_t>(points) ? 1 : -14;
}

}  // namespace kvmath

using namespace kvmath;

CKvFile::CKvFile() = default;
CKvFile::CKvFile(const CKvFile& other) = default;
CKvFile& CKvFile::operator=(const CKvFile& other) = default;
CKvFile::~CKvFile() = default;

// Returns every member to its empty value; Load calls this first so nothing from an earlier file
// survives a failed load.
void CKvFile::Init() {
    fileName.clear();
    unitName.clear();
    header.clear();
    dataLength = 0;
    wavelength.clear();
    spectral.clear();
    additionalInfoCount = 0;
    additionalInfo.clear();
    timeStamp.clear();
    averages = 0;
    integrationTime_ms = 0.0;
}

// fileName is set before the path is checked, so it names the file even when loading fails. A path
// under 3 characters gives -1, and an unreadable file or a failed allocation while parsing gives
// -2; any other result is KvFileAccess::Load's.
int CKvFile::Load(const char* path) {
    Init();
    if (path) fileName = path;
    if (!PathLengthIn(path, 3, static_cast<size_t>(-1))) return -1;
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) return -2;
    try {
        return KvFileAccess::Load(*this, bytes);
    } catch (const std::bad_alloc&) {
        return -2;
    }
}

// Writes the layout the readers take, with numbers at 6 significant digits. The path must be at
// least 3 characters (-1), and there must be at least one wavelength with a value for each (-2);
// extra values are not written. The start and end lines are the first and last wavelengths as
// given, with no check of their order.
int CKvFile::Save(const char* path, const std::string& headerText, const std::string& unit,
                  const std::vector<double>& wavelengths, const std::vector<double>& values,
                  const std::vector<std::string>& infoLines) {
    if (!PathLengthIn(path, 3, static_cast<size_t>(-1))) return -1;
    if (wavelengths.empty() || values.size() < wavelengths.size()) return -2;
    // A line break inside a text would shift every later line of the file.
    auto oneLine = [](std::string s) {
        std::replace(s.begin(), s.end(), '\r', ' ');
        std::replace(s.begin(), s.end(), '\n', ' ');
        return s;
    };
    std::string out = "2.0 [Orvane Spectral File]\r\n";
    out += oneLine(headerText) + "\r\n";
    out += oneLine(unit) + "\r\n";
    // The count written is the number of lines written below, so it always matches what follows.
    AppendInt(out, static_cast<long long>(infoLines.size()));
    EndLine(out);
    for (const auto& l : infoLines) out += oneLine(l) + "\r\n";
    AppendGeneral(out, wavelengths.front(), 6);
    EndLine(out);
    AppendInt(out, static_cast<long long>(wavelengths.size()));
    EndLine(out);
    AppendGeneral(out, wavelengths.back(), 6);
    EndLine(out);
    for (size_t i = 0; i < wavelengths.size(); ++i) {
        AppendGeneral(out, wavelengths[i], 6);
        out += ',';
        AppendGeneral(out, values[i], 6);
        EndLine(out);
    }
    // -7 comes only from a file that cannot be opened, since WriteWholeFile reports nothing else.
    return WriteWholeFile(path, out) ? 1 : -7;
}

// Both bounds are checked because additionalInfoCount is the declared count, which after a failed
// load can exceed the lines stored. The pointer stays valid until additionalInfo changes.
const char* CKvFile::GetAdditionLineInfo(unsigned index) const {
    if (index >= additionalInfoCount || index >= additionalInfo.size()) return nullptr;
    return additionalInfo[index].c_str();
}

// Returns the text before key and drops the one character just before it, so 16, a blank and the
// key give 16. A key at the very start returns the whole line. A missing key returns an empty
// string, which Load treats as absent.
std::string CKvFile::ParseInfoLine(const std::string& line, const std::string& key) const {
    const size_t at = line.find(key);
    if (at == std::string::npos) return std::string();
    if (at == 0) return line;
    return line.substr(0, at - 1);
}

extern "C" {

// Returns -1 both for a null record and for a file that cannot be created.
int WriteSpectralFile2(const char* path, SpectralFile* record) {
    if (!record) return -1;
    const std::string bytes = FormatSpectralFile2(record);
    return WriteWholeFile(path, bytes) ? 1 : -1;
}

int ReadSpectralFile2(const char* path, SpectralFile* record, SpectralFileInfo* info) {
    // Zeroed before any check, so every field that no information line sets reads 0, whatever the
    // result.
    if (info) std::memset(info, 0, sizeof *info);
    if (!record || !PathLengthIn(path, 2, 512)) return -1;
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) return -2;
    return ParseSpectralFile2(bytes, record, info);
}

int ReadSpectralFileVersion(const char* path, float* version) {
    if (!PathLengthIn(path, 2, 512)) return -1;
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) return -2;
    return ParseSpectralFileVersion(bytes, version);
}

// Loads through CKvFile, then refuses files the fixed record cannot hold. The record is untouched
// on any failure. Unlike ReadSpectralFile2, info is not zeroed: only averages, timestamp,
// integration time and unit type are set.
int KvReadSpectralFile(const char* path, SpectralFile* record, SpectralFileInfo* info) {
    CKvFile file;
    const int r = file.Load(path);
    if (r != 1) return r;
    if (!record) return -1;
    const std::vector<double> wl = file.GetWavelength();
    const std::vector<double> values = file.GetSpectral();
    // The record holds 4096 points and 50 lines: a larger file is refused whole
    // rather than cut short without a word.
    if (wl.size() > KV_MAX_POINTS) return -15;
    const uint32_t lines = file.GetAdditionalInfoCount();
    if (lines > KV_INFO_LINES) return -16;

    record->infoCount = static_cast<int32_t>(lines);
    for (uint32_t i = 0; i < lines; ++i) CopyField(record->info[i], KV_INFO_CHARS, file.GetAdditionLineInfo(i));
    CopyField(record->header, sizeof record->header, file.GetHeader());
    CopyField(record->unitName, sizeof record->unitName, file.GetUnitName());
    for (size_t i = 0; i < wl.size(); ++i) {
        record->wavelength[i] = static_cast<float>(wl[i]);
        record->value[i] = static_cast<float>(values[i]);
    }
    // Start, count and end come from the first and last data points, not from the file's grid
    // lines.
    if (wl.size() >= 2) {
        record->startWavelength = record->wavelength[0];
        record->pointCount = static_cast<float>(wl.size());
        record->endWavelength = record->wavelength[wl.size() - 1];
    }
    if (info) {
        info->averages = static_cast<int32_t>(file.GetAverages());
        CopyField(info->timestamp, sizeof info->timestamp, file.GetTimeStamp());
        info->integrationTimeMs = static_cast<float>(file.GetIntegrationTime_ms());
        info->unitType = ConvertUnitNameToNumber(record->unitName);
    }
    return 1;
}

}  // extern "C"
