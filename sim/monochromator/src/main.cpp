// The monochromator as a program of its own, for the station's demo:
//   monochromator [--system-type N] [fault switches] [--link PATH] [--path-file FILE] [--transcript FILE]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "monochromator_sim/monochromator.h"
#include "sim/peer_faults.h"
#include "sim/peer_program.h"

int main(int argc, char** argv) {
    int type = 1;
    sim::PeerFaults faults;
    sim::PeerProgram program;
    program.name = "monochromator";
    program.usage = std::string("  --system-type N    1, 2, 5 or 8 (default 1)\n") + sim::kPeerFaultsUsage;
    program.option = [&](int count, char** args, int i) {
        if (std::strcmp(args[i], "--system-type") == 0) {
            if (i + 1 < count) type = std::atoi(args[i + 1]);
            if (i + 1 >= count || (type != 1 && type != 2 && type != 5 && type != 8)) {
                std::fprintf(stderr, "monochromator: --system-type needs 1, 2, 5 or 8\n");
                return -1;
            }
            return 2;
        }
        return sim::ParsePeerFault(&faults, program.name, count, args, i);
    };
    // The monochromator answers on the program's own line.
    std::optional<sim::MonochromatorModel> model;
    program.start = [&](sim::PtyPeer& peer) {
        model.emplace(faults.timeScale, peer.GetClock());
        model->SetSystemType(type);
        sim::ApplyPeerFaults(peer, faults);
        peer.SetInstrumentLine(sim::MonochromatorModel::kLine);
        peer.SetHandler(sim::HangUpAfter(peer, faults.hangUpAfter,
                                         [&](const std::string& command) { return model->Answer(command); }));
        return true;
    };
    return sim::RunPeerProgram(program, argc, argv);
}
