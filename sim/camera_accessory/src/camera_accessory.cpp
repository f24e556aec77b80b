/*
 * Implements the accessory's command model. Each CR-ended command is checked against three strict
 * forms that update the shutter, the LED or the aperture under one mutex, and everything else is
 * recorded as unknown. The aperture reply is an immediate echo followed by "Ok" after a pause that
 * grows with the steps moved and shrinks with the time scale. CameraAccessoryHandler wraps the
 * model for a PtyPeer: it drops commands at the wrong line settings and notes unknown ones.
 * CameraAccessory connects that handler to its own peer.
 */
#include "camera_accessory/camera_accessory.h"

#include <cmath>
#include <cstdlib>

namespace sim {
namespace {

constexpr serial::LineSettings kLine{9600, 8, serial::Parity::None, serial::StopBits::One};

// A decimal digit from `low` to `high` that is the whole argument.
std::optional<int> digitArgument(const std::string& text, int low, int high) {
    // Only a single character passes, so "-1", "01" or " 1" fail. With low 0 and high 5, '0' to
    // '5' are accepted.
    if (text.size() != 1 || text[0] < '0' + low || text[0] > '0' + high) return std::nullopt;
    return text[0] - '0';
}

// A level as "%x" writes it: lower-case digits without leading zeros.
std::optional<int> hexArgument(const std::string& text) {
    // At most three hex digits caps the value at 0xfff. "0" alone passes, "03ff" fails on its
    // leading zero and "FFE" fails on case.
    if (text.empty() || text.size() > 3 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 16));
}

}  // namespace

// A zero or negative scale falls back to 1, so Scaled never divides by zero or flips the sign.
CameraAccessoryModel::CameraAccessoryModel(double timeScale) : timeScale_(timeScale > 0 ? timeScale : 1.0) {}

bool CameraAccessoryModel::AnswersAt(const serial::LineSettings& line) {
    return line.baud == kLine.baud && line.dataBits == kLine.dataBits && line.parity == kLine.parity &&
           line.stopBits == kLine.stopBits;
}

Milliseconds CameraAccessoryModel::Scaled(Milliseconds time) const {
    // Rounds to the nearest millisecond: 750 ms at scale 1000 gives 0.75, which rounds to 1 ms.
    return Milliseconds(static_cast<long long>(std::llround(time.count() / timeScale_)));
}

std::optional<Reply> CameraAccessoryModel::Answer(const std::string& received, bool* known) {
    // *known starts true and is cleared only on the unknown path, so each recognized command
    // reports true.
    if (known) *known = true;
    std::lock_guard<std::mutex> g(lock_);
    // Without a trailing CR no form matches, so "apr 1\n" ends as unknown with its LF kept.
    const bool ended = !received.empty() && received.back() == '\r';
    const std::string command = ended ? received.substr(0, received.size() - 1) : received;
    // A matching prefix with a bad argument falls through the later checks and is recorded as
    // unknown.
    if (ended && command.rfind("shu ", 0) == 0) {
        if (const auto mode = digitArgument(command.substr(4), 0, 1)) {
            shutter_ = *mode;
            return std::nullopt;
        }
    }
    if (ended && command.rfind("led 0 ", 0) == 0) {
        if (const auto level = hexArgument(command.substr(6))) {
            led_ = *level;
            return std::nullopt;
        }
    }
    if (ended && command.rfind("apr ", 0) == 0) {
        if (const auto step = digitArgument(command.substr(4), 0, kApertureSteps)) {
            // Moving from 1 to 3 is a travel of 2, so "Ok" follows 2 x 250 = 500 ms before
            // scaling. Repeating the current step gives a pause of 0.
            const int travel = std::abs(*step - aperture_);
            aperture_ = *step;
            return Reply(command + "\r\n").Then(Scaled(kApertureStep * travel), "Ok\r\n");
        }
    }
    unknown_.push_back(command);
    if (known) *known = false;
    return std::nullopt;
}

int CameraAccessoryModel::ShutterMode() const {
    std::lock_guard<std::mutex> g(lock_);
    return shutter_;
}

int CameraAccessoryModel::LedLevel() const {
    std::lock_guard<std::mutex> g(lock_);
    return led_;
}

int CameraAccessoryModel::Aperture() const {
    std::lock_guard<std::mutex> g(lock_);
    return aperture_;
}

std::vector<std::string> CameraAccessoryModel::Unknown() const {
    std::lock_guard<std::mutex> g(lock_);
    return unknown_;
}

PtyPeer::Handler CameraAccessoryHandler(PtyPeer& peer, CameraAccessoryModel& model) {
    return [&peer, &model](const std::string& command) -> std::optional<Reply> {
        // The line settings are checked on every command, so a line reopened at 9600 8N1 is
        // answered from its next command on. Ignored commands leave the model unchanged.
        if (!CameraAccessoryModel::AnswersAt(peer.Line())) {
            peer.Note("not at 9600 8N1: ignored");
            return std::nullopt;
        }
        bool known = true;
        auto reply = model.Answer(command, &known);
        if (!known) peer.Note("unknown command " + EscapeBytes(command));
        return reply;
    };
}

CameraAccessory::CameraAccessory() : CameraAccessory(Options{}) {}

CameraAccessory::CameraAccessory(Options options)
    : CameraAccessoryModel(options.timeScale), peer_(PtyOptions{"\r", options.linkPath, options.clock}) {
    // The handler holds references to peer_ and *this, so it must not outlive this object.
    peer_.SetHandler(CameraAccessoryHandler(peer_, *this));
}

}  // namespace sim
