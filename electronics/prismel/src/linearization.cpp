/*
 * Loads per-sensor linearization files and applies them as one cubic polynomial per value, and
 * writes files in the same layout. A file holds a header whose first four little-endian 32-bit
 * words are magic, version, pixel count and row count, then a fixed text block, then four
 * little-endian floats per pixel. Loading runs LoadForSensor or LoadFile, then BuildPath, then
 * LoadFromPath, which calls ReadHeader, ReadText, ReadData and BuildTable in that order; each step
 * sets lastError when it fails, and a failed load leaves the object cleared. BuildTable widens the
 * coefficients to doubles and repeats them for every row, so Apply and ApplyTo take exactly pixels
 * × rows values.
 */
#include "prismel/linearization.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ordinal_thunks.h"
#include "prismel/app_param.h"
#include "prismel/hardware_text.h"

namespace {

// Builds the word byte by byte, so the result does not depend on the host's byte order and needs
// no alignment.
uint32_t getU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// The inverse of getU32: the lowest byte is written first.
void putU32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// memcpy carries the bit pattern into the float without the alignment and aliasing rules a pointer
// cast would be bound by.
float getFloat(const uint8_t* p) {
    const uint32_t bits = getU32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Bytes left from the current position, or -1 when the stream cannot tell.
long remaining(FILE* f) {
    // Measures by seeking to the end, then returns to the starting position so the caller's next
    // read continues where it left off.
    const long here = std::ftell(f);
    if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
    const long end = std::ftell(f);
    std::fseek(f, here, SEEK_SET);
    return end < here ? -1 : end - here;
}

// Both counts must be positive and their product at most kMaxValues. The product is taken in 64
// bits, so two large counts cannot overflow into a small, accepted value. Example: 2048 pixels × 3
// rows = 6144 values.
bool countsAcceptable(int32_t pixels, int32_t rows) {
    return pixels > 0 && rows > 0 && static_cast<int64_t>(pixels) * rows <= CLinearization::kMaxValues;
}

}  // namespace

// Takes the data directory from the application parameters; without one, lastError starts as
// kNoDataPath and every later BuildPath fails.
CLinearization::CLinearization()
    : lastError(0), dataPath(nullptr), valueCount(0), header(nullptr), text(nullptr), table(nullptr) {
    CAppParam param;
    if (param.IsValid() && param.GetDataPath()) {
        dataPath = ::strdup(param.GetDataPath());
    }
    if (!dataPath) lastError = kNoDataPath;
}

// Clear frees only the table; header, text and dataPath are kept for the object's lifetime and
// freed here.
CLinearization::~CLinearization() {
    Clear();
    std::free(header);
    std::free(dataPath);
    std::free(text);
}

// Like Clear, but it also forgets the last error.
bool CLinearization::Reset() {
    lastError = 0;
    return Clear();
}

// Header and text stay allocated but zeroed, so the next load reuses them. With the header zeroed,
// headerWord(0) reads 0, which GetInfo treats as not loaded.
bool CLinearization::Clear() {
    std::free(table);
    table = nullptr;
    if (header) std::memset(header, 0, kHeaderSize);
    if (text) std::memset(text, 0, kTextSize);
    valueCount = 0;
    return true;
}

bool CLinearization::IsLoaded() { return valueCount > 0 && table; }

// Reads word index of the header, little-endian; 0 while no header has been allocated.
uint32_t CLinearization::headerWord(int index) const { return header ? getU32(header + 4 * index) : 0; }

// Joins dataPath and name with no separator added, so any separator must already end dataPath. A
// sensor file gets the fixed ".TLC" extension and may not be given another; asking for both is
// kInternal. The returned string is malloc'd and the caller frees it.
char* CLinearization::BuildPath(const char* name, const char* extension, bool sensorFile) {
    if (!name || (extension && sensorFile)) {
        lastError = kInternal;
        return nullptr;
    }
    if (!dataPath) {
        lastError = kNoDataPath;
        return nullptr;
    }
    std::string path = std::string(dataPath) + name;
    if (sensorFile) {
        path += ".TLC";
    } else if (extension) {
        path += extension;
    }
    char* result = ::strdup(path.c_str());
    if (!result) lastError = kNoMemory;
    return result;
}

// Builds the name "<short code>_<formatted size>" from the sensor tables and loads that .TLC file
// from the data directory; negative arguments are refused before any lookup.
bool CLinearization::LoadForSensor(int sensorType, int sensorSize) {
    lastError = 0;
    Clear();
    if (sensorType < 0 || sensorSize < 0) {
        lastError = kBadArgument;
        return false;
    }
    const char* shortCode = CSensorSizeInfo::GetShortCode(sensorType);
    if (!shortCode || !dataPath) {
        lastError = kNoDataPath;
        return false;
    }
    char size[16];
    CSensorSizeInfo::FormatSensorSize(sensorSize, size);
    const std::string name = std::string(shortCode) + "_" + size;
    char* path = BuildPath(name.c_str(), nullptr, true);
    if (!path) return false;
    const bool ok = LoadFromPath(path);
    std::free(path);
    return ok;
}

// Example: "C:\cal\x.lin" and "x.lin" both load dataPath + "x.lin". A path that ends in a
// separator has no name left and is refused as a bad argument.
bool CLinearization::LoadFile(const char* path) {
    lastError = 0;
    Clear();
    if (!path) {
        lastError = kBadArgument;
        return false;
    }
    // Only the name and extension count: the file always comes from the data directory.
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    if (!*name) {
        lastError = kBadArgument;
        return false;
    }
    char* full = BuildPath(name, nullptr, false);
    if (!full) return false;
    const bool ok = LoadFromPath(full);
    std::free(full);
    return ok;
}

// Opens the file and maps the open failure to a code: missing, denied or other. The header and
// text buffers are allocated on first use and kept afterwards. The read steps short-circuit, so
// each one can rely on the checks of the steps before it. Any failure clears the partial result,
// and the float buffer from ReadData is freed in every case because BuildTable copies it.
bool CLinearization::LoadFromPath(const char* path) {
    if (!path) {
        lastError = kInternal;
        return false;
    }
    Clear();
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        lastError = errno == ENOENT ? kFileMissing : (errno == EACCES || errno == EPERM) ? kFileDenied : kFileOpen;
        return false;
    }
    if (!header) header = static_cast<uint8_t*>(std::calloc(1, kHeaderSize));
    if (!text) text = static_cast<char*>(std::calloc(1, kTextSize));
    float* buffer = nullptr;
    bool ok = header && text;
    if (!ok) lastError = kNoMemory;
    ok = ok && ReadHeader(f) && ReadText(f) && ReadData(f, &buffer) && BuildTable(buffer);
    std::free(buffer);
    std::fclose(f);
    if (!ok) Clear();
    return ok;
}

// A short header, wrong magic, wrong version or counts that fail countsAcceptable each get their
// own error code, and all are caught before any data is read.
bool CLinearization::ReadHeader(FILE* f) {
    if (!f || !header) {
        lastError = kInternal;
        return false;
    }
    if (std::fread(header, 1, kHeaderSize, f) != static_cast<size_t>(kHeaderSize)) {
        lastError = kFileShort;
        return false;
    }
    if (headerWord(0) != kMagic) {
        lastError = kBadMagic;
        return false;
    }
    if (headerWord(1) != kVersion) {
        lastError = kBadVersion;
        return false;
    }
    if (!countsAcceptable(static_cast<int32_t>(headerWord(2)), static_cast<int32_t>(headerWord(3)))) {
        lastError = kBadCounts;
        return false;
    }
    return true;
}

// The text block has a fixed size, so a short file fails here with kFileShort.
bool CLinearization::ReadText(FILE* f) {
    if (!f || !header || !text) {
        lastError = kInternal;
        return false;
    }
    if (std::fread(text, 1, kTextSize, f) != static_cast<size_t>(kTextSize)) {
        lastError = kFileShort;
        return false;
    }
    text[kTextSize - 1] = '\0';  // a stranger's block need not be terminated
    return true;
}

// Reads 16 bytes, four floats, per pixel rather than per value, because every row shares the pixel
// coefficients. Example: 1024 pixels read 16384 bytes whatever the row count. The counts are
// checked again because this step is also exposed as its own member and may be called alone.
bool CLinearization::ReadData(FILE* f, float** buffer) {
    if (!f || !header || !buffer) {
        lastError = kInternal;
        return false;
    }
    const int32_t pixels = static_cast<int32_t>(headerWord(2));
    if (!countsAcceptable(pixels, static_cast<int32_t>(headerWord(3)))) {
        lastError = kBadCounts;
        return false;
    }
    const size_t bytes = static_cast<size_t>(pixels) * 16;
    // A file shorter than its block is known before anything is allocated.
    const long left = remaining(f);
    // A left of -1 (a stream that cannot be measured) skips this check and leaves it to fread.
    if (left >= 0 && static_cast<unsigned long>(left) < bytes) {
        lastError = kFileShort;
        return false;
    }
    uint8_t* raw = static_cast<uint8_t*>(std::malloc(bytes));
    if (!raw) {
        lastError = kNoMemory;
        return false;
    }
    if (std::fread(raw, 1, bytes, f) != bytes) {
        std::free(raw);
        lastError = kFileShort;
        return false;
    }
    // Little-endian on disk: convert in place to host floats.
    float* values = reinterpret_cast<float*>(raw);
    // Each float is read before its four bytes are rewritten, so the conversion needs no second
    // buffer.
    for (size_t i = 0; i < bytes / 4; ++i) {
        const float v = getFloat(raw + 4 * i);
        std::memcpy(values + i, &v, sizeof v);
    }
    *buffer = values;
    return true;
}

// In the table, value i uses coefficients table[4i] to table[4i+3]. The first pixels × 4 are
// widened from the floats, and each further row is a memcpy of that first row. Example: 2 pixels
// and 3 rows give 6 values and 24 doubles, with values 2–3 and 4–5 repeating values 0–1. The old
// table is freed only once the new one exists.
bool CLinearization::BuildTable(float* buffer) {
    if (!buffer || !header) {
        lastError = kInternal;
        return false;
    }
    const int32_t pixels = static_cast<int32_t>(headerWord(2));
    const int32_t rows = static_cast<int32_t>(headerWord(3));
    if (!countsAcceptable(pixels, rows)) {
        lastError = kBadCounts;
        return false;
    }
    // The product is bounded by kMaxValues through countsAcceptable above.
    const int count = pixels * rows;
    double* t = static_cast<double*>(std::malloc(sizeof(double) * 4 * static_cast<size_t>(count)));
    if (!t) {
        lastError = kNoMemory;
        return false;
    }
    for (int p = 0; p < pixels; ++p)
        for (int c = 0; c < 4; ++c) t[4 * p + c] = buffer[4 * p + c];
    for (int k = 1; k < rows; ++k)
        std::memcpy(t + 4 * static_cast<size_t>(k) * pixels, t, sizeof(double) * 4 * static_cast<size_t>(pixels));
    std::free(table);
    table = t;
    valueCount = count;
    return true;
}

bool CLinearization::Apply(double* values, int count) { return ApplyTo(values, values, count); }

// The caller must pass exactly valueCount values; any other count is kCountMismatch, not a partial
// result. Checks run in order: arguments, then loaded, then count.
bool CLinearization::ApplyTo(const double* source, double* target, int count) {
    lastError = 0;
    if (!source || !target || count < 1) {
        lastError = kBadArgument;
        return false;
    }
    if (!IsLoaded()) {
        lastError = kNotLoaded;
        return false;
    }
    if (count != valueCount) {
        lastError = kCountMismatch;
        return false;
    }
    return Evaluate(source, target, count);
}

// Computes c0 + c1·x + c2·x² + c3·x³ for each value with that value's own coefficients. Example:
// coefficients 1, 2, 0, 0 and x = 3 give 7. Source and target may be the same array, since each
// value is read before its slot is written.
bool CLinearization::Evaluate(const double* source, double* target, int count) {
    if (!source || !target || count > valueCount || !table) {
        lastError = kInternal;
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const double x = source[i];
        const double* c = table + 4 * static_cast<size_t>(i);
        target[i] = c[0] + c[1] * x + c[2] * x * x + c[3] * x * x * x;
    }
    return true;
}

int CLinearization::GetLastError() { return lastError; }
int CLinearization::GetValueCount() { return valueCount; }

// Gives null rather than an empty string when no text was loaded; the object keeps ownership, and
// the next Clear zeroes the content.
const char* CLinearization::GetText() { return text && text[0] ? text : nullptr; }

// Selectors 1 to 3 return header words 1 to 3 (version, pixel count, row count) as stored; any
// other selector is kBadSelector. A zero header word 0 counts as not loaded.
bool CLinearization::GetInfo(int selector, uint32_t* out) {
    lastError = 0;
    if (!out) {
        lastError = kBadArgument;
        return false;
    }
    if (!IsLoaded() || !header || headerWord(0) == 0) {
        lastError = kNotLoaded;
        return false;
    }
    switch (selector) {
        case 1:
        case 2:
        case 3:
            *out = headerWord(selector);
            return true;
        default:
            lastError = kBadSelector;
            return false;
    }
}

// Only selector 16 is accepted, and the text it returns may be null when the block is empty.
bool CLinearization::GetInfo(int selector, const char** out) {
    lastError = 0;
    if (!out) {
        lastError = kBadArgument;
        return false;
    }
    if (!IsLoaded() || !header || headerWord(0) == 0) {
        lastError = kNotLoaded;
        return false;
    }
    if (selector != 16) {
        lastError = kBadSelector;
        return false;
    }
    *out = GetText();
    return true;
}

PRISMEL_BEGIN_C

PRISMEL_API int WriteLinearizationFile(const char* path, int pixelCount, int rowCount, const char* text,
                                       const float* data) {
    // Returns 1 for bad arguments, 2 when the file cannot be opened, 3 when a write or the close
    // fails, and 0 on success. data must hold pixelCount × 4 floats whatever the row count,
    // matching what ReadData reads. The text is cut to kTextSize − 1 bytes, and the zero-filled
    // block keeps it terminated.
    if (!path || !text || !data || !countsAcceptable(pixelCount, rowCount)) return 1;
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return 2;
    uint8_t head[CLinearization::kHeaderSize + CLinearization::kTextSize] = {};
    putU32(head, CLinearization::kMagic);
    putU32(head + 4, CLinearization::kVersion);
    putU32(head + 8, static_cast<uint32_t>(pixelCount));
    putU32(head + 12, static_cast<uint32_t>(rowCount));
    const size_t textLength = strnlen(text, CLinearization::kTextSize - 1);
    std::memcpy(head + CLinearization::kHeaderSize, text, textLength);
    // Each float's bits are copied out with memcpy and stored little-endian, the inverse of
    // getFloat.
    std::string body(static_cast<size_t>(pixelCount) * 16, '\0');
    for (size_t i = 0; i < static_cast<size_t>(pixelCount) * 4; ++i) {
        uint32_t bits;
        std::memcpy(&bits, data + i, sizeof bits);
        putU32(reinterpret_cast<uint8_t*>(body.data()) + 4 * i, bits);
    }
    // Retries on EINTR and goes on after partial writes; a zero-byte write counts as failure, so
    // the loop cannot spin.
    auto writeAll = [fd](const void* p, size_t n) {
        const char* c = static_cast<const char*>(p);
        while (n > 0) {
            const ssize_t w = ::write(fd, c, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            c += w;
            n -= static_cast<size_t>(w);
        }
        return true;
    };
    const bool ok = writeAll(head, sizeof head) && writeAll(body.data(), body.size());
    // The close result counts too, since a deferred write error may only be reported at close.
    const bool closed = ::close(fd) == 0;
    return ok && closed ? 0 : 3;
}

PRISMEL_END_C

namespace prismel {

OrdinalSpan LinearizationOrdinals() {
    using L = CLinearization;
    static const PrismelOrdinal entries[] = {
        PRISMEL_PLAIN(591, "CLinearization::CLinearization", Construct<L>),
        PRISMEL_PLAIN(592, "CLinearization::~CLinearization", Destroy<L>),
        PRISMEL_MEMBER(614, "CLinearization::Reset", &L::Reset),
        PRISMEL_MEMBER(613, "CLinearization::Clear", &L::Clear),
        PRISMEL_MEMBER(603, "CLinearization::IsLoaded", &L::IsLoaded),
        PRISMEL_MEMBER(607, "CLinearization::LoadForSensor", &L::LoadForSensor),
        PRISMEL_MEMBER(608, "CLinearization::LoadFile", &L::LoadFile),
        PRISMEL_MEMBER(606, "CLinearization::LoadFromPath", &L::LoadFromPath),
        PRISMEL_MEMBER(596, "CLinearization::BuildPath", &L::BuildPath),
        PRISMEL_MEMBER(604, "CLinearization::Apply", &L::Apply),
        PRISMEL_MEMBER(605, "CLinearization::ApplyTo", &L::ApplyTo),
        PRISMEL_MEMBER(598, "CLinearization::Evaluate", &L::Evaluate),
        PRISMEL_MEMBER(599, "CLinearization::GetLastError", &L::GetLastError),
        PRISMEL_MEMBER(602, "CLinearization::GetValueCount", &L::GetValueCount),
        PRISMEL_MEMBER(601, "CLinearization::GetText", &L::GetText),
        PRISMEL_MEMBER(600, "CLinearization::GetInfo", static_cast<bool (L::*)(int, uint32_t*)>(&L::GetInfo)),
        PRISMEL_MEMBER(611, "CLinearization::ReadHeader", &L::ReadHeader),
        PRISMEL_MEMBER(612, "CLinearization::ReadText", &L::ReadText),
        PRISMEL_MEMBER(610, "CLinearization::ReadData", &L::ReadData),
        PRISMEL_MEMBER(595, "CLinearization::BuildTable", &L::BuildTable),
    };
    return entries;
}

}  // namespace prismel
