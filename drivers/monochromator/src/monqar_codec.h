#pragma once
// The monochromator's protocol as bytes: commands end CR, reply lines end CR.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial/comm.h"

namespace monqar {

// A reading that failed, and the instrument's own codes.
constexpr int kReadingFailed = 9999001;
constexpr int kErrorCodes = 9000000;  // and above
constexpr int kNotReady = 8000000;

struct WavelengthLimits {
    int min, max;
};
// By system type (1, 2, 5, 8; anything else 0..0).
WavelengthLimits LimitsOfType(int type);
bool IsSystemType(int type);

// The port's line state by the setter's tables: a rate, data bits, parity or
// stop-bit code it does not know takes 9600, 7, even and one.
void ApplyLineSettings(win::DCB& dcb, int baud, int dataBits, int parity, int stopBits);

// What one reader reads: up to n characters, until the k-th CR or t seconds.
struct ReadSpec {
    int n, t, k;
};
constexpr ReadSpec kResetRead{6, 8, 1};
constexpr ReadSpec kSystemTypeRead{10, 10, 1};
constexpr ReadSpec kHighVoltageRead{20, 10, 1};
constexpr ReadSpec kStatusRead{5, 5, 1};
constexpr ReadSpec kClockRead{15, 2, 1};
constexpr ReadSpec kParametersRead{300, 4, 21};
constexpr ReadSpec kEpromBlockRead{1024, 30, 19};
constexpr ReadSpec kDirectRead{99, 5, 21};
// "@RV 1" and "@RD": 20 characters in the channel's averages in seconds, or 20 s
// while they are below 26.
ReadSpec AveragedRead(int averages);

// The reply collector: each chunk that arrives at once is appended, at most n
// characters in all; the k-th CR ends the reply (the result: the characters
// before it); else a chunk holding CR LF (one that starts with CR LF only when
// it also holds a blank before a CR LF) or a chunk longer than n ends it (the
// result: the characters appended - 1). The buffer holds n + 1 characters.
class Collector {
public:
    Collector(char* buffer, ReadSpec spec);
    // The result once the reply is complete.
    std::optional<int> Append(std::string_view chunk);

private:
    char* buffer_;
    ReadSpec spec_;
    size_t length_ = 0;
    size_t seen_ = 0;
    int crs_ = 0;
};

// The commands built from their arguments.
std::string SystemTypeCommand(int type);
std::string MoveCommand(float nm);
std::string SecondWavelengthCommand(int nm);
std::string DetectorCommand(int a, int channel);
std::string HighVoltageCommand(int volts);  // 300 for volts outside 300..1600
int HighVoltageSent(int volts);
std::string AveragesCommand(int n, int speed);  // 1 for n outside 1..255
std::string DacCommand(int value);
std::string RangeCommand(int mode, int range);
std::string RecordFormatCommand(int format);
std::string LinearityCommand(int on);
std::string RejectionFilterCommand(int nm);  // 590 for nm outside 200..800
std::string PeaksCommand(const float peaks[9]);
std::string OffsetsCommand(const float offsets[9]);
std::string EpromBlockCommand(int block);

// -(the reply's number), truncated; none without a number.
std::optional<int> NegatedValue(const char* reply);
// The reply's number, truncated; none without a number.
std::optional<int> TruncatedValue(const char* reply);
// The type from "@SY n": the 4th character's digit, else the 5th; 0 for none of
// 1, 2, 5, 8; none without "@SY".
std::optional<int> SystemTypeFromReply(const char* reply);
// The 2nd character - 64; none for a shorter reply.
std::optional<int> StatusFromReply(const char* reply);
// The number after a key ("SY:", "TC:", ...) of the parameters reply.
std::optional<double> KeyValue(const char* reply, const char* key);

// The EPROM table filled from block replies.
class EpromTable {
public:
    static constexpr size_t kCapacity = 2048;
    // Appends the bytes of a block reply's data lines (CR-terminated lines of
    // printable characters, 11 or more of them, each 16 hexadecimal byte pairs;
    // blanks ignored). False for a data line that is not exactly 16 bytes or a
    // table that would pass its capacity.
    bool AddBlock(std::string_view reply);
    size_t size() const { return bytes_.size(); }
    uint8_t operator[](size_t i) const { return bytes_[i]; }

private:
    std::vector<uint8_t> bytes_;
};

// The EPROM blocks of an extraction type (1..3), and the extraction file's
// text: the header, then the words table[k] x 256 + table[k - 1] of both passes
// with "5000" after every 19, lines ended CR LF. None when the table ends
// before the passes' highest k.
struct BlockSpan {
    int first, last;
};
BlockSpan BlocksOfType(int type);
std::optional<std::string> ExtractionText(int type, const EpromTable& table);

}  // namespace monqar
