/*
 * Translates between the head's protocol and values: it formats commands, reads acknowledgements,
 * ranges, shutter states and counts out of a reply string, and gathers a reply from chunks into a
 * fixed buffer. Text replies are matched by substring and numbers by their leading integer, so one
 * reply can satisfy several parsers. The demo helpers encode a voltage exactly as the head would
 * send it.
 */
#include "detrix_codec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "platform/serial/reply_text.h"

namespace detrix {
namespace {

// Closed-shutter voltages of ranges 3..10.
constexpr double kDemoDarkVolts[] = {0.0001, 0.0001, 0.0001, 0.0001, 0.0001, 0.0001, 0.0008, 0.0013};
constexpr int kDemoFirstRange = 3;
constexpr double kDemoOpenVolts = 0.005;

}  // namespace

std::string SetRangeCommand(int range) { return serial::FormatCommand("RNG %d\r", range); }

bool HoldsOk(const char* reply) { return std::strstr(reply, "Ok") != nullptr; }

std::optional<int> RangeFromReply(const char* reply) { return serial::LeadingInteger(reply); }

std::optional<int> ShutterFromReply(const char* reply) {
    if (std::strstr(reply, "Open")) return 1;
    if (std::strstr(reply, "Closed")) return 0;
    return std::nullopt;
}

std::optional<int> CountsFromReply(const char* reply) {
    const auto value = serial::LeadingInteger(reply);
    // Counts the 24-bit converter cannot give are no reading.
    if (!value || *value < kAdcMinCount || *value > kAdcMaxCount) return std::nullopt;
    return *value + kAdcOffset;
}

ReplyCollector::ReplyCollector(char* buffer) : buffer_(buffer) { buffer_[0] = '\0'; }

bool ReplyCollector::Append(std::string_view chunk) {
    // Room is counted up to the byte before the last. Once 47 characters are held, chunks add
    // nothing, but a chunk holding LF still completes the reply.
    const size_t take = std::min(chunk.size(), kReplySize - 1 - length_);
    std::memcpy(buffer_ + length_, chunk.data(), take);
    length_ += take;
    buffer_[length_] = '\0';
    return chunk.find('\n') != std::string_view::npos;
}

double DemoVolts(int range, bool shutterOpen) {
    if (shutterOpen) return kDemoOpenVolts;
    const int last = kDemoFirstRange + static_cast<int>(std::size(kDemoDarkVolts)) - 1;
    return kDemoDarkVolts[std::clamp(range, kDemoFirstRange, last) - kDemoFirstRange];
}

std::string DemoConverterReply(double volts) {
    // 0.0013 V gives trunc(0.0013 / (20 / 2^24)) = 1090, minus 2^23, which is the signed value the
    // head sends.
    return serial::FormatCommand("%d\r\n", static_cast<int>(std::trunc(volts / kVoltsPerCount)) - kAdcOffset);
}

}  // namespace detrix
