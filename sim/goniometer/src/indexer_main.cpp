// The goniometer's four-axis indexer on a pseudo-terminal (see peer_options.h).
#include "goniometer_peers/indexer_peer.h"
#include "peer_options.h"

int main(int argc, char** argv) {
    return goniometer_peers::RunGoniometerPeer(
        "indexer", "\r",
        [](sim::PtyPeer& line, double scale) { return std::make_unique<goniometer_peers::IndexerPeer>(line, scale); },
        argc, argv);
}
