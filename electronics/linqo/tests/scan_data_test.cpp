// Scan record parsers, the scan buffer and the spectra FIFO, on byte strings.
#include "scan_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "protocol.h"

using namespace linqo;

namespace {

using Bytes = std::vector<uint8_t>;

// Format-0 records of n values each, value(i, j) at value j of record i.
Bytes Classic(int count, uint32_t n, int32_t (*value)(int, int), uint32_t extra = 0) {
    // Each record is a 24-byte header, n 16-bit values, a 4-byte end mark and any extra padding
    // before that mark; for n = 8 this is 24 + 16 + 4 = 44 bytes, the record size the tests pass.
    const uint32_t size = 24 + 2 * n + 4 + extra;
    Bytes b(static_cast<size_t>(count) * size, 0);
    for (int i = 0; i < count; ++i) {
        uint8_t* r = b.data() + static_cast<size_t>(i) * size;
        Put32(r, kRecordStart);
        Put32(r + 4, 0x100 + i);
        // The first test expects this header byte to come back as year 2026.
        r[17] = 26;
        // The record counter; the parser copies it into the caller's last counter, and in work
        // mode 6 a gap in it reports lost records.
        Put16(r + 18, static_cast<uint16_t>(i));
        Put32(r + 20, kRecordSync);
        // Values are truncated to 16 bits, so a negative value is stored in two's complement (-50
        // becomes 0xFFCE).
        for (uint32_t j = 0; j < n; ++j) Put16(r + 24 + 2 * j, static_cast<uint16_t>(value(i, static_cast<int>(j))));
        Put32(r + size - 4, kRecordEnd);
    }
    return b;
}

// One format-1 record with the given bounds and m values.
Bytes Record(const uint16_t bounds[4], uint32_t m, uint16_t flags = 0, uint8_t averaged = 0) {
    // A 52-byte header, m 32-bit values and a 4-byte end mark; values are 1000, 1001, … so the
    // last copied one shows that every value arrived.
    const uint32_t size = 52 + 4 * m + 4;
    Bytes b(size, 0);
    uint8_t* r = b.data();
    Put32(r, kRecordStart);
    // Counter 9, which the record tests expect to end up in the caller's last counter.
    Put16(r + 18, 9);
    Put16(r + 20, flags);
    // Averaged-scan count, checked against the setup's scanCount when flag 0x01 is set.
    r[22] = averaged;
    for (int k = 0; k < 4; ++k) Put16(r + 24 + 2 * k, bounds[k]);
    Put32(r + 48, kRecordSync);
    for (uint32_t j = 0; j < m; ++j) Put32(r + 52 + 4 * j, 1000 + j);
    Put32(r + size - 4, kRecordEnd);
    return b;
}

// Summing uses format 3 and a single buffer slot into which every record is added; plain copying
// uses format 1 and one slot per scan.
ScanParseSetup ClassicSetup(uint32_t n, uint16_t scans, bool summing) {
    ScanParseSetup s;
    s.readoutMode = 1;
    s.dataFormat = summing ? 3 : 1;
    s.acquisitionMode = summing ? 1 : 0;
    s.scanCount = scans;
    s.bufferScans = summing ? 1 : scans;
    s.valuesPerScan = s.configValuesPerScan = n;
    s.channelLength = static_cast<uint16_t>(n);
    return s;
}

// Readout mode 5 with a record stream and a single slot; the pixel count bounds the ranges a
// record may ask for.
ScanParseSetup RecordSetup(uint32_t sensorPixels) {
    ScanParseSetup s;
    s.readoutMode = 5;
    s.dataFormat = 5;
    s.recordStream = true;
    s.bufferScans = 1;
    s.sensorPixels = sensorPixels;
    s.valuesPerScan = s.configValuesPerScan = sensorPixels;
    return s;
}

}  // namespace

TEST(LinqoScanParse, ClassicCopyAndAverage) {
    LinqoScanBuffer buf;
    uint16_t last = 0xFFFF;
    // Two slots of 16 bytes, room for eight 16-bit values each.
    ASSERT_TRUE(buf.Adapt(2, 2 * 8));
    Bytes recs = Classic(2, 8, [](int i, int j) { return i * 10 + j; });
    ParseOutcome out = ParseClassicScans(ClassicSetup(8, 2, false), recs.data(), 2, 24 + 16 + 4, 0, buf, last);
    ASSERT_EQ(out.result, 0);
    const int16_t* v = reinterpret_cast<const int16_t*>(buf.pixels.get());
    EXPECT_EQ(v[3], 3);
    // Value 5 of record 1 sits at index 8 + 5 and holds 1 * 10 + 5 = 15.
    EXPECT_EQ(v[8 + 5], 15);
    EXPECT_EQ(buf.info[1].stamp1, 0x101u);
    EXPECT_EQ(buf.info[1].year, 2026);
    EXPECT_EQ(buf.valid, 1);
    // The last counter seen is that of record 1.
    EXPECT_EQ(last, 1);

    // Three records of 100 average to 10000 (hundredths).
    LinqoScanBuffer avg;
    ASSERT_TRUE(avg.Adapt(1, 4 * 4));
    recs = Classic(3, 4, [](int, int) { return 100; });
    out = ParseClassicScans(ClassicSetup(4, 3, true), recs.data(), 3, 24 + 8 + 4, 0, avg, last);
    ASSERT_EQ(out.result, 0);
    // Summing gives 3 x 100 = 300; stored in hundredths and divided by the 3 scans, this is 30000
    // / 3 = 10000.
    EXPECT_EQ(reinterpret_cast<const int32_t*>(avg.pixels.get())[2], 10000);
    // The summed slot keeps the counter of the last record, 2.
    EXPECT_EQ(avg.info[0].counter, 2);
}

TEST(LinqoScanParse, ClassicAverageDoesNotWrapAndScanCountZeroDoesNotDivide) {
    // 700 x 32767 x 100 does not fit 32 bits.
    LinqoScanBuffer buf;
    ASSERT_TRUE(buf.Adapt(1, 4));
    uint16_t last = 0xFFFF;
    Bytes recs = Classic(700, 1, [](int, int) { return 32767; });
    // Record size 30 is 24 + 2 + 4 for one value; 700 x 32767 x 100 = 2293690000 exceeds the int32
    // maximum, yet the average comes out as 32767 x 100.
    ParseOutcome out = ParseClassicScans(ClassicSetup(1, 700, true), recs.data(), 700, 30, 0, buf, last);
    ASSERT_EQ(out.result, 0);
    EXPECT_EQ(reinterpret_cast<const int32_t*>(buf.pixels.get())[0], 3276700);

    ScanParseSetup zero = ClassicSetup(1, 0, true);
    recs = Classic(2, 1, [](int, int) { return -50; });
    out = ParseClassicScans(zero, recs.data(), 2, 30, 0, buf, last);
    ASSERT_EQ(out.result, 0);
    // The expected -5000 is -50 x 100, so a scan count of 0 neither divides by zero nor leaves the
    // sum of both records (-10000).
    EXPECT_EQ(reinterpret_cast<const int32_t*>(buf.pixels.get())[0], -5000);
}

TEST(LinqoScanParse, ClassicRefusals) {
    uint16_t last = 0xFFFF;
    auto run = [&](ScanParseSetup s, const Bytes& recs, uint16_t count, uint32_t size, uint16_t scans = 2,
                   uint32_t bytes = 2 * 8) {
        LinqoScanBuffer buf;
        // The return value is not checked; each refusal case below needs a fresh buffer.
        buf.Adapt(scans, bytes);
        return ParseClassicScans(s, recs.data(), count, size, 0, buf, last);
    };
    const Bytes good = Classic(2, 8, [](int, int) { return 1; });
    Bytes badEnd = good;
    // Record 1 starts at byte 44; its end mark lies at 44 + 40, its sync at 44 + 20 and its start
    // mark at 44 + 0 to 3.
    badEnd[44 + 40] = 0;  // end mark of record 1
    Bytes badStart = good;
    badStart[44 + 3] = 0;
    Bytes badSync = good;
    badSync[44 + 20] = 0;
    ScanParseSetup mode5 = ClassicSetup(8, 2, false);
    mode5.readoutMode = 5;
    ScanParseSetup stream = ClassicSetup(8, 2, false);
    stream.recordStream = true;
    ScanParseSetup sumFormat1 = ClassicSetup(8, 2, true);
    sumFormat1.dataFormat = 1;
    struct Case {
        const char* what;
        ParseOutcome out;
        int32_t code;
        uint16_t index;
    } cases[] = {
        {"end mark of record 1", run(ClassicSetup(8, 2, false), badEnd, 2, 44), LinqoErrRecordEnd, 1},
        {"start mark of record 1", run(ClassicSetup(8, 2, false), badStart, 2, 44), LinqoErrRecordStart, 1},
        {"sync of record 1", run(ClassicSetup(8, 2, false), badSync, 2, 44), LinqoErrRecordSync, 1},
        {"readout mode", run(mode5, good, 2, 44), LinqoErrScanMode, 0},
        {"record-stream box", run(stream, good, 2, 44), LinqoErrNotSupported, 0},
        {"summing needs format 3", run(sumFormat1, good, 2, 44), LinqoErrScanMode, 0},
        {"record count 0", run(ClassicSetup(8, 2, false), good, 0, 44), LinqoErrScanTooFew, 0},
        {"record smaller than its values", run(ClassicSetup(8, 2, false), good, 2, 30), LinqoErrScanTooFew, 0},
        {"more records than slots", run(ClassicSetup(8, 2, false), good, 2, 44, 1), LinqoErrScanBufferAdapt, 0},
    };
    for (const Case& c : cases) {
        // Beyond the error code, index names the record that failed, and it is 0 for refusals of
        // the whole call.
        EXPECT_EQ(c.out.result, c.code) << c.what;
        EXPECT_EQ(c.out.index, c.index) << c.what;
    }
    // Earlier records stay in the buffer but it is not valid.
    LinqoScanBuffer buf;
    buf.Adapt(2, 16);
    ParseClassicScans(ClassicSetup(8, 2, false), badEnd.data(), 2, 44, 0, buf, last);
    EXPECT_EQ(buf.valid, 0);
    // Record 0 was copied before record 1 failed, so its value 1 is still in place even though
    // valid is 0.
    EXPECT_EQ(reinterpret_cast<const int16_t*>(buf.pixels.get())[0], 1);
}

TEST(LinqoScanParse, ClassicSaturationAndLostRecords) {
    LinqoScanBuffer buf;
    uint16_t last = 0xFFFF;
    buf.Adapt(1, 8);
    ScanParseSetup s = ClassicSetup(4, 1, false);
    // With one leading and one trailing pixel, only the middle values 1 and 2 of the four are
    // treated as inside.
    s.flags = 0x02;
    s.leadingPixels = 1;
    s.trailingPixels = 1;
    struct Case {
        int at;
        uint16_t value;
        uint16_t status;
    } cases[] = {{1, 0x7FFF, 199}, {2, 0x8000, 198}, {0, 0x7FFF, 0}, {3, 0x8000, 198}};
    for (const Case& c : cases) {
        Bytes r = Classic(1, 4, [](int, int) { return 0; });
        Put16(r.data() + 24 + 2 * c.at, c.value);
        // Record size 36 is 24 + 8 + 4 for four values.
        EXPECT_EQ(ParseClassicScans(s, r.data(), 1, 36, 0, buf, last).status, c.status) << c.at;
    }
    // A channel length of 0 checks the whole scan.
    s.channelLength = 0;
    Bytes r = Classic(1, 4, [](int, int) { return 0x7FFF; });
    // Every value is 0x7FFF, the leading pixel included, and the status is 199.
    EXPECT_EQ(ParseClassicScans(s, r.data(), 1, 36, 0, buf, last).status, 199);

    // Work mode 6 counts records: a gap in the counters reports records lost.
    ScanParseSetup six = ClassicSetup(4, 1, false);
    six.sensorWorkMode = 6;
    last = 0xFFFF;
    r = Classic(1, 4, [](int, int) { return 0; });
    // A counter of 0 directly after 0xFFFF counts as consecutive once it wraps.
    EXPECT_EQ(ParseClassicScans(six, r.data(), 1, 36, 0, buf, last).status, 0);  // counter 0 follows 0xFFFF
    // The same record sent again repeats counter 0 after 0, which counts as a gap.
    EXPECT_EQ(ParseClassicScans(six, r.data(), 1, 36, 0, buf, last).status, 196);
}

TEST(LinqoScanParse, RecordBounds) {
    const uint16_t sp = 2048;
    struct Case {
        uint16_t bounds[4];
        int32_t code;
        uint32_t perChannel;
        uint8_t ranges;
    } cases[] = {
        {{0, 4095, 4095, 4095}, 0, 2048, 0},
        {{0, 0xFFFF, 0xFFFF, 0xFFFF}, 0, 2048, 0},
        {{10, 20, 30, 30}, 0, 11, 1},
        {{10, 20, 30, 40}, 0, 22, 1},
        {{20, 10, 30, 40}, LinqoErrPixelOrder, 0, 0},
        {{0, 3000, 4095, 4095}, LinqoErrPixelRange, 0, 0},
    };
    for (const Case& c : cases) {
        LinqoScanBuffer buf;
        uint16_t last = 0;
        ASSERT_TRUE(buf.Adapt(1, 4 * sp));
        // A refused record carries a single value, while an accepted one carries exactly the
        // per-channel count the bounds give.
        const uint32_t m = c.code ? 1 : c.perChannel;
        Bytes r = Record(c.bounds, m);
        ParseOutcome out = ParseRecordScans(RecordSetup(sp), r.data(), 1, static_cast<uint32_t>(r.size()), 1, buf, last);
        EXPECT_EQ(out.result, c.code) << c.bounds[0] << "," << c.bounds[1];
        if (c.code) continue;
        EXPECT_EQ(buf.valuesPerChannel, c.perChannel);
        EXPECT_EQ(buf.rangesPresent, c.ranges);
        EXPECT_EQ(reinterpret_cast<const uint32_t*>(buf.pixels.get())[c.perChannel - 1], 1000 + c.perChannel - 1);
        if (c.ranges) {
            // range1 packs the upper bound into the high 16 bits and the lower bound into the low
            // 16 bits: 10..20 becomes 0x0014000A.
            EXPECT_EQ(buf.range1, (uint32_t{c.bounds[1]} << 16) | c.bounds[0]);
        }
        EXPECT_EQ(last, 9);
    }
}

TEST(LinqoScanParse, RecordRefusals) {
    const uint16_t full[4] = {0, 4095, 4095, 4095};
    uint16_t last = 0;
    auto run = [&](ScanParseSetup s, const Bytes& r, uint32_t slotBytes, uint32_t size = 0) {
        LinqoScanBuffer buf;
        buf.Adapt(1, slotBytes);
        return ParseRecordScans(s, r.data(), 1, size ? size : static_cast<uint32_t>(r.size()), 1, buf, last).result;
    };
    ScanParseSetup avg = RecordSetup(16);
    avg.acquisitionMode = 1;
    avg.scanCount = 5;
    // With flag 0x01, the averaged count in the record must equal scanCount: 5 passes, while 4 or
    // a missing flag is refused.
    EXPECT_EQ(run(avg, Record(full, 16, 0x01, 5), 64), 0);
    EXPECT_EQ(run(avg, Record(full, 16, 0x01, 4), 64), LinqoErrStreamFlags);
    EXPECT_EQ(run(avg, Record(full, 16, 0x00, 5), 64), LinqoErrStreamFlags);
    // Flag 0x01 is refused when the setup does not average.
    EXPECT_EQ(run(RecordSetup(16), Record(full, 16, 0x01), 64), LinqoErrUnexpectedFlag);
    // More values than the slot holds, and a record too small for its values.
    EXPECT_EQ(run(RecordSetup(16), Record(full, 16), 32), LinqoErrPixelRange);
    EXPECT_EQ(run(RecordSetup(16), Record(full, 8), 64), LinqoErrScanTooFew);
    ScanParseSetup noStream = RecordSetup(16);
    noStream.recordStream = false;
    EXPECT_EQ(run(noStream, Record(full, 16), 64), LinqoErrNotSupported);
    EXPECT_EQ(run(RecordSetup(16), Record(full, 16, 0x20 | 0x40), 64), 0);
    LinqoScanBuffer buf;
    buf.Adapt(1, 64);
    const Bytes sat = Record(full, 16, 0x20 | 0x80);
    // Flags 0x20 | 0x40 are accepted with status 0; 0x20 | 0x80 gives status 198.
    EXPECT_EQ(ParseRecordScans(RecordSetup(16), sat.data(), 1, static_cast<uint32_t>(sat.size()), 1, buf, last).status, 198);
    // Given 2 where the record-parser calls passed 1, ParseScans refuses with LinqoErrScanFormat.
    EXPECT_EQ(ParseScans(RecordSetup(16), sat.data(), 1, static_cast<uint32_t>(sat.size()), 2, buf, last).result,
              LinqoErrScanFormat);
}

TEST(LinqoScanBuffer, AdaptAndFrameBytes) {
    // Two channels of 1024 values take 2 bytes per value under format 1 (4096) and 4 bytes under
    // format 5 (8192); format 9 gives 0.
    EXPECT_EQ(FrameBytesFor(true, 2, 1024, 1), 4096u);
    EXPECT_EQ(FrameBytesFor(true, 2, 1024, 5), 8192u);
    EXPECT_EQ(FrameBytesFor(true, 2, 1024, 9), 0u);
    EXPECT_EQ(FrameBytesFor(false, 2, 1024, 1), 0xFFFFFFFFu);
    // 255 channels x 2^28 values x 4 bytes does not fit 32 bits: refused, not wrapped.
    const uint64_t huge = FrameBytesFor(true, 255, 1u << 28, 5);
    EXPECT_GT(huge, 0xFFFFFFFFull);
    LinqoScanBuffer buf;
    EXPECT_FALSE(buf.Adapt(1, huge));
    // The total of 0xFFFF slots of 0xFFFFFFFF bytes is refused as well.
    EXPECT_FALSE(buf.Adapt(0xFFFF, 0xFFFFFFFFull));
    ASSERT_TRUE(buf.Adapt(4, 100));
    uint8_t* first = buf.pixels.get();
    ASSERT_TRUE(buf.Adapt(2, 100));  // small enough to keep
    // A request no larger than the current allocation keeps both the buffer and its capacity of 4.
    EXPECT_EQ(buf.pixels.get(), first);
    EXPECT_EQ(buf.capacity, 4);
    ASSERT_TRUE(buf.Adapt(1, 10000));
    EXPECT_EQ(buf.capacity, 1);
    // A reallocation resets capacity to the new slot count and range1 to kNoRange.
    EXPECT_EQ(buf.range1, kNoRange);
}

TEST(LinqoSpectraFifo, RingKeepsOrderAndOverwritesReadRecords) {
    LinqoSpectraFifo fifo;
    // A record size of 0 is refused.
    EXPECT_FALSE(fifo.Reset(4, 0));
    ASSERT_TRUE(fifo.Reset(3, 4));
    LinqoScanBuffer buf;
    ASSERT_TRUE(buf.Adapt(1, 4));
    buf.recordCount = 1;
    auto push = [&](uint32_t v) {
        std::memcpy(buf.pixels.get(), &v, 4);
        buf.info[0].counter = static_cast<uint16_t>(v);
        // The status pushed is v + 1, so record 1 pops with status 2.
        return fifo.Push(buf, static_cast<uint16_t>(v + 1));
    };
    for (uint32_t v : {1u, 2u, 3u}) EXPECT_EQ(push(v), 0);
    EXPECT_TRUE(fifo.Full());
    LinqoSpectrumRecord rec;
    ASSERT_TRUE(fifo.Pop(rec));
    EXPECT_EQ(rec.info.counter, 1);
    EXPECT_EQ(rec.status, 2);
    // Popping record 1 freed its slot, so a fourth push fits even though the ring holds 3.
    EXPECT_EQ(push(4), 0);  // overwrites the record already read
    for (uint16_t want : {2, 3, 4}) {
        ASSERT_TRUE(fifo.Pop(rec));
        EXPECT_EQ(rec.info.counter, want);
        uint32_t v;
        std::memcpy(&v, rec.data.get(), 4);
        EXPECT_EQ(v, want);
    }
    EXPECT_FALSE(fifo.Pop(rec));
    buf.recordCount = 2;
    // A buffer holding 2 records is refused with 5000.
    EXPECT_EQ(fifo.Push(buf, 0), 5000);
}
