// Two-dimensional array files, image files, their text exports and ImageStats.
#include "kvmath/image_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// Each test gets its own temporary directory and helpers that build raw array and image files byte
// by byte.
class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("kvmath_img_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const char* name) const { return (dir_ / name).string(); }

    static Bytes slurp(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    static std::string text(const std::string& p) {
        const Bytes b = slurp(p);
        return std::string(b.begin(), b.end());
    }
    static void spit(const std::string& p, const Bytes& b) {
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    // Writes v little-endian into b[at .. at+3]; b must already be that long.
    static void putLE(Bytes& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    }
    // A raw array file: header fields as given, then `dataBytes` bytes counting up.
    static Bytes arrayFile(int32_t rows, int32_t columns, int32_t planes, int32_t elementBytes, size_t dataBytes) {
        // 56-byte header with rows, columns, planes and element size at offsets 4, 8, 12 and 16
        // and the rest zero. Data bytes start at 1, so a zero read back stands out.
        Bytes b(56 + dataBytes, 0);
        putLE(b, 4, static_cast<uint32_t>(rows));
        putLE(b, 8, static_cast<uint32_t>(columns));
        putLE(b, 12, static_cast<uint32_t>(planes));
        putLE(b, 16, static_cast<uint32_t>(elementBytes));
        for (size_t i = 0; i < dataBytes; ++i) b[56 + i] = static_cast<unsigned char>(i + 1);
        return b;
    }
    static Bytes imageFile(uint32_t width, uint32_t height, uint32_t frames, uint32_t bits, size_t dataBytes) {
        // 16-byte header: width, height, frames and bits at offsets 0, 4, 8 and 12; pixel bytes
        // count from 0.
        Bytes b(16 + dataBytes, 0);
        putLE(b, 0, width);
        putLE(b, 4, height);
        putLE(b, 8, frames);
        putLE(b, 12, bits);
        for (size_t i = 0; i < dataBytes; ++i) b[16 + i] = static_cast<unsigned char>(i);
        return b;
    }

    fs::path dir_;
    CFileRoutines2d arrays_;
    CimageFile images_;
};

tHeader header2d(int32_t rows, int32_t columns, int32_t planes, int32_t elementBytes) {
    // Zero-initialised so the reserved fields compare equal in the memcmp checks.
    tHeader h{};
    h.rows = rows;
    h.columns = columns;
    h.planes = planes;
    h.elementBytes = elementBytes;
    return h;
}

using ArrayFile = FileTest;
using ImageFile = FileTest;

TEST_F(ArrayFile, WritesLittleEndianHeaderAndReadsItBack) {
    tHeader h = header2d(2, 2, 1, 2);
    std::memcpy(h.reserved0, "ABCD", 4);
    std::memcpy(h.reserved1, "reserved bytes travel untouched", 31);
    const uint16_t data[4] = {1, 2, 0x1234, 65535};
    ASSERT_EQ(arrays_.WriteBinary(path("a.bin").c_str(), &h, data), 1);

    const Bytes raw = slurp(path("a.bin"));
    ASSERT_EQ(raw.size(), 56u + 8u);
    // reserved0 fills bytes 0 .. 3, and rows, columns, planes and element size follow as 32-bit
    // little-endian values.
    EXPECT_EQ(Bytes(raw.begin(), raw.begin() + 20),
              (Bytes{'A', 'B', 'C', 'D', 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}));
    // Element 2, 0x1234, sits at data bytes 4 and 5, low byte first.
    EXPECT_EQ(raw[56 + 4], 0x34);
    EXPECT_EQ(raw[56 + 5], 0x12);

    tHeader got{};
    ASSERT_EQ(arrays_.GetHeader(path("a.bin").c_str(), &got), 1);
    // The whole header matches, so reserved1 round-trips too.
    EXPECT_EQ(std::memcmp(&got, &h, sizeof h), 0);
    uint16_t back[4] = {};
    tHeader got2{};
    EXPECT_EQ(arrays_.ReadBinary(path("a.bin").c_str(), &got2, back), 1);
    EXPECT_EQ(std::memcmp(back, data, sizeof data), 0);
    // With an explicit size, 8 bytes exactly fits the 2 x 2 x 2 data.
    EXPECT_EQ(arrays_.ReadBinary(path("a.bin").c_str(), &got2, back, sizeof back), 1);

    // The flat wrappers reach the same routines.
    EXPECT_EQ(FileRoutines2_WriteBinary(path("b.bin").c_str(), &h, data), 1);
    EXPECT_EQ(FileRoutines2_GetHeader(path("b.bin").c_str(), &got), 1);
    EXPECT_EQ(FileRoutines2_ReadBinary(path("b.bin").c_str(), &got, back), 1);
    EXPECT_EQ(FileRoutines2_BinaryToText(path("b.bin").c_str(), path("b.txt").c_str(), ','), 1);
    // Values are printed in decimal (0x1234 as 4660) with the given separator, and each row ends
    // in CR LF.
    EXPECT_EQ(text(path("b.txt")), "1,2\r\n4660,65535\r\n");
}

TEST_F(ArrayFile, WriteBinaryRefusesTinyOrUnsupportedBlocks) {
    const unsigned char data[64] = {};
    struct Case {
        tHeader h;
        int expected;
    } cases[] = {
        {header2d(1, 1, 1, 2), 0},   // 2 bytes of data
        {header2d(1, 1, 1, 3), 0},   // unsupported element
        {header2d(1, 1, 1, 4), 1},   // 4 bytes is enough
        {header2d(-1, -4, 1, 2), 0}, // negative counts
        {header2d(65536, 65536, 1, 8), 0},
        {header2d(2, 2, 3, 2), 3},   // returns the planes
    };
    for (const Case& c : cases) {
        // Removed first so the exists check reflects only this call.
        fs::remove(path("w.bin"));
        EXPECT_EQ(arrays_.WriteBinary(path("w.bin").c_str(), &c.h, data), c.expected) << c.h.rows << "x" << c.h.elementBytes;
        EXPECT_EQ(fs::exists(path("w.bin")), c.expected > 0);
    }
    const tHeader ok = header2d(2, 2, 1, 2);
    // Null data gives 0; a missing directory gives -1.
    EXPECT_EQ(arrays_.WriteBinary(path("w.bin").c_str(), &ok, nullptr), 0);
    EXPECT_EQ(arrays_.WriteBinary((dir_ / "missing" / "w.bin").c_str(), &ok, data), -1);
}

TEST_F(ArrayFile, BadHeadersGiveTheirCodesAndLeaveTheBufferAlone) {
    struct Case {
        const char* what;
        Bytes file;
        int getHeader, readBinary, toText;
    } cases[] = {
        {"element size 3", arrayFile(2, 2, 1, 3, 12), -2, -3, -1},
        {"header short", Bytes(55, 0), -2, -2, -1},
        {"data short", arrayFile(2, 2, 1, 2, 7), 1, -3, -3},
        {"negative rows", arrayFile(-2, -2, 1, 2, 8), -2, -4, -1},
        {"size overflows", arrayFile(65536, 65536, 1, 8, 8), -2, -4, -1},
        {"no data", arrayFile(1, 1, 0, 2, 0), 1, 0, -1},
    };
    for (const Case& c : cases) {
        // ReadBinary gets a 16-byte buffer, and its first byte still 0xAA after each case shows no
        // partial copy. "data short" needs 8 bytes and has 7.
        SCOPED_TRACE(c.what);
        spit(path("x.bin"), c.file);
        tHeader h{};
        // Zero planes gives a header of 1, a read of 0, and -1 for text.
        EXPECT_EQ(arrays_.GetHeader(path("x.bin").c_str(), &h), c.getHeader);
        unsigned char buffer[16];
        std::memset(buffer, 0xAA, sizeof buffer);
        EXPECT_EQ(arrays_.ReadBinary(path("x.bin").c_str(), &h, buffer, sizeof buffer), c.readBinary);
        EXPECT_EQ(buffer[0], 0xAA);
        EXPECT_EQ(arrays_.BinaryToText(path("x.bin").c_str(), path("x.txt").c_str(), ','), c.toText);
    }
    tHeader h{};
    EXPECT_EQ(arrays_.GetHeader(path("none.bin").c_str(), &h), -1);
    EXPECT_EQ(arrays_.ReadBinary(path("none.bin").c_str(), &h, nullptr), -1);
    EXPECT_EQ(arrays_.BinaryToText(path("none.bin").c_str(), path("none.txt").c_str(), ','), -1);
}

TEST_F(ArrayFile, ReadBinaryRefusesMoreThanTheBufferHolds) {
    // 4 x 4 x 4 = 64 bytes against a 63-byte buffer gives -4 before any copy.
    spit(path("big.bin"), arrayFile(4, 4, 1, 4, 64));
    unsigned char buffer[63];
    std::memset(buffer, 0xAA, sizeof buffer);
    tHeader h{};
    EXPECT_EQ(arrays_.ReadBinary(path("big.bin").c_str(), &h, buffer, sizeof buffer), -4);
    EXPECT_EQ(buffer[0], 0xAA);
    EXPECT_EQ(h.rows, 4);  // the header is still reported
    // A null buffer of size 0 gives -4 as well.
    EXPECT_EQ(arrays_.ReadBinary(path("big.bin").c_str(), &h, nullptr, 0), -4);
}

TEST_F(ArrayFile, BinaryToTextWritesTheFirstPlane) {
    const double reals[6] = {1.0, 2.5, -3.0, 0.0000004, 1e6, 7.25};
    tHeader h = header2d(2, 3, 1, 8);
    ASSERT_EQ(arrays_.WriteBinary(path("r.bin").c_str(), &h, reals), 1);
    EXPECT_EQ(arrays_.BinaryToText(path("r.bin").c_str(), path("r.txt").c_str(), ';'), 1);
    // Doubles are printed with six decimals, so 0.0000004 appears as 0.000000.
    EXPECT_EQ(text(path("r.txt")), "1.000000;2.500000;-3.000000\r\n0.000000;1000000.000000;7.250000\r\n");

    const uint32_t words[8] = {0, 4294967295u, 7, 8, 100, 200, 300, 400};  // two planes of 2 x 2
    h = header2d(2, 2, 2, 4);
    // Two planes of 2 x 2; WriteBinary returns 2, and only the first plane reaches the text.
    ASSERT_EQ(arrays_.WriteBinary(path("u.bin").c_str(), &h, words), 2);
    EXPECT_EQ(arrays_.BinaryToText(path("u.bin").c_str(), path("u.txt").c_str(), '\t'), 1);
    EXPECT_EQ(text(path("u.txt")), "0\t4294967295\r\n7\t8\r\n");

    // An output path in a missing directory gives -4.
    EXPECT_EQ(arrays_.BinaryToText(path("u.bin").c_str(), (dir_ / "no" / "u.txt").c_str(), ','), -4);
}

TEST_F(ImageFile, RoundTripAndFrameLimit) {
    typ_imgHeader h{3, 2, 10, 16};
    std::vector<uint16_t> pixels(3 * 2 * 10);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint16_t>(i * 1000);
    // The initialiser order is width, height, frames, bits: 3 * 2 * 10 frames * 2 bytes = 120.
    EXPECT_EQ(images_.BytesNeeded(&h), 120u);
    ASSERT_EQ(images_.WriteFile(path("i.img").c_str(), pixels.data(), &h), 1);
    const Bytes raw = slurp(path("i.img"));
    ASSERT_EQ(raw.size(), 16u + 120u);
    EXPECT_EQ(Bytes(raw.begin(), raw.begin() + 16), (Bytes{3, 0, 0, 0, 2, 0, 0, 0, 10, 0, 0, 0, 16, 0, 0, 0}));

    typ_imgHeader got{};
    EXPECT_EQ(images_.ReadHeader(path("i.img").c_str(), &got), 1);
    EXPECT_EQ(got.frames, 10u);

    void* buffer = nullptr;
    // With a limit of 4 frames, ReadFile allocates the buffer, which the caller frees with
    // std::free, and reports 4 frames.
    ASSERT_EQ(images_.ReadFile(path("i.img").c_str(), 4, &buffer, &got), 1);
    EXPECT_EQ(got.frames, 4u);
    EXPECT_EQ(std::memcmp(buffer, pixels.data(), 4 * 6 * 2), 0);
    std::free(buffer);

    std::vector<uint16_t> mine(6 * 4, 0);
    // The caller's buffer of 48 bytes fits 4 frames of 12; one byte less gives -3.
    EXPECT_EQ(images_.ReadFile(path("i.img").c_str(), 4, mine.data(), mine.size() * 2, &got), 1);
    EXPECT_EQ(std::memcmp(mine.data(), pixels.data(), mine.size() * 2), 0);
    EXPECT_EQ(images_.ReadFile(path("i.img").c_str(), 4, mine.data(), mine.size() * 2 - 1, &got), -3);
    EXPECT_EQ(images_.ReadFile(path("i.img").c_str(), 4, mine.data(), &got), 1);
}

TEST_F(ImageFile, FrameCountsBeyondSixteenBitsAreCappedInFull) {
    // 65537 frames claimed, 4 present: read as its low 16 bits (1) the cap would not apply.
    spit(path("f.img"), imageFile(2, 2, 65537, 16, 4 * 8));
    uint16_t buffer[16] = {};
    typ_imgHeader got{};
    EXPECT_EQ(images_.ReadFile(path("f.img").c_str(), 4, buffer, sizeof buffer, &got), 1);
    EXPECT_EQ(got.frames, 4u);
    // Capped at 65535 frames, the data needs 65535 * 8 = 524280 bytes, more than the 32-byte
    // buffer, so -3.
    EXPECT_EQ(images_.ReadFile(path("f.img").c_str(), 65535, buffer, sizeof buffer, &got), -3);
}

TEST_F(ImageFile, BadFilesGiveTheirCodesAndHandOutNothing) {
    struct Case {
        const char* what;
        Bytes file;
        int readHeader, readFile;
    } cases[] = {
        {"header short", Bytes(15, 0), -2, -2},
        {"pixels short", imageFile(2, 2, 1, 16, 7), 1, -4},
        {"size beyond 32 bits", imageFile(65536, 65536, 1, 32, 8), 1, -3},
        {"no pixels", imageFile(0, 2, 1, 16, 0), 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        spit(path("b.img"), c.file);
        typ_imgHeader h{};
        EXPECT_EQ(images_.ReadHeader(path("b.img").c_str(), &h), c.readHeader);
        void* buffer = nullptr;
        EXPECT_EQ(images_.ReadFile(path("b.img").c_str(), 1, &buffer, &h), c.readFile);
        // A buffer is handed out exactly when the call returns 1.
        EXPECT_EQ(buffer != nullptr, c.readFile == 1);
        std::free(buffer);
    }
    typ_imgHeader h{};
    void* buffer = nullptr;
    EXPECT_EQ(images_.ReadHeader(path("none.img").c_str(), &h), -1);
    EXPECT_EQ(images_.ReadFile(path("none.img").c_str(), 1, &buffer, &h), -1);

    const typ_imgHeader huge{65536, 65536, 1, 32};
    // The 2^34-byte header gives 0.
    EXPECT_EQ(images_.BytesNeeded(&huge), 0u);
    const typ_imgHeader twelveBits{3, 3, 2, 12};  // one byte a pixel: the depth is divided first
    // 12 / 8 = 1 byte per pixel, so 3 * 3 * 2 frames = 18 bytes.
    EXPECT_EQ(images_.BytesNeeded(&twelveBits), 18u);
    // Null pixels give -3 with no file written; a missing directory gives -1.
    EXPECT_EQ(images_.WriteFile(path("w.img").c_str(), nullptr, &twelveBits), -3);
    EXPECT_FALSE(fs::exists(path("w.img")));
    EXPECT_EQ(images_.WriteFile((dir_ / "no" / "w.img").c_str(), "x", &h), -1);
}

TEST_F(ImageFile, TextExport) {
    const float reals[6] = {0.0005f, 12.5f, -0.0002f, 0.0f, 99.0f, 1.0f};  // second frame: 99, 1 unseen
    typ_imgHeader h{2, 2, 1, 32};
    ASSERT_EQ(images_.WriteTextFile(path("r.txt").c_str(), reals, &h), 1);
    // Only the first frame of 32-bit values is exported. 0.0005 is written as 5.000000e-04 and 0
    // as 0.000000e+00, while 12.5 becomes 12.500000.
    EXPECT_EQ(text(path("r.txt")), "5.000000e-04,12.500000\r\n-2.000000e-04,0.000000e+00\r\n");

    const uint16_t counts[8] = {0, 1, 65535, 4, 5, 6, 7, 8};
    h = typ_imgHeader{2, 2, 2, 16};
    ASSERT_EQ(images_.WriteTextFile(path("c.txt").c_str(), counts, &h), 1);
    // 16-bit values are written as unsigned integers, again from the first frame only.
    EXPECT_EQ(text(path("c.txt")), "0,1\r\n65535,4\r\n");

    const typ_imgHeader refused[] = {{1, 2, 1, 16}, {2, 1, 1, 32}, {2, 2, 0, 16}, {2, 2, 1, 8}, {2, 2, 1, 24},
                                     {0x80000000u, 0x80000000u, 4, 16}};  // 2^65 bytes, 0 if it wrapped
    for (const typ_imgHeader& r : refused)
        EXPECT_EQ(images_.WriteTextFile(path("x.txt").c_str(), counts, &r), -1) << r.width << "x" << r.height;
    // Null values or a missing directory also give -1.
    EXPECT_EQ(images_.WriteTextFile(path("x.txt").c_str(), nullptr, &h), -1);
    EXPECT_EQ(images_.WriteTextFile((dir_ / "no" / "x.txt").c_str(), counts, &h), -1);
}

TEST(ImageStats, MomentsOfASmallImage) {
    const float values[4] = {1, 2, 3, 4};
    ImageStatistics s;
    // The 0x55 fill shows every field gets written, including reserved, which is set to 0.
    std::memset(&s, 0x55, sizeof s);
    ASSERT_EQ(ImageStats(values, 2, 2, &s), 1);
    EXPECT_EQ(s.width, 2);
    EXPECT_EQ(s.height, 2);
    // Worked: mean 2.5, average |x - 2.5| = (1.5 + 0.5 + 0.5 + 1.5) / 4 = 1, and squared
    // deviations sum to 5, divided by n - 1 = 3.
    EXPECT_FLOAT_EQ(s.mean, 2.5f);
    EXPECT_FLOAT_EQ(s.averageDeviation, 1.0f);
    EXPECT_NEAR(s.variance, 1.6667f, 1e-4);
    EXPECT_NEAR(s.standardDeviation, 1.2910f, 1e-4);
    EXPECT_FLOAT_EQ(s.skewness, 0.0f);
    // The fourth powers sum to 10.25, divided by n and by the variance squared, minus 3.
    EXPECT_NEAR(s.kurtosis, 10.25f / (4 * (5.0f / 3) * (5.0f / 3)) - 3.0f, 1e-5);
    EXPECT_EQ(s.minimum, 1.0f);
    EXPECT_EQ(s.maximum, 4.0f);
    EXPECT_EQ(s.reserved, 0);
}

TEST(ImageStats, RefusesTooFewValuesAndLeavesTheRecord) {
    const float values[4] = {1, 2, 3, 4};
    struct Case {
        const float* v;
        int w, h;
    } cases[] = {{values, 1, 1}, {nullptr, 2, 2}, {values, -2, -2}, {values, 0, 4}};
    for (const Case& c : cases) {
        ImageStatistics s;
        std::memset(&s, 0x55, sizeof s);
        // Fewer than two values, null input, or non-positive sizes return 0, and width keeps its
        // fill, so the record is not written.
        EXPECT_EQ(ImageStats(c.v, c.w, c.h, &s), 0) << c.w << "x" << c.h;
        EXPECT_EQ(s.width, 0x55555555);
    }
    // A null record gives 0.
    EXPECT_EQ(ImageStats(values, 2, 2, nullptr), 0);
}

}  // namespace
