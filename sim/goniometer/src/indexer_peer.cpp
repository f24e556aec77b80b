#include "goniometer_peers/indexer_peer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace goniometer_peers {
namespace {

constexpr int kUnitPowerMotor = 3;
constexpr int kUnitPowerOutput = 1;


// The stage sits on its switch within this distance of physical 0.
constexpr double kSwitchHalfWidth = 0.5;
// A reset's reply takes this long (the peer's seconds): well inside the 1 s
// that a 2-s time-out counted in whole seconds may leave.
constexpr double kResetTime = 0.2;

bool validMotor(int m) { return m >= 0 && m < 4; }

// The number after "NAME=", or in "NAME(n)".
bool numberAfter(const std::string& text, size_t at, double* value) {
    if (at >= text.size()) return false;
    char* end = nullptr;
    const char* start = text.c_str() + at;
    *value = std::strtod(start, &end);
    return end != start;
}

}  // namespace

IndexerPeer::IndexerPeer(double timeScale) : LinePeer("\r", timeScale) { SetUp(); }

IndexerPeer::IndexerPeer(sim::PtyPeer& line, double timeScale) : LinePeer(line, timeScale) { SetUp(); }

void IndexerPeer::SetUp() {
    // The stage starts off its switch, within its travel.
    motors_[0].physical = 3000;
    motors_[0].low = -100;
    motors_[0].high = 13500;
}

IndexerPeer::~IndexerPeer() { Close(); }

void IndexerPeer::SetReplyEnd(std::string end) {
    std::lock_guard<std::mutex> g(state_);
    replyEnd_ = std::move(end);
}

int IndexerPeer::SelectedMotor() const {
    std::lock_guard<std::mutex> g(state_);
    return selected_;
}

double IndexerPeer::PhysicalAt(const Motor& m, double now) const {
    if (!m.moving) return m.physical;
    if (m.stalled) return m.from;
    if (now >= m.end || m.end <= m.start) return m.to;
    return m.from + (m.to - m.from) * (now - m.start) / (m.end - m.start);
}

void IndexerPeer::Settle(Motor& m, double now) const {
    if (m.moving && !m.stalled && now >= m.end) {
        m.physical = m.to;
        m.moving = false;
    }
}

void IndexerPeer::StartMove(Motor& m, double target, double now) {
    m.from = PhysicalAt(m, now);
    if (m.hardLimits) target = std::clamp(target, m.low, m.high);
    m.to = target;
    m.physical = m.from;
    m.start = now;
    m.end = now + std::fabs(m.to - m.from) / (m.speed > 0 ? m.speed : 1);
    m.moving = true;
}

bool IndexerPeer::OnSwitch(double now) const { return std::fabs(PhysicalAt(motors_[0], now)) <= kSwitchHalfWidth; }

double IndexerPeer::Position(int motor) const {
    std::lock_guard<std::mutex> g(state_);
    const Motor& m = motors_[motor];
    return PhysicalAt(m, Now()) + m.offset;
}

double IndexerPeer::PhysicalPosition(int motor) const {
    std::lock_guard<std::mutex> g(state_);
    return PhysicalAt(motors_[motor], Now());
}

void IndexerPeer::SetPhysicalPosition(int motor, double position) {
    std::lock_guard<std::mutex> g(state_);
    motors_[motor].physical = position;
    motors_[motor].moving = false;
}

bool IndexerPeer::Moving(int motor) const {
    std::lock_guard<std::mutex> g(state_);
    const Motor& m = motors_[motor];
    return m.moving && (m.stalled || Now() < m.end);
}

void IndexerPeer::SetStalled(int motor, bool stalled) {
    std::lock_guard<std::mutex> g(state_);
    motors_[motor].stalled = stalled;
}

double IndexerPeer::Speed(int motor) const {
    std::lock_guard<std::mutex> g(state_);
    return motors_[motor].speed;
}

double IndexerPeer::Acceleration(int motor) const {
    std::lock_guard<std::mutex> g(state_);
    return motors_[motor].acceleration;
}

double IndexerPeer::Deceleration(int motor) const {
    std::lock_guard<std::mutex> g(state_);
    return motors_[motor].deceleration;
}

bool IndexerPeer::HardLimits(int motor) const {
    std::lock_guard<std::mutex> g(state_);
    return motors_[motor].hardLimits;
}

void IndexerPeer::SetTravelLimits(int motor, double low, double high) {
    std::lock_guard<std::mutex> g(state_);
    motors_[motor].low = low;
    motors_[motor].high = high;
}

void IndexerPeer::SetEncoderRatio(int motor, double ratio) {
    std::lock_guard<std::mutex> g(state_);
    motors_[motor].encoderRatio = ratio;
}

bool IndexerPeer::Output(int motor, int output) const {
    std::lock_guard<std::mutex> g(state_);
    return output >= 1 && output <= 8 && motors_[motor].outputs[output];
}

void IndexerPeer::SetInput(int motor, int input, bool on) {
    std::lock_guard<std::mutex> g(state_);
    if (input >= 1 && input <= 17) motors_[motor].inputs[input] = on;
}

bool IndexerPeer::OnHomeSwitch() const {
    std::lock_guard<std::mutex> g(state_);
    return OnSwitch(Now());
}

bool IndexerPeer::HomeEventArmed() const {
    std::lock_guard<std::mutex> g(state_);
    return homeEvent_;
}

std::string IndexerPeer::Value(const std::string& text) const { return text + replyEnd_; }

LinePeer::Answer IndexerPeer::Handle(const std::string& command, double now) {
    const std::string c = command.substr(0, command.find('\r'));
    const size_t cut = c.find_first_of("=(");
    Answer a;
    a.kind = c[0] == '<' ? "<" : c.substr(0, cut);
    for (Motor& m : motors_) Settle(m, now);
    Motor& m = motors_[selected_];
    double v = 0;
    const bool assigns = cut != std::string::npos && c[cut] == '=';
    if (a.kind == "<") {
        const int n = std::atoi(c.c_str() + 1);
        if (validMotor(n - 1)) selected_ = n - 1;
        else a.known = false;
    } else if (c == "ABSPOS") {
        a.reply = Value(FormatValue("%.4f", PhysicalAt(m, now) + m.offset));
    } else if (a.kind == "ABSPOS" && assigns && numberAfter(c, cut + 1, &v)) {
        m.offset = v - PhysicalAt(m, now);
    } else if (c == "ENCPOS") {
        a.reply = Value(FormatValue("%.0f", (PhysicalAt(m, now) + m.offset) * m.encoderRatio));
    } else if (c == "BUSY") {
        a.reply = Value(m.moving ? "1" : "0");
    } else if (a.kind == "IN" && numberAfter(c, cut + 1, &v) && v >= 1 && v <= 17) {
        const int input = static_cast<int>(v);
        const bool on = selected_ == 0 && input == 1 ? OnSwitch(now) : m.inputs[input];
        a.reply = Value(on ? "1" : "0");
    } else if (a.kind == "OUT" && numberAfter(c, cut + 1, &v) && v >= 1 && v <= 8 && c.find(")=") != std::string::npos) {
        const int output = static_cast<int>(v);
        const bool on = std::atoi(c.c_str() + c.find(")=") + 2) != 0;
        m.outputs[output] = on;
        // Output 1 of motor 3 (the epsilon axis's) powers the unit under test.
        const bool unitPower = selected_ == kUnitPowerMotor && output == kUnitPowerOutput;
        Note("motor " + std::to_string(selected_) + " output " + std::to_string(output) + (on ? " on" : " off") +
             (unitPower ? (on ? " (unit under test power on)" : " (unit under test power off)") : ""));
    } else if (c == "SPEED") {
        a.reply = Value(FormatValue("%f", m.speed));
    } else if (a.kind == "SPEED" && assigns && numberAfter(c, cut + 1, &v)) {
        m.speed = v;
    } else if (a.kind == "ACCEL" && assigns && numberAfter(c, cut + 1, &v)) {
        m.acceleration = v;
    } else if (a.kind == "DECEL" && assigns && numberAfter(c, cut + 1, &v)) {
        m.deceleration = v;
    } else if (c == "HARDLIMON" || c == "HARDLIMOFF") {
        m.hardLimits = c == "HARDLIMON";
    } else if (c == "STOP") {
        m.physical = PhysicalAt(m, now);
        m.moving = false;
    } else if (a.kind == "MOVEA" && assigns && numberAfter(c, cut + 1, &v)) {
        StartMove(m, v - m.offset, now);
    } else if (a.kind == "MOVEHOME" && assigns && numberAfter(c, cut + 1, &v)) {
        // Either direction seeks the switch and stops on it.
        StartMove(m, 0, now);
    } else if (a.kind == "EVENT1" && assigns && numberAfter(c, cut + 1, &v)) {
        homeEvent_ = v > 0;
    } else if (a.kind == "MOVEREG" && assigns && numberAfter(c, cut + 1, &v)) {
        // Relative to the switch: a negative distance backs the stage off it into its travel.
        StartMove(m, -v, now);
    } else if (c == "RESET") {
        m.physical = PhysicalAt(m, now);
        m.moving = false;
        a.reply = Value("RDY");
        a.delay = kResetTime;
    } else {
        a.known = false;
    }
    return a;
}

}  // namespace goniometer_peers
