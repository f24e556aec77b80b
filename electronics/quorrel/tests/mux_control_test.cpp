/*
 * Tests QuorrelMuxControl through tables of cases, each run on a fresh control. Configure sets the
 * channel count from the kind, and kinds 7, 9 and 10 take it from a FakeMuxDriver. Recompute
 * derives the readout fields from kind, mode and active channel. SetSelectedChannel picks the
 * channel one request reads, and GetSequenceCount gives how many acquisitions that request needs.
 * Each test sets mode and active channel by hand after Configure, so Configure must come first.
 */
#include <gtest/gtest.h>

#include "eeprom_fakes.h"
#include "mux_control.h"

namespace {

// The six fields Recompute derives, gathered so that one comparison checks them all and a failure
// prints them together.
struct Derived {
    int readouts, first, end, stride, edge, block;
    friend bool operator==(const Derived&, const Derived&) = default;
};
// Lets gtest print both sides of a failed comparison of Derived as a brace list.
std::ostream& operator<<(std::ostream& out, const Derived& d) {
    return out << "{" << d.readouts << ", " << d.first << ", " << d.end << ", " << d.stride << ", " << d.edge << ", "
               << d.block << "}";
}
// Fills the fields in declaration order, so every expected brace list reads readouts, first, end,
// stride, edge, block.
Derived derived(const QuorrelMuxControl& m) {
    return {m.readoutsPerScan, m.firstChannel, m.endChannel, m.channelStride, m.edgeChannelsOnly, m.scanBlockChannels};
}

TEST(MuxControl, ConfigureGivesEachKindItsChannels) {
    std::vector<std::string> calls;
    FakeMuxDriver driver(&calls);
    driver.channelCount = 9;
    struct Case {
        int kind;
        bool withDriver;
        bool configured;
        int channelCount;
    };
    // Kind -1 becomes kind 0 with one channel, kinds 4, 5 and 6 have 4, 8 and 2 channels, and 7, 9
    // and 10 take the driver's 9. Without a driver kind 7 fails with a count of 0, while 8, 3 and
    // -2 fail with -1.
    const Case cases[] = {{0, false, true, 1},  {-1, false, true, 1}, {4, false, true, 4},  {5, false, true, 8},
                          {6, false, true, 2},  {7, true, true, 9},   {9, true, true, 9},   {10, true, true, 9},
                          {7, false, false, 0}, {8, false, false, -1}, {3, false, false, -1}, {-2, false, false, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        QuorrelMuxControl m;
        m.driver = c.withDriver ? &driver : nullptr;
        EXPECT_EQ(m.Configure(c.kind, 3), c.configured);
        EXPECT_EQ(m.channelCount, c.channelCount);
        EXPECT_EQ(m.configured, c.configured);
        if (c.configured) {
            EXPECT_EQ(m.kind, c.kind == -1 ? 0 : c.kind);
            EXPECT_EQ(m.model, 3);
            EXPECT_EQ(m.mode, 1);
            EXPECT_EQ(m.channelsUsed, 1);
            EXPECT_EQ(m.activeChannel, 1);
        } else {
            // A control that is not configured reports kind -1 through GetKind(false).
            EXPECT_EQ(m.GetKind(false), -1);
        }
    }
    QuorrelMuxControl none;
    none.driver = &driver;
    driver.channelCount = 0;
    // A driver that reports zero channels makes Configure fail even for kind 10.
    EXPECT_FALSE(none.Configure(10, 1));
}

TEST(MuxControl, DerivationByKindAndMode) {
    struct Case {
        int kind, mode, activeChannel;
        Derived expected;
    };
    // Kind 5 in mode 2 with three active channels reads channels 0 to 3 at stride 2 in three
    // readouts. In mode 1 it reads channel 3 alone: first 2, end 3, one readout.
    const Case cases[] = {
        {5, 2, 3, {3, 0, 3, 2, 0, 3}}, {5, 1, 3, {1, 2, 3, 0, 0, 1}}, {4, 2, 1, {1, 0, 1, 0, 0, 1}},
        {4, 2, 4, {2, 0, 4, 1, 1, 4}}, {0, 2, 1, {1, 0, 1, 0, 0, 1}},
        // The switched kinds read the selected channel alone.
        {6, 2, 2, {1, 0, 1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " mode " << c.mode);
        QuorrelMuxControl m;
        ASSERT_TRUE(m.Configure(c.kind, 0));
        m.mode = c.mode;
        // channelsUsed and activeChannel are set together, as Configure leaves both at 1.
        m.channelsUsed = m.activeChannel = c.activeChannel;
        m.Recompute();
        EXPECT_EQ(derived(m), c.expected);
    }
}

TEST(MuxControl, SelectingAChannelAndTheAcquisitionsOfOneRequest) {
    std::vector<std::string> calls;
    FakeMuxDriver driver(&calls);
    driver.channelCount = 6;
    struct Case {
        int kind, mode, activeChannel;
        int asked, selected, sequences;
    };
    // In {7, 2, 4, 5, 1, 4}, asking for channel 5 above the active count of 4 falls back to
    // channel 1, and the request still takes four acquisitions.
    const Case cases[] = {
        // Switched kinds in mode 2 take each channel up to the active count.
        {7, 2, 4, 3, 3, 4}, {7, 2, 4, 4, 4, 4}, {7, 2, 4, 5, 1, 4}, {9, 2, 6, 6, 6, 6}, {10, 2, 3, 1, 1, 3},
        // Mode 1 reads the active channel whatever is asked.
        {7, 1, 4, 2, 4, 1}, {10, 1, 2, 6, 2, 1}, {6, 1, 2, 1, 2, 1},
        // The two-way switch: channel 2, or 1 for anything else.
        {6, 2, 2, 2, 2, 2}, {6, 2, 2, 5, 1, 2}, {6, 2, 1, 2, 2, 1},
        // Kinds read in one transfer, and no multiplexer: always channel 1, one acquisition.
        {5, 2, 3, 3, 1, 1}, {4, 2, 4, 2, 1, 1}, {0, 2, 1, 2, 1, 1}, {5, 1, 3, 3, 1, 1},
        // A mode that is neither 1 nor 2.
        {7, 3, 4, 3, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " mode " << c.mode << " asked " << c.asked);
        QuorrelMuxControl m;
        m.driver = &driver;
        ASSERT_TRUE(m.Configure(c.kind, 3));
        m.mode = c.mode;
        m.channelsUsed = m.activeChannel = c.activeChannel;
        // Preset to 9, so a path that never writes selectedChannel fails the comparison.
        m.selectedChannel = 9;
        EXPECT_TRUE(m.SetSelectedChannel(c.asked));
        EXPECT_EQ(m.selectedChannel, c.selected);
        EXPECT_EQ(m.GetSequenceCount(), c.sequences);
        // Kind 7 narrows first and end to the one selected channel, so channel 3 gives first 2 and
        // end 3.
        if (m.GetKind(true) == 7) {
            EXPECT_EQ(m.firstChannel, c.selected - 1) << "the selected channel alone is read";
            EXPECT_EQ(m.endChannel, c.selected);
        }
    }

    // A control that was never configured and has no driver still selects channel 1 and needs one
    // acquisition.
    QuorrelMuxControl none;
    none.selectedChannel = 3;
    EXPECT_TRUE(none.SetSelectedChannel(3));
    EXPECT_EQ(none.selectedChannel, 1);
    EXPECT_EQ(none.GetSequenceCount(), 1);
    ASSERT_TRUE(none.Configure(5, 0));
    // Reset returns the kind to -1 and drops the driver pointer.
    none.Reset();
    EXPECT_EQ(none.GetKind(true), -1);
    EXPECT_EQ(none.kind, -1);
    EXPECT_EQ(none.driver, nullptr);
}

}  // namespace
