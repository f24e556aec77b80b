// Two-dimensional array files: a 56-byte little-endian header and the raw elements.
#include "files/binary_file.h"
#include "files/text_file.h"
#include "kvmath/image_files.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace {

using kvmath::binfile::File;

// decodeHeader and encodeHeader lay the header out over 56 bytes: 4 reserved bytes, the four int32
// counts at offsets 4, 8, 12 and 16, then 36 reserved bytes from offset 20. The raw buffers below
// are sized from tHeader, so the two must agree.
constexpr size_t kHeaderBytes = sizeof(tHeader);
// Counts are 32-bit ints on both sides of the interface: no block may need more
// bytes than such a count can hold.
constexpr uint64_t kMaxDataBytes = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());

// appendElement prints 2- and 4-byte elements as unsigned integers and 8-byte ones as doubles, so
// these are the only sizes that can be printed.
bool supportedElement(int32_t bytes) { return bytes == 2 || bytes == 4 || bytes == 8; }

// Bytes of rows x columns x planes elements; false for a negative count or a
// size beyond kMaxDataBytes. The element size is not checked here.
bool dataBytes(const tHeader& h, uint64_t* bytes) {
    // A zero in any count is accepted and gives 0 bytes; callers decide whether an empty block is
    // allowed.
    if (h.rows < 0 || h.columns < 0 || h.planes < 0 || h.elementBytes < 0) return false;
    uint64_t n = static_cast<uint64_t>(h.rows);
    // Example: 100 rows x 200 columns x 3 planes x 4 bytes multiplies out to 240000. Each step is
    // checked, so a product that wraps 64 bits fails instead of looking small.
    for (int32_t f : {h.columns, h.planes, h.elementBytes}) {
        if (__builtin_mul_overflow(n, static_cast<uint64_t>(f), &n)) return false;
    }
    // Example: 32768 x 32768 x 1 x 2 is 2^31 bytes, one more than the largest int32, and is
    // refused.
    if (n > kMaxDataBytes) return false;
    *bytes = n;
    return true;
}

// The reserved bytes are kept verbatim, so a header that is read and then written again keeps them
// unchanged.
void decodeHeader(const unsigned char* b, tHeader* h) {
    std::memcpy(h->reserved0, b, 4);
    h->rows = kvmath::binfile::getI32(b + 4);
    h->columns = kvmath::binfile::getI32(b + 8);
    h->planes = kvmath::binfile::getI32(b + 12);
    h->elementBytes = kvmath::binfile::getI32(b + 16);
    std::memcpy(h->reserved1, b + 20, 36);
}

void encodeHeader(const tHeader& h, unsigned char* b) {
    std::memcpy(b, h.reserved0, 4);
    kvmath::binfile::putI32(b + 4, h.rows);
    kvmath::binfile::putI32(b + 8, h.columns);
    kvmath::binfile::putI32(b + 12, h.planes);
    kvmath::binfile::putI32(b + 16, h.elementBytes);
    std::memcpy(b + 20, h.reserved1, 36);
}

// Opens the file and reads its header: 1, -1 cannot open, -2 header short.
int openAndReadHeader(const char* path, File& f, tHeader* h) {
    // A null path counts as "cannot open". Opening for reading goes through OpenRegularFile, so a
    // FIFO or device path also gives -1.
    if (!path || !f.open(path, "rb")) return -1;
    unsigned char raw[kHeaderBytes];
    if (!f.read(raw, sizeof raw)) return -2;
    decodeHeader(raw, h);
    return 1;
}

constexpr size_t kNoCapacity = std::numeric_limits<size_t>::max();

// Returns -1 or -2 from opening, -3 for an unsupported element size or too little data, -4 for a
// bad size, a block over capacity or a null buffer, and otherwise the plane count. The header
// reaches out before the later checks, so a caller sees it even after -3 or -4.
int readBinary(const char* path, tHeader* out, void* buffer, size_t capacity) {
    File f;
    tHeader h{};
    const int rc = openAndReadHeader(path, f, &h);
    if (rc != 1) return rc;
    if (out) *out = h;
    if (!supportedElement(h.elementBytes)) return -3;
    uint64_t bytes = 0;
    // capacity is in bytes. A block of zero bytes needs no buffer, so a null buffer is refused
    // only when there is data to store.
    if (!dataBytes(h, &bytes) || bytes > capacity || (bytes > 0 && !buffer)) return -4;
    // The length is checked before the read so that a short file leaves the buffer as it was.
    if (f.remaining() < bytes) return -3;
    if (bytes > 0 && !f.read(buffer, static_cast<size_t>(bytes))) return -3;
    return h.planes;
}

// The 2- and 4-byte cases are unsigned, so bytes FF FF print as 65535, not -1. Every other size
// falls to the double case with 6 decimals; supportedElement leaves only 8 for it.
void appendElement(std::string& line, const unsigned char* p, int32_t elementBytes) {
    switch (elementBytes) {
    case 2: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        kvmath::AppendInt(line, v);
        break;
    }
    case 4: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        kvmath::AppendInt(line, v);
        break;
    }
    default: {
        double v;
        std::memcpy(&v, p, 8);
        kvmath::AppendFixed(line, v, 6);
        break;
    }
    }
}

// The one instance that every C entry point forwards to. None of the member functions shown here
// keep state in it.
CFileRoutines2d g_routines;

}  // namespace

// Returns 1 only for a supported element size and a size dataBytes accepts. The header is copied
// before those checks, so on -2 it is still filled in. A header shorter than 56 bytes also returns
// -2.
int CFileRoutines2d::GetHeader(const char* path, tHeader* header) {
    File f;
    tHeader h{};
    const int rc = openAndReadHeader(path, f, &h);
    if (rc != 1) return rc;
    if (header) *header = h;
    uint64_t bytes = 0;
    if (!supportedElement(h.elementBytes) || !dataBytes(h, &bytes)) return -2;
    return 1;
}

int CFileRoutines2d::ReadBinary(const char* path, tHeader* header, void* buffer, size_t capacity) {
    return readBinary(path, header, buffer, capacity);
}

// With no capacity, the buffer must hold rows x columns x planes x elementBytes bytes.
int CFileRoutines2d::ReadBinary(const char* path, tHeader* header, void* buffer) {
    return readBinary(path, header, buffer, kNoCapacity);
}

int CFileRoutines2d::WriteBinary(const char* path, const tHeader* header, const void* data) {
    uint64_t bytes = 0;
    // Invalid input returns 0 before any file is created. Blocks of 3 bytes or fewer are refused,
    // e.g. 1x1x1x2, while 1x1x1x4 passes.
    if (!header || !data || !supportedElement(header->elementBytes) || !dataBytes(*header, &bytes) || bytes <= 3)
        return 0;
    File f;
    if (!path || !f.open(path, "wb")) return -1;
    unsigned char raw[kHeaderBytes];
    encodeHeader(*header, raw);
    if (!f.write(raw, sizeof raw)) return -2;
    if (!f.write(data, static_cast<size_t>(bytes))) return -3;
    // fclose flushes the stdio buffer, so a failure to write the tail of the data shows up here as
    // -3.
    if (!f.close()) return -3;
    return header->planes;
}

int CFileRoutines2d::BinaryToText(const char* binaryPath, const char* textPath, char separator) {
    tHeader h{};
    if (GetHeader(binaryPath, &h) != 1) return -1;
    uint64_t bytes = 0;
    dataBytes(h, &bytes);
    // Element sizes are at least 2, so this refuses exactly the empty arrays. GetHeader has
    // already made sure dataBytes succeeds.
    if (bytes <= 1) return -1;
    // A header may claim far more than the file holds: no buffer is taken for data that is not there.
    {
        File f;
        // remaining is measured from offset 0 here, so it must cover the header as well as the
        // data. The scope closes this handle before ReadBinary opens the file again.
        if (!f.open(binaryPath, "rb") || f.remaining() < kHeaderBytes + bytes) return -3;
    }
    std::vector<unsigned char> data;
    try {
        data.resize(static_cast<size_t>(bytes));
    } catch (const std::bad_alloc&) {
        return -2;
    }
    // bytes above 1 means planes is at least 1, so any positive return is a full read.
    if (ReadBinary(binaryPath, &h, data.data(), data.size()) <= 0) return -3;

    File out;
    if (!textPath || !out.open(textPath, "wb")) return -4;
    const size_t elem = static_cast<size_t>(h.elementBytes);
    std::string line;
    // Each row starts at r x columns elements. Only the first rows x columns elements are printed;
    // any further planes are not written to the text.
    for (int32_t r = 0; r < h.rows; ++r) {
        line.clear();
        const unsigned char* row = data.data() + static_cast<size_t>(r) * static_cast<size_t>(h.columns) * elem;
        for (int32_t c = 0; c < h.columns; ++c) {
            if (c > 0) line.push_back(separator);
            appendElement(line, row + static_cast<size_t>(c) * elem, h.elementBytes);
        }
        // The file is opened in binary mode, so the CRLF is written exactly as given.
        line.append("\r\n");
        out.write(line.data(), line.size());
    }
    return 1;
}

extern "C" {

// The C entry point for reading has no capacity argument and uses the unbounded overload.
int FileRoutines2_GetHeader(const char* path, tHeader* header) { return g_routines.GetHeader(path, header); }

int FileRoutines2_ReadBinary(const char* path, tHeader* header, void* buffer) {
    return g_routines.ReadBinary(path, header, buffer);
}

int FileRoutines2_WriteBinary(const char* path, const tHeader* header, const void* data) {
    return g_routines.WriteBinary(path, header, data);
}

int FileRoutines2_BinaryToText(const char* binaryPath, const char* textPath, char separator) {
    return g_routines.BinaryToText(binaryPath, textPath, separator);
}

}  // extern "C"
