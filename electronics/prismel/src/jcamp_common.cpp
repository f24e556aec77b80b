// Shared tables of the JCAMP-DX classes, the data set record and the common base.
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <regex>
#include <string>

#include "jcamp_internal.h"
#include "ordinal_thunks.h"
#include "prismel/jcamp.h"

PRISMEL_BEGIN_C
PRISMEL_API char JCAMPFilterName[128] = "Norvik JCAMP-DX Im-/Export Filter";
PRISMEL_API uint32_t JCAMPFilterVersion = 0x01080200;
PRISMEL_END_C

namespace {

// Label texts indexed by the kLabel constants. The numeric cases of TextField are positions here,
// e.g. 30 is "SOURCE REFERENCE" and 54 is "YLABEL"; entry 24 is empty.
const char* const kLabelNames[kLabelCount] = {
    "TITLE", "JCAMP-DX", "DATA TYPE", "BLOCKS", "BLOCK-ID", "END", "XUNITS", "YUNITS", "XFACTOR", "YFACTOR",
    "FIRSTX", "LASTX", "FIRSTY", "NPOINTS", "MINX", "MAXX", "MINY", "MAXY", "RESOLUTION", "DELTAX", "XYDATA",
    "XYPOINTS", "PEAK TABLE", "PEAK ASSIGNMENTS", "", "CLASS", "ORIGIN", "OWNER", "DATE", "TIME",
    "SOURCE REFERENCE", "CROSS REFERENCE", "SAMPLE DESCRIPTION", "CAS NAME", "NAMES", "MOLFORM",
    "CAS REGISTRY NO", "WISWESSER", "BEILSTEIN LAWSON NO", "MP", "BP", "REFRACTIVE INDEX", "DENSITY", "MW",
    "CONCENTRATIONS", "SPECTROMETER/DATA SYSTEM", "INSTRUMENTAL PARAMETERS", "SAMPLING PROCEDURE", "STATE",
    "PATH LENGTH", "PRESSURE", "TEMPERATURE", "DATA PROCESSING", "XLABEL", "YLABEL", "RUNITS", "AUNITS", "FIRSTR",
    "LASTR", "DELTAR", "MINA", "MAXA", "RFACTOR", "AFACTOR", "FIRSTA", "ALIAS", "ZPD", "RADATA"};

// Index 0 is empty, so FindName never matches it and ValidateDataSet accepts only types 1 to 11.
const char* const kDataTypeNames[] = {"",
                                      "LINK",
                                      "CALIBRATION DATA",
                                      "NEAR INFRARED SPECTRUM",
                                      "INFRARED SPECTRUM",
                                      "INFRARED PEAK TABLE",
                                      "INFRARED INTERFEROGRAM",
                                      "INFRARED TRANSFORMED SPECTRUM",
                                      "RAMAN SPECTRUM",
                                      "UV/VIS SPECTRUM",
                                      "UV SPECTRUM",
                                      "VIS SPECTRUM"};
// Twelve X units (0 to 11) and eight Y units (0 to 7) set the ranges that ValidateDataSet checks.
const char* const kXUnitNames[] = {"ARBITRARY UNITS", "1/CM",   "MICROMETERS",  "NANOMETERS",
                                   "MILLIMETERS",     "CENTIMETERS", "METERS", "MILLISECONDS",
                                   "SECONDS",         "MINUTES", "HOURS",  "HZ"};
const char* const kYUnitNames[] = {"ARBITRARY UNITS", "TRANSMITTANCE", "REFLECTANCE", "ABSORBANCE",
                                   "KUBELKA-MUNK",    "COUNTS",        "MILLIVOLT",   "VOLT"};
// ParseDataForm compares these byte for byte, so spacing, brackets and case must match exactly.
const char* const kDataFormNames[] = {"(X++(Y..Y))", "(XY..XY)", "(XYW..XYW)", "(XA)", "(XYA)", "(XYWA)"};
// Entry 0 is a printf format with two string arguments; entry 1 takes no arguments.
const char* const kCopyrightFormats[] = {"COPYRIGHT (C) %s by %s", "PUBLIC DOMAIN"};

// Counts come from the array sizes, so adding a name widens the Get...Name, parse and FindName
// ranges.
constexpr int kDataTypeCount = sizeof(kDataTypeNames) / sizeof(kDataTypeNames[0]);
constexpr int kXUnitCount = sizeof(kXUnitNames) / sizeof(kXUnitNames[0]);
constexpr int kYUnitCount = sizeof(kYUnitNames) / sizeof(kYUnitNames[0]);
constexpr int kDataFormCount = sizeof(kDataFormNames) / sizeof(kDataFormNames[0]);

// Patterns of the reader, null-terminated, in the order of the name tables.
const char* const kDataTypePatterns[] = {"",
                                         "LINK",
                                         " *CALIBRAT.*",
                                         "( *NEAR *INFRA.*)|( *NIR.*) *SPECTRUM",
                                         "( *INFRA.*)|( *IR.*) *SPECTRUM",
                                         "(.*INFRA.*)|(.*IR.*) *PEAK *TABLE",
                                         "(.*INFRA.*)|(.*IR.*) *INTERFEROGRAM",
                                         "(.*INFRA.*)|(.*IR.*) *TRANSFORM.* *SPECTRUM",
                                         ".*RAMAN.*",
                                         "(.*ULTRA.*)|(.*UV.*)|(.*VIOL.*).*(.*VIS.*)",
                                         "(.*ULTRA.*)|(.*UV.*)|(.*VIOL.*)",
                                         ".*VIS.*",
                                         nullptr};
// Order matters once ParseIndexed anchors the patterns. A bare "M" matches "M|METERS" at index 6
// before "M|MIN|MINUTES" at 9, so it reads as meters, while "MIN" reaches index 9.
const char* const kXUnitPatterns[] = {"ARBITRARY UNITS", "CM-1|1/CM|WAVENUMBER", "MICROMETERS", "NM|NANOMETERS",
                                      "MM|MILLIMETERS", "CM|CENTIMETERS", "M|METERS", "MS|MILLISECONDS",
                                      "S|SECONDS", "M|MIN|MINUTES", "H|HOURS", "HZ|HERTZ|FREQUENCY", nullptr};
const char* const kYUnitPatterns[] = {"ARBITRARY UNITS", "TRANSMITTANCE", "REFLECTANCE", "ABSORBANCE",
                                      "KUBELKA-MUNK", "COUNTS", "MV|MILLIVOLT", "V|VOLT", nullptr};

// Digit tables for the JCAMP-DX compressed forms, indexed by digit 0 to 9; EncodeDigit picks the
// positive or negative table by sign.
const char kSqzPositive[] = "@ABCDEFGHI";
const char kSqzNegative[] = "@abcdefghi";
const char kDifPositive[] = "%JKLMNOPQR";
const char kDifNegative[] = "%jklmnopqr";
const char kDup[] = " STUVWXYZs";

// Process-wide state of the family; one thread at a time uses it.
std::atomic<int32_t> g_instances{0};
// One allocation holds every normalized label back to back, and g_normalized points into it. Both
// are null until BuildLabelTable runs, and null again after FreeLabelTable.
char* g_normalizedBuffer = nullptr;
const char* g_normalized[kLabelCount] = {};

// Characters that NormalizeLabel drops: tab, space, hyphen, both slashes and underscore.
bool IsLabelBlank(unsigned char c) { return c == '\t' || c == ' ' || c == '-' || c == '/' || c == '\\' || c == '_'; }

// Every letter outside a bracket expression becomes a bracket of both cases;
// letters inside brackets and escaped characters stay as written.
std::string FoldCase(const char* pattern) {
    // E.g. "cm-1" becomes "[Cc][Mm]-1", and "[a-z]x" becomes "[a-z][Xx]" because the bracket is
    // copied as it stands.
    std::string out;
    bool inBracket = false;
    for (const char* p = pattern; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (inBracket) {
            out += *p;
            // A "]" right after "[" or "[^" is a member, not the end.
            if (c == ']' && !(p[-1] == '[' || (p[-1] == '^' && p - 2 >= pattern && p[-2] == '['))) inBracket = false;
            continue;
        }
        // A backslash and the character after it are copied as a pair, so an escaped letter is not
        // folded; a trailing backslash falls through to the plain copy.
        if (c == '\\' && p[1]) {
            out += *p++;
            out += *p;
        } else if (c == '[') {
            inBracket = true;
            out += *p;
        } else if (std::isalpha(c)) {
            out += '[';
            out += static_cast<char>(std::toupper(c));
            out += static_cast<char>(std::tolower(c));
            out += ']';
        } else {
            out += *p;
        }
    }
    return out;
}

}  // namespace

namespace prismel::jcamp {

// Compiles in POSIX extended grammar and gets case-insensitivity by rewriting the pattern. A
// malformed pattern throws regex_error, which becomes false; out is left unchanged, as assign
// guarantees.
bool CompileRegex(const char* pattern, bool ignoreCase, std::regex& out) {
    try {
        out.assign(ignoreCase ? FoldCase(pattern) : std::string(pattern), std::regex::extended);
        return true;
    } catch (const std::regex_error&) {
        return false;
    }
}

// Process-wide map created on first use; ReleaseSharedTables clears it when the last CJCAMPCommon
// is destroyed.
std::map<std::string, int>& LabelMap() {
    static std::map<std::string, int> map;
    return map;
}

}  // namespace prismel::jcamp

// ---- CJCAMPDataSet ---------------------------------------------------------

CJCAMPDataSet::CJCAMPDataSet() {
    // Zeroes the whole object first, so every pointer starts null and flags hold no bits. size
    // records the object's size, and ValidateDataSet rejects a set whose size is smaller.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    size = sizeof(*this);
}

CJCAMPDataSet::CJCAMPDataSet(bool owning) : CJCAMPDataSet() { Init(owning, false); }

CJCAMPDataSet::CJCAMPDataSet(const CJCAMPDataSet& source) : CJCAMPDataSet() { CopyFrom(source); }

// FreeData empties the arrays and the pool. The pool object itself is deleted only when the set
// owns it, since an external set shares the caller's data.
CJCAMPDataSet::~CJCAMPDataSet() {
    FreeData();
    if (flags & kOwning) delete pool;
}

CJCAMPDataSet& CJCAMPDataSet::operator=(const CJCAMPDataSet& source) {
    // Returns at once on self-assignment: freeing first would destroy the data that CopyFrom is
    // about to read.
    if (this == &source) return *this;
    FreeData();
    if (flags & kOwning) delete pool;
    // Re-zeroing gives CopyFrom the same starting state as a newly constructed set.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    size = sizeof(*this);
    CopyFrom(source);
    return *this;
}

// Maps a label index to this set's text field for that label. Labels not held as text, such as MP
// at 39, give null.
char** CJCAMPDataSet::TextField(int label) {
    switch (label) {
        case kLabelTitle: return &title;
        case kLabelBlockId: return &blockId;
        case kLabelResolution: return &resolution;
        case kLabelComment: return &comment;
        case kLabelOrigin: return &origin;
        case kLabelOwner: return &owner;
        case 30: return &sourceReference;
        case 31: return &crossReference;
        case 32: return &sampleDescription;
        case 33: return &casName;
        case 34: return &names;
        case 35: return &molForm;
        case 36: return &casRegistryNo;
        case 37: return &wiswesser;
        case 38: return &beilsteinLawsonNo;
        case 44: return &concentrations;
        case 45: return &spectrometer;
        case 46: return &instrumentalParameters;
        case 47: return &samplingProcedure;
        case 48: return &state;
        case 49: return &pathLength;
        case 50: return &pressure;
        case 51: return &temperature;
        case 52: return &dataProcessing;
        case 53: return &xLabel;
        case 54: return &yLabel;
        default: return nullptr;
    }
}

// An owning copy gets its own pool (texts re-pointed into it) and arrays, so the
// two sets never free the same memory; an external copy shares the caller's data.
void CJCAMPDataSet::CopyFrom(const CJCAMPDataSet& source) {
    // Shallow copy first; for an external source this is the whole result, with texts and arrays
    // still pointing at the source's memory.
    std::memcpy(static_cast<void*>(this), &source, sizeof(*this));
    size = sizeof(*this);
    if (!(source.flags & kOwning)) return;
    // Cleared before any allocation, so a failure cannot leave this set pointing at the source's
    // memory.
    pool = nullptr;
    x = y = nullptr;
    // The new pool keeps the source's growth step, or 512 when the source has no pool.
    CTextPool* copy = new (std::nothrow) CTextPool(source.pool ? source.pool->growBy : 512);
    const CTextPool* from = source.pool;
    bool ok = copy != nullptr;
    if (ok && from && from->data && from->capacity > 0) {
        copy->data = static_cast<char*>(std::malloc(static_cast<size_t>(from->capacity)));
        ok = copy->data != nullptr;
        if (ok) {
            std::memcpy(copy->data, from->data, static_cast<size_t>(from->capacity));
            copy->capacity = from->capacity;
            copy->used = from->used;
        }
    }
    // A text inside the source pool moves to the same offset in the copy: a title at from->data +
    // 40 becomes copy->data + 40. Texts outside the pool, or any text when the copy failed, become
    // null.
    auto repoint = [&](char*& field) {
        if (!field) return;
        if (ok && from && from->data && field >= from->data && field < from->data + from->capacity)
            field = copy->data + (field - from->data);
        else
            field = nullptr;
    };
    for (int label = 0; label < kLabelCount; ++label)
        if (char** f = TextField(label)) repoint(*f);
    repoint(privateLabels);
    pool = copy;
    // Arrays are copied only when both exist. If either malloc fails, both are freed, so x and y
    // are never set one without the other.
    if (ok && source.pointCount > 0 && source.x && source.y) {
        const size_t n = static_cast<size_t>(source.pointCount);
        x = static_cast<double*>(std::malloc(n * sizeof(double)));
        y = static_cast<double*>(std::malloc(n * sizeof(double)));
        if (x && y) {
            std::memcpy(x, source.x, n * sizeof(double));
            std::memcpy(y, source.y, n * sizeof(double));
            return;
        }
        std::free(x);
        std::free(y);
        x = y = nullptr;
    }
    // When the source had points but the copy holds no arrays, pointCount drops to 0 so the count
    // and the arrays agree.
    if (source.pointCount > 0 && source.x) pointCount = 0;
}

// An initialized set is reinitialized only with force and a successful Reset; otherwise it returns
// false and leaves the set untouched. Owning sets get a pool if they lack one, plus NaN axis
// values. Every set gets NaN physical constants, the missing value that GetMissingValue reports.
bool CJCAMPDataSet::Init(bool owning, bool force) {
    if (IsInitialized()) {
        if (!force || !Reset()) return false;
    }
    flags = owning ? kOwning : kExternal;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (owning) {
        if (!pool) {
            pool = new (std::nothrow) CTextPool(512);
            if (!pool) return false;
        }
        firstX = lastX = minX = maxX = minY = maxY = xFactor = yFactor = firstY = deltaX = nan;
    }
    meltingPoint = boilingPoint = refractiveIndex = density = molecularWeight = nan;
    flags |= kInitialized;
    return true;
}

bool CJCAMPDataSet::Reset() {
    if (!IsInitialized() || !FreeData()) return false;
    // Zeroes from version to the end of the object; members declared before version keep their
    // values. Clearing flags drops kInitialized and the ownership bits, so Init must run before
    // the set is used again.
    char* start = reinterpret_cast<char*>(&version);
    std::memset(start, 0, sizeof(*this) - static_cast<size_t>(start - reinterpret_cast<char*>(this)));
    flags = 0;
    return true;
}

bool CJCAMPDataSet::FreeData() {
    // External sets return at once because their memory is the caller's. For owning sets the pool
    // is reinitialized rather than deleted, so later texts reuse it.
    if (!(flags & kOwning)) return true;
    std::free(x);
    std::free(y);
    x = y = nullptr;
    if (pool) pool->Init();
    return true;
}

// The Coblentz class sits in the low nibble and the IUPAC letter offset in the next nibble. 0x22
// gives coblentz 2 and iupac 'B' (2 + 0x40); coblentz is a number, not a digit character.
bool CJCAMPDataSet::GetClass(char* coblentz, char* iupac) const {
    if (!IsInitialized() || spectrumClass == 0) return false;
    if (coblentz) *coblentz = static_cast<char>(spectrumClass & 0x0F);
    if (iupac) *iupac = static_cast<char>(((spectrumClass >> 4) & 0x0F) + 0x40);
    return true;
}

// SetClass(2, 'B') stores 2 + (2 << 4) = 34, i.e. 0x22. Values outside 1 to 4 or 'A' to 'C', or an
// uninitialized set, leave spectrumClass unchanged.
bool CJCAMPDataSet::SetClass(int coblentz, int iupacLetter) {
    if (IsInitialized() && coblentz >= 1 && coblentz <= 4 && iupacLetter >= 'A' && iupacLetter <= 'C')
        spectrumClass = static_cast<uint16_t>(coblentz + ((iupacLetter - 64) << 4));
    return true;
}

// ---- CJCAMPCommon ------------------------------------------------------------

CJCAMPCommon::CJCAMPCommon() : file(nullptr), lastError(0), dataSet(nullptr) { ++g_instances; }

// The copy starts with no file but holds the same dataSet pointer, so both objects work on one
// data set.
CJCAMPCommon::CJCAMPCommon(const CJCAMPCommon& source)
    : file(nullptr), lastError(source.lastError), dataSet(source.dataSet) {
    ++g_instances;
}

// Closes its own file. The last live instance then frees the shared label table, which
// GetNormalizedLabel rebuilds on next use, and clears the label map.
CJCAMPCommon::~CJCAMPCommon() {
    if (file) Close();
    if (--g_instances == 0) ReleaseSharedTables();
}

// The open file stays with its owner: two objects closing one stream would be a double close.
CJCAMPCommon& CJCAMPCommon::operator=(const CJCAMPCommon& source) {
    lastError = source.lastError;
    dataSet = source.dataSet;
    return *this;
}

bool CJCAMPCommon::Open(const char* path, bool forReading) {
    // A null path or an already open file fails without touching file. Success resets lastError to
    // 0.
    if (!path) {
        lastError = kJcampBadArgument;
        return false;
    }
    if (file) {
        lastError = kJcampAlreadyOpen;
        return false;
    }
    // Binary streams: the writer puts CR LF itself, the reader drops the CR.
    file = std::fopen(path, forReading ? "rb" : "wb");
    lastError = file ? 0 : kJcampOpenFailed;
    return file != nullptr;
}

bool CJCAMPCommon::Close() {
    if (!file) {
        lastError = kJcampNotOpen;
        return false;
    }
    // file is cleared even when fclose fails, since the stream is disassociated either way and a
    // second fclose would be undefined.
    const int rc = std::fclose(file);
    file = nullptr;
    if (rc != 0) {
        lastError = kJcampCloseFailed;
        return false;
    }
    lastError = 0;
    return true;
}

// offset is passed to the current data set's pool; null when there is no data set or pool.
char* CJCAMPCommon::GetText(int offset) {
    if (!dataSet || !dataSet->pool) return nullptr;
    return const_cast<char*>(dataSet->pool->String(offset));
}

// Gives 0 when there is no data set, pool or text; otherwise gives the pool's result.
int CJCAMPCommon::AddText(const char* text) {
    if (!dataSet || !dataSet->pool || !text) return 0;
    return dataSet->pool->AddString(text);
}

// Returns 1 plus the index of the first pattern found anywhere in text, 0 when none matches, and
// -1 with lastError on null input or a pattern that fails to compile. Empty patterns are skipped
// but keep their position. Each pattern is compiled anew on every call.
int CJCAMPCommon::MatchPatterns(const char* const* patterns, const char* text, bool ignoreCase) {
    if (!patterns || !text) {
        lastError = kJcampMissingValue;
        return -1;
    }
    for (int i = 0; patterns[i]; ++i) {
        if (!*patterns[i]) continue;
        std::regex re;
        if (!prismel::jcamp::CompileRegex(patterns[i], ignoreCase, re)) {
            lastError = kJcampBadPattern;
            return -1;
        }
        if (std::regex_search(text, re)) return i + 1;
    }
    return 0;
}

// Always case-insensitive. Subtracting one turns no match into *index = -1 with a true result, so
// callers must treat -1 as unknown.
bool CJCAMPCommon::ParsePattern(const char* const* patterns, const char* text, int* index) {
    if (!text || !index) {
        lastError = kJcampMissingValue;
        return false;
    }
    const int m = MatchPatterns(patterns, text, true);
    if (m < 0) return false;
    *index = m - 1;
    return true;
}

// Exact, case-insensitive comparison; empty names are skipped, so "" never matches index 0. text
// must not be null, which ParseIndexed checks.
int CJCAMPCommon::FindName(const char* const* names, int count, const char* text) {
    for (int i = 0; i < count; ++i)
        if (*names[i] && strcasecmp(names[i], text) == 0) return i;
    return -1;
}

// A value equal to one of the written names reads as that name's index. Other
// values go through the patterns, each of which has to cover the whole value:
// searched anywhere, "M|METERS" would take MINUTES and "H|HOURS" HZ.
bool CJCAMPCommon::ParseIndexed(const char* const* names, int count, const char* const* patterns,
                                const char* text, int* index) {
    if (!text || !index) {
        lastError = kJcampMissingValue;
        return false;
    }
    const int exact = FindName(names, count, text);
    if (exact >= 0) {
        *index = exact;
        return true;
    }
    // Holds at most 16 anchored patterns plus the terminator. Empty patterns stay empty so
    // MatchPatterns still skips them; "^()$" would otherwise match an empty value.
    std::string anchored[16];
    const char* list[17];
    int n = 0;
    for (; patterns[n] && n < 16; ++n) {
        anchored[n] = *patterns[n] ? "^(" + std::string(patterns[n]) + ")$" : std::string();
        list[n] = anchored[n].c_str();
    }
    list[n] = nullptr;
    return ParsePattern(list, text, index);
}

bool CJCAMPCommon::ParseDataType(const char* text, int* index) {
    return ParseIndexed(kDataTypeNames, kDataTypeCount, kDataTypePatterns, text, index);
}

bool CJCAMPCommon::ParseXUnits(const char* text, int* index) {
    return ParseIndexed(kXUnitNames, kXUnitCount, kXUnitPatterns, text, index);
}

bool CJCAMPCommon::ParseYUnits(const char* text, int* index) {
    return ParseIndexed(kYUnitNames, kYUnitCount, kYUnitPatterns, text, index);
}

// Case-sensitive exact comparison; an unknown form gives *index = -1 but still returns true.
bool CJCAMPCommon::ParseDataForm(const char* text, int* index) {
    if (!text || !index) {
        lastError = kJcampMissingValue;
        return false;
    }
    *index = -1;
    for (int i = 0; i < kDataFormCount; ++i)
        if (std::strcmp(kDataFormNames[i], text) == 0) {
            *index = i;
            break;
        }
    return true;
}

const char* CJCAMPCommon::GetLabelName(int index) {
    return index >= 0 && index < kLabelCount ? kLabelNames[index] : nullptr;
}

// The first call builds the table and so allocates. Returns null on a bad index or a failed
// allocation.
const char* CJCAMPCommon::GetNormalizedLabel(int index) {
    if (index < 0 || index >= kLabelCount || !BuildLabelTable()) return nullptr;
    return g_normalized[index];
}

bool CJCAMPCommon::BuildLabelTable() {
    if (g_normalizedBuffer) return true;
    size_t total = 0;
    // Normalizing only drops characters, so each label fits in its own length plus a terminator.
    // "DATA TYPE" becomes "DATATYPE" and "JCAMP-DX" becomes "JCAMPDX"; the empty entry 24 takes
    // one byte.
    for (const char* name : kLabelNames) total += std::strlen(name) + 1;
    g_normalizedBuffer = static_cast<char*>(std::calloc(total, 1));
    if (!g_normalizedBuffer) return false;
    char* out = g_normalizedBuffer;
    for (int i = 0; i < kLabelCount; ++i) {
        NormalizeLabel(kLabelNames[i], out);
        g_normalized[i] = out;
        out += std::strlen(out) + 1;
    }
    return true;
}

void CJCAMPCommon::FreeLabelTable() {
    std::free(g_normalizedBuffer);
    g_normalizedBuffer = nullptr;
    // The pointers are cleared too, so GetNormalizedLabel rebuilds the table instead of reading
    // freed memory.
    for (const char*& p : g_normalized) p = nullptr;
}

void CJCAMPCommon::ReleaseSharedTables() {
    FreeLabelTable();
    prismel::jcamp::LabelMap().clear();
}

bool CJCAMPCommon::NormalizeLabel(const char* name, char* out) {
    // out needs strlen(name) + 1 bytes; the result is uppercase and never longer than name.
    if (!name || !out) return false;
    for (; *name; ++name) {
        const unsigned char c = static_cast<unsigned char>(*name);
        if (!IsLabelBlank(c)) *out++ = static_cast<char>(std::toupper(c));
    }
    *out = '\0';
    return true;
}

bool CJCAMPCommon::NormalizeLabelInPlace(char* name) {
    if (!name) return false;
    // Reads from a copy and writes back over name; the result is never longer, so it fits.
    const std::string copy(name);
    return NormalizeLabel(copy.c_str(), name);
}

const char* CJCAMPCommon::GetDataTypeName(int index) {
    return index >= 0 && index < kDataTypeCount ? kDataTypeNames[index] : nullptr;
}
const char* CJCAMPCommon::GetXUnitName(int index) {
    return index >= 0 && index < kXUnitCount ? kXUnitNames[index] : nullptr;
}
const char* CJCAMPCommon::GetYUnitName(int index) {
    return index >= 0 && index < kYUnitCount ? kYUnitNames[index] : nullptr;
}
const char* CJCAMPCommon::GetDataFormName(int index) {
    return index >= 0 && index < kDataFormCount ? kDataFormNames[index] : nullptr;
}
const char* CJCAMPCommon::GetCopyrightFormat(int index) { return index == 0 || index == 1 ? kCopyrightFormats[index] : nullptr; }

const char* CJCAMPCommon::GetVersionText() {
    static char text[8] = {};
    // Filled on first call: "%d.%d%d" with 4, 2, 4 gives "4.24", which fits the 8-byte array.
    if (!text[0]) std::snprintf(text, sizeof text, "%d.%d%d", 4, 2, 4);
    return text;
}

// NaN marks a missing value, as stored by Init. Test it with std::isnan, since NaN never compares
// equal to itself.
double CJCAMPCommon::GetMissingValue() { return std::numeric_limits<double>::quiet_NaN(); }

char CJCAMPCommon::EncodeDigit(int form, int digit, bool positive) {
    // Digits outside 0 to 9 and unknown forms give '?'. For example, SQZ 3 gives 'C' when positive
    // and 'c' when negative, DIF 0 gives '%', and DUP 2 gives 'T'.
    if (digit < 0 || digit > 9) return '?';
    switch (form) {
        case kFormAffn:
        case kFormPac: return static_cast<char>(digit);
        case kFormSqz: return (positive ? kSqzPositive : kSqzNegative)[digit];
        case kFormDif: return (positive ? kDifPositive : kDifNegative)[digit];
        case kFormDup: return kDup[digit];
        default: return '?';
    }
}

bool CJCAMPCommon::ValidateDataSet(const CJCAMPDataSet* set, bool owningCheck, bool ownerRequired) {
    if (!set || set->size < sizeof(CJCAMPDataSet) || !set->IsInitialized()) return false;
    // With owningCheck, only the owning bit decides. Otherwise the set must be external and
    // filled: non-empty title and origin, points with both arrays, a time other than -1, and an
    // owner when ownerRequired is set.
    if (owningCheck) return (set->flags & CJCAMPDataSet::kOwning) != 0;
    if (!(set->flags & CJCAMPDataSet::kExternal)) return false;
    if (!set->title || !*set->title || !set->origin || !*set->origin) return false;
    if (set->pointCount <= 0 || !set->x || !set->y || set->time == -1) return false;
    if (ownerRequired && (!set->owner || !*set->owner)) return false;
    if (set->dataType < 1 || set->dataType > 11 || set->xUnits < 0 || set->xUnits > 11 || set->yUnits < 0 ||
        set->yUnits > 7)
        return false;
    // 0 means no class. Otherwise only the low byte may be set, with coblentz 1 to 4 and iupac 1
    // to 3: 0x22 passes, while 0x122 fails on its high byte.
    if (set->spectrumClass != 0) {
        const int coblentz = set->spectrumClass & 0x0F;
        const int iupac = (set->spectrumClass >> 4) & 0x0F;
        if ((set->spectrumClass >> 8) != 0 || coblentz < 1 || coblentz > 4 || iupac < 1 || iupac > 3) return false;
    }
    return true;
}

namespace prismel {

OrdinalSpan JcampCommonOrdinals() {
    // Static, so the returned span stays valid. Parentheses around the template thunks keep a
    // comma such as Construct<CJCAMPDataSet, bool> from splitting the macro arguments.
    static const PrismelOrdinal entries[] = {
        PRISMEL_PLAIN(59, "CJCAMPCommon::CJCAMPCommon", (Construct<CJCAMPCommon>)),
        PRISMEL_PLAIN(60, "CJCAMPCommon::CJCAMPCommon(const&)", (CopyConstruct<CJCAMPCommon>)),
        PRISMEL_PLAIN(90, "CJCAMPCommon::~CJCAMPCommon", (Destroy<CJCAMPCommon>)),
        PRISMEL_PLAIN(110, "CJCAMPCommon::operator=", (Assign<CJCAMPCommon>)),
        PRISMEL_MEMBER(293, "CJCAMPCommon::Open", &CJCAMPCommon::Open),
        PRISMEL_MEMBER(167, "CJCAMPCommon::Close", &CJCAMPCommon::Close),
        PRISMEL_MEMBER(219, "CJCAMPCommon::GetLastError", &CJCAMPCommon::GetLastError),
        PRISMEL_MEMBER(172, "CJCAMPCommon::GetText", &CJCAMPCommon::GetText),
        PRISMEL_MEMBER(173, "CJCAMPCommon::AddText", &CJCAMPCommon::AddText),
        PRISMEL_MEMBER(291, "CJCAMPCommon::MatchPatterns", &CJCAMPCommon::MatchPatterns),
        PRISMEL_MEMBER(321, "CJCAMPCommon::ParsePattern", &CJCAMPCommon::ParsePattern),
        PRISMEL_MEMBER(320, "CJCAMPCommon::ParseDataType", &CJCAMPCommon::ParseDataType),
        PRISMEL_MEMBER(323, "CJCAMPCommon::ParseXUnits", &CJCAMPCommon::ParseXUnits),
        PRISMEL_MEMBER(324, "CJCAMPCommon::ParseYUnits", &CJCAMPCommon::ParseYUnits),
        PRISMEL_MEMBER(322, "CJCAMPCommon::ParseDataForm", &CJCAMPCommon::ParseDataForm),
        PRISMEL_PLAIN(233, "CJCAMPCommon::GetLabelName", &CJCAMPCommon::GetLabelName),
        PRISMEL_PLAIN(199, "CJCAMPCommon::GetNormalizedLabel", &CJCAMPCommon::GetNormalizedLabel),
        PRISMEL_PLAIN(190, "CJCAMPCommon::BuildLabelTable", &CJCAMPCommon::BuildLabelTable),
        PRISMEL_PLAIN(160, "CJCAMPCommon::FreeLabelTable", &CJCAMPCommon::FreeLabelTable),
        PRISMEL_PLAIN(176, "CJCAMPCommon::ReleaseSharedTables", &CJCAMPCommon::ReleaseSharedTables),
        PRISMEL_PLAIN(156, "CJCAMPCommon::NormalizeLabel", &CJCAMPCommon::NormalizeLabel),
        PRISMEL_PLAIN(155, "CJCAMPCommon::NormalizeLabelInPlace", &CJCAMPCommon::NormalizeLabelInPlace),
        PRISMEL_PLAIN(212, "CJCAMPCommon::GetDataTypeName", &CJCAMPCommon::GetDataTypeName),
        PRISMEL_PLAIN(266, "CJCAMPCommon::GetXUnitName", &CJCAMPCommon::GetXUnitName),
        PRISMEL_PLAIN(267, "CJCAMPCommon::GetYUnitName", &CJCAMPCommon::GetYUnitName),
        PRISMEL_PLAIN(260, "CJCAMPCommon::GetDataFormName", &CJCAMPCommon::GetDataFormName),
        PRISMEL_PLAIN(242, "CJCAMPCommon::GetCopyrightFormat", &CJCAMPCommon::GetCopyrightFormat),
        PRISMEL_PLAIN(206, "CJCAMPCommon::GetVersionText", &CJCAMPCommon::GetVersionText),
        PRISMEL_PLAIN(238, "CJCAMPCommon::GetMissingValue", &CJCAMPCommon::GetMissingValue),
        PRISMEL_PLAIN(191, "CJCAMPCommon::EncodeDigit", &CJCAMPCommon::EncodeDigit),
        PRISMEL_PLAIN(157, "CJCAMPCommon::ValidateDataSet", &CJCAMPCommon::ValidateDataSet),
        PRISMEL_PLAIN(61, "CJCAMPDataSet::CJCAMPDataSet", (Construct<CJCAMPDataSet>)),
        PRISMEL_PLAIN(62, "CJCAMPDataSet::CJCAMPDataSet(bool)", (Construct<CJCAMPDataSet, bool>)),
        PRISMEL_PLAIN(91, "CJCAMPDataSet::~CJCAMPDataSet", (Destroy<CJCAMPDataSet>)),
        PRISMEL_PLAIN(111, "CJCAMPDataSet::operator=", (Assign<CJCAMPDataSet>)),
        PRISMEL_MEMBER(274, "CJCAMPDataSet::Init", &CJCAMPDataSet::Init),
        PRISMEL_MEMBER(174, "CJCAMPDataSet::Reset", &CJCAMPDataSet::Reset),
        PRISMEL_MEMBER(161, "CJCAMPDataSet::FreeData", &CJCAMPDataSet::FreeData),
        PRISMEL_MEMBER(281, "CJCAMPDataSet::IsInitialized", &CJCAMPDataSet::IsInitialized),
        PRISMEL_MEMBER(200, "CJCAMPDataSet::GetClass", &CJCAMPDataSet::GetClass),
        PRISMEL_MEMBER(334, "CJCAMPDataSet::SetClass", &CJCAMPDataSet::SetClass),
    };
    return entries;
}

}  // namespace prismel
