#pragma once
// The camera accessory's controller at the far end of its serial line: the
// camera's shutter mode, the target LED's level and the lens aperture. Its line
// is 9600 baud, 8 data bits, no parity, 1 stop bit; at any other setting it
// answers nothing. Commands end CR:
//   "shu N"    N 0 or 1: the shutter mode; no reply
//   "led 0 X"  X the level as "%x" writes it (lower case, no leading zeros,
//              0 to fff): the LED of channel 0; no reply
//   "apr N"    N 0 to 5: the aperture; "apr N\r\n" at once, "Ok\r\n" once the
//              lens has arrived, kApertureStep per step it moves
// Anything else (other letters or case, another LED channel, padded or
// upper-case hexadecimal, a value out of range, a command ended by LF alone)
// changes nothing, gets no reply and is kept in Unknown().
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/pty_peer.h"

namespace sim {

// The accessory's state and its answers, apart from any line.
class CameraAccessoryModel {
public:
    static constexpr Milliseconds kApertureStep{250};
    static constexpr int kApertureSteps = 5;
    static constexpr int kLedMax = 0xfff;

    // timeScale > 1 moves the lens timeScale times faster.
    explicit CameraAccessoryModel(double timeScale = 1.0);

    // One command, its CR included; none: no answer. *known (when given) tells
    // whether the accessory understood it.
    std::optional<Reply> Answer(const std::string& command, bool* known = nullptr);
    // The line settings it answers at.
    static bool AnswersAt(const serial::LineSettings& line);

    int ShutterMode() const;
    int LedLevel() const;
    int Aperture() const;
    // Commands it did not understand, without their CR.
    std::vector<std::string> Unknown() const;

private:
    Milliseconds Scaled(Milliseconds time) const;

    const double timeScale_;
    mutable std::mutex lock_;
    int shutter_ = 0;
    int led_ = 0;
    int aperture_ = 0;
    std::vector<std::string> unknown_;
};

// What the accessory does on a line: commands at the wrong line settings are
// ignored, those it does not know are noted for the transcript.
PtyPeer::Handler CameraAccessoryHandler(PtyPeer& peer, CameraAccessoryModel& model);

// The accessory on a pseudo-terminal of its own: the driver opens Path(); the
// peer's switches (delay, silent, garbled, hang-up) give the line's faults.
class CameraAccessory : public CameraAccessoryModel {
public:
    struct Options {
        double timeScale = 1.0;
        std::string linkPath;
        std::shared_ptr<Clock> clock;  // null: the machine's
    };

    CameraAccessory();
    explicit CameraAccessory(Options options);

    PtyPeer& Peer() { return peer_; }
    std::string Path() const { return peer_.Path(); }

private:
    PtyPeer peer_;
};

}  // namespace sim
