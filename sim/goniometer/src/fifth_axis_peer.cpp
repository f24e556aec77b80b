/*
 * Simulates the fifth axis's stepper controller by answering each command line from its state,
 * under the state lock. Handle strips the line end, reads the address after "/", splits the rest
 * into tokens and checks each one against the known forms. It then refuses, stores or runs the
 * program. Motion is not stepped over time: a move records its endpoints and its start and end
 * times, PhysicalAt interpolates between them on demand, and Settle folds a finished move back
 * into the rest position before each command. Reported positions are physical minus origin_, which
 * "z" and a homing run that reaches its switch redefine.
 */
#include "goniometer_peers/fifth_axis_peer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace goniometer_peers {
namespace {

using Token = FifthAxisPeer::Token;

// Splits "m25h10V7500n0f1n2aE32000au10000aC5R" into its tokens; false on a
// character that starts none.
bool tokens(const std::string& body, std::vector<Token>* out) {
    // Each pass reads one name and then an optional number read by strtol. The name is two
    // characters for "a" followed by a letter, else one letter, "?" or "&". For example "aE32000R"
    // gives aE with 32000, then R without a number.
    size_t i = 0;
    while (i < body.size()) {
        Token t;
        const char c = body[i];
        if (c == 'a' && i + 1 < body.size() && std::isalpha(static_cast<unsigned char>(body[i + 1]))) {
            t.name = body.substr(i, 2);
            i += 2;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '?' || c == '&') {
            t.name = std::string(1, c);
            ++i;
        } else {
            return false;
        }
        char* end = nullptr;
        // strtol leaves end at the start when no digits follow, which is how a token without a
        // number is told apart from one with a number.
        const long n = std::strtol(body.c_str() + i, &end, 10);
        if (end != body.c_str() + i) {
            t.hasNumber = true;
            t.number = n;
            i = static_cast<size_t>(end - body.c_str());
        }
        out->push_back(t);
    }
    return true;
}

// The commands the controller knows, with or without their number.
struct Form {
    const char* name;
    bool number;
};
// A token is known only when both its name and whether it carries a number match a form, so "R5"
// or a bare "m" is refused.
constexpr Form kForms[] = {
    {"&", false}, {"?", true}, {"T", false}, {"R", false}, {"m", true},  {"h", true},  {"V", true},
    {"A", true},  {"Z", true}, {"z", true},  {"n", true},  {"f", true},  {"aE", true}, {"au", true},
    {"aC", true},
};

// Narrows "?" to queries 0, 4 and 8 before the table check; a bare "?" fails the table anyway,
// since its form needs a number.
bool known(const Token& t) {
    // Queries: 0 the position, 4 the inputs, 8 the encoder.
    if (t.name == "?" && t.number != 0 && t.number != 4 && t.number != 8) return false;
    return std::any_of(std::begin(kForms), std::end(kForms),
                       [&](const Form& f) { return t.name == f.name && t.hasNumber == f.number; });
}

// The tokens that act without a trailing "R"; a program made only of these runs at once.
bool runsAtOnce(const Token& t) { return t.name == "?" || t.name == "&" || t.name == "T"; }

}  // namespace

// The owned line ends commands with CR LF, the controller's terminator.
FifthAxisPeer::FifthAxisPeer(double timeScale, int address) : LinePeer("\r\n", timeScale), address_(address) {
    Line().SetInstrumentLine(kLine);
}

FifthAxisPeer::FifthAxisPeer(sim::PtyPeer& line, double timeScale, int address)
    : LinePeer(line, timeScale), address_(address) {
    Line().SetInstrumentLine(kLine);
}

FifthAxisPeer::~FifthAxisPeer() { Close(); }

// Linear between from_ at start_ and to_ at end_. For example, a move from 0 to 5000 at 5000
// steps/s started at t=1 is at 2500 at t=1.5. A stalled move stays at from_, and a zero-length
// move (end_ equal to start_) is already at to_.
double FifthAxisPeer::PhysicalAt(double now) const {
    if (!moving_) return physical_;
    if (stalled_) return from_;
    if (now >= end_ || end_ <= start_) return to_;
    return from_ + (to_ - from_) * (now - start_) / (end_ - start_);
}

// Only a finished, unstalled move is settled, so a stalled move stays moving for as long as the
// stall lasts.
void FifthAxisPeer::Settle(double now) {
    if (!moving_ || stalled_ || now < end_) return;
    physical_ = to_;
    moving_ = false;
    // A homing run that reached its switch makes it the zero.
    if (zeroAtEnd_) origin_ = physical_;
    zeroAtEnd_ = false;
}

// Starts from wherever the axis is now, so a move ordered during another move continues from the
// interpolated point. The duration is distance over speed, with a nonpositive speed taken as 1
// step/s; for example, 100000 to 0 at 5000 takes 20 s of the peer's clock.
void FifthAxisPeer::StartMove(double target, int speed, bool zeroAtEnd, double now) {
    from_ = PhysicalAt(now);
    physical_ = from_;
    to_ = target;
    start_ = now;
    end_ = now + std::fabs(to_ - from_) / (speed > 0 ? speed : 1);
    moving_ = true;
    zeroAtEnd_ = zeroAtEnd;
}

// Rounded to the nearest step and read at the current peer time without settling.
int FifthAxisPeer::Position() const {
    std::lock_guard<std::mutex> g(state_);
    return static_cast<int>(std::lround(PhysicalAt(Now()) - origin_));
}

int FifthAxisPeer::StepsFromSwitch() const {
    std::lock_guard<std::mutex> g(state_);
    return static_cast<int>(std::lround(PhysicalAt(Now())));
}

// Leaves origin_ alone, so the reported position shifts with the physical one, and drops any move
// in progress.
void FifthAxisPeer::SetStepsFromSwitch(int steps) {
    std::lock_guard<std::mutex> g(state_);
    physical_ = steps;
    moving_ = false;
}

// A stalled move counts as moving for as long as the stall lasts; otherwise a move ends once the
// peer's clock passes end_, even before Settle runs.
bool FifthAxisPeer::Moving() const {
    std::lock_guard<std::mutex> g(state_);
    return moving_ && (stalled_ || Now() < end_);
}

void FifthAxisPeer::SetStalled(bool stalled) {
    std::lock_guard<std::mutex> g(state_);
    stalled_ = stalled;
}

int FifthAxisPeer::Speed() const {
    std::lock_guard<std::mutex> g(state_);
    return speed_;
}

int FifthAxisPeer::RunCurrent() const {
    std::lock_guard<std::mutex> g(state_);
    return runCurrent_;
}

int FifthAxisPeer::HoldCurrent() const {
    std::lock_guard<std::mutex> g(state_);
    return holdCurrent_;
}

// Bit 0 is cleared because query 4 computes the switch bit from the position.
void FifthAxisPeer::SetInputs(int bits) {
    std::lock_guard<std::mutex> g(state_);
    inputs_ = bits & ~1;
}

// The status character ORs the error into '`' or '@'. For example, an unknown command at rest
// gives '`' | 2, which is 'b', and the same command while moving gives 'B'.
std::string FifthAxisPeer::Reply(const std::string& data, double now, int error) const {
    const bool moving = moving_ && (stalled_ || now < end_);
    return std::string("\xFF/0") + static_cast<char>((moving ? '@' : '`') | error) + data + "\r\n";
}

// Tokens run in order. A move uses the latest V before it in the same program, else the stored
// speed_. Only the last query's answer is kept in data.
void FifthAxisPeer::Run(const std::vector<Token>& program, std::string* data, double now) {
    int speed = speed_;
    for (const Token& t : program) {
        if (t.name == "&") {
            *data = kFirmware;
        } else if (t.name == "?") {
            *data = t.number == 4 ? std::to_string(inputs_ | (std::fabs(PhysicalAt(now)) < 0.5 ? 1 : 0))
                                  : std::to_string(std::lround(PhysicalAt(now) - origin_));
        } else if (t.name == "m") {
            runCurrent_ = static_cast<int>(t.number);
        } else if (t.name == "h") {
            holdCurrent_ = static_cast<int>(t.number);
        } else if (t.name == "V") {
            speed = speed_ = static_cast<int>(t.number);
        } else if (t.name == "A") {
            // The target is in reported steps and becomes physical by adding origin_.
            StartMove(static_cast<double>(t.number) + origin_, speed, false, now);
        } else if (t.name == "Z") {
            // Runs to the switch, at most the given steps, and calls it 0 there.
            const double here = PhysicalAt(now);
            // If the switch lies within the given count, the run ends at 0 and makes it the
            // origin; otherwise it stops that many steps closer to 0. For example, at 3000, Z1000
            // goes to 2000 and leaves origin_ unchanged, while Z5000 goes to 0 and sets origin_ to
            // 0 on settling.
            const bool reaches = std::fabs(here) <= static_cast<double>(t.number);
            StartMove(reaches ? 0 : here - std::copysign(static_cast<double>(t.number), here), speed, reaches, now);
        } else if (t.name == "z") {
            // Redefines the current position as the given number: at physical 2500, z100 gives
            // origin_ 2400 and a reported 100.
            origin_ = PhysicalAt(now) - static_cast<double>(t.number);
        } else if (t.name == "T") {
            // Stop freezes the axis at the interpolated point and drops a pending homing origin,
            // so a stopped homing run leaves the zero where it was.
            physical_ = PhysicalAt(now);
            moving_ = false;
            zeroAtEnd_ = false;
        }
        // n, f, aE, au, aC: modes and limits, nothing to simulate.
    }
}

LinePeer::Answer FifthAxisPeer::Handle(const std::string& command, double now) {
    Answer a;
    Settle(now);
    // Anything after the first CR LF is dropped.
    const std::string body = command.substr(0, command.find("\r\n"));
    char* end = nullptr;
    const long address = body.size() > 1 && body[0] == '/' ? std::strtol(body.c_str() + 1, &end, 10) : -1;
    // Without "/" and digits there is no address to claim the command, so it is recorded as kind
    // "?" and left unanswered.
    if (address < 0 || !end || end == body.c_str() + 1) {
        a.kind.assign(1, '?');  // assign: GCC 12 warns falsely (-Wrestrict) on a short literal here
        a.known = false;
        return a;
    }
    std::vector<Token> list;
    // An empty program, or a single unknown token, makes the whole command invalid.
    const bool parsed = tokens(end, &list) && !list.empty() && std::all_of(list.begin(), list.end(), known);
    // The kind that Unanswered takes: a move or a homing run wherever it stands, else the first token.
    if (parsed)
        a.kind = list[0].name;
    else
        a.kind.assign(1, '?');
    for (const Token& t : list)
        if (t.name == "A" || t.name == "Z") a.kind = t.name;
    // Commands to another address are recorded with their kind but get no reply.
    if (address != address_) return a;
    if (!parsed) {
        a.known = false;
        a.reply = Reply("", now, kInvalidCommand);
        return a;
    }

    // A command runs when it ends in "R", and "R" alone runs the one stored
    // last; queries and the stop run at once; anything else is only stored.
    const bool run = list.back().name == "R";
    // The trailing R is dropped so that the rest is what runs or is stored.
    if (run) list.pop_back();
    std::string data;
    // A bare R runs the stored program once; a second bare R runs an empty program and answers
    // with the status only.
    if (run && list.empty()) {
        Run(stored_, &data, now);
        stored_.clear();
    } else if (run || std::all_of(list.begin(), list.end(), runsAtOnce)) {
        Run(list, &data, now);
    } else {
        // The stored program replaces any earlier one; the reply still goes out, with the status
        // and no data.
        stored_ = list;
        Note("stored, not run: " + body.substr(static_cast<size_t>(end - body.c_str())));
    }
    // A move runs at once; a homing run that starts on the switch ends there.
    Settle(now);
    a.reply = Reply(data, now, 0);
    return a;
}

}  // namespace goniometer_peers
