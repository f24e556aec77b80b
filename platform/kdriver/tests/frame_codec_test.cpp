/*
 * Checks the kdriver frame codec against hand-built bytes: each frame kind is encoded to exact
 * bytes, split into header and payload, and decoded back, whole or one byte at a time. Header lays
 * out the 16-byte header with id and length low byte first, Bytes and Concat build payloads, and
 * GoldenFrames pairs each constructor's frame with its bytes and the direction it travels. Later
 * cases feed several frames at once, headers that break a rule, and large answers in odd chunks.
 * They check that a FrameDecoder gives frames in order and stays refused once malformed.
 */
#include "platform/kdriver/frame_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kdriver::Direction;
using kdriver::Frame;
using kdriver::FrameDecoder;
using kdriver::FrameKind;

// Each int is cut to its low eight bits, so one list can mix byte values and small numbers.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

// Header bytes: magic "KDRV" little-endian, version 1, then kind, id and length.
std::vector<uint8_t> Header(int kind, uint32_t id, uint32_t length) {
    // Version and kind each take two bytes here, so this helper only fits kinds up to 255; the id
    // and length words that follow bring the header to 16 bytes.
    std::vector<uint8_t> h = Bytes({0x4B, 0x44, 0x52, 0x56, 0x01, 0x00, kind, 0x00});
    // Shifting by 0, 8, 16 and 24 writes the low byte first: id 0x11223344 becomes 44 33 22 11.
    for (int i = 0; i < 4; ++i) h.push_back(static_cast<uint8_t>(id >> (8 * i)));
    for (int i = 0; i < 4; ++i) h.push_back(static_cast<uint8_t>(length >> (8 * i)));
    return h;
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Golden {
    const char* name;
    Direction direction;
    Frame frame;
    std::vector<uint8_t> bytes;
};

std::vector<Golden> GoldenFrames() {
    // Payload sizes follow from the constructors: OPEN and OPENED carry two 32-bit words (8
    // bytes), IOCTL its control code and output length (8) plus data, DONE a 32-bit status plus
    // data, and PENDING, CANCEL and REMOVED nothing, their id riding in the header.
    const Frame open = kdriver::OpenFrame(1, 0x01020304);
    const Frame opened = kdriver::OpenedFrame(5, 6);
    const Frame ioctl = kdriver::IoctlFrame(7, 0x90002008, 3, {0xAA, 0xBB});
    const Frame pending = kdriver::PendingFrame(0x11223344);
    const Frame done = kdriver::DoneFrame(9, 1167, {0x01, 0x02, 0x03});
    const Frame cancel = kdriver::CancelFrame(2);
    const Frame removed = kdriver::RemovedFrame();
    // The DONE entry worked through: status 1167 is 0x048F, written as 8F 04 00 00, and with three
    // data bytes the header length is 4 + 3 = 7. The IOCTL code 0x90002008 likewise becomes 08 20
    // 00 90, and its length is 8 + 2 = 10.
    return {
        {"open", Direction::kToDevice, open, Concat(Header(1, 0, 8), Bytes({1, 0, 0, 0, 4, 3, 2, 1}))},
        {"opened", Direction::kToPort, opened, Concat(Header(2, 0, 8), Bytes({5, 0, 0, 0, 6, 0, 0, 0}))},
        {"ioctl", Direction::kToDevice, ioctl,
         Concat(Header(3, 7, 10), Bytes({0x08, 0x20, 0x00, 0x90, 3, 0, 0, 0, 0xAA, 0xBB}))},
        {"pending", Direction::kToPort, pending, Header(4, 0x11223344, 0)},
        {"done", Direction::kToPort, done, Concat(Header(5, 9, 7), Bytes({0x8F, 0x04, 0, 0, 1, 2, 3}))},
        {"cancel", Direction::kToDevice, cancel, Header(6, 2, 0)},
        {"removed", Direction::kToPort, removed, Header(7, 0, 0)},
    };
}

TEST(KdriverFrameCodec, EveryKindHasItsGoldenBytesBothWays) {
    for (const Golden& g : GoldenFrames()) {
        SCOPED_TRACE(g.name);
        EXPECT_EQ(kdriver::EncodeFrame(g.frame), g.bytes);
        // PayloadLength derives the header's length field from kind and data size, and
        // EncodeHeader's 16 bytes must match the golden frame's first 16.
        uint8_t header[kdriver::kFrameHeaderSize];
        kdriver::EncodeHeader(g.frame.kind, g.frame.id,
                              static_cast<uint32_t>(kdriver::PayloadLength(g.frame.kind, g.frame.data.size())), header);
        EXPECT_EQ(std::vector<uint8_t>(header, header + sizeof header),
                  std::vector<uint8_t>(g.bytes.begin(), g.bytes.begin() + 16));

        // EncodeIoctl builds the frame from raw arguments rather than a Frame, so it is checked
        // only for its own kind.
        if (g.frame.kind == FrameKind::kIoctl) {
            EXPECT_EQ(kdriver::EncodeIoctl(g.frame.id, g.frame.controlCode, g.frame.outputLength, g.frame.data.data(),
                                           g.frame.data.size()),
                      g.bytes);
        }

        // Whole, and one byte at a time: the same frame, nothing left over.
        FrameDecoder whole(g.direction);
        whole.Feed(g.bytes.data(), g.bytes.size());
        Frame f;
        ASSERT_EQ(whole.Next(&f), FrameDecoder::Result::kFrame) << whole.Problem();
        EXPECT_EQ(f, g.frame);
        // A second Next reports kNeedMore, so the decoder consumed exactly the frame's bytes and
        // nothing more.
        EXPECT_EQ(whole.Next(&f), FrameDecoder::Result::kNeedMore);
        EXPECT_FALSE(whole.InsideFrame());

        FrameDecoder trickle(g.direction);
        // Next runs before each byte is fed, so it must never yield a frame early; InsideFrame
        // turns true from the first byte on, which is why it is compared with i > 0.
        for (size_t i = 0; i < g.bytes.size(); ++i) {
            EXPECT_EQ(trickle.Next(&f), FrameDecoder::Result::kNeedMore);
            EXPECT_EQ(trickle.InsideFrame(), i > 0);
            trickle.Feed(&g.bytes[i], 1);
        }
        ASSERT_EQ(trickle.Next(&f), FrameDecoder::Result::kFrame);
        EXPECT_EQ(f, g.frame);

        // A frame is refused by the decoder of the other direction.
        FrameDecoder other(g.direction == Direction::kToPort ? Direction::kToDevice : Direction::kToPort);
        other.Feed(g.bytes.data(), g.bytes.size());
        EXPECT_EQ(other.Next(&f), FrameDecoder::Result::kMalformed);
    }
}

TEST(KdriverFrameCodec, SeveralFramesInOneFeedComeOutInOrder) {
    std::vector<uint8_t> stream;
    // Three DONE frames with ids 1 to 3, each carrying its id as its one data byte, then the first
    // 5 bytes of a PENDING frame, all in one buffer.
    for (uint32_t id = 1; id <= 3; ++id) {
        const auto bytes = kdriver::EncodeFrame(kdriver::DoneFrame(id, 0, {uint8_t(id)}));
        stream.insert(stream.end(), bytes.begin(), bytes.end());
    }
    const auto cut = kdriver::EncodeFrame(kdriver::PendingFrame(4));
    stream.insert(stream.end(), cut.begin(), cut.begin() + 5);

    FrameDecoder decoder(Direction::kToPort);
    decoder.Feed(stream.data(), stream.size());
    Frame f;
    for (uint32_t id = 1; id <= 3; ++id) {
        ASSERT_EQ(decoder.Next(&f), FrameDecoder::Result::kFrame);
        EXPECT_EQ(f.id, id);
        EXPECT_EQ(f.data, std::vector<uint8_t>{uint8_t(id)});
    }
    EXPECT_EQ(decoder.Next(&f), FrameDecoder::Result::kNeedMore);
    EXPECT_TRUE(decoder.InsideFrame()) << "a stream that ends here was cut inside a frame";
}

// Each case is a header with no payload after it, so each refusal must come from the header alone:
// magic, version, kind, whether the kind takes an id, and whether the length fits the kind.
TEST(KdriverFrameCodec, MalformedHeadersAreRefusedBeforeTheirPayload) {
    struct Case {
        const char* name;
        Direction direction;
        std::vector<uint8_t> bytes;
    };
    auto withVersion = [](int version) {
        auto h = Header(4, 1, 0);
        h[4] = static_cast<uint8_t>(version);
        return h;
    };
    auto badMagic = Header(4, 1, 0);
    badMagic[0] = 0x4C;
    // For DONE this is one byte beyond the kMaxRequestBytes + 4 that
    // TheLargestRequestIsAcceptedAtItsHeader accepts.
    const uint32_t tooLong = static_cast<uint32_t>(kdriver::kMaxRequestBytes + 5);
    const Case cases[] = {
        {"wrong magic", Direction::kToPort, badMagic},
        {"version 2", Direction::kToPort, withVersion(2)},
        {"version 0", Direction::kToPort, withVersion(0)},
        {"kind 0", Direction::kToPort, Header(0, 0, 0)},
        {"kind 8", Direction::kToPort, Header(8, 1, 0)},
        {"pending with id 0", Direction::kToPort, Header(4, 0, 0)},
        {"done with id 0", Direction::kToPort, Header(5, 0, 4)},
        {"removed with an id", Direction::kToPort, Header(7, 3, 0)},
        {"opened with an id", Direction::kToPort, Header(2, 1, 8)},
        {"opened short", Direction::kToPort, Header(2, 0, 7)},
        {"pending with a payload", Direction::kToPort, Header(4, 1, 1)},
        {"done without its status", Direction::kToPort, Header(5, 1, 3)},
        {"done larger than the largest request", Direction::kToPort, Header(5, 1, tooLong)},
        {"open with an id", Direction::kToDevice, Header(1, 1, 8)},
        {"open long", Direction::kToDevice, Header(1, 0, 9)},
        {"ioctl with id 0", Direction::kToDevice, Header(3, 0, 8)},
        {"ioctl without its words", Direction::kToDevice, Header(3, 1, 7)},
        {"ioctl larger than the largest request", Direction::kToDevice, Header(3, 1, tooLong + 4)},
        {"cancel with id 0", Direction::kToDevice, Header(6, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameDecoder decoder(c.direction);
        decoder.Feed(c.bytes.data(), c.bytes.size());
        Frame f;
        EXPECT_EQ(decoder.Next(&f), FrameDecoder::Result::kMalformed);
        EXPECT_FALSE(decoder.Problem().empty());
        // It stays malformed whatever follows.
        const auto good = kdriver::EncodeFrame(kdriver::RemovedFrame());
        decoder.Feed(good.data(), good.size());
        EXPECT_EQ(decoder.Next(&f), FrameDecoder::Result::kMalformed);
        EXPECT_FALSE(decoder.InsideFrame());
    }
}

// The bound is inclusive: a DONE declaring kMaxRequestBytes of data plus its 4-byte status passes
// the header and waits for its payload.
TEST(KdriverFrameCodec, TheLargestRequestIsAcceptedAtItsHeader) {
    FrameDecoder decoder(Direction::kToPort);
    const auto h = Header(5, 1, static_cast<uint32_t>(kdriver::kMaxRequestBytes + 4));
    decoder.Feed(h.data(), h.size());
    Frame f;
    EXPECT_EQ(decoder.Next(&f), FrameDecoder::Result::kNeedMore);
    EXPECT_TRUE(decoder.InsideFrame());
}

TEST(KdriverFrameCodec, ABlockSizedAnswerSurvivesChunkedFeeding) {
    // More than a block of data, filled with i * 7 cut to a byte, so a misplaced byte shows up.
    Frame done = kdriver::DoneFrame(1, 0, std::vector<uint8_t>(kdriver::kBlockBytes + 200));
    for (size_t i = 0; i < done.data.size(); ++i) done.data[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> stream;
    for (int n = 0; n < 5; ++n) {
        done.id = static_cast<uint32_t>(n + 1);
        const auto bytes = kdriver::EncodeFrame(done);
        stream.insert(stream.end(), bytes.begin(), bytes.end());
    }
    FrameDecoder decoder(Direction::kToPort);
    Frame f;
    uint32_t expected = 1;
    // Chunks of 4093 bytes fall across header and payload boundaries; after each Feed, every
    // complete frame is drained before more is fed.
    for (size_t at = 0; at < stream.size(); at += 4093) {
        decoder.Feed(stream.data() + at, std::min<size_t>(4093, stream.size() - at));
        while (decoder.Next(&f) == FrameDecoder::Result::kFrame) {
            EXPECT_EQ(f.id, expected++);
            EXPECT_EQ(f.data, done.data);
        }
    }
    // expected rises once per frame from 1, so 6 means all five came out in order.
    EXPECT_EQ(expected, 6u);
    EXPECT_FALSE(decoder.InsideFrame());
}

}  // namespace
