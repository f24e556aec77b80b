/*
 * Drives the framer with byte streams cut at chosen points and uses a recording sink to check
 * which frames, invalid frames and framing errors come out, and in what order. Frame builds a
 * frame that starts with a header whose length field states its total size. Cat joins frames into
 * one stream. Harness pairs a framer with its allocator and a Recorder, so each test starts from
 * fresh state. The tests cover reassembly over split reads, large frames, restart on a new header,
 * bad headers, size limits, stopping after repeated bad reads, and buffer reuse by the allocator.
 */
#include "framer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "protocol.h"

using namespace linqo;

namespace {

using Bytes = std::vector<uint8_t>;

// Builds total bytes of fill and then writes the header over the first 16: the magic at 0, 1 and 0
// in bytes 2 and 3, the command code 0x0040 at 4, zero at 6 and total at 8, leaving bytes 12 to 15
// as fill. The buffer is never shorter than 16, so Frame(15, ...) gives 16 bytes whose header
// claims 15, which is how the size test gets a too-short length.
Bytes Frame(uint32_t total, uint8_t fill, uint16_t magic = kMagic) {
    Bytes f(total < 16 ? 16 : total, fill);
    Put16(f.data(), magic);
    f[2] = 1;
    f[3] = 0;
    Put16(f.data() + 4, 0x0040);
    Put16(f.data() + 6, 0);
    Put32(f.data() + 8, total);
    return f;
}

// Joins the parts in order into one stream, so several frames can arrive in a single Feed.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Records what the framer hands on, as "F<number>:<length>", "I<number>" and "E<error>".
struct Recorder : FrameSink {
    // Events in arrival order; the tests compare the whole list, so any extra or missing callback
    // fails them.
    std::vector<std::string> events;
    // Keeps delivered frames alive so their bytes can still be checked after Feed returns.
    std::vector<FramePtr> frames;
    void OnFrame(FramePtr f) override {
        char text[40];
        // For a complete frame the used length equals the header total, for example F3:100.
        std::snprintf(text, sizeof text, "F%u:%zu", f->number, f->used);
        events.push_back(text);
        frames.push_back(f);
    }
    void OnInvalidFrame(FramePtr f) override {
        // The check runs inside the callback, so the framer must mark a frame unusable before
        // reporting it invalid.
        EXPECT_TRUE(f->unusable);
        char text[20];
        std::snprintf(text, sizeof text, "I%u", f->number);
        events.push_back(text);
    }
    // Error 1 prints as E1 and any other value as E2; in these tests E1 follows a length over the
    // limit and E2 a bad header or a length under 16.
    void OnFramingError(uint32_t e) override { events.push_back(e == 1 ? "E1" : "E2"); }
};

struct Harness {
    // The 40000-byte frame in LongFrameIsGatheredIntoOneBuffer is larger than the 16384 passed
    // here, yet that test still expects one buffer holding all of it.
    FrameAllocator allocator{16384, 25};
    Framer framer{allocator, kMaxFrameBytes};
    Recorder sink;
    // Returns false once the framer has stopped reading, as TwentySixBadReadsStopReading shows.
    bool Feed(const Bytes& b) { return framer.Feed(b.data(), b.size(), sink); }
    // Feeds bytes [from, to) of b as one read; to must not be below from.
    bool Feed(const Bytes& b, size_t from, size_t to) {
        return framer.Feed(b.data() + from, to - from, sink);
    }
};

}  // namespace

// Every cut list must yield the same three frames, numbered from 1 in each fresh Harness, whatever
// the read boundaries are.
TEST(LinqoFramer, ChunkListsGiveExactFrames) {
    const Bytes a = Frame(40, 0xA1), b = Frame(16, 0xB2), third = Frame(100, 0xC3);
    const Bytes stream = Cat({a, b, third});
    struct Case {
        const char* what;
        std::vector<size_t> cuts;  // read boundaries inside the stream
    } cases[] = {
        {"all in one read", {}},
        {"one read per frame", {40, 56}},
        {"header split after 7 bytes, payload split", {7, 23, 40, 56, 90}},
        {"byte by byte over the first frame", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 30}},
        {"cut inside the second header", {45, 60}},
    };
    for (const Case& c : cases) {
        Harness h;
        size_t from = 0;
        std::vector<size_t> cuts = c.cuts;
        // The stream end, 40 + 16 + 100 = 156, is appended as the last cut so the final read
        // always reaches the end; an empty list therefore means one read of all 156 bytes.
        cuts.push_back(stream.size());
        // Cuts are absolute offsets, so each read runs from the previous cut; {45, 60} cuts 5
        // bytes into b's header, which starts at 40.
        for (size_t to : cuts) {
            EXPECT_TRUE(h.Feed(stream, from, to));
            from = to;
        }
        EXPECT_EQ(h.sink.events, (std::vector<std::string>{"F1:40", "F2:16", "F3:100"})) << c.what;
        ASSERT_EQ(h.sink.frames.size(), 3u);
        // Only the first and third frames are compared byte for byte; frame 2 is checked through
        // its length in the event list.
        EXPECT_EQ(Bytes(h.sink.frames[0]->data(), h.sink.frames[0]->data() + 40), a) << c.what;
        EXPECT_EQ(Bytes(h.sink.frames[2]->data(), h.sink.frames[2]->data() + 100), third) << c.what;
    }
}

TEST(LinqoFramer, LongFrameIsGatheredIntoOneBuffer) {
    Harness h;
    // The 40000 bytes arrive in reads of 8192, 8192 and 23616 bytes; the single event and the
    // capacity check show they end up contiguous in one buffer.
    const Bytes big = Frame(40000, 0x5A);
    h.Feed(big, 0, 8192);
    h.Feed(big, 8192, 16384);
    h.Feed(big, 16384, 40000);
    ASSERT_EQ(h.sink.events, std::vector<std::string>{"F1:40000"});
    EXPECT_GE(h.sink.frames[0]->capacity(), 40000u);
    EXPECT_EQ(Bytes(h.sink.frames[0]->data(), h.sink.frames[0]->data() + 40000), big);
}

TEST(LinqoFramer, FreshHeaderReplacesIncompleteFrame) {
    Harness h;
    const Bytes part = Frame(100, 0x11);
    // Half of a 100-byte frame is pending when a read begins with a complete 20-byte frame; the
    // partial frame is dropped without an event and uses no number, so the new frame is F1.
    h.Feed(part, 0, 50);
    const Bytes fresh = Frame(20, 0x22);
    h.Feed(fresh);
    ASSERT_EQ(h.sink.events, std::vector<std::string>{"F1:20"});
    EXPECT_EQ(Bytes(h.sink.frames[0]->data(), h.sink.frames[0]->data() + 20), fresh);

    // A partial header followed by a read that starts a new frame.
    Harness g;
    // Only 10 of the 16 header bytes are pending here, so the next read must not be taken as the
    // header's remaining 6 bytes.
    g.Feed(part, 0, 10);
    g.Feed(fresh);
    EXPECT_EQ(g.sink.events, std::vector<std::string>{"F1:20"});
}

TEST(LinqoFramer, BadHeaderDropsTheRestOfTheRead) {
    Harness h;
    // A 20-byte frame with magic 0x1AB4, followed in the same read by a good 16-byte frame.
    const Bytes read = Cat({Frame(20, 0, 0x1AB4), Frame(16, 0)});
    h.Feed(read);
    // The bad frame becomes I1 with error 2, and the good frame after it in that read is never
    // reported.
    EXPECT_EQ(h.sink.events, (std::vector<std::string>{"I1", "E2"}));
    h.Feed(Frame(16, 0));
    // Number 1 went to the invalid frame, so the next good read is framed normally as F2.
    EXPECT_EQ(h.sink.events.back(), "F2:16");

    // The good frame first, then a bad one in the same read.
    Harness g;
    g.Feed(Cat({Frame(16, 0), Frame(16, 0, 0x0000)}));
    // Frames ahead of a bad header in the same read are still delivered, and numbering runs across
    // valid and invalid frames alike.
    EXPECT_EQ(g.sink.events, (std::vector<std::string>{"F1:16", "I2", "E2"}));
}

TEST(LinqoFramer, SizeLimit) {
    struct Case {
        uint32_t total;
        std::vector<std::string> expect;
    } cases[] = {
        {kMaxFrameBytes + 1, {"I1", "E1"}},
        {15, {"I1", "E2"}},
    };
    for (const Case& c : cases) {
        Harness h;
        // Frame allocates the full size, so the first case feeds kMaxFrameBytes + 1 bytes, while
        // 15 gives a 16-byte buffer whose header claims 15.
        h.Feed(Frame(c.total, 0));
        EXPECT_EQ(h.sink.events, c.expect) << c.total;
    }
    // Exactly 32 MiB is accepted: the frame stays in progress, not an error.
    Harness h;
    Bytes head = Frame(16, 0);
    // Only the header is fed, announcing kMaxFrameBytes, so the framer waits for the rest.
    Put32(head.data() + 8, kMaxFrameBytes);
    h.Feed(head);
    EXPECT_TRUE(h.sink.events.empty());
    EXPECT_EQ(h.framer.ErrorCount(), 0);

    // A restart header announcing too much is refused as well.
    FrameAllocator allocator(64, 1);
    Framer small(allocator, 1000);
    Recorder sink;
    const Bytes part = Frame(100, 0);
    // The 100-byte frame is under this framer's limit of 1000, so its first 50 bytes leave a frame
    // in progress.
    small.Feed(part.data(), 50, sink);
    Bytes huge = Frame(16, 0);
    // The restart header announces 0xFFFFFFF0, far over 1000; this yields I1 and E1, and the half
    // frame before it produces no event of its own.
    Put32(huge.data() + 8, 0xFFFFFFF0u);
    small.Feed(huge.data(), huge.size(), sink);
    EXPECT_EQ(sink.events, (std::vector<std::string>{"I1", "E1"}));
}

TEST(LinqoFramer, HeaderOnlyFrameSplitInTwoIsDeliveredAtOnce) {
    Harness h;
    const Bytes f = Frame(16, 0);
    // After 7 and then 9 bytes, the frame is delivered as soon as the 16th byte arrives, since it
    // has no payload to wait for.
    h.Feed(f, 0, 7);
    h.Feed(f, 7, 16);
    EXPECT_EQ(h.sink.events, std::vector<std::string>{"F1:16"});
}

TEST(LinqoFramer, TwentySixBadReadsStopReading) {
    // Bad magic, so each read yields one invalid frame and one framing error.
    const Bytes bad = Frame(16, 0, 0x1234);
    {
        Harness h;
        // 25 bad reads in a row are tolerated; the 26th returns false and stops reading.
        for (int i = 0; i < 25; ++i) EXPECT_TRUE(h.Feed(bad)) << i;
        EXPECT_FALSE(h.Feed(bad));
        EXPECT_TRUE(h.framer.ReadingStopped());
        const size_t n = h.sink.events.size();
        // Once reading has stopped, even a good frame is refused and no further events are
        // recorded.
        EXPECT_FALSE(h.Feed(Frame(16, 0)));
        EXPECT_EQ(h.sink.events.size(), n);
    }
    {
        Harness h;
        for (int i = 0; i < 25; ++i) h.Feed(bad);
        // A good frame between bad reads resets the count to 0, so another 25 bad reads are
        // tolerated again.
        h.Feed(Frame(16, 0));
        EXPECT_EQ(h.framer.ErrorCount(), 0);
        for (int i = 0; i < 25; ++i) EXPECT_TRUE(h.Feed(bad));
    }
}

TEST(LinqoFrameAllocator, ReusesStandardBuffers) {
    FrameAllocator allocator(64, 1);
    FrameBuffer* first;
    {
        // a is destroyed at the end of this block, which hands its buffer back to the allocator.
        FramePtr a = allocator.Allocate();
        first = a.get();
        a->used = 9;
    }
    FramePtr b = allocator.Allocate();
    // The same buffer comes back, with used reset from 9 to 0.
    EXPECT_EQ(b.get(), first);
    EXPECT_EQ(b->used, 0u);
    // A size above the 64 given to the allocator still gets a buffer of at least the requested
    // capacity.
    FramePtr big = allocator.Allocate(1000);
    EXPECT_GE(big->capacity(), 1000u);
}
