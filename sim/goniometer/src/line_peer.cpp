/*
 * Holds what both serial peers share. The line calls OnCommand for each command, which, under the
 * state lock, notes the command, lets the derived Handle answer it, records it and wakes waiters.
 * It then applies the test's faults (replacement, suppression, hang-up, silence, splitting) and
 * returns the reply for the line to send. Peer time is steady-clock time since construction
 * multiplied by timeScale_, and RealTime converts back for delays. Some setters take the state
 * lock and others pass straight through to the line.
 */
#include "goniometer_peers/line_peer.h"

#include <clocale>
#include <cmath>
#include <cstdio>

namespace goniometer_peers {
namespace {

// Writes CR and LF as \r and \n, and other control or non-ASCII bytes as \xHH, so every transcript
// entry stays one printable line; a 0xFF byte becomes "\xFF".
std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (u < 0x20 || u >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        } else out += c;
    }
    return out;
}

}  // namespace

// Delegates with a line made here and then takes ownership of it, so the handler is registered by
// the shared constructor in both cases.
LinePeer::LinePeer(std::string terminator, double timeScale)
    : LinePeer(*new sim::PtyPeer(std::move(terminator)), timeScale) {
    own_.reset(pty_);
}

LinePeer::LinePeer(sim::PtyPeer& line, double timeScale)
    : pty_(&line), timeScale_(timeScale > 0 ? timeScale : 1), start_(std::chrono::steady_clock::now()) {
    pty_->SetHandler([this](const std::string& command) { return OnCommand(command); });
}

LinePeer::~LinePeer() { Close(); }

void LinePeer::Close() {
    std::lock_guard<std::mutex> g(state_);
    closed_ = true;
}

// At scale 10, two real seconds read as 20.
double LinePeer::Now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count() * timeScale_;
}

sim::Milliseconds LinePeer::RealTime(double seconds) const {
    // Rounds up to whole real milliseconds: 0.2 peer seconds at scale 3 is 66.67 ms and becomes
    // 67. Zero or a negative time gives 0.
    return sim::Milliseconds(seconds > 0 ? static_cast<long long>(std::ceil(seconds * 1000 / timeScale_)) : 0);
}

void LinePeer::SetSlow(double milliseconds) {
    pty_->SetDelay(RealTime(milliseconds / 1000));
}

void LinePeer::SetSilent(bool silent) {
    std::lock_guard<std::mutex> g(state_);
    silent_ = silent;
    // Also kept here, so that OnCommand returns no reply while the peer is silent.
    pty_->SetSilent(silent);
}

void LinePeer::SetGarbled(bool garbled) { pty_->SetGarbled(garbled); }

void LinePeer::HangUp() { pty_->HangUp(); }

void LinePeer::HangUpAfter(int commands) {
    std::lock_guard<std::mutex> g(state_);
    hangUpAfter_ = commands;
}

void LinePeer::Unanswered(const std::string& kind, int count) {
    std::lock_guard<std::mutex> g(state_);
    unanswered_[kind] = count;
}

void LinePeer::ReplaceReplies(const std::string& kind, std::optional<std::string> reply) {
    std::lock_guard<std::mutex> g(state_);
    if (reply)
        replacements_[kind] = *reply;
    else
        replacements_.erase(kind);
}

void LinePeer::SplitReplies(size_t bytes, double pauseMilliseconds) {
    std::lock_guard<std::mutex> g(state_);
    splitAt_ = bytes;
    // Kept in peer seconds; OnCommand converts it when a reply is split.
    splitPause_ = pauseMilliseconds / 1000;
}

void LinePeer::ChunkReplies(size_t bytes, double pauseMilliseconds) {
    pty_->SetChunks(bytes, RealTime(pauseMilliseconds / 1000));
}

std::vector<CommandRecord> LinePeer::Records() const {
    std::lock_guard<std::mutex> g(state_);
    return records_;
}

std::vector<std::string> LinePeer::Commands() const {
    std::vector<std::string> out;
    for (const auto& r : Records()) out.push_back(r.text);
    return out;
}

std::vector<std::string> LinePeer::Unknown() const {
    std::vector<std::string> out;
    for (const auto& r : Records())
        if (!r.known) out.push_back(r.text);
    return out;
}

bool LinePeer::WaitForCommands(size_t count, std::chrono::milliseconds within) const {
    std::unique_lock<std::mutex> g(state_);
    // The predicate form covers spurious wakeups and a count already reached; the result is false
    // on time-out.
    return heard_.wait_for(g, within, [&] { return records_.size() >= count; });
}

std::vector<std::string> LinePeer::CommandsOnce(size_t count) const {
    // The wait's outcome is ignored: whatever has arrived after at most a real second is returned.
    WaitForCommands(count, std::chrono::seconds(1));
    return Commands();
}

void LinePeer::ClearRecord() {
    std::lock_guard<std::mutex> g(state_);
    records_.clear();
    transcript_.clear();
    pty_->ClearRecord();
}

std::vector<std::string> LinePeer::Transcript() const {
    std::lock_guard<std::mutex> g(state_);
    return transcript_;
}

void LinePeer::SetTranscriptSink(std::function<void(const std::string&)> sink) {
    std::lock_guard<std::mutex> g(state_);
    sink_ = std::move(sink);
}

// The caller holds state_. The stamp is the peer's seconds to three decimals, and the sink is
// called under the lock.
void LinePeer::Note(const std::string& text) {
    char time[32];
    std::snprintf(time, sizeof time, "%.3f ", Now());
    transcript_.push_back(time + text);
    if (sink_) sink_(transcript_.back());
}

std::optional<sim::Reply> LinePeer::OnCommand(const std::string& command) {
    std::lock_guard<std::mutex> g(state_);
    // After Close, a command gets neither a record nor a reply.
    if (closed_) return std::nullopt;
    const SteadyTime arrival = std::chrono::steady_clock::now();
    Note("< " + escaped(command));
    Answer a = Handle(command, Now());
    // Recorded before the faults apply, so a command that goes unanswered or triggers a hang-up
    // still counts for WaitForCommands.
    records_.push_back({command, a.kind, a.known, arrival});
    heard_.notify_all();
    // A replacement takes effect only when the command has a reply of its own, so refused commands
    // stay silent.
    if (auto it = replacements_.find(a.kind); it != replacements_.end() && a.reply) a.reply = it->second;
    // A positive count runs down one command at a time; -1 never does.
    if (auto it = unanswered_.find(a.kind); it != unanswered_.end() && it->second != 0) {
        if (it->second > 0) --it->second;
        a.reply.reset();
    }
    // A count of 0 or less means no hang-up is pending. HangUpAfter(2) answers the next command
    // and then hangs up on the one after, without answering it.
    if (hangUpAfter_ > 0 && --hangUpAfter_ == 0) {
        // From the line's own thread the hang-up comes once this handler returns.
        pty_->HangUp();
        return std::nullopt;
    }
    if (!a.reply || silent_) return std::nullopt;
    Note("> " + escaped(*a.reply));
    sim::Reply reply = sim::Reply::After(RealTime(a.delay), *a.reply);
    // The split applies only when the reply is longer than splitAt_. The first piece waits the
    // command's delay, and the second waits splitPause_ more.
    if (splitAt_ > 0 && splitAt_ < a.reply->size()) {
        reply = sim::Reply::After(RealTime(a.delay), a.reply->substr(0, splitAt_));
        reply.Then(RealTime(splitPause_), a.reply->substr(splitAt_));
    }
    return reply;
}

std::string FormatValue(const char* format, double value) {
    // Formats in the C numeric locale set for this thread only, so the decimal point is "."
    // without touching the process locale; the thread's previous locale is restored afterwards.
    locale_t c = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    locale_t previous = uselocale(c);
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    uselocale(previous);
    freelocale(c);
    return text;
}

}  // namespace goniometer_peers
