// The channel-command multiplexer: "ch,<code>" and a carriage return, echoed
// back by the multiplexer once it has switched.
#include <cstdio>
#include <cstring>

#include "prismel/timer.h"
#include "serial_mux.h"

using namespace quorrel;

namespace {

SharedMuxPort& sharedPort() {
    static SharedMuxPort shared;
    return shared;
}

// Channels by model 1-6.
constexpr int kChannels[] = {3, 4, 6, 9, 2, 16};
constexpr int kModels = 6;
constexpr uint32_t kDropTimeoutMs = 1;

bool isEcho(const std::string& text, const std::string& expected) {
    if (text == expected) return true;
    // Some multiplexers put one more character in front of the carriage return.
    return text.size() == expected.size() + 1 && text.compare(0, expected.size(), expected) == 0;
}

}  // namespace

CMUX_Quelto::CMUX_Quelto() : CMUX_SerialPort(kServedKind, sharedPort()) {}

bool CMUX_Quelto::SetModel(int newModel) {
    if (newModel < 1 || newModel > kModels) return false;
    model = static_cast<uint16_t>(newModel);
    return true;
}

int CMUX_Quelto::GetChannelCount() {
    if (servedKind != kServedKind || model < 1 || model > kModels) return 0;
    return kChannels[model - 1];
}

int CMUX_Quelto::ChannelCode(int forModel, int channel, int interfaceId) {
    if (forModel < 1 || forModel > kModels || channel < 1 || channel > kChannels[forModel - 1]) return -1;
    if (forModel != kSharedModel) return channel;
    // The shared four-way multiplexer: interface 1 has its outputs 1 and 3, interface 2 outputs 2 and 4.
    if (interfaceId == 2) return channel == 1 ? 2 : 4;
    return channel == 1 ? 1 : 3;
}

int CMUX_Quelto::CheckReply(const std::string& reply, const std::string& command) {
    if (isEcho(reply, command)) return 0;
    if (isEcho(reply, "error")) return -1;
    return -2;
}

int CMUX_Quelto::AfterOpen() { return 0; }

int CMUX_Quelto::SelectChannel(int channel) {
    const int code = ChannelCode(model, channel, ownerInterfaceId);
    // A channel the model does not have: the multiplexer cannot be switched there.
    if (code < 0 || servedKind != kServedKind) return -1;
    if (channel == currentChannel && model != kSharedModel) return 0;
    if (comPort == 0) {
        currentChannel = static_cast<uint8_t>(channel);
        return 0;
    }

    char command[32];
    const int length = std::snprintf(command, sizeof command, "ch,%ld\r", static_cast<long>(code & 15));
    const std::string expected(command, static_cast<size_t>(length - 1));
    const std::unique_lock<std::mutex> line = LockLine();

    // What an earlier reply left on the line goes first.
    char buffer[kMaxReply + 1];
    win::DWORD got = 0;
    SetReadTimeout(kDropTimeoutMs);
    ReadPort(buffer, kMaxReply, &got);
    SetReadTimeout(delayMs);

    if (!WritePort(command, static_cast<win::DWORD>(length))) return LastError();
    if (!waitForReply) {
        Wait(delayMs);
        currentChannel = static_cast<uint8_t>(channel);
        return 0;
    }

    CTimer timer;
    timer.Start();
    win::DWORD collected = 0;
    const char* end = nullptr;
    while (!end) {
        if (!ReadPort(buffer + collected, kMaxReply - collected, &got)) return LastError();
        collected += got;
        end = static_cast<const char*>(std::memchr(buffer, '\r', collected));
        if (!end && (collected >= kMaxReply || timer.IsElapsed(kReplyTimeoutMs))) return -2;
    }
    const int result = CheckReply(std::string(static_cast<const char*>(buffer), end), expected);
    if (result == 0) currentChannel = static_cast<uint8_t>(channel);
    return result;
}
