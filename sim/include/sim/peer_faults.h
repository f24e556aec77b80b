#pragma once
// The switches every instrument peer program offers beside the kit's own
// options (sim/peer_program.h), so the demo and a test that keeps the peer in
// a process of its own can make it slow, silent, garbled or hang up:
//   --time-scale F      the instrument's own time (moves, conversions) runs F times faster
//   --slow MS           every answer waits MS ms more
//   --silent            commands are received but never answered
//   --garble            answers are written garbled
//   --hang-up-after N   after N commands the line hangs up at the next one
#include <string>

#include "sim/pty_peer.h"

namespace sim {

struct PeerFaults {
    double timeScale = 1.0;
    int slowMs = 0;
    bool silent = false;
    bool garble = false;
    int hangUpAfter = -1;  // none
};

// The lines --help shows for them.
extern const char kPeerFaultsUsage[];

// As PeerProgram::option: the arguments taken at argv[i], 0 for an option that
// is not one of these, -1 for a bad value (after a message on stderr).
int ParsePeerFault(PeerFaults* faults, const std::string& program, int argc, char** argv, int i);

// Sets the delay, silent and garbled switches on the peer.
void ApplyPeerFaults(PtyPeer& peer, const PeerFaults& faults);

// The handler, answering `commands` commands; the next one hangs the line up
// unanswered. A negative count never hangs up.
PtyPeer::Handler HangUpAfter(PtyPeer& peer, int commands, PtyPeer::Handler handler);

}  // namespace sim
