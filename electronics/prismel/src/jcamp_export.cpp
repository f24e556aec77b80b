// JCAMP-DX writer: header records, statistics, Y scaling and the (X++(Y..Y))
// table in the AFFN, SQZ, PAC and DIFDUP forms.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "ordinal_thunks.h"
#include "prismel/jcamp.h"

namespace {

// WriteLine refuses anything longer than this limit. WriteWrapped splits records to fit it, and
// the table builders stop adding tokens before they reach it.
constexpr int kMaxLine = 79;  // characters per written line, CR LF not counted

// Each X must pass this test. A Y that fails it is still written, but as a missing value.
bool IsFinite(double v) { return std::isfinite(v); }

// 10 to the power k as the double its decimal text reads as, so that "%.6G"
// writes it exactly.
double PowerOfTen(int k) {
    // Sixteen bytes hold "1E" plus any int exponent. strtod then returns the double nearest that
    // decimal, so k = -1 gives the double nearest 0.1, which "%.6G" prints back as 0.1.
    char text[16];
    std::snprintf(text, sizeof text, "1E%d", k);
    return std::strtod(text, nullptr);
}

// The power of ten for integer X at the line starts: at most the one the range
// of X gives, and fine enough for the step. It is the largest power of ten of
// which the first X and the step are whole multiples, or else one no larger than
// a twentieth of the step, so that a rounded line start stays well inside half a
// step of its point. 0 when the line starts would not fit a 53-bit integer.
double IntegerXFactor(double minX, double maxX, double firstX, double step) {
    // This is the smallest power of ten at or above max|X| / 32767. For X from 400 to 4000, 4000 /
    // 32767 ≈ 0.122, log10 ≈ -0.91, and the ceiling gives 10^0 = 1.
    const double rangeFactor = CJCAMPExport::ComputeFactor(minX, maxX, 32767, true);
    // lround recovers the whole exponent even when the pow result is not an exact power of ten.
    int k = static_cast<int>(std::lround(std::log10(rangeFactor)));
    step = std::fabs(step);
    double factor = PowerOfTen(k);
    // The tolerance is relative to the size of the quotient, so a quotient like 4000.0000000001
    // still counts as whole.
    const auto whole = [](double q) { return std::fabs(q - std::round(q)) <= 1e-9 * std::fmax(1.0, std::fabs(q)); };
    // Example: firstX 400 and step 0.5 with factor 1 fails, because 0.5 is not whole. Factor 0.1
    // gives 4000 and 5, both whole, so the loop stops there. A step of 1/3 is never whole, so the
    // loop stops once factor ≤ step/20 ≈ 0.0167, which is at 0.01. A zero step skips the loop.
    while (step > 0 && !(whole(firstX / factor) && whole(step / factor)) && factor > step / 20)
        factor = PowerOfTen(--k);
    // 9.0e15 lies below 2^53, so every integer under it is exact in a double. A result of 0 makes
    // the caller write X as real numbers.
    return std::fmax(std::fabs(minX), std::fabs(maxX)) / factor < 9.0e15 ? factor : 0.0;
}

// The shortest text that reads back as the same double.
bool FormatExact(double value, char* buffer, size_t size) {
    // Without a precision, to_chars gives the shortest round-trip text. The end is size - 1, so
    // the terminator written at r.ptr stays inside the buffer.
    const auto r = std::to_chars(buffer, buffer + size - 1, value);
    if (r.ec != std::errc()) return false;
    *r.ptr = '\0';
    // to_chars writes a lowercase exponent. It is raised to match the "%G" text used for the other
    // numbers.
    for (char* p = buffer; p < r.ptr; ++p)
        if (*p == 'e') *p = 'E';
    return true;
}

}  // namespace

// INT_MAX means no limit on values per line. scaledY stays null until ScaleY allocates it.
CJCAMPExport::CJCAMPExport()
    : form(0), maxValuesPerLine(INT_MAX), scaledY(nullptr), firstIndex(0), lastIndex(0), scaledCount(0) {}

// The members are set empty first so that operator= can free scaledY; std::free on a null pointer
// does nothing.
CJCAMPExport::CJCAMPExport(const CJCAMPExport& source)
    : CJCAMPCommon(source), form(0), maxValuesPerLine(INT_MAX), scaledY(nullptr), firstIndex(0), lastIndex(0),
      scaledCount(0) {
    *this = source;
}

CJCAMPExport::~CJCAMPExport() { std::free(scaledY); }

// The scaled values are duplicated, so each writer frees its own.
CJCAMPExport& CJCAMPExport::operator=(const CJCAMPExport& source) {
    // Without this guard, the free below would release the very buffer about to be copied.
    if (this == &source) return *this;
    CJCAMPCommon::operator=(source);
    form = source.form;
    maxValuesPerLine = source.maxValuesPerLine;
    firstIndex = source.firstIndex;
    lastIndex = source.lastIndex;
    previous_ = source.previous_;
    lastWasDif_ = source.lastWasDif_;
    integerX_ = source.integerX_;
    std::free(scaledY);
    scaledY = nullptr;
    scaledCount = 0;
    // If malloc fails, the copy holds no scaled values and a count of 0. Write rebuilds them in
    // ScaleY in any case.
    if (source.scaledY && source.scaledCount > 0) {
        scaledY = static_cast<int*>(std::malloc(static_cast<size_t>(source.scaledCount) * sizeof(int)));
        if (scaledY) {
            std::memcpy(scaledY, source.scaledY, static_cast<size_t>(source.scaledCount) * sizeof(int));
            scaledCount = source.scaledCount;
        }
    }
    return *this;
}

// Form 2 has no encoding of its own, so it is refused here rather than after the header.
bool CJCAMPExport::IsSupportedForm(int f) { return f == kFormAffn || f == kFormSqz || f == kFormDifDup || f == kFormPac; }

// The steps run in a fixed order and stop at the first that fails. ComputeStatistics must come
// before ScaleY and before the numeric labels, because it sets firstIndex, lastIndex, yFactor and
// the X grid that those steps read. A failing step leaves its own code in lastError.
bool CJCAMPExport::Write(CJCAMPDataSet* set, int f, int maxValues, int flags) {
    if (!file) {
        lastError = kJcampNotOpen;
        return false;
    }
    if (!set || !IsSupportedForm(f)) {
        lastError = kJcampBadArgument;
        return false;
    }
    // The last argument is false only when kWritePublicDomain is set.
    if (!ValidateDataSet(set, false, !(flags & kWritePublicDomain))) {
        lastError = kJcampInvalidSet;
        return false;
    }
    if (set->dataType == 1) {
        lastError = kJcampLink;
        return false;
    }
    dataSet = set;
    form = f;
    // A maxValues of zero or below means no per-line limit.
    maxValuesPerLine = maxValues < 1 ? INT_MAX : maxValues;
    lastError = 0;
    // EndNumericLocale runs before the result is returned, so the saved setting is restored even
    // when a step fails.
    char* saved = BeginNumericLocale();
    const bool ok = WriteHeader(flags) && ComputeStatistics(flags) && ScaleY() && WriteOptionalLabels(flags) &&
                    WriteXYData(flags) && WriteLabel(kLabelEnd, "");
    EndNumericLocale(saved);
    // The file is flushed even after a failure. A flush error on an otherwise good write becomes
    // kJcampDataWrite, while an earlier error code is kept.
    const bool flushed = std::fflush(file) == 0;
    if (ok && !flushed && lastError == 0) lastError = kJcampDataWrite;
    return ok && flushed && lastError == 0;
}

// Nothing is written when the text exceeds kMaxLine, so callers must wrap first. Each line ends in
// CR LF.
bool CJCAMPExport::WriteLine(const char* text) {
    if (!text || !file) return false;
    const size_t n = std::strlen(text);
    if (n > static_cast<size_t>(kMaxLine)) return false;
    return std::fwrite(text, 1, n, file) == n && std::fwrite("\r\n", 1, 2, file) == 2;
}

bool CJCAMPExport::WriteWrapped(const char* text) {
    if (!text) {
        lastError = kJcampMissingValue;
        return false;
    }
    const size_t n = std::strlen(text);
    size_t pos = 0;
    bool first = true;
    std::string line;
    // The "|| first" makes an empty text still produce one line.
    while (pos < n || first) {
        // Continuation lines start with two blanks, so they may carry only kMaxLine - 2 = 77
        // characters of text.
        const size_t allowed = first ? kMaxLine : kMaxLine - 2;
        const char* rest = text + pos;
        const size_t restLength = n - pos;
        const char* lf = static_cast<const char*>(std::memchr(rest, '\n', restLength));
        line.assign(first ? "" : "  ");
        // An embedded newline within reach ends the line there and is consumed, not written.
        if (lf && static_cast<size_t>(lf - rest) <= allowed) {
            line.append(rest, static_cast<size_t>(lf - rest));
            pos += static_cast<size_t>(lf - rest) + 1;
        } else if (restLength <= allowed) {
            line.append(rest, restLength);
            pos = n;
        } else {
            // This searches back for a blank. The blank itself is dropped, since pos skips past
            // it.
            size_t blank = allowed - 1;
            while (blank > 0 && !std::isspace(static_cast<unsigned char>(rest[blank]))) --blank;
            if (blank > 0) {
                line.append(rest, blank);
                pos += blank + 1;
            } else {
                // With no blank, allowed - 2 characters plus "=" are written. Example: a
                // 100-character record with no blanks gives a first line of 77 characters plus "="
                // (78), then "  " and the remaining 23 characters.
                line.append(rest, allowed - 2);
                line += '=';
                pos += allowed - 2;
            }
        }
        // Every built line fits, so a failure here comes from fwrite. It is still reported as
        // kJcampFormat.
        if (!WriteLine(line.c_str())) {
            lastError = kJcampFormat;
            return false;
        }
        first = false;
    }
    return true;
}

// For END, XYDATA and XYPOINTS the caller's value is ignored and a fixed one is used. A label with
// no name, or a null value, fails with kJcampMissingValue.
bool CJCAMPExport::WriteLabel(int label, const char* value) {
    const char* name = GetLabelName(label);
    if (label == kLabelEnd)
        value = "";
    else if (label == kLabelXYData)
        value = GetDataFormName(0);
    else if (label == kLabelXYPoints)
        value = GetDataFormName(1);
    if (!name || !value) {
        lastError = kJcampMissingValue;
        return false;
    }
    const std::string record = std::string("##") + name + "=" + value;
    return WriteWrapped(record.c_str());
}

bool CJCAMPExport::WritePrivateLabel(const char* name, const char* value) {
    if (!name || !value) {
        lastError = kJcampMissingValue;
        return false;
    }
    // A leading '$' is dropped, so "$FOO" and "FOO" both give "##$FOO=...".
    if (*name == '$') ++name;
    const std::string record = std::string("##$") + name + "=" + value;
    return WriteWrapped(record.c_str());
}

// A null value means the field is unset. It is skipped and counts as success.
bool CJCAMPExport::WriteTextLabel(int label, const char* value) { return !value || WriteLabel(label, value); }

// Exact uses the shortest round-trip text; otherwise the value is written as "%.6G".
bool CJCAMPExport::WriteNumberLabel(int label, double value, bool exact) {
    char text[64];
    if (exact ? !FormatExact(value, text, sizeof text) : !FormatReal(&value, text, sizeof text, true)) {
        lastError = kJcampFormat;
        return false;
    }
    return WriteLabel(label, text);
}

bool CJCAMPExport::WriteHeader(int flags) {
    CJCAMPDataSet* set = dataSet;
    // This changes the caller's data set: version is overwritten, and a zero time becomes the
    // current time.
    set->version = kVersionWord;
    if (set->time == 0) set->time = static_cast<int64_t>(std::time(nullptr));
    const time_t t = static_cast<time_t>(set->time);
    struct tm local {};
    if (!localtime_r(&t, &local)) {
        lastError = kJcampInternal;
        return false;
    }
    char date[32], clock[32], year[16], version[256];
    // The version is packed as four bytes, high to low, so 0x01020304 prints as V1.2.3.4.
    const uint32_t v = JCAMPFilterVersion;
    if (std::strftime(date, sizeof date, "%y/%m/%d", &local) == 0 ||
        std::strftime(clock, sizeof clock, "%H:%M:%S", &local) == 0 ||
        std::strftime(year, sizeof year, "%Y", &local) == 0) {
        lastError = kJcampFormat;
        return false;
    }
    // The precision caps the name at the array's size.
    const int vn = std::snprintf(version, sizeof version, "%s  $$ %.*s V%u.%u.%u.%u", GetVersionText(),
                                 static_cast<int>(sizeof JCAMPFilterName), JCAMPFilterName, (v >> 24) & 0xFF,
                                 (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    if (vn < 0 || vn >= static_cast<int>(sizeof version)) {
        lastError = kJcampFormat;
        return false;
    }
    std::string ownerText;
    if (flags & kWriteCopyright) {
        const char* who = set->owner ? set->owner : "";
        // This is a two-pass snprintf: measure first, size for the terminator, then trim back to
        // the text length.
        const int n = std::snprintf(nullptr, 0, GetCopyrightFormat(0), year, who);
        if (n < 0) {
            lastError = kJcampFormat;
            return false;
        }
        ownerText.resize(static_cast<size_t>(n) + 1);
        std::snprintf(ownerText.data(), ownerText.size(), GetCopyrightFormat(0), year, who);
        ownerText.resize(static_cast<size_t>(n));
    } else if (flags & kWritePublicDomain) {
        ownerText = GetCopyrightFormat(1);
    } else {
        ownerText = set->owner ? set->owner : "";
    }
    // A null title or origin makes WriteLabel fail, so both are required.
    if (!WriteLabel(kLabelTitle, set->title) || !WriteLabel(kLabelJcampDx, version) ||
        !WriteLabel(kLabelDate, date) || !WriteLabel(kLabelTime, clock) ||
        !WriteLabel(kLabelDataType, GetDataTypeName(set->dataType)) || !WriteLabel(kLabelOrigin, set->origin) ||
        !WriteLabel(kLabelOwner, ownerText.c_str()))
        return false;
    char coblentz = 0, iupac = 0;
    // CLASS is written only when GetClass succeeds. The first part prints as a number, the second
    // as a character.
    if (set->GetClass(&coblentz, &iupac)) {
        char cls[32];
        std::snprintf(cls, sizeof cls, "(%d, %c)", coblentz, iupac);
        if (!WriteLabel(kLabelClass, cls)) return false;
    }
    return true;
}

// Every stored X must be finite, even outside the span that is written. That span runs from the
// first to the last finite Y, and any non-finite Y inside it later becomes a missing value.
bool CJCAMPExport::ComputeStatistics(int flags) {
    CJCAMPDataSet* set = dataSet;
    const int n = set->pointCount;
    for (int i = 0; i < n; ++i)
        if (!IsFinite(set->x[i])) {
            lastError = kJcampXNotFinite;
            return false;
        }
    firstIndex = -1;
    for (int i = 0; i < n; ++i)
        if (IsFinite(set->y[i])) {
            if (firstIndex < 0) firstIndex = i;
            lastIndex = i;
        }
    if (firstIndex < 0) {
        lastError = kJcampNoFiniteY;
        return false;
    }
    // Both ranges cover only the written span, and the Y range skips non-finite values.
    set->minX = set->maxX = set->x[firstIndex];
    set->minY = set->maxY = set->y[firstIndex];
    for (int i = firstIndex; i <= lastIndex; ++i) {
        set->minX = std::fmin(set->minX, set->x[i]);
        set->maxX = std::fmax(set->maxX, set->x[i]);
        if (IsFinite(set->y[i])) {
            set->minY = std::fmin(set->minY, set->y[i]);
            set->maxY = std::fmax(set->maxY, set->y[i]);
        }
    }
    const double x1 = set->x[firstIndex], x2 = set->x[lastIndex];
    // With kWriteDecreasing, the order is reversed when x1 <= x2. With only kWriteIncreasing, it
    // is reversed when x1 > x2. With neither flag, the stored order is kept. Example: X from 400
    // to 4000 with kWriteDecreasing gives firstX 4000, lastX 400 and firstY = y[lastIndex].
    const bool reverse = (flags & kWriteDecreasing) ? x1 <= x2 : ((flags & kWriteIncreasing) && x1 > x2);
    set->firstX = reverse ? x2 : x1;
    set->lastX = reverse ? x1 : x2;
    set->firstY = reverse ? set->y[lastIndex] : set->y[firstIndex];
    // This inclusive count is shared by NPOINTS and the table. For 4000 to 400 over 3601 points,
    // deltaX = -3600 / 3600 = -1.
    const int written = lastIndex - firstIndex + 1;
    // A single point has no step; 0 keeps the header free of a NaN the reader cannot use.
    set->deltaX = written > 1 ? (set->lastX - set->firstX) / (written - 1) : 0.0;
    // Without a power of ten that holds the grid as integers, X is written as real numbers.
    const double xFactor =
        (flags & kWriteIntegerX) ? IntegerXFactor(set->minX, set->maxX, set->firstX, set->deltaX) : 0.0;
    // integerX_ picks the integer path in FormatX. In real mode, xFactor is written as 1.
    integerX_ = xFactor > 0;
    set->xFactor = integerX_ ? xFactor : 1.0;
    // The factor maps max|Y| to 32767, or to 2^27 - 1 with kWrite27Bit. Example: Y from -0.5 to
    // 2.0 gives 2 / 32767, so 2.0 scales to 32767.
    set->yFactor = ComputeFactor(set->minY, set->maxY, (flags & kWrite27Bit) ? 134217727 : 32767, false);
    return true;
}

// With powerOfTen, the quotient is rounded up to a power of ten. A zero, infinite or NaN result
// becomes 1; for example, both bounds 0 give log10(0) = -inf, pow gives 0, and the factor is 1.
double CJCAMPExport::ComputeFactor(double a, double b, int divisor, bool powerOfTen) {
    double m = std::fmax(std::fabs(a), std::fabs(b)) / divisor;
    if (powerOfTen) m = std::pow(10.0, std::ceil(std::log10(m)));
    return (m == 0.0 || !std::isfinite(m)) ? 1.0 : m;
}

// The array covers all pointCount entries. Entries outside firstIndex..lastIndex stay 0 from
// calloc and are never written. Every |y| ≤ max|Y|, so each quotient stays within the divisor and
// fits an int.
bool CJCAMPExport::ScaleY() {
    const int n = dataSet->pointCount;
    std::free(scaledY);
    scaledCount = 0;
    scaledY = static_cast<int*>(std::calloc(static_cast<size_t>(n), sizeof(int)));
    if (!scaledY) {
        lastError = kJcampNoMemory;
        return false;
    }
    scaledCount = n;
    for (int i = firstIndex; i <= lastIndex; ++i) {
        const double v = dataSet->y[i];
        // Truncation goes toward zero. For example, 1.0 / (2 / 32767) = 16383.5 gives 16383.
        scaledY[i] = IsFinite(v) ? static_cast<int>(std::trunc(v / dataSet->yFactor)) : kMissing;
    }
    return true;
}

bool CJCAMPExport::WriteOptionalLabels(int flags) {
    CJCAMPDataSet* s = dataSet;
    struct Text {
        int label;
        const char* value;
    };
    // Each entry pairs a label number with a data-set field; a null field is skipped by
    // WriteTextLabel.
    const Text before[] = {{30, s->sourceReference}, {31, s->crossReference}, {32, s->sampleDescription},
                           {34, s->names},           {33, s->casName},        {35, s->molForm},
                           {36, s->casRegistryNo},   {37, s->wiswesser},      {38, s->beilsteinLawsonNo}};
    for (const Text& t : before)
        if (!WriteTextLabel(t.label, t.value)) return false;
    const double molecular[] = {s->meltingPoint, s->boilingPoint, s->refractiveIndex, s->density,
                                s->molecularWeight};
    // The five labels are numbered consecutively from kLabelMp, in the order of the array above. A
    // NaN means the value is absent and is skipped.
    for (int i = 0; i < 5; ++i)
        if (!std::isnan(molecular[i]) && !WriteNumberLabel(kLabelMp + i, molecular[i], false)) return false;
    const Text after[] = {{44, s->concentrations},   {45, s->spectrometer}, {46, s->instrumentalParameters},
                          {47, s->samplingProcedure}, {48, s->state},        {49, s->pathLength},
                          {50, s->pressure},          {51, s->temperature},  {52, s->dataProcessing},
                          {kLabelComment, s->comment}};
    for (const Text& t : after)
        if (!WriteTextLabel(t.label, t.value)) return false;
    if (!WritePrivateLabels(flags) || !WriteTextLabel(kLabelXLabel, s->xLabel) ||
        !WriteTextLabel(kLabelYLabel, s->yLabel))
        return false;
    // Units are always written, so an unknown unit with no name fails the write.
    if (!WriteLabel(kLabelXUnits, GetXUnitName(s->xUnits)) || !WriteLabel(kLabelYUnits, GetYUnitName(s->yUnits)))
        return false;
    const std::string count = std::to_string(lastIndex - firstIndex + 1);
    return WriteLabel(kLabelNPoints, count.c_str()) && WriteNumericLabels(flags);
}

// Items are separated by '|' and have the form "name=value". Empty items and items without '=' are
// skipped. The name is raised to upper case; the value, including any further '=', is kept as is.
// Example: "foo=1|bar|baz=x=y" gives ##$FOO=1 and ##$BAZ=x=y.
bool CJCAMPExport::WritePrivateLabels(int) {
    const char* text = dataSet->privateLabels;
    if (!text) return true;
    while (*text) {
        const char* bar = std::strchr(text, '|');
        const std::string item(text, bar ? static_cast<size_t>(bar - text) : std::strlen(text));
        // At the last item, text moves onto the terminator, which ends the loop.
        text = bar ? bar + 1 : text + item.size();
        const size_t eq = item.find('=');
        if (item.empty() || eq == std::string::npos) continue;
        std::string name = item.substr(0, eq);
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (!WritePrivateLabel(name.c_str(), item.c_str() + eq + 1)) return false;
    }
    return true;
}

bool CJCAMPExport::WriteNumericLabels(int) {
    const CJCAMPDataSet* s = dataSet;
    // The reader builds the grid from FIRSTX, LASTX and XFACTOR and the values
    // from YFACTOR: these and DELTAX read back exactly. The others keep six digits.
    const struct {
        int label;
        double value;
        bool exact;
    } numbers[] = {{kLabelFirstX, s->firstX, true},   {kLabelLastX, s->lastX, true},
                   {kLabelMinX, s->minX, false},      {kLabelMaxX, s->maxX, false},
                   {kLabelMinY, s->minY, false},      {kLabelMaxY, s->maxY, false},
                   {kLabelXFactor, s->xFactor, true}, {kLabelYFactor, s->yFactor, true},
                   {kLabelDeltaX, s->deltaX, true},   {kLabelFirstY, s->firstY, false}};
    for (const auto& n : numbers)
        if (!WriteNumberLabel(n.label, n.value, n.exact)) return false;
    return true;
}

// Returns null on a bad argument or on truncated text. Otherwise the value is written as "%.6G",
// or as "%.8f" when shortForm is false.
char* CJCAMPExport::FormatReal(const double* value, char* buffer, int size, bool shortForm) {
    if (!value || !buffer || size <= 0) return nullptr;
    const int n = std::snprintf(buffer, static_cast<size_t>(size), shortForm ? "%.6G" : "%.8f", *value);
    return n >= 0 && n < size ? buffer : nullptr;
}

bool CJCAMPExport::FormatX(int index, int step, bool integerX, char* buffer, int size) {
    if (!buffer || size <= 0) return false;
    const CJCAMPDataSet* s = dataSet;
    const int base = step > 0 ? firstIndex : lastIndex;
    // X is rebuilt from the grid, not read from set->x. With step -1, base is lastIndex, so index
    // lastIndex - 2 gives (-2)(-1) = 2 steps of deltaX from firstX.
    const double x = static_cast<double>(index - base) * step * s->deltaX + s->firstX;
    int n;
    if (integerX) {
        // Rounded, not truncated: 380.2 / 0.1 is 3801.9999... in binary.
        const double scaled = std::round(x / s->xFactor);
        // The comparison is false for NaN too, so a NaN X also fails here.
        if (!(std::fabs(scaled) < 9.0e15)) return false;
        n = std::snprintf(buffer, static_cast<size_t>(size), "%lld", static_cast<long long>(scaled));
    } else {
        // Six significant digits, or as many more as it takes for the text to
        // read back within a twentieth of the step, so the reader finds the point.
        const double tolerance = std::fabs(s->deltaX) / 20;
        // Example: deltaX 0.5 and x 1234.5 give a tolerance of 0.025, and "%.6G" already prints
        // 1234.5, so it returns at once.
        for (int digits = 6; digits <= 17; ++digits) {
            n = std::snprintf(buffer, static_cast<size_t>(size), "%.*G", digits, x);
            if (n < 0 || n >= size) return false;
            if (std::strchr(buffer, 'E')) break;
            if (std::fabs(std::strtod(buffer, nullptr) - x) <= tolerance) return true;
        }
        // Inside the table an "E" is a squeezed digit, so an exponent would be
        // read as two values; such X are written in plain decimals instead.
        const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(x))));
        // Example: x 1234567.25 with step 0.5. "%.6G" gives 1.23457E+06, which contains "E", so
        // the loop exits. The exponent is 6, so decimals start at 0, but a tolerance of 0.025
        // raises them to ceil(1.6) = 2, giving "1234567.25".
        int decimals = exponent >= 5 ? 0 : 5 - exponent;
        if (tolerance > 0) decimals = std::max(decimals, static_cast<int>(std::ceil(-std::log10(tolerance))));
        n = std::snprintf(buffer, static_cast<size_t>(size), "%.*f", decimals, x);
        // Fixed-point text longer than 40 characters fails the line.
        if (n > 40) return false;
    }
    return n >= 0 && n < size;
}

// Buffers must hold 16 bytes. A missing value is "?" in the compressed forms and " ?" in AFFN and
// PAC; any other form fails.
bool CJCAMPExport::FormatValue(int value, char* buffer, int f) {
    if (!buffer) return false;
    const bool compressed = f == kFormSqz || f == kFormDif || f == kFormDup;
    if (value == kMissing) {
        if (compressed) {
            std::strcpy(buffer, "?");
            return true;
        }
        if (f == kFormAffn || f == kFormPac) {
            std::strcpy(buffer, " ?");
            return true;
        }
        return false;
    }
    const bool positive = value > 0;
    char digits[12];  // at most ten digits
    // llabs on a long long cannot overflow, even for INT_MIN, and leaves at most ten digits.
    std::snprintf(digits, sizeof digits, "%lld", std::llabs(static_cast<long long>(value)));
    switch (f) {
        case kFormAffn: std::snprintf(buffer, 16, " %s%s", positive ? "" : "-", digits); return true;
        case kFormPac: std::snprintf(buffer, 16, "%c%s", positive ? '+' : '-', digits); return true;
        case kFormSqz:
        case kFormDif:
        case kFormDup:
            // Only the first digit is replaced by EncodeDigit's character, which carries both that
            // digit and the sign; the rest stay plain digits.
            digits[0] = EncodeDigit(f, digits[0] - '0', positive);
            std::strcpy(buffer, digits);
            return true;
        default: return false;
    }
}

// Values are added until none remain, maxValuesPerLine is reached, or the next token would take
// the line past kMaxLine - 1.
bool CJCAMPExport::AppendValues(std::string& line, int step, int& remaining, int& index) {
    char token[16];
    int added = 0;
    while (remaining > 0 && added < maxValuesPerLine) {
        if (!FormatValue(scaledY[index], token, form)) return false;
        if (line.size() + std::strlen(token) > static_cast<size_t>(kMaxLine - 1)) break;
        line += token;
        index += step;
        --remaining;
        ++added;
    }
    return added > 0;  // a line that takes no value would never end the table
}

// Appends the value at the index as an absolute (SQZ) token, with the DUP count
// of the equal values after it. A missing value is a "?" of its own; the value
// after it is written absolute again, since a difference to "?" means nothing.
// False when the token does not fit the line.
bool CJCAMPExport::AppendAbsolute(std::string& line, int step, int& remaining, int& index) {
    // The DUP count includes the absolute value itself, so 5, 5, 5 becomes the token for 5
    // followed by DUP 3. If the DUP token does not fit, the repeats are left for later tokens.
    char token[16];
    const int v = scaledY[index];
    FormatValue(v, token, kFormSqz);
    if (line.size() + std::strlen(token) > static_cast<size_t>(kMaxLine)) return false;
    line += token;
    previous_ = v;
    lastWasDif_ = false;
    index += step;
    --remaining;
    if (v == kMissing) return true;
    int run = 0;
    while (run < remaining && scaledY[index + run * step] == v) ++run;
    if (run >= 1) {
        FormatValue(run + 1, token, kFormDup);
        if (line.size() + std::strlen(token) <= static_cast<size_t>(kMaxLine)) {
            line += token;
            index += run * step;
            remaining -= run;
        }
    }
    return true;
}

// Each DIFDUP line opens with an absolute value. This returns false when nothing is left.
bool CJCAMPExport::AppendFirstValue(std::string& line, int step, int& remaining, int& index) {
    if (remaining <= 0) return false;
    return AppendAbsolute(line, step, remaining, index);
}

// DIF tokens are written until the line is full or the values run out. A missing value on either
// side is written absolute instead. Example: after an absolute 10, the values 12, 14, 16 give DIF
// +2 and then DUP 3, which leaves previous_ at 16.
bool CJCAMPExport::AppendDifferences(std::string& line, int step, int& remaining, int& index) {
    char token[16];
    while (remaining > 0 && line.size() < static_cast<size_t>(kMaxLine)) {
        const int v = scaledY[index];
        if (v == kMissing || previous_ == kMissing) {
            if (!AppendAbsolute(line, step, remaining, index)) break;
            continue;
        }
        const int d = v - previous_;  // scaled values stay within 27 bits
        FormatValue(d, token, kFormDif);
        if (line.size() + std::strlen(token) > static_cast<size_t>(kMaxLine)) break;
        line += token;
        previous_ = v;
        lastWasDif_ = true;
        index += step;
        --remaining;
        // A line filled exactly has no room for a DUP token.
        if (line.size() == static_cast<size_t>(kMaxLine)) break;
        int run = 0;
        while (run < remaining) {
            const int next = scaledY[index + run * step];
            // On the first pass, "before" is the value just written, so the check compares each
            // next difference with d.
            const int before = scaledY[index + (run - 1) * step];
            if (next == kMissing || next - before != d) break;
            ++run;
        }
        if (run >= 1) {
            FormatValue(run + 1, token, kFormDup);
            if (line.size() + std::strlen(token) <= static_cast<size_t>(kMaxLine)) {
                line += token;
                previous_ = scaledY[index + (run - 1) * step];
                index += run * step;
                remaining -= run;
            }
        }
    }
    // The next line starts again with the last point: the reader's Y check.
    if (lastWasDif_) {
        // This happens only when the line ended on a difference. After a DUP, it steps back onto
        // the last value of the run.
        index -= step;
        ++remaining;
    }
    return true;
}

// Each line begins with the X of its first value. In DIFDUP, lastWasDif_ is cleared for each line
// so that a line ending on an absolute value is not repeated. Any failure without its own code
// becomes kJcampDataWrite.
bool CJCAMPExport::WriteXYData(int) {
    if (!WriteLabel(kLabelXYData, nullptr)) return false;
    const CJCAMPDataSet* s = dataSet;
    // firstX was copied from either x[firstIndex] or x[lastIndex], so exact equality tells which
    // end to start from.
    const int step = s->firstX == s->x[firstIndex] ? 1 : -1;
    int index = step > 0 ? firstIndex : lastIndex;
    int remaining = lastIndex - firstIndex + 1;
    char xText[64];
    std::string line;
    bool ok = true;
    while (ok && remaining > 0) {
        ok = FormatX(index, step, integerX_, xText, sizeof xText);
        if (!ok) break;
        line = xText;
        if (form == kFormDifDup) {
            lastWasDif_ = false;
            ok = AppendFirstValue(line, step, remaining, index) && AppendDifferences(line, step, remaining, index);
        } else {
            ok = AppendValues(line, step, remaining, index);
        }
        ok = ok && WriteLine(line.c_str());
    }
    if (!ok && lastError == 0) lastError = kJcampDataWrite;
    return ok;
}

namespace prismel {

// Pairs each listed CJCAMPExport entry point with a number and a name. Construction, copying,
// destruction and assignment go through the Construct, CopyConstruct, Destroy and Assign
// templates.
OrdinalSpan JcampExportOrdinals() {
    static const PrismelOrdinal entries[] = {
        PRISMEL_PLAIN(64, "CJCAMPExport::CJCAMPExport", (Construct<CJCAMPExport>)),
        PRISMEL_PLAIN(63, "CJCAMPExport::CJCAMPExport(const&)", (CopyConstruct<CJCAMPExport>)),
        PRISMEL_PLAIN(92, "CJCAMPExport::~CJCAMPExport", (Destroy<CJCAMPExport>)),
        PRISMEL_PLAIN(112, "CJCAMPExport::operator=", (Assign<CJCAMPExport>)),
        PRISMEL_MEMBER(294, "CJCAMPExport::OpenForWriting", &CJCAMPExport::OpenForWriting),
        PRISMEL_MEMBER(185, "CJCAMPExport::Write", &CJCAMPExport::Write),
        PRISMEL_PLAIN(158, "CJCAMPExport::IsSupportedForm", &CJCAMPExport::IsSupportedForm),
        PRISMEL_MEMBER(381, "CJCAMPExport::WriteLabel", &CJCAMPExport::WriteLabel),
        PRISMEL_MEMBER(383, "CJCAMPExport::WritePrivateLabel", &CJCAMPExport::WritePrivateLabel),
        PRISMEL_MEMBER(379, "CJCAMPExport::WriteLine", &CJCAMPExport::WriteLine),
        PRISMEL_MEMBER(377, "CJCAMPExport::WriteWrapped", &CJCAMPExport::WriteWrapped),
        PRISMEL_MEMBER(378, "CJCAMPExport::WriteHeader", &CJCAMPExport::WriteHeader),
        PRISMEL_MEMBER(150, "CJCAMPExport::ComputeStatistics", &CJCAMPExport::ComputeStatistics),
        PRISMEL_MEMBER(318, "CJCAMPExport::ScaleY", &CJCAMPExport::ScaleY),
        PRISMEL_MEMBER(380, "CJCAMPExport::WriteOptionalLabels", &CJCAMPExport::WriteOptionalLabels),
        PRISMEL_MEMBER(382, "CJCAMPExport::WritePrivateLabels", &CJCAMPExport::WritePrivateLabels),
        PRISMEL_MEMBER(385, "CJCAMPExport::WriteNumericLabels", &CJCAMPExport::WriteNumericLabels),
        PRISMEL_MEMBER(384, "CJCAMPExport::WriteXYData", &CJCAMPExport::WriteXYData),
        PRISMEL_MEMBER(171, "CJCAMPExport::FormatReal", &CJCAMPExport::FormatReal),
        PRISMEL_MEMBER(275, "CJCAMPExport::FormatX", &CJCAMPExport::FormatX),
        PRISMEL_MEMBER(287, "CJCAMPExport::FormatValue", &CJCAMPExport::FormatValue),
        PRISMEL_PLAIN(232, "CJCAMPExport::ComputeFactor", &CJCAMPExport::ComputeFactor),
        PRISMEL_MEMBER(140, "CJCAMPExport::AppendValues", &CJCAMPExport::AppendValues),
        PRISMEL_MEMBER(141, "CJCAMPExport::AppendFirstValue", &CJCAMPExport::AppendFirstValue),
        PRISMEL_MEMBER(142, "CJCAMPExport::AppendDifferences", &CJCAMPExport::AppendDifferences),
    };
    // The array is static, so it outlives every call and the returned span stays valid.
    return entries;
}

}  // namespace prismel
