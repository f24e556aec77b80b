#pragma once
// The two goniometer peers as programs: the device path as the first line of
// standard output, then running until SIGINT or SIGTERM. Options:
//   --time-scale F      the peer's clock runs F times faster than real time
//   --slow MS           every reply waits MS of the peer's milliseconds
//   --silent            commands are heard and never answered
//   --garble            replies go out garbled
//   --hang-up-after N   the line hangs up after N commands
//   --transcript FILE   one line per command received and per reply sent,
//                       with the peer's seconds since start
#include <functional>
#include <memory>

#include "goniometer_peers/line_peer.h"

namespace goniometer_peers {

// Makes the peer with the scale of the command line and runs it; the exit code.
int RunPeerProgram(const char* name, int argc, char** argv,
                   const std::function<std::unique_ptr<LinePeer>(double timeScale)>& make);

}  // namespace goniometer_peers
