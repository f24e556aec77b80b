/*
 * Reads and writes calibration files as text, one value a line. Each calibration type has a fixed
 * table of fields, and TextOf, IntOf and RealOf map each field to the record member of its kind,
 * so parsing and formatting walk the same order. Parsing skips the two header lines and fills a
 * scratch record, which is copied out only once every field is read. Formatting writes the
 * program's name and version, then each field in table order.
 */
#include "calibration_file.h"

#include <cstdio>

#include "platform/win/locale.h"
#include "settings_lines.h"
#include "tessary_version.h"

namespace {

// A real that must be positive is rejected below this bound, compared as a double.
constexpr double kSmallestValue = 1e-9;

// What a line of the file holds, in file order after the name and version.
enum class Field {
    Date,
    Description,
    StandardId,
    Geometry,
    MeasureUnit,
    StandardValue,
    MeasuredValue,
    Distance,
    SampleArea,
    Alpha,
    Beta1,
    Beta2,
    Epsilon
};

// The headlamp table has five fields, so its file needs at least seven lines with the header.
constexpr Field kHeadlampFields[] = {Field::Date, Field::Description, Field::StandardId, Field::StandardValue,
                                     Field::MeasuredValue};
constexpr Field kProcedureAFields[] = {Field::Date, Field::Description, Field::StandardId, Field::Distance,
                                       Field::MeasuredValue};
// Thirteen fields plus the two header lines make the fifteen lines of kCalibrationFileLines.
constexpr Field kProcedureBFields[] = {Field::Date,         Field::Description, Field::Geometry,   Field::MeasureUnit,
                                       Field::SampleArea,   Field::Distance,    Field::StandardId, Field::StandardValue,
                                       Field::Alpha,        Field::Beta1,       Field::Beta2,      Field::Epsilon,
                                       Field::MeasuredValue};

struct FieldList {
    const Field* fields;
    size_t count;
};

// For any type but the three, this returns false and leaves *list untouched.
bool FieldsOf(int type, FieldList* list) {
    switch (type) {
        case kCalHeadlamp:
            *list = {kHeadlampFields, std::size(kHeadlampFields)};
            return true;
        case kCalProcedureA:
            *list = {kProcedureAFields, std::size(kProcedureAFields)};
            return true;
        case kCalProcedureB:
            *list = {kProcedureBFields, std::size(kProcedureBFields)};
            return true;
        default:
            return false;
    }
}

// Each Field is claimed by exactly one of TextOf, IntOf and RealOf, so the else-if chains in parse
// and format always pick one member.
std::string* TextOf(CalibrationRecord& r, Field f) {
    switch (f) {
        case Field::Date:
            return &r.date;
        case Field::Description:
            return &r.description;
        case Field::StandardId:
            return &r.standardId;
        default:
            return nullptr;
    }
}

int* IntOf(CalibrationRecord& r, Field f) {
    if (f == Field::Geometry) return &r.geometry;
    if (f == Field::MeasureUnit) return &r.measureUnit;
    return nullptr;
}

float* RealOf(CalibrationRecord& r, Field f) {
    switch (f) {
        case Field::StandardValue:
            return &r.standardValue;
        case Field::MeasuredValue:
            return &r.measuredValue;
        case Field::Distance:
            return &r.distance;
        case Field::SampleArea:
            return &r.sampleArea;
        case Field::Alpha:
            return &r.alpha;
        case Field::Beta1:
            return &r.beta1;
        case Field::Beta2:
            return &r.beta2;
        case Field::Epsilon:
            return &r.epsilon;
        default:
            return nullptr;
    }
}

// The angles may be anything; the other reals scale a reading and must not vanish.
bool MustBePositive(Field f) {
    return f == Field::StandardValue || f == Field::MeasuredValue || f == Field::Distance || f == Field::SampleArea;
}

void AppendLine(std::string* out, const std::string& text) {
    out->append(text);
    out->append("\r\n");
}

// An empty text is written as kCalibrationNoText and reads back as that marker, not as an empty
// string.
std::string TextLine(const std::string& text) {
    if (text.empty()) return kCalibrationNoText;
    return text.substr(0, kCalibrationTextChars);
}

// "%f" writes six decimals, so 0.5f becomes "0.500000"; the locale guard is held while snprintf
// runs.
std::string RealText(float value) {
    char text[64];
    win::NumericLocaleGuard c;
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    return text;
}

}  // namespace

// A trailing LF ends the loop without adding an empty line, while "a\n\nb" gives "a", "", "b". A
// CR is removed only when an LF follows it.
std::vector<std::string> SplitCalibrationLines(std::string_view bytes, size_t maxLines) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < bytes.size() && lines.size() < maxLines) {
        size_t end = bytes.find('\n', at);
        const bool broken = end != std::string_view::npos;
        if (!broken) end = bytes.size();
        std::string_view line = bytes.substr(at, end - at);
        if (!line.empty() && line.back() == '\r' && broken) line.remove_suffix(1);
        // A 300-character line gives a 254-character piece, then the next pass finds the same LF
        // and gives the remaining 46.
        if (line.size() > kCalibrationLineChars) {
            lines.emplace_back(line.substr(0, kCalibrationLineChars));
            at += kCalibrationLineChars;
            continue;
        }
        lines.emplace_back(line);
        at = broken ? end + 1 : end;
    }
    return lines;
}

// The record is filled in a scratch copy, so on any -1 the caller's record is unchanged.
int ParseCalibrationLines(int type, const std::vector<std::string>& lines, CalibrationRecord* out) {
    FieldList list{};
    if (!out || !FieldsOf(type, &list)) return -1;
    // Lines 1 and 2, the program's name and version, are not read.
    if (lines.size() < list.count + 2) return -1;
    CalibrationRecord scratch;
    for (size_t i = 0; i < list.count; ++i) {
        const Field f = list.fields[i];
        const std::string& line = lines[i + 2];
        if (std::string* text = TextOf(scratch, f)) {
            *text = line;
        } else if (int* number = IntOf(scratch, f)) {
            *number = SettingsLineInt(line.c_str());
        } else if (float* real = RealOf(scratch, f)) {
            *real = SettingsLineFloat(line.c_str());
            // This rejects zero and negative values before the scratch record is copied out.
            if (MustBePositive(f) && static_cast<double>(*real) < kSmallestValue) return -1;
        }
    }
    *out = std::move(scratch);
    return 1;
}

std::string FormatCalibrationFile(int type, const CalibrationRecord& record) {
    FieldList list{};
    if (!FieldsOf(type, &list)) return {};
    // This copy is needed because the field accessors take a non-const record.
    CalibrationRecord r = record;
    std::string out;
    AppendLine(&out, kProgramName);
    AppendLine(&out, kProgramVersionText);
    for (size_t i = 0; i < list.count; ++i) {
        const Field f = list.fields[i];
        if (const std::string* text = TextOf(r, f))
            AppendLine(&out, TextLine(*text));
        else if (const int* number = IntOf(r, f))
            AppendLine(&out, std::to_string(*number));
        else if (const float* real = RealOf(r, f))
            AppendLine(&out, RealText(*real));
    }
    return out;
}
