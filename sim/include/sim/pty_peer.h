#pragma once
// A serial instrument's side of the line, on a pseudo-terminal. The driver under
// test opens SlavePath() (mapped to a COM port number through STATION_COM<N>);
// the peer collects what it receives into commands, ends each at the
// terminator, and writes back what its handler answers. It can be told to
// answer late, not at all, garbled, or to hang up.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace sim {

using Milliseconds = std::chrono::milliseconds;

class PtyPeer {
public:
    // Answers one command (the terminator included); nullopt: no answer.
    using Handler = std::function<std::optional<std::string>(const std::string& command)>;

    // An empty terminator makes every chunk that arrives a command of its own.
    explicit PtyPeer(std::string terminator = "\r");
    ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    // The device path the driver opens ("/dev/pts/N").
    const std::string& SlavePath() const { return slavePath_; }

    void SetHandler(Handler handler);
    // Every answer waits this long before it is written.
    void SetDelay(Milliseconds delay);
    // Commands are still received and recorded, but never answered.
    void SetSilent(bool silent);
    // Answers are written garbled (see Garble).
    void SetGarbled(bool garbled);
    // Closes the line: the driver's reads and writes then fail, and the device
    // path goes away. Returns once the line is closed.
    void HangUp();
    bool IsHungUp() const { return hungUp_; }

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
    void Run();
    void WriteAll(std::string_view bytes);
    void Wake();

    std::string terminator_;
    int master_ = -1;
    int slave_ = -1;
    int wake_ = -1;
    std::string slavePath_;

    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::mutex writeLock_;
    Handler handler_;
    Milliseconds delay_{0};
    bool silent_ = false;
    bool garbled_ = false;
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
    std::string reply;    // written back as it stands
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

}  // namespace sim
