/*
 * Implements the detector head's command model behind one mutex. Answer strips the CR and skips a
 * command set as unanswered. It then handles the handshake, the range query and set, the shutter
 * set and query, and a conversion, recording anything else as unknown. A conversion takes the
 * light times 10^range when the shutter is open, adds the range's dark level and optional uniform
 * noise, then clips and truncates to signed 24-bit counts. Shutter and conversion replies wait
 * their fixed times divided by the time scale. DetectorHead gives its peer the head's line
 * settings and sends each command to Answer.
 */
#include "detector_head/detector_head.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "sim/command_text.h"

namespace sim {
namespace {

// A 20 V span over 2^24 counts, about 1.19 microvolts per count.
constexpr double kVoltsPerCount = 20.0 / 16777216.0;
constexpr double kNoiseVolts = 0.00005;  // peak, uniform

// "RNG n" in the one form the head takes: one blank, then the digits of n
// (a minus sign before them), nothing else.
std::optional<int> rangeArgument(const std::string& command) {
    // A leading minus is stripped before WholeCount and put back afterwards, so a negative range
    // reaches Answer and is answered "Err". "RNG" alone fails this prefix and is handled as the
    // range query.
    if (command.rfind("RNG ", 0) != 0) return std::nullopt;
    const bool negative = command.size() > 4 && command[4] == '-';
    const auto n = WholeCount(command.substr(negative ? 5 : 4));
    if (!n) return std::nullopt;
    return negative ? -*n : *n;
}

}  // namespace

// The dark level starts at 0.2 mV for range 0 and rises 0.1 mV per range, so range 10 is 1.2 mV. A
// time scale that is not positive falls back to 1.
DetectorHeadModel::DetectorHeadModel(double timeScale) : timeScale_(timeScale > 0 ? timeScale : 1) {
    // A dark level that grows with the gain, as an amplifier's offset does.
    for (int r = 0; r < kRanges; ++r) dark_[r] = 0.0002 + 0.0001 * r;
}

DetectorHead::DetectorHead() : DetectorHead(Options{}) {}

DetectorHead::DetectorHead(Options options)
    : DetectorHeadModel(options.timeScale), peer_(PtyOptions{"\r", options.linkPath, options.clock}) {
    peer_.SetInstrumentLine(kLine);
    peer_.SetHandler([this](const std::string& command) { return Answer(command); });
}

void DetectorHeadModel::SetLight(double volts) {
    std::lock_guard<std::mutex> g(lock_);
    light_ = volts;
}

void DetectorHeadModel::SetDark(int range, double volts) {
    std::lock_guard<std::mutex> g(lock_);
    // A range outside 0 to 10 is ignored without notice.
    if (range >= 0 && range < kRanges) dark_[range] = volts;
}

void DetectorHeadModel::SetNoise(bool on) {
    std::lock_guard<std::mutex> g(lock_);
    noise_ = on;
}

void DetectorHeadModel::SetUnanswered(std::optional<std::string> command) {
    std::lock_guard<std::mutex> g(lock_);
    unanswered_ = std::move(command);
}

int DetectorHeadModel::Range() const {
    std::lock_guard<std::mutex> g(lock_);
    return range_;
}

bool DetectorHeadModel::ShutterOpen() const {
    std::lock_guard<std::mutex> g(lock_);
    return open_;
}

std::vector<std::string> DetectorHeadModel::Unknown() const {
    std::lock_guard<std::mutex> g(lock_);
    return unknown_;
}

int DetectorHeadModel::Counts(double volts) {
    // 1 V is 838860.8 counts, truncated toward zero to 838860. 10 V is 8388608 counts, which the
    // second clamp holds at 8388607.
    const double v = std::clamp(volts, -10.0, 10.0);
    return static_cast<int>(std::clamp(std::trunc(v / kVoltsPerCount), -8388608.0, 8388607.0));
}

double DetectorHeadModel::Volts(int range, bool open) const {
    // Light of 1e-5 V at range 3 with the shutter open gives 0.01 V, plus 0.0005 V of dark.
    const double signal = open ? light_ * std::pow(10.0, range) : 0.0;
    // Only the dark lookup is clamped; the gain uses the range as given.
    return signal + dark_[std::clamp(range, 0, kRanges - 1)];
}

Milliseconds DetectorHeadModel::Scaled(Milliseconds time) const {
    return Milliseconds(static_cast<long long>(std::llround(time.count() / timeScale_)));
}

std::optional<Reply> DetectorHeadModel::Answer(const std::string& received) {
    // The last byte is dropped without a check, on the assumption that it is the CR.
    const std::string command = received.substr(0, received.size() - 1);  // without the CR
    std::lock_guard<std::mutex> g(lock_);
    // This is checked first, so even the handshake can be silenced. A silenced unknown command is
    // not recorded.
    if (unanswered_ && command == *unanswered_) return std::nullopt;
    if (command.empty()) return Reply("Ok\r\n");
    if (command == "RNG") return Reply(std::to_string(range_) + "\r\n");
    if (const auto n = rangeArgument(command)) {
        if (*n < 0 || *n >= kRanges) return Reply("Err\r\n");
        range_ = *n;
        return Reply("Ok\r\n");
    }
    if (command == "SHU O" || command == "SHU C") {
        // The state changes at once; only the "Ok" waits for the travel.
        open_ = command == "SHU O";
        return Reply::After(Scaled(kShutterTravel), "Ok\r\n");
    }
    if (command == "SHU") return Reply(open_ ? "Open\r\n" : "Closed\r\n");
    if (command == "ADC") {
        double v = Volts(range_, open_);
        // The generator has a fixed seed, so a fresh model gives the same noise sequence each run.
        if (noise_) v += std::uniform_real_distribution<double>(-kNoiseVolts, kNoiseVolts)(random_);
        // The reading is taken when ADC arrives; the delay holds back only its reply.
        return Reply::After(Scaled(kConversion), std::to_string(Counts(v)) + "\r\n");
    }
    unknown_.push_back(command);
    return std::nullopt;
}

}  // namespace sim
