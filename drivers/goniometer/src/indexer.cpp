// The four-axis indexer: every command selects its motor first and goes through
// SendCom; replies come through GetCom.
#include <cmath>
#include <cstring>

#include "command_dump.h"
#include "goniometer/tessary_goniometer.h"
#include "indexer_codec.h"
#include "module_state.h"
#include "platform/win/crt_rand.h"
#include "platform/win/time.h"
#include "serial_line.h"

using namespace goniometer;
namespace codec = goniometer::indexer;

namespace {

// Stage targets in indexer units.
constexpr float kStageMax = 12700;
// Indexer units per OAP unit.
constexpr float kStageScale = 10000;
// Entries of IndexerMoveAll from this value on leave their motor alone.
constexpr float kMoveAllSkip = 8.377e17f;
constexpr double kDegreesPerRadian = 180.0 / M_PI;

// The position getters' failures.
constexpr int kBadMotor = -10002;
constexpr int kSelectFailed = -10003;
constexpr int kWriteFailed = -10004;
constexpr int kNoReply = -10005;
constexpr int kNoEncoderReply = -10006;

// Reply time-outs, whole seconds.
constexpr int kReplyTimeout = 5;
constexpr int kResetTimeout = 2;
// Busy waits, whole seconds.
constexpr float kHomeWait = 10;
constexpr float kEncoderWait = 12;
constexpr float kMoveWait = 30;
constexpr float kStageWait = 45;

IndexerState& state() { return Indexer(); }

bool validMotor(int motor) { return motor >= 0 && motor <= 3; }

bool send(const std::string& command) { return IndexerLine().Send(command.c_str()) > 0; }

// A reply into a cleared buffer: in demo mode nothing arrives and it stays empty.
bool receive(char (&reply)[codec::kReplySize], int timeoutS) {
    reply[0] = '\0';
    return IndexerLine().Receive(reply, timeoutS) == 1;
}

// A value read from the port is a number in a reply ended by CR or LF: a reply
// cut short by the time-out, or by a NUL, is none. In demo mode the empty reply
// reads 0.
template <typename T>
bool replyValue(char* reply, T* value) {
    const bool complete = codec::HoldsLineEnd(reply);
    codec::StripLineEnd(reply);
    std::optional<T> parsed;
    if (complete) {
        if constexpr (std::is_same_v<T, float>)
            parsed = codec::ParseNumber(reply);
        else
            parsed = codec::ParseInteger(reply);
    }
    if (parsed) {
        *value = *parsed;
        return true;
    }
    *value = 0;
    return state().port.demo != 0;
}

// The command of the selected motor, a reply within 5 s and its value.
template <typename T>
T readValue(const char* command, T writeFailed, T noReply) {
    if (!send(command)) return writeFailed;
    char reply[codec::kReplySize];
    if (!receive(reply, kReplyTimeout)) return noReply;
    T value;
    return replyValue(reply, &value) ? value : noReply;
}

// The speed, acceleration and deceleration setters: 1..5000 (not-a-number is outside).
int setRate(int motor, float value, const std::string& command) {
    if (!validMotor(motor)) return -1;
    if (!(value >= 1 && value <= 5000)) return -2;
    if (IndexerSelectMotor(motor) != 1) return -3;
    return send(command) ? 1 : -4;
}

// Select and an absolute move, with an optional busy wait (0: none): 0 off
// line, -1 bad motor or a target that is no finite number ("MOVEA=nan" would
// reach the indexer), -2 select, -3 write, -4 not idle in time.
int move(int motor, float position, float waitS) {
    if (!state().port.onLine) return 0;
    if (!validMotor(motor) || !std::isfinite(position)) return -1;
    if (IndexerSelectMotor(motor) != 1) return -2;
    if (!send(codec::MoveAbsolute(position))) return -3;
    if (waitS > 0 && IndexerBusy(waitS) != 1) return -4;
    return 1;
}

// The stage to an offset in OAP units: 0 off line, -2 beyond the travel, -1
// select, -4 write, -5 not idle in time (waitS 0: no wait).
int moveStage(float offset, float waitS) {
    if (!state().port.onLine) return 0;
    float target = offset * kStageScale;
    if (!std::isfinite(target)) return -2;
    if (target < 0) target = 0;
    if (target > kStageMax) return -2;
    if (IndexerSelectMotor(0) != 1) return -1;
    if (!send(codec::MoveAbsolute(target))) return -4;
    if (waitS > 0 && IndexerBusy(waitS) != 1) return -5;
    return 1;
}

bool onHomeSwitch() { return Indexer_DigInput(0, 1) == 1; }

}  // namespace

extern "C" {

int IndexerInitializeVariables(void) {
    state().SetDefaults();
    FifthAxis().SetDefaults();
    SetDumpFlag(0);
    return 1;
}

int IndexerEstablishComm(int port, int, int, int, int) {
    IndexerState& s = state();
    DumpTruncate();
    if (static_cast<unsigned>(port) >= 100) return -1;
    // All time-outs 0: a read waits for its whole count, so GetCom reads only what is waiting.
    return OpenControllerPort(&s.port, port, win::COMMTIMEOUTS{0, 0, 0, 0, 0});
}

void IndexerCloseComm(void) {
    IndexerState& s = state();
    s.port.onLine = 0;
    if (!s.port.demo) ClosePort(&s.port);
}

int IndexerOnLineStatus(void) { return state().port.onLine; }

int IndexerSetDemoMode(int on) { return state().port.demo = on; }

int IndexerGetDemoMode(void) { return state().port.demo; }

int IndexerLastCOMMError(void) { return state().port.lastError; }

int TessaryDLLExist(void) { return 1; }

int SetSendCommToFile(int on) {
    SetDumpFlag(on);
    return on;
}

int SendCom(const char* text) { return WriteToController(&state().port, text, IndexerCloseComm); }

int GetCom(char* buffer, int timeoutS, int) {
    IndexerState& s = state();
    if (s.port.demo) {
        DumpLine("Demo Read");
        return 1;
    }
    const auto waiting = [&s](win::DWORD* count) {
        win::DWORD errors = 0;
        win::COMSTAT status{};
        if (!win::ClearCommError(s.port.handle, &errors, &status)) {
            s.port.lastError = static_cast<int>(win::GetLastError());
            return false;
        }
        *count = status.cbInQue;
        return true;
    };
    const win::WholeSecondTimeout timeout(timeoutS);
    win::DWORD count = 0;
    for (;;) {
        if (!waiting(&count)) return -2;
        if (count > 0) break;
        if (timeout.Expired()) return -1;
        win::Sleep(100);
    }
    // A reply may arrive in pieces, with pauses longer than a poll: collect
    // until its line end, a full buffer or the time-out; what does not fit is
    // left for the next command's purge.
    size_t length = 0;
    for (;;) {
        const win::DWORD room = static_cast<win::DWORD>(codec::kReplySize - 1 - length);
        const win::DWORD take = count < room ? count : room;
        win::DWORD got = 0;
        if (take > 0 && !win::ReadFile(s.port.handle, buffer + length, take, &got, nullptr)) {
            s.port.lastError = static_cast<int>(win::GetLastError());
            buffer[length] = '\0';
            return -2;
        }
        // A line end before any other byte is the tail of the reply before, which
        // came after that reply had been read: it ends no reply of its own.
        size_t tail = 0;
        while (length == 0 && tail < got && (buffer[tail] == '\r' || buffer[tail] == '\n')) ++tail;
        if (tail > 0) {
            std::memmove(buffer, buffer + tail, got - tail);
            got -= static_cast<win::DWORD>(tail);
        }
        const bool lineEnd = std::memchr(buffer + length, '\r', got) || std::memchr(buffer + length, '\n', got);
        length += got;
        buffer[length] = '\0';
        if (lineEnd || length == codec::kReplySize - 1 || timeout.Expired()) break;
        win::Sleep(100);
        if (!waiting(&count)) return -2;
    }
    DumpLine(buffer);
    return 1;
}

int IndexerSelectMotor(int motor) {
    if (!validMotor(motor)) return -1;
    return send(codec::SelectMotor(motor)) ? 1 : -2;
}

int IndexerSetAbsPos(int motor, float position) {
    if (!validMotor(motor)) return -1;
    if (IndexerSelectMotor(motor) != 1) return -2;
    win::Sleep(100);
    return send(codec::SetPosition(position)) ? 1 : -3;
}

int IndexerZero(int motor) {
    const int rc = IndexerSetAbsPos(motor, 0);
    return rc == 1 || rc == -1 ? rc : -2;
}

float IndexerGetAbsPos(int motor) {
    IndexerState& s = state();
    if (!validMotor(motor)) return kBadMotor;
    s.last[motor] = kPositionMarker;
    const auto fail = [&](int code) {
        s.failure[motor] = code;
        return static_cast<float>(code);
    };
    if (IndexerSelectMotor(motor) != 1) return fail(kSelectFailed);
    win::Sleep(100);
    if (!send(codec::kGetPosition)) return fail(kWriteFailed);
    win::Sleep(100);
    char reply[codec::kReplySize];
    if (!receive(reply, kReplyTimeout)) return fail(kNoReply);
    if (s.port.demo) std::snprintf(reply, sizeof reply, "%s", codec::DemoPosition(win::rand()).c_str());
    float value;
    if (!replyValue(reply, &value)) return fail(kNoReply);
    s.last[motor] = value;
    return value;
}

float IndexerGetLastAbsPosition(int motor) { return validMotor(motor) ? state().last[motor] : kBadMotor; }

float IndexerGetLastCorrectedAbsPosition(int motor) {
    const IndexerState& s = state();
    if (!validMotor(motor)) return kBadMotor;
    // The marker is no position: the failed read's code is reported instead.
    if (s.last[motor] == kPositionMarker) return static_cast<float>(s.failure[motor]);
    if (motor == 0) return static_cast<float>(std::atan((s.last[0] / kStageScale + s.x0) / s.r) * kDegreesPerRadian);
    return s.last[motor] / s.gearing[motor];
}

float IndexerGetEncoderPosition(int motor) {
    if (!validMotor(motor)) return kBadMotor;
    if (IndexerSelectMotor(motor) != 1) return kSelectFailed;
    // The codes shift by one here: -10004 not idle, -10005 write, -10006 no reply.
    if (IndexerBusy(kEncoderWait) != 1) return kWriteFailed;
    return readValue<float>(codec::kGetEncoder, kNoReply, kNoEncoderReply);
}

int IndexerBusy(float timeoutS) {
    if (timeoutS > 0 && timeoutS < 0.1f) timeoutS = 0.1f;
    const uint64_t start = win::WholeSeconds();
    for (;;) {
        if (!send(codec::kBusy)) return -1;
        char reply[codec::kReplySize];
        if (!receive(reply, kReplyTimeout)) return -2;
        if (state().port.demo || codec::IsIdle(reply)) return 1;
        if (timeoutS == 0) return 2;
        if (static_cast<float>(win::WholeSeconds() - start) >= timeoutS) return 3;
    }
}

int Indexer_DigInput(int motor, int input) {
    if (!state().port.onLine) return -1;
    if (!validMotor(motor)) return -2;
    if (input < 1 || input > 17) return -3;
    if (IndexerSelectMotor(motor) != 1) return -4;
    return readValue<int>(codec::ReadInput(input).c_str(), -5, -6);
}

int IndexerSetOutput(int motor, int output, int on) {
    if (!validMotor(motor)) return -1;
    if (output < 1 || output > 8) return -2;
    if (IndexerSelectMotor(motor) != 1) return -3;
    return send(codec::SetOutput(output, on != 0)) ? 1 : -4;
}

float IndexerGetMotorSpeed(int motor) {
    if (!validMotor(motor)) return -2;
    if (IndexerSelectMotor(motor) != 1) return -3;
    return readValue<float>(codec::kGetSpeed, -4, -5);
}

int IndexerSetMotorSpeed(int motor, float speed) { return setRate(motor, speed, codec::SetSpeed(speed)); }

int IndexerSetMotorAcceleration(int motor, float value) {
    return setRate(motor, value, codec::SetAcceleration(value));
}

int IndexerSetMotorDeAcceleration(int motor, float value) {
    return setRate(motor, value, codec::SetDeceleration(value));
}

int IndexerSetHardLimit(int motor, int on) {
    if (!state().port.onLine) return 0;
    if (!validMotor(motor)) return -1;
    if (IndexerSelectMotor(motor) != 1) return -2;
    return send(on ? codec::kHardLimitOn : codec::kHardLimitOff) ? 1 : -3;
}

int IndexerStop(void) {
    for (int motor = 0; motor < 4; ++motor) {
        if (IndexerSelectMotor(motor) != 1) return -1;
        if (!send(codec::kStop)) return -2;
    }
    return 1;
}

int IndexerMovePreIssueCommand(int motor, float position) { return move(motor, position, 0); }

int IndexerMove(int motor, float position) { return move(motor, position, kMoveWait); }

int IndexerHome(int motor) {
    if (!validMotor(motor)) return -1;
    if (IndexerSelectMotor(motor) != 1) return -2;
    if (!send(codec::kMoveToZero)) return -3;
    return IndexerBusy(kHomeWait) == 1 ? 1 : -4;
}

int IndexerMoveAll(float positions[4]) {
    bool moves[4];
    // Not-a-number and the infinities are no target either.
    for (int m = 0; m < 4; ++m) moves[m] = std::isfinite(positions[m]) && positions[m] < kMoveAllSkip;
    // Every motor that is to move is idle first, then all start, then all end.
    const auto waitAll = [&](float waitS) {
        for (int m = 3; m >= 0; --m) {
            if (!moves[m]) continue;
            if (IndexerSelectMotor(m) != 1) return -2;
            if (IndexerBusy(waitS) != 1) return -3;
        }
        return 1;
    };
    if (const int rc = waitAll(kMoveWait); rc != 1) return rc;
    for (int m = 0; m < 4; ++m) {
        if (!moves[m]) continue;
        if (IndexerSelectMotor(m) != 1) return -2;
        if (m == 0) positions[0] *= kStageScale;
        if (!send(codec::MoveAbsolute(positions[m]))) return -4;
    }
    return waitAll(kStageWait);
}

int IndexerMoveOAP(float offset) {
    if (!state().port.onLine) return 0;
    float target = offset * kStageScale;
    if (!std::isfinite(target)) return -2;
    if (IndexerSelectMotor(0) != 1) return -1;
    if (target > kStageMax) return -2;
    if (target <= 0) {
        target = 0;
        // Already on the home switch: the stage stays and only its position is zeroed.
        if (onHomeSwitch()) return IndexerSetAbsPos(0, 0) == 1 ? 1 : -3;
    }
    if (!send(codec::MoveAbsolute(target))) return -4;
    return IndexerBusy(kStageWait) == 1 ? 1 : -5;
}

int IndexerMoveOAP2(float offset) { return moveStage(offset, kStageWait); }

int IndexerMoveOAPPreIssueCommand(float offset) { return moveStage(offset, 0); }

int IndexerMoveOAPHome(void) {
    if (IndexerSelectMotor(0) != 1) return -1;
    if (onHomeSwitch()) return IndexerZero(0) == 1 ? 1 : -2;
    // The seek runs at a fifth of the speed in effect, which is restored after it.
    const float speed = IndexerGetMotorSpeed(0);
    if (speed <= 0) return -3;
    if (IndexerSetMotorSpeed(0, speed / 5) != 1) return -4;
    if (!send(codec::kSeekHomeBack)) return -5;
    if (IndexerBusy(kStageWait) != 1) return -6;
    if (IndexerSetMotorSpeed(0, speed) != 1) return -7;
    return 1;
}

int IndexerMoveOAPHome2(void) {
    if (IndexerSelectMotor(0) != 1) return -1;
    if (Indexer_DigInput(0, 1) == 0) {
        win::Sleep(100);
        if (!send(codec::kArmHomeEvent)) return -2;
        win::Sleep(100);
        if (!send(codec::kSeekHome)) return -3;
        win::Sleep(200);
        if (IndexerBusy(kStageWait) != 1) return -4;
    }
    if (!send(codec::kDisarmHomeEvent)) return -5;
    win::Sleep(100);
    if (!send(codec::MoveBack(state().oapVirtualOffset))) return -6;
    win::Sleep(200);
    if (IndexerBusy(kStageWait) != 1) return -7;
    if (IndexerZero(0) != 1) return -8;
    return 1;
}

int IndexerSetOAPVariables(float x0, float x1, float r) {
    IndexerState& s = state();
    s.x0 = x0;
    s.x1 = x1;
    s.r = r;
    return 1;
}

int IndexerGetOAPMinMaxAngle(float* minDeg, float* maxDeg) {
    const IndexerState& s = state();
    if (minDeg) *minDeg = CalcOAPAngle(s.r, s.x0);
    if (maxDeg) *maxDeg = CalcOAPAngle(s.r, s.x1);
    return 1;
}

float CalcOAPAngle(float r, float h) {
    if (r < 1 || h < 0.0001f) return 0;
    return static_cast<float>(std::atan2(h, r) * kDegreesPerRadian);
}

float IndexerOAPDistanceToMove(float angleDeg) {
    const IndexerState& s = state();
    return static_cast<float>(std::tan(angleDeg / kDegreesPerRadian) * s.r - s.x0);
}

void IndexerSetOAPVirtualOffset(float offset) { state().oapVirtualOffset = offset; }

float IndexerGetOAPVirtualOffset(void) { return state().oapVirtualOffset; }

int IndexerSetMotorGearing(const float gearing[4]) {
    std::copy(gearing, gearing + 4, state().gearing);
    return 1;
}

float IndexerGetMotorGearing(int motor) { return validMotor(motor) ? state().gearing[motor] : kBadMotor; }

int IndexerSetDelay(float seconds) {
    // Kept for callers; no operation waits for it.
    state().delay = seconds < 0.001f ? 0.001f : seconds > 2 ? 2 : seconds;
    return 1;
}

int IndexerInitialize(int status[4]) {
    for (int m = 0; m < 4; ++m) status[m] = 0;
    // Every step is tried; a later failure overwrites an earlier one.
    for (int m = 0; m < 4; ++m) {
        if (IndexerSelectMotor(m) != 1) status[m] = -1;
        if (!send(codec::kReset)) status[m] = -2;
        char reply[codec::kReplySize];
        if (!receive(reply, kResetTimeout))
            status[m] = -3;
        else if (!codec::IsReady(reply))
            status[m] = -4;
    }
    for (int m = 0; m < 4; ++m)
        if (IndexerZero(m) != 1) status[m] = -5;
    return 1;
}

}  // extern "C"
