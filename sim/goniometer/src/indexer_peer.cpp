/*
 * Simulates the four-axis indexer by answering each CR-ended command from per-motor state, under
 * the state lock. Handle settles every finished move and then matches the text against the forms
 * the indexer speaks, acting on the selected motor. Queries get a value followed by replyEnd_;
 * settings and moves get no reply; anything else is recorded as unknown and left unanswered. A
 * move stores its endpoints and times, PhysicalAt interpolates between them, and Settle folds a
 * finished move back into its rest position. Motor 0's first input is computed from its position
 * rather than stored.
 */
#include "goniometer_peers/indexer_peer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "sim/command_text.h"

namespace goniometer_peers {
namespace {

// Zero-based motor index (selected by "<4") and output number whose switching the transcript notes
// as the unit under test's power.
constexpr int kUnitPowerMotor = 3;
constexpr int kUnitPowerOutput = 1;


// The stage sits on its switch within this distance of physical 0.
constexpr double kSwitchHalfWidth = 0.5;
// A reset's reply takes this long (the peer's seconds): well inside the 1 s
// that a 2-s time-out counted in whole seconds may leave.
constexpr double kResetTime = 0.2;

// Zero-based indices, so "<1".."<4" select 0..3.
bool validMotor(int m) { return m >= 0 && m < 4; }

// Speeds, accelerations and decelerations the indexer takes.
constexpr double kLowestRate = 1, kHighestRate = 5000;

// "NAME(n)" and "NAME(n)=v": n, and the text after "=" (empty without one).
bool indexed(const std::string& c, const std::string& name, int* n, std::string* value) {
    // The name must start the command, and the index is the text between "(" and the first ")",
    // which sim::WholeCount must accept. For example, "OUT(2)=1" gives n 2 and value "1", "IN(1)"
    // gives an empty value, and "OUT(2)=" is refused.
    if (c.rfind(name + "(", 0) != 0) return false;
    const size_t close = c.find(')');
    if (close == std::string::npos) return false;
    const auto number = sim::WholeCount(c.substr(name.size() + 1, close - name.size() - 1));
    if (!number) return false;
    *n = *number;
    const std::string rest = c.substr(close + 1);
    if (rest.empty()) {
        value->clear();
        return true;
    }
    if (rest[0] != '=' || rest.size() == 1) return false;
    *value = rest.substr(1);
    return true;
}

}  // namespace

IndexerPeer::IndexerPeer(double timeScale) : LinePeer("\r", timeScale) { SetUp(); }

IndexerPeer::IndexerPeer(sim::PtyPeer& line, double timeScale) : LinePeer(line, timeScale) { SetUp(); }

// Motor 0 starts 3000 units from its switch, with limits -100..13500 that apply only once
// HARDLIMON is sent; the other motors keep the wide defaults.
void IndexerPeer::SetUp() {
    Line().SetInstrumentLine(kLine);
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

// Linear interpolation between from and to. A stalled motor stays at from, and a zero-length move
// is already at to.
double IndexerPeer::PhysicalAt(const Motor& m, double now) const {
    if (!m.moving) return m.physical;
    if (m.stalled) return m.from;
    if (now >= m.end || m.end <= m.start) return m.to;
    return m.from + (m.to - m.from) * (now - m.start) / (m.end - m.start);
}

// Folds a finished, unstalled move into its rest position; a stalled motor stays busy.
void IndexerPeer::Settle(Motor& m, double now) const {
    if (m.moving && !m.stalled && now >= m.end) {
        m.physical = m.to;
        m.moving = false;
    }
}

// With hard limits on, the target is clamped: motor 0 at 3000 sent to 20000 stops at 13500 after
// (13500-3000)/2500 = 4.2 s. Acceleration and deceleration are stored, but every move runs at
// constant speed.
void IndexerPeer::StartMove(Motor& m, double target, double now) {
    m.from = PhysicalAt(m, now);
    if (m.hardLimits) target = std::clamp(target, m.low, m.high);
    m.to = target;
    m.physical = m.from;
    m.start = now;
    m.end = now + std::fabs(m.to - m.from) / (m.speed > 0 ? m.speed : 1);
    m.moving = true;
}

// Within half a unit of physical 0, so a stage passing through 0 reads as on its switch only while
// it crosses.
bool IndexerPeer::OnSwitch(double now) const { return std::fabs(PhysicalAt(motors_[0], now)) <= kSwitchHalfWidth; }

// Physical plus offset, read at the current peer time without settling.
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

// Outputs outside 1..8 read as off.
bool IndexerPeer::Output(int motor, int output) const {
    std::lock_guard<std::mutex> g(state_);
    return output >= 1 && output <= 8 && motors_[motor].outputs[output];
}

// Inputs outside 1..17 are ignored. Handle never reads input 1 of motor 0 from here, because it
// computes the switch instead.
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

// Every value reply ends with replyEnd_, so SetReplyEnd changes all of them at once.
std::string IndexerPeer::Value(const std::string& text) const { return text + replyEnd_; }

LinePeer::Answer IndexerPeer::Handle(const std::string& command, double now) {
    // Text after the first CR is dropped.
    const std::string c = command.substr(0, command.find('\r'));
    const size_t cut = c.find_first_of("=(");
    Answer a;
    // The kind is "<" for a selection, else the name before "=" or "(", such as "MOVEA" for
    // "MOVEA=500" or "OUT" for "OUT(1)=1". This is the key that Unanswered and ReplaceReplies use.
    a.kind = !c.empty() && c[0] == '<' ? "<" : c.substr(0, cut);
    // Every motor is settled, not only the selected one, so a query after a change of selection
    // sees finished moves as done.
    for (Motor& m : motors_) Settle(m, now);
    Motor& m = motors_[selected_];
    // "NAME=v" with a number for v; none for any other form.
    const std::optional<double> assigned =
        cut != std::string::npos && c[cut] == '=' ? sim::WholeDecimal(c.substr(cut + 1)) : std::nullopt;
    // v is the assigned number, or 0 without one. rate holds only for 1..5000, so SPEED=0 or
    // SPEED=6000 falls through to unknown.
    const bool assigns = assigned.has_value();
    const double v = assigned.value_or(0);
    const bool rate = assigns && v >= kLowestRate && v <= kHighestRate;
    int n = 0;
    std::string level;
    if (a.kind == "<") {
        const auto motor = sim::WholeCount(c.substr(1));
        // The motor number is 1-based; "<0" or "<5" leaves the selection unchanged and counts as
        // unknown.
        if (motor && validMotor(*motor - 1))
            selected_ = *motor - 1;
        else
            a.known = false;
    } else if (c == "ABSPOS") {
        // A bare "ABSPOS" queries; "ABSPOS=v" picks the offset that makes the reported position v,
        // so physical 3000 with ABSPOS=0 gives offset -3000.
        a.reply = Value(FormatValue("%.4f", PhysicalAt(m, now) + m.offset));
    } else if (a.kind == "ABSPOS" && assigns) {
        m.offset = v - PhysicalAt(m, now);
    } else if (c == "ENCPOS") {
        // Encoder counts are the reported position times encoderRatio, rounded by %.0f.
        a.reply = Value(FormatValue("%.0f", (PhysicalAt(m, now) + m.offset) * m.encoderRatio));
    } else if (c == "BUSY") {
        // Settled above, so this is 1 only for an unfinished or stalled move.
        a.reply = Value(m.moving ? "1" : "0");
    } else if (indexed(c, "IN", &n, &level) && level.empty() && n >= 1 && n <= 17) {
        // Input 1 of motor 0 is the switch, computed from the position; every other input reads
        // what a test set.
        const bool on = selected_ == 0 && n == 1 ? OnSwitch(now) : m.inputs[n];
        a.reply = Value(on ? "1" : "0");
    } else if (indexed(c, "OUT", &n, &level) && n >= 1 && n <= 8 && (level == "0" || level == "1")) {
        const bool on = level == "1";
        m.outputs[n] = on;
        // Output 1 of motor 3 (the epsilon axis's) powers the unit under test.
        const bool unitPower = selected_ == kUnitPowerMotor && n == kUnitPowerOutput;
        Note("motor " + std::to_string(selected_) + " output " + std::to_string(n) + (on ? " on" : " off") +
             (unitPower ? (on ? " (unit under test power on)" : " (unit under test power off)") : ""));
    } else if (c == "SPEED") {
        a.reply = Value(FormatValue("%f", m.speed));
    } else if (a.kind == "SPEED" && rate) {
        m.speed = v;
    } else if (a.kind == "ACCEL" && rate) {
        m.acceleration = v;
    } else if (a.kind == "DECEL" && rate) {
        m.deceleration = v;
    } else if (c == "HARDLIMON" || c == "HARDLIMOFF") {
        m.hardLimits = c == "HARDLIMON";
    } else if (c == "STOP") {
        m.physical = PhysicalAt(m, now);
        m.moving = false;
    } else if (a.kind == "MOVEA" && assigns) {
        // The target is in reported units and becomes physical by subtracting the offset: with
        // offset -3000, MOVEA=500 goes to physical 3500.
        StartMove(m, v - m.offset, now);
    } else if (a.kind == "MOVEHOME" && assigns) {
        // Either direction seeks the switch and stops on it.
        StartMove(m, 0, now);
    } else if (a.kind == "EVENT1" && assigns) {
        // Any positive value arms the home event; zero or a negative value disarms it.
        homeEvent_ = v > 0;
    } else if (a.kind == "MOVEREG" && assigns) {
        // Relative to the switch: a negative distance backs the stage off it into its travel.
        StartMove(m, -v, now);
    } else if (c == "RESET") {
        // Reset halts the selected motor and answers RDY after kResetTime of the peer's clock,
        // which is 20 ms of real time at time scale 10.
        m.physical = PhysicalAt(m, now);
        m.moving = false;
        a.reply = Value("RDY");
        a.delay = kResetTime;
    } else {
        // Not a command, or a form or value the indexer refuses: nothing happens, no reply.
        a.known = false;
    }
    return a;
}

}  // namespace goniometer_peers
