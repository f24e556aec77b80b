#pragma once
// The goniometer's four-axis indexer at the wire. Commands end CR and go to the
// motor selected last ("<1".."<4"); a reply is its value and a line end (CR LF
// unless told otherwise). Motor 0 is the observation-angle stage: a linear
// stage with its home switch at physical 0 (input 1 of motor 0 reads 1 only
// while the stage sits on it) and travel limits that hold 0..13500. Positions
// are in indexer units, speeds in units per second of the peer's clock.
#include "goniometer_peers/line_peer.h"

namespace goniometer_peers {

class IndexerPeer : public LinePeer {
public:
    explicit IndexerPeer(double timeScale = 1);
    IndexerPeer(sim::PtyPeer& line, double timeScale);
    ~IndexerPeer() override;

    // "\r\n" (the default), "\r" or "".
    void SetReplyEnd(std::string end);

    int SelectedMotor() const;
    // As reported (ABSPOS= redefines it) and as the motor really stands.
    double Position(int motor) const;
    double PhysicalPosition(int motor) const;
    // Puts a motor at rest at a physical position.
    void SetPhysicalPosition(int motor, double position);
    bool Moving(int motor) const;
    // A stalled motor never ends a move: it stays busy where it was.
    void SetStalled(int motor, bool stalled);
    double Speed(int motor) const;
    double Acceleration(int motor) const;
    double Deceleration(int motor) const;
    bool HardLimits(int motor) const;
    // The span a move stops at while the hard limits are on (physical units).
    void SetTravelLimits(int motor, double low, double high);
    // Encoder counts per unit of reported position.
    void SetEncoderRatio(int motor, double ratio);
    bool Output(int motor, int output) const;
    void SetInput(int motor, int input, bool on);
    bool OnHomeSwitch() const;
    bool HomeEventArmed() const;

protected:
    Answer Handle(const std::string& command, double now) override;

private:
    struct Motor {
        double physical = 0;  // at rest, or where the move started
        double offset = 0;    // reported = physical + offset
        double speed = 2500, acceleration = 1000, deceleration = 1000;
        bool hardLimits = false;
        double low = -1e9, high = 1e9;
        double encoderRatio = 1;
        bool moving = false, stalled = false;
        double from = 0, to = 0, start = 0, end = 0;
        bool outputs[9] = {};
        bool inputs[18] = {};
    };
    void Settle(Motor& m, double now) const;
    double PhysicalAt(const Motor& m, double now) const;
    void StartMove(Motor& m, double target, double now);
    bool OnSwitch(double now) const;
    std::string Value(const std::string& text) const;
    void SetUp();

    Motor motors_[4];
    int selected_ = 0;
    bool homeEvent_ = false;
    std::string replyEnd_ = "\r\n";
};

}  // namespace goniometer_peers
