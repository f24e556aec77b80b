// The fifth axis's stepper controller on a pseudo-terminal (see peer_options.h).
#include "goniometer_peers/fifth_axis_peer.h"
#include "peer_options.h"

int main(int argc, char** argv) {
    return goniometer_peers::RunGoniometerPeer(
        "fifth_axis", "\r\n",
        [](sim::PtyPeer& line, double scale) { return std::make_unique<goniometer_peers::FifthAxisPeer>(line, scale); },
        argc, argv);
}
