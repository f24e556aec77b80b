#pragma once
// The detector head's protocol as bytes: commands end CR, replies end CR LF.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace detrix {

constexpr int kAdcOffset = 8388608;  // 2^23: the head's signed counts + this run 0..2^24 - 1
constexpr int kAdcBits = 24;
constexpr float kAdcMinVolts = -10.0f;
constexpr float kAdcMaxVolts = 10.0f;
constexpr double kVoltsPerCount = 20.0 / 16777216.0;
constexpr int kAdcMinCount = -8388608;
constexpr int kAdcMaxCount = 8388607;

// Every reply is awaited this long (whole seconds).
constexpr int kReplyTimeoutS = 2;
// The reply buffer: at most 47 characters and the terminating zero.
constexpr size_t kReplySize = 48;
// Bytes asked of the port per read while a reply comes in.
constexpr size_t kReadChunk = 50;

constexpr char kHandshake[] = "\r";
constexpr char kAskRange[] = "RNG\r";
constexpr char kShutterOpen[] = "SHU O\r";
constexpr char kShutterClose[] = "SHU C\r";
constexpr char kAskShutter[] = "SHU\r";
constexpr char kConvert[] = "ADC\r";
std::string SetRangeCommand(int range);

// The handshake's and the range setter's acknowledgement.
bool HoldsOk(const char* reply);
// The range reply's decimal value; none without a number.
std::optional<int> RangeFromReply(const char* reply);
// 1 for "Open", 0 for "Closed", none for anything else.
std::optional<int> ShutterFromReply(const char* reply);
// The converter reply's signed value + 2^23; none without a number or outside
// the converter's kAdcMinCount..kAdcMaxCount.
std::optional<int> CountsFromReply(const char* reply);

// A reply coming in chunks: keeps what fits in kReplySize - 1 characters and
// drops the rest of an over-long line; complete once a chunk held LF.
class ReplyCollector {
public:
    explicit ReplyCollector(char* buffer);
    // True once the reply is complete.
    bool Append(std::string_view chunk);

private:
    char* buffer_;
    size_t length_ = 0;
};

// The demo head: the converter voltage for a range and shutter (the closed
// shutter's voltages cover ranges 3..10; another range takes the nearest), and
// the reply the head would give for it.
double DemoVolts(int range, bool shutterOpen);
std::string DemoConverterReply(double volts);

}  // namespace detrix
