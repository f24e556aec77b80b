/*
 * Builds the monochromator's command strings, assembles replies that arrive in chunks, and parses
 * numbers, status codes, system types and keyed values out of reply text. One table of known
 * system types and their wavelength limits serves both to validate a type and to bound moves.
 * EpromTable::AddBlock turns EPROM block replies into bytes, one 16-byte hex line at a time.
 * ExtractionText then reads 16-bit values out of those bytes in fixed passes for each type. No
 * function here touches the port: monqar.cpp sends what is built here and parses what it reads.
 */
#include "monqar_codec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "platform/serial/reply_text.h"

namespace monqar {
namespace {

struct TypeLimits {
    int type;
    WavelengthLimits limits;
};
// Only these four types are known; any other type gets limits 0..0.
constexpr TypeLimits kTypeLimits[] = {{1, {290, 1110}}, {2, {190, 800}}, {5, {0, 1000}}, {8, {290, 1710}}};

// ApplyLineSettings takes a baud rate only from this list and uses 9600 otherwise.
constexpr uint32_t kBaudRates[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                   19200, 38400, 56000, 57600, 115200, 128000, 256000};

// One extraction pass: k from first to last in steps of 2, without skip.
struct Pass {
    int first, last, skip;
};
struct TypePasses {
    BlockSpan blocks;
    Pass passes[2];
};
// Indexed by type minus one; each pass walks 96 offsets of one parity and skips one, giving 95
// values, so every pass ends exactly at a group of 19.
constexpr TypePasses kExtraction[] = {
    {{29, 33}, {{218, 408, 370}, {218, 408, 370}}},
    {{43, 47}, {{163, 353, 315}, {163, 353, 315}}},
    {{47, 51}, {{182, 372, 334}, {451, 641, 603}}},
};
// After every 19 values the text gets a 5000 line: two passes of 95 give ten such lines.
constexpr int kValuesPerGroup = 19;
constexpr char kExtractionHeader[] = "EXTRACTED Orvane Monqar NonLinearity Correction Values V1.0";

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool printable(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// The bytes of a data line, none unless it gives exactly 16.
std::optional<std::vector<uint8_t>> dataLineBytes(std::string_view line) {
    std::vector<uint8_t> bytes;
    // high holds a first hex digit until its partner arrives; blanks are skipped, so 0 1 and 01
    // both give byte 1.
    int high = -1;
    for (char c : line) {
        if (c == ' ') continue;
        const int d = hexDigit(c);
        if (d < 0) return std::nullopt;
        if (high < 0) {
            high = d;
        } else {
            bytes.push_back(static_cast<uint8_t>(high * 16 + d));
            high = -1;
        }
    }
    // An odd digit count, or any count but 16 bytes, rejects the line.
    if (high >= 0 || bytes.size() != 16) return std::nullopt;
    return bytes;
}

}  // namespace

WavelengthLimits LimitsOfType(int type) {
    for (const auto& t : kTypeLimits)
        if (t.type == type) return t.limits;
    // Limits of 0..0 let only 0 nm pass the wavelength check.
    return {0, 0};
}

bool IsSystemType(int type) {
    return std::any_of(std::begin(kTypeLimits), std::end(kTypeLimits), [&](const TypeLimits& t) { return t.type == type; });
}

void ApplyLineSettings(win::DCB& dcb, int baud, int dataBits, int parity, int stopBits) {
    const bool knownRate = std::find(std::begin(kBaudRates), std::end(kBaudRates), static_cast<uint32_t>(baud)) !=
                           std::end(kBaudRates);
    dcb.BaudRate = knownRate ? static_cast<win::DWORD>(baud) : 9600;
    // Out-of-range values fall back: data bits to 7, parity to even, stop bits to one.
    dcb.ByteSize = static_cast<unsigned char>(dataBits >= 4 && dataBits <= 8 ? dataBits : 7);
    dcb.Parity = static_cast<unsigned char>(parity >= 0 && parity <= 4 ? parity : win::EVENPARITY);
    dcb.StopBits = static_cast<unsigned char>(stopBits >= 0 && stopBits <= 2 ? stopBits : win::ONESTOPBIT);
}

// Up to 25 averages the spec keeps its default; from 26 up it follows the count.
ReadSpec AveragedRead(int averages) { return {20, averages >= 26 ? averages : 20, 1}; }

Collector::Collector(char* buffer, ReadSpec spec) : buffer_(buffer), spec_(spec) { buffer_[0] = '\0'; }

// Called once per chunk; length_, seen_ and crs_ carry over between calls.
std::optional<int> Collector::Append(std::string_view chunk) {
    const size_t n = static_cast<size_t>(std::max(spec_.n, 0));
    for (char c : chunk) {
        // Characters past spec.n are counted but not stored, and the buffer stays terminated after
        // each one.
        if (length_ < n) buffer_[length_++] = c;
        buffer_[length_] = '\0';
        // At the k-th CR the result is the number of characters before it: 12.5 then CR, with k of
        // 1, returns 4.
        if (c == '\r' && ++crs_ == spec_.k) return static_cast<int>(std::min(seen_, length_));
        ++seen_;
    }
    // Without the k-th CR, a chunk longer than the buffer, or one holding CR LF, still ends the
    // reply with the stored length less one.
    bool ends = chunk.size() > n;
    const size_t crlf = chunk.find("\r\n");
    if (crlf == 0) {
        // A chunk that starts with CR LF ends the reply only with a blank before a later CR LF.
        const size_t blank = chunk.find(' ');
        ends = ends || (blank != std::string_view::npos && chunk.find("\r\n", blank) != std::string_view::npos);
    } else if (crlf != std::string_view::npos) {
        ends = true;
    }
    // With nothing stored this gives -1.
    if (ends) return static_cast<int>(length_) - 1;
    return std::nullopt;
}

std::string SystemTypeCommand(int type) { return serial::FormatCommand("@SY %d\r", type); }
std::string MoveCommand(float nm) { return serial::FormatCommand("@MV%f\r", nm); }
std::string SecondWavelengthCommand(int nm) { return serial::FormatCommand("@R2%d\r", nm); }
std::string DetectorCommand(int a, int channel) { return serial::FormatCommand("@DT 1 %d %d 0\r", a, channel); }
int HighVoltageSent(int volts) { return volts >= 300 && volts <= 1600 ? volts : 300; }
std::string HighVoltageCommand(int volts) { return serial::FormatCommand("@HV %d\r", HighVoltageSent(volts)); }

std::string AveragesCommand(int n, int speed) {
    static const char kSpeed[] = {'F', 'M', 'S'};
    // Counts outside 1..255 send 1, and the speed is clamped before it picks a letter: (10, 2)
    // gives @AV10 S.
    return serial::FormatCommand("@AV%d %c\r", n >= 1 && n <= 255 ? n : 1, kSpeed[std::clamp(speed, 0, 2)]);
}

std::string DacCommand(int value) { return serial::FormatCommand("@DK%d\r", value); }
std::string RangeCommand(int mode, int range) {
    // Mode 0 sends @RG alone; other modes send the range, as @RG2 1 for range 2.
    return mode == 0 ? std::string("@RG\r") : serial::FormatCommand("@RG%d 1\r", range);
}
std::string RecordFormatCommand(int format) { return serial::FormatCommand("@FM %d\r", format); }
std::string LinearityCommand(int on) { return serial::FormatCommand("@NL %d\r", on); }
std::string RejectionFilterCommand(int nm) {
    // Outside 200..800 the command carries 590.
    return serial::FormatCommand("@RF%d\r", nm >= 200 && nm <= 800 ? nm : 590);
}

std::string PeaksCommand(const float p[9]) {
    return serial::FormatCommand("@PK %5.1f %5.1f %5.1f %5.1f %5.1f %5.1f %5.1f %5.1f %5.1f\r", p[0], p[1], p[2], p[3],
                                 p[4], p[5], p[6], p[7], p[8]);
}

std::string OffsetsCommand(const float offsets[9]) {
    int o[9];
    for (int i = 0; i < 9; ++i) {
        // Tenths of a nanometre as a byte: negative offsets in two's complement.
        o[i] = static_cast<int>(offsets[i] * 10.0f);
        if (o[i] < 0) o[i] += 256;
    }
    return serial::FormatCommand("@WO %d %d %d %d %d %d %d %d %d\r", o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7],
                                 o[8]);
}

std::string EpromBlockCommand(int block) { return serial::FormatCommand("@CN %d\r", block); }

std::optional<int> TruncatedValue(const char* reply) {
    const auto v = serial::LeadingDecimal(reply);
    // NaN and values beyond the int range fail the compare; the rest is cut toward zero, so 12.9
    // gives 12.
    if (!v || !(std::fabs(*v) < 2147483648.0)) return std::nullopt;
    return static_cast<int>(*v);
}

std::optional<int> NegatedValue(const char* reply) {
    const auto v = TruncatedValue(reply);
    // INT32_MIN is refused because its negation does not fit in an int; -850 gives 850.
    if (!v || *v == INT32_MIN) return std::nullopt;
    return -*v;
}

std::optional<int> SystemTypeFromReply(const char* reply) {
    if (!std::strstr(reply, "@SY")) return std::nullopt;
    const size_t length = std::strlen(reply);
    // The fourth character gives the digit, or the fifth when the fourth is not a positive digit:
    // @SY2 and @SY 2 both give 2, and an unknown digit gives 0.
    int type = length > 3 ? reply[3] - '0' : 0;
    if (type <= 0) type = length > 4 ? reply[4] - '0' : 0;
    return IsSystemType(type) ? type : 0;
}

std::optional<int> StatusFromReply(const char* reply) {
    if (std::strlen(reply) < 2) return std::nullopt;
    // The cast to unsigned makes bytes above 127 give 64 and more rather than negatives; A gives
    // 1.
    return static_cast<unsigned char>(reply[1]) - 64;
}

std::optional<double> KeyValue(const char* reply, const char* key) {
    // Only the first occurrence counts, and the number is read from right after the key.
    const char* at = std::strstr(reply, key);
    if (!at) return std::nullopt;
    return serial::LeadingDecimal(at + std::strlen(key));
}

bool EpromTable::AddBlock(std::string_view reply) {
    // Lines end at CR; text after the last CR is ignored, and leading LFs are dropped.
    for (size_t end; (end = reply.find('\r')) != std::string_view::npos; reply.remove_prefix(end + 1)) {
        std::string_view line = reply.substr(0, end);
        while (!line.empty() && line.front() == '\n') line.remove_prefix(1);
        if (line.size() < 11 || !printable(line)) continue;  // the block's address and closing lines
        const auto bytes = dataLineBytes(line);
        // A long printable line that is not exactly 16 hex bytes, or that would pass kCapacity,
        // fails the block; bytes already added stay.
        if (!bytes || bytes_.size() + bytes->size() > kCapacity) return false;
        bytes_.insert(bytes_.end(), bytes->begin(), bytes->end());
    }
    return true;
}

// Any type is clamped to 1..3, so 7 reads like 3.
BlockSpan BlocksOfType(int type) { return kExtraction[std::clamp(type, 1, 3) - 1].blocks; }

std::optional<std::string> ExtractionText(int type, const EpromTable& table) {
    const TypePasses& t = kExtraction[std::clamp(type, 1, 3) - 1];
    for (const Pass& p : t.passes)
        if (static_cast<size_t>(p.last) >= table.size()) return std::nullopt;
    std::string text = std::string(kExtractionHeader) + "\r\n";
    int written = 0;
    for (const Pass& p : t.passes) {
        for (int k = p.first; k <= p.last; k += 2) {
            if (k == p.skip) continue;
            // The byte at k is the high byte and the one before it the low byte, so 0x12 at k and
            // 0x34 at k-1 give 4660.
            text += std::to_string(table[k] * 256 + table[k - 1]) + "\r\n";
            if (++written % kValuesPerGroup == 0) text += "5000\r\n";
        }
    }
    return text;
}

}  // namespace monqar
