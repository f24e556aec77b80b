#pragma once
// The frame of a simulated instrument run as a process of its own, for the
// station's demo or for a test that keeps the peer apart:
//   <program> [--link PATH] [--path-file FILE] [--transcript FILE] [its own options]
// On start it prints "<name>: <path>" on its standard output, the path the
// driver opens, and with --path-file also writes that path (and a line end) to
// FILE, whole or not at all. --link makes the path a symbolic link that stays
// the same across a hang-up and re-plug. --transcript records, with the peer
// clock's time, every byte each way, every change of the line settings the
// driver chose, and every hang-up and re-plug. SIGTERM or SIGINT stops it
// cleanly: the line closes, the link and the path file are removed, status 0.
#include <functional>
#include <string>

#include "sim/pty_peer.h"

namespace sim {

struct PeerProgram {
    std::string name;
    std::string terminator = "\r";
    // Its own options, shown by --help.
    std::string usage;
    // Takes one of its own options at argv[i]: the number of arguments used,
    // 0 for an option it does not know, -1 for a bad value (after a message on
    // stderr).
    std::function<int(int argc, char** argv, int i)> option;
    // Sets the peer up once its line exists; false (after a message on stderr)
    // ends the program with status 1.
    std::function<bool(PtyPeer& peer)> start;
};

// 0 after SIGTERM or SIGINT, 1 when the peer cannot start, 2 for bad arguments.
int RunPeerProgram(const PeerProgram& program, int argc, char** argv);

}  // namespace sim
