#include "goniometer_peers/line_peer.h"

#include <clocale>
#include <cstdio>

namespace goniometer_peers {
namespace {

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

LinePeer::LinePeer(std::string terminator, double timeScale)
    : pty_(std::move(terminator)), timeScale_(timeScale > 0 ? timeScale : 1), start_(std::chrono::steady_clock::now()) {
    pty_.SetHandler([this](const std::string& command) { return OnCommand(command); });
}

LinePeer::~LinePeer() {
    Close();
    if (hangUpThread_.joinable()) hangUpThread_.join();
}

void LinePeer::Close() {
    std::lock_guard<std::mutex> g(state_);
    closed_ = true;
}

double LinePeer::Now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count() * timeScale_;
}

void LinePeer::Pause(double seconds) const {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds / timeScale_));
}

void LinePeer::SetSlow(double milliseconds) {
    pty_.SetDelay(std::chrono::milliseconds(static_cast<long long>(milliseconds / timeScale_)));
}

void LinePeer::SetSilent(bool silent) {
    std::lock_guard<std::mutex> g(state_);
    silent_ = silent;
    pty_.SetSilent(silent);
}

void LinePeer::SetGarbled(bool garbled) {
    std::lock_guard<std::mutex> g(state_);
    garbled_ = garbled;
    pty_.SetGarbled(garbled);
}

void LinePeer::HangUp() { pty_.HangUp(); }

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
    splitPause_ = pauseMilliseconds / 1000;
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
    return heard_.wait_for(g, within, [&] { return records_.size() >= count; });
}

std::vector<std::string> LinePeer::CommandsOnce(size_t count) const {
    WaitForCommands(count, std::chrono::seconds(1));
    return Commands();
}

void LinePeer::ClearRecord() {
    std::lock_guard<std::mutex> g(state_);
    records_.clear();
    transcript_.clear();
    pty_.ClearRecord();
}

std::vector<std::string> LinePeer::Transcript() const {
    std::lock_guard<std::mutex> g(state_);
    return transcript_;
}

void LinePeer::SetTranscriptSink(std::function<void(const std::string&)> sink) {
    std::lock_guard<std::mutex> g(state_);
    sink_ = std::move(sink);
}

void LinePeer::Note(const std::string& text) {
    char time[32];
    std::snprintf(time, sizeof time, "%.3f ", Now());
    transcript_.push_back(time + text);
    if (sink_) sink_(transcript_.back());
}

std::optional<std::string> LinePeer::OnCommand(const std::string& command) {
    std::optional<std::string> reply;
    size_t splitAt;
    double splitPause, delay;
    bool garbled;
    {
        std::lock_guard<std::mutex> g(state_);
        if (closed_) return std::nullopt;
        const SteadyTime arrival = std::chrono::steady_clock::now();
        Note("< " + escaped(command));
        Answer a = Handle(command, Now());
        records_.push_back({command, a.kind, a.known, arrival});
        heard_.notify_all();
        if (auto it = replacements_.find(a.kind); it != replacements_.end() && a.reply) a.reply = it->second;
        if (auto it = unanswered_.find(a.kind); it != unanswered_.end() && it->second != 0) {
            if (it->second > 0) --it->second;
            a.reply.reset();
        }
        if (hangUpAfter_ > 0 && --hangUpAfter_ == 0) {
            // HangUp waits for the line's thread, which is the one running here.
            if (!hangUpThread_.joinable()) hangUpThread_ = std::thread([this] { pty_.HangUp(); });
            return std::nullopt;
        }
        if (!a.reply || silent_) return std::nullopt;
        Note("> " + escaped(*a.reply));
        reply = std::move(a.reply);
        splitAt = splitAt_;
        splitPause = splitPause_;
        garbled = garbled_;
        delay = a.delay;
    }
    Pause(delay);
    if (splitAt > 0 && splitAt < reply->size()) {
        const std::string first = reply->substr(0, splitAt);
        pty_.Send(garbled ? sim::PtyPeer::Garble(first) : first);
        Pause(splitPause);
        return reply->substr(splitAt);
    }
    return reply;
}

std::string FormatValue(const char* format, double value) {
    locale_t c = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    locale_t previous = uselocale(c);
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    uselocale(previous);
    freelocale(c);
    return text;
}

}  // namespace goniometer_peers
