#pragma once
// A photometric detector head at the far end of a serial line: a shutter, gain
// ranges 0..10 (x 10^range) and a 24-bit converter over -10..+10 V. Commands
// end CR, replies end CR LF:
//   "" (the handshake) -> "Ok"      "RNG n" -> "Ok" (a range it lacks: "Err")
//   "RNG" -> the range              "SHU O", "SHU C" -> "Ok" after the travel
//   "SHU" -> "Open" or "Closed"     "ADC" -> signed counts after a conversion
// A reading is the light at the input x 10^range while the shutter is open,
// plus the range's dark level and noise, clipped to +-10 V, in counts of
// 20 / 2^24 V.
#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "sim/pty_peer.h"

namespace sim {

// The head's state and its answers, apart from any line.
class DetectorHeadModel {
public:
    static constexpr int kRanges = 11;
    static constexpr Milliseconds kShutterTravel{30};
    static constexpr Milliseconds kConversion{20};
    // The head answers nothing at other line settings.
    static constexpr serial::LineSettings kLine{115200, 8, serial::Parity::None, serial::StopBits::One};

    // The shutter's travel and the conversion time run timeScale times faster
    // than the head's own (as every peer's --time-scale F).
    explicit DetectorHeadModel(double timeScale = 1.0);
    virtual ~DetectorHeadModel() = default;

    // One command, its CR included; none: no answer.
    std::optional<Reply> Answer(const std::string& command);

    void SetLight(double volts);
    void SetDark(int range, double volts);
    void SetNoise(bool on);
    // Leaves one command unanswered from now on ("" the handshake, "ADC", "RNG",
    // "SHU", "RNG 5" ...: the command without its CR); none answers all.
    void SetUnanswered(std::optional<std::string> command);

    int Range() const;
    bool ShutterOpen() const;
    // Commands it does not know, without their CR.
    std::vector<std::string> Unknown() const;

    // The counts the head sends for a voltage at the converter.
    static int Counts(double volts);
    // The voltage at the converter for a range and shutter, without noise.
    double Volts(int range, bool open) const;

private:
    Milliseconds Scaled(Milliseconds time) const;

    const double timeScale_;
    mutable std::mutex lock_;
    int range_ = 0;
    bool open_ = false;
    double light_ = 0;
    std::array<double, kRanges> dark_{};
    bool noise_ = true;
    std::mt19937 random_{12345};
    std::optional<std::string> unanswered_;
    std::vector<std::string> unknown_;
};

// The head on a pseudo-terminal of its own: the driver opens Path(); the peer's
// switches (delay, silent, garbled, hang-up) give the line's faults.
class DetectorHead : public DetectorHeadModel {
public:
    struct Options {
        double timeScale = 1.0;
        std::string linkPath;
        std::shared_ptr<Clock> clock;  // null: the machine's
    };

    DetectorHead();
    explicit DetectorHead(Options options);

    PtyPeer& Peer() { return peer_; }
    std::string Path() const { return peer_.Path(); }

private:
    PtyPeer peer_;
};

}  // namespace sim
