#pragma once
// A scanning monochromator at the far end of a serial line. Commands end CR;
// each reply line ends CR, and a reply has as many lines as the driver's reader
// counts ("@PM" 21, "@CN n" 19, every other reply 1). Moves take a time in
// proportion to the distance, readings in proportion to the averages. It takes
// only the system types 1, 2, 5 and 8, high voltages of 300..1600 V and
// wavelengths within its type's limits; what it refuses is kept in Unknown().
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/clock.h"
#include "sim/pty_peer.h"

namespace sim {

class MonochromatorModel {
public:
    static constexpr Milliseconds kMovePerNm{1};
    static constexpr Milliseconds kPerAverage{5};
    static constexpr int kFirstBlock = 29;
    static constexpr int kLastBlock = 51;
    // The monochromator answers nothing at other line settings.
    static constexpr serial::LineSettings kLine{9600, 7, serial::Parity::Even, serial::StopBits::One};

    // Durations timeScale times shorter than the instrument's own (as every
    // peer's --time-scale F), on the given clock (null: the machine's).
    explicit MonochromatorModel(double timeScale = 1.0, std::shared_ptr<Clock> clock = nullptr);
    virtual ~MonochromatorModel() = default;

    // One command, its CR included; none: no answer.
    std::optional<Reply> Answer(const std::string& command);

    // The byte at offset i (0..255) of an EPROM block: a fixed pattern.
    static uint8_t EpromByte(int block, int i);
    // The reading for the present state.
    int Reading() const;

    // The next readings answer these codes (8000000 not ready, 9000000 and
    // above the instrument's errors), one each.
    void QueueReadingCodes(std::vector<int> codes);
    // One data line of this block gives 15 bytes.
    void SetShortBlock(int block);
    void SetSystemType(int type);
    void SetStatus(int status);
    // Leaves one command unanswered ("@RD", "@RS", ...: without its CR); none answers all.
    void SetUnanswered(std::optional<std::string> command);

    struct State {
        int systemType = 1;
        float wavelength = 500;
        int secondWavelength = 0;
        bool shutter = false;
        std::array<bool, 2> lamp{};
        int channel = 0;
        std::array<int, 2> highVoltage{{700, 700}};
        std::array<int, 2> averages{{1, 1}};
        std::array<int, 2> timeConstSpeed{};
        bool autoSubtract = false;
        int dacValue = 0;
        int rangeMode = 0;
        int range = 0;
        int recordFormat = 1;
        int linearity = 0;
        int rejectionFilter = 590;
        std::string peaks, offsets;
        std::vector<std::string> pairSettings;
    };
    State Snapshot() const;
    std::vector<std::string> Unknown() const;

private:
    std::optional<Reply> AnswerLocked(const std::string& command);
    std::string Block(int block) const;
    std::string Parameters() const;
    Milliseconds Scaled(Milliseconds t) const;
    bool WithinLimits(double nm) const;

    const double timeScale_;
    std::shared_ptr<Clock> clock_;
    BusyTimer move_;
    mutable std::mutex lock_;
    State s_;
    std::deque<int> codes_;
    int shortBlock_ = -1;
    int status_ = 0;
    std::optional<std::string> unanswered_;
    std::vector<std::string> unknown_;
};

// The monochromator on a pseudo-terminal of its own: the driver opens Path();
// the peer's switches give the line's faults.
class Monochromator : public MonochromatorModel {
public:
    struct Options {
        double timeScale = 1.0;
        std::string linkPath;
        std::shared_ptr<Clock> clock;
    };
    Monochromator();
    explicit Monochromator(Options options);
    PtyPeer& Peer() { return peer_; }
    std::string Path() const { return peer_.Path(); }

private:
    PtyPeer peer_;
};

}  // namespace sim
