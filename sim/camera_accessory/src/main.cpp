// The camera accessory as a program of its own, for the station's demo:
//   camera_accessory [fault switches] [--link PATH] [--path-file FILE] [--transcript FILE]
#include <optional>
#include <string>

#include "camera_accessory/camera_accessory.h"
#include "sim/peer_faults.h"
#include "sim/peer_program.h"

int main(int argc, char** argv) {
    sim::PeerFaults faults;
    sim::PeerProgram program;
    program.name = "camera_accessory";
    program.usage = sim::kPeerFaultsUsage;
    program.option = [&](int count, char** args, int i) {
        return sim::ParsePeerFault(&faults, program.name, count, args, i);
    };
    std::optional<sim::CameraAccessoryModel> accessory;
    program.start = [&](sim::PtyPeer& peer) {
        accessory.emplace(faults.timeScale);
        sim::ApplyPeerFaults(peer, faults);
        peer.SetHandler(sim::HangUpAfter(peer, faults.hangUpAfter, sim::CameraAccessoryHandler(peer, *accessory)));
        return true;
    };
    return sim::RunPeerProgram(program, argc, argv);
}
