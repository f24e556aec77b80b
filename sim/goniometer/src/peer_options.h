#pragma once
// The options both goniometer peer programs take beside the peer kit's own
// (--link, --path-file, --transcript):
//   --time-scale F      the peer's time runs F times faster than real time
//   --slow MS           every reply waits MS of the peer's milliseconds
//   --silent            commands are heard and never answered
//   --garble            replies go out garbled
//   --hang-up-after N   the line hangs up after N commands
#include <functional>
#include <memory>
#include <string>

#include "goniometer_peers/line_peer.h"
#include "sim/peer_program.h"

namespace goniometer_peers {

// Runs the peer that `make` puts on the program's line; the program's exit status.
int RunGoniometerPeer(const std::string& name, const std::string& terminator,
                      const std::function<std::unique_ptr<LinePeer>(sim::PtyPeer& line, double timeScale)>& make,
                      int argc, char** argv);

}  // namespace goniometer_peers
