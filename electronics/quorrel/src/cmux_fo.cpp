// The rotating multiplexer: a stepper controller ("#1" commands) turns the
// fibre wheel, homed by a fixed sequence before the first move and after any
// failed exchange.
#include <string_view>

#include "prismel/timer.h"
#include "serial_mux.h"

using namespace quorrel;

namespace {

SharedMuxPort& sharedPort() {
    static SharedMuxPort shared;
    return shared;
}

constexpr int kReplyFault = 1;
constexpr char kMoveReply[] = "001j16";
constexpr char kMoveDoneReply[] = "001j161\r";

struct Command {
    const char* text;
    const char* expected;
};
// Homing: to the switch and back off, then normal moves from channel 1.
constexpr Command kHoming[] = {
    {"#1J1", "\r"},          {"#1u400", "\r"}, {"#1:accel25000", "\r"}, {"#1:decel25000", "\r"},
    {"#1o1800", "\r"},       {"#1d1", "\r"},   {"#1p3", "\r"},          {"#1A", kMoveReply},
    {"#1p2", "\r"},          {"#1s-50", "\r"}, {"#1A", kMoveReply},     {"#1p1", "\r"},
};

}  // namespace

CMUX_FO::CMUX_FO() : CMUX_SerialPort(0, sharedPort()) {}

bool CMUX_FO::SetModel(int newModel) {
    if (newModel < 1 || newModel > 2) return false;
    model = static_cast<uint16_t>(newModel);
    return true;
}

int CMUX_FO::GetChannelCount() { return model == 1 ? 3 : model == 2 ? 4 : 0; }

int CMUX_FO::Steps(int from, int to) {
    int steps = (to - from) * kStepsPerChannel;
    if (steps > kStepsPerTurn / 2) steps -= kStepsPerTurn;
    else if (steps < -kStepsPerTurn / 2) steps += kStepsPerTurn;
    return steps;
}

int CMUX_FO::AfterOpen() {
    const std::unique_lock<std::mutex> line = LockLine();
    return Home();
}

int CMUX_FO::Exchange(const std::string& command, const std::string& expected) {
    // The command goes out ended by a carriage return, and nothing else.
    const std::string bytes = command + '\r';
    if (!WritePort(bytes.data(), static_cast<win::DWORD>(bytes.size()))) {
        const int error = LastError();
        currentChannel = 0;
        return error;
    }
    if (!waitForReply) {
        Wait(delayMs);
        return 0;
    }
    char buffer[kMaxReply];
    win::DWORD collected = 0;
    CTimer timer;
    timer.Start();
    for (;;) {
        win::DWORD got = 0;
        if (!ReadPort(buffer + collected, kMaxReply - collected, &got)) {
            const int error = LastError();
            currentChannel = 0;
            return error;
        }
        collected += got;
        const std::string_view text(buffer, collected);
        if (const size_t at = text.find(expected); at != std::string_view::npos)
            return text.substr(0, at).find("error") != std::string_view::npos ? kReplyFault : 0;
        if (collected >= kMaxReply || timer.IsElapsed(kReplyTimeoutMs)) return kReplyFault;
    }
}

int CMUX_FO::Home() {
    currentChannel = 0;
    for (const Command& c : kHoming)
        if (const int result = Exchange(c.text, c.expected)) return result;
    currentChannel = 1;
    return 0;
}

int CMUX_FO::SelectChannel(int channel) {
    // A channel the wheel does not have: it cannot be turned there.
    if (channel < 1 || channel > GetChannelCount()) return -1;
    if (comPort == 0) {
        currentChannel = static_cast<uint8_t>(channel);
        return 0;
    }
    const std::unique_lock<std::mutex> line = LockLine();
    int result = currentChannel == 0 ? Home() : 0;
    if (result == 0) result = Exchange("#1s" + std::to_string(Steps(currentChannel, channel)), "\r");
    if (result == 0) result = Exchange("#1A\r", kMoveDoneReply);
    if (result == 0) {
        currentChannel = static_cast<uint8_t>(channel);
        return 0;
    }
    // The position is unknown now: the next selection homes first.
    currentChannel = 0;
    // A failing port reports its system error; a missing or wrong reply -1.
    return result == kReplyFault ? -1 : result;
}
