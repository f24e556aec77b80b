/*
 * Implements the two multiplexer models behind one answer-per-command interface, each guarded by
 * its own mutex. Both first strip a single trailing carriage return with body and parse numbers
 * with numberAfter. The channel-command model checks a "ch,<code>" against HasCode for its model,
 * then records and echoes the switch. The stepper model keeps a wheel place, a channel-1 origin
 * and a lost flag, and "#1p" and "#1s" set the mode and step count for the next "#1A". The
 * QueltoMux and StepperMux wrappers attach each model to a PtyPeer that splits input at carriage
 * returns.
 */
#include "serial_mux/serial_mux.h"

#include <cstdlib>

namespace sim {
namespace {

// The channel multiplexer's refusal and the stepper's reply to a run, each ending in the line's
// carriage return.
constexpr char kError[] = "error\r";
constexpr char kRunDone[] = "001j161\r";

// The text after `prefix` as a whole signed number.
std::optional<long> numberAfter(const std::string& text, size_t prefix) {
    if (text.size() <= prefix) return std::nullopt;
    const char* start = text.c_str() + prefix;
    char* end = nullptr;
    const long n = std::strtol(start, &end, 10);
    // The whole rest of the text must be one number within ±1,000,000. "#1s-50" gives -50, while
    // "#1s", "#1sx" and "#1s5x" give none.
    if (end == start || *end != '\0' || n < -1000000 || n > 1000000) return std::nullopt;
    return n;
}

// The command without its carriage return; none for a bare carriage return.
std::optional<std::string> body(const std::string& command) {
    std::string text = command;
    // Removes at most one trailing carriage return.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty()) return std::nullopt;
    return text;
}

// Brings any step count into 0..399, negative ones included: wrap(-100) is 300 and wrap(450) is
// 50.
int wrap(int steps) { return ((steps % StepperMuxModel::kStepsPerTurn) + StepperMuxModel::kStepsPerTurn) % StepperMuxModel::kStepsPerTurn; }

}  // namespace

QueltoMuxModel::QueltoMuxModel(int model) : model_(model) {}

bool QueltoMuxModel::HasCode(int model, int code) {
    static constexpr int kOutputs[] = {3, 4, 6, 9, 4, 16};
    if (model < 1 || model > 6) return false;
    // Model 6 numbers its outputs from 0. The other models number from 1 up to their output count,
    // so model 5 takes 1-4.
    if (model == 6) return code >= 0 && code <= 15;
    return code >= 1 && code <= kOutputs[model - 1];
}

std::optional<Reply> QueltoMuxModel::Answer(const std::string& command) {
    const std::optional<std::string> text = body(command);
    if (!text) return std::nullopt;
    std::lock_guard<std::mutex> g(lock_);
    const std::optional<long> code = text->rfind("ch,", 0) == 0 ? numberAfter(*text, 3) : std::nullopt;
    // A set error takes priority over everything else. A refused command leaves the output and the
    // switch list unchanged.
    if (error_ || !code || !HasCode(model_, static_cast<int>(*code))) return Reply(kError);
    output_ = static_cast<int>(*code);
    switches_.push_back(output_);
    std::string echo = *text;
    if (extra_) echo += extra_;
    return Reply(echo + '\r');
}

void QueltoMuxModel::SetModel(int model) {
    std::lock_guard<std::mutex> g(lock_);
    model_ = model;
}

void QueltoMuxModel::SetEchoExtra(char extra) {
    std::lock_guard<std::mutex> g(lock_);
    extra_ = extra;
}

void QueltoMuxModel::SetError(bool error) {
    std::lock_guard<std::mutex> g(lock_);
    error_ = error;
}

int QueltoMuxModel::Output() const {
    std::lock_guard<std::mutex> g(lock_);
    return output_;
}

std::vector<int> QueltoMuxModel::Switches() const {
    std::lock_guard<std::mutex> g(lock_);
    return switches_;
}

StepperMuxModel::StepperMuxModel() = default;

std::optional<Reply> StepperMuxModel::Answer(const std::string& command) {
    const std::optional<std::string> text = body(command);
    // Bare carriage returns and other addresses get no answer, and the lock is taken only after
    // that test.
    if (!text || text->rfind("#1", 0) != 0) return std::nullopt;
    std::lock_guard<std::mutex> g(lock_);
    if (*text == "#1A") {
        // Homing moves the place to the switch but does not clear lost_, which only "#1p1" does.
        // Mode 2 moves even while lost, and mode 1 refuses to run while lost.
        if (mode_ == 3) {
            place_ = 0;
            ++homings_;
        } else if (mode_ == 2) {
            place_ = wrap(place_ + pending_);
        } else if (lost_) {
            return Reply(kError);
        } else {
            place_ = wrap(place_ + pending_);
        }
        return Reply(kRunDone);
    }
    if (text->rfind("#1s", 0) == 0) {
        const std::optional<long> steps = numberAfter(*text, 3);
        if (!steps) return Reply(kError);
        pending_ = static_cast<int>(*steps);
    } else if (text->rfind("#1p", 0) == 0) {
        const std::optional<long> mode = numberAfter(*text, 3);
        if (!mode || *mode < 1 || *mode > 3) return Reply(kError);
        mode_ = static_cast<int>(*mode);
        if (mode_ == 1) {
            // The present place becomes channel 1's, so Position reads 0 right after this.
            origin_ = place_;
            lost_ = false;
        }
    }
    // Any other "#1" command, such as "#1J1", is accepted with a bare carriage return and changes
    // nothing.
    return Reply("\r");
}

int StepperMuxModel::Position() const {
    std::lock_guard<std::mutex> g(lock_);
    return wrap(place_ - origin_);
}

int StepperMuxModel::Channel() const {
    std::lock_guard<std::mutex> g(lock_);
    const int position = wrap(place_ - origin_);
    // Positions between channels give 0: position 250 gives 0, while position 200 gives channel 3.
    if (lost_ || position % kStepsPerChannel) return 0;
    return position / kStepsPerChannel + 1;
}

void StepperMuxModel::LosePosition() {
    std::lock_guard<std::mutex> g(lock_);
    lost_ = true;
}

bool StepperMuxModel::Lost() const {
    std::lock_guard<std::mutex> g(lock_);
    return lost_;
}

int StepperMuxModel::Homings() const {
    std::lock_guard<std::mutex> g(lock_);
    return homings_;
}

QueltoMux::QueltoMux(int model, SerialMuxOptions options)
    : QueltoMuxModel(model), peer_(PtyOptions{"\r", options.linkPath, options.clock}) {
    peer_.SetHandler([this](const std::string& command) { return Answer(command); });
}

StepperMux::StepperMux(SerialMuxOptions options) : peer_(PtyOptions{"\r", options.linkPath, options.clock}) {
    peer_.SetHandler([this](const std::string& command) { return Answer(command); });
}

}  // namespace sim
