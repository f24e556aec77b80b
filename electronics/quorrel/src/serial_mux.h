#pragma once
// The serial multiplexers on a COM port: a channel-command multiplexer that
// echoes each command (CMUX_Quelto) and a rotating multiplexer behind a
// stepper controller (CMUX_FO). Both keep the same port record and share one
// port between the drivers of the shared four-way multiplexer (model 5).
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "mux_control.h"
#include "platform/win/handle.h"

namespace quorrel {

// The port one class of drivers shares: published by a model-5 driver that
// opened it, taken by every driver of the class asked for the same port, and
// closed with its last user.
struct SharedMuxPort {
    std::mutex record;  // guards the fields below
    uint16_t port = 0;  // 0: none published
    win::HANDLE handle = win::INVALID_HANDLE_VALUE;
    int users = 0;
    // The users' exchanges on the line, one at a time.
    std::mutex exchanges;
};

}  // namespace quorrel

// What both driver classes have in common: the port record, opening and
// closing with the class's shared port, and the line's reads and writes.
class CMUX_SerialPort : public CMUX_FS {
public:
    using Pause = std::function<void(uint32_t milliseconds)>;

    static constexpr uint32_t kReplyTimeoutMs = 1000;
    static constexpr int kOpenAttempts = 3;
    static constexpr uint32_t kOpenRetryPauseMs = 100;
    static constexpr int kSharedModel = 5;

    ~CMUX_SerialPort() override;
    int Open(int port, int ownerInterfaceId) override;
    bool IsOpen() override;
    bool SetDelay(int ms) override;
    bool SetWaitForReply(bool wait) override;
    bool Close() override;

    // Every pause of the driver; null pauses on the process's time source.
    void SetPause(Pause pause);

    win::HANDLE portHandle = win::INVALID_HANDLE_VALUE;  // null: opened for port 0
    uint16_t ownerInterfaceId = 0;
    uint16_t comPort = 0;
    uint32_t servedKind;
    uint16_t model = 0;
    uint32_t delayMs = 25;
    uint8_t currentChannel = 0;  // 0 unknown
    uint8_t waitForReply = 1;

protected:
    CMUX_SerialPort(uint32_t kind, quorrel::SharedMuxPort& shared);

    // What follows a successful open of a port: 0 or the failure.
    virtual int AfterOpen() = 0;
    // One write of the whole command; false with the system error in GetLastError.
    virtual bool WritePort(const char* bytes, win::DWORD count);
    // One read of what arrives within the read time-out.
    bool ReadPort(char* buffer, win::DWORD room, win::DWORD* got);
    bool SetReadTimeout(win::DWORD milliseconds);
    // The system error of the call that just failed, never 0.
    static int LastError();
    void Wait(uint32_t milliseconds);
    // Held across an exchange: the shared port's lock for its users, else one of our own.
    std::unique_lock<std::mutex> LockLine();

private:
    // Releases the port: false, with nothing changed, when the close failed.
    bool Release();
    int Configure();

    quorrel::SharedMuxPort& shared_;
    bool sharedUser_ = false;
    std::mutex ownLine_;
    Pause pause_;
};

// A multiplexer switched by "ch,<code>" and a carriage return, which it echoes.
class CMUX_Quelto : public CMUX_SerialPort {
public:
    static constexpr uint32_t kServedKind = 7;
    static constexpr int kMaxReply = 255;

    CMUX_Quelto();
    bool SetModel(int model) override;
    int GetChannelCount() override;
    int SelectChannel(int channel) override;

    // The code the model sends for channel 1..count; -1 for none.
    static int ChannelCode(int model, int channel, int interfaceId);
    // 0 for the echo of the command (bare, or with one more character before
    // the carriage return), -1 for "error", -2 for anything else.
    static int CheckReply(const std::string& reply, const std::string& command);

protected:
    int AfterOpen() override;
};

// A rotating multiplexer: a stepper controller turns the fibre wheel 100 steps
// per channel on a turn of 400 steps and homes on a fixed sequence.
class CMUX_FO : public CMUX_SerialPort {
public:
    static constexpr int kMaxReply = 20;
    static constexpr int kStepsPerChannel = 100;
    static constexpr int kStepsPerTurn = 400;

    CMUX_FO();
    bool SetModel(int model) override;
    int GetChannelCount() override;
    int SelectChannel(int channel) override;

    // The way from one channel to another: the shorter one round the turn.
    static int Steps(int from, int to);

protected:
    int AfterOpen() override;

private:
    // One command and the reply it expects: 0 answered; 1 no such reply in
    // time or "error" came first; else the port's system error.
    int Exchange(const std::string& command, const std::string& expected);
    int Home();
};

// The driver for a multiplexer type of the interface image: 7 and 9 CMUX_Quelto,
// 10 CMUX_FO; null for any other. Its pauses go through `pause`.
CMUX_FS* CreateSerialMuxDriver(int type, CMUX_SerialPort::Pause pause);
