// The fifth axis's stepper controller on a pseudo-terminal (see peer_program.h).
#include "goniometer_peers/fifth_axis_peer.h"
#include "peer_program.h"

int main(int argc, char** argv) {
    return goniometer_peers::RunPeerProgram("fifth_axis", argc, argv, [](double scale) {
        return std::make_unique<goniometer_peers::FifthAxisPeer>(scale);
    });
}
