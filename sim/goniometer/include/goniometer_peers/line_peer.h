#pragma once
// What the goniometer's two serial peers share: a pseudo-terminal line
// (sim::PtyPeer, its own or a peer program's) whose commands are answered from
// the peer's state, a time that runs `timeScale` times faster than real time
// (to keep pace with a driver on a fast clock), a record of every command with
// its arrival time and a transcript, and the faults a test switches at any
// moment.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <memory>
#include <vector>

#include "sim/pty_peer.h"

namespace goniometer_peers {

using SteadyTime = std::chrono::steady_clock::time_point;

struct CommandRecord {
    std::string text;   // as received, terminator included
    std::string kind;   // the command's name, as Unanswered takes it
    bool known = true;  // false: a command the peer does not speak
    SteadyTime arrival; // on the monotonic clock, comparable across peers
};

class LinePeer {
public:
    // Both controllers' line: they answer nothing at other settings.
    static constexpr serial::LineSettings kLine{9600, 8, serial::Parity::None, serial::StopBits::One};

    // On a line of its own.
    LinePeer(std::string terminator, double timeScale);
    // On the line of a peer program, which closes its line before this peer goes.
    LinePeer(sim::PtyPeer& line, double timeScale);
    virtual ~LinePeer();
    LinePeer(const LinePeer&) = delete;
    LinePeer& operator=(const LinePeer&) = delete;

    std::string SlavePath() const { return pty_->Path(); }
    sim::PtyPeer& Line() { return *pty_; }
    double TimeScale() const { return timeScale_; }
    // Seconds of the peer's clock since it started.
    double Now() const;

    // Every reply waits this long (the peer's milliseconds).
    void SetSlow(double milliseconds);
    void SetSilent(bool silent);
    void SetGarbled(bool garbled);
    void HangUp();
    bool IsHungUp() const { return pty_->IsHungUp(); }
    // Hangs up once this many more commands have come.
    void HangUpAfter(int commands);
    // The next `count` commands of a kind (-1: all of them) go unanswered.
    void Unanswered(const std::string& kind, int count = -1);
    // Commands of a kind get this reply in place of their own (none: their own
    // again), for replies no controller would send.
    void ReplaceReplies(const std::string& kind, std::optional<std::string> reply);
    // Replies are written in two pieces, the first `bytes` long, with a pause
    // between them (the peer's milliseconds); 0 bytes: whole.
    void SplitReplies(size_t bytes, double pauseMilliseconds);
    // Every reply goes out in chunks of `bytes` with a pause (the peer's
    // milliseconds) before each but the first; 0 bytes: whole.
    void ChunkReplies(size_t bytes, double pauseMilliseconds);

    std::vector<CommandRecord> Records() const;
    std::vector<std::string> Commands() const;
    // The commands the peer did not know.
    std::vector<std::string> Unknown() const;
    // Waits in real time until this many commands have come and been handled.
    bool WaitForCommands(size_t count, std::chrono::milliseconds within) const;
    // The commands once this many have come (or after a real second).
    std::vector<std::string> CommandsOnce(size_t count) const;
    void ClearRecord();
    // Lines "<seconds> < command" and "<seconds> > reply" (line ends escaped),
    // and the peer's own notes; each also goes to the sink when one is set.
    std::vector<std::string> Transcript() const;
    void SetTranscriptSink(std::function<void(const std::string&)> sink);

protected:
    struct Answer {
        std::string kind;
        bool known = true;
        std::optional<std::string> reply;
        // The peer's seconds before the reply goes out (a reset takes its time).
        double delay = 0;
    };
    // Answers one command at the peer's time `now`, under the state lock.
    virtual Answer Handle(const std::string& command, double now) = 0;
    // Adds a line to the transcript (under the state lock).
    void Note(const std::string& text);
    // The peer's seconds in real time.
    sim::Milliseconds RealTime(double seconds) const;
    // Stops answering: a derived peer calls it first in its destructor, so that
    // no command reaches a state that is going away.
    void Close();

    mutable std::mutex state_;
    mutable std::condition_variable heard_;

private:
    std::optional<sim::Reply> OnCommand(const std::string& command);

    std::unique_ptr<sim::PtyPeer> own_;
    sim::PtyPeer* pty_;
    const double timeScale_;
    const SteadyTime start_;
    std::vector<CommandRecord> records_;
    std::vector<std::string> transcript_;
    std::function<void(const std::string&)> sink_;
    std::map<std::string, int> unanswered_;
    std::map<std::string, std::string> replacements_;
    bool silent_ = false, closed_ = false;
    size_t splitAt_ = 0;
    double splitPause_ = 0;
    int hangUpAfter_ = -1;
};

// A number in a reply, "." whatever the locale.
std::string FormatValue(const char* format, double value);

}  // namespace goniometer_peers
