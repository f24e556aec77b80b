// The monochromator's commands, replies, collector and EPROM blocks as bytes.
#include "monqar_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace monqar;

TEST(MonqarCodec, CommandsFromTheirArguments) {
    const float peaks[9] = {253.7f, 435.8f};
    const float offsets[9] = {-0.5f, 1.25f};
    const float allNegative[9] = {-12.8f, -0.05f, 25.5f, 0, 0, 0, 0, 0, -0.1f};
    const std::pair<std::string, std::string> cases[] = {
        {SystemTypeCommand(2), "@SY 2\r"},
        {MoveCommand(550.0f), "@MV550.000000\r"},
        {MoveCommand(253.65f), "@MV253.649994\r"},
        {SecondWavelengthCommand(600), "@R2600\r"},
        {DetectorCommand(1, 0), "@DT 1 1 0 0\r"},
        {HighVoltageCommand(2000), "@HV 300\r"},
        {HighVoltageCommand(299), "@HV 300\r"},
        {HighVoltageCommand(1600), "@HV 1600\r"},
        {AveragesCommand(10, 0), "@AV10 F\r"},
        {AveragesCommand(255, 1), "@AV255 M\r"},
        {AveragesCommand(0, 2), "@AV1 S\r"},
        {AveragesCommand(256, 0), "@AV1 F\r"},
        {DacCommand(4095), "@DK4095\r"},
        {RangeCommand(0, 2), "@RG\r"},
        {RangeCommand(1, 2), "@RG2 1\r"},
        {RecordFormatCommand(0), "@FM 0\r"},
        {LinearityCommand(1), "@NL 1\r"},
        {RejectionFilterCommand(900), "@RF590\r"},
        {RejectionFilterCommand(199), "@RF590\r"},
        {RejectionFilterCommand(200), "@RF200\r"},
        {RejectionFilterCommand(800), "@RF800\r"},
        {PeaksCommand(peaks), "@PK 253.7 435.8   0.0   0.0   0.0   0.0   0.0   0.0   0.0\r"},
        {OffsetsCommand(offsets), "@WO 251 12 0 0 0 0 0 0 0\r"},
        {OffsetsCommand(allNegative), "@WO 128 0 255 0 0 0 0 0 255\r"},
        {EpromBlockCommand(29), "@CN 29\r"},
    };
    for (const auto& [built, expected] : cases) EXPECT_EQ(built, expected);
}

// The time is the averages count only from 26 up; at 25 and below it is 20 seconds. The count and
// the CR limit never change.
TEST(MonqarCodec, ReaderSpecs) {
    EXPECT_EQ(AveragedRead(30).t, 30);
    EXPECT_EQ(AveragedRead(26).t, 26);
    EXPECT_EQ(AveragedRead(25).t, 20);
    EXPECT_EQ(AveragedRead(10).t, 20);
    EXPECT_EQ(AveragedRead(10).n, 20);
    EXPECT_EQ(AveragedRead(10).k, 1);
}

// Each field falls back on its own: 9601, 3, 5 and 3 all take 9600, 7, even (2) and one (0).
// 115200 keeps its rate while 9 bits and -1 fall back. In the all-zero case, parity 0 and stop
// code 0 are known codes and stay, while rate 0 and 0 bits take the defaults.
TEST(MonqarCodec, LineSetterTables) {
    struct Case {
        int baud, bits, parity, stop;
        unsigned baudSet, bitsSet, paritySet, stopSet;
    };
    for (const Case& c : {Case{9600, 7, 2, 0, 9600, 7, 2, 0}, Case{256000, 8, 0, 2, 256000, 8, 0, 2},
                          Case{14400, 4, 4, 1, 14400, 4, 4, 1}, Case{9601, 3, 5, 3, 9600, 7, 2, 0},
                          Case{115200, 9, -1, -1, 115200, 7, 2, 0}, Case{0, 0, 0, 0, 9600, 7, 0, 0}}) {
        win::DCB dcb{};
        ApplyLineSettings(dcb, c.baud, c.bits, c.parity, c.stop);
        EXPECT_EQ(dcb.BaudRate, c.baudSet) << c.baud;
        EXPECT_EQ(dcb.ByteSize, c.bitsSet) << c.bits;
        EXPECT_EQ(dcb.Parity, c.paritySet) << c.parity;
        EXPECT_EQ(dcb.StopBits, c.stopSet) << c.stop;
    }
}

// Each chunk in a case goes through one collector until a result appears. In "long line bounded"
// the fourth chunk's CR still ends the reply after the buffer has filled with 10 characters, so
// the result is 10. In "endless line bounded" two 15-character chunks, each no longer than n, stop
// at 20 kept characters and no result.
TEST(MonqarCodec, Collector) {
    struct Case {
        const char* name;
        ReadSpec spec;
        std::vector<std::string> chunks;
        std::optional<int> result;  // none: still waiting after the chunks
        std::string kept;
    };
    const Case cases[] = {
        {"one line", {6, 8, 1}, {"HELLO\r"}, 5, "HELLO\r"},
        {"split", {20, 10, 1}, {"-8", "50", "\r"}, 4, "-850\r"},
        {"k-th CR", {300, 4, 3}, {"a\rb\r", "c\rd\r"}, 5, "a\rb\rc\r"},
        {"unfinished", {300, 4, 3}, {"a\rb\r"}, std::nullopt, "a\rb\r"},
        {"CR LF in a chunk", {300, 4, 21}, {"SY:1\r\nTC:0"}, 9, "SY:1\r\nTC:0"},
        {"starts with CR LF", {300, 4, 21}, {"a\r", "\r\nb"}, std::nullopt, "a\r\r\nb"},
        {"starts with CR LF, blank before CR LF", {300, 4, 21}, {"\r\nx y\r\n"}, 6, "\r\nx y\r\n"},
        {"chunk longer than n", {5, 5, 1}, {"@ABCDEFG"}, 4, "@ABCD"},
        {"long line bounded", {10, 10, 1}, {"@SY 1", "23456", "78901", "\r"}, 10, "@SY 123456"},
        {"endless line bounded", {20, 20, 1}, {std::string(15, '9'), std::string(15, '9')}, std::nullopt,
         std::string(20, '9')},
        {"empty", {20, 20, 1}, {""}, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        // The extra 'Z' bytes past n + 1 catch any write beyond the promised buffer. Reading the
        // buffer as a C string also requires the collector to end what it keeps with a NUL.
        std::vector<char> buffer(c.spec.n + 8, 'Z');
        Collector collector(buffer.data(), c.spec);
        std::optional<int> result;
        for (const auto& chunk : c.chunks) {
            if ((result = collector.Append(chunk))) break;
        }
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(std::string(buffer.data()), c.kept) << c.name;
        for (size_t i = c.spec.n + 1; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 'Z') << c.name;
    }
}

// "-4095.7" negates and truncates to 4095. "9e99", a lone CR and text with no digits give none.
TEST(MonqarCodec, Replies) {
    EXPECT_EQ(NegatedValue("-850\r"), 850);
    EXPECT_EQ(NegatedValue("-4095.7\r"), 4095);
    EXPECT_EQ(NegatedValue("?#\r"), std::nullopt);
    EXPECT_EQ(TruncatedValue("12345.9\r"), 12345);
    EXPECT_EQ(TruncatedValue("9e99\r"), std::nullopt);
    EXPECT_EQ(TruncatedValue("\r"), std::nullopt);
    struct TypeCase {
        const char* reply;
        std::optional<int> type;
    };
    // "@SY1" reads its 4th character. In "@SY 2" the 4th is a blank, so the 5th is used. Type 3,
    // no digit and a non-digit give 0. Only a reply not starting "@SY", or an empty one, gives
    // none.
    for (const TypeCase& c : {TypeCase{"@SY1\r", 1}, TypeCase{"@SY 2\r", 2}, TypeCase{"@SY 8\r", 8},
                              TypeCase{"@SY 3\r", 0}, TypeCase{"@SY\r", 0}, TypeCase{"@SYx\r", 0},
                              TypeCase{"SY 1\r", std::nullopt}, TypeCase{"", std::nullopt}})
        EXPECT_EQ(SystemTypeFromReply(c.reply), c.type) << c.reply;
    // 'C' is 67, and 67 - 64 = 3. '@' gives 0. A one-character reply has no 2nd character, so it
    // gives none.
    EXPECT_EQ(StatusFromReply("@C\r"), 3);
    EXPECT_EQ(StatusFromReply("@@\r"), 0);
    EXPECT_EQ(StatusFromReply("@"), std::nullopt);
    const char* parameters = "SY:2\rTC:1\rAVG:16\rRF:5905\rWL:550.5\r";
    EXPECT_EQ(KeyValue(parameters, "SY:"), 2.0);
    EXPECT_EQ(KeyValue(parameters, "AVG:"), 16.0);
    EXPECT_EQ(KeyValue(parameters, "RF:"), 5905.0);
    EXPECT_EQ(KeyValue(parameters, "WL:"), 550.5);
    EXPECT_EQ(KeyValue(parameters, "HV:"), std::nullopt);
    // A key that is present but has no number after it gives none, the same as a missing key.
    EXPECT_EQ(KeyValue("SY:\r", "SY:"), std::nullopt);
}

// A block reply: the address line, 16 data lines of 16 byte pairs, two closing lines.
std::string Block(int block, int bytesOnLine = 16) {
    char line[128];
    std::snprintf(line, sizeof line, "B%02d\r", block);
    std::string reply = line;
    for (int l = 0; l < 16; ++l) {
        std::string data;
        for (int b = 0; b < (l == 7 ? bytesOnLine : 16); ++b) {
            std::snprintf(line, sizeof line, "%02X ", (block * 256 + l * 16 + b) * 7 % 256);
            data += line;
        }
        reply += data + "\r";
    }
    return reply + "END\rOK\r";
}

// A block adds 256 bytes. table[0] is 29 × 256 × 7 mod 256, which is 0, and table[255] is 255 × 7
// mod 256, which is 249.
TEST(MonqarCodec, EpromBlocks) {
    EpromTable table;
    ASSERT_TRUE(table.AddBlock(Block(29)));
    ASSERT_EQ(table.size(), 256u);
    EXPECT_EQ(table[0], (29 * 256) * 7 % 256);
    EXPECT_EQ(table[255], (29 * 256 + 255) * 7 % 256);
    // Blanks between hexadecimal groups and a leading LF still give 16 bytes, so the table grows
    // from 256 to 272.
    EXPECT_TRUE(table.AddBlock("\n0A0B0C0D 0E0F1011 12131415 16171819\r"));
    EXPECT_EQ(table[256], 0x0A);
    EXPECT_EQ(table.size(), 272u);
    // Each bad reply goes into a fresh table. The 29-digit line and the line with 'G' are long
    // enough to count as data lines, so they are rejected, not skipped.
    for (const std::string& bad : {Block(30, 15), Block(30, 17), std::string("0A0B0C0D0E0F10111213141516171\r"),
                                   std::string("0A0B0C0D0E0F1011121314151617181G\r")}) {
        EpromTable t;
        EXPECT_FALSE(t.AddBlock(bad)) << bad;
    }
    // Eight blocks fill exactly 2048 bytes, so a ninth block would pass the capacity.
    EpromTable full;
    for (int b = 0; b < 8; ++b) ASSERT_TRUE(full.AddBlock(Block(b)));
    EXPECT_EQ(full.size(), 2048u);
    EXPECT_FALSE(full.AddBlock(Block(8))) << "past 2048 bytes";
}

// Each type's blocks are loaded from the first of its span, so table indexes count from that
// block. The 190 words come in 10 groups of 19, each followed by "5000", which makes every 20th
// line after the header the group end.
TEST(MonqarCodec, ExtractionFileOfEachType) {
    for (int type = 1; type <= 3; ++type) {
        EpromTable table;
        const BlockSpan blocks = BlocksOfType(type);
        for (int b = blocks.first; b <= blocks.last; ++b) ASSERT_TRUE(table.AddBlock(Block(b)));
        const auto text = ExtractionText(type, table);
        ASSERT_TRUE(text) << type;
        std::vector<std::string> lines;
        for (size_t at = 0, end; (end = text->find("\r\n", at)) != std::string::npos; at = end + 2)
            lines.push_back(text->substr(at, end - at));
        ASSERT_EQ(text->size(), text->rfind("\r\n") + 2) << "every line ends CR LF";
        EXPECT_EQ(lines[0], "EXTRACTED Orvane Monqar NonLinearity Correction Values V1.0");
        EXPECT_EQ(lines.size(), 1u + 190u + 10u) << type;
        // Every 20th line after the header is the group end.
        for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i] == "5000", i % 20 == 0) << type << " " << i;
        // The first word: k = the pass's start.
        const int first = type == 1 ? 218 : type == 2 ? 163 : 182;
        EXPECT_EQ(lines[1], std::to_string(table[first] * 256 + table[first - 1]));
    }
    // One block gives only 256 bytes, but type 1 needs k = 408, so there is no text.
    EpromTable shortTable;
    for (int b = 29; b < 30; ++b) ASSERT_TRUE(shortTable.AddBlock(Block(b)));
    EXPECT_EQ(ExtractionText(1, shortTable), std::nullopt) << "ends before k = 408";
}

}  // namespace
