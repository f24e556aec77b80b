// The detector head as a program of its own, for the station's demo:
//   detector_head [--light V] [--no-noise] [fault switches] [--link PATH] [--path-file FILE] [--transcript FILE]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "detector_head/detector_head.h"
#include "sim/peer_faults.h"
#include "sim/peer_program.h"

int main(int argc, char** argv) {
    double light = 1e-5;
    bool noise = true;
    sim::PeerFaults faults;
    sim::PeerProgram program;
    program.name = "detector_head";
    program.usage = std::string("  --light V          the light at the head's input, in volts (default 1e-5)\n"
                                "  --no-noise         exact readings\n") +
                    sim::kPeerFaultsUsage;
    // Returns 1 or 2 for the arguments it takes and -1 for a bad voltage. Anything else goes to
    // the shared fault parser.
    program.option = [&](int count, char** args, int i) {
        if (std::strcmp(args[i], "--no-noise") == 0) {
            noise = false;
            return 1;
        }
        if (std::strcmp(args[i], "--light") == 0) {
            char* end = nullptr;
            if (i + 1 < count) light = std::strtod(args[i + 1], &end);
            // A missing value, one with no digits, or one with trailing text such as "1e-5V" is
            // rejected.
            if (i + 1 >= count || end == args[i + 1] || *end) {
                std::fprintf(stderr, "detector_head: --light needs a voltage\n");
                return -1;
            }
            return 2;
        }
        return sim::ParsePeerFault(&faults, program.name, count, args, i);
    };
    // The head answers on the program's own line.
    std::optional<sim::DetectorHeadModel> head;
    program.start = [&](sim::PtyPeer& peer) {
        // The model is built at start rather than up front, so it gets the time scale parsed from
        // the switches.
        head.emplace(faults.timeScale);
        head->SetLight(light);
        head->SetNoise(noise);
        sim::ApplyPeerFaults(peer, faults);
        // Gives the peer the head's 115200 8N1 settings.
        peer.SetInstrumentLine(sim::DetectorHeadModel::kLine);
        peer.SetHandler(sim::HangUpAfter(peer, faults.hangUpAfter,
                                         [&](const std::string& command) { return head->Answer(command); }));
        return true;
    };
    return sim::RunPeerProgram(program, argc, argv);
}
