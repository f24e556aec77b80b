/*
 * Provides the library's C-callable helpers for time, numbers, directories, the numeric locale and
 * sensor rows, plus CTextPool, a growable pool of strings, and the ordinal table that pairs each
 * fixed number and name with an entry point. CreateDirectoryTree turns backslashes into slashes
 * and hands the path to createTree, which creates each missing parent recursively.
 * BeginNumericLocale and EndNumericLocale share a per-thread stack of guards, so they must be
 * called in pairs, innermost first, each end call receiving the pointer its begin call returned.
 * CTextPool keeps strings end to end in one realloc'd block and returns byte offsets rather than
 * pointers, so offsets stay valid when the block moves.
 */
#include "prismel/library.h"

#include <sys/stat.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "ordinal_thunks.h"
#include "platform/win/locale.h"
#include "prismel/hardware_text.h"
#include "prismel/linearization.h"

namespace {

// Start-up: only the time-zone information. The locale is left as the program
// set it; the numeric guard gives the "." that file texts need.
__attribute__((constructor)) void startLibrary() { tzset(); }

// Guards taken by BeginNumericLocale on this thread, innermost last.
thread_local std::vector<std::unique_ptr<win::NumericLocaleGuard>> t_numericGuards;

// True only when stat succeeds and the entry is a directory; a failed stat (missing path, no
// permission) reads as false.
bool isDirectory(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

// Creates the path and any missing ancestors, outermost first, by recursing on the part before the
// last slash. Trailing slashes are stripped first, though "/" keeps its one slash. An existing
// entry of any kind counts as success, and a slash at position 0 ends the recursion, so the root
// is never created. Example: "a/b/c/" becomes "a/b/c", recurses to "a/b" and then "a", and makes
// them in that order.
bool createTree(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.empty()) return false;
    if (exists(path)) return true;
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        if (!createTree(path.substr(0, slash))) return false;
    }
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    // Another process may create the same directory between the exists check and mkdir; EEXIST is
    // accepted only when what now exists is a directory.
    return errno == EEXIST && isDirectory(path);
}

}  // namespace

PRISMEL_BEGIN_C

PRISMEL_API uint32_t GetLibraryVersion(void) { return 0x01080200u; }

// Formats an offset given in seconds west of UTC, the sign used by the C timezone variable, or the
// system's own offset when -1 is passed. The text goes into a per-thread buffer that the next call
// on the same thread overwrites. Example: -19800 gives hours -(-19800/3600) = 5 and minutes |-330
// - (-5*60)| = 30, so "GMT +05:30".
PRISMEL_API const char* FormatTimeZone(int seconds) {
    thread_local char text[32];
    if (seconds == -1) {
        tzset();
        seconds = static_cast<int>(timezone);
    }
    const int hours = -seconds / 3600;
    const int minutes = std::abs(seconds / 60 - (seconds / 3600) * 60);
    // %+03d always prints a sign and at least two digits, so 5 becomes "+05"; a failed format
    // leaves an empty string rather than stale text.
    if (std::snprintf(text, sizeof text, "GMT %+03d:%02d", hours, minutes) < 0) text[0] = '\0';
    return text;
}

// Converts a local calendar time to seconds since the epoch through mktime; month is 1-based and
// year is the full year. A null pointer gives -1, the same value mktime returns for a time it
// cannot represent.
PRISMEL_API int64_t MakeTime(const PrismelDateTime* t) {
    if (!t) return -1;
    std::tm tm{};
    tm.tm_sec = t->second;
    tm.tm_min = t->minute;
    tm.tm_hour = t->hour;
    tm.tm_mday = t->day;
    tm.tm_mon = t->month - 1;
    tm.tm_year = t->year - 1900;
    tzset();
    // tm_isdst comes from whether the local zone has a daylight-saving rule at all, not from the
    // given date, so in such a zone mktime reads the fields as daylight time.
    tm.tm_isdst = daylight ? 1 : 0;
    return static_cast<int64_t>(std::mktime(&tm));
}

// True when the value lies within tolerance of a whole number on either side; integerPart, when
// given, receives the part truncated toward zero, not the nearest integer. Example: 2.9996 with
// tolerance 0.001 has fraction 0.9996 > 0.999, so the result is true with integerPart 2. A
// tolerance of magnitude 1 or more returns false before integerPart is written.
PRISMEL_API bool IsNearlyIntegral(double value, double tolerance, double* integerPart) {
    if (std::fabs(tolerance) >= 1.0) return false;
    double whole = 0.0;
    // The fractional part keeps the value's sign; its size is what is judged,
    // so -2.9996 is as near to a whole number as 2.9996.
    const double fraction = std::fabs(std::modf(value, &whole));
    if (integerPart) *integerPart = whole;
    // The fraction == 0.0 test keeps exact integers true even when the tolerance is zero or
    // negative.
    return fraction == 0.0 || fraction < tolerance || fraction > 1.0 - tolerance;
}

// Null gives false; Windows-style separators are accepted by turning every backslash into a slash
// before the recursive creation.
PRISMEL_API bool CreateDirectoryTree(const char* path) {
    if (!path) return false;
    std::string p = path;
    for (char& c : p)
        if (c == '\\') c = '/';
    return createTree(p);
}

// When the decimal point already is '.', returns null and pushes nothing. Otherwise it returns a
// malloc'd copy of the current LC_NUMERIC name and pushes a guard onto this thread's stack. Pass
// the result, null or not, to EndNumericLocale: null pops nothing, so the stack stays balanced.
PRISMEL_API char* BeginNumericLocale(void) {
    if (win::DecimalPoint() == '.') return nullptr;
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    char* saved = ::strdup(current ? current : "");
    if (!saved) return nullptr;
    // The guard is made only after the copy has succeeded, so a failed strdup leaves the stack
    // unchanged.
    auto guard = std::make_unique<win::NumericLocaleGuard>();
    t_numericGuards.push_back(std::move(guard));
    return saved;
}

PRISMEL_API void EndNumericLocale(char* saved) {
    if (!saved) return;
    // Pops the innermost guard of this thread; the saved string is only freed here and plays no
    // other part.
    if (!t_numericGuards.empty()) t_numericGuards.pop_back();
    std::free(saved);
}

PRISMEL_API uint16_t GetSensorRowCount(void) { return CSensorSizeInfo::kRowCount; }

// Fills whichever outputs are non-null for one sensor-size row. Without name the call succeeds
// once the numeric fields are written. With name, bufferSize must be given and must exceed the
// name's length; otherwise it receives that length, terminator excluded, and 0 is returned.
// Example: a 10-character name needs *bufferSize of at least 11.
PRISMEL_API int GetSensorRow(int row, uint16_t* typeCode, uint16_t* group, int* groupAndRow, char* name,
                             int* bufferSize) {
    if (row < 0 || row > 27 || (row & 0x8000)) return 0;
    if (typeCode) *typeCode = static_cast<uint16_t>(CSensorSizeInfo::GetTypeCodeAt(row));
    if (group) *group = static_cast<uint16_t>(CSensorSizeInfo::GetGroupAt(row));
    if (groupAndRow) *groupAndRow = CSensorSizeInfo::GetGroupAndRow(row);
    if (!name) return 1;
    const char* full = CSensorSizeInfo::GetFullNameAt(row);
    if (!bufferSize || !full) return 0;
    const int length = static_cast<int>(std::strlen(full));
    if (length < *bufferSize) {
        std::memcpy(name, full, static_cast<size_t>(length) + 1);
        return 1;
    }
    *bufferSize = length;
    return 0;
}

PRISMEL_END_C

CTextPool::CTextPool(int step) : growBy(step > 0 ? step : 512), capacity(0), used(0), data(nullptr) {}

CTextPool::~CTextPool() { std::free(data); }

// Discards the buffer and empties the pool like Free, and also sets the growth step back to 512,
// dropping any step given to the constructor.
void CTextPool::Init() {
    std::free(data);
    data = nullptr;
    growBy = 512;
    capacity = 0;
    used = 0;
}

// Adds whole multiples of growBy, enough for needed more bytes. Example with growBy 512: needed
// 1300 gives 1300/512 + 1 = 3 steps, 1536 bytes, while needed 512 takes a single step. The first
// allocation writes an empty string at offset 0 and counts it as used, so offset 0 always names
// the empty string.
bool CTextPool::Grow(int needed) {
    if (needed < 0) return false;
    const int64_t steps = needed > growBy ? needed / growBy + 1 : 1;
    const int64_t newCapacity = capacity + steps * growBy;
    // Offsets are ints, so the capacity must stay within INT32_MAX; a larger request fails instead
    // of wrapping.
    if (newCapacity > INT32_MAX) return false;
    char* grown = static_cast<char*>(std::realloc(data, static_cast<size_t>(newCapacity)));
    if (!grown) return false;
    const bool first = data == nullptr;
    data = grown;
    capacity = static_cast<int>(newCapacity);
    if (first) {
        data[0] = '\0';
        used = 1;
    }
    return true;
}

// Appends text with its terminator and returns its byte offset; 0 means failure (null text, too
// long, no memory), because offset 0 is the reserved empty string. On an empty pool the reserved
// byte is added to needed: a 3-character string asks Grow for 4 + 1 = 5 bytes and is stored at
// offset 1. Keep offsets, not pointers, since growth may move the block.
int CTextPool::AddString(const char* text) {
    if (!text) return 0;
    const size_t length = std::strlen(text) + 1;
    if (length > static_cast<size_t>(INT32_MAX) - 1) return 0;
    const int64_t needed = static_cast<int64_t>(length) + (data ? 0 : 1);
    const int64_t room = data ? capacity - used : 0;
    if (needed > room) {
        if (!Grow(static_cast<int>(needed - room))) return 0;
    }
    const int offset = used;
    std::memcpy(data + offset, text, length);
    used += static_cast<int>(length);
    return offset;
}

// Unlike Init it keeps growBy; false when nothing was allocated.
bool CTextPool::Free() {
    if (!data) return false;
    std::free(data);
    data = nullptr;
    capacity = 0;
    used = 0;
    return true;
}

namespace prismel {

// The array is static, so the span returned below stays valid for the life of the program.
OrdinalSpan LibraryOrdinals() {
    static const PrismelOrdinal entries[] = {
        PRISMEL_PLAIN(1, "GetLibraryVersion", GetLibraryVersion),
        PRISMEL_PLAIN(2, "FormatTimeZone", FormatTimeZone),
        PRISMEL_PLAIN(3, "MakeTime", MakeTime),
        PRISMEL_PLAIN(4, "IsNearlyIntegral", IsNearlyIntegral),
        PRISMEL_PLAIN(5, "CreateDirectoryTree", CreateDirectoryTree),
        PRISMEL_PLAIN(6, "BeginNumericLocale", BeginNumericLocale),
        PRISMEL_PLAIN(7, "EndNumericLocale", EndNumericLocale),
        PRISMEL_PLAIN(8, "WriteLinearizationFile", WriteLinearizationFile),
        PRISMEL_PLAIN(9, "GetSensorRowCount", GetSensorRowCount),
        PRISMEL_PLAIN(10, "GetSensorRow", GetSensorRow),
        PRISMEL_PLAIN(75, "CTextPool::CTextPool", (Construct<CTextPool, int>)),
        PRISMEL_MEMBER(137, "CTextPool::Init", &CTextPool::Init),
        PRISMEL_MEMBER(276, "CTextPool::AddString", &CTextPool::AddString),
        PRISMEL_MEMBER(180, "CTextPool::Grow", &CTextPool::Grow),
        PRISMEL_MEMBER(165, "CTextPool::Free", &CTextPool::Free),
    };
    return entries;
}

}  // namespace prismel
