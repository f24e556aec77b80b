#pragma once
// A serial instrument's side of the line, on a pseudo-terminal. The driver under
// test opens Path() (mapped to a COM port number through STATION_COM<N>); the
// peer collects what it receives into commands, ends each at the terminator,
// and writes back what its handler answers. It can be told to answer late, in
// chunks, not at all, garbled, to hang up and to be plugged in again. Every
// pause runs on the peer's clock (sim/clock.h).
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/serial/port.h"
#include "sim/clock.h"

struct termios;

namespace sim {

// What the peer writes back for one command: parts in order, each written
// after its pause. A string converts to a reply written at once.
struct Reply {
    struct Part {
        Milliseconds pause{0};
        std::string bytes;
    };
    std::vector<Part> parts;

    Reply() = default;
    Reply(std::string bytes);
    Reply(const char* bytes);
    static Reply After(Milliseconds delay, std::string bytes);
    // The bytes in chunks of `size`, with `pause` before every chunk but the first.
    static Reply Chunked(std::string_view bytes, size_t size, Milliseconds pause);
    Reply& Then(Milliseconds pause, std::string bytes);
    // Every part's bytes, joined.
    std::string Bytes() const;
};

struct PtyOptions {
    // An empty terminator makes every chunk that arrives a command of its own.
    std::string terminator = "\r";
    // A stable path for the line: a symbolic link to the pseudo-terminal that
    // goes away with a hang-up and comes back with Replug, as an adapter's device
    // does when it is unplugged and plugged in again. Empty: none.
    std::string linkPath;
    // Null: the machine's clock.
    std::shared_ptr<Clock> clock;
    // The line starts with the system's terminal settings (echo, line-end
    // translation, software flow control), as a serial adapter's device does
    // when it is plugged in; false: raw, as a port that was set up before.
    bool systemTerminalSettings = false;
};

// A line as a serial adapter's that was just plugged in: the system's terminal settings.
inline PtyOptions FreshAdapterLine(std::string terminator = "\r") {
    PtyOptions options;
    options.terminator = std::move(terminator);
    options.systemTerminalSettings = true;
    return options;
}

// What passes the peer, for a transcript.
enum class TapEvent {
    Received,  // bytes as they arrived
    Sent,      // bytes as they were written (after garbling)
    HungUp,
    Replugged,  // bytes: the new device path
};

class PtyPeer {
public:
    // Answers one command (the terminator included); nullopt: no answer.
    using Handler = std::function<std::optional<Reply>(const std::string& command)>;
    using Tap = std::function<void(TapEvent event, std::string_view bytes)>;

    explicit PtyPeer(std::string terminator = "\r");
    explicit PtyPeer(PtyOptions options);
    ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    // The device path of the pseudo-terminal now ("/dev/pts/N"); a re-plug
    // brings a new one.
    std::string SlavePath() const;
    // The path the driver opens: the link when there is one, else SlavePath().
    std::string Path() const;
    const std::shared_ptr<Clock>& GetClock() const { return clock_; }

    void SetHandler(Handler handler);
    // Every answer waits this long before it is written.
    void SetDelay(Milliseconds delay);
    // Every answer (each part of a reply) is written in chunks of `size` bytes
    // with `pause` between them (size 0: whole).
    void SetChunks(size_t size, Milliseconds pause);
    // Commands are still received and recorded, but never answered.
    void SetSilent(bool silent);
    // Answers are written garbled (see Garble).
    void SetGarbled(bool garbled);
    // Sees every byte each way and every hang-up and re-plug, on the peer's thread.
    void SetTap(Tap tap);

    // Closes the line: the driver's reads and writes then fail, and the device
    // path (and the link) go away. Returns once the line is closed; called from a
    // handler, it returns at once and the line closes after the handler.
    void HangUp();
    bool IsHungUp() const { return hungUp_; }
    // After a hang-up: a new pseudo-terminal, reached again through the link.
    // False when the line is not hung up or no new one can be opened.
    bool Replug();

    // The settings the driver last gave the line: rate and stop bits as the line
    // holds them, data bits and parity from the record the driver's port layer
    // keeps for a pseudo-terminal (platform/serial/framing_record.h).
    serial::LineSettings Line() const;
    // The line's whole terminal record as the driver's side has it; false when
    // the line is hung up.
    bool LineTermios(termios* t) const;
    // The line as a COM port has it: no software flow control either way, no
    // translation of line ends, no echo or line editing.
    bool LineIsRaw() const;
    // An instrument answers only at its own rate and framing: while the line is
    // at other settings a command is received and recorded, and the handler
    // never hears it (the instrument sees noise). None: any settings.
    void SetInstrumentLine(std::optional<serial::LineSettings> line);

    // Writes bytes of the peer's own accord.
    void Send(std::string_view bytes);

    std::vector<std::string> Commands() const;
    // Every byte received, as it arrived.
    std::string Received() const;
    bool WaitForCommands(size_t count, Milliseconds timeout) const;
    void ClearRecord();

    // Printable characters rotated within the printable range (digits become
    // punctuation, letters other letters); line ends and other bytes stay as
    // they are, so the driver still sees a complete reply that does not parse.
    static std::string Garble(std::string_view reply);

private:
    void OpenLine();
    void CloseLine();
    void Run();
    void Answer(const Reply& reply);
    // False when the peer stopped or hung up during the pause.
    bool Pause(Milliseconds pause);
    void WriteAll(std::string_view bytes);
    void Wake();
    void Notify(TapEvent event, std::string_view bytes);

    PtyOptions options_;
    std::shared_ptr<Clock> clock_;
    int master_ = -1;
    int slave_ = -1;
    int wake_ = -1;
    std::string slavePath_;

    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::mutex writeLock_;
    Handler handler_;
    Tap tap_;
    Milliseconds delay_{0};
    size_t chunkSize_ = 0;
    Milliseconds chunkPause_{0};
    bool silent_ = false;
    bool garbled_ = false;
    std::optional<serial::LineSettings> instrumentLine_;
    std::vector<std::string> commands_;
    std::string received_;
    std::string partial_;

    std::atomic<bool> stop_{false};
    std::atomic<bool> hangUpRequested_{false};
    std::atomic<bool> hungUp_{false};
    std::thread thread_;
};

struct Exchange {
    std::string command;  // as received, terminator included
    Reply reply;          // written back as it stands
};

// A handler that expects the exchanges in order: a command that is not the next
// one expected gets no answer and is kept in Unexpected().
class Script {
public:
    explicit Script(std::vector<Exchange> exchanges);
    PtyPeer::Handler Handler();
    bool Done() const;
    std::vector<std::string> Unexpected() const;

private:
    struct State {
        std::mutex lock;
        std::vector<Exchange> exchanges;
        size_t next = 0;
        std::vector<std::string> unexpected;
    };
    std::shared_ptr<State> state_;
};

// Exchanges from the text of a script file, one per line:
//   # a comment; blank lines are skipped
//   ID?\r => SIM 1.0\r\n        the command, " => ", the reply
//   delay 500                   the next reply waits 500 ms
//   chunks 4 20                 the next reply goes in 4-byte chunks, 20 ms apart
// Escapes in commands and replies: \r \n \t \\ \xHH. Nullopt with *error
// ("line 3: ...") for a line that is none of these.
std::optional<std::vector<Exchange>> ParseScript(std::string_view text, std::string* error);
// Bytes in the escaped notation of script files (printable ASCII as it is),
// and back; nullopt at a backslash that starts no escape.
std::string EscapeBytes(std::string_view bytes);
std::optional<std::string> UnescapeBytes(std::string_view text);

}  // namespace sim
