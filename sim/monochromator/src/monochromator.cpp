/*
 * Simulates the monochromator's serial command set. Answer strips the terminator, takes lock_ and
 * hands the command to AnswerLocked, which matches it against the known commands and updates the
 * shared State s_ (wavelength, shutter, per-channel lamps, voltages and averaging). Each command
 * either gets a reply, gets silence, or is recorded in unknown_ for Unknown(). "@RD" replies are
 * delayed by the rest of the current move plus the averaging time, both divided by timeScale_.
 * Tests steer the model through setters that take the same lock: queued reading codes, a short
 * EPROM block, a status and a command to leave unanswered. Monochromator puts the model on a
 * PtyPeer whose commands end in a carriage return.
 */
#include "monochromator_sim/monochromator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sstream>

#include "sim/command_text.h"

namespace sim {
namespace {

// Allowed wavelength range in nm for each system type. A type missing here is refused by "@SY n",
// and it makes WithinLimits false for every wavelength.
struct Limits {
    int type, min, max;
};
constexpr Limits kLimits[] = {{1, 290, 1110}, {2, 190, 800}, {5, 0, 1000}, {8, 290, 1710}};

// Formats one number into a 64-byte buffer, and snprintf truncates any longer output.
std::string format(const char* f, double a) {
    char text[64];
    std::snprintf(text, sizeof text, f, a);
    return text;
}

// The integers after a command's name, as many as there are.
std::vector<int> integers(const std::string& text) {
    std::vector<int> values;
    std::istringstream in(text);
    // Stops at the first token that is not an integer, so "0 1 x 2" yields {0, 1}.
    for (int v; in >> v;) values.push_back(v);
    return values;
}

// rfind starting at position 0 can only match at the start, so this is a prefix test.
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The accepted range for "@HV", both ends included.
constexpr int kLowestVolts = 300, kHighestVolts = 1600;

}  // namespace

// A non-positive time scale falls back to 1, so Scaled never divides by zero. A null clock falls
// back to the machine's, and move_ is timed against the same clock that "@TR" reads.
MonochromatorModel::MonochromatorModel(double timeScale, std::shared_ptr<Clock> clock)
    : timeScale_(timeScale > 0 ? timeScale : 1), clock_(clock ? std::move(clock) : RealClock()), move_(clock_) {}

// Fixed content for the "@CN" dump, computed from the block and the offset, so repeated dumps
// match byte for byte.
uint8_t MonochromatorModel::EpromByte(int block, int i) { return static_cast<uint8_t>((block * 256 + i) * 7 % 256); }

// Reads s_ without taking lock_, because its caller AnswerLocked already holds it. Example:
// shutter open, lamp off, 500 nm and 1000 V give 100000 × 0.75 × 1000 / 1000 + 100 = 75100.
int MonochromatorModel::Reading() const {
    const State& s = s_;
    const int ch = s.channel;
    // Light through the exit slit: the sample beam with the shutter open, the
    // reference lamp's, a spectral shape, the photomultiplier's gain.
    const double light = (s.shutter ? 100000.0 : 0.0) + (s.lamp[ch] ? 50000.0 : 0.0);
    const double shape = 0.5 + s.wavelength / 2000.0;
    return static_cast<int>(light * shape * s.highVoltage[ch] / 1000.0) + 100;
}

// "@RD" serves the queued codes first in, first out, in place of computed readings.
void MonochromatorModel::QueueReadingCodes(std::vector<int> codes) {
    std::lock_guard<std::mutex> g(lock_);
    codes_.insert(codes_.end(), codes.begin(), codes.end());
}

void MonochromatorModel::SetShortBlock(int block) {
    std::lock_guard<std::mutex> g(lock_);
    shortBlock_ = block;
}

void MonochromatorModel::SetSystemType(int type) {
    std::lock_guard<std::mutex> g(lock_);
    s_.systemType = type;
}

void MonochromatorModel::SetStatus(int status) {
    std::lock_guard<std::mutex> g(lock_);
    status_ = status;
}

void MonochromatorModel::SetUnanswered(std::optional<std::string> command) {
    std::lock_guard<std::mutex> g(lock_);
    unanswered_ = std::move(command);
}

MonochromatorModel::State MonochromatorModel::Snapshot() const {
    std::lock_guard<std::mutex> g(lock_);
    return s_;
}

std::vector<std::string> MonochromatorModel::Unknown() const {
    std::lock_guard<std::mutex> g(lock_);
    return unknown_;
}

// Divides a real-time duration by the time scale and rounds to the nearest millisecond. With scale
// 4, 1000 ms becomes 250 ms.
Milliseconds MonochromatorModel::Scaled(Milliseconds t) const {
    return Milliseconds(static_cast<long long>(std::llround(t.count() / timeScale_)));
}

// Unlocked, so callers must hold lock_. For type 2, 190 and 800 pass and 850 fails.
bool MonochromatorModel::WithinLimits(double nm) const {
    for (const Limits& l : kLimits)
        if (l.type == s_.systemType) return nm >= l.min && nm <= l.max;
    return false;
}

std::string MonochromatorModel::Block(int block) const {
    char line[8];
    std::snprintf(line, sizeof line, "B%02d\r", block);
    std::string reply = line;
    for (int l = 0; l < 16; ++l) {
        const int count = block == shortBlock_ && l == 7 ? 15 : 16;
        for (int b = 0; b < count; ++b) {
            std::snprintf(line, sizeof line, b ? " %02X" : "%02X", EpromByte(block, l * 16 + b));
            reply += line;
        }
        reply += "\r";
    }
    return reply + "END\rOK\r";
}

// Builds the "@PM" reply from the current channel's settings. The rejection filter is reported
// multiplied by ten.
std::string MonochromatorModel::Parameters() const {
    const State& s = s_;
    const int ch = s.channel;
    std::string text = format("SY:%.0f\r", s.systemType) + format("TC:%.0f\r", s.timeConstSpeed[ch]) +
                       format("AVG:%.0f\r", s.averages[ch]) + format("RF:%.0f\r", s.rejectionFilter * 10.0) +
                       format("WL:%.3f\r", s.wavelength) + format("HV:%.0f\r", s.highVoltage[ch]) +
                       format("DK:%.0f\r", s.dacValue) + format("FM:%.0f\r", s.recordFormat);
    for (int i = 8; i < 21; ++i) text += format("P%02.0f:0\r", i);
    return text;
}

std::optional<Reply> MonochromatorModel::Answer(const std::string& received) {
    std::lock_guard<std::mutex> g(lock_);
    // Drops the final byte, which is the terminator, before matching. The lock covers the whole
    // exchange, so setters and Snapshot on other threads never see a half-applied command.
    return AnswerLocked(received.substr(0, received.size() - 1));
}

std::optional<Reply> MonochromatorModel::AnswerLocked(const std::string& c) {
    State& s = s_;
    const int ch = s.channel;
    // This check runs before every other, so a command set through SetUnanswered is muted, even
    // "@RS".
    if (unanswered_ && c == *unanswered_) return std::nullopt;
    if (c == "@RS") return Reply("HELLO\r");
    if (c == "@SY") return Reply(format("@SY %.0f\r", s.systemType));
    if (startsWith(c, "@SY ")) {
        // Only the system types it has; a refusal holds no "@SY".
        const auto type = WholeDecimal(c.substr(4));
        if (!type || std::none_of(std::begin(kLimits), std::end(kLimits), [&](const Limits& l) { return l.type == *type; })) {
            unknown_.push_back(c);
            return Reply("ERR\r");
        }
        s.systemType = static_cast<int>(*type);
        return Reply(format("@SY %.0f\r", s.systemType));
    }
    if (startsWith(c, "@MV")) {
        // A wavelength outside the type's limits is refused; the move command has no reply.
        const auto nm = WholeDecimal(c.substr(3));
        if (!nm || !WithinLimits(*nm)) {
            unknown_.push_back(c);
            return std::nullopt;
        }
        // Move time is kMovePerNm per nm of distance from the current wavelength, then scaled. The
        // wavelength itself changes at once, and "@RD" waits out the rest of the move.
        move_.Start(Scaled(kMovePerNm * static_cast<long long>(std::fabs(*nm - s.wavelength))));
        s.wavelength = static_cast<float>(*nm);
        return std::nullopt;
    }
    if (startsWith(c, "@R2")) {
        s.secondWavelength = std::atoi(c.c_str() + 3);
        return std::nullopt;
    }
    if (c == "@OS" || c == "@CS") {
        s.shutter = c == "@OS";
        return std::nullopt;
    }
    if (c == "@ON") {
        // Turns on only the current channel's lamp, while "@OF" turns both off.
        s.lamp[ch] = true;
        return std::nullopt;
    }
    if (c == "@OF") {
        s.lamp = {false, false};
        return std::nullopt;
    }
    if (startsWith(c, "@DT ")) {
        const auto v = integers(c.substr(4));
        // Needs exactly four integers, and the third must be 0 or 1 to select the channel. Any
        // other form is ignored without an entry in unknown_.
        if (v.size() == 4 && (v[2] == 0 || v[2] == 1)) s.channel = v[2];
        return std::nullopt;
    }
    if (startsWith(c, "@HV ")) {
        const auto volts = WholeDecimal(c.substr(4));
        // The value must be a whole number of volts in 300..1600. For example, "@HV 1000.5" and
        // "@HV 200" are recorded as unknown and leave the voltage unchanged.
        if (!volts || *volts != std::trunc(*volts) || *volts < kLowestVolts || *volts > kHighestVolts) {
            unknown_.push_back(c);
            return std::nullopt;
        }
        s.highVoltage[ch] = static_cast<int>(*volts);
        return std::nullopt;
    }
    if (c == "@NS" || c == "@AS") {
        s.autoSubtract = c == "@AS";
        return std::nullopt;
    }
    if (startsWith(c, "@DK")) {
        s.dacValue = std::atoi(c.c_str() + 3);
        return std::nullopt;
    }
    if (c == "@RV") return Reply(format("%.0f\r", -s.highVoltage[ch]));
    if (c == "@RV 1") return Reply(format("%.0f\r", -s.dacValue));
    // The form is "@AV <n> <F|M|S>". The last character must follow a space and gives the speed
    // index: F=0, M=1, S=2. For example, "@AV 16 M" sets 16 averages at speed 1, and malformed
    // forms are dropped silently.
    if (startsWith(c, "@AV") && c.size() >= 6) {
        static const std::string kSpeeds = "FMS";
        const size_t speed = kSpeeds.find(c.back());
        if (speed != std::string::npos && c[c.size() - 2] == ' ') {
            s.averages[ch] = std::atoi(c.c_str() + 3);
            s.timeConstSpeed[ch] = static_cast<int>(speed);
        }
        return std::nullopt;
    }
    // The bare "@RG" has to be tested before the prefix match below, which would otherwise catch
    // it and set range mode 1.
    if (c == "@RG") {
        s.rangeMode = 0;
        return std::nullopt;
    }
    if (startsWith(c, "@RG")) {
        s.rangeMode = 1;
        s.range = std::atoi(c.c_str() + 3);
        return std::nullopt;
    }
    if (startsWith(c, "@FM ")) {
        s.recordFormat = std::atoi(c.c_str() + 4);
        return std::nullopt;
    }
    if (startsWith(c, "@NL ")) {
        s.linearity = std::atoi(c.c_str() + 4);
        return std::nullopt;
    }
    if (startsWith(c, "@RF")) {
        s.rejectionFilter = std::atoi(c.c_str() + 3);
        return std::nullopt;
    }
    if (startsWith(c, "@PK ")) {
        s.peaks = c.substr(4);
        return std::nullopt;
    }
    if (startsWith(c, "@WO ")) {
        s.offsets = c.substr(4);
        return std::nullopt;
    }
    if (c == "@CP 0 21 1500 466" || c == "@SP 195 17 8 17 2") {
        s.pairSettings.push_back(c);
        return std::nullopt;
    }
    if (c == "@RD") {
        // After the move, averaged over the channel's readings.
        const Milliseconds wait = move_.Remaining() + Scaled(kPerAverage * s.averages[ch]);
        if (!codes_.empty()) {
            const int code = codes_.front();
            codes_.pop_front();
            return Reply::After(wait, format("%.0f\r", code));
        }
        const std::string reading = format("%.0f\r", Reading());
        return Reply::After(wait, s.recordFormat == 0 ? format("%9.3f", s.wavelength) + reading : reading);
    }
    // Counts up from '@', so status 1 replies "#A" and status 2 replies "#B".
    if (c == "@ST") return Reply(std::string("#") + static_cast<char>('@' + status_) + "\r");
    if (c == "@TR") {
        // Shifts the clock's seconds by twelve hours, then wraps them to one day, so a clock
        // reading of zero reports 12:00:00.
        const long long t = clock_->Now().count() / 1000 + 12 * 3600;
        char text[16];
        std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld\r", t / 3600 % 24, t / 60 % 60, t % 60);
        return Reply(text);
    }
    if (c == "@PM") return Reply(Parameters());
    if (startsWith(c, "@CN ")) {
        const auto v = integers(c.substr(4));
        // Accepts exactly one integer within kFirstBlock..kLastBlock. Anything else answers "ERR"
        // without being recorded as unknown.
        if (v.size() == 1 && v[0] >= kFirstBlock && v[0] <= kLastBlock) return Reply(Block(v[0]));
        return Reply("ERR\r");
    }
    // Any command not matched above is recorded for Unknown() and gets no reply.
    unknown_.push_back(c);
    return std::nullopt;
}

Monochromator::Monochromator() : Monochromator(Options{}) {}

// The model and the pseudo-terminal both get the caller's clock when one is given. The peer splits
// input at each carriage return, which Answer then strips.
Monochromator::Monochromator(Options options)
    : MonochromatorModel(options.timeScale, options.clock ? options.clock : RealClock()),
      peer_(PtyOptions{"\r", options.linkPath, options.clock ? options.clock : RealClock()}) {
    peer_.SetInstrumentLine(kLine);
    peer_.SetHandler([this](const std::string& command) { return Answer(command); });
}

}  // namespace sim
