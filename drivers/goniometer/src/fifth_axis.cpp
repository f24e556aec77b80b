// The fifth axis: a lead-screw stage on its own stepper controller and port.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "goniometer/tessary_goniometer.h"
#include "module_state.h"
#include "platform/win/time.h"
#include "serial_line.h"
#include "stepper_codec.h"

using namespace goniometer;
namespace codec = goniometer::stepper;

namespace {

constexpr int kReplyTimeout = 2;
// A move is done within this many steps of its target.
constexpr int kTargetTolerance = 2;
// ...or once the position has stood still for more than this many polls.
constexpr int kStillPolls = 5;

FifthAxisState& state() { return FifthAxis(); }

// Writes a command whole and reads its reply: 1, -1 off line, -2 write failed
// or short, -3 no reply in time.
int exchange(const std::string& command, char (&reply)[codec::kReplySize]) {
    const int written = StepperLine().Send(command.c_str());
    if (written == -1) return -1;
    if (written != static_cast<int>(command.size())) return -2;
    return StepperLine().Receive(reply, kReplyTimeout) == 1 ? 1 : -3;
}

int exchange(const std::string& command) {
    char reply[codec::kReplySize];
    return exchange(command, reply);
}

// A query's number, from the fifth character of the reply. A reply from the
// port that holds none is no answer (-3), except that a moving axis may report
// without one (2, value 0); the empty replies of demo mode read 0.
int query(const std::string& command, int* out, int FifthAxisState::*last, bool reportsMotion) {
    int value = 0;
    char reply[codec::kReplySize];
    int rc = exchange(command, reply);
    if (rc == 1) {
        const bool moving = reportsMotion && codec::IsMoving(reply);
        if (const auto number = codec::QueryValue(reply))
            value = *number;
        else if (!moving && !state().port.demo)
            rc = -3;
        if (rc == 1 && moving) rc = 2;
        if (rc > 0) state().*last = value;
    }
    if (out) *out = value;
    return rc;
}

int clampPercent(int percent) { return percent < 0 || percent > 100 ? 0 : percent; }

void copyMessage(char* buffer, const char* message) {
    if (buffer) std::snprintf(buffer, codec::kMessageSize, "%s", message);
}

}  // namespace

extern "C" {

int OAP5thAxisPutOnLine(int port) {
    // A read waits at most 100 ms plus 5 ms a byte, and ends 200 ms after the last byte.
    return OpenControllerPort(&state().port, port, win::COMMTIMEOUTS{200, 5, 100, 0, 100});
}

void OAP5thAxisPutOffLine(void) {
    FifthAxisState& s = state();
    s.port.onLine = 0;
    if (!s.port.demo) ClosePort(&s.port);
}

int OAP5thAxisGetOnLine(void) { return state().port.onLine; }
int OAP5thAxisSetDemoMode(int on) { return state().port.demo = on; }
int OAP5thAxisGetDemoMode(void) { return state().port.demo; }
int OAP5thAxisSetAvailable(int available) { return state().available = available; }
int OAP5thAxisGetAvailable(void) { return state().available; }
int OAP5thAxisSetAddress(int address) { return state().address = address; }
int OAP5thAxisSetMotorSpeed(int speed) { return state().motorSpeed = speed; }
int OAP5thAxisSetHomeMotorSpeed(int speed) { return state().homeMotorSpeed = speed; }
int OAP5thAxisSetMotorCurrent(int percent) { return state().runCurrent = clampPercent(percent); }
int OAP5thAxisSetMotorHoldCurrent(int percent) { return state().holdCurrent = clampPercent(percent); }

int OAP5thAxisSetLeadScrewThreadsPerInch(float threadsPerInch) {
    state().threadsPerInch = threadsPerInch;
    return 1;
}

int OAP5thAxisSetAbsPositionPerRev(int stepsPerRevolution) {
    state().stepsPerRevolution = stepsPerRevolution;
    return 1;
}

float OAP5thAxisSetGainFactor(float gain) { return state().gain = gain < 0.5f || gain > 2 ? 1 : gain; }

int OAP5thAxisSetVirtualHomeOffset(int steps) { return state().virtualHomeOffset = steps; }
int OAP5thAxisGetVirtualHomeOffset(void) { return state().virtualHomeOffset; }

int OAP5thAxisQueryFirmware(void) {
    char reply[codec::kReplySize];
    if (const int rc = exchange(codec::QueryFirmware(state().address), reply); rc != 1) return rc;
    if (state().port.demo) std::snprintf(reply, sizeof reply, "%s", codec::kDemoFirmware);
    win::Sleep(100);
    return codec::IsFirmware(reply) ? 1 : -4;
}

int OAP5thAxisInitialize(void) {
    const FifthAxisState& s = state();
    return exchange(codec::Initialize(s.address, s.runCurrent, s.holdCurrent, s.motorSpeed));
}

int OAP5thAxisGetAbsolutePosition(int* steps) {
    return query(codec::QueryPosition(state().address), steps, &FifthAxisState::lastPosition, true);
}

int OAP5thAxisGetEncoderPosition(int* counts) {
    return query(codec::QueryEncoder(state().address), counts, &FifthAxisState::lastEncoder, true);
}

int OAP5thAxisGetInputs(int* inputs) {
    return query(codec::QueryInputs(state().address), inputs, &FifthAxisState::lastInputs, false);
}

int OAP5thAxisMoveAbsolute(int steps) {
    FifthAxisState& s = state();
    const int rc = exchange(codec::MoveAbsolute(s.address, codec::ScaledSteps(steps, s.gain)));
    // The target is the unscaled count, as the callers compare it with positions.
    if (rc == 1) s.moveTarget = steps;
    return rc;
}

int OAP5thAxisSetAbsPosition(int steps) {
    const int rc = exchange(codec::SetPosition(state().address, steps));
    if (rc == 1) state().lastPosition = steps;
    return rc;
}

int OAP5thAxisTerminate(void) { return exchange(codec::Terminate(state().address)); }

int OAP5thAxisMoveLinearDistance(float metres) {
    const FifthAxisState& s = state();
    if (!s.port.onLine) return -1;
    // The travel is 0..0.1 m, compared in single precision so that 0.1 itself
    // is in; not-a-number is outside.
    if (!(metres >= 0 && metres <= 0.1f)) return -2;
    const int steps = codec::StepsForDistance(metres, s.threadsPerInch, s.stepsPerRevolution);
    return OAP5thAxisMoveAbsolute(steps) == 1 ? 1 : -3;
}

int OAP5thAxisMoveDone(int n) {
    if (!state().port.onLine) return -1;
    int previous = 0, still = 0;
    for (int poll = 0; poll < 10 * n; ++poll) {
        int position = 0;
        if (OAP5thAxisGetAbsolutePosition(&position) <= 0) return -2;
        // In 64 bits: a reply may hold any int, and the distance between two
        // ints need not fit in one.
        const long long distance = static_cast<long long>(state().moveTarget) - position;
        if (std::llabs(distance) < kTargetTolerance) return 1;
        if (poll > 0) still = position == previous ? still + 1 : 0;
        if (still > kStillPolls) return 1;
        previous = position;
        win::Sleep(80);
    }
    return 0;
}

int OAP5thAxisSendHome(void) {
    FifthAxisState& s = state();
    if (!s.port.onLine) return -1;
    // Each step's write and read failures have codes of their own.
    const auto step = [](const std::string& command, int writeFailed) {
        const int rc = exchange(command);
        return rc == 1 ? 0 : rc == -3 ? writeFailed - 1 : writeFailed;
    };
    // A fast run onto the switch, a slow one, then out to the virtual home, which becomes 0.
    if (const int rc = step(codec::Home(s.address, s.motorSpeed), -3)) return rc;
    if (OAP5thAxisMoveDone(30) != 1) return -5;
    if (const int rc = step(codec::Home(s.address, s.homeMotorSpeed), -6)) return rc;
    if (OAP5thAxisMoveDone(30) != 1) return -8;
    s.moveTarget = s.virtualHomeOffset;
    if (const int rc = step(codec::MoveAbsoluteAtSpeed(s.address, s.motorSpeed, s.virtualHomeOffset), -9)) return rc;
    win::Sleep(2000);
    if (OAP5thAxisMoveDone(10) != 1) return -11;
    if (const int rc = step(codec::SetPosition(s.address, 0), -12)) return rc;
    return 1;
}

float OAP5thAxisLinearDispCalc(float distance, float angleDeg) { return codec::LinearDisplacement(distance, angleDeg); }

void OAP5thAxisLastComSentMessage(char* buffer) { copyMessage(buffer, state().lastSent); }

void OAP5thAxisLastComReceivedMessage(char* buffer) { copyMessage(buffer, state().lastReceived); }

}  // extern "C"
