// The head's commands and replies as bytes.
#include "detrix_codec.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace detrix;

// Fixes the exact bytes of every command. Each ends in CR alone, and the range setter writes the
// number in decimal after a space.
TEST(DetrixCodec, Commands) {
    EXPECT_EQ(SetRangeCommand(5), "RNG 5\r");
    EXPECT_EQ(SetRangeCommand(10), "RNG 10\r");
    EXPECT_STREQ(kHandshake, "\r");
    EXPECT_STREQ(kAskRange, "RNG\r");
    EXPECT_STREQ(kShutterOpen, "SHU O\r");
    EXPECT_STREQ(kShutterClose, "SHU C\r");
    EXPECT_STREQ(kAskShutter, "SHU\r");
    EXPECT_STREQ(kConvert, "ADC\r");
}

// Every reply goes through all four parsers, so each row also shows which parsers must ignore it.
// A bare number is both a range and a count, and "Ok" matches only with that capitalisation.
TEST(DetrixCodec, Replies) {
    struct Case {
        const char* reply;
        bool ok;
        std::optional<int> range;
        std::optional<int> shutter;
        std::optional<int> counts;
    };
    const Case cases[] = {
        {"Ok\r\n", true, std::nullopt, std::nullopt, std::nullopt},
        {"RNG Ok\r\n", true, std::nullopt, std::nullopt, std::nullopt},
        {"ok\r\n", false, std::nullopt, std::nullopt, std::nullopt},
        {"5\r\n", false, 5, std::nullopt, 8388613},
        {"57\r\n", false, 57, std::nullopt, 8388665},
        {"-1234\r\n", false, -1234, std::nullopt, 8388608 - 1234},
        {"-8388608\r\n", false, -8388608, std::nullopt, 0},
        {"8388607\r\n", false, 8388607, std::nullopt, 16777215},
        // Beyond the 24-bit converter: no reading, where unsigned arithmetic
        // once wrapped them into counts.
        {"8388608\r\n", false, 8388608, std::nullopt, std::nullopt},
        {"-8388609\r\n", false, -8388609, std::nullopt, std::nullopt},
        {"-9000000\r\n", false, -9000000, std::nullopt, std::nullopt},
        {"2147483647\r\n", false, 2147483647, std::nullopt, std::nullopt},
        {"Open\r\n", false, std::nullopt, 1, std::nullopt},
        {"Closed\r\n", false, std::nullopt, 0, std::nullopt},
        {"Shut\r\n", false, std::nullopt, std::nullopt, std::nullopt},
        {"\r\n", false, std::nullopt, std::nullopt, std::nullopt},
        {"", false, std::nullopt, std::nullopt, std::nullopt},
        {"#$%\r\n", false, std::nullopt, std::nullopt, std::nullopt},  // garbled digits
        {"Error\r\n", false, std::nullopt, std::nullopt, std::nullopt},
    };
    // The reply is streamed on failure so the failing row can be told apart.
    for (const Case& c : cases) {
        EXPECT_EQ(HoldsOk(c.reply), c.ok) << c.reply;
        EXPECT_EQ(RangeFromReply(c.reply), c.range) << c.reply;
        EXPECT_EQ(ShutterFromReply(c.reply), c.shutter) << c.reply;
        EXPECT_EQ(CountsFromReply(c.reply), c.counts) << c.reply;
    }
}

// The buffer is 8 bytes longer than kReplySize and filled with 'Z', so any byte written past the
// limit would show.
TEST(DetrixCodec, CollectorJoinsSplitRepliesAndBoundsLongOnes) {
    char buffer[kReplySize + 8];
    std::memset(buffer, 'Z', sizeof buffer);
    {
        ReplyCollector c(buffer);
        // An empty chunk adds no text and does not complete the reply.
        EXPECT_FALSE(c.Append(""));
        EXPECT_FALSE(c.Append("-12"));
        EXPECT_FALSE(c.Append("34\r"));
        EXPECT_TRUE(c.Append("\n"));
        EXPECT_STREQ(buffer, "-1234\r\n");
    }
    {
        // 99-byte chunks of an endless line: 47 characters kept, nothing past the buffer.
        ReplyCollector c(buffer);
        const std::string chunk(99, '7');
        // Five 99-byte chunks make 495 characters. None holds LF, so each leaves the reply open.
        for (int i = 0; i < 5; ++i) EXPECT_FALSE(c.Append(chunk));
        EXPECT_TRUE(c.Append("77\r\n"));
        EXPECT_EQ(std::strlen(buffer), kReplySize - 1);
        // The 8 bytes past kReplySize must still be 'Z'.
        for (size_t i = kReplySize; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 'Z');
    }
}

// Ranges below 3 take the range-3 voltage and ranges above 10 the range-10 one. An open shutter
// gives 0.005 V at any range, even range 0.
TEST(DetrixCodec, DemoVoltagesByRangeAndShutter) {
    struct Case {
        int range;
        bool open;
        double volts;
    };
    for (const Case& c : {Case{3, false, 0.0001}, Case{9, false, 0.0008}, Case{10, false, 0.0013},
                          Case{0, false, 0.0001}, Case{-4, false, 0.0001}, Case{11, false, 0.0013},
                          Case{57, false, 0.0013}, Case{5, true, 0.005}, Case{0, true, 0.005}})
        EXPECT_DOUBLE_EQ(DemoVolts(c.range, c.open), c.volts) << c.range << " " << c.open;
    // trunc(0.0013 x 2^24 / 20) = 1090 counts from the bottom of the scale.
    EXPECT_EQ(DemoConverterReply(0.0013), std::to_string(1090 - 8388608) + "\r\n");
    // Decoding adds the 2^23 back, giving 1090 counts.
    EXPECT_EQ(CountsFromReply(DemoConverterReply(0.0013).c_str()), 1090);
}

}  // namespace
