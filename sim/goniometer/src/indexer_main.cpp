// The goniometer's four-axis indexer on a pseudo-terminal (see peer_program.h).
#include "goniometer_peers/indexer_peer.h"
#include "peer_program.h"

int main(int argc, char** argv) {
    return goniometer_peers::RunPeerProgram("indexer", argc, argv, [](double scale) {
        return std::make_unique<goniometer_peers::IndexerPeer>(scale);
    });
}
