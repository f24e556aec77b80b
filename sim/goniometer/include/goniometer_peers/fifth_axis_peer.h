#pragma once
// The fifth axis's stepper controller at the wire: commands "/<address>...",
// ended CR LF; a command to another address goes unanswered. Every command to
// its address is answered by one line: a start character, "/0", the status
// ('`' ready, '@' moving, with error 2 in its low bits for a command it does not
// know) and the data, then CR LF, so that a query's number begins at the fifth
// character. A command runs when it ends in "R" (queries and the stop "T" run
// at once); without it, it is only stored, and "R" alone runs it later. The axis runs on a lead screw with a home
// switch at physical step 0; speeds are steps per second of the peer's clock.
#include "goniometer_peers/line_peer.h"

namespace goniometer_peers {

class FifthAxisPeer : public LinePeer {
public:
    explicit FifthAxisPeer(double timeScale = 1, int address = 1);
    FifthAxisPeer(sim::PtyPeer& line, double timeScale, int address = 1);
    ~FifthAxisPeer() override;

    // The position as reported, and the axis's distance from its switch.
    int Position() const;
    int StepsFromSwitch() const;
    // Puts the axis at rest this far from its switch.
    void SetStepsFromSwitch(int steps);
    bool Moving() const;
    // A stalled axis never ends a move.
    void SetStalled(bool stalled);
    int Speed() const;
    int RunCurrent() const;
    int HoldCurrent() const;
    // Input bits above bit 0, which is the home switch.
    void SetInputs(int bits);

    static constexpr char kFirmware[] = "EZStepper AllMotion V3.85 8-15-06";

    // One command token: a letter (or "a" and a letter, "?", "&") and its number.
    struct Token {
        std::string name;
        bool hasNumber = false;
        long number = 0;
    };

protected:
    Answer Handle(const std::string& command, double now) override;

private:
    double PhysicalAt(double now) const;
    void Settle(double now);
    void StartMove(double target, int speed, bool zeroAtEnd, double now);
    // The status's error code for a command the controller does not know.
    static constexpr int kInvalidCommand = 2;
    std::string Reply(const std::string& data, double now, int error) const;
    void Run(const std::vector<Token>& program, std::string* data, double now);

    const int address_;
    double physical_ = 100000;  // at rest, or where the move started
    double origin_ = 0;         // reported = physical - origin
    bool moving_ = false, stalled_ = false, zeroAtEnd_ = false;
    double from_ = 0, to_ = 0, start_ = 0, end_ = 0;
    int speed_ = 5000;
    int runCurrent_ = 0, holdCurrent_ = 0;
    int inputs_ = 0;
    std::vector<Token> stored_;
};

}  // namespace goniometer_peers
