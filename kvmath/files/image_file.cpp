// Image files: a 16-byte little-endian header and frames of raw pixels.
#include "files/binary_file.h"
#include "files/text_file.h"
#include "kvmath/array_math.h"
#include "kvmath/image_files.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

using kvmath::binfile::File;

// Sizes the raw header buffers used when reading and writing; decodeHeader and encodeHeader touch
// bytes 0 to 15 of it.
constexpr size_t kHeaderBytes = sizeof(typ_imgHeader);
// Passed as the capacity when the caller states none, so the capacity test in readImage can only
// fail through the 32-bit limit.
constexpr size_t kNoCapacity = std::numeric_limits<size_t>::max();

// Pixel bytes of the header; a product that does not fit in 64 bits saturates,
// so that a stranger's header cannot wrap to a small size.
uint64_t pixelBytes(const typ_imgHeader& h) {
    // Integer division, so 12 bits gives 1 byte per pixel and fewer than 8 bits gives 0, which
    // makes the whole product 0. For example, 16 bits, 2 frames and 480 by 640 pixels give
    // 2·2·480·640 = 1,228,800 bytes.
    uint64_t n = h.bitsPerPixel / 8;
    for (uint32_t f : {h.frames, h.height, h.width}) {
        if (__builtin_mul_overflow(n, static_cast<uint64_t>(f), &n)) return std::numeric_limits<uint64_t>::max();
    }
    return n;
}

// Every byte count that is returned or read must fit in 32 bits; a saturated count from pixelBytes
// always fails this test.
bool fitsU32(uint64_t v) { return v <= std::numeric_limits<uint32_t>::max(); }

// Fields are taken in the order width, height, frames, bits per pixel. encodeHeader writes them in
// the same order.
void decodeHeader(const unsigned char* b, typ_imgHeader* h) {
    h->width = kvmath::binfile::getU32(b);
    h->height = kvmath::binfile::getU32(b + 4);
    h->frames = kvmath::binfile::getU32(b + 8);
    h->bitsPerPixel = kvmath::binfile::getU32(b + 12);
}

void encodeHeader(const typ_imgHeader& h, unsigned char* b) {
    kvmath::binfile::putU32(b, h.width);
    kvmath::binfile::putU32(b + 4, h.height);
    kvmath::binfile::putU32(b + 8, h.frames);
    kvmath::binfile::putU32(b + 12, h.bitsPerPixel);
}

// Returns -1 for a null path or a failed open and -2 for a short header. f is left open after the
// header, so readImage can read the pixels from it.
int openAndReadHeader(const char* path, File& f, typ_imgHeader* h) {
    if (!path || !f.open(path, "rb")) return -1;
    unsigned char raw[kHeaderBytes];
    if (!f.read(raw, sizeof raw)) return -2;
    decodeHeader(raw, h);
    return 1;
}

// Shared by both reading forms: `allocated` set means the buffer is taken here
// and handed out through it.
int readImage(const char* path, uint16_t maxFrames, void* buffer, size_t capacity, void** allocated,
              typ_imgHeader* out) {
    File f;
    typ_imgHeader h{};
    const int rc = openAndReadHeader(path, f, &h);
    if (rc != 1) return rc;
    // Compared in full: a frame count of 65536 or more is not read as its low 16 bits.
    if (maxFrames < h.frames) h.frames = maxFrames;
    // The header handed back already carries the clipped frame count, and it is filled in even
    // when a later check fails.
    if (out) *out = h;
    const uint64_t bytes = pixelBytes(h);
    // -3 covers three cases: a size over 32 bits, a size over the caller's capacity, or a missing
    // caller buffer when there are pixels to read.
    if (!fitsU32(bytes) || bytes > capacity || (!allocated && bytes > 0 && !buffer)) return -3;
    // Checked before any buffer is taken or filled.
    if (f.remaining() < bytes) return -4;
    if (allocated) {
        // A zero-byte image still gets a non-null one-byte block, so the allocating caller always
        // has something to free.
        buffer = std::malloc(bytes > 0 ? static_cast<size_t>(bytes) : 1);
        if (!buffer) return -3;
    }
    // On a short read only a buffer taken here is freed; a caller's buffer may be left partly
    // filled.
    if (bytes > 0 && !f.read(buffer, static_cast<size_t>(bytes))) {
        if (allocated) std::free(buffer);
        return -4;
    }
    // Ownership passes out only on success; the caller releases the block with std::free.
    if (allocated) *allocated = buffer;
    return 1;
}

// Pixels are copied with memcpy, so the data need not be aligned. The values are read in the
// machine's byte order.
void appendPixel(std::string& line, const unsigned char* p, bool counts) {
    if (counts) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        kvmath::AppendInt(line, v);
        return;
    }
    float v;
    std::memcpy(&v, p, 4);
    // Magnitudes below 0.001, zero included, are written in scientific notation; all other values
    // are written in fixed notation, both with 6 digits.
    if (std::fabs(v) < 0.001f)
        kvmath::AppendScientific(line, v, 6);
    else
        kvmath::AppendFixed(line, v, 6);
}

}  // namespace

uint32_t CimageFile::BytesNeeded(const typ_imgHeader* header) {
    // A result of 0 cannot be told apart from an image that really has no pixel bytes.
    if (!header) return 0;
    const uint64_t bytes = pixelBytes(*header);
    return fitsU32(bytes) ? static_cast<uint32_t>(bytes) : 0;
}

int CimageFile::ReadHeader(const char* path, typ_imgHeader* header) {
    File f;
    typ_imgHeader h{};
    const int rc = openAndReadHeader(path, f, &h);
    if (rc == 1 && header) *header = h;
    return rc;
}

// Allocating form: *buffer is set only when the call returns 1.
int CimageFile::ReadFile(const char* path, uint16_t maxFrames, void** buffer, typ_imgHeader* header) {
    if (!buffer) return -3;
    return readImage(path, maxFrames, nullptr, kNoCapacity, buffer, header);
}

int CimageFile::ReadFile(const char* path, uint16_t maxFrames, void* buffer, size_t capacity,
                         typ_imgHeader* header) {
    return readImage(path, maxFrames, buffer, capacity, nullptr, header);
}

// No capacity is checked, so buffer must hold at least BytesNeeded of the clipped header.
int CimageFile::ReadFile(const char* path, uint16_t maxFrames, void* buffer, typ_imgHeader* header) {
    return readImage(path, maxFrames, buffer, kNoCapacity, nullptr, header);
}

int CimageFile::WriteFile(const char* path, const void* data, const typ_imgHeader* header) {
    if (!header) return -2;
    // The header is written as given; the frame count is not clipped here.
    const uint64_t bytes = pixelBytes(*header);
    if (!fitsU32(bytes) || (bytes > 0 && !data)) return -3;
    File f;
    if (!path || !f.open(path, "wb")) return -1;
    unsigned char raw[kHeaderBytes];
    encodeHeader(*header, raw);
    if (!f.write(raw, sizeof raw)) return -2;
    if (bytes > 0 && !f.write(data, static_cast<size_t>(bytes))) return -3;
    if (!f.close()) return -3;
    return 1;
}

int CimageFile::WriteTextFile(const char* path, const void* data, const typ_imgHeader* header) {
    if (!header || !data || header->width < 2 || header->height < 2 || header->frames < 1) return -1;
    const bool counts = header->bitsPerPixel == 16;
    // Other depths are read as 32-bit reals: the data must hold that many bytes per pixel.
    if (!counts && header->bitsPerPixel < 32) return -1;
    const size_t pixelSize = counts ? 2 : 4;
    // Only the first frame is written, as height lines of width values. This check keeps the row
    // offsets within the size that was validated.
    if (!fitsU32(pixelBytes(*header))) return -1;
    File f;
    if (!path || !f.open(path, "wb")) return -1;
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string line;
    for (uint32_t r = 0; r < header->height; ++r) {
        line.clear();
        const size_t rowStart = static_cast<size_t>(r) * header->width;
        for (uint32_t c = 0; c < header->width; ++c) {
            if (c > 0) line.push_back(',');
            appendPixel(line, bytes + (rowStart + c) * pixelSize, counts);
        }
        line.append("\r\n");
        f.write(line.data(), line.size());
    }
    return 1;
}

extern "C" int ImageStats(const float* values, int width, int height, ImageStatistics* stats) {
    if (!values || !stats || width < 1 || height < 1) return 0;
    // The product is taken in 64 bits, so a large width times height cannot wrap before the int
    // limit is tested.
    const int64_t n = static_cast<int64_t>(width) * height;
    if (n < 2 || n > std::numeric_limits<int>::max()) return 0;
    SpectralMoments m{};
    float lo = 0.0f, hi = 0.0f;
    // Any result other than 1 from MomentsPlus leaves stats untouched and returns 0.
    if (MomentsPlus(values, static_cast<int>(n), &m, &lo, &hi) != 1) return 0;
    stats->width = width;
    stats->height = height;
    stats->mean = m.mean;
    stats->averageDeviation = m.averageDeviation;
    stats->standardDeviation = m.standardDeviation;
    stats->variance = m.variance;
    stats->skewness = m.skewness;
    stats->kurtosis = m.kurtosis;
    stats->minimum = lo;
    stats->maximum = hi;
    stats->reserved = 0;
    return 1;
}
