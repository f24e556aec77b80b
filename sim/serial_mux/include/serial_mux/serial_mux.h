#pragma once
// The spectrometer electronics' serial multiplexers at the far end of a line,
// commands and replies ended by a carriage return:
//  - the channel-command multiplexer (models 1-6): "ch,<code>" switches to
//    output <code> and is echoed back, bare or, as an option, with one more
//    character before the carriage return; a code its model does not have, an
//    unknown command or an error asked for answers "error";
//  - the rotating multiplexer's stepper controller: every "#1" command is
//    answered by a carriage return, "#1A" (run) by "001j161". The wheel turns
//    400 steps a turn, 100 steps a channel. "#1s<n>" sets the steps of the next
//    run; "#1p<m>" the mode: 3 runs to the home switch, 2 moves off it, and 1
//    takes the present place as channel 1's and moves normally. Commands for
//    other addresses and bare carriage returns go unanswered.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/pty_peer.h"

namespace sim {

class QueltoMuxModel {
public:
    explicit QueltoMuxModel(int model = 1);
    virtual ~QueltoMuxModel() = default;

    // One command, its carriage return included; none: no answer.
    std::optional<Reply> Answer(const std::string& command);

    // Models 1-6: 3, 4, 6, 9, 4 (the shared four-way) and 16 outputs (model 6 codes 0-15).
    void SetModel(int model);
    // A character the echo carries before its carriage return; 0 for a bare echo.
    void SetEchoExtra(char extra);
    // Every channel command answers "error" while set.
    void SetError(bool error);

    // The output it is switched to, -1 before the first switch.
    int Output() const;
    // Every code it switched to, in order.
    std::vector<int> Switches() const;
    static bool HasCode(int model, int code);

private:
    mutable std::mutex lock_;
    int model_;
    char extra_ = 0;
    bool error_ = false;
    int output_ = -1;
    std::vector<int> switches_;
};

class StepperMuxModel {
public:
    static constexpr int kStepsPerTurn = 400;
    static constexpr int kStepsPerChannel = 100;

    StepperMuxModel();
    virtual ~StepperMuxModel() = default;

    std::optional<Reply> Answer(const std::string& command);

    // Steps from channel 1's place, 0..399.
    int Position() const;
    // The channel at the present place, 0 between channels or while lost.
    int Channel() const;
    // The wheel slips: runs answer "error" until it has been homed again.
    void LosePosition();
    bool Lost() const;
    // Homing runs (mode 3) since the start.
    int Homings() const;

private:
    mutable std::mutex lock_;
    int mode_ = 1;
    int pending_ = 0;
    int place_ = 0;   // steps on the wheel, from the home switch
    int origin_ = 0;  // channel 1's place
    bool lost_ = true;
    int homings_ = 0;
};

// Each multiplexer on a pseudo-terminal of its own: the driver opens Path();
// the peer's switches (delay, silent, garbled, hang-up) give the line's faults.
struct SerialMuxOptions {
    std::string linkPath;
    std::shared_ptr<Clock> clock;  // null: the machine's
};

class QueltoMux : public QueltoMuxModel {
public:
    explicit QueltoMux(int model = 1, SerialMuxOptions options = {});
    PtyPeer& Peer() { return peer_; }
    std::string Path() const { return peer_.Path(); }

private:
    PtyPeer peer_;
};

class StepperMux : public StepperMuxModel {
public:
    explicit StepperMux(SerialMuxOptions options = {});
    PtyPeer& Peer() { return peer_; }
    std::string Path() const { return peer_.Path(); }

private:
    PtyPeer peer_;
};

}  // namespace sim
